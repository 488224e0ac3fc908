// image_fixtures.h - small pictures made in the tests: JPEG, EXIF blocks, PNG, BMP.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>
#include <png.h>

namespace tiskalo::test {

using Bytes = std::vector<std::uint8_t>;

// An EXIF directory at TIFF offset 8; values longer than 4 bytes go after it.
struct ExifEntry {
  // The tag and format go out as 16-bit numbers and the count as a 32-bit number, so tag and
  // format must fit in 16 bits.
  int tag, format;
  std::uint32_t count;
  Bytes value;  // already in the block's byte order
};

// Entries gather through add and are laid out only by build, in the order they were added, as one
// directory with an optional link to a next one.
class ExifBuilder {
 public:
  // True gives "MM" (big-endian) order and false gives "II" (little-endian); every number written
  // by u16, u32, rational and build follows this choice.
  explicit ExifBuilder(bool bigEndian) : mm_(bigEndian) {}
  Bytes u16(std::uint32_t v) const {
    // For example, u16(42) gives 00 2A in MM order and 2A 00 in II order.
    return mm_ ? Bytes{std::uint8_t(v >> 8), std::uint8_t(v)} : Bytes{std::uint8_t(v), std::uint8_t(v >> 8)};
  }
  Bytes u32(std::uint32_t v) const {
    Bytes b = mm_ ? Bytes{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}
                  : Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    return b;
  }
  // The result is always 8 bytes, numerator first, so build always places a rational in the data
  // area after the directory.
  Bytes rational(std::uint32_t num, std::uint32_t den) const {
    Bytes b = u32(num);
    Bytes d = u32(den);
    b.insert(b.end(), d.begin(), d.end());
    return b;
  }
  ExifBuilder& add(int tag, int format, std::uint32_t count, Bytes value) {
    entries_.push_back({tag, format, count, std::move(value)});
    return *this;
  }
  // The offset lands in the directory's final 4 bytes as written; the default of 0 means no
  // further directory.
  ExifBuilder& nextDirectory(std::uint32_t offset) {
    next_ = offset;
    return *this;
  }
  // "Exif\0\0" and the TIFF block.
  Bytes build() const {
    // The byte-order mark comes first, then 42, then offset 8, which points at the directory right
    // after this 8-byte header.
    Bytes tiff = {mm_ ? std::uint8_t('M') : std::uint8_t('I'), mm_ ? std::uint8_t('M') : std::uint8_t('I')};
    append(tiff, u16(42));
    append(tiff, u32(8));
    // Offsets count from the TIFF start: 8 header bytes, a 2-byte entry count, 12 bytes per entry
    // and the 4-byte next link. With one entry this is 8+2+12+4 = 26.
    std::size_t dataAt = 8 + 2 + 12 * entries_.size() + 4;
    Bytes data;
    append(tiff, u16(static_cast<std::uint32_t>(entries_.size())));
    for (const auto& e : entries_) {
      append(tiff, u16(static_cast<std::uint32_t>(e.tag)));
      append(tiff, u16(static_cast<std::uint32_t>(e.format)));
      append(tiff, u32(e.count));
      // A value of exactly 4 bytes or fewer stays inline, padded with zeros to 4 bytes; only a
      // longer value is moved out and replaced by its offset.
      if (e.value.size() > 4) {
        // Adding the bytes already queued puts consecutive long values back to back, in entry
        // order.
        append(tiff, u32(static_cast<std::uint32_t>(dataAt + data.size())));
        append(data, e.value);
      } else {
        Bytes v = e.value;
        v.resize(4, 0);
        append(tiff, v);
      }
    }
    append(tiff, u32(next_));
    append(tiff, data);
    // The APP1 payload starts with this six-byte prefix, but every offset inside counts from the
    // TIFF block, not from the prefix.
    Bytes out = {'E', 'x', 'i', 'f', 0, 0};
    append(out, tiff);
    return out;
  }
  static void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

 private:
  bool mm_;
  std::uint32_t next_ = 0;
  std::vector<ExifEntry> entries_;
};

struct JpegOptions {
  int width = 4, height = 2;
  int components = 3;   // 1 grey, 3 RGB, 4 CMYK
  bool jfif = true;
  int unit = 1;
  int xDensity = 72, yDensity = 72;
  // Only the first `components` values are used, one per channel.
  std::uint8_t fill[4] = {255, 0, 0, 0};  // every pixel
};

// libjpeg encodes the picture at quality 100 into a memory buffer; every scanline is the same row
// of identical pixels.
inline Bytes MakeJpeg(const JpegOptions& o) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(o.width);
  c.image_height = static_cast<JDIMENSION>(o.height);
  c.input_components = o.components;
  // Any component count other than 1 or 3 is treated as CMYK.
  c.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 3 ? JCS_RGB : JCS_CMYK;
  // jpeg_set_defaults reads in_color_space and resets the JFIF and density fields, so it must run
  // after the colour space is set and before the fields below.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  c.write_JFIF_header = o.jfif ? TRUE : FALSE;
  c.density_unit = static_cast<UINT8>(o.unit);
  c.X_density = static_cast<UINT16>(o.xDensity);
  c.Y_density = static_cast<UINT16>(o.yDensity);
  jpeg_start_compress(&c, TRUE);
  // One row buffer is filled once and reused for every scanline.
  std::vector<JSAMPLE> row(static_cast<std::size_t>(o.width * o.components));
  for (int x = 0; x < o.width; ++x)
    for (int k = 0; k < o.components; ++k) row[static_cast<std::size_t>(x * o.components + k)] = o.fill[k];
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The buffer and size become final only at jpeg_finish_compress; the buffer comes from
  // jpeg_mem_dest and is released with free after it is copied.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Inserts a marker segment right after the SOI (or after APP0 when present).
inline Bytes InsertSegment(const Bytes& jpeg, int marker, const Bytes& payload) {
  // The default of 2 places the segment just after SOI. If APP0 follows, its length field counts
  // itself, so 4 + length skips it; a JFIF APP0 of length 16 gives 20.
  std::size_t at = 2;
  if (jpeg.size() > 4 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (jpeg[4] << 8 | jpeg[5]);
  // The big-endian length field counts its own two bytes plus the payload.
  Bytes seg = {0xFF, static_cast<std::uint8_t>(marker),
               static_cast<std::uint8_t>((payload.size() + 2) >> 8),
               static_cast<std::uint8_t>(payload.size() + 2)};
  seg.insert(seg.end(), payload.begin(), payload.end());
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
  return out;
}

// The rows are split evenly by height, so rows.size() must be a multiple of height.
struct PngOptions {
  int width = 2, height = 2;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool phys = false;
  int physUnit = PNG_RESOLUTION_METER;
  std::uint32_t physX = 11811;
  // The bytes are packed at the PNG's own bit depth and channel layout, with no filter byte per
  // row.
  Bytes rows;  // raw row bytes, all rows concatenated
  std::vector<png_color> palette;
};

// This is libpng's write callback: each chunk of output is appended to the Bytes registered as the
// io pointer.
inline void PngToMemory(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

inline Bytes MakePng(const PngOptions& o) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No flush function is given, so output exists only in `out`.
  png_set_write_fn(png, &out, PngToMemory, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(o.width), static_cast<png_uint_32>(o.height), o.bitDepth,
               o.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!o.palette.empty())
    png_set_PLTE(png, info, o.palette.data(), static_cast<int>(o.palette.size()));
  // The same value is used for both axes.
  if (o.phys) png_set_pHYs(png, info, o.physX, o.physX, o.physUnit);
  png_write_info(png, info);
  // For example, 12 bytes with height 2 gives 6 bytes per row, which is 2 RGB pixels at 8 bits.
  std::size_t rowBytes = o.rows.size() / static_cast<std::size_t>(o.height);
  for (int y = 0; y < o.height; ++y)
    png_write_row(png, o.rows.data() + static_cast<std::size_t>(y) * rowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The value is written little-endian, as BMP stores it, and overwrites bytes in place, so b must
// already reach at+4.
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A BMP with a 40-byte header; rows given bottom-up and already padded.
inline Bytes MakeBmp(int width, int height, int bits, const Bytes& palette, const Bytes& rows,
                     std::uint32_t pelsPerMeter = 11811) {
  // The 54 bytes are a 14-byte file header and a 40-byte info header; the fields left at zero
  // include compression at offset 30 (none).
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(54 + palette.size() + rows.size()));
  // Pixel data starts after both headers and the palette.
  Put32(b, 10, static_cast<std::uint32_t>(54 + palette.size()));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint16_t>(bits));
  Put32(b, 38, pelsPerMeter);
  Put32(b, 42, pelsPerMeter);
  // Each palette entry is 4 bytes (BGR0), so this field holds the number of colours.
  Put32(b, 46, static_cast<std::uint32_t>(palette.size() / 4));
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// Writes bytes to a temporary file named with the given suffix.
class TempPicture {
 public:
  // The process id plus a counter shared by all instances keeps names distinct, both between
  // fixtures and between test processes.
  TempPicture(const Bytes& bytes, const std::string& suffix) {
    static int counter = 0;
    path_ = (std::filesystem::temp_directory_path() /
             ("tiskalo_pic_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + suffix))
                .string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // path() is used.
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  ~TempPicture() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tiskalo::test
