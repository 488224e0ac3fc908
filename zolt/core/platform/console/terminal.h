// terminal.h - the real terminal: ncursesw output, raw byte input.
//
// The screen's CP852 cells are drawn as UTF-8 (box drawing included) in 16
// colours; only cells that changed since the last present are sent. While
// the terminal is smaller than 80 x 25 a notice replaces the screen; a resize
// redraws everything. Input is read raw from the terminal (no flow control,
// no signal keys, so Ctrl+Q, Ctrl+S, Ctrl+O, Ctrl+Z and Ctrl+C reach the
// program) and decoded by KeyDecoder. The terminal is restored on every way
// out: normal end, restoreTerminal() from an error handler, exit(), and the
// signals SIGTERM, SIGHUP, SIGINT and SIGQUIT (which then end the process).
#pragma once

#include <memory>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/key_decoder.h"

namespace zolt::platform::console {

// Puts the terminal back as it was found; harmless when no terminal backend
// is open and when called more than once. For fatal-error handlers.
void restoreTerminal();

class TerminalBackend final : public Backend {
 public:
  // Takes over the terminal on stdin/stdout; throws std::runtime_error when
  // they are not a terminal or the terminal type is unknown.
  static std::unique_ptr<TerminalBackend> open(const Clock& clock);
  ~TerminalBackend() override;

  void present(const Screen& screen) override;
  int readKey(TimePoint deadline) override;
  void suspend() override;
  void resume() override;
  void bell();

 private:
  explicit TerminalBackend(const Clock& clock);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zolt::platform::console
