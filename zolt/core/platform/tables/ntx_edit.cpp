// ntx_edit.cpp - inserting and removing NTX entries.
//
// Insertion goes after all equal keys (equal keys keep insertion order). A full
// page splits: the first (max+1)/2 items of the combined sequence move to a new
// page, the next item goes up as separator (left child = the new page), the
// rest stay in the old page, which keeps its address; on the right edge of the
// tree the new page takes all but one key instead (ascending keys fill pages).
// A root split makes a new root with the separator alone.
// Removal from an interior page takes the in-order predecessor's place; a page
// left with fewer than max/2 keys joins a neighbour when both fit in one page
// (the separator comes down, the emptied page goes to the free list), otherwise
// the two are evened out through the parent.
#include <vector>

#include "zolt/core/platform/tables/ntx_tree.h"

namespace zolt::platform::tables {

using namespace ntxfmt;

namespace {

// Rewrites a page from raw items: `n` keys from items[0..n-1] and the
// rightmost child from items[n].
void writeItems(PageView v, const std::uint8_t* items, int n, int itemSize) {
  v.init();
  for (int i = 0; i < n; ++i) std::memcpy(v.item(i), items + std::size_t(i) * itemSize, std::size_t(itemSize));
  v.setChild(n, get32(items + std::size_t(n) * itemSize));
  v.setCount(n);
}

// Removes key `pos` from a page by rotating its slot to the spare end.
void removeSlot(PageView v, int pos) {
  int n = v.count();
  std::uint16_t spare = v.slot(pos);
  for (int k = pos; k < n; ++k) v.setSlot(k, v.slot(k + 1));
  v.setSlot(n, spare);
  v.setCount(n - 1);
}

// Puts `item` (child, record, key) in slot `pos` of a page that has room.
void putSlot(PageView v, int pos, const std::uint8_t* item, int itemSize) {
  const int n = v.count();
  std::uint16_t spare = v.slot(n + 1);
  for (int i = n + 1; i > pos; --i) v.setSlot(i, v.slot(i - 1));
  v.setSlot(pos, spare);
  std::memcpy(v.item(pos), item, std::size_t(itemSize));
  v.setCount(n + 1);
}

// Drops the first `k` keys of a page by turning its slot table: no item moves.
void dropFirst(PageView v, int k) {
  const int n = v.count();
  std::uint16_t head[kPageSize / 2];
  for (int i = 0; i < k; ++i) head[i] = v.slot(i);
  for (int i = k; i <= n; ++i) v.setSlot(i - k, v.slot(i));
  for (int i = 0; i < k; ++i) v.setSlot(n - k + 1 + i, head[i]);
  v.setCount(n - k);
}

}  // namespace

Status NtxState::descendForInsert(const std::uint8_t* k) {
  path.clear();
  for (std::uint32_t off = root; off != 0;) {
    NtxPin p;
    ZOLT_TRY(page(off, p));
    PageView v = p.view();
    prefetch(v);
    int lo = 0, hi = v.count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (compare(v.key(mid), k, std::size_t(geo.keyLength)) <= 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    ZOLT_TRY(pushChecked(off, lo));
    off = v.child(lo);
  }
  if (path.empty()) return corrupt("ntx-root", "index has no root page");
  return Status::ok();
}

Status NtxState::followLeaf(const std::uint8_t* k, bool& same) {
  same = false;
  const std::size_t len = std::size_t(geo.keyLength);
  // The leaf's upper bound: the separator after it in the nearest ancestor
  // that has one (none on the right edge of the tree).
  for (std::size_t j = path.size() - 1; j-- > 0;) {
    NtxPin p;
    ZOLT_TRY(page(path[j].off, p));
    PageView v = p.view();
    if (path[j].idx < v.count()) {
      if (compare(k, v.key(path[j].idx), len) >= 0) return Status::ok();
      break;
    }
  }
  NtxPin p;
  ZOLT_TRY(page(path.back().off, p));
  PageView v = p.view();
  int lo = path.back().idx + 1, hi = v.count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (compare(v.key(mid), k, len) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  path.back().idx = lo;
  same = true;
  return Status::ok();
}

Status NtxState::insert(std::string_view key, std::uint32_t recno, bool& added, bool* follows) {
  added = false;
  const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
  const std::size_t len = std::size_t(geo.keyLength);
  if (info.unique) {
    ZOLT_TRY(seekBound(k, len, false));
    if (!eof && curKey == key) return Status::ok();
  }
  bool same = false;
  if (follows && *follows && !path.empty() && !info.unique) ZOLT_TRY(followLeaf(k, same));
  if (!same) ZOLT_TRY(descendForInsert(k));
  if (follows) *follows = true;
  landed = path.back().off;
  passed = 0;

  const int is = geo.itemSize, max = geo.maxItems;
  std::uint8_t carry[kMaxKeyLength + 8] = {};
  put32(carry + 4, recno);
  std::memcpy(carry + 8, key.data(), len);

  for (std::size_t lvl = path.size() - 1;; --lvl) {
    NtxPin p;
    ZOLT_TRY(page(path[lvl].off, p));
    PageView v = p.view();
    const int n = v.count(), pos = path[lvl].idx;
    p.markDirty();
    if (n < max) {
      putSlot(v, pos, carry, is);
      break;
    }
    // Split the combined sequence of max + 1 keys: its first m keys go to a
    // new page (a copy of this one, cut short), key m goes up with the new
    // page as its left child, the rest stay here. Usually m is half; at the
    // right edge of the tree (keys added in ascending order) the new page
    // takes all but the last key, so such pages end up full, not half full.
    if (follows) *follows = false;
    bool edge = pos == n;
    for (std::size_t j = 0; edge && j < lvl; ++j) {
      NtxPin a;
      ZOLT_TRY(page(path[j].off, a));
      edge = path[j].idx == a.view().count();
    }
    const int m = edge ? max - 1 : (max + 1) / 2;
    NtxPin np;
    ZOLT_TRY(newPage(np, false));
    PageView nv = np.view();
    std::memcpy(nv.d, v.d, kPageSize);
    std::uint8_t up[kMaxKeyLength + 8];
    if (pos > m) {
      nv.setCount(m);
      std::memcpy(up, v.item(m), std::size_t(is));
      dropFirst(v, m + 1);
      putSlot(v, pos - m - 1, carry, is);
    } else if (pos < m) {
      nv.setCount(m - 1);
      putSlot(nv, pos, carry, is);
      std::memcpy(up, v.item(m - 1), std::size_t(is));
      dropFirst(v, m);
    } else {
      nv.setCount(m);
      nv.setChild(m, get32(carry));
      std::memcpy(up, carry, std::size_t(is));
      dropFirst(v, m);
    }
    if (lvl + 1 == path.size()) {
      // Later keys in order come after this one: a left part without it is behind them.
      if (pos < m) landed = np.off();
      if (pos == m) landed = 0;
      if (pos >= m) passed = np.off();
    }
    std::memcpy(carry, up, std::size_t(is));
    put32(carry, np.off());
    if (lvl == 0) {
      NtxPin rp;
      ZOLT_TRY(newPage(rp));
      PageView rv = rp.view();
      std::memcpy(rv.item(0), carry, std::size_t(is));
      rv.setChild(1, p.off());
      rv.setCount(1);
      root = rp.off();
      break;
    }
  }
  markChanged();
  added = true;
  return Status::ok();
}

Status NtxState::remove(const std::string& key, std::uint32_t recno, bool& removed) {
  removed = false;
  bool found = false;
  ZOLT_TRY(locate(key, recno, found));
  if (!found) return Status::ok();
  const int is = geo.itemSize, max = geo.maxItems;

  // An interior entry takes its in-order predecessor's record and key.
  {
    NtxPin p;
    ZOLT_TRY(page(path.back().off, p));
    std::uint32_t c = p.view().child(path.back().idx);
    if (c != 0) {
      int at = path.back().idx;
      ZOLT_TRY(descendRight(c));
      if (path.back().idx < 0) return corrupt("ntx-leaf", "empty leaf page inside the tree");
      NtxPin leaf;
      ZOLT_TRY(page(path.back().off, leaf));
      std::memcpy(p.view().item(at) + 4, leaf.view().item(path.back().idx) + 4, std::size_t(is - 4));
      p.markDirty();
    }
  }
  {
    NtxPin leaf;
    ZOLT_TRY(page(path.back().off, leaf));
    removeSlot(leaf.view(), path.back().idx);
    leaf.markDirty();
  }

  std::uint8_t* buf = scratchItems(2 * max + 3);
  for (std::size_t lvl = path.size() - 1; lvl > 0; --lvl) {
    NtxPin pp;
    ZOLT_TRY(page(path[lvl].off, pp));
    if (pp.view().count() >= geo.halfPage) break;
    NtxPin par;
    ZOLT_TRY(page(path[lvl - 1].off, par));
    PageView pv = par.view();
    int pn = pv.count();
    if (pn == 0) return corrupt("ntx-join", "interior page without keys");
    int sepIdx = path[lvl - 1].idx > 0 ? path[lvl - 1].idx - 1 : 0;
    NtxPin lp, rp;
    ZOLT_TRY(page(pv.child(sepIdx), lp));
    ZOLT_TRY(page(pv.child(sepIdx + 1), rp));
    if (lp.off() == rp.off() || lp.off() == par.off() || rp.off() == par.off())
      return corrupt("ntx-join", "page pointers repeat");
    PageView lv = lp.view(), rv = rp.view();
    int nl = lv.count(), nr = rv.count();
    // Left keys, separator (with the left page's rightmost child), right keys, right's rightmost slot.
    int total = 0;
    auto put = [&](const std::uint8_t* item) {
      std::memcpy(buf + std::size_t(total++) * is, item, std::size_t(is));
    };
    for (int i = 0; i < nl; ++i) put(lv.item(i));
    put(pv.item(sepIdx));
    put32(buf + std::size_t(total - 1) * is, lv.child(nl));
    for (int i = 0; i <= nr; ++i) put(rv.item(i));
    const int keys = total - 1;
    lp.markDirty();
    rp.markDirty();
    par.markDirty();
    if (nl + nr < max) {
      writeItems(rv, buf, keys, is);
      removeSlot(pv, sepIdx);
      std::uint32_t leftOff = lp.off();
      lp.reset();
      ZOLT_TRY(freePage(leftOff));
      if (lvl - 1 == 0 && pv.count() == 0) {
        root = rp.off();
        std::uint32_t oldRoot = par.off();
        par.reset();
        ZOLT_TRY(freePage(oldRoot));
        break;
      }
      continue;
    }
    const int k = keys / 2;
    writeItems(lv, buf, k, is);
    writeItems(rv, buf + std::size_t(k + 1) * is, keys - k - 1, is);
    std::memcpy(pv.item(sepIdx) + 4, buf + std::size_t(k) * is + 4, std::size_t(is - 4));
    break;
  }
  markChanged();
  removed = true;
  return Status::ok();
}

}  // namespace zolt::platform::tables
