// menu.h - light-bar menus (items at fixed positions) and yes/no prompts.
//
// A menu shows its items in the standard colour and the current one in the
// enhanced colour, with the current item's message on the message row
// (ConsoleSettings). Up and Left go to the previous item, Down and Right to
// the next (from the last to the first only while wrap is on), Home and End
// to the first and last; Enter, PgUp and PgDn choose the current item; a
// letter chooses the next item that begins with it; Esc gives 0. Keys bound
// in the hot-key table run their handler while the menu waits.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/console/console.h"

namespace zolt::platform::console {

struct MenuItem {
  int row = 0;
  int col = 0;
  std::string text;     // CP852
  std::string message;  // CP852, "" for none
};

// Items one under another from (top, col), each padded to `width` (0: as is).
std::vector<MenuItem> columnMenu(int top, int col, std::initializer_list<std::string_view> texts, int width = 0);
// Items on one row at the given columns.
std::vector<MenuItem> rowMenu(int row, std::initializer_list<std::pair<int, std::string_view>> items);

// Runs the menu from item `initial` (1-based; out of range: the first) and
// returns the chosen item's number, 0 on Esc or when there are no items.
int menuChoose(Console& c, const std::vector<MenuItem>& items, int initial = 1, const CallSite& site = {});
// Tells `watch` the number of items of every menu before its first key (the
// walk over the programs' screens); an empty watch ends it.
void setMenuWatch(std::function<void(int items)> watch);

// A question answered yes or no on a light bar: the two answers ("Da" and
// "Ne", or as the screen spells them) on one row, the proposed one
// highlighted. The arrows go by where the answers stand: Left (and Up, Home)
// highlights the yes answer, Right (and Down, End) the no answer, and never
// round to the other side. Enter, PgUp and PgDn take the highlighted answer;
// a key of the first letter ("D", "N", either case) takes its answer at once.
// Esc (when menus may be left with it) or a form's end give nullopt. Every
// yes/no question of the programs is asked through this one routine.
struct YesNoQuestion {
  int row = 22;
  int yesCol = 50, noCol = 55;
  bool yesProposed = true;
  std::string_view yes = "Da", no = "Ne";  // CP852
};
std::optional<bool> askYesNo(Console& c, const YesNoQuestion& q, const CallSite& site = {});

}  // namespace zolt::platform::console
