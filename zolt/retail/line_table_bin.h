// line_table_bin.h - where the day-end puts the receipts' line tables it is
// done with.
//
// A line table leaves the station folder by a rename into the folder's
// subfolder "OBRISANO" (the bin, made on first use and taken away again
// once emptied): from then on no station finds it by its name, and a later
// receipt of the same number makes a new one. Once the day-end is done the
// bin is emptied, a large day's by a thread of its own. On a disk that
// discards a freed file's blocks as it frees them, each removal waits for
// the device (a millisecond or more a file); a rename frees nothing, so the
// day-end no longer waits for thousands of them. What a stopped program
// leaves in the bin goes with the next day-end; a program ending normally
// empties its bins before it ends.
#pragma once
#include <cstddef>
#include <string>

namespace zolt::retail {

// The bin's name in a station folder.
inline constexpr const char* kLineTableBin = "OBRISANO";

// Moves the file `path` (as the file layer opens it) into the bin of its
// folder, replacing a file of that name left there. A file that is not
// there is left so; one that cannot be moved (another file system, no bin
// to be made) is removed in place. False when the file is still in its
// folder.
bool binLineTable(const std::string& path);

// Removes the files in the bin of the folder `folder` (as the file layer
// opens it), `moved` of them put there by the run now done: a few at once,
// more on the bin's thread (returning at once).
void emptyLineTableBin(const std::string& folder, std::size_t moved);

// Up to this many files moved by a run, its bin is emptied at once.
inline constexpr std::size_t kBinEmptiedAtOnce = 64;

// Waits until the bin's thread has nothing left to remove (tests, the end
// of the program).
void waitForLineTableBins();

}  // namespace zolt::retail
