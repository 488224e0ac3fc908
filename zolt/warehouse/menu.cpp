// menu.cpp - SKL_GL, SKL_OSTALO and the routine names of the warehouse.
#include "zolt/warehouse/menu.h"

#include "zolt/core/install_settings.h"
#include "zolt/core/module_menu.h"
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
#include "zolt/warehouse/analytic_card.h"
#include "zolt/warehouse/bulk_entry.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/card_screen.h"
#include "zolt/warehouse/journal.h"
#include "zolt/warehouse/layout.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/lists.h"
#include "zolt/warehouse/register.h"
#include "zolt/warehouse/selection.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using core::t852;
using core::trim;

namespace {

// "Lozinka:" highlighted at (18, 52), the input right after it; the row is cleared afterwards.
bool askPassword() {
  // The password field starts as three blanks and is bound to M_LOZ only for this edit.
  con::Console& c = con::console();
  c.say(18, 52, "Lozinka:", "W+/N");  // ISTAKNUTO's colour
  platform::Value typed = platform::Value::character(std::string(3, ' '));
  fm::FormResult r = fm::editField(c, 18, 60, fm::bindValue("M_LOZ", typed), "", {"SKL_OSTALO", __LINE__, ""});
  // The row is cleared before Esc is checked, so both ways out leave row 18 empty.
  c.clear(18, 52, 18, 79);
  if (r.exitKey == con::keys::kEsc) return false;
  // Both reconciliation items pass through here, and a false result keeps their routines from
  // running.
  return reconciliationPassword(typed.text());
}

}  // namespace

bool reconciliationPassword(std::string_view typed) {
  // A missing or blank USK_HASH refuses every password, with a beep and the message. Otherwise the
  // trimmed input is verified against the trimmed hash.
  std::optional<std::string> hash = core::install::setting("USK_HASH");
  if (hash && !trim(*hash).empty()) return core::password::verify(*hash, trim(typed));
  core::ZVUK();
  message24(t852("Lozinka za usklade nije postavljena u instalaciji - usklada nije moguća. (tipka)"));
  return false;
}

void SKL_GL() {
  static const core::ModuleMenu menu{
      .name = "SKL_GL",
      .picture = "mas_skl1",
      .top = 10,
      .col = 25,
      .width = 20,
      .items =
          {
              {"Kartoteka", "skl_kart", "SKL_KART"},
              {"Selektiranje", "skl_sel", "SKL_SEL"},
              {"Liste", "skl_ls", "SKL_LS"},
              {"Inventura", "skl_inv", "SKL_INV"},
              {"Nivelacija cijena", "skl_reni", "SKL_RENI"},
              {"Promjena skl.dat.", "skl_mjsk", "SKL_MJSK"},
              {"Međusklad.prijenos", "skl_msp", "SKL_MSP"},
              // The network warning first.
              {.text = "REORGANIZACIJA", .rights = "skl_rei", .routine = "SKL_REI", .ask = core::UP_MREZ},
              {"Ostalo...", "", "SKL_OSTALO"},
          },
      .drawn =
          [] {
            // resize both pads and truncates to 10 characters, so a shorter name overwrites the
            // whole of a longer one shown earlier at (8, 35).
            std::string name = core::varText("SKL_NAZ");
            name.resize(10, ' ');
            con::console().say(8, 35, name);
          },
  };
  core::runModuleMenu(menu);
}

void SKL_OSTALO() {
  static const core::ModuleMenu menu{
      .name = "SKL_OSTALO",
      .picture = "skl_Ost1",
      .top = 12,
      .col = 52,
      .width = 20,
      .items =
          {
              {.text = "Prijenos sklad.kart.", .rights = "skl_mspk", .run = core::stays<SKL_MSPK>},
              {"Unos druge šifre", "skl_un2", "SKL_UN2"},
              {.text = "Usklada količina", .run = core::stays<SKL_USK_KOL>, .ask = askPassword},
              {.text = "Usklada nab. cijena.", .run = core::stays<SKL_USK_NAB>, .ask = askPassword},
              {.text = "Snimi za INFO-ZAZED", .run = core::stays<SKL_I_ZAZED>},
          },
  };
  core::runModuleMenu(menu);
}

void registerWarehouseRoutines() {
  registerLevellingResume();
  core::registerRoutine("SKL_GL", SKL_GL);
  core::registerRoutine("SKL_KART", SKL_KART);
  // The lambda drops SKL_KTST's result, so it fits the registry's routine type; the other wrappers
  // below do the same.
  core::registerRoutine("SKL_KTST", [] { (void)SKL_KTST(); });
  core::registerRoutine("SKL_MJSK", SKL_MJSK);
  core::registerRoutine("SKL_MSPK", SKL_MSPK);
  core::registerRoutine("SKL_OSTALO", SKL_OSTALO);
  core::registerRoutine("SKL_REI", SKL_REI);
  core::registerRoutine("SKL_SEL", SKL_SEL);
  core::registerRoutine("SKL_LS", SKL_LS);
  // Registers the list routines by name, so the menus and runRoutine can reach every report
  // routine, IZBSIF and IZR_KOL.
  for (const auto& [name, routine] : std::initializer_list<std::pair<const char*, void (*)()>>{
           {"SKL_LSCJ", SKL_LSCJ}, {"SKL_LSC2", SKL_LSC2}, {"SKL_LSST", SKL_LSST}, {"SKL_LST2", SKL_LST2},
           {"SKL_STOP", SKL_STOP}, {"SKL_LSZ1", SKL_LSZ1}, {"SKL_LSZ2", SKL_LSZ2}, {"SKL_LSAL", SKL_LSAL},
           {"SKL_LSS2", SKL_LSS2}, {"SKL_LSS3", SKL_LSS3}, {"SKL_LSPR", SKL_LSPR}, {"SKL_LSVR", SKL_LSVR},
           {"SKL_LSNP", SKL_LSNP}, {"SKL_RK_A", SKL_RK_A}, {"IZBSIF", IZBSIF}, {"IZR_KOL", IZR_KOL}})
    core::registerRoutine(name, routine);
  core::registerRoutine("SKL_UN2", SKL_UN2);
  core::registerRoutine("SKL_KNT", SKL_KNT);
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
