// restart_repair.h - a file a posting run was writing when the machine
// stopped (a power cut) is not trusted as it stands: writes after its last
// sync may be lost, any of them.
#pragma once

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
//   other files are left alone.
// Both are synced. A file that is not there is no fault.
Status distrustAfterPowerCut(const std::string& path);

}  // namespace zolt::platform::tables
