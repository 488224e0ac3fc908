// live_rows.h - reading every row of an open table in one pass: the file is
// read a megabyte at a time straight from disk (not a record at a time
// through the area), so walks over journals and books stay fast. The area
// does not move; its pending change is written first, and rows other
// stations appended since the table was opened are read too.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::core {

// One row of a walk: its record number and its fields by index or name.
// Valid only during the call it is given to.
class RowView {
 public:
  RowView(const platform::tables::DbfTable& t, std::uint32_t recno, const std::string& rec)
      : table_(t), recno_(recno), rec_(rec) {}
  std::uint32_t recno() const { return recno_; }
  bool deleted() const { return platform::tables::DbfTable::isDeleted(rec_); }
  const std::string& record() const { return rec_; }  // the row's bytes, deletion flag first
  // The index of a field (look it up once for a long walk); -1 when absent.
  int field(std::string_view name) const { return table_.fieldIndex(name); }

  platform::Value get(int field) const;  // nil when absent or unreadable
  platform::Value get(std::string_view name) const { return get(field(name)); }
  std::string_view raw(int field) const;  // the bytes as stored; "" when absent
  std::string text(int field) const;      // trimmed
  std::string text(std::string_view name) const { return text(field(name)); }
  double num(int field) const { return get(field).num(); }
  double num(std::string_view name) const { return get(name).num(); }
  platform::DayNumber day(int field) const { return get(field).day(); }
  platform::DayNumber day(std::string_view name) const { return get(name).day(); }
  bool flag(int field) const { return get(field).flag(); }
  bool flag(std::string_view name) const { return get(name).flag(); }

 private:
  const platform::tables::DbfTable& table_;
  std::uint32_t recno_;
  const std::string& rec_;
};

// `each` returns false to end the walk early.
using RowVisitor = std::function<bool(const RowView&)>;

// Every row not marked deleted, in record order (readers never count what a
// pack that was refused left behind). False when the table could not be read
// to its end (or the area is not open); true when `each` ended the walk.
bool forEachLive(platform::tables::WorkArea& a, const RowVisitor& each);
// The live rows whose `field` holds `key` (a number, or a text compared
// trimmed), in record order: through the area's leading index when its key
// is that field alone, so the cost follows the rows found and not the table;
// else by a walk of every row. The area does not move.
bool forEachLiveOfKey(platform::tables::WorkArea& a, std::string_view field, const platform::Value& key,
                      const RowVisitor& each);
// Every row the session shows: rows marked deleted too while SET DELETED is
// off, as a walk of the area by skip would see them.
bool forEachShown(platform::tables::WorkArea& a, const RowVisitor& each);

}  // namespace zolt::core
