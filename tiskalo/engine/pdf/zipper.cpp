// zipper.cpp - deflate through zlib's stream interface.
#include "tiskalo/engine/pdf/zipper.h"

#include <zlib.h>

#include <climits>

namespace tiskalo::zlib {

std::size_t CZipperBasic::Compress(std::string_view in, std::uint8_t* out, std::size_t room) {
  if (in.size() > UINT_MAX || room > UINT_MAX) return 0;
  z_stream z{};
  if (deflateInit(&z, 8) != Z_OK) return 0;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(room);
  int rc = deflate(&z, Z_FINISH);
  std::size_t written = room - z.avail_out;
  deflateEnd(&z);
  return rc == Z_STREAM_END ? written : 0;
}

std::size_t DeflateBound(std::size_t length) { return compressBound(static_cast<uLong>(length)); }

bool DeflateBuffer(std::string_view in, std::string& out) {
  out.resize(DeflateBound(in.size()));
  CZipperBasic zipper;
  std::size_t n = zipper.Compress(in, reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  out.resize(n);
  return n > 0;
}

}  // namespace tiskalo::zlib
