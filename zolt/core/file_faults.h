// file_faults.h - missing and damaged files told to the user, in Croatian:
// which file, what is wrong with it and what to do.
//
// The table engine reports a missing file as NotFound, a damaged one (an
// index page, a header, a memo block) as Corrupt. Routines of the foundation
// never read such a result as "not found" or "end of table": they show the
// message and give up the step.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zolt/core/platform/tables/status.h"

namespace zolt::platform::tables {
class WorkArea;
}

namespace zolt::core {

// The message (CP852, lines separated by ';' as the alert box takes them).
std::string faultMessage(const platform::tables::Status& s);

// Shows the message in an alert box with the warning tone; returns after a key.
void showFault(const platform::tables::Status& s);

// For seeks and walks: true when `s` is Ok; otherwise the message is shown
// and the result is false.
bool checked(const platform::tables::Status& s);

// Seeks `key` (text) in the controlling index of `area`. When the index is
// damaged the damage is told and the rest of the search reads the table
// record by record, comparing `field` from its start as a seek does, so the
// user can still get to the rebuild of the indexes. Later calls on the same
// area read the table that way too. True found, false not found, nullopt
// when the table itself cannot be read (told too).
std::optional<bool> findByKey(platform::tables::WorkArea& area, const std::string& key, std::string_view field);

// The run-time error handler of the programs: the message on screen, then
// the failing call returns its Status and its caller gives up the step.
void installFaultHandler();

// While it lives, run-time errors are kept (the first one) instead of shown:
// for a caller that shows them in a place of its own.
class FaultCapture {
 public:
  FaultCapture();
  ~FaultCapture();
  FaultCapture(const FaultCapture&) = delete;
  FaultCapture& operator=(const FaultCapture&) = delete;
  const std::optional<platform::tables::Status>& fault() const { return fault_; }
  // Keeps `s` when it is a failure and nothing was kept yet; returns s.isOk().
  bool keep(const platform::tables::Status& s);

 private:
  std::function<void(const platform::tables::Status&)> previous_;
  std::optional<platform::tables::Status> fault_;
};

// Ok when the table of `area` ends on whole records (the end-of-file mark
// aside); Corrupt naming the file when it was cut in the middle of one.
platform::tables::Status wholeRecords(platform::tables::WorkArea& area);

}  // namespace zolt::core
