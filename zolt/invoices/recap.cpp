// recap.cpp - recapitulations of the invoice line archive.
#include "zolt/invoices/recap.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/partners/common.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

namespace keys = con::keys;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;

RecapRanges defaultRecapRanges() {
  RecapRanges r;
  r.dateFrom = yearStart();
  r.dateTo = Value::date(dates::today());
  return r;
}

namespace {

struct ArchRow {
  int number;
  DayNumber date;
  std::string kind, cust, cust2, custName, code, name, group;
  double qty, price, discPct, vatPct, amount, nabvr, velvr;
};

bool inText(const std::string& v, const Value& from, const Value& to) {
  const std::string f = trim(from.text()), t = trim(to.text());
  return (f.empty() || v >= f) && (t.empty() || v <= t);
}

// Every live archive row in the ranges, in record order. `each` is handed one
// row object filled anew for each row (field numbers looked up once), so a
// summary over the whole archive keeps nothing per row.
void forEachArchRow(const RecapRanges& r, const std::function<void(const ArchRow&)>& each) {
  TableUse a(archiveTable());
  if (!a.ok()) return;
  tb::WorkArea& w = *a;
  const std::string group = trim(r.group.text());
  const auto at = [&](const char* name) { return w.fieldIndex(name); };
  const int fNum = at("BR_FAK"), fDate = at("DAT_FAK"), fKind = at("VRSTA"), fCust = at("SIF_STR"),
            fCust2 = at("SIF_STR2"), fCustName = at("NAZ_STR"), fCode = at("SIF_PRO1"), fName = at("NAZIV1"),
            fGroup = at("GRPR"), fQty = at("KOLICINA"), fPrice = at("CIJENA"), fDisc = at("RABAT"),
            fVat = at("POREZ"), fAmount = at("IZNOS"), fNab = at("NABVR"), fVel = at("VELVR");
  ArchRow x{};
  core::forEachLive(w, [&](const RowView& row) {
    const auto get = [&](int f) { return row.get(f); };
    x.number = int(get(fNum).num());
    if (x.number < int(r.numFrom.num()) || x.number > int(r.numTo.num())) return true;
    x.date = get(fDate).day();
    if ((r.dateFrom.day() && x.date < r.dateFrom.day()) || (r.dateTo.day() && x.date > r.dateTo.day())) return true;
    x.kind = trim(get(fKind).text());
    if (!inText(x.kind, r.kindFrom, r.kindTo)) return true;
    x.cust = trim(get(fCust).text());
    if (!inText(x.cust, r.custFrom, r.custTo)) return true;
    x.group = trim(get(fGroup).text());
    if (!group.empty() && x.group.compare(0, group.size(), group) != 0) return true;
    x.code = trim(get(fCode).text());
    if (!inText(x.code, r.prodFrom, r.prodTo)) return true;
    x.cust2 = get(fCust2).text();
    x.custName = get(fCustName).text();
    x.name = get(fName).text();
    x.qty = get(fQty).num();
    x.price = get(fPrice).num();
    x.discPct = get(fDisc).num();
    x.vatPct = get(fVat).num();
    x.amount = get(fAmount).num();
    x.nabvr = get(fNab).num();
    x.velvr = get(fVel).num();
    each(x);
    return true;
  });
}

std::vector<ArchRow> archiveRows(const RecapRanges& r) {
  std::vector<ArchRow> out;
  forEachArchRow(r, [&](const ArchRow& x) { out.push_back(x); });
  return out;
}

// A row's values, each rounded to the cent as printed.
RecapValues valuesOf(const ArchRow& x, bool fromAmount) {
  RecapValues v;
  v.qty = x.qty;
  v.value = round2(fromAmount ? x.amount : x.price * x.qty);
  v.discount = round2(v.value * x.discPct / 100);
  v.vat = round2((v.value - v.discount) * x.vatPct / 100);
  v.purchase = round2(x.nabvr * x.qty);
  v.selling = round2(x.velvr * x.qty);
  return v;
}

void add(RecapValues& t, const RecapValues& v) {
  t.qty += v.qty;
  t.value += v.value;
  t.discount += v.discount;
  t.vat += v.vat;
  t.purchase += v.purchase;
  t.selling += v.selling;
}

double marginPct(const RecapValues& v) { return v.purchase == 0 ? 0 : v.margin() / v.purchase * 100; }

con::Console& out() { return con::console(); }

// The ranges below a title (rows `row` .. `row` + 2, or + 4 with products).
int printRanges(const RecapRanges& r, int row, bool products) {
  con::Console& c = out();
  c.say(row, 5, "Vrsta faktura od: " + r.kindFrom.text() + " do: " + r.kindTo.text());
  c.say(row + 1, 5, "Od br. fakture od: " + pic(r.numFrom, "99999") + " do: " + pic(r.numTo, "99999"));
  c.say(row + 1, 40, "Od datuma: " + dates::dtoc(r.dateFrom.day()) + " do: " + dates::dtoc(r.dateTo.day()));
  c.say(row + 2, 5, t852("Šif.kupca od: ") + r.custFrom.text() + " do: " + r.custTo.text());
  if (!products) return row + 3;
  c.say(row + 3, 5, t852("Šif.proizvoda od: ") + r.prodFrom.text() + " do: " + r.prodTo.text());
  c.say(row + 4, 5, "Grupa proizvoda: " + r.group.text());
  return row + 5;
}

// ----------------------------------------------------------------- by invoice

const char* const kInvHead1 =
    "Šifra/             Količina/   Rabat izn./    Porez izn./      Vrijednost       Nab.vrijed.      Prod.vrijed.      Marža izn./";
const char* const kInvHead2 =
    "Naziv                Cijena       Rabat%         Porez%                                                               Marža%";

void amounts6(int row, const RecapValues& v, int dCol, int vCol, int valCol, int pCol, int sCol, int mCol) {
  con::Console& c = out();
  c.say(row, dCol, money(v.discount, "999999999.99"));
  c.say(row, vCol, money(v.vat, "999999999.99"));
  c.say(row, valCol, money(v.value, "999999999999999.99"));
  c.say(row, pCol, money(v.purchase, "9999999999999.99"));
  c.say(row, sCol, money(v.selling, "9999999999999.99"));
  c.say(row, mCol, money(v.selling - v.purchase, "9999999999999.99"));
}

}  // namespace

void writeRecapByInvoice(const RecapRanges& r) {
  con::Console& c = out();
  std::vector<ArchRow> rows = archiveRows(r);
  std::stable_sort(rows.begin(), rows.end(), [](const ArchRow& a, const ArchRow& b) { return a.number < b.number; });
  int page = 1, row;
  auto columns = [&](int at) {
    control("USKI");
    c.say(at, 0, rule(133));
    c.say(at + 1, 0, t852(kInvHead1));
    c.say(at + 2, 0, t852(kInvHead2));
    c.say(at + 3, 0, rule(133));
    return at + 4;
  };
  companyHead();
  c.say(4, 27, "Rekapitulacija faktura, " + dates::dtoc(dates::today()));
  c.say(5, 65, "Stranica: ");
  c.say(5, 76, std::to_string(page));
  row = printRanges(r, 6, true);
  auto breakPage = [&](bool withColumns) {
    if (row <= 56) return;
    c.eject();
    ++page;
    control("NORMAL");
    c.say(0, 20, "Rekapitulacija faktura, " + dates::dtoc(dates::today()));
    c.say(1, 65, "Stranica: " + std::to_string(page));
    row = printRanges(r, 2, false);
    row = std::max(row, 6);
    if (withColumns) row = columns(row);
  };
  RecapValues grand;
  for (std::size_t i = 0; i < rows.size();) {
    const int number = rows[i].number;
    breakPage(false);
    ++row;
    control("NORMAL");
    c.say(row, 0, "Br.fakture: " + std::to_string(number) + "  Datum: " + dates::dtoc(rows[i].date) + "  Kupac: " +
                      rows[i].custName);
    row = columns(row + 1);
    RecapValues sum;
    for (; i < rows.size() && rows[i].number == number; ++i) {
      breakPage(true);
      const ArchRow& x = rows[i];
      const RecapValues v = valuesOf(x, true);
      c.say(row, 0, x.code);
      c.say(row, 16, pic(Value::number(x.qty), "999999999.99"));
      amounts6(row, v, 29, 42, 55, 74, 91, 108);
      c.say(row + 1, 0, x.name.substr(0, 15));
      c.say(row + 1, 16, pic(Value::number(x.price), "999999999.99"));
      c.say(row + 1, 35, pic(Value::number(x.discPct), "999.99") + "%");
      c.say(row + 1, 48, pic(Value::number(x.vatPct), "999.99") + "%");
      c.say(row + 1, 118, money(marginPct(v), "999.99") + "%");
      row += 2;
      add(sum, v);
    }
    breakPage(true);
    c.say(row, 0, rule(133));
    c.say(row + 1, 10, "UKUPNO: ");
    amounts6(row + 1, sum, 29, 42, 55, 74, 91, 108);
    row += 2;
    add(grand, sum);
  }
  breakPage(false);
  c.say(row, 0, std::string(133, '*'));
  c.say(row + 1, 4, "SVEUKUPNO: ");
  amounts6(row + 1, grand, 29, 42, 55, 74, 91, 108);
  control("NORMAL");
}

// ----------------------------------------------------------------- by product

void writeRecapByProduct(const RecapRanges& r) {
  con::Console& c = out();
  std::vector<ArchRow> rows = archiveRows(r);
  std::stable_sort(rows.begin(), rows.end(), [](const ArchRow& a, const ArchRow& b) { return a.code < b.code; });
  int page = 0, row = 0;
  auto head = [&] {
    if (page > 0) c.eject();
    ++page;
    control("NORMAL");
    c.say(0, 15, "Rekapitulacija faktura prema proizvodima, " + dates::dtoc(dates::today()));
    c.say(1, 65, "Stranica: " + std::to_string(page));
    row = printRanges(r, 2, false) + 1;
    control("USKI");
  };
  head();
  RecapValues grand;
  for (std::size_t i = 0; i < rows.size();) {
    const std::string code = rows[i].code;
    if (row > 54) head();
    c.say(row, 0, t852("Šifra: ") + code + t852(" Naziv pr.: ") + rows[i].name);
    c.say(row + 1, 0, rule(133));
    c.say(row + 2, 0, t852("Br.fak./  Šif.kup./   Količina/   Rabat izn./    Porez izn./      Vrijednost       Nab.vrijed.      "
                           "Prod.vrijed.      Marža izn./"));
    c.say(row + 3, 0, t852("Datum     Vrsta fak.    Cijena       Rabat%         Porez%                                        "
                           "                       Marža%"));
    c.say(row + 4, 0, rule(133));
    row += 5;
    RecapValues sum;
    for (; i < rows.size() && rows[i].code == code; ++i) {
      if (row > 58) head();
      const ArchRow& x = rows[i];
      const RecapValues v = valuesOf(x, false);
      c.say(row, 0, std::to_string(x.number));
      c.say(row, 9, x.cust);
      c.say(row, 18, pic(Value::number(x.qty), "999999999.99"));
      amounts6(row, v, 31, 44, 57, 76, 93, 111);
      c.say(row + 1, 0, dates::dtoc(x.date));
      c.say(row + 1, 9, x.kind);
      c.say(row + 1, 18, pic(Value::number(x.price), "999999999.99"));
      c.say(row + 1, 37, pic(Value::number(x.discPct), "999.99") + "%");
      c.say(row + 1, 50, pic(Value::number(x.vatPct), "999.99") + "%");
      c.say(row + 1, 120, money(marginPct(v), "999.99") + "%");
      row += 2;
      add(sum, v);
    }
    if (row > 58) head();
    c.say(row, 0, rule(133));
    c.say(row + 1, 0, "UKUPNO: ");
    c.say(row + 1, 18, pic(Value::number(sum.qty), "999999999.99"));
    amounts6(row + 1, sum, 31, 44, 57, 76, 93, 111);
    row += 3;
    add(grand, sum);
  }
  if (row > 58) head();
  c.say(row, 0, std::string(133, '*'));
  c.say(row + 1, 0, "SVEUKUPNO: ");
  amounts6(row + 1, grand, 31, 44, 57, 76, 93, 111);
  control("NORMAL");
}

// ----------------------------------------------------------------- product rows

namespace {

const char* const kProdHead1 =
    "Šifra proizv.       Količina        Rabat     Iznos bez         PDV         UKUPNI       Nabavna      Prodajna         Marža";
const char* const kProdHead2 =
    "Naziv proizv.                          kn         PDV-a          kn   IZNOS RAČUNA    vrijednost    vrijednost            kn";

// Right edges of the columns of kProdHead1 (headings are parted by two or
// more blanks), without the first ("Šifra proizv.").
std::vector<int> productColumnEnds() {
  const std::string h = t852(kProdHead1);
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

// code, quantity, discount, value - discount, VAT, with VAT, purchase,
// selling (value - discount), margin; the name on the next row.
void productRow(int row, const std::string& code, const std::string& name, const RecapValues& v, bool withName) {
  static const std::vector<int> ends = productColumnEnds();
  con::Console& c = out();
  const double net = v.value - v.discount;
  const double amounts[] = {v.discount, net, v.vat, net + v.vat, v.purchase, net, net - v.purchase};
  c.say(row, 0, code);
  c.say(row, ends[0] - 10, pic(Value::number(v.qty), "999,999.99"));
  // The narrowest gap between two headings is 12 columns: 11-wide amounts
  // keep a blank between neighbours.
  for (int i = 0; i < 7; ++i) c.say(row, ends[std::size_t(i) + 1] - 11, money(amounts[i], "99999999.99"));
  if (withName) c.say(row + 1, 0, name);
}

void productHeads(int row) {
  con::Console& c = out();
  control("USKI");
  c.say(row, 0, t852(kProdHead1));
  c.say(row + 1, 0, t852(kProdHead2));
  c.say(row + 2, 0, rule(133));
}

}  // namespace

void writeProductSummary(const RecapRanges& r) {
  con::Console& c = out();
  std::vector<ArchRow> rows = archiveRows(r);
  std::stable_sort(rows.begin(), rows.end(), [](const ArchRow& a, const ArchRow& b) { return a.code < b.code; });
  int page = 0, row = 0;
  auto head = [&] {
    if (page > 0) c.eject();
    ++page;
    control("NORMAL");
    c.say(0, 1, t852("Rekapitulacija faktura prema proizvodima, ") + dates::dtoc(dates::today()));
    c.say(0, 65, "Stranica: " + std::to_string(page));
    row = printRanges(r, 1, true);
    productHeads(row);
    row += 3;
  };
  head();
  RecapValues grand;
  for (std::size_t i = 0; i < rows.size();) {
    const std::string code = rows[i].code, name = rows[i].name;
    RecapValues sum;
    for (; i < rows.size() && rows[i].code == code; ++i) add(sum, valuesOf(rows[i], false));
    if (row > 58) head();
    productRow(row, code, name, sum, true);
    c.say(row + 2, 0, rule(133));
    row += 3;
    add(grand, sum);
  }
  if (row > 58) head();
  c.say(row, 0, std::string(133, '*'));
  productRow(row + 1, "SVEUKUPNO: ", "", grand, false);
  control("NORMAL");
}

// ----------------------------------------------------------------- by customer

void writeRecapByCustomer(const RecapRanges& r) {
  con::Console& c = out();
  // The active warehouse's cards and the active partner file, in code order;
  // the archive is summed once per customer and product.
  std::map<std::string, std::string> cards, customers;
  if (std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
      w) {
    TableUse ct(cardTable(*w));
    if (ct.ok()) core::forEachLive(*ct, [&](const RowView& v) {
      const std::string code = v.text("SIF_PRO1");
      if (inText(code, r.prodFrom, r.prodTo)) cards[code] = v.get("NAZIV1").text();
      return true;
    });
  }
  if (TableUse pt(activePartnerTable()); pt.ok()) {
    core::forEachLive(*pt, [&](const RowView& v) {
      const std::string code = v.text("SIFRA1");
      if (inText(code, r.custFrom, r.custTo)) customers[code] = v.get("PODUZECE").text();
      return true;
    });
  }
  std::map<std::string, std::map<std::string, RecapValues>> sums;
  forEachArchRow(r, [&](const ArchRow& x) {
    if (cards.count(x.code) && customers.count(x.cust)) add(sums[x.cust][x.code], valuesOf(x, false));
  });
  int page = 0, row = 0;
  auto head = [&] {
    if (page > 0) c.eject();
    ++page;
    control("NORMAL");
    c.say(0, 1, t852("Rekapitulacija faktura prema kupcima i proizvodima, ") + dates::dtoc(dates::today()));
    c.say(0, 65, "Stranica: " + std::to_string(page));
    row = printRanges(r, 1, true) + 1;
    control("USKI");
  };
  head();
  RecapValues grand;
  for (const auto& [cust, products] : sums) {
    if (row > 49) head();
    control("NORMAL");
    c.say(row, 0, t852("Šifra i naziv kupca: ") + cust + " " + customers[cust]);
    productHeads(row + 1);
    row += 4;
    RecapValues sum;
    for (const auto& [code, v] : products) {
      if (row > 53) {
        head();
        productHeads(row);
        row += 3;
      }
      productRow(row, code, cards[code], v, true);
      row += 2;
      add(sum, v);
    }
    c.say(row, 0, std::string(133, '='));
    productRow(row + 1, "UKUPNO ZA KUPCA: ", "", sum, false);
    row += 3;
    add(grand, sum);
  }
  c.say(row, 0, std::string(133, '*'));
  productRow(row + 1, "SVEUKUPNO: ", "", grand, false);
  control("NORMAL");
}

// ----------------------------------------------------------------- groups

namespace {

std::string groupOf(const std::string& code2, bool bySector) {
  std::string s = code2;
  s.resize(4, ' ');
  return bySector ? s.substr(0, 2) : s.substr(2, 2);
}

bool inGroupRanges(const std::string& code2, const RecapRanges& r) {
  const std::string sector = groupOf(code2, true), area2 = groupOf(code2, false);
  if (!trim(r.sectorTo.text()).empty() && !inText(trim(sector), r.sectorFrom, r.sectorTo)) return false;
  if (!trim(r.areaTo.text()).empty() && !inText(trim(area2), r.areaFrom, r.areaTo)) return false;
  return true;
}

// A page of a group recapitulation: the company, the title with the dates
// and the column heading (UTF-8 texts).
void groupHead(int& page, const RecapRanges& r, const char* title, const char* columns) {
  con::Console& c = out();
  if (page > 0) c.eject();
  ++page;
  companyHead(page, 0);
  c.say(4, 10, t852(title) + dates::dtoc(r.dateFrom.day()) + " - " + dates::dtoc(r.dateTo.day()));
  control("USKI");
  c.say(6, 0, t852(columns));
  c.say(7, 0, rule(133));
}

void groupAmounts(int row, int col, const RecapValues& v) {
  con::Console& c = out();
  const double net = v.value - v.discount;
  c.say(row, col, money(v.value, "9999999999.99"));
  c.say(row, col + 14, money(v.discount, "999999999.99"));
  c.say(row, col + 26, money(net, "9999999999.99"));
  c.say(row, col + 40, money(v.vat, "9999999.99"));
  c.say(row, col + 51, money(net + v.vat, "9999999999.99"));
  c.say(row, col + 65, money(v.purchase, "9999999999.99"));
  c.say(row, col + 79, money(v.purchase == 0 ? 0 : (net - v.purchase) / v.purchase * 100, "99,999.99") + " %");
  c.say(row, col + 92, money(net - v.purchase, "9999999999.99"));
}

}  // namespace

void writeGroupByCustomer(const RecapRanges& r, bool bySector) {
  con::Console& c = out();
  // Partners of the ranges with their group and name.
  std::map<std::string, std::pair<std::string, std::string>> partners;  // code -> group, name
  if (TableUse pt(activePartnerTable()); pt.ok()) {
    core::forEachLive(*pt, [&](const RowView& v) {
      const std::string code = v.text("SIFRA1"), code2 = v.get("SIFRA2").text();
      if (inText(code, r.custFrom, r.custTo) && inGroupRanges(code2, r))
        partners[code] = {groupOf(code2, bySector), v.get("PODUZECE").text()};
      return true;
    });
  }
  std::map<std::string, std::map<std::string, RecapValues>> sums;  // group -> customer
  for (const ArchRow& x : archiveRows(r)) {
    auto it = partners.find(x.cust);
    if (it == partners.end()) continue;
    add(sums[it->second.first][x.cust], valuesOf(x, false));
  }
  int page = 0, row = 0;
  auto head = [&] {
    groupHead(page, r,
              bySector ? "Rekapitulacija faktura prema kupcima i ind. sektoru  "
                       : "Rekapitulacija faktura prema kupcima i geogr. području  ",
              "                          BRUTO FAKT.     RABAT    NETO FAKT.    IZN.PDV     IZN.S PDV     NAB.VRIJ.    "
              "% MARŽE      IZNOS MARŽE                ");
    row = 8;
  };
  head();
  RecapValues grand;
  for (const auto& [group, custs] : sums) {
    if (row > 55) head();
    c.say(row, 0, t852(bySector ? "INDUSTRIJSKI SEKTOR: " : "GEOGRAFSKO PODRUČJE: ") + group);
    ++row;
    RecapValues sum;
    for (const auto& [code, v] : custs) {
      if (row > 58) head();
      c.say(row, 0, partners[code].second.substr(0, 24));
      groupAmounts(row, 25, v);
      ++row;
      add(sum, v);
    }
    c.say(row, 0, std::string(133, '='));
    c.say(row + 1, 0, "UKUPNO: ");
    groupAmounts(row + 1, 25, sum);
    row += 3;
    add(grand, sum);
  }
  c.say(row, 0, std::string(133, '*'));
  c.say(row + 1, 0, "SVEUKUPNO: ");
  groupAmounts(row + 1, 25, grand);
  control("NORMAL");
}

void writeGroupByProduct(const RecapRanges& r, bool bySector) {
  con::Console& c = out();
  std::map<std::string, std::string> partners;  // code -> second code
  if (TableUse pt(activePartnerTable()); pt.ok()) {
    core::forEachLive(*pt, [&](const RowView& v) {
      const std::string code = v.text("SIFRA1");
      if (inText(code, r.custFrom, r.custTo)) partners[code] = v.get("SIFRA2").text();
      return true;
    });
  }
  std::set<std::string> cards;
  if (std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
      w) {
    TableUse ct(cardTable(*w));
    if (ct.ok()) core::forEachLive(*ct, [&](const RowView& v) {
      if (inText(v.text("SIF_PRO1"), r.prodFrom, r.prodTo)) cards.insert(v.text("SIF_PRO1"));
      return true;
    });
  }
  // The group of a row is taken from the partner's second code at posting.
  std::map<std::string, std::map<std::string, RecapValues>> sums;  // product -> group
  for (const ArchRow& x : archiveRows(r)) {
    if (!cards.count(x.code) || !partners.count(x.cust) || !inGroupRanges(x.cust2, r)) continue;
    add(sums[x.code][groupOf(x.cust2, bySector)], valuesOf(x, false));
  }
  int page = 0, row = 0;
  auto head = [&] {
    groupHead(page, r,
              bySector ? "Rekapit. faktura prema artiklima i ind. sektoru  "
                       : "Rekapit. faktura prema artiklima i geogr. području  ",
              "                  KOLIČINA   BRUTO FAKT.     RABAT    NETO FAKT.    IZN.PDV     IZN.S PDV     NAB.VRIJ.  "
              "  % MARŽE     IZNOS MARŽE");
    row = 8;
  };
  head();
  RecapValues grand;
  for (const auto& [code, groups] : sums) {
    if (row > 55) head();
    c.say(row, 0, "ARTIKAL: " + code);
    ++row;
    RecapValues sum;
    for (const auto& [group, v] : groups) {
      if (row > 58) head();
      c.say(row, 0, t852(bySector ? "IND. SEKTOR " : "GEOGR. PODRUČJE ") + group);
      c.say(row, 18, pic(Value::number(v.qty), "99999999.99"));
      groupAmounts(row, 30, v);
      ++row;
      add(sum, v);
    }
    c.say(row, 0, "UKUPNO:         ");
    c.say(row, 18, pic(Value::number(sum.qty), "99999999.99"));
    groupAmounts(row, 30, sum);
    row += 2;
    add(grand, sum);
  }
  c.say(row, 0, std::string(133, '*'));
  c.say(row + 1, 0, "SVEUKUPNO:      ");
  c.say(row + 1, 18, pic(Value::number(grand.qty), "99999999.99"));
  groupAmounts(row + 1, 30, grand);
  control("NORMAL");
}

// ----------------------------------------------------------------- dialogs

namespace {

bool recapDialog(RecapRanges& r) {
  con::Console& c = con::console();
  core::SM("fak_rek1");
  RangeKeys rangeKeys;
  fm::Form f(c);
  f.add(17, 51, rangeVar("M_VRST_OD", r.kindFrom), "@!");
  f.add(17, 59, rangeVar("M_VRST_DO", r.kindTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.kindFrom, v)); });
  f.add(18, 57, rangeVar("M_RBR_OD", r.numFrom), "99999");
  f.add(18, 67, rangeVar("M_RBR_DO", r.numTo), "99999").valid([&](const Value& v) { return boundChecked(v.num() >= r.numFrom.num()); });
  f.add(19, 51, rangeVar("M_DAT_OD", r.dateFrom), "@D");
  f.add(19, 64, rangeVar("M_DAT_DO", r.dateTo), "@D").valid([&](const Value& v) { return boundChecked(dateBoundOk(r.dateFrom, v)); });
  f.add(20, 57, rangeVar("M_SIFS_OD", r.custFrom), "@!");
  f.add(20, 70, rangeVar("M_SIFS_DO", r.custTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.custFrom, v)); });
  f.add(21, 58, rangeVar("M_GRPR", r.group), "@!");
  f.add(22, 61, rangeVar("M_SIFP_OD", r.prodFrom), "@!");
  f.add(23, 61, rangeVar("M_SIFP_DO", r.prodTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.prodFrom, v)); });
  return f.run({"FAK_REK", __LINE__, ""}).exitKey != keys::kEsc;
}

void printWith(const std::function<bool(RecapRanges&)>& dialog, const std::function<void(const RecapRanges&)>& writer) {
  RecapRanges r = defaultRecapRanges();
  if (!dialog(r)) return;
  {
    TableUse a(archiveTable());
    if (!a.ok()) return;
  }
  if (!core::PRIPREMA()) return;
  writer(r);
  core::POZOR2();
}

// "fak_rekg": by customers or products, by sector or area, and the ranges.
bool groupDialog(RecapRanges& r, int& by, int& kind) {
  con::Console& c = con::console();
  core::SM("fak_rekg");
  by = con::menuChoose(c, con::rowMenu(16, {{57, "KUPCIMA"}, {67, "PROIZVODIMA"}}), 1, {"FAK_REKG", __LINE__, ""});
  if (by == 0) return false;
  kind = con::menuChoose(c, con::rowMenu(17, {{57, "IND.SEKT."}, {67, "GEOGRAF."}}), 1, {"FAK_REKG", __LINE__, ""});
  if (kind == 0) return false;
  RangeKeys rangeKeys;
  fm::Form f(c);
  f.add(18, 57, rangeVar("M_SIFS_OD", r.custFrom), "@!");
  f.add(18, 70, rangeVar("M_SIFS_DO", r.custTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.custFrom, v)); });
  f.add(19, 58, rangeVar("M_IND_OD", r.sectorFrom), "@!");
  f.add(19, 64, rangeVar("M_IND_DO", r.sectorTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.sectorFrom, v)); });
  f.add(20, 61, rangeVar("M_GEOGR_OD", r.areaFrom), "@!");
  f.add(20, 67, rangeVar("M_GEOGR_DO", r.areaTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.areaFrom, v)); });
  f.add(21, 51, rangeVar("M_DAT_OD", r.dateFrom), "@D");
  f.add(21, 64, rangeVar("M_DAT_DO", r.dateTo), "@D").valid([&](const Value& v) { return boundChecked(dateBoundOk(r.dateFrom, v)); });
  f.add(22, 61, rangeVar("M_SIFP_OD", r.prodFrom), "@!");
  f.add(23, 61, rangeVar("M_SIFP_DO", r.prodTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.prodFrom, v)); });
  return f.run({"FAK_REKG", __LINE__, ""}).exitKey != keys::kEsc;
}

int g_groupKind = 1;  // 1 sector, 2 area: FAK_REKGK and FAK_REKGP read it
RecapRanges g_groupRanges;

}  // namespace

void FAK_REK() { printWith(recapDialog, writeRecapByInvoice); }
void FAK_REK2() { printWith(recapDialog, writeRecapByProduct); }
void FAK_REK3() { printWith(recapDialog, writeRecapByCustomer); }
void FAK_KRL() { printWith(recapDialog, writeProductSummary); }

void FAK_REKGK() {
  if (!core::PRIPREMA()) return;
  writeGroupByCustomer(g_groupRanges, g_groupKind == 1);
  core::POZOR2();
}

void FAK_REKGP() {
  if (!core::PRIPREMA()) return;
  writeGroupByProduct(g_groupRanges, g_groupKind == 1);
  core::POZOR2();
}

void FAK_REKG() {
  if (!companyRule(CompanyRule::GroupRecapItem)) return;
  g_groupRanges = defaultRecapRanges();
  int by = 0;
  if (!groupDialog(g_groupRanges, by, g_groupKind)) return;
  if (by == 1) FAK_REKGK();
  else FAK_REKGP();
}

}  // namespace zolt::invoices
