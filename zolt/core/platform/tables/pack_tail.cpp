// pack_tail.cpp - the pack of a table whose deleted rows lie near its end
// (an invoice saved again removes its own rows, which are usually the last):
// only the rows from the first deleted one are rewritten, the file is cut
// after the last kept row, and the indexes lose and regain just those rows'
// keys instead of being built again.
//
// Crash safety. The indexes carry the exclusive change mark from before the
// first write until they are flushed after the table is complete, so a stop
// anywhere rebuilds them from the table at the next open. The table: rows
// that move go first into the side file "x.$pt" (synced); only then are they
// written in place and the file cut. The header's count is lowered and synced
// before the cut, so it never counts more records than the file holds. A side
// file found complete at the next open is applied again (the same bytes to
// the same places); an incomplete one is dropped, the table being still
// untouched. Without rows to move, the cut is the only change; stopped before
// it, the next open counts the (deleted) rows from the file size again. A
// table whose every row is deleted goes to the whole pack instead: emptied,
// it is replaced at once, its header equal to its file at every moment.
//
//   side file   off  size  meaning
//               0    4     "ZPT1"
//               4    4     first record replaced
//               8    4     record length
//               12   4     number of records kept (k)
//               16   k*len the records, in order
//               ...  4     "ZPT1" again: the file is complete
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/lock.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::tables {
namespace {

constexpr char kEofMark = 0x1A;
constexpr char kTailMagic[4] = {'Z', 'P', 'T', '1'};
constexpr std::size_t kTailHead = 16;
constexpr std::uint64_t kCountOffset = 4;  // of the table's header

// Above this many rows from the first deleted one, and above an eighth of the
// table, building the indexes anew costs less than moving keys one by one.
constexpr std::uint32_t kTailAlways = 256;

std::uint32_t getU32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}
void putU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char(std::uint8_t(v >> (8 * i)));
}

// Records from `first` on become `kept`; the file ends after them. The
// header's count goes down first and reaches the disk before the cut, so an
// outside reader never finds it above the records in the file, even after a
// power cut (which may otherwise write the cut before the count).
Status applyTail(File& f, std::uint32_t headerLength, std::uint32_t recordLength, std::uint32_t first,
                 const std::string& kept) {
  char count[4];
  putU32(count, first - 1 + std::uint32_t(kept.size() / recordLength));
  ZOLT_TRY(f.write(count, sizeof count, kCountOffset));
  packStep(f.path(), "count");
  const std::uint64_t at = headerLength + std::uint64_t(first - 1) * recordLength;
  if (!kept.empty()) ZOLT_TRY(f.write(kept.data(), kept.size(), at));
  packStep(f.path(), "moved");
  ZOLT_TRY(f.sync());
  const std::uint64_t end = at + kept.size();
  ZOLT_TRY(f.truncate(end));
  // The cut on the disk before the end mark: a power cut that kept the mark
  // and lost the cut would leave a row flagged with it, counted by the size.
  ZOLT_TRY(f.sync());
  packStep(f.path(), "cut");
  return f.write(&kEofMark, 1, end);
}

// The rows a tail pack found live at the start of a table, so the next one
// looks for the first deleted row after them instead of from the top (the
// look through a large journal cost more than the rest of the pack). Kept by
// the table's file name in capitals (the folder may be spelt in more than
// one way) for the file itself (device and inode), with the bytes of the
// last of those rows: a file written over (a restore) or rewritten no longer
// has them there, and is looked through from the top again.
// Every row this process marks deleted (written or appended so) lowers the
// mark of every table of that name to before it. Another station's pack
// only takes deleted rows out, which leaves those rows live. A row another
// station marks deleted before the mark stays, deleted, until a pack that
// looks from the top takes it out (every process's first pack of a table).
struct LiveRows {
  std::uint64_t dev = 0, ino = 0;
  std::uint32_t rows = 0;  // rows 1..rows were live
  std::string last;        // the bytes of row `rows`
};
std::mutex liveLock;
std::map<std::string, std::vector<LiveRows>>& liveRows() {
  static std::map<std::string, std::vector<LiveRows>> m;
  return m;
}
std::string liveKey(const std::string& dbfPath) {
  std::string name = std::filesystem::path(dbfPath).filename().string();
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}
bool identity(const File& f, std::uint64_t& dev, std::uint64_t& ino) {
  struct stat st{};
  if (::fstat(f.fd(), &st) != 0) return false;
  dev = std::uint64_t(st.st_dev);
  ino = std::uint64_t(st.st_ino);
  return true;
}

}  // namespace

void forgetLiveRows(const std::string& dbfPath) {
  const std::lock_guard<std::mutex> g(liveLock);
  liveRows().erase(liveKey(dbfPath));
}

void DbfTable::markedDeleted(std::uint32_t n) {
  const std::lock_guard<std::mutex> g(liveLock);
  auto it = liveRows().find(liveKey(file_.path()));
  if (it == liveRows().end()) return;
  std::vector<LiveRows>& v = it->second;
  std::string rec;
  for (LiveRows& l : v) {
    if (l.rows < n) continue;
    // Moved on from where it still holds (another table of the name, or
    // this one written over, no longer does: forgotten).
    if (l.rows > count_ || !readRecord(l.rows, rec).isOk() || rec != l.last) {
      l.rows = 0;
      continue;
    }
    l.rows = n - 1;
    if (l.rows == 0 || !readRecord(l.rows, rec).isOk()) l.rows = 0;
    l.last = rec;
  }
  std::erase_if(v, [](const LiveRows& l) { return l.rows == 0; });
  if (v.empty()) liveRows().erase(it);
}

std::string tailFileFor(const std::string& dbfPath) {
  std::string pk = packFilesFor(dbfPath).dbf;  // "x.$pk"
  pk.back() = 't';
  return pk;
}

Status DbfTable::replaceTail(std::uint32_t first, const std::string& kept) {
  if (readOnly_ || shared()) return {Code::Invalid, file_.path() + ": pack needs the table opened exclusively"};
  ZOLT_TRY(writePending());
  const std::uint32_t keptCount = std::uint32_t(kept.size() / recordLength_);
  if (first < 1 || first > count_ + 1 || kept.size() % recordLength_ != 0 || first - 1 + keptCount > count_)
    return {Code::Invalid, file_.path() + ": bad range for a tail pack"};
  blocks_.clear();
  const std::string side = tailFileFor(file_.path());
  if (!kept.empty()) {
    std::string image(kTailHead, '\0');
    std::memcpy(image.data(), kTailMagic, 4);
    putU32(image.data() + 4, first);
    putU32(image.data() + 8, recordLength_);
    putU32(image.data() + 12, keptCount);
    image += kept;
    image.append(kTailMagic, 4);
    File j;
    ZOLT_TRY(j.open(side, OpenMode::Create));
    ZOLT_TRY(j.write(image.data(), image.size(), 0));
    // With its folder entry: the side file is found after a power cut too.
    ZOLT_TRY(syncFiles({{j.fd(), side, true}}));
    ZOLT_TRY(j.close());
    packStep(file_.path(), "side");
  }
  count_ = first - 1 + keptCount;
  ZOLT_TRY(applyTail(file_, headerLength_, recordLength_, first, kept));
  ZOLT_TRY(writeHeader());  // the date
  packStep(file_.path(), "tail");
  if (kept.empty()) return Status::ok();
  ZOLT_TRY(file_.sync());
  return removeFile(side);
}

Status DbfTable::finishPendingTail(const std::string& path) {
  const std::string side = tailFileFor(path);
  if (!fileExists(side)) return Status::ok();
  // Only while nobody else has the table open: a pack in progress elsewhere owns the file.
  File table;
  ZOLT_TRY(table.open(path, OpenMode::ReadWrite));
  if (!lock::claimShare(table, lock::Share::Exclusive).isOk()) return Status::ok();
  File j;
  ZOLT_TRY(j.open(side, OpenMode::ReadOnly));
  std::uint64_t size = 0;
  ZOLT_TRY(j.size(size));
  std::string image(std::size_t(size), '\0');
  if (size > 0) ZOLT_TRY(j.readExact(image.data(), size, 0));
  ZOLT_TRY(j.close());
  char h[12];
  std::uint64_t tableSize = 0;
  ZOLT_TRY(table.size(tableSize));
  bool complete = size >= kTailHead + 4 && tableSize >= 12 && std::memcmp(image.data(), kTailMagic, 4) == 0 &&
                  std::memcmp(image.data() + size - 4, kTailMagic, 4) == 0;
  if (complete) {
    ZOLT_TRY(table.readExact(h, sizeof h, 0));
    const std::uint32_t first = getU32(image.data() + 4), len = getU32(image.data() + 8);
    const std::uint32_t count = getU32(image.data() + 12);
    const std::uint32_t headerLength = std::uint32_t(std::uint8_t(h[8]) | std::uint8_t(h[9]) << 8);
    const std::uint32_t recordLength = std::uint32_t(std::uint8_t(h[10]) | std::uint8_t(h[11]) << 8);
    complete = first >= 1 && len == recordLength && len > 0 && std::uint64_t(count) * len == size - kTailHead - 4;
    // Not applied before the side file was complete: the rows it holds are in the table yet.
    if (complete)
      ZOLT_TRY(applyTail(table, headerLength, recordLength, first, image.substr(kTailHead, std::size_t(count) * len)));
  }
  if (complete) ZOLT_TRY(table.sync());
  return removeFile(side);
}

Status WorkArea::packTail(bool& done) {
  done = false;
  if (table_.shared() || table_.readOnly() || table_.hasMemo()) return Status::ok();
  ZOLT_TRY(table_.writePending());
  const std::uint32_t count = table_.recordCount(), len = table_.recordLength();
  File& f = table_.file();
  const std::uint64_t base = table_.headerLength();

  // The rows a pack before found live, still there as they were.
  std::uint64_t dev = 0, ino = 0;
  const bool known = identity(f, dev, ino);
  std::uint32_t live = 0;
  if (known) {
    const std::lock_guard<std::mutex> g(liveLock);
    const auto it = liveRows().find(liveKey(table_.path()));
    if (it != liveRows().end())
      for (const LiveRows& l : it->second)
        if (l.dev == dev && l.ino == ino && l.rows <= count) {
          std::string rec;
          if (table_.readRecord(l.rows, rec).isOk() && rec == l.last) live = l.rows;
        }
  }
  // After a pack the table's rows are all live as far as this process knows.
  const auto remember = [&] {
    if (!known) return;
    const std::uint32_t n = table_.recordCount();
    std::string rec;
    const bool read = n > 0 && table_.readRecord(n, rec).isOk();
    const std::lock_guard<std::mutex> g(liveLock);
    std::vector<LiveRows>& v = liveRows()[liveKey(table_.path())];
    std::erase_if(v, [&](const LiveRows& l) { return l.dev == dev && l.ino == ino; });
    if (read) v.push_back({dev, ino, n, rec});
    if (v.empty()) liveRows().erase(liveKey(table_.path()));
  };

  // The first deleted row after those: looked for in place where the file is
  // mapped, else reading large chunks.
  std::uint32_t first = 0;
  if (const char* rows = count > live ? f.mapped(base + std::uint64_t(live) * len, std::uint64_t(count - live) * len)
                                      : nullptr) {
    for (std::uint32_t n = 0; n < count - live && first == 0; ++n)
      if (rows[std::size_t(n) * len] == kDeletedMark) first = live + n + 1;
  } else {
    const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 20) / len);
    std::string chunk;
    for (std::uint32_t from = live + 1; from <= count && first == 0; from += per) {
      const std::uint32_t n = std::min(per, count - from + 1);
      chunk.resize(std::size_t(n) * len);
      ZOLT_TRY(f.readExact(chunk.data(), chunk.size(), base + std::uint64_t(from - 1) * len));
      for (std::uint32_t i = 0; i < n; ++i)
        if (chunk[std::size_t(i) * len] == kDeletedMark) {
          first = from + i;
          break;
        }
    }
  }
  if (first == 0) {
    done = true;  // nothing to remove
    remember();
    return Status::ok();
  }
  const std::uint32_t rows = count - first + 1;
  if (rows > kTailAlways && std::uint64_t(rows) * 8 > count) return Status::ok();

  // Every row from the first deleted one, with its keys.
  std::string tail(std::size_t(rows) * len, '\0');
  ZOLT_TRY(f.readExact(tail.data(), tail.size(), base + std::uint64_t(first - 1) * len));
  const std::size_t nix = indexes_.size();
  std::vector<std::string> keys(std::size_t(rows) * nix);
  std::vector<char> member(std::size_t(rows) * nix);
  std::string kept, rec;
  kept.reserve(tail.size());
  for (std::uint32_t r = 0; r < rows; ++r) {
    rec.assign(tail, std::size_t(r) * len, len);
    for (std::size_t i = 0; i < nix; ++i) {
      bool in = false;
      ZOLT_TRY(keyOf(*indexes_[i], rec, keys[r * nix + i], in));
      member[r * nix + i] = in;
    }
    if (!DbfTable::isDeleted(rec)) kept += rec;
  }
  // Every row deleted: the table emptied. The whole pack replaces it by an
  // empty copy, so its header never lags behind rows still in the file.
  if (first == 1 && kept.empty()) return Status::ok();

  // The marks on the disk (together) before the table changes; each index
  // synced before its mark is cleared.
  {
    SyncBatch marks;
    for (auto& ix : indexes_) {
      ZOLT_TRY(ix->ntx.beginChanges());
      ZOLT_TRY(ix->ntx.sync());
    }
    ZOLT_TRY(marks.commit());
  }
  packStep(table_.path(), "marked");
  Status s = table_.replaceTail(first, kept);
  for (std::size_t i = 0; i < nix && s.isOk(); ++i) {
    NtxIndex& ntx = indexes_[i]->ntx;
    // In record order: equal keys stand in that order, so each is the first of its run.
    for (std::uint32_t r = 0; r < rows && s.isOk(); ++r)
      if (member[r * nix + i]) s = ntx.remove(keys[r * nix + i], first + r);
    std::uint32_t to = first;
    for (std::uint32_t r = 0; r < rows && s.isOk(); ++r) {
      if (tail[std::size_t(r) * len] == kDeletedMark) continue;
      if (member[r * nix + i]) s = ntx.insert(keys[r * nix + i], to);
      ++to;
    }
    packStep(table_.path(), "keys");
    if (s.isOk()) s = ntx.flush(true);
  }
  cursorValid_ = false;
  if (!s.isOk()) {
    // The indexes follow the table as it now is; until that succeeds they stay marked.
    for (auto& ix : indexes_) (void)ix->ntx.beginChanges(true);
    if (table_.recount().isOk())
      for (auto& ix : indexes_) (void)rebuild(*ix);
    return s;
  }
  done = true;
  remember();
  return Status::ok();
}

}  // namespace zolt::platform::tables
