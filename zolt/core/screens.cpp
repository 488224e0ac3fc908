// screens.cpp - screen images, F1 help, tones, colours, SREDINA, CEKAJ,
// UP_MREZ and the memo editor.
#include "zolt/core/screens.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "zolt/core/file_faults.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/text_editor.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;
namespace tb = platform::tables;
using platform::Value;

// The variables stored in winPath + ".mem" are loaded first. The region is then painted from what
// the file just set: SLIKA1 to SLIKA4 give its corners and SLIKA its contents.
bool restoreImage(std::string_view winPath) {
  std::string path = platform::os::mapPathForOpen(std::string(winPath) + ".mem");
  std::string error;
  if (!platform::memfile::restore(path, platform::variables(), true, error)) {
    // A picture is not needed to go on: the handler tells which one is missing.
    std::error_code ec;
    const bool there = std::filesystem::exists(path, ec);
    (void)tb::raiseRuntimeError({there ? tb::Code::Corrupt : tb::Code::NotFound, path + ": " + error});
    return false;
  }
  auto num = [](const char* n) { return int(var(n).num()); };
  con::console().screen().restore(num("SLIKA1"), num("SLIKA2"), num("SLIKA3"), num("SLIKA4"), varText("SLIKA"));
  return true;
}

void SM(std::string_view name) {
  std::string path = joinWin(varText("MEMVAR"), name);
  // SM_PRIK is set before drawing, even when the image then fails, because F1_HELP takes its help
  // key from it.
  setVarText("SM_PRIK", path);
  restoreImage(path);
}

void SREDINA(std::string_view text, int row) {
  // The text is centred on 80 columns, so "ABCD" starts at column 38; text wider than the screen
  // starts at column 0.
  int col = (80 - int(text.size())) / 2;
  con::console().say(row, col < 0 ? 0 : col, text);
}

void clearRow(int row) {
  con::Console& c = con::console();
  c.screen().fill(row, 0, row, con::kScreenCols - 1, ' ', c.standardAttr());
}

std::vector<std::string> messageRows(std::string_view text, int width) { return con::wrapLine(text, width); }

void rowMessage(std::string_view text, int row) { wideRowMessage(text, row); }

void wideRowMessage(std::string_view text, int row) {
  const std::vector<std::string> rows = messageRows(text);
  // The wrapped rows end on `row` and stack upward: three rows at row 24 fill rows 22 to 24. When
  // they would reach above row 0, the top is held at 0 and the last rows are dropped.
  const int top = std::max(0, row - int(rows.size()) + 1);
  for (int r = top; r <= row; ++r) {
    clearRow(r);
    SREDINA(rows[std::size_t(std::min<int>(r - top, int(rows.size()) - 1))], r);
  }
}

int rowMessageKey(std::string_view text, double seconds) {
  const int k = rowMessageUntilKey(text, seconds);
  // The region under the message was already restored, but row 24 is blanked afterwards anyway, so
  // this variant always leaves that row empty.
  clearRow(24);
  return k;
}

int rowMessageUntilKey(std::string_view text, double seconds) {
  con::Console& c = con::console();
  // The saved region is as tall as the wrapped message, so restoring it removes every row the
  // message used.
  const int top = 25 - int(messageRows(text).size());
  const std::string under = c.screen().save(top, 0, 24, 79);
  rowMessage(text, 24);
  const int k = c.keyboard().waitSeconds(seconds);
  c.screen().restore(top, 0, 24, 79, under);
  return k;
}

MessageLines::MessageLines(std::string_view text, int row, int col, int width)
    : row_(row), col_(col), width_(width) {
  con::Console& c = con::console();
  const std::vector<std::string> rows = messageRows(text, width);
  // Only the rows below the first are saved and restored, so the first row keeps the message after
  // destruction. Three rows at row 10 save rows 11 to 12. The bottom row is clamped to the
  // screen's last row.
  bottom_ = std::min(row + int(rows.size()) - 1, con::kScreenRows - 1);
  if (bottom_ > row_) under_ = c.screen().save(row_ + 1, col_, bottom_, col_ + width_ - 1);
  for (int r = row_; r <= bottom_; ++r) {
    std::string line = rows[std::size_t(r - row_)];
    // Each line is padded to the full width so it overwrites whatever text was there before.
    line.resize(std::size_t(width_), ' ');
    c.say(r, col_, line);
  }
}

MessageLines::~MessageLines() {
  if (bottom_ > row_) con::console().screen().restore(row_ + 1, col_, bottom_, col_ + width_ - 1, under_);
}

void CEKAJ() { SM("cekajme"); }

bool UP_MREZ() {
  // Without MREZA the warning is skipped. Otherwise any key but Esc lets the caller go on.
  if (!varFlag("MREZA")) return true;
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  SM("upo_7");
  SIGNAL();
  return c.keyboard().wait(std::nullopt) != con::keys::kEsc;
}

// ---------------------------------------------------------------- help

namespace {

HelpViewer g_helpViewer;

// The help key: the text of SM_PRIK after its last "\", first 10, trimmed.
std::string helpKey(const std::string& smPrik) {
  // A path ending in "\prio_ex1" gives the key "PRIO_EX1"; a value with no backslash is used
  // whole.
  auto slash = smPrik.find_last_of('\\');
  std::string last = slash == std::string::npos ? smPrik : smPrik.substr(slash + 1);
  return upper(trim(last.substr(0, std::min<std::size_t>(last.size(), 10))));
}

}  // namespace

void setHelpViewer(HelpViewer viewer) { g_helpViewer = std::move(viewer); }

void F1_HELP() {
  con::Console& c = con::console();
  const std::string savedPrik = varText("SM_PRIK");
  // F1 is unbound while help is shown so it cannot open inside itself, and it is bound again at
  // the end. SM_PRIK is saved because SM("F1_POM") overwrites it.
  c.hotKeys().unbind(con::keys::kF1);
  tb::WorkAreas& wa = tb::workAreas();
  const int area = wa.selected();
  (void)wa.select(0);
  std::string title, text;
  bool found = false;
  {
    // Help is not needed to go on: a missing or damaged help table is told
    // in the help box, never ends the session.
    FaultCapture faults;
    const std::string table = joinWin(varText("MEMVAR"), "f1_help");
    if (!platform::os::fileExists(table + ".dbf")) {
      (void)faults.keep({tb::Code::NotFound, tableFile(table) + ": file not found"});
    } else if (NET_USE(table)) {
      tb::WorkArea& h = wa.current();
      const std::string key = helpKey(savedPrik);
      tb::Status s = h.goTop();
      for (; s.isOk() && !h.eof(); s = h.skip()) {
        // The first row whose trimmed, upper-cased F1_NAZIV equals the key is used; found is set
        // only if its memo reads without a fault.
        if (upper(trim(h.get("F1_NAZIV").text())) == key) {
          platform::Value memo;
          title = trim(h.get("F1_OPIS").text());
          found = faults.keep(h.get("F1_HELP", memo));
          text = memo.text();
          break;
        }
      }
      (void)faults.keep(s);
      (void)wa.close(wa.selected());
    }
    // Any fault replaces the title and text with the fault's message, its ";" separators become
    // line breaks, and the box is shown regardless.
    if (faults.fault()) {
      title = t852("POMOĆ NIJE DOSTUPNA");
      text = faultMessage(*faults.fault());
      for (std::size_t i = 0; (i = text.find(';', i)) != std::string::npos;) text.replace(i, 1, "\r\n");
      found = true;
    }
  }
  (void)wa.select(area);
  if (found) {
    // The text is written to the HELP_F1 file because a registered viewer receives only that file
    // name and the window's corners.
    std::ofstream(platform::os::mapPathForCreate("HELP_F1"), std::ios::binary | std::ios::trunc) << text;
    con::ScreenGuard guard(c);
    SM("F1_POM");
    c.say(3, 24, title, "W+/B");
    con::ColourGuard colours(c);
    const bool blink = c.screen().blinkMode();
    // Blink mode is switched off only while the viewer runs and is put back as it was found.
    c.screen().setBlinkMode(false);
    if (g_helpViewer) {
      g_helpViewer("HELP_F1", 4, 3, 21, 76);
    } else {
      c.setColour("N/G,N/G");
      c.clear(4, 3, 21, 76);
      platform::forms::TextEditor viewer(c, 4, 3, 21, 76, text, false);
      viewer.run({"F1_HELP", __LINE__, ""});
    }
    c.screen().setBlinkMode(blink);
  }
  c.hotKeys().bind(con::keys::kF1, [](con::HotKeyCall&) { F1_HELP(); });
  setVarText("SM_PRIK", savedPrik);
}

// ---------------------------------------------------------------- tones

namespace {
void tones(std::initializer_list<std::pair<double, double>> pattern) {
  // Each pair gives a frequency and a duration in ticks, played in order.
  for (auto [hz, ticks] : pattern) con::console().tone(hz, ticks);
}
}  // namespace

void ZVUK2() { tones({{3500, 1}}); }
void ZVUK() { tones({{4500, 1}, {4500, 1}}); }
void SIGNAL2() { tones({{4000, 3}, {3500, 1}, {3500, 1}}); }
void SIGNAL() { tones({{3000, 0.2}, {3000, 2.5}, {3000, 1}}); }
void ZVUK_UPOZ() { tones({{3500, 0.01}, {3050, 0.01}, {3500, 0.01}, {3050, 0.01}, {3500, 0.03}}); }

// ---------------------------------------------------------------- colours

void NORMAL() { con::console().setColour(""); }
void ISTAKNUTO() { con::console().setColour("W+/N"); }
void INVERZNO() { con::console().setColour("N/W"); }
void BLINK() { con::console().setColour("N*/W+"); }
void NEVIDLJIVO() { con::console().setColour("W+/N,X"); }

// ---------------------------------------------------------------- memo

bool MEMO(std::string_view field, int top, int left, int bottom, int right, bool editable) {
  con::Console& c = con::console();
  c.clear(top, left, bottom, right);
  c.box(top, left, bottom, right, con::kFrameSingle);
  c.box(22, 0, 24, 79, con::kFrameDouble);
  SREDINA("F9 = pohrani i zavr{i, F10 ili ESC = zavr{i bez pohranjivanja ", 23);
  // An Esc pressed just before the call leaves after the frames are drawn, with nothing edited.
  // Every path returns true.
  if (c.keyboard().lastKey() == con::keys::kEsc) return true;
  tb::WorkArea& a = tb::workAreas().current();
  if (!REC_LOCK()) return true;
  bool escBound = true;
  platform::forms::TextEditor editor(c, top + 1, left + 1, bottom - 3, right - 1, a.get(field).text(), editable);
  editor.setHook([&](const platform::forms::EditorEvent& e) -> int {
    // F9 reaches the editor as Ctrl+W, matching the prompt's "store and finish" key.
    if (e.key == con::keys::kF9) return con::keys::kCtrlW;
    // F10, or Esc while escBound holds, asks D/N. D clears escBound and hands Esc on, so the
    // editor leaves without the question being asked again. N hands on 32 in place of the key.
    if (e.key == con::keys::kF10 || (e.key == con::keys::kEsc && escBound)) {
      con::ScreenGuard guard(c);
      c.box(21, 12, 23, 67, con::kFrameDouble);
      c.say(22, 14, t852("Zaista  želite  prekinuti  obradu  teksta   ? (D/N)"));
      for (;;) {
        int k = c.keyboard().wait(std::nullopt);
        if (k == 'D' || k == 'd') {
          escBound = false;
          return con::keys::kEsc;
        }
        if (k == 'N' || k == 'n') return 32;
      }
    }
    if (e.key == con::keys::kEsc) return 32;
    return 0;
  });
  platform::forms::EditorResult r = editor.run({"MEMO", __LINE__, ""});
  // The field is replaced only when the editor reports a save, but the record is unlocked on every
  // path.
  if (r.saved) (void)a.replace(field, Value::memo(r.text));
  (void)a.unlock();
  return true;
}

std::string FILTER(std::string_view text) {
  std::string out;
  // Only bytes 47 to 126 are kept, so "A-1 b/2" becomes "A1b/2". Spaces, control codes, '!' to '.'
  // and bytes above 126 are dropped.
  for (unsigned char ch : text)
    if (ch >= 47 && ch <= 126) out += char(ch);
  return out;
}

}  // namespace zolt::core
