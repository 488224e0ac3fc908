// engine_renderer.cpp - printers, RAW, PDF and opening files for the job pass.
#include "tiskalo/engine/job/engine_renderer.h"

#include <cstdlib>

#include "tiskalo/engine/barcode/barcode.h"
#include "tiskalo/engine/page_size.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/render/interpreter.h"
#include "zolt/core/platform/os/process.h"

namespace tiskalo {

namespace {

// A "spooler" that writes the job's PDF into the job's output file.
class OutputFileService : public PrinterService {
 public:
  // Keeps only a reference, so the PrintFile must outlive the service.
  explicit OutputFileService(PrintFile& out) : out_(out) {}
  // This service lists no printers, has no default printer and refuses RAW jobs; only SubmitPdf
  // does any work.
  std::vector<PrinterInfo> Printers() override { return {}; }
  std::optional<std::string> DefaultPrinter() override { return std::nullopt; }
  std::unique_ptr<RawJob> StartRawJob(const std::string&, const std::string&) override {
    return nullptr;
  }
  bool SubmitPdf(const std::string&, const std::string&, std::string_view pdf,
                 const platform::DeviceMode&) override {
    if (written_) return false;  // one document per file
    written_ = true;
    return out_.Write(pdf);
  }

 private:
  PrintFile& out_;
  bool written_ = false;
};

// Looks the program up with findProgram and runs it under its full path. quiet discards its
// output. A missing program or a failed run shows a message naming argv[0], or argv[0] and the
// last argument, and returns false. argv must not be empty.
bool Run(CPrinting& p, std::vector<std::string> argv, bool quiet = false) {
  using namespace zolt::platform::os;
  std::string exe = findProgram(argv[0]);
  if (exe.empty()) {
    p.ShowText("Cannot find " + argv[0]);
    return false;
  }
  argv[0] = exe;
  RunOptions options;
  options.discardOutput = quiet;
  RunResult r = currentProcessRunner().run(argv, options);
  if (!r.succeeded()) {
    p.ShowText(argv[0] + " failed for " + argv.back());
    return false;
  }
  return true;
}

}  // namespace

// Custom paper is used only when both sizes are positive, and an unknown standard paper number
// leaves the profile's own size. An empty printer name becomes "Generic".
platform::PrinterProfile ProfileOfJob(const CPrinting& p, const std::string& printer, int dpi) {
  platform::PrinterProfile profile;
  profile.dpiX = profile.dpiY = dpi;
  profile.name = printer.empty() ? "Generic" : printer;
  if (p.m_page.m_nPaper == kPaperCustom) {
    if (p.m_page.m_nCustomWidth > 0 && p.m_page.m_nCustomHeight > 0) {
      profile.paperWidth = p.m_page.m_nCustomWidth;
      profile.paperHeight = p.m_page.m_nCustomHeight;
    }
  } else if (const PaperInfo* paper = FindStandardPaper(p.m_page.m_nPaper)) {
    profile.paperWidth = paper->width;
    profile.paperHeight = paper->height;
  }
  profile.landscape = p.m_bLandscape != 0;
  return profile;
}

int EngineJobRenderer::FindPrinter(CPrinting& p, std::string& name) {
  return tiskalo::FindPrinter(p, service_, name);
}

std::optional<std::string> EngineJobRenderer::DefaultPrinter() { return service_.DefaultPrinter(); }

// The device is built from the job's profile and its orientation forced from m_nOrientation. Page
// setup must come before CheckFont, which measures on the renderer's target, and before
// MeasureLongestLine, which needs the printable width.
bool EngineJobRenderer::Render(CPrinting& p, PrinterService& service, const std::string& printer,
                               bool containsEsc, char separator,
                               std::vector<std::string>* pageFiles) {
  std::unique_ptr<PrinterDevice> made =
      devices_(service, printer, ProfileOfJob(p, printer, dpi_), fonts_);
  if (!made) {
    p.ShowText(FormatText(p.MessageText(12, "Cannot print to %s"), {printer}));
    return false;
  }
  PrinterDevice& device = *made;
  platform::DeviceMode mode = device.deviceMode();
  mode.orientation = p.m_nOrientation;
  device.resetDeviceMode(mode);

  RenderOptions options;
  options.printerName = printer;
  options.inputName = p.m_fileIn.Path();
  options.separator = separator;
  options.barcode = DrawBarcodeOnDevice;  // ESC ( B on printers and page files too
  PageRenderer renderer(p, device, options);
  renderer.PageSetup();
  p.CheckFont(renderer.Target(), 0);
  if (p.m_bAutoPitch) MeasureLongestLine(p, renderer.Geometry().printableWidth);
  if (containsEsc) PrescanDeviceCommands(p);
  RenderResult result = renderer.RunPageLoop();
  // The page file names are handed back even when the run then fails.
  if (pageFiles) *pageFiles = renderer.PageFiles();
  // A spool failure returns without a message here. A device that reports failed jobs gets the
  // same message as one that could not be created.
  if (result == RenderResult::SpoolFailed) return false;
  if (device.JobsFailed() > 0) {
    p.ShowText(FormatText(p.MessageText(12, "Cannot print to %s"), {printer}));
    return false;
  }
  return true;
}

bool EngineJobRenderer::RenderPages(CPrinting& p, const std::string& printer, bool containsEsc,
                                    char separator, std::vector<std::string>& pageFiles) {
  return Render(p, service_, printer, containsEsc, separator, &pageFiles);
}

bool EngineJobRenderer::PrintRaw(CPrinting& p, const std::string& printer) {
  return tiskalo::PrintRaw(p, service_, printer);
}

// Clears mail mode, to-file and chop, renders the whole input through OutputFileService into
// m_fileOut, then restores the three values. Because that service accepts one PDF, a second
// submission returns false.
bool EngineJobRenderer::WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) {
  if (p.m_bJobRtf) {
    p.ShowText("RTF output is not available in this version");
    return false;
  }
  // The whole file becomes one PDF: no page files, no chopping.
  int mail = p.m_nJobMailMode, toFile = p.m_bToFile, chop = p.m_nChop;
  p.m_nJobMailMode = p.m_bToFile = p.m_nChop = 0;
  OutputFileService output(p.m_fileOut);
  bool ok = Render(p, output, printer, containsEsc, '_', nullptr);
  p.m_nJobMailMode = mail;
  p.m_bToFile = toFile;
  p.m_nChop = chop;
  return ok;
}

// Always shows the message and returns false, whatever the file list.
bool EngineJobRenderer::SendMail(CPrinting& p, const std::vector<std::string>& files) {
  (void)files;
  p.ShowText("E-mail output is not available in this version");
  return false;
}

void EngineJobRenderer::OpenWritten(CPrinting& p, const std::string& file,
                                    const std::string& printer, bool print) {
  // Without print, the file is opened with xdg-open only when DISPLAY or WAYLAND_DISPLAY is set
  // and non-empty. With print, it goes to lp under the job name, with -d only when a printer was
  // named and with lp's output discarded. Run's result is not checked.
  if (!print) {
    // Without a display there is nothing to show the file on: it stays written.
    auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) Run(p, {"xdg-open", file});
  } else if (printer.empty()) {
    Run(p, {"lp", "-t", p.m_szJobName, file}, true);
  } else {
    Run(p, {"lp", "-d", printer, "-t", p.m_szJobName, file}, true);
  }
}

}  // namespace tiskalo
