// receipt_lists.cpp - MAL_ISBR, MAL_PBLR, MAL_PBLR2 with their heads, MAL_ISTR.
#include "zolt/retail/receipt_lists.h"

#include <algorithm>
#include <unordered_map>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/lists.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/print.h"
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

// Adds each of the eight sums field by field; writeReceiptList uses it to build the totals row
// from the values of every listed receipt.
void ReceiptValues::add(const ReceiptValues& o) {
  purchase += o.purchase;
  net += o.net;
  margin += o.margin;
  vat += o.vat;
  discount += o.discount;
  services += o.services;
  retail += o.retail;
  shelf += o.shelf;
}

namespace {

// Closes every open work area when the scope ends, whichever return is taken, so a report never
// leaves tables open behind it, including ones it did not open itself.
struct CloseAll {
  ~CloseAll() { (void)tb::workAreas().closeAll(); }
};

// Opens the archive of sold lines under the alias MALOPROD with its four index files; false when
// the table cannot be had.
bool openArchive() {
  return core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, core::openWait(),
                         {"malo_br", "malo_dat", "malo_sif", "malo_gr"}) != nullptr;
}

// The values of the lines of every receipt, by number.
std::unordered_map<std::string, ReceiptValues> lineValues(tb::WorkArea& arch) {
  // Keyed by receipt number: operator[] gives a zeroed ReceiptValues the first time a number
  // appears, so all lines of one receipt add into the same entry.
  std::unordered_map<std::string, ReceiptValues> out;
  // The field positions are looked up once, so each row is read by index rather than by name.
  const auto f = [&](const char* n) { return arch.fieldIndex(n); };
  const int fNum = f("BR_MALO"), fStatus = f("STATUS"), fAmount = f("IZNOS"), fRate = f("POREZ"), fQty = f("KOLICINA"),
            fPrice = f("CIJENA"), fDisc = f("RABAT"), fBuy = f("NABVR");
  (void)core::forEachLive(arch, [&](const core::RowView& r) {
    ReceiptValues& v = out[r.text(fNum)];
    const Cents amount = money::cents(r.num(fAmount));
    // The VAT is whatever is left above lineBase, so base plus VAT always gives back the line's
    // amount exactly, however lineBase rounds.
    const Cents vat = amount - lineBase(amount, r.num(fRate));
    const double qty = r.num(fQty);
    // Shelf value is quantity times shelf price in cents: 2 × 10.00 gives 2000.
    const Cents shelf = money::gross(qty, r.num(fPrice));
    v.vat += vat;
    v.retail += amount;
    v.shelf += shelf;
    // Only a line with a positive RABAT counts as discounted: shelf 2000 against amount 1800 adds
    // 200, while a line sold below shelf price with RABAT 0 adds nothing.
    if (r.num(fDisc) > 0) v.discount += shelf - amount;
    // Service lines (STATUS "U" in either case) have already added their VAT, retail and shelf
    // value above; they leave here before purchase, net and margin, which only goods carry.
    if (core::upper(r.text(fStatus)) == "U") {
      v.services += amount;
      return true;
    }
    // Example: amount 1250, VAT 250, purchase 700 cents gives net 1000 and margin 300.
    const Cents purchase = money::gross(qty, r.num(fBuy));
    v.purchase += purchase;
    v.net += amount - vat;
    v.margin += amount - vat - purchase;
    return true;
  });
  return out;
}

}  // namespace

// Both tables must already be open under their aliases; when either is missing the list comes back
// empty.
std::vector<ListedReceipt> listedReceipts(platform::DayNumber from, platform::DayNumber to) {
  std::vector<ListedReceipt> out;
  tb::WorkArea* hdr = core::areaOf("MALO_P");
  tb::WorkArea* arch = core::areaOf("MALOPROD");
  if (!hdr || !arch) return out;
  (void)core::forEachLive(*hdr, [&](const core::RowView& r) {
    const platform::DayNumber d = r.day("DATUM");
    // Both ends are inclusive; a range with `from` after `to` matches nothing.
    if (d < from || d > to) return true;
    ListedReceipt x;
    x.number = r.text("BR_MALO");
    x.date = d;
    // Cash is net of change: IZN_CASH 100.00 with VRACENO 12.50 gives 8750 cents.
    x.cash = money::cents(r.num("IZN_CASH")) - money::cents(r.num("VRACENO"));
    x.cheque = money::cents(r.num("IZN_CEK"));
    x.card = money::cents(r.num("IZN_CARD"));
    out.push_back(std::move(x));
    return true;
  });
  // stable_sort keeps receipts of the same day in their file order.
  std::stable_sort(out.begin(), out.end(), [](const ListedReceipt& a, const ListedReceipt& b) { return a.date < b.date; });
  // When no receipt matches, the scan of the whole archive is skipped.
  if (out.empty()) return out;
  // Every live archive line is summed whatever its date, then picked by number; a receipt without
  // lines keeps all-zero values.
  const auto values = lineValues(*arch);
  for (ListedReceipt& x : out)
    if (auto it = values.find(x.number); it != values.end()) x.values = it->second;
  return out;
}

namespace {

// The company block is printed under NORMAL, then USKI is sent before the 130-column table, so the
// rules and headings come out in that setting.
void listHead(int page, platform::DayNumber from, platform::DayNumber to, int list) {
  con::Console& p = con::console();
  const report::Company co = report::company();
  report::control("NORMAL");
  p.say(0, 1, co.name);
  p.say(1, 1, co.street);
  p.say(2, 1, co.postcode);
  p.say(2, 10, co.place);
  const std::string title = t852(list == 1 ? "Popis blag. računa" : "Popis blag. računa (2)");
  p.say(4, report::centred(title, 80), title);
  p.say(5, 65, "Stranica: " + std::to_string(page));
  p.say(6, 1, "Od datuma: " + dates::dtoc(from) + "  do: " + dates::dtoc(to));
  report::control("USKI");
  p.say(7, 0, report::rule(130));
  // List 2 drops the services column and adds the shelf value column before purchase value;
  // valueColumns prints in the same order.
  p.say(8, 0,
        t852(list == 1 ? "Br.rač.  Datum     Gotovina       Ček    Kreditn.    Nab.vr.    Vel.vr.      Marža       PDV  "
                         "     Rabat     Usluge  Mal.vrij."
                       : "Br.rač.  Datum     Gotovina       Ček    Kreditn. Vr.po.skl.cij Nab.vr.   Vel.vr.      Marža  "
                         "     PDV      Popust  Prod.vrij."));
  p.say(9, 0, report::rule(130));
}

// The value columns after the date (or the 17 blanks of the totals).
std::string valueColumns(Cents cash, Cents cheque, Cents card, const ReceiptValues& v, int list) {
  // Each amount takes a space and a ten-character picture, eleven columns in all.
  const auto m = [](Cents c) { return " " + report::money(c, "9999999.99"); };
  // List 2 prints the cheque in a nine-digit picture to make room for the added shelf column.
  std::string s = m(cash) + (list == 1 ? m(cheque) : " " + report::money(cheque, "999999.99")) + m(card);
  if (list == 1)
    return s + m(v.purchase) + m(v.net) + m(v.margin) + m(v.vat) + m(v.discount) + m(v.services) + m(v.retail);
  return s + m(v.shelf) + m(v.purchase) + m(v.net) + m(v.margin) + m(v.vat) + m(v.discount) + m(v.retail);
}

}  // namespace

void MZAG_PBR(int page, platform::DayNumber from, platform::DayNumber to) { listHead(page, from, to, 1); }
void MZAG_PBR2(int page, platform::DayNumber from, platform::DayNumber to) { listHead(page, from, to, 2); }

// Writes onto the console's print output already prepared by the caller, starting under the head
// at row 10.
void writeReceiptList(const std::vector<ListedReceipt>& receipts, int list, platform::DayNumber from,
                      platform::DayNumber to) {
  con::Console& p = con::console();
  int page = 1, row = 10;
  const auto head = [&] { list == 1 ? MZAG_PBR(page, from, to) : MZAG_PBR2(page, from, to); };
  head();
  Cents cash = 0, cheque = 0, card = 0;
  ReceiptValues total;
  for (const ListedReceipt& r : receipts) {
    // Rows 10 to 58 hold receipts, 49 per page; past that the page is ejected, the page number
    // raised and the head repeated.
    if (row > 58) {
      p.eject();
      ++page;
      head();
      row = 10;
    }
    p.say(row++, 0, report::fit(r.number, 7) + "  " + dates::dtoc(r.date) +
                        valueColumns(r.cash, r.cheque, r.card, r.values, list));
    cash += r.cash;
    cheque += r.cheque;
    card += r.card;
    total.add(r.values);
  }
  p.say(row, 0, report::rule(130));
  // The 17 blanks stand under the number, its two spaces and the date, so the totals line up with
  // the receipt columns.
  p.say(row + 1, 0, std::string(17, ' ') + valueColumns(cash, cheque, card, total, list));
}

namespace {

void receiptList(int list) {
  con::Console& c = con::console();
  // Declared before any table is opened so every early return below still closes them.
  CloseAll closeAll;
  if (!openArchive()) return;
  if (!core::openTable("DBFVAR", "MALO_P", "MALO_P", false, core::openWait(), {"malo_p"})) return;
  core::SM("mal_pbr1");
  // The range defaults to the start of the year through today.
  Value from = documents::yearStart(), to = Value::date(dates::today()), unused = Value::character(" ");
  fm::Form f(c);
  f.add(23, 30, documents::rangeVar("DAT_OD", from), "@D");
  f.add(23, 43, documents::rangeVar("DAT_DO", to), "@D").valid([&](const Value& v) {
    return documents::boundChecked(documents::dateBoundOk(from, v));
  });
  f.add(23, 52, fm::bindValue("M_PBR", unused));
  if (f.run({list == 1 ? "MAL_PBLR" : "MAL_PBLR2", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  const std::vector<ListedReceipt> receipts = listedReceipts(from.day(), to.day());
  // With nothing in the range the note shows on row 24 and no print is started.
  if (receipts.empty()) {
    report::nothingFound(t852(" NEMA TRAŽENIH PODATAKA! "), 20);
    return;
  }
  // The list is written only when PRIPREMA returns true; POZOR2 follows the writing.
  if (!core::PRIPREMA()) return;
  writeReceiptList(receipts, list, from.day(), to.day());
  core::POZOR2();
}

}  // namespace

void MAL_PBLR() { receiptList(1); }
void MAL_PBLR2() { receiptList(2); }

// With 'S' the STORNO table is opened under the alias MALOPROD, and MALO_P under "MALO", so the
// lookup and reprintArchived read the same aliases for either kind.
void MAL_ISBR(char which) {
  con::Console& c = con::console();
  CloseAll closeAll;
  TillSettings& s = currentTill();
  // The till settings are loaded before any table is opened; failure returns with nothing open.
  if (!loadTillSettings(s)) return;
  const bool opened = which == 'S' ? core::openTable("DBFVAR", "STORNO", "MALOPROD", false, core::openWait(), {"STORNO"}) != nullptr
                                   : openArchive();
  if (!opened) return;
  if (!core::openTable("DBFVAR", "MALO_P", "MALO", false, core::openWait(), {"malo_p"})) return;
  core::SM("mal_ibr3");
  Value number = Value::character("0000000");
  fm::Form f(c);
  f.add(23, 43, fm::bindValue("MBR", number), "9999999");
  if (f.run({"MAL_ISBR", __LINE__, "MBR"}).exitKey == con::keys::kEsc) return;
  char wanted[16];
  // The entry is brought to seven digits with leading zeros, as the headers hold it: "123" becomes
  // "0000123". The normalised text is written back to MBR.
  std::snprintf(wanted, sizeof wanted, "%07ld", std::atol(number.text().c_str()));
  core::setVarText("MBR", wanted);
  bool header = false;
  (void)core::forEachLive(*core::areaOf("MALO"), [&](const core::RowView& r) {
    header = r.text("BR_MALO") == wanted;
    return !header;
  });
  if (!header) {
    (void)tb::workAreas().closeAll();
    (void)con::alertBox(c, t852("Račun nije pronađen"));
    return;
  }
  tb::WorkArea& arch = *core::areaOf("MALOPROD");
  (void)arch.setOrder(1);
  if (!arch.seek(Value::character(wanted)).isOk() || !arch.found()) {
    core::SIGNAL();
    core::SM("mal_ibr7");
    (void)c.keyboard().wait(std::nullopt);
    return;
  }
  // Reached only when the seek found the number, with the archive on that receipt's lines.
  reprintArchived(s);
}

void MAL_ISTR() {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SM("mal_trg3");
  // The choice box is the card amounts' one: its title says what is chosen here.
  c.say(20, 25, fit(std::string(13, ' ') + t852("Stornirani računi"), 44), "W+/B");
  // Choice 1 edits the cancelled-receipt table, choice 2 prints it; 0 leaves without asking for
  // dates.
  const int k = con::menuChoose(c, con::rowMenu(22, {{33, t852("Ažuriranje")}, {46, "Pregled i ispis"}}), 2,
                                {"MAL_ISTR", __LINE__, ""});
  if (k == 0) return;
  core::SM("mal_str3");
  Value from = documents::yearStart(), to = Value::date(dates::today());
  fm::Form f(c);
  f.add(22, 44, documents::rangeVar("DAT_OD", from), "@D");
  f.add(22, 57, documents::rangeVar("DAT_DO", to), "@D").valid([&](const Value& v) {
    return documents::boundChecked(documents::dateBoundOk(from, v));
  });
  if (f.run({"MAL_ISTR", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  // Declared only after the date form, since nothing is open before here.
  CloseAll closeAll;
  if (k == 1) {
    tb::WorkArea* a = core::openTable("DBFVAR", "STBLR", "STBLR", true, core::openWait());
    if (!a) return;
    const platform::DayNumber f0 = from.day(), t0 = to.day();
    // The filter limits the browse to the chosen dates; it is cleared again before pack so pack
    // works on the whole file.
    a->setFilter([f0, t0](tb::WorkArea& w) {
      const platform::DayNumber d = w.get("DATUM").day();
      return d >= f0 && d <= t0;
    });
    (void)tb::workAreas().select(a->number());
    (void)a->lockFile();
    core::DbBrowseOptions o;
    o.fields = {"BR_MALO", "DATUM", "VRIJEME", "IZNOS"};
    o.headings = {"BR.RAČ.", "DATUM", "VRIJEME", "IZNOS"};
    for (std::string& h : o.headings) h = t852(h);
    o.edit = o.append = o.del = true;
    (void)core::DBBROWSE(15, 34, 24, 78, o);
    a->setFilter(std::function<bool(tb::WorkArea&)>{});
    (void)a->pack();
    (void)a->unlock();
    return;
  }
  tb::WorkArea* a = core::openTable("DBFVAR", "STBLR", "STBLR", false, core::openWait());
  if (!a || !core::PRIPREMA()) return;
  con::Console& p = c;
  // The title stands at column 3 on the first page and at column 2 on later ones.
  const auto head = [&](int titleCol) {
    p.say(0, titleCol, "Popis storniranih blag. računa");
    p.say(2, 2, t852(" Br.blag.rač.   Datum    Vrijeme    Iznos "));
    p.say(3, 2, std::string(46, '-'));
  };
  head(3);
  int row = 4;
  (void)core::forEachLive(*a, [&](const core::RowView& r) {
    const platform::DayNumber d = r.day("DATUM");
    if (d < from.day() || d > to.day()) return true;
    // Past row 58 a short rule closes the page before the eject and the head of the next.
    if (row > 58) {
      p.say(row, 0, std::string(33, '-'));
      p.eject();
      head(2);
      row = 4;
    }
    p.say(row, 5, r.text("BR_MALO"));
    p.say(row, 16, dates::dtoc(d));
    const std::string time = report::fit(r.text("VRIJEME"), 8);
    p.say(row, 27, time);
    // A zero amount leaves the column blank; otherwise it follows straight after the
    // eight-character time.
    if (r.num("IZNOS") != 0) p.say(row, 27 + int(time.size()), report::number(r.num("IZNOS"), " 999 999.99"));
    ++row;
    return true;
  });
  core::POZOR2();
}

}  // namespace zolt::retail
