// switches.h - the command-line and in-band switch parser.
//
// One parser for both sources. The text is split into words at blanks; a
// double-quoted part and, inside a switch word, a single-quoted value keep
// their blanks. A switch is a word that begins with "/" (or "-" where
// allowed) and holds no further "/" outside its quoted value, so POSIX paths
// ("/home/x/123.dok") and names with slashes inside are never read as
// switches. Switch words are applied from the last to the first, so of two
// switches setting one field the leftmost wins. The file name is the last
// double-quoted part, else the last word when it is not a switch.
//
// In-band blocks (command-line flag 0) are parsed with "-" always a switch
// and "/U", "/R"... ignored. With `layoutOnly` only the layout switches are
// applied and reset: lines per page, 9-pin, margins, font, pitch, paper,
// orientation, lines mode, graphics characters, modern style, fit, euro code
// and code page; everything else (destination, mail, files, deletion, delay,
// paths, job name, pictures) keeps its value.
#pragma once

#include <string>
#include <string_view>

#include "tiskalo/engine/printing.h"
#include "tiskalo/shell/instance_signals.h"
#include "tiskalo/shell/settings.h"

namespace tiskalo::shell {

struct ParseOptions {
  std::string settingsPath = SettingsPath();  // read by "/TRAY"
  InstanceSignals* signals = nullptr;         // "/U" and "/R1"; none: they only end the run
  bool layoutOnly = false;                    // in-band block from an untrusted file
};

// 1: go on; 0: end the program now ("/U" done, "/R1" refused).
int ParseCommandLine(CPrinting& p, std::string_view text, int commandLine,
                     const ParseOptions& options = {});

// The process's arguments (without the program) joined by single blanks; an
// argument holding a blank that is no switch is put in double quotes.
std::string JoinArguments(int argc, const char* const* argv);

// The layout fields an in-band block may change, to put back after its file.
struct LayoutSnapshot {
  int linesPerPage, ninePin, leftMargin, topMargin;
  std::string font;
  int condensed, pitch, charWidth120, autoPitch;
  CPageSize page;
  int landscape, lines, graphicsChars, modernFont, fitPercent, euroCode;
  std::uint8_t charset, nationalSet, charsetUsed;
};
LayoutSnapshot TakeLayout(const CPrinting& p);
void RestoreLayout(CPrinting& p, const LayoutSnapshot& s);

}  // namespace tiskalo::shell
