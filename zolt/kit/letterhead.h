// letterhead.h - a kind's eight letterhead lines and the row shift of a
// picture letterhead.
//
// The lines come from the settings named by the kind ("FAKZAG1" ...
// "FAKZAG8"); each is printed between the printer codes of its ZAGX keys,
// the kind's letter, the line's number and "1" before or "2" after it
// ("F11", "F12", ... "F82"). A first line "*SLIKA*" (trimmed, any case) is
// the print bridge's picture letterhead: it alone is printed. In the second
// build a first line beginning with the marker names the picture
// ("*SLIKA*LOGO" prints ESC "LOGO"), and no row is shifted.
//
// Whatever the kind, the first invoice line FAKZAG1 decides the row shift:
// with a picture letterhead every row of the position table is taken 9
// higher on the first page.
#pragma once
#include <array>
#include <string>

#include "zolt/document_kinds/print_kind.h"

namespace zolt::documents {

inline constexpr int kPictureShift = 9;

struct Letterhead {
  std::array<std::string, 8> lines;
  char key = 'F';

  bool any() const;      // some line is not blank
  bool picture() const;  // the first line is the picture marker
  // What a picture letterhead prints: the marker line itself, or in the
  // second build ESC and the picture's name in double quotes.
  std::string pictureLine() const;
  // The ZAGX key of line n (1-8), before (side 1) or after (side 2) it.
  std::string codeKey(int n, int side) const;
};

// The kind's lines; sets ZAG1 ... ZAG8 and M_IMA_ZAG (some line not blank).
Letterhead readLetterhead(const PrintKind& kind);

// 9 when FAKZAG1 is the picture marker, else 0 (M_RTF_POMAK).
int pictureShift();

}  // namespace zolt::documents
