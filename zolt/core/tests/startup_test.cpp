// startup_test.cpp - the whole start-up road on the demo company, driven by
// scripted keys: company choice, login, rights, level keys, main menu, help,
// "Kraj" and the single-instance file; damaged and missing files on the way.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "demo_fixture.h"
#include "zolt/core/file_faults.h"
#include "zolt/core/platform/tables/tests/ntx_damage.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/session.h"
#include "zolt/core/single_instance.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;
namespace tb = platform::tables;

// A checkpoint: the screen shows `text` somewhere.
con::HeadlessBackend::Check shows(std::string text) {
  // An empty string is a passed check; otherwise the message carries the whole screen for the
  // failure report.
  return [text](const con::Screen& s) {
    return s.dump().find(text) != std::string::npos ? std::string() : "screen lacks \"" + text + "\":\n" + s.dump();
  };
}
con::HeadlessBackend::Check levelIs(std::string level) {
  // PRIORITY is read when the check runs, not when it is built, so it sees the level at that point
  // of the script.
  return [level](const con::Screen&) {
    std::string now = varText("PRIORITY");
    return now == level ? std::string() : "PRIORITY is \"" + now + "\", expected \"" + level + "\"";
  };
}

// Rewrites KORISNIK: the second company's name, or only one company.
void setSecondCompany(const std::string& name, bool remove = false) {
  // The table is opened exclusively and record 2 is the second company. Removing it deletes and
  // packs, so the file then holds only one company.
  tb::WorkAreas s;
  tb::UseOptions o;
  o.share = tb::lock::Share::Exclusive;
  ASSERT_TRUE(s.use("KORISNIK.dbf", o).isOk());
  tb::WorkArea& a = s.current();
  ASSERT_TRUE(a.goTo(2).isOk());
  if (remove) {
    ASSERT_TRUE(a.remove().isOk());
    ASSERT_TRUE(a.pack().isOk());
  } else {
    ASSERT_TRUE(a.replace("NAZIV2", platform::Value::character(name)).isOk());
  }
  ASSERT_TRUE(s.closeAll().isOk());
}

// The first company's starting warehouse (SETUP->SKLAD).
void setStartWarehouse(const std::string& name) {
  // Writes SKLAD in the record SETUP.dbf is positioned on after opening.
  tb::WorkAreas s;
  tb::UseOptions o;
  o.share = tb::lock::Share::Exclusive;
  ASSERT_TRUE(s.use("JADRAN/DBF2/SETUP.dbf", o).isOk());
  ASSERT_TRUE(s.current().replace("SKLAD", platform::Value::character(name)).isOk());
  ASSERT_TRUE(s.closeAll().isOk());
}

void damageRootPage(const std::filesystem::path& ntx) { ASSERT_TRUE(zolt::testing::damageNtxRootPage(ntx)) << ntx; }

// Each test queues its keys and screen checks first; run() then starts MAIN, which consumes them
// in order.
class SpineStartup : public DemoTest {
 protected:
  // Choose the first company and log in.
  void login(const char* code, const char* password) {
    // Enter on the company list picks the first company, the one under the bar.
    kit().check("company list", shows("Naziv korisnika")).keys("Enter");
    kit().check("login screen", shows("P R I J A V A")).type(code).keys("Enter").type(password).keys("Enter");
  }
  // Esc in the main menu moves the bar to "Kraj" and Enter chooses it.
  void kraj() { kit().check("main menu", shows("Adresar")).keys("Esc Enter"); }
  // After MAIN returns, every queued key and check must have been used, so a test whose script
  // went astray fails here.
  int run() {
    int status = MAIN();
    expectScriptClean();
    EXPECT_TRUE(kit().scriptDone());
    return status;
  }
};

TEST_F(SpineStartup, TwoCompaniesShowTheListAndKrajWithProbaEndsTheProgram) {
  kit().check("both companies", shows("JADRAN TRGOVINA")).check("test company", shows("PROBA"));
  login("ANA", "ana1");
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(varText("FIRMA"), "JADRAN TRGOVINA");
  EXPECT_EQ(varText("SKL_AKT"), "skl_1");
  EXPECT_EQ(varText("ADR_AKI2"), "a_po_1");
  EXPECT_EQ(varText("M_TISKOV1"), "/LINES /LEFT0.5 /TOP0.5 /F'Lucida Console' ");
  SingleInstance again;
  EXPECT_TRUE(again.acquire(kSingleInstanceFile)) << "the single-instance file is released at the end";
  // Two-digit years with the epoch 1960.
  EXPECT_EQ(platform::dates::ctod("01.01.60"), platform::dates::fromYmd(1960, 1, 1));
  EXPECT_EQ(platform::dates::ctod("01.01.59"), platform::dates::fromYmd(2059, 1, 1));
}

TEST_F(SpineStartup, ProbaInAnyCaseEndsAndAnotherSecondCompanyReturnsToTheList) {
  // The test company's name in another case still ends the program at "Kraj".
  setSecondCompany("Proba");
  login("ANA", "ana1");
  kraj();
  EXPECT_EQ(run(), 0);

  // A second company of any other name sends "Kraj" back to the company list, where one more Esc
  // ends the run.
  setSecondCompany("[IBENSKA");  // 7-bit national letters of old data
  login("ANA", "ana1");
  kraj();
  kit().check("list again, Š shown in code page 852", shows("ŠIBENSKA")).keys("Esc");
  EXPECT_EQ(run(), 0);
}

// The folder fields hold D: paths in mixed case. setDriveRoot maps D: onto the test folder so they
// resolve there, and help is found through the mapped MEM.
TEST_F(SpineStartup, CompanyFoldersOnAMappedDrive) {
  {
    tb::WorkAreas s;
    tb::UseOptions o;
    o.share = tb::lock::Share::Exclusive;
    ASSERT_TRUE(s.use("KORISNIK.dbf", o).isOk());
    tb::WorkArea& a = s.current();
    const std::pair<const char*, const char*> folders[] = {
        {"MEMVR", "D:\\mem"}, {"DBFVR", "d:\\Jadran\\dbf"}, {"DBF2VR", "D:\\JADRAN\\DBF2"}};
    for (auto [field, folder] : folders) ASSERT_TRUE(a.replace(field, platform::Value::character(folder)).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  platform::os::setDriveRoot('D', dir_.string());
  login("MAR", "marko2");
  kit().keys("F1").check("help from D:", shows("Glavni izbornik")).keys("Esc");
  kraj();
  EXPECT_EQ(run(), 0);
  // Unmaps D: so later tests do not resolve through it.
  platform::os::setDriveRoot('D', "");
  EXPECT_EQ(varText("PRIORITY"), "2");
  EXPECT_EQ(varText("SKL_NAZ"), "VELEPROD");
}

TEST_F(SpineStartup, OneCompanyGoesStraightToTheLogin) {
  // With one company left the list is skipped and the login screen comes first.
  setSecondCompany("", true);
  kit().check("login at once", shows("P R I J A V A")).type("MAR").keys("Enter").type("marko2").keys("Enter");
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(varText("PRIORITY"), "2");
}

TEST_F(SpineStartup, WrongCodeAndWrongPasswordShowLPogAndAskAgain) {
  // An unknown code and a wrong password get the same screen, so a code cannot be probed.
  kit().keys("Enter").type("XYZ").keys("Enter");
  kit().check("unknown code", shows("POGREŠNA ŠIFRA ILI LOZINKA")).keys("Enter");
  kit().type("ANA").keys("Enter").type("ana2").keys("Enter");
  kit().check("wrong password", shows("POGREŠNA ŠIFRA ILI LOZINKA")).keys("Enter");
  kit().check("asked again", shows("P R I J A V A")).type("ANA").keys("Enter").type("ana1").keys("Enter");
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(varText("PRIORITY"), "1");
  EXPECT_GE(kit().tones().tones().size(), 10u) << "warning tones for both refusals";
}

TEST_F(SpineStartup, F1OnTheCompanyChoiceShowsTheShippedHelp) {
  kit().check("list", shows("Naziv korisnika")).keys("F1");
  kit().check("help of the company choice", shows("Odabir korisnika")).keys("Esc");
  kit().check("list again", shows("Naziv korisnika")).keys("Esc");
  EXPECT_EQ(run(), 0);
}

TEST_F(SpineStartup, EscAtTheLoginReturnsToTheCompanyChoice) {
  kit().keys("Enter").check("login", shows("P R I J A V A")).keys("Esc");
  kit().check("list again", shows("Naziv korisnika")).keys("Enter").type("ANA").keys("Enter").keys("Esc");
  kit().check("list once more", shows("Naziv korisnika")).keys("Esc");
  EXPECT_EQ(run(), 0);
}

TEST_F(SpineStartup, LevelThreeIsRefusedALevelTwoItemAndLevelTwoPasses) {
  bool ran = false;
  // The guarded item is the seventh in the menu, six Downs from the top. Its routine only sets
  // `ran`, so the flag shows whether the rights check let it through.
  registerRoutine("POR_GLEU", [&] { ran = true; });
  login("IVA", "iva3");
  kit().keys("Down Down Down Down Down Down Enter");
  kit().check("refused", shows("NEMATE OVLAST")).keys("Enter");
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(ran);

  login("MAR", "marko2");
  kit().keys("Down Down Down Down Down Down Enter");
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(ran);
  // Unregisters the routine, so later tests do not call a lambda holding this test's local
  // variables.
  registerRoutine("POR_GLEU", {});
}

TEST_F(SpineStartup, AltLDropsToLevelThreeAndCtrlLLogsAnotherOperatorIn) {
  login("ANA", "ana1");
  // Alt+L drops the level to 3. The pause lets the notice stay up before the next key.
  kit().check("level 1", levelIs("1")).keys("Alt+L");
  kit().check("lock notice", shows("SPUŠTENE NA RAZINU 3")).pause(0.6);
  kit().check("level 3", levelIs("3")).keys("Ctrl+L");
  kit().check("re-login box", shows("PROMJENA OPERATERA")).type("MAR").keys("Enter").type("kriva").keys("Enter");
  kit().check("wrong password", shows("POGREŠNA ŠIFRA")).keys("Enter");
  // Esc after a failed re-login keeps the level from before the attempt.
  kit().keys("Esc");
  kit().check("old level kept", levelIs("3")).keys("Ctrl+L").type("MAR").keys("Enter").type("marko2").keys("Enter");
  kit().check("level 2", levelIs("2"));
  kraj();
  EXPECT_EQ(run(), 0);
}

// A new operator inside an item is back at the main menu before any key of
// theirs reaches the item; a posting run going on then is not cut: the
// unwinding waits for the first key taken after the run has ended.
TEST_F(SpineStartup, ANewOperatorIsTakenToTheMainMenuAfterAPostingRunNotInsideIt) {
  std::vector<std::string> steps;
  bool journalLeft = true;
  // The routine behind the first item opens a posting journal, edits a field, finishes the journal
  // and then waits for a key. The steps it records show how far it got before the new operator's
  // unwind.
  registerRoutine("ADR_GL", [&] {
    con::Console& c = con::console();
    PostingJournal j;
    ASSERT_EQ(j.open("DBFVAR", "PROBA_1"), PostingJournal::Open::Fresh);
    platform::Value typed = platform::Value::character("   ");
    (void)platform::forms::editField(c, 10, 10, platform::forms::bindValue("M_X", typed), "", {"TEST", __LINE__, "M_X"});
    steps.push_back("form: " + trim(typed.text()));
    j.finish();
    journalLeft = PostingJournal::leftBehind("DBFVAR", "PROBA_1");
    steps.push_back("run finished");
    (void)c.keyboard().wait(std::nullopt);
    steps.push_back("a key after the run");
  });
  login("ANA", "ana1");
  kit().check("main menu", shows("GLAVNI IZBORNIK")).keys("Enter Ctrl+L");
  kit().check("re-login box", shows("PROMJENA OPERATERA")).type("IVA").keys("Enter").type("iva3").keys("Enter");
  // The new operator's keys go to the form still open in the run; the login alone does not cut it.
  kit().type("ab").keys("Enter");  // still the run's form
  // This key is taken after the journal has finished, so the item unwinds instead of recording "a
  // key after the run".
  kit().keys("x");                 // taken after the run: unwinds instead
  kit().check("level 3", levelIs("3")).check("main menu again", shows("GLAVNI IZBORNIK"));
  kraj();
  EXPECT_EQ(run(), 0);
  registerRoutine("ADR_GL", {});
  // "a key after the run" is missing from the list, so the wait after the run ended with the
  // unwind and not with a normal return.
  EXPECT_EQ(steps, (std::vector<std::string>{"form: ab", "run finished"}));
  EXPECT_FALSE(journalLeft) << "the run was finished whole";
}

TEST_F(SpineStartup, EscInTheMainMenuMovesToKraj) {
  bool ran = false;
  registerRoutine("ADR_GL", [&] { ran = true; });
  login("ANA", "ana1");
  kit().keys("Esc Esc Up Up Up Up Up Up Up Up Enter");  // from "Kraj" up to "Adresar"
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(ran);
  registerRoutine("ADR_GL", {});
}

TEST_F(SpineStartup, DocumentsMenuAndMissingModulesShowANotice) {
  login("ANA", "ana1");
  // Five items down: the documents menu. There "Down Enter" picks the second entry, which is not
  // built and shows the notice.
  kit().keys("Down Down Down Down Enter");
  kit().check("documents menu", shows("Otpremnice")).check("pro-formas", shows("Predračuni")).keys("Down Enter");
  kit().check("notice", shows("još nije ugrađena")).keys("Enter");
  kit().check("main menu back", shows("GLAVNI IZBORNIK")).keys("Enter");  // the bar stays on "Dokumenti"
  kit().check("documents again", shows("DOKUMENTI")).keys("Esc");
  kraj();
  EXPECT_EQ(run(), 0);
}

TEST_F(SpineStartup, F1ShowsTheHelpOfTheLastScreenAndDoesNothingInsideHelp) {
  login("ANA", "ana1");
  kit().keys("F1").check("help title", shows("Glavni izbornik")).check("help text", shows("Ctrl+L  prijava"));
  kit().keys("F1").check("still the same help", shows("POMOĆ:")).keys("Esc");
  kit().check("menu back", shows("Završetak rada"));
  kraj();
  EXPECT_EQ(run(), 0);
  // F1 inside help opens no help of help, so SM_PRIK still names the main menu's screen.
  EXPECT_EQ(varText("SM_PRIK"), "MEM\\master23") << "help does not become the help key";
}

TEST_F(SpineStartup, ASecondStartInTheSameFolderIsRefused) {
  // A first instance holds the file, so MAIN shows the alert and returns 1 without a login.
  SingleInstance first;
  ASSERT_TRUE(first.acquire(kSingleInstanceFile));
  kit().check("alert", shows("PROGRAM JE VEC POKRENUT!")).keys("Enter");
  EXPECT_EQ(run(), 1);
  first.release();
  SingleInstance left;
  // Once released, the file may still be on disk but does not block a new acquire.
  EXPECT_TRUE(left.acquire(kSingleInstanceFile)) << "a file left behind does not block";
}

TEST_F(SpineStartup, AMissingWarehouseIsReportedOnRow24AndTheSessionGoesOn) {
  // A starting warehouse name that no register record has, so the start-up reports it on row 24
  // and goes on.
  setStartWarehouse("NEMA");
  login("ANA", "ana1");
  kit().check("row 24", [](const con::Screen& s) {
    return s.rowText(24).find("NIJE PRONAĐENO POČETNO SKLADIŠTE") != std::string::npos ? "" : s.rowText(24);
  });
  kit().keys("Enter");
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(var("SKL_AKT").isText()) << "warehouse variables stay unset";
}


TEST_F(SpineStartup, CtrlLLeavesTheMenuBarWhereItWas) {
  int runs = 0;
  // The routine counts its runs: the second item is chosen once after a Ctrl+L left with Esc and
  // once after a successful one, so both must give 2.
  registerRoutine("SKL_GL", [&] { ++runs; });
  login("ANA", "ana1");
  // Ctrl+L left with Esc, then Enter: the item under the bar, not "Kraj".
  kit().keys("Down Ctrl+L").check("re-login box", shows("PROMJENA OPERATERA")).keys("Esc");
  kit().check("menu again", shows("GLAVNI IZBORNIK")).keys("Enter");
  // Ctrl+L with a successful login, then Enter: the same item again.
  kit().check("back from the item", shows("GLAVNI IZBORNIK")).keys("Ctrl+L");
  kit().check("re-login box", shows("PROMJENA OPERATERA")).type("MAR").keys("Enter").type("marko2").keys("Enter");
  kit().check("level 2", levelIs("2")).keys("Enter");
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(runs, 2);
  registerRoutine("SKL_GL", {});
}

// A damaged page of the operator index is told (file and what to do), never
// answered "wrong code or password"; the code is then found in the table
// itself, so the operator can log in and rebuild the indexes.
TEST_F(SpineStartup, ADamagedOperatorIndexIsReportedNotTakenForAWrongCode) {
  // Only the root page is damaged. The file size is kept, and it is compared at the end to show
  // the login did not rebuild or shorten the index.
  damageRootPage(dir_ / "JADRAN" / "DBF" / "oper.ntx");
  const auto before = std::filesystem::file_size(dir_ / "JADRAN" / "DBF" / "oper.ntx");
  kit().keys("Enter").check("login", shows("P R I J A V A")).type("MAR").keys("Enter");
  kit().check("damage told", shows("Oštećen indeks")).check("file named", shows("oper.ntx"))
      .check("what to do", shows("Servis - Reorganizacija"))
      .check("no wrong-password screen", [](const con::Screen& s) {
        return s.dump().find("POGREŠNA") == std::string::npos ? "" : std::string("l_pog shown");
      })
      .keys("Enter");
  // Told once; the known code then logs in.
  kit().type("marko2").keys("Enter");
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(varText("PRIORITY"), "2");
  EXPECT_EQ(std::filesystem::file_size(dir_ / "JADRAN" / "DBF" / "oper.ntx"), before);
}

TEST_F(SpineStartup, ADamagedRegisterIndexIsToldAndTheWarehouseStillFound) {
  // With the register index damaged, the starting warehouse must still be found and its variables
  // set.
  damageRootPage(dir_ / "JADRAN" / "DBF" / "skl_id.ntx");
  login("ANA", "ana1");
  kit().check("told", shows("Oštećen indeks")).check("named", shows("skl_id.ntx")).keys("Enter");
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(varText("SKL_NAZ"), "VELEPROD");
  EXPECT_EQ(varText("SKL_AKT"), "skl_1");
}

// Without the rights table the guarded item is refused after the open's own
// message; the session goes on.
TEST_F(SpineStartup, AMissingRightsTableRefusesTheItemAndTheSessionGoesOn) {
  // The fault handler is what shows the open's own message naming priorit.dbf; the item is then
  // refused without the rights screen.
  installFaultHandler();
  bool ran = false;
  registerRoutine("POR_GLEU", [&] { ran = true; });
  std::filesystem::remove(dir_ / "JADRAN" / "DBF" / "PRIORIT.dbf");
  login("MAR", "marko2");
  kit().keys("Down Down Down Down Down Down Enter");
  kit().check("missing file told", shows("Nedostaje datoteka")).check("named", shows("priorit.dbf")).keys("Enter");
  kit().check("menu goes on", shows("GLAVNI IZBORNIK")).check("no refusal screen", [](const con::Screen& s) {
    return s.dump().find("NEMATE OVLAST") == std::string::npos ? "" : std::string("l_prio shown");
  });
  kraj();
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(ran);
  registerRoutine("POR_GLEU", {});
}

TEST_F(SpineStartup, ACompanyTableCutInARecordIsReportedNotReadAsOneCompanyFewer) {
  const auto path = dir_ / "KORISNIK.dbf";
  // Taking 20 bytes off ends the file inside its last record. That must be reported and make MAIN
  // return 1, not be read as one company fewer.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 20);
  kit().check("told", shows("Datoteka je skraćena")).check("named", shows("KORISNIK.dbf")).keys("Enter");
  EXPECT_EQ(run(), 1);
}

TEST_F(SpineStartup, AWorkingFolderWithoutWriteRightsIsNamed) {
  // Owner write is removed from the working folder, so the check must name the folder and not take
  // it for a second running copy.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  kit().check("folder named", shows("U radnu mapu nije moguće pisati")).check("path", shows(dir_.filename().string()))
      .check("not the second-copy alert", [](const con::Screen& s) {
        return s.dump().find("POKRENUT") == std::string::npos ? "" : std::string("second-copy alert");
      })
      .keys("Enter");
  // Root writes any folder regardless of its rights, so only a non-root run is expected to fail in
  // this process.
  if (::geteuid() != 0) {
    EXPECT_EQ(run(), 1);
  } else {
    // The administrator may write any folder: the program runs as a station
    // user (65534) in a child process, which reports its checks by its status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child reports by status: 3 when it cannot become user 65534, 4 when that user cannot
      // enter the folder, 0 when MAIN returned 1 with no failed check, and 1 otherwise.
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      if (::access(".", R_OK | X_OK) != 0) ::_exit(4);  // the station user cannot reach the copy
      const int status = run();
      ::_exit(status == 1 && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 4) GTEST_SKIP() << "the station user (65534) cannot reach " << dir_;
    EXPECT_EQ(WEXITSTATUS(st), 0) << "the station user's run (its checks are printed above)";
  }
  // Gives back write rights, so the folder is writable again after the test.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST_F(SpineStartup, RowTwentyFourMessagesHideTheLicenceTextAndItIsNotCut) {
  // A missing starting warehouse forces a message on row 24 after the login.
  setStartWarehouse("NEMA");
  // Before the login row 24 must carry the licence text whole.
  kit().keys("Enter").check("licence whole, ending at column 79", [](const con::Screen& s) {
    const std::string licence = "Jadranska trgovina Mornar d.o.o.";
    const std::string row = s.rowText(24);
    return row.find(licence) != std::string::npos ? "" : "row 24: " + row;
  });
  kit().type("ANA").keys("Enter").type("ana1").keys("Enter");
  // The message must take row 24 alone, with no part of the licence text left beside it.
  kit().check("only the message on row 24", [](const con::Screen& s) {
    const std::string row = s.rowText(24);
    return row.find("SETUP !") != std::string::npos && row.find("Mornar") == std::string::npos ? "" : "row 24: " + row;
  });
  kit().keys("Enter");
  kraj();
  EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace zolt::core::testing
