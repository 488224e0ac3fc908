// modules.h - the routines that the main menu and the session's hot keys call
// by name (ADR_GL, SKL_GL, FAK_GL, CALC, SKL_FJA ...). A module registers its
// routine here; until it does, calling the name shows a short notice.
#pragma once
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

// A routine's signature: "bool" stands for bool(), "void(const T&)" is
// itself. A call answers the result in an optional; a routine without a
// result answers true when it ran.
namespace detail {
template <class S>
struct Signature {
  using type = S();
  using result = S;
};
template <class R, class... A>
struct Signature<R(A...)> {
  using type = R(A...);
  using result = R;
};
template <class R>
struct Answer {
  using type = std::optional<R>;
};
template <>
struct Answer<void> {
  using type = bool;
};
}  // namespace detail

template <class S>
using FunctionOf = std::function<typename detail::Signature<S>::type>;
template <class S>
using AnswerOf = typename detail::Answer<typename detail::Signature<S>::result>::type;

// Registers (or, with an empty routine, removes) the typed routine of a name.
template <class S>
void registerFunction(std::string_view name, FunctionOf<S> routine) {
  detail::registerTyped(name, routine ? std::any(std::move(routine)) : std::any());
}

// Runs the registered routine of the name and signature; nullopt (false for
// a routine without a result) after the notice when none is registered.
template <class S, class... Args>
AnswerOf<S> callFunction(std::string_view name, Args&&... args) {
  const std::any* entry = detail::findTyped(name);
  const auto* f = entry ? std::any_cast<FunctionOf<S>>(entry) : nullptr;
  if (!f) {
    detail::notBuilt(name);
    return AnswerOf<S>{};
  }
  if constexpr (std::is_void_v<typename detail::Signature<S>::result>) {
    (*f)(std::forward<Args>(args)...);
    return true;
  } else {
    return (*f)(std::forward<Args>(args)...);
  }
}

template <class S>
bool hasFunction(std::string_view name) {
  const std::any* entry = detail::findTyped(name);
  return entry && std::any_cast<FunctionOf<S>>(entry) != nullptr;
}

}  // namespace zolt::core
