// modules.cpp - the table of routines called by name.
#include "zolt/core/modules.h"

#include <map>

#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace {
// A function-local static is built on first use, so a registration made during another file's
// static start-up still finds the table.
std::map<std::string, Routine>& table() {
  static std::map<std::string, Routine> t;
  return t;
}
}  // namespace

void registerRoutine(std::string_view name, Routine routine) {
  if (routine) {
    // Names are stored upper-cased, so lookups ignore case; registering a name again replaces its
    // routine.
    table()[upper(name)] = std::move(routine);
  } else {
    table().erase(upper(name));
  }
}

bool hasRoutine(std::string_view name) { return table().count(upper(name)) != 0; }

void runRoutine(std::string_view name) {
  auto it = table().find(upper(name));
  if (it != table().end()) {
    it->second();
    return;
  }
  detail::notBuilt(name);
}

namespace detail {

namespace {
// A table of its own: a name may have both an untyped and a typed routine.
std::map<std::string, std::any>& typedTable() {
  static std::map<std::string, std::any> t;
  return t;
}
}  // namespace

void registerTyped(std::string_view name, std::any routine) {
  if (routine.has_value()) {
    typedTable()[upper(name)] = std::move(routine);
  } else {
    typedTable().erase(upper(name));
  }
}

const std::any* findTyped(std::string_view name) {
  auto it = typedTable().find(upper(name));
  // The pointer points into the map and stays valid while that entry is not erased.
  return it == typedTable().end() ? nullptr : &it->second;
}

void notBuilt(std::string_view name) {
  // Shows the not-built notice with the routine's name in parentheses after it.
  platform::console::alertBox(platform::console::console(), t852("Ova funkcija još nije ugrađena.;;(") +
                                                                std::string(name) + ")");
}

}  // namespace detail

}  // namespace zolt::core
