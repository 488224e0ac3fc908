// child_process.cpp - posix_spawn with a standard-input pipe and a time limit.
#include "tiskalo/shell/mail/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

// The process's environment, passed unchanged to every spawned program.
extern char** environ;

namespace tiskalo::mail {

namespace {

// The pointers point into the strings of `argv`, which must outlive the returned vector; the null
// entry ends the list as posix_spawn requires.
std::vector<char*> Argv(const std::vector<std::string>& argv) {
  std::vector<char*> v;
  for (const auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

}  // namespace

std::string FindOnPath(const std::string& name) {
  if (name.empty()) return {};
  // A name with "/" is taken as it stands, relative to the working folder when not absolute.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // start <= size makes a trailing ":" yield an empty last entry, skipped below.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // An empty or relative entry would mean the working folder: never used.
    if (!dir.empty() && dir[0] == '/') {
      std::string full = dir + "/" + name;
      if (::access(full.c_str(), X_OK) == 0) return full;
    }
    start = end + 1;
  }
  return {};
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input,
                     std::chrono::milliseconds timeout) {
  ChildResult result;
  if (argv.empty() || argv[0].empty()) return result;
  int pipeFds[2];
  // O_CLOEXEC keeps both ends out of the child except the read end duplicated onto standard input;
  // were the write end inherited, the child would never see the end of its input.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group id 0 makes a new group named by the child's pid, so kill(-pid) below also reaches the
  // programs it starts.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  auto args = Argv(argv);
  pid_t pid = -1;
  // posix_spawn does no PATH search: argv[0] must be a path.
  const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipeFds[0]);
  if (rc != 0) {
    ::close(pipeFds[1]);
    return result;
  }
  result.started = true;
  int writeFd = pipeFds[1];
  ::fcntl(writeFd, F_SETFL, O_NONBLOCK);
  // The write end was made non-blocking above, so a child that stops reading cannot hold the loop
  // past the deadline; `written` counts the bytes taken so far.
  std::size_t written = 0;
  // Closing at once gives the child end of input.
  if (input.empty()) {
    ::close(writeFd);
    writeFd = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    if (writeFd >= 0) {
      pollfd p{writeFd, POLLOUT, 0};
      // The 20 ms poll also paces the loop while input remains.
      if (::poll(&p, 1, 20) > 0) {
        ssize_t n = ::write(writeFd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // The write end closes when all is written, on an error other than EAGAIN or EINTR, or
        // when the reader has gone.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size() ||
            (p.revents & (POLLERR | POLLHUP))) {
          ::close(writeFd);
          writeFd = -1;
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      // A child ended by a signal leaves exitCode at -1.
      if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
      break;
    }
    // Any wait error but EINTR ends the loop, not timed out, with exitCode -1.
    if (w < 0 && errno != EINTR) break;
    // SIGTERM to the group, up to 50 checks 20 ms apart (about one second), then SIGKILL and a
    // blocking wait, so the child is always reaped.
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(-pid, SIGTERM);
      for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
      }
      break;
    }
  }
  // Still open only when the child ended before taking all its input.
  if (writeFd >= 0) ::close(writeFd);
  return result;
}

bool StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  // Through a short-lived middle process, so no zombie stays behind in a
  // resident bridge.
  pid_t middle = ::fork();
  // A failed fork starts nothing.
  if (middle < 0) return false;
  if (middle == 0) {
    ::setsid();
    auto args = Argv(argv);
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The program reads /dev/null, not this process's standard input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The middle process ends right after the spawn and is reaped below, so the program is never
    // this process's child.
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    ::_exit(rc == 0 ? 0 : 127);
  }
  int status = 0;
  ::waitpid(middle, &status, 0);
  // True only when the spawn worked (status 0); 127 marks a failed spawn. The program's own result
  // is never seen.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tiskalo::mail
