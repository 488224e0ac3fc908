// card_screen.cpp - SKL_KART, SKL_KTUN, SKL_KTUC, SKL_KTND.
#include "zolt/warehouse/card_screen.h"

#include <cmath>

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/rules.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using core::t852;
using core::trim;
using core::var;
using core::varText;
using platform::Value;

namespace {

constexpr const char* kSite = "SKL_KART";

// seekCode moves the record pointer of the area, so a caller that only tests a code puts the
// pointer back itself, as SKL_KTUN does around its check.
bool codeExists(tb::WorkArea& a, const std::string& code) { return seekCode(a, code); }

void showCard() {
  SKL_REV();
  SKL_PRIK();
}

// Bound to Ctrl+F1 while the card screen runs; past the last card, or when the record lock is
// refused, the card is left as it is.
void toggleSelect3() {
  tb::WorkArea& a = tb::workAreas().current();
  if (a.eof() || !core::REC_LOCK(0)) return;
  const bool on = !a.get("SELECT3").flag();
  (void)a.replace("SELECT3", Value::logical(on));
  (void)a.unlock();
  // The mark at row 0, column 78 shows the new SELECT3 state of the current card.
  con::console().say(0, 78, on ? "X" : " ");
}

// "Unos": the new card is appended under the table's lock after the code
// was checked again there, so two stations never add one code twice.
void newCard() {
  con::Console& c = con::console();
  tb::WorkArea& a = tb::workAreas().current();
  // The card shown before the entry is gone back to on every path that adds no record after the
  // code is asked.
  const std::uint32_t keep = a.recno();
  // SKL_INIT and SKL_PRIK put a blank card into the form variables and on screen before the code
  // is asked.
  SKL_INIT();
  SKL_PRIK();
  if (!SKL_KTUN(true)) {
    (void)a.goTo(keep);
    return;
  }
  // The code entered in SKL_KTUN is read before the lock is taken, so the check under the lock
  // compares exactly what was typed.
  const std::string code = varText("M_SIF_PRO1");
  // Without the file lock nothing is appended and the earlier card becomes current again.
  if (!core::FIL_LOCK(0)) {
    (void)a.goTo(keep);
    message24(t852("Kartica nije upisana: datoteka je zauzeta. (tipka)"));
    return;
  }
  if (codeExists(a, code)) {
    (void)a.unlock();
    core::ZVUK();
    message24(t852("Šifra ") + trim(code) + t852(" već postoji (upisana s druge stanice) - kartica nije dodana ! (tipka)"));
    return;
  }
  // A failed append gives back the file lock before moving back to the kept card.
  if (!a.appendBlank().isOk()) {
    (void)a.unlock();
    (void)a.goTo(keep);
    message24(t852("Kartica nije upisana: dodavanje sloga nije uspjelo. (tipka)"));
    return;
  }
  (void)SKL_POH();
  (void)a.unlock();
  (void)c;
}

void flagMessage(const char* text) { message24(t852(text), 1); }

// A card variable of the card forms, declared with the card field SKL_POH
// writes it to.
fm::Binding cardVariable(const tb::WorkArea& cards, const char* name) {
  // The variable is tied to the field that cardField names for it in the area's alias, so the form
  // and SKL_POH agree on where each value goes.
  return fm::storedIn(fm::bindVariable(name), cards.alias(), cardField(name));
}

// The card keeps a whole VAT rate: one with decimals is refused here, never
// stored rounded.
bool wholeRate(const Value& v) {
  // For example 25 equals its floor and passes, while 25.5 differs from its floor 25, so it is
  // refused with a beep and a row-24 message.
  if (v.num() == std::floor(v.num())) return true;
  core::ZVUK();
  message24(t852("Porez kartice je cijeli broj (bez decimala) ! (tipka)"));
  return false;
}

}  // namespace

bool SKL_KTUN(bool isNew) {
  con::Console& c = con::console();
  tb::WorkArea& a = tb::workAreas().current();
  if (isNew) {
    for (;;) {
      // The code starts as 15 blanks on every try, so a refused code is not offered again.
      core::setVarText("M_SIF_PRO1", std::string(15, ' '));
      fm::FormResult r = fm::editField(c, 2, 14, fm::bindVariable("M_SIF_PRO1"), "@!", {"SKL_KTUN", __LINE__, ""});
      const std::string code = varText("M_SIF_PRO1");
      // Esc or a code of only blanks ends the entry: false tells newCard to add nothing, and the
      // code variable is blanked again.
      if (r.exitKey == con::keys::kEsc || trim(code).empty()) {
        core::setVarText("M_SIF_PRO1", std::string(15, ' '));
        return false;
      }
      // The existence test moves the pointer; putting it back keeps the card that was on screen
      // current while the code is asked again.
      const std::uint32_t keep = a.recno();
      const bool exists = codeExists(a, code);
      (void)a.goTo(keep);
      if (!exists) break;
      core::ZVUK();
      // Row 24 is saved and restored around the notice, so the screen's bottom row is as it was
      // before the next try.
      const std::string saved = c.screen().save(24, 0, 24, 79);
      c.clear(24, 0, 24, 79);
      core::SREDINA(t852("Unešena šifra već postoji ! Ponovite unos !"), 24);
      c.keyboard().wait(std::nullopt);
      c.screen().restore(24, 0, 24, 79, saved);
    }
  } else {
    // On a change the code is only displayed, in the W+/N colours, and is not edited.
    c.say(2, 14, varText("M_SIF_PRO1"), "W+/N");
  }
  // Under the WeightInSelection company rule M_SELEKT takes a ten-digit numeric picture; otherwise
  // it gets an empty picture.
  const bool armonikas = companyRule(CompanyRule::WeightInSelection);
  const std::string q = "999999999.99";
  const tb::WorkArea& cards = a;
  fm::Form f(c);
  f.add(3, 14, cardVariable(cards, "M_NAZIV1"), "@!");
  f.add(4, 14, cardVariable(cards, "M_NAZIV2"), "@!");
  f.add(5, 14, cardVariable(cards, "M_OPIS"));
  f.add(6, 14, cardVariable(cards, "M_OPIS2"));
  f.add(7, 8, cardVariable(cards, "M_EAN"), "9999999999999");
  f.add(7, 31, cardVariable(cards, "M_SIF_PRO2"), "@!");
  f.add(2, 69, cardVariable(cards, "M_MJJED"));
  f.add(3, 68, cardVariable(cards, "M_DIO_MJJED"), "9999.99");
  f.add(3, 76, cardVariable(cards, "M_MJ2"));
  f.add(4, 69, cardVariable(cards, "M_GRPR"));
  // wholeRate is attached as the validation of M_POREZ, so a rate with decimals cannot leave the
  // field.
  f.add(5, 69, cardVariable(cards, "M_POREZ"), "99.99").valid(wholeRate);
  f.add(6, 69, cardVariable(cards, "M_KONTO"));
  f.add(7, 56, cardVariable(cards, "M_SELEKT"), armonikas ? "9999999999" : "");
  f.add(7, 71, cardVariable(cards, "M_KLK"), "99999999");
  f.add(9, 40, cardVariable(cards, "M_NARKOL"), q);
  f.add(9, 65, cardVariable(cards, "M_REZKOL"), q);
  f.add(10, 15, cardVariable(cards, "M_SKL2KOL"), q);
  f.add(10, 40, cardVariable(cards, "M_SIGKOL"), q);
  f.add(10, 65, cardVariable(cards, "M_NABKOL"), q);
  f.add(11, 15, cardVariable(cards, "M_DOBAV"));
  f.add(11, 62, cardVariable(cards, "M_MJSKL"));
  f.add(12, 15, cardVariable(cards, "M_POSULA"));
  f.add(12, 39, cardVariable(cards, "M_POSIZL"));
  f.add(12, 60, cardVariable(cards, "M_DATINV"));
  // True is returned once the code part is passed, whatever key ends the form; storing the values
  // is left to SKL_POH in the callers.
  f.run({"SKL_KTUN", __LINE__, ""});
  return true;
}

void SKL_KTUC() {
  con::Console& c = con::console();
  const tb::WorkArea& cards = tb::workAreas().current();
  // q, n14 and n15 are the pictures of quantities and of 14- and 15-wide amounts; b is the
  // narrower picture used by the M_B fields.
  const std::string q = "999999999.99", n14 = "99999999999.99", n15 = "999999999999.99", b = "9999999.99";
  fm::Form f(c);
  f.add(9, 15, cardVariable(cards, "M_SKLKOL"), q);
  f.add(16, 27, cardVariable(cards, "M_NAB"), n14);
  f.add(17, 29, cardVariable(cards, "M_ZAV"), q);
  f.add(18, 27, cardVariable(cards, "M_NAB2"), n14);
  f.add(20, 26, cardVariable(cards, "M_VEL"), n15);
  f.add(21, 26, cardVariable(cards, "M_MALO"), n15);
  f.add(16, 47, cardVariable(cards, "M_BNAB"), b);
  f.add(17, 47, cardVariable(cards, "M_BZAV"), b);
  f.add(18, 47, cardVariable(cards, "M_BNAB2"), b);
  f.add(20, 47, cardVariable(cards, "M_BVEL"), b);
  f.add(21, 47, cardVariable(cards, "M_BMALO"), b);
  f.add(16, 62, cardVariable(cards, "M_NNAB"), n14);
  f.add(17, 64, cardVariable(cards, "M_NZAV"), q);
  f.add(18, 62, cardVariable(cards, "M_NNAB2"), n14);
  f.add(20, 61, cardVariable(cards, "M_NVEL"), n15);
  f.add(21, 61, cardVariable(cards, "M_NMALO"), n15);
  f.run({"SKL_KTUC", __LINE__, ""});
}

void SKL_KTND() {
  con::Console& c = con::console();
  tb::WorkArea& a = tb::workAreas().current();
  // The position and whether it was past the end are kept, so a failed search can leave the same
  // card current.
  const std::uint32_t keep = a.recno();
  const bool keepEof = a.eof();
  con::HotKeys& h = c.hotKeys();
  // F2, F3 and F4 run their routines only during this prompt; they are unbound right after it.
  h.bind(con::keys::kF2, [](con::HotKeyCall&) { core::runRoutine("F2_MJ_PRO"); });
  h.bind(con::keys::kF3, [](con::HotKeyCall&) { core::runRoutine("F3_MJ_PRO"); });
  h.bind(con::keys::kF4, [](con::HotKeyCall&) { core::runRoutine("F4_MJ_PRO"); });
  c.clear(24, 0, 24, 79);
  c.say(24, 5, t852("Unesite šifru ili F2 (naziv), F3 (šifra), F4 (šifra2): "));
  core::setVarText("M_TRAZI", std::string(15, ' '));
  fm::editField(c, 24, 63, fm::bindVariable("M_TRAZI"), "@!", {"SKL_KTND", __LINE__, ""});
  for (int k : {con::keys::kF2, con::keys::kF3, con::keys::kF4}) h.unbind(k);
  const std::string code = varText("M_TRAZI");
  // A blank entry returns with the pointer where it was.
  if (trim(code).empty()) return;
  (void)a.setOrder(1);
  if (codeExists(a, code)) return;
  (void)a.setOrder(4);
  (void)a.seek(Value::character(trim(code)));
  const bool found = a.found();
  (void)a.setOrder(1);
  if (found) return;
  // A search begun past the last card ends there again, reached by going to the last record and
  // one step on; otherwise the kept record is gone to.
  if (keepEof)
    (void)a.goBottom(), (void)a.skip(1);
  else
    (void)a.goTo(keep);
  // Neither a code nor a bar code: say so, so the card left on screen is not
  // taken for the one asked for.
  core::ZVUK();
  c.clear(24, 0, 24, 79);
  core::SREDINA(t852("Nema kartice sa šifrom ni bar-kodom ") + trim(code) + " !", 24);
  c.keyboard().wait(std::nullopt);
}

void SKL_KART() {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  // SKL_AKT names the active warehouse's card table, which is also the alias looked up below.
  const std::string table = varText("SKL_AKT");
  std::optional<Warehouse> w = activeWarehouse();
  if (!core::openTable("DBFVAR", "SKL_ID", "SKL_ID", false, 10, {"skl_id"})) return;
  // When the cards cannot be opened, every work area is closed, SKL_ID included.
  if (!openStockCards(table)) {
    (void)wa.closeAll();
    return;
  }
  tb::WorkArea& a = *wa.find(table);
  (void)wa.select(a.number());
  (void)a.setOrder(1);
  (void)a.goTop();
  core::SM("sklad");
  std::string tag = "     ";
  // The kind letters A, V and M show as <MAT>, <VEL> and <MPR>; any other kind, or no active
  // warehouse, shows five blanks.
  if (w) tag = w->kind == 'A' ? "<MAT>" : w->kind == 'V' ? "<VEL>" : w->kind == 'M' ? "<MPR>" : "     ";
  c.say(0, 69, tag);
  c.say(0, 55, varText("SKL_NAZ"));
  showCard();
  con::HotKeys& h = c.hotKeys();
  h.bind(con::keys::kCtrlF1, [](con::HotKeyCall&) { toggleSelect3(); });
  // Each item sits at its column on row 24; its place in this list, 1 to 9, is the value
  // menuChoose returns and the switch below tests.
  const std::vector<con::MenuItem> items = con::rowMenu(
      24, {{7, "-"}, {11, "+"}, {15, t852("Nađi")}, {22, "Promj."}, {31, "Unos"}, {38, "Selekt."}, {48, "Anlt."},
           {56, "#Brisanje"}, {67, "Cijene"}});
  // The highlight starts on the second item, one card forward, and then follows the last choice.
  int choice = 2;
  for (;;) {
    (void)wa.select(a.number());
    c.clear(24, 0, 24, 79);
    // A result of 0 leaves the loop and the screen.
    const int k = con::menuChoose(c, items, choice, {kSite, __LINE__, ""});
    if (k == 0) break;
    choice = k;
    core::setVar("SKL_IZB2", Value::number(k));
    switch (k) {
      // Stepping before the first card goes back to it with a notice; case 2 does the same past
      // the last card.
      case 1:
        (void)a.skip(-1);
        if (a.bof()) {
          (void)a.goTop();
          flagMessage("Početak datoteke !");
        }
        break;
      case 2:
        (void)a.skip(1);
        if (a.eof()) {
          (void)a.goBottom();
          flagMessage("Kraj datoteke !");
        }
        break;
      case 3: {
        // The guard puts the screen back as it was once the find prompt is done.
        con::ScreenGuard guard(c);
        SKL_KTND();
        break;
      }
      case 4:
        // Nothing changes while the pointer is past the last card.
        if (a.eof()) break;
        SKL_KTUN(false);
        // The form only edits variables; SKL_POH writes them, and when it refuses the card is
        // unchanged and the message says so.
        if (!SKL_POH()) message24(t852("Promjena nije upisana: kartica je zauzeta. (tipka)"));
        break;
      case 5:
        newCard();
        break;
      case 6:
        // SELECT2 is flipped under a record lock, copied to M_SELE and marked at row 0, column 0.
        if (!a.eof() && core::REC_LOCK(0)) {
          const bool on = !a.get("SELECT2").flag();
          (void)a.replace("SELECT2", Value::logical(on));
          (void)a.unlock();
          core::setVar("M_SELE", Value::logical(on));
          c.say(0, 0, on ? std::string(1, '\x0F') : " ");
        }
        // continue skips the redraw at the loop end; the loop start selects the cards again.
        continue;
      case 7: {
        con::ScreenGuard guard(c);
        core::runRoutine("SKL_KTST");
        continue;
      }
      case 8:
        // Deletion needs the skl_bris right and a record lock; a card already marked deleted is
        // recalled instead, so the item toggles the mark.
        if (!a.eof() && core::VERIFY("skl_bris") && core::REC_LOCK(0)) {
          if (a.isDeleted())
            (void)a.recall();
          else
            (void)a.remove();
          (void)a.unlock();
        }
        break;
      case 9:
        // The price form needs the skl_ktuc right; as with a change, its values reach the card
        // only through SKL_POH.
        if (!a.eof() && core::VERIFY("skl_ktuc")) {
          SKL_KTUC();
          if (!SKL_POH()) message24(t852("Cijene nisu upisane: kartica je zauzeta. (tipka)"));
        }
        break;
    }
    (void)wa.select(a.number());
    showCard();
  }
  // The hot keys are given up before every work area is closed.
  h.unbind(con::keys::kCtrlF1);
  h.unbind(con::keys::kCtrlF1 - 9);
  (void)wa.closeAll();
}

}  // namespace zolt::warehouse
