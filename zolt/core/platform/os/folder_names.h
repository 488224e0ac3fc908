// folder_names.h - the names of a folder kept in memory for case-insensitive
// look-ups, so that a look-up does not read the folder again.
//
// A folder's listing is kept by its device and inode, indexed by the folded
// name (CP852 upper case). It is kept up to date by the kernel's change
// notices (inotify), which see every change made on this machine by any
// process. Where notices cannot be had (network file systems, whose other
// machines' changes the kernel never hears of, or no watches left), the
// listing is kept only while the folder's modification and change times
// stand, and only when it was read a tenth of a second after them: a change
// within one timestamp step of the reading could leave the times unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolt::platform::os {

// The name on disk in `folder` ("" is the current folder) that matches
// `component` case-insensitively, CP852 letters included: `component`
// itself when it is there, else the first match in byte order; empty when
// none. False (and `onDisk` empty) when the folder cannot be read.
bool findInFolder(const std::string& folder, std::string_view component, std::string& onDisk);

// The name folded for comparison: CP852 upper case of the UTF-8 name.
std::string foldName(std::string_view utf8);

// For tests: whether change notices are used (on by default; off, every
// folder is kept by its times as on a network file system), and how many
// times a folder was read in full since the process started.
void useChangeNotices(bool on);
std::uint64_t folderReadings();

}  // namespace zolt::platform::os
