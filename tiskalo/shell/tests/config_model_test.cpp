// config_model_test.cpp - the configuration dialog's mappings without windows.
#include "tiskalo/shell/ui/config_model.h"

#include <gtest/gtest.h>

#include "tiskalo/engine/tests/fake_fonts.h"

namespace tiskalo::shell::ui {
namespace {

// Each choice from kOutPrinter through kOutRaw is applied and must read back as itself; the loop
// relies on those constants being consecutive integers. At most one of the PDF, RTF and RAW flags
// may stay set afterwards.
TEST(TiskaloConfigModel, EveryOutputChoiceMapsBackToItself) {
  for (int choice = kOutPrinter; choice <= kOutRaw; ++choice) {
    CPrinting p;
    // Stale flags and mail mode are set first, so ApplyOutputChoice has to clear whatever does not
    // belong to the new choice.
    p.m_bRaw = p.m_bPdf = p.m_bRtf = p.m_bToFile = 1;  // left over from before
    p.m_nMailMode = 3;
    OutputFields f{"ana@firma.hr;ivo@firma.hr", "Račun 17", true, false, "Epson", "Kyocera"};
    ApplyOutputChoice(p, choice, f);
    EXPECT_EQ(OutputChoiceOf(p), choice) << choice;
    EXPECT_LE(p.m_bPdf + p.m_bRtf + p.m_bRaw, 1) << choice;
  }
}

TEST(TiskaloConfigModel, OutputFieldsAsTheSwitchesHoldThem) {
  CPrinting p;
  ApplyOutputChoice(p, kOutMailPdf, {"ana@firma.hr", "Ponuda", true, true, "", ""});
  EXPECT_EQ(p.m_bPdf, 1);
  EXPECT_EQ(p.m_nMailMode, 4);
  // Address and subject share one field, joined by a backslash; SplitEmail must give back the two
  // parts.
  EXPECT_EQ(p.m_szEmail, "ana@firma.hr\\Ponuda");
  EXPECT_EQ(SplitEmail(p.m_szEmail), std::make_pair(std::string("ana@firma.hr"), std::string("Ponuda")));
  // With the same choice, the two boolean fields alone move the mail mode: true,true on PDF gives
  // 4, false,true on EMF gives 3, false,false gives 1.
  ApplyOutputChoice(p, kOutMailEmf, {"a", "", false, true, "", ""});
  EXPECT_EQ(p.m_nMailMode, 3);
  ApplyOutputChoice(p, kOutMailEmf, {"a", "", false, false, "", ""});
  EXPECT_EQ(p.m_nMailMode, 1);

  // RAW on the default printer stores no printer name; another one is kept.
  p.m_szPrinter = "Epson";
  // Here the two printer fields are equal, so the stored name is cleared; at the next call they
  // differ and "Epson" is stored.
  ApplyOutputChoice(p, kOutRaw, {"", "", false, false, "Kyocera", "Kyocera"});
  EXPECT_EQ(p.m_bRaw, 1);
  EXPECT_EQ(p.m_szPrinter, "");
  ApplyOutputChoice(p, kOutPrinter, {"", "", false, false, "Epson", "Kyocera"});
  EXPECT_EQ(p.m_szPrinter, "Epson");
  // Choices without a printer leave the stored one alone.
  ApplyOutputChoice(p, kOutPdf, {"", "", false, false, "Kyocera", "Kyocera"});
  EXPECT_EQ(p.m_szPrinter, "Epson");
}

// All 16 code-page items must round-trip through CodePageToCharset and CodePageItemOf, starting
// each time from national set 0.
TEST(TiskaloConfigModel, CodePagesAndNationalSets) {
  const auto& items = CodePageItems();
  ASSERT_EQ(items.size(), 16u);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    CPrinting p;
    p.m_nNationalSet = 0;
    p.m_nCharset = CodePageToCharset(i, p);
    EXPECT_EQ(CodePageItemOf(p), i) << items[i].text;
  }
  CPrinting p;
  p.m_nCharset = 77;  // not in the list
  // A charset that no item holds falls back to item 0.
  EXPECT_EQ(CodePageItemOf(p), 0);
  EXPECT_EQ(CodePageToCharset(15, p), 238);
  EXPECT_EQ(p.m_nNationalSet, 99);  // at once, before any Save
}

// NumberOrZero gives the number only when the whole text, blanks trimmed, is a non-negative
// integer not above the limit: "300" against 250, "12x" and an overflowing number all give 0.
TEST(TiskaloConfigModel, NumberRules) {
  struct Row {
    const char* text;
    int limit;
    int value;
  } rows[] = {{"80", 250, 80}, {" 250 ", 250, 250}, {"300", 250, 0}, {"200", 130, 0},
              {"abc", 130, 0}, {"", 255, 0},       {"-4", 255, 0},  {"12x", 250, 0},
              {"99999999999999999999", 255, 0}};
  for (const auto& r : rows) EXPECT_EQ(NumberOrZero(r.text, r.limit), r.value) << r.text;
  struct Copies {
    const char* text;
    int copies;
  } copies[] = {{"3", 3}, {"0", 1}, {"", 1}, {"dva", 1}, {"40", 40}, {"41", 40}, {"-2", 1}};
  for (const auto& c : copies) EXPECT_EQ(CopiesFrom(c.text), c.copies) << c.text;
}

// A face the provider does not know ("Courier New") is white; a known face is coloured by pitch,
// and a fixed face lacking the asked set gets its own background with red text.
TEST(TiskaloConfigModel, FontColoursByPitchAndCoverage) {
  test::FakeFontProvider fonts;
  fonts.add("Liberation Mono", {{238}, true});
  fonts.add("DejaVu Sans", {{238}, false});
  fonts.add("Thai Mono", {{222}, true});
  struct Row {
    const char* face;
    std::uint32_t background, text;
  } rows[] = {{"Courier New", kFaceWhite, 0},
              {"Liberation Mono", kFaceFixed, 0},
              {"DejaVu Sans", kFaceProportional, 0},
              {"Thai Mono", kFaceMissingSet, 0xFF0000}};
  for (const auto& r : rows) {
    FaceColours c = FaceColoursOf(fonts, r.face, 238);
    EXPECT_EQ(c.background, r.background) << r.face;
    EXPECT_EQ(c.text, r.text) << r.face;
  }
  // The same face is plain fixed once the asked set is one it covers.
  EXPECT_EQ(FaceColoursOf(fonts, "Thai Mono", 222).background, kFaceFixed);
}

}  // namespace
}  // namespace tiskalo::shell::ui
