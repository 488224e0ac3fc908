// fixture.h - a copy of the test demo with empty invoice tables, and invoices
// written as a posting writes them (header, lines, journal, archive, ledger
// and book rows), for the payment, storno, list and recapitulation tests.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/invoices/books_common.h"
#include "zolt/partners/lines/money.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::invoices::testing {

using warehouse::testing::C;
using warehouse::testing::D;
using warehouse::testing::L;
using warehouse::testing::N;
using warehouse::testing::Row;

// The invoice tables in the demo company: made empty from their definitions.
inline const std::vector<std::string>& invoiceTables() {
  // The eight tables SetUp empties. STATIST, FAKT_ARH, A_ANLT, KIR and TRGOVAC are written by
  // post(); the others start with no rows.
  static const std::vector<std::string> t = {"FAKTURE", "FAKT_ARH", "KIR", "KIR_UPL", "A_ANLT", "POREZ", "STATIST", "TRGOVAC"};
  return t;
}

// One line of an invoice. Discount and vat are percents. Packaging is a fee per unit that is added
// to the total outside the VAT base. Purchase is a cost per unit that is summed into the header's
// NABVR.
struct Line {
  std::string code, name, warehouse;
  double qty, price, discount = 0, vat = 25, packaging = 0, purchase = 0;
  bool service = false;
};

// The input to post(). When bookKind is anything other than "00", no VAT is counted and the
// archive's POREZ is written as 0. The currency rate is stored in the header as rate * 1000.
struct Invoice {
  int number;
  std::string partner = "1", partnerName = "Konzum Dalmacija d.o.o.", place = "Split";
  platform::DayNumber date = platform::dates::fromYmd(2026, 2, 10);
  std::vector<Line> lines;
  double docDiscount = 0, cashDiscount = 0;
  std::string kind = "VP", kind2 = "R", bookKind = "00";
  char warehouseKind = 'V';
  std::string currency = "kn";
  double rate = 1;
  bool writeLines = true;
  // filled by post()
  double total = 0, vat = 0, velvr = 0, nabvr = 0, packagingSum = 0;
};

class InvoiceTest : public warehouse::testing::WarehouseTest {
 protected:
  void SetUp() override {
    // The base setup runs first, so the company folder under dir_ exists before its invoice tables
    // are replaced.
    WarehouseTest::SetUp();
    core::setVarText("ADR_AKT", "adr_1");
    for (const std::string& t : invoiceTables()) recreate(t);
    core::setVarText("CRTA", "-");
    core::setVarText("MULICA", "Obala kneza Branimira 1");
    core::setVarText("MPBR", "23000");
    core::setVarText("MMJESTO", "Zadar");
    core::setVar("MDATP", platform::Value::date(platform::dates::fromYmd(2026, 1, 1)));
  }

  std::filesystem::path dbf() const { return dir_ / "JADRAN" / "DBF"; }

  // An empty table of its built-in definition (the demo's rows go).
  void recreate(const std::string& table) {
    // A table with no built-in definition fails the test here and returns before any file is
    // touched.
    std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(table);
    ASSERT_TRUE(def) << table;
    // Files are matched by stem without regard to case, so a table stored as, for example,
    // fakture.dbf is removed as well. Only the .dbf and .dbt files go here; the index files
    // follow.
    for (const auto& p : std::filesystem::directory_iterator(dbf())) {
      std::string n = p.path().stem().string();
      for (char& ch : n) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      std::string want = table;
      for (char& ch : want) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      if (n == want && (p.path().extension() == ".dbf" || p.path().extension() == ".dbt"))
        std::filesystem::remove(p.path());
    }
    for (const auto& ix : core::tabledefs::indexPaths(*def, dbf() / (def->name + ".dbf"))) std::filesystem::remove(ix);
    ASSERT_TRUE(core::tabledefs::create(*def, dbf() / (def->name + ".dbf")).isOk()) << table;
  }

  // Writes an invoice as a posting does: header, line table (unless
  // `writeLines` is off), journal, archive, ledger and book rows, the trade
  // book for a retail warehouse and the partner's turnover. Totals are worked
  // out here in cents, independently of the code under test.
  void post(Invoice& inv) {
    namespace ln = partners::lines;
    // Money is summed in cents through the lines helpers. VELVR and NABVR are kept as doubles and
    // rounded only at the end.
    ln::Cents sum = 0, lineDisc = 0, pack = 0, vat = 0;
    double velvr = 0, nabvr = 0;
    std::vector<Row> statist, archive, lineRows;
    for (const Line& l : inv.lines) {
      const ln::Cents g = ln::gross(l.qty, l.price);
      const ln::Cents d = ln::percentOf(g, l.discount);
      // The document discount is taken off each line's amount after its own discount, and only
      // this per-line base carries VAT. For example, qty 2 at 10.00 with 10% off and no document
      // discount gives gross 2000, d 200, base 1800, and 450 cents of VAT at 25%.
      const ln::Cents doc = ln::percentOf(g - d, inv.docDiscount);
      const ln::Cents base = g - d - doc;
      vat += inv.bookKind == "00" ? ln::percentOf(base, l.vat) : 0;
      sum += g;
      lineDisc += d;
      pack += ln::gross(l.qty, l.packaging);
      // This is the unit price after both discounts, rounded to the cent. It is written as each
      // line's VELVR, and its product with qty is added unrounded to velvr.
      const double p = l.price - l.price * l.discount / 100;
      const double net = round2(p - p * inv.docDiscount / 100);
      velvr += net * l.qty;
      nabvr += l.purchase * l.qty;
      lineRows.push_back({{"SIF_PRO1", C(l.code)}, {"NAZIV1", C(l.name)}, {"KOLICINA", N(l.qty)}, {"CIJENA", N(l.price)},
                          {"RABAT", N(l.discount)}, {"POREZ", N(l.vat)}, {"AMBALAZA", N(l.packaging)},
                          {"NABVR", N(l.purchase)}, {"VELVR", N(net)}, {"SKLAD", C(l.warehouse)},
                          {"USLUGA", L(l.service)},
                          {"IZNOS", N(ln::toNumber(ln::lineAmount(l.qty, l.price, l.discount, l.vat)))}});
      // The retail price is the price with VAT, rounded. STATIST's CIJENA takes the retail price
      // for warehouse kind 'M', the purchase price for 'A', and the wholesale price otherwise.
      const double retail = round2(l.price * (1 + l.vat / 100));
      statist.push_back({{"SIF_PRO1", C(l.code)}, {"DATUM", platform::Value::date(inv.date)}, {"DOK", C("FAK")},
                         {"BR_DOK", N(inv.number)}, {"PODUZECE", C(inv.partnerName)}, {"IZLAZ", N(l.qty)},
                         {"SKLAD", C(l.warehouse)}, {"AMBALAZA", N(l.packaging)}, {"NAB_CIJ", N(l.purchase)},
                         {"VEL_CIJ", N(l.price)}, {"MAL_CIJ", N(retail)},
                         {"CIJENA", N(inv.warehouseKind == 'M' ? retail : inv.warehouseKind == 'A' ? l.purchase : l.price)}});
      archive.push_back({{"BR_FAK", N(inv.number)}, {"SIF_STR", C(inv.partner)}, {"NAZ_STR", C(inv.partnerName)},
                         {"SIF_PRO1", C(l.code)}, {"NAZIV1", C(l.name)}, {"USLUGA", L(l.service)},
                         {"KOLICINA", N(l.qty)}, {"AMBALAZA", N(l.packaging)}, {"CIJENA", N(l.price)},
                         {"RABAT", N(l.discount)}, {"RABAT2", N(inv.docDiscount)},
                         {"POREZ", N(inv.bookKind == "00" ? l.vat : 0)}, {"IZNOS", N(l.price * l.qty)},
                         {"VRSTA", C(inv.kind)}, {"DAT_FAK", platform::Value::date(inv.date)}, {"NABVR", N(l.purchase)},
                         {"VELVR", N(net)}, {"SKLAD", C(l.warehouse)}});
    }
    const ln::Cents afterLine = sum - lineDisc;
    // For the total, the document discount is taken once from the summed after-line amount, not
    // from the per-line values. Example: one line of qty 2 at 10.00, 25% VAT, packaging 0.50, no
    // discounts gives 2000 + 500 + 100 = 26.00.
    const ln::Cents doc = ln::percentOf(afterLine, inv.docDiscount);
    inv.vat = ln::toNumber(vat);
    inv.total = ln::toNumber(afterLine - doc + vat + pack);
    inv.velvr = round2(velvr);
    inv.nabvr = round2(nabvr);
    inv.packagingSum = ln::toNumber(pack);
    // The header starts with RAZLIKA equal to UK_IZNOS and STATUS "P". IZGLED holds a short stored
    // print text.
    append("FAKTURE",
           {{{"BR_FAK", N(inv.number)}, {"SIF_STR", C(inv.partner)}, {"NAZ_STR", C(inv.partnerName)},
             {"DAT_FAK", platform::Value::date(inv.date)}, {"VRSTA", C(inv.kind)}, {"VRSTA2", C(inv.kind2)},
             {"VR3", C(inv.bookKind)}, {"RABAT", N(ln::toNumber(lineDisc))}, {"RABAT2", N(inv.docDiscount)},
             {"SKTO_PP", N(inv.cashDiscount)}, {"AMBALAZA", N(inv.packagingSum)}, {"UK_IZNOS", N(inv.total)},
             {"RAZLIKA", N(inv.total)}, {"POREZ", N(inv.vat)}, {"STATUS", C("P")}, {"NABVR", N(inv.nabvr)},
             {"VELVR", N(inv.velvr)}, {"SKL_VR", C(std::string(1, inv.warehouseKind))}, {"X3", C(inv.currency)},
             {"X4", N(inv.rate * 1000)}, {"IZGLED", platform::Value::memo("RACUN " + std::to_string(inv.number) + "\r\n")}}},
           "DBFVAR", {"fakture"});
    // With writeLines off, the invoice has every row except its own line table.
    if (inv.writeLines) lineTable(inv.number, lineRows);
    append("STATIST", statist, "DBFVAR", {"statist", "statist2"});
    append("FAKT_ARH", archive, "DBFVAR", {"fakt_arh", "fakt_ar2", "fakt_ar3"});
    append("A_ANLT",
           {{{"ADR", C("adr_1")}, {"DOK", C("FAK")}, {"BR_DOK", C(std::to_string(inv.number))}, {"SIFRA1", C(inv.partner)},
             {"DATUM", platform::Value::date(inv.date)}, {"KUPAC", N(inv.total)}}},
           "DBFVAR", {"a_anlt"});
    // The book row falls due 15 days after the invoice date. Its base O_25_OSN is the total less
    // VAT and packaging.
    append("KIR",
           {{{"BR_IFA", C(std::to_string(inv.number))}, {"DATUM", platform::Value::date(inv.date)},
             {"VALUTA", platform::Value::date(inv.date + 15)}, {"ADR", C("adr_1")}, {"SIF_KUP", C(inv.partner)},
             {"KUPAC", C(inv.partnerName + ", " + inv.place)}, {"UK_IZNOS", N(inv.total)},
             {"NEOP_VR", C(inv.bookKind)}, {"VRSTA", C(inv.kind2)}, {"NPOR_UK", N(inv.packagingSum)},
             {"O_25_OSN", N(round2(inv.total - inv.vat - inv.packagingSum))}, {"O_25_POR", N(inv.vat)}}},
           "DBFVAR", {"kir", "kir2"});
    // Only retail-warehouse invoices go into the trade book, and they go in with the total
    // negated.
    if (inv.warehouseKind == 'M')
      append("TRGOVAC",
             {{{"RB", N(1)}, {"DATUM", platform::Value::date(inv.date)}, {"OPIS", C("Bezgotovinski rač.")},
               {"BR_DOK", C(std::to_string(inv.number))}, {"NAB_IZN", N(-inv.total)}}},
             "DBFVAR", {"trgovac"});
    turnover(inv.partner, inv.total);
  }

  // The definition comes from the name fa_<number>. Any file of that name is removed before
  // creation, so a second posting of the same number starts its lines empty.
  void lineTable(int number, const std::vector<Row>& rows) {
    std::optional<core::tabledefs::TableDef> def = core::tabledefs::find("fa_" + std::to_string(number));
    ASSERT_TRUE(def) << "line table template";
    std::filesystem::remove(dbf() / (def->name + ".dbf"));
    ASSERT_TRUE(core::tabledefs::create(*def, dbf() / (def->name + ".dbf")).isOk());
    append(def->name, rows);
  }

  // Adds to a partner's turnover KUPAC in the customers' file.
  void turnover(const std::string& code, double amount) {
    // P_FIX is opened from adr_1 and scanned in record order. Only the first partner whose trimmed
    // SIFRA1 matches gets the amount added, rounded to the cent.
    ASSERT_TRUE(warehouse::openTable("DBFVAR", "adr_1", "P_FIX", true, 1, {}));
    tb::WorkArea& p = *tb::workAreas().find("P_FIX");
    bool found = false;
    for (std::uint32_t n = 1; n <= p.recordCount(); ++n) {
      (void)p.goTo(n);
      if (core::trim(p.get("SIFRA1").text()) != code) continue;
      (void)p.replace("KUPAC", N(round2(p.get("KUPAC").num() + amount)));
      found = true;
      break;
    }
    // The alias is closed before the found check, so a missing partner fails the test without
    // leaving P_FIX open.
    warehouse::closeAlias("P_FIX");
    ASSERT_TRUE(found) << "partner " << code;
  }

  // Reads adr_1 afresh and returns -1 when no row has that code.
  double partnerTurnover(const std::string& code) {
    for (const Row& r : rows("adr_1"))
      if (text(r, "SIFRA1") == code) return num(r, "KUPAC");
    return -1;
  }

  // Opens the header of invoice `number` in area "FAKTURE" and stands on it.
  tb::WorkArea& header(int number) {
    // An area already open under FAKTURE is reused as it is. Records marked deleted are skipped.
    if (!tb::workAreas().find("FAKTURE")) EXPECT_TRUE(open("DBFVAR", "FAKTURE", "FAKTURE", false, 1, {"fakture"}));
    tb::WorkArea& h = *tb::workAreas().find("FAKTURE");
    for (std::uint32_t n = 1; n <= h.recordCount(); ++n) {
      (void)h.goTo(n);
      if (int(h.get("BR_FAK").num()) == number && !h.isDeleted()) return h;
    }
    // When nothing matches, the failure is recorded but the area is still returned, standing on
    // the last record visited.
    ADD_FAILURE() << "no header " << number;
    return h;
  }
};

}  // namespace zolt::invoices::testing
