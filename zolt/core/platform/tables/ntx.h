// ntx.h - single-key NTX index files (the 5.x layout), byte-compatible.
//
// An NtxIndex is one open index file plus one cursor over it. Keys are fixed
// length byte strings compared as bytes (a descending index visits them in
// reverse byte order); equal keys keep their insertion order; a unique index
// keeps only the first record of a key. The byte layout is described in
// ntx_format.h.
//
// Crash safety: a shared change of one page is written header first, one of
// several pages through a journal of before-images (rolled back by the next
// station that takes the index lock after a writer stopped half-way); an
// exclusive open marks the file from its first change until flush() or
// close(), and a build marks it until complete, so a stop there is seen as
// needsRebuild() at the next open.
//
// Sharing: opened shared, every call takes the index lock (read lock to read,
// write lock to change; byte 1,000,000,000 of the .ntx), re-reads the header
// and drops cached pages when the version counter shows another process
// changed the file; changes are written before the lock is released. Opened
// exclusively, changed pages stay cached until flush() or close(), and the
// keys inserted into an index that is not unique wait to go in together, in
// key order, before the next read, remove, flush or close.
//
// Errors: every call that can fail returns a Status (status.h). A damaged
// file (bad signature, page pointer out of range, cycle of page pointers, key
// count larger than a page holds) is Code::Corrupt naming the file, never a
// crash or an endless loop. A shared call waits for another process's index
// lock (held for one operation, or for a batch under hold()): half a second,
// then as lock::longWait() waits, or without one up to 10 s; then it reports
// Code::LockConflict.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/tables/status.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::platform::tables {

// What an index is built on. keyType (C N D L) is not stored in the file; open()
// leaves it 0 and the caller learns it by evaluating the expression.
struct NtxKeyInfo {
  std::string expression;
  int keyLength = 0;
  int keyDecimals = 0;
  char keyType = 'C';
  bool unique = false;
  bool descending = false;
  std::string forExpression;  // empty = no FOR clause
};

namespace ntx {

// Index key of a value: C/M cut or padded with blanks to keyLength; N as
// STR(v, keyLength, keyDecimals) with leading blanks as '0' and, for a
// negative number, the '-' as '0' and every digit d mapped to 0x2C - d;
// D as DTOS (8 blanks when empty); L as "T"/"F". Nil gives blanks.
std::string encodeKey(const Value& v, int keyLength, int keyDecimals);

// The value of a stored key of the given type (for tests and diagnostics).
Value decodeKey(std::string_view key, char keyType, int keyDecimals);

}  // namespace ntx

// Keys and record numbers for a bulk build, in record order. Keys are padded or
// cut to the key length when added.
class NtxKeyList {
 public:
  explicit NtxKeyList(int keyLength) : keyLength_(keyLength) {}
  void reserve(std::size_t n);
  void clear() {
    keys_.clear();
    recnos_.clear();
  }
  void add(std::string_view key, std::uint32_t recno);
  std::size_t size() const { return recnos_.size(); }
  int keyLength() const { return keyLength_; }
  std::string_view key(std::size_t i) const { return {keys_.data() + i * keyLength_, std::size_t(keyLength_)}; }
  std::uint32_t recno(std::size_t i) const { return recnos_[i]; }

 private:
  int keyLength_;
  std::string keys_;
  std::vector<std::uint32_t> recnos_;
};

// One entry reported by NtxIndex::check().
struct NtxEntry {
  std::string key;
  std::uint32_t recno = 0;
  bool operator==(const NtxEntry&) const = default;
};

class NtxStore;   // file layer (ntx_store.h)
struct NtxState;  // private state (ntx_tree.h)

class NtxIndex {
 public:
  NtxIndex();
  ~NtxIndex();
  NtxIndex(NtxIndex&&) noexcept;
  NtxIndex& operator=(NtxIndex&&) noexcept;
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  // --- Opening and building ---
  // Opens an existing index. shared: other processes may use it at the same time.
  Status open(const std::string& path, bool shared);
  // Creates (replaces) the file and builds it from the keys, which may come in
  // any order (sorted here, equal keys staying in list order). The index is
  // left open exclusively.
  // `durable`: the tree is synced before the header that completes it (the
  // rebuild after a pack, which must survive a power cut).
  Status create(const std::string& path, const NtxKeyInfo& info, const NtxKeyList& keys, bool durable = false);
  // Same over any file layer (tests, fuzzing: an in-memory store).
  Status open(std::unique_ptr<NtxStore> store, bool shared);
  Status create(std::unique_ptr<NtxStore> store, const NtxKeyInfo& info, const NtxKeyList& keys,
                bool durable = false);
  // Writes pending changes and closes; safe to call twice.
  Status close();
  // Shared opens: keeps the write lock between calls until release() or
  // close(), so a batch of changes skips the lock and the header re-read of
  // each call (other processes wait meanwhile). Each change is still written
  // whole before its call returns, unless `deferWrites`: then the changed
  // pages stay in the page cache (reads through this open see them) and go
  // out once, journaled as one change, at flush(), release() or close(). A
  // change that fails then drops every change since the last flush.
  // Called again while held, it switches the deferring (off: flushed first).
  Status hold(bool deferWrites = false);
  // Shared opens: keeps the read lock between reading calls until release()
  // or close(), so a run of seeks skips the lock and the header re-read of
  // each (other processes cannot change the index meanwhile: hold it
  // briefly). A change lets the read lock go first and takes its own.
  Status holdForReading();
  void releaseReading();  // the read hold alone
  void release();
  // Held with deferred writes: drops the changes since the last flush (the
  // file keeps its state before them; the next call reads it again).
  void discard();
  // Writes pending changes (exclusive opens keep them cached until then);
  // `sync` also forces them to the disk, the pages before the cleared mark.
  Status flush(bool sync = false);
  // Forces what is written to the disk (a mark that must be there before a
  // change elsewhere, e.g. to the table, can reach the disk).
  Status sync();

  // Opened with the mark of an exclusive change or a rebuild that never
  // finished (the program stopped): the tree is not to be trusted and must be
  // built again from the table (WorkArea does so when it opens the index).
  bool needsRebuild() const;

  bool isOpen() const;
  const std::string& path() const;
  const NtxKeyInfo& keyInfo() const;
  int keyLength() const;
  std::uint16_t version() const;  // the header's update counter as last seen

  // Exclusive opens: marks the file as changing now rather than at the first
  // insert or remove (a caller about to change its table first). With
  // `untilRebuilt` the mark stays through flush() and close() until create()
  // builds the file again (pack, zap). Shared opens need no mark.
  Status beginChanges(bool untilRebuilt = false);

  // --- Changes (the cursor is repositioned on its entry at the next move) ---
  // Adds a key (padded/cut to the key length) after all equal keys. A unique
  // index ignores a key it already holds; `added` tells whether it went in.
  Status insert(std::string_view key, std::uint32_t recno, bool* added = nullptr);
  // Removes the entry with this key AND record number; `removed` tells whether it was there.
  Status remove(std::string_view key, std::uint32_t recno, bool* removed = nullptr);

  // --- Cursor ---
  // Positions on the first key that is >= `key` compared over key's length (a
  // shorter key is a prefix search). Returns true when that key equals `key`
  // over its length (`found`). Not found: soft leaves the cursor on the next greater key
  // (eof when none), otherwise at eof.
  Status seek(std::string_view key, bool soft, bool* found = nullptr);
  // Positions on the entry with this key and record number; eof when absent.
  Status seekEntry(std::string_view key, std::uint32_t recno, bool* found = nullptr);
  Status first();  // eof and bof when empty
  Status last();   // eof when empty
  Status next();   // past the last: eof
  Status prev();   // before the first: bof, stays on the first entry
  bool eof() const;
  bool bof() const;
  std::string_view key() const;  // current key (empty at eof)
  std::uint32_t recno() const;   // current record number (0 at eof)

  // --- Sharing ---
  // Re-reads the header and drops cached pages when another process changed
  // the file. Called by every operation of a shared index; public for callers
  // that hold the lock themselves.
  Status refresh();

  // --- Diagnostics ---
  // Walks the whole tree: page bounds, pointers (no cycles, no page twice),
  // key order, all leaves at one depth, page fill (when `strictFill`, pages
  // hold at least half a page, but for those on the path from the root to the
  // last key, which ascending inserts leave partly filled). Fills `entries` in
  // visiting order.
  Status check(std::vector<NtxEntry>* entries = nullptr, bool strictFill = false);

  // Size of the page cache in pages (default 8192, allocated as used); takes effect at once.
  void setCacheSize(std::size_t pages);

 private:
  std::unique_ptr<NtxState> st_;
};

}  // namespace zolt::platform::tables
