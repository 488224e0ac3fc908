// recaps.cpp - the recapitulations of the stock documents' lines: by
// document, by product and the per-product summary over a kind's line
// archive, and the offers' recapitulation over their line tables.
//
// Every line gets the same values: discount = price x quantity x RABAT / 100,
// tax on price x quantity less the discount, value = IZNOS, purchase =
// NABVR x quantity, sales = VELVR x quantity; each to the cent.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/util.h"
#include "zolt/documents/book_ranges.h"
#include "zolt/documents/books.h"
#include "zolt/documents/saving.h"
#include "zolt/partners/documents/book_frame.h"
#include "zolt/partners/documents/print_frame.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace con = platform::console;
namespace dates = platform::dates;
namespace tb = platform::tables;
using core::RowView;
using core::t852;
using core::trim;
using money::Cents;

namespace {

// One archive or offer line as the recapitulations read it, with the document's number, date and
// partner repeated on each line.
struct RecapLine {
  long number = 0;
  platform::DayNumber date = 0;
  std::string kind, partner, partnerName, code, name;
  double qty = 0, price = 0, discPct = 0, vatPct = 0, amount = 0, nabvr = 0, velvr = 0;
};

// Quantity as a plain number; every money column in cents so group and grand totals add without
// rounding drift.
struct Sums {
  double qty = 0;
  Cents discount = 0, tax = 0, value = 0, purchase = 0, sales = 0;
  // Margin is sales value less purchase value, in cents.
  Cents margin() const { return sales - purchase; }
  void add(const Sums& o) {
    qty += o.qty;
    discount += o.discount;
    tax += o.tax;
    value += o.value;
    purchase += o.purchase;
    sales += o.sales;
  }
};

// Turns one line into its sums: qty 3, price 10.00, RABAT 10 and POREZ 25 give gross 30.00,
// discount 3.00 and tax 6.75 on 27.00; value is IZNOS as it stands.
Sums valuesOf(const RecapLine& l) {
  Sums v;
  v.qty = l.qty;
  const Cents gross = money::gross(l.qty, l.price);
  v.discount = money::percentOf(gross, l.discPct);
  v.tax = money::percentOf(gross - v.discount, l.vatPct);
  v.value = money::cents(l.amount);
  v.purchase = money::gross(l.qty, l.nabvr);
  v.sales = money::gross(l.qty, l.velvr);
  return v;
}

std::string marginPct(const Sums& v) {
  // Margin as a percent of purchase value, zero when the purchase value is zero: purchase 200.00
  // and sales 250.00 give 25.00%.
  const double pct = v.purchase == 0 ? 0 : double(v.margin()) / double(v.purchase) * 100;
  return pictured(Value::number(money::round2(pct)), "999.99") + "%";
}
std::string qtyText(double q) { return pictured(Value::number(q), "999999999.99"); }
std::string pctText(double p) { return pictured(Value::number(p), "999.99") + "%"; }

std::string dateText(platform::DayNumber d) { return dates::dtoc(d); }

// A kind's recapitulation words; a kind without its own has the delivery notes'.
const RecapTexts& wordsOf(std::string_view code) {
  // An unknown code or one with empty recap words falls back to "OTP", which must exist.
  const DocumentKind* k = findKind(code);
  return k && !k->recap.empty() ? k->recap : findKind("OTP")->recap;
}

// The line above a document's lines.
std::string groupLine(const RecapTexts& w, const DocumentKind& k, const RecapLine& l) {
  std::string out;
  // The kind word is shown only when the texts define at least the first kind word.
  if (!w.kindWords[0].empty()) {
    // The position of the line's first kind character in headerKinds picks the word; with
    // headerKinds "OKL", kind "K" gives index 1.
    const std::size_t at = l.kind.empty() ? std::string_view::npos : k.headerKinds.find(l.kind[0]);
    // A kind not found, past the list, or with an empty word falls back to the first word.
    const std::string_view word = at < w.kindWords.size() && !w.kindWords[at].empty() ? w.kindWords[at] : w.kindWords[0];
    out = "Vrsta: " + std::string(word) + "  ";
  }
  out += std::string(w.numberLabel) + std::to_string(l.number) + "  Datum: " + dateText(l.date);
  // The partner part is added only for texts that have a partner label.
  if (!w.partnerLabel.empty()) out += std::string(w.partnerLabel) + l.partnerName;
  return out;
}

const char* const kDocHead1 =
    "Šifra/             Količina/   Rabat izn./    Porez izn./      Vrijednost       Nab.vrijed.      Prod.vrijed.      "
    "Marža izn./";
const char* const kDocHead2 =
    "Naziv                Cijena       Rabat%         Porez%                                                               "
    "Marža%";

// The ranges below a title from `row`: kinds; numbers and dates; partners;
// with `products` the product range and the group. The next row.
int rangeRows(const RecapTexts& w, const DocRanges& r, int row, bool products) {
  con::Console& c = con::console();
  c.say(row++, 5, t852(w.kinds) + r.kindFrom.text() + " do: " + r.kindTo.text());
  c.say(row, 5, t852(w.numbers) + trim(pictured(r.numFrom, "99999")) + " do: " + trim(pictured(r.numTo, "99999")));
  c.say(row++, 40, "Od datuma: " + dateText(r.dateFrom.day()) + " do: " + dateText(r.dateTo.day()));
  if (w.partner) c.say(row++, 5, t852("Šif.kupca od: ") + r.partnerFrom.text() + " do: " + r.partnerTo.text());
  if (!products) return row;
  c.say(row++, 5, t852("Šif.proizvoda od: ") + r.productFrom.text() + " do: " + r.productTo.text());
  c.say(row++, 5, "Grupa proizvoda: " + r.group.text());
  return row;
}

// The amounts of a row: discount, tax, value; with `wide` purchase, sales and margin.
void amounts(int row, const Sums& v, bool wide, int first) {
  con::Console& c = con::console();
  c.say(row, first, amountText(v.discount, "999999999.99"));
  c.say(row, first + 13, amountText(v.tax, "999999999.99"));
  c.say(row, first + 26, amountText(v.value, "999999999999999.99"));
  if (!wide) return;
  c.say(row, first + 45, amountText(v.purchase, "9999999999999.99"));
  c.say(row, first + 62, amountText(v.sales, "9999999999999.99"));
  c.say(row, first + 79, amountText(v.margin(), "9999999999999.99"));
}

// Converts first and then cuts to `width` characters, so the limit applies to the converted text.
std::string cut(const std::string& text, std::size_t width) {
  std::string t = t852(text);
  return t.size() > width ? t.substr(0, width) : t;
}

// Groups of consecutive lines of one document, each under its group line.
void byDocument(const std::string& code, const std::vector<RecapLine>& lines, const DocRanges& r) {
  con::Console& c = con::console();
  const RecapTexts& w = wordsOf(code);
  const int width = w.wide ? 133 : 79;
  const std::string head1 = cut(kDocHead1, std::size_t(width)), head2 = cut(kDocHead2, std::size_t(width));
  bool inGroup = false;
  BookFrame f;
  f.last = 58;
  // On pages after the first, the column heading is repeated only while a document's lines are
  // still running, so a group split over pages keeps its heading.
  f.header = [&](int page) {
    sendControl("NORMAL");
    c.say(0, page == 1 ? 27 : 20, t852(w.title) + dateText(dates::today()));
    c.say(1, 65, "Stranica: ");
    c.say(1, 76, pictured(Value::number(page), "999"));
    // The product and group ranges are shown only on page 1.
    int row = rangeRows(w, r, 2, page == 1) + 1;
    if (page > 1 && inGroup) {
      if (w.wide) sendControl("USKI");
      row = std::max(row, 6);
      c.say(row++, 0, head1);
      c.say(row++, 0, head2);
      c.say(row++, 0, std::string(std::size_t(width), '-'));
    }
    return row;
  };
  f.begin();
  Sums grand;
  // `i` is advanced only by the inner loop, which consumes one document's lines per outer pass.
  for (std::size_t i = 0; i < lines.size();) {
    const long number = lines[i].number;
    // Seven rows fit the group line, its four heading rows and one two-row line, so a heading is
    // never left alone at a page end.
    f.room(7);
    sendControl("NORMAL");
    c.say(f.row, 0, t852(groupLine(w, *findKind(code), lines[i])));
    if (w.wide) sendControl("USKI");
    c.say(f.row + 1, 0, std::string(std::size_t(width), '-'));
    c.say(f.row + 2, 0, head1);
    c.say(f.row + 3, 0, head2);
    c.say(f.row + 4, 0, std::string(std::size_t(width), '-'));
    f.row += 5;
    // Set while a group is open so a page break inside it repeats the column heading.
    inGroup = true;
    Sums sum;
    for (; i < lines.size() && lines[i].number == number; ++i) {
      f.room(2);
      const RecapLine& l = lines[i];
      const Sums v = valuesOf(l);
      c.say(f.row, 0, l.code);
      c.say(f.row, 16, qtyText(l.qty));
      amounts(f.row, v, w.wide, 29);
      c.say(f.row + 1, 0, cut(l.name, 15));
      c.say(f.row + 1, 16, pictured(Value::number(l.price), "999999999.99"));
      c.say(f.row + 1, 35, pctText(l.discPct));
      c.say(f.row + 1, 48, pctText(l.vatPct));
      if (w.wide) c.say(f.row + 1, 118, marginPct(v));
      f.row += 2;
      sum.add(v);
    }
    inGroup = false;
    // Three rows for the rule, the group total and a blank row.
    f.room(3);
    c.say(f.row, 0, std::string(std::size_t(width), '-'));
    c.say(f.row + 1, 10, "UKUPNO: ");
    amounts(f.row + 1, sum, w.wide, 29);
    f.row += 3;
    grand.add(sum);
  }
  // Grand total of all groups; with no lines it prints zeros.
  f.room(2);
  c.say(f.row, 0, std::string(std::size_t(width), '*'));
  c.say(f.row + 1, 10, "SVEUKUPNO: ");
  amounts(f.row + 1, grand, w.wide, 29);
  sendControl("NORMAL");
}

// Groups of one product in code order.
void byProduct(const std::string& code, std::vector<RecapLine> lines, const DocRanges& r) {
  con::Console& c = con::console();
  const RecapTexts& w = wordsOf(code);
  const int width = w.wide ? 133 : 79;
  std::stable_sort(lines.begin(), lines.end(), [](const RecapLine& a, const RecapLine& b) { return a.code < b.code; });
  BookFrame f;
  f.last = 58;
  f.header = [&](int page) {
    sendControl("NORMAL");
    c.say(0, 15, t852(w.productTitle) + dateText(dates::today()));
    c.say(1, 65, "Stranica: " + std::to_string(page));
    const int row = rangeRows(w, r, 2, false) + 1;
    if (w.wide) sendControl("USKI");
    return row;
  };
  f.begin();
  Sums grand;
  for (std::size_t i = 0; i < lines.size();) {
    const std::string product = lines[i].code;
    f.room(7);
    // The product name comes from the first line in its group.
    c.say(f.row, 0, t852("Šifra: ") + product + t852(" Naziv pr.: ") + lines[i].name);
    c.say(f.row + 1, 0, rule(width));
    c.say(f.row + 2, 0, t852(w.byProduct1));
    c.say(f.row + 3, 0, t852(w.byProduct2));
    c.say(f.row + 4, 0, rule(width));
    f.row += 5;
    Sums sum;
    for (; i < lines.size() && lines[i].code == product; ++i) {
      f.room(2);
      const RecapLine& l = lines[i];
      const Sums v = valuesOf(l);
      c.say(f.row, 0, std::to_string(l.number));
      c.say(f.row, 9, l.partner);
      c.say(f.row, 18, qtyText(l.qty));
      amounts(f.row, v, w.wide, 31);
      c.say(f.row + 1, 0, dateText(l.date));
      c.say(f.row + 1, 9, l.kind);
      c.say(f.row + 1, 18, pictured(Value::number(l.price), "999999999.99"));
      c.say(f.row + 1, 37, pctText(l.discPct));
      c.say(f.row + 1, 50, pctText(l.vatPct));
      if (w.wide) c.say(f.row + 1, 120, marginPct(v));
      f.row += 2;
      sum.add(v);
    }
    f.room(3);
    c.say(f.row, 0, rule(width));
    c.say(f.row + 1, 0, "UKUPNO: ");
    // Unlike by document, this total also shows the summed quantity.
    c.say(f.row + 1, 18, qtyText(sum.qty));
    amounts(f.row + 1, sum, w.wide, 31);
    f.row += 3;
    grand.add(sum);
  }
  f.room(2);
  c.say(f.row, 0, std::string(std::size_t(width), '*'));
  c.say(f.row + 1, 0, "SVEUKUPNO: ");
  amounts(f.row + 1, grand, w.wide, 31);
  sendControl("NORMAL");
}

const char* const kSumHead1 =
    "Šifra proizv.       Količina        Rabat     Iznos bez         PDV         UKUPNI       Nabavna      Prodajna         "
    "Marža";
const char* const kSumHead2 =
    "Naziv proizv.                          kn         PDV-a          kn          IZNOS    vrijednost    vrijednost            "
    "kn";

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
  // Eight ends remain: quantity then the seven money columns used by summaryRow.
  ends.erase(ends.begin());
  return ends;
}

// code, quantity, discount, value - discount, tax, with tax, purchase, sales
// (value - discount), margin.
void summaryRow(int row, const std::string& code, const Sums& v) {
  // Computed once on first use and then shared by every row.
  static const std::vector<int> ends = summaryColumnEnds();
  con::Console& c = con::console();
  const Cents net = v.value - v.discount;
  const Cents cells[] = {v.discount, net, v.tax, net + v.tax, v.purchase, net, net - v.purchase};
  c.say(row, 0, code);
  // Figures are right-aligned to the column ends: the quantity picture is 10 wide and each amount
  // 11, so they end where the heading text ends.
  c.say(row, ends[0] - 10, pictured(Value::number(v.qty), "999,999.99"));
  for (std::size_t i = 0; i < 7; ++i) c.say(row, ends[i + 1] - 11, amountText(cells[i], "99999999.99"));
}

// One product's summary: its name and sums.
struct ProductSums {
  std::string name;
  Sums sums;
};

// The summary's value is price x quantity: its columns are the amount
// without VAT (less the discount) and with it, where the archive's IZNOS
// already holds both.
void addToSummary(std::map<std::string, ProductSums>& products, const RecapLine& l) {
  // The value is replaced by price times quantity, so net = value less discount is the amount
  // without VAT.
  Sums v = valuesOf(l);
  v.value = money::gross(l.qty, l.price);
  // The name is taken from the product's first line; later lines only add to its sums.
  auto [it, fresh] = products.try_emplace(l.code);
  if (fresh) it->second.name = l.name;
  it->second.sums.add(v);
}

void summary(const std::string& code, const std::map<std::string, ProductSums>& products, const DocRanges& r) {
  con::Console& c = con::console();
  const RecapTexts& w = wordsOf(code);
  BookFrame f;
  f.last = 58;
  f.header = [&](int page) {
    sendControl("NORMAL");
    c.say(0, 1, t852(w.productTitle) + dateText(dates::today()));
    c.say(0, 65, "Stranica: " + std::to_string(page));
    int row = rangeRows(w, r, 1, true);
    sendControl("USKI");
    c.say(row++, 0, t852(kSumHead1));
    c.say(row++, 0, t852(kSumHead2));
    c.say(row++, 0, rule(133));
    return row;
  };
  f.begin();
  Sums grand;
  // The map keeps products in code order, and that is the printed order.
  for (const auto& [product, p] : products) {
    f.room(3);
    summaryRow(f.row, product, p.sums);
    c.say(f.row + 1, 0, t852(p.name));
    c.say(f.row + 2, 0, rule(133));
    f.row += 3;
    grand.add(p.sums);
  }
  f.room(2);
  c.say(f.row, 0, std::string(133, '*'));
  summaryRow(f.row + 1, "SVEUKUPNO: ", grand);
  sendControl("NORMAL");
}

// The archive's lines in the ranges, in record order. By product every
// range holds when its "from" is given, otherwise when its "to" is; the
// product range by `productWhenFrom`.
bool archiveLines(const DocumentKind& kind, const DocRanges& r, bool whenFrom, bool productWhenFrom,
                  const std::function<void(const RecapLine&)>& each) {
  // Each field index is looked up once; NABVR and VELVR may be absent, shown by a negative index,
  // and then read as zero.
  core::TableUse a(kind.archive.table());
  if (!a.ok()) return false;
  tb::WorkArea& w = *a;
  const auto at = [&](std::string_view name) { return w.fieldIndex(name); };
  const int fNum = at(kind.archiveNumberField), fDate = at(kind.archiveDateField), fKind = at("VRSTA"),
            fPartner = at("SIF_STR"), fPartnerName = at("NAZ_STR"), fCode = at("SIF_PRO1"), fName = at("NAZIV1"),
            fGroup = at("GRPR"), fQty = at("KOLICINA"), fPrice = at("CIJENA"), fDisc = at("RABAT"),
            fVat = at("POREZ"), fAmount = at("IZNOS"), fNab = at("NABVR"), fVel = at("VELVR");
  const long numFrom = long(r.numFrom.num()), numTo = long(r.numTo.num());
  const platform::DayNumber dateFrom = r.dateFrom.day(), dateTo = r.dateTo.day();
  const std::string kindFrom = r.kindFrom.text(), kindTo = r.kindTo.text(), partnerFrom = r.partnerFrom.text(),
                    partnerTo = r.partnerTo.text(), productFrom = r.productFrom.text(),
                    productTo = r.productTo.text(), group = trim(r.group.text());
  RecapLine l;
  // Filters run in the order number, dates, kind, partner, group and product, and a line leaves at
  // the first one it fails; `l` is reused, so `each` must copy what it keeps.
  return core::forEachLive(w, [&](const RowView& row) {
    l.number = long(row.num(fNum));
    if (l.number < numFrom || l.number > numTo) return true;
    l.date = row.day(fDate);
    // A zero date bound leaves that side open.
    if ((dateFrom && l.date < dateFrom) || (dateTo && l.date > dateTo)) return true;
    l.kind = row.text(fKind);
    if (!inTextRange(l.kind, kindFrom, kindTo, whenFrom)) return true;
    l.partner = row.text(fPartner);
    // The partner range applies only to kinds with a partner.
    if (kind.partner && !inTextRange(l.partner, partnerFrom, partnerTo, whenFrom)) return true;
    // An empty group text means no group filter.
    if (!group.empty() && row.text(fGroup) != group) return true;
    l.code = row.text(fCode);
    if (!inTextRange(l.code, productFrom, productTo, productWhenFrom)) return true;
    l.partnerName = row.text(fPartnerName);
    l.name = row.text(fName);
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

}  // namespace

bool writeRecap(const DocumentKind& kind, RecapBy by, const DocRanges& r) {
  // A kind without a line archive cannot be recapitulated.
  if (kind.archive.empty()) return false;
  const std::string code(kind.code);
  if (by == RecapBy::Summary) {
    std::map<std::string, ProductSums> products;
    // The summary reads every range with `whenFrom` false, the product range too.
    if (!archiveLines(kind, r, false, false, [&](const RecapLine& l) { addToSummary(products, l); })) return false;
    summary(code, products, r);
    return true;
  }
  std::vector<RecapLine> lines;
  // An issue slip's product range holds when its "from" is given, in both.
  const bool products = by == RecapBy::Product, productWhenFrom = products || kind.recap.productRangeWhenFrom;
  // Ranges hold by their "from" only for the product recap; the product range also for kinds whose
  // recap asks for it.
  if (!archiveLines(kind, r, products, productWhenFrom, [&](const RecapLine& l) { lines.push_back(l); })) return false;
  if (by == RecapBy::Product) {
    byProduct(code, std::move(lines), r);
    return true;
  }
  // The archive's date order; a document's lines stay together.
  std::stable_sort(lines.begin(), lines.end(), [](const RecapLine& a, const RecapLine& b) {
    // The stable sort keeps each document's lines in record order within the same date and number.
    return a.date != b.date ? a.date < b.date : a.number < b.number;
  });
  byDocument(code, lines, r);
  return true;
}

namespace {

// The card groups (GR_PR) of a warehouse's stock cards, read once per warehouse.
class CardGroups {
 public:
  std::string of(const std::string& warehouseName, const std::string& code) {
    auto it = groups_.find(warehouseName);
    if (it == groups_.end()) it = groups_.emplace(warehouseName, read(warehouseName)).first;
    const auto g = it->second.find(code);
    return g == it->second.end() ? std::string() : g->second;
  }

 private:
  static std::map<std::string, std::string> read(const std::string& warehouseName) {
    std::map<std::string, std::string> out;
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(warehouseName);
    // An unknown warehouse or cards that cannot be opened give an empty map, which is cached too,
    // so every line of that warehouse fails a non-empty group filter.
    if (!w) return out;
    core::TableUse cards(core::CompanyTable{w->table(), {}});
    if (!cards.ok()) return out;
    core::forEachLive(*cards, [&](const RowView& row) {
      // For duplicate product codes the first live card's group is kept.
      out.emplace(row.text("SIF_PRO1"), row.text("GR_PR"));
      return true;
    });
    return out;
  }
  std::map<std::string, std::map<std::string, std::string>> groups_;
};

}  // namespace

bool writeOfferRecap(const DocRanges& r) {
  const DocumentKind& kind = *findKind("PRE");
  // The header fields kept for each chosen offer, copied onto each of its lines.
  struct Doc {
    long number;
    platform::DayNumber date;
    std::string partnerName;
  };
  std::vector<Doc> docs;
  {
    // Shared, in number order from memory: no other station is kept out.
    core::TableUse headers(kind.header.table());
    if (!headers.ok()) return false;
    const long numFrom = long(r.numFrom.num()), numTo = long(r.numTo.num());
    const std::string taken = core::upper(trim(r.takenOver.text()));
    core::forEachLive(*headers, [&](const RowView& row) {
      const long n = long(row.num("BR_PRE"));
      const platform::DayNumber d = row.day("DAT_PRE");
      // A zero upper date leaves the range open; the lower date is compared without that check.
      if (n < numFrom || n > numTo || d < r.dateFrom.day() || (r.dateTo.day() && d > r.dateTo.day())) return true;
      if (!inTextRange(row.text("VRSTA"), r.kindFrom.text(), r.kindTo.text())) return true;
      if (!inTextRange(row.text("SIF_STR"), r.partnerFrom.text(), r.partnerTo.text())) return true;
      // Taken-over "N" keeps only offers not taken over, "P" only those taken over, and any other
      // text keeps all.
      if (taken == "N" && row.flag("PREU")) return true;
      if (taken == "P" && !row.flag("PREU")) return true;
      docs.push_back({n, d, row.text("NAZ_STR")});
      return true;
    });
  }
  // Offers are listed in number order, one group each, since byDocument expects each document's
  // lines together.
  std::stable_sort(docs.begin(), docs.end(), [](const Doc& a, const Doc& b) { return a.number < b.number; });
  const std::string group = trim(r.group.text());
  CardGroups groups;
  std::vector<RecapLine> lines;
  for (const Doc& d : docs) {
    const std::string table = documentLineTable(kind, d.number);
    // Each offer has its own line table under the DBFVAR directory; an offer whose file is missing
    // is skipped.
    const std::string path = platform::os::mapPathForOpen(core::joinWin(core::varText("DBFVAR"), table) + ".dbf");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    core::TableUse lt(core::CompanyTable{table, {}});
    if (!lt.ok()) continue;  // held by another station: the document is left out
    core::forEachLive(*lt, [&](const RowView& row) {
      RecapLine l;
      l.number = d.number;
      l.date = d.date;
      l.partnerName = d.partnerName;
      l.code = row.text("SIF_PRO1");
      if (!inTextRange(l.code, r.productFrom.text(), r.productTo.text())) return true;
      // The group filter looks up the line's product in the stock cards of the warehouse named in
      // its SKLAD field.
      if (!group.empty() && groups.of(row.text("SKLAD"), l.code) != group) return true;
      l.name = row.text("NAZIV1");
      l.qty = row.num("KOLICINA");
      l.price = row.num("CIJENA");
      l.discPct = row.num("RABAT");
      l.vatPct = row.num("POREZ");
      l.amount = row.num("IZNOS");
      l.nabvr = row.num("NABVR");
      l.velvr = row.num("VELVR");
      lines.push_back(std::move(l));
      return true;
    });
  }
  // Printed with the "PRE" recap words.
  byDocument("PRE", lines, r);
  return true;
}

}  // namespace zolt::documents
