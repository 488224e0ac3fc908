// child_process.h - outside programs of the mail routes, started with an
// argument vector (never through a shell) and bounded in time.
//
// RunChild feeds `input` to the program's standard input and waits at most
// `timeout`; a program still running then is ended (its process group gets
// SIGTERM, and SIGKILL a second later) and reported as timed out, so a hung
// sender cannot stop a resident bridge. StartDetached starts a program that
// outlives the call (a word processor) without waiting for it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tiskalo::mail {

struct ChildResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // -1 when it did not end by itself
  bool ok() const { return started && !timedOut && exitCode == 0; }
};

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input,
                     std::chrono::milliseconds timeout);

bool StartDetached(const std::vector<std::string>& argv);

// The full path of a bare program name on PATH; a name with "/" as it is
// when executable; empty when not found.
std::string FindOnPath(const std::string& name);

}  // namespace tiskalo::mail
