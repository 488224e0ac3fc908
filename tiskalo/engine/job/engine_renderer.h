// engine_renderer.h - the job pass's destinations on the render engine.
//
// Printers and RAW jobs go through a PrinterService (CUPS in the program):
// pages are drawn by the interpreter on a PrinterDevice and streamed
// as a vector PDF job. PDF output without the PDF writer in front
// (PdfJobRenderer) is the same vector PDF written into the output file.
// Written files are opened with
// "xdg-open" when a display is there, or printed with "lp -d <printer>" (the user's default printer
// is never changed). RTF output and e-mail are not available yet: they
// report so and write nothing.
#pragma once

#include "tiskalo/engine/job/job_pass.h"
#include "tiskalo/engine/render/printer_device.h"
#include "tiskalo/engine/render/printer_service.h"
#include "tiskalo/platform/font_provider.h"
#include "tiskalo/platform/printer_profile.h"

namespace tiskalo {

class EngineJobRenderer : public JobRenderer {
 public:
  // Printer jobs are drawn on the devices `devices` makes.
  EngineJobRenderer(PrinterService& service, platform::FontProvider& fonts,
                    PrinterDeviceFactory devices = VectorPrinterDevices())
      : service_(service), fonts_(fonts), devices_(std::move(devices)) {}

  // Dots per inch the printer reports to the interpreter (600 unless changed).
  void SetResolution(int dpi) { dpi_ = dpi; }

  int FindPrinter(CPrinting& p, std::string& name) override;
  std::optional<std::string> DefaultPrinter() override;
  bool RenderPages(CPrinting& p, const std::string& printer, bool containsEsc, char separator,
                   std::vector<std::string>& pageFiles) override;
  bool PrintRaw(CPrinting& p, const std::string& printer) override;
  bool WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) override;
  bool SendMail(CPrinting& p, const std::vector<std::string>& files) override;
  void OpenWritten(CPrinting& p, const std::string& file, const std::string& printer,
                   bool print) override;

 private:
  // Draws the input on `service`'s `printer`; false when it refused the job.
  bool Render(CPrinting& p, PrinterService& service, const std::string& printer, bool containsEsc,
              char separator, std::vector<std::string>* pageFiles);

  PrinterService& service_;
  platform::FontProvider& fonts_;
  PrinterDeviceFactory devices_;
  int dpi_ = 600;
};

// The page of a job: A4 unless the job names a paper.
platform::PrinterProfile ProfileOfJob(const CPrinting& p, const std::string& printer, int dpi);

}  // namespace tiskalo
