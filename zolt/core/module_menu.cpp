// module_menu.cpp - the one routine of the modules' menus.
#include "zolt/core/module_menu.h"

#include <string>

#include "zolt/core/modules.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/rights.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;
namespace tb = platform::tables;

MenuEnd runModuleMenu(const ModuleMenu& menu, int& choice) {
  con::Console& c = con::console();
  // The items offered, asked once as the menu opens.
  std::vector<const ModuleMenuItem*> offered;
  std::vector<con::MenuItem> items;
  for (const ModuleMenuItem& it : menu.items) {
    // Each item's rule is checked once as the menu opens, so the items offered do not change while
    // it runs.
    if (it.shown && !it.shown()) continue;
    std::string text = t852(it.text);
    // Resizing pads with blanks or cuts the text to exactly the menu's width.
    if (menu.width > 0) text.resize(menu.width, ' ');
    // The row counts only the items offered, so a hidden item leaves no gap.
    items.push_back({menu.top + int(offered.size()), menu.col, std::move(text), ""});
    offered.push_back(&it);
  }
  const con::CallSite site{std::string(menu.name), 0, ""};
  for (;;) {
    SM(menu.picture);
    if (menu.drawn) menu.drawn();
    // The answer is 1-based among the items offered; 0 means Esc.
    const int k = con::menuChoose(c, items, choice, site);
    if (k == 0) break;
    choice = k;
    // `offered` and `items` are built in step, so k − 1 indexes both.
    const ModuleMenuItem& it = *offered[std::size_t(k - 1)];
    // The guard restores the screen when this round ends, also on each continue below.
    con::ScreenGuard guard(c);
    if (it.ask && !it.ask()) continue;
    if (!it.rights.empty() && !VERIFY(it.rights)) continue;
    // A refusal returns at once and skips the closing steps, since the check closed what it had
    // opened.
    if (menu.beforeEach && !menu.beforeEach()) return MenuEnd::Refused;
    bool stay = true;
    if (it.run)
      stay = it.run();
    else
      runRoutine(it.routine);
    if (it.closeTables) (void)tb::workAreas().closeAll();
    // Only an item whose own routine returned false leaves the loop; the menu's closing then runs.
    if (!stay) break;
  }
  if (menu.closing.tables) (void)tb::workAreas().closeAll();
  if (menu.closing.firstArea) (void)tb::workAreas().select(1);
  if (menu.closing.screen) c.clear();
  return MenuEnd::Left;
}

MenuEnd runModuleMenu(const ModuleMenu& menu) {
  int choice = 1;
  return runModuleMenu(menu, choice);
}

}  // namespace zolt::core
