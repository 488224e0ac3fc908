// browse_sources.h - rows for the browser: a work area, a callback list and
// the lines of a text file; column helpers for fields and expressions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/forms/browse.h"
#include "zolt/core/platform/tables/status.h"

namespace zolt::platform::tables {
class WorkArea;
}

namespace zolt::platform::forms {

// The records of a work area in its controlling order, through its filter
// (and the session's deleted-rows switch). Bookmarks are record numbers.
class TableSource final : public BrowseSource {
 public:
  explicit TableSource(tables::WorkArea& area) : area_(area) {}
  void goTop() override;
  void goBottom() override;
  long skip(long n) override;
  bool empty() override;
  std::uint64_t bookmark() override;
  void goTo(std::uint64_t mark) override;
  bool deleted() override;
  // Records in the table (deleted ones included); counted through the
  // filter once when one is set.
  long count() override;
  // Forget the count (after appends or a changed filter).
  void recount() { count_ = -1; }
  // Told the first failed move (a damaged index or table), so the browser's
  // owner can report it instead of showing a short table; once per source,
  // as a redraw moves over the same damage row after row.
  void onFault(std::function<void(const tables::Status&)> f) { onFault_ = std::move(f); }

 private:
  bool ok(const tables::Status& s);

  tables::WorkArea& area_;
  long count_ = -1;
  std::function<void(const tables::Status&)> onFault_;
  bool faulted_ = false;
};

// Rows 1..count() of a list held by the caller.
class ListSource final : public BrowseSource {
 public:
  explicit ListSource(std::function<long()> count) : count_(std::move(count)) {}
  void goTop() override { current_ = 1; }
  void goBottom() override { current_ = std::max(count_(), 1L); }
  long skip(long n) override;
  bool empty() override { return count_() <= 0; }
  std::uint64_t bookmark() override { return std::uint64_t(current_); }
  void goTo(std::uint64_t mark) override { current_ = long(mark); }
  long count() override { return count_(); }
  long current() const { return current_; }

 private:
  std::function<long()> count_;
  long current_ = 1;
};

// The lines of a text file, read in 1,024-byte pieces as they are reached.
// A line ends at LF or FF (the terminator belongs to it); a longer line than
// `maxLine` bytes continues as the next line. Bookmarks are line numbers.
class TextFileSource final : public BrowseSource {
 public:
  // False (and no rows) when the file cannot be opened.
  bool open(const std::string& path, std::size_t maxLine = 255);
  void goTop() override { line_ = 0; }
  void goBottom() override;
  long skip(long n) override;
  bool empty() override;
  std::uint64_t bookmark() override { return line_; }
  void goTo(std::uint64_t mark) override { line_ = mark; }
  // Lines found so far (all of them once the end was reached).
  long count() override { return complete_ ? long(starts_.size()) - 1 : 0; }
  // The current line as stored (terminator included).
  std::string line();

 private:
  bool discover(std::size_t lines);  // true when line `lines - 1` exists
  std::string read(std::uint64_t from, std::uint64_t to);

  std::shared_ptr<std::FILE> file_;
  std::size_t maxLine_ = 255;
  std::vector<std::uint64_t> starts_{0};  // start offsets; the last one is the scan position
  bool complete_ = false;
  std::uint64_t line_ = 0;
};

// A column showing a field of the area's current record, editable through
// the field (a binding to it) when `editable`.
BrowseColumn fieldColumn(tables::WorkArea& area, std::string_view field, std::string heading = {},
                         std::string picture = {}, bool editable = false);
// A column computed from an expression, evaluated with `resolver` (for a work
// area, its resolver()). A text that does not compile shows its error.
BrowseColumn expressionColumn(std::string heading, std::string_view expression, const expr::Resolver& resolver,
                              std::string picture = {});

}  // namespace zolt::platform::forms
