// worker.h - starts the worker program of the concurrency tests as separate processes.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zolt::platform::tables::testing {

extern "C" char** environ;

// Starts the worker with `args`; returns its pid (or -1).
inline pid_t startWorker(const std::vector<std::string>& args) {
  std::vector<std::string> all{ZOLT_TABLES_WORKER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Waits for a worker; its exit code, or -1 when it did not exit normally.
inline int waitWorker(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int runWorker(const std::vector<std::string>& args) { return waitWorker(startWorker(args)); }

}  // namespace zolt::platform::tables::testing
