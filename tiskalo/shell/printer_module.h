// printer_module.h - the CUPS client as a module loaded on first use.
//
// PrinterModule is the PrinterService of "tiskalo_cups.so" beside the
// program: the CUPS library and what it brings (TLS, Kerberos, service
// discovery) are loaded when a job first asks about printers or spools one,
// never for a written document. Without the module no printer is known and
// no job can be started (said once on standard error).
#pragma once

#include <memory>
#include <string>

#include "tiskalo/engine/render/printer_service.h"

namespace tiskalo::shell {

// The module's entry: a new PrinterService (owned by the caller).
using CreatePrinterServiceFunction = PrinterService* (*)();
inline constexpr const char* kCreatePrinterServiceSymbol = "TiskaloCreateCupsService";
inline constexpr const char* kPrinterModuleName = "tiskalo_cups.so";

class PrinterModule : public PrinterService {
 public:
  explicit PrinterModule(std::string modulePath) : path_(std::move(modulePath)) {}

  std::vector<PrinterInfo> Printers() override;
  std::optional<std::string> DefaultPrinter() override;
  std::unique_ptr<RawJob> StartRawJob(const std::string& printer, const std::string& title) override;
  bool SubmitPdf(const std::string& printer, const std::string& title, std::string_view pdf,
                 const platform::DeviceMode& mode) override;
  std::unique_ptr<RawJob> StartPdfJob(const std::string& printer, const std::string& title,
                                      const platform::DeviceMode& mode) override;

 private:
  PrinterService* Loaded();

  std::string path_;
  bool tried_ = false;
  std::unique_ptr<PrinterService> service_;
};

}  // namespace tiskalo::shell
