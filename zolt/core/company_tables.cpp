// company_tables.cpp - opening a company's tables without a prompt.
#include "zolt/core/company_tables.h"

#include <chrono>
#include <thread>

#include "zolt/core/net.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace tb = platform::tables;

namespace {

tb::Status tryOpen(const CompanyTable& tbl, bool exclusive) {
  tb::WorkAreas& wa = tb::workAreas();
  const std::string folder = varText(tbl.folder);
  const int free = wa.freeArea();
  if (free == 0) return {tb::Code::Invalid, "no free work area"};
  (void)wa.select(free);
  tb::UseOptions opt;
  opt.alias = tbl.alias();
  opt.share = exclusive ? tb::lock::Share::Exclusive : tb::lock::Share::Shared;
  tb::Status s = wa.use(core::tableFile(joinWin(folder, tbl.name)), opt);
  if (!s.isOk()) return s;
  for (const std::string& ix : tbl.indexes) {
    s = wa.current().openIndex(core::indexFile(joinWin(folder, ix)));
    if (!s.isOk()) {
      (void)wa.close(free);
      return s;
    }
  }
  if (!tbl.indexes.empty()) (void)wa.current().setOrder(1);
  return s;
}


double g_openWait = 3;

}  // namespace

double openWait() { return g_openWait; }
void setOpenWait(double seconds) { g_openWait = seconds; }

std::string CompanyTable::alias() const { return core::upper(name); }


tb::WorkArea* areaOf(std::string_view alias) { return tb::workAreas().find(alias); }

bool ensureOpen(const CompanyTable& tbl, bool exclusive, double wait) {
  if (areaOf(tbl.alias())) return true;
  core::SelectGuard keep;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
  for (;;) {
    const tb::Status s = tryOpen(tbl, exclusive);
    if (s.isOk()) return true;
    if (!s.isConflict() || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void closeTable(std::string_view alias) {
  tb::WorkAreas& wa = tb::workAreas();
  if (tb::WorkArea* a = wa.find(alias)) (void)wa.close(a->number());
}

OpenedHere::~OpenedHere() {
  for (const std::string& a : aliases_) closeTable(a);
}

bool OpenedHere::ensure(const CompanyTable& tbl, double wait) {
  if (areaOf(tbl.alias())) return true;
  if (!ensureOpen(tbl, false, wait)) return false;
  aliases_.push_back(tbl.alias());
  return true;
}

bool packTable(const CompanyTable& tbl, double wait, bool keepExclusive) {
  closeTable(tbl.alias());
  if (ensureOpen(tbl, true, wait)) {
    (void)areaOf(tbl.alias())->pack();
    if (keepExclusive) return true;
    closeTable(tbl.alias());
  }
  return ensureOpen(tbl, false, wait);
}

bool shareAgain(const CompanyTable& tbl, double wait) {
  const tb::WorkArea* a = areaOf(tbl.alias());
  if (!a || a->table().shared()) return true;
  closeTable(tbl.alias());
  return ensureOpen(tbl, false, wait);
}

std::string stationSetting(std::string_view field) {
  core::SelectGuard keep;
  tb::WorkArea* s = areaOf("SETUP");
  OpenedHere opened;
  if (!s) {
    if (!opened.ensure(CompanyTable{"setup", {}, "DBF2VAR"}, openWait())) return {};
    s = areaOf("SETUP");
    (void)s->goTop();
  }
  return s->fieldIndex(field) >= 0 ? s->get(field).text() : std::string();
}

}  // namespace zolt::core
