// rtf_png.h - pictures the RTF writer makes itself (bit images, barcodes,
// BMP files), encoded as PNG, which every word processor reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tiskalo/platform/device.h"

namespace tiskalo::rtf {

// A 1-bit (Mono) or 24-bit (Bgr24) bitmap as the bytes of a PNG file.
std::string EncodePng(const platform::Bitmap& bitmap);

}  // namespace tiskalo::rtf
