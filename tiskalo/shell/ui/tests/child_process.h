// child_process.h - programs started by the tests, with their own
// environment and standard output read line by line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The parent's environment, which is copied into the child's.
extern char** environ;

namespace tiskalo::test {

class ChildProcess {
 public:
  // `env` entries replace or add variables; an empty value removes one.
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    // The pipe carries the child's standard output. Close-on-exec keeps the read end out of the
    // child, while dup2 gives the write end descriptor 1 without that flag. If pipe2 fails, pid_
    // stays -1, so Running is false and ReadLine returns nullopt.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> vars;
    // Keeps each parent variable whose name, the text before '=', is not a key of `env`.
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (!env.count(v.substr(0, v.find('=')))) vars.push_back(v);
    }
    // Keys with an empty value were dropped above and are not added back, which removes them.
    for (const auto& [k, v] : env)
      if (!v.empty()) vars.push_back(k + "=" + v);
    pid_ = ::fork();
    // In the child, standard output goes to the pipe and standard input comes from /dev/null.
    // execve does no PATH search, so argv[0] must be a path, and a failed exec exits with 127.
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      std::vector<char*> a, e;
      for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      for (const auto& s : vars) e.push_back(const_cast<char*>(s.c_str()));
      e.push_back(nullptr);
      ::execve(a[0], a.data(), e.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~ChildProcess() {
    // A child still running is killed and reaped.
    if (Running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of standard output within `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    // Returns whole lines only. Bytes after the last newline wait in buffer_ for the next call,
    // and a partial line at end of file is never returned. A poll that times out or is interrupted
    // loops back to the deadline check.
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || out_ < 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  bool Running() {
    if (pid_ <= 0 || exited_) return false;
    int status;
    // Reaps without blocking and records the status. Death by a signal reports 128 plus the signal
    // number, e.g. 137 for SIGKILL.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }

  // The exit status, or nullopt when still running after `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    // Polls every 10 ms until the child exits or the deadline passes.
    while (Running()) {
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      ::usleep(10000);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  bool exited_ = false;
  int status_ = -1;
};

}  // namespace tiskalo::test
