// book_menu.cpp - the book's menu, its range form and the three items.
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/vat/book.h"

namespace zolt::vat {

namespace con = platform::console;
namespace tb = platform::tables;
namespace fm = platform::forms;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

// The values 1 to 3 follow the order of the three menu entries, because bookMenu turns the chosen
// position straight into an Item with Item(k).
enum Item { Print = 1, Edit = 2, Analytic = 3 };

// The form "fak_kir1"; false on Esc.
bool askRange(Item item, BookRange& r) {
  con::Console& c = con::console();
  core::SM("fak_kir1");
  // The number range and the start date come from the last accepted range. The end date is reset
  // to today and "paid only" to N each time the form opens.
  Value from = Value::character(r.numberFrom), to = Value::character(r.numberTo);
  Value dateFrom = Value::date(r.dateFrom), dateTo = Value::date(dates::today());
  Value paid = Value::character("N");
  fm::Form f(c);
  // Only Print and Edit get the number range and the "paid only" question. The analytic book asks
  // for the two dates alone.
  if (item != Analytic) {
    c.screen().fill(23, 37, 23, con::kScreenCols - 2, ' ', c.standardAttr());
    c.say(23, 41, t852("Samo plaćeni računi (D/N):"));
    f.add(21, 53, fm::bindValue("BR_OD", from), "XXXXX");
    f.add(21, 63, fm::bindValue("BR_DO", to), "XXXXX");
  }
  f.add(22, 48, fm::bindValue("DAT_OD", dateFrom), "@D");
  // The end date may not come before the start date. With a start on the 10th, an end on the 9th
  // of the same month is refused, while the 10th itself is accepted.
  f.add(22, 61, fm::bindValue("DAT_DO", dateTo), "@D").valid([&](const Value& v) { return v.day() >= dateFrom.day(); });
  // The paid answer must be D or N after trimming and upper-casing, so " d" is accepted and "X" is
  // refused.
  if (item != Analytic)
    f.add(23, 68, fm::bindValue("M_SAMO_PLAC", paid), "!").valid([](const Value& v) {
      const std::string t = core::upper(trim(v.text()));
      return t == "D" || t == "N";
    });
  // On Esc, r is left unchanged, so the previous entries stay as the next defaults.
  if (f.run({"FAK_KIEU", 0, ""}).exitKey == con::keys::kEsc) return false;
  r.numberFrom = from.text();
  r.numberTo = to.text();
  r.dateFrom = dateFrom.day();
  r.dateTo = dateTo.day();
  // For Analytic the paid field is never shown and stays "N", so onlyPaid ends up false.
  r.onlyPaid = core::upper(trim(paid.text())) == "D";
  return true;
}

// The business year of the station's settings; false when SETUP cannot be read.
bool readBusinessYear() {
  partners::SelectGuard keep;
  const std::string path = core::joinWin(varText("DBF2VAR"), "setup");
  bool opened = false;
  // opened tells whether this call opened SETUP. Only in that case is it closed again, so a SETUP
  // that was already open stays open.
  if (!core::openTable(partners::tableAt(path, "SETUP", {}, false, &opened))) return false;
  tb::WorkArea& s = tb::workAreas().current();
  (void)s.goTop();
  // The year comes from POSL_GOD of the first row after goTop. printBook reads it back as the year
  // for numbering and carry-over.
  core::setVarText("SET_GODINA", trim(s.get("POSL_GOD").text()));
  if (opened) zolt::core::closeTable("SETUP");
  return true;
}

// The form "kur_isp3" of the book of received invoices: the kind and the
// paid rows (not for the analytic book) and the dates; false on Esc.
bool askReceivedRange(Item item, BookRange& r) {
  con::Console& c = con::console();
  const Book& b = receivedBook();
  core::SM("kur_isp3");
  // An empty kind is shown as a single blank so the one-character field has something to edit.
  Value kind = Value::character(r.kind.empty() ? " " : r.kind), paid = Value::character("N");
  Value dateFrom = Value::date(r.dateFrom), dateTo = Value::date(dates::today());
  fm::Form f(c);
  con::HotKeys& hot = c.hotKeys();
  // The existing F2 handler is saved here and put back after the form, on Esc as well. The kind
  // help is therefore bound to F2 only while this form runs.
  const auto oldF2 = hot.handler(con::keys::kF2);
  if (item != Analytic) {
    hot.bind(con::keys::kF2, [&b](con::HotKeyCall&) { showKindHelp(b, true); });
    f.add(22, 41, fm::bindValue("M_VRSTA", kind), "!").valid([](const Value& v) {
      const std::string t = core::upper(trim(v.text()));
      // An empty kind or any one listed letter is accepted. inRange filters by kind only when it
      // is one letter among V, U, R, P, T and E.
      return t.empty() || (t.size() == 1 && std::string_view("UAVRCDEPT").find(t[0]) != std::string_view::npos);
    });
    f.add(22, 58, fm::bindValue("M_SAMO_PLAC", paid), "!").valid([](const Value& v) {
      const std::string t = core::upper(trim(v.text()));
      return t == "D" || t == "N";
    });
  }
  f.add(23, 44, fm::bindValue("M_DAT_OD", dateFrom), "@D");
  f.add(23, 57, fm::bindValue("M_DAT_DO", dateTo), "@D").valid([&](const Value& v) { return v.day() >= dateFrom.day(); });
  const bool esc = f.run({"KAL_KUEU", 0, ""}).exitKey == con::keys::kEsc;
  if (oldF2) hot.bind(con::keys::kF2, oldF2); else hot.unbind(con::keys::kF2);
  if (esc) return false;
  r.kind = core::upper(trim(kind.text()));
  // The received-invoice form has no number fields. Clearing both bounds makes inRange skip its
  // number test.
  r.numberFrom.clear();  // no number range: every number
  r.numberTo.clear();
  r.dateFrom = dateFrom.day();
  r.dateTo = dateTo.day();
  // The analytic book never keeps only the paid rows, whatever the field holds.
  r.onlyPaid = item != Analytic && core::upper(trim(paid.text())) == "D";
  return true;
}

void printBook(const Book& b, Item item, const BookRange& r) {
  if (!openBook(false, false, b)) return;
  tb::WorkArea& book = tb::workAreas().current();
  // The carry starts empty. printBookRows fills it on its own copy of p only when pass.carryOver
  // is set.
  BookPrint p{r.dateFrom, r.dateTo, {}, item == Analytic, r.kind};
  BookPass pass;
  pass.year = varText("SET_GODINA");
  pass.carryOver = item == Print;
  // before covers every day up to the day before the range starts. dateFrom 0 means no lower
  // bound, so a range from the 1st of a month keeps everything up to the last day of the previous
  // month.
  BookRange before = r;
  before.dateFrom = 0;
  before.dateTo = r.dateFrom - 1;
  // The received book carries over the rows of the paid and kind conditions.
  if (item == Print && b.form == Book::Form::Received)
    pass.carryKeep = [&](tb::WorkArea& k) { return inRange(k, before, true, b); };
  // When PONAPLATI is set, the analytic book counts a row by its payment date inside the period
  // rather than by its invoice date.
  const bool cashBasis = core::varFlag("PONAPLATI");
  if (item == Analytic)
    pass.keep = [&](tb::WorkArea& k) { return inAnalytic(k, r.dateFrom, r.dateTo, cashBasis, b); };
  else
    pass.keep = [&](tb::WorkArea& k) { return inRange(k, r, true, b); };
  // The lambdas capture r, before, b and cashBasis by reference. This holds only because
  // printBookRows runs and returns before these locals end. If PRIPREMA returns false, nothing is
  // written and POZOR2 is not called.
  const bool printed = printBookRows(book, pass, p, b, [] { return core::PRIPREMA(); });
  (void)tb::workAreas().closeAll();
  if (printed) core::POZOR2();
}

// False when the book ends: the network warning left with Esc, or the book
// not to be had exclusively.
bool editBook(const Book& b, const BookRange& r) {
  // A false return from any of these checks ends the whole book menu, not just this item.
  if (!core::UP_MREZ()) return false;
  // The issued book is opened exclusively and the received book shared, both with all indexes.
  if (!openBook(b.form == Book::Form::Issued, true, b)) return false;
  tb::WorkArea& book = tb::workAreas().current();
  // r is copied into the filter. skipDeleted is false, so deleted rows stay visible while editing.
  book.setFilter([r, &b](tb::WorkArea& k) { return inRange(k, r, false, b); });
  (void)book.goTop();
  // The one-argument overload works on the area that is current now, which carries the filter set
  // above.
  editBook(b);
  return true;
}

// The book's menu: "Pregled/ispis", "Ažuriranje", "Analitika".
void bookMenu(const Book& b) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  (void)tb::workAreas().closeAll();
  const bool received = b.form == Book::Form::Received;
  const char* site = received ? "KAL_KUEU" : "FAK_KIEU";
  // choice keeps the last item so the menu reopens on it. range keeps the last entries across
  // rounds of the loop.
  int choice = 1;
  BookRange range;
  for (;;) {
    core::SM("KUR_LS");
    if (received) c.say(13, 46, t852("KNJIGA UL. RAČUNA  "), "GR+/B");
    const std::vector<con::MenuItem> items =
        con::columnMenu(14, 48, {"Pregled/ispis", t852("Ažuriranje"), "Analitika"});
    const int k = con::menuChoose(c, items, choice, {site, 0, ""});
    // A result of 0 leaves the menu. Any other result is the position 1 to 3.
    if (k == 0) break;
    choice = k;
    const Item item = Item(k);
    {
      // This guard lives only for the range form, so the form's part of the screen is handled
      // before printing or editing starts.
      con::ScreenGuard itemScreen(c);
      if (!(received ? askReceivedRange(item, range) : askRange(item, range))) continue;
    }
    // The year is read anew for every item. If SETUP cannot be read, control goes back to the menu
    // without printing or editing.
    if (!readBusinessYear()) continue;
    (void)tb::workAreas().closeAll();
    if (item == Edit) {
      if (!editBook(b, range)) break;
    } else {
      printBook(b, item, range);
    }
    (void)tb::workAreas().closeAll();
  }
  (void)tb::workAreas().closeAll();
}

}  // namespace

void FAK_KIEU() { bookMenu(issuedBook()); }
void KAL_KUEU() { bookMenu(receivedBook()); }

// The two entry points are registered under the same names that the forms and the menu pass as
// their site.
void registerBookRoutines() {
  core::registerRoutine("FAK_KIEU", FAK_KIEU);
  core::registerRoutine("KAL_KUEU", KAL_KUEU);
}

}  // namespace zolt::vat
