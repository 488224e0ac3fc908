// operator_change.cpp - the unwinding after a change of operator.
#include "zolt/core/operator_change.h"

#include <utility>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/posting_journal.h"

namespace zolt::core {

namespace con = platform::console;

namespace {
bool g_pending = false;
// Ctrl+L and Alt+L typed during waits, in the order typed.
std::vector<int> g_kept;
// Waits in progress, and whether kept keys are being taken now.
int g_waits = 0;
bool g_taking = false;
// Stretches that a change of operator waits for as for a run.
int g_held = 0;

// A run has begun once its opens wait as locks do, before its journal opens:
// the unwinding waits for it as for the run's writes.
bool runGoingOn() { return g_held > 0 || inRun() || PostingJournal::runLive(); }

bool operatorKey(int key) { return key == con::keys::kCtrlL || key == con::keys::kAltL; }

// Runs the handlers of the kept keys as if typed now. Their unwinding is
// held until all have run, so that Alt+L followed by Ctrl+L still asks for
// the login; then it is thrown once.
void takeKeptKeys() {
  const std::vector<int> keys = std::exchange(g_kept, {});
  con::HotKeys& hot = con::console().hotKeys();
  struct Taking {
    Taking() { g_taking = true; }
    ~Taking() { g_taking = false; }
  } taking;
  const con::CallSite site{"", 0, ""};
  for (int k : keys) {
    con::HotKeyCall call{k, site};
    (void)hot.run(k, call);
  }
}

struct InWait {
  InWait() { ++g_waits; }
  ~InWait() { --g_waits; }
};
}  // namespace

void unwindToMainMenu() {
  if (runGoingOn() || g_taking) {
    g_pending = true;
    return;
  }
  g_pending = false;
  throw OperatorChanged{};
}

void unwindIfPending() {
  if (g_waits > 0 || g_taking || runGoingOn()) return;
  if (!g_kept.empty()) takeKeptKeys();
  if (!g_pending) return;
  g_pending = false;
  throw OperatorChanged{};
}

void clearPendingUnwind() {
  g_pending = false;
  g_kept.clear();
}

int keyDuringWait(std::optional<con::Duration> step) {
  con::Keyboard& kb = con::console().keyboard();
  const int last = kb.lastKey();
  int k = 0;
  {
    InWait waiting;
    k = kb.wait(step);
  }
  if (operatorKey(k) && kb.hotKeys().bound(k)) {
    g_kept.push_back(k);
    kb.setLastKey(last);
    return 0;
  }
  return k;
}

void keepOperatorKeysTyped() {
  if (!con::hasConsole()) return;
  con::Keyboard& kb = con::console().keyboard();
  const int last = kb.lastKey();
  InWait waiting;
  for (int k = kb.peekTyped(); operatorKey(k) && kb.hotKeys().bound(k); k = kb.peekTyped()) {
    (void)kb.poll();  // the key just peeked, from the queue
    g_kept.push_back(k);
  }
  kb.setLastKey(last);
}

bool operatorKeyKept() { return !g_kept.empty(); }

OperatorChangeWaits::OperatorChangeWaits() { ++g_held; }
OperatorChangeWaits::~OperatorChangeWaits() { --g_held; }

}  // namespace zolt::core
