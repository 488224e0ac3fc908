// tmux_driver.h - test support: a program under a private tmux server.
//
// End-to-end tests start a text-mode program in an 80 x 25 tmux pane, send
// keys with send-keys and read the pane back with capture-pane. The server
// runs on its own socket in a temporary folder and is killed at the end.
// Everything runs with argument vectors, never through a shell.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zolt::platform::console::testing {

// Runs a program; returns its standard output. `capture` false sends it to
// /dev/null: a daemon (the tmux server) would otherwise hold the pipe open.
inline std::string runProgram(const std::vector<std::string>& argv, int* status = nullptr, bool capture = true) {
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

class TmuxDriver {
 public:
  static bool available() {
    int st = 0;
    runProgram({"tmux", "-V"}, &st);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }

  // The server's socket lives in `folder`.
  explicit TmuxDriver(const std::filesystem::path& folder) : socket_((folder / "tmux.sock").string()) {}
  ~TmuxDriver() {
    if (started_) tmux({"kill-server"}, nullptr, false);
  }
  TmuxDriver(const TmuxDriver&) = delete;
  TmuxDriver& operator=(const TmuxDriver&) = delete;

  // Starts `program` in a new 80 x 25 session named `session`, in `workdir`.
  // `args` follow the program on its command line.
  bool start(const std::string& session, const std::string& program, const std::string& workdir = {},
             const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{"-f", "/dev/null", "new-session", "-d", "-s", session, "-x", "80", "-y", "25"};
    if (!workdir.empty()) argv.insert(argv.end(), {"-c", workdir});
    argv.insert(argv.end(), {"env", "LANG=C.UTF-8", "LC_ALL=", program});
    argv.insert(argv.end(), args.begin(), args.end());
    int st = 0;
    tmux(argv, &st, false);
    started_ = true;
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }

  std::string pane(const std::string& session) { return tmux({"capture-pane", "-p", "-t", session}); }
  void send(const std::string& session, const std::string& keys) { tmux({"send-keys", "-t", session, keys}); }
  void type(const std::string& session, const std::string& text) {
    tmux({"send-keys", "-l", "-t", session, text});
  }
  // A tmux format such as "#{pane_pid}", without the line end.
  std::string format(const std::string& session, const std::string& f) {
    std::string v = tmux({"display-message", "-p", "-t", session, f});
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  bool alive(const std::string& session) {
    int st = 0;
    tmux({"has-session", "-t", session}, &st);
    return st == 0;
  }
  // Polls the pane until `text` is there (or gone, with present false); 5 s at most.
  bool waitFor(const std::string& session, const std::string& text, bool present = true) {
    return poll([&] { return (pane(session).find(text) != std::string::npos) == present; });
  }
  // The back office's way in: Enter on the first company, the operator's code
  // and password, then the main menu. The box of cut-off postings the opening
  // finished, when there is one, is closed with Enter, its screen kept in
  // `sweepBox` ("" when none showed). Empty when every step appeared, else the
  // step that did not.
  std::string logIn(const std::string& session, const std::string& code, const std::string& password,
                    std::string* sweepBox = nullptr) {
    if (!waitFor(session, "Naziv korisnika")) return "no company choice";
    send(session, "Enter");
    if (!waitFor(session, "P R I J A V A")) return "no login box";
    type(session, code);
    send(session, "Enter");
    type(session, password);
    send(session, "Enter");
    return throughSweepBox(session, "GLAVNI IZBORNIK", sweepBox) ? std::string() : "no main menu";
  }
  // After a program's login: `menu` appears, perhaps after the box of the
  // cut-off postings its opening finished, or of the stock of unsaved entries
  // it gave back (closed with Enter, its screen kept in `sweepBox`). An index the opening found cut by a killed run is
  // rebuilt as a table opens, said in a box of its own: closed with Enter.
  // False when the menu did not come. The sweep of a folder of tens of
  // thousands of tables takes a while: 30 s at most.
  bool throughSweepBox(const std::string& session, const std::string& menu, std::string* sweepBox = nullptr) {
    if (sweepBox) sweepBox->clear();
    for (int i = 0; i < 12; ++i) {
      std::string p;
      const bool seen = poll([&] {
        p = pane(session);
        return p.find("prekinuta knji") != std::string::npos || p.find("Indeks je obnovljen") != std::string::npos ||
               p.find(kGivenBack) != std::string::npos || p.find(menu) != std::string::npos;
      });
      if (!seen) continue;
      std::string box;
      if (p.find("Indeks je obnovljen") != std::string::npos) {
        box = "Indeks je obnovljen";
      } else if (p.find("prekinuta knji") != std::string::npos || p.find(kGivenBack) != std::string::npos) {
        box = p.find("prekinuta knji") != std::string::npos ? "prekinuta knji" : kGivenBack;
        if (sweepBox) *sweepBox = p;
      } else {
        return true;
      }
      send(session, "Enter");
      (void)waitFor(session, box, false);
    }
    return false;
  }
  // The words of the box's lines on stock given back.
  static constexpr const char* kGivenBack = "roba je vraćena na skladište";
  bool waitEnded(const std::string& session) {
    return poll([&] { return !alive(session); });
  }
  // Any other tmux command on this server.
  std::string tmux(std::vector<std::string> args, int* status = nullptr, bool capture = true) {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return runProgram(args, status, capture);
  }

 private:
  template <class Pred>
  static bool poll(Pred done) {
    for (int i = 0; i < 250; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string socket_;
  bool started_ = false;
};

}  // namespace zolt::platform::console::testing
