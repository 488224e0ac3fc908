// list_choice.cpp - the scrolling list.
#include "zolt/core/platform/console/list_choice.h"

#include <algorithm>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

// Shows a window of rows over a 1-based list and keeps first_, the item on the top row; listChoice
// calls follow and then draw on every pass of its loop.
class ListView {
 public:
  ListView(Console& c, int top, int left, int bottom, int right, const ListSource& src)
      : c_(c), top_(top), left_(left), height_(bottom - top + 1), width_(right - left + 1), src_(src) {
    reload();
  }

  // The count is read here and again only on reload, so a handler that changes the source must
  // return Redraw; a missing count callback or a negative count gives an empty list.
  void reload() { count_ = src_.count ? std::max(0, src_.count()) : 0; }
  int count() const { return count_; }
  // With no selectable callback, every item can be chosen.
  bool selectable(int i) const { return !src_.selectable || src_.selectable(i); }

  // Keeps `cur` visible, scrolling as little as possible.
  void follow(int cur) {
    if (cur < first_) first_ = cur;
    if (cur >= first_ + height_) first_ = cur - height_ + 1;
    // Example: height 10, first_ 1 and cur 15 give first_ 6. The clamp then keeps the last page
    // full, so with 12 items first_ stops at 3. It never goes below 1, even for cur 0 on an empty
    // list.
    first_ = std::max(1, std::min(first_, std::max(1, count_ - height_ + 1)));
  }

  void draw(int cur) {
    ScreenBatch batch(c_.screen());
    for (int r = 0; r < height_; ++r) {
      int i = first_ + r;
      // Rows past the end show blanks, and resize pads or cuts each text to exactly the window
      // width.
      std::string text = i <= count_ ? src_.item(i) : std::string();
      text.resize(static_cast<std::size_t>(width_), ' ');
      // The current item is always enhanced, even when it cannot be chosen.
      Attr a = i == cur ? c_.enhancedAttr()
               : i <= count_ && !selectable(i) ? c_.colours().slot(ColourSlot::Unselected)
                                               : c_.standardAttr();
      c_.put(top_ + r, left_, text, a);
    }
    c_.screen().setCursor(rowOf(cur), left_);
  }

  // With cur 0 (an empty list) this gives the top row.
  int rowOf(int cur) const { return top_ + std::max(0, cur - first_); }
  int height() const { return height_; }
  std::string item(int i) const { return src_.item(i); }

 private:
  Console& c_;
  int top_, left_, height_, width_;
  const ListSource& src_;
  int count_ = 0;
  int first_ = 1;
};

// The nearest selectable item from `from` in direction `step`; `from` itself
// when none is found.
int nearestSelectable(const ListView& v, int from, int step, int fallback) {
  // Walks from `from` by `step` while inside 1..count, and returns `fallback` when it leaves the
  // list without finding a selectable item.
  for (int i = from; i >= 1 && i <= v.count(); i += step)
    if (v.selectable(i)) return i;
  return fallback;
}

std::uint8_t firstLetter(const std::string& s) {
  // Leading blanks are skipped and the letter is compared upper-cased in code page 852; an
  // all-blank text gives 0.
  for (char c : s)
    if (c != ' ') return cp::upper852(static_cast<std::uint8_t>(c));
  return 0;
}

}  // namespace

ListResult listChoice(Console& c, int top, int left, int bottom, int right, const ListSource& source, int initial,
                      const ListHandler& handler, const CallSite& site) {
  // A reversed rectangle, or a source without an item callback, returns an all-zero result without
  // drawing.
  if (top > bottom || left > right || !source.item) return {};
  ListView view(c, top, left, bottom, right, source);
  // With a handler an empty list still runs, so the handler can fill the source and return Redraw.
  if (view.count() == 0 && !handler) return {};
  int cur = std::clamp(initial, 1, std::max(1, view.count()));
  // The start moves forward to a selectable item, else backward to one, else stays on the clamped
  // initial item.
  cur = nearestSelectable(view, cur, 1, nearestSelectable(view, cur, -1, cur));
  for (;;) {
    // Clamped again on every pass because a handler may set any current item or shrink the list;
    // an empty list gives 0.
    cur = view.count() > 0 ? std::clamp(cur, 1, view.count()) : 0;
    view.follow(cur);
    view.draw(cur);
    Keyboard::Result r = c.keyboard().read(std::nullopt, site);
    if (r.endForm) return {0, cur, r.key};
    const int page = view.height();
    int target = 0, step = 1;
    bool movement = true;
    switch (r.key) {
      case keys::kUp: target = cur - 1, step = -1; break;
      case keys::kDown: target = cur + 1; break;
      // Example: cur 30 in a 10-row window aims at 20, then searches upward for a selectable item.
      case keys::kPgUp: target = std::max(1, cur - page), step = -1; break;
      case keys::kPgDn: target = std::min(view.count(), cur + page); break;
      case keys::kHome:
      case keys::kCtrlPgUp: target = 1; break;
      case keys::kEnd:
      case keys::kCtrlPgDn: target = view.count(), step = -1; break;
      default: movement = false; break;
    }
    if (movement) {
      // A target outside the list (Up on the first item, Down on the last) leaves cur as it is, as
      // does a search that finds nothing selectable.
      if (target >= 1 && target <= view.count()) cur = nearestSelectable(view, target, step, cur);
      continue;
    }
    if (!handler) {
      if (r.key == keys::kEnter && view.count() > 0) return {cur, cur, r.key};
      if (r.key == keys::kEsc) return {0, cur, r.key};
    }
    // The search starts after the current item, wraps, and tries the current item last: with 5
    // items and cur 3 it tries 4, 5, 1, 2, 3.
    if (r.key > 32 && r.key < 256 && view.count() > 0) {
      std::uint8_t want = cp::upper852(static_cast<std::uint8_t>(r.key));
      bool moved = false;
      for (int s = 1; s <= view.count() && !moved; ++s) {
        int i = (cur - 1 + s) % view.count() + 1;
        if (view.selectable(i) && firstLetter(view.item(i)) == want) cur = i, moved = true;
      }
      // With a handler, a letter that matches no item falls through to the handler.
      if (moved || !handler) continue;
    }
    // Without a handler, any other key is ignored.
    if (!handler) continue;
    ListEvent ev{r.key, cur, view.rowOf(cur)};
    ListAction action = handler(ev);
    // The handler's change to current is taken back before its action is acted on.
    cur = ev.current;
    // Leave after Esc chooses nothing but still reports the current item.
    if (action == ListAction::Leave) return {r.key == keys::kEsc ? 0 : cur, cur, r.key};
    if (action == ListAction::Redraw) view.reload();
  }
}

ListResult listChoice(Console& c, int top, int left, int bottom, int right, const std::vector<std::string>& items,
                      int initial, const ListHandler& handler, const CallSite& site) {
  // The lambdas hold references to `items` and are used only within this call; index 1 reads
  // items[0].
  ListSource src{[&] { return static_cast<int>(items.size()); },
                 [&](int i) { return items[static_cast<std::size_t>(i - 1)]; },
                 {}};
  return listChoice(c, top, left, bottom, right, src, initial, handler, site);
}

}  // namespace zolt::platform::console
