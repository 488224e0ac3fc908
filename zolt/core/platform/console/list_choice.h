// list_choice.h - a scrolling list of items in a window, one to be chosen.
//
// The items come from an array or from a callback source. The current item is
// shown in the enhanced colour, items that cannot be chosen in the unselected
// colour. Up, Down, PgUp, PgDn, Home, End, Ctrl+PgUp and Ctrl+PgDn move; a
// letter moves to the next item that begins with it. Without a handler Enter
// chooses and Esc gives 0. With a handler, every other key (Enter and Esc
// included) goes to it; it may move the current item and returns Leave (the
// result is the current item, or 0 after Esc), Continue, or Redraw (the
// source is read again, for a list that changed).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zolt/core/platform/console/console.h"

namespace zolt::platform::console {

struct ListSource {
  std::function<int()> count;
  std::function<std::string(int index)> item;  // 1-based, CP852
  std::function<bool(int index)> selectable;   // empty: all are
};

enum class ListAction : int { Leave = 0, Continue = 1, Redraw = 2 };

struct ListEvent {
  int key = 0;
  int current = 0;  // 1-based; the handler may change it
  int row = 0;      // screen row of the current item
};
using ListHandler = std::function<ListAction(ListEvent&)>;

struct ListResult {
  int chosen = 0;   // the item chosen, 0 for none
  int current = 0;  // the current item when the list ended
  int key = 0;      // the key that ended it
};

ListResult listChoice(Console& c, int top, int left, int bottom, int right, const ListSource& source,
                      int initial = 1, const ListHandler& handler = {}, const CallSite& site = {});
ListResult listChoice(Console& c, int top, int left, int bottom, int right, const std::vector<std::string>& items,
                      int initial = 1, const ListHandler& handler = {}, const CallSite& site = {});

}  // namespace zolt::platform::console
