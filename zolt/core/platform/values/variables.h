// variables.h - the registry of named settings variables.
//
// Routines pass most of their data through named variables. Names are
// case-insensitive and significant to their first 10 characters (the length a
// saved-variable file keeps). Two levels of visibility:
//   - public: declared program-wide, seen by every routine;
//   - private: declared by a routine at its own level, hiding an outer variable
//     of the same name until the routine returns (PrivateScope releases the
//     level).
// A name resolves to its innermost declaration. A variable holds either one
// Value or an array of Values (1-based elements, for names like medju_rez[n]).
//
// Pointers returned by find() stay valid until the next declaration, release
// or scope change; read them at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zolt/core/platform/values/value.h"

namespace zolt::platform {

// Registry key of a name: trimmed, upper case, first 10 characters.
std::string variableKey(std::string_view name);

// xBase name mask ("ZAG*", "SLIKA?"): '*' any run, '?' one character; case-insensitive.
// An empty mask matches every name.
bool matchesMask(std::string_view name, std::string_view mask);

class Variables {
 public:
  enum class Scope { Public, Private };

  // PUBLIC: creates the program-wide variable with `initial` (false, as the
  // runtime declares them); an existing public keeps its value. Returns true
  // when it was created.
  bool declarePublic(std::string_view name, Value initial = Value::logical(false));
  // PRIVATE: a fresh variable at the current level (nil unless given), hiding
  // outer ones; redeclaring at the same level resets it.
  void declarePrivate(std::string_view name, Value initial = Value());
  // An array of `size` nil elements, public or at the current private level.
  void declareArray(std::string_view name, std::size_t size, Scope scope = Scope::Private);

  // Assignment: the visible variable takes the value (an array becomes a plain
  // value); without one, a private is created at the current level (public at
  // level 0, outside every routine).
  void assign(std::string_view name, Value value);
  // Element `index` (1-based) of an array; false when absent or out of range.
  bool assignElement(std::string_view name, int index, Value value);

  // The visible value; nullptr when absent or when the variable is an array.
  const Value* find(std::string_view name) const;
  bool exists(std::string_view name) const;
  bool isArray(std::string_view name) const;
  std::size_t arraySize(std::string_view name) const;  // 0 when not an array
  bool element(std::string_view name, int index, Value& out) const;
  bool isPublic(std::string_view name) const;  // the visible declaration is public

  // RELEASE name: drops the visible declaration, uncovering an outer one.
  bool release(std::string_view name);
  // RELEASE ALL [LIKE mask]: drops the matching variables of the current private level.
  void releasePrivates(std::string_view mask = {});
  // Drops every variable, public and private (RESTORE without ADDITIVE).
  void clear();

  // Visible names (registry keys) beginning with `prefix`, sorted.
  std::vector<std::string> names(std::string_view prefix = {}) const;
  // Visible names matching an xBase mask, sorted.
  std::vector<std::string> namesLike(std::string_view mask) const;

  // Private levels: 0 is outside every routine.
  int depth() const { return depth_; }
  void pushLevel();
  void popLevel();  // releases every private declared at the level

  // A routine's private level for the lifetime of the guard.
  class PrivateScope {
   public:
    explicit PrivateScope(Variables& vars);
    ~PrivateScope();
    PrivateScope(const PrivateScope&) = delete;
    PrivateScope& operator=(const PrivateScope&) = delete;

   private:
    Variables& vars_;
  };

 private:
  struct Slot {
    int level = 0;  // 0 = public
    bool isArray = false;
    Value value;
    std::vector<Value> elements;
  };
  using Stack = std::vector<Slot>;  // by ascending level; back() is visible

  const Slot* visible(std::string_view name) const;
  Slot* visible(std::string_view name);
  Slot& declareAt(const std::string& key, int level);

  std::unordered_map<std::string, Stack> slots_;
  std::vector<std::vector<std::string>> levelNames_{1};  // names declared per private level
  int depth_ = 0;
};

// The program-wide registry.
Variables& variables();

}  // namespace zolt::platform
