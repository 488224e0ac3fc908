// card_file_test.cpp - the card file's keys as one table of cases, the
// search list, and the period of the turnover reports.
#include <gtest/gtest.h>

#include <functional>

#include "zolt/core/platform/console/keys.h"
#include "zolt/partners/card_file.h"
#include "zolt/partners/files.h"
#include "zolt/partners/tests/books_fixture.h"

namespace zolt::partners::testing {
namespace {

// A record of adr_1 as read back after a case. The code and MAT_BR are trimmed, while TEKST is
// kept whole, so the checks look for the notes inside it.
struct Stored {
  std::string code;
  bool selected = false, deleted = false;
  std::string oib, notes;
};

class CardFileTest : public PartnerBooksTest {
 protected:
  void SetUp() override {
    PartnerBooksTest::SetUp();
    countries();
  }
  // Rebuilds adr_1 with cards 1, 12 and 3 in that order. Only card 3 starts unselected, and only
  // cards 1 and 3 carry a contact with "Iv" in it, which the search test needs for its two-entry
  // list.
  void threeCards() {
    std::vector<PartnerCard> list = {{"1", "Adria d.d.", true}, {"12", "Bura j.d.o.o.", true}, {"3", "Cetina d.o.o.", false}};
    list[0].contact = "Ivo Ivić";
    list[2].contact = "Ivan Anić";
    cards(list);
  }
  // Reads adr_1 through a work-area set of its own and closes it again, so the next case can
  // rebuild the file. The checks read s[0], s[1] and s[2] as cards 1, 12 and 3, so this walk must
  // follow the order threeCards appended them in.
  std::vector<Stored> stored() {
    std::vector<Stored> out;
    tb::WorkAreas s;
    EXPECT_TRUE(s.use((dbf() / "adr_1.dbf").string()).isOk());
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1))
      out.push_back({core::trim(a.get("SIFRA1").text()), a.get("SELECT2").flag(), a.isDeleted(),
                     core::trim(a.get("MAT_BR").text()), a.get("TEKST").text()});
    (void)s.closeAll();
    return out;
  }
};

// The bar starts on "+" (item 2); Right moves on. Each case runs the card
// file afresh on cards 1, 12 and 3 and ends it with Esc.
TEST_F(CardFileTest, TheCardFilesKeys) {
  // keys queues keystrokes and screen expectations on the kit before ADR_UP runs, and they are
  // played as the card file reads the keyboard. check then gets the records as they were stored.
  struct Case {
    const char* what;
    std::function<void(platform::console::TestKit&)> keys;
    std::function<void(const std::vector<Stored>&)> check;
  };
  const Case cases[] = {
      {"ends of the file",
       [](auto& k) {
         // Left moves from "+" to the item before it, and Enter on card 1 meets the start of the
         // file. Back on "+", two Enters step from card 1 to 12 to 3, and a third reports the end.
         k.keys("Left Enter").expectRowContains(23, "Početak datoteke !").keys("Enter");
         k.expectRowContains(5, "Adria").keys("Right Enter Enter");
         k.expectRowContains(5, "Cetina").keys("Enter").expectRowContains(23, "Kraj datoteke !").keys("Enter");
         k.expectRowContains(5, "Cetina").keys("Esc");
       },
       [](const auto& s) { EXPECT_EQ(s.size(), 3u); }},
      {"Unos left with Esc",
       [](auto& k) {
         k.keys("Right Right Right Enter Esc");
         k.expectRowContains(5, "Adria").keys("Esc");
       },
       [](const auto& s) { EXPECT_EQ(s.size(), 3u); }},
      {"Selekt. twice on the first card, once on the second",
       [](auto& k) {
         // Five Rights reach "Selekt.". Card 1 starts selected, so two toggles leave it set, with
         // character 15 at row 1, column 1. Then Enter on "+" moves to card 12, and one toggle
         // clears that card.
         k.keys("Right Right Right Right Right Enter").expectRowContains(1, " ").keys("Enter");
         k.check("mark", [](const platform::console::Screen& sc) {
           return sc.cell(1, 1).ch == 15 ? std::string() : std::string("no selection mark");
         });
         k.keys("Left Left Left Left Left Enter Right Right Right Right Right Enter Esc");  // "+", "Selekt."
       },
       [](const auto& s) {
         EXPECT_TRUE(s[0].selected);
         EXPECT_FALSE(s[1].selected);
       }},
      {"Brisanje marks and shows the card deleted",
       [](auto& k) {
         k.keys("Right Right Right Right Right Right Right Enter").expectRowContains(2, "<obrisano>").keys("Esc");
       },
       [](const auto& s) {
         EXPECT_TRUE(s[0].deleted);
         EXPECT_FALSE(s[1].deleted);
       }},
      {"Tekst: the notes edited and kept with Ctrl+W",
       [](auto& k) {
         k.keys("Right Right Right Right Enter").type("Dostava samo ujutro").keys("Ctrl+W");
         k.expectRowContains(17, "Dostava samo ujutro").keys("Esc");
       },
       [](const auto& s) { EXPECT_NE(s[0].notes.find("Dostava samo ujutro"), std::string::npos); }},
      {"Ctrl+O stores the OIB at once",
       [](auto& k) {
         k.keys("Ctrl+O").type("12345678903");  // a full field ends by itself
         k.expectRowContains(4, "12345678903").keys("Esc");
       },
       [](const auto& s) { EXPECT_EQ(s[0].oib, "12345678903"); }},
      {"Promj. left with Esc at the first field still stores (and selects) the card",
       [](auto& k) {
         // From "+", two Enters reach card 3, the unselected one, before "Promj." is opened and
         // left at its first field.
         k.keys("Enter Enter").expectRowContains(5, "Cetina").keys("Right Right Enter Esc");
         k.keys("Esc");
       },
       [](const auto& s) { EXPECT_TRUE(s[2].selected); }},
      {"Nađi by code",
       [](auto& k) {
         k.keys("Right Enter").type("12").keys("Enter");
         k.expectRowContains(5, "Bura").keys("Esc");
       },
       [](const auto&) {}},
  };
  // Each case rebuilds the cards, so a deletion or a flag from the case before never carries over.
  // After each case, Ctrl+O (key 15) must be unbound and adr_1 closed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    threeCards();
    c.keys(kit());
    ADR_UP();
    expectScriptClean();
    c.check(stored());
    EXPECT_FALSE(kit().console().hotKeys().bound(15)) << "Ctrl+O is given back";
    EXPECT_EQ(tb::workAreas().find("adr_1"), nullptr) << "the card file closes what it opened";
  }
}

TEST_F(CardFileTest, SearchListStandsWhereItWasLeft) {
  struct Case {
    const char* typed;
    const char* listKeys;  // "" when no list is shown
    const char* standsOn;
  };
  const Case cases[] = {
      {"bura", "", "12"},          // one match: by name
      {"zzz", "", "3"},            // none: where it stood
      {"iv", "Down Enter", "3"},   // two contacts: the list, in name order
      {"iv", "Esc", "3"},          // the list left with Esc: where it stood
      {"12", "", "12"},            // a code
  };
  // Card 3 is made current before the search, so a search that finds nothing, or a list left with
  // Esc, must leave it there. The list shows Adria before Cetina, so Down then Enter picks card 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    threeCards();
    tb::WorkArea& p = partners();
    ASSERT_NE(findRecord(p, "3"), 0u);
    kit().type(c.typed).keys("Enter");
    if (*c.listKeys) {
      kit().check("the list", [](const platform::console::Screen& sc) {
        return sc.dump().find("Adria") != std::string::npos && sc.dump().find("Cetina") != std::string::npos
                   ? std::string()
                   : sc.dump();
      });
      kit().keys(c.listKeys);
    }
    ADR_UPND();
    expectScriptClean();
    EXPECT_EQ(core::trim(p.get("SIFRA1").text()), c.standsOn);
    (void)tb::workAreas().closeAll();
  }
}

TEST_F(CardFileTest, ThePeriodIsRefusedWhenItEndsBeforeItStartsAndEscGivesNothing) {
  // A full date field ends by itself.
  kit().keys("Enter Ctrl+Y").type("311226").keys("Ctrl+Y").type("010126");
  kit().expectRowContains(24, "Datum do ne smije biti prije datuma od !").keys("Enter");
  // After the refusal is dismissed, Enter keeps 31.12.26 as the start and the end is retyped as
  // 31.12.26. Equal dates are accepted, so both variables become 31 December 2026.
  kit().keys("Enter Ctrl+Y").type("311226");
  // It starts true, so the false after the call shows that askCardReport wrote the first choice,
  // the turnover card, into it.
  bool openItems = true;
  EXPECT_TRUE(askCardReport(openItems));
  EXPECT_FALSE(openItems);
  EXPECT_EQ(core::var("M_DAT_OD").day(), ymd(2026, 12, 31));
  EXPECT_EQ(core::var("M_DAT_DO").day(), ymd(2026, 12, 31));

  // Esc at the choice, at the first date, at the second: nothing is printed.
  threeCards();
  // NAZ_DOK is copied here to show that no Esc path takes a print number.
  const std::string counter = fileBytes(dbf2() / "NAZ_DOK.dbf");
  for (const char* keys : {"Esc", "Right Enter Esc", "Enter Enter Esc"}) {
    SCOPED_TRACE(keys);
    // Six Rights reach "Analt.". The three cases leave at the choice, at the first date after
    // picking the second item, and at the second date after accepting the first. The trailing Esc
    // ends the card file.
    kit().keys("Right Right Right Right Right Right Enter").keys(keys).keys("Esc");  // "Analt." on the bar
    ADR_UP();
    expectScriptClean();
  }
  EXPECT_EQ(fileBytes(dbf2() / "NAZ_DOK.dbf"), counter);
}

}  // namespace
}  // namespace zolt::partners::testing
