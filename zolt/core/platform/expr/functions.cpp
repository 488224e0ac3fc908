// functions.cpp - name look-up of the built-in functions, resolved once at
// compile time: the exact name, or an abbreviation of at least four letters
// that fits one function only.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "zolt/core/platform/expr/functions_private.h"

namespace zolt::platform::expr {

bool intArg(const CallArgs& a, int i, long long lo, long long hi, long long& out) {
  if (i >= a.n || !a.v[i].isNumber()) return false;
  double d = std::trunc(a.v[i].num());
  if (std::isnan(d)) d = 0;
  out = d < static_cast<double>(lo) ? lo : d > static_cast<double>(hi) ? hi : static_cast<long long>(d);
  return true;
}

namespace {

const std::vector<const Builtin*>& sortedBuiltins() {
  static const std::vector<const Builtin*> all = [] {
    std::vector<const Builtin*> v;
    for (const Builtin& b : textBuiltins()) v.push_back(&b);
    for (const Builtin& b : otherBuiltins()) v.push_back(&b);
    std::sort(v.begin(), v.end(), [](const Builtin* x, const Builtin* y) { return std::string_view(x->name) < y->name; });
    return v;
  }();
  return all;
}

}  // namespace

const Builtin* findBuiltin(std::string_view name) {
  const auto& all = sortedBuiltins();
  auto it = std::lower_bound(all.begin(), all.end(), name,
                             [](const Builtin* b, std::string_view n) { return std::string_view(b->name) < n; });
  if (it == all.end()) return nullptr;
  const std::string_view found((*it)->name);
  if (found == name) return *it;
  if (name.size() < 4 || !found.starts_with(name)) return nullptr;
  auto after = std::next(it);
  if (after != all.end() && std::string_view((*after)->name).starts_with(name)) return nullptr;  // ambiguous
  return *it;
}

}  // namespace zolt::platform::expr
