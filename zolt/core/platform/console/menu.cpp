// menu.cpp - light-bar menus and yes/no prompts.
#include "zolt/core/platform/console/menu.h"

#include <algorithm>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

// Returns the first non-blank byte, upper-cased in code page 852; an empty or all-blank text gives
// 0, which no accepted key (above 32) can match.
std::uint8_t firstLetter(std::string_view text) {
  for (char c : text)
    if (c != ' ') return cp::upper852(static_cast<std::uint8_t>(c));
  return 0;
}

// Clears the message area (as wide as the longest message) and shows the item's message.
void showMessage(Console& c, const std::vector<MenuItem>& items, const MenuItem& item) {
  const ConsoleSettings& s = c.settings();
  // Nothing is shown when the message row is off screen or when no item has a message.
  if (s.messageRow < 0 || s.messageRow >= kScreenRows) return;
  int widest = 0;
  for (const MenuItem& i : items) widest = std::max(widest, static_cast<int>(i.message.size()));
  if (widest == 0) return;
  widest = std::min(widest, kScreenCols);
  auto startOf = [&](int width) { return s.messageCentre ? (kScreenCols - width) / 2 : 0; };
  // The whole widest area is blanked so that a shorter message leaves no tail of the one before;
  // with centring and a widest message of 30, the area spans columns 25 to 54.
  c.screen().fill(s.messageRow, startOf(widest), s.messageRow, startOf(widest) + widest - 1, ' ', c.standardAttr());
  // Written whole: a message wider than the row is clipped by the screen,
  // which records it as cut.
  const int width = std::min(static_cast<int>(item.message.size()), kScreenCols);
  // Each message is centred on its own width, inside the blanked area.
  c.put(s.messageRow, startOf(width), item.message, c.standardAttr());
}

}  // namespace

std::vector<MenuItem> columnMenu(int top, int col, std::initializer_list<std::string_view> texts, int width) {
  std::vector<MenuItem> items;
  int row = top;
  for (std::string_view t : texts) {
    std::string text(t);
    // Shorter texts are padded with blanks to `width` so the bar covers the whole item; longer
    // texts stay as they are.
    if (width > 0 && static_cast<int>(text.size()) < width) text.resize(static_cast<std::size_t>(width), ' ');
    // Each text goes one row lower in the same column, with no message.
    items.push_back({row++, col, std::move(text), {}});
  }
  return items;
}

std::vector<MenuItem> rowMenu(int row, std::initializer_list<std::pair<int, std::string_view>> list) {
  std::vector<MenuItem> items;
  for (const auto& [col, text] : list) items.push_back({row, col, std::string(text), {}});
  return items;
}

namespace {
// Shared by every menu in the process and set only through setMenuWatch.
std::function<void(int)> g_menuWatch;
}

void setMenuWatch(std::function<void(int items)> watch) { g_menuWatch = std::move(watch); }

int menuChoose(Console& c, const std::vector<MenuItem>& items, int initial, const CallSite& site) {
  const int n = static_cast<int>(items.size());
  // The watch hears the count before any key is read, even for an empty menu.
  if (g_menuWatch) g_menuWatch(n);
  if (n == 0) return 0;
  // cur is 0-based here; every returned number adds 1.
  int cur = initial >= 1 && initial <= n ? initial - 1 : 0;
  auto draw = [&](int i, Attr a) { c.put(items[i].row, items[i].col, items[i].text, a); };
  {
    ScreenBatch batch(c.screen());
    // All items are drawn once in the standard colour; later passes redraw only the item that
    // loses or gains the bar.
    for (int i = 0; i < n; ++i) draw(i, c.standardAttr());
  }
  for (;;) {
    {
      ScreenBatch batch(c.screen());
      draw(cur, c.enhancedAttr());
      showMessage(c, items, items[cur]);
      c.screen().setCursor(items[cur].row, items[cur].col);
    }
    Keyboard::Result r = c.keyboard().read(std::nullopt, site);
    if (r.endForm) return 0;
    int next = cur;
    switch (r.key) {
      case keys::kUp:
      // At the first item, Up stays put unless wrap is on, in which case it goes to the last item.
      case keys::kLeft: next = cur > 0 ? cur - 1 : (c.settings().wrap ? n - 1 : cur); break;
      case keys::kDown:
      case keys::kRight: next = cur < n - 1 ? cur + 1 : (c.settings().wrap ? 0 : cur); break;
      case keys::kHome: next = 0; break;
      case keys::kEnd: next = n - 1; break;
      case keys::kEnter:
      case keys::kPgUp:
      // Enter, PgUp and PgDn all choose, returning the 1-based number.
      case keys::kPgDn: return cur + 1;
      case keys::kEsc:
        // With escape off, Esc is ignored and the menu keeps waiting.
        if (c.settings().escape) return 0;
        break;
      default:
        if (r.key > 32 && r.key < 256) {
          std::uint8_t want = cp::upper852(static_cast<std::uint8_t>(r.key));
          // The search starts after the current item, wraps, and tries the current item last: with
          // 4 items and cur 1 it tries 2, 3, 0, 1. A match is chosen at once, after the bar has
          // been moved to it.
          for (int step = 1; step <= n; ++step) {
            int i = (cur + step) % n;
            if (firstLetter(items[i].text) == want) {
              draw(cur, c.standardAttr());
              draw(i, c.enhancedAttr());
              return i + 1;
            }
          }
        }
        break;
    }
    if (next != cur) {
      // The old item is drawn back in the standard colour; the new one gets the bar at the top of
      // the loop.
      draw(cur, c.standardAttr());
      cur = next;
    }
  }
}

std::optional<bool> askYesNo(Console& c, const YesNoQuestion& q, const CallSite& site) {
  const MenuItem answers[2] = {{q.row, q.yesCol, std::string(q.yes), {}}, {q.row, q.noCol, std::string(q.no), {}}};
  // Index 0 is yes and index 1 is no.
  int cur = q.yesProposed ? 0 : 1;
  const auto draw = [&](int i, Attr a) { c.put(answers[i].row, answers[i].col, answers[i].text, a); };
  {
    ScreenBatch batch(c.screen());
    // Only the other answer is drawn here; the current one is drawn highlighted at the top of the
    // loop.
    draw(1 - cur, c.standardAttr());
  }
  for (;;) {
    {
      ScreenBatch batch(c.screen());
      draw(cur, c.enhancedAttr());
      c.screen().setCursor(answers[cur].row, answers[cur].col);
    }
    const Keyboard::Result r = c.keyboard().read(std::nullopt, site);
    // The end of a form gives no answer.
    if (r.endForm) return std::nullopt;
    int next = cur;
    switch (r.key) {
      case keys::kLeft:
      case keys::kUp:
      // These keys set the answer directly, so pressing one while already on its answer changes
      // nothing, and nothing wraps.
      case keys::kHome: next = 0; break;
      case keys::kRight:
      case keys::kDown:
      case keys::kEnd: next = 1; break;
      case keys::kEnter:
      case keys::kPgUp:
      // The result is true when yes is highlighted.
      case keys::kPgDn: return cur == 0;
      case keys::kEsc:
        if (c.settings().escape) return std::nullopt;
        break;
      default:
        if (r.key > 32 && r.key < 256) {
          const std::uint8_t want = cp::upper852(static_cast<std::uint8_t>(r.key));
          // Yes is tried first, so when both answers begin with the same letter, that key always
          // gives yes.
          for (int i : {0, 1})
            if (firstLetter(answers[i].text) == want) {
              draw(cur, c.standardAttr());
              draw(i, c.enhancedAttr());
              return i == 0;
            }
        }
        break;
    }
    if (next != cur) {
      draw(cur, c.standardAttr());
      cur = next;
    }
  }
}

}  // namespace zolt::platform::console
