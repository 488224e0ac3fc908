// modules.h - the routines that the main menu and the session's hot keys call
// by name (ADR_GL, SKL_GL, FAK_GL, CALC, SKL_FJA ...). A module registers its
// routine here; until it does, calling the name shows a short notice.
#pragma once
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::core {

using Routine = std::function<void()>;

// Registers (or, with an empty routine, removes) the routine of a name.
void registerRoutine(std::string_view name, Routine routine);
bool hasRoutine(std::string_view name);
// Runs the registered routine, else shows the notice and returns.
void runRoutine(std::string_view name);

// Typed entries: routines that return a value (CONV_MAL's success ...). A
// program registers its own form of such a routine under the shared name, so
// library code reaches it through this one seam, never through a copy.
namespace detail {
void registerTyped(std::string_view name, std::any routine);
const std::any* findTyped(std::string_view name);
void notBuilt(std::string_view name);
}  // namespace detail

template <class R>
void registerFunction(std::string_view name, std::function<R()> routine) {
  detail::registerTyped(name, routine ? std::any(std::move(routine)) : std::any());
}

// The value of the registered routine; nullopt (after the notice) when no
// routine of that name and type is registered.
template <class R>
std::optional<R> callFunction(std::string_view name) {
  const std::any* entry = detail::findTyped(name);
  const auto* f = entry ? std::any_cast<std::function<R()>>(entry) : nullptr;
  if (!f) {
    detail::notBuilt(name);
    return std::nullopt;
  }
  return (*f)();
}
template <class R>
bool hasFunction(std::string_view name) {
  const std::any* entry = detail::findTyped(name);
  return entry && std::any_cast<std::function<R()>>(entry) != nullptr;
}

}  // namespace zolt::core
