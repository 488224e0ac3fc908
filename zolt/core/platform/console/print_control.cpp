// print_control.cpp - control strings through compiled expressions.
#include "zolt/core/platform/console/print_control.h"

#include <map>
#include <memory>
#include <string>

namespace zolt::platform::console {

ControlEvaluator expressionControlEvaluator(const expr::Resolver& resolver) {
  // The cache is shared so that every copy of the returned evaluator uses one cache; std::less<>
  // lets find take the string_view without building a string.
  auto cache = std::make_shared<std::map<std::string, expr::Expression, std::less<>>>();
  return [cache, &resolver](std::string_view text) -> std::string {
    auto it = cache->find(text);
    // A text is compiled only on its first use; later uses reuse the stored expression.
    if (it == cache->end()) it = cache->emplace(std::string(text), expr::Expression::compile(text)).first;
    Value v = it->second.evaluate(resolver);
    // A value that is not text gives no bytes.
    return v.isText() ? v.text() : std::string();
  };
}

}  // namespace zolt::platform::console
