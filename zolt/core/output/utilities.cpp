// utilities.cpp - last day of a month, file copy, folder listing, scroll bars.
#include "zolt/core/output/utilities.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/wildcard.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace fs = std::filesystem;
namespace tb = platform::tables;
namespace dates = platform::dates;
using platform::Value;

namespace {

// DOS file pattern over code-page-852 names.
bool matches(std::string_view mask, std::string_view name) {
  // The pattern and the name are compared with code-page-852 case folding, so "*.DOK" matches
  // "a.dok". The mask goes second here although it comes first in matches.
  return platform::text::filePatternMatch(name, mask, platform::text::CaseFold::Cp852);
}

}  // namespace

platform::DayNumber FT_LDAY(platform::DayNumber day) {
  // A zero day number is the empty date, so it is returned as zero rather than passed to
  // lastDayOfMonth.
  if (day == 0) return 0;
  return dates::lastDayOfMonth(day);
}

bool FILECOPY(std::string_view source, std::string_view target) { return platform::os::copyFile(source, target); }

// A fixed count, whatever drives the machine has.
int NUMDISKF() { return 2; }

int FT_DIR2DB(std::string_view mask, std::string_view table, std::string_view index) {
  // A blank mask returns 1 before any folder is read.
  if (trim(mask).empty()) return 1;
  const std::string m = trim(mask);
  // The split falls after the last backslash, slash or colon. "C:\X\*.*" gives folder "C:\X\" and
  // pattern "*.*", while "*.dok" gives folder "." and the whole mask as its pattern.
  const auto cut = m.find_last_of("\\/:");
  const std::string folder = cut == std::string::npos ? "." : m.substr(0, cut + 1);
  const std::string pattern = cut == std::string::npos ? m : m.substr(cut + 1);

  struct Entry {
    std::string name;
    std::uintmax_t size;
    std::time_t time;
    bool readOnly;
  };
  std::vector<Entry> found;
  std::error_code ec;
  // The error_code overloads make an unreadable folder or entry yield no match, so the result is
  // 2, instead of throwing.
  for (const auto& e : fs::directory_iterator(platform::os::mapPathForOpen(folder), ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string name = platform::os::diskNameToCp852(e.path().filename().string());
    if (!matches(pattern, name)) continue;
    struct stat st {};
    // stat supplies size, modification time and the owner-write bit. An entry whose stat fails is
    // left out.
    if (::stat(e.path().c_str(), &st) != 0) continue;
    found.push_back({name, std::uintmax_t(st.st_size), st.st_mtime, (st.st_mode & S_IWUSR) == 0});
  }
  if (found.empty()) return 2;
  // Rows are appended in byte order of their code-page-852 names, so the table reads sorted even
  // without an index.
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

  const std::string tableName = trim(table).empty() ? std::string("files") : trim(table);
  const std::string path = tableFile(tableName);
  const std::vector<tb::FieldDef> fields = {
      {"NAME", 'C', 12, 0}, {"SIZE", 'N', 9, 0}, {"DATE", 'D', 8, 0}, {"TIME", 'C', 8, 0}, {"ATTR", 'C', 4, 0}};
  if (!tb::DbfTable::create(path, fields, true).isOk()) return 3;
  tb::WorkAreas& wa = tb::workAreas();
  // The caller's selected work area is remembered here and reselected on every later return path.
  // The listing itself is opened exclusively in area 0.
  const int previous = wa.selected();
  (void)wa.select(0);
  tb::UseOptions opt;
  opt.share = tb::lock::Share::Exclusive;
  if (!wa.use(path, opt).isOk()) {
    (void)wa.select(previous);
    return 3;
  }
  tb::WorkArea& a = wa.current();
  for (const Entry& e : found) {
    std::tm tm{};
    // Date and time are the modification time in local time.
    localtime_r(&e.time, &tm);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    (void)a.appendBlank();
    (void)a.replace("NAME", Value::character(e.name.substr(0, 12)));
    (void)a.replace("SIZE", Value::number(double(std::min<std::uintmax_t>(e.size, 999999999))));
    (void)a.replace("DATE", Value::date(dates::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)));
    (void)a.replace("TIME", Value::character(clock));
    (void)a.replace("ATTR", Value::character(e.readOnly ? "R" : "A"));
  }
  // The NAME index is built only after all rows exist, and only when an index name is given.
  if (!trim(index).empty()) (void)a.createIndex(indexFile(trim(index)), "NAME");
  (void)a.commit();
  (void)wa.close(a.number());
  (void)wa.select(previous);
  return 0;
}

// Each wrapper only forwards to ScrollBar, and display and update draw on the one console returned
// by console().
platform::forms::ScrollBar SCROLLBARNEW(int top, int col, int bottom, std::string colour, int position) {
  return platform::forms::ScrollBar::vertical(top, col, bottom, std::move(colour), position);
}
platform::forms::ScrollBar HBARNEW(int row, int left, int right, std::string colour, int position) {
  return platform::forms::ScrollBar::horizontal(row, left, right, std::move(colour), position);
}
void SCROLLBARDISPLAY(const platform::forms::ScrollBar& bar) { bar.display(platform::console::console()); }
void HBARDISPLAY(const platform::forms::ScrollBar& bar) { bar.display(platform::console::console()); }
void SCROLLBARUPDATE(platform::forms::ScrollBar& bar, long current, long total, bool force) {
  bar.update(platform::console::console(), current, total, force);
}
void HBARUPDATE(platform::forms::ScrollBar& bar, long current, long total, bool force) {
  bar.update(platform::console::console(), current, total, force);
}

}  // namespace zolt::core
