// handled_files.h - the files a process has already taken, by path and time.
//
// A file whose path is listed with the same last-write time is not taken
// again; with another time the old entry goes and the file is taken. The
// list lives as long as the process (ProcessHandledFiles).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tiskalo {

class HandledFiles {
 public:
  using Time = std::chrono::system_clock::time_point;

  // True when `path` is listed with `written`; a listing with another time
  // is removed (and false returned).
  bool Seen(const std::string& path, Time written);
  void Add(const std::string& path, Time written);
  bool Contains(const std::string& path) const;
  std::size_t Size() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    std::string path;
    Time written;
  };
  std::vector<Entry> entries_;
};

HandledFiles& ProcessHandledFiles();

}  // namespace tiskalo
