// words_test.cpp - amounts in words against the exact Croatian texts.
#include <gtest/gtest.h>

#include "zolt/core/output/words.h"
#include "zolt/core/platform/text/codepage.h"

namespace zolt::core {
namespace {

// Converts SLOV_FUN's code-page-852 result to UTF-8, so the expected texts below can hold č and ć
// as written.
std::string words(double amount) { return platform::cp::cp852ToUtf8(SLOV_FUN(amount)); }

// Zero gives an empty text, any negative amount a lone "*", and 1e12 (one past twelve integer
// digits) ten asterisks. The 0.999 row shows that rounding to hundredths happens before the split
// into kn and lp.
TEST(AmountInWords, TableOfAmounts) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "*jedna kn "},
      {2, "*dvije kn "},
      {10, "*deset kn "},
      {11, "*jedanaest kn "},
      {21, "*dvadesetjedna kn "},
      {100, "*sto kn "},
      {101, "*stojedna kn "},
      {110, "*stodeset kn "},
      {123.45, "*stodvadesettri kn četrdesetpet lp"},
      {1000, "*jednatisuća kn "},
      {1010, "*jednatisućadeset kn "},
      {2000, "*dvijetisuće kn "},
      {12000, "*dvanaesttisuća kn "},
      {22000, "*dvadesetdvijetisuće kn "},
      {15000, "*petnaesttisuća kn "},
      {1000000, "*jednamilijun kn "},
      {5000000, "*petmilijuna kn "},
      {11000000, "*jedanaestmilijuna kn "},
      {2001001.01, "*dvijemilijunajednatisućajedna kn jedna lp"},
      {0.50, "*pedeset lp"},
      {0.01, "*jedna lp"},
      {0.999, "*jedna kn "},  // rounded to lipa first, never "sto lp"
      {1000000000, "*jednamilijarda kn "},
      {3000000000, "*trimilijarde kn "},
      {12000000000, "*dvanaestmilijardi kn "},
      {999999999999.99,
       "*devetstodevedesetdevetmilijardidevetstodevedesetdevetmilijunadevetstodevedesetdevettisuća"
       "devetstodevedesetdevet kn devedesetdevet lp"},
      {1e12, "**********"},
      {-5, "*"},
      {-0.5, "*"},
  };
  // The amount is streamed with each failure so the failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(words(c.amount), c.text) << c.amount;
}

// BROJ_SLOVA spells a digit string. All zeros give an empty text and leading zeros are skipped.
// Any non-digit gives an empty text, and only the last twelve digits count.
TEST(AmountInWords, NumberWordsFromDigits) {
  EXPECT_EQ(BROJ_SLOVA("000"), "");
  EXPECT_EQ(platform::cp::cp852ToUtf8(BROJ_SLOVA("0042")), "četrdesetdvije");
  EXPECT_EQ(BROJ_SLOVA("12a"), "") << "only digits are spelled";
  EXPECT_EQ(BROJ_SLOVA("1000000000001"), BROJ_SLOVA("1")) << "the last twelve digits";
}

}  // namespace
}  // namespace zolt::core
