// salespersons.cpp - the fiscal operators (KONF_PROD) on PRODAV.
#include <filesystem>
#include <string>

#include "zolt/core/net.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/service/common.h"
#include "zolt/service/rules.h"
#include "zolt/service/settings.h"

namespace zolt::service {

namespace con = platform::console;
namespace fs = std::filesystem;

namespace {
// The test hook for addSalespersonExtra; while it is empty, step() does nothing.
std::function<void(int)> g_hook;
void step(int n) {
  if (g_hook) g_hook(n);
}
}  // namespace

void setSalespersonStepHook(std::function<void(int)> hook) { g_hook = std::move(hook); }

// Widens the table at dbfPath with DODATAK (character 40). It creates PRODAVN.dbf beside it with
// the old fields plus DODATAK, copies every row, then renames the copy over the original. It
// returns true at once when DODATAK is already there, and false when the table cannot be opened
// exclusively or any step fails. Steps 1 to 4 go to the test hook; a throw from the hook closes
// both work areas and is rethrown.
bool addSalespersonExtra(const std::string& dbfPath) {
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(0);
  tb::UseOptions opt;
  opt.alias = "PRODAV_OLD";
  opt.share = tb::lock::Share::Exclusive;
  {
    QuietErrors quiet;  // a missing or damaged table is no reason to end the program
    // The quiet scope ends at this brace, so failures after the open are reported as usual.
    if (!wa.use(dbfPath, opt).isOk()) return false;
  }
  tb::WorkArea& old = wa.current();
  std::vector<tb::FieldDef> fields = old.table().fieldDefs();
  for (const auto& f : fields)
    if (core::upper(f.name) == "DODATAK") {
      (void)wa.close(old.number());
      return true;
    }
  // Appended after the existing fields, so their order and the copied rows' layout stay as they
  // were.
  fields.push_back({"DODATAK", 'C', 40, 0});
  const std::string fresh = (fs::path(dbfPath).parent_path() / "PRODAVN.dbf").string();
  bool ok = false;
  try {
    step(1);
    ok = tb::DbfTable::create(fresh, fields, true).isOk();
    if (ok) {
      (void)wa.select(0);
      tb::UseOptions o2;
      o2.alias = "PRODAV_NEW";
      o2.share = tb::lock::Share::Exclusive;
      ok = wa.use(fresh, o2).isOk();
    }
    if (ok) {
      tb::WorkArea& n = wa.current();
      // ok is false when either the append or the commit fails; step 2 is still reported and the
      // new area is closed either way.
      ok = n.appendFrom(old).isOk() && n.commit().isOk();
      step(2);
      (void)wa.close(n.number());
    }
    (void)wa.close(old.number());
    step(3);
    // One rename puts the new table (and memo file) in place of the old one.
    if (ok) ok = tb::renameTable(fresh, dbfPath).isOk();
    step(4);
  } catch (...) {
    // The areas are found by alias because a throw can come before either one was opened.
    if (tb::WorkArea* a = wa.find("PRODAV_NEW")) (void)wa.close(a->number());
    if (tb::WorkArea* a = wa.find("PRODAV_OLD")) (void)wa.close(a->number());
    throw;
  }
  return ok;
}

// For a company with the SalespersonExtra rule, PRODAV is widened first; if that fails, an alert
// is shown and the routine ends with all tables closed. The table is then browsed with edit,
// append and delete, packed, and indexed on SIFRA. Each row with a blank SIFRA, IME or OIB then
// raises a warning.
void KONF_PROD() {
  con::Console& c = con::console();
  core::SM("KNF_PROI");
  if (salespersonExtra(core::varText("FIRMA"))) {
    const std::string path = platform::os::mapPathForOpen(core::tableFile(tablePath("DBFVAR", "PRODAV")));
    if (!addSalespersonExtra(path)) {
      con::alertBox(c, cp("Tablica PRODAV se ne može proširiti."));
      closeAllTables();
      return;
    }
  }
  tb::WorkArea* t = core::openTable(serviceTable("DBFVAR", "prodav", "E", 0, "prodav"));
  if (!t) {
    closeAllTables();
    return;
  }
  core::DbBrowseOptions o;
  o.edit = o.append = o.del = true;
  core::DbBrowseOptions* opts = &o;
  // The columns follow the table actually opened. A table that already has DODATAK shows it even
  // when the company has no rule for it.
  if (t->fieldIndex("DODATAK") >= 0) {
    o.fields = {"SIFRA", "IME", "OIB", "DODATAK"};
    o.headings = {cp("ŠIFRA"), "IME", "OIB", "DODATAK"};
  } else {
    o.fields = {"SIFRA", "IME", "OIB"};
    o.headings = {cp("ŠIFRA"), "IME", "OIB"};
  }
  core::DBBROWSE(5, 11, 18, 67, *opts);
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(t->number());
  (void)t->pack();
  (void)t->createIndex(core::indexFile(tablePath("DBFVAR", "prodav")), "SIFRA");
  // One alert per blank field of each row, so a row missing all three gives three alerts in turn.
  for (tb::Status s = t->goTop(); s.isOk() && !t->eof(); s = t->skip()) {
    if (core::trim(fieldText(*t, "SIFRA")).empty()) con::alertBox(c, cp("PAŽNJA, IMATE RED BEZ ŠIFRE!"));
    if (core::trim(fieldText(*t, "IME")).empty()) con::alertBox(c, cp("PAŽNJA, IMATE RED BEZ IMENA!"));
    if (core::trim(fieldText(*t, "OIB")).empty()) con::alertBox(c, cp("PAŽNJA, IMATE RED BEZ OIB-a!"));
  }
  closeAllTables();
}

}  // namespace zolt::service
