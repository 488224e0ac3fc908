// png_memory_private.h - libpng reading from a buffer, shared by the picture
// decoder (png_codec.cpp) and the PDF picture reader (pdf/pdf_png.cpp) only.
//
// Errors jump back to the caller's setjmp; the read callback refuses to read
// past the buffer; warnings are ignored.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <span>

namespace tiskalo::png_memory {

inline constexpr std::size_t kSignatureBytes = 8;

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

inline void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->size - r->pos < count) png_error(png, "read past the end");
  std::memcpy(out, r->data + r->pos, count);
  r->pos += count;
}

inline void OnError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
inline void OnWarning(png_structp, png_const_charp) {}

inline bool HasSignature(std::span<const std::uint8_t> file) {
  return file.size() >= kSignatureBytes && png_sig_cmp(file.data(), 0, kSignatureBytes) == 0;
}

}  // namespace tiskalo::png_memory
