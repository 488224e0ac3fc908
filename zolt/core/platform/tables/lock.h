// lock.h - the lock layer: named byte-range locks at the offsets of the xBase NTX locking scheme.
//
// All locks are non-blocking open-file-description locks (F_OFD_SETLK through
// the file layer), never flock(). A conflict returns Code::LockConflict at
// once; waiting loops that the user can cancel are built above this layer.
//
//   region            file   start               length          kind   allows
//   ----------------  -----  ------------------  --------------  -----  -------------------------------
//   record n          .dbf   1,000,000,000 + n   1               write  writing record n
//   file lock         .dbf   1,000,000,001       1,000,000,000   write  writing any record; excludes
//                                                                       every record lock
//   append / header   .dbf   1,000,000,000       1               write  counting records and adding one
//   index update      .ntx   1,000,000,000       1               write  changing the index
//                                                                read   reading the index consistently
//   share mode        any    0x7FFFFFFF          1               read   shared open (others may open)
//                                                                write  exclusive open (nobody else)
//   extended scheme   .ntx   base 4,000,000,000; file lock 4,000,000,001 length 294,967,295
//                                        (index header flag 0x0010)
//
// The regions lie far past any real end of file, so locks never block plain
// reads and writes. The share byte lies above the file-lock range.
// Locks belong to one open: two opens of one table in one process conflict,
// and closing one open releases only its own locks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "zolt/core/platform/tables/file.h"

namespace zolt::platform::tables::lock {

struct Region {
  std::uint64_t start;
  std::uint64_t length;
};

inline constexpr std::uint64_t kBase = 1'000'000'000ULL;
inline constexpr std::uint64_t kExtendedBase = 4'000'000'000ULL;

inline constexpr Region record(std::uint32_t n, std::uint64_t base = kBase) { return {base + n, 1}; }
inline constexpr Region fileLock(std::uint64_t base = kBase) {
  return {base + 1, base == kBase ? 1'000'000'000ULL : 294'967'295ULL};
}
inline constexpr Region append(std::uint64_t base = kBase) { return {base, 1}; }
inline constexpr Region indexUpdate(std::uint64_t base = kBase) { return {base, 1}; }
inline constexpr Region shareMode() { return {0x7FFFFFFFULL, 1}; }

// How a table (or index) file is opened with respect to other opens.
enum class Share : std::uint8_t { Shared, Exclusive };

// Try-locks a region; Code::LockConflict when another open holds it.
Status tryLock(File& f, Region r, LockKind kind = LockKind::Write);
Status unlock(File& f, Region r);

// Takes the share-mode byte right after opening: a read lock for a shared open,
// a write lock for an exclusive one. A conflict gives Code::ShareConflict.
Status claimShare(File& f, Share share);

// How a lock another open holds for a moment (an index's) is waited for
// once this layer's own short spin is over: set by the program as its other
// waits are (a poll the user can cancel, with a message). It retries
// `attempt` while that conflicts and returns its last result; nullopt when it
// cannot wait (no screen): the layer then keeps its own bound.
using LongWait = std::function<std::optional<Status>(const std::function<Status()>& attempt)>;
void setLongWait(LongWait wait);
const LongWait& longWait();

// Holds one region while in scope.
class Guard {
 public:
  Guard() = default;
  ~Guard() { release(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  Status acquire(File& f, Region r, LockKind kind = LockKind::Write);
  void release();
  bool held() const { return file_ != nullptr; }

 private:
  File* file_ = nullptr;
  Region region_{0, 0};
};

}  // namespace zolt::platform::tables::lock
