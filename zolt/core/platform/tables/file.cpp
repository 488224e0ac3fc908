// file.cpp - POSIX implementation of the file layer and the File handle.
#include "zolt/core/platform/tables/file.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace zolt::platform::tables {
namespace {

int posixOpen(const char* path, int flags, int mode) { return ::open(path, flags | O_CLOEXEC, mode); }
int posixClose(int fd) { return ::close(fd); }

long long posixPread(int fd, void* buf, std::uint64_t len, std::uint64_t off) {
  std::uint64_t done = 0;
  while (done < len) {
    ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, len - done, static_cast<off_t>(off + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return static_cast<long long>(done);
}

long long posixPwrite(int fd, const void* buf, std::uint64_t len, std::uint64_t off) {
  std::uint64_t done = 0;
  while (done < len) {
    ssize_t n = ::pwrite(fd, static_cast<const char*>(buf) + done, len - done, static_cast<off_t>(off + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<std::uint64_t>(n);
  }
  return static_cast<long long>(done);
}

int posixTruncate(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }
int posixSync(int fd) { return ::fdatasync(fd); }
int posixSyncFileSystem(int fd) { return ::syncfs(fd); }

// File systems whose sync is one commit of everything written to them
// (their journal, or memory): a syncfs there is as good as a sync of each
// file and folder. A network share's is not (it may only write this
// client's cache back), nor is one of a kind not known.
int posixFileSystemSyncCommits(int fd) {
  struct statfs fs{};
  if (::fstatfs(fd, &fs) != 0) return 0;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return 1;
    default:
      return 0;
  }
}

long long posixSize(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

// OFD locks belong to one open file description: two opens of one table in one
// process conflict, and closing another descriptor of the file keeps them.
// Some network file systems refuse OFD locks with EINVAL; classic process locks
// are then the best there is (they still meet other stations' locks).
int setLock(int fd, short type, std::uint64_t start, std::uint64_t len) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(len);
  fl.l_pid = 0;
  int rc = ::fcntl(fd, F_OFD_SETLK, &fl);
  if (rc != 0 && errno == EINVAL) {
    fl.l_pid = 0;
    rc = ::fcntl(fd, F_SETLK, &fl);
  }
  if (rc != 0 && errno == EACCES) errno = EAGAIN;  // POSIX allows either for a conflict
  return rc;
}

int posixLock(int fd, std::uint64_t start, std::uint64_t len, LockKind kind) {
  return setLock(fd, kind == LockKind::Read ? F_RDLCK : F_WRLCK, start, len);
}
int posixUnlock(int fd, std::uint64_t start, std::uint64_t len) { return setLock(fd, F_UNLCK, start, len); }
int posixRename(const char* from, const char* to) { return ::rename(from, to); }
int posixUnlink(const char* path) { return ::unlink(path); }
int posixExists(const char* path) {
  struct stat st{};
  return ::stat(path, &st) == 0 ? 1 : 0;
}

const FileMethods kPosix{posixOpen,   posixClose,  posixPread,  posixPwrite,         posixTruncate,
                         posixSync,   posixSize,   posixLock,   posixUnlock,         posixRename,
                         posixUnlink, posixExists, posixSyncFileSystem, posixFileSystemSyncCommits};

FileMethods& current() {
  static FileMethods m = kPosix;
  return m;
}

std::string errnoText() { return std::strerror(errno); }

// Whether `m`'s syncFileSystem stands for its single syncs: both POSIX's,
// or both replaced (a power cut's model). A table replacing `sync` alone
// watches or fails each file's sync, and gets them.
bool groupUsable(const FileMethods& m) {
  if (!m.syncFileSystem || !m.fileSystemSyncCommits) return false;
  return (m.sync == posixSync) == (m.syncFileSystem == posixSyncFileSystem);
}

bool deviceOf(int fd, dev_t& dev) {
  struct stat sb{};
  if (::fstat(fd, &sb) != 0) return false;
  dev = sb.st_dev;
  return true;
}

// Whether one sync of the file system holding `fd` (device `dev`) covers
// every file on it, asked once per device and check.
bool syncCommitsAll(const FileMethods& m, int fd, dev_t dev) {
  static std::map<std::pair<int (*)(int), dev_t>, bool> known;
  const auto key = std::make_pair(m.fileSystemSyncCommits, dev);
  if (const auto it = known.find(key); it != known.end()) return it->second;
  const bool all = m.fileSystemSyncCommits(fd) == 1;
  known.emplace(key, all);
  return all;
}

// A file system a run writes to where its group sync is a sync of the file
// system. `anchor` is a descriptor of the folder first written there, opened
// before the run's first write to it: a sync of the file system through it
// reports any write-back failure on it since (one through a descriptor
// opened later would not).
struct RunDevice {
  int anchor = -1;
};

// The files whose syncs a SyncBatch holds: descriptor -> path.
struct Batch {
  int depth = 0;
  std::map<int, std::string> files;
};
Batch& batch() {
  static Batch b;
  return b;
}

// The run being tracked (beginRunWrites) and the files open in the process.
struct RunWrites {
  int depth = 0;
  std::function<void(const std::string&)> firstWrite;
  std::set<std::string> named;
  std::map<int, std::string> written;  // descriptor -> path, since the last sync
  std::map<dev_t, RunDevice> devices;
};
RunWrites& run() {
  static RunWrites r;
  return r;
}
std::multiset<std::string>& openPaths() {
  static std::multiset<std::string> p;
  return p;
}

bool endsWithNoCase(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Opens the run's anchor on the device of `fd` when its group sync there is
// a sync of the file system.
void anchorRunDevice(int fd, const std::string& path) {
  const FileMethods& m = fileMethods();
  dev_t dev{};
  if (!groupUsable(m) || !deviceOf(fd, dev) || !syncCommitsAll(m, fd, dev)) return;
  RunDevice& d = run().devices[dev];
  if (d.anchor < 0) d.anchor = m.open(folderOf(path).c_str(), O_RDONLY, 0);
}

// Before a write of `fd` (`path`) while a run is tracked. An index's page
// journal (".ntj") is synced with the run's files but not named: after a
// power cut the restart marks every index the run named to be built again,
// so the page images kept to roll one back are never read (naming it cost a
// sync of the run's journal at its first write).
void noteWrite(int fd, const std::string& path) {
  RunWrites& r = run();
  if (r.depth == 0 || r.written.count(fd) || endsWithNoCase(path, ".dwi")) return;
  if (!endsWithNoCase(path, ".ntj") && r.named.insert(path).second && r.firstWrite) r.firstWrite(path);
  r.written.emplace(fd, path);
  anchorRunDevice(fd, path);
}

// syncFiles, through the run's anchors (`devices`) where it has them.
Status syncTogether(const std::vector<SyncTarget>& targets, const FileMethods& m,
                    const std::map<dev_t, RunDevice>* devices) {
  Status first;
  const auto failed = [&](const std::string& path, int err) {
    if (first.isOk()) first = {Code::IoError, path + ": sync failed: " + std::strerror(err)};
  };
  // Each on its own: the file, then its folder entry.
  const auto syncOne = [&](const SyncTarget& t) {
    if (m.sync(t.fd) != 0) {
      failed(t.path, errno);
      return false;
    }
    if (!t.entry) return true;
    const Status s = syncFolderOf(t.path);
    if (!s.isOk() && first.isOk()) first = s;
    return s.isOk();
  };
  struct Group {
    int fd = -1;
    std::vector<const SyncTarget*> files;
  };
  std::map<dev_t, Group> groups;
  const bool usable = groupUsable(m);
  for (const SyncTarget& t : targets) {
    dev_t dev{};
    if (usable && deviceOf(t.fd, dev) && syncCommitsAll(m, t.fd, dev)) {
      Group& g = groups[dev];
      if (g.fd < 0) g.fd = t.fd;
      g.files.push_back(&t);
    } else {
      (void)syncOne(t);
    }
  }
  for (auto& [dev, g] : groups) {
    if (devices)
      if (const auto it = devices->find(dev); it != devices->end() && it->second.anchor >= 0) g.fd = it->second.anchor;
    if (m.syncFileSystem(g.fd) == 0) continue;
    // Refused: each file is asked on its own, which names the one at fault.
    // When every one is on the disk so, the failure was another file's on
    // the same file system.
    for (const SyncTarget* t : g.files) (void)syncOne(*t);
  }
  return first;
}

}  // namespace

Status syncFiles(const std::vector<SyncTarget>& targets, const FileMethods& methods) {
  ZOLT_TRY(syncTogether(targets, methods, nullptr));
  // On the disk now: the run's files among them need no sync at their close.
  for (const SyncTarget& t : targets) run().written.erase(t.fd);
  return Status::ok();
}

SyncBatch::SyncBatch() : outer_(batch().depth++ == 0) {}

SyncBatch::~SyncBatch() {
  if (outer_) (void)commit();
  --batch().depth;
}

Status SyncBatch::commit() {
  if (!outer_) return Status::ok();
  Batch& b = batch();
  std::vector<SyncTarget> targets;
  targets.reserve(b.files.size());
  for (const auto& [fd, path] : b.files) targets.push_back({fd, path, false});
  b.files.clear();
  return syncFiles(targets);
}

void beginRunWrites(std::function<void(const std::string&)> firstWrite) {
  RunWrites& r = run();
  if (r.depth++ > 0) return;
  r.firstWrite = std::move(firstWrite);
  r.named.clear();
  r.written.clear();
}

void runFileNamed(const std::string& path) {
  if (run().depth > 0) run().named.insert(path);
}

Status syncRunWrites() {
  RunWrites& r = run();
  std::vector<SyncTarget> targets;
  targets.reserve(r.written.size());
  for (const auto& [fd, path] : r.written) targets.push_back({fd, path, false});
  const Status s = syncTogether(targets, fileMethods(), &r.devices);
  r.written.clear();
  return s;
}

void endRunWrites() {
  RunWrites& r = run();
  if (r.depth == 0 || --r.depth > 0) return;
  for (auto& [dev, d] : r.devices)
    if (d.anchor >= 0) (void)fileMethods().close(d.anchor);
  r.devices.clear();
  r.firstWrite = nullptr;
  r.named.clear();
  r.written.clear();
}

std::vector<std::string> openFilePaths() {
  std::vector<std::string> out;
  for (const std::string& p : openPaths())
    if (out.empty() || out.back() != p) out.push_back(p);
  return out;
}

namespace {
WorkFileTest& workFileTest() {
  static WorkFileTest test = nullptr;
  return test;
}
}  // namespace

void setWorkFileTest(WorkFileTest test) { workFileTest() = test; }
bool isWorkFile(const std::string& path) { return workFileTest() && workFileTest()(path); }

const FileMethods& posixFileMethods() { return kPosix; }
const FileMethods& fileMethods() { return current(); }
void setFileMethods(const FileMethods& methods) { current() = methods; }

File::~File() { (void)close(); }

File::File(File&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), work_(std::exchange(o.work_, false)), path_(std::move(o.path_)),
      head_(std::exchange(o.head_, nullptr)), headLen_(std::exchange(o.headLen_, 0)),
      useMap_(std::exchange(o.useMap_, false)), mapFailed_(std::exchange(o.mapFailed_, false)),
      body_(std::exchange(o.body_, nullptr)), bodyLen_(std::exchange(o.bodyLen_, 0)),
      known_(std::exchange(o.known_, 0)) {}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    (void)close();
    fd_ = std::exchange(o.fd_, -1);
    work_ = std::exchange(o.work_, false);
    path_ = std::move(o.path_);
    head_ = std::exchange(o.head_, nullptr);
    headLen_ = std::exchange(o.headLen_, 0);
    useMap_ = std::exchange(o.useMap_, false);
    mapFailed_ = std::exchange(o.mapFailed_, false);
    body_ = std::exchange(o.body_, nullptr);
    bodyLen_ = std::exchange(o.bodyLen_, 0);
    known_ = std::exchange(o.known_, 0);
  }
  return *this;
}

namespace {

// File systems whose page cache is the file for every process on the machine.
bool localFileSystem(int fd) {
  struct statfs fs{};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

char* File::mapHead(std::uint64_t len) {
  if (head_ && headLen_ >= len) return head_;
  if (fd_ < 0 || head_ || len == 0 || fileMethods().pwrite != posixPwrite || ++headUses_ < usesBeforeMap ||
      !localFileSystem(fd_))
    return nullptr;
  void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return nullptr;
  head_ = static_cast<char*>(p);
  headLen_ = len;
  return head_;
}

void File::useMap(bool on) {
  useMap_ = on;
  if (!on) unmapBody();
}

// Mapped with room to grow: a file that grows a little is not mapped again.
const char* File::mapped(std::uint64_t off, std::uint64_t len) const {
  if (!useMap_ || fileMethods().pwrite != posixPwrite || fileMethods().pread != posixPread) return nullptr;
  if (off + len <= known_) return body_ + off;
  if (mapFailed_ || fd_ < 0) return nullptr;
  if (!body_) {
    const std::uint64_t last = std::exchange(lastAsk_, off);
    if ((off > last ? off - last : last - off) > kNearAsk || ++bodyUses_ < usesBeforeMap) return nullptr;
  }
  const long long size = posixSize(fd_);
  if (size < 0 || std::uint64_t(size) < off + len) {
    if (size >= 0) known_ = std::min(std::uint64_t(size), bodyLen_);
    return nullptr;
  }
  if (std::uint64_t(size) > bodyLen_) {
    unmapBody();
    constexpr std::uint64_t kStep = std::uint64_t(1) << 20;
    const std::uint64_t want = (std::uint64_t(size) + std::uint64_t(size) / 4 + kStep) / kStep * kStep;
    void* p = localFileSystem(fd_) ? ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0) : MAP_FAILED;
    if (p == MAP_FAILED) {
      mapFailed_ = true;
      return nullptr;
    }
    body_ = static_cast<char*>(p);
    bodyLen_ = want;
  }
  known_ = std::min(std::uint64_t(size), bodyLen_);
  return body_ + off;
}

void File::unmapBody() const {
  if (body_) ::munmap(body_, bodyLen_);
  body_ = nullptr;
  bodyLen_ = known_ = 0;
}

void File::wrote(std::uint64_t off, std::uint64_t len) {
  if (body_ && off <= known_) known_ = std::min(std::max(known_, off + len), bodyLen_);
}

void File::unmapHead() {
  if (head_) ::munmap(head_, headLen_);
  head_ = nullptr;
  headLen_ = 0;
}

Status File::ioError(const char* what) const {
  return {Code::IoError, path_ + ": " + what + " failed: " + errnoText()};
}

Status File::open(const std::string& path, OpenMode mode) {
  (void)close();
  int flags = O_RDWR;
  switch (mode) {
    case OpenMode::ReadWrite: flags = O_RDWR; break;
    case OpenMode::ReadOnly: flags = O_RDONLY; break;
    case OpenMode::Create: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::CreateNew: flags = O_RDWR | O_CREAT | O_EXCL; break;
  }
  path_ = path;
  work_ = isWorkFile(path_);
  int fd = fileMethods().open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == ENOENT) return {Code::NotFound, path + ": file not found"};
    if (errno == EEXIST) return {Code::Exists, path + ": file already exists"};
    return ioError("open");
  }
  fd_ = fd;
  if (!work_) openPaths().insert(path_);
  return Status::ok();
}

Status File::close() {
  unmapHead();
  unmapBody();
  useMap_ = mapFailed_ = false;
  headUses_ = bodyUses_ = 0;
  lastAsk_ = 0;
  if (fd_ < 0) return Status::ok();
  int fd = std::exchange(fd_, -1);
  if (!work_)
    if (auto it = openPaths().find(path_); it != openPaths().end()) openPaths().erase(it);
  // Written by the run being tracked, or its sync held by a batch: synced
  // now, while it still can be. (Left to the run's sync of the file system,
  // a closed table's rows could be lost while a later write of the run,
  // which a resume reads to decide what was done, is kept: a levelling's
  // row behind its card.)
  Status synced;
  const bool held = batch().files.erase(fd) > 0;
  const bool tracked = run().written.erase(fd) > 0;
  if ((held || tracked) && fileMethods().sync(fd) != 0) synced = ioError("sync");
  if (fileMethods().close(fd) != 0) return ioError("close");
  return synced;
}

Status File::read(void* buf, std::uint64_t len, std::uint64_t off, std::uint64_t* got) const {
  if (const char* p = useMap_ && len > 0 ? mapped(off, len) : nullptr) {
    std::memcpy(buf, p, len);
    if (got) *got = len;
    return Status::ok();
  }
  long long n = fileMethods().pread(fd_, buf, len, off);
  if (n < 0) return ioError("read");
  if (got) *got = static_cast<std::uint64_t>(n);
  return Status::ok();
}

Status File::readExact(void* buf, std::uint64_t len, std::uint64_t off) const {
  std::uint64_t got = 0;
  ZOLT_TRY(read(buf, len, off, &got));
  if (got != len) return {Code::Corrupt, path_ + ": file too short (wanted " + std::to_string(len) +
                                             " bytes at offset " + std::to_string(off) + ")"};
  return Status::ok();
}

Status File::write(const void* buf, std::uint64_t len, std::uint64_t off) {
  if (!work_) noteWrite(fd_, path_);
  if (off + len <= known_ && len > 0)
    if (char* p = const_cast<char*>(mapped(off, len))) {
      std::memcpy(p, buf, len);
      return Status::ok();
    }
  long long n = fileMethods().pwrite(fd_, buf, len, off);
  if (n < 0 || static_cast<std::uint64_t>(n) != len) return ioError("write");
  wrote(off, len);
  return Status::ok();
}

Status File::writePieces(const Piece* pieces, std::size_t count, std::uint64_t off) {
  if (!work_) noteWrite(fd_, path_);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += pieces[i].len;
  if (off + total <= known_ && total > 0)
    if (char* p = const_cast<char*>(mapped(off, total))) {
      for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(p, pieces[i].data, pieces[i].len);
        p += pieces[i].len;
      }
      return Status::ok();
    }
  const std::uint64_t start = off;
  if (fileMethods().pwrite != posixPwrite) {
    for (std::size_t i = 0; i < count; ++i) {
      ZOLT_TRY(write(pieces[i].data, pieces[i].len, off));
      off += pieces[i].len;
    }
    return Status::ok();
  }
  iovec iov[IOV_MAX];
  std::size_t i = 0, skip = 0;  // next piece, bytes of it already written
  while (i < count) {
    int n = 0;
    std::uint64_t want = 0;
    for (std::size_t k = i; k < count && n < IOV_MAX; ++k, ++n) {
      const std::size_t from = k == i ? skip : 0;
      iov[n].iov_base = const_cast<char*>(static_cast<const char*>(pieces[k].data) + from);
      iov[n].iov_len = pieces[k].len - from;
      want += iov[n].iov_len;
    }
    if (want == 0) break;
    ssize_t w = ::pwritev(fd_, iov, n, static_cast<off_t>(off));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return ioError("write");
    off += std::uint64_t(w);
    for (std::uint64_t left = std::uint64_t(w); left > 0;) {
      const std::uint64_t rest = pieces[i].len - skip;
      if (left < rest) {
        skip += left;
        break;
      }
      left -= rest;
      skip = 0;
      ++i;
    }
  }
  wrote(start, total);
  return Status::ok();
}

Status File::truncate(std::uint64_t size) {
  if (!work_) noteWrite(fd_, path_);
  known_ = std::min(known_, size);
  if (fileMethods().truncate(fd_, size) != 0) return ioError("truncate");
  return Status::ok();
}

Status File::sync() {
  if (work_) return Status::ok();  // nothing in it outlives a power cut
  if (batch().depth > 0)
    batch().files.emplace(fd_, path_);
  else if (fileMethods().sync(fd_) != 0)
    return ioError("sync");
  run().written.erase(fd_);
  return Status::ok();
}

Status File::size(std::uint64_t& out) const {
  long long n = fileMethods().size(fd_);
  if (n < 0) return ioError("stat");
  out = static_cast<std::uint64_t>(n);
  if (body_) known_ = std::min(out, bodyLen_);
  return Status::ok();
}

Status File::lock(std::uint64_t start, std::uint64_t len, LockKind kind) {
  if (fileMethods().lock(fd_, start, len, kind) == 0) return Status::ok();
  if (errno == EAGAIN) return {Code::LockConflict, path_ + ": locked by another user"};
  return ioError("lock");
}

Status File::unlock(std::uint64_t start, std::uint64_t len) {
  if (fileMethods().unlock(fd_, start, len) == 0) return Status::ok();
  return ioError("unlock");
}

Status renameFile(const std::string& from, const std::string& to) {
  if (fileMethods().rename(from.c_str(), to.c_str()) != 0)
    return {Code::IoError, from + ": rename to " + to + " failed: " + errnoText()};
  return Status::ok();
}

Status removeFile(const std::string& path) {
  if (fileMethods().unlink(path.c_str()) != 0 && errno != ENOENT)
    return {Code::IoError, path + ": delete failed: " + errnoText()};
  return Status::ok();
}

bool fileExists(const std::string& path) { return fileMethods().exists(path.c_str()) != 0; }

Status syncFolderOf(const std::string& path) {
  File d;
  ZOLT_TRY(d.open(folderOf(path), OpenMode::ReadOnly));
  ZOLT_TRY(d.sync());
  return d.close();
}

}  // namespace zolt::platform::tables
