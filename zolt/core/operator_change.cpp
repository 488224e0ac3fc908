// operator_change.cpp - the unwinding after a change of operator.
#include "zolt/core/operator_change.h"

#include "zolt/core/posting_journal.h"

namespace zolt::core {

namespace {
bool g_pending = false;
}  // namespace

void unwindToMainMenu() {
  if (PostingJournal::runLive()) {
    g_pending = true;
    return;
  }
  g_pending = false;
  throw OperatorChanged{};
}

void unwindIfPending() {
  if (!g_pending || PostingJournal::runLive()) return;
  g_pending = false;
  throw OperatorChanged{};
}

void clearPendingUnwind() { g_pending = false; }

}  // namespace zolt::core
