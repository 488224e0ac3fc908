// zipper.h - one-call deflate of a buffer for PDF FlateDecode streams.
//
// zlib::CZipperBasic compresses one buffer into another at level 8 with the
// zlib header and trailer, finishing the stream at once. DeflateBuffer sizes
// the output with compressBound, so a stream can never fail for lack of room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tiskalo::zlib {

class CZipperBasic {
 public:
  virtual ~CZipperBasic() = default;
  // Bytes written into `out`, or 0 when the stream did not fit in `room`
  // bytes or zlib failed.
  std::size_t Compress(std::string_view in, std::uint8_t* out, std::size_t room);
};

// Room that any input of `length` bytes needs (zlib's compressBound).
std::size_t DeflateBound(std::size_t length);

// The deflated bytes of `in`; false only when zlib itself fails.
bool DeflateBuffer(std::string_view in, std::string& out);

}  // namespace tiskalo::zlib
