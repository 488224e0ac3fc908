// words.h - amounts in Croatian words for documents ("*stodvadesettri kn
// četrdesetpet lp"): kuna and lipa, number words written together.
//
// The texts are code page 852. Whole-kuna parts of up to twelve digits are
// spelled (milijarda, milijun, tisuća groups); more digits give ten asterisks.
#pragma once

#include <string>
#include <string_view>

namespace zolt::core {

// The amount to pay in words: "" for 0; "*" for a negative amount;
// "**********" when the whole part has more than 12 digits; otherwise "*",
// the kuna words and " kn " when there are whole kuna, then the lipa words
// and " lp" when there are lipa. The amount is first rounded to lipa.
std::string SLOV_FUN(double amount);

// The words of a whole number given as digits (no blanks, up to 12 digits,
// a longer text spells its last 12); "" for zeros or a text with other characters.
std::string BROJ_SLOVA(std::string_view digits);

}  // namespace zolt::core
