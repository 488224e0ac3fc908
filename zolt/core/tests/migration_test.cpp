// migration_test.cpp - the one-time rebuild of SETUP with the print-bridge
// switch fields: records kept, defaults written, untouched when done, and
// an interruption at any step leaves one whole table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo_fixture.h"
#include "zolt/core/session.h"
#include "zolt/core/util.h"

namespace zolt::core::testing {
namespace {

namespace tb = platform::tables;
namespace fs = std::filesystem;
using platform::Value;

// A relative path, used as given by every open below.
const char* kSetup = "JADRAN/DBF2/SETUP.dbf";

// The whole file as bytes, so two states of SETUP can be compared exactly.
std::string bytesOf(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Snapshot {
  bool hasTiskov = false;
  std::uint32_t records = 0;
  std::vector<std::string> years;
  std::string normal, tiskov2;
};

// Opens SETUP exclusively in its own work areas and closes them before returning, so the migration
// can open the table afterwards. Years come from every record in order; NORMAL and TISKOV2 come
// from the first record, and tiskov2 stays empty when the new fields are absent.
Snapshot read() {
  Snapshot s;
  tb::WorkAreas w;
  tb::UseOptions o;
  o.share = tb::lock::Share::Exclusive;
  EXPECT_TRUE(w.use(kSetup, o).isOk());
  tb::WorkArea& a = w.current();
  s.hasTiskov = a.fieldIndex("TISKOV1") >= 0 && a.fieldIndex("TISKOV2") >= 0;
  s.records = a.recordCount();
  for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip()) s.years.push_back(a.get("POSL_GOD").text());
  (void)a.goTop();
  s.normal = trim(a.get("NORMAL").text());
  if (s.hasTiskov) s.tiskov2 = a.get("TISKOV2").text();
  (void)w.closeAll();
  return s;
}

class SpineMigration : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    setVarText("DBF2VAR", "JADRAN\\DBF2");
  }
  void TearDown() override {
    // Clearing the hook keeps a throwing hook from reaching later tests even when one fails
    // midway.
    setMigrationStepHook({});
    DemoTest::TearDown();
  }
  // Replaces the demo SETUP with one of the old layout holding two records.
  void makeOldSetup() {
    // The current SETUP's fields minus TISKOV1 and TISKOV2 form the old layout.
    std::vector<tb::FieldDef> fields;
    {
      tb::DbfTable t;
      ASSERT_TRUE(t.open(kSetup, tb::lock::Share::Exclusive).isOk());
      for (const auto& f : t.fieldDefs())
        if (f.name != "TISKOV1" && f.name != "TISKOV2") fields.push_back(f);
    }
    ASSERT_TRUE(tb::DbfTable::create(kSetup, fields, true).isOk());
    tb::WorkAreas w;
    tb::UseOptions o;
    o.share = tb::lock::Share::Exclusive;
    ASSERT_TRUE(w.use(kSetup, o).isOk());
    for (const char* year : {"2024", "2025"}) {
      ASSERT_TRUE(w.current().appendBlank().isOk());
      ASSERT_TRUE(w.current().replace("POSL_GOD", Value::character(year)).isOk());
      // The old NORMAL value, which the migration must replace with CHR(18).
      ASSERT_TRUE(w.current().replace("NORMAL", Value::character("CHR(27)+'P'")).isOk());
    }
    ASSERT_TRUE(w.closeAll().isOk());
  }
};

TEST_F(SpineMigration, ASetupWithoutTiskov1IsRebuiltOnceWithDefaultsAndEveryRecord) {
  makeOldSetup();
  ASSERT_TRUE(SETUP_MIGRACIJA());
  Snapshot s = read();
  EXPECT_TRUE(s.hasTiskov);
  EXPECT_EQ(s.records, 2u);
  EXPECT_EQ(s.years, (std::vector<std::string>{"2024", "2025"}));
  EXPECT_EQ(s.normal, "CHR(18)");
  EXPECT_EQ(rtrim(s.tiskov2), " /RAW /SEL'PISA\xAC'") << "Č stored as CP852 0xAC";
  EXPECT_TRUE(fs::is_directory("PDF"));
  // No temporary table or open SET_OLD alias may remain after a finished migration.
  EXPECT_FALSE(fs::exists("JADRAN/DBF2/SETnew.dbf"));
  EXPECT_TRUE(platform::tables::workAreas().find("SET_OLD") == nullptr);

  const std::string after = bytesOf(kSetup);
  ASSERT_TRUE(SETUP_MIGRACIJA());
  EXPECT_EQ(bytesOf(kSetup), after) << "a SETUP that has TISKOV1 is left untouched";
}

TEST_F(SpineMigration, AnInterruptionAtAnyStepLeavesOneWholeTable) {
  // Each pass rebuilds the old table and makes the hook throw at step failAt, for steps 1 to 5.
  for (int failAt = 1; failAt <= 5; ++failAt) {
    SCOPED_TRACE("interrupted at step " + std::to_string(failAt));
    makeOldSetup();
    setMigrationStepHook([failAt](int step) {
      if (step == failAt) throw std::runtime_error("power cut");
    });
    EXPECT_THROW(SETUP_MIGRACIJA(), std::runtime_error);
    setMigrationStepHook({});
    Snapshot s = read();
    // Only step 5 comes after the rename, so only then does SETUP already have the new layout.
    EXPECT_EQ(s.hasTiskov, failAt == 5) << "old before the rename, new after it";
    EXPECT_EQ(s.records, 2u);
    EXPECT_EQ(s.normal, failAt == 5 ? "CHR(18)" : "CHR(27)+'P'");
    // A second call on the interrupted state must complete the migration.
    ASSERT_TRUE(SETUP_MIGRACIJA()) << "the next start finishes the job";
    s = read();
    EXPECT_TRUE(s.hasTiskov);
    EXPECT_EQ(s.years, (std::vector<std::string>{"2024", "2025"}));
  }
}

}  // namespace
}  // namespace zolt::core::testing
