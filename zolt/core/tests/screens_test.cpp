// screens_test.cpp - screen images from the generated data, SREDINA,
// UP_MREZ, help look-up, and the presence of every shipped screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "demo_fixture.h"
#include "zolt/core/net.h"
#include "zolt/core/output/routines.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;
namespace mf = platform::memfile;

// Demo fixture with MEMVAR set to the relative folder MEM, which the image paths and help cases
// below are built on.
class SpineScreens : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    setVarText("MEMVAR", "MEM");
  }
};

// Each image file must agree with its corner variables. SLIKA1 and SLIKA3 are its first and last
// row, and SLIKA2 and SLIKA4 its first and last column. For rows 9 to 13 and columns 14 to 65 that
// gives h 5 and w 52, so SLIKA must hold 2 * 5 * 52 = 520 bytes.
TEST_F(SpineScreens, EveryShippedScreenIsAWholeImageOfItsRegion) {
  const char* mem[] = {"ul_pwd1", "ul_pwd2", "l_pog", "master23", "mas_dok", "prio_n",
                       "l_prio",  "prio_ex1", "F1_POM", "cekajme", "upo_7"};
  // ulaz.mem lies in the working folder itself; the rest are read from MEM.
  std::vector<std::string> paths{"ulaz.mem"};
  for (const char* n : mem) paths.push_back(std::string("MEM/") + n + ".mem");
  for (const auto& p : paths) {
    SCOPED_TRACE(p);
    std::vector<mf::Variable> vars;
    std::string error;
    ASSERT_TRUE(mf::read(p, vars, error)) << error;
    std::map<std::string, platform::Value> v;
    for (auto& x : vars) v[x.name] = x.value;
    const int h = int(v["SLIKA3"].num() - v["SLIKA1"].num()) + 1;
    const int w = int(v["SLIKA4"].num() - v["SLIKA2"].num()) + 1;
    EXPECT_GT(h, 0);
    // Row 24 and column 79 are the last on the 25 by 80 screen the other tests use, so an image
    // may not reach past them.
    EXPECT_LE(v["SLIKA3"].num(), 24);
    EXPECT_LE(v["SLIKA4"].num(), 79);
    EXPECT_EQ(v["SLIKA"].text().size(), std::size_t(2 * h * w));
  }
}

TEST_F(SpineScreens, SmRestoresTheRegionAndRemembersThePath) {
  kit().console().say(0, 0, "ostaje");
  SM("l_pog");
  EXPECT_EQ(varText("SM_PRIK"), "MEM\\l_pog");
  EXPECT_EQ(var("SLIKA1").num(), 9);
  EXPECT_NE(row(11).find("POGREŠNA ŠIFRA ILI LOZINKA !"), std::string::npos);
  // The image's region begins at row 9, so text written at row 0 before the call lies outside it
  // and must still be there.
  EXPECT_EQ(row(0).substr(0, 6), "ostaje") << "only the image's region changes";
  EXPECT_EQ(kit().screen().cell(11, 14).attr, 0x4F) << "frame colour W+/R from the picture";
}

TEST_F(SpineScreens, SredinaCentresOnTheRow) {
  // Pairs of text length and the column the text must start at: (80 - length) / 2 with integer
  // division, never below 0. For example, length 3 gives 77 / 2 = 38, and length 79 gives 1 / 2 =
  // 0.
  const std::pair<int, int> cases[] = {{80, 0}, {79, 0}, {78, 1}, {3, 38}, {0, 40}};
  for (auto [length, col] : cases) {
    kit().console().clear();
    SREDINA(std::string(std::size_t(length), 'x'), 5);
    // An empty text writes nothing, so only the blank left of column 40 is checked for it.
    if (length) {
      EXPECT_EQ(kit().screen().cell(5, col).ch, 'x') << length;
    }
    // A text starting at column 0 has no cell to its left to check.
    if (col > 0) {
      EXPECT_EQ(kit().screen().cell(5, col - 1).ch, ' ') << length;
    }
  }
}

// A refusal wider than row 24 (the widest a posting, storno or take-over
// gives: an 8-digit receipt, a warehouse's levelling or stocktaking) ends on
// row 24, its first part on row 23, broken at a blank: nothing is cut. A
// message that fits stays on row 24 alone.
TEST_F(SpineScreens, AMessageWiderThanItsRowEndsOnItAndTheRowAbove) {
  const std::string texts[] = {
      stoppedMessage(t852("kalkulacije br. 99999999"), "KALK_02P", false),
      stoppedMessage(t852("nivelacije cijena skladišta VELEPRODAJ"), "STATIST", true),
      stoppedMessage(t852("inventure skladišta MALOPROD01"), "INVENTUR", false),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Each case must be too wide for one row, or the split would not be exercised.
    ASSERT_GT(text.size(), 80u);
    kit().console().clear();
    kit().console().say(23, 0, "gornji redak");
    wideRowMessage(text);
    const std::string upper = trim(kit().screen().rowText(23)), lower = trim(kit().screen().rowText(24));
    // Joining the two trimmed rows with a single blank must give the whole text back. So the break
    // fell on one blank and no character was cut.
    EXPECT_EQ(upper + " " + lower, utf8(text));
    // Until a key, then row 23 comes back and row 24 is blank.
    kit().console().clear();
    kit().console().say(23, 0, "gornji redak");
    // This check runs while rowMessageKey waits for its key, so both rows must show the text at
    // that moment. Once the key is taken, row 23's old text must be back and row 24 blank.
    kit().check("both rows", [&](const con::Screen& s) {
      return trim(s.rowText(23)) + " " + trim(s.rowText(24)) == utf8(text) ? std::string() : s.dump();
    });
    kit().keys("Enter");
    EXPECT_EQ(rowMessageKey(text), con::keys::kEnter);
    EXPECT_EQ(trim(kit().screen().rowText(23)), "gornji redak");
    EXPECT_EQ(trim(kit().screen().rowText(24)), "");
  }
  kit().console().clear();
  kit().console().say(23, 0, "gornji redak");
  // A message that fits in one row must leave row 23 as it was.
  wideRowMessage("Kalkulacija je preuzeta.");
  EXPECT_EQ(trim(kit().screen().rowText(23)), "gornji redak");
  EXPECT_EQ(trim(kit().screen().rowText(24)), "Kalkulacija je preuzeta.");
  expectScriptClean();
}

TEST_F(SpineScreens, NetworkWarningOnlyWithNetworkUse) {
  const std::string before = kit().screen().saveAll();
  // Without network use UP_MREZ answers true at once, with no screen and no sound.
  setVar("MREZA", platform::Value::logical(false));
  EXPECT_TRUE(UP_MREZ());
  EXPECT_EQ(kit().tones().tones().size(), 0u);

  setVar("MREZA", platform::Value::logical(true));
  kit().check("warning", [](const con::Screen& s) {
    return s.dump().find("Esc - odustajanje") != std::string::npos ? "" : std::string("no upo_7");
  }).keys("Esc Enter");
  // With MREZA true the warning waits for a key: Esc makes the first call false and Enter makes
  // the second true.
  EXPECT_FALSE(UP_MREZ());
  EXPECT_TRUE(UP_MREZ());
  // Both warnings restore the whole screen they covered.
  EXPECT_EQ(kit().screen().saveAll(), before);
  EXPECT_EQ(kit().tones().tones().size(), 6u) << "SIGNAL twice";
  expectScriptClean();
}

// The l_pog screen has no help text, so F1_HELP changes nothing: not the screen, SM_PRIK or the F1
// binding.
TEST_F(SpineScreens, HelpOfAScreenWithoutTextShowsNothing) {
  setVarText("SM_PRIK", "MEM\\l_pog");
  const std::string before = kit().screen().saveAll();
  F1_HELP();
  EXPECT_EQ(kit().screen().saveAll(), before);
  EXPECT_EQ(varText("SM_PRIK"), "MEM\\l_pog");
  EXPECT_TRUE(kit().console().hotKeys().bound(con::keys::kF1));
}

// Help is not needed to go on: a missing or damaged help table is told in
// the help box (naming the file), and F1 then works as before.
TEST_F(SpineScreens, AMissingOrDamagedHelpTableIsToldInTheHelpBox) {
  struct Case {
    const char* damage;
    const char* file;  // named in the box
    const char* what;
  };
  // The file named in the box differs in case between cases. A missing table is named f1_help.dbf
  // and a cut one F1_HELP.dbf, so each check matches the name as given.
  const Case cases[] = {
      {"remove MEM/F1_HELP.dbt", "F1_HELP.dbt", "Nedostaje datoteka"},
      {"remove MEM/F1_HELP.dbf", "f1_help.dbf", "Nedostaje datoteka"},
      {"cut MEM/F1_HELP.dbf", "F1_HELP.dbf", "Datoteka je skraćena"},
      {"folder C:\\ZOLT.23\\MEM", "f1_help.dbf", "Nedostaje datoteka"},
  };
  // A pristine copy of MEM, restored before each case so a file removed or cut in one case does
  // not carry into the next.
  const std::filesystem::path pristine = dir_ / "MEM.orig";
  std::filesystem::copy(dir_ / "MEM", pristine, std::filesystem::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    std::filesystem::remove_all(dir_ / "MEM");
    std::filesystem::copy(pristine, dir_ / "MEM", std::filesystem::copy_options::recursive);
    setVarText("MEMVAR", "MEM");
    const std::string d = c.damage;
    // The damage is chosen by its prefix. "remove " deletes the file, "cut " shortens it to 100
    // bytes, and "folder " points MEMVAR at a folder where the table is not found.
    if (d.rfind("remove ", 0) == 0) std::filesystem::remove(dir_ / d.substr(7));
    if (d.rfind("cut ", 0) == 0) std::filesystem::resize_file(dir_ / d.substr(4), 100);
    if (d.rfind("folder ", 0) == 0) setVarText("MEMVAR", d.substr(7));
    setVarText("SM_PRIK", "MEM\\master23");
    const std::string before = kit().screen().saveAll();
    const std::string file = c.file, what = c.what;
    kit().check("told in the box", [file, what](const con::Screen& s) {
      const std::string all = s.dump();
      return all.find("POMOĆ NIJE DOSTUPNA") != std::string::npos && all.find(file) != std::string::npos &&
                     all.find(what) != std::string::npos
                 ? std::string()
                 : "no message about " + file + " in\n" + all;
    }).keys("Esc");
    F1_HELP();
    EXPECT_TRUE(kit().scriptDone());
    EXPECT_EQ(kit().screen().saveAll(), before);
    EXPECT_EQ(varText("SM_PRIK"), "MEM\\master23");
    EXPECT_TRUE(kit().console().hotKeys().bound(con::keys::kF1));
    // After the failure the help table must not be left open.
    EXPECT_EQ(platform::tables::workAreas().find("f1_help"), nullptr);
  }
  expectScriptClean();
}

// F1 shows help in the text viewer: search with Alt+F, the prompt on the bottom row.
TEST_F(SpineScreens, HelpOpensInTheTextViewer) {
  registerOutputRoutines();
  setVarText("EKR_CP", "852");
  setVarText("SM_PRIK", "MEM\\master23");
  kit().check("help", [](const con::Screen& s) {
         return s.dump().find("Skladište    robne kartice") != std::string::npos ? "" : s.dump();
       })
      .keys("Alt+F")
      .check("search prompt", [](const con::Screen& s) {
        return s.dump().find("Upišite tekst za traženje:") != std::string::npos ? "" : s.dump();
      })
      .type("oznaku")  // below the box: the find scrolls it to the top
      .keys("Enter")
      .check("found line on top", [](const con::Screen& s) {
        return s.rowText(4).find("Esc u glavnom izborniku") != std::string::npos ? "" : s.rowText(4);
      })
      .keys("Esc");
  F1_HELP();
  EXPECT_TRUE(kit().scriptDone());
  expectScriptClean();
  // Clears the help viewer again once the test has run.
  setHelpViewer({});
}

// Only the first ten characters of the name after its last backslash count. "master23xyz" becomes
// "master23xy", which has no help, so F1_HELP shows nothing and needs no key.
TEST_F(SpineScreens, LongScreenNamesAreLookedUpByTheirFirstTen) {
  setVarText("SM_PRIK", "MEM\\master23xyz");  // "master23xy" has no help, "master23" would
  F1_HELP();
  EXPECT_TRUE(kit().scriptDone());
  setVarText("SM_PRIK", "C:\\X\\MASTER23");  // case does not matter
  kit().check("help", [](const con::Screen& s) {
    return s.dump().find("Glavni izbornik") != std::string::npos ? "" : std::string("no help");
  }).keys("Esc");
  F1_HELP();
  expectScriptClean();
  EXPECT_TRUE(std::filesystem::exists("HELP_F1"));
}

// F9 saves the typed text and unlocks the record. F10 with unsaved text asks on row 22: N stays in
// the editor, and Esc then D leaves without saving, so the field keeps "Plaća".
TEST_F(SpineScreens, MemoSavesWithF9AndAsksBeforeLeavingWithoutSaving) {
  ASSERT_TRUE(NET_USE("JADRAN\\DBF\\adr_1"));
  platform::tables::WorkArea& a = platform::tables::workAreas().current();
  ASSERT_TRUE(a.goTo(1).isOk());
  kit().type("Plaća").keys("F9");
  EXPECT_TRUE(MEMO("TEKST", 3, 5, 21, 70, true));
  EXPECT_EQ(utf8(a.get("TEKST").text()), "Plaća");
  EXPECT_FALSE(a.isRecordLocked(1)) << "unlocked after the edit";

  kit().type("x").keys("F10");
  kit().check("question", [](const con::Screen& s) {
    return s.rowText(22).find("prekinuti") != std::string::npos ? "" : "row 22: " + s.rowText(22);
  }).keys("N").type("y").keys("Esc D");
  EXPECT_TRUE(MEMO("TEKST", 3, 5, 21, 70, true));
  EXPECT_EQ(utf8(a.get("TEKST").text()), "Plaća") << "left without saving";
  expectScriptClean();
}

// Only codes 47 to 126 are kept. '/' (47) stays, while '-' (45), '.' (46), ',' (44) and the blanks
// (32) go. In code page 852 the Š lies above 126 and is dropped too.
TEST(SpineFilter, KeepsOnlyCharactersFrom47To126) {
  EXPECT_EQ(FILTER("12/34-5. A,b"), "12/345Ab");
  EXPECT_EQ(FILTER(t852("Šibenik 22")), "ibenik22");
}

}  // namespace
}  // namespace zolt::core::testing
