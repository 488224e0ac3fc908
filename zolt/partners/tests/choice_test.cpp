// choice_test.cpp - the partner search, the choice bar with the copy of the
// terms, and the letterhead codes.
#include <gtest/gtest.h>

#include "zolt/partners/card.h"
#include "zolt/partners/choice.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::partners::testing {
namespace {

using ChoiceTest = PartnerTest;

std::string codeAt(tb::WorkArea& p, std::uint32_t recno) {
  if (recno == 0) return "";
  (void)p.goTo(recno);
  return core::trim(p.get("SIFRA1").text());
}

TEST_F(ChoiceTest, SearchFindsCodeBeforeNumberBeforeNameElseLists) {
  struct Case {
    const char* text;
    const char* found;                  // code found directly, "" when none
    std::vector<std::string> contains;  // else the "contains" list, in name order
  };
  const Case cases[] = {
      {"12", "12", {}},
      {"120", "120", {}},
      {"1", "1", {}},
      {"98765432106", "1", {}},   // the registration number of partner 1
      {"Plodine", "11", {}},      // the beginning of a name
      {"Pekara Klas", "6", {}},   // two of that name: the first in name order
      {"Kalelarga", "", {"10"}},  // only in the street
      {"klas", "", {"6", "7"}},   // inside names, in either case
      {"\"Kod Ive\"", "", {"8"}},
      {"O'Hara", "", {"10"}},
      {"nema takvog", "", {}},
  };
  tb::WorkArea& p = partners();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = cp(c.text);
    EXPECT_EQ(codeAt(p, findPartner(p, text)), c.found);
    EXPECT_EQ(p.order(), 1);
    if (*c.found == 0) {
      EXPECT_EQ(containsMatches(p, text), c.contains);
    }
  }
}

TEST_F(ChoiceTest, TheSecondOfTwoSameNamedPartnersIsChosenFromTheList) {
  tb::WorkArea& p = partners();
  core::setVarText("SIFR_NAZIV", "");
  // "Klas" is no code, number or name beginning: the list of both bakeries.
  kit().type("Klas").keys("Enter");
  kit().expectRowContains(8, "Pekara Klas").keys("Down Enter");
  // The prompt now holds the code of the second one.
  kit().expectRowContains(23, "Šifra ili naziv partnera: 7").keys("Enter");
  ASSERT_TRUE(DOK_TR_P());
  EXPECT_EQ(core::trim(p.get("SIFRA1").text()), "7");
  EXPECT_EQ(utf8(core::trim(core::varText("M_MJESTO"))), "Osijek");
  EXPECT_EQ(p.order(), 1);
  // The card shows it.
  EXPECT_NE(utf8(kit().dump()).find("Osijek"), std::string::npos);
  expectScriptClean();
}

TEST_F(ChoiceTest, EscInTheListPutsTheTableBackAndTheSearchGoesOn) {
  tb::WorkArea& p = partners();
  ASSERT_NE(findRecord(p, "20"), 0u);
  core::setVarText("SIFR_NAZIV", "");
  kit().type("Kalelarga").keys("Enter Esc");
  kit().keys("Esc");  // the prompt again: Esc leaves the search
  EXPECT_FALSE(DOK_TR_P());
  EXPECT_EQ(core::trim(p.get("SIFRA1").text()), "20");
  EXPECT_EQ(tb::workAreas().find("f2_ADR"), nullptr) << "the work table is closed after each search";
  expectScriptClean();
}

TEST_F(ChoiceTest, AMissingSearchTableIsMadeAgain) {
  fs::remove(dbf2() / "f2_ADR.dbf");
  fs::remove(dbf2() / "F2_ADR.ntx");
  tb::WorkArea& p = partners();
  core::setVarText("SIFR_NAZIV", "");
  kit().type("Kalelarga").keys("Enter Enter Enter");
  ASSERT_TRUE(DOK_TR_P());
  EXPECT_EQ(core::trim(p.get("SIFRA1").text()), "10");
  EXPECT_TRUE(fs::exists(dbf2() / "f2_ADR.dbf"));
  expectScriptClean();
}

TEST_F(ChoiceTest, ChoiceCopiesTheTermsAndKeepsTheCallersDiscountFlag) {
  struct Case {
    const char* code;
    bool flagBefore;
    double discount, docDiscount, cashDiscount;
    int cashDays, paymentDays;
    bool flagAfter;
  };
  const Case cases[] = {
      {"3", false, 5.00, 1.50, 2.00, 8, 45, true},
      {"20", true, 0, 0, 0, 0, 15, true},   // no discount: the caller's flag stays
      {"20", false, 0, 0, 0, 0, 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    core::setVar("MRABPOR", Value::logical(c.flagBefore));
    kit().keys("Enter");       // the prompt holds the code
    kit().keys("Enter");       // "Da"
    PartnerChoice r = choosePartner(c.code);
    ASSERT_TRUE(r.chosen);
    EXPECT_EQ(r.code, c.code);
    EXPECT_DOUBLE_EQ(r.discount, c.discount);
    EXPECT_DOUBLE_EQ(r.documentDiscount, c.docDiscount);
    EXPECT_DOUBLE_EQ(r.cashDiscount, c.cashDiscount);
    EXPECT_EQ(r.cashDiscountDays, c.cashDays);
    EXPECT_EQ(r.paymentDays, c.paymentDays);
    EXPECT_EQ(core::varFlag("MRABPOR"), c.flagAfter);
    EXPECT_TRUE(core::varFlag("NAST"));
    EXPECT_FALSE(core::varFlag("PRIH_PAR"));
    EXPECT_DOUBLE_EQ(core::var("UK_RAB").num(), c.docDiscount);
    expectScriptClean();
  }
}

TEST_F(ChoiceTest, ChoiceBarWalksAndAbandons) {
  tb::WorkArea& p = partners();
  // "-" on the first partner: a tone, the first again; "+" then "Prekid".
  kit().keys("Enter");                      // prompt: code 1
  kit().keys("Right Right Enter");          // "-"
  kit().keys("Right Right Right Enter");    // "+" (the bar starts at "Da")
  kit().keys("End Enter");                  // "Prekid"
  const std::size_t tones = kit().tones().tones().size();
  PartnerChoice r = choosePartner("1");
  EXPECT_FALSE(r.chosen);
  EXPECT_FALSE(core::varFlag("NAST"));
  EXPECT_EQ(core::trim(p.get("SIFRA1").text()), "10");  // codes are in text order
  EXPECT_GT(kit().tones().tones().size(), tones);
  expectScriptClean();
}

TEST_F(ChoiceTest, LetterheadCodesPrintTheirBytesOrNothing) {
  fixtureTable("ZAGX", {{"ZID", 'C', 3, 0}, {"ZNAK", 'C', 60, 0}},
               {{{"ZID", "F11"}, {"ZNAK", "'<'+CHR(66)+'>'"}}, {{"ZID", "F12"}, {"ZNAK", "CHR(27"}},
                {{"ZID", "F21"}, {"ZNAK", "123"}}},
               {{"zagx", "ZID"}});
  core::setVar("REDP", Value::number(5));
  core::setVar("L_MARGINA", Value::number(3));
  struct Case {
    const char* key;
    const char* printed;  // at row 5, column 3
    bool message;
  };
  for (const Case& c : {Case{"F11", "<B>", false}, Case{"F31", "", false}, Case{"F12", "", true},
                        Case{"F21", "", true}}) {
    SCOPED_TRACE(c.key);
    kit().console().clear();
    const int area = tb::workAreas().selected();
    ZAGG(c.key);
    EXPECT_EQ(tb::workAreas().selected(), area);
    EXPECT_EQ(core::trim(row(5)), c.printed);
    EXPECT_EQ(row(24).find("Neispravan kod zaglavlja") != std::string::npos, c.message) << row(24);
  }
  EXPECT_EQ(tb::workAreas().find("ZAGX"), nullptr);
}

}  // namespace
}  // namespace zolt::partners::testing
