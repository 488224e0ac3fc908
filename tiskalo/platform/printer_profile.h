// printer_profile.h - a printer described by paper, resolution and margins.
//
// Devices take their capabilities (printable size, resolution, physical
// offsets) from a profile instead of a printer driver. Lengths in 0.1 mm.
#pragma once

#include <string>

#include "tiskalo/platform/device.h"

namespace tiskalo::platform {

struct PrinterProfile {
  std::string name = "Generic";
  int dpiX = 600;
  int dpiY = 600;
  int paperWidth = 2100;  // A4
  int paperHeight = 2970;
  int marginLeft = 42;  // unprintable edges
  int marginTop = 42;
  int marginRight = 42;
  int marginBottom = 42;
  bool landscape = false;  // swaps the paper's sides
};

// Capabilities a printer context of this profile reports.
DeviceCaps capsOf(const PrinterProfile& profile);

}  // namespace tiskalo::platform
