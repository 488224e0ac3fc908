// hidden.h - hidden entry of a password, one position per key.
//
// Positions are blank at first. For each position: Esc gives nothing; Enter
// finishes; a key from 33 to 126 is stored and an echo character is shown at
// column `col` + n (n the 1-based position) in the enhanced colour; Backspace
// or Left goes back one position and blanks it (on the first position it is
// left blank and the entry moves on); any other key (the blank too) leaves
// the position blank and moves on. After the last position one more key is
// awaited and discarded. Hot keys do not run meanwhile; the cursor is off.
#pragma once

#include <optional>
#include <string>

#include "zolt/core/platform/console/console.h"

namespace zolt::platform::forms {

struct HiddenEntry {
  int length = 10;
  char echo = '*';
};

// The typed text padded with blanks to `length`; nullopt after Esc.
std::optional<std::string> readHidden(console::Console& c, int row, int col, const HiddenEntry& entry = {});

}  // namespace zolt::platform::forms
