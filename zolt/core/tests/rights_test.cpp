// rights_test.cpp - VERIFY against the demo rights table, the hidden
// password entry, check values and the master login.
#include <gtest/gtest.h>

#include "demo_fixture.h"
#include "zolt/core/net.h"
#include "zolt/core/password.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/rights.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;

class SpineRights : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    setVarText("DBFVAR", "JADRAN\\DBF");
    setVarText("MEMVAR", "MEM");
    kit().console().settings().confirm = true;  // as MAIN sets it: fields are left with Enter
  }
};

TEST_F(SpineRights, VerifyByLevelAndRequiredLevel) {
  struct Case {
    const char* level;
    const char* key;
    bool allowed;
    const char* screen;  // refusal shown, "" for none
  };
  const Case cases[] = {
      {"1", "nema_ga", true, ""},                    // level 1 passes even a missing key
      {"2", "mal_unos", true, ""},                   // requires 3
      {"2", "por_izv", true, ""},                    // requires 2
      {"2", "ser_reo", false, "NEMATE OVLAST"},      // requires 1
      {"3", "por_izv", false, "NEMATE OVLAST"},      // requires 2
      {"3", "otp_unos", true, ""},                   // requires 3
      {"3", "nema_ga", false, "NEMA ZADANU RAZINU"}, // not in the table
      {"2", "skl_re", false, "NEMATE OVLAST"},       // the first key beginning with it: skl_rei (1)
      {"2", "MAL_UNOS", false, "NEMA ZADANU RAZINU"},  // case matters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level) + " " + c.key);
    setVarText("PRIORITY", c.level);
    if (*c.screen) {
      std::string want = c.screen;
      kit().check("refusal", [want](const con::Screen& s) {
        return s.dump().find(want) != std::string::npos ? "" : "no \"" + want + "\" on\n" + s.dump();
      }).keys("Enter");
    }
    const std::string before = kit().screen().saveAll();
    EXPECT_EQ(VERIFY(c.key), c.allowed);
    EXPECT_EQ(kit().screen().saveAll(), before);
    EXPECT_TRUE(kit().scriptDone());
    EXPECT_EQ(platform::tables::workAreas().find("priorit"), nullptr) << "the rights table is closed again";
  }
  expectScriptClean();
}

TEST_F(SpineRights, HiddenPasswordEntry) {
  struct Case {
    const char* keys;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"a b c Enter", "abc       "},
      {"Backspace b c Enter", " bc       "},   // the first position stays blank
      {"a b Left c Enter", "ac        "},      // Left goes back like Backspace
      {"a Space b Enter", "a b       "},      // a blank leaves its position blank
      {"1 2 3 4 5 6 7 8 9 0 X", "1234567890"},  // one more key after ten, discarded
      {"a b Esc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    kit().keys(c.keys);
    EXPECT_EQ(LOZINKA(12, 22), c.result);
    EXPECT_TRUE(kit().scriptDone());
  }
  expectScriptClean();
  kit().keys("x y Enter");
  (void)LOZINKA(12, 22);
  EXPECT_EQ(row(12).substr(23, 2), "**");
}

TEST(SpineCheckValue, AcceptsOnlyTheSamePasswordAndLevel) {
  password::setCost(password::Cost::Min);
  const std::string chk = SIF("Ana Kovačević", "ANA", "ana1      ", "1");
  EXPECT_TRUE(SIF_PROVJERA(chk + "   ", "Ana Kovačević", "ANA", "ana1      ", "1"));
  EXPECT_FALSE(SIF_PROVJERA(chk, "Ana Kovačević", "ANA", "1ana      ", "1")) << "no anagram";
  EXPECT_FALSE(SIF_PROVJERA(chk, "Ana Kovačević", "ANA", "ana1      ", "2"));
  EXPECT_FALSE(SIF_PROVJERA(chk, "Ana Kovačević", "MAR", "ana1      ", "1"));
  EXPECT_NE(SIF("Ana", "ANA", "ana1", "1"), SIF("Ana", "ANA", "ana1", "1")) << "salted afresh";
  EXPECT_FALSE(SIF_PROVJERA("", "Ana", "ANA", "ana1", "1"));
  password::setCost(password::Cost::Interactive);
}

TEST_F(SpineRights, MasterPasswordLogsInAtLevelOneWithAnyCode) {
  ASSERT_TRUE(NET_USE("JADRAN\\DBF\\oper"));
  ASSERT_TRUE(openIndex("JADRAN\\DBF\\oper"));
  kit().type("IVA").keys("Enter").type("Glavna-23").keys("Enter");
  EXPECT_TRUE(PRIJAVA(kCompanyLogin));
  EXPECT_EQ(varText("PRIORITY"), "1");
  EXPECT_EQ(row(13).substr(22, 23), "KORVAN - Master login !");
  ASSERT_GE(kit().tones().tones().size(), 3u);
  EXPECT_EQ(kit().tones().tones()[0].hz, 1250);
  expectScriptClean();
}

// A station user can write the working and company folders: a saved-variable
// file with the hash of a password of their own, dropped there under the
// name the master hash once had, must give them nothing.
TEST_F(SpineRights, PlantedMasterFileChangesNothing) {
  password::setCost(password::Cost::Min);
  const std::string planted = password::hash("Zlo-1");
  password::setCost(password::Cost::Interactive);
  ASSERT_FALSE(planted.empty());
  for (const char* where : {"MASTER.mem", "MASTER.MEM", "JADRAN/DBF/MASTER.mem", "JADRAN/DBF2/MASTER.MEM"}) {
    std::string error;
    ASSERT_TRUE(platform::memfile::write(where, {{"MAS_HASH", platform::Value::character(planted)}}, error)) << error;
  }
  ASSERT_TRUE(NET_USE("JADRAN\\DBF\\oper"));
  ASSERT_TRUE(openIndex("JADRAN\\DBF\\oper"));
  kit().type("IVA").keys("Enter").type("Zlo-1").keys("Enter");
  kit().check("planted password refused", [](const con::Screen& s) {
    return s.dump().find("POGREŠNA") != std::string::npos ? "" : std::string("no l_pog");
  }).keys("Enter");
  kit().type("IVA").keys("Enter").type("Glavna-23").keys("Enter");
  EXPECT_TRUE(PRIJAVA(kCompanyLogin));
  EXPECT_EQ(varText("PRIORITY"), "1");
  EXPECT_EQ(row(13).substr(22, 23), "KORVAN - Master login !");
  expectScriptClean();
}

TEST_F(SpineRights, WithoutAMasterSettingThereIsNoMasterLogin) {
  install::setFileForTesting(dir_ / "no-such-settings.conf");
  EXPECT_EQ(MAS_PWD(), "");
  ASSERT_TRUE(NET_USE("JADRAN\\DBF\\oper"));
  ASSERT_TRUE(openIndex("JADRAN\\DBF\\oper"));
  kit().type("IVA").keys("Enter").type("Glavna-23").keys("Enter");
  kit().check("refused", [](const con::Screen& s) {
    return s.dump().find("POGREŠNA") != std::string::npos ? "" : std::string("no l_pog");
  }).keys("Enter Esc");
  EXPECT_FALSE(PRIJAVA(kCompanyLogin));
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::core::testing
