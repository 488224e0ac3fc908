// e2e_pdf_test.cpp - ">PDF" from the output menu on the demo company: the
// real print bridge turns the report into a PDF in the "PDF" folder of the
// working folder, which poppler and qpdf read without complaint.
#include <gtest/gtest.h>

#include "zolt/core/output/report.h"
#include "zolt/core/output/tests/e2e_support.h"

namespace zolt::core::testing::e2e {
namespace {

class PdfRouteE2e : public ReportE2eTest {
 protected:
  // A written PDF checked by the outside tools that are there.
  static void expectSoundPdf(const std::string& path) {
    const std::string pdf = fileBytes(path);
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u) << path;
    if (haveTool("pdfinfo")) {
      const ToolRun info = runTool({"pdfinfo", path});
      EXPECT_EQ(info.status, 0) << info.output;
      EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;
      EXPECT_NE(info.output.find("Pages:           1"), std::string::npos) << info.output;
    }
    if (haveTool("qpdf")) {
      const ToolRun check = runTool({"qpdf", "--check", path});
      EXPECT_EQ(check.status, 0) << check.output;
    }
    if (haveTool("pdftoppm")) {
      // The report on the page: some ink, mostly paper.
      const std::optional<double> ink = inkShare(path);
      ASSERT_TRUE(ink.has_value());
      EXPECT_GT(*ink, 0.002);
      EXPECT_LT(*ink, 0.3);
    }
    if (haveTool("pdftotext")) {
      // The report's text reads back, national letters included.
      const ToolRun text = runTool({"pdftotext", "-enc", "UTF-8", "-layout", path, "-"});
      EXPECT_EQ(text.status, 0) << text.output;
      EXPECT_NE(text.output.find("RAČUN br. 17"), std::string::npos) << text.output;
      EXPECT_NE(text.output.find("Šđčćž ŠĐČĆŽ"), std::string::npos) << text.output;
      EXPECT_NE(text.output.find("Kupac: Đuro Žagar"), std::string::npos) << text.output;
    }
  }
};

TEST_F(PdfRouteE2e, ReportBecomesAPdfInThePdfFolder) {
  const struct {
    const char* typed;
    const char* copy;     // the print file's copy the bridge reads
    const char* written;  // what stays in the folder
  } cases[] = {
      {"racun 17", "PDF/racun17", "PDF/racun17.PDF"},
      {"", "PDF/Dokument", "PDF/Dokument.PDF"},
      {"ponuda.pdf", "PDF/ponuda.pdf", "PDF/ponuda.PDF"},
      {"otpremnica.PDF", "PDF/otpremnica.PDF", "PDF/otpremnica.PDF"},  // the name asked for, no "#1"
  };
  settings("8");
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string("name \"") + k.typed + "\"");
    writeReport();
    route(kPdfItem, k.typed);
    EXPECT_EQ(varText("M_TISKOV9"), kTestSwitches + "/PDF ");
    EXPECT_EQ(varText("PRNT_NAZIV"), k.copy);
    if (std::string(k.copy) != k.written) {
      EXPECT_FALSE(std::filesystem::exists(k.copy)) << "the copy is deleted";
    }
    ASSERT_TRUE(std::filesystem::exists(k.written));
    expectSoundPdf(k.written);
    EXPECT_EQ(fileBytes(varText("NAZIV")), expectedReport()) << "the print file stays as it was";
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("PDF")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Dokument.PDF", "otpremnica.PDF", "ponuda.PDF", "racun17.PDF"}));
}

// A report without a page (a list with no rows) leaves a PDF of one blank
// page that every reader opens, never no file or one of no pages.
TEST_F(PdfRouteE2e, ReportWithoutPagesLeavesOneBlankPage) {
  settings("8");
  ASSERT_TRUE(PRIPREMA());  // nothing written but the closing eject
  route(kPdfItem, "");
  EXPECT_FALSE(std::filesystem::exists("PDF/Dokument"));
  ASSERT_TRUE(std::filesystem::exists("PDF/Dokument.PDF"));
  EXPECT_EQ(fileBytes("PDF/Dokument.PDF").rfind("%PDF-", 0), 0u);
  ASSERT_TRUE(haveTool("pdfinfo")) << "poppler-utils is needed";
  const ToolRun info = runTool({"pdfinfo", "PDF/Dokument.PDF"});
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Pages:           1"), std::string::npos) << info.output;
  const ToolRun ppm = runTool({"pdftoppm", "-r", "10", "-png", "PDF/Dokument.PDF", "PDF/blank"});
  EXPECT_EQ(ppm.status, 0) << ppm.output;
  if (haveTool("qpdf")) {
    const ToolRun check = runTool({"qpdf", "--check", "PDF/Dokument.PDF"});
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

}  // namespace
}  // namespace zolt::core::testing::e2e
