// ntx_build.cpp - building an NTX file from a key list (create / reindex).
//
// The keys are sorted (equal keys keep list order), then the tree is written
// bottom-up in one sequential pass: each subtree is as full as it can be with
// the fewest pages, its children written before it, the root last. Every
// non-root page gets at least half a page of keys:
//   cap(1) = max, cap(h) = (max + 1)^h - 1 keys in a full tree of height h;
//   n keys at height h go into c = ceil((n + 1) / (cap(h-1) + 1)) children,
//   spread evenly, with c - 1 separators between them.
#include <algorithm>
#include <array>
#include <vector>

#include "zolt/core/platform/tables/ntx_tree.h"

namespace zolt::platform::tables {

using namespace ntxfmt;

namespace {

// Sort entry: the first 8 key bytes as a big-endian number (inverted for a
// descending index), then the list position.
struct SortItem {
  std::uint64_t prefix;
  std::uint32_t index;
};

class Builder {
 public:
  Builder(NtxStore& store, const Geometry& g, const NtxKeyList& keys, const std::vector<std::uint32_t>& order)
      : store_(store), g_(g), keys_(keys), order_(order) {}

  Status build(std::uint32_t& root, std::uint64_t& fileSize) {
    const std::uint64_t n = order_.size();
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
    std::uint8_t d[kPageSize];
    PageView v{d, &g_};
    v.init();
    if (h <= 1) {
      for (std::uint64_t i = 0; i < n; ++i) putItem(v, int(i), 0);
      v.setCount(int(n));
      return emit(d, off);
    }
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
    std::uint32_t k = order_[pos_++];
    std::uint8_t* item = v.item(i);
    put32(item, child);
    put32(item + 4, keys_.recno(k));
    std::memcpy(item + 8, keys_.key(k).data(), std::size_t(g_.keyLength));
  }

  Status emit(const std::uint8_t* d, std::uint32_t& off) {
    if (next_ + kPageSize > 0xFFFFFC00ULL) return {Code::IoError, store_.name() + ": index file too large"};
    off = std::uint32_t(next_);
    next_ += kPageSize;
    out_.insert(out_.end(), d, d + kPageSize);
    if (out_.size() >= (1u << 20)) return drain();
    return Status::ok();
  }

  Status drain() {
    if (out_.empty()) return Status::ok();
    ZOLT_TRY(store_.write(out_.data(), out_.size(), written_));
    written_ += out_.size();
    out_.clear();
    return Status::ok();
  }

  NtxStore& store_;
  const Geometry& g_;
  const NtxKeyList& keys_;
  const std::vector<std::uint32_t>& order_;
  std::vector<std::uint64_t> caps_;
  std::uint64_t next_ = 0;
  std::uint64_t written_ = kPageSize;
  std::size_t pos_ = 0;
  std::vector<std::uint8_t> out_;
};

}  // namespace

namespace {

// Stable LSD radix sort of the items by prefix, a byte at a time; bytes that
// are the same in every item (common leading digits, padding) cost no pass.
void radixSortByPrefix(std::vector<SortItem>& items) {
  const std::size_t n = items.size();
  std::vector<std::array<std::uint32_t, 256>> counts(8);
  for (auto& c : counts) c.fill(0);
  for (const SortItem& it : items)
    for (int b = 0; b < 8; ++b) ++counts[std::size_t(b)][(it.prefix >> (8 * b)) & 0xFF];
  std::vector<SortItem> other(n);
  for (int b = 0; b < 8; ++b) {
    auto& c = counts[std::size_t(b)];
    if (c[(items[0].prefix >> (8 * b)) & 0xFF] == n) continue;
    std::uint32_t at = 0;
    for (auto& x : c) {
      const std::uint32_t k = x;
      x = at;
      at += k;
    }
    for (const SortItem& it : items) other[c[(it.prefix >> (8 * b)) & 0xFF]++] = it;
    items.swap(other);
  }
}

}  // namespace

std::vector<std::uint32_t> ntxSortedOrder(const NtxKeyList& keys, bool descending, bool unique) {
  const std::size_t n = keys.size();
  const std::size_t len = std::size_t(keys.keyLength());
  const std::size_t pre = std::min<std::size_t>(8, len);
  std::vector<SortItem> items(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto* k = reinterpret_cast<const std::uint8_t*>(keys.key(i).data());
    std::uint64_t p = 0;
    for (std::size_t b = 0; b < 8; ++b) p = (p << 8) | (b < pre ? k[b] : 0);
    items[i] = {descending ? ~p : p, std::uint32_t(i)};
  }
  auto rest = [&](const SortItem& a, const SortItem& b) {
    if (len <= 8) return 0;
    int c = std::memcmp(keys.key(a.index).data() + 8, keys.key(b.index).data() + 8, len - 8);
    return descending ? -c : c;
  };
  auto before = [&](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    int c = rest(a, b);
    if (c != 0) return c < 0;
    return a.index < b.index;
  };
  // Keys often come in order already (ascending numbers, a sorted source).
  if (!std::is_sorted(items.begin(), items.end(), before)) {
    // By prefix in list order, then each run of one prefix by the rest of the key.
    radixSortByPrefix(items);
    for (std::size_t i = 0; len > 8 && i < n;) {
      std::size_t j = i + 1;
      while (j < n && items[j].prefix == items[i].prefix) ++j;
      if (j - i > 1) std::sort(items.begin() + std::ptrdiff_t(i), items.begin() + std::ptrdiff_t(j), before);
      i = j;
    }
  }
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (unique && i > 0 && items[i].prefix == items[i - 1].prefix && rest(items[i], items[i - 1]) == 0) continue;
    order.push_back(items[i].index);
  }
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
  std::vector<std::uint32_t> order = ntxSortedOrder(keys, info.descending, info.unique);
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
  Builder b(*s.store, s.geo, keys, order);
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
