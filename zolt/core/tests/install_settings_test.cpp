// install_settings_test.cpp - reading the installation settings file and the
// demo installation's file the build writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "demo_fixture.h"
#include "zolt/core/install_settings.h"
#include "zolt/core/password.h"
#include "zolt/core/platform/console/tests/tmux_driver.h"

namespace zolt::core::testing {
namespace {

namespace fs = std::filesystem;

// Each test redirects the settings lookup to a file of its own under the temp folder; TearDown
// clears the redirect before deleting the file, so later tests look up the real location again.
class InstallSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time from sharing one
    // file.
    file_ = fs::temp_directory_path() / ("zolt-install-" + std::to_string(::getpid()) + ".conf");
    install::setFileForTesting(file_);
  }
  void TearDown() override {
    install::setFileForTesting({});
    fs::remove(file_);
  }
  // Binary mode keeps the CR bytes for the reader to drop, and trunc makes each write replace what
  // an earlier one left.
  void write(const std::string& text) { std::ofstream(file_, std::ios::binary | std::ios::trunc) << text; }
  fs::path file_;
};

TEST_F(InstallSettings, ReadsNamedValues) {
  // Covers, one line each, a comment, a blank line, CRLF endings, spaces around a lowercase name,
  // a line without '=' and an empty value.
  write("# comment = not a setting\r\n"
        "\n"
        "MAS_HASH = $argon2id$v=19$m=8,t=1,p=1$abc=$def\r\n"
        "  usk_hash=plain value with = inside  \n"
        "NO EQUALS SIGN\n"
        "EMPTY =\n");
  struct Case {
    const char* name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"MAS_HASH", "$argon2id$v=19$m=8,t=1,p=1$abc=$def"},  // '=' in the value stays, CR dropped
      {"mas_hash", "$argon2id$v=19$m=8,t=1,p=1$abc=$def"},  // names ignore case
      {"USK_HASH", "plain value with = inside"},
      {"EMPTY", ""},
      {"# comment", std::nullopt},
      {"NO EQUALS SIGN", std::nullopt},
      {"MAS", std::nullopt},  // no prefix matches
  };
  // Streaming the name marks which case failed.
  for (const Case& c : cases) EXPECT_EQ(install::setting(c.name), c.value) << c.name;
  // With an override set, file() reports that path unchanged.
  EXPECT_EQ(install::file(), file_);
}

TEST_F(InstallSettings, MissingFileHasNoSettings) {
  // With no file at all, every lookup yields no value rather than an error.
  fs::remove(file_);
  EXPECT_EQ(install::setting("MAS_HASH"), std::nullopt);
}

TEST_F(InstallSettings, WithoutOverrideTheFileIsBesideTheProgramOrInEtc) {
  // Clearing the override makes file() choose its default.
  install::setFileForTesting({});
  const fs::path f = install::file();
  EXPECT_EQ(f.filename(), install::kFileName);
  const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / install::kFileName;
  // The expected path is chosen the same way: beside the running program when a file is there,
  // otherwise under /etc/zolt.
  EXPECT_EQ(f, fs::exists(beside) ? beside : fs::path("/etc/zolt") / install::kFileName);
}

// The build's test installation: the master password stored only as a hash.
TEST(InstallSettingsBuild, TestInstallationHoldsTheMasterHash) {
  install::setFileForTesting(testInstallSettings());
  const std::optional<std::string> h = install::setting("MAS_HASH");
  // The override is cleared before the asserts, so a failing ASSERT cannot leave it set for later
  // tests.
  install::setFileForTesting({});
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->find("Glavna"), std::string::npos);
  EXPECT_TRUE(password::verify(*h, "Glavna-23"));
  // A single changed letter case must fail, so the check is case-sensitive.
  EXPECT_FALSE(password::verify(*h, "glavna-23"));
}

// The administrator's way to write an installation's own file.
TEST_F(InstallSettings, DataGeneratorWritesHashedSettings) {
  const fs::path text = file_.string() + ".txt";
  // The @HASH(...) value is what the generator must store as a hash.
  std::ofstream(text) << "# comment\nmas_hash = @HASH(Tajna-1)\nMJESTO = Zadar\n";
  int status = -1;
  platform::console::testing::runProgram(
      {std::string(ZOLT_BINARY_DIR) + "/bin/zolt-datagen", "--settings", text.string(), file_.string()}, &status);
  // The input text is deleted before any assert can stop the test.
  fs::remove(text);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The fixture's override still points at file_, which the generator has just written.
  const std::optional<std::string> h = install::setting("MAS_HASH");
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->find("Tajna"), std::string::npos) << "only the hash is stored";
  EXPECT_TRUE(password::verify(*h, "Tajna-1"));
  EXPECT_EQ(install::setting("mjesto"), "Zadar");
}

}  // namespace
}  // namespace zolt::core::testing
