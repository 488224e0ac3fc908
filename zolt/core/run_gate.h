// run_gate.h - the company's run gate: a backup copies one moment of the
// company.
//
// Every run that writes a document into the company's tables (a posting,
// storno, take-over, day-end, levelling, a resume at the company's open, a
// line of an entry that moves stock) holds the gate of the company folder
// shared for as long as it lasts; a backup holds it exclusively while it
// copies the tables. So no run stands half in a backup's copies: a run that
// would begin meanwhile waits with " NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE
// MOLIM ... " on row 24 and goes on by itself once the copy is over, and the
// backup waits for the runs going on to end (Esc gives it up).
//
// The gate is a byte-range lock (open-file-description) on "zastita.lck" in
// the company folder (DBFVAR): it holds across the stations' processes and
// goes with a holder that dies. Two bytes: a backup first takes the
// turnstile, so that runs beginning after it wait, then the gate itself once
// the runs going on have let it go. It keeps the turnstile shut for 1.5 s at
// a time and then opens it for a moment, so that a run going on that waits
// for a station whose own run is queued behind the backup still ends. With
// the waits' half-second retries a run waits at the gate 2.5 s at most, and
// the copy's time when the backup gets the gate meanwhile.
#pragma once
#include <string>

namespace zolt::core {

// The gate's file in a company folder (a disk path).
std::string runGatePath(const std::string& folder);

// Holds the gate of the company folder (DBFVAR) shared while in scope,
// waiting while a backup copies. Scopes nest in a process (the outermost
// takes the gate). A folder that cannot hold the gate's file has no gate.
class RunGateHold {
 public:
  RunGateHold();
  ~RunGateHold();
  RunGateHold(const RunGateHold&) = delete;
  RunGateHold& operator=(const RunGateHold&) = delete;
};

// A backup's exclusive hold of a company folder's gate, let go at the end of
// its scope.
class BackupGate {
 public:
  BackupGate() = default;
  ~BackupGate() { release(); }
  BackupGate(const BackupGate&) = delete;
  BackupGate& operator=(const BackupGate&) = delete;
  // Takes the gate of `folder` (a disk path): new runs wait from now on, and
  // this waits for the runs going on to end, with the wait message on row
  // 24. False when Esc gave the wait up (nothing is held then).
  bool take(const std::string& folder);
  void release();

 private:
  int fd_ = -1;
};

}  // namespace zolt::core
