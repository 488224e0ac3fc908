// variables_resolver.cpp - the resolver over the program-wide variables registry.
#include "zolt/core/platform/expr/variables_resolver.h"

#include "zolt/core/platform/values/variables.h"

namespace zolt::platform::expr {

namespace {

// Only the two variable lookups are overridden, and each call reads the registry afresh, so later
// changes to a variable show in the next evaluation.
class VariablesResolver final : public Resolver {
 public:
  bool variable(std::string_view name, Value& out) const override { return lookupVariable(name, out); }
  bool arrayElement(std::string_view name, int index, Value& out) const override {
    return variables().element(name, index, out);
  }
};

}  // namespace

// Copies the registry's value into `out`; when the name is absent `out` is left as it was and
// false is returned.
bool lookupVariable(std::string_view name, Value& out) {
  const Value* v = variables().find(name);
  if (!v) return false;
  out = *v;
  return true;
}

const Resolver& variablesResolver() {
  // A function-local static, built once on the first call and shared by every caller.
  static const VariablesResolver r;
  return r;
}

}  // namespace zolt::platform::expr
