// operator_change.h - a change of operator (Ctrl+L, Alt+L) takes the program
// back to the main menu, so that nothing an earlier operator opened is left
// to the new one without the new one's rights.
//
// The hot key's handler throws OperatorChanged from the key read it runs in:
// every routine between there and the main menu ends where it waited for a
// key, so no form stores what was typed into it and no question is taken as
// answered. Their guards (screens, colours, work-area selections, private
// variables) are undone on the way; the main menu then closes every table
// (their locks go with them) and puts back what it had when it ran the item
// (session.cpp). A posting run of this process is never cut in the middle:
// a change made while one is going on unwinds at the first key taken after
// it has ended.
//
// A wait for another station (a table, a record, an index page, the
// printer) reads keys only to learn Esc; the fiscal answer's reads none.
// Ctrl+L and Alt+L typed during it are kept, not dropped, and their handlers
// run at the first key taken once the wait is over and no run is going on:
// the login appears then, and the change unwinds as above. A till's sale
// counts as a run from its save to its print.
#pragma once

#include <optional>

#include "zolt/core/platform/console/clock.h"

namespace zolt::core {

// Not a std::exception: no handler of errors takes it for one.
struct OperatorChanged {};

// The level has changed: throws OperatorChanged now, or, while a posting run
// of this process is live, leaves it to the first key taken after the run.
void unwindToMainMenu();

// The keyboard's check before every key while a company session runs:
// outside a wait and a run, runs the operator keys kept during a wait and
// throws a pending OperatorChanged.
void unwindIfPending();

// Forgets a pending unwinding and the kept keys (the main menu has been
// reached, or the session ends).
void clearPendingUnwind();

// One step of a wait for another station: a key typed within `step`
// (nullopt: no limit), 0 when none was. A bound Ctrl+L or Alt+L is kept for
// later and returned as 0; the last key read stays as it was then.
int keyDuringWait(std::optional<platform::console::Duration> step);

// A pause of a wait that reads no keys of its own (the fiscal answer's):
// bound Ctrl+L and Alt+L typed first are kept as keyDuringWait keeps them;
// any other key, Esc too, stays for whoever reads next.
void keepOperatorKeysTyped();

// Whether an operator key is kept, waiting for its turn.
bool operatorKeyKept();

// While in scope a change of operator waits as for a run: a stretch that
// must not be cut once it has begun (a sale from its save to its print).
class OperatorChangeWaits {
 public:
  OperatorChangeWaits();
  ~OperatorChangeWaits();
  OperatorChangeWaits(const OperatorChangeWaits&) = delete;
  OperatorChangeWaits& operator=(const OperatorChangeWaits&) = delete;
};

}  // namespace zolt::core
