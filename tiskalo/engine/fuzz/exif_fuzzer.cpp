// exif_fuzzer.cpp - the JPEG section reader and the EXIF reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "tiskalo/engine/jpeg_sections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tiskalo::JpegReader exif;
  tiskalo::ReadExif(data, exif, size);
  tiskalo::JpegReader sections;
  tiskalo::ReadJpegSections(sections, std::span<const std::uint8_t>(data, size));
  return 0;
}
