// menus.cpp - the six stock-document menus and the short pro-forma menu.
#include "zolt/stock_documents/menus.h"

#include <string>

#include "zolt/core/module_menu.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/module_tables.h"

namespace zolt::documents {

namespace con = platform::console;
using core::t852;

namespace {

// Dereferences what findKind returns, so the code must be one that findKind finds.
const DocumentKind& kind(std::string_view code) { return *findKind(code); }

// "Rekapituliranje": by document number or by product code, on "fak_rekk".
std::function<bool()> recapitulation(std::string_view byNumber, std::string_view routine1, std::string_view routine2) {
  // The item's action draws the "fak_rekk" screen and offers a two-choice row menu on row 20, with
  // the first choice highlighted. Choice 1 runs routine1 and choice 2 runs routine2. Any other
  // result runs neither, and the lambda returns true in every case.
  return [=] {
    con::Console& c = con::console();
    core::SM("fak_rekk");
    const std::vector<con::MenuItem> sub = con::rowMenu(20, {{27, t852(byNumber)}, {43, t852("Šifri proizv.")}});
    const int s = con::menuChoose(c, sub, 1, {std::string(routine1), __LINE__, ""});
    if (s == 1) core::runRoutine(routine1);
    if (s == 2) core::runRoutine(routine2);
    return true;
  };
}

// The kind's tables before every item; the menu is left when they cannot be had.
std::function<bool()> tablesOf(std::string_view code) {
  // The code is captured as a view and looked up again on each call, so the string it views must
  // outlive the menu. The callers pass literals. The result of openModuleTables is handed back
  // unchanged.
  return [code] { return openModuleTables(kind(code)); };
}

// All six stock menus and MAL_PRE share these closing options, so changing one field changes how
// every one of them closes.
constexpr core::MenuClosing kClosing{.tables = true, .firstArea = true, .screen = true};

// VRSKL is saved before the menu and written back after it, but only when runModuleMenu does not
// report Refused. On a refusal the function returns early and VRSKL keeps whatever the menu left
// in it.
void run(const core::ModuleMenu& menu, int* remembered = nullptr) {
  const std::string savedVrskl = core::varText("VRSKL");
  int choice = 1;
  // When a position pointer is given, the caller's static int itself is passed, so the menu can
  // carry the bar position across calls. Otherwise a fresh 1 is passed, so the bar starts on the
  // first item every time.
  if (core::runModuleMenu(menu, remembered ? *remembered : choice) == core::MenuEnd::Refused) return;
  core::setVarText("VRSKL", savedVrskl);
}

}  // namespace

// The fourth item opens the recapitulation sub-menu in place of a routine name, and it shares the
// "otp_rek" rights with the item after it.
void OTP_GL() {
  static const core::ModuleMenu menu{
      .name = "OTP_GL",
      .picture = "mas_otp1",
      .top = 11,
      .col = 25,
      .width = 16,
      .items =
          {
              {"Unos otpremnice ", "otp_unos", "OTP_UNOS"},
              {"Ispis otpremnice", "otp_isiz", "OTP_ISIZ"},
              {"Popis otpremnica", "otp_lst", "OTP_LST"},
              {.text = "Rekapituliranje ", .rights = "otp_rek", .run = recapitulation("Br. otprem.", "OTP_REK", "OTP_REK2")},
              {"Rekap.po proizv.", "otp_rek", "OTP_REK3"},
              {"Storniranje     ", "otp_bris", "OTP_BRIS"},
          },
      .beforeEach = tablesOf("OTP"),
      .closing = kClosing,
  };
  static int position = 1;  // OTP_G_M: the bar comes back where it was
  run(menu, &position);
}

// No position is remembered, so each call opens on the first item.
void IZD_GL() {
  static const core::ModuleMenu menu{
      .name = "IZD_GL",
      .picture = "mas_izd1",
      .top = 11,
      .col = 25,
      .width = 16,
      .items =
          {
              {"Unos izdatnice  ", "izd_unos", "IZD_UNOS"},
              {"Ispis izdatnice ", "izd_isiz", "IZD_ISIZ"},
              {"Popis izdatnica ", "izd_lst", "IZD_LST"},
              {.text = "Rekapituliranje ", .rights = "izd_rek", .run = recapitulation("Br. izdat.", "IZD_REK", "IZD_REK2")},
              {"Brisanje        ", "izd_bris", "IZD_BRIS"},
          },
      .beforeEach = tablesOf("IZD"),
      .closing = kClosing,
  };
  run(menu);
}

void POV_KONT() {}

// The direction is asked before the module menu. The screen under the direction box is saved first
// and restored whatever the answer.
void POV_GL() {
  con::Console& c = con::console();
  const std::string underDirection = c.screen().saveAll();
  core::SM("mas_pov0");
  const std::vector<con::MenuItem> directions{{12, 26, t852("Izlazne povratnice"), ""},
                                              {13, 26, t852("Ulazne povratnice "), ""}};
  const int d = con::menuChoose(c, directions, 1, {"POV_GL", __LINE__, ""});
  // The direction's box goes: the menu's own box is narrower and would leave its right edge.
  c.screen().restoreAll(underDirection);
  // A result of 0 leaves at once, and POV_VR keeps its previous value.
  if (d == 0) return;
  // The direction is stored as "1" or "2". The static menu's drawn callback reads it on every
  // draw, so one menu object serves both directions.
  core::setVarText("POV_VR", std::to_string(d));
  static const core::ModuleMenu menu{
      .name = "POV_GL",
      .picture = "mas_pov1",
      .top = 12,
      .col = 25,
      .width = 16,
      .items =
          {
              {"Unos povratnice ", "pov_unos", "POV_UNOS"},
              {"Ispis povratnice", "pov_isiz", "POV_ISIZ"},
              {"Popis povratnica", "pov_lst", "POV_LST"},
              {"Brisanje        ", "pov_kont", "POV_BRIS"},
              {"Kontiranje      ", "pov_kont", "POV_KONT"},
          },
      .drawn =
          [] {
            // Only a trimmed "2" counts as incoming. Any other value, including a blank one, shows
            // IZLAZNE.
            const bool in = core::trim(core::varText("POV_VR")) == "2";
            con::console().say(18, 29, in ? "ULAZNE" : "IZLAZNE", "W+/B");
          },
      .beforeEach = tablesOf("POV"),
      .closing = kClosing,
  };
  run(menu);
}

void OKL_GL() {
  static const core::ModuleMenu menu{
      .name = "OKL_GL",
      .picture = "mas_oKL1",
      .top = 11,
      .col = 25,
      .width = 17,
      .items =
          {
              {"Unos otpisa robe ", "okl_unos", "OKL_UNOS"},
              {"Ispis otpisa", "okl_isiz", "OKL_ISIZ"},
              {"Popis otpisa", "okl_lst", "OKL_LST"},
              {.text = "Rekapituliranje ", .rights = "okl_rek", .run = recapitulation("Br. otpisa", "OKL_REK", "OKL_REK2")},
              {"Storniranje     ", "okl_bris", "OKL_BRIS"},
          },
      .beforeEach = tablesOf("OKL"),
      .closing = kClosing,
  };
  run(menu);
}

// Four items, opened three rows lower than the five-item menus.
void NAR_GL() {
  static const core::ModuleMenu menu{
      .name = "NAR_GL",
      .picture = "mas_nar1",
      .top = 13,
      .col = 25,
      .width = 14,
      .items =
          {
              {"Unos narudžbe ", "nar_unos", "NAR_UNOS"},
              {"Ispis narudžbi", "nar_isiz", "NAR_ISIZ"},
              {"Popis narudžbi", "nar_lst", "NAR_LST"},
              {"Brisanje      ", "nar_kont", "NAR_BRIS"},
          },
      .beforeEach = tablesOf("NAR"),
      .closing = kClosing,
  };
  run(menu);
}

namespace {

// PONUDA decides whether PRE_GL uses the offer wording in place of the pro-forma wording.
bool offers() { return core::varFlag("PONUDA"); }

// The menu is rebuilt on each call rather than held in a static, so the wording follows PONUDA as
// it stands when the menu opens. With worded false the pro-forma wording is always used.
core::ModuleMenu offerMenu(bool worded) {
  const bool o = worded && offers();
  return core::ModuleMenu{
      .name = "PRE_GL",
      .picture = "mas_prr1",
      .top = 13,
      .col = 25,
      .width = 16,
      .items =
          {
              {o ? "Unos ponude " : "Unos predračuna ", "pre_unos", "PRE_UNOS"},
              {o ? "Ispis ponude" : "Ispis predračuna", "pre_isiz", "PRE_ISIZ"},
              {o ? "Popis ponuda" : "Popis predračuna", "pre_lst", "PRE_LST"},
              {"Rekapituliranje", "pre_lst", "PRE_REK"},
              {"Storniranje     ", "pre_kont", "PRE_BRIS"},
          },
      .drawn = o ? std::function<void()>([] { con::console().say(11, 28, "  Ponude  ", "W+/B"); })
                 : std::function<void()>(),
      .beforeEach = tablesOf("PRE"),
      .closing = kClosing,
  };
}

}  // namespace

// The position is static while the menu is rebuilt on every call, so the bar comes back where it
// was even when the wording changes.
void PRE_GL() {
  static int position = 1;
  const core::ModuleMenu menu = offerMenu(true);
  run(menu, &position);
}

// The short menu: always the pro-forma wording, no rights checks. No Part
// defines the fifth indexes it names (SKL_AKI5, ADR_AKI5): the warehouse and
// partner files are opened with the four indexes they have.
void MAL_PRE() {
  // Every item has empty rights, and the fourth item, labelled "Kontiranje", runs PRE_BRIS.
  static const core::ModuleMenu menu{
      .name = "MAL_PRE",
      .picture = "mal_otp3",
      .top = 17,
      .col = 53,
      .width = 16,
      .items =
          {
              {"Unos predračuna ", "", "PRE_UNOS"},
              {"Ispis predračuna", "", "PRE_ISIZ"},
              {"Popis predračuna", "", "PRE_LST"},
              {"Kontiranje      ", "", "PRE_BRIS"},
          },
      .beforeEach = tablesOf("PRE"),
      .closing = kClosing,
  };
  run(menu);
}

}  // namespace zolt::documents
