// statistics.cpp - the statistics menu (MAL_STAT), the five statistics and
// their three prints.
#include "zolt/retail/statistics.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/lists.h"
#include "zolt/retail/report_text.h"
#include "zolt/retail/vat.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using platform::Value;

// atol reads the leading digits after any spaces, so the zero-padded "0000042" gives 42 and a
// blank number gives 0.
long StatLine::numberValue() const { return std::atol(number.c_str()); }

// The date range runs from the document year's start to today; the other criteria keep their
// defaults.
StatCriteria defaultStatCriteria() {
  StatCriteria c;
  c.dateFrom = documents::yearStart().day();
  c.dateTo = dates::today();
  return c;
}

// Amount is quantity times price, the discount is the line's percent of it, and the gross is what
// is left. Net and VAT split that gross at the line's rate. The margin is the per-unit wholesale
// minus purchase price times the quantity. Example: wholesale 12, purchase 10, quantity 3 gives a
// margin of 6.00 and a margin percent of (12/10 − 1) × 100 = 20.
StatAmounts statAmounts(const StatLine& l) {
  StatAmounts a;
  a.amount = money::gross(l.quantity, l.price);
  a.discount = money::percentOf(a.amount, l.discount);
  a.gross = a.amount - a.discount;
  a.net = lineBase(a.gross, l.rate);
  a.vat = a.gross - a.net;
  a.margin = money::cents((l.wholesale - l.purchase) * l.quantity);
  // A zero purchase price gives a 0% margin instead of dividing by zero.
  a.marginPercent = l.purchase == 0 ? 0 : money::round2((l.wholesale / l.purchase - 1) * 100);
  return a;
}

// Only the summable figures are added; the undiscounted amount and the margin percent have no
// total.
void StatTotals::add(const StatLine& l, const StatAmounts& a) {
  quantity += l.quantity;
  discount += a.discount;
  net += a.net;
  vat += a.vat;
  gross += a.gross;
  margin += a.margin;
}

namespace {

std::string upperTrim(const std::string& s) { return core::upper(trim(s)); }

}  // namespace

// A line must pass every criterion. Receipt numbers and dates are compared inclusively, and a zero
// dateTo means no upper date. The time is compared as its first five characters, "HH:MM", which
// sort as text in time order.
bool statMatches(const StatCriteria& c, StatKind kind, const StatLine& l) {
  const long n = l.numberValue();
  if (n < c.numberFrom || n > c.numberTo) return false;
  if (l.date < c.dateFrom || (c.dateTo != 0 && l.date > c.dateTo)) return false;
  const std::string time = l.time.substr(0, 5);
  if (time < c.timeFrom || time > c.timeTo) return false;
  // Whether codes are filtered depends on the kind. General filters only when both bounds are
  // given, and Codes always filters. The other kinds filter only when a "to" is given. For
  // example, Dates with codeFrom "A" and an empty codeTo ignores codes entirely.
  const bool codes = kind == StatKind::General ? !c.codeFrom.empty() && !c.codeTo.empty()
                     : kind == StatKind::Codes ? true
                                               : !c.codeTo.empty();
  if (codes && (l.code < c.codeFrom || (!c.codeTo.empty() && l.code > c.codeTo))) return false;
  // Groups are compared upper-cased and trimmed against bounds that statCriteriaForm stores
  // already upper-cased. A blank "from" lets every group past the lower test.
  const bool groups = kind == StatKind::Groups || !c.groupTo.empty();
  if (groups && (upperTrim(l.group) < c.groupFrom || (!c.groupTo.empty() && upperTrim(l.group) > c.groupTo)))
    return false;
  // Mark "X" keeps only lines marked X, and "B" keeps only unmarked ones. Any other mark, blank
  // included, keeps all lines.
  const std::string mark = core::upper(c.mark);
  const bool marked = core::upper(l.mark) == "X";
  if (mark == "X" && !marked) return false;
  if (mark == "B" && marked) return false;
  return true;
}

// Reads the live rows of the table open under `alias` and appends the lines that match to `out`.
// It then orders all of `out`, including any lines already in it, by the kind's key. Returns false
// when the alias is not open; otherwise it returns whether the read went through.
bool selectStatLines(const std::string& alias, const StatCriteria& c, StatKind kind, std::vector<StatLine>& out) {
  tb::WorkArea* a = core::areaOf(alias);
  if (!a) return false;
  const auto f = [&](const char* name) { return a->fieldIndex(name); };
  const int fNum = f("BR_MALO"), fDate = f("DATUM"), fTime = f("VRIJEME"), fCode = f("SIF_PRO1"),
            fName = f("NAZIV1"), fQty = f("KOLICINA"), fPrice = f("CIJENA"), fDisc = f("RABAT"), fRate = f("POREZ"),
            fAmount = f("IZNOS"), fMark = f("X"), fStatus = f("STATUS"), fGroup = f("GRPR"), fCash = f("BLAGAJNIK"),
            fBuy = f("NABVR"), fWhole = f("VELVR");
  // At most one line per record is added, so the vector does not reallocate during the read.
  out.reserve(out.size() + a->recordCount());
  // Each line is built in its place in the vector and dropped again when it
  // does not match: a line moved into place would copy its eight strings.
  const bool read = core::forEachLive(*a, [&](const core::RowView& r) {
    StatLine& l = out.emplace_back();
    l.recno = r.recno();
    l.number = r.text(fNum);
    l.date = r.day(fDate);
    l.time = r.text(fTime);
    l.code = r.text(fCode);
    l.name = r.text(fName);
    l.quantity = r.num(fQty);
    l.price = r.num(fPrice);
    l.discount = r.num(fDisc);
    l.rate = r.num(fRate);
    l.amount = money::cents(r.num(fAmount));
    l.mark = r.text(fMark);
    l.status = r.text(fStatus);
    l.group = r.text(fGroup);
    l.cashier = r.text(fCash);
    l.purchase = r.num(fBuy);
    l.wholesale = r.num(fWhole);
    if (!statMatches(c, kind, l)) out.pop_back();
    // Returning true keeps the walk going over every row.
    return true;
  });
  // Rows come in record order, mostly in the key's order already: the order
  // is worked out on the keys alone and the lines moved once.
  const auto by = [&](auto key) {
    using Key = decltype(key(out.front()));
    // Each key is paired with its line's index. Example: receipt numbers 5, 3, 3 give keys (5,0),
    // (3,1), (3,2), which sort to the order 1, 2, 0.
    std::vector<std::pair<Key, std::uint32_t>> keys;
    keys.reserve(out.size());
    for (std::uint32_t i = 0; i < out.size(); ++i) keys.emplace_back(key(out[i]), i);
    const auto less = [](const auto& x, const auto& y) { return x.first < y.first; };
    // A vector already in order is left untouched and nothing is moved.
    if (std::is_sorted(keys.begin(), keys.end(), less)) return;
    // The stable sort keeps record order among lines with equal keys, for example lines of one
    // receipt.
    std::stable_sort(keys.begin(), keys.end(), less);
    std::vector<StatLine> sorted;
    sorted.reserve(out.size());
    for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
    out = std::move(sorted);
  };
  if (!out.empty()) {
    switch (kind) {
      case StatKind::General:
      // General and Numbers both order by the receipt number's value, not its text.
      case StatKind::Numbers: by([](const StatLine& l) { return l.numberValue(); }); break;
      case StatKind::Dates: by([](const StatLine& l) { return l.date; }); break;
      case StatKind::Codes: by([](const StatLine& l) { return l.code; }); break;
      // Groups are ordered by the same upper-cased, trimmed text that statMatches and the group
      // print compare.
      case StatKind::Groups: by([](const StatLine& l) { return upperTrim(l.group); }); break;
    }
  }
  return read;
}

// ---------------------------------------------------------------- prints

namespace {

con::Console& out() { return con::console(); }

std::string dateText(platform::DayNumber d) { return dates::dtoc(d); }

// Rows 0-10 of both heads: the company, the title, the criteria, the rule.
void statHead(int page, const StatCriteria& c) {
  con::Console& p = out();
  const report::Company co = report::company();
  report::control("NORMAL");
  p.say(0, 1, co.name);
  p.say(0, 65, "Stranica: " + std::to_string(page));
  p.say(1, 1, co.street);
  p.say(2, 1, co.postcode + " " + co.place);
  const std::string title = "Statistika maloprodaje";
  p.say(4, report::centred(title, 80), title);
  char num[16];
  // Receipt numbers are printed as seven zero-padded digits, for example 42 as "0000042".
  std::snprintf(num, sizeof num, "%07ld", c.numberFrom);
  std::string from = num;
  std::snprintf(num, sizeof num, "%07ld", c.numberTo);
  p.say(6, 1, t852("Od blag. računa broj: ") + from + " do: " + num);
  p.say(7, 1, "Od datuma: " + dateText(c.dateFrom) + "  do: " + dateText(c.dateTo));
  p.say(8, 1, "Od proizvoda: " + c.codeFrom + " do: " + c.codeTo);
  p.say(9, 1, "Vrijeme prodaje od: " + c.timeFrom + " do: " + c.timeTo);
  // The 132-column rule and the lines below it use the USKI control; the head above uses NORMAL.
  report::control("USKI");
  p.say(10, 0, report::rule(132));
}

const char* const kListHeading1 =
    "Br.rač.  Datum  Šifra proiz.      Naziv proizvoda        Cijena   Rabat%     Izn.bez PDV   PDV %      Izn. s "
    "PDV   Marža%   GRUPA";
const char* const kListHeading2 =
    "                                                        Količina   Rabat izn                PDV izn.             "
    "Marža izn       ";

// The two rows of a line in the list form; `shift` moves the value columns
// (the group print puts them four places to the right).
void listLine(int row, const StatLine& l, const StatAmounts& a, int shift) {
  report::Row first, second;
  first.at(0, l.number)
      .at(8, dateText(l.date))
      .at(17, report::fit(l.code, 15))
      .at(33, report::fit(l.name, 21))
      .at(55 + shift, report::number(l.price, "9999999.99"))
      .at(66 + shift, report::number(l.discount, "999.99") + "%")
      .at(77 + shift, report::money(a.net, "999999999.99"))
      .at(90 + shift, report::number(l.rate, "99.99") + "%")
      .at(101 + shift, report::money(a.gross, "999999999.99"))
      .at(114 + shift, report::number(a.marginPercent, "9999.99") + "%");
  // The group column appears only in the unshifted list; the group print already prints each group
  // under its own heading.
  if (shift == 0) first.at(125, report::fit(l.group, 8));
  second.at(55 + shift, report::number(l.quantity, "9999999.99"))
      .at(66 + shift, report::money(a.discount, "9999999.99"))
      .at(90 + shift, report::money(a.vat, "99999999.99"))
      .at(114 + shift, report::money(a.margin, "9999999.99"));
  out().say(row, 0, first.text());
  out().say(row + 1, 0, second.text());
}

// Prints a rule of `ruleWidth` on `row` and the totals on the row below. The totals sit in the
// same columns, shifted the same way, as listLine's values.
void listTotals(int row, const StatTotals& t, int shift, std::size_t ruleWidth) {
  con::Console& p = out();
  p.say(row, 0, report::rule(ruleWidth));
  p.say(row + 1, 55 + shift, report::number(t.quantity, "9999999.99"));
  p.say(row + 1, 66 + shift, report::money(t.discount, "9999999.99"));
  p.say(row + 1, 77 + shift, report::money(t.net, "999999999.99"));
  p.say(row + 1, 90 + shift, report::money(t.vat, "99999999.99"));
  p.say(row + 1, 101 + shift, report::money(t.gross, "999999999.99"));
  p.say(row + 1, 114 + shift, report::money(t.margin, "9999999.99"));
}

}  // namespace

void MALST_ZAG7(int page, const StatCriteria& c) { statHead(page, c); }

// Head, two heading rows and a rule take rows 0 to 13, so lines start on row 14.
void MALST_ZAG(int page, const StatCriteria& c) {
  statHead(page, c);
  out().say(11, 0, t852(kListHeading1));
  out().say(12, 0, t852(kListHeading2));
  out().say(13, 0, report::rule(132));
}

// Each line takes two rows. Once the row passes 58, the totals so far are printed, the page is
// ejected and the heading repeats. The totals are never reset, so every page shows the running sum
// and the last one the grand total. From row 14 to row 58 that fits 23 lines a page.
void MAL_ST2(const std::vector<StatLine>& lines, const StatCriteria& c) {
  int page = 1, row = 14;
  MALST_ZAG(page, c);
  StatTotals t;
  for (const StatLine& l : lines) {
    if (row > 58) {
      listTotals(row, t, 0, 132);
      out().eject();
      MALST_ZAG(++page, c);
      row = 14;
    }
    const StatAmounts a = statAmounts(l);
    listLine(row, l, a, 0);
    t.add(l, a);
    row += 2;
  }
  listTotals(row, t, 0, 132);
}

namespace {

const char* const kProductHeading =
    "Br.rač.  Datum      Cijena   Količina  Rabat%  Rab.izn.  Izn.bez PDV  PDV%   PDV izn.   Izn. s PDV   Marža%  "
    "Mar.izn. GRUPA";

void productTotals(int row, const StatTotals& t) {
  con::Console& p = out();
  p.say(row, 0, report::rule(132));
  p.say(row + 1, 28, report::number(t.quantity, "9999999.99"));
  p.say(row + 1, 45, report::money(t.discount, "9999999.99"));
  p.say(row + 1, 56, report::money(t.net, "999999999.99"));
  p.say(row + 1, 75, report::money(t.vat, "9999999.99"));
  p.say(row + 1, 86, report::money(t.gross, "999999999.99"));
  p.say(row + 1, 107, report::money(t.margin, "9999999.99"));
}

}  // namespace

// Prints one row per line under a head for each product, telling products apart by a code change
// between neighbouring lines. It therefore needs the lines grouped by code, as the Codes ordering
// leaves them. The totals run across all products and pages.
void MAL_STI7(const std::vector<StatLine>& lines, const StatCriteria& c) {
  con::Console& p = out();
  int page = 1, row = 10;
  MALST_ZAG7(page, c);
  StatTotals t;
  // Leaves a blank row, prints the product's name and the column heading, and leaves `row` on the
  // first free row under the rule.
  const auto productHead = [&](const StatLine& l) {
    row += 2;
    report::control("NORMAL");
    p.say(row, 1, t852("Šifra proizvoda: ") + l.code + "; Naziv: " + report::fit(l.name, 35));
    report::control("USKI");
    p.say(++row, 0, t852(kProductHeading));
    p.say(++row, 0, report::rule(132));
    ++row;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const StatLine& l = lines[i];
    const bool first = i == 0 || lines[i - 1].code != l.code;
    if (row > 58) {
      productTotals(row, t);
      p.eject();
      MALST_ZAG7(++page, c);
      row = 10;
      // A product that continues onto a new page gets its head again. A product that starts there
      // gets its head from the next step, so it is printed only once.
      if (!first) productHead(l);
    }
    if (first) productHead(l);
    const StatAmounts a = statAmounts(l);
    p.say(row, 0, l.number);
    p.say(row, 8, dateText(l.date));
    p.say(row, 17, report::number(l.price, "9999999.99"));
    p.say(row, 28, report::number(l.quantity, "9999999.99"));
    p.say(row, 39, report::number(l.discount, "999.99"));
    p.say(row, 45, report::money(a.discount, "9999999.99"));
    p.say(row, 56, report::money(a.net, "999999999.99"));
    p.say(row, 69, report::number(l.rate, "99.99"));
    p.say(row, 75, report::money(a.vat, "9999999.99"));
    p.say(row, 86, report::money(a.gross, "999999999.99"));
    p.say(row, 99, report::number(a.marginPercent, "9999.99"));
    p.say(row, 107, report::money(a.margin, "9999999.99"));
    p.say(row, 118, report::fit(l.group, 10));
    t.add(l, a);
    ++row;
  }
  productTotals(row, t);
}

// For each register group in order, prints the lines whose upper-cased group equals it, followed
// by that group's totals. The grand totals are printed at each page break and at the end. Lines
// whose group is not in the register are neither printed nor counted. A group with no lines still
// prints its heading and zero totals.
void MAL_STI8(const std::vector<StatLine>& lines, const StatCriteria& c, const std::vector<std::string>& groups) {
  con::Console& p = out();
  int page = 1, row = 10;
  MALST_ZAG7(page, c);
  StatTotals grand;
  const auto breakPage = [&](const StatTotals& t) {
    listTotals(row, t, 4, 130);
    p.eject();
    MALST_ZAG7(++page, c);
    row = 10;
  };
  for (const std::string& g : groups) {
    // A new group starts on a new page past row 54, leaving room for its heading rows before the
    // line limit of 58.
    if (row > 54) breakPage(grand);
    row += 2;
    p.say(row, 1, "Grupa proizvoda: " + g);
    p.say(++row, 0, t852(kListHeading1));
    std::string second = t852(kListHeading2);
    p.say(++row, 0, second.substr(0, second.size() - 5) + t852("Marža izn  "));
    p.say(++row, 0, report::rule(130));
    ++row;
    StatTotals t;
    for (const StatLine& l : lines) {
      if (upperTrim(l.group) != upperTrim(g)) continue;
      if (row > 58) breakPage(grand);
      const StatAmounts a = statAmounts(l);
      listLine(row, l, a, 4);
      t.add(l, a);
      grand.add(l, a);
      row += 2;
    }
    listTotals(row, t, 4, 130);
    row += 2;
  }
  listTotals(row, grand, 4, 130);
}

// ---------------------------------------------------------------- dialogs

namespace {

// The archive with its four indexes, under its own name; false (after the
// opener's message naming the file) when it cannot be had.
bool openArchive() {
  return core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, core::openWait(),
                         {"malo_br", "malo_dat", "malo_sif", "malo_gr"}) != nullptr;
}

// Seven zero-padded digits, in the same form statHead prints.
std::string numberText(long n) {
  char b[16];
  std::snprintf(b, sizeof b, "%07ld", n);
  return b;
}

// A bound pair: "to" below "from" is refused with the message.
bool bound(bool ok) { return documents::boundChecked(ok); }

}  // namespace

// Edits the criteria in place. Each "to" field is checked against its "from" and refused with a
// message when below it. Esc returns false and leaves `c` unchanged. `general` chooses the picture
// of the code fields.
bool statCriteriaForm(StatCriteria& c, bool general) {
  con::Console& co = con::console();
  core::SM("mal_sta1");
  documents::RangeKeys keys;
  Value nFrom = Value::character(numberText(c.numberFrom)), nTo = Value::character(numberText(c.numberTo));
  Value dFrom = Value::date(c.dateFrom), dTo = Value::date(c.dateTo);
  Value sFrom = Value::character(report::fit(c.codeFrom, 15)), sTo = Value::character(report::fit(c.codeTo, 15));
  Value gFrom = Value::character(report::fit(c.groupFrom, 10)), gTo = Value::character(report::fit(c.groupTo, 10));
  Value tFrom = Value::character(report::fit(c.timeFrom, 5)), tTo = Value::character(report::fit(c.timeTo, 5));
  Value mark = Value::character(report::fit(c.mark, 1));
  const std::string codePicture = general ? "@K!!!!!!!!!!!!!!!" : "@!";
  fm::Form f(co);
  f.add(19, 34, documents::rangeVar("BR_OD", nFrom), "9999999");
  f.add(19, 46, documents::rangeVar("BR_DO", nTo), "9999999").valid([&](const Value& v) {
    return bound(std::atol(v.text().c_str()) >= std::atol(nFrom.text().c_str()));
  });
  f.add(20, 27, documents::rangeVar("DAT_OD", dFrom), "@D");
  f.add(20, 40, documents::rangeVar("DAT_DO", dTo), "@D").valid([&](const Value& v) {
    return bound(documents::dateBoundOk(dFrom, v));
  });
  f.add(21, 35, documents::rangeVar("SIF_OD", sFrom), codePicture);
  f.add(21, 55, documents::rangeVar("SIF_DO", sTo), codePicture).valid([&](const Value& v) {
    return bound(documents::textBoundOk(sFrom, v));
  });
  f.add(22, 37, documents::rangeVar("GR_OD", gFrom), "@!");
  f.add(22, 52, documents::rangeVar("GR_DO", gTo), "@!").valid([&](const Value& v) {
    return bound(documents::textBoundOk(gFrom, v));
  });
  f.add(23, 37, documents::rangeVar("TIM_OD", tFrom), "99:99");
  f.add(23, 47, documents::rangeVar("TIM_DO", tTo), "99:99").valid([&](const Value& v) {
    // Times are compared as "HH:MM" text, which sorts in time order.
    return bound(v.text() >= tFrom.text());
  });
  f.add(23, 67, documents::rangeVar("M_X", mark), "!");
  if (f.run({"MAL_STAT", __LINE__, ""}).exitKey == con::keys::kEsc) return false;
  // Values are copied back only when the form was left other than by Esc.
  c.numberFrom = std::atol(nFrom.text().c_str());
  c.numberTo = std::atol(nTo.text().c_str());
  c.dateFrom = dFrom.day();
  c.dateTo = dTo.day();
  c.codeFrom = trim(sFrom.text());
  c.codeTo = trim(sTo.text());
  // Groups are stored trimmed and upper-cased, the form statMatches compares them in.
  c.groupFrom = core::upper(trim(gFrom.text()));
  c.groupTo = core::upper(trim(gTo.text()));
  c.timeFrom = tFrom.text();
  c.timeTo = tTo.text();
  c.mark = trim(mark.text());
  return true;
}

namespace {

// A range on one of the statistics' own screens (row 23); false on Esc.
// `numeric`: the pair compared as numbers.
bool rangeForm(const char* screen, int colFrom, int colTo, const char* varFrom, const char* varTo, Value& from,
               Value& to, const std::string& picture, bool numeric) {
  con::Console& co = con::console();
  core::SM(screen);
  documents::RangeKeys keys;
  fm::Form f(co);
  f.add(23, colFrom, documents::rangeVar(varFrom, from), picture);
  f.add(23, colTo, documents::rangeVar(varTo, to), picture).valid([&](const Value& v) {
    if (numeric) return bound(std::atol(v.text().c_str()) >= std::atol(from.text().c_str()));
    if (v.isDate()) return bound(documents::dateBoundOk(from, v));
    return bound(documents::textBoundOk(from, v));
  });
  return f.run({"MAL_STAT", __LINE__, ""}).exitKey != con::keys::kEsc;
}

// The selected lines written to the station's work table MAL_STAT (emptied
// first), as the list prints read them. False when it cannot be had.
bool fillWorkTable(const std::vector<StatLine>& lines) {
  // The table is created if missing, opened and emptied before the lines are appended. An append
  // that fails ends the filling, and failed field writes are ignored. Returns true once the table
  // could be emptied.
  if (!core::createWhenMissing("MAL_STAT")) return false;
  tb::WorkArea* w = core::openTable("DBF2VAR", "MAL_STAT", "MAL_STAT", true, core::openWait());
  if (!w || !w->zap().isOk()) {
    core::closeTable("MAL_STAT");
    return false;
  }
  for (const StatLine& l : lines) {
    if (!w->appendBlank().isOk()) break;
    (void)w->replace("BR_MALO", Value::character(l.number));
    (void)w->replace("DATUM", Value::date(l.date));
    (void)w->replace("SIF_PRO1", Value::character(l.code));
    (void)w->replace("NAZIV1", Value::character(l.name));
    (void)w->replace("RABAT", Value::number(l.discount));
    (void)w->replace("POREZ", Value::number(l.rate));
    (void)w->replace("CIJENA", Value::number(l.price));
    (void)w->replace("KOLICINA", Value::number(l.quantity));
    (void)w->replace("IZNOS", Value::number(money::toNumber(l.amount)));
    (void)w->replace("NABVR", Value::number(l.purchase));
    (void)w->replace("VELVR", Value::number(l.wholesale));
    (void)w->replace("VRIJEME", Value::character(l.time));
    (void)w->replace("STATUS", Value::character(l.status));
    (void)w->replace("X", Value::character(l.mark));
    (void)w->replace("GRPR", Value::character(l.group));
  }
  core::closeTable("MAL_STAT");
  return true;
}

enum class Print { List, Products, Groups };

// The product groups of the register GRPR in order (rows marked deleted skipped).
std::vector<std::string> registerGroups() {
  std::vector<std::string> out;
  tb::WorkArea* g = core::openTable("DBFVAR", "GRPR", "MAL_GRPR", false, core::openWait(), {"grpr"});
  if (!g) return out;
  // The walk stops at the end of the table or at the first move that fails.
  for (tb::Status s = g->goTop(); s.isOk() && !g->eof(); s = g->skip())
    if (!g->isDeleted()) out.push_back(trim(g->get("GR_PR").text()));
  core::closeTable("MAL_GRPR");
  return out;
}

void printLines(const std::vector<StatLine>& lines, const StatCriteria& c, Print form) {
  // Nothing is printed unless PRIPREMA agrees; POZOR2 follows every print.
  if (!core::PRIPREMA()) return;
  switch (form) {
    case Print::List: MAL_ST2(lines, c); break;
    case Print::Products: MAL_STI7(lines, c); break;
    case Print::Groups: MAL_STI8(lines, c, registerGroups()); break;
  }
  core::POZOR2();
}

// A statistic whose own range selected `kind` lines: the criteria screen,
// the selection, the work table and the print; `empty` when the range holds
// nothing (told before the criteria are asked).
void rangedStatistic(StatCriteria& c, StatKind kind, Print form, const char* emptyText, int emptyCol,
                     bool exactFirst = false) {
  std::vector<StatLine> inRange;
  StatCriteria range = c;
  if (kind != StatKind::Numbers) range.numberFrom = 0, range.numberTo = 9999999;
  // Zero dates switch off both date bounds in statMatches.
  if (kind != StatKind::Dates) range.dateFrom = 0, range.dateTo = 0;
  if (kind != StatKind::Codes) range.codeFrom.clear(), range.codeTo.clear();
  if (kind != StatKind::Groups) range.groupFrom.clear(), range.groupTo.clear();
  // An empty "from" and "99:99" as "to" let any "HH:MM" time pass.
  range.timeFrom = "";
  range.timeTo = "99:99";
  range.mark.clear();
  if (!selectStatLines("MALOPROD", range, kind, inRange)) return;
  // A group "from" is looked up exactly (a blank one stands before every group).
  const bool first = !exactFirst || c.groupFrom.empty() ||
                     std::any_of(inRange.begin(), inRange.end(),
                                 [&](const StatLine& l) { return upperTrim(l.group) == c.groupFrom; });
  // An empty range, or a typed group "from" that no line carries exactly, shows the message and
  // stops.
  if (inRange.empty() || !first) {
    report::nothingFound(t852(emptyText), emptyCol);
    return;
  }
  if (!statCriteriaForm(c, false)) return;
  std::vector<StatLine> lines;
  for (const StatLine& l : inRange)
    if (statMatches(c, kind, l)) lines.push_back(l);
  (void)fillWorkTable(lines);
  printLines(lines, c, form);
}

}  // namespace

// The general statistic asks the full criteria first and reads once with all of them; it fills no
// work table.
void MAL_ST1() {
  StatCriteria c = defaultStatCriteria();
  if (!statCriteriaForm(c, true)) return;
  std::vector<StatLine> lines;
  if (!selectStatLines("MALOPROD", c, StatKind::General, lines)) return;
  printLines(lines, c, Print::List);
}

void MAL_ST5() {
  StatCriteria c = defaultStatCriteria();
  Value from = Value::character(numberText(c.numberFrom)), to = Value::character(numberText(c.numberTo));
  if (!rangeForm("mas_pos2", 59, 71, "BR_OD", "BR_DO", from, to, "9999999", true)) return;
  c.numberFrom = std::atol(from.text().c_str());
  c.numberTo = std::atol(to.text().c_str());
  rangedStatistic(c, StatKind::Numbers, Print::List, "NEMA PODATAKA ZA ZADANI OPSEG", 22);
}

void MAL_ST6() {
  StatCriteria c = defaultStatCriteria();
  // Five spaces sort before any digit, so every time passes the lower bound.
  c.timeFrom = "     ";
  Value from = Value::date(c.dateFrom), to = Value::date(c.dateTo);
  if (!rangeForm("mas_pos4", 56, 69, "DAT_OD", "DAT_DO", from, to, "@D", false)) return;
  c.dateFrom = from.day();
  c.dateTo = to.day();
  rangedStatistic(c, StatKind::Dates, Print::List, "NEMA PODATAKA U ZADANOM RAZDOBLJU!", 22);
}

void MAL_ST7() {
  StatCriteria c = defaultStatCriteria();
  Value from = Value::character(std::string(15, ' ')), to = Value::character(std::string(15, ' '));
  if (!rangeForm("mas_pos6", 43, 63, "SIF_OD", "SIF_DO", from, to, "@!", false)) return;
  c.codeFrom = trim(from.text());
  c.codeTo = trim(to.text());
  rangedStatistic(c, StatKind::Codes, Print::Products, "NEMA PODATAKA ZA ZADANE UVJETE!", 21);
}

void MAL_ST8() {
  StatCriteria c = defaultStatCriteria();
  Value from = Value::character(std::string(10, ' ')), to = Value::character(std::string(10, ' '));
  if (!rangeForm("mas_pos8", 53, 68, "GR_OD", "GR_DO", from, to, "@!", false)) return;
  c.groupFrom = core::upper(trim(from.text()));
  c.groupTo = core::upper(trim(to.text()));
  // Only the group statistic requires its "from" group to exist among the lines.
  rangedStatistic(c, StatKind::Groups, Print::Groups, "UNESENA GRUPA PROIZV. NIJE PRONAĐENA !", 21, true);
}

// Runs the menu until Esc (choice 0) and offers the last choice again each time. The archive is
// opened before each statistic and all work areas are closed after it, so each run starts with
// freshly opened tables.
void MAL_STAT() {
  con::Console& c = con::console();
  int choice = 5;
  for (;;) {
    con::ScreenGuard guard(c);
    core::SM("mas_pos3");
    const std::vector<con::MenuItem> items = con::columnMenu(
        18, 55,
        {t852("Brojevi računa "), t852("Datumi računa  "), t852("Šifre proizvoda"), "Grupe proizvoda", t852("Općenito       ")});
    const int k = con::menuChoose(c, items, choice, {"MAL_STAT", __LINE__, ""});
    if (k == 0) return;
    choice = k;
    // When the archive cannot be opened, no statistic runs and the menu returns.
    if (openArchive()) {
      switch (k) {
        case 1: MAL_ST5(); break;
        case 2: MAL_ST6(); break;
        case 3: MAL_ST7(); break;
        case 4: MAL_ST8(); break;
        case 5: MAL_ST1(); break;
      }
    }
    (void)tb::workAreas().closeAll();
    // The general statistic ends the menu once it has run.
    if (k == 5) return;
  }
}

}  // namespace zolt::retail
