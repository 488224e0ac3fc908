// live_rows.cpp - walks over a table's rows in large reads.
#include "zolt/core/live_rows.h"

#include <algorithm>

#include "zolt/core/util.h"

namespace zolt::core {

namespace tb = platform::tables;

namespace {

constexpr std::uint32_t kChunkBytes = 1u << 20;

bool walk(tb::WorkArea& a, bool skipDeleted, const RowVisitor& each) {
  if (!a.isOpen()) return false;
  if (!a.eof()) (void)a.goTo(a.recno());  // writes the area's pending change
  tb::DbfTable& t = a.table();
  if (!t.writePending().isOk()) return false;
  if (t.shared()) (void)t.recount();
  const std::uint32_t len = std::max<std::uint32_t>(t.recordLength(), 1), count = t.recordCount();
  const std::uint32_t per = std::max<std::uint32_t>(1, kChunkBytes / len);
  std::string chunk, rec;
  for (std::uint32_t first = 1; first <= count; first += per) {
    const std::uint32_t n = std::min(per, count - first + 1);
    chunk.resize(std::size_t(n) * len);
    if (!t.file().readExact(chunk.data(), chunk.size(), t.headerLength() + std::uint64_t(first - 1) * len).isOk())
      return false;
    for (std::uint32_t i = 0; i < n; ++i) {
      rec.assign(chunk, std::size_t(i) * len, len);
      if (skipDeleted && tb::DbfTable::isDeleted(rec)) continue;
      if (!each(RowView(t, first + i, rec))) return true;
    }
  }
  return true;
}

}  // namespace

platform::Value RowView::get(int field) const {
  platform::Value v;
  if (field < 0 || !table_.getValue(rec_, field, v).isOk()) return {};
  return v;
}

std::string_view RowView::raw(int field) const {
  if (field < 0 || std::size_t(field) >= table_.fields().size()) return {};
  const tb::Field& f = table_.fields()[std::size_t(field)];
  return std::string_view(rec_).substr(f.offset, std::size_t(f.length));
}

std::string RowView::text(int field) const {
  if (field >= 0 && std::size_t(field) < table_.fields().size() && table_.fields()[std::size_t(field)].type == 'C')
    return trim(raw(field));  // the common case without a Value between
  return trim(get(field).text());
}

bool forEachLive(tb::WorkArea& a, const RowVisitor& each) { return walk(a, true, each); }

bool forEachShown(tb::WorkArea& a, const RowVisitor& each) { return walk(a, tb::workAreas().hideDeleted(), each); }

}  // namespace zolt::core
