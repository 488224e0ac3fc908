// xvfb_test.cpp - the real winlatch against windows of a private Xvfb,
// read back with XGetWindowProperty.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) after the test framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "winlatch/latch.h"
#include "winlatch/x11_windows.h"

// POSIX provides this; it is the parent's environment, used to build the child's.
extern char** environ;

namespace winlatch {
namespace {

// `ZOLT_BINARY_DIR` must be defined as a string literal when this file is compiled.
const std::string kWinlatch = std::string(ZOLT_BINARY_DIR) + "/bin/winlatch";

// Tries each PATH entry in order and falls back to "/usr/bin:/bin" when PATH is unset. Because the
// loop runs while `start <= p.size()`, an empty or trailing entry is tried as "/name". Returns an
// empty string when no entry holds an executable.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= p.size();) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

struct Result {
  std::string out, err;
  // Stays -1 when spawning fails or the child does not exit normally.
  int code = -1;
};

// Starts argv with `env` added, reads both outputs to their end, waits.
Result RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // In the child the pipes' write ends become stdout and stderr, and the read ends are closed.
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  posix_spawn_file_actions_addclose(&fa, err[0]);
  // Inherited variables are kept unless `env` names them, and `env` is appended after. So
  // `{"DISPLAY", ""}` replaces an inherited DISPLAY instead of sitting beside it.
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (!env.count(v.substr(0, v.find('=')))) vars.push_back(v);
  }
  for (auto& [k, v] : env) vars.push_back(k + "=" + v);
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : vars) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_t pid = 0;
  // `a[0]` is used as a path; `posix_spawn` does not search PATH.
  int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
  // Right after this the parent closes its own write ends; otherwise the reads below would never
  // see end of file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  Result r;
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return r;
  }
  // Reads until end of file or error, then closes the descriptor.
  auto drain = [](int fd, std::string& into) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  };
  drain(out[0], r.out);
  drain(err[0], r.err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Waits only after both pipes are drained.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A private X server for the test, stopped at its end.
class PrivateXvfb {
 public:
  // With `-displayfd 1`, Xvfb picks a free display number and writes it, ending in a newline, to
  // its stdout, which is the pipe here. Each character is awaited for at most ten seconds. Stderr
  // goes to /dev/null. If Xvfb is missing or fails to start, `display_` stays empty.
  PrivateXvfb() {
    std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{xvfb, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ && ::poll(&p, 1, 10000) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    // For example "1" becomes ":1".
    if (!number.empty()) display_ = ":" + number;
  }
  // Stops and reaps the server only if it was started.
  ~PrivateXvfb() {
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// A property read straight from the server: type, format and raw items.
struct Raw {
  Atom type = None;
  int format = 0;
  std::vector<unsigned long> items;
  bool operator==(const Raw&) const = default;
};

// Each test gets its own server, so windows never leak between tests. `d_` is the test's own
// connection; it creates windows and reads back what the winlatch process changed.
class WinlatchOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    xvfb_ = std::make_unique<PrivateXvfb>();
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    d_ = XOpenDisplay(xvfb_->display().c_str());
    ASSERT_NE(d_, nullptr);
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
  }
  Atom A(const char* name) { return XInternAtom(d_, name, False); }

  // `XStoreName` sets WM_NAME. The closing `XSync` makes sure the server has the window before a
  // separate winlatch process looks for it.
  Window Make(const std::string& wmName) {
    Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 10, 10, 100, 60, 0, 0, 0);
    XStoreName(d_, w, wmName.c_str());
    XMapWindow(d_, w);
    XSync(d_, False);
    return w;
  }
  // Format-32 data handed to Xlib is an array of long, hence the `unsigned long` items.
  void Set32(Window w, const char* name, Atom type, const std::vector<unsigned long>& items) {
    XChangeProperty(d_, w, A(name), type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(items.data()),
                    static_cast<int>(items.size()));
    XSync(d_, False);
  }
  std::optional<Raw> Read(Window w, Atom name) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    // Asks for up to 1<<20 32-bit units. A type of None means the property is absent.
    if (XGetWindowProperty(d_, w, name, 0, 1 << 20, False, AnyPropertyType, &type, &format, &n, &after, &data) !=
            Success ||
        type == None) {
      if (data) XFree(data);
      return std::nullopt;
    }
    Raw r{type, format, {}};
    for (unsigned long i = 0; i < n; ++i)
      r.items.push_back(format == 32 ? reinterpret_cast<unsigned long*>(data)[i]
                                     : format == 16 ? reinterpret_cast<unsigned short*>(data)[i] : data[i]);
    XFree(data);
    return r;
  }
  // Every property of the window, by name.
  std::map<Atom, Raw> All(Window w) {
    int n = 0;
    Atom* names = XListProperties(d_, w, &n);
    std::map<Atom, Raw> all;
    for (int i = 0; i < n; ++i)
      if (auto r = Read(w, names[i])) all[names[i]] = *r;
    if (names) XFree(names);
    return all;
  }
  // Runs the built tool with DISPLAY pointed at the private server only.
  Result Latch(const std::string& title, const std::string& op) {
    return RunProgram({kWinlatch, title, op}, {{"DISPLAY", xvfb_->display()}});
  }

  std::unique_ptr<PrivateXvfb> xvfb_;
  Display* d_ = nullptr;
};

TEST_F(WinlatchOnXvfb, ClosesAndRestoresEachKindOfWindow) {
  // `XStoreName` stores this as Latin-1, and the tool is expected to report it as "é" in UTF-8.
  Window plain = Make("Samo naziv \xE9");  // WM_NAME is Latin-1

  Window utf8 = Make("Racun");
  // This `_NET_WM_NAME` must take precedence over the WM_NAME "Racun" set by `Make`.
  std::string title = "Račun – Zadar";
  XChangeProperty(d_, utf8, A("_NET_WM_NAME"), A("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));

  Window motif = Make("Vlastiti savjeti");
  // Flags 1|2 and functions 2|4|32 should come back with only bit 32 gone; the decorations 0x7e
  // must be kept.
  Set32(motif, "_MOTIF_WM_HINTS", A("_MOTIF_WM_HINTS"), {1 | 2, 2 | 4 | 32, 0x7e, 0, 0});

  Window managed = Make("Dopustene radnje");
  Set32(managed, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM,
        {A("_NET_WM_ACTION_MOVE"), A("_NET_WM_ACTION_CLOSE"), A("_NET_WM_ACTION_RESIZE")});

  struct Case {
    Window w;
    std::string title;
    std::vector<unsigned long> motifAfter;
  } cases[] = {
      {plain, "Samo naziv é", {1, 33, 0, 0, 0}},
      {utf8, title, {1, 33, 0, 0, 0}},
      {motif, "Vlastiti savjeti", {1 | 2, 2 | 4, 0x7e, 0, 0}},
      {managed, "Dopustene radnje", {1, 33, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Snapshot before latching, compared after the restore.
    auto before = All(c.w);
    auto r = Latch(c.title, "0");
    EXPECT_EQ(r.out, "Found " + c.title);
    EXPECT_EQ(r.code, 0);
    auto hints = Read(c.w, A("_MOTIF_WM_HINTS"));
    ASSERT_TRUE(hints) << c.title;
    EXPECT_EQ(hints->items, c.motifAfter) << c.title;
    EXPECT_EQ(hints->format, 32);
    if (c.w == managed) {
      EXPECT_EQ(Read(c.w, A("_NET_WM_ALLOWED_ACTIONS"))->items,
                (std::vector<unsigned long>{A("_NET_WM_ACTION_MOVE"), A("_NET_WM_ACTION_RESIZE")}));
    }
    // Everything but the two properties and the saved copy is untouched.
    auto latched = All(c.w);
    // Only names from the snapshot are checked, so the newly added saved copy is allowed.
    for (auto& [name, value] : before)
      if (name != A("_MOTIF_WM_HINTS") && name != A("_NET_WM_ALLOWED_ACTIONS")) {
        EXPECT_EQ(latched[name], value) << c.title;
      }

    EXPECT_EQ(Latch(c.title, "0").out, "Found " + c.title);  // twice "0"
    EXPECT_EQ(Latch(c.title, "1").out, "Found " + c.title);
    // Full equality shows that type, format and items came back and that the saved copy was
    // deleted.
    EXPECT_EQ(All(c.w), before) << c.title << ": every property as before";
  }
}

TEST_F(WinlatchOnXvfb, TheTopmostOfTwoSameTitledWindowsAndExactTitles) {
  Window first = Make("Dvojnik");
  Window second = Make("Dvojnik");
  // Later windows stack above earlier ones. Raising `first` puts it on top, which matters because
  // without a window manager the order comes from the root's children.
  XRaiseWindow(d_, first);
  XSync(d_, False);
  EXPECT_EQ(Latch("Dvojnik", "0").out, "Found Dvojnik");
  EXPECT_TRUE(Read(first, A("_MOTIF_WM_HINTS")));
  EXPECT_FALSE(Read(second, A("_MOTIF_WM_HINTS")));

  // A window manager's published stacking order rules when it is there.
  Set32(DefaultRootWindow(d_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, {first, second});
  EXPECT_EQ(Latch("Dvojnik", "0").out, "Found Dvojnik");
  EXPECT_TRUE(Read(second, A("_MOTIF_WM_HINTS")));

  // Titles match exactly: a different case, a trailing space or a prefix all miss.
  EXPECT_EQ(Latch("dvojnik", "0").out, "Window dvojnik not found");
  EXPECT_EQ(Latch("Dvojnik ", "0").out, "Window Dvojnik  not found");
  EXPECT_EQ(Latch("Dvoj", "0").out, "Window Dvoj not found");
}

TEST_F(WinlatchOnXvfb, AWindowGoneBeforeTheChangeDoesNotEndTheTool) {
  Window w = Make("Nestaje");
  // Opened with an explicit display name instead of DISPLAY.
  X11Windows tool(xvfb_->display());
  auto found = tool.findWindow("Nestaje");
  ASSERT_EQ(found, std::optional<WindowId>(w));
  // The window disappears after it was found but before it is changed. The calls below must
  // return, not end the process.
  XDestroyWindow(d_, w);
  XSync(d_, False);
  disableClose(tool, *found);
  enableClose(tool, *found);
  EXPECT_FALSE(tool.findWindow("Nestaje"));
}

TEST(WinlatchWithoutDisplay, SaysNotFoundAndWhy) {
  // An empty DISPLAY gives the same text and exit code as a missing window, and the reason names
  // DISPLAY on stderr.
  auto r = RunProgram({kWinlatch, "Blagajna", "0"}, {{"DISPLAY", ""}});
  EXPECT_EQ(r.out, "Window Blagajna not found");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("DISPLAY"), std::string::npos);
  // Expects that no server answers on display 987.
  auto unreachable = RunProgram({kWinlatch, "Blagajna", "0"}, {{"DISPLAY", ":987"}});
  EXPECT_EQ(unreachable.out, "Window Blagajna not found");
  EXPECT_EQ(unreachable.code, 0);
  // The usage exit code 1 does not depend on a display.
  auto usage = RunProgram({kWinlatch}, {{"DISPLAY", ""}});
  EXPECT_EQ(usage.code, 1);
  EXPECT_EQ(usage.out.substr(0, 7), "Usage: ");
}

}  // namespace
}  // namespace winlatch
