// demo_books_test.cpp - the demo company's invoices, entered and posted at
// build time, leave journal and stock cards that agree: the quantity
// reconciliation of every warehouse changes no card, service lines included
// (they are journalled, their cards never move).
#include <gtest/gtest.h>

#include <map>

#include "lines_fixture.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/journal.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices::testing {
namespace {

namespace tb = platform::tables;

class DemoBooks : public partners::lines::testing::LinesTest {
 protected:
  // SKL_KOL in cents by code, and the codes of services, of the live cards of skl_<n>.
  std::map<std::string, std::int64_t> stock(int n, std::vector<std::string>* services = nullptr) {
    std::map<std::string, std::int64_t> out;
    tb::WorkAreas s;
    tb::UseOptions o;
    o.alias = "CARDS";
    o.readOnly = true;
    EXPECT_TRUE(s.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), "skl_" + std::to_string(n))), o).isOk());
    tb::WorkArea& a = s.current();
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) {
      if (a.isDeleted()) continue;
      const std::string code = core::trim(a.get("SIF_PRO1").text());
      out[code] = partners::lines::cents(a.get("SKL_KOL").num());
      if (services && core::upper(core::trim(a.get("M_SKL").text())).rfind("USLUGA", 0) == 0) services->push_back(code);
    }
    (void)s.closeAll();
    return out;
  }
};

TEST_F(DemoBooks, JournalAndStockCardsAgreeInEveryWarehouse) {
  core::setVarText("MSKLAD", "TRGOVINA");
  int servicesJournalled = 0;
  for (const char* name : {"VELEPROD", "VP-SPLIT", "TRGOVINA", "MATERIJAL"}) {
    SCOPED_TRACE(name);
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(name);
    ASSERT_TRUE(w);
    std::vector<std::string> services;
    const auto before = stock(w->number, &services);
    warehouse::setActiveWarehouse(*w);
    ASSERT_GT(warehouse::reconcileQuantities(), 0);
    EXPECT_EQ(stock(w->number), before) << "the reconciliation changed a card";
    for (const std::string& code : services) {
      EXPECT_EQ(before.at(code), 0) << "a service holds no stock: " << code;
      tb::WorkAreas s;
      tb::UseOptions o;
      o.alias = "J";
      o.readOnly = true;
      ASSERT_TRUE(s.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), "STATIST")), o).isOk());
      tb::WorkArea& j = s.current();
      for (tb::Status st = j.goTop(); st.isOk() && !j.eof(); st = j.skip(1))
        servicesJournalled += !j.isDeleted() && core::trim(j.get("DOK").text()) == "FAK" &&
                              core::trim(j.get("SIF_PRO1").text()) == code && core::trim(j.get("SKLAD").text()) == name;
      (void)s.closeAll();
    }
  }
  EXPECT_GE(servicesJournalled, 2) << "the demo invoices' service lines are in the journal";
}

}  // namespace
}  // namespace zolt::invoices::testing
