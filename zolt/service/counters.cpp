// counters.cpp - the document number counters (SER_DOK).
//
// The counters are read with shared opens and nothing is held while the
// form waits, so other stations keep numbering documents meanwhile. When the
// form ends, each counter record is locked and read again, and only the
// counters the user changed are written; the others keep whatever another
// station took in the meantime.
#include <string>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/service/common.h"
#include "zolt/service/rules.h"
#include "zolt/service/service.h"

namespace zolt::service {

namespace con = platform::console;
namespace fm = platform::forms;
using platform::Value;

namespace {

struct Counter {
  const char* table;  // "DOK_RBR", "KLK_RBR", "MAL_RBR"
  const char* field;
  int row, col;
  const char* picture;
};

const Counter kCounters[] = {
    {"DOK_RBR", "BR_FAK", 8, 39, "99999"},       {"DOK_RBR", "BR_OTPR", 9, 39, "99999"},
    {"DOK_RBR", "BR_PRE", 10, 39, "99999"},      {"DOK_RBR", "BR_IZD", 11, 39, "99999"},
    {"DOK_RBR", "BR_POV", 12, 39, "99999"},      {"DOK_RBR", "BR_NAR", 13, 39, "99999"},
    {"DOK_RBR", "BR_OTPS", 14, 39, "99999"},     {"KLK_RBR", "RBR_KALK1", 15, 41, "99999999"},
    {"KLK_RBR", "RBR_KALK2", 16, 41, "99999999"}, {"MAL_RBR", "BR", 17, 45, "999999"},
};

std::string folderOf(const std::string& table) {
  if (table == "DOK_RBR") return counterFolder(core::varText("FIRMA"));
  return table == "MAL_RBR" ? "DBF2VAR" : "DBFVAR";
}

bool sameValue(const Value& a, const Value& b) {
  if (a.isNumber() || b.isNumber()) return a.isNumber() && b.isNumber() && a.num() == b.num();
  return a.text() == b.text();
}

// Reads the counters of one table into `values` (shared open, closed again).
bool readCounters(const std::string& table, std::vector<Value>& values) {
  tb::WorkArea* a = core::openTable(serviceTable(folderOf(table), table, "S", 0));
  if (!a) return false;
  (void)a->goTop();
  for (std::size_t i = 0; i < std::size(kCounters); ++i)
    if (table == kCounters[i].table) values[i] = a->eof() ? Value() : a->get(kCounters[i].field);
  (void)tb::workAreas().close(a->number());
  return true;
}

// Writes the changed counters of one table under its record lock (MAL_RBR,
// the station's own, directly).
void writeCounters(const std::string& table, const std::vector<Value>& shown, const std::vector<Value>& typed) {
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < std::size(kCounters); ++i)
    if (table == kCounters[i].table && !sameValue(shown[i], typed[i])) changed.push_back(i);
  if (changed.empty()) return;
  tb::WorkArea* a = core::openTable(serviceTable(folderOf(table), table, "S", 0));
  if (!a) return;
  (void)a->goTop();
  bool ok = true;
  if (a->eof()) {
    ok = core::ADD_REC();
  } else if (table != "MAL_RBR") {
    ok = core::REC_LOCK();
  } else {
    ok = a->lockRecord().isOk();
  }
  if (ok)
    for (std::size_t i : changed) (void)a->replace(kCounters[i].field, typed[i]);
  (void)a->commit();
  (void)a->unlock();
  (void)tb::workAreas().close(a->number());
}

}  // namespace

void SER_DOK() {
  con::Console& c = con::console();
  std::vector<Value> shown(std::size(kCounters));
  for (const char* t : {"DOK_RBR", "MAL_RBR", "KLK_RBR"})
    if (!readCounters(t, shown)) {
      closeAllTables();
      return;
    }
  core::SM("ser_dok");
  platform::Variables::PrivateScope privates(platform::variables());
  platform::Variables& v = platform::variables();
  fm::Form f(c);
  for (std::size_t i = 0; i < std::size(kCounters); ++i) {
    const Counter& k = kCounters[i];
    const std::string name = std::string("M_") + k.field;
    Value initial = shown[i];
    if (initial.isNil()) initial = std::string(k.table) == "MAL_RBR" ? Value::character("000000") : Value::number(0);
    shown[i] = initial;
    v.declarePrivate(name, initial);
    f.add(k.row, k.col, fm::bindVariable(name), k.picture);
  }
  c.say(17, 44, core::varText("BR_NET").substr(0, 1));
  f.run({"SER_DOK", __LINE__, ""});
  std::vector<Value> typed(std::size(kCounters));
  for (std::size_t i = 0; i < std::size(kCounters); ++i) typed[i] = core::var(std::string("M_") + kCounters[i].field);
  for (const char* t : {"DOK_RBR", "KLK_RBR", "MAL_RBR"}) writeCounters(t, shown, typed);
  closeAllTables();
}

}  // namespace zolt::service
