// intent.h - the write-intent file of a table: which record a station is
// changing in the indexes, so that a station that stops half-way (killed,
// power cut of the station, crash) leaves nothing invisible.
//
// Writing one record in shared mode is a chain of separate writes: the record,
// then each index (a remove of the old key, an insert of the new one). Before
// the chain starts, the writer puts the record number and every open index's
// old key into its slot of the intent file. The next station that opens one of
// those indexes and finds a slot that is still set while its owner is gone
// completes the chain from the record as it is on disk: the old key goes, the
// record's present key is there once. Doing so again for a chain that did end
// changes nothing, so a slot is cleared only when its table closes (or the
// next chain overwrites it): one write per chain, not two.
//
// Appends. An append's slot names a span of record numbers from the appended
// one on (kAppendSpan, or up to kBatchSpan for a batch whose index pages are
// written at its end); the writer's next appends that fall inside the span
// write nothing, and the repair completes every record of the span there is.
//
// Where: a side file beside the table, "x.dbf" -> "x.dwi". The DBF and NTX
// files keep their bytes (other programs read them and would not understand a
// foreign record or page), and a file they do not know is left alone by them.
//
// Slots and locks. The file is an array of 16 KB slots, one per writing open
// of the table. A station claims a slot by write-locking its byte
// (1,000,000,000 + slot number of the intent file, the record-lock offsets of
// the table's scheme) and holds that lock while the table is open; the lock
// dies with the process. A set slot whose lock can be taken therefore belongs
// to a station that is gone; the repairing station holds that lock while it
// repairs, so two stations never repair one slot together, and a new writer
// never claims a slot that still waits for repair.
//
//   slot   off  size  meaning
//          0    4     "ZWI1"
//          4    1     1 = set (a chain in progress), 0 = clear
//          5    1     1 = the record was appended (it had no keys before)
//          6    2     number of index entries
//          8    4     record number
//          12   ...   entries: name length (1), index file name upper case,
//                     done (1), old key present (1), key length (2), old key
//          then 4     span: an append's records are number .. number+span-1
//                     (absent: 1)
//
// Exclusive opens do not use the file: an exclusive open marks its indexes
// from the first change until they are flushed (ntx.h), and a mark found at the
// next open rebuilds them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/tables/file.h"

namespace zolt::platform::tables {

// "x.dbf" -> "x.dwi" (upper-case extension kept upper case).
std::string intentPathFor(const std::string& dbfPath);

// The file name an intent entry names an index by: the base name, upper case.
std::string intentIndexName(const std::string& indexPath);

class IntentLog {
 public:
  struct Entry {
    std::string index;  // intentIndexName()
    bool oldIn = false;
    std::string oldKey;
    bool done = false;
  };
  struct Intent {
    std::uint32_t recno = 0;
    bool appended = false;
    // Appended: the records recno .. recno+span-1; begin() sets at least
    // kAppendSpan, at most kBatchSpan.
    std::uint32_t span = 1;
    std::vector<Entry> entries;
  };

  static constexpr std::uint32_t kSlotSize = 16384;
  static constexpr int kMaxSlots = 4096;
  static constexpr std::uint32_t kAppendSpan = 32;
  static constexpr std::uint32_t kBatchSpan = 4096;

  IntentLog() = default;
  IntentLog(const IntentLog&) = delete;
  IntentLog& operator=(const IntentLog&) = delete;

  // Sets this open's slot (the file is opened and a slot claimed at the first
  // call). An append inside the span of the slot's append, with the same
  // indexes, writes nothing; another append sets a span of kAppendSpan.
  Status begin(const std::string& dbfPath, const Intent& intent);
  // The chain ended: the slot stays set until close() or the next begin().
  Status end();
  bool active() const { return active_; }
  // Whether begin() of this append would find it inside the slot's span (and write nothing).
  bool covers(const Intent& intent) const;
  // Changes the slot announced were lost (a batch's index pages that could
  // not be written): close() leaves it set, for the next station to repair
  // (unless a later begin() has overwritten it).
  void keepForRepair() { keep_ = set_; }
  // Clears the slot of an ended chain and releases it; the slot of a chain
  // that did not end stays set for the next station to repair.
  Status close();

  // For every set slot of a gone station that names `indexName` and is not
  // done for it: calls `repair`, which sets `done` when the index is right for
  // that record. A slot done for all its indexes is cleared.
  using Repair = std::function<Status(const Intent&, const Entry&, bool& done)>;
  static Status recover(const std::string& dbfPath, const std::string& indexName, const Repair& repair);

 private:
  Status claim(const std::string& dbfPath);
  File file_;
  int slot_ = -1;
  bool active_ = false;
  bool set_ = false;     // the slot is set on disk
  bool keep_ = false;    // keepForRepair()
  Intent written_;       // what the slot holds while set
};

}  // namespace zolt::platform::tables
