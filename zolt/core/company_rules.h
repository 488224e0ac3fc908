// company_rules.h - the engine under every module's company-name rules: a
// behaviour switched on for one licensee is a row in its module's table,
// never a name compared inside a routine.
//
// A row holds for a company when its name - FIRMA, or LICENCE where the row
// says so - trimmed, and upper-cased unless the row compares it as written,
// holds the row's text at the row's place (the name's beginning unless the
// row says otherwise).
//
// Each module keeps one CompanyRules over its own enum of behaviours and asks
// it through its own query (companyRule(rule) and the like). A rule two
// modules need is one NameRule constant in the lower module's header, listed
// by both tables. A program may add rows at run time (its own licensees).
#pragma once
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::core {

enum class NameCase {
  Upper,      // the name is upper-cased (CP852 letters too) before comparing
  AsWritten,  // the name is compared as the company wrote it
};

enum class NameSource {
  Company,  // FIRMA
  Licence,  // LICENCE, the licensee the installation was made for
};

// The company-name condition of a row. `text` is given as it must appear:
// upper case for NameCase::Upper rows.
struct NameRule {
  std::string_view text;
  NameCase nameCase = NameCase::Upper;
  std::size_t at = 0;  // where in the (trimmed) name the text must stand
  NameSource source = NameSource::Company;
};

// The names a row can read.
struct CompanyNames {
  std::string company;  // FIRMA
  std::string licence;  // LICENCE
};

// FIRMA and LICENCE of the session.
CompanyNames sessionNames();

bool nameHolds(const NameRule& rule, const CompanyNames& names);

// One module's table: behaviour -> the names that switch it on (any row).
template <class Rule>
class CompanyRules {
 public:
  struct Row {
    Rule rule;
    NameRule name;
  };

  CompanyRules(std::initializer_list<Row> rows) : rows_(rows) {}
  // Texts are views; a table is never copied, so rows added later keep theirs.
  CompanyRules(const CompanyRules&) = delete;
  CompanyRules& operator=(const CompanyRules&) = delete;

  // A row added at run time; its text is kept by the table.
  void add(Rule rule, NameRule name) {
    name.text = texts_.emplace_back(name.text);
    rows_.push_back({rule, name});
  }

  bool holds(Rule rule, const CompanyNames& names) const {
    for (const Row& r : rows_)
      if (r.rule == rule && nameHolds(r.name, names)) return true;
    return false;
  }
  bool holds(Rule rule) const { return holds(rule, sessionNames()); }

  // Every behaviour the names switch on, once each, in row order.
  std::vector<Rule> holding(const CompanyNames& names) const {
    std::vector<Rule> out;
    for (const Row& r : rows_) {
      bool seen = false;
      for (Rule o : out) seen = seen || o == r.rule;
      if (!seen && nameHolds(r.name, names)) out.push_back(r.rule);
    }
    return out;
  }

 private:
  std::vector<Row> rows_;
  std::deque<std::string> texts_;  // the texts of rows added at run time
};

}  // namespace zolt::core
