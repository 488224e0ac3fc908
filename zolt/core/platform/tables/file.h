// file.h - the file layer under the table engine: one open file and a
// swappable table of the system calls it makes.
//
// Everything the engine does to a disk file goes through FileMethods, so a
// test can replace one entry (fail the Nth write, lose writes at sync, stop
// a rename) without touching the code above. The default table calls POSIX.
// File is an owning handle over one open file description; byte-range locks
// taken through it (lock.h) belong to that description and die with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/status.h"

namespace zolt::platform::tables {

enum class LockKind : std::uint8_t { Read, Write };

// The system calls of the file layer. Return conventions follow POSIX
// (-1 and errno on failure).
struct FileMethods {
  int (*open)(const char* path, int flags, int mode);
  int (*close)(int fd);
  long long (*pread)(int fd, void* buf, std::uint64_t len, std::uint64_t off);
  long long (*pwrite)(int fd, const void* buf, std::uint64_t len, std::uint64_t off);
  int (*truncate)(int fd, std::uint64_t size);
  int (*sync)(int fd);
  long long (*size)(int fd);
  // Non-blocking open-file-description byte-range lock; -1/EAGAIN on conflict.
  int (*lock)(int fd, std::uint64_t start, std::uint64_t len, LockKind kind);
  int (*unlock)(int fd, std::uint64_t start, std::uint64_t len);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*exists)(const char* path);  // 1 when the path names a file, else 0
  // One sync of the whole file system holding `fd`: every file's writes and
  // every folder entry made on it so far reach the disk together (syncfs).
  int (*syncFileSystem)(int fd);
  // 1 when syncFileSystem is a full commit of the file system holding `fd`
  // (a local journalling or memory file system), 0 when only each file's own
  // sync can be trusted there (a network share, a file system not known).
  int (*fileSystemSyncCommits)(int fd);
};

// The POSIX implementation.
const FileMethods& posixFileMethods();
// The table in use (process-wide).
const FileMethods& fileMethods();
void setFileMethods(const FileMethods& methods);

// Puts a replacement table in place for one scope (tests).
class FileMethodsGuard {
 public:
  explicit FileMethodsGuard(const FileMethods& m) : saved_(fileMethods()) { setFileMethods(m); }
  ~FileMethodsGuard() { setFileMethods(saved_); }
  FileMethodsGuard(const FileMethodsGuard&) = delete;
  FileMethodsGuard& operator=(const FileMethodsGuard&) = delete;

 private:
  FileMethods saved_;
};

enum class OpenMode : std::uint8_t {
  ReadWrite,  // existing file
  ReadOnly,   // existing file
  Create,     // create or truncate, read/write
  CreateNew,  // create, fail with Code::Exists when it is there
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Status open(const std::string& path, OpenMode mode);
  Status close();  // releases every lock of this open
  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // A work file's (see isWorkFile): its writes are not tracked, its syncs are none.
  bool isWork() const { return work_; }

  // Reads exactly `len` bytes; a short read is reported in `got` (end of file).
  Status read(void* buf, std::uint64_t len, std::uint64_t off, std::uint64_t* got = nullptr) const;
  // Reads exactly `len` bytes or fails with Code::Corrupt ("file too short").
  Status readExact(void* buf, std::uint64_t len, std::uint64_t off) const;
  Status write(const void* buf, std::uint64_t len, std::uint64_t off);
  // Writes the pieces one after another from `off`: one gathering system call
  // for many pieces when the POSIX table is in use, otherwise one pwrite per
  // piece (so a replaced table sees every piece as a write of its own).
  struct Piece {
    const void* data;
    std::uint64_t len;
  };
  Status writePieces(const Piece* pieces, std::size_t count, std::uint64_t off);
  Status truncate(std::uint64_t size);
  Status sync();
  Status size(std::uint64_t& out) const;

  // A map costs a fault per page touched and, at close, an unmap that stops
  // every processor to flush its address cache: more than the few system
  // calls of an open that reads or writes a handful of times (a posting's
  // look-up and append). Each map is taken once it was asked for this often
  // in an open (tests of a long open's calls set 1: the map at once).
  static inline unsigned usesBeforeMap = 64;
  // Only asks within this distance of the one before count towards the body
  // map: a fault maps this much of the file around the page touched, so a
  // walk pays one fault for many reads, while reads scattered over a large
  // file (look-ups and inserts in a year's index) would pay one each.
  static constexpr std::uint64_t kNearAsk = 64 * 1024;

  // The first `len` bytes of the file mapped for writing, shared with every
  // other open of it, or null when that is not to be had: a replaced method
  // table (tests see every write as a call), a network file system (whose
  // clients would see a store only at the next write-back), a failed map.
  // A store there is in the file at once for every reader on this machine,
  // and stays when the process is killed, without a system call. The map
  // lasts until close; the file must not be cut below `len` meanwhile. Taken
  // only once the open has asked for it often enough to repay it (null before).
  char* mapHead(std::uint64_t len);
  // Reads and writes through a map of the whole file (what mapHead says of
  // the header holds here): a read or a store inside the file then costs no
  // system call. Only for an open whose file no one else cuts meanwhile (an
  // index, whose rollback of a stopped change cuts it under the index lock,
  // after which its next size() is asked; a table opened exclusively).
  // Bytes past the size last seen are read through the file, which maps them
  // too when it has grown; stores past it are writes (they grow the file).
  // As with the head, a short open is served by system calls alone.
  void useMap(bool on);
  // The bytes [off, off+len) where the map holds them, else null.
  const char* mapped(std::uint64_t off, std::uint64_t len) const;

  // Byte-range locks (see lock.h for the named regions). A conflict gives
  // Code::LockConflict at once; other failures Code::IoError.
  Status lock(std::uint64_t start, std::uint64_t len, LockKind kind);
  Status unlock(std::uint64_t start, std::uint64_t len);

 private:
  Status ioError(const char* what) const;
  void unmapHead();
  void unmapBody() const;
  // Stores of [off, off+len) reach the bytes the map shows (a write past
  // the size seen grows the file as far).
  void wrote(std::uint64_t off, std::uint64_t len);
  int fd_ = -1;
  bool work_ = false;
  std::string path_;
  char* head_ = nullptr;
  std::uint64_t headLen_ = 0;
  unsigned headUses_ = 0;          // calls for the head map before it is taken
  mutable unsigned bodyUses_ = 0;  // likewise for the body map (near asks only)
  mutable std::uint64_t lastAsk_ = 0;  // the offset of the last ask for the body map
  bool useMap_ = false;
  mutable bool mapFailed_ = false;
  mutable char* body_ = nullptr;
  mutable std::uint64_t bodyLen_ = 0;  // mapped
  mutable std::uint64_t known_ = 0;    // of it, what the file holds
};

// Rename/delete through the method table, with the path in the message.
Status renameFile(const std::string& from, const std::string& to);
Status removeFile(const std::string& path);
bool fileExists(const std::string& path);
// Files made durable at one ordering point: each file's writes and, with
// `entry`, its folder entry (a file made by the run).
struct SyncTarget {
  int fd = -1;
  std::string path;
  bool entry = false;
};
// Makes every target durable with as few sync calls as the disk allows:
// where a sync of the file system is a full commit (fileSystemSyncCommits,
// decided once per device), one syncFileSystem covers every target on it,
// folder entries included; elsewhere each file is synced on its own (and its
// folder with `entry`). A method table whose `sync` is replaced while its
// syncFileSystem is POSIX's (a test watching or failing single syncs) gets
// the single syncs. A failed group sync is asked file by file, so that the
// message names the file the disk refused.
Status syncFiles(const std::vector<SyncTarget>& targets, const FileMethods& methods = fileMethods());

// Syncs of files (File::sync) inside its scope that stand at one ordering
// point (the change marks of a table's indexes before a pack, a pack's new
// table and memo) are collected and made durable together by commit()
// (syncFiles). A file closed meanwhile is synced at its close. An inner
// batch joins the outer one; a batch ended without commit (an early return)
// syncs what it holds then.
class SyncBatch {
 public:
  SyncBatch();
  ~SyncBatch();
  SyncBatch(const SyncBatch&) = delete;
  SyncBatch& operator=(const SyncBatch&) = delete;
  Status commit();

 private:
  bool outer_;
};

// The files a posting run writes. While a run is being tracked, the first
// write to each file (but the tables' intent files and the indexes' page
// journals, which a restart does not need) calls `firstWrite` with its path,
// before the write: the run names the
// file in its journal, durably, so that after a power cut the files it may
// have left half-written are known. The files written are synced together by
// syncRunWrites (and at their close, while tracked: a closed file can no
// longer be synced). Process-wide; runs do not nest (an inner begin joins the
// outer run).
void beginRunWrites(std::function<void(const std::string& path)> firstWrite);
// Marks a file as named already (the run's journal listed it up front).
void runFileNamed(const std::string& path);
// Syncs every file written since the last call (or the begin), together
// (syncFiles); the message of a failure names the file.
Status syncRunWrites();
// Ends the tracking (an inner end leaves the outer run tracked).
void endRunWrites();
// The paths of every table, index and memo file open in the process (work
// files left out).
std::vector<std::string> openFilePaths();

// Work files: the files of a station's work tables, emptied and rebuilt at
// every use before anything reads them, so nothing in them has to outlive a
// power cut. A work file is never synced (File::sync does nothing), a run
// neither names nor syncs it, and a restart's repair leaves it alone. Which
// files they are is told once by the table definitions (a test on the path:
// its last part without the extension, any case); until then there are none.
using WorkFileTest = bool (*)(const std::string& path);
void setWorkFileTest(WorkFileTest test);
bool isWorkFile(const std::string& path);

// Forces the folder holding `path` to the disk: a file created, renamed or
// removed there stays so across a power cut (through the method table's
// open and sync, so a test sees it as one more write).
Status syncFolderOf(const std::string& path);

}  // namespace zolt::platform::tables
