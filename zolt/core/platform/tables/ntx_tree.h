// ntx_tree.h - private state of an open NTX index: header fields, the page
// cache and the cursor path (only for the ntx*.cpp sources).
//
// Cache: a fixed number of 1024-byte frames with clock eviction; a Pin keeps
// a frame in place while code holds a view of it. Pages are validated when
// they come from the file (offset inside the file, key count <= max, every
// slot offset inside the page past the offsets table), so code working on
// cached pages needs no further bounds checks.
//
// Cursor: the path from the root to the current entry. Each step is a page
// and an index: in the last step the index of the current key, in the others
// the slot whose child the path went down through.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/ntx.h"
#include "zolt/core/platform/tables/ntx_format.h"
#include "zolt/core/platform/tables/ntx_store.h"

namespace zolt::platform::tables {

// Deeper than any valid tree of a file below 4 GB; stops walks on damaged files.
inline constexpr std::size_t kNtxMaxDepth = 48;

struct NtxFrame {
  std::uint32_t off = 0;
  int pins = 0;
  bool used = false;
  bool dirty = false;
  bool ref = false;
  std::vector<NtxFrame*>* dirtyList = nullptr;  // the owner's list of frames made dirty since the last flush
  void markDirty() {
    if (!dirty && dirtyList) dirtyList->push_back(this);
    dirty = true;
  }
  alignas(8) std::uint8_t data[ntxfmt::kPageSize];
};

// Keeps a cached page in place while held.
class NtxPin {
 public:
  NtxPin() = default;
  NtxPin(NtxFrame* f, const ntxfmt::Geometry* g) : f_(f), g_(g) { ++f_->pins; }
  ~NtxPin() { reset(); }
  NtxPin(NtxPin&& o) noexcept : f_(o.f_), g_(o.g_) { o.f_ = nullptr; }
  NtxPin& operator=(NtxPin&& o) noexcept {
    if (this != &o) {
      reset();
      f_ = o.f_;
      g_ = o.g_;
      o.f_ = nullptr;
    }
    return *this;
  }
  NtxPin(const NtxPin&) = delete;
  NtxPin& operator=(const NtxPin&) = delete;

  void reset() {
    if (f_) --f_->pins;
    f_ = nullptr;
  }
  ntxfmt::PageView view() const { return {f_->data, g_}; }
  std::uint32_t off() const { return f_->off; }
  void markDirty() { f_->markDirty(); }

 private:
  NtxFrame* f_ = nullptr;
  const ntxfmt::Geometry* g_ = nullptr;
};

// Page offset -> cached frame: a table indexed by page number (pages are
// 1 KB, so it takes 8 bytes per KB of index file, grown as pages are cached).
// One load from a dense table, where a hash would cost a cache miss a level.
class NtxPageMap {
 public:
  NtxFrame* find(std::uint32_t off) const {
    const std::size_t i = off >> 10;
    return (off & 1023) == 0 && i < slots_.size() ? slots_[i] : nullptr;  // a bad pointer finds nothing
  }
  void insert(std::uint32_t off, NtxFrame* f) {
    const std::size_t i = off >> 10;
    if (i >= slots_.size()) slots_.resize(std::max(i + 1, slots_.size() + slots_.size() / 2), nullptr);
    slots_[i] = f;
  }
  void erase(std::uint32_t off) {
    const std::size_t i = off >> 10;
    if (i < slots_.size()) slots_[i] = nullptr;
  }
  void clear() { std::fill(slots_.begin(), slots_.end(), nullptr); }

 private:
  std::vector<NtxFrame*> slots_;
};

struct NtxStep {
  std::uint32_t off;
  int idx;
};

struct NtxState {
  std::unique_ptr<NtxStore> store;
  bool shared = false;
  NtxKeyInfo info;
  ntxfmt::Geometry geo;
  std::uint8_t header[ntxfmt::kPageSize] = {};
  std::uint16_t signature = 0;
  std::uint16_t version = 0;
  std::uint32_t root = 0;
  std::uint32_t nextFree = 0;
  bool headerDirty = false;
  bool reload = false;  // refresh() re-reads the header even when it looks unchanged
  bool held = false;    // shared: the write lock is kept between calls (hold())
  bool readHeld = false;  // shared: the read lock is kept between reading calls (holdForReading())
  // Held with deferred writes: changed pages stay cached until flush() or
  // release(), and go out then as one change (journaled, like any change of
  // several pages). `changing`: such a change is under way since the last flush.
  bool defer = false;
  bool changing = false;
  // Shared: the header page mapped (NtxStore::mapHeader), null while not to be
  // had; the header fields are read and stored there without a system call.
  std::uint8_t* mapped = nullptr;
  std::uint8_t* headerMap() {
    if (!mapped && shared) mapped = store->mapHeader(ntxfmt::kPageSize);
    return mapped;
  }
  std::uint64_t fileSize = 0;

  // Crash safety (see the change mark in ntx_format.h).
  std::uint8_t mark = 0;          // the change mark as last read
  bool needsRebuild = false;      // opened with mark 2: the tree is not to be trusted
  bool batchMarked = false;       // exclusive: mark 2 is on the file until the next flush
  bool keepMark = false;          // ... and past it, until the file is built again
  std::uint32_t opRoot = 0, opFree = 0;  // root, free list and size when the shared change began
  std::uint64_t opSize = 0;

  // Page cache.
  std::vector<NtxFrame*> frames;
  // Frames come in blocks whose memory is mapped in one go (far cheaper than a
  // page fault for each frame as it is first used).
  struct FrameBlock {
    explicit FrameBlock(std::size_t count);
    ~FrameBlock();
    FrameBlock(const FrameBlock&) = delete;
    FrameBlock& operator=(const FrameBlock&) = delete;
    NtxFrame* first = nullptr;
    std::size_t count = 0, bytes = 0;
    bool mapped = false;
  };
  std::vector<std::unique_ptr<FrameBlock>> blocks;
  std::size_t blockUsed = 0;  // frames handed out of the last block
  NtxFrame* newFrame();
  std::vector<NtxFrame*> dirtyFrames;  // flush() looks at these only (may hold stale or repeated entries)
  NtxPageMap map;
  std::size_t hand = 0;
  std::size_t capacity = 8192;

  // Cursor.
  std::vector<NtxStep> path;
  bool eof = true;
  bool bof = false;
  bool stale = false;  // the path may no longer lead to curKey/curRecno
  std::string curKey;
  std::uint32_t curRecno = 0;
  // Steps since the cursor was last positioned. A damaged file whose pages are
  // shared by several parents can make a walk visit far more entries than the
  // file holds; past twice its capacity the walk stops as corrupt.
  std::uint64_t walked = 0;

  // --- header and file (ntx_pages.cpp) ---
  Status readHeader();                        // parses and validates page 0
  void buildHeader(const NtxKeyInfo& info);  // fresh header page for `info`
  Status writeHeader();                       // the first 12 bytes, version bumped
  Status refresh();                           // another process's changes
  Status writeMark(std::uint8_t m);           // the change mark byte alone
  // Rolls back a shared change that a stopped station left half-written (mark 1),
  // from the journal's before-images; the caller holds the write lock.
  Status recover();
  void beginSharedChange() {
    opRoot = root;
    opFree = nextFree;
    opSize = fileSize;
  }
  bool extendedLock() const { return signature & ntxfmt::kSigExtendedLock; }
  Status corrupt(const char* where, const std::string& what) const;

  // --- cache (ntx_pages.cpp) ---
  bool validPageOffset(std::uint32_t off) const;
  Status page(std::uint32_t off, NtxPin& out);
  Status rawPage(std::uint32_t off, std::uint8_t* out);  // unvalidated copy, cached or from the file
  // From the free list or the end of the file; dirty, initialised unless the caller overwrites it whole.
  Status newPage(NtxPin& out, bool init = true);
  Status freePage(std::uint32_t off);
  Status flush(bool durable = false);  // durable: the pages on the disk before the mark goes     // dirty pages, then the header when changed (shared: atomically, see flushShared)
  Status flushShared(std::vector<NtxFrame*>& dirty);
  Status writeFrames(const std::vector<NtxFrame*>& dirty);  // sorted by offset
  void dropCache();   // forgets every cached page (dirty ones are lost)
  void markChanged() { headerDirty = true; }

  // --- keys ---
  // Byte order; the first 8 bytes compared as one number settle most comparisons.
  int compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) const {
    int c;
    if (n >= 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) {
        if constexpr (std::endian::native == std::endian::little) {
          x = __builtin_bswap64(x);
          y = __builtin_bswap64(y);
        }
        c = x < y ? -1 : 1;
      } else {
        c = n == 8 ? 0 : std::memcmp(a + 8, b + 8, n - 8);
      }
    } else {
      c = std::memcmp(a, b, n);
    }
    return info.descending ? -c : c;
  }
  std::string padKey(std::string_view key) const;
  // A binary search touches a handful of lines spread over the page: asking
  // for all of them at once lets their loads overlap instead of queueing.
  static void prefetch(const ntxfmt::PageView& v) {
    for (std::uint32_t i = 0; i < ntxfmt::kPageSize; i += 64) __builtin_prefetch(v.d + i);
  }

  // --- cursor (ntx_cursor.cpp) ---
  Status pushChecked(std::uint32_t off, int idx);  // refuses cycles and runaway depth
  Status descendLeft(std::uint32_t off);
  Status descendRight(std::uint32_t off);
  Status settleForward();
  Status settleBackward();
  Status loadCurrent();
  void loadCurrent(const ntxfmt::PageView& v);  // v = the page of the last step
  Status seekFirst();
  Status seekLast();
  // First entry >= key over len bytes (upper: first entry > key over the full length).
  Status seekBound(const std::uint8_t* key, std::size_t len, bool upper);
  Status stepForward();
  Status stepBackward();
  Status countStep();
  // Positions on (key, recno); when absent, on the first entry after the equal keys.
  Status locate(const std::string& key, std::uint32_t recno, bool& found);
  // One descent to (key, recno) as if equal keys stood in record order, as
  // they mostly do; `found` false (the path then undefined) where they do not.
  Status descendTo(const std::string& key, std::uint32_t recno, bool& found);
  void setEof() {
    path.clear();
    eof = true;
    curKey.clear();
    curRecno = 0;
  }

  // --- changes (ntx_edit.cpp) ---
  std::vector<std::uint8_t> scratch;  // the items of pages being split or joined
  std::uint8_t* scratchItems(int n) {
    const std::size_t bytes = std::size_t(n) * std::size_t(geo.itemSize);
    if (scratch.size() < bytes) scratch.resize(bytes);
    return scratch.data();
  }
  // `follows` (keys inserted in index order): true when the key is not below
  // the one inserted last, which lets it skip the walk from the root when it
  // belongs to the same leaf; set again to whether the next one may.
  Status insert(std::string_view key, std::uint32_t recno, bool& added, bool* follows = nullptr);
  Status descendForInsert(const std::uint8_t* key);  // path to the leaf position after all equal keys
  Status followLeaf(const std::uint8_t* key, bool& same);  // that position in the leaf of the path, if there
  Status remove(const std::string& key, std::uint32_t recno, bool& removed);

  // Exclusive opens of an index that is not unique: inserted keys wait here
  // and go into the tree in key order before the next read, remove, flush or
  // close. Neighbouring keys then find their pages still in the CPU cache
  // instead of costing a memory miss each. The file carries the unfinished
  // mark meanwhile, so a stop loses nothing the next open does not rebuild.
  std::unique_ptr<NtxKeyList> pending;
  bool defersInserts() const { return !shared && !info.unique; }

  // Inserts in key order move past leaves for good: those are written in
  // batches and their frames serve the pages that splits add, so a large batch
  // needs little new memory (first touches of new memory dominate otherwise).
  std::uint32_t landed = 0;  // the leaf that took the last key inserted in order (0: it went up)
  std::uint32_t passed = 0;  // a page that split off behind that key, 0 when none
  std::vector<NtxFrame*> retired;  // pages moved past, not yet written
  std::vector<NtxFrame*> spares;   // free frames, used before new memory
  void retire(std::uint32_t off);
  Status writeRetired();
};

// Record-list positions of `keys` in index order, equal keys in list order; a
// unique index keeps the first of each key (ntx_build.cpp).
std::vector<std::uint32_t> ntxSortedOrder(const NtxKeyList& keys, bool descending, bool unique);

// Writes a complete index for `info` from `keys` into s.store (ntx_build.cpp).
Status ntxBuild(NtxState& s, const NtxKeyInfo& info, const NtxKeyList& keys, bool durable = false);

// Walks the whole tree (ntx_check.cpp); see NtxIndex::check.
Status ntxCheck(NtxState& s, std::vector<NtxEntry>* entries, bool strictFill);

}  // namespace zolt::platform::tables
