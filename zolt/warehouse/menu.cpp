// menu.cpp - SKL_GL, SKL_OSTALO and the routine names of the warehouse.
#include "zolt/warehouse/menu.h"

#include "zolt/core/modules.h"
#include "zolt/core/password.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/card_screen.h"
#include "zolt/warehouse/journal.h"
#include "zolt/warehouse/layout.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/register.h"
#include "zolt/warehouse/support.h"
#if __has_include("zolt/core/install_settings.h")
#include "zolt/core/install_settings.h"
#define ZOLT_HAVE_INSTALL_SETTINGS 1
#endif

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using core::t852;
using core::trim;

namespace {

std::string item(std::string_view utf8, std::size_t width) {
  std::string t = t852(utf8);
  t.resize(width, ' ');
  return t;
}

// "Lozinka:" at (18, 52); the row is cleared afterwards.
bool askPassword() {
  con::Console& c = con::console();
  c.say(18, 52, "Lozinka:", "W+/N");
  platform::Value typed = platform::Value::character(std::string(3, ' '));
  fm::FormResult r = fm::editField(c, 18, 61, fm::bindValue("M_LOZ", typed), "", {"SKL_OSTALO", __LINE__, ""});
  c.clear(18, 52, 18, 79);
  if (r.exitKey == con::keys::kEsc) return false;
  return reconciliationPassword(typed.text());
}

}  // namespace

bool reconciliationPassword(std::string_view typed) {
#ifdef ZOLT_HAVE_INSTALL_SETTINGS
  std::optional<std::string> hash = core::install::setting("USK_HASH");
  if (hash && !trim(*hash).empty()) return core::password::verify(*hash, trim(typed));
#else
  (void)typed;
#endif
  core::ZVUK();
  message24(t852("Lozinka za usklade nije postavljena u postavkama instalacije - usklada nije moguća. (tipka)"));
  return false;
}

void SKL_GL() {
  con::Console& c = con::console();
  struct Entry {
    const char* text;
    const char* key;
    const char* routine;
  };
  static constexpr Entry entries[] = {
      {"Kartoteka", "skl_kart", "SKL_KART"},          {"Selektiranje", "skl_sel", "SKL_SEL"},
      {"Liste", "skl_ls", "SKL_LS"},                  {"Inventura", "skl_inv", "SKL_INV"},
      {"Nivelacija cijena", "skl_reni", "SKL_RENI"},  {"Promjena skl.dat.", "skl_mjsk", "SKL_MJSK"},
      {"Međusklad.prijenos", "skl_msp", "SKL_MSP"},   {"REORGANIZACIJA", "skl_rei", "SKL_REI"},
      {"Ostalo...", nullptr, "SKL_OSTALO"},
  };
  std::vector<con::MenuItem> items;
  for (int i = 0; i < 9; ++i) items.push_back({10 + i, 25, item(entries[i].text, 20), ""});
  int choice = 1;
  for (;;) {
    core::SM("mas_skl1");
    std::string name = core::varText("SKL_NAZ");
    name.resize(10, ' ');
    c.say(8, 35, name);
    const int k = con::menuChoose(c, items, choice, {"SKL_GL", __LINE__, ""});
    if (k == 0) break;
    choice = k;
    const Entry& e = entries[k - 1];
    con::ScreenGuard guard(c);
    if (k == 8 && !core::UP_MREZ()) continue;  // reorganisation: the network warning first
    if (e.key && !core::VERIFY(e.key)) continue;
    core::runRoutine(e.routine);
  }
  (void)tb::workAreas().closeAll();
}

void SKL_OSTALO() {
  con::Console& c = con::console();
  const std::vector<con::MenuItem> items =
      con::columnMenu(12, 52, {t852("Prijenos sklad.kart."), t852("Unos druge šifre    "), t852("Usklada količina    "),
                               t852("Usklada nab. cijena."), t852("Snimi za INFO-ZAZED ")});
  int choice = 1;
  for (;;) {
    core::SM("skl_Ost1");
    const int k = con::menuChoose(c, items, choice, {"SKL_OSTALO", __LINE__, ""});
    if (k == 0) break;
    choice = k;
    con::ScreenGuard guard(c);
    switch (k) {
      case 1:
        if (core::VERIFY("skl_mspk")) SKL_MSPK();
        break;
      case 2:
        if (core::VERIFY("skl_un2")) core::runRoutine("SKL_UN2");
        break;
      case 3:
        if (askPassword()) SKL_USK_KOL();
        break;
      case 4:
        if (askPassword()) SKL_USK_NAB();
        break;
      case 5:
        SKL_I_ZAZED();
        break;
    }
  }
  (void)tb::workAreas().closeAll();
}

void registerWarehouseRoutines() {
  core::registerRoutine("SKL_GL", SKL_GL);
  core::registerRoutine("SKL_KART", SKL_KART);
  core::registerRoutine("SKL_MJSK", SKL_MJSK);
  core::registerRoutine("SKL_MSPK", SKL_MSPK);
  core::registerRoutine("SKL_OSTALO", SKL_OSTALO);
  core::registerRoutine("SKL_RENI", SKL_RENI);
  core::registerRoutine("SKL_USK_KOL", SKL_USK_KOL);
  core::registerRoutine("SKL_USK_NAB", SKL_USK_NAB);
  core::registerRoutine("SKL_I_ZAZED", SKL_I_ZAZED);
  core::registerRoutine("KRE_SKL", [] { (void)KRE_SKL(); });
  core::registerRoutine("SKL_REV", SKL_REV);
  core::registerRoutine("SKL_INIT", SKL_INIT);
  core::registerRoutine("SKL_PRIK", SKL_PRIK);
  core::registerRoutine("SKL_POH", [] { (void)SKL_POH(); });
  core::registerRoutine("SKL_POH2", [] { (void)SKL_POH2(); });
  core::registerRoutine("SKL_KTUN", [] { (void)SKL_KTUN(false); });
  core::registerRoutine("SKL_KTUC", SKL_KTUC);
  core::registerRoutine("SKL_KTND", SKL_KTND);
}

}  // namespace zolt::warehouse
