// module_menu.h - a module's menu (SKL_GL, FAK_GL, MAL_GL, SER_GL) as a table
// of items, run by one routine.
//
// Each round the menu draws its picture, then the items one under another,
// and waits for a choice (platform/console/menu.h: arrows, Home, End, the
// first letter, Enter; Esc leaves). A chosen item runs under a saved screen,
// restored afterwards: first its own question (the network warning of a
// reorganisation), then the rights of its key, then the menu's check before
// every item (FAK_BAZE opening the invoice tables), then its routine; a "no"
// to the question or the rights brings the menu back.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace zolt::core {

struct ModuleMenuItem {
  std::string_view text;     // UTF-8, padded to the menu's width
  std::string_view rights;   // the key VERIFY checks; empty: none
  std::string_view routine;  // run by name (modules.h) ...
  std::function<bool()> run;  // ... or this routine of the menu's own; false leaves the menu
  std::function<bool()> ask;  // asked before the rights; false: back to the menu
  std::function<bool()> shown;  // the company rule under which the item is offered; empty: always
  bool closeTables = false;     // every table closed after the routine
};

// What a menu closes when it is left by Esc or by an item.
struct MenuClosing {
  bool tables = true;      // every work area closed
  bool firstArea = false;  // work area 1 selected afterwards
  bool screen = false;     // the screen cleared
};

struct ModuleMenu {
  std::string_view name;     // the routine's name: the call site its keys are read under
  std::string_view picture;  // the screen image drawn before every choice
  int top = 0;               // the first item's row; the items offered fill the rows below it
  int col = 0;
  std::size_t width = 0;  // every item padded to it (0: as written)
  std::vector<ModuleMenuItem> items;
  std::function<void()> drawn;  // drawn over the picture every round (a warehouse's name ...)
  // Before every item's routine, after its rights; false leaves the menu at
  // once, the check having closed what it opened and said why (FAK_BAZE).
  std::function<bool()> beforeEach;
  MenuClosing closing;
};

// A routine of the menu's own after which the menu stays: .run = stays<SKL_MSPK>.
template <void (*Routine)()>
bool stays() {
  Routine();
  return true;
}

enum class MenuEnd {
  Left,     // by Esc or by an item; the closing done
  Refused,  // the check before the items refused; nothing closed
};

// Runs the menu from item `choice` (1-based among the items offered) and
// leaves the last one chosen there, for a menu that remembers it between calls.
MenuEnd runModuleMenu(const ModuleMenu& menu, int& choice);
MenuEnd runModuleMenu(const ModuleMenu& menu);

}  // namespace zolt::core
