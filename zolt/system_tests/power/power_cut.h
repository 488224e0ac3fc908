// power_cut.h - a power cut and a full disk in the file layer, for tests.
//
// PowerCut replaces the table layer's method table (file.h) with one that
// passes every call to POSIX and keeps aside what a real disk could still
// lose: per file, the writes and truncations since its last sync (offset,
// the new bytes and the bytes they replaced), and per folder, the entries
// made since its last sync (a file created, renamed or removed); a sync of
// the file system (the file layer's group sync) makes every file's and
// folder's changes on its device durable at once. At the
// seeded write (counted over all files, 1-based; the write itself never
// reaches the disk) the power fails: a random subset of each file's unsynced
// writes is dropped (the kept ones replayed in order over the synced image),
// a random tail of each folder's unsynced entries is undone (newest first: a
// created file vanishes, a removed one comes back with its synced content, a
// rename goes back), and the process ends at once (_exit) without closing
// anything. What was dropped is written to the report descriptor first.
//
// runCut runs a scenario in a forked child with the cut armed, so the test
// process goes on "as after a restart" with a boot id of its own.
//
// FullDisk fails every write from the Nth on with ENOSPC (all files) until
// it goes out of scope.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "zolt/core/platform/tables/file.h"

namespace zolt::power {

// What a scenario run in a child came to.
struct ChildRun {
  bool cut = false;     // the power failed inside the run
  long writes = 0;      // the writes the run made (up to the cut)
  bool finished = false;  // the scenario ran to its end and said it was complete
  std::string report;   // the cut's account: the write, what was dropped
};

// Runs `scenario` in a forked child with the method table replaced; the
// power fails at write `cutAt` (0: never, the writes are only counted). The
// child's ZOLT_BOOT_ID is `bootId`. The scenario returns whether its run was
// complete. The parent must hold no table open (the child's locks would be
// its own).
ChildRun runCut(std::uint64_t seed, long cutAt, const std::string& bootId, const std::function<bool()>& scenario);

// Fails writes (pwrite, a growing truncate) with ENOSPC from write `from`
// (1-based, counted over all files) on, while in scope; counts every write.
class FullDisk {
 public:
  explicit FullDisk(long from);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  static long writes();   // attempted so far in this scope
  static long refused();  // failed with ENOSPC

 private:
  platform::tables::FileMethodsGuard guard_;
  platform::tables::FileMethods journals_;  // the journals' methods before
};

// The seeds of a run: ZOLT_POWER_SEEDS ("3,17,40") when set, else
// ZOLT_POWER_SEEDS_COUNT seeds (default `ciCount`) from 1 on, and `known`
// (seeds that once failed, kept in every run) beyond them.
std::vector<std::uint64_t> seeds(int ciCount, const std::vector<std::uint64_t>& known = {});

// Every file ending in ".JRN" in `folder`, named with its content (for a
// failure message).
std::string journalsIn(const std::string& folder);

}  // namespace zolt::power
