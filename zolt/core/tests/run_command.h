// run_command.h - the standard output of a shell command line (python3-dbf
// and pdftotext read-backs in the tests).
#pragma once
#include <string>

namespace zolt::core::testing {

std::string runCommand(const std::string& cmd);

}  // namespace zolt::core::testing
