// printer_device.h - the device a printer job is drawn on, made by a factory.
//
// The job pass draws a printer job on a PrinterDevice: each spool document
// it makes goes to a PrinterService job. The device is made through a
// PrinterDeviceFactory, so that the program can keep the drawing library
// (cairo, behind VectorPrinterDevice) in a module loaded only for printer
// jobs; tests and tools take VectorPrinterDevices() as it is.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tiskalo/engine/render/printer_service.h"
#include "tiskalo/platform/device.h"
#include "tiskalo/platform/font_provider.h"
#include "tiskalo/platform/printer_profile.h"

namespace tiskalo {

class PrinterDevice : public platform::Device {
 public:
  // Documents the spooler refused.
  virtual int JobsFailed() const = 0;
};

// A device for `printer` of the service with the page of `profile`; null when
// none can be made.
using PrinterDeviceFactory = std::function<std::unique_ptr<PrinterDevice>(
    PrinterService& service, const std::string& printer, const platform::PrinterProfile& profile,
    platform::FontProvider& fonts)>;

// The vector printer device (vector_printer.h).
PrinterDeviceFactory VectorPrinterDevices();

}  // namespace tiskalo
