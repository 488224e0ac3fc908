// numbers.cpp - the invoice counter.
#include "zolt/invoices/numbers.h"

#include "zolt/core/net.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/invoices/tables.h"

namespace zolt::invoices {

namespace {

// The alias under which the counter table is opened; the destructor and area() both find the table
// by it.
constexpr const char* kAlias = "DOK_RBR_F";

// Opens the counter table in a free work area and moves to its first record. ok stays false when
// freeArea() returns 0 or the open fails. The destructor closes the table whenever the Counter
// goes out of scope.
struct Counter {
  bool ok = false;
  Counter() {
    tb::WorkAreas& wa = tb::workAreas();
    const int free = wa.freeArea();
    if (free == 0) return;
    (void)wa.select(free);
    tb::UseOptions opt;
    opt.alias = kAlias;
    ok = wa.use(core::tableFile(counterPath()), opt).isOk();
    if (ok) (void)wa.current().goTop();
  }
  ~Counter() { closeTable(kAlias); }
  tb::WorkArea& area() { return *areaOf(kAlias); }
};

}  // namespace

std::string counterPath() {
  // With the StationCounters rule on, the counter lives under DBF2VAR; otherwise under DBFVAR.
  const char* folder = companyRule(CompanyRule::StationCounters) ? "DBF2VAR" : "DBFVAR";
  return core::joinWin(core::varText(folder), "dok_rbr");
}

std::optional<int> readCounter() {
  core::SelectGuard keep;
  Counter c;
  if (!c.ok || c.area().eof()) return std::nullopt;
  return int(c.area().get("BR_FAK").num());
}

// Reads BR_FAK under a record lock. A typed number above the counter raises the counter to it
// (Raised). Otherwise the claim is Taken if typed is above seen, and NotAbove if it is not. For
// example, counter 120: typed 125 raises it to 125; typed 118 with seen 117 gives Taken. If the
// open, the first record or the lock fails, the default result is returned.
ClaimResult claimNumber(int typed, int seen) {
  core::SelectGuard keep;
  ClaimResult r;
  Counter c;
  if (!c.ok || c.area().eof() || !core::REC_LOCK()) return r;
  tb::WorkArea& a = c.area();
  r.counter = int(a.get("BR_FAK").num());
  if (typed > r.counter) {
    (void)a.replace("BR_FAK", platform::Value::number(typed));
    r.counter = typed;
    r.claim = Claim::Raised;
  } else {
    r.claim = typed > seen ? Claim::Taken : Claim::NotAbove;
  }
  (void)a.unlock();
  (void)a.commit();
  return r;
}

}  // namespace zolt::invoices
