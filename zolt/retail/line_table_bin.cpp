#include "zolt/retail/line_table_bin.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "zolt/core/platform/tables/file.h"

namespace zolt::retail {
namespace {

// The folders whose bins wait to be emptied, and whether the thread runs.
// Kept to the end of the program (its exit handler waits on it); a forked
// child starts with nothing to wait for, the thread staying in the parent.
struct Bins {
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::string> pending;
  bool running = false;

  static Bins& instance() {
    static Bins* bins = [] {
      auto* b = new Bins;
      ::pthread_atfork([] { instance().mutex.lock(); }, [] { instance().mutex.unlock(); },
                       [] {
                         Bins& self = instance();
                         self.pending.clear();
                         self.running = false;
                         self.mutex.unlock();
                       });
      std::atexit(waitForLineTableBins);
      return b;
    }();
    return *bins;
  }
};

std::string binOf(const std::string& folder) {
  return (folder.empty() ? std::string(".") : folder) + "/" + kLineTableBin;
}

// Every file in the bin of `folder` removed (what cannot be removed stays
// for the next time), then the bin itself when empty: a day-end that finds
// none makes it again, and a rename into it meanwhile keeps it.
void empty(const std::string& folder) {
  const std::string bin = binOf(folder);
  const int dir = ::open(bin.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  if (DIR* d = ::fdopendir(dir)) {
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name != "." && name != "..") (void)::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(d);
  } else {
    ::close(dir);
  }
  (void)::rmdir(bin.c_str());
}

void work() {
  Bins& b = Bins::instance();
  std::unique_lock lock(b.mutex);
  while (!b.pending.empty()) {
    const std::string folder = std::move(b.pending.front());
    b.pending.pop_front();
    lock.unlock();
    empty(folder);
    lock.lock();
  }
  b.running = false;
  b.idle.notify_all();
}

}  // namespace

bool binLineTable(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const std::string bin = binOf(folder), target = bin + "/" + name;
  // Through the file layer, as every other move of a table: a simulated
  // power cut then knows the entry it may undo.
  const platform::tables::FileMethods& m = platform::tables::fileMethods();
  // The bin is made on first use; one emptied and taken away meanwhile is made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (m.rename(path.c_str(), target.c_str()) == 0) return true;
    if (errno != ENOENT) break;
    if (m.exists(path.c_str()) == 0) return true;  // not there
    if (::mkdir(bin.c_str(), 0777) != 0 && errno != EEXIST) break;
  }
  return m.unlink(path.c_str()) == 0 || errno == ENOENT;
}

void emptyLineTableBin(const std::string& folder, std::size_t moved) {
  if (moved <= kBinEmptiedAtOnce) {
    empty(folder);
    return;
  }
  Bins& b = Bins::instance();
  std::lock_guard lock(b.mutex);
  b.pending.push_back(folder);
  if (b.running) return;
  try {
    std::thread(work).detach();
    b.running = true;
  } catch (const std::system_error&) {
    // No thread to be had: the bin waits for the next day-end.
    b.pending.clear();
  }
}

void waitForLineTableBins() {
  Bins& b = Bins::instance();
  std::unique_lock lock(b.mutex);
  b.idle.wait(lock, [&] { return !b.running; });
}

}  // namespace zolt::retail
