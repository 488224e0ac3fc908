// counter.cpp - the shared document counters.
#include "zolt/kit/counter.h"

#include "zolt/core/company_tables.h"
#include "zolt/core/net.h"
#include "zolt/core/util.h"
#include "zolt/service/rules.h"

namespace zolt::documents {

namespace tb = platform::tables;

namespace {

// The counter table open for one call under an alias of its own. While
// another station holds it exclusively (a reorganisation) the open waits
// with its row-24 message until the table is free or the user gives up with
// Esc: the call then fails.
struct OpenCounter {
  std::string alias;
  bool ok = false;
  explicit OpenCounter(const Counter& c) : alias(core::upper(c.table) + "_C") {
    tb::WorkAreas& wa = tb::workAreas();
    const int free = wa.freeArea();
    if (free == 0) return;
    (void)wa.select(free);
    ok = core::NET_USE2(c.path(), "S", 0, alias);
    if (ok) (void)wa.current().goTop();
  }
  ~OpenCounter() { core::closeTable(alias); }
  tb::WorkArea& area() { return *core::areaOf(alias); }
};

}  // namespace

std::string Counter::path() const {
  std::string lowerName = table;
  for (char& ch : lowerName)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return core::joinWin(core::varText(service::counterFolder(core::varText("FIRMA"))), lowerName);
}

std::optional<int> readCounter(const Counter& c) {
  core::SelectGuard keep;
  OpenCounter o(c);
  if (!o.ok || o.area().eof()) return std::nullopt;
  return int(o.area().get(c.field).num());
}

ClaimResult claimNumber(const Counter& c, int typed, int seen, const std::function<bool()>& underLock) {
  core::SelectGuard keep;
  ClaimResult r;
  OpenCounter o(c);
  if (!o.ok || o.area().eof() || !core::REC_LOCK()) return r;
  tb::WorkArea& a = o.area();
  r.counter = int(a.get(c.field).num());
  if (underLock) {
    const bool free = underLock();
    (void)tb::workAreas().select(a.number());
    if (!free) {
      r.claim = Claim::Refused;
      (void)a.unlock();
      return r;
    }
    if (typed <= r.counter) r.claim = Claim::NotAbove;
  }
  if (typed > r.counter) {
    // A number the counter cannot hold is not claimed.
    if (!a.replace(c.field, platform::Value::number(typed)).isOk()) {
      r.claim = Claim::Failed;
      (void)a.unlock();
      return r;
    }
    r.counter = typed;
    r.claim = Claim::Raised;
  } else if (!underLock) {
    r.claim = typed > seen ? Claim::Taken : Claim::NotAbove;
  }
  (void)a.unlock();
  // A raised counter not written out is not claimed.
  if (!a.commit().isOk() && r.claim == Claim::Raised) r.claim = Claim::Failed;
  return r;
}

}  // namespace zolt::documents
