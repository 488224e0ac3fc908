// restart_repair.h - a file a posting run was writing when the machine
// stopped (a power cut) is not trusted as it stands: writes after its last
// sync may be lost, any of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zolt/core/platform/tables/status.h"

namespace zolt::platform::tables {

// By the file's kind (extension, any case):
//   .dbf  a record count in the header above the whole records the file
//         holds comes down to them (the rows past it were lost), and so do
//         records at the end whose bytes were lost (zeros where the file
//         grew past them) or a blank last row (its filling lost); such a
//         record among written ones is marked deleted;
//   .ntx  the index is marked unfinished, so that its next open builds it
//         again from its table (a page may be lost, or hold its old bytes);
//   other files, and a work table's (isWorkFile), are left alone.
// Both are synced. A file that is not there is no fault. `rowsBefore`, the
// .dbf's record count before the run first wrote it: every row after it is
// an append of the run (or of another station cut off with it), so a blank
// live one among them is one whose filling was lost, wherever it stands,
// and is marked deleted.
Status distrustAfterPowerCut(const std::string& path, std::optional<std::uint32_t> rowsBefore = std::nullopt);

// The record count in a .dbf's header as the file holds it now; nothing for
// another kind of file or one that cannot be read.
std::optional<std::uint32_t> dbfCountOnDisk(const std::string& path);

}  // namespace zolt::platform::tables
