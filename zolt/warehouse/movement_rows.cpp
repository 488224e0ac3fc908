// movement_rows.cpp - a product's journal rows through STAT_PM2 and stat_pom.
#include "zolt/warehouse/movement_rows.h"

#include "zolt/core/platform/os/paths.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/list_page.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
using platform::Value;

namespace {

constexpr const char* kCopy = "STAT_PM2";
const core::CompanyTable& stationRows() {
  static const core::CompanyTable t{"stat_pom", {"stat_pom"}, "DBF2VAR"};
  return t;
}

std::string copyPath(std::string_view ext) { return core::joinWin(core::varText("DBF2VAR"), kCopy) + std::string(ext); }

}  // namespace

tb::WorkArea* openJournalCopy(tb::WorkArea& journal) {
  tb::WorkAreas& wa = tb::workAreas();
  const std::string path = platform::os::mapPathForCreate(copyPath(".dbf"));
  if (!journal.table().copyStructure(path, true).isOk()) return nullptr;
  const int keep = wa.selected();
  (void)wa.select(0);
  tb::UseOptions opt;
  opt.alias = kCopy;
  opt.share = tb::lock::Share::Exclusive;
  if (!wa.use(path, opt).isOk()) {
    (void)wa.select(keep);
    return nullptr;
  }
  tb::WorkArea* a = &wa.current();
  (void)wa.select(keep);
  return a;
}

JournalRows::JournalRows() {
  if (!opened_.ensure(journalTable(), core::openWait())) return;
  if (!core::createWhenMissing("stat_pom") || !core::ensureOpen(stationRows(), true, core::openWait())) return;
  tb::WorkArea* copy = openJournalCopy(*core::areaOf(journalTable().alias()));
  if (!copy || !copy->createIndex(core::indexFile(copyPath("")), "ABS(IZLAZ)-ABS(ULAZ)").isOk()) return;
  ok_ = true;
}

JournalRows::~JournalRows() {
  core::closeTable(kCopy);
  core::closeTable(stationRows().alias());
}

std::vector<MovementRow> JournalRows::rows(std::string_view warehouse, std::string_view code) {
  std::vector<MovementRow> out;
  if (!ok_) return out;
  tb::WorkArea& journal = *core::areaOf(journalTable().alias());
  tb::WorkArea& copy = *core::areaOf(kCopy);
  tb::WorkArea& station = *core::areaOf(stationRows().alias());
  if (!copy.zap().isOk() || !station.zap().isOk()) return out;
  const auto copyRow = [](tb::WorkArea& from, tb::WorkArea& to) {
    if (!to.appendBlank().isOk()) return false;
    for (int f = 0; f < from.fieldCount(); ++f) {
      Value v;
      if (from.get(f, v).isOk()) (void)to.replace(from.table().fields()[std::size_t(f)].name, v);
    }
    return true;
  };
  // The journal's key: warehouse name in 10 characters, then the code in 15.
  const std::string key = padded(warehouse, 10) + padded(code, 15);
  (void)journal.setOrder(1);
  const tb::Status found = journal.seek(Value::character(key));
  const bool any = found.isOk() && journal.found();
  for (tb::Status s = found; any && s.isOk() && !journal.eof(); s = journal.skip(1)) {
    std::string k;
    if (!journal.currentKey(0, k).isOk() || k.substr(0, key.size()) != key) break;
    if (!journal.isDeleted() && !copyRow(journal, copy)) return out;
  }
  for (tb::Status s = copy.goTop(); s.isOk() && !copy.eof(); s = copy.skip(1))
    if (!copyRow(copy, station)) return out;
  for (tb::Status s = station.goTop(); s.isOk() && !station.eof(); s = station.skip(1)) {
    MovementRow r;
    r.date = station.get("DATUM").day();
    r.doc = station.get("DOK").text();
    r.number = station.get("BR_DOK").num();
    r.partner = station.get("PODUZECE").text();
    r.in = station.get("ULAZ").num();
    r.out = station.get("IZLAZ").num();
    r.price = station.get("CIJENA").num();
    r.purchase = station.get("NAB_CIJ").num();
    r.retail = station.get("MAL_CIJ").num();
    r.deposit = station.get("AMBALAZA").num();
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace zolt::warehouse
