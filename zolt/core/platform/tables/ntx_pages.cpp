// ntx_pages.cpp - NTX header page and page cache: reading, validating,
// allocating, freeing and writing pages.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>

#include "zolt/core/platform/tables/ntx_tree.h"

namespace zolt::platform::tables {

using namespace ntxfmt;

namespace {

std::string cString(const std::uint8_t* p, int max) {
  int n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), std::size_t(n));
}

}  // namespace

Status NtxState::corrupt(const char* where, const std::string& what) const {
  return tables::corrupt(store ? store->name() : std::string("index"), where, what);
}

std::string NtxState::padKey(std::string_view key) const {
  std::string k(key.substr(0, std::size_t(geo.keyLength)));
  k.resize(std::size_t(geo.keyLength), ' ');
  return k;
}

Status NtxState::readHeader() {
  ZOLT_TRY(store->size(fileSize));
  if (fileSize < kPageSize) return corrupt("ntx-header", "not an index file (shorter than its header)");
  ZOLT_TRY(store->read(header, kPageSize, 0));
  signature = get16(header + kOffSignature);
  if (!((signature & 0x0006) == 0x0006 || signature == kSigSummer87))
    return corrupt("ntx-signature", "not an index file (signature " + std::to_string(signature) + ")");
  if (signature & kSigPageNumbers) return corrupt("ntx-signature", "large-file index variant is not supported");
  version = get16(header + kOffVersion);
  root = get32(header + kOffRoot);
  nextFree = get32(header + kOffNextFree);
  geo.keyLength = get16(header + kOffKeyLength);
  geo.itemSize = get16(header + kOffItemSize);
  geo.maxItems = get16(header + kOffMaxItems);
  geo.halfPage = geo.maxItems / 2;
  if (geo.keyLength < 1 || geo.keyLength > kMaxKeyLength || geo.itemSize != geo.keyLength + 8)
    return corrupt("ntx-keylen", "bad key length " + std::to_string(geo.keyLength));
  if (!geo.fits()) return corrupt("ntx-maxitems", "bad page capacity " + std::to_string(geo.maxItems));
  mark = header[kOffChangeMark];
  needsRebuild = mark == kMarkUnfinished;
  // A marked file's root is restored (mark 1) or rebuilt (mark 2) before use.
  const bool trusted = mark != kMarkSharedChange && mark != kMarkUnfinished;
  if (trusted && !validPageOffset(root)) return corrupt("ntx-root", "root page out of range");
  if (trusted && nextFree != 0 && !validPageOffset(nextFree)) return corrupt("ntx-free", "free page out of range");
  info = {};
  info.expression = cString(header + kOffExpression, kExprSize);
  info.keyLength = geo.keyLength;
  info.keyDecimals = get16(header + kOffKeyDecimals);
  info.keyType = 0;
  info.unique = header[kOffUnique] != 0;
  info.descending = header[kOffDescending] != 0;
  if (signature != kSigSummer87 && (signature & kSigFor)) info.forExpression = cString(header + kOffForExpression, kExprSize);
  headerDirty = false;
  return Status::ok();
}

void NtxState::buildHeader(const NtxKeyInfo& ki) {
  std::memset(header, 0, sizeof header);
  signature = kSigNtx5 | (ki.forExpression.empty() ? 0 : kSigFor);
  put16(header + kOffSignature, signature);
  put16(header + kOffItemSize, std::uint16_t(geo.itemSize));
  put16(header + kOffKeyLength, std::uint16_t(geo.keyLength));
  put16(header + kOffKeyDecimals, std::uint16_t(ki.keyDecimals));
  put16(header + kOffMaxItems, std::uint16_t(geo.maxItems));
  put16(header + kOffHalfPage, std::uint16_t(geo.halfPage));
  std::memcpy(header + kOffExpression, ki.expression.data(), std::min<std::size_t>(ki.expression.size(), kExprSize - 1));
  header[kOffUnique] = ki.unique ? 1 : 0;
  header[kOffDescending] = ki.descending ? 1 : 0;
  std::memcpy(header + kOffForExpression, ki.forExpression.data(),
              std::min<std::size_t>(ki.forExpression.size(), kExprSize - 1));
  info = ki;
  info.keyLength = geo.keyLength;
}

Status NtxState::writeHeader() {
  ++version;
  put16(header + kOffSignature, signature);
  put16(header + kOffVersion, version);
  put32(header + kOffRoot, root);
  put32(header + kOffNextFree, nextFree);
  if (std::uint8_t* head = headerMap())
    std::memcpy(head, header, kHeaderUpdateSize);
  else
    ZOLT_TRY(store->write(header, kHeaderUpdateSize, 0));
  headerDirty = false;
  return Status::ok();
}

Status NtxState::refresh() {
  // The counter, root and free list, and the change mark at the page's end:
  // from the mapped header, else the whole page in one read.
  std::uint8_t h[kPageSize];
  if (const std::uint8_t* head = headerMap()) {
    std::memcpy(h, head, kHeaderUpdateSize);
    mark = head[kOffChangeMark];
  } else {
    ZOLT_TRY(store->read(h, sizeof h, 0));
    mark = h[kOffChangeMark];
  }
  if (mark == kMarkUnfinished)
    return corrupt("ntx-unfinished", "index was left half-built by a station that stopped; reindex it");
  if (mark != 0) return Status::ok();  // the caller rolls the change back first
  std::uint16_t v = get16(h + kOffVersion);
  std::uint32_t r = get32(h + kOffRoot), f = get32(h + kOffNextFree);
  if (!reload && v == version && r == root && f == nextFree) return Status::ok();
  reload = false;
  dropCache();
  stale = true;
  version = v;
  root = r;
  nextFree = f;
  std::memcpy(header, h, kHeaderUpdateSize);
  ZOLT_TRY(store->size(fileSize));
  if (!validPageOffset(root)) return corrupt("ntx-root", "root page out of range");
  if (nextFree != 0 && !validPageOffset(nextFree)) return corrupt("ntx-free", "free page out of range");
  return Status::ok();
}

bool NtxState::validPageOffset(std::uint32_t off) const {
  return off >= kPageSize && off % kPageSize == 0 && std::uint64_t(off) + kPageSize <= fileSize;
}

namespace {

// Key count within the page's capacity, every slot past the offsets table and inside the page.
bool validPage(const std::uint8_t* d, const Geometry& g) {
  if (get16(d) > g.maxItems) return false;
  int lowest = 2 + 2 * (g.maxItems + 1);
  for (int i = 0; i <= g.maxItems; ++i) {
    int s = get16(d + 2 + 2 * i);
    if (s < lowest || s + g.itemSize > int(kPageSize)) return false;
  }
  return true;
}

}  // namespace

// Frame memory. A block of a grown cache takes one 2 MB huge page where the
// system gives one: a single fault instead of 512, and far fewer TLB misses
// on the walks. Smaller blocks come from the heap: an index opened and closed
// per document would otherwise map and unmap its first blocks each time, and
// every unmap stops all processors to flush their address caches.
namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeFrames = kHugePage / sizeof(NtxFrame);
}  // namespace

NtxState::FrameBlock::FrameBlock(std::size_t n) : count(n), bytes(n * sizeof(NtxFrame)) {
  void* p = MAP_FAILED;
  if (bytes > kHugePage / 2) {
    bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      const auto at = reinterpret_cast<std::uintptr_t>(raw);
      const std::uintptr_t aligned = (at + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
      // Only the aligned part stays mapped.
      if (aligned > at) ::munmap(raw, aligned - at);
      if (const std::size_t tail = at + kHugePage - aligned) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
      p = reinterpret_cast<void*>(aligned);
      (void)::madvise(p, bytes, MADV_HUGEPAGE);
    }
  }
  mapped = p != MAP_FAILED;
  if (!mapped) p = ::operator new(bytes, std::align_val_t(alignof(NtxFrame)));
  first = static_cast<NtxFrame*>(p);
  for (std::size_t i = 0; i < n; ++i) new (first + i) NtxFrame;
}

NtxState::FrameBlock::~FrameBlock() {
  static_assert(std::is_trivially_destructible_v<NtxFrame>);
  if (mapped)
    ::munmap(first, bytes);
  else
    ::operator delete(first, std::align_val_t(alignof(NtxFrame)));
}

NtxFrame* NtxState::newFrame() {
  if (blocks.empty() || blockUsed == blocks.back()->count) {
    // Blocks grow with the cache: 16 frames first, at most a huge page at a time.
    std::size_t n = std::clamp<std::size_t>(frames.size(), 16, kHugeFrames);
    if (frames.size() < capacity) n = std::min(n, std::max<std::size_t>(16, capacity - frames.size()));
    blocks.push_back(std::make_unique<FrameBlock>(n));
    blockUsed = 0;
  }
  NtxFrame* f = blocks.back()->first + blockUsed++;
  f->dirtyList = &dirtyFrames;
  frames.push_back(f);
  return f;
}

static Status victimFrame(NtxState& s, NtxFrame*& out) {
  while (!s.spares.empty()) {
    NtxFrame* f = s.spares.back();
    s.spares.pop_back();
    if (!f->used) {
      out = f;
      return Status::ok();
    }
  }
  if (s.frames.size() < s.capacity) {
    out = s.newFrame();
    return Status::ok();
  }
  for (std::size_t tries = 0; tries < 2 * s.frames.size() + 1; ++tries) {
    NtxFrame* f = s.frames[s.hand];
    s.hand = (s.hand + 1) % s.frames.size();
    if (!f->used) {
      out = f;
      return Status::ok();
    }
    if (f->pins > 0) continue;
    if (f->ref) {
      f->ref = false;
      continue;
    }
    if (f->dirty && s.shared) continue;  // a shared change reaches the file only through flushShared
    if (f->dirty) {
      ZOLT_TRY(s.store->write(f->data, kPageSize, f->off));
      f->dirty = false;
    }
    s.map.erase(f->off);
    f->used = false;
    out = f;
    return Status::ok();
  }
  out = s.newFrame();
  return Status::ok();
}

Status NtxState::page(std::uint32_t off, NtxPin& out) {
  if (NtxFrame* hit = map.find(off)) {
    hit->ref = true;
    out = NtxPin(hit, &geo);
    return Status::ok();
  }
  if (!validPageOffset(off)) return corrupt("ntx-pointer", "page pointer " + std::to_string(off) + " out of range");
  NtxFrame* f = nullptr;
  ZOLT_TRY(victimFrame(*this, f));
  ZOLT_TRY(store->read(f->data, kPageSize, off));
  if (!validPage(f->data, geo))
    return corrupt("ntx-page", "page at " + std::to_string(off) + " has a bad key count or slot table");
  f->off = off;
  f->used = true;
  f->dirty = false;
  f->ref = true;
  map.insert(off, f);
  out = NtxPin(f, &geo);
  return Status::ok();
}

Status NtxState::rawPage(std::uint32_t off, std::uint8_t* out) {
  if (const NtxFrame* hit = map.find(off)) {
    std::memcpy(out, hit->data, kPageSize);
    return Status::ok();
  }
  return store->read(out, kPageSize, off);
}

Status NtxState::newPage(NtxPin& out, bool init) {
  std::uint32_t off = 0;
  std::uint32_t next = 0;
  if (nextFree != 0) {
    off = nextFree;
    if (!validPageOffset(off)) return corrupt("ntx-free", "free page out of range");
    const NtxFrame* cached = map.find(off);
    if (cached && cached->pins > 0) return corrupt("ntx-free", "free page is in use");
    std::uint8_t raw[kPageSize];
    ZOLT_TRY(rawPage(off, raw));
    int slot0 = get16(raw + 2);
    if (slot0 < 2 || slot0 + 4 > int(kPageSize)) return corrupt("ntx-free", "free page has a bad slot table");
    next = get32(raw + slot0);
    if (next == off || (next != 0 && !validPageOffset(next)))
      return corrupt("ntx-free", "free page list points out of range");
  } else {
    if (fileSize + kPageSize > 0xFFFFFC00ULL) return {Code::IoError, store->name() + ": index file too large"};
    off = std::uint32_t(fileSize);
  }
  NtxFrame* f = nullptr;
  if (NtxFrame* hit = map.find(off)) {
    f = hit;
  } else {
    ZOLT_TRY(victimFrame(*this, f));
    f->off = off;
    f->used = true;
    map.insert(off, f);
  }
  f->ref = true;
  f->markDirty();
  out = NtxPin(f, &geo);
  if (init) out.view().init();
  if (nextFree != 0) {
    nextFree = next;
  } else {
    fileSize += kPageSize;
  }
  markChanged();
  return Status::ok();
}

Status NtxState::freePage(std::uint32_t off) {
  NtxPin p;
  ZOLT_TRY(page(off, p));
  PageView v = p.view();
  v.init();
  v.setChild(0, nextFree);
  p.markDirty();
  nextFree = off;
  markChanged();
  return Status::ok();
}

Status NtxState::writeMark(std::uint8_t m) {
  if (std::uint8_t* head = headerMap())
    head[kOffChangeMark] = m;
  else
    ZOLT_TRY(store->write(&m, 1, kOffChangeMark));
  mark = m;
  return Status::ok();
}

// Frames sorted by offset: each run of neighbouring pages goes out in one call.
Status NtxState::writeFrames(const std::vector<NtxFrame*>& dirty) {
  std::vector<File::Piece> run;
  for (std::size_t i = 0; i < dirty.size();) {
    std::size_t j = i + 1;
    while (j < dirty.size() && dirty[j]->off == dirty[j - 1]->off + kPageSize) ++j;
    run.clear();
    for (std::size_t k = i; k < j; ++k) run.push_back({dirty[k]->data, kPageSize});
    ZOLT_TRY(store->writeRun(run.data(), run.size(), dirty[i]->off));
    for (std::size_t k = i; k < j; ++k) dirty[k]->dirty = false;
    i = j;
  }
  return Status::ok();
}

Status NtxState::flush(bool durable) {
  // The list is cleared only when everything is written: a failed flush keeps it for the next.
  std::vector<NtxFrame*> dirty = dirtyFrames;
  std::erase_if(dirty, [](const NtxFrame* f) { return !f->used || !f->dirty; });
  std::sort(dirty.begin(), dirty.end());
  dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
  std::sort(dirty.begin(), dirty.end(), [](const NtxFrame* a, const NtxFrame* b) { return a->off < b->off; });
  if (shared) {
    ZOLT_TRY(flushShared(dirty));
    dirtyFrames.clear();
    changing = false;
    return Status::ok();
  }
  ZOLT_TRY(writeFrames(dirty));
  dirtyFrames.clear();
  if (headerDirty) ZOLT_TRY(writeHeader());
  if (batchMarked && !keepMark) {
    if (durable) ZOLT_TRY(store->sync());  // else a power cut may keep the cleared mark and lose pages
    ZOLT_TRY(writeMark(0));
    batchMarked = false;
  }
  return Status::ok();
}

// Journal layout: "ZNJ1", page count n, root, free list head, file size (8
// bytes), then n times a page offset and the page's 1024 bytes as they were.
namespace {
constexpr char kJournalMagic[4] = {'Z', 'N', 'J', '1'};
constexpr std::size_t kJournalHead = 24;
}  // namespace

// A change of one existing page is written header first: a station that stops
// between the two writes leaves the old, whole tree under a new version, which
// every other station re-reads (under a held lock the version moved once, when
// the lock was taken, so such a change is the page alone). A change of several
// pages goes through the journal and the change mark, so a stop at any write
// is rolled back.
Status NtxState::flushShared(std::vector<NtxFrame*>& dirty) {
  if (dirty.empty() && !headerDirty) return Status::ok();
  const bool onePage = dirty.size() <= 1 && root == opRoot && nextFree == opFree && fileSize == opSize &&
                       (dirty.empty() || dirty[0]->off < opSize);
  if (!onePage) {
    std::string j(kJournalHead, '\0');
    auto* h = reinterpret_cast<std::uint8_t*>(j.data());
    std::memcpy(h, kJournalMagic, 4);
    std::uint32_t n = 0;
    put32(h + 8, opRoot);
    put32(h + 12, opFree);
    put32(h + 16, std::uint32_t(opSize));
    put32(h + 20, std::uint32_t(opSize >> 32));
    std::uint8_t before[kPageSize];
    for (NtxFrame* f : dirty) {
      if (f->off >= opSize) continue;  // a page past the old end goes with the truncation
      ZOLT_TRY(store->read(before, kPageSize, f->off));
      std::uint8_t off[4];
      put32(off, f->off);
      j.append(reinterpret_cast<const char*>(off), 4);
      j.append(reinterpret_cast<const char*>(before), kPageSize);
      ++n;
    }
    put32(reinterpret_cast<std::uint8_t*>(j.data()) + 4, n);
    ZOLT_TRY(store->writeJournal(j));
    ZOLT_TRY(writeMark(kMarkSharedChange));
  } else if (!held) {
    ZOLT_TRY(writeHeader());
  }  // held: the version moved when the lock was taken, and no one reads until it is released
  ZOLT_TRY(writeFrames(dirty));
  if (!onePage) {
    ZOLT_TRY(writeHeader());
    ZOLT_TRY(writeMark(0));
  }
  headerDirty = false;
  return Status::ok();
}

Status NtxState::recover() {
  std::string j;
  ZOLT_TRY(store->readJournal(j));
  const auto* h = reinterpret_cast<const std::uint8_t*>(j.data());
  if (j.size() < kJournalHead || std::memcmp(h, kJournalMagic, 4) != 0)
    return corrupt("ntx-journal", "index was left half-changed and its journal is missing; reindex it");
  const std::uint32_t n = get32(h + 4);
  const std::uint64_t oldSize = get32(h + 16) | (std::uint64_t(get32(h + 20)) << 32);
  if (j.size() < kJournalHead + std::uint64_t(n) * (4 + kPageSize) || oldSize < kPageSize || oldSize % kPageSize)
    return corrupt("ntx-journal", "index journal is damaged; reindex it");
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* e = h + kJournalHead + std::size_t(i) * (4 + kPageSize);
    const std::uint32_t off = get32(e);
    if (off < kPageSize || off % kPageSize || std::uint64_t(off) + kPageSize > oldSize)
      return corrupt("ntx-journal", "index journal is damaged; reindex it");
    ZOLT_TRY(store->write(e + 4, kPageSize, off));
  }
  ZOLT_TRY(store->truncate(oldSize));
  std::uint8_t cur[kHeaderUpdateSize];
  ZOLT_TRY(store->read(cur, sizeof cur, 0));
  dropCache();
  stale = true;
  fileSize = oldSize;
  root = get32(h + 8);
  nextFree = get32(h + 12);
  version = get16(cur + kOffVersion);  // writeHeader moves past every version a station may have cached
  if (!validPageOffset(root) || (nextFree != 0 && !validPageOffset(nextFree)))
    return corrupt("ntx-journal", "index journal is damaged; reindex it");
  ZOLT_TRY(writeHeader());
  return writeMark(0);
}

void NtxState::dropCache() {
  for (auto& f : frames) {
    f->used = false;
    f->dirty = false;
    f->ref = false;
  }
  dirtyFrames.clear();
  retired.clear();
  map.clear();
  changing = false;
}

void NtxState::retire(std::uint32_t off) {
  NtxFrame* f = map.find(off);
  if (!f) return;
  retired.push_back(f);
  // A failed write leaves the pages dirty and cached: flush() writes them or reports it.
  if (retired.size() >= 256) (void)writeRetired();
}

// Writes the retired pages (neighbours in one call) and frees their frames.
Status NtxState::writeRetired() {
  std::vector<NtxFrame*> batch;
  batch.swap(retired);
  std::sort(batch.begin(), batch.end());
  batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
  // A frame may have been evicted and used for another page since: it goes
  // the same way, unless something holds it.
  std::erase_if(batch, [](const NtxFrame* f) { return !f->used || f->pins > 0; });
  std::sort(batch.begin(), batch.end(), [](const NtxFrame* a, const NtxFrame* b) { return a->off < b->off; });
  std::vector<NtxFrame*> dirty;
  for (NtxFrame* f : batch)
    if (f->dirty) dirty.push_back(f);
  ZOLT_TRY(writeFrames(dirty));
  for (NtxFrame* f : batch) {
    map.erase(f->off);
    f->used = false;
    f->ref = false;
    spares.push_back(f);
  }
  return Status::ok();
}

}  // namespace zolt::platform::tables
