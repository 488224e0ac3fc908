// labels.cpp - the label format (KONF_NALJ) and its test sheet.
#include <string>

#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/service/common.h"
#include "zolt/service/settings.h"

namespace zolt::service {

namespace con = platform::console;
namespace fm = platform::forms;

// Builds a printable test sheet from the label layout: it begins with the escape byte, the letter
// z and the font code as one char, then fills every label position with X characters so the
// spacing can be checked on paper.
std::string labelTestSheet(const LabelFormat& f) {
  const std::string newLine = "\r\n";
  std::string out = "\x1Bz";
  out += char(f.font);
  int last = 0;  // the last content line that is not empty
  for (int i = 0; i < 6; ++i)
    if (!core::trim(f.lines[i]).empty()) last = i + 1;
  for (int row = 1; row <= f.rows; ++row) {
    // The gapBefore blank lines come only once, above the first row of labels.
    if (row == 1)
      for (int i = 0; i < f.gapBefore; ++i) out += newLine;
    // Each printed line shows X blocks whatever the text of that content line is; the text only
    // decides how many lines a label has.
    for (int line = 1; line <= last; ++line) {
      for (int col = 1; col <= f.columns; ++col) {
        // Column 1 is indented by indentFirst and column k by indent[k-2]; columns past the
        // seventh get no indent. For example, indentFirst 1, indent[0] 3, width 5 and two columns
        // give " XXXXX   XXXXX".
        const int blanks = col == 1 ? f.indentFirst : (col - 2 < 6 ? f.indent[col - 2] : 0);
        // Negative indents and widths are printed as zero characters.
        out += std::string(std::size_t(std::max(blanks, 0)), ' ');
        out += std::string(std::size_t(std::max(f.width, 0)), 'X');
      }
      out += newLine;
    }
    // gapAfter holds 18 entries, so rows past the 18th get no blank lines after them.
    const int after = row <= 18 ? f.gapAfter[row - 1] : 0;
    for (int i = 0; i < after; ++i) out += newLine;
  }
  return out;
}

namespace {

// The stored number is truncated to int.
int num(tb::WorkArea& a, const std::string& field) { return int(fieldNumber(a, field)); }

// Copies the current record of the work area into a LabelFormat. RAZ_RED1..18 fill
// gapAfter[0..17], RAZ_STUP1..6 fill indent[0..5] and SADRZAJ1..6 fill lines[0..5].
LabelFormat readFormat(tb::WorkArea& a) {
  LabelFormat f;
  f.rows = num(a, "REDOVA");
  f.columns = num(a, "STUPACA");
  f.font = num(a, "VEL_FONT");
  f.width = num(a, "DUZ_TEKST");
  f.gapBefore = num(a, "RAZ_RED0");
  for (int i = 0; i < 18; ++i) f.gapAfter[i] = num(a, "RAZ_RED" + std::to_string(i + 1));
  f.indentFirst = num(a, "RAZ_STUP0");
  for (int i = 0; i < 6; ++i) f.indent[i] = num(a, "RAZ_STUP" + std::to_string(i + 1));
  for (int i = 0; i < 6; ++i) f.lines[i] = fieldText(a, "SADRZAJ" + std::to_string(i + 1));
  return f;
}

}  // namespace

void KONF_NALJ() {
  con::Console& c = con::console();
  core::SM("NALJEP");
  // Opened exclusively ("E"); if it cannot be opened, every table is closed and nothing is edited.
  tb::WorkArea* t = core::openTable(serviceTable("DBFVAR", "set_NALJ", "E", 0));
  if (!t) {
    closeAllTables();
    return;
  }
  // An empty table gets one blank record, so the form has a record to bind to.
  if (t->recordCount() == 0) (void)t->appendBlank();
  (void)t->goTop();
  fm::Form f(c);
  auto add = [&](int row, int col, const std::string& field, const char* picture) {
    f.add(row, col, fm::bindField(*t, field), picture);
  };
  add(2, 59, "ISP_NALJ", "!");
  // field(0) is ISP_NALJ, the first field added; only D or N passes.
  f.field(0).valid([](const platform::Value& v) {
    const std::string s = core::trim(v.text());
    return s == "D" || s == "N";
  });
  add(3, 36, "REDOVA", "99");
  add(4, 36, "STUPACA", "9");
  add(3, 60, "VEL_FONT", "9");
  add(7, 31, "RAZ_RED0", "99");
  static const int cols[] = {12, 24, 36, 48, 60, 72};
  // The 18 gap fields fill three screen rows of six. For example, i = 7 goes to row 9 and column
  // cols[1] = 24.
  for (int i = 0; i < 18; ++i) add(8 + i / 6, cols[i % 6], "RAZ_RED" + std::to_string(i + 1), "99");
  add(12, 31, "DUZ_TEKST", "99");
  add(15, 31, "RAZ_STUP0", "99");
  for (int i = 0; i < 6; ++i) add(16, cols[i], "RAZ_STUP" + std::to_string(i + 1), "99");
  for (int i = 0; i < 6; ++i) add(18 + i, 18, "SADRZAJ" + std::to_string(i + 1), "@S60");
  f.run({"KONF_NALJ", __LINE__, ""});
  (void)t->commit();
  // Read after the commit so the sheet reflects the saved values, and before closeAllTables, after
  // which t no longer refers to an open table.
  const std::string sheet = labelTestSheet(readFormat(*t));
  closeAllTables();
  // When PRIPREMA returns false, nothing is printed; the edited format is already saved.
  if (!core::PRIPREMA()) return;
  c.printFile().write(sheet);
  core::POZOR2();
}

}  // namespace zolt::service
