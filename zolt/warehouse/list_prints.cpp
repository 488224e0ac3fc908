// list_prints.cpp - the stock lists over the cards: price lists, stock
// lists, the extended list, stock shortage, product list and stock value.
#include <algorithm>

#include "zolt/core/live_rows.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/list_page.h"
#include "zolt/warehouse/lists.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace con = platform::console;
namespace tb = platform::tables;
using core::t852;
using core::trim;
using core::varText;
using money::Cents;
using platform::Value;

// ---------------------------------------------------------------- cards

bool ListCard::service() const { return core::upper(location) == "USLUGA"; }

namespace {

// The fields a list reads, looked up once for a walk.
struct CardFields {
  // Looks up each field's index by name once, so rows are read by index. price[k][m] follows the
  // rows and columns of `prices`; listPrice indexes it with kind−1 and currency−1.
  explicit CardFields(const tb::DbfTable& t) {
    const auto at = [&](const char* f) { return t.fieldIndex(f); };
    code = at("SIF_PRO1"), name = at("NAZIV1"), name2 = at("NAZIV2"), group = at("GR_PR"), unit = at("MJ_JED");
    unit2 = at("MJ2"), location = at("M_SKL"), lastReceipt = at("SELECT6"), stock = at("SKL_KOL");
    signal = at("SIG_KOL"), vat = at("POREZ"), ratio = at("DIO_MJ_JED"), account = at("KONTO");
    priceDate = at("DAT_CIJ"), selected = at("SELECT2");
    static const char* const prices[3][3] = {
        {"NAB_CIJ2", "B_NAB2", "N_NAB2"}, {"VELE_CIJ", "B_VELE", "N_VELE"}, {"MALO_CIJ", "B_MALO", "N_MALO"}};
    for (int k = 0; k < 3; ++k)
      for (int m = 0; m < 3; ++m) price[k][m] = at(prices[k][m]);
    static const char* const supplierFields[3] = {"NAB_CIJ", "B_NAB", "N_NAB"}, *const costFields[3] = {"ZAV_TR", "B_ZAV", "N_ZAV"};
    for (int m = 0; m < 3; ++m) supplier[m] = at(supplierFields[m]), costs[m] = at(costFields[m]);
  }
  int code, name, name2, group, unit, unit2, location, lastReceipt, stock, signal, vat, ratio, account, priceDate,
      selected;
  int price[3][3], supplier[3], costs[3];
};

// Copies the looked-up fields of one row into a card. Only AMB cards get a deposit; others keep
// ListCard's default.
ListCard readCard(const core::RowView& r, const CardFields& f) {
  ListCard c;
  c.code = r.text(f.code);
  c.name = r.text(f.name);
  c.name2 = r.text(f.name2);
  c.group = r.text(f.group);
  c.unit = r.text(f.unit);
  c.unit2 = r.text(f.unit2);
  c.location = r.text(f.location);
  c.lastReceipt = r.text(f.lastReceipt);
  c.stock = r.num(f.stock);
  c.signal = r.num(f.signal);
  c.vat = r.num(f.vat);
  c.ratio = r.num(f.ratio);
  // The group as stored, trimmed, exactly "AMB": KONTO of other cards may hold an account.
  if (c.group == "AMB") c.deposit = textValue(r.text(f.account));
  for (int k = 0; k < 3; ++k)
    for (int m = 0; m < 3; ++m) c.price[k][m] = r.num(f.price[k][m]);
  for (int m = 0; m < 3; ++m) c.supplier[m] = r.num(f.supplier[m]), c.costs[m] = r.num(f.costs[m]);
  c.priceDate = r.day(f.priceDate);
  return c;
}

}  // namespace

std::vector<ListCard> readListCards(tb::WorkArea& cards, bool byName, bool all) {
  // The rows in record order, then sorted as the code or name index orders
  // them (its key's bytes, equal keys in record order): one pass over the
  // file instead of a record read per index step.
  const CardFields f(cards.table());
  const int keyField = byName ? f.name : f.code;
  std::vector<ListCard> rows;
  std::vector<std::pair<std::string, std::size_t>> keys;
  rows.reserve(cards.recordCount());
  keys.reserve(cards.recordCount());
  (void)core::forEachShown(cards, [&](const core::RowView& r) {
    // Unless `all` is set, only rows with the SELECT2 flag are read. The callback returns true for
    // every row, so the walk goes on.
    if (!all && !r.flag(f.selected)) return true;
    // Each key pairs the raw bytes of the index field with the card's position in `rows`.
    keys.emplace_back(std::string(r.raw(keyField)), rows.size());
    rows.push_back(readCard(r, f));
    return true;
  });
  // The stable sort keeps cards with equal keys in record order.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Into that order in place: a second copy of every card costs more than the walk.
  std::vector<std::size_t> from(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) from[i] = keys[i].second;
  // from[i] is the old position of the card that belongs at i. Each cycle is rotated through one
  // held card, and placed slots are marked from[at] = at. With from = {2,0,1}, old cards 2, 0 and
  // 1 end at 0, 1 and 2.
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (from[i] == i) continue;
    ListCard held = std::move(rows[i]);
    std::size_t at = i;
    while (from[at] != i) {
      rows[at] = std::move(rows[from[at]]);
      const std::size_t next = from[at];
      from[at] = at;
      at = next;
    }
    rows[at] = std::move(held);
    from[at] = at;
  }
  return rows;
}

// Kind and currency are used as 1-based indexes into card.price. A purchase price is returned as
// stored, ignoring `discount`. Otherwise, for example, 100.00 with discount 15 gives 85.00.
ListPrice listPrice(const ListCard& c, PriceKind kind, PriceCurrency currency, double discount) {
  const double base = c.price[int(kind) - 1][int(currency) - 1];
  ListPrice p{base, false};
  if (kind == PriceKind::Purchase) return p;
  if (discount != 0) p.value = money::round2(base * (1 - discount / 100));
  // Only a gross price in kuna gets the deposit, added after the discount so the deposit is not
  // discounted. The flag makes the lists print "A".
  if (kind == PriceKind::Gross && currency == PriceCurrency::Kuna && c.deposit != 0) {
    p.value = money::round2(p.value + c.deposit);
    p.deposit = true;
  }
  return p;
}

// ---------------------------------------------------------------- page heads

namespace {

std::string today() { return platform::dates::dtoc(platform::dates::today()); }

// Every kind other than Purchase and Net gets the title for prices with VAT.
const char* kindTitle(PriceKind k) {
  switch (k) {
    case PriceKind::Purchase: return "(nabavne cijene)";
    case PriceKind::Net: return "(cijene bez PDV-a)";
    default: return "(cijene s PDV-om)";
  }
}

}  // namespace

// The arrays are indexed by currency−1 and kind−1. The stock column appears only with showStock.
// The rule at row 7 makes the pager start at row 8.
void ZAG_SKL1(const ListInput& in, int page) {
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  c.say(0, 0, varText("FIRMA"));
  c.say(0, 59, "Datum: " + today());
  c.say(1, 0, trim(varText("MULICA")));
  c.say(1, 59, "Stranica: " + std::to_string(page));
  c.say(2, 0, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
  static const char* const currency[] = {"(u kunama, ", "(u bodovima, ", "(prema tečaju, "};
  static const char* const kind[] = {"nabavne cijene)", "cijene bez PDV-a)", "cijene s PDV-om)"};
  centred(4, "C J E N I K   " + t852(currency[int(in.choices.currency) - 1]) + kind[int(in.choices.kind) - 1] +
                 " za skl. " + in.warehouse);
  c.say(6, 1, t852("Šifra"));
  c.say(6, 23, "Naziv");
  c.say(6, 62, "Cijena");
  if (in.choices.showStock) {
    c.say(6, 72, "Kol./skl.");
    c.say(6, 82, "MJ");
  } else {
    c.say(6, 73, "MJ");
  }
  c.say(7, 0, rule(80));
}

// The rule at row 8 makes the pager start at row 9.
void ZAG_SKL3(const ListInput& in, int page) {
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  addressBlock(page);
  centred(4, t852("Stanje skladišta za skladište ") + in.warehouse);
  centred(5, kindTitle(in.choices.kind));
  c.say(7, 0, t852("Šifra          Naziv proizvoda           Cijena     Količina             Iznos"));
  c.say(8, 0, rule(80));
}

// Switches to condensed pitch for the 130-column rows. The rule at row 9 gives a first row of 10.
void ZAG_SKL5(const ListInput& in, int page) {
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  addressBlock(page);
  centred(4, t852("Stanje skladišta - opširna lista - za skladište ") + in.warehouse);
  centred(5, kindTitle(in.choices.kind));
  sendPrinterCode("USKI");
  c.say(7, 0, t852("Šifra          Naziv proizvoda          Cijena  Količina     Vrijednost Stopa   Vrijednost   "
                   "Cijena s      Vrijednost "));
  c.say(8, 0, t852("                                     bez PDV-a                bez PDV-a   PDV        PDV-a     "
                   "PDV-om        s PDV-om "));
  c.say(9, 0, rule(130));
}

// The date comes before the page number here. The title names either the critical stock or the
// chosen limit.
void ZAG_SKL8X(const ListInput& in, int page) {
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  addressBlock(page, true);
  centred(4, in.choices.critical ? t852("Kritične zalihe u skladištu ") + in.warehouse
                                 : t852("Zalihe skladišta ") + in.warehouse + t852(" manje od ") +
                                       trim(pic(in.choices.wanted, "999,999.99")));
  sendPrinterCode("USKI");
  c.say(6, 0, t852("Šifra            Naziv proizvoda                                 Nab.cij.      Sklad.kol.  "
                   "Signal.kol.  Za narudžbu"));
  c.say(7, 0, rule(132));
}

void ZAG_SKL2(const ListInput& in, int page) {
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  addressBlock(page);
  centred(4, t852("Lista proizvoda za skladište ") + in.warehouse + " " + today());
  c.say(6, 0, rule(78));
}

void ZAG_SKL4(const ListInput& in, int page) {
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  addressBlock(page);
  centred(4, t852("Vrijednost selektiranih proizvoda u skl. ") + in.warehouse + " " + today());
  sendPrinterCode("USKI");
  c.say(6, 0, rule(130));
}

// ---------------------------------------------------------------- price list

void writePriceList(const ListInput& in) {
  // Both printer codes are fetched once. Each line switches to condensed pitch for the code and
  // back to normal pitch for the rest, and is written as one string at column 0.
  const ListChoices& ch = in.choices;
  ListPager p(8, 59, [&](int page) { ZAG_SKL1(in, page); });
  const std::string condensed = printerCode("USKI"), normal = printerCode("NORMAL");
  forEachListed(in, p, [&](const ListCard& card) {
    const ListPrice price = listPrice(card, ch.kind, ch.currency, ch.discount);
    std::string line = condensed + " " + padded(card.code, 15) + normal + " " + padded(card.name, 40) + " " +
                       pic(price.value, "999,999.99") + (price.deposit ? "A " : "  ");
    // With showStock, the stock comes before the unit; otherwise only the unit is shown.
    line += ch.showStock ? pic(card.stock, "999,999.99") + " " + card.unit : card.unit;
    con::console().say(p.take(), 0, line);
  });
}

// ---------------------------------------------------------------- stock list

void writeStockList(const ListInput& in) {
  // Works like the stock at a date, but uses the card's current stock and its kuna list price with
  // no discount argument.
  con::Console& c = con::console();
  Cents pageTotal = 0, grandTotal = 0;
  const auto totals = [&](int row) {
    c.say(row, 0, rule(80));
    c.say(row + 1, 50, "UKUPNO: ");
    c.say(row + 1, 61, money(pageTotal, "999,999,999,999.99"));
    pageTotal = 0;
  };
  ListPager p(9, 59, [&](int page) { ZAG_SKL3(in, page); }, totals);
  forEachListed(in, p, [&](const ListCard& card) {
    const ListPrice price = listPrice(card, in.choices.kind, PriceCurrency::Kuna);
    const int row = p.take();
    c.say(row, 0, padded(card.code, 15));
    c.say(row, 15, padded(card.name, 20));
    c.say(row, 36, pic(price.value, "999,999.99") + (price.deposit ? "A" : " "));
    // A service card shows its price but no quantity or value and adds nothing to the totals.
    if (card.service()) return;
    const Cents value = money::times(money::cents(price.value), card.stock);
    c.say(row, 48, pic(card.stock, "999,999.99"));
    c.say(row, 61, money(value, "999,999,999,999.99"));
    pageTotal += value;
    grandTotal += value;
  });
  totals(p.row());
  c.say(p.row() + 2, 0, rule(80));
  c.say(p.row() + 3, 47, "SVEUKUPNO: ");
  c.say(p.row() + 3, 61, money(grandTotal, "999,999,999,999.99"));
}

// ---------------------------------------------------------------- extended list

void writeExtendedList(const ListInput& in) {
  // Uses the first currency column of the net and gross prices. Tax is gross value minus net
  // value; the VAT rate is only printed. For example, net 10.00, gross 12.50 and stock 4 give
  // 40.00, 10.00 and 50.00. There are no page totals.
  con::Console& c = con::console();
  Cents net = 0, tax = 0, gross = 0;
  ListPager p(10, 59, [&](int page) { ZAG_SKL5(in, page); });
  forEachListed(in, p, [&](const ListCard& card) {
    // Service cards get no row at all here.
    if (card.service()) return;
    const double retail = card.price[int(PriceKind::Gross) - 1][0];
    const Cents lineNet = money::times(money::cents(card.price[int(PriceKind::Net) - 1][0]), card.stock);
    const Cents lineGross = money::times(money::cents(retail), card.stock);
    const Cents lineTax = lineGross - lineNet;
    const int row = p.take();
    c.say(row, 0, padded(card.code, 15));
    c.say(row, 15, padded(card.name, 20));
    c.say(row, 36, pic(card.price[int(PriceKind::Net) - 1][0], "999,999.99"));
    c.say(row, 46, pic(card.stock, "999,999.99"));
    c.say(row, 58, money(lineNet, "99,999,999.99"));
    c.say(row, 72, pic(card.vat, "99.99"));
    c.say(row, 77, money(lineTax, "99,999,999.99"));
    // The "A" marks a card with a deposit. The price shown is the stored one, without the deposit
    // that listPrice would add.
    c.say(row, 91, pic(retail, "999,999.99") + (card.deposit != 0 ? " A" : "  "));
    c.say(row, 103, money(lineGross, "999,999,999.99"));
    net += lineNet;
    tax += lineTax;
    gross += lineGross;
  });
  const int row = p.row();
  c.say(row, 0, rule(130));
  c.say(row + 1, 50, "UKUPNO: ");
  c.say(row + 1, 58, money(net, "99,999,999.99"));
  c.say(row + 1, 77, money(tax, "99,999,999.99"));
  c.say(row + 1, 103, money(gross, "999,999,999.99"));
}

// ---------------------------------------------------------------- stock shortage

void writeShortageList(const ListInput& in) {
  const ListChoices& ch = in.choices;
  ListPager p(8, 59, [&](int page) { ZAG_SKL8X(in, page); });
  forEachListed(in, p, [&](const ListCard& card) {
    // With `critical`, each card is checked against its own signal quantity; otherwise the chosen
    // quantity is used. For example, stock 3 against 10 orders 7. Cards at or above the limit
    // print nothing.
    const double limit = ch.critical ? card.signal : ch.wanted;
    if (!(card.stock < limit)) return;
    con::console().say(p.take(), 0,
                       padded(card.code, 15) + "  " + padded(card.name, 40) + "  " +
                           pic(card.price[0][0], "999,999,999.99") + "  " + pic(card.stock, "999,999,999.99") + "  " +
                           pic(limit, "999,999.99") + " " + pic(limit - card.stock, "999,999.99"));
  });
}

// ---------------------------------------------------------------- product list

void writeProductList(const ListInput& in) {
  con::Console& c = con::console();
  // Each card takes 10 rows, and pages end at row 51.
  ListPager p(7, 51, [&](int page) { ZAG_SKL2(in, page); });
  static const std::string rows[] = {t852("Cijena kod dobavljača:"), t852("Ukupni zavisni troškovi:"), "Nabavna cijena:", "",
                                     "Veleprodajna cijena:", "Maloprodajna cijena:"};
  forEachListed(in, p, [&](const ListCard& card) {
    const int r = p.take(10);
    c.say(r, 0, t852("Šifra: ") + card.code);
    c.say(r, 25, "Naziv: " + card.name);
    c.say(r + 1, 0, "Naziv2: " + card.name2);
    c.say(r + 1, 50, "Sklad.kol.: " + trim(pic(card.stock, "999,999,999.99")));
    c.say(r + 2, 0, "Datum cijene: " + platform::dates::dtoc(card.priceDate));
    c.say(r + 2, 30, "     Kn ");
    c.say(r + 2, 50, " Bod");
    c.say(r + 2, 65, t852("po tečaju"));
    for (int i = 0; i < 6; ++i) {
      if (rows[i].empty()) continue;
      const double* v = i == 0 ? card.supplier : i == 1 ? card.costs : card.price[i == 2 ? 0 : i - 3];
      c.say(r + 3 + i, 0, rows[i]);
      c.say(r + 3 + i, 28, pic(v[0], "999,999.99"));
      c.say(r + 3 + i, 44, pic(v[1], "999,999.99"));
      c.say(r + 3 + i, 64, pic(v[2], "999,999.99"));
    }
    c.say(r + 9, 0, rule(78));
  });
}

// ---------------------------------------------------------------- stock value

void writeStockValue(const ListInput& in) {
  // Each card takes 9 rows: a price and a value for each kind and currency. The value is price
  // times stock, and values are added into totals[k][m] for the closing block.
  con::Console& c = con::console();
  Cents totals[3][3] = {};
  static const int priceCols[3] = {18, 30, 49}, valueCols[3] = {65, 87, 102};
  static const char* const kinds[3] = {"Nabava:", "Veleprodaja:", "Maloprodaja:"};
  ListPager p(7, 53, [&](int page) { ZAG_SKL4(in, page); });
  forEachListed(in, p, [&](const ListCard& card) {
    const int r = p.take(9);
    c.say(r, 0, t852("Šifra: ") + card.code);
    c.say(r, 25, "Naziv: " + card.name);
    c.say(r, 75, "Naziv2: " + card.name2);
    c.say(r + 1, 0, t852("Sklad.količina: ") + trim(pic(card.stock, "999,999,999.99")));
    c.say(r + 2, 0, rule(130));
    c.say(r + 3, 30, "      CIJENE");
    c.say(r + 3, 80, "               VRIJEDNOST");
    c.say(r + 4, 18, "        Kn ");
    c.say(r + 4, 34, "   bod");
    c.say(r + 4, 48, t852("  bod/tečaj"));
    c.say(r + 4, 68, "        Kn ");
    c.say(r + 4, 92, "      bod");
    c.say(r + 4, 107, t852("bod/tečaj"));
    for (int k = 0; k < 3; ++k) {
      c.say(r + 5 + k, 0, kinds[k]);
      // The printer only moves right on a row: the prices first, then the values.
      Cents values[3];
      for (int m = 0; m < 3; ++m) {
        // No discount is given, so only the gross kuna price carries the deposit.
        const ListPrice price = listPrice(card, PriceKind(k + 1), PriceCurrency(m + 1));
        values[m] = money::times(money::cents(price.value), card.stock);
        c.say(r + 5 + k, priceCols[m], pic(price.value, "999,999.99") + (price.deposit ? "A" : ""));
      }
      for (int m = 0; m < 3; ++m) {
        c.say(r + 5 + k, valueCols[m], money(values[m], "999,999,999.99"));
        totals[k][m] += values[m];
      }
    }
    c.say(r + 8, 0, std::string(130, '*'));
  });
  // The closing totals take four rows from p.row() without asking the pager, so they are never
  // moved to a new page.
  const int r = p.row();
  c.say(r, 0, "UKUPNO:");
  for (int k = 0; k < 3; ++k) {
    c.say(r + 1 + k, 0, kinds[k]);
    for (int m = 0; m < 3; ++m) c.say(r + 1 + k, valueCols[m], money(totals[k][m], "999,999,999.99"));
  }
}

}  // namespace zolt::warehouse
