// recaps.cpp - MAL_RREK, FAK_KOLR, FAK_KOLR2 and MAL_REK with its prints.
#include "zolt/retail/recaps.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/kit/lists.h"
#include "zolt/retail/report_text.h"
#include "zolt/retail/statistics.h"
#include "zolt/retail/vat.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using money::Cents;
using platform::Value;

// Lines are merged per code in a std::map, so the result comes out in ascending code order. Only
// the quantity is summed; name, price and amount stay those of the code's first line. Example:
// A×2, B×1, A×3 gives A×5, then B×1.
std::vector<QuantityLine> quantityRows(const std::vector<QuantityLine>& lines) {
  std::map<std::string, QuantityLine> byCode;
  for (const QuantityLine& l : lines) {
    auto [it, fresh] = byCode.emplace(l.code, l);
    if (!fresh) it->second.quantity += l.quantity;
  }
  std::vector<QuantityLine> out;
  out.reserve(byCode.size());
  for (auto& [code, row] : byCode) out.push_back(row);
  return out;
}

void writeQuantityRecap(const std::vector<QuantityLine>& rows, QuantityForm form, platform::DayNumber from,
                        platform::DayNumber to, const std::string& groupFrom, const std::string& groupTo) {
  con::Console& p = con::console();
  const report::Company co = report::company();
  // The retail form puts the company name at column 1 and, on later pages, the page number on row
  // 5 and the heading on row 7. The other forms use column 0 and rows 3 and 4.
  const bool retail = form == QuantityForm::Retail;
  const std::string heading = t852("Šifra proizvoda  Naziv proizvoda                               Količina");
  report::control("NORMAL");
  p.say(0, retail ? 1 : 0, co.name);
  p.say(0, 65, "Stranica: 1");
  p.say(1, 1, co.street);
  p.say(2, 1, co.postcode + " " + co.place);
  const std::string title = t852(form == QuantityForm::Retail      ? "Količinska rekapitulacija prodaje u maloprodaji"
                                 : form == QuantityForm::Wholesale ? "Količinska rekapitulacija prodaje u veleprodaji"
                                                                   : "Lista odjave robe primljene u komisiju");
  p.say(4, report::centred(title, 78), title);
  p.say(7, 1, "Od datuma: " + dates::dtoc(from) + "  do: " + dates::dtoc(to));
  p.say(8, 1, "Od grupe: " + groupFrom + " do: " + groupTo);
  p.say(10, 0, heading);
  p.say(11, 0, report::rule(78));
  int page = 1, row = 12;
  for (const QuantityLine& r : rows) {
    // Rows run from 12 to 58 on each page, so the first page holds 47 product rows. A row past 58
    // ejects the page before that row is written.
    if (row > 58) {
      p.eject();
      ++page;
      p.say(retail ? 5 : 3, 65, "Stranica: " + std::to_string(page));
      const int headRow = retail ? 7 : 4;
      p.say(headRow, 0, heading);
      p.say(headRow + 1, 0, report::rule(78));
      row = headRow + 2;
    }
    p.say(row++, 0, report::fit(r.code, 15) + "  " + report::fit(r.name, 40) + "  " +
                        report::number(r.quantity, "99999999.999"));
  }
}

namespace {

// On scope exit every open work area is closed, so each entry point holding one leaves no tables
// open, whichever return it takes.
struct CloseAll {
  ~CloseAll() { (void)tb::workAreas().closeAll(); }
};

// The station's work tables emptied: MAL_STAT (the selected lines) and
// MAL_POM (the rows per code); false when one cannot be had.
bool emptyWorkTables() {
  // Both tables are created when absent, opened under their own names and zapped. The first
  // failure stops the loop, and the second table is then not touched.
  for (const char* name : {"MAL_STAT", "MAL_POM"}) {
    if (!core::createWhenMissing(name)) return false;
    tb::WorkArea* w = core::openTable("DBF2VAR", name, name, true, core::openWait());
    if (!w || !w->zap().isOk()) return false;
  }
  return true;
}

void appendSelected(const QuantityLine& l, platform::DayNumber date) {
  tb::WorkArea* w = core::areaOf("MAL_STAT");
  // A missing MAL_STAT area or a failed append drops the row silently, and the field writes are
  // not checked.
  if (!w || !w->appendBlank().isOk()) return;
  (void)w->replace("SIF_PRO1", Value::character(l.code));
  (void)w->replace("NAZIV1", Value::character(l.name));
  (void)w->replace("CIJENA", Value::number(l.price));
  (void)w->replace("KOLICINA", Value::number(l.quantity));
  (void)w->replace("IZNOS", Value::number(money::toNumber(l.amount)));
  (void)w->replace("DATUM", Value::date(date));
}

// The rows per code into MAL_POM, which gets its index "MAL_POM" on the
// code in the station's folder; then read back in that order and printed.
void printRows(const std::vector<QuantityLine>& lines, QuantityForm form, platform::DayNumber from, platform::DayNumber to,
               const std::string& groupFrom, const std::string& groupTo) {
  tb::WorkArea* pom = core::areaOf("MAL_POM");
  if (!pom) return;
  // The rows merged per code are written here, not the raw lines. A failed append stops here
  // without printing.
  for (const QuantityLine& r : quantityRows(lines)) {
    if (!pom->appendBlank().isOk()) return;
    (void)pom->replace("SIF_PRO1", Value::character(r.code));
    (void)pom->replace("NAZIV1", Value::character(r.name));
    (void)pom->replace("CIJENA", Value::number(r.price));
    (void)pom->replace("KOLICINA", Value::number(r.quantity));
    (void)pom->replace("IZNOS", Value::number(money::toNumber(r.amount)));
  }
  // The rows are read back in the order of the temporary index on SIF_PRO1.
  if (!core::tempIndex("MAL_POM", "MAL_POM", "SIF_PRO1")) return;
  std::vector<QuantityLine> rows;
  for (tb::Status s = pom->goTop(); s.isOk() && !pom->eof(); s = pom->skip())
    rows.push_back({trim(pom->get("SIF_PRO1").text()), trim(pom->get("NAZIV1").text()), pom->get("CIJENA").num(),
                    pom->get("KOLICINA").num(), money::cents(pom->get("IZNOS").num())});
  // When PRIPREMA does not prepare a print, MAL_STAT and MAL_POM stay filled but nothing is
  // printed and the POZOR2 output menu is skipped.
  if (!core::PRIPREMA()) return;
  writeQuantityRecap(rows, form, from, to, groupFrom, groupTo);
  core::POZOR2();
}

// The group range on "mas_pos8" (upper case, F2); false on Esc.
bool groupRange(Value& from, Value& to) {
  con::Console& c = con::console();
  core::SM("mas_pos8");
  documents::RangeKeys keys;
  fm::Form f(c);
  f.add(23, 53, documents::rangeVar("GR_OD", from), "@!");
  // The upper group bound is checked against the lower one as it is entered.
  f.add(23, 68, documents::rangeVar("GR_DO", to), "@!").valid([&](const Value& v) {
    return documents::boundChecked(documents::textBoundOk(from, v));
  });
  return f.run({"MAL_RREK", __LINE__, ""}).exitKey != con::keys::kEsc;
}

// The dates on "mas_pos4"; false on Esc.
bool dateRange(Value& from, Value& to) {
  con::Console& c = con::console();
  core::SM("mas_pos4");
  fm::Form f(c);
  f.add(23, 56, documents::rangeVar("DAT_OD", from), "@D");
  f.add(23, 69, documents::rangeVar("DAT_DO", to), "@D").valid([&](const Value& v) {
    return documents::boundChecked(documents::dateBoundOk(from, v));
  });
  return f.run({"FAK_KOLR", __LINE__, ""}).exitKey != con::keys::kEsc;
}

std::string upperTrim(const std::string& s) { return core::upper(trim(s)); }

bool inGroups(const std::string& group, const std::string& from, const std::string& to) {
  const std::string g = upperTrim(group);
  // Plain string comparison on the upper-cased, trimmed group; callers pass bounds already
  // upper-cased and trimmed. Example: "AB" lies between "A" and "B" because "AB" sorts before "B".
  return g >= from && g <= to;
}

// Invoice lines of the archive dated from..to (and in the groups when both
// are given), in the order of the code index.
std::vector<QuantityLine> invoiceLines(platform::DayNumber from, platform::DayNumber to, const std::string& gFrom,
                                       const std::string& gTo) {
  std::vector<QuantityLine> out;
  tb::WorkArea* a = core::areaOf("FAKT_ARH");
  if (!a) return out;
  // Groups filter only when both bounds are given; a single bound filters nothing.
  const bool groups = !gFrom.empty() && !gTo.empty();
  std::vector<std::pair<std::string, QuantityLine>> keyed;
  (void)core::forEachLive(*a, [&](const core::RowView& r) {
    const platform::DayNumber d = r.day("DAT_FAK");
    if (d < from || d > to) return true;
    if (groups && !inGroups(r.text("GRPR"), gFrom, gTo)) return true;
    QuantityLine l{r.text("SIF_PRO1"), r.text("NAZIV1"), r.num("CIJENA"), r.num("KOLICINA"),
                   money::cents(r.num("IZNOS"))};
    // Every kept line is also written to MAL_STAT with its invoice date.
    appendSelected(l, d);
    out.push_back(l);
    return true;
  });
  // A stable sort by code, so the lines of one code keep the order they had in the archive.
  std::stable_sort(out.begin(), out.end(), [](const QuantityLine& x, const QuantityLine& y) { return x.code < y.code; });
  return out;
}

void wholesale(QuantityForm form) {
  CloseAll closeAll;
  const std::string arch(documents::findKind("FAK")->archive.name);
  // The invoice archive is the archive of the FAK document kind, opened with its fakt_ar2 index.
  if (!core::openTable("DBFVAR", arch, "FAKT_ARH", false, core::openWait(), {"fakt_ar2"})) return;
  // The work tables are emptied before any question is asked, so pressing Esc in the ranges still
  // leaves them empty.
  if (!emptyWorkTables()) return;
  Value gFrom = Value::character(std::string(10, ' ')), gTo = Value::character(std::string(10, ' '));
  if (!groupRange(gFrom, gTo)) return;
  // The dates default to the start of the year and today.
  Value dFrom = documents::yearStart(), dTo = Value::date(dates::today());
  if (!dateRange(dFrom, dTo)) return;
  const std::string gf = upperTrim(gFrom.text()), gt = upperTrim(gTo.text());
  std::vector<QuantityLine> lines = invoiceLines(dFrom.day(), dTo.day(), gf, gt);
  if (form == QuantityForm::Consignment) {
    // For the consignment list the retail table is read as well. MAL_STAT is first emptied of the
    // invoice lines just written, so it ends up holding only the retail lines, while the printed
    // rows combine invoice and retail lines.
    if (!core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, core::openWait(),
                         {"malo_br", "malo_dat", "malo_sif", "malo_gr"}))
      return;
    (void)core::areaOf("MAL_STAT")->zap();
    const bool groups = !gf.empty() && !gt.empty();
    (void)core::forEachLive(*core::areaOf("MALOPROD"), [&](const core::RowView& r) {
      const platform::DayNumber d = r.day("DATUM");
      if (d < dFrom.day() || d > dTo.day()) return true;
      // Retail lines follow the same date and group rules as the invoices, with DATUM as the date.
      if (groups && !inGroups(r.text("GRPR"), gf, gt)) return true;
      QuantityLine l{r.text("SIF_PRO1"), r.text("NAZIV1"), r.num("CIJENA"), r.num("KOLICINA"),
                     money::cents(r.num("IZNOS"))};
      appendSelected(l, d);
      lines.push_back(l);
      return true;
    });
  }
  printRows(lines, form, dFrom.day(), dTo.day(), gf, gt);
}

}  // namespace

void MAL_RREK() {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  CloseAll closeAll;
  if (!core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, core::openWait(),
                       {"malo_br", "malo_dat", "malo_sif", "malo_gr"}))
    return;
  if (!emptyWorkTables()) return;
  Value gFrom = Value::character(std::string(10, ' ')), gTo = Value::character(std::string(10, ' '));
  if (!groupRange(gFrom, gTo)) return;
  StatCriteria crit = defaultStatCriteria();
  crit.groupFrom = upperTrim(gFrom.text());
  crit.groupTo = upperTrim(gTo.text());
  // The criteria screen of the statistics; its time range and mark choice
  // do not apply here.
  {
    // The form works on a copy, and only the number, date and code bounds are taken back from it;
    // its group, time and mark answers are dropped.
    StatCriteria asked = crit;
    if (!statCriteriaForm(asked, false)) return;
    crit.numberFrom = asked.numberFrom;
    crit.numberTo = asked.numberTo;
    crit.dateFrom = asked.dateFrom;
    crit.dateTo = asked.dateTo;
    crit.codeFrom = asked.codeFrom;
    crit.codeTo = asked.codeTo;
  }
  // The time range covers the whole day, and no mark restricts the lines.
  crit.timeFrom = "";
  crit.timeTo = "99:99";
  crit.mark.clear();
  std::vector<StatLine> all;
  StatCriteria byGroup = crit;
  // Selection runs with no upper group bound. The upper bound is applied in the loop below, after
  // the check that the lower bound's group exists.
  byGroup.groupTo.clear();
  if (!selectStatLines("MALOPROD", byGroup, StatKind::Numbers, all)) return;
  // A lower group bound must equal some selected line's group exactly. Otherwise a message appears
  // on row 21 and nothing is printed.
  if (!crit.groupFrom.empty() &&
      std::none_of(all.begin(), all.end(), [&](const StatLine& l) { return upperTrim(l.group) == crit.groupFrom; })) {
    report::nothingFound(t852("UNESENA GRUPA PROIZV. NIJE PRONAĐENA !"), 21);
    return;
  }
  // The stable sort by group keeps the selection order within each group.
  std::stable_sort(all.begin(), all.end(),
                   [](const StatLine& a, const StatLine& b) { return upperTrim(a.group) < upperTrim(b.group); });
  std::vector<QuantityLine> lines;
  for (const StatLine& l : all) {
    const std::string g = upperTrim(l.group);
    // An empty lower bound lets every group through at the low end, since no string sorts below
    // the empty string. An empty upper bound removes the upper limit.
    if (g < crit.groupFrom || (!crit.groupTo.empty() && g > crit.groupTo)) continue;
    QuantityLine q{l.code, l.name, l.price, l.quantity, l.amount};
    appendSelected(q, l.date);
    lines.push_back(q);
  }
  printRows(lines, QuantityForm::Retail, crit.dateFrom, crit.dateTo, crit.groupFrom, crit.groupTo);
}

void FAK_KOLR() { wholesale(QuantityForm::Wholesale); }
void FAK_KOLR2() { wholesale(QuantityForm::Consignment); }

// ---------------------------------------------------------------- by tariff

TariffAmounts tariffAmounts(const TariffRow& r) {
  TariffAmounts a;
  // The second tax is taken from the whole amount first, then the first tax from what is left. The
  // base is therefore lineBase of that remainder at the first rate, and tax1 + tax2 + base always
  // equals the amount.
  a.tax2 = r.amount - lineBase(r.amount, r.rate2);
  const Cents rest = r.amount - a.tax2;
  a.tax1 = rest - lineBase(rest, r.rate1);
  a.base = r.amount - a.tax1 - a.tax2;
  // The margin is the row's wholesale value less its purchase value and does not depend on the
  // taxes.
  a.margin = r.wholesale - r.purchase;
  a.baseLessMargin = a.base - a.margin;
  return a;
}

bool tariffMatches(const TariffCriteria& c, const TariffRow& r) {
  // Receipt numbers are compared as integers read with atol, so text that does not start with
  // digits counts as 0.
  const long n = std::atol(r.number.c_str());
  if (n < c.numberFrom || n > c.numberTo) return false;
  // A dateTo of 0 puts no upper limit on the date.
  if (r.date < c.dateFrom || (c.dateTo != 0 && r.date > c.dateTo)) return false;
  if (!c.tariff.empty() && trim(r.tariff) != c.tariff) return false;
  if (!c.salesperson.empty() && trim(r.salesperson) != c.salesperson) return false;
  const std::string mark = core::upper(c.mark);
  const bool marked = core::upper(trim(r.mark)) == "X";
  // Mark "X" keeps only rows marked X, "B" keeps only rows not marked X, and any other mark keeps
  // all rows. The row's mark is trimmed and compared without regard to case.
  if (mark == "X" && !marked) return false;
  if (mark == "B" && marked) return false;
  return true;
}

void MALRK_ZAG(int page, const TariffCriteria& c, std::size_t ruleWidth) {
  con::Console& p = con::console();
  const report::Company co = report::company();
  report::control("NORMAL");
  p.say(0, 1, co.name);
  p.say(1, 1, co.street);
  p.say(2, 1, co.postcode + " " + co.place);
  const std::string title = "Rekapitulacija maloprodaje";
  p.say(4, report::centred(title, 80), title);
  p.say(5, 65, "Stranica: " + std::to_string(page));
  char a[16], b[16];
  // The receipt number bounds are printed zero-padded to seven digits, so 1 prints as 0000001.
  std::snprintf(a, sizeof a, "%07ld", c.numberFrom);
  std::snprintf(b, sizeof b, "%07ld", c.numberTo);
  p.say(6, 1, t852("Od blag. računa broj: ") + a + " do: " + b);
  p.say(7, 1, "Od datuma: " + dates::dtoc(c.dateFrom) + "  do: " + dates::dtoc(c.dateTo));
  p.say(8, 1, "Za tarifni broj: " + report::fit(c.tariff, 6) + t852("Šifra prodavača(ice): ") + c.salesperson);
  // The header lines are in normal print. From the first rule on, the page switches to condensed
  // print for the wide table.
  report::control("USKI");
  p.say(9, 0, report::rule(ruleWidth));
  p.say(10, 0,
        t852("Br.rač.  Datum         Uk.iznos   Tar.br.  PPP%   PPU%      Izn.PPP     Izn PPU    Uk.izn.bez por.  "
             "Izn.marže   Uk.izn.bez mar.  Prod"));
  p.say(11, 0, report::rule(ruleWidth));
}

namespace {

// The totals run across the whole report and are not reset at a page break, so each page foot
// shows the sum of all rows so far.
struct TariffTotals {
  Cents amount = 0, tax1 = 0, tax2 = 0, base = 0, margin = 0, baseLessMargin = 0;
  void add(const TariffRow& r, const TariffAmounts& a) {
    amount += r.amount;
    tax1 += a.tax1;
    tax2 += a.tax2;
    base += a.base;
    margin += a.margin;
    baseLessMargin += a.baseLessMargin;
  }
};

void tariffTotals(int row, const TariffTotals& t, std::size_t ruleWidth) {
  con::Console& p = con::console();
  p.say(row, 0, report::rule(ruleWidth));
  // The total columns line up with the detail columns of the same amounts in tariffPrint.
  p.say(row + 1, 17, report::money(t.amount, "999999999.99"));
  p.say(row + 1, 56, report::money(t.tax1, "9999999.99"));
  p.say(row + 1, 69, report::money(t.tax2, "9999999.99"));
  p.say(row + 1, 82, report::money(t.base, "999999999.99"));
  p.say(row + 1, 99, report::money(t.margin, "9999999.99"));
  p.say(row + 1, 112, report::money(t.baseLessMargin, "9999999.99"));
}

void tariffPrint(const std::vector<TariffRow>& rows, const TariffCriteria& c, bool unmarkedOnly) {
  con::Console& p = con::console();
  // The two forms differ only in rule width: 133 for the form that totals unmarked rows only, 132
  // otherwise.
  const std::size_t width = unmarkedOnly ? 133 : 132;
  int page = 1, row = 12;
  MALRK_ZAG(page, c, width);
  TariffTotals t;
  for (const TariffRow& r : rows) {
    // Past row 58 the running totals are printed under the page and the page is ejected. The next
    // page starts with a new header and rows from 12.
    if (row > 58) {
      tariffTotals(row, t, width);
      p.eject();
      MALRK_ZAG(++page, c, width);
      row = 12;
    }
    const TariffAmounts a = tariffAmounts(r);
    p.say(row, 0, r.number);
    p.say(row, 8, dates::dtoc(r.date));
    p.say(row, 17, report::money(r.amount, "999999999.99"));
    p.say(row, 36, report::fit(r.tariff, 5));
    p.say(row, 42, report::number(r.rate1, "999.99"));
    p.say(row, 49, report::number(r.rate2, "999.99"));
    p.say(row, 56, report::money(a.tax1, "9999999.99"));
    p.say(row, 69, report::money(a.tax2, "9999999.99"));
    p.say(row, 82, report::money(a.base, "999999999.99"));
    p.say(row, 99, report::money(a.margin, "9999999.99"));
    p.say(row, 112, report::money(a.baseLessMargin, "9999999.99"));
    p.say(row, 127, r.salesperson);
    // Every row is printed, but in the unmarked-only form rows marked X are left out of the
    // totals.
    if (!unmarkedOnly || core::upper(trim(r.mark)) != "X") t.add(r, a);
    ++row;
  }
  tariffTotals(row, t, width);
}

}  // namespace

void MAL_RK2(const std::vector<TariffRow>& rows, const TariffCriteria& c) { tariffPrint(rows, c, false); }
void MAL_RK3(const std::vector<TariffRow>& rows, const TariffCriteria& c) { tariffPrint(rows, c, true); }

void MAL_REK() {
  con::Console& co = con::console();
  CloseAll closeAll;
  if (!core::openTable("DBFVAR", "TARIFE", "TARIFE", false, core::openWait(), {"tarife"})) return;
  if (!core::openTable("DBFVAR", "MALO_REK", "MALO_REK", false, core::openWait(), {"malo_rek"})) return;
  core::SM("mal_rk1");
  Value nFrom = Value::character("0000001"), nTo = Value::character("9999999");
  Value dFrom = documents::yearStart(), dTo = Value::date(dates::today());
  // The blank default mark means no mark filter.
  Value tariff = Value::character(std::string(5, ' ')), person = Value::character("  "), mark = Value::character(" ");
  fm::Form f(co);
  f.add(19, 59, documents::rangeVar("BR_OD", nFrom), "9999999");
  f.add(19, 71, documents::rangeVar("BR_DO", nTo), "9999999").valid([&](const Value& v) {
    // The upper receipt number must be numerically at least the lower one.
    return documents::boundChecked(std::atol(v.text().c_str()) >= std::atol(nFrom.text().c_str()));
  });
  f.add(20, 52, documents::rangeVar("DAT_OD", dFrom), "@D");
  f.add(20, 65, documents::rangeVar("DAT_DO", dTo), "@D").valid([&](const Value& v) {
    return documents::boundChecked(documents::dateBoundOk(dFrom, v));
  });
  f.add(21, 51, documents::rangeVar("M_TAR", tariff), "@!");
  f.add(22, 57, documents::rangeVar("M_PROD", person), "@!");
  f.add(22, 76, documents::rangeVar("M_X", mark), "!");
  if (f.run({"MAL_REK", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  TariffCriteria c{std::atol(nFrom.text().c_str()), std::atol(nTo.text().c_str()), dFrom.day(), dTo.day(),
                   trim(tariff.text()), trim(person.text()), trim(mark.text())};
  std::map<std::string, std::pair<double, double>> rates;
  (void)core::forEachLive(*core::areaOf("TARIFE"), [&](const core::RowView& r) {
    // emplace keeps the first TARIFE row of each tariff code; later rows with the same code are
    // ignored.
    rates.emplace(r.text("TAR_BR"), std::make_pair(r.num("STOPA1"), r.num("STOPA2")));
    return true;
  });
  std::vector<TariffRow> rows;
  (void)core::forEachLive(*core::areaOf("MALO_REK"), [&](const core::RowView& r) {
    TariffRow t{r.text("BR_MALO"), r.text("TAR_BR"), r.text("PRODAV"), r.text("X"), r.day("DATUM"),
                money::cents(r.num("IZNOS")), money::cents(r.num("VELE")), money::cents(r.num("NAB2")), 0, 0};
    // A row whose tariff has no rates keeps both rates at 0.
    if (auto it = rates.find(t.tariff); it != rates.end()) std::tie(t.rate1, t.rate2) = it->second;
    if (tariffMatches(c, t)) rows.push_back(t);
    return true;
  });
  // Rows are ordered by numeric receipt number, and rows of the same receipt keep their table
  // order.
  std::stable_sort(rows.begin(), rows.end(), [](const TariffRow& a, const TariffRow& b) {
    return std::atol(a.number.c_str()) < std::atol(b.number.c_str());
  });
  if (!core::PRIPREMA()) return;
  // With no mark, every row is listed but only unmarked rows are totalled. With a mark, the rows
  // are already filtered by it and all of them are totalled.
  if (c.mark.empty()) MAL_RK3(rows, c);
  else MAL_RK2(rows, c);
  core::POZOR2();
}

}  // namespace zolt::retail
