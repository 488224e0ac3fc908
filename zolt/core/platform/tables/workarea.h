// workarea.h - work areas: numbered, aliased cursors over open tables.
//
// A WorkAreas session holds 255 areas (1..255). Each area has at most one open
// table (DbfTable) with its open indexes (NtxIndex), a record pointer, the
// EOF/BOF/found flags, a filter, and the locks it holds. Aliases are
// case-insensitive, at most 12 characters.
//
// Record buffer. The current record is held in memory. replace(), remove()
// and recall() change the buffer; the change is written ("the buffer goes
// cold") before the pointer moves, on unlock(), commit() and close(). Writing
// the buffer writes the record, then updates every open index whose key (or
// FOR condition) changed. A record appended with appendBlank() enters the
// indexes when its buffer is written.
//
// Lock state of an area, and the calls that move between states:
//
//     none --lockRecord()--> record n locked --lockRecord()--> record m locked
//       |                     (other records of the area are released first)
//       +--appendBlank()--> new record locked   (shared: append lock held only
//       |                                        while counting and writing)
//       +--lockFile()-----> file and append locked (record locks released first)
//       |     +--holdForBatch()--> index locks held too
//     any --unlock() / close()--> none
//
// Opened exclusively, an area needs no locks. Opened shared, replace(),
// remove() and recall() on a record that is not locked (record or file lock)
// are refused with Code::Invalid; nothing is written without a lock.
//
// Visibility. goTop, goBottom, skip and seek pass over records that the filter
// rejects and, when the session hides deleted rows, deleted records. goTo
// goes to the record asked for.
//
// Lazy reads. A move only sets the record number; the record is read when a
// field, the deleted flag, a filter or a change needs it (an index-order walk
// that reads nothing touches only the index).
//
// Crash safety. Opened shared, a change that moves index keys is announced in
// the table's write-intent file first (intent.h); opening an index completes
// what a stopped station left half-done. Opened exclusively, the indexes are
// marked from the first change until flushed; an index found marked (or half
// rebuilt) at its next open is rebuilt from the table and a repair notice
// (errors.h) tells the user to run the interrupted work again.
//
// Network errors. An open, lock or append that conflicts with another open
// returns Code::ShareConflict / Code::LockConflict at once and sets netErr();
// one that succeeds clears it. Waiting and messages belong to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/intent.h"
#include "zolt/core/platform/tables/ntx.h"

namespace zolt::platform::tables {

class WorkAreas;

// What to open: a table path (already a POSIX path), its alias, the share mode.
struct UseOptions {
  std::string alias;  // empty: the file name without extension, cut to 12
  lock::Share share = lock::Share::Shared;
  bool readOnly = false;
  // The caller listed the folder and saw no side file of a pack or tail
  // replacement cut short: the open does not look for them.
  bool noSideFiles = false;
};

// What to build an index on.
struct IndexOptions {
  bool unique = false;
  bool descending = false;
  std::string forExpression;  // empty: every record
  bool additive = false;      // false: the other indexes of the area are closed first
};

class WorkArea {
 public:
  WorkArea(WorkAreas& session, int number);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  const std::string& alias() const { return alias_; }
  bool isOpen() const { return table_.isOpen(); }
  DbfTable& table() { return table_; }
  const DbfTable& table() const { return table_; }

  // --- Opening and closing (normally through WorkAreas::use / close) ---
  Status open(const std::string& path, const std::string& alias, const UseOptions& opt);
  Status close();  // writes the buffer, releases every lock, closes indexes and table

  // --- Position ---
  std::uint32_t recno() const { return recno_; }
  std::uint32_t recordCount() const { return table_.recordCount(); }  // LASTREC()
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  // A buffer that cannot be written for want of a lock is dropped and reported
  // by the move, which still happens.
  Status goTo(std::uint32_t n);
  Status goTop();
  Status goBottom();
  Status skip(long n = 1);
  // Seeks in the controlling index. Text is compared over its own length (a
  // shorter key is a prefix search); other values are encoded as index keys.
  // soft: not found leaves the pointer on the next greater key.
  Status seek(const Value& key, bool soft = false);

  // --- Fields of the current record ---
  int fieldCount() const { return int(table_.fields().size()); }
  int fieldIndex(std::string_view name) const { return table_.fieldIndex(name); }
  Status get(int field, Value& out) const;
  Status get(std::string_view name, Value& out) const;
  Value get(std::string_view name) const;  // error Value when it cannot be read
  Status replace(int field, const Value& v);
  Status replace(std::string_view name, const Value& v);
  Status remove();  // DELETE: marks the current record
  Status recall();  // RECALL
  bool isDeleted() const;

  // --- Records ---
  // APPEND BLANK: a new blank record, current and (shared) locked.
  Status appendBlank();
  // Appends every record of `from` by field name: fields missing there stay
  // blank, widths are converted. Deleted records are taken with their mark
  // unless the session hides deleted rows.
  Status appendFrom(WorkArea& from);
  Status zap();   // needs an exclusive open or the file lock; indexes are rebuilt empty
  // Needs an exclusive open. When the deleted rows lie near the end, only the
  // rows from the first deleted one change and their keys are moved in the
  // indexes (packTail); otherwise the table is copied and the indexes rebuilt.
  Status pack();

  // --- Locks ---
  Status lockRecord();  // the current record; the area's other record locks are released
  // The current record, keeping the area's other record locks (running
  // totals changed together); the record is read again.
  Status lockRecordAlso();
  // Shared: the file lock and the append lock with it (no other station is
  // then half-way through an append); LockConflict when either is held.
  Status lockFile();
  // With the file locked: the indexes' write locks are kept until unlock()
  // as the append lock is (taken with the file lock), so a batch of appends
  // skips each index's lock and header re-read. Other stations can neither
  // append nor read these indexes meanwhile: hold them briefly.
  // Until unlock() the rows appended and each index's changed pages stay in
  // memory (this area reads them there) and are written once: the rows with
  // the end-of-file mark in one write and the header's count after them,
  // then each index's pages as one journaled change; writeOut(), commit()
  // and close() write them too. The write-intent slot covers the batch's
  // appends until then. A change of a row already on the disk is written at
  // once, and one that moves index keys first writes what the batch gathered.
  Status holdForBatch();
  // Opened shared: each index's read lock is kept until releaseReading() or
  // unlock(), so a run of seeks (a document's cards looked up one by one)
  // skips the lock and header re-read of each. Other stations cannot change
  // these indexes meanwhile: hold them briefly. A change lets them go.
  Status holdForReading();
  void releaseReading();
  Status unlock();
  bool isRecordLocked(std::uint32_t n) const { return fileLocked_ || lockedRecords_.count(n) != 0; }
  bool isFileLocked() const { return fileLocked_; }
  Status commit();  // writes the buffer and flushes table, memo and indexes to disk
  // As commit(), without forcing the disk: everything reaches the system, so
  // a killed process loses nothing (a power cut may).
  Status writeOut();
  Status writeBuffer() { return flush(); }  // the buffer goes cold; locks stay

  // --- Indexes ---
  // A text key is as long as the widest value its expression gives on a blank
  // record or on one with every field full, so a key that trims its fields is
  // never cut. An index whose text keys are shorter than that (built by an
  // older build or another program) is built again when opened exclusively.
  Status openIndex(const std::string& path);
  Status createIndex(const std::string& path, const std::string& keyExpression, const IndexOptions& opt = {});
  Status reindex();
  Status closeIndexes();
  int indexCount() const { return int(indexes_.size()); }
  NtxIndex& index(int i) { return indexes_[std::size_t(i)]->ntx; }  // 0-based
  // Controlling order: 0 = natural (record numbers), 1..indexCount().
  Status setOrder(int order);
  int order() const { return order_; }
  // The key of the current record in index i (0-based), as stored.
  Status currentKey(int i, std::string& key);

  // --- Filters ---
  void setFilter(std::function<bool(WorkArea&)> predicate);
  Status setFilter(const std::string& expression);  // an evaluator expression
  void clearFilter();
  bool hasFilter() const { return bool(filter_) || filterExpr_ != nullptr; }

  // Resolves fields (of this and other areas, by alias) and variables for
  // expressions evaluated on the current record.
  const expr::Resolver& resolver() const { return resolver_; }

 private:
  class Resolver : public expr::Resolver {
   public:
    explicit Resolver(const WorkArea& a) : area_(a) {}
    int fieldSlot(std::string_view alias, std::string_view name) const override;
    Value fieldValue(int slot) const override;
    bool variable(std::string_view name, Value& out) const override;
    double recno() const override { return area_.recno_; }
    bool deleted() const override {
      return area_.evalRec_ ? DbfTable::isDeleted(*area_.evalRec_) : area_.isDeleted();
    }
    bool eof() const override { return area_.eof_; }
    bool bof() const override { return area_.bof_; }
    bool found() const override { return area_.found_; }

   private:
    const WorkArea& area_;
  };
  struct OpenIndex {
    NtxIndex ntx;
    expr::Expression key;
    std::unique_ptr<expr::Expression> forCond;
    int keyField = -1;  // keyFieldOf(key)
  };

  Status flush();  // the buffer goes cold
  Status mayChange() const;  // the current record may be changed
  Status notLocked() const;
  // The moves, once the buffer is cold.
  Status goToCold(std::uint32_t n);
  Status goTopCold();
  Status goBottomCold();
  Status skipCold(long n);
  Status seekCold(const Value& key, bool soft);
  Status load(std::uint32_t n);      // reads record n now
  Status position(std::uint32_t n);  // makes record n current; read when needed
  Status ensureLoaded() const;
  void setEof();
  bool visible();
  // Moves on in `direction` until a visible record; `none` when the end was reached.
  Status skipInvisible(int direction, bool& none);
  // One record in `direction` in the controlling order; `end` at eof / before the first.
  Status step(int direction, bool& end);
  Status syncCursor(OpenIndex& ix);
  Status keyOf(const OpenIndex& ix, const std::string& rec, std::string& key, bool& member) const;
  // A key expression that is one C or N field of the table: that field, else -1.
  int keyFieldOf(const expr::Expression& key) const;
  // The key of such a field read from the record's bytes, as the expression
  // would give it; false when the bytes are not as STR() writes a number.
  bool fieldKey(int field, const NtxKeyInfo& info, const std::string& rec, std::string& key) const;
  Status addIndex(NtxIndex&& ntx);
  Status buildKeys(const NtxKeyInfo& info, const expr::Expression& key, const expr::Expression* forCond,
                   NtxKeyList& keys);
  // The type and length of a new index's key (NtxKeyInfo::expression set).
  Status sizeKey(const std::string& path, const expr::Expression& key, NtxKeyInfo& info);
  // Builds the index again from the table; `resized`: with this key length.
  Status rebuild(OpenIndex& ix, const NtxKeyInfo* resized = nullptr, bool durable = false);
  Status widenKeys(OpenIndex& ix);  // an exclusive open's index whose text keys are cut
  Status packTail(bool& done);  // done: packed; false: the whole pack is the cheaper way
  Status repairIntents(OpenIndex& ix);  // completes changes a stopped station left
  // Makes record n and index ix agree as a stopped chain's repair does: the
  // old key gone, the present one there once; an appended record never filled
  // (still blank) is marked deleted.
  Status repairRecord(OpenIndex& ix, std::uint32_t n, bool appended, bool oldIn, const std::string& oldKey);
  // A chain of this area that a refused write cut short, completed before the
  // table is used again (flush() calls it first).
  Status finishCutChain();
  Status beginIntent(bool appended);    // the old keys of every index go into the intent file
  Status writeBatch();  // a batch's rows, then its index pages; ends the table's batch
  // Calls `each` for every record in natural order (read in large chunks).
  Status scan(const std::function<Status(std::uint32_t, const std::string&)>& each);
  Status netResult(Status s);  // sets or clears the network-error state
  Status needOpen() const;
  OpenIndex* controlling() { return order_ > 0 ? indexes_[std::size_t(order_ - 1)].get() : nullptr; }

  WorkAreas& session_;
  int number_;
  std::string alias_;
  DbfTable table_;
  std::vector<std::unique_ptr<OpenIndex>> indexes_;
  int order_ = 0;

  std::uint32_t recno_ = 0;
  bool eof_ = true, bof_ = false, found_ = false;
  mutable std::string record_;    // current buffer
  mutable std::string original_;  // the record as on disk (old keys)
  mutable bool loaded_ = true;    // record_ holds record recno_ (false: not read yet)
  bool dirty_ = false;
  bool cursorValid_ = false;  // the controlling index's cursor sits on the current record
  bool appended_ = false;  // keys not yet in the indexes
  mutable const std::string* evalRec_ = nullptr;  // buffer the resolver reads

  IntentLog intent_;
  struct KeyChange {
    std::string oldKey, newKey;
    bool oldIn = false, newIn = false, changed = false;
  };
  std::vector<KeyChange> changes_;  // per index, reused by flush()
  // A chain a refused write cut short (shared opens): its record and old keys,
  // until finishCutChain() makes the table and its indexes agree again.
  struct CutChain {
    std::uint32_t recno = 0;
    bool appended = false;
    std::vector<KeyChange> keys;
  };
  std::optional<CutChain> cutChain_;

  std::set<std::uint32_t> lockedRecords_;
  bool fileLocked_ = false;
  bool appendHeld_ = false;  // holdForBatch(): the append lock is ours until unlock()

  std::function<bool(WorkArea&)> filter_;
  std::unique_ptr<expr::Expression> filterExpr_;
  Resolver resolver_{*this};
};

class WorkAreas {
 public:
  static constexpr int kMaxAreas = 255;
  static constexpr std::size_t kMaxAlias = 12;

  WorkAreas();
  ~WorkAreas();
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  // SELECT n (1..255); 0 selects the lowest free area.
  Status select(int n);
  // SELECT alias (case-insensitive).
  Status select(std::string_view alias);
  int selected() const { return current_; }
  WorkArea& current() { return area(current_); }
  WorkArea& area(int n);  // 1..255
  WorkArea* find(std::string_view alias);  // nullptr when no open area has it
  int freeArea() const;                    // 0 when all are in use

  // USE: opens a table in the current area (closing what was there). A
  // conflict is a network error; other failures (missing or damaged file) go
  // through the run-time error handler, then come back as the Status.
  Status use(const std::string& path, const UseOptions& opt = {});
  Status close(int n);  // closes area n
  Status closeAll();

  // SET DELETED: hide deleted rows from every move.
  void setHideDeleted(bool on) { hideDeleted_ = on; }
  bool hideDeleted() const { return hideDeleted_; }

  // Variables for expressions (settings variables, memvars).
  using VariableLookup = std::function<bool(std::string_view, Value&)>;
  void setVariableLookup(VariableLookup f) { variables_ = std::move(f); }
  const VariableLookup& variableLookup() const { return variables_; }

  // The alias a path gets: the file name without extension, cut to 12.
  static std::string aliasFromPath(const std::string& path);

 private:
  std::vector<std::unique_ptr<WorkArea>> areas_;  // index 0 = area 1
  int current_ = 1;
  bool hideDeleted_ = false;
  VariableLookup variables_;
};

// The process's session.
WorkAreas& workAreas();

// Tests: called in a shared append between counting the records (the append
// lock held) and locking the new record, so that another station can be
// held in that window. None is set by default.
void setAppendWindowHook(std::function<void(const std::string& dbfPath)> hook);

}  // namespace zolt::platform::tables
