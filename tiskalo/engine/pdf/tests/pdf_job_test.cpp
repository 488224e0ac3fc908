// pdf_job_test.cpp - "/PDF" through the job pass: a print file becomes a PDF
// beside it, written by the page writer, then opened.
#include "tiskalo/engine/pdf/pdf_job.h"

#include <gtest/gtest.h>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/engine/pdf/tests/pdf_tools.h"
#include "tiskalo/engine/tests/fake_fonts.h"

namespace tiskalo::test {
namespace {

TEST(PdfJob, PrintFileBecomesAPdfBesideItThroughTheJobPass) {
  TempFolder dir;
  CollectingUi ui;
  FakeFontProvider fonts;
  CPrinting p(&fonts, &ui);
  ScriptedHooks hooks;
  RecordingRenderer others;
  PdfJobRenderer renderer(others);
  HandledFiles handled;
  // A report as the back office writes it: code page 852, a box, two pages,
  // copies asked for at the start of the file.
  p.m_szInput = dir.Write("Dokument.dok",
                          "\x1Bn2\x1B@\xDA\xC4\xC4\xBF\r\n\xB3\xAC" "a\xB3\r\n\xC0\xC4\xC4\xD9\r\n\f"
                          "Stranica 2 \xE6\xE7\r\n\f");
  p.m_bPdf = 1;
  p.m_nCharset = p.m_nCharsetUsed = 255;
  EXPECT_EQ(ProcessJobs(p, hooks, renderer, handled), 1);
  EXPECT_TRUE(ui.shown.empty()) << ui.shown.front();
  ASSERT_EQ(others.Kinds(), std::vector<std::string>{"open"});  // the document was ours
  const std::string pdf = dir.File("Dokument.PDF");
  EXPECT_EQ(others.calls[0].file, pdf);
  ExpectValidPdf(pdf);
  if (HasTool("pdftotext")) {
    std::string text = RunTool("pdftotext -layout " + pdf + " -");
    EXPECT_EQ(text,
              "┌──┐\n│Ča│\n└──┘\n\f┌──┐\n│Ča│\n└──┘\n\f"
              "Stranica 2 Šš\n\fStranica 2 Šš\n\f");
  }
}

TEST(PdfJob, RtfStillGoesToTheWrappedRenderer) {
  TempFolder dir;
  CPrinting p;
  RecordingRenderer others;
  PdfJobRenderer renderer(others);
  p.m_szInput = dir.Write("a.dok", "x");
  p.m_bJobRtf = 1;
  p.m_fileIn.OpenRead(p.m_szInput, false);
  p.m_fileOut.OpenWrite(dir.File("a.RTF"));
  EXPECT_TRUE(renderer.WriteDocument(p, "", false));
  EXPECT_EQ(others.Kinds(), std::vector<std::string>{"document"});
}

}  // namespace
}  // namespace tiskalo::test
