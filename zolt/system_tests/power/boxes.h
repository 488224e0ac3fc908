// boxes.h - a run refused by a full disk waits in a message box for a key:
// the next boxes answered with Esc, each one's screen kept for the failure
// message.
#pragma once
#include <string>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/test_kit.h"

namespace zolt::power {

inline void escapeBoxes(platform::console::TestKit& kit, std::string& boxes, int count) {
  for (int i = 0; i < count; ++i) {
    kit.check("box", [&boxes](const platform::console::Screen& s) {
      boxes += s.dump();
      return std::string();
    });
    kit.key(platform::console::keys::kEsc);
  }
}

}  // namespace zolt::power
