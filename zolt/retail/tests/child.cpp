/*
 * Starts the fiskproba binary from the build's bin folder with "--watch <folder> --log <log>" and
 * the given answers appended, and keeps its pid. stop() sends SIGTERM and reaps the child, while
 * waitExit() polls every 5 ms until a deadline. Both record the exit code, or 128 plus the signal
 * number, in status_, and a recorded status is never reaped again. The destructor stops a child
 * that has not been seen to exit.
 */
#include "zolt/retail/tests/child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace zolt::retail::testing {

std::filesystem::path fiskprobaPath() { return std::filesystem::path(ZOLT_BINARY_DIR) / "bin" / "fiskproba"; }

Child::Child(const std::filesystem::path& folder, const std::filesystem::path& log,
             const std::vector<std::string>& answers) {
  std::vector<std::string> args{fiskprobaPath().string(), "--watch", folder.string(), "--log", log.string()};
  args.insert(args.end(), answers.begin(), answers.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A failed spawn leaves pid_ at -1, so stop() returns -1 and the destructor does nothing.
  if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
}

Child::~Child() {
  if (pid_ > 0 && status_ < 0) stop();
}

int Child::stop() {
  if (pid_ <= 0) return -1;
  if (status_ >= 0) return status_;
  ::kill(pid_, SIGTERM);
  int st = 0;
  ::waitpid(pid_, &st, 0);
  // A child killed by the SIGTERM above reports 128 + 15 = 143.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return status_;
}

int Child::waitExit(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // On timeout the child is still running and status_ stays unset, so stop() or the destructor
  // still ends it.
  return -1;
}

}  // namespace zolt::retail::testing
