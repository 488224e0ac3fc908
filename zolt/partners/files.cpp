// files.cpp - KRE_ADR, ADR_PROM, the active partner table and the station
// work tables.
#include "zolt/partners/files.h"

#include <algorithm>
#include <filesystem>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/screens.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"

namespace zolt::partners {

namespace defs = core::tabledefs;
namespace keys = con::keys;
using core::t852;
using core::trim;

namespace {

// Joins the folder held in DBFVAR with the name, Windows style; the result has no extension.
std::string dbfPath(std::string_view name) { return core::joinWin(textVar("DBFVAR"), name); }

// The POSIX path a table of a folder is created at.
std::filesystem::path createPath(const std::string& winPath) {
  // Adds ".dbf" because the definitions create the file itself and not a bare table name.
  return platform::os::mapPathForCreate(winPath + ".dbf");
}

}  // namespace

// An existing table with every index file present returns true untouched; an existing table
// missing some index gets only those indexes rebuilt; a missing table is created whole from its
// definition.
bool createPartnerFile(int n) {
  const PartnerFileNames names = partnerFileNames(n);
  std::optional<defs::TableDef> def = defs::find(names.table);
  if (!def) {
    rowMessage(t852("Nema opisa tablice ") + names.table + " !");
    return false;
  }
  const std::string win = dbfPath(names.table);
  std::error_code ec;
  // The error_code overload reports an unreachable path as false instead of throwing, so such a
  // table is treated as missing.
  const bool exists = std::filesystem::is_regular_file(core::tableFile(win), ec);
  if (exists) {
    const auto paths = defs::indexPaths(*def, core::tableFile(win));
    if (std::all_of(paths.begin(), paths.end(), [&](const auto& p) { return std::filesystem::is_regular_file(p, ec); }))
      return true;
  }
  tb::Status s = exists ? defs::createMissingIndexes(*def, core::tableFile(win)) : defs::create(*def, createPath(win));
  if (!s.isOk()) {
    rowMessage(t852("Tablica ") + win + t852(" se ne može napraviti: ") + s.message());
    return false;
  }
  return true;
}

// The name variables are set before M_IME is validated, so even a rejected M_IME leaves them set:
// " 12 " gives "adr_12", "a_s1_12" and so on.
bool KRE_ADR() {
  const std::string n = trim(textVar("M_IME"));
  core::setVarText("M_DBFIME", "adr_" + n);
  core::setVarText("M_NTX1", "a_s1_" + n);
  core::setVarText("M_NTX2", "a_po_" + n);
  core::setVarText("M_NTX3", "a_mb_" + n);
  core::setVarText("M_NTX4", "a_k1_" + n);
  // An empty or non-numeric M_IME returns false without a message.
  if (n.empty() || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return createPartnerFile(std::stoi(n));
}

void setActivePartnerFile(std::string_view name, int n) {
  const PartnerFileNames names = partnerFileNames(n);
  core::setVarText("ADR_NAZ", trim(name));
  core::setVarText("ADR_AKT", names.table);
  // Index names 0 to 3 go to ADR_AKI1 to ADR_AKI4.
  for (int i = 0; i < 4; ++i) core::setVarText("ADR_AKI" + std::to_string(i + 1), names.indexes[i]);
}

// A value of four characters or fewer gives 0. Otherwise atoi reads what follows the fourth
// character, so "adr_12" gives 12 and a non-digit tail gives 0.
int activePartnerNumber() {
  const std::string a = trim(textVar("ADR_AKT"));
  if (a.size() <= 4) return 0;
  return std::atoi(a.c_str() + 4);
}

std::string activePartnerFileName() {
  const int n = activePartnerNumber();
  std::string name;
  {
    core::SelectGuard keep;
    core::OpenedHere opened;
    // The register is scanned in its live rows and the scan stops at the first row whose IME_DBF
    // equals n. The guards end with the block, before the fallback is read.
    if (n > 0 && opened.ensure({"ADR_ID", {"adr_id"}}, core::openWait()))
      (void)core::forEachLive(*core::areaOf("ADR_ID"), [&](const core::RowView& r) {
        if (int(r.num("IME_DBF")) != n) return true;
        name = trim(r.text("NAZIV"));
        return false;
      });
  }
  // ADR_NAZ is used when no file is active, the register cannot be opened, no row matches, or
  // NAZIV is blank.
  return name.empty() ? trim(textVar("ADR_NAZ")) : name;
}

bool openPartnerFile(int n, bool* opened, int area) {
  if (opened) *opened = false;
  const PartnerFileNames names = partnerFileNames(n);
  // A table already open under its alias is only selected, and *opened stays false.
  if (tb::WorkArea* a = tb::workAreas().find(names.table)) {
    (void)tb::workAreas().select(a->number());
    return true;
  }
  std::error_code ec;
  // Only an existing table passes through createPartnerFile here, to rebuild missing index files;
  // a failure there stops the open.
  if (std::filesystem::is_regular_file(core::tableFile(dbfPath(names.table)), ec) && !createPartnerFile(n))
    return false;
  std::vector<std::string> indexes;
  for (const auto& ix : names.indexes) indexes.push_back(dbfPath(ix));
  core::TableOpen t = tableAt(dbfPath(names.table), names.table, indexes, false, opened);
  t.area = area;
  return core::openTable(t);
}

bool openActivePartners(bool* opened, int area) {
  const int n = activePartnerNumber();
  if (n <= 0) {
    if (opened) *opened = false;
    rowMessage(t852("Nije odabran aktivni adresar !"));
    return false;
  }
  return openPartnerFile(n, opened, area);
}

// Returns 0, which ends the list, for F10, Enter or Esc, and 1 for any other key.
int F10(int key) { return key == keys::kF10 || key == keys::kEnter || key == keys::kEsc ? 0 : 1; }

void ADR_PROM() {
  con::Console& c = con::console();
  SelectGuard sel;
  bool opened = false;
  if (!core::openTable(tableAt(dbfPath("adr_id"), "ADR_ID", {dbfPath("adr_id")}, false, &opened))) return;
  tb::WorkArea& reg = tb::workAreas().current();
  // Closes ADR_ID only when this call opened it; every exit goes through it.
  auto leave = [&] {
    if (opened) core::closeTable("ADR_ID");
  };
  showRegisterImage();
  const int key = registerList(reg, "Naziv", {keys::kF10, keys::kEnter, keys::kEsc});
  if (key == keys::kEnter && !reg.eof()) {
    const std::string old = trim(textVar("ADR_AKT"));
    setActivePartnerFile(reg.get("NAZIV").text(), int(reg.get("IME_DBF").num()));
    // The previous active table is closed only when the choice changed, so choosing the current
    // file again keeps it open.
    if (old != trim(textVar("ADR_AKT"))) core::closeTable(old);
    return leave();
  }
  if (key != keys::kF10) return leave();
  // A new partner file.
  showNewNameImage();
  // Ten spaces give the edited field its width of ten; "@!" forces upper case.
  core::setVar("M_NAZIV", Value::character(std::string(10, ' ')));
  fm::FormResult r = fm::editField(c, 22, 48, fm::bindVariable("M_NAZIV"), "@!", {"ADR_PROM", __LINE__, "M_NAZIV"});
  const std::string name = up(trim(textVar("M_NAZIV")));
  if (r.exitKey == keys::kEsc || name.empty()) return leave();
  (void)reg.seek(Value::character(padded(name, 10)));
  if (reg.found()) {
    // Two files of one name could not be told apart when one is chosen.
    core::ZVUK();
    rowMessage(t852("Adresar tog naziva već postoji !"));
    return leave();
  }
  // The number is taken and the row appended under the register's file
  // lock, so two stations never make the same number.
  (void)tb::workAreas().select(reg.number());
  if (!core::FIL_LOCK()) return leave();
  // All records are scanned in natural order (order 0) and the new number is one above the
  // highest: numbers 1, 2 and 5 give 6, and an empty register gives 1. The caller's order is
  // restored afterwards.
  double highest = 0;
  {
    const int order = reg.order();
    (void)reg.setOrder(0);
    for ((void)reg.goTop(); !reg.eof(); (void)reg.skip(1)) highest = std::max(highest, reg.get("IME_DBF").num());
    (void)reg.setOrder(order);
  }
  const int n = int(highest) + 1;
  if (!core::ADD_REC()) {
    (void)reg.unlock();
    return leave();
  }
  (void)reg.replace("NAZIV", Value::character(padded(name, 10)));
  // The data file and all four index numbers take the same n.
  for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"})
    (void)reg.replace(f, Value::number(n));
  (void)reg.commit();
  (void)reg.unlock();
  core::setVarText("M_IME", std::to_string(n));
  // The active file switches to the new one only when its table could be created.
  if (KRE_ADR()) {
    const std::string old = trim(textVar("ADR_AKT"));
    setActivePartnerFile(name, n);
    core::closeTable(old);
  }
  leave();
}

bool openStationTable(std::string_view name) {
  const std::string win = core::joinWin(textVar("DBF2VAR"), name);
  const std::string alias(name);
  // Closing its own alias first keeps this program's earlier open from blocking the probe and the
  // exclusive open.
  core::closeTable(alias);
  const std::string file = core::tableFile(win);
  std::error_code ec;
  bool usable = std::filesystem::is_regular_file(file, ec);
  if (usable) {
    tb::DbfTable probe;
    tb::Status s = probe.open(file, tb::lock::Share::Shared, true);
    // A conflict means another user holds the table, so it still counts as readable; any other
    // failure has it made again.
    usable = s.isOk() || s.isConflict();
    (void)probe.close();
  }
  if (!usable) {
    // The work table holds nothing of value: it is made again.
    std::optional<defs::TableDef> def = defs::find(name);
    // A name without a definition fails as NotFound and gets the message below.
    tb::Status s = def ? defs::create(*def, createPath(win))
                       : tb::Status(tb::Code::NotFound, std::string(name));
    // Exists means an unreadable file is in the way, so it is deleted and the table created once
    // more.
    if (s.code() == tb::Code::Exists) {
      std::filesystem::remove(file, ec);
      s = defs::create(*def, createPath(win));
    }
    if (!s.isOk()) {
      rowMessage(t852("Radna tablica ") + win + t852(" se ne može napraviti !"));
      return false;
    }
  }
  if (!core::openTable(tableAt(win, alias, {}, true))) return false;
  tb::WorkArea& a = tb::workAreas().current();
  (void)a.closeIndexes();
  if (!a.zap().isOk()) {
    // A table that cannot be emptied is closed rather than left open with old rows.
    core::closeTable(alias);
    rowMessage(t852("Radna tablica ") + win + t852(" se ne može isprazniti !"));
    return false;
  }
  return true;
}

}  // namespace zolt::partners
