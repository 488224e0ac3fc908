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

enum Item { Print = 1, Edit = 2, Analytic = 3 };

// The form "fak_kir1"; false on Esc.
bool askRange(Item item, BookRange& r) {
  con::Console& c = con::console();
  core::SM("fak_kir1");
  Value from = Value::character(r.numberFrom), to = Value::character(r.numberTo);
  Value dateFrom = Value::date(r.dateFrom), dateTo = Value::date(dates::today());
  Value paid = Value::character("N");
  fm::Form f(c);
  if (item != Analytic) {
    c.screen().fill(23, 37, 23, con::kScreenCols - 2, ' ', c.standardAttr());
    c.say(23, 41, t852("Samo plaćeni računi (D/N):"));
    f.add(21, 53, fm::bindValue("BR_OD", from), "XXXXX");
    f.add(21, 63, fm::bindValue("BR_DO", to), "XXXXX");
  }
  f.add(22, 48, fm::bindValue("DAT_OD", dateFrom), "@D");
  f.add(22, 61, fm::bindValue("DAT_DO", dateTo), "@D").valid([&](const Value& v) { return v.day() >= dateFrom.day(); });
  if (item != Analytic)
    f.add(23, 68, fm::bindValue("M_SAMO_PLAC", paid), "!").valid([](const Value& v) {
      const std::string t = core::upper(trim(v.text()));
      return t == "D" || t == "N";
    });
  if (f.run({"FAK_KIEU", 0, ""}).exitKey == con::keys::kEsc) return false;
  r.numberFrom = from.text();
  r.numberTo = to.text();
  r.dateFrom = dateFrom.day();
  r.dateTo = dateTo.day();
  r.onlyPaid = core::upper(trim(paid.text())) == "D";
  return true;
}

// The business year of the station's settings; false when SETUP cannot be read.
bool readBusinessYear() {
  partners::SelectGuard keep;
  const std::string path = core::joinWin(varText("DBF2VAR"), "setup");
  bool opened = false;
  if (!core::openTable(partners::tableAt(path, "SETUP", {}, false, &opened))) return false;
  tb::WorkArea& s = tb::workAreas().current();
  (void)s.goTop();
  core::setVarText("SET_GODINA", trim(s.get("POSL_GOD").text()));
  if (opened) zolt::core::closeTable("SETUP");
  return true;
}

void printBook(Item item, const BookRange& r) {
  if (!openBook(false)) return;
  tb::WorkArea& kir = tb::workAreas().current();
  const std::string year = varText("SET_GODINA");
  renumberBook(kir, year);
  BookPrint p{r.dateFrom, r.dateTo, {}, item == Analytic};
  if (item == Print) p.carry = carryOver(kir, year, r.dateFrom);
  if (!core::PRIPREMA()) {
    (void)tb::workAreas().closeAll();
    return;
  }
  const bool cashBasis = core::varFlag("PONAPLATI");
  if (item == Analytic)
    writeBook(kir, [&](tb::WorkArea& k) { return inAnalytic(k, r.dateFrom, r.dateTo, cashBasis); }, p);
  else
    writeBook(kir, [&](tb::WorkArea& k) { return inRange(k, r); }, p);
  (void)tb::workAreas().closeAll();
  core::POZOR2();
}

// False when the book ends: the network warning left with Esc, or the book
// not to be had exclusively.
bool editBook(const BookRange& r) {
  if (!core::UP_MREZ()) return false;
  if (!openBook(true, true)) return false;
  tb::WorkArea& kir = tb::workAreas().current();
  kir.setFilter([r](tb::WorkArea& k) { return inRange(k, r, false); });
  (void)kir.goTop();
  KIR_AZEU();
  return true;
}

}  // namespace

void FAK_KIEU() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  (void)tb::workAreas().closeAll();
  int choice = 1;
  BookRange range;
  for (;;) {
    core::SM("KUR_LS");
    const std::vector<con::MenuItem> items =
        con::columnMenu(14, 48, {"Pregled/ispis", t852("Ažuriranje"), "Analitika"});
    const int k = con::menuChoose(c, items, choice, {"FAK_KIEU", 0, ""});
    if (k == 0) break;
    choice = k;
    const Item item = Item(k);
    {
      con::ScreenGuard itemScreen(c);
      if (!askRange(item, range)) continue;
    }
    if (!readBusinessYear()) continue;
    (void)tb::workAreas().closeAll();
    if (item == Edit) {
      if (!editBook(range)) break;
    } else {
      printBook(item, range);
    }
    (void)tb::workAreas().closeAll();
  }
  (void)tb::workAreas().closeAll();
}

void registerBookRoutines() { core::registerRoutine("FAK_KIEU", FAK_KIEU); }

}  // namespace zolt::vat
