// lines_fixture.h - the document modules' test fixture for their lines: a
// copy of the test demo as the working folder (PartnerTest), a line table of
// a document kind's layout opened as the editor expects it, and readers of
// POREZ2 with every amount in cents.
#pragma once
#include <string>
#include <vector>

#include "reference.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/lines/editor.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::partners::lines::testing {

namespace tb = platform::tables;

// The fields the editor and the totals need, for the line table whose name
// begins with `prefix` ("FA_", "OT_", "NA_" with SIF_PRO2 in use, "PR_" with
// TEZINA); the callers' full layouts add their own fields.
std::vector<tb::FieldDef> lineTableFields(const std::string& prefix);

// A stock card of a test warehouse.
struct StockCard {
  std::string code, code2, ean, name;
  double stock = 0, signal = 0, purchase = 0, wholesale = 0, retail = 0, vat = 25;
  std::string group, mskl, konto;
};

struct Porez2Row {
  std::int64_t rate;       // hundredths of a per cent
  std::int64_t base, vat;  // cents
  bool operator==(const Porez2Row&) const = default;
};

// One line as a user types it in append mode of the key loop; typeLine
// adds its keys to the script.
struct TypedLine {
  std::string code;         // a code or an EAN as typed, or "!" (then outsideCode)
  std::string outsideCode;  // after "!": the code of the line outside the stock file
  std::string name;         // typed over the name; "" keeps it
  std::string quantity, price, discount;  // typed over the field ("4", "10.05"); "" keeps it
  std::string bar = "D";    // the confirmation bar's keys by name ("D", "+ D", "I Space D", "P", "Esc"); not after "!"
  bool correct = true;      // the answer to the correctness question
  std::string levelling;    // "D", "N" or "K" when the levelling offer is expected
  bool warning = false;     // a stock warning waits for a key
};
void typeLine(platform::console::TestKit& kit, const TypedLine& t);

class LinesTest : public partners::testing::PartnerTest {
 protected:
  // The console as the programs set it: a filled field waits for Enter,
  // menus wrap round.
  void SetUp() override {
    PartnerTest::SetUp();
    kit().console().settings().confirm = true;
    kit().console().settings().wrap = true;
  }
  // Creates DBFVAR\<prefix><n> with `lines` (amount IZNOS from the
  // reference; `deleted` marks the row deleted) and opens it exclusively in
  // a free area under its name as alias, which it returns (D_BAZA).
  std::string lineTable(const std::string& prefix, int n, const std::vector<RefLine>& lines,
                        const std::vector<bool>& deleted = {});
  // POREZ2's rows in record order; `ok` false when it cannot be read.
  std::vector<Porez2Row> porez2Rows(bool* ok = nullptr);
  // The station's POREZ2 as the programs find it (file names are matched
  // without regard to case).
  std::filesystem::path porez2Path() const;

  // Warehouse `n` (table skl_<n> from the built-in definition) named `name`
  // of kind "V", "M" or "A" in the register, with these cards; remembered
  // as the starting stock of the invariant.
  void stockWarehouse(int n, const std::string& name, const std::string& kind, const std::vector<StockCard>& cards);
  // Makes warehouse `name` the active one and opens it (PROM_SKL).
  void activate(const std::string& name);
  // SKL_KOL of card `code` in warehouse n, in hundredths (read from disk).
  std::int64_t cardQty(int n, const std::string& code);
  // The stock invariant: every card of the test warehouses holds its
  // starting quantity less the live goods lines of ctx's line table on it
  // (plus for an incoming return); orders, offers, services and "!!!!!"
  // lines never count.
  void expectStockInvariant(const Context& ctx);
  // A line taken from card `code` of warehouse `name` as the editor's
  // step 4 takes it (price by ctx's price kind, VAT by ctx's kind).
  Line cardLine(const Context& ctx, const std::string& name, const std::string& code, double qty);
  // A second station: lines_station (README), or another station program
  // of the build, as a child process on this test's company folder, with a
  // station folder of its own.
  std::unique_ptr<partners::testing::Process> startStation(std::vector<std::string> args,
                                                           const std::string& program = "lines_station");
  // The live and deleted rows of the line table `alias`, in record order.
  struct LineRow {
    std::string code, sklad;
    std::int64_t quantity, price, amount;  // hundredths, cents
    bool deleted;
  };
  std::vector<LineRow> lineRows(const std::string& alias);
  // One opening row in STATIST (DOK "POC") for every card of every warehouse
  // that holds stock, so that the cards equal their movements from there on.
  void journalOpeningRows();

  struct TestWarehouse {
    int n;
    std::string name;
    std::vector<StockCard> cards;
  };
  std::vector<TestWarehouse> warehouses_;
};

}  // namespace zolt::partners::lines::testing
