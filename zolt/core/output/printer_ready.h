// printer_ready.h - whether the report printer can take a job, as the print
// spooler's command-line client (lpstat, started with an argument vector in
// the C locale) tells it: the queue exists, is enabled and accepts jobs.
// A port name ("LPT1") asks about the spooler's default destination, which
// the print bridge then prints to.
//
// Programs install it once as the foundation's printer check
// (core::setPrinterReady), so PISAC_SPOJ and the labels' check ask it.
#pragma once
#include <string>
#include <string_view>

namespace zolt::core {

enum class QueueState { Missing, Disabled, Rejecting, Ready };

// The state of queue `queue`; a blank name or a port name: the default
// destination's (Missing when there is none, or lpstat cannot be run).
QueueState queueState(std::string_view queue);
// The report printer PPRINTER is ready.
bool reportPrinterReady();
// Installs reportPrinterReady as the printer check.
void installPrinterReady();

}  // namespace zolt::core
