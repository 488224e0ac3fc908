// field_walk_test.cpp - every entry field of the till program against the
// table field its value is stored in: the program headless on a copy of the
// test demo's second station, every menu item chosen, and a receipt typed
// into its lines, the quick card form and the payment
// (zolt/core/tests/field_walk.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "kasaw/forms.h"
#include "kasaw/scanner.h"
#include "kasaw/scanner_link.h"
#include "kasaw/start.h"
#include "kasaw/tests/kasaw_fixture.h"
#include "kasaw/tests/terminal_double.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/os/serial.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/file_faults.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/tests/field_walk.h"
#include "zolt/modules/backoffice.h"

namespace zolt::kasaw {
namespace {

namespace con = platform::console;

class TillFieldWalk : public core::testing::DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    modules::registerBackOfficeModules();
    registerTillProgram();
    registerOwnForms();
    core::installFaultHandler();
    platform::dates::setToday(platform::dates::fromYmd(2026, 3, 2));
    std::filesystem::current_path(dir_ / "STANICA2");
  }
  void TearDown() override {
    platform::dates::setToday(0);
    std::filesystem::current_path(dir_);
    DemoTest::TearDown();
  }

  void runOnce(const std::string& keys) {
    kit().type("ANA").keys("Enter").type("ana1").keys("Enter");
    if (!keys.empty()) kit().keys(keys);
    try {
      (void)MAIN();
    } catch (const con::ScriptExhausted&) {
    }
    // The same copy for every run (a fresh one each time takes minutes):
    // only the program's state is begun anew.
    (void)platform::tables::workAreas().closeAll();
    platform::variables().clear();
    kit_.reset();
    kit_ = std::make_unique<con::TestKit>();
  }
};

TEST_F(TillFieldWalk, FieldsHoldNoMoreThanTheirTables) {
  core::testing::fieldwalk::NoSyncs noSyncs;
  core::testing::fieldwalk::Walker w([this]() -> con::TestKit& { return kit(); });
  w.watch();
  w.walkMenus(3, 12, [this](const std::string& keys) { runOnce(keys); });
  // A receipt of seller 01: a line of 3003, the quick card form, the payment.
  const std::string receipt = "Home Enter 0 1 Enter";
  runOnce(receipt + " 3 0 0 3 Enter");
  runOnce(receipt + " F1 4 0 0 5 Enter");
  runOnce(receipt + " 3 0 0 3 Enter Esc Enter Enter");
  runOnce(receipt + " 3 0 0 3 Enter Esc Enter Enter Enter");
  core::testing::fieldwalk::Walker::stop();
  std::printf("%d runs, %d menus, %d fields compared\n", w.runs(), w.menusSeen(), w.fieldsCompared());
  EXPECT_GT(w.menusSeen(), 5) << "the walk did not get into the program";
  core::testing::fieldwalk::report(w);
}

// The hand-held terminal's transfer records over a pseudo-terminal, at and
// past the quantity field of the transfer work table MED_POM: a record is
// taken whole (its quantity as sent, its amount reckoned) or not at all.
class ScannerImportWalk : public testing::KasawDemoTest {
 protected:
  void SetUp() override {
    KasawDemoTest::SetUp();
    ASSERT_TRUE(pty_.ok());
    platform::os::setPortTable("COM2=" + pty_.name());
    setRecordWait(std::chrono::milliseconds(300));
    core::setVarText("KNT_USL", "2");
    activate("VELEPROD");
    ASSERT_TRUE(core::createWhenMissing("MED_POM"));
  }
  void TearDown() override {
    platform::os::setPortTable("");
    setRecordWait(std::chrono::milliseconds(3000));
    KasawDemoTest::TearDown();
  }
  // "" when the record left MED_POM whole or unchanged, else what it wrote.
  std::string transfer(const std::string& raw) {
    const std::size_t before = rows("MED_POM", "DBF2VAR").size();
    {
      testing::Terminal t(pty_, {testing::ready(raw), testing::say("OVER  \r")});
      kit().keys("Enter Enter").pause(3600).keys("Esc");
      MSP_SCANPAL();
      kit().dropScript();
    }
    const std::vector<Row> after = rows("MED_POM", "DBF2VAR");
    if (after.size() == before) return {};
    const Row& r = after.back();
    const ScanRecord rec = parseScanRecord(raw);
    if (after.size() == before + 1 && r.at("KOLICINA").num() == std::stod(rec.quantity) && r.at("IZNOS").num() != 0)
      return {};
    return "written with KOLICINA " + std::to_string(r.at("KOLICINA").num()) + ", IZNOS " +
           std::to_string(r.at("IZNOS").num());
  }

  platform::os::testing::Pty pty_;
};

TEST_F(ScannerImportWalk, TransferRecordsHoldNoMoreThanTheWorkTable) {
  const std::optional<core::tabledefs::TableDef> lines = core::tabledefs::find("MED_POM");
  ASSERT_TRUE(lines);
  int integers = 0, decimals = 0;
  for (const platform::tables::FieldDef& f : lines->fields)
    if (f.name == "KOLICINA") integers = f.length - f.decimals - 1, decimals = f.decimals;
  ASSERT_GT(integers, 0);
  const auto check = [this](const std::string& raw) { return transfer(raw); };
  core::testing::fieldwalk::walkImports({
      {"MSP_SCANPAL|KOLICINA width", testing::record("1001", "4"), check},
      {"MSP_SCANPAL|KOLICINA width", testing::record("1001", std::string(std::size_t(integers), '9')), check},
      {"MSP_SCANPAL|KOLICINA", testing::record("1001", std::string(std::size_t(integers + 1), '9')), check},
      {"MSP_SCANPAL|KOLICINA", testing::record("1001", "1." + std::string(std::size_t(decimals), '2') + "4"), check},
  });
}

}  // namespace
}  // namespace zolt::kasaw
