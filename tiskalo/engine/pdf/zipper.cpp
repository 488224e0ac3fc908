// zipper.cpp - deflate through libdeflate's whole-buffer compressor.
#include "tiskalo/engine/pdf/zipper.h"

#include <libdeflate.h>

namespace tiskalo::zlib {

namespace {
constexpr int kLevel = 8;
}  // namespace

CZipperBasic::~CZipperBasic() {
  if (compressor_) libdeflate_free_compressor(compressor_);
}

// The compressor is made on the first call and reused by later calls on the same zipper; if making
// it fails, the next call tries again. libdeflate returns 0 when the finished stream does not fit
// in room bytes.
std::size_t CZipperBasic::Compress(std::string_view in, std::uint8_t* out, std::size_t room) {
  if (!compressor_) compressor_ = libdeflate_alloc_compressor(kLevel);
  if (!compressor_) return 0;
  return libdeflate_zlib_compress(compressor_, in.data(), in.size(), out, room);
}

bool CZipperBasic::Deflate(std::string_view in, std::string& out) {
  // Sizing out to the bound first gives the whole stream room. The string is then cut to the bytes
  // written, or emptied when n is 0.
  out.resize(DeflateBound(in.size()));
  std::size_t n = Compress(in, reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  out.resize(n);
  return n > 0;
}

std::size_t DeflateBound(std::size_t length) { return libdeflate_zlib_compress_bound(nullptr, length); }

bool DeflateBuffer(std::string_view in, std::string& out) {
  // Each thread gets its own zipper, so concurrent calls never share a compressor, and each
  // compressor lasts until its thread ends.
  thread_local CZipperBasic zipper;
  return zipper.Deflate(in, out);
}

}  // namespace tiskalo::zlib
