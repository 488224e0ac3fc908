// printer_ready.cpp - the report printer's state from lpstat.
#include "zolt/core/output/printer_ready.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/util.h"

// The process environment is read directly so it can be copied and filtered for lpstat.
extern "C" char** environ;

namespace zolt::core {

namespace {

// The environment with the locale forced to C, so the answers read alike everywhere.
std::vector<std::string> cLocaleEnvironment() {
  // Every locale variable is dropped and then C is forced. As a result, lpstat's messages come out
  // in the English phrases that queueState searches for.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view v = *e;
    if (v.rfind("LC_", 0) == 0 || v.rfind("LANG=", 0) == 0 || v.rfind("LANGUAGE=", 0) == 0) continue;
    env.emplace_back(v);
  }
  env.emplace_back("LC_ALL=C");
  env.emplace_back("LANG=C");
  return env;
}

// lpstat with `args`: its standard output, and whether it ended with status 0.
bool lpstat(const std::vector<std::string>& args, std::string& out) {
  std::vector<std::string> words = {"lpstat"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into `words` and `env`, which stay alive until the spawn call has copied
  // them.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = cLocaleEnvironment();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  // The duplicate the child gets on descriptor 1 does not carry close-on-exec, so lpstat keeps
  // only its standard output from the pipe. Its error output goes to /dev/null.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "lpstat", &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  // The parent's write end has already been closed, so the read below sees end-of-file once lpstat
  // exits instead of blocking forever.
  if (started != 0) {
    ::close(fds[0]);
    return false;
  }
  char buf[4096];
  // Interrupted reads are retried; any other read error stops the loop, keeping what was read so
  // far.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buf, std::size_t(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "system default destination: NAME"; "" when there is none.
std::string defaultDestination() {
  std::string out;
  if (!lpstat({"-d"}, out)) return {};
  const std::string head = "system default destination: ";
  const std::size_t at = out.find(head);
  if (at == std::string::npos) return {};
  const std::size_t end = out.find('\n', at);
  // For "system default destination: office\n", the text between the heading and the newline is
  // trimmed, which gives "office".
  return trim(out.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size()));
}

}  // namespace

QueueState queueState(std::string_view queue) {
  std::string name = trim(queue);
  if (name.empty() || isPortName(name)) name = defaultDestination();
  if (name.empty()) return QueueState::Missing;
  std::string printer, accepting;
  // A queue counts as existing only if the output contains "printer NAME " with the trailing
  // blank, so a name that is merely the prefix of another queue's name does not match.
  if (!lpstat({"-p", name}, printer) || printer.find("printer " + name + " ") == std::string::npos)
    return QueueState::Missing;
  if (printer.find(" disabled") != std::string::npos) return QueueState::Disabled;
  // " not accepting" is tested before " accepting" because the second phrase also occurs inside
  // the first. For example, "office not accepting requests" gives Rejecting, while "office
  // accepting requests" gives Ready.
  if (!lpstat({"-a", name}, accepting) || accepting.find(" not accepting") != std::string::npos ||
      accepting.find(" accepting") == std::string::npos)
    return QueueState::Rejecting;
  return QueueState::Ready;
}

bool reportPrinterReady() { return queueState(varText("PPRINTER")) == QueueState::Ready; }

void installPrinterReady() { setPrinterReady(reportPrinterReady); }

}  // namespace zolt::core
