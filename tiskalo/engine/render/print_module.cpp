// print_module.cpp - the entries of the printer module (tiskalo_print.so):
// the CUPS client and the vector printer device on cairo.
#include "tiskalo/engine/render/cups_service.h"
#include "tiskalo/engine/render/vector_printer.h"

#define TISKALO_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

TISKALO_MODULE_ENTRY tiskalo::PrinterService* TiskaloCreateCupsService() {
  return new tiskalo::CupsPrinterService;
}

TISKALO_MODULE_ENTRY tiskalo::PrinterDevice* TiskaloCreateVectorPrinter(
    tiskalo::PrinterService* service, const std::string* printer,
    const tiskalo::platform::PrinterProfile* profile, tiskalo::platform::FontProvider* fonts) {
  return new tiskalo::VectorPrinterDevice(*service, *printer, *profile, *fonts);
}

// Cancels the module's open CUPS jobs (a one-shot job ended by a signal).
TISKALO_MODULE_ENTRY void TiskaloCancelOpenCupsJobs() { tiskalo::CancelOpenCupsJobs(); }
