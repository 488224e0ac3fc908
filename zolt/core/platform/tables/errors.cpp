// errors.cpp - run-time error handler and the network-error state.
#include "zolt/core/platform/tables/errors.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zolt::platform::tables {
namespace {

// Each piece of state lives in a function-local static, built on its first call, so a setter
// called during another file's static initialisation still finds it.
std::function<void()>& restoreHook() {
  static std::function<void()> hook;
  return hook;
}

RuntimeErrorHandler& handler() {
  static RuntimeErrorHandler h;
  return h;
}

RepairNoticeHandler& repairHandler() {
  static RepairNoticeHandler h;
  return h;
}

std::vector<std::string>& repairNotices() {
  static std::vector<std::string> notices;
  return notices;
}

bool& netErrFlag() {
  static bool flag = false;
  return flag;
}

}  // namespace

void setTerminalRestoreHook(std::function<void()> hook) { restoreHook() = std::move(hook); }
void setRuntimeErrorHandler(RuntimeErrorHandler h) { handler() = std::move(h); }
RuntimeErrorHandler runtimeErrorHandler() { return handler(); }

// The restore hook runs first and stdout is flushed before the message, so earlier output and a
// usable terminal come before the error line; exit(1) means this never returns.
void defaultRuntimeErrorHandler(const Status& s) {
  if (restoreHook()) restoreHook()();
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s\n", s.message().c_str());
  std::fflush(stderr);
  std::exit(1);
}

// Only an installed handler that returns lets `s` come back to the caller.
Status raiseRuntimeError(const Status& s) {
  if (handler())
    handler()(s);
  else
    defaultRuntimeErrorHandler(s);
  return s;
}

void setRepairNoticeHandler(RepairNoticeHandler h) { repairHandler() = std::move(h); }
RepairNoticeHandler repairNoticeHandler() { return repairHandler(); }

// With no handler, notices pile up in order until takeRepairNotices().
void reportRepair(const std::string& message) {
  if (repairHandler())
    repairHandler()(message);
  else
    repairNotices().push_back(message);
}

// Hands back the list and leaves it empty, so each notice is taken only once.
std::vector<std::string> takeRepairNotices() { return std::exchange(repairNotices(), {}); }

bool netErr() { return netErrFlag(); }
void setNetErr(bool on) { netErrFlag() = on; }

}  // namespace zolt::platform::tables
