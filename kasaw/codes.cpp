// codes.cpp - scale and shelf codes, and the program's company-name rows.
#include "kasaw/codes.h"

#include <cstdlib>

#include "zolt/retail/rules.h"

namespace zolt::kasaw {

using retail::CompanyRule;

std::string KONVSIF(std::string_view code) {
  const std::size_t first = code.find_first_not_of('0');
  if (first == std::string_view::npos) return {};
  std::string_view rest = code.substr(first);
  return std::string(rest.substr(0, rest.size() - 1));
}

namespace {

// Characters from..to (1-based, inclusive) of `code`.
std::string_view part(std::string_view code, std::size_t from, std::size_t to) {
  return from > code.size() ? std::string_view{} : code.substr(from - 1, to - from + 1);
}

// "01250" at 8-12 is 1.250: characters 8-9 the whole part, 10-12 the thousandths.
double quantityOf(std::string_view code) {
  const std::string digits(part(code, 8, 12));
  return std::atof(digits.c_str()) / 1000.0;
}

// The number a run of digits stands for, as text without leading zeros.
std::string numberText(std::string_view digits) {
  return std::to_string(std::atol(std::string(digits).c_str()));
}

}  // namespace

void convertCode(std::string& code, double& quantity, std::string_view firma) {
  if (retail::companyRule(CompanyRule::WeighingCode, firma, "") && code.rfind("0000000", 0) == 0) {
    code = KONVSIF(code);
  } else if (retail::companyRule(CompanyRule::ShelfCodeLong, firma, "") && code.rfind('2', 0) == 0 &&
             code.size() > 11) {
    quantity = quantityOf(code);
    code = numberText(part(code, 2, 7));
  } else if (retail::companyRule(CompanyRule::ShelfCodeShort, firma, "") && code.rfind("2700", 0) == 0 &&
             code.size() > 11) {
    quantity = quantityOf(code);
    code = numberText(part(code, 5, 7));
  }
}

void registerCompanyRules() {
  static const bool added = [] {
    retail::addCompanyRule({CompanyRule::WeighingCode, "VELKORA"});
    retail::addCompanyRule({CompanyRule::ShelfCodeLong, "KALIMVERO"});
    retail::addCompanyRule({CompanyRule::ShelfCodeShort, "Trgovina Belvan", false, true});
    retail::addCompanyRule({CompanyRule::UpKeyMasterOnly, "MUROLEK"});
    return true;
  }();
  (void)added;
}

}  // namespace zolt::kasaw
