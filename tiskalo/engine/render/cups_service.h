// cups_service.h - PrinterService on libcups.
//
// Reaches the CUPS server the environment names (CUPS_SERVER, else the
// system's). Printers come with their device URI as the port; RAW jobs go as
// "application/vnd.cups-raw", rendered jobs as PDF (streamed as they are
// made) with media, orientation-requested, sides and media-source options.
#pragma once

#include "tiskalo/engine/render/printer_service.h"

namespace tiskalo {

class CupsPrinterService : public PrinterService {
 public:
  std::vector<PrinterInfo> Printers() override;
  std::optional<std::string> DefaultPrinter() override;
  std::unique_ptr<RawJob> StartRawJob(const std::string& printer,
                                      const std::string& title) override;
  bool SubmitPdf(const std::string& printer, const std::string& title, std::string_view pdf,
                 const platform::DeviceMode& mode) override;
  std::unique_ptr<RawJob> StartPdfJob(const std::string& printer, const std::string& title,
                                      const platform::DeviceMode& mode) override;
};

// Cancels every job of this process whose document is still being sent
// (from any thread; for a process that is being ended by a signal).
void CancelOpenCupsJobs();

}  // namespace tiskalo
