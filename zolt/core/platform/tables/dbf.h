// dbf.h - dBASE III tables (.dbf) with their memo file (.dbt).
//
// All integers little-endian.
//
//   file header (32 bytes)
//   off    size  meaning
//   0      1     version: 0x03 no memo, 0x83 with a DBT memo (0x07/0x87 accepted)
//   1-3    3     date of last update: year - 1900, month, day
//   4      4     record count (uint32). We keep it never above the records in
//                the file (written after them, lowered before a cut) and, in
//                shared use, current whenever no append lock is held; other
//                programs let it lag, so our count is taken from the file size
//   8      2     header length = offset of record 1
//   10     2     record length, including the deletion flag
//   12-31  20    reserved, 0 (29: code-page byte, ignored: text is always CP852)
//
//   field descriptor (32 bytes each, from offset 32; the list ends with 0x0D,
//   we write 0x0D 0x00; readers go by the header length)
//   off    size  meaning
//   0      11    name, ASCII upper case, NUL padded
//   11     1     type: C N D L M
//   12     4     reserved (0)
//   16     1     length (C: low byte)
//   17     1     decimals (C: high byte of the length)
//   18     14    reserved (0)
//
//   record n at header_len + (n-1) * record_len: byte 0 ' ' live / '*' deleted,
//   then the fields in descriptor order; after the last record one 0x1A.
//
//   C  text, blank padded          N  right-aligned number, blanks when empty
//   D  YYYYMMDD, blanks = empty    L  T/F (t Y y true; blank, ? unset = false)
//   M  first DBT block, right-aligned digits; blanks = no memo
//
// DbfTable is one open of a table: header, field list, record I/O, values of
// fields, and the whole-table operations (create, zap, pack, copy structure).
// It knows nothing of indexes or cursors; work areas (workarea.h) sit on top.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zolt/core/platform/tables/dbt.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/lock.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::platform::tables {

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // C N D L M
  int length = 0;
  int decimals = 0;
  bool operator==(const FieldDef&) const = default;
};

struct Field : FieldDef {
  std::uint32_t offset = 0;  // inside the record (the deletion flag is byte 0)
};

inline constexpr char kDeletedMark = '*';

// The value of field `f` in a record's bytes, for every type but memo
// (which needs its table's memo file): false for a memo field.
bool decodeField(const Field& f, const std::string& rec, Value& out);

// The file names of a table: "x.dbf" -> "x.dbt".
std::string memoPathFor(const std::string& dbfPath);

// Checks a field list for create: names, types, widths. Names are made upper case.
Status validateFields(std::vector<FieldDef>& fields);

class DbfTable {
 public:
  DbfTable() = default;
  ~DbfTable();
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // Opens an existing table and its memo file, claiming the share byte.
  // An unfinished pack left by a crash is completed or cleaned up first.
  // `sideFiles`: whether to look for the side files of a pack or tail
  // replacement cut short (and finish it); false only where the caller has
  // seen that there are none.
  Status open(const std::string& path, lock::Share share, bool readOnly = false, bool sideFiles = true);
  // Creates a table from a field list (Code::Exists when it is there and
  // `replace` is false) and leaves it closed.
  static Status create(const std::string& path, std::vector<FieldDef> fields, bool replace);
  Status close();
  bool isOpen() const { return file_.isOpen(); }

  const std::string& path() const { return file_.path(); }
  bool shared() const { return share_ == lock::Share::Shared; }
  bool readOnly() const { return readOnly_; }
  const std::vector<Field>& fields() const { return fields_; }
  std::vector<FieldDef> fieldDefs() const;
  int fieldIndex(std::string_view name) const;  // case-insensitive; -1 when absent
  std::uint32_t recordLength() const { return recordLength_; }
  std::uint32_t headerLength() const { return headerLength_; }
  bool hasMemo() const { return memo_.isOpen(); }
  File& file() { return file_; }  // direct reads only; call writePending() first

  // Records in the table as last counted. recount() counts again from the
  // file size, which sees other stations' appends (in a batch it keeps the
  // count: nobody else appends).
  std::uint32_t recordCount() const { return count_; }
  Status recount();
  // Under the append lock: the count as the header has it, which every
  // station of ours keeps current under that lock (mapped, no system call);
  // recount() where the header cannot be mapped.
  Status countForAppend();
  // Shared opens, the caller holding the append lock until endBatch(): new
  // records gather in memory as in an exclusive open (everything in this
  // class sees them) and go out in one write with the end-of-file mark, the
  // header's count right after it, at endBatch(), writeOut(), close(), a
  // direct read (writePending()) or when kTailBytes have gathered.
  Status beginBatch();
  Status endBatch();
  // After a failed endBatch(): the rows not written are dropped and the batch ends.
  void abandonBatch();
  bool batching() const { return batching_; }
  // Whether the file holds every record its header counts, read from disk
  // now: a file cut off (a copy or a write that did not finish) counts more
  // than it holds, and its last records are lost.
  bool wholeOnDisk() const;

  // Whole-record I/O; buffers are recordLength() bytes, deletion flag first.
  Status readRecord(std::uint32_t n, std::string& rec) const;
  Status writeRecord(std::uint32_t n, const std::string& rec);
  // Writes `rec` as record count+1 (with the end-of-file mark). The caller
  // holds the append lock when shared; the header's count follows before it
  // returns (so before the lock goes). Opened exclusively, new records gather
  // in memory (up to kTailBytes) and the header waits for flush or close;
  // everything in this class sees them meanwhile.
  Status appendRecord(const std::string& rec, std::uint32_t& n);
  // Writes the gathered new records (callers that read the file directly).
  Status writePending();
  static constexpr std::size_t kTailBytes = 64 * 1024;
  std::string blankRecord() const { return std::string(recordLength_, ' '); }
  // Rewrites the header's count and date.
  Status writeHeader();
  Status flush();  // header, data and memo to disk
  // The gathered records and the header to the system, not forced to the disk:
  // what a killed process must not lose.
  Status writeOut();

  // Field values of a record buffer. Memo texts are read from the DBT.
  Status getValue(const std::string& rec, int field, Value& out) const;
  // Stores a value (type conversion: C/M text, N number, D date, L logical;
  // a mismatched type is Code::Invalid). Memo texts are written to the DBT now.
  Status putValue(std::string& rec, int field, const Value& v);
  static bool isDeleted(const std::string& rec) { return !rec.empty() && rec[0] == kDeletedMark; }

  // Whole-table operations; the caller holds the table exclusively or file-locked.
  // Empties the table: held exclusively, replaced by an empty copy as pack()
  // replaces it; shared under the file lock, in place, every record marked
  // deleted on the disk before the count goes down and the file is cut. A
  // stop anywhere leaves no record that comes back live once the emptying
  // has begun to change the table.
  Status zap();
  // Copies the live records (and their memos) into a new file, then replaces
  // the table with it. The old files stay until the new ones are complete;
  // a crash after that point is finished by the next open. Needs an exclusive open.
  Status pack();
  // Replaces the records from `first` to the end by `kept` (whole records in
  // order, possibly none), in place: the pack of a table whose deleted rows
  // all lie near its end. Records that move are written to a side file first,
  // so a stop half-way is finished by the next open. Needs an exclusive open.
  Status replaceTail(std::uint32_t first, const std::string& kept);

  // Copy the structure into a new, empty table.
  Status copyStructure(const std::string& toPath, bool replace) const;

 private:
  Status readHeader();
  Status finishPendingPack(const std::string& path);
  Status replaceWhole(bool keepRows);  // pack(), or an empty copy (zap())
  Status finishPendingTail(const std::string& path);  // replaceTail() cut off by a stop
  Status repairCount();  // the header's count set from the file size
  Status storeCount();   // the header's count and date, mapped where possible
  std::uint32_t countFromSize(std::uint64_t size) const;
  std::uint32_t tailFirst() const;  // records up to this one are in the file
  void markedDeleted(std::uint32_t n);  // row n written deleted: the packs' remembered rows (pack_tail.cpp)

  File file_;
  MemoFile memo_;
  lock::Share share_ = lock::Share::Shared;
  bool readOnly_ = false;
  std::uint8_t version_ = 0x03;
  std::uint32_t headerLength_ = 0;
  std::uint32_t recordLength_ = 0;
  std::uint32_t count_ = 0;
  bool headerDirty_ = false;  // the header's count is behind (appends since it was written)
  bool batching_ = false;     // beginBatch(): shared, the append lock is the caller's
  bool headerTrusted_ = false;  // the header's count was not above the file's records at the open
  std::string tail_;          // exclusive appends not yet written, after record tailFirst()
  // Opened exclusively, nobody else changes the file: blocks read stay cached
  // (dropped on our own writes; an arbitrary one makes room when full).
  mutable std::unordered_map<std::uint64_t, std::string> blocks_;
  static constexpr std::uint64_t kReadBlock = 4096;
  static constexpr std::size_t kReadBlocks = 8192;  // 32 MB at most, filled as used
  Status readBytes(std::uint64_t off, std::uint32_t len, char* out) const;
  void forget(std::uint64_t off, std::uint64_t len);
  std::vector<Field> fields_;
  std::map<std::string, int, std::less<>> byName_;  // field index by name
  std::vector<std::uint8_t> headerBytes_;  // as read, for rewriting descriptors unchanged
};

// Renames a table together with its memo file; a table of the target name is
// replaced (in one rename each, so the target never goes missing), and a memo
// file of the target that the source does not have is removed.
Status renameTable(const std::string& from, const std::string& to);
// Deletes a table and its memo file.
Status removeTable(const std::string& path);

// Names of the temporary files of a pack.
struct PackFiles {
  std::string dbf, dbt, journal;
};
PackFiles packFilesFor(const std::string& dbfPath);
// The side file of replaceTail(): "x.dbf" -> "x.$pt".
std::string tailFileFor(const std::string& dbfPath);

// The rows a tail pack of this process found live at a table's start, kept
// so that the next one looks for deleted rows only after them, forgotten for
// a table made anew or repaired (the table's file name, any folder).
void forgetLiveRows(const std::string& dbfPath);

// Called between the steps of a pack ("PACK <FILE.DBF> <step>"), for the
// crash runs of a whole program: a process that kills itself there stops as
// a station switched off mid-pack would. None is set by default.
void setPackStepHook(std::function<void(const std::string& point)> hook);
void packStep(const std::string& path, const char* step);

}  // namespace zolt::platform::tables
