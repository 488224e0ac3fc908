// rules.h - the company-name rules of the service routines, in one table:
// a company whose trimmed, upper-cased name begins with a given text gets a
// different counter folder or an extra salesperson field.
#pragma once
#include <string>
#include <string_view>

#include "zolt/core/company_rules.h"

namespace zolt::service {

enum class CompanyRule {
  StationCounters,   // DOK_RBR in the station's folder (DBF2VAR)
  SalespersonExtra,  // PRODAV carries DODATAK
};

// The per-station counters, a row the invoice routines list too.
inline constexpr core::NameRule kStationCountersName{"STROJAMATIK"};

// The rows, on the shared engine (zolt/core/company_rules.h).
const core::CompanyRules<CompanyRule>& companyRules();

// The settings variable of the folder holding DOK_RBR for company `firma`:
// "DBFVAR", or "DBF2VAR" where the rules give each station its own counters.
std::string counterFolder(std::string_view firma);
// True when the company's salesperson table carries DODATAK (character 40).
bool salespersonExtra(std::string_view firma);

}  // namespace zolt::service
