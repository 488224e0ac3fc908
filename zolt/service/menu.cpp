// menu.cpp - the service menu, footer texts, product groups, countries and
// the reprint of the last document.
#include <string>
#include <vector>

#include "zolt/core/module_menu.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/service/backup.h"
#include "zolt/service/common.h"
#include "zolt/service/reorg.h"
#include "zolt/service/service.h"
#include "zolt/service/settings.h"

namespace zolt::service {

namespace con = platform::console;
namespace fm = platform::forms;
using platform::Value;

namespace {

// The ser_rei picture one row higher than it is stored.
void reorgPicture() {
  // The whole screen is saved before SM and put back after it, so whatever SM draws is undone. The
  // region held in SLIKA is then restored with its top and bottom rows each moved up one.
  con::Screen& screen = con::console().screen();
  const std::string before = screen.saveAll();
  core::SM("ser_rei");
  screen.restoreAll(before);
  auto num = [](const char* n) { return int(core::var(n).num()); };
  const int top = num("SLIKA1");
  // A top of zero or less draws nothing.
  if (top > 0)
    screen.restore(top - 1, num("SLIKA2"), num("SLIKA3") - 1, num("SLIKA4"), core::varText("SLIKA"));
}

// Called directly rather than through core::stays, so SER_GRP's result is returned. When UP_MREZ
// refuses, true is returned without opening the table.
bool groups() {
  if (!core::UP_MREZ()) return true;
  return SER_GRP();
}

void reorganise() {
  // Nothing runs unless VERIFY confirms and UP_MREZ passes; only then are the picture and the wait
  // screen shown before SER_REI.
  if (!core::VERIFY("ser_reo") || !core::UP_MREZ()) return;
  reorgPicture();
  core::CEKAJ();
  SER_REI();
}

}  // namespace

void SER_GL() {
  // Built once, on the first call. Items without .rights carry no rights entry.
  static const core::ModuleMenu menu{
      .name = "SER_GL",
      .picture = "mas_ser1",
      .top = 11,
      .col = 25,
      .width = 16,
      .items =
          {
              {.text = "Reorganizacija", .run = core::stays<reorganise>},
              {.text = "Tečaj", .rights = "ser_tec", .run = core::stays<SER_TEC>},
              {.text = "Konfiguriranje", .rights = "ser_set", .run = core::stays<SER_SET>},
              {.text = "Podnožja", .rights = "ser_pod", .run = core::stays<SER_POD>},
              {.text = "Zaglavlja", .rights = "ser_zag", .run = core::stays<SER_ZAG>},
              {.text = "Grupe proizvoda", .rights = "ser_grp", .run = groups},
              {.text = "Brojevi dokum.", .rights = "ser_dok", .run = core::stays<SER_DOK>},
              {.text = "Popis država", .run = SER_ZEM},
              {.text = "Isp. zadnjeg dok", .run = core::stays<ISP_ZAD_DOK>},
              {.text = "Zaštita podataka", .rights = "ser_zas", .run = core::stays<ZASTITA>},
              {.text = "Povrat podataka", .rights = "ser_vra", .run = core::stays<VRATI>},
          },
  };
  // Private variables declared while the menu runs belong to this scope.
  platform::Variables::PrivateScope privates(platform::variables());
  // Being static, the highlighted item survives between calls, so the menu reopens on the item
  // last chosen.
  static int choice = 1;  // the chosen item, remembered between calls
  core::runModuleMenu(menu, choice);
}

// ---------------------------------------------------------------- footers

void SER_POD() {
  con::Console& c = con::console();
  // Opened shared ("S") with the podnoz index, which the seek on the code relies on.
  tb::WorkArea* t = core::openTable(serviceTable("DBFVAR", "podnoz", "S", 0, "podnoz"));
  if (!t) return;
  core::SM("ser_pod9");
  core::SM("ser_pod8");
  platform::Variables::PrivateScope privates(platform::variables());
  platform::Variables& v = platform::variables();
  for (;;) {
    // M_PODN is reset to two spaces on every pass, so each pass asks for a new code.
    v.declarePrivate("M_PODN", Value::character("  "));
    // F2 is bound only while the code field is edited and is unbound right after it.
    c.hotKeys().bind(con::keys::kF2, [](con::HotKeyCall& call) {
      core::setVarText("READVAR", call.site.variable);  // the field the pick-list fills
      core::runRoutine("F2_PODN");
    });
    fm::FormResult r = fm::editField(c, 15, 30, fm::bindVariable("M_PODN"), "@!", {"SER_POD", __LINE__, ""});
    c.hotKeys().unbind(con::keys::kF2);
    if (r.exitKey == con::keys::kEsc) break;
    const std::string code = core::varText("M_PODN");
    // A blank code asks for the code again rather than ending the loop.
    if (core::trim(code).empty()) continue;
    // The footer table's area is made current again before the seek and before writing, so both
    // act on it whichever area the form left current.
    tb::WorkArea& a = *t;
    (void)tb::workAreas().select(a.number());
    (void)a.seek(Value::character(code));
    const bool exists = a.found();
    auto fieldOr = [&](const char* f, int width) {
      std::string s = exists ? fieldText(a, f) : std::string();
      // Padding or truncating to the field width gives new codes blank fields of the full length
      // (15 for OPIS, 78 for each POD line).
      s.resize(std::size_t(width), ' ');
      return s;
    };
    v.declarePrivate("M_OPIS", Value::character(fieldOr("OPIS", 15)));
    for (int i = 1; i <= 6; ++i)
      v.declarePrivate("M_POD" + std::to_string(i), Value::character(fieldOr(("POD" + std::to_string(i)).c_str(), 78)));
    fm::Form f(c);
    f.add(16, 29, fm::bindVariable("M_OPIS"));
    for (int i = 1; i <= 6; ++i) f.add(17 + i, 1, fm::bindVariable("M_POD" + std::to_string(i)));
    fm::FormResult fr = f.run({"SER_POD", __LINE__, ""});
    // Esc in the detail form ends without saving anything.
    if (fr.exitKey == con::keys::kEsc) break;
    (void)tb::workAreas().select(a.number());
    // An existing record is locked and rewritten; a new code is appended with SIFRA set to that
    // code. A failed lock or append ends without saving.
    if (exists) {
      if (!core::REC_LOCK()) break;
    } else {
      if (!core::ADD_REC()) break;
      (void)a.replace("SIFRA", Value::character(code));
    }
    (void)a.replace("OPIS", core::var("M_OPIS"));
    for (int i = 1; i <= 6; ++i) (void)a.replace("POD" + std::to_string(i), core::var("M_POD" + std::to_string(i)));
    (void)a.commit();
    (void)a.unlock();
    // At most one footer is saved per call.
    break;
  }
  closeAllTables();
}

// ---------------------------------------------------------------- product groups

bool SER_GRP() {
  // Opened exclusively and file-locked for the browse. The pack afterwards drops the rows deleted
  // in it. Returns false only when the table cannot be opened.
  tb::WorkArea* t = core::openTable(serviceTable("DBFVAR", "grpr", "E", 0, "grpr"));
  if (!t) return false;
  (void)t->lockFile();
  core::DbBrowseOptions o;
  o.fields = {"GR_PR"};
  o.headings = {"GRUPA"};
  o.edit = o.append = o.del = true;
  o.pictures = {"@!"};
  core::DBBROWSE(15, 18, 23, 55, o);
  (void)tb::workAreas().select(t->number());
  (void)t->pack();
  (void)t->unlock();
  closeAllTables();
  return true;
}

// ---------------------------------------------------------------- countries

// Checks the country rows after editing: a wrong kind is named (the row
// stays), a row missing its kind, code or name is removed. Needs the table
// exclusively in the current area; packs it.
void checkCountries(tb::WorkArea& a) {
  con::Console& c = con::console();
  for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip()) {
    if (a.isDeleted()) continue;
    const std::string kind = core::trim(fieldText(a, "VRSTA"));
    // Values are trimmed, so a field of spaces counts as missing.
    if (kind.empty() || core::trim(fieldText(a, "KRATICA")).empty() || core::trim(fieldText(a, "DRZAVA")).empty()) {
      (void)a.remove();
      continue;
    }
    if (kind != "1" && kind != "2" && kind != "3")
      con::alertBox(c, cp("Pogrešna vrsta države!;;Koristite:;;1-Hrvatska;2-zemlje EU;3-treće zemlje"));
  }
  (void)a.pack();
}

bool SER_ZEM() {
  // Opened exclusively, as the pack in checkCountries needs. Returns false only when the open
  // fails.
  tb::WorkArea* t = core::openTable(serviceTable("DBFVAR", "zemlje", "E", 0));
  if (!t) return false;
  core::DbBrowseOptions o;
  o.fields = {"VRSTA", "KRATICA", "DRZAVA"};
  o.headings = {"VRSTA", "KRATICA", cp("DRŽAVA")};
  o.edit = o.append = o.del = true;
  // The picture "9" still admits 0 and 4 to 9, which checkCountries reports.
  o.pictures = {"9", "@!", ""};
  core::DBBROWSE(10, 5, 23, 75, o);
  (void)tb::workAreas().select(t->number());
  checkCountries(*t);
  closeAllTables();
  return true;
}

// ---------------------------------------------------------------- last document

void ISP_ZAD_DOK() {
  con::Console& c = con::console();
  // Without 0.dok, a message is shown on row 24 with a beep and a wait for a key; the ScreenGuard
  // handles the screen while this is shown.
  if (!platform::os::fileExists("0.dok")) {
    con::ScreenGuard guard(c);
    core::rowMessage(cp(" Nema zadnjeg dokumenta (datoteka 0.dok ne postoji). Pritisnite tipku... "), 24);
    core::ZVUK();
    c.keyboard().wait(std::nullopt);
    return;
  }
  // The three variables name the stored document for POZOR3.
  core::setVarText("NAZIV", "0.dok");
  core::setVarText("NAZIV852", "0.852");
  core::setVarText("PRNT_NAZIV", "0.dok");
  core::POZOR3();
}

// ---------------------------------------------------------------- registration

void registerServiceRoutines() {
  // Makes nine of the service routines known by name; SER_POD, SER_GRP, SER_ZEM and KONF_NALJ are
  // not registered here.
  core::registerRoutine("SER_GL", SER_GL);
  core::registerRoutine("SER_REI", SER_REI);
  core::registerRoutine("SER_TEC", SER_TEC);
  core::registerRoutine("SER_SET", SER_SET);
  core::registerRoutine("SER_DOK", SER_DOK);
  core::registerRoutine("SER_ZAG", SER_ZAG);
  core::registerRoutine("ISP_ZAD_DOK", ISP_ZAD_DOK);
  core::registerRoutine("ZASTITA", ZASTITA);
  core::registerRoutine("VRATI", VRATI);
}

}  // namespace zolt::service
