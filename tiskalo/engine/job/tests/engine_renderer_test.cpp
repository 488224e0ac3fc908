// engine_renderer_test.cpp - the job pass's destinations on the real interpreter
// with a recording printer service.
#include "tiskalo/engine/job/engine_renderer.h"

#include <gtest/gtest.h>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/platform/freetype_fonts.h"
#include "zolt/core/platform/os/process.h"

namespace tiskalo {
namespace {

// Records each job in `jobs` rather than printing it. It offers the one printer "Kyocera", which
// is also the default.
class RecordingService : public PrinterService {
 public:
  struct Job {
    std::string printer, title, bytes;
    bool raw = false;
  };
  std::vector<Job> jobs;

  std::vector<PrinterInfo> Printers() override { return {{"Kyocera", "capture:/k", true}}; }
  std::optional<std::string> DefaultPrinter() override { return "Kyocera"; }
  std::unique_ptr<RawJob> StartRawJob(const std::string& printer,
                                      const std::string& title) override {
    class Raw : public RawJob {
     public:
      explicit Raw(Job& j) : job_(j) {}
      bool Write(std::string_view bytes) override {
        job_.bytes += bytes;
        return true;
      }
      bool Finish() override { return true; }
      void Cancel() override {}

     private:
      Job& job_;
    };
    // A raw job is listed with empty bytes, and each Write on it appends to that entry.
    jobs.push_back({printer, title, "", true});
    return std::make_unique<Raw>(jobs.back());
  }
  bool SubmitPdf(const std::string& printer, const std::string& title, std::string_view pdf,
                 const platform::DeviceMode&) override {
    jobs.push_back({printer, title, std::string(pdf), false});
    return true;
  }
};

class TiskaloEngineRenderer : public ::testing::Test {
 protected:
  // The renderer is set to 60 dpi in place of its default of 600.
  TiskaloEngineRenderer() : p(&fonts, &ui), renderer(service, fonts) { renderer.SetResolution(60); }

  // The helper writes the bytes into "1.dok" in a temporary folder and opens that file as the
  // job's input.
  void Open(const std::string& bytes) {
    ASSERT_TRUE(p.m_fileIn.OpenRead(dir.Write("1.dok", bytes), true));
  }

  test::TempFolder dir;
  test::CollectingUi ui;
  platform::FreeTypeFontProvider fonts;
  CPrinting p;
  RecordingService service;
  EngineJobRenderer renderer;
};

TEST_F(TiskaloEngineRenderer, PagesReachThePrinterAsOnePdfJob) {
  // The form feed splits the input into two pages. Both must reach the service as one PDF job
  // titled with m_szJobName. No page files are made, because neither mail nor to-file output is
  // set.
  Open(
      "Racun br. 1\r\n\x0c"
      "Druga strana\r\n");
  p.m_szJobName = "Racun";
  std::vector<std::string> pageFiles;
  ASSERT_TRUE(renderer.RenderPages(p, "Kyocera", false, '_', pageFiles));
  ASSERT_EQ(service.jobs.size(), 1u);
  EXPECT_EQ(service.jobs[0].printer, "Kyocera");
  EXPECT_EQ(service.jobs[0].title, "Racun");
  EXPECT_EQ(service.jobs[0].bytes.rfind("%PDF", 0), 0u);
  EXPECT_EQ(p.m_bNoPages, 0);
  EXPECT_TRUE(pageFiles.empty());
}

TEST_F(TiskaloEngineRenderer, LateInBandBlockIsLeftForAfterTheFile) {
  // The block starts at byte 30, past the first 21 bytes. The renderer leaves its text in
  // m_strInBand and does not apply /LAND.
  Open(std::string(30, 'x') + "\x1b\"/LAND\"\r\n");
  std::vector<std::string> pageFiles;
  ASSERT_TRUE(renderer.RenderPages(p, "Kyocera", false, '_', pageFiles));
  EXPECT_EQ(p.m_strInBand, "  /LAND");
  EXPECT_EQ(p.m_bLandscape, 0);
}

TEST_F(TiskaloEngineRenderer, RawBytesGoUnchanged) {
  // The literal is split so that "E" is not read as another hex digit of "\x1b".
  std::string bytes =
      "\x1b@\x1b"
      "E"
      "Racun\r\n\x0c";
  Open(bytes);
  ASSERT_TRUE(renderer.PrintRaw(p, "Kyocera"));
  ASSERT_EQ(service.jobs.size(), 1u);
  EXPECT_TRUE(service.jobs[0].raw);
  EXPECT_EQ(service.jobs[0].bytes, bytes);
}

TEST_F(TiskaloEngineRenderer, PdfDocumentIsWrittenIntoTheOutputFile) {
  Open(
      "Racun\r\n\x0c"
      "Druga\r\n");
  ASSERT_TRUE(p.m_fileOut.OpenWrite(dir.File("1.PDF")));
  p.m_bJobPdf = 1;
  // The PDF is still written as one document with two pages ("/Count 2" in its page tree). The
  // mail mode is left unchanged and nothing goes to the service.
  p.m_nJobMailMode = 2;  // mail of the written PDF: still one document, no page files
  EXPECT_TRUE(renderer.WriteDocument(p, "", false));
  p.m_fileOut.Close();
  std::ifstream in(dir.File("1.PDF"), std::ios::binary);
  std::string pdf((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
  EXPECT_EQ(p.m_nJobMailMode, 2);
  EXPECT_TRUE(service.jobs.empty());
}

TEST_F(TiskaloEngineRenderer, PrintingAWrittenFileNamesThePrinter) {
  std::string lp = zolt::platform::os::findProgram("lp");
  // The expected argv holds the path found for lp, so the test is skipped on systems without lp.
  if (lp.empty()) GTEST_SKIP() << "lp is not installed";
  zolt::platform::os::RecordingProcessRunner runner;
  // For as long as `scope` lives, started processes are recorded rather than run.
  zolt::platform::os::ScopedProcessRunner scope(runner);
  renderer.OpenWritten(p, "/d/1.PDF", "Kyocera", true);
  ASSERT_EQ(runner.calls().size(), 1u);
  // "-d" names the printer so the user's default printer is not used, and "-t" gives the job its
  // title.
  EXPECT_EQ(runner.calls()[0].argv,
            (std::vector<std::string>{lp, "-d", "Kyocera", "-t", "Tiskalo", "/d/1.PDF"}));
}

}  // namespace
}  // namespace tiskalo
