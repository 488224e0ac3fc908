// end_to_end_test.cpp - tiskal started the way the back office starts it
// ("tiskal.exe <switches> <file>>nul" through the process runner) prints into
// a private CUPS daemon: raw bytes (print mode "8") and rendered pages ("W").
#include <gtest/gtest.h>

#include <cstdlib>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/engine/render/tests/private_cups.h"
#include "zolt/core/platform/os/process.h"

namespace tiskalo {
namespace {

class TiskaloEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cups_ = new test::PrivateCups({"rawq"});
    const char* old = std::getenv("PATH");
    std::string path = std::string(ZOLT_BINARY_DIR) + "/bin:" + (old ? old : "/usr/bin:/bin");
    ::setenv("PATH", path.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete cups_;
    cups_ = nullptr;
  }
  void SetUp() override {
    if (!cups_->Available()) GTEST_SKIP() << cups_->Why();
    ASSERT_FALSE(zolt::platform::os::findProgram("tiskal.exe").empty());
  }
  // The back office's ">Pisač": the switch text, the file name, ">nul".
  zolt::platform::os::RunResult Pisac(const std::string& switches, const std::string& file) {
    return zolt::platform::os::runCommand("tiskal.exe " + switches + file + ">nul");
  }

  static test::PrivateCups* cups_;
  test::TempFolder dir;
};

test::PrivateCups* TiskaloEndToEnd::cups_ = nullptr;

TEST_F(TiskaloEndToEnd, RawModeDeliversTheBytesUnchanged) {
  std::string bytes =
      "\x1b@\x1b"
      "E"
      "RACUN br. 1734\x1b"
      "F\r\nIznos:  100,00\r\n\x0c";
  std::string file = dir.Write("1734.dok", bytes);
  ASSERT_TRUE(Pisac("/S /RAW /SEL'rawq' ", file).succeeded());
  auto jobs = cups_->Jobs("rawq", 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], bytes);
}

TEST_F(TiskaloEndToEnd, WindowsModeDeliversRenderedPagesToTheDefaultQueue) {
  std::string file = dir.Write("1735.dok",
                               "RACUN br. 1735\r\n\x0c"
                               "Strana 2\r\n");
  std::size_t before = cups_->Jobs("rawq", 0, {}).size();
  ASSERT_TRUE(Pisac("/S /PAGE800x500 /LAND /JOB'Racun 1735' ", file).succeeded());
  auto jobs = cups_->Jobs("rawq", before + 1);
  ASSERT_EQ(jobs.size(), before + 1);
  const std::string& pdf = jobs.back();
  EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
  std::string options = cups_->Options("rawq").back();
  EXPECT_EQ(options.rfind("Racun 1735\n", 0), 0u);
  EXPECT_NE(options.find("orientation-requested=4"), std::string::npos);
}

}  // namespace
}  // namespace tiskalo
