// business_reports.cpp - MAL_POSL, REK_PROMBL and the report password.
#include "zolt/retail/business_reports.h"

#include <algorithm>
#include <map>

#include "zolt/core/company_tables.h"
#include "zolt/core/install_settings.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/modules.h"
#include "zolt/core/output/report.h"
#include "zolt/core/password.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/lists.h"
#include "zolt/retail/receipt_lists.h"
#include "zolt/retail/recaps.h"
#include "zolt/retail/report_text.h"
#include "zolt/retail/rules.h"
#include "zolt/retail/statistics.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using core::t852;
using core::trim;
using platform::Value;

// Guards and runs the retail business reports. MAL_POSL shows an eight-item menu and sends each
// choice to its routine; two of the choices first pass reportAllowed. reportAllowed asks for a
// password only when the company has CompanyRule::GuardedReports, and reportPassword verifies it
// against the IZV_HASH installation setting. REK_PROMBL opens MALOPROD, REK_POM and PRODAV, asks
// for a date range, and gets per-salesperson sums in cents from cashierTurnover. It rewrites
// REK_POM from those sums, orders it by a temporary index on -IZNOS and prints it through
// writeTurnover. registerRetailReports makes these and neighbouring routines callable by name.
bool reportPassword(std::string_view typed) {
  const std::optional<std::string> hash = core::install::setting("IZV_HASH");
  // Only a non-blank setting is checked. The typed text is trimmed and upper-cased before verify,
  // so "abc " and "ABC" verify alike. A missing or blank setting falls through to the tone and the
  // row-24 message.
  if (hash && !trim(*hash).empty()) return core::password::verify(*hash, core::upper(trim(typed)));
  core::ZVUK();
  warehouse::message24(
      t852("Lozinka izvještaja nije postavljena u postavkama instalacije - izvještaj nije moguć. (tipka)"));
  return false;
}

bool reportAllowed() {
  // Companies without the rule pass straight through and are never asked for a password.
  if (!companyRule(CompanyRule::GuardedReports)) return true;
  const std::optional<std::string> typed = core::LOZINKA(10, 12);
  // When core::LOZINKA returns nothing, the report is refused without a tone.
  if (!typed) return false;
  if (reportPassword(*typed)) return true;
  // This tone is for a rejected password. When the setting itself is missing, reportPassword has
  // already sounded one, so a second follows.
  core::ZVUK();
  return false;
}

void MAL_POSL() {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SM("mas_pos1");
  const std::vector<con::MenuItem> items =
      con::columnMenu(14, 53,
                      {t852("Statistika malopr."), t852("Ispis blag.rač.   "), t852("Popis blag. rač.  "),
                       t852("Popis blag. rač.2 "), t852("Ispis obrač.utrška"), t852("Popis storn. rač. "),
                       t852("Ispis storn. rač. "), t852("Rek.prom.blagajn. ")});
  // The switch shows that the choice is 1-based and that item 1 is proposed. Any other value, such
  // as 0, matches no case, and only the closing of the work areas follows.
  const int k = con::menuChoose(c, items, 1, {"MAL_POSL", __LINE__, ""});
  switch (k) {
    case 1:
      if (reportAllowed()) MAL_STAT();
      break;
    // Items 2 and 7 share MAL_ISBR and differ only in the 'P' or 'S' argument.
    case 2: MAL_ISBR('P'); break;
    case 3: MAL_PBLR(); break;
    case 4: MAL_PBLR2(); break;
    case 5:
      if (reportAllowed()) core::runRoutine("MAL_NOBU");
      break;
    case 6: MAL_ISTR(); break;
    case 7: MAL_ISBR('S'); break;
    case 8: REK_PROMBL(); break;
  }
  (void)tb::workAreas().closeAll();
}

// Builds one entry per distinct non-empty PRODAV name, in PRODAV's live-row order, then adds each
// in-range MALOPROD amount to a matching name. When either table is not open, it returns an empty
// vector and any stays false. any turns true on the first archive row dated inside from..to, even
// if that row's name matches no salesperson.
std::vector<CashierTurnover> cashierTurnover(platform::DayNumber from, platform::DayNumber to, bool& any) {
  any = false;
  std::vector<CashierTurnover> out;
  tb::WorkArea* people = core::areaOf("PRODAV");
  tb::WorkArea* archive = core::areaOf("MALOPROD");
  if (!people || !archive) return out;
  std::map<std::string, std::size_t> byName;
  (void)core::forEachLive(*people, [&](const core::RowView& r) {
    const std::string name = r.text("IME");
    // emplace refuses a name already present, so a name repeated in PRODAV yields one entry.
    // byName maps each name to its index in out.
    if (!name.empty() && byName.emplace(name, out.size()).second) out.push_back({name, 0});
    return true;
  });
  const int fDate = archive->fieldIndex("DATUM"), fName = archive->fieldIndex("BLAGAJNIK"),
            fAmount = archive->fieldIndex("IZNOS");
  (void)core::forEachLive(*archive, [&](const core::RowView& r) {
    const platform::DayNumber d = r.day(fDate);
    // Both bounds are inclusive, so a row dated exactly on from or to is counted.
    if (d < from || d > to) return true;
    any = true;
    // The archive keeps ten characters of the name.
    const std::string name = r.text(fName);
    // A row matches on an equal name, or, when the archived name has at least 10 characters, on a
    // prefix of a longer full name. For example, "ANA HORVAT" matches "ANA HORVATIC". byName is
    // walked in sorted key order and the loop breaks at the first hit, so a prefix shared by two
    // names credits the alphabetically first one.
    for (auto& [full, i] : byName)
      if (full == name || (name.size() >= 10 && full.compare(0, name.size(), name) == 0)) {
        // Each amount is converted to cents before it is added, so the sums accumulate in whole
        // cents.
        out[i].amount += money::cents(r.num(fAmount));
        break;
      }
    return true;
  });
  return out;
}

namespace {

// The list from REK_POM in its order on the negated amount.
void writeTurnover(tb::WorkArea& rows) {
  con::Console& p = con::console();
  const report::Company co = report::company();
  int page = 1;
  // head prints the company block and the column titles. pageRow is 3 on the first page and 4
  // afterwards, which moves the title from row 4 to row 5.
  const auto head = [&](int pageRow) {
    p.say(0, 1, co.name);
    p.say(1, 1, co.street);
    p.say(2, 1, co.postcode + " " + co.place);
    p.say(pageRow, 68, "Stranica: " + std::to_string(page));
    const std::string title = "Lista ostvarenog prometa u maloprodaji prema blagajnicima";
    p.say(pageRow == 3 ? 4 : 5, report::centred(title, 80), title);
    p.say(6, 0, "   Ime blagajnika/blagajnice           Iznos");
    p.say(7, 0, std::string(79, '='));
  };
  head(3);
  int row = 8;
  // Walks REK_POM in its current order, which is the temporary index set by REK_PROMBL, and skips
  // deleted rows.
  for (tb::Status s = rows.goTop(); s.isOk() && !rows.eof(); s = rows.skip()) {
    if (rows.isDeleted()) continue;
    // Lines occupy rows 8..59, which is 52 per page. Reaching row 60 ejects the page and reprints
    // the header before the next line.
    if (row > 59) {
      p.eject();
      ++page;
      head(4);
      row = 8;
    }
    // The name is trimmed and cut to 26 characters at column 3, and the amount goes to column 30.
    p.say(row, 3, report::fit(trim(rows.get("BLAGAJNIK").text()), 26));
    p.say(row, 30, report::number(rows.get("IZNOS").num(), "999 999 999.99"));
    ++row;
  }
}

}  // namespace

void REK_PROMBL() {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  // The destructor of CloseAll closes every work area on each return path, including the early
  // returns below.
  struct CloseAll {
    ~CloseAll() { (void)tb::workAreas().closeAll(); }
  } closeAll;
  if (!core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, core::openWait(),
                       {"malo_br", "malo_dat", "malo_sif", "malo_gr"}))
    return;
  // REK_POM is created if it is absent, and is the only one of the three tables opened with true.
  if (!core::createWhenMissing("REK_POM")) return;
  tb::WorkArea* rek = core::openTable("DBFVAR", "REK_POM", "REK_POM", true, core::openWait());
  if (!rek || !core::openTable("DBFVAR", "PRODAV", "PRODAV", false, core::openWait(), {"prodav"})) return;
  core::SM("mal_pbr1");
  // The range proposes documents::yearStart() through today. Both Values are edited in place by
  // the form.
  Value from = documents::yearStart(), to = Value::date(platform::dates::today());
  fm::Form f(c);
  f.add(23, 30, documents::rangeVar("DAT_OD", from), "@D");
  // DAT_DO is accepted only when documents::dateBoundOk passes it against the current from.
  f.add(23, 43, documents::rangeVar("DAT_DO", to), "@D").valid([&](const Value& v) {
    return documents::boundChecked(documents::dateBoundOk(from, v));
  });
  // Esc leaves before anything is computed or written.
  if (f.run({"REK_PROMBL", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  bool any = false;
  const std::vector<CashierTurnover> sums = cashierTurnover(from.day(), to.day(), any);
  // When no archive line lies in the range, a tone sounds and REK_POM keeps its previous contents.
  if (!any) {
    core::ZVUK();
    return;
  }
  (void)wa.select(rek->number());
  // zap empties REK_POM, so only this run's rows get listed. A failing zap stops the report.
  if (!rek->zap().isOk()) return;
  for (const CashierTurnover& t : sums) {
    // Every salesperson gets a row, including those with a zero amount. A failed append stops
    // before printing.
    if (!rek->appendBlank().isOk()) return;
    (void)rek->replace("BLAGAJNIK", Value::character(t.name));
    (void)rek->replace("IZNOS", Value::number(money::toNumber(t.amount)));
  }
  // The key -IZNOS orders by the negated amount, so the largest turnover is listed first.
  if (!core::tempIndex("REK_POM", "REK_POM", "-IZNOS")) return;
  // The list is written only when core::PRIPREMA() succeeds.
  if (!core::PRIPREMA()) return;
  writeTurnover(*rek);
  core::POZOR2();
}

void registerRetailReports() {
  core::registerRoutine("MAL_POSL", MAL_POSL);
  core::registerRoutine("MAL_STAT", MAL_STAT);
  core::registerRoutine("MAL_ST1", MAL_ST1);
  core::registerRoutine("MAL_ST5", MAL_ST5);
  core::registerRoutine("MAL_ST6", MAL_ST6);
  core::registerRoutine("MAL_ST7", MAL_ST7);
  core::registerRoutine("MAL_ST8", MAL_ST8);
  core::registerRoutine("REK_PROMBL", REK_PROMBL);
  // MAL_ISBR needs an argument, so its wrapper reads PRAVI_STOR. After trimming and upper-casing,
  // "S" selects 'S', and anything else, empty included, selects 'P'.
  core::registerRoutine("MAL_ISBR", [] {
    const std::string which = core::upper(trim(core::varText("PRAVI_STOR")));
    MAL_ISBR(which == "S" ? 'S' : 'P');
  });
  core::registerRoutine("MAL_PBLR", MAL_PBLR);
  core::registerRoutine("MAL_PBLR2", MAL_PBLR2);
  core::registerRoutine("MAL_ISTR", MAL_ISTR);
  core::registerRoutine("MAL_RREK", MAL_RREK);
  core::registerRoutine("FAK_KOLR", FAK_KOLR);
  core::registerRoutine("FAK_KOLR2", FAK_KOLR2);
  core::registerRoutine("MAL_REK", MAL_REK);
}

}  // namespace zolt::retail
