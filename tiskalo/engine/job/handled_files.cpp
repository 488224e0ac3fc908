// handled_files.cpp - the process-wide list of handled input files.
#include "tiskalo/engine/job/handled_files.h"

#include <algorithm>

namespace tiskalo {

// A linear scan by path. A listed path with a different time is erased here, so the caller takes
// the file again and Add can then list the new time.
bool HandledFiles::Seen(const std::string& path, Time written) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.path == path; });
  if (it == entries_.end()) return false;
  if (it->written == written) return true;
  entries_.erase(it);
  return false;
}

void HandledFiles::Add(const std::string& path, Time written) {
  Seen(path, written);  // drops an entry of an older version
  // After the call to Seen, any entry still listed for `path` has this same time, so this check
  // keeps at most one entry per path.
  if (!Contains(path)) entries_.push_back({path, written});
}

bool HandledFiles::Contains(const std::string& path) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.path == path; });
}

HandledFiles& ProcessHandledFiles() {
  // A function-local static is built once, on the first call, and every later call returns that
  // same list.
  static HandledFiles list;
  return list;
}

}  // namespace tiskalo
