// company_rules_test.cpp - the invoice routines' company-name table: which
// behaviours each licensee's name switches on.
#include <gtest/gtest.h>

#include <vector>

#include "zolt/invoices/company_rules.h"
#include "zolt/service/rules.h"

namespace zolt::invoices {
namespace {

using R = CompanyRule;

// Each name must switch on exactly its listed rules and no others, so an empty list asserts that
// the name switches nothing on.
TEST(InvoiceCompanyRules, EachNameSwitchesOnItsBehaviours) {
  struct Case {
    const char* firma;
    // The expected rules are compared whole by EXPECT_EQ against what holding returns, so both
    // their order and their count matter.
    std::vector<CompanyRule> holding;
  };
  const Case cases[] = {
      {"STROJAMATIK d.o.o.", {R::StationCounters, R::NetNumberHead}},
      {"KVAM d.d.", {R::GroupRecapItem}},
      {"Loreni", {R::WholesaleOnly}},
      {"7K PROMET", {R::JournalAtPurchase}},
      {"MIRKO", {R::RetailAsTransfer}},
      {"Mirko", {}},  // compared as written
      {"Borneks", {R::NoFormLine}},
      {"ARQT d.o.o.", {R::RqtHead}},
      {"RQT d.o.o.", {}},  // the text stands at the second place
      {"SEVANT", {R::SevantHead}},
      {"TAGRON", {R::RetailPriceColumns}},
      {"RIKO j.d.o.o.", {R::BarCodeHeading}},
      {"KOLNIKOS d.o.o.", {R::RuleOf131}},
      {"DRM.- Zagreb", {R::PaymentReference}},
      {"JADRAN TRGOVINA", {}},
  };
  // The name is streamed after the check so that a failing case says which company it was.
  for (const Case& c : cases) EXPECT_EQ(companyRules().holding({c.firma, ""}), c.holding) << c.firma;
}

TEST(InvoiceCompanyRules, TheStationCountersAreTheServiceRow) {
  // The names vary case, a leading space and one missing letter; for each, StationCounters must
  // hold exactly when service::counterFolder gives "DBF2VAR".
  for (const char* firma : {"STROJAMATIK", " strojamatik d.o.o.", "STROJAMATI", "JADRAN"})
    EXPECT_EQ(companyRule(R::StationCounters, firma), service::counterFolder(firma) == "DBF2VAR") << firma;
}

}  // namespace
}  // namespace zolt::invoices
