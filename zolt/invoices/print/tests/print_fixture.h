// print_fixture.h - invoices written as table rows (a header in FAKTURE and
// its line table), printed into memory in any layout, with the demo's
// letterhead and print settings.
#pragma once
#include <regex>
#include <string>
#include <vector>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/invoices/print/invoice_print.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::invoices::print::testing {

using namespace zolt::partners::testing;
namespace con = platform::console;
namespace dates = platform::dates;
using platform::DayNumber;
using partners::padded;

// One row of an invoice's line table. qty and price have no default, so every initializer must
// give them. The discount, the VAT rate in percent and the packaging per unit default to 0, 25 and
// 0, and the unit to "kom".
struct TestLine {
  std::string code, name;
  double qty, price, discount = 0, vat = 25, packaging = 0;
  std::string unit = "kom";
};

struct TestInvoice {
  // render(7, …) in the tests relies on this default number.
  int number = 7;
  std::string partner = "3";
  std::string kind = "VP";
  std::string vrsta2 = "R";
  std::string r1r2 = "1";
  DayNumber date = dates::fromYmd(2026, 3, 2);
  int paymentDays = 15;
  double docDiscount = 0, cashPercent = 0;
  int cashDays = 0;
  std::string currency;  // X3
  double rate1000 = 0;   // X4
  // Only the first six lines are written, into PODN1 to PODN6.
  std::vector<std::string> footer;
  std::string text;
  std::vector<TestLine> lines;
};

class PrintTest : public PartnerTest {
 protected:
  // Sets the company, printer-control and letterhead variables the layouts read. FAKZAG1 to
  // FAKZAG4 get the four letterhead rows through cp, FAKZAG5 to FAKZAG8 stay empty, and the header
  // table is emptied last.
  void SetUp() override {
    PartnerTest::SetUp();
    // The control variables below hold expressions such as CHR(18), so the console is given an
    // expression control evaluator.
    kit().console().setControlEvaluator(con::expressionControlEvaluator());
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("MMJESTO", "Zadar");
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    core::setVarText("SIROKI", "CHR(27)+'E'");
    core::setVarText("NORMAL2", "CHR(27)+'F'");
    core::setVarText("CRTA", "-");
    core::setVarText("POZ_BR", "8");
    core::setVarText("BR_NET", "1");
    const char* zag[] = {"JADRANSKA TRGOVINA MORNAR d.o.o.", "Obala kneza Branimira 14, 23000 Zadar",
                         "OIB: 12345678903   Tel: 023 250 111", "IBAN: HR1723600001101234565"};
    for (int i = 0; i < 8; ++i) core::setVarText("FAKZAG" + std::to_string(i + 1), i < 4 ? cp(zag[i]) : "");
    ensureHeaders();
  }

  // An empty FAKTURE: the demo's own invoices stay out of the way.
  void ensureHeaders() {
    const fs::path p = dbf() / "FAKTURE.dbf";
    auto def = core::tabledefs::find("FAKTURE");
    ASSERT_TRUE(def);
    // The index files go with the table and its memo file, so no old key is left pointing into the
    // recreated empty table.
    for (const auto& ix : core::tabledefs::indexPaths(*def, p)) fs::remove(ix);
    fs::remove(p);
    fs::remove(dbf() / "FAKTURE.dbt");
    // A failed ASSERT here returns only from this function, not from the calling test.
    ASSERT_TRUE(core::tabledefs::create(*def, p).isOk());
  }

  // Writes the invoice's header and line table.
  void write(const TestInvoice& inv) {
    // The line table is FA_<number>, the alias openInvoice opens, e.g. FA_7. Any earlier file is
    // removed first, so lines from a previous write never remain.
    const std::string n = std::to_string(inv.number);
    const fs::path lines = dbf() / ("FA_" + n + ".dbf");
    fs::remove(lines);
    // IZNOS, NABVR, VELVR, KONTO and USLUGA are created but left blank by the loop below; only
    // code, name, quantity, price, discount, VAT, packaging, unit and store are filled.
    const std::vector<tb::FieldDef> fields = {
        {"SIF_PRO1", 'C', 15, 0}, {"NAZIV1", 'C', 40, 0}, {"KOLICINA", 'N', 12, 2}, {"CIJENA", 'N', 16, 2},
        {"RABAT", 'N', 5, 2},     {"POREZ", 'N', 5, 2},   {"IZNOS", 'N', 19, 2},    {"AMBALAZA", 'N', 7, 2},
        {"NABVR", 'N', 16, 2},    {"VELVR", 'N', 16, 2},  {"MJ_JED", 'C', 3, 0},    {"SKLAD", 'C', 10, 0},
        {"KONTO", 'C', 7, 0},     {"USLUGA", 'L', 1, 0}};
    ASSERT_TRUE(tb::DbfTable::create(lines.string(), fields, false).isOk());
    tb::WorkAreas s;
    // A private WorkAreas with exclusive, writable use, kept apart from the tb::workAreas() the
    // print code uses.
    ASSERT_TRUE(s.use(lines.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    tb::WorkArea& l = s.current();
    for (const TestLine& t : inv.lines) {
      ASSERT_TRUE(l.appendBlank().isOk());
      (void)l.replace("SIF_PRO1", Value::character(cp(t.code)));
      (void)l.replace("NAZIV1", Value::character(cp(t.name)));
      (void)l.replace("KOLICINA", Value::number(t.qty));
      (void)l.replace("CIJENA", Value::number(t.price));
      (void)l.replace("RABAT", Value::number(t.discount));
      (void)l.replace("POREZ", Value::number(t.vat));
      (void)l.replace("AMBALAZA", Value::number(t.packaging));
      (void)l.replace("MJ_JED", Value::character(t.unit));
      (void)l.replace("SKLAD", Value::character("VELEPROD"));
    }
    // Both tables are closed before returning, so render's openInvoice opens them afresh.
    ASSERT_TRUE(s.closeAll().isOk());

    ASSERT_TRUE(s.use((dbf() / "FAKTURE.dbf").string(),
                      {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    tb::WorkArea& h = s.current();
    // The index is opened before the append, so the new header is entered in it and openInvoice's
    // seek can find it.
    ASSERT_TRUE(h.openIndex((dbf() / "fakture.ntx").string()).isOk());
    ASSERT_TRUE(h.appendBlank().isOk());
    (void)h.replace("BR_FAK", Value::number(inv.number));
    (void)h.replace("SIF_STR", Value::character(padded(inv.partner, 8)));
    (void)h.replace("DAT_FAK", Value::date(inv.date));
    (void)h.replace("VRSTA", Value::character(inv.kind));
    (void)h.replace("VRSTA2", Value::character(inv.vrsta2));
    (void)h.replace("R1_R2", Value::character(inv.r1r2));
    (void)h.replace("NAC_PLAC", Value::character("Virman"));
    (void)h.replace("OPERATER", Value::character("Ana Horvat"));
    (void)h.replace("BR_OTP", Value::character("12"));
    (void)h.replace("DAT_OTP", Value::date(inv.date));
    (void)h.replace("NARUD", Value::character("tel. 28.2."));
    (void)h.replace("DOSTAV", Value::character("kupac preuzima"));
    (void)h.replace("NETTO", Value::number(inv.paymentDays));
    (void)h.replace("SKTO_DN", Value::number(inv.cashDays));
    (void)h.replace("SKTO_PP", Value::number(inv.cashPercent));
    (void)h.replace("RABAT2", Value::number(inv.docDiscount));
    (void)h.replace("X3", Value::character(inv.currency));
    (void)h.replace("X4", Value::number(inv.rate1000));
    (void)h.replace("TEKST", Value::memo(inv.text));
    // Footer lines past the sixth are ignored.
    for (std::size_t i = 0; i < inv.footer.size() && i < 6; ++i)
      (void)h.replace("PODN" + std::to_string(i + 1), Value::character(cp(inv.footer[i])));
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // Prints invoice `number` in `layout` into memory; "" when nothing was printed.
  std::string render(int number, int layout) {
    con::Console& c = kit().console();
    // If openInvoice fails, nothing is printed and "" is returned.
    if (!openInvoice(number)) return {};
    // Output goes to an in-memory print file; the routing is set for the print and restored to its
    // default afterwards.
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    const bool ok = writeInvoice(layout);
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    c.routing() = {};
    (void)tb::workAreas().closeAll();
    // A failed writeInvoice gives "" even if some output had already been written.
    return ok ? out : std::string();
  }

  // The print with the place-date-time normalised.
  static std::string normalised(const std::string& s) {
    // Every stamp of the form dd.dd.dd., hh:mm:ss, with a two- or four-digit year, becomes a fixed
    // text, so golden files stay the same from run to run.
    return std::regex_replace(s, std::regex(R"(\d\d\.\d\d\.\d\d(\d\d)?\., \d\d:\d\d:\d\d)"), "DD.MM.YYYY., HH:MM:SS");
  }
  // Lines of a print, printer codes removed, as UTF-8.
  static std::string plain(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char ch = s[i];
      // An escape byte and the one byte after it are dropped together, so a two-byte printer code
      // leaves nothing.
      if (ch == '\x1B') {
        ++i;
        continue;
      }
      // Line feeds and form feeds are kept, so rows and pages can still be counted; CR and every
      // other control byte go.
      if (ch == '\r' || (static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\f')) continue;
      out += ch;
    }
    return utf8(out);
  }

  // The set-up of one layout's position table (station folder).
  void setPositions(const std::string& table, const std::vector<std::pair<std::string, double>>& values) {
    // Writes into the first record of dbf2()/<table>.dbf; a field that fails to write is named in
    // the failure.
    tb::WorkAreas s;
    ASSERT_TRUE(
        s.use((dbf2() / (table + ".dbf")).string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
            .isOk());
    tb::WorkArea& a = s.current();
    (void)a.goTop();
    for (const auto& [f, v] : values) ASSERT_TRUE(a.replace(f, Value::number(v)).isOk()) << f;
    ASSERT_TRUE(s.closeAll().isOk());
  }
};

// The demo's three-rate invoice with discounts and a packaging line.
inline TestInvoice threeRateInvoice() {
  // Three VAT rates (5, 13 and 25) with line discounts and a 3 % document discount. A packaging
  // charge of 0.50 per unit on 24 units gives 12.00. The transport line's unit is empty, and the
  // footer carries the <BROJ> and <KUPAC> placeholders.
  TestInvoice inv;
  inv.docDiscount = 3;
  inv.footer = {"Plaćanje na IBAN HR1723600001101234565, poziv na broj HR01 <BROJ>", "Kupac: <KUPAC>"};
  inv.lines = {{"1001", "Maslinovo ulje 1 l", 12, 54.90, 10, 5},
               {"2002", "Sir paški 1 kg", 3.5, 189.25, 0, 13},
               {"3003", "Vino Plavac mali 0,75 l", 24, 42.17, 5, 25, 0.50},
               {"USL1", "Prijevoz robe", 1, 150, 0, 25, 0, ""}};
  return inv;
}

}  // namespace zolt::invoices::print::testing
