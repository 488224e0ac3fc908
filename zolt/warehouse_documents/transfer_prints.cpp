// transfer_prints.cpp - the transfer note (SKL_MPS1), the transfer
// calculation (KLK_ISP), the list of transfers (SKL_MPLS) and the
// recapitulation of transfer lines (SKL_MPIS / SKL_MPSA). Every amount of a
// line is rounded to the cent before it is printed and summed, so each total
// is the sum of the amounts printed above it.
#include <algorithm>
#include <optional>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/rules.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse_documents/transfer_menu.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace keys = platform::console::keys;
using core::t852;
using core::trim;
using core::varText;
using money::Cents;
using platform::DayNumber;
using platform::Value;

// The wholesale price takes VAT out of the retail price K_CIJ, working in cents. Example: retail
// 12.50 at VAT 25 gives wholesale 10.00; for quantity 3 the wholesale value is 30.00, and with
// packaging 0.50 the value is 37.50 + 1.50 = 39.00.
NoteAmounts noteAmounts(const TransferLine& l) {
  NoteAmounts a;
  a.wholesale = money::toNumber(money::baseFromGross(money::cents(l.retail), l.vat));
  a.wholesaleValue = money::round2(a.wholesale * l.quantity);
  a.value = money::round2(l.quantity * l.retail) + money::round2(l.quantity * l.packaging);
  return a;
}

// Example: price 8.00, quantity 3, IZNOS 37.50, VAT 25. Purchase is 24.00. The base is 30.00, so
// VAT is 7.50. Margin is 37.50 − 7.50 − 24.00 = 6.00, margin % is 25, and the selling price is
// 12.50 plus packaging.
CalculationAmounts calculationAmounts(const TransferLine& l) {
  CalculationAmounts a;
  // VAT is IZNOS less its base rounded to the cent (the system's rule), so
  // VAT, margin and purchase value add up to IZNOS.
  a.purchase = money::round2(l.price * l.quantity);
  const Cents value = money::cents(l.value);
  a.vat = money::toNumber(value - money::baseFromGross(value, l.vat));
  a.margin = money::round2(l.value - a.vat - a.purchase);
  // A zero purchase value would divide by zero, so the percentage is then 0. The percentage is not
  // rounded here; the printing picture limits its digits.
  a.marginPercent = a.purchase == 0 ? 0 : a.margin / a.purchase * 100;
  a.packagingValue = money::round2(l.quantity * l.packaging);
  // A zero quantity leaves the selling price equal to the packaging alone.
  a.sellingPrice = (l.quantity == 0 ? 0 : money::round2(l.value / l.quantity)) + l.packaging;
  a.valueWithPackaging = money::round2(l.value + a.packagingValue);
  return a;
}

namespace {

// Formats a number through a print picture, so column widths come from the picture, not from the
// value.
std::string pic(double v, std::string_view picture) { return platform::expr::transform(Value::number(v), picture); }

// Page helpers shared by the prints; every call writes through the one console that c_ binds at
// construction.
class Print {
 public:
  // The control sequence is looked up by the name held in the variable `setting`, so the print
  // mode depends on the company's variables.
  void control(const char* setting) { c_.out(c_.controlString(varText(setting))); }
  // The rule character is the first character of CRTA, falling back to '-' when CRTA is empty.
  std::string rule(int n) const {
    const std::string line = varText("CRTA");
    return std::string(std::size_t(n), line.empty() ? '-' : line[0]);
  }
  // Rows 0–2 carry the company name and address. The page number is shown only for page > 0, so a
  // caller that numbers its own pages passes 0.
  void company(int page) {
    control("NORMAL");
    c_.say(0, 1, varText("FIRMA"));
    if (page > 0) c_.say(0, 65, "Stranica: " + std::to_string(page));
    c_.say(1, 1, trim(varText("MULICA")));
    c_.say(2, 1, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
  }
  void centred(int row, const std::string& text, int width = 80) {
    // The column is clamped at 0, so text wider than `width` starts at the left edge instead of a
    // negative column.
    c_.say(row, std::max(0, (width - int(text.size())) / 2), text);
  }
  con::Console& c_ = con::console();
};

// The last header row and the lines of the station's MED_POM, read for a print.
struct Open {
  TransferHeader header;
  std::vector<TransferLine> lines;
};
// Returns nullopt only when the header table cannot be used or the lines table cannot be opened.
// If no header row qualifies, the header stays default-initialised and the lines are still
// returned.
std::optional<Open> readOpen() {
  Open o;
  {
    core::TableUse h(transferHeaderTable());
    if (!h.ok()) return std::nullopt;
    tb::WorkArea& a = *h;
    (void)a.setOrder(1);
    for (tb::Status s = a.goBottom(); s.isOk() && !a.bof(); s = a.skip(-1)) {
      if (a.isDeleted() || trim(a.get("BR_MED").text()).empty()) continue;
      o.header.number = trim(a.get("BR_MED").text());
      o.header.date = a.get("DAT_MED").day();
      o.header.source = trim(a.get("IZV_SKL").text());
      o.header.target = trim(a.get("CILJ_SKL").text());
      break;
    }
  }
  // If the lines alias is already open, it is read in place and left open. Otherwise the table is
  // created if missing, opened, read and closed again, so the station's open tables end as they
  // began.
  tb::WorkArea* lines = core::areaOf(transferLinesTable().alias());
  if (lines) {
    o.lines = readTransferLines(*lines);
  } else {
    if (!core::createWhenMissing(transferLinesTable().name) ||
        !core::openTable("DBF2VAR", transferLinesTable().name, transferLinesTable().alias(), true, core::openWait()))
      return std::nullopt;
    o.lines = readTransferLines(*core::areaOf(transferLinesTable().alias()));
    core::closeTable(transferLinesTable().alias());
  }
  return o;
}

// The PODNOZ lines of footer `code` (none when the record is missing).
std::vector<std::string> footerLines(const char* code) {
  // Takes the first live PODNOZ row whose SIFRA equals `code` and returns all six POD fields
  // right-trimmed, blank ones included; returning false from the callback stops the scan there.
  std::vector<std::string> out;
  core::TableUse p(core::CompanyTable{"PODNOZ", {"podnoz"}});
  if (!p.ok()) return out;
  (void)core::forEachLive(*p, [&](const core::RowView& r) {
    if (r.text("SIFRA") != code) return true;
    for (const char* f : {"POD1", "POD2", "POD3", "POD4", "POD5", "POD6"}) out.push_back(core::rtrim(r.text(f)));
    return false;
  });
  return out;
}

// One line per item; the header fills rows 4–8, lines run from row 9, and a new page starts once
// row passes 59. With the retail-only rule the two wholesale columns are left out, both per line
// and in the total.
class NotePrint : Print {
 public:
  explicit NotePrint(const Open& o) : o_(o), retailOnly_(companyRule(CompanyRule::RetailTransferNote)) {}
  void run() {
    head();
    int row = 9;
    Cents wholesale = 0, value = 0;
    for (const TransferLine& l : o_.lines) {
      // The break is checked before a line is printed, so a page holds rows 9 to 59 and no line is
      // split from the header.
      if (row > 59) {
        c_.eject();
        head();
        row = 9;
      }
      const NoteAmounts a = noteAmounts(l);
      c_.say(row, 1, l.code);
      c_.say(row, 16, l.name);
      c_.say(row, 60, pic(l.quantity, "99,999.99"));
      if (!retailOnly_) {
        c_.say(row, 70, pic(a.wholesale, "9,999,999.99"));
        c_.say(row, 83, pic(a.wholesaleValue, "9,999,999.99"));
      }
      c_.say(row, 96, pic(l.retail, "999,999.99"));
      // Packaging is printed only when nonzero, but a.value always includes it.
      if (l.packaging != 0) c_.say(row, 107, pic(l.packaging, "99.99"));
      c_.say(row, 113, pic(a.value, "999,999.99"));
      // Totals add the cents of the already rounded amounts, so the total matches the column
      // printed above it.
      wholesale += money::cents(a.wholesaleValue);
      value += money::cents(a.value);
      ++row;
    }
    c_.say(row, 0, rule(130));
    c_.say(row + 1, 45, "UKUPNO:");
    if (!retailOnly_) c_.say(row + 1, 83, pic(money::toNumber(wholesale), "9,999,999.99"));
    c_.say(row + 1, 113, pic(money::toNumber(value), "999,999.99"));
    row += 3;
    control("NORMAL");
    // With signed notes the signature line goes at row 57 or lower; otherwise the MS footer lines
    // follow straight after the totals.
    if (companyRule(CompanyRule::SignedTransferNote)) {
      c_.say(std::max(row, 57), 0, "             PREDAO:                           PRIMIO:");
    } else {
      for (const std::string& f : footerLines("MS")) c_.say(row++, 0, f);
    }
  }

 private:
  void head() {
    // page_ is incremented before use, so the first page is 1.
    company(++page_);
    centred(4, t852("Međuskladišnica br. ") + o_.header.number + ", " + platform::dates::dtoc(o_.header.date));
    centred(5, t852("Iz skladišta: ") + o_.header.source + t852(" u skladište: ") + o_.header.target);
    control("USKI");
    c_.say(7, 0, retailOnly_
                     ? t852("Šifra          Naziv proizvoda                              Količina                          "
                            "    Mal.cijena   Mal.vrijednost")
                     : t852("Šifra          Naziv proizvoda                              Količina   Vel. cijena  "
                            "Vel.vrijed.  Mal.cij. Ambal. Mal.vrijed."));
    c_.say(8, 0, rule(130));
  }
  const Open& o_;
  bool retailOnly_;
  int page_ = 0;
};

// Each item takes two rows, amounts then the name beneath. The header uses rows 3–9, items start
// at row 10, and a new page begins once row passes 57.
class CalculationPrint : Print {
 public:
  explicit CalculationPrint(const Open& o) : o_(o) {}
  void run() {
    head();
    int row = 10, n = 0;
    Cents purchase = 0, margin = 0, vat = 0, packaging = 0, value = 0;
    for (const TransferLine& l : o_.lines) {
      if (row > 57) {
        c_.eject();
        head();
        row = 10;
      }
      const CalculationAmounts a = calculationAmounts(l);
      c_.say(row, 0, pic(double(++n), "999"));
      c_.say(row, 4, l.code);
      c_.say(row, 20, pic(l.quantity, "999999.99"));
      c_.say(row, 33, pic(l.price, "9999999.99"));
      c_.say(row, 44, pic(a.purchase, "9999999.99"));
      c_.say(row, 56, pic(a.marginPercent, "9999.99") + "%");
      c_.say(row, 65, pic(a.margin, "9999999.99"));
      c_.say(row, 76, pic(l.vat, "99.99") + "%");
      c_.say(row, 83, pic(a.vat, "9999999.99"));
      // Both packaging columns appear only for lines that carry packaging.
      if (l.packaging != 0) {
        c_.say(row, 93, pic(l.packaging, "99.99"));
        c_.say(row, 99, pic(a.packagingValue, "9999999.99"));
      }
      c_.say(row, 109, pic(a.sellingPrice, "9999999.99"));
      c_.say(row, 119, pic(a.valueWithPackaging, "9999999.99"));
      c_.say(row + 1, 4, l.name);
      purchase += money::cents(a.purchase);
      margin += money::cents(a.margin);
      vat += money::cents(a.vat);
      packaging += money::cents(a.packagingValue);
      value += money::cents(l.value);
      row += 2;
    }
    c_.say(row, 0, rule(132));
    c_.say(row + 1, 35, "UKUPNO:");
    c_.say(row + 1, 44, pic(money::toNumber(purchase), "9999999.99"));
    c_.say(row + 1, 65, pic(money::toNumber(margin), "9999999.99"));
    c_.say(row + 1, 83, pic(money::toNumber(vat), "9999999.99"));
    // The packaging total is printed only when some line had packaging.
    if (packaging != 0) c_.say(row + 1, 99, pic(money::toNumber(packaging), "9999999.99"));
    c_.say(row + 1, 119, pic(money::toNumber(value), "9999999.99"));
  }

 private:
  void head() {
    company(++page_);
    centred(3, t852("Međuskladišna kalkulacija br. ") + o_.header.number);
    c_.say(5, 5, t852("Br. međuskladišnice:"));
    c_.say(5, 25, o_.header.number + t852("     Iz skl.: ") + o_.header.source);
    c_.say(6, 5, "Datum: " + platform::dates::dtoc(o_.header.date));
    c_.say(6, 33, "  u skl.:  " + o_.header.target);
    control("USKI");
    c_.say(8, 0, t852("Rbr Šifra/Naziv         Količina   Nab.cij.   Nab.izn.  Marža(%)   Izn.mar. PDV %    Izn.PDV  "
                      "Ambal. Vr.amb.  Prod.cij. Prod.izn."));
    c_.say(9, 0, rule(132));
  }
  const Open& o_;
  int page_ = 0;
};

}  // namespace

// The open transfer is read before PRIPREMA is asked; if either fails nothing is printed and
// POZOR2 is not called.
void SKL_MPS1() {
  const std::optional<Open> o = readOpen();
  if (!o || !core::PRIPREMA()) return;
  NotePrint(*o).run();
  core::POZOR2();
}

// Same order as SKL_MPS1: read, prepare, print the calculation, then POZOR2.
void KLK_ISP() {
  const std::optional<Open> o = readOpen();
  if (!o || !core::PRIPREMA()) return;
  CalculationPrint(*o).run();
  core::POZOR2();
}

// ---------------------------------------------------------------- list of transfers

void SKL_MPLS() {
  con::Console& c = con::console();
  core::SM("sk_mpl1");
  // The number bounds are five-character texts, shown together with the date defaults, from MDATP
  // to today.
  Value from = Value::character("00001"), to = Value::character("99999");
  // One form: the date defaults are shown with the numbers from the start.
  Value dateFrom = Value::date(core::var("MDATP").day()), dateTo = Value::date(platform::dates::today());
  fm::Form f(c);
  f.add(22, 56, fm::bindValue("M_OD", from), "99999");
  f.add(22, 69, fm::bindValue("M_DO", to), "99999");
  f.add(23, 58, fm::bindValue("M_DATOD", dateFrom));
  f.add(23, 70, fm::bindValue("M_DATDO", dateTo));
  // Esc leaves without printing anything.
  if (f.run({"SKL_MPLS", __LINE__, ""}).exitKey == keys::kEsc) return;
  const DayNumber d1 = dateFrom.day(), d2 = dateTo.day();
  // A reversed date range sounds, shows the message and stops before any table is touched.
  if (d2 < d1) {
    core::ZVUK();
    message24(t852("Datum \"do\" je prije datuma \"od\" !"));
    return;
  }
  struct Row {
    std::string number, source, target;
    DayNumber date;
    double value;
  };
  std::vector<Row> rows;
  {
    core::TableUse h(transferHeaderTable());
    if (!h.ok()) return;
    // Numbers are compared as trimmed text, so the range follows numeric order only when BR_MED
    // values have the same width with leading zeros, as the 00001 default does.
    const std::string lo = trim(from.text()), hi = trim(to.text());
    (void)h->setOrder(1);
    for (tb::Status s = h->goTop(); s.isOk() && !h->eof(); s = h->skip(1)) {
      if (h->isDeleted()) continue;
      const std::string n = trim(h->get("BR_MED").text());
      const DayNumber d = h->get("DAT_MED").day();
      // Deleted rows and rows with an empty BR_MED are skipped, and both dates are inclusive
      // bounds.
      if (n.empty() || n < lo || n > hi || d < d1 || d > d2) continue;
      rows.push_back({n, trim(h->get("IZV_SKL").text()), trim(h->get("CILJ_SKL").text()), d, h->get("UK_IZNOS").num()});
    }
  }
  // The header table is released before PRIPREMA because the rows were collected first.
  if (!core::PRIPREMA()) return;
  Print p;
  // Starting row at 99 forces the header before the first row; head ejects only after page 1.
  int page = 0, row = 99;
  Cents total = 0;
  const auto head = [&] {
    if (page > 0) c.eject();
    ++page;
    p.centred(0, t852("Popis međuskladišnica"));
    c.say(1, 27, "Od " + platform::dates::dtoc(d1) + " do " + platform::dates::dtoc(d2));
    c.say(2, 65, "Strana: " + std::to_string(page));
    c.say(3, 1, t852("Br.međ.skl."));
    c.say(3, 14, "Datum");
    c.say(3, 26, "Izv.sklad.");
    c.say(3, 41, "Cilj.sklad.");
    c.say(3, 55, "Prenesena vrijednost");
    c.say(4, 0, p.rule(78));
    row = 6;
  };
  for (const Row& r : rows) {
    if (row > 54) head();
    c.say(row, 3, r.number);
    c.say(row, 13, platform::dates::dtoc(r.date));
    c.say(row, 26, r.source);
    c.say(row, 41, r.target);
    c.say(row, 55, pic(r.value, "999999999.99"));
    // Each UK_IZNOS is added in cents, so the total is exact to the cent.
    total += money::cents(r.value);
    ++row;
  }
  // The total gets a fresh page if it would fall below row 54. With no rows this still prints one
  // page with a zero total.
  if (row > 54) head();
  c.say(row, 0, p.rule(78));
  c.say(row + 1, 45, "UKUPNO:");
  c.say(row + 1, 55, pic(money::toNumber(total), "999999999.99"));
  core::POZOR2();
}

// ---------------------------------------------------------------- recapitulation

void SKL_MPSA(const RecapRange& r) {
  struct Line {
    long number;
    DayNumber date;
    std::string source, target;
    TransferLine l;
  };
  std::vector<Line> lines;
  {
    core::TableUse m(transferArchiveTable());
    if (!m.ok()) return;
    (void)core::forEachLive(*m, [&](const core::RowView& v) {
      // RBR is read as a number, so the number range here is numeric, unlike the text range of the
      // list.
      const long n = long(v.num("RBR"));
      const DayNumber d = v.day("DATUM");
      const std::string code = v.text("SIF_PRO1");
      // A zero fromDate or toDate means that side of the date range is open; both bounds are
      // inclusive.
      if (n < r.fromNumber || n > r.toNumber || (r.fromDate && d < r.fromDate) || (r.toDate && d > r.toDate)) return true;
      // Product codes are bounded by text comparison, and an empty bound means no limit.
      // Warehouses must match exactly when given.
      if ((!r.fromCode.empty() && code < r.fromCode) || (!r.toCode.empty() && code > r.toCode)) return true;
      if ((!r.source.empty() && v.text("IZV_SKL") != r.source) || (!r.target.empty() && v.text("CILJ_SKL") != r.target))
        return true;
      Line x{n, d, v.text("IZV_SKL"), v.text("CILJ_SKL"), {}};
      x.l.code = code;
      x.l.name = v.text("NAZIV1");
      x.l.quantity = v.num("KOLICINA");
      x.l.price = v.num("CIJENA");
      x.l.margin = v.num("MARZA");
      x.l.vat = v.num("POREZ");
      x.l.retail = v.num("K_CIJ");
      x.l.value = v.num("IZNOS");
      x.l.packaging = v.num("AMBALAZA");
      lines.push_back(std::move(x));
      return true;
    });
  }
  // stable_sort keeps each transfer's lines in the archive's order while grouping them by number.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.number < b.number; });
  con::Console& c = con::console();
  Print p;
  int page = 0, row = 99;
  // Only the first page (full) lists the range on rows 6–9 and starts items at row 11; later pages
  // start at row 6. company(0) leaves the page number off the company lines, since it is printed
  // on row 5.
  const auto head = [&](bool full) {
    if (page > 0) c.eject();
    ++page;
    p.company(0);
    c.say(4, 10, t852("Rekapitulacija međuskladišnica, ") + platform::dates::dtoc(platform::dates::today()));
    c.say(5, 65, "Stranica: " + pic(double(page), "9999"));
    row = 6;
    if (full) {
      c.say(6, 1, t852("Br. međusklad. od: ") + std::to_string(r.fromNumber) + " do: " + std::to_string(r.toNumber));
      c.say(7, 1, "Od datuma: " + platform::dates::dtoc(r.fromDate) + " do: " + platform::dates::dtoc(r.toDate));
      c.say(8, 1, "Izvorno sklad.: " + r.source + "  Ciljno sklad.: " + r.target);
      c.say(9, 1, t852("Šif.pr. od: ") + r.fromCode + " do: " + r.toCode);
      row = 11;
    }
    p.control("USKI");
  };
  head(true);
  Cents purchase = 0, margin = 0, wholesale = 0, vat = 0, packaging = 0, value = 0;
  // Starting at −1, the first line always opens a group; n restarts at 1 for every transfer.
  long current = -1;
  int n = 0;
  for (const Line& x : lines) {
    // The page check comes before the group heading, so a heading and its first item are printed
    // from the same check.
    if (row > 58) head(false);
    // Each new number prints four heading rows: number and date, warehouses, column titles and a
    // dashed rule.
    if (x.number != current) {
      current = x.number;
      n = 0;
      c.say(row++, 1, t852("Br.međuskl.: ") + transferNumber(x.number) + "  Datum: " + platform::dates::dtoc(x.date));
      c.say(row++, 1, "Izvorno sklad.: " + x.source + "  Ciljno sklad.: " + x.target);
      c.say(row++, 0, t852("RB  Šifra/Naziv     Količina  Nab.cij.    Nab.izn.  Izn.mar. Marža %  Vel.vr.  PDV%   "
                           "Izn.PDV  Ambal. Uk.amb. Prod.cij.  Prod.izn."));
      c.say(row++, 0, std::string(133, '-'));
    }
    const CalculationAmounts a = calculationAmounts(x.l);
    // Wholesale value is purchase plus margin, which equals IZNOS less VAT. Example: 24.00 + 6.00
    // = 30.00.
    const double whole = money::round2(a.purchase + a.margin);
    c.say(row, 0, pic(double(++n), "999"));
    c.say(row, 4, x.l.code);
    c.say(row, 19, pic(x.l.quantity, "99999.99"));
    c.say(row, 28, pic(x.l.price, "9999999.99"));
    c.say(row, 39, pic(a.purchase, "9999999.99"));
    c.say(row, 50, pic(a.margin, "9999999.99"));
    c.say(row, 61, pic(a.marginPercent, "9999.99"));
    c.say(row, 67, pic(whole, "9999999.99"));
    c.say(row, 78, pic(x.l.vat, "99.99"));
    c.say(row, 83, pic(a.vat, "9999999.99"));
    if (x.l.packaging != 0) {
      c.say(row, 94, pic(x.l.packaging, "99.99"));
      c.say(row, 100, pic(a.packagingValue, "9999999.99"));
    }
    c.say(row, 111, pic(a.sellingPrice, "9999999.99"));
    c.say(row, 122, pic(a.valueWithPackaging, "9999999.99"));
    c.say(row + 1, 4, x.l.name);
    row += 2;
    purchase += money::cents(a.purchase);
    margin += money::cents(a.margin);
    wholesale += money::cents(whole);
    vat += money::cents(a.vat);
    packaging += money::cents(a.packagingValue);
    // Here the value total adds the value with packaging, the amount printed in the last column.
    value += money::cents(a.valueWithPackaging);
  }
  c.say(row, 0, std::string(133, '*'));
  c.say(row + 1, 25, "UKUPNO:");
  c.say(row + 1, 37, pic(money::toNumber(purchase), "9999999.99"));
  c.say(row + 1, 49, pic(money::toNumber(margin), "9999999.99"));
  c.say(row + 1, 65, pic(money::toNumber(wholesale), "9999999.99"));
  c.say(row + 1, 83, pic(money::toNumber(vat), "9999999.99"));
  c.say(row + 1, 99, pic(money::toNumber(packaging), "9999999.99"));
  c.say(row + 1, 117, pic(money::toNumber(value), "9999999.99"));
}

// The range form offers numbers 0–99999999, dates from MDATP to today, and blank codes and
// warehouses. Blank fields become empty texts after trimming and so impose no condition.
void SKL_MPIS() {
  con::Console& c = con::console();
  core::SM("sk_mp5");
  Value n1 = Value::number(0, 8, 0), n2 = Value::number(99999999, 8, 0);
  Value d1 = Value::date(core::var("MDATP").day()), d2 = Value::date(platform::dates::today());
  Value c1 = Value::character(std::string(15, ' ')), c2 = Value::character(std::string(15, ' '));
  Value s = Value::character(std::string(10, ' ')), t = Value::character(std::string(10, ' '));
  fm::Form f(c);
  f.add(19, 48, fm::bindValue("M_BR1", n1), "99999999");
  f.add(19, 61, fm::bindValue("M_BR2", n2), "99999999");
  f.add(20, 42, fm::bindValue("M_DAT1", d1));
  f.add(20, 55, fm::bindValue("M_DAT2", d2));
  f.add(21, 43, fm::bindValue("M_SIF1", c1), "@!");
  f.add(21, 63, fm::bindValue("M_SIF2", c2), "@!");
  f.add(22, 51, fm::bindValue("M_IZV", s), "@!");
  f.add(23, 51, fm::bindValue("M_CILJ", t), "@!");
  if (f.run({"SKL_MPIS", __LINE__, ""}).exitKey == keys::kEsc) return;
  // A reversed date range sounds and stops before printing.
  if (d2.day() < d1.day()) {
    core::ZVUK();
    message24(t852("Datum \"do\" je prije datuma \"od\" !"));
    return;
  }
  RecapRange r;
  r.fromNumber = long(n1.num());
  r.toNumber = long(n2.num());
  // Both dates come from the form, so the date range always applies unless a date is left at zero.
  r.fromDate = d1.day();
  r.toDate = d2.day();
  r.fromCode = trim(c1.text());
  r.toCode = trim(c2.text());
  r.source = trim(s.text());
  r.target = trim(t.text());
  // SKL_MPSA writes into the output prepared here, and POZOR2 follows only after it returns.
  if (!core::PRIPREMA()) return;
  SKL_MPSA(r);
  core::POZOR2();
}

}  // namespace zolt::warehouse
