// End to end on a real terminal: platform-demo under tmux (80 x 25), keys
// sent with send-keys, the pane read back with capture-pane. Skipped when
// tmux is not installed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs a program with an argument vector (no shell); returns its standard
// output. `capture` false sends it to /dev/null: a daemon (the tmux server)
// would otherwise hold the pipe open.
std::string run(const std::vector<std::string>& argv, int* status = nullptr, bool capture = true) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};  // only the dup2'ed copy reaches the child
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(capture ? out[1] : devnull, STDOUT_FILENO);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (status) *status = st;
  return text;
}

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

class TmuxDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("tmux")) GTEST_SKIP() << "tmux is not installed";
    demo_ = std::string(ZOLT_BINARY_DIR) + "/bin/platform-demo";
    ASSERT_TRUE(fs::exists(demo_)) << demo_;
    dir_ = fs::temp_directory_path() / ("zolt-tmux-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    socket_ = (dir_ / "sock").string();
    int st = 0;
    run({"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "env",
         "LANG=C.UTF-8", "LC_ALL=", demo_},
        &st, false);
    ASSERT_EQ(st, 0) << "tmux did not start";
    started_ = true;
  }
  void TearDown() override {
    if (started_) run({"tmux", "-S", socket_, "kill-server"}, nullptr, false);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string pane() { return run({"tmux", "-S", socket_, "capture-pane", "-p", "-t", "0"}); }
  void send(const std::string& keys) { run({"tmux", "-S", socket_, "send-keys", "-t", "0", keys}); }
  // Polls the pane until it holds `text` (5 s at most).
  bool waitFor(const std::string& text, bool present = true) {
    for (int i = 0; i < 250; ++i) {
      if ((pane().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string format(const std::string& f) {
    std::string v = run({"tmux", "-S", socket_, "display-message", "-p", "-t", "0", f});
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  bool sessionAlive() {
    int st = 0;
    run({"tmux", "-S", socket_, "has-session"}, &st);
    return st == 0;
  }

  std::string demo_;
  fs::path dir_;
  std::string socket_;
  bool started_ = false;
};

TEST_F(TmuxDemo, MenuBoxesLettersKeysAndAlert) {
  ASSERT_TRUE(waitFor("Adresar")) << pane();
  std::string screen = pane();
  EXPECT_NE(screen.find("╔═════"), std::string::npos) << screen;
  EXPECT_NE(screen.find("┌─────"), std::string::npos) << screen;
  EXPECT_NE(screen.find("│   Skladište"), std::string::npos) << screen;
  EXPECT_NE(screen.find("ČĆĐŠŽ čćđšž"), std::string::npos) << screen;

  send("Down");
  EXPECT_TRUE(waitFor("Robno knjigovodstvo")) << pane();

  // Keys decoded from what tmux sends, shown by the demo's hot keys.
  const std::pair<const char*, const char*> keys[] = {
      {"C-F2", "-21 (Ctrl+F2)"}, {"M-s", "287 (Alt+S)"}, {"S-F3", "-12 (Shift+F3)"},
      {"C-NPage", "30 (Ctrl+PgDn)"}, {"F12", "-41 (F12)"}, {"C-q", "17 (Ctrl+Q)"}, {"C-o", "15 (Ctrl+O)"},
      {"C-z", "26 (Ctrl+Left)"}};  // Ctrl+Z shares its code with Ctrl+Left
  for (const auto& [key, shown] : keys) {
    send(key);
    EXPECT_TRUE(waitFor(std::string("Zadnja tipka: ") + shown)) << key << "\n" << pane();
  }

  // A hot key opens an alert box over the menu; Esc closes it.
  send("F2");
  ASSERT_TRUE(waitFor("(vruća tipka)")) << pane();
  send("Escape");
  ASSERT_TRUE(waitFor("(vruća tipka)", false)) << pane();

  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Šđčćž ŠĐČĆŽ")) << pane();
  send("Right");
  send("Enter");
  EXPECT_TRUE(waitFor("Gumb: 2")) << pane();

  send("Escape");
  bool ended = false;
  for (int i = 0; i < 250 && !ended; ++i) {
    ended = !sessionAlive();
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ended) << "Esc did not end the demo\n" << pane();
}

}  // namespace

namespace {

TEST_F(TmuxDemo, NoticeWhileTooSmallAndRedrawAfterResize) {
  ASSERT_TRUE(waitFor("Adresar")) << pane();
  run({"tmux", "-S", socket_, "resize-window", "-t", "0", "-x", "60", "-y", "20"}, nullptr, false);
  ASSERT_TRUE(waitFor("Prozor je premalen")) << pane();
  EXPECT_EQ(pane().find("Adresar"), std::string::npos);
  run({"tmux", "-S", socket_, "resize-window", "-t", "0", "-x", "80", "-y", "25"}, nullptr, false);
  ASSERT_TRUE(waitFor("Adresar")) << pane();
  EXPECT_NE(pane().find("ČĆĐŠŽ čćđšž"), std::string::npos) << pane();
  EXPECT_EQ(pane().find("Prozor je premalen"), std::string::npos);
}

TEST_F(TmuxDemo, TerminalRestoredOnSigterm) {
  run({"tmux", "-S", socket_, "set-option", "-g", "remain-on-exit", "on"}, nullptr, false);
  ASSERT_TRUE(waitFor("Adresar")) << pane();
  EXPECT_EQ(format("#{alternate_on}"), "1");
  pid_t pid = static_cast<pid_t>(std::stol(format("#{pane_pid}")));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  bool dead = false;
  for (int i = 0; i < 250 && !dead; ++i) {
    dead = format("#{pane_dead}") == "1";
    if (!dead) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(dead);
  EXPECT_EQ(format("#{alternate_on}"), "0");  // the restore left the alternate screen
  EXPECT_EQ(pane().find("Adresar"), std::string::npos);
  EXPECT_EQ(format("#{pane_dead_status}"), "");  // ended by the signal, not by exit()
}

}  // namespace
