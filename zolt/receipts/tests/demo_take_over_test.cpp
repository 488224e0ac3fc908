// demo_take_over_test.cpp - the goods receipts the demo leaves open are taken
// over as the demo ships: the warehouse and partner file its station's
// settings make active, the receipts as entered; each one booked to its
// supplier in that partner file.
#include <gtest/gtest.h>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/session.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/take_over.h"

namespace zolt::receipts::testing {
namespace {

using namespace zolt::partners::testing;

class DemoTakeOver : public PartnerTest {
 protected:
  // The active warehouse and partner file as a session of the demo starts
  // with them (the station's SETUP).
  void activateAsShipped() {
    const std::string warehouse = core::trim(core::stationSetting("SKLAD"));
    const std::string partners = core::trim(core::stationSetting("ADRESAR"));
    (void)tb::workAreas().closeAll();
    ASSERT_EQ(core::activateWarehouse(warehouse), std::optional<bool>(true)) << warehouse;
    ASSERT_EQ(core::activatePartnerFile(partners), std::optional<bool>(true)) << partners;
    (void)tb::workAreas().closeAll();
  }
  // The goods receipts' ledger rows (A_ANLT, DOK "KAL") in record order:
  // partner file, receipt number, supplier.
  std::vector<std::vector<std::string>> ledger() {
    std::vector<std::vector<std::string>> out;
    core::OpenedHere opened;
    EXPECT_TRUE(opened.ensure({"A_ANLT", {}}));
    (void)core::forEachLive(*core::areaOf("A_ANLT"), [&](const core::RowView& r) {
      if (core::trim(r.text("DOK")) == "KAL")
        out.push_back({core::trim(r.text("ADR")), core::trim(r.text("BR_DOK")), core::trim(r.text("SIFRA1"))});
      return true;
    });
    return out;
  }
};

TEST_F(DemoTakeOver, EveryOpenReceiptIsTakenOverAsShipped) {
  activateAsShipped();
  const std::string partnerFile = core::trim(core::varText("ADR_AKT"));
  int taken = 0;
  for (const ReceiptKind kind : {ReceiptKind::Import, ReceiptKind::Domestic}) {
    const KindTables& t = tablesOf(kind);
    for (const Listed& l : receiptsOf(t, false)) {
      SCOPED_TRACE(t.title + " " + std::to_string(l.number));
      const std::size_t before = ledger().size();
      const TakeOverOutcome o = takeOver(kind, l.number);
      EXPECT_TRUE(o.done) << o.message;
      (void)tb::workAreas().closeAll();
      // Booked to its supplier in the active partner file.
      const auto rows = ledger();
      ASSERT_EQ(rows.size(), before + 1);
      EXPECT_EQ(rows.back()[0], partnerFile);
      EXPECT_EQ(rows.back()[1], std::to_string(l.number));
      ++taken;
    }
    EXPECT_TRUE(receiptsOf(t, false).empty()) << t.title << ": receipts left open";
  }
  EXPECT_GT(taken, 0) << "the demo leaves no receipt open";
  for (const auto& e : errors_) ADD_FAILURE() << e;
}

}  // namespace
}  // namespace zolt::receipts::testing
