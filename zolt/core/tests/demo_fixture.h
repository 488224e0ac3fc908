// demo_fixture.h - a fresh copy of the test demo company (lowest password
// cost) as the working folder of each test, a headless console, and clean
// program-wide state (variables, work areas, drive table).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "zolt/core/install_settings.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/variables.h"

namespace zolt::core::testing {

inline std::string utf8(const std::string& cp852) { return platform::cp::cp852ToUtf8(cp852); }

// The test installation's settings file (lowest password cost).
inline std::filesystem::path testInstallSettings() {
  return std::filesystem::path(ZOLT_BINARY_DIR) / "data" / "test-install" / install::kFileName;
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("zolt-spine-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir_, fs::copy_options::recursive);
    fs::current_path(dir_);
    platform::variables().clear();
    (void)platform::tables::workAreas().closeAll();
    platform::tables::setNetErr(false);
    platform::tables::setRuntimeErrorHandler([this](const platform::tables::Status& s) { errors_.push_back(s.message()); });
    kit_ = std::make_unique<platform::console::TestKit>();
    install::setFileForTesting(testInstallSettings());
  }

  void TearDown() override {
    kit_.reset();
    install::setFileForTesting({});
    (void)platform::tables::workAreas().closeAll();
    platform::tables::setRuntimeErrorHandler({});
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  platform::console::TestKit& kit() { return *kit_; }
  // Checkpoint failures and checks never reached.
  void expectScriptClean() {
    for (const auto& f : kit_->report()) ADD_FAILURE() << f;
  }
  std::string row(int r) const { return kit_->screen().rowText(r); }

  std::filesystem::path dir_, previous_;
  std::vector<std::string> errors_;
  std::unique_ptr<platform::console::TestKit> kit_;
};

}  // namespace zolt::core::testing
