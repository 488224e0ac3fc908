// company_rules.cpp - the name comparison of the company-name rules.
#include "zolt/core/company_rules.h"

#include "zolt/core/util.h"

namespace zolt::core {

CompanyNames sessionNames() { return {varText("FIRMA"), varText("LICENCE")}; }

bool nameHolds(const NameRule& rule, const CompanyNames& names) {
  std::string name = trim(rule.source == NameSource::Licence ? names.licence : names.company);
  if (rule.nameCase == NameCase::Upper) name = upper(name);
  // A name shorter than `at` is refused before compare is reached. Example: at 2, text "AB":
  // "XYAB" holds, while "XY" compares an empty tail and fails.
  return name.size() >= rule.at && name.compare(rule.at, rule.text.size(), rule.text) == 0;
}

}  // namespace zolt::core
