// tmux_test.cpp - end to end on a real terminal: zolt23w under tmux (80 x 25)
// in a copy of the demo company (build/test-demo: the demo with the lowest
// password cost); log in, walk the main menu and "Dokumenti",
// check that a second start in the same folder is refused, leave with
// "Kraj". Skipped when tmux is not installed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/session.h"
#include "zolt/core/single_instance.h"

namespace {

namespace fs = std::filesystem;

// Runs a program with an argument vector (no shell); returns its standard
// output. A daemon (the tmux server) gets /dev/null so it cannot hold the pipe.
std::string run(const std::vector<std::string>& argv, int* status = nullptr, bool capture = true) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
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

bool tmuxInstalled() {
  int st = 0;
  run({"tmux", "-V"}, &st);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

class SpineTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    program_ = std::string(ZOLT_BINARY_DIR) + "/bin/zolt23w";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    dir_ = fs::temp_directory_path() / ("zolt-spine-tmux-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir_ / "demo", fs::copy_options::recursive);
    socket_ = (dir_ / "sock").string();
  }
  void TearDown() override {
    if (started_) run({"tmux", "-S", socket_, "kill-server"}, nullptr, false);
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Starts zolt23w in the demo folder in a new tmux session.
  void start(const std::string& session) {
    int st = 0;
    const std::vector<std::string> cmd{"tmux", "-S", socket_, "-f", "/dev/null"};
    std::vector<std::string> argv = cmd;
    argv.push_back("new-session");
    for (const std::string& a : std::vector<std::string>{"-d", "-s", session, "-x", "80", "-y", "25", "-c",
                                                         (dir_ / "demo").string(), "env", "LANG=C.UTF-8",
                                                         "LC_ALL=", program_})
      argv.push_back(a);
    run(argv, &st, false);
    ASSERT_EQ(st, 0) << "tmux did not start";
    started_ = true;
  }
  std::string pane(const std::string& s) { return run({"tmux", "-S", socket_, "capture-pane", "-p", "-t", s}); }
  void send(const std::string& s, const std::string& keys) {
    run({"tmux", "-S", socket_, "send-keys", "-t", s, keys});
  }
  void type(const std::string& s, const std::string& text) {
    run({"tmux", "-S", socket_, "send-keys", "-l", "-t", s, text});
  }
  bool waitFor(const std::string& s, const std::string& text) {
    for (int i = 0; i < 250; ++i) {
      if (pane(s).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool ended(const std::string& s) {
    for (int i = 0; i < 250; ++i) {
      int st = 0;
      run({"tmux", "-S", socket_, "has-session", "-t", s}, &st);
      if (st != 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string program_;
  fs::path dir_;
  std::string socket_;
  bool started_ = false;
};

TEST_F(SpineTmux, LoginMainMenuDocumentsSecondStartAndKraj) {
  const std::string a = "a";
  start(a);
  ASSERT_TRUE(waitFor(a, "Naziv korisnika")) << pane(a);
  EXPECT_NE(pane(a).find("PROBA"), std::string::npos);
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "P R I J A V A")) << pane(a);
  type(a, "ANA");
  send(a, "Enter");
  type(a, "ana1");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "GLAVNI IZBORNIK")) << pane(a);
  EXPECT_NE(pane(a).find("JADRAN TRGOVINA"), std::string::npos);

  // A module that is not there yet: a notice, then the menu again.
  send(a, "Down");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "(SKL_GL)")) << pane(a);
  send(a, "Enter");
  // "Dokumenti" and one of its items.
  for (int i = 0; i < 3; ++i) send(a, "Down");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "Otpremnice")) << pane(a);
  send(a, "Down");
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "(IZD_GL)")) << pane(a);
  send(a, "Enter");
  ASSERT_TRUE(waitFor(a, "Završetak rada")) << pane(a);

  // A second copy in the same folder is refused.
  const std::string b = "b";
  start(b);
  ASSERT_TRUE(waitFor(b, "PROGRAM JE VEC POKRENUT!")) << pane(b);
  send(b, "Enter");
  EXPECT_TRUE(ended(b)) << pane(b);

  // Esc moves to "Kraj"; with the second company PROBA the program ends.
  send(a, "Escape");
  // A lone Escape is told from the start of a key sequence by a short pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  send(a, "Enter");
  EXPECT_TRUE(ended(a)) << pane(a);
  zolt::core::SingleInstance after;
  EXPECT_TRUE(after.acquire((dir_ / "demo" / zolt::core::kSingleInstanceFile).string()))
      << "the single-instance file is released";
}

}  // namespace
