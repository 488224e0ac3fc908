// power_cut.cpp - the power cut and the full disk of power_cut.h.
#include "zolt/system_tests/power/power_cut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "zolt/core/posting_journal.h"

namespace zolt::power {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

// The real POSIX file methods; every cut and full-disk method below falls through to them for the
// actual I/O.
const tb::FileMethods& posix() { return tb::posixFileMethods(); }

// One unsynced change of a file's bytes.
struct Op {
  // True for a truncate, false for a write.
  bool truncate = false;
  std::uint64_t off = 0;   // write: offset
  std::string data;        // write: the new bytes
  // For a write, only the part of the overwritten range that lay inside the old size; bytes past
  // oldSize are undone by shrinking back to oldSize instead.
  std::string old;         // the bytes replaced (write) or cut off (truncate)
  std::uint64_t oldSize = 0;
  std::uint64_t newSize = 0;  // truncate
};

// One unsynced folder entry.
struct Entry {
  // Create and Unlink use only `a`; Rename moves `a` to `b`.
  enum Kind { Create, Unlink, Rename } kind;
  std::string folder;
  std::string a, b;                   // path; rename: from, to
  std::optional<std::string> saved;   // unlink: the synced content; rename: the target's replaced
};

// One child's bookkeeping since its last syncs: `pending` holds each file's unsynced ops in order,
// `entries` the unsynced folder changes. A cutAt of 0 never cuts, which is how a counting run is
// made.
struct State {
  std::mt19937_64 rng;
  long cutAt = 0;
  long writes = 0;
  int reportFd = -1;
  std::map<int, std::string> fds;         // open descriptors: absolute path
  std::map<int, bool> dirs;               // descriptors of folders
  std::map<std::string, std::vector<Op>> pending;  // by path
  std::vector<Entry> entries;
};
// Set only inside runCut's forked child; the cut methods dereference it without a check, so they
// must never be installed before it is set.
State* st = nullptr;

// Normalised so that one file reached by different relative paths keys the same `pending` and
// `fds` entries; a failed lookup is ignored.
std::string absolute(const char* path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  return p.lexically_normal().string();
}
std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
void writeAll(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
}

// Returns fewer than `len` bytes when the file ends early or pread fails.
std::string readRange(int fd, std::uint64_t off, std::uint64_t len) {
  std::string s(len, '\0');
  std::uint64_t got = 0;
  while (got < len) {
    const ssize_t n = ::pread(fd, s.data() + got, len - got, off_t(off + got));
    if (n <= 0) break;
    got += std::uint64_t(n);
  }
  s.resize(got);
  return s;
}
// A failed fstat counts as size 0.
std::uint64_t sizeOf(int fd) {
  struct stat sb {};
  return ::fstat(fd, &sb) == 0 ? std::uint64_t(sb.st_size) : 0;
}

// A write past the end grows the file with zero bytes: content of 4 bytes, a 2-byte write at
// offset 6, resizes to 8 with bytes 4 and 5 zero.
void applyOp(std::string& content, const Op& op) {
  if (op.truncate) {
    content.resize(op.newSize);
    return;
  }
  if (content.size() < op.off + op.data.size()) content.resize(op.off + op.data.size());
  content.replace(op.off, op.data.size(), op.data);
}
// The content as at the file's last sync: the unsynced ops undone, newest first.
std::string syncedImage(std::string content, const std::vector<Op>& ops) {
  // Newest first, because each op's `old` and `oldSize` describe the file as it was just before
  // that op.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    const Op& op = *it;
    if (op.truncate) {
      // A shrink gets its cut-off bytes back; a growth is undone by the resize alone. Example:
      // oldSize 10, newSize 4, six old bytes: 4 + 6 = 10.
      if (op.newSize < op.oldSize) {
        content.resize(op.newSize);
        content += op.old;
      }
      content.resize(op.oldSize);
    } else {
      // Example: an 8-byte file written with 4 bytes at 6 kept 2 old bytes; undo puts them back at
      // 6 and shrinks 10 to 8.
      if (content.size() < op.off + op.old.size()) content.resize(op.off + op.old.size());
      content.replace(op.off, op.old.size(), op.old);
      content.resize(op.oldSize);
    }
  }
  return content;
}
// The file as a cut would leave it if every unsynced op of it were lost.
std::string syncedImageOf(const std::string& path) {
  auto it = st->pending.find(path);
  return syncedImage(readAll(path), it == st->pending.end() ? std::vector<Op>{} : it->second);
}

// Writes one line to the parent's pipe; the parent parses these lines after the child ends.
void report(const std::string& text) {
  if (st->reportFd < 0) return;
  const std::string line = text + "\n";
  (void)!::write(st->reportFd, line.data(), line.size());
}

// One `keep` share is drawn per cut, and then each unsynced op survives with that probability.
// Kept ops are replayed in order over the synced image, so a cut can lose a middle write yet keep
// a later one. The process then leaves with _exit, so the scenario never goes on past the cut.
[[noreturn]] void powerFails(const std::string& where) {
  std::ostringstream said;
  said << "CUT at write " << st->writes << " (" << fs::path(where).filename().string() << ")";
  std::uniform_real_distribution<double> share(0, 1);
  const double keep = share(st->rng);
  // Files: a random subset of the unsynced writes kept, replayed over the synced image.
  for (auto& [path, ops] : st->pending) {
    // Files already removed are left to the folder undo below.
    if (ops.empty() || !fs::exists(path)) continue;
    std::string content = syncedImage(readAll(path), ops);
    std::string dropped;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (share(st->rng) < keep) {
        applyOp(content, ops[i]);
      } else {
        dropped += " " + std::string(ops[i].truncate ? "trunc" : "w") + "@" +
                   std::to_string(ops[i].truncate ? ops[i].newSize : ops[i].off) +
                   (ops[i].truncate ? "" : "+" + std::to_string(ops[i].data.size()));
      }
    }
    // Written through plain open and write, so this restoring is neither recorded nor counted.
    writeAll(path, content);
    if (!dropped.empty()) said << "; " << fs::path(path).filename().string() << " lost" << dropped;
  }
  // Folders: a random tail of each folder's unsynced entries undone, newest first.
  std::map<std::string, std::size_t> count, keepUpTo;
  for (const Entry& e : st->entries) ++count[e.folder];
  // The first keepUpTo entries of each folder survive and the rest are undone: a folder with 3
  // entries and keepUpTo 1 loses its 2nd and 3rd.
  for (const auto& [folder, n] : count) keepUpTo[folder] = std::uniform_int_distribution<std::size_t>(0, n)(st->rng);
  std::map<std::string, std::size_t> seen;
  std::vector<bool> undo(st->entries.size());
  for (std::size_t i = 0; i < st->entries.size(); ++i) undo[i] = ++seen[st->entries[i].folder] > keepUpTo[st->entries[i].folder];
  // Undone newest first, so that chains such as a create followed by a rename unwind in reverse
  // order.
  for (std::size_t i = st->entries.size(); i-- > 0;) {
    if (!undo[i]) continue;
    const Entry& e = st->entries[i];
    const std::string name = fs::path(e.a).filename().string();
    switch (e.kind) {
      case Entry::Create:
        ::unlink(e.a.c_str());
        said << "; created " << name << " vanished";
        break;
      case Entry::Unlink:
        // The content restored is the synced image taken at unlink time.
        if (e.saved) writeAll(e.a, *e.saved);
        said << "; removed " << name << " came back";
        break;
      case Entry::Rename:
        ::rename(e.b.c_str(), e.a.c_str());
        if (e.saved) writeAll(e.b, *e.saved);
        said << "; rename of " << name << " undone";
        break;
    }
  }
  report(said.str());
  ::_exit(0);
}

// Existence is checked before the open, so that a file the open creates is recorded as a Create
// entry. An O_TRUNC of a non-empty file is recorded as a truncate op holding the bytes it had.
int cutOpen(const char* path, int flags, int mode) {
  const std::string abs = absolute(path);
  const bool existed = ::access(path, F_OK) == 0;
  std::optional<std::string> before;
  if (existed && (flags & O_TRUNC)) before = readAll(abs);
  const int fd = posix().open(path, flags, mode);
  if (fd < 0) return fd;
  struct stat sb {};
  const bool dir = ::fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode);
  // Folder descriptors are tracked too, because a sync of one makes that folder's entries durable.
  st->fds[fd] = abs;
  st->dirs[fd] = dir;
  if (!existed) st->entries.push_back({Entry::Create, folderOf(abs), abs, {}, {}});
  if (before && !before->empty()) {
    Op op;
    op.truncate = true;
    op.old = *before;
    op.oldSize = before->size();
    op.newSize = 0;
    st->pending[abs].push_back(std::move(op));
  }
  return fd;
}
int cutClose(int fd) {
  st->fds.erase(fd);
  st->dirs.erase(fd);
  return posix().close(fd);
}
// The counter rises before the check, so cutAt 1 cuts at the first write and the write at cutAt
// never reaches the file.
long long cutPwrite(int fd, const void* buf, std::uint64_t len, std::uint64_t off) {
  ++st->writes;
  const std::string& path = st->fds[fd];
  // ZOLT_POWER_TRACE=1: every write and sync in the report (to follow a seed).
  if (std::getenv("ZOLT_POWER_TRACE"))
    report("write " + std::to_string(st->writes) + " " + fs::path(path).filename().string() + "@" +
           std::to_string(off) + "+" + std::to_string(len));
  if (st->cutAt > 0 && st->writes == st->cutAt) powerFails(path);
  Op op;
  op.off = off;
  op.oldSize = sizeOf(fd);
  op.old = off < op.oldSize ? readRange(fd, off, std::min<std::uint64_t>(len, op.oldSize - off)) : std::string();
  op.data.assign(static_cast<const char*>(buf), len);
  const long long n = posix().pwrite(fd, buf, len, off);
  // Failed and zero-byte writes leave no op; a short write records only the bytes that landed.
  if (n > 0) {
    op.data.resize(std::size_t(n));
    st->pending[path].push_back(std::move(op));
  }
  return n;
}
int cutTruncate(int fd, std::uint64_t size) {
  const std::string& path = st->fds[fd];
  Op op;
  op.truncate = true;
  op.oldSize = sizeOf(fd);
  op.newSize = size;
  // Only a shrink has bytes to keep; a growth is undone by resizing back to oldSize.
  if (size < op.oldSize) op.old = readRange(fd, size, op.oldSize - size);
  const int r = posix().truncate(fd, size);
  if (r == 0) st->pending[path].push_back(std::move(op));
  return r;
}
// Records are dropped only after the real sync succeeds: a folder's sync drops that folder's
// entries, a file's sync drops its pending ops.
int cutSync(int fd) {
  const int r = posix().sync(fd);
  if (r != 0) return r;
  const std::string& path = st->fds[fd];
  if (std::getenv("ZOLT_POWER_TRACE")) report("sync " + fs::path(path).filename().string());
  if (st->dirs[fd]) {
    std::erase_if(st->entries, [&](const Entry& e) { return e.folder == path; });
  } else {
    st->pending.erase(path);
  }
  return r;
}
// A sync of the file system: every file's and folder's changes on the
// device of `fd` so far are on the disk.
int cutSyncFileSystem(int fd) {
  // Each record is matched by the device of its folder; a folder that no longer exists fails stat
  // and keeps its records.
  const int r = posix().syncFileSystem(fd);
  if (r != 0) return r;
  struct stat at {};
  if (::fstat(fd, &at) != 0) return -1;
  const auto onDevice = [&](const std::string& path) {
    struct stat sb {};
    return ::stat(path.c_str(), &sb) == 0 && sb.st_dev == at.st_dev;
  };
  if (std::getenv("ZOLT_POWER_TRACE")) report("sync of the file system");
  std::erase_if(st->pending, [&](const auto& p) { return onDevice(folderOf(p.first)); });
  std::erase_if(st->entries, [&](const Entry& e) { return onDevice(e.folder); });
  return r;
}
int cutRename(const char* from, const char* to) {
  const std::string a = absolute(from), b = absolute(to);
  std::optional<std::string> replaced;
  // The replaced target is kept as its synced image, which is what a cut would bring back.
  if (::access(to, F_OK) == 0) replaced = syncedImageOf(b);
  const int r = posix().rename(from, to);
  if (r != 0) return r;
  // The pending ops and any open descriptors follow the file to its new name.
  auto it = st->pending.find(a);
  std::vector<Op> ops = it == st->pending.end() ? std::vector<Op>{} : std::move(it->second);
  st->pending.erase(a);
  st->pending[b] = std::move(ops);
  for (auto& [fd, p] : st->fds)
    if (p == a) p = b;
  st->entries.push_back({Entry::Rename, folderOf(b), a, b, replaced});
  return r;
}
int cutUnlink(const char* path) {
  const std::string abs = absolute(path);
  std::optional<std::string> saved;
  if (::access(path, F_OK) == 0) saved = syncedImageOf(abs);
  // After a successful unlink the file's pending ops no longer matter; its synced content lives on
  // in the entry.
  const int r = posix().unlink(path);
  if (r != 0) return r;
  st->pending.erase(abs);
  st->entries.push_back({Entry::Unlink, folderOf(abs), abs, {}, saved});
  return r;
}

// Reads and the other methods stay POSIX; only these eight calls are recorded.
tb::FileMethods cutMethods() {
  tb::FileMethods m = posix();
  m.open = cutOpen;
  m.close = cutClose;
  m.pwrite = cutPwrite;
  m.truncate = cutTruncate;
  m.sync = cutSync;
  m.syncFileSystem = cutSyncFileSystem;
  m.rename = cutRename;
  m.unlink = cutUnlink;
  return m;
}

// The full disk.
long fullFrom = 0;
// Counts every pwrite and every growing truncate since startFull.
long fullWrites = 0;
long fullRefused = 0;
// Refuses from attempt fullFrom on: with fullFrom 3, attempts 1 and 2 pass and 3 onward fail with
// ENOSPC. A very large fullFrom only counts.
bool diskFull() {
  ++fullWrites;
  if (fullWrites < fullFrom) return false;
  ++fullRefused;
  errno = ENOSPC;
  return true;
}
tb::FileMethods fullMethods() {
  tb::FileMethods m = posix();
  m.pwrite = [](int fd, const void* b, std::uint64_t l, std::uint64_t o) -> long long {
    const bool full = diskFull();
    if (std::getenv("ZOLT_POWER_TRACE")) {
      std::error_code ec;
      std::fprintf(stderr, "%s write %ld %s@%llu+%llu\n", full ? "REFUSED" : "ok", fullWrites,
                   fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().c_str(),
                   (unsigned long long)o, (unsigned long long)l);
    }
    return full ? -1 : posix().pwrite(fd, b, l, o);
  };
  m.truncate = [](int fd, std::uint64_t size) -> int {
    // Shrinking or same-size truncates are neither counted nor refused.
    if (size > sizeOf(fd) && diskFull()) return -1;
    return posix().truncate(fd, size);
  };
  return m;
}
// Resets the counters, so each FullDisk counts from its own first write.
tb::FileMethods startFull(long from) {
  fullFrom = from;
  fullWrites = 0;
  fullRefused = 0;
  return fullMethods();
}

}  // namespace

// Runs the scenario in a forked child with the cut methods in both the table layer and the
// journal; the parent only reads the child's report lines and parses them. The flush before fork
// keeps buffered output from being printed twice. A failed pipe returns a ChildRun with nothing
// set.
ChildRun runCut(std::uint64_t seed, long cutAt, const std::string& bootId, const std::function<bool()>& scenario) {
  int pipeFds[2];
  ChildRun out;
  if (::pipe(pipeFds) != 0) return out;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::setenv("ZOLT_BOOT_ID", bootId.c_str(), 1);
    // Static so that `st` points at storage that lasts for the whole child.
    static State state;
    state.rng.seed(seed);
    state.cutAt = cutAt;
    state.reportFd = pipeFds[1];
    st = &state;
    tb::setFileMethods(cutMethods());
    core::setJournalFileMethods(cutMethods());
    bool complete = false;
    try {
      complete = scenario();
    } catch (const std::exception& e) {
      report(std::string("THROWN ") + e.what());
    } catch (...) {
      report("THROWN");
    }
    report(std::string(complete ? "FINISHED" : "INCOMPLETE") + " writes " + std::to_string(state.writes));
    std::fflush(nullptr);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buf[4096];
  // Reads to end of file, which comes when the child exits and its write end closes; the parent
  // closed its own copy above.
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  out.report = text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("CUT at write ", 0) == 0) {
      out.cut = true;
      // 13, 16 and 18 are the lengths of the three prefixes; after a cut, `writes` is the number
      // of the cut write.
      out.writes = std::atol(line.c_str() + 13);
    } else if (line.rfind("FINISHED writes ", 0) == 0) {
      out.finished = true;
      out.writes = std::atol(line.c_str() + 16);
    } else if (line.rfind("INCOMPLETE writes ", 0) == 0) {
      out.writes = std::atol(line.c_str() + 18);
    }
  }
  // A child killed by a signal sent no FINISHED or CUT line, so the report says why.
  if (!WIFEXITED(status)) out.report += "child ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
  return out;
}

// The journal methods in use are kept so that the destructor can put them back.
FullDisk::FullDisk(long from) : guard_(startFull(from)), journals_(core::journalFileMethods()) {
  core::setJournalFileMethods(fullMethods());
}
FullDisk::~FullDisk() { core::setJournalFileMethods(journals_); }
long FullDisk::writes() { return fullWrites; }
long FullDisk::refused() { return fullRefused; }

// An explicit ZOLT_POWER_SEEDS list replaces everything; otherwise seeds 1..count, plus the known
// seeds above count so that none repeats. Example: count 8, known {3, 17} gives 1..8 and 17.
std::vector<std::uint64_t> seeds(int ciCount, const std::vector<std::uint64_t>& known) {
  std::vector<std::uint64_t> out;
  if (const char* list = std::getenv("ZOLT_POWER_SEEDS"); list && *list) {
    std::istringstream in(list);
    for (std::string s; std::getline(in, s, ',');)
      if (!s.empty()) out.push_back(std::strtoull(s.c_str(), nullptr, 10));
    return out;
  }
  int count = ciCount;
  if (const char* n = std::getenv("ZOLT_POWER_SEEDS_COUNT"); n && *n) count = std::atoi(n);
  for (int i = 1; i <= count; ++i) out.push_back(std::uint64_t(i));
  for (std::uint64_t k : known)
    if (k > std::uint64_t(std::max(count, 0))) out.push_back(k);
  return out;
}

// Matches the extension in any case; a missing or journal-less folder gives "(no journal)".
std::string journalsIn(const std::string& folder) {
  std::string out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (ext != ".JRN") continue;
    out += "--- " + e.path().filename().string() + "\n" + readAll(e.path().string()) + "\n";
  }
  return out.empty() ? "(no journal)" : out;
}

}  // namespace zolt::power
