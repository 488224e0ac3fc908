// Printer control strings evaluated by the expression evaluator.
#include "zolt/core/platform/console/print_control.h"

#include <gtest/gtest.h>

namespace zolt::platform::console {
namespace {

TEST(PrintControl, SettingsStringsGiveTheirBytes) {
  ControlEvaluator eval = expressionControlEvaluator();
  struct Row { const char* text; std::string bytes; };
  const Row rows[] = {
      {"CHR(18)", "\x12"},
      {"CHR(15)", "\x0F"},
      {"CHR(27)+'E'", "\x1b" "E"},
      {"CHR(27)+'F'", "\x1b" "F"},
      {"CHR(27)+'E'", "\x1b" "E"},  // compiled once, evaluated again
      {"", ""},
      {"CHR(27)+", ""},  // does not compile: no bytes, no crash
      {"12", ""},        // not text
  };
  for (const Row& r : rows) EXPECT_EQ(eval(r.text), r.bytes) << r.text;
}

}  // namespace
}  // namespace zolt::platform::console
