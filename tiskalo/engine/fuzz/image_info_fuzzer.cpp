// image_info_fuzzer.cpp - picture headers and decoders on arbitrary bytes.
//
// The first byte chooses the format, as the file name's last letters do in
// GetImageInfo; small pictures are decoded as DrawImage would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tiskalo/engine/images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::span<const std::uint8_t> file(data + 1, size - 1);
  tiskalo::ImageInfo info;
  tiskalo::platform::Bitmap bitmap;
  auto small = [&info] {
    return info.width > 0 && std::llabs(info.height) > 0 &&
           static_cast<long long>(info.width) * std::llabs(info.height) <= (1 << 16);
  };
  switch (data[0] % 3) {
    case 0:
      tiskalo::GetJpegInfo(info, file);
      if (small()) tiskalo::DecodeJpeg(file, bitmap);
      break;
    case 1:
      tiskalo::GetPngInfo(info, file);
      if (small()) tiskalo::DecodePng(file, bitmap);
      break;
    default:
      tiskalo::GetBmpInfo(info, file);
      if (small()) tiskalo::DecodeBmp(file, bitmap);
      break;
  }
  return 0;
}
