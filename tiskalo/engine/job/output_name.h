// output_name.h - names of the PDF and RTF files a job writes.
//
// The name starts from the input's full path. An output path setting that
// names an existing folder, or ends in a separator, puts the file there under
// the input's name;
// otherwise the setting is the name itself, "%date%" and "%time%" replaced by
// the local date (YYYYMMDD) and time (HHMMSS). An extension of at most four
// characters including its "." (in the file name, never in a folder name) is
// replaced by ".PDF" or ".RTF". When that file cannot be written (it cannot
// be created, or another process holds a lock on it) the names
// base#1.ext ... base#98.ext are tried in order.
#pragma once

#include <ctime>
#include <string>

#include "tiskalo/engine/print_file.h"

namespace tiskalo {

// Base name (without extension) of the output of `input`.
std::string OutputBase(const std::string& input, const std::string& outputPath, const std::tm& now);

// Opens base + ext, else the numbered series. On success `name` is the file
// opened; on failure base + ext when its folder is missing (or is no
// folder), else the name that would have come next.
bool OpenOutputSeries(PrintFile& out, const std::string& base, const std::string& ext,
                      std::string& name);

// Why no file `name` can be made for want of its folder ("the folder x does
// not exist", "x is not a folder"); empty when the folder is there.
std::string OutputFolderFault(const std::string& name);

// A path of the system's Windows form ("C:\x", "a\b") on this system's file
// system; POSIX paths are kept as they are.
std::string NativePath(const std::string& path);

}  // namespace tiskalo
