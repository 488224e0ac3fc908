// errors.h - the default handler for run-time errors of the table engine,
// and the process-wide "network error" state.
//
// A run-time error (a table file that does not exist, a damaged header) is
// shown as a clear message naming the file, and the program ends with a
// non-zero status: never a crash, never a silent wrong result. The console
// installs a hook that restores the terminal before the message is printed;
// tests install a handler that records instead of exiting.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/status.h"

namespace zolt::platform::tables {

// Called before the default handler prints (restore the terminal).
void setTerminalRestoreHook(std::function<void()> hook);

// Replaces the handler; an empty function restores the default. A handler
// that returns lets the failing call return its Status.
using RuntimeErrorHandler = std::function<void(const Status&)>;
void setRuntimeErrorHandler(RuntimeErrorHandler handler);
// The handler in place (empty: the default).
RuntimeErrorHandler runtimeErrorHandler();

// Reports a run-time error through the handler; returns `s` when the handler returns.
Status raiseRuntimeError(const Status& s);

// The default: restore hook, "Error: <message>" on stderr, exit status 1.
[[noreturn]] void defaultRuntimeErrorHandler(const Status& s);

// Repairs made when an index is opened after a program stopped in the middle
// of exclusive work: the index is rebuilt from the table, and the program
// tells the user to run that work again. Each notice is the rebuilt index's
// path; kept until the program takes them, or passed to a handler when one is set.
using RepairNoticeHandler = std::function<void(const std::string&)>;
void setRepairNoticeHandler(RepairNoticeHandler handler);
// The handler in place (empty: notices are kept).
RepairNoticeHandler repairNoticeHandler();
void reportRepair(const std::string& message);
std::vector<std::string> takeRepairNotices();

// The network-error state (NETERR()): set by an open, lock or append that
// met another station, cleared by the next one that succeeds.
bool netErr();
void setNetErr(bool on);

}  // namespace zolt::platform::tables
