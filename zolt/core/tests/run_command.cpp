// run_command.cpp - a shell command line's standard output through popen.
#include "zolt/core/tests/run_command.h"

#include <cstdio>

namespace zolt::core::testing {

std::string runCommand(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace zolt::core::testing
