// terminal.cpp - the ncursesw backend and its restore-on-exit machinery.
//
// ncurses only draws; it never reads (keypad off, typeahead off), so the
// bytes reach KeyDecoder untouched. Signals: SIGWINCH writes to a self-pipe
// that wakes the input poll; the fatal signals restore the terminal with
// async-signal-safe calls only (write, tcsetattr) and end the process with the
// default action of the signal.
#include "zolt/core/platform/console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// NCURSES_WIDECHAR has to be defined before curses.h is included so that cchar_t, setcchar and
// mvadd_wch, which drawCell uses, are declared.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#undef bell  // a terminfo capability macro of term.h

#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

// draw() shows this notice when LINES or COLS is below kScreenRows or kScreenCols. Before drawing,
// it is converted to CP852 and back.
constexpr const char* kTooSmallNotice = "Prozor je premalen: potrebno je najmanje 80 x 25 znakova.";
// PC colour number (0 black, 1 blue ...) to curses colour number.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// State the signal handlers and restoreTerminal() reach; set up by open().
volatile sig_atomic_t g_active = 0;
// These are the terminal modes found by open(). restoreRaw and restoreTerminal apply them only
// when g_haveSavedTermios records that tcgetattr succeeded.
termios g_savedTermios;
bool g_haveSavedTermios = false;
// The constructor fills this buffer from terminfo ahead of time. That way the fatal-signal handler
// can send the whole reset with one write() and no curses call.
char g_resetBytes[256];  // leave the alternate screen, show the cursor, reset attributes
std::size_t g_resetLength = 0;
// This is a self-pipe. onResize writes one byte to the write end, and readKey polls the read end
// next to stdin. Both ends are set non-blocking, so the handler never blocks and readKey's drain
// loop stops once the pipe is empty.
int g_wakePipe[2] = {-1, -1};
// onResize and resume() set this flag. checkSize clears it before it queries the new size.
volatile sig_atomic_t g_resized = 0;
SCREEN* g_screen = nullptr;
// Entries 0 to 3 hold the previous handlers of kFatalSignals, in the same order. Entry 4 holds the
// previous SIGWINCH handler. removeSignals puts all five back.
struct sigaction g_oldActions[5];
constexpr int kFatalSignals[4] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// tigetstr returns null for an absent capability and (char*)-1 for a name that is not a string
// capability; both are skipped. A capability that would bring the buffer to 256 bytes or more is
// dropped whole, so the buffer never holds a cut sequence.
void appendReset(const char* cap) {
  char* s = tigetstr(const_cast<char*>(cap));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  std::size_t n = std::strlen(s);
  if (g_resetLength + n >= sizeof g_resetBytes) return;
  std::memcpy(g_resetBytes + g_resetLength, s, n);
  g_resetLength += n;
}

// Async-signal-safe restore.
void restoreRaw() {
  // g_active is cleared before anything is written, so any later restore call returns at once and
  // the reset bytes go out only once.
  if (!g_active) return;
  g_active = 0;
  if (g_resetLength) {
    ssize_t ignored = ::write(STDOUT_FILENO, g_resetBytes, g_resetLength);
    (void)ignored;
  }
  // TCSAFLUSH also discards input that was typed but not yet read.
  if (g_haveSavedTermios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTermios);
}

// The handler restores the terminal, reinstates the default action and raises the signal again.
// Without SA_NODEFER the raised signal stays blocked until the handler returns, and then the
// default action ends the process as the signal would have.
void onFatalSignal(int sig) {
  restoreRaw();
  signal(sig, SIG_DFL);
  raise(sig);
}

// errno is saved and restored because the write() here may change it under the code that was
// interrupted.
void onResize(int) {
  g_resized = 1;
  int saved = errno;
  if (g_wakePipe[1] >= 0) {
    ssize_t ignored = ::write(g_wakePipe[1], "w", 1);
    (void)ignored;
  }
  errno = saved;
}

void installSignals() {
  struct sigaction sa {};
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 4; ++i) sigaction(kFatalSignals[i], &sa, &g_oldActions[i]);
  struct sigaction winch {};
  winch.sa_handler = onResize;
  sigemptyset(&winch.sa_mask);
  // SA_RESTART lets most interrupted system calls resume after a resize; readKey also retries poll
  // on EINTR.
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &g_oldActions[4]);
}

void removeSignals() {
  for (int i = 0; i < 4; ++i) sigaction(kFatalSignals[i], &g_oldActions[i], nullptr);
  sigaction(SIGWINCH, &g_oldActions[4], nullptr);
}

// std::atexit needs a plain function that takes no arguments.
void atExitRestore() { restoreTerminal(); }

}  // namespace

// While a curses screen exists, endwin does the reset, and the saved termios is applied after it
// so the modes found at open() override curses' shell mode. Without a screen, restoreRaw writes
// the terminfo bytes instead.
void restoreTerminal() {
  if (!g_active) return;
  if (g_screen) {
    endwin();
    g_active = 0;
    if (g_haveSavedTermios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTermios);
  } else {
    restoreRaw();
  }
}

struct TerminalBackend::State {
  const Clock* clock = nullptr;
  KeyDecoder decoder;
  std::vector<Cell> shadow;  // what the terminal shows; empty: unknown
  bool shadowBlink = true;
  bool tooSmall = false;
  bool colour = false;
  bool sixteen = false;
  // Bit n records that colour pair n has been set up with init_pair. Pair 0 is never used, so 256
  // pairs need the indices 1 to 256.
  std::bitset<257> pairReady;
  const Screen* last = nullptr;

  // Pairs are created lazily on first use. With sixteen, fg 14 and bg 1 give 1 + 14*16 + 1 = 226.
  // Otherwise they give 1 + 6*8 + 1 = 50; the bright bit is lost there and drawCell shows it as
  // A_BOLD instead.
  short pairOf(int fg, int bg) {
    short pair = sixteen ? static_cast<short>(1 + fg * 16 + bg) : static_cast<short>(1 + (fg & 7) * 8 + (bg & 7));
    if (!pairReady[static_cast<std::size_t>(pair)]) {
      // In sixteen-colour mode the bright bit adds 8 to the curses colour number, which selects
      // the bright variant.
      short f = static_cast<short>(kCursesColour[fg & 7] + (sixteen && (fg & 8) ? 8 : 0));
      short b = static_cast<short>(kCursesColour[bg & 7] + (sixteen && (bg & 8) ? 8 : 0));
      init_pair(pair, f, b);
      pairReady.set(static_cast<std::size_t>(pair));
    }
    return pair;
  }

  // The attribute byte has the foreground in the low nibble and the background in bits 4 to 6. Bit
  // 7 blinks in blink mode and otherwise brightens the background. For example, 0xF0 without blink
  // mode gives fg 0 and bg 7|8 = 15.
  void drawCell(int row, int col, Cell cell, bool blinkMode) {
    int fg = cell.attr & 0x0F;
    int bg = (cell.attr >> 4) & 0x07;
    attr_t attrs = A_NORMAL;
    if (cell.attr & 0x80) {
      if (blinkMode) attrs |= A_BLINK;
      else bg |= 8;
    }
    short pair = 0;
    if (colour) {
      pair = pairOf(fg, bg);
      if (!sixteen && (fg & 8)) attrs |= A_BOLD;
    } else {
      // Without colour, any background other than black or bright black is shown as reverse video.
      if (bg != 0 && bg != 8) attrs |= A_REVERSE;
      if (fg & 8) attrs |= A_BOLD;
    }
    char32_t glyph = cell.ch == 0 ? U' ' : cp::cp852GlyphToUnicode(cell.ch);
    wchar_t text[2] = {static_cast<wchar_t>(glyph), 0};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvadd_wch(row, col, &cc);
  }

  // A resize clears the shadow so the next draw repaints every cell. It also clears tooSmall so
  // the notice is drawn again, and clearok makes curses redraw the whole screen.
  void checkSize() {
    if (g_resized) {
      g_resized = 0;
      winsize ws{};
      if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
      shadow.clear();
      tooSmall = false;  // a notice is drawn again for the new size
      clearok(curscr, TRUE);
    }
  }

  void draw(const Screen& s) {
    last = &s;
    checkSize();
    // The notice is drawn only once while the window stays too small. The shadow is cleared on
    // every call, so the first draw after the window grows repaints every cell.
    if (LINES < kScreenRows || COLS < kScreenCols) {
      if (!tooSmall) {
        tooSmall = true;
        erase();
        attrset(A_NORMAL);
        mvaddnstr(0, 0, cp::cp852ToUtf8(cp::utf8ToCp852(kTooSmallNotice)).c_str(), COLS > 0 ? COLS : 0);
        curs_set(0);
        refresh();
      }
      shadow.clear();
      return;
    }
    if (shadow.empty()) erase();  // after a resize or a notice
    const std::vector<Cell>& cells = s.cells();
    // A change of blink mode changes what bit 7 means, so every cell has to be redrawn.
    bool full = shadow.size() != cells.size() || shadowBlink != s.blinkMode();
    // This marks every cell as not yet shown. The loop below then draws each cell that differs
    // from this marker value.
    if (full) shadow.assign(cells.size(), Cell{0, 0xFF});
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c) {
        std::size_t i = static_cast<std::size_t>(r * kScreenCols + c);
        if (cells[i] == shadow[i]) continue;
        drawCell(r, c, cells[i], s.blinkMode());
        shadow[i] = cells[i];
      }
    shadowBlink = s.blinkMode();
    switch (s.cursorShape()) {
      case CursorShape::None: curs_set(0); break;
      case CursorShape::Normal: curs_set(1); break;
      // Any shape other than None and Normal gets curs_set(2).
      default: curs_set(2); break;
    }
    // The cursor is moved last so that refresh leaves it there; the constructor sets leaveok to
    // FALSE for this.
    move(s.cursorRow(), s.cursorCol());
    refresh();
  }
};

std::unique_ptr<TerminalBackend> TerminalBackend::open(const Clock& clock) {
  if (g_active) throw std::runtime_error("the terminal is already in use");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw std::runtime_error("standard input and output must be a terminal");
  // Only the character type: number formatting keeps the "C" locale.
  std::setlocale(LC_CTYPE, "");
  // The fallback makes wide-character output UTF-8 even when the environment's locale uses another
  // codeset. It runs before newterm so ncursesw sees the final locale.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // The termios is saved before newterm and the constructor change the modes.
  g_haveSavedTermios = tcgetattr(STDIN_FILENO, &g_savedTermios) == 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == 0) throw std::runtime_error("TERM is not set");
  // A null type makes newterm read TERM. Checking TERM first gives a clearer message.
  g_screen = newterm(nullptr, stdout, stdin);
  if (g_screen == nullptr) throw std::runtime_error(std::string("unknown terminal type ") + term);
  std::unique_ptr<TerminalBackend> b(new TerminalBackend(clock));
  return b;
}

TerminalBackend::TerminalBackend(const Clock& clock) : state_(std::make_unique<State>()) {
  state_->clock = &clock;
  // Raw mode, keypad off and typeahead(-1) leave the input bytes untouched and keep refresh from
  // peeking at stdin.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);
  leaveok(stdscr, FALSE);
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    // Clearing IXON/IXOFF lets Ctrl+S and Ctrl+Q through, ISIG lets Ctrl+C and Ctrl+Z through, and
    // ICRNL/INLCR keep Enter as CR. def_prog_mode saves these modes so resume() can bring them
    // back.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | IEXTEN | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }
  if (has_colors()) {
    start_color();
    state_->colour = true;
    // Sixteen-colour pairs need numbers up to 1 + 15*16 + 15 = 256, hence COLOR_PAIRS > 256.
    state_->sixteen = COLORS >= 16 && COLOR_PAIRS > 256;
  }
  g_resetLength = 0;
  // Leave the alternate screen first: it may bring back modes saved on entry.
  appendReset("rmcup");
  appendReset("cnorm");
  appendReset("sgr0");
  if (pipe(g_wakePipe) == 0) {
    for (int fd : g_wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // g_active is set before the handlers are installed, so a fatal signal that arrives right away
  // still restores the terminal.
  g_active = 1;
  installSignals();
  // The static flag keeps restoreTerminal registered with atexit only once per process, even when
  // the terminal is opened again.
  static bool registered = false;
  if (!registered) registered = std::atexit(atExitRestore) == 0;
  erase();
  refresh();
}

TerminalBackend::~TerminalBackend() {
  // The terminal is restored while the handlers and the curses screen still exist.
  restoreTerminal();
  removeSignals();
  if (g_screen) {
    delscreen(g_screen);
    g_screen = nullptr;
  }
  for (int& fd : g_wakePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void TerminalBackend::present(const Screen& screen) {
  if (g_active) state_->draw(screen);
}

void TerminalBackend::suspend() {
  if (!g_active) return;
  endwin();  // shell mode, primary screen; the program mode stays saved
  // With g_active at 0, present and bell do nothing until resume().
  g_active = 0;
}

void TerminalBackend::resume() {
  if (g_active || g_screen == nullptr) return;
  // reset_prog_mode brings back the termios that the constructor saved with def_prog_mode.
  reset_prog_mode();
  g_active = 1;
  g_resized = 1;  // the child may have seen a resize
  state_->shadow.clear();
  clearok(curscr, TRUE);
  refresh();
}

void TerminalBackend::bell() {
  if (g_active) beep();
}

int TerminalBackend::readKey(TimePoint deadline) {
  State& s = *state_;
  for (;;) {
    if (int k = s.decoder.next()) {
      // Keys typed while the too-small notice covers the screen are dropped:
      // the user cannot see what they would answer.
      if (s.tooSmall) continue;
      return k;
    }
    TimePoint now = s.clock->now();
    int timeout = -1;
    if (deadline != TimePoint::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      // A negative remainder becomes 0, so poll returns at once. The upper bound keeps the value
      // within int.
      timeout = static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
    }
    // When an ESC is still pending, the wait is cut to kEscTimeout so a lone Escape can be told
    // apart from the start of a sequence.
    bool escWait = s.decoder.pending();
    if (escWait) {
      int esc = static_cast<int>(KeyDecoder::kEscTimeout.count());
      timeout = timeout < 0 ? esc : std::min(timeout, esc);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
    int n = ::poll(fds, g_wakePipe[0] >= 0 ? 2 : 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    // On a resize wake-up the pipe is drained until a non-blocking read fails. The last presented
    // screen is then redrawn, which runs checkSize; s.last must still point to a live Screen.
    if (n > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (::read(g_wakePipe[0], drain, sizeof drain) > 0) {
      }
      if (s.last) s.draw(*s.last);
    }
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[256];
      ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
      if (got > 0) {
        s.decoder.feed(std::string_view(buf, static_cast<std::size_t>(got)));
        continue;
      }
      // A read of 0 bytes means end of input, as after a hangup. The terminal is restored and the
      // process exits with status 129.
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone: nobody can answer any more.
        restoreTerminal();
        std::exit(129);
      }
      continue;
    }
    // The poll timed out with an escape still pending, so the decoder is told to give up on the
    // sequence.
    if (n == 0 && escWait) {
      if (int k = s.decoder.expire(); k && !s.tooSmall) return k;
      continue;
    }
    // Otherwise the loop goes round again after a wake-up, an EINTR or a partial escape wait,
    // until the deadline passes.
    if (deadline != TimePoint::max() && s.clock->now() >= deadline) return 0;
  }
}

}  // namespace zolt::platform::console
