// alert.h - the alert box: a framed message with buttons, centred on the screen.
//
// The text is split into lines at ";", a line wider than the box at blanks. Left, Right, Tab and Shift+Tab move
// between the buttons, Enter chooses, a button's first letter chooses it,
// Esc gives 0. The screen under the box and the cursor come back afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/console/console.h"

namespace zolt::platform::console {

inline constexpr std::string_view kAlertColour = "W+/R,W+/B";

// `text` in rows of at most `width` columns, broken at blanks (a word wider
// than `width` is cut); one row when it fits.
std::vector<std::string> wrapLine(std::string_view text, int width);

// Returns the chosen button's number (1-based), 0 on Esc. Without buttons
// one "Ok" button is shown. Texts are CP852.
int alertBox(Console& c, std::string_view text, const std::vector<std::string>& buttons = {},
             std::string_view colour = kAlertColour, const CallSite& site = {});

}  // namespace zolt::platform::console
