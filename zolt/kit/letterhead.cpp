// letterhead.cpp - the letterhead lines of a kind and the picture marker.
#include "zolt/kit/letterhead.h"

#include "zolt/core/build_variant.h"
#include "zolt/core/util.h"

namespace zolt::documents {

using core::trim;
using core::varText;

namespace {

constexpr std::string_view kMarker = "*SLIKA*";

bool isPictureMarker(const std::string& line) { return core::upper(trim(line)) == kMarker; }

// The second build's marker: a first line beginning with it names the picture.
bool beginsWithMarker(const std::string& line) { return core::upper(trim(line)).rfind(kMarker, 0) == 0; }

}  // namespace

bool Letterhead::any() const {
  for (const std::string& l : lines)
    if (!trim(l).empty()) return true;
  return false;
}

bool Letterhead::picture() const {
  return core::secondBuildForm("FAK_ZAG") ? beginsWithMarker(lines[0]) : isPictureMarker(lines[0]);
}

std::string Letterhead::pictureLine() const {
  if (!core::secondBuildForm("FAK_ZAG")) return lines[0];
  // Characters 8 to 27 of the marker line: the picture's name, for the bridge.
  const std::string marked = core::upper(trim(lines[0]));
  const std::string name = trim(marked.size() > kMarker.size() ? marked.substr(kMarker.size(), 20) : "");
  return "\x1b\"" + name + "\"";
}

std::string Letterhead::codeKey(int n, int side) const {
  return std::string(1, key) + std::to_string(n) + std::to_string(side);
}

Letterhead readLetterhead(const PrintKind& kind) {
  Letterhead h;
  h.key = kind.letterheadKey;
  for (int n = 1; n <= 8; ++n) {
    h.lines[std::size_t(n - 1)] = varText(std::string(kind.letterhead) + std::to_string(n));
    core::setVarText("ZAG" + std::to_string(n), h.lines[std::size_t(n - 1)]);
  }
  core::setVar("M_IMA_ZAG", platform::Value::logical(h.any()));
  return h;
}

int pictureShift() {
  if (core::secondBuildForm("FAK_ISP1")) return 0;  // the second build never shifts the blocks
  return isPictureMarker(varText("FAKZAG1")) ? kPictureShift : 0;
}

}  // namespace zolt::documents
