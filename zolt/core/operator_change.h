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
#pragma once

namespace zolt::core {

// Not a std::exception: no handler of errors takes it for one.
struct OperatorChanged {};

// The level has changed: throws OperatorChanged now, or, while a posting run
// of this process is live, leaves it to the first key taken after the run.
void unwindToMainMenu();

// The keyboard's check before every key while a company session runs:
// throws a pending OperatorChanged once no run is live.
void unwindIfPending();

// Forgets a pending unwinding (the main menu has been reached).
void clearPendingUnwind();

}  // namespace zolt::core
