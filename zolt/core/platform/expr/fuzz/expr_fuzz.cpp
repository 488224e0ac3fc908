// expr_fuzz.cpp - libFuzzer target: compile any text and evaluate it twice
// against a resolver with a few fields, variables and an array. Nothing may
// crash, throw, hang or exhaust the stack.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zolt/core/platform/expr/expr.h"

namespace {

using zolt::platform::Value;
namespace ex = zolt::platform::expr;

class FuzzResolver : public ex::Resolver {
 public:
  int fieldSlot(std::string_view alias, std::string_view name) const override {
    if (!alias.empty() && alias != "ZAPIS") return -1;
    if (name == "DATUM") return 0;
    if (name == "BR_DOK") return 1;
    if (name == "SIF_PRO1") return 2;
    if (name == "TEKST") return 3;
    return -1;
  }
  Value fieldValue(int slot) const override {
    switch (slot) {
      case 0: return Value::date(2460375);
      case 1: return Value::number(42, 6, 0);
      case 2: return Value::character("A100      ");
      default: return Value::memo("memo\r\ntext");
    }
  }
  bool variable(std::string_view name, Value& out) const override {
    if (name == "REZ_UNOS") out = Value::number(12.5, -1, 2);
    else if (name == "M_NIL") out = Value();
    else if (name == "SET_GODINA") out = Value::character("2024");
    else return false;
    return true;
  }
  bool arrayElement(std::string_view name, int index, Value& out) const override {
    if (name != "MEDJU_REZ" || index < 1 || index > 22) return false;
    out = Value::number(index * 1.5, -1, 2);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  static const FuzzResolver resolver;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ex::Expression e = ex::Expression::compile(text);
  const Value first = e.evaluate(resolver);
  const Value second = e.evaluate(resolver);
  // Evaluation is pure: the same text gives the same type twice.
  if (first.type() != second.type()) __builtin_trap();
  if (!e.ok() && !first.isError()) __builtin_trap();
  return 0;
}
