// latch.h - greying out and restoring the Close action of a desktop window.
//
// The tool is written against a small window-system interface so that its
// command line, texts and exit codes can be tried without a display; the X11
// form of the interface is x11_windows.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace winlatch {

using WindowId = std::uint64_t;

// One window property as the server keeps it: its type (an atom name), its
// format (8, 16 or 32) and its items, each item widened to 32 bits.
struct Property {
  std::string type;
  int format = 32;
  std::vector<std::uint32_t> items;
  bool operator==(const Property&) const = default;
};

// The property names the tool reads and writes.
inline constexpr const char* kMotifHints = "_MOTIF_WM_HINTS";
inline constexpr const char* kAllowedActions = "_NET_WM_ALLOWED_ACTIONS";
inline constexpr const char* kActionClose = "_NET_WM_ACTION_CLOSE";
// Where the tool keeps a window's original two properties while it is latched.
inline constexpr const char* kSavedCopy = "_ZOLT_WINLATCH_SAVED";

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // False when there is no display to talk to; `whyNot()` then says why.
  virtual bool connected() const = 0;
  virtual std::string whyNot() const = 0;
  // The topmost client window whose title equals `title` exactly.
  virtual std::optional<WindowId> findWindow(const std::string& title) = 0;
  virtual std::optional<Property> property(WindowId w, const std::string& name) = 0;
  // Both return false when the window is gone; they never end the program.
  virtual bool setProperty(WindowId w, const std::string& name, const Property& value) = 0;
  virtual bool removeProperty(WindowId w, const std::string& name) = 0;
  // Atoms appear in allowed-action lists and the saved copy as numbers.
  virtual std::uint32_t atom(const std::string& name) = 0;
  virtual std::string atomName(std::uint32_t atom) = 0;
};

// Motif hint words: flags, functions, decorations, input mode, status.
inline constexpr std::uint32_t kMwmHintsFunctions = 1;
inline constexpr std::uint32_t kMwmFuncAll = 1;
inline constexpr std::uint32_t kMwmFuncClose = 32;

// Greys out Close: the Motif functions lose close, the allowed actions lose
// the close action. The originals are saved on the window first, once.
void disableClose(WindowSystem& ws, WindowId w);
// Gives Close back: the saved originals byte for byte, or, on a window never
// latched, close allowed in whichever of the two properties it has.
void enableClose(WindowSystem& ws, WindowId w);

// The whole tool: arguments as main gets them (argv[0] included); texts to
// `out` exactly as the command line promises, a reason to `err`.
int run(int argc, const char* const* argv, WindowSystem& ws, std::ostream& out, std::ostream& err);

}  // namespace winlatch
