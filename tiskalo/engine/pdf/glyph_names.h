// glyph_names.h - PostScript glyph names for the encoding's /Differences.
#pragma once

#include <string>

namespace tiskalo::pdf {

// The glyph name of a Unicode value ("Scaron", "SF100000"); values outside
// the built-in list get the "uniXXXX" form.
std::string GlyphNameOf(char32_t unicode);

}  // namespace tiskalo::pdf
