// rules.cpp - the rows of the service routines' company-name rules.
#include "zolt/service/rules.h"

namespace zolt::service {

// The rows are built on the first call and kept for the rest of the run; both queries below read
// this one table.
const core::CompanyRules<CompanyRule>& companyRules() {
  static const core::CompanyRules<CompanyRule> rules = {
      {CompanyRule::StationCounters, kStationCountersName},
      {CompanyRule::SalespersonExtra, {"MODRIK"}},
  };
  return rules;
}

std::string counterFolder(std::string_view firma) {
  // The rule decides only which settings variable names the counters' folder; the caller still
  // resolves that variable to a path.
  return companyRules().holds(CompanyRule::StationCounters, {std::string(firma), {}}) ? "DBF2VAR" : "DBFVAR";
}

bool salespersonExtra(std::string_view firma) {
  return companyRules().holds(CompanyRule::SalespersonExtra, {std::string(firma), {}});
}

}  // namespace zolt::service
