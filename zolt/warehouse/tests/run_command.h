// run_command.h - the standard output of a shell command line (python3-dbf
// and pdftotext read-backs in the tests).
#pragma once
#include <cstdio>
#include <string>

namespace zolt::warehouse::testing {

inline std::string runCommand(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace zolt::warehouse::testing
