// kill_point.h - for the crash tests of a whole program: with ZOLT_KILL_AT=k
// in the environment the process kills itself (SIGKILL) at the k-th call of
// the posting hook (before and after each journalled write, see
// posting_journal.h; with ZOLT_KILL_WIDE=1 also a journal's first moments:
// "<NAME" before it is opened, ">NAME" opened and empty, "=NAME" its key
// written before the files the run writes are named; and "PACK FILE.DBF
// step" between the steps of a pack), as a station switched off there would
// stop; with
// ZOLT_KILL_POINTS=file each call's key is appended to the file (the places
// a run may be cut). Without either nothing is installed.
#pragma once

namespace zolt::core {

void armKillPointFromEnvironment();

}  // namespace zolt::core
