// live_rows.cpp - walks over a table's rows in large reads.
#include "zolt/core/live_rows.h"

#include <algorithm>

#include "zolt/core/util.h"

namespace zolt::core {

namespace tb = platform::tables;

namespace {

// One megabyte: each read takes as many whole records as fit in it.
constexpr std::uint32_t kChunkBytes = 1u << 20;

bool walk(tb::WorkArea& a, bool skipDeleted, const RowVisitor& each) {
  if (!a.isOpen()) return false;
  // Moving to the current record makes the area write its pending change; at eof there is no
  // record to move to, so the step is skipped.
  if (!a.eof()) (void)a.goTo(a.recno());  // writes the area's pending change
  tb::DbfTable& t = a.table();
  // Flushes the table's buffered writes so the direct file read below sees them.
  if (!t.writePending().isOk()) return false;
  // On a shared table the count is read again, so rows other stations appended are walked too.
  if (t.shared()) (void)t.recount();
  // The length is held at one or more so the division below cannot be by zero.
  const std::uint32_t len = std::max<std::uint32_t>(t.recordLength(), 1), count = t.recordCount();
  // For example, records of 300 bytes give 1048576 / 300 = 3495 rows per read.
  const std::uint32_t per = std::max<std::uint32_t>(1, kChunkBytes / len);
  std::string chunk, rec;
  for (std::uint32_t first = 1; first <= count; first += per) {
    // The last chunk is shorter: with 10000 rows and 3495 per read, chunks start at 1, 3496 and
    // 6991, and the last takes 10000 − 6991 + 1 = 3010 rows.
    const std::uint32_t n = std::min(per, count - first + 1);
    chunk.resize(std::size_t(n) * len);
    // Record `first` starts after the header at (first − 1) × len; a read that cannot be completed
    // ends the walk with false.
    if (!t.file().readExact(chunk.data(), chunk.size(), t.headerLength() + std::uint64_t(first - 1) * len).isOk())
      return false;
    for (std::uint32_t i = 0; i < n; ++i) {
      rec.assign(chunk, std::size_t(i) * len, len);
      if (skipDeleted && tb::DbfTable::isDeleted(rec)) continue;
      // A visitor's false ends the walk early, and that still counts as success.
      if (!each(RowView(t, first + i, rec))) return true;
    }
  }
  return true;
}

}  // namespace

bool forEachLiveOfKey(tb::WorkArea& a, std::string_view field, const platform::Value& key, const RowVisitor& each) {
  const auto matches = [&key](const platform::Value& v) {
    // A number key compares as a number; any other key compares as trimmed text.
    return key.type() == platform::ValueType::Number ? v.num() == key.num() : trim(v.text()) == trim(key.text());
  };
  // The index path is used only when the controlling index's key expression is this field alone
  // (compared trimmed and case-insensitively) and no filter hides rows.
  const bool keyed = a.isOpen() && a.order() > 0 && !a.hasFilter() &&
                     upper(trim(a.index(a.order() - 1).keyInfo().expression)) == upper(field);
  if (!keyed) {
    int f = -1;
    return forEachLive(a, [&](const RowView& r) {
      // The field's index is looked up on the first row only and reused for the rest.
      if (f < 0) f = r.field(field);
      // A row that does not match returns true, so the walk goes on without calling `each`.
      return !matches(r.get(f)) || each(r);
    });
  }
  // The record is kept so the area can be put back after the seek and skips.
  const std::uint32_t was = a.recno();
  std::vector<std::uint32_t> rows;
  if (a.seek(key).isOk() && a.found())
    for (bool more = true; more && !a.eof() && matches(a.get(field)); more = a.skip(1).isOk()) rows.push_back(a.recno());
  (void)a.goTo(was);
  // Index order is by key, so the record numbers are sorted to give record order.
  std::sort(rows.begin(), rows.end());
  tb::DbfTable& t = a.table();
  std::string rec;
  for (std::uint32_t n : rows) {
    if (!t.readRecord(n, rec).isOk()) return false;
    // Rows are read straight from the table and deleted ones are dropped here, since the index
    // walk can reach them.
    if (!tb::DbfTable::isDeleted(rec) && !each(RowView(t, n, rec))) return true;
  }
  return true;
}

platform::Value RowView::get(int field) const {
  platform::Value v;
  // A negative index or a failed read gives a nil Value rather than an error.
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

// The session's SET DELETED setting decides whether deleted rows are skipped.
bool forEachShown(tb::WorkArea& a, const RowVisitor& each) { return walk(a, tb::workAreas().hideDeleted(), each); }

}  // namespace zolt::core
