// card_file.cpp - ADR_UP, BRZI_OIB, ADR_UPND and the "Analt." dialog.
#include "zolt/partners/card_file.h"

#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/forms/text_editor.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/card.h"
#include "zolt/partners/card_reports.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/common.h"
#include "zolt/partners/files.h"

namespace zolt::partners {

namespace keys = con::keys;
namespace dates = platform::dates;
using core::t852;
using core::trim;

namespace {

// The key code of Ctrl+O (control character 15), which ADR_UP binds to BRZI_OIB for as long as the
// card file runs.
constexpr int kCtrlO = 15;

// Looks the work area up by the active file's alias, so it is null whenever that table is not
// open; every caller returns early on null.
tb::WorkArea* cardArea() { return tb::workAreas().find(activeAlias()); }

// The current record onto the card (a blank card past the end).
void showCard() {
  // The card's area is selected first because ADR_INIT, ADR_REV and ADR_PRIK all work on the
  // current area.
  tb::WorkArea* a = cardArea();
  if (!a) return;
  SelectGuard sel;
  (void)tb::workAreas().select(a->number());
  if (a->eof())
    ADR_INIT();
  else
    ADR_REV();
  ADR_PRIK();
}

// The whole screen is cleared and the "adresar" image painted again before the card, so dialogs
// and reports leave nothing behind.
void redraw() {
  con::console().clear(0, 0, 24, 79);
  core::SM("adresar");
  showCard();
}

// A message centred on row 23 until a key.
void row23(std::string_view utf8) {
  // Row 23 holds the choice bar: it is saved before the message and restored after the key, so the
  // bar comes back unchanged.
  con::Console& c = con::console();
  const std::string saved = c.screen().save(23, 0, 23, 79);
  c.clear(23, 0, 23, 79);
  core::SREDINA(t852(utf8), 23);
  c.keyboard().wait(std::nullopt);
  c.screen().restore(23, 0, 23, 79, saved);
}

// Runs `change` on the current card under its record lock; false when the
// lock was given up.
template <class Change>
bool underLock(tb::WorkArea& a, Change change) {
  SelectGuard sel;
  (void)tb::workAreas().select(a.number());
  // Past the end there is no record to lock. When REC_LOCK is refused, `change` never runs and
  // nothing is written.
  if (a.eof() || !core::REC_LOCK()) return false;
  // The change is committed before the lock is released, so another station that takes the lock
  // next reads the new values.
  change();
  (void)a.commit();
  (void)a.unlock();
  return true;
}

// A step back from the first card sets bof; going to the top keeps the first card on screen
// instead of a blank one.
void previousCard(tb::WorkArea& a) {
  (void)a.skip(-1);
  if (a.bof()) {
    row23("Početak datoteke !");
    (void)a.goTop();
  }
}

void nextCard(tb::WorkArea& a) {
  (void)a.skip(1);
  if (a.eof()) {
    row23("Kraj datoteke !");
    (void)a.goBottom();
  }
}

void findCard(tb::WorkArea& a) {
  // The search text is cleared so the DOK_TR_P prompt starts empty.
  core::setVar("SIFR_NAZIV", Value::character(std::string(30, ' ')));
  PositionGuard keep(a);
  // The found partner stays current only when DOK_TR_P reports a find; otherwise the guard keeps
  // the card shown before the search.
  if (DOK_TR_P()) keep.release();
}

void changeCard(tb::WorkArea& a) {
  if (a.eof()) return;
  SelectGuard sel;
  (void)tb::workAreas().select(a.number());
  // The variables are reloaded from the record, because ADR_POH writes only the fields changed
  // since this load.
  ADR_REV();
  // A blank code after the form means the entry was given up, so nothing is stored.
  if (ADR_UPUN(false) && !trim(textVar("M_SIFRA1")).empty()) (void)ADR_POH();
}

void newCard(tb::WorkArea& a) {
  PositionGuard keep(a);
  SelectGuard sel;
  (void)tb::workAreas().select(a.number());
  ADR_INIT();
  ADR_PRIK();
  // The position moves to the new record only when the card was stored; storeNewCard(true) asks
  // for the code again on a clash.
  if (ADR_UPUN(true) && !trim(textVar("M_SIFRA1")).empty() && storeNewCard(true)) keep.release();
}

void editNotes(tb::WorkArea& a) {
  if (a.eof()) return;
  con::Console& c = con::console();
  (void)underLock(a, [&] {
    // The editor covers rows 8-24 and runs inside the record lock. TEKST is replaced only when the
    // editor reports the text as saved.
    c.clear(8, 0, 24, 79);
    fm::TextEditor editor(c, 8, 0, 24, 79, a.get("TEKST").text());
    const fm::EditorResult r = editor.run({"ADR_UP", __LINE__, "TEKST"});
    if (r.saved) (void)a.replace("TEKST", Value::memo(r.text));
  });
}

// Flips SELECT2 of the shown card under its record lock.
void toggleSelection(tb::WorkArea& a) {
  (void)underLock(a, [&] { (void)a.replace("SELECT2", Value::logical(!a.get("SELECT2").flag())); });
}

// A deleted card is recalled and any other card is marked deleted, so the same choice undoes
// itself.
void toggleDeleted(tb::WorkArea& a) {
  (void)underLock(a, [&] { (void)(a.isDeleted() ? a.recall() : a.remove()); });
}

void turnoverReports() {
  bool openItems = false;
  if (!askCardReport(openItems)) return;
  // Choice 2 ("Otvorene stavke") runs the open items report and choice 1 runs the turnover card.
  openItems ? ADR_ANLT2() : ADR_ANLT();
}

}  // namespace

bool askCardReport(bool& openItems) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  // The image is shared with the till's list of card payments: its title
  // row says what this one is for.
  core::SM("mal_crd1");
  // The title is padded to 44 so it covers the whole title area of the shared image.
  c.say(21, 25, padded(t852("         Kartica poslovnog partnera"), 44), "GR+/B");
  // Choice 1 ("Promet") is offered first; 0 means Esc.
  const int k = con::menuChoose(c, con::rowMenu(23, {{34, "Promet"}, {42, "Otvorene stavke"}}), 1,
                                {"ADR_UP", __LINE__, ""});
  if (k == 0) return false;
  openItems = k == 2;
  // The period starts with an empty date (open at that end) and ends today.
  core::setVar("M_DAT_OD", Value::date(0));
  core::setVar("M_DAT_DO", Value::date(dates::today()));
  for (;;) {
    c.say(22, 33, "Od:");
    c.say(22, 37, dates::dtoc(core::var("M_DAT_OD").day()));
    c.say(22, 45, "do:");
    c.say(22, 49, dates::dtoc(core::var("M_DAT_DO").day()));
    if (fm::editField(c, 22, 37, fm::bindVariable("M_DAT_OD"), "@D", {"ADR_UP", __LINE__, "M_DAT_OD"}).exitKey ==
        keys::kEsc)
      return false;
    if (fm::editField(c, 22, 49, fm::bindVariable("M_DAT_DO"), "@D", {"ADR_UP", __LINE__, "M_DAT_DO"}).exitKey ==
        keys::kEsc)
      return false;
    const DayNumber from = core::var("M_DAT_OD").day(), to = core::var("M_DAT_DO").day();
    // An empty date at either end is accepted as open. Otherwise the end must not come before the
    // start: from 10 to 5 is refused and both dates are asked again.
    if (!from || !to || from <= to) return true;
    rowMessage(t852("Datum do ne smije biti prije datuma od !"));
  }
}

void BRZI_OIB() {
  // Ctrl+O is suspended while its own handler runs, so pressing it inside the field does not start
  // another handler.
  KeySuspend self{kCtrlO};
  tb::WorkArea* a = cardArea();
  if (!a || a->eof()) return;
  con::Console& c = con::console();
  // The field is padded to 12 characters to match the width shown at row 4, column 63.
  core::setVar("M_MAT_BR", Value::character(padded(a->get("MAT_BR").text(), 12)));
  const fm::FormResult r =
      fm::editField(c, 4, 63, fm::bindVariable("M_MAT_BR"), "99999999999", {"BRZI_OIB", __LINE__, "M_MAT_BR"});
  // Esc stores nothing. A refused lock leaves the record as it was.
  if (r.exitKey != keys::kEsc) (void)underLock(*a, [&] { (void)a->replace("MAT_BR", core::var("M_MAT_BR")); });
  // What is shown is read back from the record, so after Esc or a refused lock the old OIB
  // reappears.
  c.say(4, 63, padded(a->get("MAT_BR").text(), 12));
}

void ADR_UP() {
  con::Console& c = con::console();
  // Variables created while the card file runs are private to this call.
  platform::Variables::PrivateScope privates(platform::variables());
  SelectGuard sel;
  bool opened = false;
  // `opened` tells whether this call opened the partner table; only then is it closed at the end.
  if (!openActivePartners(&opened)) return;
  tb::WorkArea& a = tb::workAreas().current();
  (void)a.goTop();
  redraw();
  // Any earlier Ctrl+O binding is suspended while ADR_UP binds its own.
  KeySuspend earlier{kCtrlO};
  c.hotKeys().bind(kCtrlO, [](con::HotKeyCall&) { BRZI_OIB(); });
  const std::vector<con::MenuItem> bar =
      con::rowMenu(23, {{7, "-"}, {11, "+"}, {15, t852("Nađi")}, {22, "Promj."}, {31, "Unos"}, {38, "Tekst"},
                        {46, "Selekt."}, {56, "Analt."}, {65, "Brisanje"}});
  // The bar starts on "+" (choice 2); afterwards it starts on the last choice made.
  int choice = 2;
  for (;;) {
    const int k = con::menuChoose(c, bar, choice, {"ADR_UP", __LINE__, ""});
    if (k == 0) break;
    choice = k;
    switch (k) {
      case 1: previousCard(a); break;
      case 2: nextCard(a); break;
      case 3: findCard(a); break;
      case 4: changeCard(a); break;
      case 5: newCard(a); break;
      case 6: editNotes(a); break;
      case 7: toggleSelection(a); break;
      case 8: turnoverReports(); break;
      case 9: toggleDeleted(a); break;
      default: break;
    }
    (void)tb::workAreas().select(a.number());
    redraw();
  }
  c.hotKeys().unbind(kCtrlO);
  if (opened) core::closeTable(activeAlias());
}

void ADR_UPND() {
  con::Console& c = con::console();
  tb::WorkArea* a = cardArea();
  if (!a) return;
  c.clear(23, 0, 23, 79);
  c.say(23, 10, t852("Unesite šifru ili naziv: "));
  core::setVar("M_TRAZI", Value::character(std::string(30, ' ')));
  const fm::FormResult r =
      fm::editField(c, 23, 35, fm::bindVariable("M_TRAZI"), "@!", {"ADR_UPND", __LINE__, "M_TRAZI"});
  c.clear(23, 0, 23, 79);
  // The search is case-insensitive: both the entry and the field values are upper-cased and
  // trimmed.
  const std::string text = up(trim(textVar("M_TRAZI")));
  if (r.exitKey == keys::kEsc || text.empty()) return;
  tb::WorkArea& p = *a;
  auto matches = [&] {
    // A record matches when any of these six fields begins with the entered text.
    for (const char* f : {"SIFRA1", "SIFRA", "SIFRA2", "PODUZECE", "KONTAKT1", "KONTAKT2"})
      if (up(trim(p.get(f).text())).rfind(text, 0) == 0) return true;
    return false;
  };
  PositionGuard keep(p);
  std::uint32_t only = 0;
  int count = 0;
  (void)p.setOrder(0);
  // Counting stops at the second match, which is enough to choose between a direct jump and the
  // list.
  for ((void)p.goTop(); !p.eof() && count < 2; (void)p.skip(1))
    if (matches()) {
      ++count;
      only = p.recno();
    }
  // With no match, the guard keeps the position the file had before.
  if (count == 0) return;
  if (count == 1) {
    (void)p.setOrder(1);
    (void)p.goTo(only);
    keep.release();
    return;
  }
  (void)p.setOrder(2);
  std::vector<PickColumn> cols = {fieldPick(p, "PODUZECE", t852("Poduzeće")), fieldPick(p, "SIFRA1", t852("Šifra")),
                                  fieldPick(p, "KONTAKT1", "Kontakt"),        fieldPick(p, "SIFRA", "Šif."),
                                  fieldPick(p, "SIFRA2", t852("Šifra2")),     fieldPick(p, "KONTAKT2", "Kontakt2"),
                                  fieldPick(p, "MJESTO", "Mjesto")};
  if (pickList(p, 0, 0, 24, 79, std::move(cols), matches)) {
    const std::uint32_t chosen = p.recno();
    // The chosen record is kept and shown under the code order (1) used by the card file.
    keep.release();
    (void)p.setOrder(1);
    (void)p.goTo(chosen);
  }
}

}  // namespace zolt::partners
