// modules.h - the routines that the main menu and the session's hot keys call
// by name (ADR_GL, SKL_GL, FAK_GL, CALC, SKL_FJA ...). A module registers its
// routine here; until it does, calling the name shows a short notice.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace zolt::core {

using Routine = std::function<void()>;

// Registers (or, with an empty routine, removes) the routine of a name.
void registerRoutine(std::string_view name, Routine routine);
bool hasRoutine(std::string_view name);
// Runs the registered routine, else shows the notice and returns.
void runRoutine(std::string_view name);

}  // namespace zolt::core
