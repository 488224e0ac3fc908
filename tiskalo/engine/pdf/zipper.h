// zipper.h - one-call deflate of a buffer for PDF FlateDecode streams.
//
// zlib::CZipperBasic compresses one buffer into another at level 8 as a
// standard zlib stream (header and Adler-32 trailer), finishing the stream at
// once. The compressor behind it (libdeflate) is made on first use and kept
// for the zipper's life, so the pages of a document do not each pay for its
// tables. DeflateBuffer sizes the output with the bound, so a stream can never
// fail for lack of room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace tiskalo::zlib {

class CZipperBasic {
 public:
  CZipperBasic() = default;
  virtual ~CZipperBasic();
  CZipperBasic(const CZipperBasic&) = delete;
  CZipperBasic& operator=(const CZipperBasic&) = delete;

  // Bytes written into `out`, or 0 when the stream did not fit in `room`
  // bytes or no compressor could be made.
  std::size_t Compress(std::string_view in, std::uint8_t* out, std::size_t room);
  // The deflated bytes of `in`; false only when no compressor could be made.
  bool Deflate(std::string_view in, std::string& out);

 private:
  libdeflate_compressor* compressor_ = nullptr;
};

// Room that any input of `length` bytes needs.
std::size_t DeflateBound(std::size_t length);

// DeflateBuffer with a zipper kept for the thread.
bool DeflateBuffer(std::string_view in, std::string& out);

}  // namespace tiskalo::zlib
