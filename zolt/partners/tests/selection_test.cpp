// selection_test.cpp - the selection engine, the selection menu, the notes
// line and the copy of partners from another file.
#include <gtest/gtest.h>

#include <algorithm>

#include "zolt/partners/menu.h"
#include "zolt/partners/selection.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::partners::testing {
namespace {

using SelectionTest = PartnerTest;

// Walks every record from the top and gathers the trimmed codes whose flag is set, sorted as text,
// so "13" comes before "6" in the expected lists.
std::vector<std::string> flagged(tb::WorkArea& a, const char* flag) {
  std::vector<std::string> out;
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1))
    if (a.get(flag).flag()) out.push_back(core::trim(a.get("SIFRA1").text()));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(SelectionTest, ConditionsSelectAsTheXbaseComparisonDoes) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    FlagAction start;
    SelMode mode;
    const char* field;
    SelOp op;
    Value value;
    V selected;
  };
  const Case cases[] = {
      {"name begins with a double quote", FlagAction::Clear, SelMode::Add, "PODUZECE", SelOp::Equal,
       Value::character("\"Dalmacija"), {"9"}},
      {"name holding a double quote", FlagAction::Clear, SelMode::Add, "PODUZECE", SelOp::Equal,
       Value::character("Obrt \"Kod"), {"8"}},
      {"name holding an apostrophe", FlagAction::Clear, SelMode::Add, "PODUZECE", SelOp::Equal,
       Value::character("Caffe bar O'H"), {"10"}},
      {"place prefix", FlagAction::Clear, SelMode::Add, "MJESTO", SelOp::Equal, Value::character("Zag"),
       {"13", "15", "202", "26", "6"}},
      {"restrict keeps the place prefix", FlagAction::SetAll, SelMode::Restrict, "MJESTO", SelOp::Equal,
       Value::character("Zag"), {"13", "15", "202", "26", "6"}},
      {"restrict with not equal drops it", FlagAction::SetAll, SelMode::Restrict, "DRZAVA", SelOp::NotEqual,
       Value::character("HR"), {"206", "30", "31", "32", "33", "40", "41", "42"}},
      {"discount above 5", FlagAction::Clear, SelMode::Add, "RABAT", SelOp::Greater, Value::number(5),
       {"11", "9"}},
      {"restrict: discount at most 5 is dropped", FlagAction::SetAll, SelMode::Restrict, "RABAT",
       SelOp::GreaterEqual, Value::number(6), {"11", "9"}},
      {"payment days below 10", FlagAction::Clear, SelMode::Add, "NETTO", SelOp::Less, Value::number(10),
       {"10", "17", "23", "26", "8"}},
      {"empty text selects all", FlagAction::Clear, SelMode::Add, "SELA", SelOp::Equal, Value::character(""),
       {}},
  };
  tb::WorkArea& a = partners();
  const long total = long(a.recordCount());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)setFlags(a, "SELECT2", c.start);
    const SelResult r = applyCondition(a, "SELECT2", {c.field, c.op, c.value}, c.mode);
    EXPECT_FALSE(r.interrupted);
    // An empty expected list means every record must be flagged, counted against the record count.
    if (c.selected.empty())
      EXPECT_EQ(countFlagged(a, "SELECT2"), total);
    else
      EXPECT_EQ(flagged(a, "SELECT2"), c.selected);
  }
}

TEST_F(SelectionTest, TheFirstFlagHasItsOwnPair) {
  tb::WorkArea& a = partners();
  (void)setFlags(a, "SELECT1", FlagAction::Clear);
  (void)setFlags(a, "SELECT2", FlagAction::SetAll);
  // The result counts the records the condition changed: three partners with SELB "HORECA".
  ASSERT_TRUE(applyCondition(a, "SELECT1", {"SELB", SelOp::Equal, Value::character("HORECA")}, SelMode::Add).changed ==
              3);
  EXPECT_EQ(flagged(a, "SELECT1"), (std::vector<std::string>{"14", "15", "23"}));
  // SELECT2 was set on every record and stays that way, so a condition on SELECT1 leaves it alone.
  EXPECT_EQ(countFlagged(a, "SELECT2"), long(a.recordCount()));
}

TEST_F(SelectionTest, MenuAddsByAQuotedValueCountsAndInverts) {
  (void)partners();
  // "Nova selekcija", then "Dopunjavanje" on "Poduzeće" "=" a quoted text,
  // "Zbroj sel. adresa", Esc.
  kit().keys("Home Enter");
  kit().keys("Down Down Enter");             // Dopunjavanje
  kit().keys("Down Down Enter");             // Poduzeće
  kit().keys("Enter");                       // jednako (=)
  kit().type("Obrt \"Kod").keys("Enter");
  kit().keys("End Enter");
  // The quoted name matches exactly one partner.
  kit().expectRowContains(24, "Selektirano je 1 adresa.").keys("Enter");
  kit().keys("Up Enter");                    // Invertiranje sel.
  kit().keys("Down Enter");
  // After inverting, the one selected partner is cleared and the rest are flagged.
  kit().expectRowContains(24, "Selektirano je 37 adresa.").keys("Enter");
  kit().keys("Esc");
  ADR_SEL();
  expectScriptClean();
}

TEST_F(SelectionTest, EscInTheFieldMenuLeavesTheSelection) {
  (void)partners();
  // Enter opens the field menu and Esc leaves it with the selection unchanged.
  kit().keys("Enter Esc");
  ADR_SEL();
  expectScriptClean();
}

TEST_F(SelectionTest, NotesLineGoesToTheSelectedPartnersOnly) {
  tb::WorkArea& a = partners();
  (void)setFlags(a, "SELECT2", FlagAction::Clear);
  (void)applyCondition(a, "SELECT2", {"SIFRA1", SelOp::Equal, Value::character("5       ")}, SelMode::Add);
  (void)applyCondition(a, "SELECT2", {"SIFRA1", SelOp::Equal, Value::character("6       ")}, SelMode::Add);
  kit().type("Novi cjenik od 1.4.").keys("Enter");
  ADR_DOD();
  expectScriptClean();
  ASSERT_NE(findRecord(a, "5"), 0u);
  // Partner 5 already had notes; the new line goes after them and ends in CR LF like the others.
  EXPECT_EQ(a.get("TEKST").text(), cp("Dostava samo radnim danom do 10 sati.\r\nRačune slati e-poštom.\r\n") +
                                       "Novi cjenik od 1.4.\r\n");
  ASSERT_NE(findRecord(a, "6"), 0u);
  // Partner 6 had no notes, so the line becomes its only text.
  EXPECT_EQ(a.get("TEKST").text(), "Novi cjenik od 1.4.\r\n");
  ASSERT_NE(findRecord(a, "7"), 0u);
  // Partner 7 was not selected, so its notes stay empty.
  EXPECT_EQ(a.get("TEKST").text(), "");
}

TEST_F(SelectionTest, CopyFromAnOverlappingFileLeavesNoCodeTwice) {
  struct Case {
    bool selectedOnly;
    long copied, skipped;
  };
  // DOBAVLJAČI: 10 suppliers, codes 5, 7 and 120 in KUPCI as other partners and 200,
  // 202 and 206 as the same ones; 4 selected (7, 120, 200, 202), and 203 here.
  {
    tb::WorkAreas s;
    // The supplier file is opened exclusively to flag code 203, which makes five selected
    // suppliers: 7, 120, 200, 202 and 203.
    ASSERT_TRUE(s.use((dbf() / "adr_2.dbf").string(), {.share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof() && core::trim(a.get("SIFRA1").text()) != "203"; (void)a.skip(1)) {
    }
    ASSERT_FALSE(a.eof());
    ASSERT_TRUE(a.replace("SELECT2", Value::logical(true)).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // Selected only: of the five, 203 is copied and 4 already exist in KUPCI. All: of the 10
  // suppliers, 6 codes exist already and 203 was added in the first round, so 7 are skipped and 3
  // copied.
  for (const Case& c : {Case{true, 1, 4}, Case{false, 3, 7}}) {
    SCOPED_TRACE(c.selectedOnly);
    (void)tb::workAreas().closeAll();
    ASSERT_TRUE(openPartnerFile(2));
    ASSERT_TRUE(openActivePartners());
    const CopyResult r = copyPartners(2, c.selectedOnly);
    EXPECT_EQ(r.copied, c.copied);
    EXPECT_EQ(r.skipped, c.skipped);
    EXPECT_FALSE(r.interrupted);
    (void)tb::workAreas().closeAll();
    auto codes = codesOf(1);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << "a code twice";
    // After copying all, every supplier code is in KUPCI; in the selected-only round some are not,
    // and that is allowed.
    for (const auto& code : codesOf(2)) EXPECT_TRUE(std::binary_search(codes.begin(), codes.end(), code) || c.selectedOnly) << code;
  }
  // The copied card keeps the supplier's data; the customer of code 7 is untouched.
  ASSERT_TRUE(openActivePartners());
  tb::WorkArea& a = tb::workAreas().current();
  ASSERT_NE(findRecord(a, "203"), 0u);
  EXPECT_EQ(core::trim(a.get("PODUZECE").text()), "Tekstil Dalmacija d.o.o.");
  ASSERT_NE(findRecord(a, "7"), 0u);
  // Code 7 was skipped, so the customer's card keeps its own name.
  EXPECT_EQ(core::trim(a.get("PODUZECE").text()), "Pekara Klas d.o.o.");
}

}  // namespace
}  // namespace zolt::partners::testing

namespace zolt::partners::testing {
namespace {

TEST_F(SelectionTest, PartnerMenuChecksRightsAndNamesWhatIsNotBuilt) {
  core::setVarText("PRIORITY", "3");
  // A table of the module left open is closed when the menu ends.
  ASSERT_TRUE(openActivePartners());
  kit().keys("Enter");  // Kartoteka: not built here
  // A function that is not built names its routine on row 12.
  kit().expectRowContains(12, "(ADR_UP)").keys("Enter");
  kit().keys("Down Down Down Down Enter");  // Promjena adres.dat.: level 2 and up
  kit().expectRowContains(11, "NEMATE OVLAST ZA OVU FUNKCIJU !").keys("Enter");
  kit().keys("End Enter");  // Usklada prometa
  kit().expectRowContains(12, "(ADR_USKLAD)").keys("Enter");
  kit().keys("Esc");
  ADR_GL();
  expectScriptClean();
  // The menu ends without changing which partner file is active.
  EXPECT_EQ(core::varText("ADR_AKT"), "adr_1") << "the active file was not changed";
  EXPECT_EQ(tb::workAreas().find("adr_1"), nullptr);
}

}  // namespace
}  // namespace zolt::partners::testing
