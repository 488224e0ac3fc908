// menu.cpp - MAL_GL, MAL_UNOS, F2_PROD and the routine names of the till.
#include "zolt/retail/menu.h"

#include <functional>

#include "zolt/core/module_menu.h"
#include "zolt/core/modules.h"
#include "zolt/core/output/report.h"
#include "zolt/core/net.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/output/letters.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/browse.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/retail/business_reports.h"
#include "zolt/retail/print.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/rules.h"
#include "zolt/retail/reprint.h"
#include "zolt/retail/saving.h"
#include "zolt/retail/seam.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/settlement.h"
#include "zolt/retail/takings.h"
#include "zolt/retail/trade_book.h"
#include "zolt/retail/cheques.h"
#include "zolt/retail/club.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

// The one settings object behind the till. MAL_UNOS reloads it on each entry. The registered
// routine lambdas and currentTill read it when they are called, so they see whatever the last load
// left.
TillSettings g_till;

// Converts to CP852 first, then pads with spaces or cuts to `width`. The width therefore counts
// converted bytes, which keeps the menu columns aligned.
std::string item(std::string_view utf8, std::size_t width) {
  std::string t = t852(utf8);
  t.resize(width, ' ');
  return t;
}

// A value that is not text, such as a number or date field, gives "" instead of failing.
std::string text(tb::WorkArea& a, std::string_view field) {
  Value v = a.get(field);
  return v.isText() ? trim(v.text()) : std::string();
}
double number(tb::WorkArea& a, std::string_view field) { return a.get(field).num(); }
bool flag(tb::WorkArea& a, std::string_view field) { return a.get(field).flag(); }

// Blank text gives the fallback, but non-blank text goes through atoi, so "abc" gives 0, not the
// fallback. A number is truncated, so 2.9 gives 2. Any other type gives the fallback.
int varNumber(std::string_view name, int fallback) {
  Value v = core::var(name);
  if (v.isText()) {
    const std::string t = trim(v.text());
    return t.empty() ? fallback : std::atoi(t.c_str());
  }
  return v.type() == platform::ValueType::Number ? int(v.num()) : fallback;
}

}  // namespace

TillSettings& currentTill() { return g_till; }

// True only when the trimmed name is not blank and the trimmed tax number has at least 11
// characters; longer numbers pass too. For example, a tax number of "123" fails however good the
// name is.
bool salespersonValid(const Salesperson& p) { return !trim(p.name).empty() && trim(p.oib).size() >= 11; }

// Starts from a fresh TillSettings so nothing from an earlier load survives. It then reads program
// variables, the optional DIPS table and the required SETUP table, in that order.
bool loadTillSettings(TillSettings& s) {
  s = TillSettings{};
  s.stationFolder = varText("DBF2VAR");
  s.companyFolder = varText("DBFVAR");
  s.tillNumber = trim(varText("BR_NET"));
  s.entryForm = varNumber("MALUNO", 1);
  s.layout = varNumber("MALISP", 1);
  s.threeDecimals = core::varFlag("TRI_DECIM");
  s.paymentBasis = core::varFlag("PONAPLATI");
  s.company = varText("FIRMA");
  s.licence = varText("LICENCE");
  s.warehouse = trim(varText("MSKLAD"));
  // The trailing space is added even when M_TISKOV2 is empty, so the value is never shorter than
  // one character.
  s.bridgeSwitches = trim(varText("M_TISKOV2")) + " ";
  s.openingBalance = partners::lines::cents(core::var("SALDO").num());
  s.serviceVat = core::var("PRZ_USL").num();
  s.feedRows = int(core::var("POMAK").num());
  s.fiscalFolder = trim(varText("FFISK_PUT"));
  // The wait keeps its TillSettings default unless FFISK_CEK is positive.
  if (core::var("FFISK_CEK").num() > 0) s.fiscalWait = int(core::var("FFISK_CEK").num());
  // Fills header[0..2] from MALZAG1..MALZAG3 and footer[0..2] from MALPOD1..MALPOD3.
  for (int i = 0; i < 3; ++i) {
    s.header[i] = varText("MALZAG" + std::to_string(i + 1));
    s.footer[i] = varText("MALPOD" + std::to_string(i + 1));
  }

  // Pole display (a missing table means no display).
  if (core::openTable("DBF2VAR", "DIPS", "DIPS", false, 5)) {
    tb::WorkArea& d = *tb::workAreas().find("DIPS");
    // Only the first DIPS row counts. An empty table leaves the display fields as TillSettings{}
    // set them and does not set M_BRISI or M_PORUKA.
    if (d.goTop().isOk() && !d.eof()) {
      s.display = flag(d, "IMA");
      s.displayPort = int(number(d, "COM"));
      core::setVarText("M_BRISI", text(d, "BRISI"));
      core::setVarText("M_PORUKA", text(d, "PORUKA"));
    }
    zolt::core::closeTable("DIPS");
  }

  // A SETUP that cannot be opened returns false with the variable-based fields already filled, and
  // M_MAL_CP and M_PRN are then not set.
  if (!core::openTable("DBF2VAR", "SETUP", "SETUP", false, 10)) return false;
  tb::WorkArea& a = *tb::workAreas().find("SETUP");
  (void)a.goTop();
  s.codePage = text(a, "MAL_CP");
  s.printFile = text(a, "MPRNTER");
  s.rule = text(a, "MCRTA");
  // A blank rule character becomes "-". Likewise a blank fiscal separator becomes "/" further
  // down.
  if (s.rule.empty()) s.rule = "-";
  s.normal = text(a, "MNORMAL");
  s.condensed = text(a, "MUSKI");
  s.wide = text(a, "MSIROKI");
  s.normal2 = text(a, "MNORMAL2");
  // Any nonzero AS_Y turns this on.
  s.stockBack = number(a, "AS_Y") != 0;
  s.drawerCode = text(a, "OTV_CODE");
  s.drawerPort = text(a, "OTV_PORT");
  s.cut = text(a, "REZI");
  s.amountDiscount = flag(a, "RAB_IZN");
  s.discounts = flag(a, "RAB_MAL");
  s.discountCash = number(a, "RAB_GOT");
  s.discountCard = number(a, "RAB_KRE");
  s.discountCheque = number(a, "RAB_CEK");
  s.askQuantity = flag(a, "MAL_KOLIC");
  s.mergeLines = flag(a, "ZBRAJ_KOL");
  s.premises = text(a, "FISK_PROST");
  s.separator = text(a, "FISK_CRTIC");
  if (s.separator.empty()) s.separator = "/";
  zolt::core::closeTable("SETUP");
  // The shared print routines read these by name (CONV_MAL, the bridge call).
  core::setVarText("M_MAL_CP", s.codePage);
  core::setVarText("M_PRN", s.printFile);
  return true;
}

// Reads every non-deleted PRODAV row into memory and closes the table before the list is shown.
// The chosen entry therefore comes from `people`, not from the table.
std::optional<Salesperson> F2_PROD() {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SelectGuard keep;
  if (!core::openTable("DBFVAR", "PRODAV", "F2_PROD", false, 5, {"prodav"})) return std::nullopt;
  tb::WorkArea& a = *tb::workAreas().find("F2_PROD");
  std::vector<Salesperson> people;
  std::vector<std::string> rows;
  for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip()) {
    if (a.isDeleted()) continue;
    Salesperson p{text(a, "SIFRA"), text(a, "IME"), text(a, "OIB")};
    // Each list row is the code cut or padded to 3 columns, then the name, padded or cut to 30
    // columns in all. For example, code "7" and name "Ana" give "7  Ana" followed by 24 spaces.
    std::string row = p.code;
    row.resize(3, ' ');
    row += p.name;
    row.resize(30, ' ');
    rows.push_back(row);
    people.push_back(p);
  }
  zolt::core::closeTable("F2_PROD");
  c.box(11, 24, 21, 55, con::kFrameDouble);
  c.say(11, 28, t852(" Izbor prodavača(ice) "));
  // An empty table returns nullopt after the box and title are drawn.
  if (rows.empty()) return std::nullopt;
  con::ListResult r = con::listChoice(c, 12, 25, 20, 54, rows);
  // listChoice counts from 1: 0, or Esc, means nothing was picked. The next line maps the pick
  // back to people[chosen - 1].
  if (r.chosen <= 0 || r.key == con::keys::kEsc) return std::nullopt;
  return people[std::size_t(r.chosen - 1)];
}

namespace {

// "Unos blag. računa ": the salesperson, then the receipt loop. A code
// that is not in PRODAV, or a salesperson who may not sell, is told on
// screen and another code can be typed; Esc goes back to the menu.
void receiptEntry(TillSettings& s) {
  con::Console& c = con::console();
  // A user without the "mal_unos" right returns here, before PRODAV is opened.
  if (!core::VERIFY("mal_unos")) return;
  if (!core::openTable("DBFVAR", "PRODAV", "PRODAV", false, 10, {"prodav"})) return;
  core::SM("malo_uv1");
  const platform::DayNumber today = platform::dates::today();
  c.say(10, 58, platform::dates::dtoc(today));
  c.say(11, 60, clockTime(), "W+/N");
  // The code field starts as two spaces, the width the F2 handler also writes.
  Value code = Value::character("  ");
  auto& hot = c.hotKeys();
  // The F2 handler in force before entry is saved. After the loop it is bound again, or F2 is
  // unbound if there was none.
  const auto previousF2 = hot.handler(con::keys::kF2);
  // The handler captures `code` by reference, so it must not outlive this function. The restore
  // after the loop ensures that.
  hot.bind(con::keys::kF2, [&](con::HotKeyCall&) {
    std::optional<Salesperson> p = pickSalesperson();
    code = Value::character(p ? p->code : "  ");
  });
  std::optional<Salesperson> chosen;
  for (;;) {
    fm::Form f(c);
    f.add(12, 66, fm::bindValue("M_SPRO", code)).valid([](const Value& v) { return !trim(v.text()).empty(); });
    const int key = f.run({"MAL_UNOS", __LINE__, "M_SPRO"}).exitKey;
    // Esc or a blank code leaves the loop with no salesperson chosen, and the receipt loop is not
    // started.
    if (key == con::keys::kEsc || trim(code.text()).empty()) break;
    tb::WorkArea& a = *tb::workAreas().find("PRODAV");
    (void)a.setOrder(1);
    // A code counts only when the seek on order 1 succeeds, finds a row and that row is not
    // deleted.
    const bool found = a.seek(Value::character(code.text())).isOk() && a.found() && !a.isDeleted();
    Salesperson p{trim(code.text()), found ? text(a, "IME") : "", found ? text(a, "OIB") : ""};
    if (!found) {
      core::SIGNAL2();
      warehouse::message24(t852("Prodavač sa šifrom \"") + p.code +
                           t852("\" ne postoji! Upišite drugu šifru (F2 - popis)."));
      // Loops back to the form so another code can be typed.
      continue;
    }
    if (!salespersonValid(p)) {
      core::SIGNAL2();
      con::alertBox(c, t852("PAŽNJA - NEISPRAVNI PODACI PRODAVAČA!"));
      continue;
    }
    chosen = p;
    break;
  }
  if (previousF2) hot.bind(con::keys::kF2, previousF2); else hot.unbind(con::keys::kF2);
  // PRODAV is closed before MAL_UNB1 runs, so the receipt loop runs without it open.
  zolt::core::closeTable("PRODAV");
  if (chosen) MAL_UNB1(s, *chosen);
}

}  // namespace

void MAL_UNOS() {
  con::Console& c = con::console();
  TillSettings& s = g_till;
  // A failed load returns before any warehouse or hot key is touched.
  if (!loadTillSettings(s)) return;

  // The active warehouse is remembered so it can be set again, looked up by name, when the menu is
  // left.
  const std::optional<warehouse::Warehouse> previous = warehouse::activeWarehouse();
  const std::optional<warehouse::Warehouse> shop = warehouse::findWarehouse(s.warehouse);
  // Without the shop's warehouse the till does not open: the message stays until a key is pressed.
  if (!shop) {
    core::SIGNAL();
    core::rowMessage(t852("NIJE PRONAĐENO POČETNO SKLADIŠTE ! PODESITE GA U SERVISU - KONIFURIRANJE."));
    (void)c.keyboard().wait(std::nullopt);
    return;
  }
  warehouse::setActiveWarehouse(*shop);
  // What a till cut off during a fiscal wait left behind, settled first.
  resumeFiscal(s);

  auto& hot = c.hotKeys();
  // F8 opens the drawer unless the company rule forbids it. Any earlier F8 handler is saved for
  // the exit.
  const bool drawerKey = !companyRule(CompanyRule::NoDrawerKey, s.company, s.licence);
  const auto previousF8 = hot.handler(con::keys::kF8);
  if (drawerKey) hot.bind(con::keys::kF8, [&s](con::HotKeyCall&) { openDrawer(s); });

  const std::vector<con::MenuItem> items = {
      {10, 27, item("Unos blag. računa ", 18), ""}, {11, 27, item("Ispis blag. računa", 18), ""},
      {12, 27, item("Stanje blagajne   ", 18), ""}, {13, 27, item("Obračun utrška    ", 18), ""},
      {14, 27, item("Naknadna fiskaliz.", 18), ""}, {16, 27, item("Kraj              ", 18), ""},
  };
  // `choice` keeps the last item picked, so the menu reopens on it.
  int choice = 1;
  for (;;) {
    c.clear();
    core::SM("malo_un1");
    std::string title = "  " + trim(s.company) + "  ";
    const int width = int(title.size());
    // Centres the title over columns 3..77. For example, company "ACME" gives "  ACME  ", width 8,
    // so col = (74 - 8) / 2 + 3 = 36.
    const int col = std::max(0, (74 - width) / 2) + 3;
    c.say(1, col, title, "W+/N");
    std::string rule;
    for (int i = 0; i < width; ++i) rule += '\xCD';  // "═" in code page 852
    c.say(2, col, rule);
    const int k = con::menuChoose(c, items, choice, {"MAL_UNOS", __LINE__, ""});
    if (k == 0) continue;  // Esc shows the menu again; only "Kraj" leaves
    choice = k;
    // Item 6 ("Kraj") ends the loop.
    if (k == 6) break;
    con::ScreenGuard guard(c);
    // Items 2 to 4 check their right before running the routine by its registered name. Item 5
    // runs without a rights check.
    switch (k) {
      case 1:
        receiptEntry(s);
        break;
      case 2:
        if (core::VERIFY("mal_isiz")) core::runRoutine("MAL_ISIZ");
        break;
      case 3:
        if (core::VERIFY("mal_stan")) core::runRoutine("MAL_STAN");
        break;
      case 4:
        if (core::VERIFY("mal_kont")) core::runRoutine("MAL_KONT");
        break;
      case 5:
        core::runRoutine("NAK_FISK");
        break;
    }
    (void)tb::workAreas().closeAll();
  }
  // F8 is restored only when this function bound it.
  if (drawerKey) {
    if (previousF8) hot.bind(con::keys::kF8, previousF8); else hot.unbind(con::keys::kF8);
  }
  if (previous) {
    if (std::optional<warehouse::Warehouse> back = warehouse::findWarehouse(previous->name)) {
      warehouse::setActiveWarehouse(*back);
    } else {
      // If the earlier warehouse is gone, the shop's warehouse stays active. The function then
      // returns without the final closeAll, area select and screen clear.
      core::rowMessage(t852("NIJE PRONAĐENO POVRATNO SKLADIŠTE ! PODESITE GA U SERVISU - KONIFURIRANJE."));
      (void)c.keyboard().wait(std::nullopt);
      return;
    }
  }
  (void)tb::workAreas().closeAll();
  (void)tb::workAreas().select(1);
  c.clear();
}

bool editLockedTable(std::string_view table, std::string_view index, std::vector<std::string> fields,
                     std::vector<std::string> headings, BrowseBox box,
                     const std::function<bool(tb::WorkArea&)>& rows) {
  core::SelectGuard keep;
  // The table is opened exclusively under the alias MAL_CRD, with only the given index.
  if (!core::openTable("DBFVAR", table, "MAL_CRD", true, 5, {index})) return false;
  tb::WorkArea& a = *tb::workAreas().find("MAL_CRD");
  (void)tb::workAreas().select(a.number());
  (void)a.lockFile();
  if (rows) a.setFilter(rows);
  (void)a.goTop();
  core::DbBrowseOptions o;
  o.fields = std::move(fields);
  o.headings = std::move(headings);
  o.edit = o.append = o.del = true;
  (void)core::DBBROWSE(box.top, box.left, box.bottom, box.right, o);
  (void)tb::workAreas().select(a.number());
  a.clearFilter();
  (void)a.pack();
  (void)a.unlock();
  zolt::core::closeTable("MAL_CRD");
  // Only a failed open gives false: browse, pack and unlock results are ignored.
  return true;
}

namespace {

bool editCardTable(std::string_view table, std::string_view index, std::vector<std::string> fields,
                   std::vector<std::string> headings) {
  // Both card tables are edited in the same box, rows 15 to 24 and columns 34 to 78.
  return editLockedTable(table, index, std::move(fields), std::move(headings), {15, 34, 24, 78});
}

}  // namespace

// The retail menu's card item: the card kinds (CARD) or the card amounts
// (CARD_REP: edited, or listed by CARD_ISP).
void MAL_CARDS() {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SM("mal_crd1");
  // The first menu opens on "Izvještaj". Esc, or any result other than 1 or 2, leaves.
  const int k = con::menuChoose(c, con::rowMenu(23, {{34, "Kred.kart."}, {48, t852("Izvještaj")}}), 2,
                                {"MAL_CARDS", __LINE__, ""});
  if (k == 1) {
    if (core::VERIFY("mal_cek")) (void)editCardTable("CARD", "card", {"NAZIV"}, {"KRED.KART."});
    return;
  }
  if (k != 2) return;
  core::SM("mal_trg3");
  const int r = con::menuChoose(c, con::rowMenu(22, {{33, t852("Ažuriranje")}, {46, "Pregled i ispis"}}), 2,
                                {"MAL_CARDS", __LINE__, ""});
  if (r == 1) {
    // Editing the amounts needs the "mal_cek" right. The listing by CARD_ISP needs no right here.
    if (core::VERIFY("mal_cek"))
      (void)editCardTable("CARD_REP", "card_rep", {"DATUM", "NAZIV", "IZNOS"}, {"DATUM", "KRED.KART.", "IZNOS"});
  } else if (r == 2) {
    core::runRoutine("CARD_ISP");
  }
}

void MAL_GL() {
  // Built once, on the first call. Only the loyalty club item has a `shown` test, checked against
  // the company rule LoyaltyLineCode.
  static const core::ModuleMenu menu{
      .name = "MAL_GL",
      .picture = "mas_mal1",
      .top = 10,
      .col = 25,
      .width = 20,
      .items =
          {
              {"BLAGAJNA", "", "MAL_UNOS"},
              {"Knjiga popisa (KP)", "mal_trg", "MAL_TRG"},
              {"Dio knjige popisa", "mal_trg", "MAL_TRG2"},
              {"Poslovni izvještaji", "mal_posl", "MAL_POSL"},
              {"Unos dnevnog utrška", "mal_uutr", "MAL_UUTR2"},
              {.text = "Količinska rekap.", .rights = "mal_RREK", .routine = "MAL_RREK", .closeTables = true},
              {"Specifikacija čekova", "mal_spec", "MAL_SPEC"},
              {"Spec. kred. kartica", "mal_cek", "MAL_CARDS"},
              // Only the licensee whose till writes member codes into the receipt lines.
              {.text = "Vjernosni klub", .routine = "VJERNOSN",
               .shown = [] { return companyRule(CompanyRule::LoyaltyLineCode); }},
          },
      .closing = {.tables = true, .firstArea = true},
  };
  core::runModuleMenu(menu);
}

// The cheques, cards, trade book, takings and the loyalty club by name.
void registerBookAndClubRoutines() {
  core::registerRoutine("MAL_SPEC", MAL_SPEC);
  core::registerRoutine("MAL_C_ISP", MAL_C_ISP);
  core::registerRoutine("CARD_ISP", CARD_ISP);
  core::registerRoutine("MAL_TRG", MAL_TRG);
  core::registerRoutine("MAL_TRG2", MAL_TRG2);
  core::registerRoutine("MAL_T_ISP", [] { MAL_T_ISP(); });
  core::registerRoutine("MAL_NOBU", MAL_NOBU);
  core::registerRoutine("MAL_UUTR2", MAL_UUTR2);
  core::registerRoutine("MAL_UUTR", MAL_UUTR);
  registerClubRoutines();
}

void registerRetailRoutines() {
  // The resume handlers are registered before any routine that can be run by name.
  registerSettlementResume();
  registerTakingsResume();
  registerQuickCardResume();
  core::registerRoutine("MAL_GL", MAL_GL);
  core::registerRoutine("MAL_UNOS", MAL_UNOS);
  core::registerRoutine("MAL_CARDS", MAL_CARDS);
  // OTV_LAD is registered twice: as this routine, which uses g_till, and as a DrawerForm function
  // that takes the settings it is given.
  core::registerRoutine("OTV_LAD", [] { openDrawer(g_till); });
  core::registerRoutine("MAL_KONT", [] { MAL_KONT(g_till); });
  core::registerRoutine("NAK_FISK", [] { NAK_FISK(g_till); });
  core::registerRoutine("MAL_ISIZ", [] { MAL_ISIZ(g_till); });
  core::registerRoutine("MAL_STAN", [] { MAL_STAN(g_till); });
  core::registerRoutine("ISP_Y", [] { ISP_Y(g_till); });
  core::registerRoutine("MAL_ST3", [] { MAL_ST3(g_till); });
  core::registerRoutine("MAL_ST4", [] { MAL_ST4(g_till); });
  core::registerRoutine("MAL_ISPS", [] { MAL_ISPS(g_till); });
  // ISP_UTR prints the takings built from the program variables at the moment it runs.
  core::registerRoutine("ISP_UTR", [] { ISP_UTR(g_till, takingsFromVariables()); });
  registerTillForms();
  registerReceiptRoutines();
  registerRetailReports();
  registerBookAndClubRoutines();
}

void registerTillForms() {
  core::registerFunction<bool>("CONV_MAL", [] { return core::CONV_MAL(); });
  core::registerFunction<DrawerForm>("OTV_LAD", [](const TillSettings& s) { OTV_LAD(s); });
  core::registerFunction<SalespersonForm>("F2_PROD", F2_PROD);
  core::registerFunction<ListEndForm>("POZOR", core::POZOR);
  core::registerFunction<ListEndForm>("POZOR2", core::POZOR2);
  // POZOR3 takes a bool and ignores it.
  core::registerFunction<DocumentEndForm>("POZOR3", [](bool) { core::POZOR3(); });
  // TILL_ALARM is core::ZVUK, registered as an alarm form.
  core::registerFunction<AlarmForm>("TILL_ALARM", core::ZVUK);
}

}  // namespace zolt::retail
