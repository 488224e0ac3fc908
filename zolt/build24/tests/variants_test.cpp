// variants_test.cpp - every difference between the two builds as one table
// row: the same scripted session run with the first and with the second
// build selected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "zolt/build24/forms.h"
#include "zolt/core/build_variant.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/os/process.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/modules/backoffice.h"
#include "zolt/retail/seam.h"

namespace zolt::core::testing {
namespace {

namespace tb = platform::tables;

std::string settingsField(const char* field) {
  tb::WorkAreas s;
  EXPECT_TRUE(s.use("JADRAN/DBF2/SETUP.dbf", {}).isOk());
  std::string value = s.current().get(field).text();
  (void)s.closeAll();
  return trim(value);
}

void setSettingsField(const char* field, const std::string& value) {
  tb::WorkAreas s;
  tb::UseOptions o;
  o.share = tb::lock::Share::Exclusive;
  ASSERT_TRUE(s.use("JADRAN/DBF2/SETUP.dbf", o).isOk());
  ASSERT_TRUE(s.current().replace(field, platform::Value::character(value)).isOk());
  ASSERT_TRUE(s.closeAll().isOk());
}

class BuildVariants : public DemoTest {
 protected:
  // Logs in on the first company and leaves through "Kraj".
  void session(Build build) {
    ScopedBuild scoped(build);
    kit().keys("Enter").type("ANA").keys("Enter").type("ana1").keys("Enter");
    kit().keys("Esc Enter");
    EXPECT_EQ(MAIN(), 0);
    expectScriptClean();
  }
};

TEST_F(BuildVariants, SessionStartOnABlankAndOnAFilledSettingsRecord) {
  modules::registerBackOfficeModules();
  const std::string pdfSwitches = " /LINES /LEFT0.5 /TOP0.5 /F'Lucida Console'";
  setSettingsField("TISKOV1", "");
  setSettingsField("TISKOV2", "");
  struct Row {
    Build build;
    std::string version, screen, tiskov1, tiskov2;
  } rows[] = {
      {Build::First, "v.23", "MEM\\master23", "", ""},
      {Build::Second, "v.24w", "MEM\\master24", trim(pdfSwitches), platform::cp::utf8ToCp852("/RAW /SEL'PISAČ'")},
  };
  for (const auto& r : rows) {
    session(r.build);
    EXPECT_EQ(varText("VERZIJA"), r.version);
    EXPECT_EQ(varText("SM_PRIK"), r.screen);
    EXPECT_EQ(settingsField("TISKOV1"), r.tiskov1);
    EXPECT_EQ(settingsField("TISKOV2"), r.tiskov2);
    // The session reads what it finds, the defaults included.
    EXPECT_EQ(trim(varText("M_TISKOV1")), r.tiskov1);
  }
  // A filled record keeps its own switches in the second build.
  setSettingsField("TISKOV1", " /LINES /F'Courier' ");
  session(Build::Second);
  EXPECT_EQ(settingsField("TISKOV1"), "/LINES /F'Courier'");
}

// The receipt file's letters with the receipt code page "CZS": left as they
// are by the first build, plain in the second (its CONV_MAL registered over
// the shared one, as zolt24w's main does).
TEST_F(BuildVariants, ReceiptCodePageCzs) {
  const std::string receipt = platform::cp::utf8ToCp852("Čokolada šećer 1,00\r\n");
  const struct {
    Build build;
    std::string after;
  } rows[] = {{Build::First, receipt}, {Build::Second, "Cokolada secer 1,00\r\n"}};
  for (const auto& r : rows) {
    modules::registerBackOfficeModules();
    if (r.build == Build::Second) build24::registerSecondBuildForms();
    ScopedBuild scoped(r.build);
    std::ofstream("RACUN.TXT", std::ios::binary) << receipt;
    setVarText("M_PRN", "RACUN.TXT");
    setVarText("M_MAL_CP", "CZS");
    ASSERT_EQ(callFunction<bool>("CONV_MAL"), std::optional<bool>(true));
    std::ifstream in("RACUN.TXT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), r.after);
  }
}

// The cash drawer with a code: the first build writes it to the drawer
// port's file; the second writes the "L" file beside the receipt print file
// and hands it to the print bridge (its OTV_LAD registered over the shared one).
TEST_F(BuildVariants, CashDrawerCode) {
  const std::string code = std::string("\x1bp\0\x19\xfa", 5);
  const struct {
    Build build;
    const char* written;  // the file that gets the code
    std::vector<std::vector<std::string>> bridge;
  } rows[] = {
      {Build::First, "LADICA.BIN", {}},
      {Build::Second, "JADRAN/DBF2/LRACUN.TXT", {{"tiskal.exe", "/RAW", "/SEL'kasa'", "JADRAN\\DBF2\\LRACUN.TXT"}}},
  };
  kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
  for (const auto& r : rows) {
    SCOPED_TRACE(r.build == Build::First ? "build 23" : "build 24");
    modules::registerBackOfficeModules();
    if (r.build == Build::Second) build24::registerSecondBuildForms();
    ScopedBuild scoped(r.build);
    std::filesystem::remove("LADICA.BIN");
    std::filesystem::remove("JADRAN/DBF2/LRACUN.TXT");
    platform::os::RecordingProcessRunner runner;
    platform::os::ScopedProcessRunner use(runner);
    retail::TillSettings s;
    s.printFile = "JADRAN\\DBF2\\RACUN.TXT";
    s.drawerCode = "CHR(27)+'p'+CHR(0)+CHR(25)+CHR(250)";
    s.drawerPort = "LADICA.BIN";
    s.bridgeSwitches = "/RAW /SEL'kasa' ";
    retail::openDrawer(s);
    std::ifstream in(r.written, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), code);
    std::vector<std::vector<std::string>> started;
    for (const auto& call : runner.calls()) started.push_back(call.argv);
    EXPECT_EQ(started, r.bridge);
  }
  EXPECT_FALSE(std::filesystem::exists("LADICA.BIN")) << "the second build never writes the port's file";
}

TEST(BuildVariantTable, NamesEveryRoutineWithASecondFormAndNoOther) {
  EXPECT_EQ(secondBuildRoutines().size(), 12u);
  {
    ScopedBuild second(Build::Second);
    for (auto r : secondBuildRoutines()) EXPECT_TRUE(secondBuildForm(r)) << r;
  }
  for (auto r : secondBuildRoutines()) EXPECT_FALSE(secondBuildForm(r)) << r;
  EXPECT_THROW(secondBuildForm("MAL_UNBX"), std::logic_error) << "same form in both builds";
}

}  // namespace
}  // namespace zolt::core::testing
