// operator_change.cpp - the unwinding after a change of operator.
#include "zolt/core/operator_change.h"

#include "zolt/core/net.h"
#include "zolt/core/posting_journal.h"

namespace zolt::core {

namespace {
bool g_pending = false;

// A run has begun once its opens wait as locks do, before its journal opens:
// the unwinding waits for it as for the run's writes.
bool runGoingOn() { return inRun() || PostingJournal::runLive(); }
}  // namespace

void unwindToMainMenu() {
  if (runGoingOn()) {
    g_pending = true;
    return;
  }
  g_pending = false;
  throw OperatorChanged{};
}

void unwindIfPending() {
  if (!g_pending || runGoingOn()) return;
  g_pending = false;
  throw OperatorChanged{};
}

void clearPendingUnwind() { g_pending = false; }

}  // namespace zolt::core
