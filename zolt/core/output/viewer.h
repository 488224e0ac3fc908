// viewer.h - the read-only viewer of text files of any size (print files,
// help texts): a box of lines with panning, search and colour markers.
//
// Lines end at LF or FF (the terminator belongs to the line); a line longer
// than 255 characters continues as the next line. LF, FF, CR and Ctrl+Z are
// shown as blanks; other control bytes (printer codes such as SI and DC2)
// take no cell. "~~" and a marker letter switch the colour for the rest of
// the line ("~~R" W+/R, "~~7" W/N, "~~N" N/R, "~~D" the text colour); "~~"
// before any other character is dropped. The file is indexed as it is
// reached, in 1,024-byte pieces, so a large file opens at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zolt::core {

struct FileBrowseOptions {
  std::string textColour = "W/N";
  std::string statusColour = "B+/N";     // the no-more-finds message
  std::string highlightColour = "B+/W";  // a found text
  std::string promptColour = "R+/BG";    // the search prompt
  // Applied to each line before it is shown (blanks already in place).
  std::function<std::string(std::string)> lineBlock;
  // Marker letter -> colour; "D" means the text colour.
  std::map<char, std::string> markers = {{'R', "W+/R"}, {'7', "W/N"}, {'N', "N/R"}, {'D', "D"}};
};

// Shows the file (Windows-form path) in the box until Esc; restores the
// screen, colour and cursor. Returns false when the file cannot be opened.
bool FILEBROWSE(std::string_view file, int top, int left, int bottom, int right,
                const FileBrowseOptions& options = {});

// The line block of the report and help views ("Function" as "FUNCTION").
std::string reportLineBlock(std::string line);

// The file on the whole screen in the report colours; without a name the
// usage line, for a missing file "<name> not found!" (each until a key).
void TXT_BROWSE(std::string_view file);
// "0.DOK" shown that way.
void BROW();

}  // namespace zolt::core
