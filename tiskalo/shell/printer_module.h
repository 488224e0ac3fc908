// printer_module.h - the printer route's libraries as a module loaded on
// first use.
//
// "tiskalo_print.so" beside the program holds the CUPS client and the vector
// printer device on cairo. PrinterModule is its PrinterService and makes its
// devices: CUPS and what it brings (TLS, Kerberos, service discovery), cairo
// and the X libraries behind it are loaded when a job first asks about
// printers or prints, never for a written document. Without the module no
// printer is known and no job can be started (said once on standard error).
#pragma once

#include <memory>
#include <string>

#include "tiskalo/engine/render/printer_device.h"
#include "tiskalo/engine/render/printer_service.h"

namespace tiskalo::shell {

// The module's entries: a new PrinterService, a new device (owned by the
// caller).
using CreatePrinterServiceFunction = PrinterService* (*)();
using CreatePrinterDeviceFunction = PrinterDevice* (*)(PrinterService*, const std::string*,
                                                        const platform::PrinterProfile*,
                                                        platform::FontProvider*);
inline constexpr const char* kCreatePrinterServiceSymbol = "TiskaloCreateCupsService";
inline constexpr const char* kCreatePrinterDeviceSymbol = "TiskaloCreateVectorPrinter";
inline constexpr const char* kCancelOpenJobsSymbol = "TiskaloCancelOpenCupsJobs";
inline constexpr const char* kPrinterModuleName = "tiskalo_print.so";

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

  // The module's vector printer devices.
  PrinterDeviceFactory Devices();
  // Cancels the CUPS jobs the module has open (nothing when it was never
  // loaded); called from a signal's end of a one-shot job.
  void CancelOpenJobs();

 private:
  bool Load();
  PrinterService* Service() { return Load() ? service_.get() : nullptr; }

  std::string path_;
  bool tried_ = false;
  std::unique_ptr<PrinterService> service_;
  CreatePrinterDeviceFunction createDevice_ = nullptr;
  void (*cancelOpenJobs_)() = nullptr;
};

}  // namespace tiskalo::shell
