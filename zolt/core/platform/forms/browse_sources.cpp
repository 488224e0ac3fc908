// browse_sources.cpp - table, list and text-file rows for the browser.
#include "zolt/core/platform/forms/browse_sources.h"

#include <cstdio>

#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::forms {

// Every status from the work area passes through here, so a failure returns false and only the
// first one reaches the fault callback; nothing in this class resets faulted_, so later failures
// are silent.
bool TableSource::ok(const tables::Status& s) {
  if (s.isOk()) return true;
  if (!faulted_ && onFault_) {
    faulted_ = true;
    onFault_(s);
  }
  return false;
}

void TableSource::goTop() { (void)ok(area_.goTop()); }

void TableSource::goBottom() { (void)ok(area_.goBottom()); }

// Steps one record at a time so the return value is the number of records actually passed. Going
// forward, landing on eof steps back so the area stays on the last record, and that step is not
// counted. With three records after the current one, skip(5) moves three times, hits eof on the
// fourth try and returns 3. Going back stops at bof without counting it.
long TableSource::skip(long n) {
  long moved = 0;
  while (moved < n) {
    if (!ok(area_.skip(1))) break;
    if (area_.eof()) {
      (void)ok(area_.skip(-1));
      break;
    }
    ++moved;
  }
  while (moved > n) {
    if (!ok(area_.skip(-1)) || area_.bof()) break;
    --moved;
  }
  return moved;
}

// At eof the area is sent to the top, so a view that is merely past its end is told apart from one
// with no visible record.
bool TableSource::empty() {
  if (!area_.eof()) return false;
  (void)ok(area_.goTop());
  return area_.eof();
}

std::uint64_t TableSource::bookmark() { return area_.recno(); }

void TableSource::goTo(std::uint64_t mark) { (void)ok(area_.goTo(std::uint32_t(mark))); }

bool TableSource::deleted() { return area_.isDeleted(); }

long TableSource::count() {
  // Without a filter the table's own count is used directly (deleted records included). With a
  // filter the visible records are walked once from the top, cached in count_ until recount(), and
  // the current record is restored. A failed move ends the walk early, leaving only the records
  // reached in the count.
  if (!area_.hasFilter()) return long(area_.recordCount());
  if (count_ < 0) {
    const std::uint32_t here = area_.recno();
    count_ = 0;
    for (tables::Status s = area_.goTop(); s.isOk() && !area_.eof(); s = area_.skip(1)) ++count_;
    (void)area_.goTo(here);
  }
  return count_;
}

// The target is clamped to 1..max(count, 1), and the distance actually moved is returned. With
// current 3 and count 5, skip(4) targets 5 and returns 2; an empty list keeps row 1.
long ListSource::skip(long n) {
  const long last = count_();
  const long target = std::clamp(current_ + n, 1L, std::max(last, 1L));
  const long moved = target - current_;
  current_ = target;
  return moved;
}

bool TextFileSource::open(const std::string& path, std::size_t maxLine) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // The line table is reset before the open is checked; a failed open leaves no lines and sets
  // complete_, so discover() never reads a missing file.
  starts_.assign(1, 0);
  line_ = 0;
  complete_ = f == nullptr;
  // At least 1, so the cut test in discover() can be met.
  maxLine_ = std::max<std::size_t>(maxLine, 1);
  if (!f) {
    file_.reset();
    return false;
  }
  std::setvbuf(f, nullptr, _IOFBF, 1024);
  file_.reset(f, [](std::FILE* p) { std::fclose(p); });
  return true;
}

// starts_ holds one more offset than the lines found, and line i spans starts_[i]..starts_[i+1].
// Each pass seeks to the last offset because read() moves the file position between scans.
bool TextFileSource::discover(std::size_t lines) {
  while (starts_.size() - 1 < lines && !complete_) {
    const std::uint64_t start = starts_.back();
    std::uint64_t pos = start;
    if (fseeko(file_.get(), off_t(start), SEEK_SET) != 0) {
      complete_ = true;
      break;
    }
    for (;;) {
      const int c = std::fgetc(file_.get());
      if (c == EOF) {
        // Trailing bytes without a terminator make a last line; an empty remainder adds none.
        if (pos > start) starts_.push_back(pos);
        complete_ = true;
        break;
      }
      ++pos;
      if (c == '\n' || c == '\f') {
        starts_.push_back(pos);
        break;
      }
      // With maxLine 255, 255 bytes without a terminator are cut there. If byte 256 is LF or FF it
      // joins this line, so no empty line follows. Otherwise that byte is scanned again, since the
      // next pass seeks to the pushed offset.
      if (pos - start == maxLine_) {  // cut; a terminator right after still belongs here
        const int d = std::fgetc(file_.get());
        if (d == '\n' || d == '\f') ++pos;
        starts_.push_back(pos);
        break;
      }
    }
  }
  return starts_.size() - 1 >= lines;
}

std::string TextFileSource::read(std::uint64_t from, std::uint64_t to) {
  std::string s(std::size_t(to - from), '\0');
  if (s.empty() || fseeko(file_.get(), off_t(from), SEEK_SET) != 0) return {};
  s.resize(std::fread(s.data(), 1, s.size(), file_.get()));
  return s;
}

void TextFileSource::goBottom() {
  // Scans the whole file; the last line's index is the line count minus 1, or 0 when there are no
  // lines.
  discover(SIZE_MAX);
  line_ = starts_.size() > 1 ? starts_.size() - 2 : 0;
}

long TextFileSource::skip(long n) {
  // discover(line_ + 2) holds when line line_ + 1 exists, so forward moves read only as far as the
  // next line.
  long moved = 0;
  while (moved < n && discover(std::size_t(line_) + 2)) ++line_, ++moved;
  while (moved > n && line_ > 0) --line_, --moved;
  return moved;
}

bool TextFileSource::empty() { return !file_ || !discover(1); }

std::string TextFileSource::line() {
  // A line past the end (after goTo) reads as an empty string.
  if (!file_ || !discover(std::size_t(line_) + 1)) return {};
  return read(starts_[std::size_t(line_)], starts_[std::size_t(line_) + 1]);
}

BrowseColumn fieldColumn(tables::WorkArea& area, std::string_view field, std::string heading, std::string picture,
                         bool editable) {
  BrowseColumn c;
  const std::string name(field);
  c.heading = heading.empty() ? name : std::move(heading);
  c.picture = std::move(picture);
  const int i = area.fieldIndex(name);
  if (i >= 0) {
    const tables::Field& f = area.table().fields()[std::size_t(i)];
    // Memo fields get 4 columns, dates 8, and others their stored length, widened to the heading.
    // An unknown field keeps the column's default width.
    c.width = f.type == 'M' ? 4 : f.type == 'D' ? 8 : f.length;
    c.width = std::max(c.width, int(c.heading.size()));
  }
  // The column keeps the area's address, so the area must outlive it; each draw reads the area's
  // current record.
  tables::WorkArea* a = &area;
  c.value = [a, name] { return a->get(name); };
  if (editable) c.edit = [a, name] { return bindField(*a, name); };
  return c;
}

BrowseColumn expressionColumn(std::string heading, std::string_view expression, const expr::Resolver& resolver,
                              std::string picture) {
  BrowseColumn c;
  c.heading = std::move(heading);
  c.picture = std::move(picture);
  // Compiled once and shared by copies of the column. The resolver is kept by address and must
  // outlive the column.
  auto compiled = std::make_shared<expr::Expression>(expr::Expression::compile(expression));
  const expr::Resolver* r = &resolver;
  c.value = [compiled, r] { return compiled->evaluate(*r); };
  return c;
}

}  // namespace zolt::platform::forms
