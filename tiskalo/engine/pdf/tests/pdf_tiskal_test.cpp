// pdf_tiskal_test.cpp - the bridge's command line with the PDF destination:
// "/PDF" and a print file give a text PDF beside the input.
#include <gtest/gtest.h>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/engine/pdf/pdf_job.h"
#include "tiskalo/engine/pdf/tests/pdf_tools.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "tiskalo/shell/startup.h"

namespace tiskalo::test {
namespace {

TEST(PdfTiskal, PdfSwitchWritesTheTextPdfBesideTheInput) {
  TempFolder dir;
  shell::FakeInstanceSignals signals;
  RecordingRenderer others;
  PdfJobRenderer renderer(others);
  platform::FreeTypeFontProvider fonts;
  shell::StartupEnvironment env;
  env.programPath = dir.File("tiskal");
  env.settingsPath = dir.File("settings.ini");
  env.signals = &signals;
  env.renderer = &renderer;
  env.fonts = &fonts;
  env.sleeper = [](std::chrono::milliseconds) {};
  // As the back office's ">PDF" leaves it: a copy of the report in the PDF
  // folder, named as the user typed it.
  std::filesystem::create_directory(dir.File("PDF"));
  const std::string input = dir.Write("PDF/Ponuda", "\x1B@PONUDA \xE6t. 7\r\n\xC4\xC4\xC4\r\n\f");
  EXPECT_EQ(shell::RunTiskal({"/PDF", "/S", input}, env), 0);
  const std::string pdf = dir.File("PDF/Ponuda.PDF");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  ExpectValidPdf(pdf);
  if (HasTool("pdftotext")) {
    EXPECT_EQ(RunTool("pdftotext -layout " + pdf + " -"), "PONUDA Št. 7\n───\n\f");
  }
}

}  // namespace
}  // namespace tiskalo::test
