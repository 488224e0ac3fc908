// rules.h - the company-name rules of the service routines, in one table:
// a company whose trimmed, upper-cased name begins with a given text gets a
// different counter folder or an extra salesperson field.
#pragma once
#include <string>
#include <string_view>

namespace zolt::service {

// The settings variable of the folder holding DOK_RBR for company `firma`:
// "DBFVAR", or "DBF2VAR" where the rules give each station its own counters.
std::string counterFolder(std::string_view firma);
// True when the company's salesperson table carries DODATAK (character 40).
bool salespersonExtra(std::string_view firma);

}  // namespace zolt::service
