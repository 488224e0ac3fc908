// printer_module.cpp - forwarding to the printer module, loaded on first use.
#include "tiskalo/shell/printer_module.h"

#include "tiskalo/shell/module_loader.h"

namespace tiskalo::shell {

// tried_ is set before loading, so a missing module is tried and reported once; later calls only
// report whether service_ exists. The device entry is looked up only after the service entry is
// found, and the service is created only when both exist; the cancel entry is optional.
bool PrinterModule::Load() {
  if (tried_) return service_ != nullptr;
  tried_ = true;
  void* service = LoadModuleEntry(path_, kCreatePrinterServiceSymbol, "printers are");
  void* device = service ? LoadModuleEntry(path_, kCreatePrinterDeviceSymbol, "printers are") : nullptr;
  if (!device) return false;
  // service_ takes ownership of the object the module's entry returns.
  service_.reset(reinterpret_cast<CreatePrinterServiceFunction>(service)());
  createDevice_ = reinterpret_cast<CreatePrinterDeviceFunction>(device);
  cancelOpenJobs_ =
      reinterpret_cast<void (*)()>(LoadModuleEntry(path_, kCancelOpenJobsSymbol, "cancelling print jobs is"));
  return true;
}

// Does nothing when the module never loaded or lacks the cancel entry.
void PrinterModule::CancelOpenJobs() {
  if (cancelOpenJobs_) cancelOpenJobs_();
}

// Service() loads the module on first use; without it every query answers empty, nullopt, null or
// false.
std::vector<PrinterInfo> PrinterModule::Printers() {
  PrinterService* s = Service();
  return s ? s->Printers() : std::vector<PrinterInfo>{};
}

std::optional<std::string> PrinterModule::DefaultPrinter() {
  PrinterService* s = Service();
  return s ? s->DefaultPrinter() : std::nullopt;
}

std::unique_ptr<RawJob> PrinterModule::StartRawJob(const std::string& printer,
                                                   const std::string& title) {
  PrinterService* s = Service();
  return s ? s->StartRawJob(printer, title) : nullptr;
}

bool PrinterModule::SubmitPdf(const std::string& printer, const std::string& title,
                              std::string_view pdf, const platform::DeviceMode& mode) {
  PrinterService* s = Service();
  return s && s->SubmitPdf(printer, title, pdf, mode);
}

std::unique_ptr<RawJob> PrinterModule::StartPdfJob(const std::string& printer,
                                                   const std::string& title,
                                                   const platform::DeviceMode& mode) {
  PrinterService* s = Service();
  return s ? s->StartPdfJob(printer, title, mode) : nullptr;
}

// The factory captures `this`, so the PrinterModule must outlive it; loading waits until a device
// is first asked for.
PrinterDeviceFactory PrinterModule::Devices() {
  return [this](PrinterService& service, const std::string& printer,
                const platform::PrinterProfile& profile,
                platform::FontProvider& fonts) -> std::unique_ptr<PrinterDevice> {
    if (!Load()) return nullptr;
    // The caller owns the new device through the unique_ptr.
    return std::unique_ptr<PrinterDevice>(createDevice_(&service, &printer, &profile, &fonts));
  };
}

}  // namespace tiskalo::shell
