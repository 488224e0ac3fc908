// letterhead.cpp - the letterhead lines of a kind and the picture marker.
#include "zolt/partners/documents/letterhead.h"

#include "zolt/core/util.h"

namespace zolt::documents {

using core::trim;
using core::varText;

namespace {

// True when the line, trimmed and upper-cased, is exactly *SLIKA*, so surrounding spaces and
// letter case do not matter.
bool isPictureMarker(const std::string& line) { return core::upper(trim(line)) == "*SLIKA*"; }

}  // namespace

// Stops at the first line holding more than spaces; false when every line is blank.
bool Letterhead::any() const {
  for (const std::string& l : lines)
    if (!trim(l).empty()) return true;
  return false;
}

// Only the first line can carry the marker; the marker on any later line does not count.
bool Letterhead::picture() const { return isPictureMarker(lines[0]); }

// The key character followed by n and side in decimal: key 'A', n 3, side 1 gives "A31", and n 12
// gives "A121".
std::string Letterhead::codeKey(int n, int side) const {
  return std::string(1, key) + std::to_string(n) + std::to_string(side);
}

Letterhead readLetterhead(const PrintKind& kind) {
  Letterhead h;
  h.key = kind.letterheadKey;
  for (int n = 1; n <= 8; ++n) {
    // Line n comes from the variable named by the kind's letterhead prefix plus n, and is copied
    // to ZAG1 through ZAG8 as it is read.
    h.lines[std::size_t(n - 1)] = varText(std::string(kind.letterhead) + std::to_string(n));
    core::setVarText("ZAG" + std::to_string(n), h.lines[std::size_t(n - 1)]);
  }
  core::setVar("M_IMA_ZAG", platform::Value::logical(h.any()));
  return h;
}

// Gives kPictureShift only when FAKZAG1 holds the marker, and 0 otherwise.
int pictureShift() { return isPictureMarker(varText("FAKZAG1")) ? kPictureShift : 0; }

}  // namespace zolt::documents
