// page_size_test.cpp - paper codes, the paper list and paper dimensions.
#include <gtest/gtest.h>

#include "tiskalo/engine/page_size.h"

using tiskalo::CPageSize;

namespace {

// List records what FillPaperCombo does to a paper list: the names in order, the code set on each
// entry (-1 until SetItemData runs for it) and the last selection, so the tests can compare each
// of them with a plain vector.
struct List : tiskalo::PaperList {
  std::vector<std::string> names;
  std::vector<short> data;
  int selected = -1;
  // The comma operator runs all three resets in one statement, so each fill starts from an empty
  // list; the third FillPaperCombo call below relies on this when it expects the names to end up
  // empty.
  void ResetContent() override { names.clear(), data.clear(), selected = -1; }
  int AddString(const std::string& name) override {
    names.push_back(name);
    data.push_back(-1);
    // Returns the new entry's index, which is the value a caller passes on to SetItemData.
    return static_cast<int>(names.size()) - 1;
  }
  void SetItemData(int i, short code) override { data[static_cast<std::size_t>(i)] = code; }
  void SetCurSel(int i) override { selected = i; }
};

// A printer with three papers, or one whose driver answers are broken.
struct Driver : tiskalo::PaperDriver {
  // With reachable false every query answers empty and DefaultPaperCode answers nullopt; with
  // mismatched, PaperCodes gives two codes for three names.
  bool reachable = true;
  bool mismatched = false;
  std::optional<short> defaultPaper = 9;
  // Holds the printer name of the last PaperNames or PaperCodes call, so a test can see whether an
  // empty name became DefaultPrinter's "Office" and whether the printer was asked at all.
  std::string asked;
  std::string DefaultPrinter() override { return "Office"; }
  std::vector<std::string> PaperNames(const std::string& p) override {
    asked = p;
    if (!reachable) return {};
    return {"Letter", "A4", "Envelope DL"};
  }
  std::vector<short> PaperCodes(const std::string& p) override {
    asked = p;
    if (!reachable) return {};
    if (mismatched) return {1, 9};
    return {1, 9, 27};
  }
  std::vector<std::pair<int, int>> PaperSizes(const std::string&) override {
    if (!reachable) return {};
    return {{2159, 2794}, {2100, 2970}, {1100, 2200}};
  }
  std::optional<short> DefaultPaperCode(const std::string&) override {
    return reachable ? defaultPaper : std::nullopt;
  }
};

}  // namespace

// The sizes match the papers in tenths of a millimetre (A4 is 210 x 297 mm, so 2100 x 2970).
TEST(PaperSizes, StandardCodesNamesAndSizes) {
  struct Case { short code; const char* name; int w, h; };
  const Case cases[] = {{1, "Letter", 2159, 2794}, {5, "Legal", 2159, 3556},
                        {8, "A3", 2970, 4200},     {9, "A4", 2100, 2970},
                        {11, "A5", 1480, 2100},    {13, "B5 (JIS)", 1820, 2570},
                        {20, "Envelope #10", 1048, 2413}, {27, "Envelope DL", 1100, 2200},
                        {28, "Envelope C5", 1620, 2290},  {39, "US Std Fanfold", 3778, 2794},
                        {41, "German Legal Fanfold", 2159, 3302}};
  for (const auto& c : cases) {
    const tiskalo::PaperInfo* p = tiskalo::FindStandardPaper(c.code);
    ASSERT_NE(p, nullptr) << c.code;
    EXPECT_STREQ(p->name, c.name);
    EXPECT_EQ(p->width, c.w) << c.code;
    EXPECT_EQ(p->height, c.h) << c.code;
  }
  // Code 0 and an unknown code both give nullptr, and the table holds 41 entries, more than the
  // eleven checked.
  EXPECT_EQ(tiskalo::FindStandardPaper(0), nullptr);
  EXPECT_EQ(tiskalo::FindStandardPaper(9999), nullptr);
  EXPECT_EQ(tiskalo::StandardPapers().size(), 41u);
}

TEST(PaperSizes, StandardDriverDefaultsToA4) {
  tiskalo::StandardPaperDriver driver;
  // StandardPaperDriver reports code 9 (A4) as the default, so paper 0 gives A4's size; an
  // explicit 11 gives A5 for any printer name.
  EXPECT_EQ(CPageSize::GetDefaultPaper(driver, ""), 9);
  CPageSize page;
  EXPECT_EQ(page.GetPaperDimensions(driver, "", 0), std::make_pair(2100, 2970));
  EXPECT_EQ(page.GetPaperDimensions(driver, "any", 11), std::make_pair(1480, 2100));
}

TEST(PaperSizes, Dimensions) {
  Driver driver;
  CPageSize page;
  page.m_nCustomWidth = 2100;
  page.m_nCustomHeight = 2970;
  // Code 9999 takes m_nCustomWidth and m_nCustomHeight without a query, so asked stays empty even
  // though the driver is unreachable.
  driver.reachable = false;  // 9999 never asks the printer
  EXPECT_EQ(page.GetPaperDimensions(driver, "", 9999), std::make_pair(2100, 2970));
  EXPECT_TRUE(driver.asked.empty());
  driver.reachable = true;
  // Code 0 goes through DefaultPaperCode (9), and the empty printer name is replaced by
  // DefaultPrinter's "Office".
  EXPECT_EQ(page.GetPaperDimensions(driver, "", 0), std::make_pair(2100, 2970));  // default A4
  EXPECT_EQ(driver.asked, "Office");
  // 27 is the third code the driver lists, so its size is the third pair, 1100 x 2200; the name
  // "Lab" is passed on as given.
  EXPECT_EQ(page.GetPaperDimensions(driver, "Lab", 27), std::make_pair(1100, 2200));
  EXPECT_EQ(driver.asked, "Lab");
  CPageSize none;
  // Code 8 is not among 1, 9 and 27, and the result equals `none`'s unset custom size, 0 x 0.
  EXPECT_EQ(none.GetPaperDimensions(driver, "", 8), std::make_pair(0, 0));  // not offered
  driver.mismatched = true;
  // With two codes for three names even the listed code 1 gives 0 x 0.
  EXPECT_EQ(none.GetPaperDimensions(driver, "", 1), std::make_pair(0, 0));
  driver.mismatched = false;
  driver.reachable = false;
  // When the driver answers nothing, code 1 gives the page's custom size 2100 x 2970, and
  // GetDefaultPaper returns 0.
  EXPECT_EQ(page.GetPaperDimensions(driver, "", 1), std::make_pair(2100, 2970));
  EXPECT_EQ(CPageSize::GetDefaultPaper(driver, ""), 0);
}

TEST(PaperSizes, PaperListMarksTheDefaultWithZero) {
  Driver driver;
  List list;
  std::vector<int> posted;
  auto post = [&](int msg) { posted.push_back(msg); };
  // The driver's default code 9 is stored as 0 on its entry (A4), so asking for paper 0 selects
  // index 1; a successful fill posts message 1224 once.
  CPageSize::FillPaperCombo(post, list, driver, "", 0);
  EXPECT_EQ(list.names, (std::vector<std::string>{"Letter", "A4", "Envelope DL"}));
  EXPECT_EQ(list.data, (std::vector<short>{1, 0, 27}));
  EXPECT_EQ(list.selected, 1);  // code 0 selects the default paper
  EXPECT_EQ(posted, std::vector<int>{1224});
  // Refilling with code 27 selects Envelope DL at index 2 and posts a second message.
  CPageSize::FillPaperCombo(post, list, driver, "", 27);
  EXPECT_EQ(list.selected, 2);
  driver.mismatched = true;
  // Names and codes of different counts leave the list cleared and post nothing, so two messages
  // remain.
  CPageSize::FillPaperCombo(post, list, driver, "", 1);
  EXPECT_TRUE(list.names.empty());
  EXPECT_EQ(posted.size(), 2u);
}
