// list_journal.cpp - the lists read from the movement journal: movement
// cards, stock at a date and the recapitulation by document kind.
#include "zolt/core/platform/console/console.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/list_page.h"
#include "zolt/warehouse/lists.h"

namespace zolt::warehouse {

namespace con = platform::console;
using core::t852;
using core::trim;
using core::varText;
using money::Cents;
using platform::dates::dtoc;

// Sums in minus out over the rows dated on or before `date`, so rows need not be sorted for the
// quantity. The price is that of the last such row in vector order. For example, rows +10 and −3
// before the date and +5 after it give a quantity of 7. With no rows, or none up to the date, the
// result keeps StockAtDate's defaults.
StockAtDate stockAtDate(const std::vector<MovementRow>& rows, platform::DayNumber date) {
  StockAtDate s;
  for (const MovementRow& r : rows) {
    if (r.date > date) continue;
    s.quantity += r.in - r.out;
    s.price = r.price;
  }
  // The sum is rounded once, at the end, so that double sums such as 0.1 + 0.2 come out as 0.30.
  s.quantity = money::round(s.quantity, 2);
  return s;
}

// ---------------------------------------------------------------- movement cards

void ZAG_STAT2(const ListInput& in, int page) {
  // The page head of the movement cards uses rows 0-5, so the pager starts at row 6.
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  c.say(0, 1, trim(varText("FIRMA")) + " " + trim(varText("MMJESTO")));
  c.say(2, 25, "Analitika ulaza/izlaza, " + dtoc(platform::dates::today()));
  c.say(4, 2, t852("Skladište: ") + in.warehouse + "  Od datuma: " + dtoc(in.choices.from) + " do: " +
                  dtoc(in.choices.to) + "     Stranica: " + std::to_string(page));
  c.say(5, 0, std::string(80, '*'));
  // The printer is left condensed so that the 132-column card rows after the head fit on the page.
  sendPrinterCode("USKI");
}

// A card head takes four rows: the code and name in normal pitch, then a rule, the column titles
// and a rule in condensed pitch.
void ZAG_STAT3(int row, const ListCard& card) {
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  c.say(row, 0, t852("Šifra: ") + card.code + ", " + "Naziv: " + card.name);
  sendPrinterCode("USKI");
  c.say(row + 1, 0, rule(132));
  c.say(row + 2, 0, t852("Datum     Dok   Br.dok. Kupac/dobavljač                   Ulaz.kol.    Izlaz.kol.      "
                         "Stanje     Cijena     Vr.ulaza    Vr.izlaza"));
  c.say(row + 3, 0, rule(132));
}

void writeMovementCards(const ListInput& in, const MovementSource& source) {
  con::Console& c = con::console();
  const ListChoices& ch = in.choices;
  Cents allIn = 0, allOut = 0;
  ListPager p(6, 59, [&](int page) { ZAG_STAT2(in, page); });
  p.start();
  for (const ListCard& card : in.cards) {
    const std::vector<MovementRow> rows = source(card);
    // The four head rows are taken together, so a card head is never split over a page break.
    ZAG_STAT3(p.take(4), card);
    // The balance starts at zero for each card and counts only rows in the period, so it shows the
    // movement within the period, not the stock brought forward.
    double balance = 0, qtyIn = 0, qtyOut = 0;
    Cents valueIn = 0, valueOut = 0;
    for (const MovementRow& r : rows) {
      if (r.date < ch.from || r.date > ch.to) continue;
      // When the row's price equals its retail price, the deposit is added. For example, price
      // 10.00, retail 10.00 and deposit 0.50 give 10.50. The "A" mark is shown only when the
      // deposit is not zero.
      const bool withDeposit = r.price == r.retail;
      const double price = withDeposit ? money::round2(r.price + r.deposit) : r.price;
      // Both values use the shown price, in cents, times the quantity moved in or out.
      const Cents vin = money::times(money::cents(price), r.in), vout = money::times(money::cents(price), r.out);
      // Rounding at each step keeps the running balance at two decimals.
      balance = money::round(balance + r.in - r.out, 2);
      const int row = p.take();
      std::string number = trim(pic(r.number, "99999999"));
      c.say(row, 0, dtoc(r.date));
      c.say(row, 10, r.doc);
      c.say(row, 15, padded(number, 8));
      c.say(row, 24, padded(trim(r.partner), 30));
      c.say(row, 55, pic(r.in, "9,999,999.99"));
      c.say(row, 68, pic(r.out, "9,999,999.99"));
      c.say(row, 81, pic(balance, "9,999,999.99"));
      c.say(row, 94, pic(price, "999,999.99") + (withDeposit && r.deposit != 0 ? "A" : ""));
      c.say(row, 105, money(vin, "9,999,999.99"));
      c.say(row, 118, money(vout, "9,999,999.99"));
      qtyIn += r.in;
      qtyOut += r.out;
      valueIn += vin;
      valueOut += vout;
    }
    // The dashed line and the card sums are taken as one block of two rows, so they stay on one
    // page.
    const int row = p.take(2);
    c.say(row, 52, std::string(79, '-'));
    c.say(row + 1, 55, pic(qtyIn, "9,999,999.99"));
    c.say(row + 1, 68, pic(qtyOut, "9,999,999.99"));
    c.say(row + 1, 105, money(valueIn, "9,999,999.99"));
    c.say(row + 1, 118, money(valueOut, "9,999,999.99"));
    allIn += valueIn;
    allOut += valueOut;
  }
  // Only the values are added across cards; the quantities are summed per card only.
  const int row = p.take();
  c.say(row, 70, "SVEUKUPNO: ");
  c.say(row, 105, money(allIn, "9,999,999.99"));
  c.say(row, 118, money(allOut, "9,999,999.99"));
}

// ---------------------------------------------------------------- stock at a date

void ZAG_SSKL(const ListInput& in, int page) {
  // The head ends with a rule at row 7, so this list's pager starts at row 8.
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  addressBlock(page);
  centred(4, t852("Stanje skl. ") + in.warehouse + " iz anlt. kartica, dana " + dtoc(in.choices.date));
  c.say(6, 0, t852("Šifra          Naziv proizvoda           Cijena     Količina             Iznos"));
  c.say(7, 0, rule(80));
}

// Each card's stock comes from its journal rows up to the chosen date. `totals` is passed as the
// page end, so every page break first prints that page's total at the next free row.
void writeStockAtDate(const ListInput& in, const MovementSource& source) {
  con::Console& c = con::console();
  Cents pageTotal = 0, grandTotal = 0;
  const auto totals = [&](int row) {
    c.say(row, 0, rule(80));
    c.say(row + 1, 50, "UKUPNO: ");
    c.say(row + 1, 61, money(pageTotal, "999999999999999.99"));
    // The reset makes each page total cover only that page's cards, while grandTotal keeps
    // counting.
    pageTotal = 0;
  };
  ListPager p(8, 59, [&](int page) { ZAG_SSKL(in, page); }, totals);
  forEachListed(in, p, [&](const ListCard& card) {
    const StockAtDate s = stockAtDate(source(card), in.choices.date);
    const int row = p.take();
    c.say(row, 0, padded(card.code, 15));
    c.say(row, 15, padded(card.name, 20));
    c.say(row, 36, pic(s.price, "99999999.99"));
    // A service card prints only its code, name and price. It adds nothing to the totals, and the
    // return ends only this card.
    if (card.service()) return;
    const Cents value = money::times(money::cents(s.price), s.quantity);
    c.say(row, 48, pic(s.quantity, "999999999.99"));
    c.say(row, 61, money(value, "999999999999999.99"));
    pageTotal += value;
    grandTotal += value;
  });
  // `totals` writes at p.row() and p.row()+1 without taking rows from the pager, so the grand
  // total goes at +2 and +3.
  totals(p.row());
  c.say(p.row() + 2, 0, rule(80));
  c.say(p.row() + 3, 47, "SVEUKUPNO: ");
  c.say(p.row() + 3, 61, money(grandTotal, "999999999999999.99"));
}

// ---------------------------------------------------------------- recapitulation

void ZAG_RSKL(const ListInput& in, int page) {
  // The head is printed once, for page 1; the recapitulation has no pager.
  con::Console& c = con::console();
  sendPrinterCode("NORMAL");
  addressBlock(page);
  centred(4, t852("Rekapitulacija prema anl. kart. skladišta ") + in.warehouse);
  centred(5, "- nabavne cijene - za period od : " + dtoc(in.choices.from) + " do " + dtoc(in.choices.to));
  c.say(6, 65, "Stranica: " + std::to_string(page));
}

namespace {

// `Lines` counts the kinds and sizes the arrays. The order must match `names` in writeBlock.
enum Line { Receipts, Transfers, Stocktaking, Returns, Invoices, WriteOffs, Lines };

// Holds values per document kind, plus totals over every row added, including kinds that have no
// line of their own.
struct Block {
  Cents in[Lines] = {}, out[Lines] = {};
  Cents totalIn = 0, totalOut = 0;
};

// The document kind is trimmed and upper-cased, so "kal " counts as KAL. Values are at purchase
// price. Transfers and returns take both directions, receipts and stocktaking only in, invoices
// and write-offs only out.
void addRow(Block& b, const MovementRow& r) {
  const std::string doc = core::upper(trim(r.doc));
  const Cents vin = money::times(money::cents(r.purchase), r.in), vout = money::times(money::cents(r.purchase), r.out);
  if (doc == "KAL" || doc == "S.K") b.in[Receipts] += vin;
  if (doc == "MSP") b.in[Transfers] += vin, b.out[Transfers] += vout;
  if (doc == "INV") b.in[Stocktaking] += vin;
  if (doc == "POV") b.in[Returns] += vin, b.out[Returns] += vout;
  if (doc == "FAK" || doc == "S.F") b.out[Invoices] += vout;
  if (doc == "OKL") b.out[WriteOffs] += vout;
  // The totals take every row whatever its kind, so the six kind lines can add up to less than
  // Ukupno.
  b.totalIn += vin;
  b.totalOut += vout;
}

// A block from `row`: its title, the heading, the kinds (unless `totalsOnly`)
// and the totals; the next free row.
int writeBlock(int row, const std::string& title, const Block& b, bool totalsOnly) {
  static const char* const names[Lines] = {"Kalkulacije : ", "Međusklad.  : ", "Inventura   : ", "Povratnice  : ",
                                           "Fakture     : ", "Otpis/kalo  : "};
  con::Console& c = con::console();
  const char* picture = "999 999 999.99";
  c.say(row, 0, title);
  c.say(row + 1, 0, "                VRIJED. ULAZA     VRIJED. IZLAZA       STANJE");
  row += 2;
  // A full block takes 11 rows and a totals-only block takes 5. Starting at row 8, the blocks
  // begin at 8, 19 and 30.
  if (!totalsOnly) {
    for (int i = 0; i < Lines; ++i, ++row) {
      c.say(row, 0, t852(names[i]));
      c.say(row, 16, money(b.in[i], picture));
      c.say(row, 33, money(b.out[i], picture));
    }
  }
  c.say(row, 0, rule(64));
  c.say(row + 1, 0, "Ukupno      : ");
  c.say(row + 1, 16, money(b.totalIn, picture));
  c.say(row + 1, 33, money(b.totalOut, picture));
  // Only the totals row has the STANJE column: in minus out.
  c.say(row + 1, 49, money(b.totalIn - b.totalOut, picture));
  return row + 3;
}

}  // namespace

// Rows after `to` are dropped. Rows before `from` go to `before`, the rest to `during`, and every
// kept row also goes to `all`, so `all` equals the two added together.
void writeRecapitulation(const ListInput& in, const MovementSource& source) {
  Block before, during, all;
  for (const ListCard& card : in.cards) {
    for (const MovementRow& r : source(card)) {
      if (r.date > in.choices.to) continue;
      // A row dated exactly `from` counts in `during`.
      addRow(r.date < in.choices.from ? before : during, r);
      addRow(all, r);
    }
  }
  ZAG_RSKL(in, 1);
  const std::string from = dtoc(in.choices.from), to = dtoc(in.choices.to);
  int row = writeBlock(8, "ULAZ/IZLAZ PRIJE " + from, before, false);
  row = writeBlock(row, "ULAZ/IZLAZ OD " + from + " DO " + to, during, false);
  (void)writeBlock(row, "SVEUKUPNO ULAZ/IZLAZ DO " + to, all, true);
}

}  // namespace zolt::warehouse
