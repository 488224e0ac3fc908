// screens.h - screen images, help, tones, colours and the small shared
// routines of the user interface.
//
// A screen image is a saved-variable file "<name>.mem" in MEMVAR holding
// SLIKA (one character and one attribute byte per cell, row by row) and
// SLIKA1-SLIKA4 (top row, left column, bottom row, right column). SM restores
// it and remembers its path in SM_PRIK, whose last component is the key of
// the F1 help text in the help table F1_HELP.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::core {

// Restores image `name` from MEMVAR; SM_PRIK := MEMVAR + "\" + name.
void SM(std::string_view name);
// Restores the image file at a Windows-form path (without ".mem"), adding its
// variables to the registry. A missing or damaged file goes to the run-time
// error handler; false when the handler returns.
bool restoreImage(std::string_view winPath);

// F1: the help text of the last image restored, written to "HELP_F1" and
// shown in the help viewer; a missing or damaged help table is told there.
void F1_HELP();
// The viewer F1 shows "HELP_F1" in (box rows 4-21, columns 3-76): the text
// viewer of the output library, set by the program at start. Without one the
// text is shown read-only in the memo editor.
using HelpViewer = std::function<void(std::string_view file, int top, int left, int bottom, int right)>;
void setHelpViewer(HelpViewer viewer);
// The "please wait" image.
void CEKAJ();
// Network warning before exclusive work: false when the user gives up (Esc).
bool UP_MREZ();
// Writes `text` on `row` from column INT((80 - length) / 2).
void SREDINA(std::string_view text, int row);
// Blanks `row` in the standard colour, so no earlier text shows behind a message.
void clearRow(int row);
// A message line: the row blanked, then `text` centred on it. A text wider
// than the screen is broken at a blank: it ends on `row`, its first part
// centred on the row above (also blanked), so nothing of it is cut.
void rowMessage(std::string_view text, int row = 24);
// The same, by the name the wide refusals were first given.
void wideRowMessage(std::string_view text, int row = 24);
// wideRowMessage on row 24 until a key (at most `seconds`; 0: no limit); then
// row 24 is blanked and a row above it that the text took comes back. The key read.
int rowMessageKey(std::string_view text, double seconds = 0);
// The same, the rows the text took coming back as they were.
int rowMessageUntilKey(std::string_view text, double seconds = 0);
// The rows of `text` at most `width` columns each, broken at blanks (a word
// wider than `width` is cut); one row when it fits.
std::vector<std::string> messageRows(std::string_view text, int width = 80);

// A message written from (row, col) in rows of at most `width` columns, each
// padded to `width` (messageRows); a text wider than that goes on over the
// rows below, which come back as they were when the object goes.
class MessageLines {
 public:
  MessageLines(std::string_view text, int row, int col, int width);
  ~MessageLines();
  MessageLines(const MessageLines&) = delete;
  MessageLines& operator=(const MessageLines&) = delete;

 private:
  int row_, col_, width_, bottom_;
  std::string under_;
};

// Tones.
void ZVUK2();      // key click
void ZVUK();       // short beep
void SIGNAL2();    // alarm
void SIGNAL();     // signal
void ZVUK_UPOZ();  // warning

// Colours.
void NORMAL();
void ISTAKNUTO();   // "W+/N"
void INVERZNO();    // "N/W"
void BLINK();       // "N*/W+"
void NEVIDLJIVO();  // "W+/N,X"

// Edits memo `field` of the current record in a box; F9 saves, F10 or Esc
// asks and leaves without saving. Returns true.
bool MEMO(std::string_view field, int top, int left, int bottom, int right, bool editable);

// The text without characters below 47 or above 126.
std::string FILTER(std::string_view text);

}  // namespace zolt::core
