// start.cpp - MAIN of the cash-register program and its menu.
#include "kasaw/start.h"

#include <optional>
#include <string>
#include <vector>

#include "kasaw/codes.h"
#include "kasaw/receipt_loop.h"
#include "kasaw/scanner.h"
#include "kasaw/shop_receipt.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/session.h"
#include "zolt/core/single_instance.h"
#include "zolt/core/util.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/saving.h"
#include "zolt/retail/rules.h"
#include "zolt/retail/seam.h"
#include "zolt/retail/till.h"
#include "zolt/warehouse/support.h"

namespace zolt::kasaw {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

// Menu texts are converted to CP852 and padded or cut to 18 characters, so the bar covers one
// width.
std::string item(std::string_view utf8) {
  std::string t = t852(utf8);
  t.resize(18, ' ');
  return t;
}

// A row-24 notice centred, with the warning tone, until a key.
void notice24(std::string_view utf8) {
  con::Console& c = con::console();
  core::ZVUK_UPOZ();
  core::rowMessage(t852(utf8));
  (void)c.keyboard().wait(std::nullopt);
}

// A station table rebuilt when it can be had exclusively within `wait`.
void rebuildStationTable(const char* name, const char* index, double wait) {
  // The table is rebuilt only when it can be opened exclusively within `wait`; when another
  // station holds it, it is silently skipped.
  const core::CompanyTable t{name, {index}, "DBF2VAR"};
  if (!core::ensureOpen(t, true, wait)) return;
  if (tb::WorkArea* a = core::areaOf(t.alias())) (void)a->reindex();
  core::closeTable(t.alias());
}

// "Unos blag. računa": the salesperson, then the receipt loop.
void newReceipts(retail::TillSettings& s) {
  con::Console& c = con::console();
  core::SM("malo_uv1");
  c.say(10, 58, platform::dates::dtoc(platform::dates::today()));
  c.say(11, 60, retail::clockTime(), "W+/N");
  // Two blanks give a two-character code field; F2 fills it from the salesperson pick-list.
  Value code = Value::character("  ");
  auto& hot = c.hotKeys();
  hot.bind(con::keys::kF2, [&](con::HotKeyCall&) {
    std::optional<retail::Salesperson> p = retail::pickSalesperson();
    if (p) code = Value::character(p->code);
  });
  fm::Form f(c);
  f.add(12, 66, fm::bindValue("M_SPRO", code)).valid([](const Value& v) { return !trim(v.text()).empty(); });
  const int key = f.run({"MAIN", __LINE__, "M_SPRO"}).exitKey;
  hot.unbind(con::keys::kF2);
  if (key == con::keys::kEsc || trim(code.text()).empty()) return;
  // The code is sought as typed, blanks included, in order 1 of PRODAV, and the table is closed
  // before the result is used.
  if (!core::openTable("DBFVAR", "PRODAV", "PRODAV", false, 10, {"prodav"})) return;
  tb::WorkArea& a = *tb::workAreas().find("PRODAV");
  (void)a.setOrder(1);
  const bool found = a.seek(Value::character(code.text())).isOk() && a.found() && !a.isDeleted();
  const retail::Salesperson who{trim(code.text()), found ? trim(a.get("IME").text()) : "",
                                found ? trim(a.get("OIB").text()) : ""};
  core::closeTable("PRODAV");
  if (!found) {
    core::SIGNAL2();
    return;
  }
  // A salesperson that is found but whose data the till's rules refuse gets an alert and no
  // receipts.
  if (!retail::salespersonValid(who)) {
    core::SIGNAL2();
    con::alertBox(c, t852("PAŽNJA - NEISPRAVNI PODACI PRODAVAČA!"));
    return;
  }
  MAL_UNBL(s, who);
}

// "Prijenos i primka": the hand-held terminal's imports and the shop goods receipt.
void transfersMenu() {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  c.box(14, 46, 18, 71, con::kFrameSingle);
  // The two short items get six more blanks, 24 characters like the middle one.
  const std::vector<con::MenuItem> items = {{15, 47, item("Inventura - skener") + "      ", ""},
                                            {16, 47, t852("Međuskladišnica - skener"), ""},
                                            {17, 47, item("Primka trgovine") + "      ", ""}};
  const char* const routines[] = {"INV_SCANPAL", "MSP_SCANPAL", "MAL_ULAZ"};
  const int k = con::menuChoose(c, items, 1, {"MAIN", __LINE__, ""});
  // Esc gives 0; choices 1 to 3 index `routines`.
  if (k < 1) return;
  core::runRoutine(routines[k - 1]);
  (void)tb::workAreas().closeAll();
}

void menu(retail::TillSettings& s) {
  con::Console& c = con::console();
  const std::vector<con::MenuItem> items = {
      {10, 27, item("Unos blag. računa"), ""},  {11, 27, item("Ispis blag. računa"), ""},
      {12, 27, item("Stanje blagajne"), ""},    {13, 27, item("Obračun utrška"), ""},
      {14, 27, item("Naknadna fiskaliz."), ""}, {15, 27, item("Prijenos i primka"), ""},
      {16, 27, item("Kraj"), ""},
  };
  // The rights and routines follow menu items 1-6: items 4 and 5 share one right, and items 1 and
  // 6 have empty routines because they are handled directly.
  const char* const rights[] = {"blag_unos", "blag_isp", "blag_stan", "blag_obr", "blag_obr", "blag_skan"};
  const char* const routines[] = {"", "MAL_ISIZ", "MAL_STAN", "MAL_KONT", "NAK_FISK", ""};
  int choice = 1;
  for (;;) {
    c.say(6, 40, varText("VERZIJA"), "W+/N");
    const int k = con::menuChoose(c, items, choice, {"MAIN", __LINE__, ""});
    // A choice of 0 only redraws the menu; only item 7 "Kraj" leaves.
    if (k == 0) continue;  // Esc does not leave the menu
    choice = k;
    if (k == 7) return;
    con::ScreenGuard guard(c);
    // A right that is refused returns to the menu without running anything.
    if (!core::VERIFY(rights[k - 1])) continue;
    if (k == 1) newReceipts(s);
    else if (k == 6) transfersMenu();
    else core::runRoutine(routines[k - 1]);
    (void)tb::workAreas().closeAll();
  }
}

// Steps from the company record to the menu; false ends the program.
bool startSession(retail::TillSettings& s) {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(1);
  if (!core::NET_USE("KORISNIK")) return false;
  if (!wa.current().goTop().isOk() || wa.current().eof()) return false;
  core::readCompanyRecord(wa.current());
  core::setVarText("VERZIJA", "v.24");
  core::closeTable("KORISNIK");
  // Login.
  const std::string oper = core::joinWin(varText("DBFVAR"), "oper");
  (void)wa.select(0);
  if (!core::NET_USE(oper) || !core::openIndex(oper)) return false;
  core::SM("ul_pwd1");
  core::writeTitle();
  if (!core::PRIJAVA(core::kCompanyLogin)) return false;
  core::closeTable("OPER");
  // Settings.
  (void)wa.select(0);
  if (!core::NET_USE(core::joinWin(varText("DBF2VAR"), "setup"))) return false;
  core::readSettings();
  tb::WorkArea& setup = *wa.find("SETUP");
  const std::string partnerFile = trim(setup.get("ADRESAR").text());
  // The station chooses its viewer for lists on screen (the back office
  // always uses the internal one).
  if (setup.fieldIndex("INT_LIST") >= 0) core::setVar("INT_LIST", Value::logical(setup.get("INT_LIST").flag()));
  core::closeTable("SETUP");
  {
    con::ScreenGuard guard(c);
    core::SM("cekajme");
    // The register, then the cards' indexes when no other station has them open.
    const std::optional<bool> shop = core::activateWarehouse(trim(varText("MSKLAD")));
    if (!shop) return false;
    core::closeTable("SKL_ID");
    if (*shop) (void)rebuildStockIndexes(1);
    rebuildStationTable("MALO", "malo", 7);
    rebuildStationTable("POREZ2", "porez2", 5);
    // The display record must open (the open routine tells why it does not)
    // before the till's settings read it.
    if (!core::openTable("DBF2VAR", "DIPS", "DIPS", false, core::openWait())) return false;
    core::closeTable("DIPS");
    if (!retail::loadTillSettings(s)) return false;
    if (!*shop) {
      notice24("NIJE PRONAĐENO POČETNO SKLADIŠTE ! PODESITE GA U SERVISU - KONFIGURIRANJE.");
      return false;
    }
    const std::optional<bool> partners = core::activatePartnerFile(partnerFile);
    if (!partners) return false;
    core::closeTable("ADR_ID");
    // A missing partner file is reported, but the program goes on.
    if (!*partners) notice24("NIJE PRONAĐEN POČETNI ADRESAR ! PODESITE GA U SERVISU - KONFIGURIRANJE.");
  }
  return true;
}

}  // namespace

// False when SKL_AKT names no table, the table cannot be had exclusively within `wait`, or the
// reindex fails; the table is closed again in each case where it was opened.
bool rebuildStockIndexes(double wait) {
  const std::string table = trim(varText("SKL_AKT"));
  if (table.empty()) return false;
  core::CompanyTable t{table, {}, "DBFVAR"};
  for (int i = 1; i <= 4; ++i) t.indexes.push_back(trim(varText("SKL_AKI" + std::to_string(i))));
  if (!core::ensureOpen(t, true, wait)) return false;
  tb::WorkArea* a = core::areaOf(t.alias());
  const bool ok = a && a->reindex().isOk();
  core::closeTable(t.alias());
  return ok;
}

int MAIN() {
  con::Console& c = con::console();
  core::setVarText("EKR_CP", "852");
  core::SingleInstance instance;
  // A second copy on the same path finds the lock held and ends with status 1.
  if (!instance.acquire(platform::os::mapPathForCreate(core::kSingleInstanceFile))) {
    c.clear();
    con::alertBox(c, " PROGRAM JE VEC POKRENUT! ");
    c.clear();
    c.flush();
    return 1;
  }
  // Every exit after the lock closes all tables, resets the screen and releases the lock.
  auto end = [&](int status) {
    (void)tb::workAreas().closeAll();
    c.setColour("");
    c.clear();
    c.flush();
    instance.release();
    return status;
  };
  // Two-digit years 70-99 are 19xx, 00-69 20xx at this till.
  core::setProgramSwitches(1970);
  core::declareSettings();
  core::setVarText("EKR_CP", "852");
  core::setVarText("SYSHANDLER", core::kSingleInstanceFile);
  core::setVar("MASTER_KOR", Value::logical(false));
  retail::TillSettings& s = retail::currentTill();
  if (!startSession(s)) return end(1);
  // Every posting a kill, a power cut or a full disk cut off is finished
  // before the till's first receipt.
  core::sweepCutOffRuns();
  // And what a cut-off fiscal wait left behind.
  retail::resumeFiscal(s);
  // MASTER_KOR stays false through the login and is set from PRIORITY "1" afterwards.
  core::setVar("MASTER_KOR", Value::logical(trim(varText("PRIORITY")) == "1"));
  // The printer's readiness stays the back office's (core::setPrinterReady).
  c.clear();
  core::SM("malo_un1");
  core::writeTitle();
  auto& hot = c.hotKeys();
  hot.bind(con::keys::kF7, [](con::HotKeyCall&) { core::runRoutine("CALC"); });
  // F8 opens the drawer unless the company rule NoDrawerKey holds for this company and licence.
  const bool drawerKey = !retail::companyRule(retail::CompanyRule::NoDrawerKey, s.company, s.licence);
  if (drawerKey) hot.bind(con::keys::kF8, [&s](con::HotKeyCall&) { retail::openDrawer(s); });
  menu(s);
  hot.unbind(con::keys::kF8);
  hot.unbind(con::keys::kF7);
  return end(0);
}

void registerTillProgram() {
  registerCompanyRules();
  core::registerRoutine("MAL_UNBL", [] {});
  core::registerRoutine("INV_SCANPAL", INV_SCANPAL);
  core::registerRoutine("MSP_SCANPAL", MSP_SCANPAL);
  core::registerRoutine("MAL_ULAZ", MAL_ULAZ);
  core::registerRoutine("F2_STV", F2_STV);
}

}  // namespace zolt::kasaw
