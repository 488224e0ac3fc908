// ntx_cursor.cpp - moving the NTX cursor: first, last, seek, next, prev and
// finding an entry by key and record number (in-order walk of a B-tree whose
// interior pages hold real entries).
#include "zolt/core/platform/tables/ntx_tree.h"

namespace zolt::platform::tables {

using namespace ntxfmt;

// Refuses a push once the path reaches kNtxMaxDepth or when the page is already on the path, so
// damaged pointers end in a corrupt status instead of an endless descent; the check scans the
// whole path on each push.
Status NtxState::pushChecked(std::uint32_t off, int idx) {
  if (path.size() >= kNtxMaxDepth) return corrupt("ntx-depth", "index tree too deep (damaged pointers)");
  for (const NtxStep& s : path)
    if (s.off == off) return corrupt("ntx-cycle", "cycle of page pointers at " + std::to_string(off));
  path.push_back({off, idx});
  return Status::ok();
}

// Pushes each page with index 0 and follows child 0 until a leaf, leaving the path at the smallest
// key of the subtree; an offset of 0 pushes nothing.
Status NtxState::descendLeft(std::uint32_t off) {
  while (off != 0) {
    ZOLT_TRY(pushChecked(off, 0));
    NtxPin p;
    ZOLT_TRY(page(off, p));
    off = p.view().child(0);
  }
  return Status::ok();
}

// Pushes each page with index count, which points at its rightmost child, so that after popping a
// finished child the parent's index can be stepped back to its last key.
Status NtxState::descendRight(std::uint32_t off) {
  while (off != 0) {
    NtxPin p;
    ZOLT_TRY(page(off, p));
    int n = p.view().count();
    ZOLT_TRY(pushChecked(off, n));
    off = p.view().child(n);
  }
  // An empty leaf gets index -1, which settleBackward pops past.
  if (!path.empty()) path.back().idx -= 1;  // the leaf: its last key
  return Status::ok();
}

// A page whose index has reached its count is finished; popping it leaves the parent pointing at
// the separator just after that child, which is the next entry in order.
Status NtxState::settleForward() {
  while (!path.empty()) {
    NtxPin p;
    ZOLT_TRY(page(path.back().off, p));
    if (path.back().idx < p.view().count()) {
      loadCurrent(p.view());
      return Status::ok();
    }
    path.pop_back();
  }
  setEof();
  return Status::ok();
}

// Child i lies before key i, so after popping a finished child the parent's key at index minus one
// is the previous entry.
Status NtxState::settleBackward() {
  while (!path.empty() && path.back().idx < 0) {
    path.pop_back();
    if (!path.empty()) path.back().idx -= 1;
  }
  if (path.empty()) {
    setEof();
    return Status::ok();
  }
  return loadCurrent();
}

Status NtxState::loadCurrent() {
  NtxPin p;
  ZOLT_TRY(page(path.back().off, p));
  loadCurrent(p.view());
  return Status::ok();
}

void NtxState::loadCurrent(const PageView& v) {
  int i = path.back().idx;
  curKey.assign(reinterpret_cast<const char*>(v.key(i)), std::size_t(geo.keyLength));
  curRecno = v.recno(i);
  eof = false;
  bof = false;
  stale = false;
}

Status NtxState::countStep() {
  // Caps a walk at twice the slots the file could hold plus 1024: a 10-page file with maxItems 40
  // allows 1824 steps before reporting shared pages.
  const std::uint64_t entries = fileSize / kPageSize * std::uint64_t(geo.maxItems);
  if (++walked > 2 * entries + 1024)
    return corrupt("ntx-walk", "walk visits more entries than the file holds (shared pages)");
  return Status::ok();
}

Status NtxState::seekFirst() {
  walked = 0;
  path.clear();
  ZOLT_TRY(descendLeft(root));
  return settleForward();
}

Status NtxState::seekLast() {
  walked = 0;
  path.clear();
  ZOLT_TRY(descendRight(root));
  return settleBackward();
}

// With upper false this finds the first key not less than `key`, otherwise the first greater; for
// keys 10, 20, 30 and a search for 20, lo is 1 or 2.
Status NtxState::seekBound(const std::uint8_t* key, std::size_t len, bool upper) {
  walked = 0;
  path.clear();
  std::uint32_t off = root;
  while (off != 0) {
    NtxPin p;
    ZOLT_TRY(page(off, p));
    PageView v = p.view();
    prefetch(v);
    int lo = 0, hi = v.count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = compare(v.key(mid), key, len);
      if (c < 0 || (upper && c == 0)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    ZOLT_TRY(pushChecked(off, lo));
    off = v.child(lo);
  }
  return settleForward();
}

Status NtxState::stepForward() {
  if (path.empty()) {
    setEof();
    return Status::ok();
  }
  ZOLT_TRY(countStep());
  NtxStep& top = path.back();
  NtxPin p;
  ZOLT_TRY(page(top.off, p));
  // Child idx+1 holds the keys between this key and the next; in a leaf it is 0 and the descent
  // pushes nothing.
  std::uint32_t c = p.view().child(top.idx + 1);
  top.idx += 1;
  ZOLT_TRY(descendLeft(c));
  return settleForward();
}

Status NtxState::stepBackward() {
  if (path.empty()) {
    setEof();
    return Status::ok();
  }
  ZOLT_TRY(countStep());
  NtxStep& top = path.back();
  NtxPin p;
  ZOLT_TRY(page(top.off, p));
  // A non-zero left child means the predecessor is that subtree's last key; in a leaf it is simply
  // the key before.
  std::uint32_t c = p.view().child(top.idx);
  if (c != 0) {
    ZOLT_TRY(descendRight(c));
  } else {
    top.idx -= 1;
  }
  return settleBackward();
}

Status NtxState::descendTo(const std::string& key, std::uint32_t recno, bool& found) {
  found = false;
  walked = 0;
  path.clear();
  const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
  std::uint32_t off = root;
  while (off != 0) {
    NtxPin p;
    ZOLT_TRY(page(off, p));
    PageView v = p.view();
    int lo = 0, hi = v.count();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const int c = compare(v.key(mid), k, key.size());
      // Orders by key and then by record number, and stops at the first page where the exact pair
      // stands, interior or leaf.
      if (c < 0 || (c == 0 && v.recno(mid) < recno)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    ZOLT_TRY(pushChecked(off, lo));
    if (lo < v.count() && v.recno(lo) == recno && compare(v.key(lo), k, key.size()) == 0) {
      loadCurrent(v);
      found = true;
      return Status::ok();
    }
    off = v.child(lo);
  }
  return Status::ok();
}

Status NtxState::locate(const std::string& key, std::uint32_t recno, bool& found) {
  // A long run of equal keys (a document's rows) is not walked when they
  // stand in record order.
  ZOLT_TRY(descendTo(key, recno, found));
  if (found) return Status::ok();
  ZOLT_TRY(seekBound(reinterpret_cast<const std::uint8_t*>(key.data()), key.size(), false));
  // Equal keys are in insertion order, not record order: walk them.
  while (!eof && curKey == key) {
    if (curRecno == recno) {
      found = true;
      return Status::ok();
    }
    ZOLT_TRY(stepForward());
  }
  return Status::ok();
}

}  // namespace zolt::platform::tables
