// console.cpp - output routing, colours and showing the screen.
#include "zolt/core/platform/console/console.h"

#include <stdexcept>

namespace zolt::platform::console {
namespace {

// Changed only by ConsoleScope, and cleared when the installed console is destroyed.
Console* g_current = nullptr;
constexpr auto kFlushInterval = std::chrono::milliseconds(50);

}  // namespace

Console::Console(Backend& backend, const Clock& clock, ToneSink& tones)
    : backend_(&backend), clock_(&clock), tones_(&tones), keyboard_(backend, clock) {
  // Each change to the screen calls screenChanged, which may present it.
  screen_.setObserver(this);
  // The keyboard flushes before every wait, so a drawn but unpresented change is shown before a
  // key is read.
  keyboard_.setBeforeWait([this] { flush(); });
}

Console::~Console() {
  // Detached first so the screen cannot call back into a destroyed console.
  screen_.setObserver(nullptr);
  if (g_current == this) g_current = nullptr;
}

std::string Console::setColour(std::string_view colourText) {
  std::string previous = colours_.text();
  colours_.set(colourText);
  return previous;
}

void Console::say(int row, int col, std::string_view text) {
  // With positioned output sent to the printer, nothing reaches the screen; with no open print
  // file the text is dropped.
  if (routing_.positionedToPrinter) {
    if (printFile_.isOpen()) {
      printFile_.moveTo(row, col);
      printFile_.write(text);
    }
    return;
  }
  screen_.write(row, col, text, colours_.standard());
}

void Console::say(int row, int col, std::string_view text, std::string_view colour) {
  if (routing_.positionedToPrinter) {
    // The colour string is ignored for printer output.
    say(row, col, text);
    return;
  }
  // A copy takes the colour string over the current set, so the console's own colours stay
  // unchanged and only the local standard pair is used.
  ColourSet local = colours_;
  local.set(colour);
  screen_.write(row, col, text, local.standard());
}

void Console::clear() { screen_.clear(colours_.standard()); }

void Console::clear(int top, int left, int bottom, int right) {
  screen_.fill(top, left, bottom, right, ' ', colours_.standard());
  screen_.setCursor(top, left);
}

void Console::box(int top, int left, int bottom, int right, std::string_view frame, std::string_view colour) {
  Attr a = colours_.standard();
  if (!colour.empty()) {
    ColourSet local = colours_;
    local.set(colour);
    a = local.standard();
  }
  screen_.box(top, left, bottom, right, frame, a);
}

void Console::lineOut(std::string_view text) {
  // The print file gets its line break before the text.
  if (routing_.lineToPrinter && printFile_.isOpen()) printFile_.newLine();
  if (routing_.screenOut) {
    // The new line goes to the next row; on the last row the whole screen scrolls up one line and
    // output stays on that row.
    int row = screen_.cursorRow() + 1;
    if (row >= kScreenRows) {
      screen_.scroll(0, 0, kScreenRows - 1, kScreenCols - 1, 1, colours_.standard());
      row = kScreenRows - 1;
    }
    screen_.setCursor(row, 0);
  }
  out(text);
}

void Console::out(std::string_view text) {
  if (routing_.lineToPrinter && printFile_.isOpen()) printFile_.write(text);
  if (routing_.screenOut) screen_.write(screen_.cursorRow(), screen_.cursorCol(), text, colours_.standard());
}

void Console::eject() {
  if (printFile_.isOpen()) printFile_.eject();
}

bool Console::openPrintFile(const std::string& path) { return printFile_.open(path); }

bool Console::closePrintFile() { return printFile_.close(); }

std::string Console::controlString(std::string_view expression) const {
  if (!evaluator_) return {};
  return evaluator_(expression);
}

void Console::flush() {
  // Nothing is sent when the screen version is unchanged; the all-ones start value (also set by
  // redraw) forces the first present.
  if (presented_ == screen_.version()) return;
  presented_ = screen_.version();
  lastFlush_ = clock_->now();
  backend_->present(screen_);
}

void Console::screenChanged() {
  // A change within 50 ms of the last present is not shown here; the next change after the
  // interval or a flush before a key wait shows it.
  if (clock_->now() - lastFlush_ >= kFlushInterval) flush();
}

Console& console() {
  if (!g_current) throw std::logic_error("no console installed");
  return *g_current;
}

bool hasConsole() { return g_current != nullptr; }

// Scopes must nest: each destructor reinstalls the console that was current when it was made.
ConsoleScope::ConsoleScope(Console& c) : previous_(g_current) { g_current = &c; }
ConsoleScope::~ConsoleScope() { g_current = previous_; }

ScreenGuard::ScreenGuard(Console& c)
    : console_(c),
      image_(c.screen().saveAll()),
      row_(c.screen().cursorRow()),
      col_(c.screen().cursorCol()),
      shape_(c.screen().cursorShape()) {}

ScreenGuard::~ScreenGuard() {
  Screen& s = console_.screen();
  // The image is restored before the cursor position and shape.
  s.restoreAll(image_);
  s.setCursor(row_, col_);
  s.setCursorShape(shape_);
}

}  // namespace zolt::platform::console
