// printer_service_test.cpp - printer look-up, RAW jobs and PDF jobs, on a private cupsd.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include "tiskalo/engine/render/cups_service.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/render/printer_service.h"
#include "tiskalo/engine/render/tests/private_cups.h"
#include "tiskalo/engine/render/tests/render_harness.h"
#include "tiskalo/engine/render/vector_printer.h"

using namespace std::string_literals;
namespace tp = tiskalo::platform;

namespace {

// A PrinterService whose printer list is whatever the test stores in `printers`; it has no default
// printer, StartRawJob hands back no job and SubmitPdf reports failure, so any job sent through it
// fails.
class ListedPrinters : public tiskalo::PrinterService {
 public:
  std::vector<tiskalo::PrinterInfo> printers;
  std::vector<tiskalo::PrinterInfo> Printers() override { return printers; }
  std::optional<std::string> DefaultPrinter() override { return std::nullopt; }
  std::unique_ptr<tiskalo::RawJob> StartRawJob(const std::string&, const std::string&) override {
    return nullptr;
  }
  bool SubmitPdf(const std::string&, const std::string&, std::string_view,
                 const tp::DeviceMode&) override {
    return false;
  }
};

}  // namespace

// FindPrinter returns 0 on a match and 1 on a miss, and compares both the printer name and the
// port without regard to case. A port match rewrites `name` to that printer's name ("lpt1:"
// becomes "Epson LQ-590 na stolu"), while a name match leaves `name` as typed ("laser" stays lower
// case).
TEST(FindPrinter, NameOrPortInEitherCase) {
  tiskalo::test::Messages ui;
  tiskalo::CPrinting p(nullptr, &ui);
  ListedPrinters service;
  std::string name = "anything";
  // An empty printer list is not treated as a miss: the look-up returns 0 and shows nothing.
  EXPECT_EQ(tiskalo::FindPrinter(p, service, name), 0);  // no printers at all
  service.printers = {{"Laser", "usb://HP/LaserJet", false}, {"Epson LQ-590 na stolu", "LPT1:", true}};
  name = "laser";
  EXPECT_EQ(tiskalo::FindPrinter(p, service, name), 0);
  EXPECT_EQ(name, "laser");
  name = "lpt1:";
  EXPECT_EQ(tiskalo::FindPrinter(p, service, name), 0);
  EXPECT_EQ(name, "Epson LQ-590 na stolu");
  EXPECT_TRUE(ui.shown.empty());
  name = "Nowhere";
  EXPECT_EQ(tiskalo::FindPrinter(p, service, name), 1);
  ASSERT_EQ(ui.shown.size(), 1u);
  // rfind(..., 0) == 0 checks that the message starts with this text. The message ends with the
  // list of known printers.
  EXPECT_EQ(ui.shown[0].rfind("Unable to find printer Nowhere\nYou should specify one of this names OR ports:\n", 0), 0u);
  // The gap between name and port shrinks as the name grows: the 5-letter "Laser" gets four "\t "
  // pairs, and the 21-character Epson name gets two.
  EXPECT_NE(ui.shown[0].find("\nLaser\t \t \t \t usb://HP/LaserJet"), std::string::npos) << ui.shown[0];
  EXPECT_NE(ui.shown[0].find("\nEpson LQ-590 na stolu\t \t LPT1:"), std::string::npos) << ui.shown[0];
  p.m_bSilent = 1;  // a failure is always told; the shell keeps it out of a box
  EXPECT_EQ(tiskalo::FindPrinter(p, service, name), 1);
  // Even in silent mode, Show is called a second time, so silence does not stop a failure from
  // reaching the user interface.
  EXPECT_EQ(ui.shown.size(), 2u);
}

// BlankInBandBlocks overwrites each ESC '"' ... '"' block with NULs and returns how many bytes it
// blanked.
TEST(PrintRaw, InBandBlocksAreBlankedOnlyNearTheStart) {
  struct Case {
    std::string in, out;
    std::size_t blanked;
  };
  // The blanked count includes the ESC, both quotes and everything between them: ESC "/SEL'x'" is
  // 1+1+7+1 = 10. Two blocks in a row are both blanked (5+5). A block that starts at index 21 is
  // left alone. A NUL ends a block and is counted in it (5). An unclosed block is blanked to the
  // end of the data (17). A lone ESC with no quote after it is not a block.
  const Case cases[] = {
      {"\x1b\"/SEL'x'\"DATA", std::string(10, '\0') + "DATA", 10},
      {"12345\x1b\"logo.bmp\"X", "12345" + std::string(11, '\0') + "X", 11},
      {std::string(21, 'a') + "\x1b\"/S\"", std::string(21, 'a') + "\x1b\"/S\"", 0},  // ESC at 21
      {"\x1b\"/S\"\x1b\"/R\"", std::string(10, '\0'), 10},
      {"\x1b\"/S"s + '\0' + "Z", std::string(5, '\0') + "Z", 5},
      {"\x1b\"/S never closed", std::string(17, '\0'), 17},
      {"\x1b", "\x1b", 0},
  };
  for (const auto& c : cases) {
    std::string block = c.in;
    EXPECT_EQ(tiskalo::BlankInBandBlocks(block), c.blanked) << c.in;
    EXPECT_EQ(block, c.out);
  }
}

// When the service gives no raw job, PrintRaw returns false, closes the input file and shows a
// single message that names the printer.
TEST(PrintRaw, SpoolerRefusalIsReported) {
  tiskalo::test::Messages ui;
  tiskalo::CPrinting p(nullptr, &ui);
  tiskalo::test::TempDir dir;
  ASSERT_TRUE(p.m_fileIn.OpenRead(dir.file("1.dok", "ABC"), true));
  ListedPrinters service;
  EXPECT_FALSE(tiskalo::PrintRaw(p, service, "Gone"));
  EXPECT_FALSE(p.m_fileIn.IsOpen());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0], "Error in RAW print to Gone");
}

// These mappings produce the values that later appear as media, orientation-requested and sides
// options in a job's metadata. An unknown paper number (0) gives an empty string rather than a
// media name.
TEST(JobAttributes, DeviceModeToCupsOptions) {
  EXPECT_EQ(tiskalo::MediaOfPaper(9), "iso_a4_210x297mm");
  EXPECT_EQ(tiskalo::MediaOfPaper(0), "");
  EXPECT_EQ(tiskalo::OrientationOf(2), "4");
  EXPECT_EQ(tiskalo::SidesOfDuplex(2), "two-sided-long-edge");
  EXPECT_EQ(tiskalo::SidesOfDuplex(3), "two-sided-short-edge");
  EXPECT_EQ(tiskalo::MediaSourceOfBin(2), "bottom");
}

// ---- With a private cupsd ----------------------------------------------------------

class Cups : public ::testing::Test {
 protected:
  // One daemon serves the whole suite. It has two queues, and pdf1, as the first, is the default.
  // Start returns an empty string on success or a reason, which is kept in skip_.
  static void SetUpTestSuite() {
    cups_ = new tiskalo::test::PrivateCups;
    skip_ = cups_->Start({"pdf1", "raw1"});
  }
  // Deleting the daemon stops cupsd, restores CUPS_SERVER and removes its folder.
  static void TearDownTestSuite() {
    delete cups_;
    cups_ = nullptr;
  }
  // When the daemon could not start (no root, cupsd missing), every test is skipped with that
  // reason instead of failing.
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  // Counts the jobs in every state on the server selected with cupsSetServer, and frees the job
  // list before returning the count.
  static int JobCount() {
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    return n;
  }

  static tiskalo::test::PrivateCups* cups_;
  static std::string skip_;
  // A fresh CupsPrinterService for each test, which talks to the private daemon through
  // CUPS_SERVER.
  tiskalo::CupsPrinterService service_;
};

tiskalo::test::PrivateCups* Cups::cups_ = nullptr;
std::string Cups::skip_;

// The port reported for each queue is its DeviceURI, and the default is the queue that
// printers.conf declares as DefaultPrinter.
TEST_F(Cups, PrintersWithDeviceUriAndDefault) {
  auto printers = service_.Printers();
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].name, "pdf1");
  EXPECT_EQ(printers[0].port, "capture:/pdf1");
  EXPECT_EQ(service_.DefaultPrinter(), "pdf1");

  tiskalo::test::Messages ui;
  tiskalo::CPrinting p(nullptr, &ui);
  std::string name = "CAPTURE:/RAW1";  // "/SEL'...'" naming the port
  EXPECT_EQ(tiskalo::FindPrinter(p, service_, name), 0);
  EXPECT_EQ(name, "raw1");
  name = "PDF1";
  EXPECT_EQ(tiskalo::FindPrinter(p, service_, name), 0);
  name = "missing";
  EXPECT_EQ(tiskalo::FindPrinter(p, service_, name), 1);
}

// The in-band block at the start is 18 bytes: ESC, a quote, the 15 characters /SEL'raw1' /RAW, and
// a closing quote. Only those 18 bytes should reach the queue as NULs.
TEST_F(Cups, RawJobArrivesByteForByteWithTheInBandBlockBlanked) {
  std::string data = "\x1b\"/SEL'raw1' /RAW\"\x1b@Racun br. 7\r\n\x9F\xE7\xA6"s;
  // Because 7 is odd, i*7 mod 256 visits every byte value within 256 steps, so the 3000 bytes
  // cover all of them more than once.
  for (int i = 0; i < 3000; ++i) data += static_cast<char>(i * 7);  // several blocks, all byte values
  data += "\f";
  tiskalo::test::Messages ui;
  tiskalo::CPrinting p(nullptr, &ui);
  p.m_szJobName = "Racun 7";
  tiskalo::test::TempDir dir;
  ASSERT_TRUE(p.m_fileIn.OpenRead(dir.file("7.dok", data), true));
  ASSERT_TRUE(tiskalo::PrintRaw(p, service_, "raw1"));
  EXPECT_FALSE(p.m_fileIn.IsOpen());
  // cupsd hands the job to the capture backend asynchronously, so this waits up to 10 s for one
  // .bin file.
  auto jobs = cups_->JobFiles("raw1", 1);
  ASSERT_EQ(jobs.size(), 1u);
  std::string expected = data;
  std::fill(expected.begin(), expected.begin() + 18, '\0');  // ESC " ... "
  std::string arrived = tiskalo::test::PrivateCups::Slurp(jobs[0]);
  EXPECT_EQ(arrived.size(), expected.size());
  EXPECT_TRUE(arrived == expected);
  // The .meta path is the .bin path with its 4-character extension replaced. Its first line is the
  // job title, which the backend takes from its third argument.
  std::string meta = tiskalo::test::PrivateCups::Slurp(jobs[0].string().substr(0, jobs[0].string().size() - 4) + ".meta");
  EXPECT_EQ(meta.substr(0, meta.find('\n')), "Racun 7");
  EXPECT_TRUE(ui.shown.empty());
}

// The blanked block is the whole file, so nothing is left to send. PrintRaw still returns true and
// closes the input, and the server's job count does not change.
TEST_F(Cups, AFileOfOnlyAnInBandBlockMakesNoJob) {
  int before = JobCount();
  tiskalo::CPrinting p;
  tiskalo::test::TempDir dir;
  ASSERT_TRUE(p.m_fileIn.OpenRead(dir.file("8.dok", "\x1b\"/SEL'raw1' /RAW\""), true));
  EXPECT_TRUE(tiskalo::PrintRaw(p, service_, "raw1"));
  EXPECT_FALSE(p.m_fileIn.IsOpen());
  EXPECT_EQ(JobCount(), before);
}

TEST_F(Cups, RawJobToAMissingQueueFails) {
  tiskalo::test::Messages ui;
  tiskalo::CPrinting p(nullptr, &ui);
  tiskalo::test::TempDir dir;
  ASSERT_TRUE(p.m_fileIn.OpenRead(dir.file("9.dok", "ABC"), true));
  EXPECT_FALSE(tiskalo::PrintRaw(p, service_, "nosuch"));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0], "Error in RAW print to nosuch");
}

// The two ESC o commands at the start of the file are read by PrescanDeviceCommands before
// rendering. The form feed makes two pages, which go out as a single PDF job. Paper 9 ends up in
// the metadata as the A4 media name.
TEST_F(Cups, RenderedJobArrivesAsPdfWithOrientationAndPaper) {
  tiskalo::test::FakeFontProvider fonts;
  tiskalo::CPrinting p(&fonts);
  p.m_szJobName = "Izvjestaj";
  p.m_page.m_nPaper = 9;
  p.FinishSwitchParse();
  tp::PrinterProfile a4;
  a4.dpiX = a4.dpiY = 50;  // small pages: the test checks the job, not the picture
  tiskalo::VectorPrinterDevice printer(service_, "pdf1", a4, fonts);
  tiskalo::test::TempDir dir;
  ASSERT_TRUE(p.m_fileIn.OpenRead(dir.file("10.dok", "\x1boL\x1boV Stranica 1\fStranica 2"), true));
  tiskalo::PrescanDeviceCommands(p);
  tiskalo::PageRenderer renderer(p, printer);
  renderer.PageSetup();
  p.CheckFont(renderer.Target(), 0);
  EXPECT_EQ(renderer.RunPageLoop(), tiskalo::RenderResult::Done);
  EXPECT_EQ(printer.JobsSubmitted(), 1);
  auto jobs = cups_->JobFiles("pdf1", 1);
  ASSERT_EQ(jobs.size(), 1u);
  std::string pdf = tiskalo::test::PrivateCups::Slurp(jobs[0]);
  EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.4");
  std::string meta = tiskalo::test::PrivateCups::Slurp(jobs[0].string().substr(0, jobs[0].string().size() - 4) + ".meta");
  EXPECT_NE(meta.find("Izvjestaj"), std::string::npos) << meta;
  EXPECT_NE(meta.find("media=iso_a4_210x297mm"), std::string::npos) << meta;
  EXPECT_NE(meta.find("orientation-requested=4"), std::string::npos) << meta;
  EXPECT_NE(meta.find("sides=two-sided-long-edge"), std::string::npos) << meta;
  // An independent reader: qpdf checks the structure, pdfinfo counts the pages.
  if (std::filesystem::exists("/usr/bin/qpdf")) {
    std::string command = "qpdf --check '" + jobs[0].string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  if (std::filesystem::exists("/usr/bin/pdfinfo")) {
    std::string command = "pdfinfo '" + jobs[0].string() + "' 2>/dev/null | grep -q '^Pages: *2$'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // A width of about 842 and a height of about 595 points means the A4 pages were turned to
    // landscape.
    command = "pdfinfo '" + jobs[0].string() + "' 2>/dev/null | grep -Eq '^Page size: *84[12][.0-9]* x 59[0-9.]*'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "landscape A4 pages";
  }
}

// Capture keeps every submitted PDF and its DeviceMode, and accepts them. The input has three
// pages, and the ESC o command makes page 2 and later landscape. With m_nChop = 2 there are two
// jobs, and each job takes the settings of its first page.
TEST(VectorPrinterDevice, PagesTurnWithTheOrientationAndMakeOnePdfPerDocument) {
  class Capture : public ListedPrinters {
   public:
    std::vector<std::string> pdfs;
    std::vector<tp::DeviceMode> modes;
    bool SubmitPdf(const std::string&, const std::string&, std::string_view pdf,
                   const tp::DeviceMode& mode) override {
      pdfs.emplace_back(pdf);
      modes.push_back(mode);
      return true;
    }
  } service;
  tiskalo::test::FakeFontProvider fonts;
  tiskalo::CPrinting p(&fonts);
  p.m_nChop = 2;
  p.FinishSwitchParse();
  tp::PrinterProfile a4;
  a4.dpiX = a4.dpiY = 30;
  tiskalo::VectorPrinterDevice printer(service, "q", a4, fonts);
  tiskalo::test::TempDir dir;
  ASSERT_TRUE(p.m_fileIn.OpenRead(dir.file("11.dok", "one\f\x1boLtwo\fthree"), true));
  tiskalo::PageRenderer renderer(p, printer);
  renderer.PageSetup();
  p.CheckFont(renderer.Target(), 0);
  ASSERT_EQ(renderer.RunPageLoop(), tiskalo::RenderResult::Done);
  ASSERT_EQ(service.pdfs.size(), 2u);  // "/CHOP2": pages 1-2, then page 3
  EXPECT_NE(service.modes[0].orientation, 2) << "the first page's settings go with the job";
  EXPECT_EQ(service.modes[1].orientation, 2);
  EXPECT_EQ(printer.JobsSubmitted(), 2);
  if (!std::filesystem::exists("/usr/bin/pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  std::string path = dir.file("first.pdf", service.pdfs[0]);
  std::string command = "pdfinfo -f 1 -l 2 '" + path + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  EXPECT_NE(out.find("Pages:           2"), std::string::npos) << out;
  // Page 1 is portrait and page 2 is landscape inside the same PDF, so orientation changes from
  // page to page within one job.
  EXPECT_NE(out.find("Page    1 size:  595.2 x 842.4"), std::string::npos) << out;
  EXPECT_NE(out.find("Page    2 size:  842.4 x 595.2"), std::string::npos) << out;
}
