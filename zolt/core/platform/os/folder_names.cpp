// folder_names.cpp - folder listings kept in memory, brought up to date by
// change notices or checked by the folder's times.
#include "zolt/core/platform/os/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::os {
namespace {

// Folders kept at once; the least recently used goes first.
constexpr std::size_t kMaxFolders = 64;
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// File systems whose other machines change folders unheard by this kernel.
bool isNetworkFileSystem(long type) {
  switch (static_cast<unsigned long>(type) & 0xFFFFFFFFUL) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x73757245:  // Coda
    case 0x5346414F:  // AFS
    case 0x7461636F:  // OCFS2
    case 0x01161970:  // GFS2
      return true;
    default:
      return false;
  }
}

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId& o) const { return dev == o.dev && ino == o.ino; }
};
struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const {
    return std::hash<std::uint64_t>()(std::uint64_t(id.ino) * 1000003u ^ std::uint64_t(id.dev));
  }
};

struct Listing {
  int watch = -1;      // change notices; -1: kept by the folder's times
  timespec mtime{};    // the times the listing was read at (no notices)
  timespec ctime{};
  bool settled = false;  // read a tenth of a second after those times
  bool stale = false;    // notices were lost: read again before use
  std::uint64_t lastUse = 0;
  // Folded name -> the names on disk with that folding, in byte order.
  std::unordered_map<std::string, std::vector<std::string>> names;

  void add(const std::string& name) {
    std::vector<std::string>& v = names[foldName(name)];
    auto at = std::lower_bound(v.begin(), v.end(), name);
    if (at == v.end() || *at != name) v.insert(at, name);
  }
  void remove(const std::string& name) {
    auto it = names.find(foldName(name));
    if (it == names.end()) return;
    std::vector<std::string>& v = it->second;
    auto at = std::lower_bound(v.begin(), v.end(), name);
    if (at != v.end() && *at == name) v.erase(at);
    if (v.empty()) names.erase(it);
  }
};

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

double secondsBetween(const timespec& from, const timespec& to) {
  return double(to.tv_sec - from.tv_sec) + double(to.tv_nsec - from.tv_nsec) / 1e9;
}

class FolderNames {
 public:
  static FolderNames& instance() {
    static FolderNames* names = [] {
      auto* n = new FolderNames;  // kept to the end: used from exit handlers too
      ::pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                       [] {
                         FolderNames& self = instance();
                         self.forked_ = true;
                         self.mutex_.unlock();
                       });
      return n;
    }();
    return *names;
  }

  bool find(const std::string& folder, std::string_view component, std::string& onDisk) {
    onDisk.clear();
    struct stat st;
    const char* path = folder.empty() ? "." : folder.c_str();
    if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::lock_guard lock(mutex_);
    if (forked_) restartAfterFork();
    openNotices();
    takeNotices();
    const FolderId id{st.st_dev, st.st_ino};
    auto it = listings_.find(id);
    if (it != listings_.end() && !usable(it->second, st)) {
      drop(it);
      it = listings_.end();
    }
    if (it == listings_.end()) it = read(path);
    if (it == listings_.end()) return false;
    it->second.lastUse = ++uses_;
    const auto match = it->second.names.find(foldName(component));
    if (match == it->second.names.end()) return true;
    const std::vector<std::string>& v = match->second;
    onDisk = std::binary_search(v.begin(), v.end(), component) ? std::string(component) : v.front();
    return true;
  }

  void setNotices(bool on) {
    std::lock_guard lock(mutex_);
    while (!listings_.empty()) drop(listings_.begin());
    noticesWanted_ = on;
  }

  std::uint64_t readings() const { return readings_.load(); }

 private:
  bool usable(const Listing& l, const struct stat& st) const {
    if (l.stale) return false;
    if (l.watch >= 0) return true;
    return l.settled && sameTime(l.mtime, st.st_mtim) && sameTime(l.ctime, st.st_ctim);
  }

  void openNotices() {
    if (notices_ >= 0 || noticesTried_ || !noticesWanted_) return;
    noticesTried_ = true;
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }

  // The child of a fork shares the parent's notice queue: it starts its own.
  void restartAfterFork() {
    forked_ = false;
    if (notices_ >= 0) ::close(notices_);
    notices_ = -1;
    noticesTried_ = false;
    listings_.clear();
    byWatch_.clear();
  }

  void drop(std::unordered_map<FolderId, Listing, FolderIdHash>::iterator it) {
    if (it->second.watch >= 0) {
      ::inotify_rm_watch(notices_, it->second.watch);
      byWatch_.erase(it->second.watch);
    }
    listings_.erase(it);
  }

  // Applies the notices waiting: names made, removed or renamed in a folder
  // kept, and folders gone.
  void takeNotices() {
    if (notices_ < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(notices_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof event;
        at += ssize_t(sizeof event + event.len);
        if (event.mask & IN_Q_OVERFLOW) {
          for (auto& [id, l] : listings_) l.stale = true;
          continue;
        }
        auto w = byWatch_.find(event.wd);
        if (w == byWatch_.end()) continue;
        auto it = listings_.find(w->second);
        if (event.mask & IN_IGNORED) {  // the folder is gone: its watch with it
          byWatch_.erase(w);
          if (it != listings_.end()) listings_.erase(it);
          continue;
        }
        if (it == listings_.end()) continue;
        const std::string entry(name, ::strnlen(name, event.len));
        if (event.mask & IN_DELETE_SELF) it->second.stale = true;
        if (entry.empty()) continue;
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) it->second.add(entry);
        if (event.mask & (IN_DELETE | IN_MOVED_FROM)) it->second.remove(entry);
      }
    }
  }

  // Reads the folder at `path` and keeps its listing; end() when it cannot
  // be read.
  std::unordered_map<FolderId, Listing, FolderIdHash>::iterator read(const char* path) {
    timespec readAt{};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return listings_.end();
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return listings_.end();
    }
    const FolderId id{st.st_dev, st.st_ino};
    if (listings_.size() >= kMaxFolders) {
      auto oldest = std::min_element(listings_.begin(), listings_.end(), [](const auto& a, const auto& b) {
        return a.second.lastUse < b.second.lastUse;
      });
      drop(oldest);
    }
    Listing l;
    // The watch is set on the folder opened (not on its path, which could
    // name another by now) before it is read: a change made while it is read
    // comes as a notice and is applied after.
    struct statfs fs;
    if (notices_ >= 0 && ::fstatfs(fd, &fs) == 0 && !isNetworkFileSystem(long(fs.f_type))) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      l.watch = ::inotify_add_watch(notices_, self.c_str(), kWatchMask);
      if (l.watch >= 0 && byWatch_.count(l.watch)) {
        // Already watched under another identity (a stale pair): start over.
        auto other = listings_.find(byWatch_[l.watch]);
        if (other != listings_.end()) listings_.erase(other);
        byWatch_.erase(l.watch);
      }
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      if (l.watch >= 0) ::inotify_rm_watch(notices_, l.watch);
      return listings_.end();
    }
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      l.add(std::string(name));
    }
    ::closedir(dir);
    ++readings_;
    l.mtime = st.st_mtim;
    l.ctime = st.st_ctim;
    l.settled = secondsBetween(st.st_mtim, readAt) > 0.1 && secondsBetween(st.st_ctim, readAt) > 0.1;
    const int watch = l.watch;
    auto it = listings_.insert_or_assign(id, std::move(l)).first;
    if (watch >= 0) {
      byWatch_[watch] = id;
      takeNotices();
      it = listings_.find(id);
    }
    return it;
  }

  std::mutex mutex_;
  bool forked_ = false;
  bool noticesWanted_ = true;
  bool noticesTried_ = false;
  int notices_ = -1;
  std::uint64_t uses_ = 0;
  std::atomic<std::uint64_t> readings_{0};
  std::unordered_map<FolderId, Listing, FolderIdHash> listings_;
  std::unordered_map<int, FolderId> byWatch_;
};

}  // namespace

std::string foldName(std::string_view utf8) {
  if (isAscii(utf8)) {
    std::string out(utf8);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
  }
  return cp::upper852(cp::utf8ToCp852(utf8, '\0'));
}

bool findInFolder(const std::string& folder, std::string_view component, std::string& onDisk) {
  return FolderNames::instance().find(folder, component, onDisk);
}

void useChangeNotices(bool on) { FolderNames::instance().setNotices(on); }

std::uint64_t folderReadings() { return FolderNames::instance().readings(); }

}  // namespace zolt::platform::os
