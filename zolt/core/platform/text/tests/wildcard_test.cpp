// wildcard_test.cpp - masks and file patterns.
#include <gtest/gtest.h>

#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/text/wildcard.h"

namespace zolt::platform::text {
namespace {

// `file` selects filePatternMatch, which adds the "*.*", "name.*" and "name." rules on top of
// wildcardMatch.
struct Case {
  const char* name;
  const char* mask;
  bool file;  // file pattern rules
  bool match;
};

TEST(Wildcard, MasksAndFilePatterns) {
  const Case cases[] = {
      {"ZAGFAK1", "ZAG*", false, true},       {"zagfak1", "ZAG*", false, true},
      {"ZAGFAK1", "ZAG???1", false, true},    {"ZAGFAK1", "ZAG??1", false, false},
      {"ABCABD", "*AB?", false, true},        {"ABCABD", "*ABC", false, false},
      {"", "*", false, true},                 {"", "?", false, false},
      {"A*B", "A*B", false, true},            {"1234.dok", "*.DOK", true, true},
      {"1234.dok", "*.*", true, true},        {"1234", "1234.*", true, true},
      {"1234", "1234.", true, true},          {"1234.dok", "1234.", true, false},
      {"1234.dok", "12?4.d*", true, true},    {"racun", "*.pdf", true, false},
  };
  for (const Case& c : cases) {
    const bool got = c.file ? filePatternMatch(c.name, c.mask) : wildcardMatch(c.name, c.mask);
    EXPECT_EQ(got, c.match) << c.name << " ~ " << c.mask;
  }
}

TEST(Wildcard, FoldingFollowsTheEncoding) {
  const std::string lower = cp::utf8ToCp852("šifra.dbf");
  const std::string upper = cp::utf8ToCp852("ŠIFRA.*");
  // E7 (š) folds to E6 (Š) only under the page-wide fold; the ASCII fold leaves both bytes as they
  // are.
  EXPECT_TRUE(filePatternMatch(lower, upper, CaseFold::Cp852));
  EXPECT_FALSE(filePatternMatch(lower, upper, CaseFold::Ascii));
  // UTF-8 bytes are never folded as code-page letters.
  EXPECT_FALSE(wildcardMatch("\xC5\xA1", "\xC5\xA0", CaseFold::Ascii));
}

}  // namespace
}  // namespace zolt::platform::text
