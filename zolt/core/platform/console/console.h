// console.h - the console of a text-mode program: screen, keyboard, colours,
// tones and the routing of output to the screen or the print file.
//
// One Console serves a process; routines reach it through console(). A
// program installs one over a backend (the terminal, or the headless test
// backend) with ConsoleScope. Output:
//   say        positioned output ("@ row, col SAY"): to the screen in the
//              standard colour, or to the print file when positioned output
//              is sent to the printer;
//   lineOut    line output ("?"): to the screen while screen output is on and
//              to the print file while line output to the printer is on;
//   out        the same without starting a new line ("??").
// The screen is shown on the backend before every wait for a key, and
// during long work at most every 50 ms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zolt/core/platform/console/clock.h"
#include "zolt/core/platform/console/colour.h"
#include "zolt/core/platform/console/keyboard.h"
#include "zolt/core/platform/console/print_file.h"
#include "zolt/core/platform/console/screen.h"
#include "zolt/core/platform/console/tone.h"

namespace zolt::platform::console {

// What shows the screen and delivers keys.
class Backend : public KeySource {
 public:
  // Brings the display up to date with the screen (only what changed).
  virtual void present(const Screen& screen) = 0;
  // Hands the terminal to a child program (an editor, a viewer) and takes it
  // back; the next present draws everything. Nothing to do without a terminal.
  virtual void suspend() {}
  virtual void resume() {}
};

// Process-wide switches of the wait states.
struct ConsoleSettings {
  bool wrap = false;          // menus wrap from the last item to the first and back
  int messageRow = -1;        // row of menu item messages; -1: none
  bool messageCentre = false; // messages centred on that row
  bool statusLine = true;     // the platform's status line (insert mode) on row 0
  bool confirm = false;       // leaving an entry field needs Enter
  bool escape = true;         // Esc ends forms and menus
};

// Output switches and the print file.
struct OutputRouting {
  bool screenOut = true;         // line output to the screen
  bool positionedToPrinter = false;  // positioned output goes to the print file
  bool lineToPrinter = false;    // line output also to the print file
};

class Console final : private ScreenObserver {
 public:
  Console(Backend& backend, const Clock& clock, ToneSink& tones);
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen& screen() { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  HotKeys& hotKeys() { return keyboard_.hotKeys(); }
  ConsoleSettings& settings() { return settings_; }
  const Clock& clock() const { return *clock_; }

  // Colours. setColour returns the colour string that was in force.
  const ColourSet& colours() const { return colours_; }
  std::string setColour(std::string_view colourText);
  Attr standardAttr() const { return colours_.standard(); }
  Attr enhancedAttr() const { return colours_.enhanced(); }

  // Positioned output (routed), in the standard colour or a given colour string.
  void say(int row, int col, std::string_view text);
  void say(int row, int col, std::string_view text, std::string_view colour);
  // Positioned output on the screen in one attribute, whatever the routing.
  void put(int row, int col, std::string_view text, Attr attr) { screen_.write(row, col, text, attr); }
  // Clears the screen (or a rectangle) in the standard colour.
  void clear();
  void clear(int top, int left, int bottom, int right);
  // Frame in the standard colour (or `colour`); frame strings in screen.h.
  void box(int top, int left, int bottom, int right, std::string_view frame,
           std::string_view colour = {});

  // Line output.
  void lineOut(std::string_view text);
  void out(std::string_view text);
  // Form feed into the print file.
  void eject();

  // Output routing and the print file.
  OutputRouting& routing() { return routing_; }
  // Opens the print file anew; false when it cannot be created.
  bool openPrintFile(const std::string& path);
  bool closePrintFile();
  PrintFile& printFile() { return printFile_; }
  // Evaluates a printer control string and returns its bytes; without an
  // evaluator, or when it gives nothing, the result is empty.
  void setControlEvaluator(ControlEvaluator e) { evaluator_ = std::move(e); }
  std::string controlString(std::string_view expression) const;

  // Tones.
  // What is drawn is shown first: a message "during tones" is seen while they last.
  void tone(double hz, double ticks) {
    flush();
    tones_->tone(hz, ticks);
  }
  void setTones(ToneSink& tones) { tones_ = &tones; }
  ToneSink& tones() { return *tones_; }

  // Shows the screen on the backend now.
  void flush();
  // Shows the whole screen again, changed or not.
  void redraw() {
    presented_ = ~std::uint64_t{0};
    flush();
  }
  Backend& backend() { return *backend_; }

 private:
  void screenChanged() override;

  Backend* backend_;
  const Clock* clock_;
  ToneSink* tones_;
  Screen screen_;
  Keyboard keyboard_;
  ColourSet colours_;
  ConsoleSettings settings_;
  OutputRouting routing_;
  PrintFile printFile_;
  ControlEvaluator evaluator_;
  std::uint64_t presented_ = ~std::uint64_t{0};
  TimePoint lastFlush_{};
};

// The console of the process; throws std::logic_error when none is installed.
Console& console();
bool hasConsole();

// Installs a console for the life of the scope (the previous one comes back).
class ConsoleScope {
 public:
  explicit ConsoleScope(Console& c);
  ~ConsoleScope();
  ConsoleScope(const ConsoleScope&) = delete;
  ConsoleScope& operator=(const ConsoleScope&) = delete;

 private:
  Console* previous_;
};

// Gives the terminal to a child program for the life of the scope; the screen
// is drawn again afterwards.
class TerminalHandover {
 public:
  explicit TerminalHandover(Console& c) : console_(c) {
    console_.flush();
    console_.backend().suspend();
  }
  ~TerminalHandover() {
    console_.backend().resume();
    console_.redraw();
  }
  TerminalHandover(const TerminalHandover&) = delete;
  TerminalHandover& operator=(const TerminalHandover&) = delete;

 private:
  Console& console_;
};

// Saves the colour set and restores it on leaving the scope.
class ColourGuard {
 public:
  explicit ColourGuard(Console& c) : console_(c), saved_(c.colours().text()) {}
  ~ColourGuard() { console_.setColour(saved_); }
  ColourGuard(const ColourGuard&) = delete;
  ColourGuard& operator=(const ColourGuard&) = delete;

 private:
  Console& console_;
  std::string saved_;
};

// Saves the whole screen with cursor position and shape, restores on leaving.
class ScreenGuard {
 public:
  explicit ScreenGuard(Console& c);
  ~ScreenGuard();
  ScreenGuard(const ScreenGuard&) = delete;
  ScreenGuard& operator=(const ScreenGuard&) = delete;

 private:
  Console& console_;
  std::string image_;
  int row_, col_;
  CursorShape shape_;
};

}  // namespace zolt::platform::console
