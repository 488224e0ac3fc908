// ntx_build.cpp - building an NTX file from a key list (create / reindex).
//
// The keys are sorted (equal keys keep list order; see KeySorter), then the
// tree is written bottom-up in one sequential pass: each subtree is as full as
// it can be with the fewest pages, its children written before it, the root
// last. Every non-root page gets at least half a page of keys:
//   cap(1) = max, cap(h) = (max + 1)^h - 1 keys in a full tree of height h;
//   n keys at height h go into c = ceil((n + 1) / (cap(h-1) + 1)) children,
//   spread evenly, with c - 1 separators between them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "zolt/core/platform/tables/ntx_tree.h"

namespace zolt::platform::tables {

using namespace ntxfmt;

namespace {

// Sort entry: 8 bytes of the key as a number (big-endian: their order), kept
// in 4-byte aligned storage so that an entry takes 12 bytes, and the key's
// list position.
struct SortItem {
  std::uint32_t prefixWords[2];
  std::uint32_t index;
  std::uint64_t prefix() const {
    std::uint64_t p;
    std::memcpy(&p, prefixWords, 8);
    return p;
  }
  void setPrefix(std::uint64_t p) { std::memcpy(prefixWords, &p, 8); }
};

class Builder {
 public:
  Builder(NtxStore& store, const Geometry& g, const NtxKeyList& keys, const SortItem* order, std::size_t count)
      : store_(store), g_(g), keys_(keys), order_(order), count_(count) {}

  Status build(std::uint32_t& root, std::uint64_t& fileSize) {
    const std::uint64_t n = count_;
    out_.reset(new std::uint8_t[kOutBytes + kPageSize]);
    PageView{blank_, &g_}.init();
    caps_.push_back(0);  // cap(0)
    const std::uint64_t limit = std::uint64_t(1) << 40;
    while (caps_.back() < n) caps_.push_back(std::min(limit, (caps_.back() + 1) * std::uint64_t(g_.maxItems + 1) - 1));
    int height = std::max<int>(1, int(caps_.size()) - 1);
    next_ = kPageSize;
    pos_ = 0;
    ZOLT_TRY(subtree(n, height, root));
    ZOLT_TRY(drain());
    fileSize = next_;
    return Status::ok();
  }

 private:
  Status subtree(std::uint64_t n, int h, std::uint32_t& off) {
    if (h <= 1) {  // a leaf, made where it is written from
      PageView v{out_.get() + outUsed_, &g_};
      std::memcpy(v.d, blank_, kPageSize);
      for (std::uint64_t i = 0; i < n; ++i) putItem(v, int(i), 0);
      v.setCount(int(n));
      return emit(nullptr, off);
    }
    std::uint8_t d[kPageSize];
    PageView v{d, &g_};
    std::memcpy(d, blank_, kPageSize);
    std::uint64_t c = (n + 1 + caps_[h - 1]) / (caps_[h - 1] + 1);
    if (c < 2) c = 2;
    std::uint64_t inChildren = n - (c - 1);
    std::uint64_t base = inChildren / c, extra = inChildren % c;
    for (std::uint64_t i = 0; i < c; ++i) {
      std::uint32_t child = 0;
      ZOLT_TRY(subtree(base + (i < extra ? 1 : 0), h - 1, child));
      if (i + 1 < c) {
        putItem(v, int(i), child);
      } else {
        v.setChild(int(i), child);
      }
    }
    v.setCount(int(c - 1));
    return emit(d, off);
  }

  // The next sorted key into slot i, with its left child.
  void putItem(PageView v, int i, std::uint32_t child) {
    // Sorted order visits the key list at random: ask for later keys early.
    if (pos_ + kAhead < count_) __builtin_prefetch(keys_.key(order_[pos_ + kAhead].index).data());
    std::uint32_t k = order_[pos_++].index;
    std::uint8_t* item = v.item(i);
    put32(item, child);
    put32(item + 4, keys_.recno(k));
    std::memcpy(item + 8, keys_.key(k).data(), std::size_t(g_.keyLength));
  }

  // Adds the page `d` (null: the one made in place) to the output.
  Status emit(const std::uint8_t* d, std::uint32_t& off) {
    if (next_ + kPageSize > 0xFFFFFC00ULL) return {Code::IoError, store_.name() + ": index file too large"};
    off = std::uint32_t(next_);
    next_ += kPageSize;
    if (d) std::memcpy(out_.get() + outUsed_, d, kPageSize);
    outUsed_ += kPageSize;
    if (outUsed_ >= kOutBytes) return drain();
    return Status::ok();
  }

  Status drain() {
    if (outUsed_ == 0) return Status::ok();
    ZOLT_TRY(store_.write(out_.get(), outUsed_, written_));
    written_ += outUsed_;
    outUsed_ = 0;
    return Status::ok();
  }

  static constexpr std::size_t kOutBytes = std::size_t(1) << 20;  // written in blocks of this size
  static constexpr std::size_t kAhead = 16;
  NtxStore& store_;
  const Geometry& g_;
  const NtxKeyList& keys_;
  const SortItem* order_;
  std::size_t count_;
  std::vector<std::uint64_t> caps_;
  std::uint64_t next_ = 0;
  std::uint64_t written_ = kPageSize;
  std::size_t pos_ = 0;
  std::unique_ptr<std::uint8_t[]> out_;  // pages to write, kOutBytes and one page
  std::size_t outUsed_ = 0;
  std::uint8_t blank_[kPageSize];  // an empty page of this geometry
};

}  // namespace

namespace {

// The sort space of a build: one block, mapped with its pages already
// present (no fault per page). A process keeps its last block for the next
// build (a reindex of several tables, a station rebuilding at start), unless
// it is larger than kKeepBytes.
constexpr std::size_t kKeepBytes = std::size_t(32) << 20;
constexpr std::size_t kMapBytes = std::size_t(1) << 20;  // smaller blocks come from the heap

struct SortBlock {
  SortItem* items = nullptr;
  std::size_t capacity = 0;
  bool mapped = false;

  void release() {
    if (mapped)
      ::munmap(items, capacity * sizeof(SortItem));
    else
      ::operator delete(items);
    *this = {};
  }
};

std::mutex keptMutex;
SortBlock keptBlock;

class SortSpace {
 public:
  SortSpace() {
    std::lock_guard<std::mutex> lock(keptMutex);
    std::swap(block_, keptBlock);
  }
  ~SortSpace() {
    if (block_.capacity * sizeof(SortItem) <= kKeepBytes) {
      std::lock_guard<std::mutex> lock(keptMutex);
      if (block_.capacity > keptBlock.capacity) std::swap(block_, keptBlock);
    }
    block_.release();
  }
  SortSpace(const SortSpace&) = delete;
  SortSpace& operator=(const SortSpace&) = delete;

  // Room for n entries; what was there before is not kept.
  SortItem* reserve(std::size_t n) {
    if (block_.capacity >= n) return block_.items;
    block_.release();
    const std::size_t bytes = std::max<std::size_t>(n, 1) * sizeof(SortItem);
    if (bytes >= kMapBytes) {
      const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
      const std::size_t mapBytes = (bytes + page - 1) / page * page;
      void* p = ::mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (p != MAP_FAILED) {
        block_ = {static_cast<SortItem*>(p), mapBytes / sizeof(SortItem), true};
        return block_.items;
      }
    }
    block_ = {static_cast<SortItem*>(::operator new(bytes)), bytes / sizeof(SortItem), false};
    return block_.items;
  }

 private:
  SortBlock block_;
};

// Sorts the key list by the whole key (every byte inverted for a descending
// index), equal keys in list order: a stable MSD radix sort, one or two bytes
// at a time. Bytes the same in every key are skipped up front (codes share
// their start); the first distribution reads the keys themselves, the later
// ones move a group between the space's two areas (the group is small by then
// and stays in the cache). An entry carries 8 key bytes from an offset,
// loaded again only by groups that share all 8; bytes the same across a
// group cost one counting pass; groups of a few entries are finished by
// insertion; a group whose keys are equal to the end is in list order already.
class KeySorter {
 public:
  KeySorter(const NtxKeyList& keys, bool descending)
      : keys_(keys),
        base_(reinterpret_cast<const std::uint8_t*>(keys.key(0).data())),
        len_(std::size_t(keys.keyLength())),
        invert_(descending ? 0xFF : 0) {}

  // Leaves the keys.size() entries in order at the start of the space.
  SortItem* sort(SortSpace& space) {
    const std::uint32_t n = std::uint32_t(keys_.size());
    if (inOrder()) {
      SortItem* items = space.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) items[i].index = i;
      return items;
    }
    const std::size_t digits = n >= kWide ? std::size_t(1) << 16 : 256;
    count_.assign(digits, 0);
    next_.resize(digits);
    // First distribution, straight from the keys, by the first byte or two
    // after those that all keys share (common < len_: they are not all
    // equal). Those are guessed from a sample and checked while counting,
    // which saves a pass over the keys; a wrong guess counts again.
    std::size_t common = commonLength(kSample);
    if (common == len_) common = commonLength(1);
    bool wide = false;
    auto digit = [&](std::uint32_t i) {
      const std::uint8_t* k = key(i) + common;
      return wide ? unsigned(k[0] ^ invert_) << 8 | unsigned(k[1] ^ invert_) : unsigned(k[0] ^ invert_);
    };
    Bounds bounds;
    for (;;) {
      wide = n >= kWide && common + 1 < len_;
      bool shared = true;
      if (common == 0) {
        for (std::uint32_t i = 0; i < n; ++i) bounds.add(count_, digit(i));
      } else {
        const StartTest start(key(0), common, len_);
        for (std::uint32_t i = 0; i < n; ++i) {
          bounds.add(count_, digit(i));
          shared &= start.same(key(i));
        }
      }
      if (shared) break;
      std::fill(count_.begin(), count_.end(), 0u);
      bounds = {};
      common = commonLength(1);
    }
    // Scattered over many places at once, the entries would miss the address
    // cache on nearly every write: then the first byte alone goes first.
    if (wide) {
      unsigned used = 0;
      for (unsigned d = bounds.low; d <= bounds.high; ++d) used += count_[d] != 0;
      if (used > kHeads) {
        std::uint32_t first[256] = {};
        for (unsigned d = bounds.low; d <= bounds.high; ++d) {
          first[d >> 8] += count_[d];
          count_[d] = 0;
        }
        std::copy(first, first + 256, count_.begin());
        bounds = {bounds.low >> 8, bounds.high >> 8};
        wide = false;
      }
    }
    const std::uint32_t widest = offsets(bounds);
    SortItem* items = space.reserve(std::size_t(n) + widest);
    SortItem* other = items + n;
    for (std::uint32_t i = 0; i < n; ++i) {
      SortItem it;
      it.index = i;
      load(it, common);
      items[next_[digit(i)]++] = it;
    }
    std::vector<Range> todo;
    const auto at = std::uint16_t(common + (wide ? 2 : 1));
    for (unsigned d = bounds.high + 1; d-- > bounds.low;) {
      const std::uint32_t c = count_[d];
      count_[d] = 0;
      if (c > 1) todo.push_back({next_[d] - c, c, next_[d] - c, std::uint16_t(common), at, false});
    }
    // Each group is distributed from where it is into the other area; groups
    // in `other` sit at their offset from the first distribution's group.
    while (!todo.empty()) {
      Range r = todo.back();
      todo.pop_back();
      SortItem* from = r.inOther ? other + (r.first - r.group) : items + r.first;
      SortItem* to = r.inOther ? items + r.first : other + (r.first - r.group);
      auto finish = [&] {
        if (r.inOther) std::memcpy(to, from, std::size_t(r.count) * sizeof(SortItem));
      };
      if (r.count <= kInsertion) {
        insertionSort(from, r.count, r.loaded);
        finish();
        continue;
      }
      if (r.at >= len_) {  // equal keys, in list order
        finish();
        continue;
      }
      if (r.at == r.loaded + 8) {
        for (std::uint32_t i = 0; i < r.count; ++i) load(from[i], r.at);
        r.loaded = r.at;
      }
      const unsigned bits = r.count >= kWide && std::size_t(r.at) + 1 < len_ && r.at + 2 <= r.loaded + 8 ? 16 : 8;
      const int shift = 64 - 8 * (r.at - r.loaded) - int(bits);
      const std::uint64_t mask = (std::uint64_t(1) << bits) - 1;
      Bounds b;
      for (std::uint32_t i = 0; i < r.count; ++i) b.add(count_, unsigned((from[i].prefix() >> shift) & mask));
      r.at = std::uint16_t(r.at + bits / 8);
      if (b.low == b.high) {  // the same bytes throughout
        count_[b.low] = 0;
        todo.push_back(r);
        continue;
      }
      offsets(b);
      for (std::uint32_t i = 0; i < r.count; ++i) to[next_[(from[i].prefix() >> shift) & mask]++] = from[i];
      for (unsigned d = b.high + 1; d-- > b.low;) {
        const std::uint32_t c = count_[d];
        count_[d] = 0;
        if (c > 1) {
          todo.push_back({r.first + next_[d] - c, c, r.group, r.loaded, r.at, !r.inOther});
        } else if (c == 1 && !r.inOther) {
          items[r.first + next_[d] - 1] = to[next_[d] - 1];
        }
      }
    }
    return items;
  }

  bool sameKey(std::uint32_t a, std::uint32_t b) const { return std::memcmp(key(a), key(b), len_) == 0; }

 private:
  static constexpr std::uint32_t kInsertion = 24;
  static constexpr std::uint32_t kWide = 8192;  // groups this large go by two bytes at a time
  static constexpr std::uint32_t kSample = 61;  // every this many keys guess the shared start
  static constexpr unsigned kHeads = 256;       // most places the first distribution writes to

  struct Range {
    std::uint32_t first, count;  // entries [first, first + count) in key order when done
    std::uint32_t group;         // first entry of the first distribution's group
    std::uint16_t loaded, at;    // offset of the loaded bytes, byte to sort by
    bool inOther;                // the entries are in the other area
  };

  // The digits that occur in a group, counted into count_.
  struct Bounds {
    unsigned low = ~0u, high = 0;
    void add(std::vector<std::uint32_t>& count, unsigned d) {
      ++count[d];
      low = std::min(low, d);
      high = std::max(high, d);
    }
  };

  // Each digit's first position into next_; returns the largest count.
  std::uint32_t offsets(const Bounds& b) {
    std::uint32_t at = 0, widest = 0;
    for (unsigned d = b.low; d <= b.high; ++d) {
      next_[d] = at;
      at += count_[d];
      widest = std::max(widest, count_[d]);
    }
    return widest;
  }

  const std::uint8_t* key(std::uint32_t i) const { return base_ + std::size_t(i) * len_; }

  // Key order from byte `from` on: <0, 0, >0.
  int compareKeys(const std::uint8_t* a, const std::uint8_t* b, std::size_t from) const {
    if (from >= len_) return 0;
    const int c = std::memcmp(a + from, b + from, len_ - from);
    return invert_ ? -c : c;
  }

  // Keys already in order (ascending numbers, a sorted source) need no sort.
  bool inOrder() const {
    for (std::uint32_t i = 1; i < keys_.size(); ++i)
      if (compareKeys(key(i - 1), key(i), 0) > 0) return false;
    return true;
  }

  // The number of leading bytes that keys 0, step, 2 * step ... share; the
  // first 8 bytes are compared as one word.
  std::size_t commonLength(std::uint32_t step) const {
    std::size_t common = len_;
    const std::uint8_t* first = key(0);
    const std::uint32_t n = std::uint32_t(keys_.size());
    auto rest = [&](const std::uint8_t* k, std::size_t from) {
      if (std::memcmp(first + from, k + from, common - from) != 0)
        common = std::size_t(std::mismatch(first + from, first + common, k + from).first - first);
    };
    if (len_ < 8) {
      for (std::uint32_t i = step; i < n && common > 0; i += step) rest(key(i), 0);
      return common;
    }
    std::uint64_t f;
    std::memcpy(&f, first, 8);
    for (std::uint32_t i = step; i < n && common > 0; i += step) {
      std::uint64_t k;
      std::memcpy(&k, key(i), 8);
      if (const std::uint64_t x = f ^ k) {
        const int bit = std::endian::native == std::endian::little ? std::countr_zero(x) : std::countl_zero(x);
        common = std::min(common, std::size_t(bit / 8));
      } else if (common > 8) {
        rest(key(i), 8);
      }
    }
    return common;
  }

  // Whether a key starts with the first `common` bytes of `first`.
  class StartTest {
   public:
    StartTest(const std::uint8_t* first, std::size_t common, std::size_t len) : first_(first), common_(common) {
      word_ = common <= 8 && len >= 8;
      if (word_) {
        std::memcpy(&bytes_, first, 8);
        const std::uint64_t low = common == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * common)) - 1;
        mask_ = std::endian::native == std::endian::little ? low : ~std::uint64_t(0) << (64 - 8 * common);
        bytes_ &= mask_;
      }
    }
    bool same(const std::uint8_t* k) const {
      if (!word_) return std::memcmp(first_, k, common_) == 0;
      std::uint64_t w;
      std::memcpy(&w, k, 8);
      return (w & mask_) == bytes_;
    }

   private:
    const std::uint8_t* first_;
    std::size_t common_;
    bool word_;
    std::uint64_t bytes_ = 0, mask_ = 0;
  };

  // Key bytes [at, at + 8), zeros past the end.
  void load(SortItem& it, std::size_t at) const {
    const std::uint8_t* k = key(it.index);
    std::uint64_t p = 0;
    if (at + 8 <= len_) {
      std::memcpy(&p, k + at, 8);
      if constexpr (std::endian::native == std::endian::little) p = __builtin_bswap64(p);
      if (invert_) p = ~p;
    } else {
      for (std::size_t b = at; b < at + 8; ++b) p = (p << 8) | (b < len_ ? std::uint8_t(k[b] ^ invert_) : 0u);
    }
    it.setPrefix(p);
  }

  // Entries that share the bytes before `loaded`.
  void insertionSort(SortItem* a, std::uint32_t n, std::size_t loaded) const {
    auto before = [&](const SortItem& x, const SortItem& y) {
      if (x.prefix() != y.prefix()) return x.prefix() < y.prefix();
      const int c = compareKeys(key(x.index), key(y.index), loaded + 8);
      if (c != 0) return c < 0;
      return x.index < y.index;
    };
    for (std::uint32_t i = 1; i < n; ++i) {
      const SortItem x = a[i];
      std::uint32_t j = i;
      for (; j > 0 && before(x, a[j - 1]); --j) a[j] = a[j - 1];
      a[j] = x;
    }
  }

  const NtxKeyList& keys_;
  const std::uint8_t* base_;
  std::size_t len_;
  std::uint8_t invert_;
  std::vector<std::uint32_t> count_, next_;  // per digit, zero between distributions
};

// Sorts the keys in `space` and returns the entries and how many the index
// gets: a unique index keeps the first of each key, moved up in place.
std::pair<const SortItem*, std::size_t> sortKeys(const NtxKeyList& keys, bool descending, bool unique,
                                                 SortSpace& space) {
  const std::size_t n = keys.size();
  if (n == 0) return {nullptr, 0};
  KeySorter sorter(keys, descending);
  SortItem* items = sorter.sort(space);
  if (!unique) return {items, n};
  std::size_t kept = 1;
  for (std::size_t i = 1; i < n; ++i)
    if (!sorter.sameKey(items[i].index, items[kept - 1].index)) items[kept++] = items[i];
  return {items, kept};
}

}  // namespace

std::vector<std::uint32_t> ntxSortedOrder(const NtxKeyList& keys, bool descending, bool unique) {
  SortSpace space;
  const auto [items, n] = sortKeys(keys, descending, unique, space);
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = items[i].index;
  return order;
}

// Writes a complete index file for `info` from `keys` into the state's store
// and leaves the state as after opening it.
Status ntxBuild(NtxState& s, const NtxKeyInfo& info, const NtxKeyList& keys, bool durable) {
  if (info.keyLength < 1 || info.keyLength > kMaxKeyLength)
    return {Code::Invalid, s.store->name() + ": bad key length " + std::to_string(info.keyLength)};
  if (keys.keyLength() != info.keyLength)
    return {Code::Invalid, s.store->name() + ": key list length differs from the index key length"};
  if (keys.size() > 0xFFFFFFFFull) return {Code::Invalid, s.store->name() + ": too many keys"};
  s.geo = geometryFor(info.keyLength);
  if (!s.geo.fits()) return {Code::Invalid, s.store->name() + ": key too long for an index page"};
  s.buildHeader(info);
  SortSpace space;
  const auto [items, count] = sortKeys(keys, info.descending, info.unique, space);
  // A rebuilt file continues the old version counter, so stations that cached it notice.
  std::uint16_t version = 0;
  std::uint64_t oldSize = 0;
  ZOLT_TRY(s.store->size(oldSize));
  if (oldSize >= 4) {
    std::uint8_t v[2];
    ZOLT_TRY(s.store->read(v, 2, kOffVersion));
    version = std::uint16_t(get16(v) + 1);
  }
  // The header goes first, marked unfinished: a stop during the build leaves
  // a file whose next open knows its key and rebuilds it.
  put16(s.header + kOffVersion, version);
  s.header[kOffChangeMark] = kMarkUnfinished;
  ZOLT_TRY(s.store->write(s.header, kPageSize, 0));
  s.header[kOffChangeMark] = 0;
  ZOLT_TRY(s.store->truncate(kPageSize));
  Builder b(*s.store, s.geo, keys, items, count);
  std::uint32_t root = 0;
  std::uint64_t size = 0;
  ZOLT_TRY(b.build(root, size));
  s.root = root;
  s.nextFree = 0;
  s.version = version;
  s.fileSize = size;
  put16(s.header + kOffVersion, version);
  put32(s.header + kOffRoot, root);
  // Durable: the pages reach the disk before the header without the mark
  // vouches for them, whatever order a power cut leaves the writes in.
  if (durable) ZOLT_TRY(s.store->sync());
  ZOLT_TRY(s.store->write(s.header, kPageSize, 0));
  s.headerDirty = false;
  s.mark = 0;
  s.needsRebuild = false;
  s.batchMarked = false;
  s.keepMark = false;
  s.dropCache();
  s.setEof();
  return Status::ok();
}

}  // namespace zolt::platform::tables
