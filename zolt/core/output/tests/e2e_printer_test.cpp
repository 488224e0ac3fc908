// e2e_printer_test.cpp - ">Pisač" from the output menu on the demo company:
// the real print bridge takes the report to a private CUPS daemon. Print
// mode "8" sends the print file's bytes raw, blank its 7-bit twin, "W" the
// pages rendered as a PDF job.
#include <gtest/gtest.h>

#include "zolt/core/output/report.h"
#include "zolt/core/output/tests/e2e_support.h"

namespace zolt::core::testing::e2e {
namespace {

constexpr const char* kQueue = "e2e-pisac";
constexpr const char* kOtherQueue = "e2e-drugi";
constexpr const char* kNationalQueue = "PISAČ";  // a queue name in UTF-8

class PrinterRouteE2e : public ReportE2eTest {
 protected:
  static void SetUpTestSuite() {
    // The user's own choice of printer must not reach the private daemon.
    printerEnv_ = new ScopedEnv("PRINTER", std::nullopt);
    lpdestEnv_ = new ScopedEnv("LPDEST", std::nullopt);
    cups_ = new PrivateCups({kQueue, kOtherQueue, kNationalQueue});
    queuesMade_ = cups_->Available();
  }
  static void TearDownTestSuite() {
    delete cups_;
    delete lpdestEnv_;
    delete printerEnv_;
    cups_ = nullptr;
  }
  void SetUp() override {
    if (!cups_->Available()) GTEST_SKIP() << cups_->Why();
    ASSERT_TRUE(queuesMade_) << "lpadmin made the capture queues";
    ReportE2eTest::SetUp();
  }
  // Jobs captured on `queue` so far.
  static std::size_t jobCount(const char* queue) { return cups_->Jobs(queue, 0, {}).size(); }

  static PrivateCups* cups_;
  static ScopedEnv* printerEnv_;
  static ScopedEnv* lpdestEnv_;
  static bool queuesMade_;
};

PrivateCups* PrinterRouteE2e::cups_ = nullptr;
ScopedEnv* PrinterRouteE2e::printerEnv_ = nullptr;
ScopedEnv* PrinterRouteE2e::lpdestEnv_ = nullptr;
bool PrinterRouteE2e::queuesMade_ = false;

TEST_F(PrinterRouteE2e, RawModesSendTheFileBytesToTheDefaultQueue) {
  const struct {
    const char* mode;
    const char* sent;  // the file whose bytes the printer gets
  } cases[] = {{"8", "NAZIV"}, {" ", "NAZIV852"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string("print mode \"") + k.mode + "\"");
    settings(k.mode);
    EXPECT_EQ(varText("M_TISKOV1"), kTestSwitches);
    const std::size_t before = jobCount(kQueue);
    writeReport();
    route(kPrinterItem);
    EXPECT_EQ(varText("M_TISKOV9"), kTestSwitches + "/RAW ");
    const std::string sent = fileBytes(varText(k.sent));
    ASSERT_FALSE(sent.empty());
    const auto jobs = cups_->Jobs(kQueue, before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.back(), sent) << "the printer gets the file unchanged";
  }
  // The print file itself: control strings evaluated, code page 852 kept.
  EXPECT_EQ(fileBytes(varText("NAZIV")), expectedReport());
  EXPECT_EQ(jobCount(kOtherQueue), 0u);
}

// A document that names its own printer in an in-band block, as the
// receipt-printer setting does. The bridge follows the block's printer only
// when its settings trust in-band blocks; either way the printer gets the
// block's bytes as NULs and the rest unchanged.
TEST_F(PrinterRouteE2e, RawInBandBlockIsBlankedAndChoosesTheQueueOnlyWhenTrusted) {
  const std::string block = std::string("\x1b\"/RAW /SEL'") + kOtherQueue + "'\"";
  settings("8");
  for (const bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "trusted blocks" : "layout-only blocks");
    if (trusted) trustInBandBlocks();
    const char* target = trusted ? kOtherQueue : kQueue;
    const char* other = trusted ? kQueue : kOtherQueue;
    const std::size_t before = jobCount(target), untouched = jobCount(other);
    writeReport(block);
    route(kPrinterItem);
    const std::string file = fileBytes(varText("NAZIV"));
    ASSERT_EQ(file, expectedReport(block));
    const auto jobs = cups_->Jobs(target, before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.back(), std::string(block.size(), '\0') + file.substr(block.size()));
    EXPECT_EQ(jobCount(other), untouched);
  }
}

TEST_F(PrinterRouteE2e, WindowsModeSendsRenderedPagesAsPdf) {
  settings("W");
  const std::size_t before = jobCount(kQueue);
  writeReport();
  route(kPrinterItem);
  const auto jobs = cups_->Jobs(kQueue, before + 1);
  ASSERT_EQ(jobs.size(), before + 1);
  const std::string& pdf = jobs.back();
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u) << "a PDF job, not the print file";
  const std::string path = (dir_ / "job.pdf").string();
  std::ofstream(path, std::ios::binary) << pdf;
  if (haveTool("pdfinfo")) {
    const ToolRun info = runTool({"pdfinfo", path});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Pages:           1"), std::string::npos)
        << "one page: the closing eject adds none\n" << info.output;
    // 80 x 50 mm from /PAGE800x500.
    EXPECT_NE(info.output.find("226.8 x 141.7"), std::string::npos) << info.output;
  }
  if (haveTool("pdftoppm")) {
    const std::optional<double> ink = inkShare(path);
    ASSERT_TRUE(ink.has_value());
    EXPECT_GT(*ink, 0.002) << "the report is on the page";
    EXPECT_LT(*ink, 0.3);
  }
}

// A job the bridge could not print ends it with a failure status, which the
// back office shows on row 24.
TEST_F(PrinterRouteE2e, PrinterTheBridgeCannotFindIsReportedOnRow24) {
  settings("8", kTestSwitches + "/SEL'nema-ga' ");
  const std::size_t before = jobCount(kQueue) + jobCount(kOtherQueue);
  writeReport();
  kit().keys(kPrinterItem).keys("Enter");
  kit().check("the failure on row 24", [](const platform::console::Screen& s) {
    const std::string r = s.rowText(24);
    return r.find("tiskal") != std::string::npos && r.find("GREŠKOM") != std::string::npos ? std::string()
                                                                                          : "row 24: " + r;
  });
  kit().keys("Enter Esc");
  POZOR2();
  expectScriptClean();
  EXPECT_EQ(jobCount(kQueue) + jobCount(kOtherQueue), before) << "nothing printed anywhere";
}

// The bridge's status decides the row-24 message: a job done with a
// substituted face, or on a printer named with national letters (typed in
// code page 852 in the settings), is no failure; a printer it cannot find is.
TEST_F(PrinterRouteE2e, RowTwentyFourShowsExactlyTheFailedRuns) {
  const struct {
    const char* name;
    std::string switches;
    const char* queue;  // where the job goes; none when it fails
  } cases[] = {
      {"substituted face", "/F'Nepostojeci' " + kTestSwitches, kQueue},
      {"printer with national letters", kTestSwitches + t852("/SEL'PISAČ' "), kNationalQueue},
      {"printer not found", kTestSwitches + "/SEL'nema-ga' ", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    settings("W", k.switches);
    const std::size_t before = jobCount(kQueue) + jobCount(kOtherQueue) + jobCount(kNationalQueue);
    const std::size_t onQueue = k.queue ? jobCount(k.queue) : 0;
    writeReport();
    if (k.queue) {
      route(kPrinterItem);
      EXPECT_EQ(cups_->Jobs(k.queue, onQueue + 1).size(), onQueue + 1);
      continue;
    }
    kit().keys(kPrinterItem).keys("Enter");
    kit().check("the failure on row 24", [](const platform::console::Screen& s) {
      const std::string r = s.rowText(24);
      return r.find("GREŠKOM") != std::string::npos ? std::string() : "row 24: " + r;
    });
    kit().keys("Enter Esc");
    POZOR2();
    expectScriptClean();
    EXPECT_EQ(jobCount(kQueue) + jobCount(kOtherQueue) + jobCount(kNationalQueue), before);
  }
}

}  // namespace
}  // namespace zolt::core::testing::e2e
