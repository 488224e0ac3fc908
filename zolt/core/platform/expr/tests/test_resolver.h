// test_resolver.h - a small in-memory Resolver for the evaluator's tests:
// fields by alias, variables and arrays, with a count of slot look-ups.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::expr::testing {

inline std::string upperName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

class TestResolver : public Resolver {
 public:
  // alias "" is the current area.
  TestResolver& field(std::string_view alias, std::string_view name, Value v) {
    fields_.push_back({upperName(alias), upperName(name), std::move(v)});
    return *this;
  }
  TestResolver& field(std::string_view name, Value v) { return field("", name, std::move(v)); }
  TestResolver& var(std::string_view name, Value v) {
    vars_[upperName(name)] = std::move(v);
    return *this;
  }
  TestResolver& array(std::string_view name, std::vector<Value> items) {
    arrays_[upperName(name)] = std::move(items);
    return *this;
  }
  // Changes a field's value in place (a new record); slots stay valid.
  void set(std::string_view name, Value v) {
    for (auto& f : fields_)
      if (f.alias.empty() && f.name == upperName(name)) f.value = std::move(v);
  }

  int fieldSlot(std::string_view alias, std::string_view name) const override {
    ++slotLookups;
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].alias == upperName(alias) && fields_[i].name == upperName(name)) return static_cast<int>(i);
    return -1;
  }
  Value fieldValue(int slot) const override { return fields_[static_cast<std::size_t>(slot)].value; }
  bool variable(std::string_view name, Value& out) const override {
    auto it = vars_.find(upperName(name));
    if (it == vars_.end()) return false;
    out = it->second;
    return true;
  }
  bool arrayElement(std::string_view name, int index, Value& out) const override {
    auto it = arrays_.find(upperName(name));
    if (it == arrays_.end() || index < 1 || index > static_cast<int>(it->second.size())) return false;
    out = it->second[static_cast<std::size_t>(index - 1)];
    return true;
  }
  double recno() const override { return recnoValue; }
  bool deleted() const override { return deletedFlag; }
  bool eof() const override { return eofFlag; }
  bool found() const override { return foundFlag; }

  double recnoValue = 0;
  bool deletedFlag = false, eofFlag = false, foundFlag = false;
  mutable int slotLookups = 0;

 private:
  struct Field {
    std::string alias, name;
    Value value;
  };
  std::vector<Field> fields_;
  std::map<std::string, Value> vars_;
  std::map<std::string, std::vector<Value>> arrays_;
};

// One row of a table of cases: an expression and the show() of its value.
struct Case {
  const char* text;
  const char* expected;
};

// Text of a value for table-driven checks: C/M as is, N via STR(), D as
// DTOS, L as .T./.F., nil as "NIL", an error as "ERROR: message".
inline std::string show(const Value& v) {
  switch (v.type()) {
    case ValueType::Character:
    case ValueType::Memo: return v.text();
    case ValueType::Number: {
      const std::string s = numfmt::str(v);
      return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
    }
    case ValueType::Date: return dates::dtos(v.day());
    case ValueType::Logical: return v.flag() ? ".T." : ".F.";
    case ValueType::Nil: return "NIL";
    case ValueType::Error: return "ERROR: " + v.text();
  }
  return "?";
}

}  // namespace zolt::platform::expr::testing
