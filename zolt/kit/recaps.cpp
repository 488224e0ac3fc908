// recaps.cpp - the recapitulations of every kind's posted lines and their
// range form.
#include "zolt/kit/recaps.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/book_frame.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/print_frame.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace con = platform::console;
namespace dates = platform::dates;
namespace keys = con::keys;
using core::RowView;
using core::t852;
using core::trim;
using core::varText;
using money::Cents;

// With `whenFrom` an empty "from" lets every value through and an empty "to" leaves the top open,
// e.g. from "A", to "" takes x >= "A". Without it an empty "to" lets every value through, so from
// "A", to "" takes everything, while from "", to "C" takes x <= "C".
bool inTextRange(const std::string& x, const std::string& from, const std::string& to, bool whenFrom) {
  const std::string f = trim(from), t = trim(to);
  if (whenFrom) return f.empty() || (x >= f && (t.empty() || x <= t));
  return t.empty() || (x >= f && x <= t);
}

// Ranges for a new recapitulation: numbers from 0, dates from the start of the year to today;
// every other range keeps its default.
DocRanges recapRanges() {
  DocRanges r;
  r.numFrom = Value::number(0, 5, 0);
  r.dateFrom = yearStart();
  r.dateTo = Value::date(dates::today());
  return r;
}

namespace {

// Per-line or summed amounts: money in cents, the quantity as a plain number; margin is sales less
// purchase, net is value less discount.
struct Sums {
  double qty = 0;
  Cents discount = 0, tax = 0, value = 0, purchase = 0, sales = 0;
  Cents margin() const { return sales - purchase; }
  Cents net() const { return value - discount; }
  void add(const Sums& o) {
    qty += o.qty;
    discount += o.discount;
    tax += o.tax;
    value += o.value;
    purchase += o.purchase;
    sales += o.sales;
  }
};

// A kind's recapitulation words; a kind without its own has the delivery notes'.
const RecapTexts& wordsOf(const DocumentKind& k) { return !k.recap.empty() ? k.recap : findKind("OTP")->recap; }

// A range as the kind reads it.
bool inRange(const RecapTexts& w, const std::string& x, const Value& from, const Value& to, bool whenFrom) {
  // A kind with eachBound applies each side on its own: an empty "from" or "to" only leaves that
  // side open.
  if (!w.eachBound) return inTextRange(x, from.text(), to.text(), whenFrom);
  const std::string f = trim(from.text()), t = trim(to.text());
  return (f.empty() || x >= f) && (t.empty() || x <= t);
}

// `valueIsAmount`: the value is the line's IZNOS, else price x quantity.
Sums valuesOf(const RecapTexts& w, const RecapLine& l, bool valueIsAmount) {
  // The discount is taken from the value or from gross (price x quantity) as the kind says, and
  // the tax from that base less the discount. Example: quantity 2, price 10.00 gives gross 2000
  // cents; 10% discount 200, 25% tax on 1800 is 450.
  Sums v;
  v.qty = l.qty;
  const Cents gross = money::gross(l.qty, l.price);
  v.value = valueIsAmount ? money::cents(l.amount) : gross;
  const Cents base = w.discountOnValue ? v.value : gross;
  v.discount = money::percentOf(base, l.discPct);
  v.tax = money::percentOf(base - v.discount, l.vatPct);
  v.purchase = money::gross(l.qty, l.nabvr);
  v.sales = money::gross(l.qty, l.velvr);
  return v;
}

// A zero whole gives 0 rather than dividing by zero; marginPct takes the margin over purchase,
// e.g. purchase 1000 and sales 1250 print 25.00%.
double pctOf(Cents part, Cents whole) { return whole == 0 ? 0 : double(part) / double(whole) * 100; }
std::string marginPct(const Sums& v) {
  return pictured(Value::number(money::round2(pctOf(v.margin(), v.purchase))), "999.99") + "%";
}
std::string qtyText(double q) { return pictured(Value::number(q), "999999999.99"); }
std::string pctText(double p) { return pictured(Value::number(p), "999.99") + "%"; }
std::string dateText(platform::DayNumber d) { return dates::dtoc(d); }
std::string pageText(int page) { return std::to_string(page); }

// The company's name (as set), street and place on rows 0-2 from column 1;
// with `page` "Stranica: " on row 0.
void letterhead(int page = 0) {
  con::Console& c = con::console();
  sendControl("NORMAL");
  c.say(0, 1, varText("FIRMA"));
  if (page > 0) c.say(0, 65, "Stranica: " + pageText(page));
  c.say(1, 1, trim(varText("MULICA")));
  c.say(2, 1, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
}

// The ranges below a title from `row`: kinds; numbers and dates; partners;
// with `products` the product range and the group. The next row.
int rangeRows(const RecapTexts& w, const DocRanges& r, int row, bool products) {
  // Numbers and dates share one row (numbers from column 5, dates from 40); the partner row only
  // for kinds with partners.
  con::Console& c = con::console();
  const auto number = [&](const Value& v) {
    const std::string n = pictured(v, "99999");
    return w.paddedNumbers ? n : trim(n);
  };
  c.say(row++, 5, t852(w.kinds) + r.kindFrom.text() + " do: " + r.kindTo.text());
  c.say(row, 5, t852(w.numbers) + number(r.numFrom) + " do: " + number(r.numTo));
  c.say(row++, 40, "Od datuma: " + dateText(r.dateFrom.day()) + " do: " + dateText(r.dateTo.day()));
  if (w.partner) c.say(row++, 5, t852("Šif.kupca od: ") + r.partnerFrom.text() + " do: " + r.partnerTo.text());
  if (!products) return row;
  c.say(row++, 5, t852("Šif.proizvoda od: ") + r.productFrom.text() + " do: " + r.productTo.text());
  c.say(row++, 5, "Grupa proizvoda: " + r.group.text());
  return row;
}

// The archive's lines in the ranges, in record order. `whenFrom` and
// `productWhenFrom` as inTextRange takes them, unless the kind bounds each
// range alone.
bool archiveLines(const DocumentKind& kind, const DocRanges& r, bool whenFrom, bool productWhenFrom,
                  const std::function<void(const RecapLine&)>& each) {
  // Field indexes are looked up once; the optional fields SIF_STR2, NABVR and VELVR read as empty
  // or 0 when the table has none.
  const RecapTexts& w = wordsOf(kind);
  core::TableUse a(kind.archive.table());
  if (!a.ok()) return false;
  platform::tables::WorkArea& t = *a;
  const auto at = [&](std::string_view name) { return t.fieldIndex(name); };
  const int fNum = at(kind.archiveNumberField), fDate = at(kind.archiveDateField), fKind = at("VRSTA"),
            fPartner = at("SIF_STR"), fPartner2 = at("SIF_STR2"), fPartnerName = at("NAZ_STR"),
            fCode = at("SIF_PRO1"), fName = at("NAZIV1"), fGroup = at("GRPR"), fQty = at("KOLICINA"),
            fPrice = at("CIJENA"), fDisc = at("RABAT"), fVat = at("POREZ"), fAmount = at("IZNOS"),
            fNab = at("NABVR"), fVel = at("VELVR");
  const long numFrom = long(r.numFrom.num()), numTo = long(r.numTo.num());
  const platform::DayNumber dateFrom = r.dateFrom.day(), dateTo = r.dateTo.day();
  const std::string group = trim(r.group.text());
  const auto name = [&](const RowView& row, int f) { return w.paddedNames ? row.get(f).text() : row.text(f); };
  // One RecapLine is reused for every row, so `each` sees the same object refilled; callers that
  // keep lines copy them.
  RecapLine l;
  return core::forEachLive(t, [&](const RowView& row) {
    l.number = long(row.num(fNum));
    // Filters run in order number, date, kind, partner, group, product, and a row failing one is
    // skipped before any later field is read.
    if (l.number < numFrom || l.number > numTo) return true;
    l.date = row.day(fDate);
    // A zero date bound leaves that side open.
    if ((dateFrom && l.date < dateFrom) || (dateTo && l.date > dateTo)) return true;
    l.kind = row.text(fKind);
    if (!inRange(w, l.kind, r.kindFrom, r.kindTo, whenFrom)) return true;
    l.partner = row.text(fPartner);
    if (kind.partner && !inRange(w, l.partner, r.partnerFrom, r.partnerTo, whenFrom)) return true;
    if (!group.empty()) {
      const std::string g = row.text(fGroup);
      // With groupPrefix the group range matches any group starting with the given text, else only
      // an equal group; an empty group filters nothing.
      if (w.groupPrefix ? g.compare(0, group.size(), group) != 0 : g != group) return true;
    }
    l.code = row.text(fCode);
    if (!inRange(w, l.code, r.productFrom, r.productTo, productWhenFrom)) return true;
    l.partner2 = fPartner2 >= 0 ? row.get(fPartner2).text() : std::string();
    l.partnerName = name(row, fPartnerName);
    l.name = name(row, fName);
    l.qty = row.num(fQty);
    l.price = row.num(fPrice);
    l.discPct = row.num(fDisc);
    l.vatPct = row.num(fVat);
    l.amount = row.num(fAmount);
    l.nabvr = fNab >= 0 ? row.num(fNab) : 0;
    l.velvr = fVel >= 0 ? row.num(fVel) : 0;
    each(l);
    return true;
  });
}

// ----------------------------------------------------------------- by document

const char* const kDocHead1 =
    "Šifra/             Količina/   Rabat izn./    Porez izn./      Vrijednost       Nab.vrijed.      Prod.vrijed.      "
    "Marža izn./";
const char* const kDocHead2 =
    "Naziv                Cijena       Rabat%         Porez%                                                               "
    "Marža%";

// Longer headings are clipped to the page width; shorter ones stay as they are.
std::string cut(const std::string& text, int width) { return text.substr(0, std::size_t(width)); }

// The amounts of a row: discount, tax, value; with `wide` purchase, sales and
// the margin (at `marginCol`).
void amounts(int row, const Sums& v, bool wide, int first, int marginCol) {
  con::Console& c = con::console();
  c.say(row, first, amountText(v.discount, "999999999.99"));
  c.say(row, first + 13, amountText(v.tax, "999999999.99"));
  c.say(row, first + 26, amountText(v.value, "999999999999999.99"));
  if (!wide) return;
  c.say(row, first + 45, amountText(v.purchase, "9999999999999.99"));
  c.say(row, first + 62, amountText(v.sales, "9999999999999.99"));
  c.say(row, marginCol, amountText(v.margin(), "9999999999999.99"));
}

// The line above a document's lines (CP852): [Vrsta: word  ]number  Datum:
// date[partner label and name as stored].
std::string groupLine(const RecapTexts& w, const DocumentKind& k, const RecapLine& l) {
  std::string out;
  if (!w.kindWords[0].empty()) {
    // The word is chosen by where the line's kind letter stands in headerKinds, e.g. headerKinds
    // "OKL" and kind "K" picks kindWords[1]; a letter not found (npos) or an empty word falls back
    // to kindWords[0].
    const std::size_t at = l.kind.empty() ? std::string_view::npos : k.headerKinds.find(l.kind[0]);
    const std::string_view word = at < w.kindWords.size() && !w.kindWords[at].empty() ? w.kindWords[at] : w.kindWords[0];
    out = "Vrsta: " + std::string(word) + "  ";
  }
  out = t852(out + std::string(w.numberLabel) + std::to_string(l.number) + "  Datum: " + dateText(l.date));
  // The partner name is appended after the conversion, as it is stored.
  if (!w.partnerLabel.empty()) out += t852(w.partnerLabel) + l.partnerName;
  return out;
}

// Expects lines with the same number next to each other: each run of equal numbers becomes one
// block with its heading, lines and total, then a grand total.
void byDocument(const DocumentKind& kind, const std::vector<RecapLine>& lines, const DocRanges& r) {
  con::Console& c = con::console();
  const RecapTexts& w = wordsOf(kind);
  const int width = w.wide ? 133 : 79;
  const std::string head1 = cut(t852(kDocHead1), width), head2 = cut(t852(kDocHead2), width);
  // Prints the four heading rows (rule, two heading lines, rule) and gives the row below them;
  // wide pages switch to condensed print first.
  const auto columns = [&](int row) {
    if (w.wide) sendControl("USKI");
    c.say(row, 0, rule(width));
    c.say(row + 1, 0, head1);
    c.say(row + 2, 0, head2);
    c.say(row + 3, 0, rule(width));
    return row + 4;
  };
  // Read by the page header: while a document's lines are being printed a new page repeats the
  // column headings.
  bool inGroup = false;
  BookFrame f;
  f.last = w.documentLast;
  f.header = [&](int page) {
    int top = 0;
    // Only page 1 gets the letterhead when the kind asks for it, which pushes the title down to
    // row 4; page 1 also shows the product ranges.
    if (page == 1 && w.letterhead) {
      letterhead();
      top = 4;
    } else {
      sendControl("NORMAL");
    }
    c.say(top, page == 1 ? 27 : 20, t852(w.title) + dateText(dates::today()));
    if (w.plainPageNumber && page > 1) {
      c.say(top + 1, 65, "Stranica: " + pageText(page));
    } else {
      c.say(top + 1, 65, "Stranica: ");
      c.say(top + 1, 76, w.plainPageNumber ? pageText(page) : pictured(Value::number(page), "999"));
    }
    int row = rangeRows(w, r, top + 2, page == 1);
    // A blank row comes before each document, or after the ranges here.
    row = w.gapBeforeDocument ? std::max(row, 6) : row + 1;
    if (page > 1 && inGroup) row = columns(std::max(row, 6));
    return row;
  };
  f.begin();
  const auto& room = w.documentRooms;
  Sums grand;
  for (std::size_t i = 0; i < lines.size();) {
    const long number = lines[i].number;
    f.room(room[0]);
    if (w.gapBeforeDocument) ++f.row;
    sendControl("NORMAL");
    c.say(f.row, 0, groupLine(w, kind, lines[i]));
    f.row = columns(f.row + 1);
    inGroup = true;
    Sums sum;
    // The inner loop ends at the first line with another number, and the outer loop carries on
    // from that index.
    for (; i < lines.size() && lines[i].number == number; ++i) {
      f.room(room[1]);
      const RecapLine& l = lines[i];
      const Sums v = valuesOf(w, l, true);
      c.say(f.row, 0, l.code);
      c.say(f.row, 16, qtyText(l.qty));
      amounts(f.row, v, w.wide, 29, 108);
      c.say(f.row + 1, 0, l.name.substr(0, 15));
      c.say(f.row + 1, 16, pictured(Value::number(l.price), "999999999.99"));
      c.say(f.row + 1, 35, pctText(l.discPct));
      c.say(f.row + 1, 48, pctText(l.vatPct));
      if (w.wide) c.say(f.row + 1, 118, marginPct(v));
      f.row += 2;
      sum.add(v);
    }
    // The header run by the room check before the total repeats column headings only when the kind
    // wants them over a total; it is cleared afterwards so the next document's heading is not
    // preceded by them.
    inGroup = w.columnsOverTotal;
    f.room(room[2]);
    inGroup = false;
    c.say(f.row, 0, rule(width));
    c.say(f.row + 1, 10, "UKUPNO: ");
    amounts(f.row + 1, sum, w.wide, 29, 108);
    // Kinds with a gap before each document add one row less here, because the gap row is added
    // before the next block.
    f.row += w.gapBeforeDocument ? 2 : 3;
    grand.add(sum);
  }
  f.room(room[3]);
  c.say(f.row, 0, std::string(std::size_t(width), '*'));
  c.say(f.row + 1, w.documentGrandCol, "SVEUKUPNO: ");
  amounts(f.row + 1, grand, w.wide, 29, 108);
  sendControl("NORMAL");
}

// ----------------------------------------------------------------- by product

void byProduct(const DocumentKind& kind, std::vector<RecapLine> lines, const DocRanges& r) {
  con::Console& c = con::console();
  const RecapTexts& w = wordsOf(kind);
  const int width = w.wide ? 133 : 79;
  std::stable_sort(lines.begin(), lines.end(), [](const RecapLine& a, const RecapLine& b) { return a.code < b.code; });
  BookFrame f;
  f.last = 58;
  f.header = [&](int page) {
    sendControl("NORMAL");
    c.say(0, 15, t852(w.productTitle) + dateText(dates::today()));
    c.say(1, 65, "Stranica: " + pageText(page));
    // Condensed print is switched on after the ranges, so the header rows above it stay in normal
    // print.
    const int row = rangeRows(w, r, 2, false) + 1;
    if (w.wide) sendControl("USKI");
    return row;
  };
  f.begin();
  const auto& room = w.productRooms;
  Sums grand;
  for (std::size_t i = 0; i < lines.size();) {
    const std::string product = lines[i].code;
    f.room(room[0]);
    c.say(f.row, 0, t852("Šifra: ") + product + t852(" Naziv pr.: ") + lines[i].name);
    c.say(f.row + 1, 0, rule(width));
    c.say(f.row + 2, 0, t852(w.byProduct1));
    c.say(f.row + 3, 0, t852(w.byProduct2));
    c.say(f.row + 4, 0, rule(width));
    f.row += 5;
    Sums sum;
    for (; i < lines.size() && lines[i].code == product; ++i) {
      f.room(room[1]);
      const RecapLine& l = lines[i];
      // Whether the value is the line's amount or price x quantity is the kind's choice, unlike by
      // document, where it is always the amount.
      const Sums v = valuesOf(w, l, w.productValueIsAmount);
      c.say(f.row, 0, std::to_string(l.number));
      c.say(f.row, 9, l.partner);
      c.say(f.row, 18, qtyText(l.qty));
      amounts(f.row, v, w.wide, 31, w.productMarginCol);
      c.say(f.row + 1, 0, dateText(l.date));
      c.say(f.row + 1, 9, l.kind);
      c.say(f.row + 1, 18, pictured(Value::number(l.price), "999999999.99"));
      c.say(f.row + 1, 37, pctText(l.discPct));
      c.say(f.row + 1, 50, pctText(l.vatPct));
      if (w.wide) c.say(f.row + 1, 120, marginPct(v));
      f.row += 2;
      sum.add(v);
    }
    f.room(room[2]);
    c.say(f.row, 0, rule(width));
    c.say(f.row + 1, 0, "UKUPNO: ");
    c.say(f.row + 1, 18, qtyText(sum.qty));
    amounts(f.row + 1, sum, w.wide, 31, w.productMarginCol);
    f.row += 3;
    grand.add(sum);
  }
  f.room(room[3]);
  c.say(f.row, 0, std::string(std::size_t(width), '*'));
  c.say(f.row + 1, 0, "SVEUKUPNO: ");
  amounts(f.row + 1, grand, w.wide, 31, w.productMarginCol);
  sendControl("NORMAL");
}

// ----------------------------------------------------------------- product rows

const char* const kSumHead1 =
    "Šifra proizv.       Količina        Rabat     Iznos bez         PDV         UKUPNI       Nabavna      Prodajna         "
    "Marža";

// Right edges of the summary's heading columns (parted by two or more
// blanks), the first ("Šifra proizv.") left out.
std::vector<int> summaryColumnEnds() {
  const std::string h = t852(kSumHead1);
  std::vector<int> ends;
  for (std::size_t i = 0; i < h.size();) {
    if (h[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t e = i;
    while (e < h.size() && !(h[e] == ' ' && (e + 1 >= h.size() || h[e + 1] == ' '))) ++e;
    ends.push_back(int(e));
    i = e;
  }
  ends.erase(ends.begin());
  return ends;
}

// code, quantity, discount, value - discount, tax, with tax, purchase, sales
// (value - discount), margin; the name below where given.
void summaryRow(int row, const std::string& code, const Sums& v, const std::string* name = nullptr) {
  // The edges are worked out once, on the first call.
  static const std::vector<int> ends = summaryColumnEnds();
  con::Console& c = con::console();
  const Cents net = v.net();
  // Seven amount cells: sales is shown as the net value (value less discount) and the margin as
  // net less purchase, not the line's own sales value.
  const Cents cells[] = {v.discount, net, v.tax, net + v.tax, v.purchase, net, net - v.purchase};
  c.say(row, 0, code);
  // The quantity is right-aligned to its heading: the picture is ten wide, so it starts ten
  // columns before the edge.
  c.say(row, ends[0] - 10, pictured(Value::number(v.qty), "999,999.99"));
  // The narrowest gap between two headings is 12 columns: 11-wide amounts
  // keep a blank between neighbours.
  for (std::size_t i = 0; i < 7; ++i) c.say(row, ends[i + 1] - 11, amountText(cells[i], "99999999.99"));
  if (name) c.say(row + 1, 0, *name);
}

// The summary's headings in condensed print from `row` (three rows).
void summaryHeads(const RecapTexts& w, int row) {
  con::Console& c = con::console();
  sendControl("USKI");
  c.say(row, 0, t852(kSumHead1));
  c.say(row + 1, 0, t852(w.summaryHeading2));
  c.say(row + 2, 0, rule(133));
}

// The page header of the summary and the partner recapitulation: title,
// page, the ranges with products.
int summaryHeader(const RecapTexts& w, const DocRanges& r, std::string_view title, int page) {
  // Returns the row after the ranges, product ranges included.
  con::Console& c = con::console();
  sendControl("NORMAL");
  c.say(0, 1, t852(title) + dateText(dates::today()));
  c.say(0, 65, "Stranica: " + pageText(page));
  return rangeRows(w, r, 1, true);
}

struct ProductSums {
  std::string name;
  Sums sums;
};

// Products come in code order from the map; each takes three rows (amounts, name, rule) and the
// grand total ends the list.
void summary(const DocumentKind& kind, const std::map<std::string, ProductSums>& products, const DocRanges& r) {
  con::Console& c = con::console();
  const RecapTexts& w = wordsOf(kind);
  BookFrame f;
  f.last = 58;
  f.header = [&](int page) {
    const int row = summaryHeader(w, r, w.productTitle, page);
    summaryHeads(w, row);
    return row + 3;
  };
  f.begin();
  Sums grand;
  for (const auto& [product, p] : products) {
    f.room(w.summaryRooms[0]);
    summaryRow(f.row, product, p.sums, &p.name);
    c.say(f.row + 2, 0, rule(133));
    f.row += 3;
    grand.add(p.sums);
  }
  f.room(w.summaryRooms[1]);
  c.say(f.row, 0, std::string(133, '*'));
  summaryRow(f.row + 1, "SVEUKUPNO: ", grand);
  sendControl("NORMAL");
}

// ----------------------------------------------------------------- by partner

// The active warehouse's cards in the product range: code -> name.
std::map<std::string, std::string> activeCards(const RecapTexts& w, const DocRanges& r) {
  // No active warehouse or an unopenable card table gives an empty map, and reports that need a
  // card then print only their totals.
  std::map<std::string, std::string> cards;
  if (const std::optional<warehouse::Warehouse> wh = warehouse::activeWarehouse(); wh) {
    core::TableUse ct(warehouse::cardTable(*wh));
    if (ct.ok()) core::forEachLive(*ct, [&](const RowView& v) {
      const std::string code = v.text("SIF_PRO1");
      if (inRange(w, code, r.productFrom, r.productTo, false)) cards[code] = v.get("NAZIV1").text();
      return true;
    });
  }
  return cards;
}

// The active partner file's partners in the partner range, each to `each`.
void activePartners(const RecapTexts& w, const DocRanges& r, const std::function<void(const RowView&)>& each) {
  // The partner file is the one named by ADR_AKT; if it cannot be opened `each` is never called.
  core::TableUse pt(partners::partnerTable(trim(varText("ADR_AKT"))));
  if (!pt.ok()) return;
  core::forEachLive(*pt, [&](const RowView& v) {
    if (inRange(w, v.text("SIFRA1"), r.partnerFrom, r.partnerTo, false)) each(v);
    return true;
  });
}

void byPartnerAndProduct(const DocumentKind& kind, const DocRanges& r) {
  con::Console& c = con::console();
  const RecapTexts& w = wordsOf(kind);
  // The archive is summed once per partner and product of the cards and the partner file.
  std::map<std::string, std::string> cards = activeCards(w, r), partnerNames;
  activePartners(w, r, [&](const RowView& v) { partnerNames[v.text("SIFRA1")] = v.get("PODUZECE").text(); });
  std::map<std::string, std::map<std::string, Sums>> sums;
  (void)archiveLines(kind, r, false, false, [&](const RecapLine& l) {
    if (cards.count(l.code) && partnerNames.count(l.partner)) sums[l.partner][l.code].add(valuesOf(w, l, false));
  });
  BookFrame f;
  f.header = [&](int page) {
    const int row = summaryHeader(w, r, w.partnerTitle, page) + 1;
    sendControl("USKI");
    return row;
  };
  f.begin();
  Sums grand;
  for (const auto& [partner, products] : sums) {
    // Fixed limits: a new partner starts a new page past row 49, and a product row past row 53
    // starts a page that repeats the headings.
    if (f.row > 49) f.newPage();
    sendControl("NORMAL");
    c.say(f.row, 0, t852("Šifra i naziv kupca: ") + partner + " " + partnerNames[partner]);
    summaryHeads(w, f.row + 1);
    f.row += 4;
    Sums sum;
    for (const auto& [code, v] : products) {
      if (f.row > 53) {
        f.newPage();
        summaryHeads(w, f.row);
        f.row += 3;
      }
      // Both map lookups find existing entries, since every code and partner in `sums` passed the
      // same maps' checks.
      summaryRow(f.row, code, v, &cards[code]);
      f.row += 2;
      sum.add(v);
    }
    c.say(f.row, 0, std::string(133, '='));
    summaryRow(f.row + 1, "UKUPNO ZA KUPCA: ", sum);
    f.row += 3;
    grand.add(sum);
  }
  c.say(f.row, 0, std::string(133, '*'));
  summaryRow(f.row + 1, "SVEUKUPNO: ", grand);
  sendControl("NORMAL");
}

// ----------------------------------------------------------------- groups

// A partner's sector (the second code's first two characters) or area (the next two).
std::string groupOf(const std::string& code2, bool bySector) {
  // Padded to four characters, so a short code still splits: "0312" gives sector "03" and area
  // "12", "AB" gives area "  ".
  std::string s = code2;
  s.resize(4, ' ');
  return bySector ? s.substr(0, 2) : s.substr(2, 2);
}

bool inGroupRanges(const RecapTexts& w, const std::string& code2, const DocRanges& r) {
  // A sector or area range applies only when its "to" is given; compared trimmed, with an empty
  // "from" open.
  const std::string sector = trim(groupOf(code2, true)), area = trim(groupOf(code2, false));
  if (!trim(r.sectorTo.text()).empty() && !inRange(w, sector, r.sectorFrom, r.sectorTo, false)) return false;
  if (!trim(r.areaTo.text()).empty() && !inRange(w, area, r.areaFrom, r.areaTo, false)) return false;
  return true;
}

// A page of a group recapitulation: the company, the title with the dates
// and the column heading (UTF-8).
int groupHeader(const DocRanges& r, std::string_view title, const char* columns, int page) {
  // Always returns 8, the row below the heading and its rule.
  con::Console& c = con::console();
  letterhead(page);
  c.say(4, 10, t852(title) + dateText(r.dateFrom.day()) + " - " + dateText(r.dateTo.day()));
  sendControl("USKI");
  c.say(6, 0, t852(columns));
  c.say(7, 0, rule(133));
  return 8;
}

void groupAmounts(int row, int col, const Sums& v) {
  con::Console& c = con::console();
  const Cents net = v.net();
  c.say(row, col, amountText(v.value, "9999999999.99"));
  c.say(row, col + 14, amountText(v.discount, "999999999.99"));
  c.say(row, col + 26, amountText(net, "9999999999.99"));
  c.say(row, col + 40, amountText(v.tax, "9999999.99"));
  c.say(row, col + 51, amountText(net + v.tax, "9999999999.99"));
  c.say(row, col + 65, amountText(v.purchase, "9999999999.99"));
  // The margin percent is net less purchase over purchase, e.g. net 1200 and purchase 1000 print
  // 20.00 %; zero purchase prints 0.
  c.say(row, col + 79,
        pictured(Value::number(money::round2(pctOf(net - v.purchase, v.purchase))), "99,999.99") + " %");
  c.say(row, col + 92, amountText(net - v.purchase, "9999999999.99"));
}

void byPartnerInGroup(const DocumentKind& kind, const DocRanges& r, bool bySector) {
  con::Console& c = con::console();
  const RecapTexts& w = wordsOf(kind);
  // A partner's group comes from SIFRA2 in the partner file as it is now, not from the line.
  std::map<std::string, std::pair<std::string, std::string>> partners;  // code -> group, name
  activePartners(w, r, [&](const RowView& v) {
    const std::string code2 = v.get("SIFRA2").text();
    if (inGroupRanges(w, code2, r)) partners[v.text("SIFRA1")] = {groupOf(code2, bySector), v.get("PODUZECE").text()};
  });
  std::map<std::string, std::map<std::string, Sums>> sums;  // group -> partner
  (void)archiveLines(kind, r, false, false, [&](const RecapLine& l) {
    const auto it = partners.find(l.partner);
    if (it != partners.end()) sums[it->second.first][l.partner].add(valuesOf(w, l, false));
  });
  BookFrame f;
  f.header = [&](int page) {
    return groupHeader(r, w.groupTitles[bySector ? 0 : 1],
                       "                          BRUTO FAKT.     RABAT    NETO FAKT.    IZN.PDV     IZN.S PDV     "
                       "NAB.VRIJ.    % MARŽE      IZNOS MARŽE                ",
                       page);
  };
  f.begin();
  Sums grand;
  // Groups, and partners within them, come out in code order; a group heading past row 55 or a
  // partner row past 58 starts a new page.
  for (const auto& [group, members] : sums) {
    if (f.row > 55) f.newPage();
    c.say(f.row, 0, t852(bySector ? "INDUSTRIJSKI SEKTOR: " : "GEOGRAFSKO PODRUČJE: ") + group);
    ++f.row;
    Sums sum;
    for (const auto& [code, v] : members) {
      if (f.row > 58) f.newPage();
      c.say(f.row, 0, partners[code].second.substr(0, 24));
      groupAmounts(f.row, 25, v);
      ++f.row;
      sum.add(v);
    }
    c.say(f.row, 0, std::string(133, '='));
    c.say(f.row + 1, 0, "UKUPNO: ");
    groupAmounts(f.row + 1, 25, sum);
    f.row += 3;
    grand.add(sum);
  }
  c.say(f.row, 0, std::string(133, '*'));
  c.say(f.row + 1, 0, "SVEUKUPNO: ");
  groupAmounts(f.row + 1, 25, grand);
  sendControl("NORMAL");
}

void byProductInGroup(const DocumentKind& kind, const DocRanges& r, bool bySector) {
  con::Console& c = con::console();
  const RecapTexts& w = wordsOf(kind);
  std::set<std::string> partners;
  activePartners(w, r, [&](const RowView& v) { partners.insert(v.text("SIFRA1")); });
  const std::map<std::string, std::string> cards = activeCards(w, r);
  // A line's group is its partner's second code at posting.
  std::map<std::string, std::map<std::string, Sums>> sums;  // product -> group
  (void)archiveLines(kind, r, false, false, [&](const RecapLine& l) {
    // A line counts only when its product has a card, its partner is still in the partner file,
    // and its posting-time code lies in the sector and area ranges.
    if (!cards.count(l.code) || !partners.count(l.partner) || !inGroupRanges(w, l.partner2, r)) return;
    sums[l.code][groupOf(l.partner2, bySector)].add(valuesOf(w, l, false));
  });
  BookFrame f;
  f.header = [&](int page) {
    return groupHeader(r, w.groupTitles[bySector ? 2 : 3],
                       "                  KOLIČINA   BRUTO FAKT.     RABAT    NETO FAKT.    IZN.PDV     IZN.S PDV     "
                       "NAB.VRIJ.    % MARŽE     IZNOS MARŽE",
                       page);
  };
  f.begin();
  // Quantities in this report go in column 18, between the label and the amounts starting at 30.
  const auto qty = [&](int row, double q) { c.say(row, 18, pictured(Value::number(q), "99999999.99")); };
  Sums grand;
  for (const auto& [code, groups] : sums) {
    if (f.row > 55) f.newPage();
    c.say(f.row, 0, "ARTIKAL: " + code);
    ++f.row;
    Sums sum;
    for (const auto& [group, v] : groups) {
      if (f.row > 58) f.newPage();
      c.say(f.row, 0, t852(bySector ? "IND. SEKTOR " : "GEOGR. PODRUČJE ") + group);
      qty(f.row, v.qty);
      groupAmounts(f.row, 30, v);
      ++f.row;
      sum.add(v);
    }
    c.say(f.row, 0, "UKUPNO:         ");
    qty(f.row, sum.qty);
    groupAmounts(f.row, 30, sum);
    f.row += 2;
    grand.add(sum);
  }
  c.say(f.row, 0, std::string(133, '*'));
  c.say(f.row + 1, 0, "SVEUKUPNO:      ");
  qty(f.row + 1, grand.qty);
  groupAmounts(f.row + 1, 30, grand);
  sendControl("NORMAL");
}

}  // namespace

void writeRecapByDocument(const DocumentKind& kind, const std::vector<RecapLine>& lines, const DocRanges& r) {
  byDocument(kind, lines, r);
}

bool writeRecap(const DocumentKind& kind, RecapBy by, const DocRanges& r) {
  // A kind with no archive, or one whose archive cannot be opened, gives false; the check's table
  // use ends before the reports open the archive again.
  if (kind.archive.empty()) return false;
  {
    core::TableUse a(kind.archive.table());
    if (!a.ok()) return false;
  }
  const RecapTexts& w = wordsOf(kind);
  switch (by) {
    case RecapBy::Summary: {
      std::map<std::string, ProductSums> products;
      (void)archiveLines(kind, r, false, false, [&](const RecapLine& l) {
        // A product's name is that of its first line in record order.
        auto [it, fresh] = products.try_emplace(l.code);
        if (fresh) it->second.name = l.name;
        it->second.sums.add(valuesOf(w, l, false));
      });
      summary(kind, products, r);
      return true;
    }
    case RecapBy::PartnerProduct: byPartnerAndProduct(kind, r); return true;
    case RecapBy::PartnerSector: byPartnerInGroup(kind, r, true); return true;
    case RecapBy::PartnerArea: byPartnerInGroup(kind, r, false); return true;
    case RecapBy::ProductSector: byProductInGroup(kind, r, true); return true;
    case RecapBy::ProductArea: byProductInGroup(kind, r, false); return true;
    case RecapBy::Document:
    case RecapBy::Product: break;
  }
  std::vector<RecapLine> lines;
  // By product every range holds when its "from" is given; an issue slip's
  // product range so by document too.
  const bool products = by == RecapBy::Product, productWhenFrom = products || w.productRangeWhenFrom;
  (void)archiveLines(kind, r, products, productWhenFrom, [&](const RecapLine& l) { lines.push_back(l); });
  if (products) {
    byProduct(kind, std::move(lines), r);
    return true;
  }
  // A document's lines stay together, in record order.
  std::stable_sort(lines.begin(), lines.end(), [&w](const RecapLine& a, const RecapLine& b) {
    // Documents are ordered by date then number, or by number alone when the kind says so.
    if (!w.byNumber && a.date != b.date) return a.date < b.date;
    return a.number < b.number;
  });
  byDocument(kind, lines, r);
  return true;
}

// ----------------------------------------------------------------- the form

namespace {

// A "to" of 0 means no upper bound.
bool numberBoundOk(const Value& from, const Value& to) { return to.num() == 0 || to.num() >= from.num(); }

// A write-off kind: one of "O", "K", "L" or blank (the kind's own check).
bool writeOffKindOk(const DocumentKind& k, const Value& v) {
  if (k.hooks.kindAllowed(v.text())) return true;
  core::ZVUK_UPOZ();
  warehouse::message24(t852("Vrsta mora biti O, K ili L !"), 0);
  return false;
}

}  // namespace

void addKindRange(fm::Form& f, const DocumentKind& k, DocRanges& r, int row, int fromCol, int toCol) {
  // Kinds with their own kind check get single-character kind fields, blank by default, both
  // checked by the hook; the "to" must also not be below the "from".
  if (k.hooks.kindAllowed) {
    r.kindFrom = Value::character(" ");
    r.kindTo = Value::character(" ");
    f.add(row, fromCol, rangeVar("M_VRST_OD", r.kindFrom), "!").valid([&k](const Value& v) {
      return writeOffKindOk(k, v);
    });
    f.add(row, toCol, rangeVar("M_VRST_DO", r.kindTo), "!").valid([&k, &r](const Value& v) {
      return writeOffKindOk(k, v) && boundChecked(textBoundOk(r.kindFrom, v));
    });
    return;
  }
  f.add(row, fromCol, rangeVar("M_VRST_OD", r.kindFrom), "@!");
  f.add(row, toCol, rangeVar("M_VRST_DO", r.kindTo), "@!").valid([&r](const Value& v) {
    return boundChecked(textBoundOk(r.kindFrom, v));
  });
}

bool takenOverChoice(DocRanges& r, bool escLeaves) {
  con::Console& c = con::console();
  core::SM("prr_lst2");
  r.takenOver = Value::character("S");
  fm::Form f(c);
  // Accepts exactly one of S, N or P after trimming.
  f.add(22, 75, rangeVar("M_SNP", r.takenOver), "!").valid([](const Value& v) {
    const std::string t = trim(v.text());
    return t.size() == 1 && std::string("SNP").find(t) != std::string::npos;
  });
  // Esc puts the choice back to S and returns false only when `escLeaves` asks for that.
  if (f.run({"PRE_LST", __LINE__, ""}).exitKey != keys::kEsc) return true;
  r.takenOver = Value::character("S");
  return !escLeaves;
}

bool recapForm(const DocumentKind& k, DocRanges& r) {
  con::Console& c = con::console();
  const std::string code(k.code);
  const BookForms& forms = k.bookForms;
  core::SM(forms.recapScreen);
  if (!forms.recapLabel.empty()) c.say(18, 45, t852(forms.recapLabel), "W+/B");
  RangeKeys rangeKeys;
  fm::Form f(c);
  // Kind range on row 17; the number and date rows follow, then the optional partner row moves the
  // group and product rows down one.
  addKindRange(f, k, r, 17, 51, 59);
  f.add(18, 57, rangeVar("M_RBR_OD", r.numFrom), "99999");
  f.add(18, 67, rangeVar("M_RBR_DO", r.numTo), "99999").valid([&r, &forms](const Value& v) {
    // With recapNumberToZero a "to" of 0 is accepted as open, otherwise it must be at least the
    // "from".
    return boundChecked(forms.recapNumberToZero ? numberBoundOk(r.numFrom, v) : v.num() >= r.numFrom.num());
  });
  f.add(19, 51, rangeVar("M_DAT_OD", r.dateFrom), "@D");
  f.add(19, 64, rangeVar("M_DAT_DO", r.dateTo), "@D").valid([&r](const Value& v) {
    return boundChecked(dateBoundOk(r.dateFrom, v));
  });
  int row = 20;
  if (k.partner) {
    f.add(row, 57, rangeVar("M_SIFS_OD", r.partnerFrom), "@!");
    f.add(row, 70, rangeVar("M_SIFS_DO", r.partnerTo), "@!").valid([&r](const Value& v) {
      return boundChecked(textBoundOk(r.partnerFrom, v));
    });
    ++row;
  }
  f.add(row++, 58, rangeVar("M_GRPR", r.group), "@!");
  f.add(row++, 61, rangeVar("M_SIFP_OD", r.productFrom), "@!");
  f.add(row, 61, rangeVar("M_SIFP_DO", r.productTo), "@!").valid([&r](const Value& v) {
    return boundChecked(textBoundOk(r.productFrom, v));
  });
  // Esc on the range form returns false before the taken-over choice is offered.
  if (f.run({code + "_REK", __LINE__, ""}).exitKey == keys::kEsc) return false;
  if (forms.takenOverChoice) return takenOverChoice(r, false);
  return true;
}

}  // namespace zolt::documents
