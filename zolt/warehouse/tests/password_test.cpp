// password_test.cpp - the reconciliation password from the installation
// settings file: trimmed, hashed, and refused with a message when missing.
#include <gtest/gtest.h>

#include <fstream>

#include "zolt/core/install_settings.h"
#include "zolt/core/password.h"
#include "zolt/warehouse/menu.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

class PasswordTest : public WarehouseTest {
 protected:
  // Clearing the settings file override here keeps this test's zolt.conf from reaching any later
  // test.
  void TearDown() override {
    core::install::setFileForTesting({});
    WarehouseTest::TearDown();
  }
};

TEST_F(PasswordTest, TrimmedTextAgainstTheStoredHash) {
  core::password::setCost(core::password::Cost::Min);
  // MAS_HASH holds a value that is no hash, so the passing checks below rest on USK_HASH alone.
  std::ofstream(dir_ / "zolt.conf") << "MAS_HASH = x\nUSK_HASH = " << core::password::hash("usk") << "\n";
  core::install::setFileForTesting(dir_ / "zolt.conf");
  EXPECT_TRUE(reconciliationPassword("usk"));
  // Spaces around the text are trimmed before the check, but case is kept, as the next line shows.
  EXPECT_TRUE(reconciliationPassword(" usk "));
  EXPECT_FALSE(reconciliationPassword("USK"));
  EXPECT_FALSE(reconciliationPassword(""));
  // A failed password leaves the tone list empty.
  EXPECT_TRUE(kit().tones().tones().empty()) << "a wrong password returns silently";
}

TEST_F(PasswordTest, WithoutTheSettingBothReconciliationsAreRefused) {
  std::ofstream(dir_ / "zolt.conf") << "MAS_HASH = x\n";
  core::install::setFileForTesting(dir_ / "zolt.conf");
  // With no USK_HASH line the refusal message is expected on row 24, and the scripted Enter
  // dismisses it.
  kit().expectRowContains(24, "Lozinka za usklade nije postavljena").keys("Enter");
  EXPECT_FALSE(reconciliationPassword("usk"));
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::warehouse::testing
