// movements.cpp - SKL_KTS0: one product's journal rows into stat_pom.
#include "zolt/warehouse/movements.h"

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
using core::joinWin;
using core::trim;
using platform::Value;

namespace {

// Fixed aliases let the collector reuse a journal or stat_pom already open under them and close
// only what it opened itself.
constexpr const char* kJournal = "STAT_KTS";  // the journal's alias during collections
constexpr const char* kPm2 = "STAT_PM2";
constexpr const char* kPom = "STAT_POM";

// Both station tables live in the directory held in DBF2VAR.
std::string stationPath(std::string_view name) { return joinWin(core::varText("DBF2VAR"), name); }

// stat_pom open exclusively, its index built anew from the definition.
bool openStatPom() {
  // Zapping removes every earlier row, and the index is then built anew from the first index of
  // the table definition.
  if (!core::createWhenMissing("stat_pom")) return false;
  tb::WorkArea* a = core::openTable("DBF2VAR", "stat_pom", kPom, true, 10, {});
  if (!a) return false;
  const std::optional<core::tabledefs::TableDef> def = core::tabledefs::find("stat_pom");
  if (!def || def->indexes.empty()) return false;
  if (!a->zap().isOk()) return false;
  const std::string index = core::indexFile(stationPath(def->indexes.front().file));
  return a->createIndex(index, def->indexes.front().key).isOk() &&
         a->setOrder(1).isOk();
}

}  // namespace

// Any earlier STAT_PM2 is closed and a fresh file with the journal's structure is created. It is
// opened exclusively in a free area (select 0), and the previous selection is restored whether or
// not the open succeeded.
tb::WorkArea* openStatPm2(const tb::WorkArea& journal) {
  core::closeTable(kPm2);
  const std::string path = platform::os::mapPathForCreate(stationPath("STAT_PM2") + ".dbf");
  if (!journal.table().copyStructure(path, true).isOk()) return nullptr;
  tb::WorkAreas& wa = tb::workAreas();
  const int keep = wa.selected();
  (void)wa.select(0);
  tb::UseOptions opt;
  opt.alias = kPm2;
  opt.share = tb::lock::Share::Exclusive;
  const bool opened = wa.use(path, opt).isOk();
  tb::WorkArea* pm2 = opened ? &wa.current() : nullptr;
  (void)wa.select(keep);
  return pm2;
}

bool indexStatPm2(tb::WorkArea& pm2) {
  const std::string index = core::indexFile(stationPath("STAT_PM2"));
  // The key orders receipts before issues. ULAZ 5, IZLAZ 0 gives -5, which sorts before ULAZ 0,
  // IZLAZ 3, which gives 3. The flush puts the appended records on disk before indexing.
  return pm2.table().flush().isOk() && pm2.createIndex(index, "ABS(IZLAZ)-ABS(ULAZ)").isOk() &&
         pm2.setOrder(1).isOk();
}

// The stat_pom alias is recorded before the open, so the destructor closes it even after a partial
// failure; ok_ stays false on any failure.
MovementCollector::MovementCollector() {
  if (!core::areaOf(kJournal)) {
    if (!core::openTable("DBFVAR", journalTable().name, kJournal, false, 10, {"statist"})) return;
    opened_.push_back(kJournal);
  }
  if (!core::areaOf(kPom)) {
    opened_.push_back(kPom);
    if (!openStatPom()) return;
  }
  ok_ = true;
}

MovementCollector::~MovementCollector() {
  // STAT_PM2 is closed in any case, since a failed collect can leave it open.
  core::closeTable(kPm2);
  for (const std::string& alias : opened_) core::closeTable(alias);
}

tb::WorkArea& MovementCollector::statPom() { return *core::areaOf(kPom); }

bool MovementCollector::collect(std::string_view warehouse, std::string_view code) {
  if (!ok_) return false;
  tb::WorkArea& j = *core::areaOf(kJournal);
  tb::WorkArea& pom = statPom();
  // stat_pom is emptied on each collect, so it only ever holds one product's rows.
  if (!pom.zap().isOk()) return false;
  tb::WorkArea* pm2 = openStatPm2(j);
  if (!pm2) return false;

  // The journal's key: warehouse name in 10, code in 15.
  std::string key(warehouse);
  key.resize(10, ' ');
  std::string wantCode(trim(code));
  wantCode.resize(15, ' ');
  key += wantCode;
  (void)j.setOrder(1);
  std::string rec, current;
  std::uint32_t added = 0;
  for (tb::Status s = j.seek(Value::character(key)); s.isOk() && j.found() && !j.eof(); s = j.skip(1)) {
    // The walk stops at the first index key whose first 25 characters differ, which is where this
    // product's rows end.
    if (!j.currentKey(0, current).isOk() || current.compare(0, key.size(), key) != 0) break;
    if (j.isDeleted()) continue;
    if (!j.table().readRecord(j.recno(), rec).isOk()) return false;
    if (!pm2->table().appendRecord(rec, added).isOk()) return false;
  }
  if (!indexStatPm2(*pm2)) return false;

  // STAT_PM2 in its order into stat_pom, field by field (the two are defined apart).
  const tb::DbfTable& from = pm2->table();
  std::vector<std::pair<int, int>> map;
  for (int f = 0; f < int(from.fields().size()); ++f) {
    // Fields are matched by name, and a STAT_PM2 field with no counterpart in stat_pom is dropped.
    const int to = pom.fieldIndex(from.fields()[std::size_t(f)].name);
    if (to >= 0) map.emplace_back(f, to);
  }
  Value v;
  for (tb::Status s = pm2->goTop(); s.isOk() && !pm2->eof(); s = pm2->skip(1)) {
    if (!pom.appendBlank().isOk()) return false;
    for (const auto& [f, to] : map)
      if (!pm2->get(f, v).isOk() || !pom.replace(to, v).isOk()) return false;
  }
  core::closeTable(kPm2);
  return pom.commit().isOk();
}

// The rows come in stat_pom's index order, with deleted ones skipped; this is empty until a
// collect has succeeded.
std::vector<Movement> MovementCollector::rows() {
  std::vector<Movement> out;
  if (!ok_) return out;
  tb::WorkArea& p = statPom();
  for (tb::Status s = p.goTop(); s.isOk() && !p.eof(); s = p.skip(1)) {
    if (p.isDeleted()) continue;
    Movement m;
    m.date = p.get("DATUM").day();
    m.dok = trim(p.get("DOK").text());
    m.number = long(p.get("BR_DOK").num());
    m.partner = trim(p.get("PODUZECE").text());
    m.in = p.get("ULAZ").num();
    m.out = p.get("IZLAZ").num();
    m.price = p.get("CIJENA").num();
    m.nab = p.get("NAB_CIJ").num();
    m.vel = p.get("VEL_CIJ").num();
    m.mal = p.get("MAL_CIJ").num();
    m.deposit = p.get("AMBALAZA").num();
    m.sklad = trim(p.get("SKLAD").text());
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace zolt::warehouse
