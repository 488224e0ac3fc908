// printer_module.cpp - forwarding to the CUPS module, loaded on first use.
#include "tiskalo/shell/printer_module.h"

#include "tiskalo/shell/module_loader.h"

namespace tiskalo::shell {

PrinterService* PrinterModule::Loaded() {
  if (tried_) return service_.get();
  tried_ = true;
  if (void* entry = LoadModuleEntry(path_, kCreatePrinterServiceSymbol, "printers are"))
    service_.reset(reinterpret_cast<CreatePrinterServiceFunction>(entry)());
  return service_.get();
}

std::vector<PrinterInfo> PrinterModule::Printers() {
  PrinterService* s = Loaded();
  return s ? s->Printers() : std::vector<PrinterInfo>{};
}

std::optional<std::string> PrinterModule::DefaultPrinter() {
  PrinterService* s = Loaded();
  return s ? s->DefaultPrinter() : std::nullopt;
}

std::unique_ptr<RawJob> PrinterModule::StartRawJob(const std::string& printer,
                                                   const std::string& title) {
  PrinterService* s = Loaded();
  return s ? s->StartRawJob(printer, title) : nullptr;
}

bool PrinterModule::SubmitPdf(const std::string& printer, const std::string& title,
                              std::string_view pdf, const platform::DeviceMode& mode) {
  PrinterService* s = Loaded();
  return s && s->SubmitPdf(printer, title, pdf, mode);
}

std::unique_ptr<RawJob> PrinterModule::StartPdfJob(const std::string& printer,
                                                   const std::string& title,
                                                   const platform::DeviceMode& mode) {
  PrinterService* s = Loaded();
  return s ? s->StartPdfJob(printer, title, mode) : nullptr;
}

}  // namespace tiskalo::shell
