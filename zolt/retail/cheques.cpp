// cheques.cpp - the cheque list with its collection form (MAL_SPEC,
// MAL_C_ISP, CEK_ZAG, CEK_POD) and the card amounts (CARD_ISP,
// CARD_ISP_IZV, CARD_ZAG0, CARD_ZAG).
#include "zolt/retail/cheques.h"

#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/money.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/print_frame.h"
#include "zolt/retail/common.h"
#include "zolt/retail/menu.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;
using platform::DayNumber;
using platform::Value;

namespace {

// Prints two period reports from open tables. The cheque list gathers non-deleted CEK rows dated
// in the range and writes them in pages of kChequesPerPage. Each page gets the CEK_ZAG heads,
// numbered rows, the page's own count and cent sum, and the CEK_POD form part. MAL_SPEC either
// edits CEK or runs MAL_C_ISP, which asks for dates through dateRange before opening CEK. The card
// report reads CARD_REP into Payment values and prints one block per CARD kind. A room lambda
// decides its page breaks.
constexpr int kChequesPerPage = 20;

// The cents are turned back into a number only for formatting through the picture, so the summing
// itself stays in cents.
std::string amount(money::Cents c, std::string_view picture) { return transform(money::toNumber(c), picture); }

std::string repeat(char ch, std::size_t n) { return std::string(n, ch); }

// One non-deleted CEK row of the period, with trimmed serial and account texts and the amount in
// cents.
struct Cheque {
  std::string serial, account;
  DayNumber date;
  money::Cents amount;
};

// The cheques dated in the period, in the table's order.
std::vector<Cheque> chequesOf(DayNumber from, DayNumber to) {
  std::vector<Cheque> out;
  tb::WorkArea* a = area("CEK");
  // Without an open CEK area, the list is empty, and writeChequeList still prints one page with a
  // zero sum.
  if (!a) return out;
  // The caller's order is saved and restored after the walk, so its index survives. Order 0 is set
  // for the walk.
  const int order = a->order();
  (void)a->setOrder(0);
  for (tb::Status s = a->goTop(); s.isOk() && !a->eof(); s = a->skip()) {
    if (a->isDeleted()) continue;
    const DayNumber d = a->get("DAT_CEK").day();
    // Both bounds are inclusive.
    if (d < from || d > to) continue;
    out.push_back({trim(a->get("SER_BR").text()), trim(a->get("TEK_RAC").text()), d,
                   money::cents(a->get("IZNOS").num())});
  }
  (void)a->setOrder(order);
  return out;
}

// A date range on a screen: from..to at (row, fromCol) and (row, toCol),
// the year's start and today proposed; false on Esc.
bool dateRange(std::string_view screen, int row, int fromCol, int toCol, Value& from, Value& to, const char* caller) {
  // from and to are bound by reference, so the dates the user edits reach the caller.
  con::Console& c = con::console();
  core::SM(screen);
  fm::Form f(c);
  f.add(row, fromCol, fm::bindValue("DAT_OD", from), "@D");
  f.add(row, toCol, fm::bindValue("DAT_DO", to), "@D").valid([&](const Value& v) {
    return documents::boundChecked(documents::dateBoundOk(from, v));
  });
  // Every exit key other than Esc counts as confirming the range.
  return f.run({caller, __LINE__, ""}).exitKey != con::keys::kEsc;
}

}  // namespace

// NORMAL is sent first, then the title and column heads fill rows 2..10. Cheque rows start at row
// 11.
void CEK_ZAG() {
  con::Console& c = con::console();
  documents::sendControl("NORMAL");
  c.say(2, 20, t852("    SPECIFIKACIJA ČEKOVA ZA NAPLATU"));
  c.say(5, 1, repeat('_', 57) + "  " + repeat('_', 20));
  c.say(6, 1, "NAZIV TRASATA                                                 VBDI TRASATA     ");
  c.say(7, 1, repeat('-', 79));
  c.say(8, 1, t852("REDNI    SERIJSKI        DATUM IZDAVANJA    BROJ RAČUNA          I Z N O S     "));
  c.say(9, 1, t852("BROJ     BROJ ČEKA            ČEKA            TRASANTA                         "));
  c.say(10, 1, repeat('-', 79));
}

// The remitter's part of the collection form, rows 35-61.
void CEK_POD(int page, int pages) {
  con::Console& c = con::console();
  // Firm, street and place are trimmed from the FIRMA, MULICA and MMJESTO variables for each page.
  const std::string firm = trim(varText("FIRMA")), street = trim(varText("MULICA")),
                    place = trim(varText("MMJESTO"));
  c.say(35, 1, t852(" BROJ RAČUNA"));
  c.say(36, 1, t852(" REMITENTA:   ______________-____________________"));
  c.say(38, 1, "              ____  ______________________");
  c.say(39, 1, "              MODEL  POZIV NA BROJ ODOBRENJA");
  c.say(41, 1, "NAZIV REMITENTA:   " + firm);
  c.say(43, 1, t852("SJEDIŠTE I ADRESA: ") + street + ", " + place);
  c.say(45, 1, "_______________________    ____________________________");
  c.say(46, 1, "   (datum i mjesto)         BROJ SPECIFIKACIJE      " + t852("ŠIFRA"));
  c.say(48, 1, "/////////////////////////   /////////////////////////////");
  c.say(49, 1, "/                       /   /                           /");
  c.say(50, 1, "/                       /   /                           /");
  c.say(51, 1, "/                       /   /                           /");
  c.say(52, 1, "/////////////////////////   /////////////////////////////");
  c.say(53, 1, t852("   (pečat remitenta)              pečat i potpis"));
  c.say(55, 1, "_________________________");
  c.say(56, 1, "   (potpis remitenta)        popunjava mjesto prijema");
  // Prints the page as a 3-wide picture, then "/" and the page total. Page 2 of 3 becomes the
  // picture of 2 followed by "/3".
  c.say(59, 56, transform(page, "999") + "/" + std::to_string(pages));
  c.say(60, 56, "--- ---");
  c.say(61, 56, "br.str str.od.uk.");
}

int writeChequeList(DayNumber from, DayNumber to) {
  con::Console& c = con::console();
  const std::vector<Cheque> all = chequesOf(from, to);
  // Ceiling division with a minimum of one page. 0 cheques give 1 page with an empty list and a
  // zero sum, 20 give 1, and 21 give 2.
  const int pages = std::max<int>(1, int((all.size() + kChequesPerPage - 1) / kChequesPerPage));
  // i is kept outside the page loop, so each page continues where the previous one stopped.
  std::size_t i = 0;
  for (int page = 1; page <= pages; ++page) {
    // Ejects only between pages, never before the first.
    if (page > 1) c.eject();
    CEK_ZAG();
    int row = 11, count = 0;
    money::Cents sum = 0;
    // Stops after 20 rows or at the end of the list. count and sum restart on each page, so the
    // totals are per page, not running.
    for (; i < all.size() && count < kChequesPerPage; ++i, ++count, ++row) {
      const Cheque& q = all[i];
      c.say(row, 1, transform(count + 1, "999"));
      c.say(row, 10, q.serial);
      c.say(row, 28, dates::dtoc(q.date));
      c.say(row, 41, q.account);
      c.say(row, 60, amount(q.amount, "999 999 999.99"));
      sum += q.amount;
    }
    // With a full page, the rule lands on row 31 and the totals on row 32, which stays above
    // CEK_POD's first row at 35.
    c.say(row++, 1, repeat('=', 79));
    c.say(row, 1, transform(count, "999"));
    c.say(row, 55, "kn");
    c.say(row, 60, amount(sum, "999 999 999.99"));
    CEK_POD(page, pages);
  }
  return pages;
}

void MAL_C_ISP() {
  Value from = documents::yearStart(), to = Value::date(dates::today());
  if (!dateRange("mal_spe3", 21, 43, 55, from, to, "MAL_C_ISP")) return;
  // CEK is opened only after the dates are confirmed, so Esc opens nothing.
  if (!core::openTable("DBFVAR", "CEK", "CEK", false, 5, {"cek"})) return;
  // The list is written only when core::PRIPREMA() succeeds.
  if (!core::PRIPREMA()) return;
  (void)writeChequeList(from.day(), to.day());
  // NORMAL is sent again after the list, following the one sent by each CEK_ZAG.
  documents::sendControl("NORMAL");
  core::POZOR2();
}

void MAL_SPEC() {
  con::Console& c = con::console();
  // The destructor of Close closes all work areas whichever branch ran, MAL_C_ISP's tables
  // included.
  struct Close {
    ~Close() { (void)tb::workAreas().closeAll(); }
  } closeAll;
  core::SM("mal_trg3");
  c.say(20, 25, fit(t852("         Specifikacija čekova"), 44));
  // Two items on row 22, with item 2 proposed. Any other result, such as 0, does nothing.
  const int k = con::menuChoose(c, con::rowMenu(22, {{33, t852("Ažuriranje")}, {46, "Pregled i ispis"}}), 2,
                                {"MAL_SPEC", __LINE__, ""});
  if (k == 1) {
    // The CEK editor runs only when core::UP_MREZ() succeeds.
    if (!core::UP_MREZ()) return;
    (void)editLockedTable("CEK", "cek", {"BR_MALO", "SER_BR", "DAT_CEK", "TEK_RAC", "IZNOS"},
                          {t852("BR.RAČ."), "SER.BROJ", "DATUM", t852("RAČUN TRASANTA"), "IZNOS"}, {1, 0, 23, 79});
  } else if (k == 2) {
    MAL_C_ISP();
  }
}

// ---------------------------------------------------------------- cards

void CARD_ZAG0() {
  con::Console& c = con::console();
  documents::sendControl("NORMAL");
  c.say(0, 1, varText("FIRMA"));
  c.say(1, 1, trim(varText("MULICA")));
  c.say(2, 1, trim(varText("MPBR")));
  c.say(2, 10, trim(varText("MMJESTO")));
  c.say(4, 22, "Popis iznosa po kreditnim karticama");
}

// Writes four lines starting at row, and the caller advances row by 4 afterwards.
void CARD_ZAG(int row, const std::string& kind) {
  con::Console& c = con::console();
  c.say(row, 8, kind);
  c.say(row + 1, 8, repeat('-', 20));
  c.say(row + 2, 8, "Datum             Iznos");
  c.say(row + 3, 8, repeat('-', 28));
}

void CARD_ISP_IZV(DayNumber from, DayNumber to) {
  con::Console& c = con::console();
  tb::WorkArea* kinds = area("CARD");
  tb::WorkArea* paid = area("CARD_REP");
  // Both tables are needed. Otherwise nothing is printed, not even the heading.
  if (!kinds || !paid) return;
  struct Payment {
    DayNumber date;
    std::string kind;
    money::Cents amount;
  };
  std::vector<Payment> payments;
  (void)paid->setOrder(1);  // by date
  for (tb::Status s = paid->goTop(); s.isOk() && !paid->eof(); s = paid->skip()) {
    if (paid->isDeleted()) continue;
    const DayNumber d = paid->get("DATUM").day();
    if (d >= from && d <= to)
      payments.push_back({d, core::upper(trim(paid->get("NAZIV").text())), money::cents(paid->get("IZNOS").num())});
  }
  const std::string_view pic = "999,999,999.99";
  int row = 6;
  money::Cents total = 0;
  CARD_ZAG0();
  // room(n) checks whether n lines starting at row end by row 59. If not, it closes the page with
  // a dash rule, ejects, reprints CARD_ZAG0 and restarts at row 6. For example, at row 57, room(6)
  // would need rows up to 62, so a new page begins.
  const auto room = [&](int needed) {
    if (row + needed - 1 <= 59) return;
    c.say(row, 8, repeat('-', 28));
    c.eject();
    CARD_ZAG0();
    row = 6;
  };
  for (tb::Status s = kinds->goTop(); s.isOk() && !kinds->eof(); s = kinds->skip()) {
    if (kinds->isDeleted()) continue;
    const std::string kind = trim(kinds->get("NAZIV").text());
    // Six rows are reserved before the 4 heading lines.
    room(6);
    CARD_ZAG(row, kind);
    row += 4;
    money::Cents sum = 0;
    for (const Payment& p : payments) {
      // Every payment is scanned for every kind. CARD's name is upper-cased here, so "Visa"
      // matches a stored "VISA".
      if (p.kind != core::upper(kind)) continue;
      room(1);
      c.say(row, 10, dates::dtoc(p.date));
      c.say(row++, 20, amount(p.amount, pic));
      sum += p.amount;
    }
    // Keeps the rule and the kind's sum on one page. row then advances by 2, leaving a blank line.
    room(3);
    c.say(row++, 8, repeat('-', 28));
    c.say(row, 20, amount(sum, pic));
    row += 2;
    total += sum;
  }
  // The grand total sums the kinds' sums, so payments whose name matches no CARD kind are left out
  // of it.
  room(2);
  c.say(row++, 8, repeat('-', 28));
  c.say(row, 8, "SVEUKUPNO:");
  c.say(row, 20, amount(total, pic));
}

void CARD_ISP() {
  Value from = documents::yearStart(), to = Value::date(dates::today());
  // The SelectGuard and the OpenedHere object live until CARD_ISP returns.
  core::SelectGuard keep;
  if (!dateRange("mal_crd2", 23, 45, 58, from, to, "CARD_ISP")) return;
  core::OpenedHere opened;
  if (!core::openTable("DBFVAR", "CARD", "CARD", false, 5, {"card"})) return;
  // If CARD_REP cannot be opened, CARD is closed again before returning.
  if (!core::openTable("DBFVAR", "CARD_REP", "CARD_REP", false, 5, {"card_rep"})) {
    core::closeTable("CARD");
    return;
  }
  // The report and core::POZOR3() run only when core::PRIPREMA() succeeds. Both tables are closed
  // either way.
  if (core::PRIPREMA()) {
    CARD_ISP_IZV(from.day(), to.day());
    core::POZOR3();
  }
  core::closeTable("CARD");
  core::closeTable("CARD_REP");
}

}  // namespace zolt::retail
