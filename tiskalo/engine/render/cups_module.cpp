// cups_module.cpp - the entry of the CUPS module (tiskalo_cups.so).
#include "tiskalo/engine/render/cups_service.h"

extern "C" __attribute__((visibility("default"))) tiskalo::PrinterService* TiskaloCreateCupsService() {
  return new tiskalo::CupsPrinterService;
}
