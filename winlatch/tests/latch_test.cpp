// latch_test.cpp - the command line, texts and property changes of winlatch
// on a window system kept in memory.
#include "winlatch/latch.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace winlatch {
namespace {

// An in-memory window system: windows are keyed by id, `stacking` lists them bottom to top, and
// `connected_` decides what `connected()` reports. Calls that take an unknown id create an empty
// entry through `std::map::operator[]`.
class FakeWindows : public WindowSystem {
 public:
  struct Window {
    std::string title;
    std::map<std::string, Property> properties;
  };
  bool connected() const override { return connected_; }
  std::string whyNot() const override { return "no display: DISPLAY is not set"; }
  // Walks the stacking list from its end, so the most recently added window with exactly this
  // title wins. Case, spaces and prefixes all have to match.
  std::optional<WindowId> findWindow(const std::string& title) override {
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
      if (windows[*it].title == title) return *it;
    return std::nullopt;
  }
  std::optional<Property> property(WindowId w, const std::string& name) override {
    auto& p = windows[w].properties;
    if (auto it = p.find(name); it != p.end()) return it->second;
    return std::nullopt;
  }
  // Always succeeds, so these tests never exercise the "window is gone" result.
  bool setProperty(WindowId w, const std::string& name, const Property& value) override {
    windows[w].properties[name] = value;
    return true;
  }
  bool removeProperty(WindowId w, const std::string& name) override {
    windows[w].properties.erase(name);
    return true;
  }
  std::uint32_t atom(const std::string& name) override {
    // `emplace` inserts only a new name, so a repeated name keeps its number. New names are
    // numbered from 100 by insertion count: the first atom gets 100, the second 101.
    auto [it, added] = atoms.emplace(name, static_cast<std::uint32_t>(atoms.size() + 100));
    return it->second;
  }
  // Reverse lookup by linear search. A number that `atom()` never handed out gives an empty
  // string.
  std::string atomName(std::uint32_t a) override {
    for (auto& [name, number] : atoms)
      if (number == a) return name;
    return "";
  }

  // Ids count up from 0x400001 by position, so the first window is 0x400001 and the second
  // 0x400002. Each new window goes on top of the stacking order.
  WindowId add(const std::string& title) {
    WindowId id = 0x400001 + stacking.size();
    windows[id].title = title;
    stacking.push_back(id);
    return id;
  }

  bool connected_ = true;
  std::map<WindowId, Window> windows;
  std::vector<WindowId> stacking;  // bottom to top
  std::map<std::string, std::uint32_t> atoms;
};

struct Outcome {
  std::string out, err;
  int code;
};

// Puts "winlatch" first because `run` expects argv as main receives it. The `c_str()` pointers
// stay valid because `args` lives until the call returns.
Outcome Invoke(FakeWindows& ws, std::vector<std::string> args) {
  std::vector<const char*> argv{"winlatch"};
  for (auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int code = run(static_cast<int>(argv.size()), argv.data(), ws, out, err);
  return {out.str(), err.str(), code};
}

// Compared byte for byte with what `run` writes to `out`.
const std::string kUsage =
    "Usage: winlatch TITLE_OF_WINDOW OPERATION\n"
    "       OPERATION 0 = DISABLE\n"
    "       OPERATION 1 = ENABLE\n"
    "Example: winlatch Notepad 0\n"
    "Example: winlatch 'My Window' 1\n";

// Returns the functions word, the second Motif item. The caller must know the hints property
// exists, and `at()` throws on a shorter list.
std::uint32_t MotifFunctions(FakeWindows& ws, WindowId w) { return ws.property(w, kMotifHints)->items.at(1); }

// Reads Close the way Motif hints mean it. Without hints, or without the functions flag,
// everything is allowed. With the all bit set, the listed bits are exclusions. Example: functions
// 33 (all|close) gives false, and functions 2|4|32 gives true. Allowed actions are not consulted.
bool CloseAllowed(FakeWindows& ws, WindowId w) {
  auto hints = ws.property(w, kMotifHints);
  if (!hints || !(hints->items[0] & kMwmHintsFunctions)) return true;
  bool all = hints->items[1] & kMwmFuncAll, listed = hints->items[1] & kMwmFuncClose;
  return all ? !listed : listed;
}

// Only an exact "0" latches: "00" and "da" still print "Found" but leave Close allowed. Without a
// display the text is still "not found" with exit code 0, and the reason goes to `err` with the
// "winlatch: " prefix. A trailing space in the title is echoed into the message.
TEST(WinlatchCommandLine, TextsAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    bool display;
    std::string out;
    int code;
    bool closeAllowedAfter;
  } cases[] = {
      {{}, true, kUsage, 1, true},
      {{"Blagajna 1"}, true, kUsage, 1, true},
      {{"Blagajna 1", "0"}, true, "Found Blagajna 1", 0, false},
      {{"Blagajna 1", "00"}, true, "Found Blagajna 1", 0, true},
      {{"Blagajna 1", "1"}, true, "Found Blagajna 1", 0, true},
      {{"Blagajna 1", "da"}, true, "Found Blagajna 1", 0, true},
      {{"blagajna 1", "0"}, true, "Window blagajna 1 not found", 0, true},
      {{"Blagajna 1 ", "0"}, true, "Window Blagajna 1  not found", 0, true},
      {{"Blagajna", "0"}, true, "Window Blagajna not found", 0, true},
      {{"Fakture", "0"}, true, "Window Fakture not found", 0, true},
      {{"Blagajna 1", "0"}, false, "Window Blagajna 1 not found", 0, true},
  };
  for (const auto& c : cases) {
    // A fresh fake for each case, holding one window titled "Blagajna 1", so no case sees another
    // case's changes.
    FakeWindows ws;
    ws.connected_ = c.display;
    WindowId w = ws.add("Blagajna 1");
    auto got = Invoke(ws, c.args);
    std::string label = c.args.empty() ? "(none)" : c.args[0] + "|" + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(got.out, c.out) << label;
    EXPECT_EQ(got.code, c.code) << label;
    EXPECT_EQ(CloseAllowed(ws, w), c.closeAllowedAfter) << label;
    if (!c.display) {
      EXPECT_EQ(got.err, "winlatch: no display: DISPLAY is not set\n");
    } else {
      EXPECT_EQ(got.err, "") << label;
    }
  }
}

// `upper` is added last and so lies on top. An empty property map on `lower` shows nothing was
// saved or written to it.
TEST(WinlatchCommandLine, TheTopmostOfTwoSameTitledWindowsIsChanged) {
  FakeWindows ws;
  WindowId lower = ws.add("Dvojnik");
  WindowId upper = ws.add("Dvojnik");
  Invoke(ws, {"Dvojnik", "0"});
  EXPECT_FALSE(CloseAllowed(ws, upper));
  EXPECT_TRUE(CloseAllowed(ws, lower));
  EXPECT_TRUE(ws.windows[lower].properties.empty());
}

TEST(WinlatchProperties, DisableAndEnableKeepEverythingElse) {
  FakeWindows ws;
  // On this fresh fake these are numbered 100, 101 and 102.
  std::uint32_t move = ws.atom("_NET_WM_ACTION_MOVE"), close = ws.atom(kActionClose),
                resize = ws.atom("_NET_WM_ACTION_RESIZE");
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint32_t>> motif;  // words as the window has them
    std::optional<std::vector<std::uint32_t>> actions;
    std::vector<std::uint32_t> motifLatched;
    std::optional<std::vector<std::uint32_t>> actionsLatched;
  } cases[] = {
      {"no hints at all", std::nullopt, std::nullopt, {1, 33, 0, 0, 0}, std::nullopt},
      {"decorations only", std::vector<std::uint32_t>{2, 0, 6, 0, 0}, std::nullopt, {3, 33, 6, 0, 0}, std::nullopt},
      {"explicit functions", std::vector<std::uint32_t>{3, 2 | 4 | 32, 6, 0, 0}, std::nullopt, {3, 6, 6, 0, 0},
       std::nullopt},
      {"all functions but resize", std::vector<std::uint32_t>{1, 1 | 2, 0, 0, 0}, std::nullopt, {1, 35, 0, 0, 0},
       std::nullopt},
      {"allowed actions", std::nullopt, std::vector<std::uint32_t>{move, close, resize}, {1, 33, 0, 0, 0},
       std::vector<std::uint32_t>{move, resize}},
  };
  for (const auto& c : cases) {
    WindowId w = ws.add(c.what);
    // The Motif property's type is its own name.
    if (c.motif) ws.setProperty(w, kMotifHints, {.type = kMotifHints, .format = 32, .items = *c.motif});
    if (c.actions) ws.setProperty(w, kAllowedActions, {.type = "ATOM", .format = 32, .items = *c.actions});
    // A copy of the whole map, so equality after enabling also proves the saved copy was removed
    // and nothing was added.
    auto before = ws.windows[w].properties;

    disableClose(ws, w);
    EXPECT_EQ(ws.property(w, kMotifHints)->items, c.motifLatched) << c.what;
    if (c.actionsLatched) {
      EXPECT_EQ(ws.property(w, kAllowedActions)->items, *c.actionsLatched) << c.what;
    }
    EXPECT_FALSE(CloseAllowed(ws, w)) << c.what;
    // If this second call overwrote the saved copy with latched values, enabling would restore the
    // latched state and the comparison below would fail.
    disableClose(ws, w);  // a second "0" keeps the first saved copy
    enableClose(ws, w);
    EXPECT_EQ(ws.windows[w].properties, before) << c.what << ": the originals come back exactly";
  }
}

// With nothing saved, enabling adds no property to a bare window. With hints in explicit mode, 2|4
// gains 32. The allowed actions gain Close at their end. No saved copy is written.
TEST(WinlatchProperties, EnablingANeverLatchedWindowAllowsCloseWithoutAddingProperties) {
  FakeWindows ws;
  std::uint32_t move = ws.atom("_NET_WM_ACTION_MOVE"), close = ws.atom(kActionClose);
  WindowId bare = ws.add("Bez svojstava");
  enableClose(ws, bare);
  EXPECT_TRUE(ws.windows[bare].properties.empty());

  WindowId listed = ws.add("Zatvaranje skinuto");
  ws.setProperty(listed, kMotifHints, {.type = kMotifHints, .format = 32, .items = {1, 2 | 4, 0, 0, 0}});
  ws.setProperty(listed, kAllowedActions, {.type = "ATOM", .format = 32, .items = {move}});
  enableClose(ws, listed);
  EXPECT_EQ(MotifFunctions(ws, listed), 2u | 4u | 32u);
  EXPECT_EQ(ws.property(listed, kAllowedActions)->items, (std::vector<std::uint32_t>{move, close}));
  EXPECT_FALSE(ws.property(listed, kSavedCopy));
}

}  // namespace
}  // namespace winlatch
