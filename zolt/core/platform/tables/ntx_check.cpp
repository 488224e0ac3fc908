// ntx_check.cpp - walks a whole NTX tree and verifies it: pointers (in range,
// no page twice, no cycle), key counts, key order, leaves at one depth, page
// fill, and the free list (in range, disjoint from the tree, finite).
#include <unordered_set>

#include "zolt/core/platform/tables/ntx_tree.h"

namespace zolt::platform::tables {

using namespace ntxfmt;

namespace {

class Checker {
 public:
  Checker(NtxState& s, std::vector<NtxEntry>* entries, bool strictFill)
      : st_(s), entries_(entries), strict_(strictFill) {}

  Status run() {
    ZOLT_TRY(walk(st_.root, 1, true, true));
    // Free list: every page in range, none in the tree, no loop.
    std::uint64_t pages = st_.fileSize / kPageSize;
    std::uint64_t steps = 0;
    for (std::uint32_t off = st_.nextFree; off != 0;) {
      if (!st_.validPageOffset(off)) return st_.corrupt("ntx-free", "free page out of range");
      if (!seen_.insert(off).second) return st_.corrupt("ntx-free", "free page is in use or listed twice");
      if (++steps > pages) return st_.corrupt("ntx-free", "free page list loops");
      std::uint8_t raw[kPageSize];
      ZOLT_TRY(st_.rawPage(off, raw));
      int slot0 = get16(raw + 2);
      if (slot0 < 2 || slot0 + 4 > int(kPageSize)) return st_.corrupt("ntx-free", "free page has a bad slot table");
      off = get32(raw + slot0);
    }
    return Status::ok();
  }

 private:
  // `edge`: on the path from the root to the last key, where pages filled by
  // keys added in ascending order may hold fewer than half a page.
  Status walk(std::uint32_t off, std::size_t depth, bool isRoot, bool edge) {
    if (depth > kNtxMaxDepth) return st_.corrupt("ntx-depth", "index tree too deep");
    if (!seen_.insert(off).second)
      return st_.corrupt("ntx-cycle", "page " + std::to_string(off) + " reached twice (cycle or shared page)");
    NtxPin p;
    ZOLT_TRY(st_.page(off, p));
    PageView v = p.view();
    const int n = v.count();
    if (!isRoot && n == 0) return st_.corrupt("ntx-fill", "empty page " + std::to_string(off) + " inside the tree");
    if (strict_ && !edge && n < st_.geo.halfPage)
      return st_.corrupt("ntx-fill", "page " + std::to_string(off) + " holds fewer than half a page");
    const bool leaf = v.child(0) == 0;
    for (int i = 0; i <= n; ++i) {
      std::uint32_t c = v.child(i);
      if ((c == 0) != leaf) return st_.corrupt("ntx-leaf", "page " + std::to_string(off) + " mixes leaf and child slots");
      if (c != 0) ZOLT_TRY(walk(c, depth + 1, false, edge && i == n));
      if (i < n) ZOLT_TRY(visit(v.key(i), v.recno(i)));
    }
    if (leaf) {
      if (leafDepth_ == 0) leafDepth_ = depth;
      if (leafDepth_ != depth) return st_.corrupt("ntx-depth", "leaves at different depths");
    }
    return Status::ok();
  }

  Status visit(const std::uint8_t* key, std::uint32_t recno) {
    const std::size_t len = std::size_t(st_.geo.keyLength);
    if (havePrev_) {
      int c = st_.compare(reinterpret_cast<const std::uint8_t*>(prev_.data()), key, len);
      if (c > 0) return st_.corrupt("ntx-order", "keys out of order after record " + std::to_string(prevRecno_));
      if (c == 0 && st_.info.unique) return st_.corrupt("ntx-order", "duplicate key in a unique index");
    }
    prev_.assign(reinterpret_cast<const char*>(key), len);
    prevRecno_ = recno;
    havePrev_ = true;
    if (entries_) entries_->push_back({prev_, recno});
    return Status::ok();
  }

  NtxState& st_;
  std::vector<NtxEntry>* entries_;
  bool strict_;
  std::unordered_set<std::uint32_t> seen_;
  std::size_t leafDepth_ = 0;
  std::string prev_;
  std::uint32_t prevRecno_ = 0;
  bool havePrev_ = false;
};

}  // namespace

Status ntxCheck(NtxState& s, std::vector<NtxEntry>* entries, bool strictFill) {
  return Checker(s, entries, strictFill).run();
}

}  // namespace zolt::platform::tables
