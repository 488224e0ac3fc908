// maps_at_once.h - for tests of a long open's system calls: a file's maps
// taken at their first use, as an open that has been used a while has them.
#pragma once
#include "zolt/core/platform/tables/file.h"

namespace zolt::platform::tables {

struct MapsAtOnce {
  unsigned was = File::usesBeforeMap;
  MapsAtOnce() { File::usesBeforeMap = 1; }
  ~MapsAtOnce() { File::usesBeforeMap = was; }
  MapsAtOnce(const MapsAtOnce&) = delete;
  MapsAtOnce& operator=(const MapsAtOnce&) = delete;
};

}  // namespace zolt::platform::tables
