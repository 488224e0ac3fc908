// child.h - the fiscal test double as a child process of a test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zolt::retail::testing {

std::filesystem::path fiskprobaPath();

class Child {
 public:
  // Starts fiskproba --watch folder --log log, then the answers.
  Child(const std::filesystem::path& folder, const std::filesystem::path& log, const std::vector<std::string>& answers);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  // SIGTERM and wait; the exit status (or 128 + signal).
  int stop();
  // Waits for the child to end on its own (up to `seconds`); -1 when it did not.
  int waitExit(double seconds);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace zolt::retail::testing
