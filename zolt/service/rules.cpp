// rules.cpp - company-name rules.
#include "zolt/service/rules.h"

#include "zolt/core/util.h"

namespace zolt::service {

namespace {

enum class Rule { StationCounters, SalespersonExtra };

struct NameRule {
  const char* prefix;
  Rule rule;
};

constexpr NameRule kRules[] = {
    {"STROJAMATIK", Rule::StationCounters},
    {"MODRIK", Rule::SalespersonExtra},
};

bool applies(std::string_view firma, Rule r) {
  const std::string name = core::upper(core::trim(firma));
  for (const NameRule& n : kRules)
    if (n.rule == r && name.rfind(n.prefix, 0) == 0) return true;
  return false;
}

}  // namespace

std::string counterFolder(std::string_view firma) {
  return applies(firma, Rule::StationCounters) ? "DBF2VAR" : "DBFVAR";
}

bool salespersonExtra(std::string_view firma) { return applies(firma, Rule::SalespersonExtra); }

}  // namespace zolt::service
