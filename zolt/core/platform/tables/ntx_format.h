// ntx_format.h - byte layout of NTX index files (private to the ntx*.cpp sources).
//
// The file is an array of 1024-byte pages; page 0 is the header. Page
// addresses are byte offsets (multiples of 1024). All integers little-endian.
//
// Header page:
//   off  size  field
//   0    2     signature: 0x0006 (0x0001 = has FOR clause, 0x0010 = extended
//              locking at base 4,000,000,000); accepted when (sig & 6) == 6
//              or sig == 3. 0x0200 (page numbers instead of offsets) is refused.
//   2    2     version: update counter, +1 (mod 65536) on every header write
//   4    4     root page offset
//   8    4     first free page offset (0 = none)
//   12   2     item size = key length + 8
//   14   2     key length
//   16   2     key decimals
//   18   2     max items per page = floor(1022 / (keylen + 10)) - 1, minus 1
//              when odd and > 2
//   20   2     half page = max / 2
//   22   256   key expression, NUL-terminated
//   278  1     unique flag
//   280  1     descending flag
//   282  256   FOR expression, NUL-terminated
//   538  12    tag name (left zero)
//   1023 1     change mark of this engine, in a byte other readers leave
//              unused (always 0 in a file at rest): 1 = a shared change of
//              several pages is being written (its before-images are in the
//              journal file, see ntx_store.h); 2 = exclusive changes or a
//              rebuild not yet complete (the tree is rebuilt from the table)
//
// Ordinary page (max = M, item size = S):
//   off             size         field
//   0               2            n = number of keys
//   2               2 * (M + 1)  offsets table: entry i = byte offset of item slot i
//   2 * (M + 2)     (M + 1) * S  item slots, reached only through the table
// Item slot: 4 bytes left child page offset (0 in a leaf), 4 bytes record
// number, key bytes. Slots 0..n-1 hold the keys in order; slot n holds only the
// rightmost child. The child of slot i holds the keys before key i.
//
// Free page: the page field of the slot reached through offsets[0] holds the
// next free page (its key count is not meaningful).
//
// It is a B-tree, not a B+ tree: interior keys carry real record numbers.
#pragma once

#include <cstdint>
#include <cstring>

namespace zolt::platform::tables::ntxfmt {

inline constexpr std::uint32_t kPageSize = 1024;
inline constexpr int kExprSize = 256;

inline constexpr std::uint16_t kSigNtx5 = 0x0006;
inline constexpr std::uint16_t kSigSummer87 = 0x0003;
inline constexpr std::uint16_t kSigFor = 0x0001;
inline constexpr std::uint16_t kSigExtendedLock = 0x0010;
inline constexpr std::uint16_t kSigPageNumbers = 0x0200;

inline constexpr int kOffSignature = 0;
inline constexpr int kOffVersion = 2;
inline constexpr int kOffRoot = 4;
inline constexpr int kOffNextFree = 8;
inline constexpr int kOffItemSize = 12;
inline constexpr int kOffKeyLength = 14;
inline constexpr int kOffKeyDecimals = 16;
inline constexpr int kOffMaxItems = 18;
inline constexpr int kOffHalfPage = 20;
inline constexpr int kOffExpression = 22;
inline constexpr int kOffUnique = 278;
inline constexpr int kOffDescending = 280;
inline constexpr int kOffForExpression = 282;
// The part of the header rewritten on every change: signature, version, root, next free.
inline constexpr int kHeaderUpdateSize = 12;
inline constexpr int kOffChangeMark = 1023;
inline constexpr std::uint8_t kMarkSharedChange = 1;
inline constexpr std::uint8_t kMarkUnfinished = 2;

// Longest key a page can hold with at least two items.
inline constexpr int kMaxKeyLength = 256;

inline std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// Max items per page for a key length, as the original writer computes it.
inline int maxItems(int keyLength) {
  int m = 1022 / (keyLength + 10) - 1;
  if (m > 2 && (m & 1)) --m;
  return m;
}

// Sizes that follow from the key length.
struct Geometry {
  int keyLength = 0;
  int itemSize = 0;  // key length + 8
  int maxItems = 0;
  int halfPage = 0;
  // Offset of slot 0 in a freshly initialised page.
  int firstSlot() const { return 2 * (maxItems + 2); }
  // True when every slot of a fresh page fits inside the page.
  bool fits() const {
    return keyLength > 0 && maxItems >= 2 && firstSlot() + (maxItems + 1) * itemSize <= int(kPageSize);
  }
};

inline Geometry geometryFor(int keyLength) {
  Geometry g;
  g.keyLength = keyLength;
  g.itemSize = keyLength + 8;
  g.maxItems = maxItems(keyLength);
  g.halfPage = g.maxItems / 2;
  return g;
}

// Access to one page's bytes. No bounds checks: pages are validated when
// loaded (every offset inside the page, count <= max).
struct PageView {
  std::uint8_t* d;
  const Geometry* g;

  int count() const { return get16(d); }
  void setCount(int n) { put16(d, std::uint16_t(n)); }
  std::uint16_t slot(int i) const { return get16(d + 2 + 2 * i); }
  void setSlot(int i, std::uint16_t off) { put16(d + 2 + 2 * i, off); }
  std::uint8_t* item(int i) const { return d + slot(i); }
  std::uint32_t child(int i) const { return get32(item(i)); }
  void setChild(int i, std::uint32_t c) { put32(item(i), c); }
  std::uint32_t recno(int i) const { return get32(item(i) + 4); }
  const std::uint8_t* key(int i) const { return item(i) + 8; }
  bool isLeaf() const { return child(0) == 0; }

  // Empty page with the standard offsets table.
  void init() {
    std::memset(d, 0, kPageSize);
    for (int i = 0; i <= g->maxItems; ++i) setSlot(i, std::uint16_t(g->firstSlot() + i * g->itemSize));
  }
};

}  // namespace zolt::platform::tables::ntxfmt
