// jpeg_sections.cpp - JPEG markers and EXIF directories, bounds-checked.
#include "tiskalo/engine/jpeg_sections.h"

#include <algorithm>
#include <cstring>

namespace tiskalo {
namespace {

constexpr int kMaxExifDepth = 16;
constexpr int kFormatSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

enum : int {
  kFmtByte = 1, kFmtString = 2, kFmtUShort = 3, kFmtULong = 4, kFmtURational = 5,
  kFmtSByte = 6, kFmtUndefined = 7, kFmtSShort = 8, kFmtSLong = 9, kFmtSRational = 10,
  kFmtSingle = 11, kFmtDouble = 12
};

enum : int {
  kTagMake = 271, kTagOrientation = 274, kTagXResolution = 282, kTagYResolution = 283,
  kTagResolutionUnit = 296, kTagExifOffset = 34665, kTagIsoEquivalent = 34855,
  kTagDateTimeOriginal = 36867, kTagExposureBias = 37380, kTagFlash = 37385,
  kTagUserComment = 37510, kTagExifImageWidth = 40962, kTagExifImageLength = 40963,
  kTagInteropOffset = 40965
};

bool IsFrameMarker(int m) {
  return (m >= 192 && m <= 195) || (m >= 197 && m <= 199) || (m >= 201 && m <= 203) ||
         (m >= 205 && m <= 207);
}

// Text of at most `limit` bytes, up to the first NUL.
std::string Text(const std::uint8_t* p, std::size_t count, std::size_t limit) {
  // Takes at most `count` bytes and at most `limit`, then stops at the first NUL inside them. A
  // 40-byte value with no NUL and a limit of 31 gives its first 31 characters.
  std::size_t n = std::min(count, limit);
  std::size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// Returns the length of one resolution unit in inches, or 0 for an unknown unit. Units 1 and 2
// give 1. Unit 3 (centimetres) gives 1/2.54.
double UnitFactor(int unit) {
  switch (unit) {
    case 1: case 2: return 1.0;
    case 3: return 0.3937007874;
    case 4: return 0.03937007874;
    case 5: return 0.00003937007874;
    default: return 0;
  }
}

// Conversion without undefined behaviour for NaN or out-of-range values.
int ToInt(double v) {
  // The comparisons are written so that NaN fails both of them and gives 0, like any value outside
  // the exclusive int bounds.
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  return static_cast<int>(v);
}

bool Fail(JpegReader& reader, const char* text) {
  reader.error = text;
  return false;
}

std::uint16_t ExifRead16(const std::uint8_t* p, const JpegReader& reader) {
  // When `motorola` is set the first byte is the high byte (big-endian); otherwise the first byte
  // is the low byte.
  return reader.motorola ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                         : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t ExifRead32(const std::uint8_t* p, const JpegReader& reader) {
  return reader.motorola
             ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
             : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

double ExifValue(int format, const std::uint8_t* v, const JpegReader& reader) {
  switch (format) {
    case kFmtByte: return v[0];
    case kFmtSByte: return static_cast<std::int8_t>(v[0]);
    case kFmtUShort: return ExifRead16(v, reader);
    case kFmtSShort: return static_cast<std::int16_t>(ExifRead16(v, reader));
    case kFmtULong: return ExifRead32(v, reader);
    case kFmtSLong: return static_cast<std::int32_t>(ExifRead32(v, reader));
    case kFmtURational: case kFmtSRational: {
      std::uint32_t num = ExifRead32(v, reader), den = ExifRead32(v + 4, reader);
      if (den == 0) return 0;
      if (format == kFmtSRational)
        return static_cast<double>(static_cast<std::int32_t>(num)) / static_cast<std::int32_t>(den);
      return static_cast<double>(num) / den;
    }
    case kFmtSingle: {
      std::uint32_t bits = ExifRead32(v, reader);
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    case kFmtDouble: {
      std::uint64_t hi = ExifRead32(v, reader), lo = ExifRead32(v + 4, reader);
      // Each half was already read in the block's byte order. In big-endian data the first word is
      // the high half; in little-endian data it is the low half.
      std::uint64_t bits = reader.motorola ? (hi << 32 | lo) : (lo << 32 | hi);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    default: return 0;  // text and undefined
  }
}

// Reads the directory at `dir` (offset from the TIFF header at `tiff` of a
// block of `length` bytes from there).
bool ReadExifDirectory(std::size_t dir, const std::uint8_t* tiff, std::size_t length,
                       JpegReader& reader, int depth) {
  // The limit counts the sub-directory links and next-directory links followed from the first
  // directory, so stack depth stays bounded.
  if (depth > kMaxExifDepth) return Fail(reader, "Exif directories nested too deep");
  // If `insert` finds the offset already present, the directory was read before. Returning success
  // here ends a cycle of links instead of failing the whole block.
  if (!reader.visitedDirectories.insert(dir).second) return true;  // already read: a loop
  // Checking `dir > length` first keeps the subtraction `length - dir` from wrapping.
  if (dir > length || length - dir < 2) return Fail(reader, "Illegally sized directory");
  const std::size_t entries = ExifRead16(tiff + dir, reader);
  // `entries` is at most 65535, so `12 * entries` cannot overflow. After this check, every entry
  // and the position of the next-directory link lie inside the block.
  if (2 + 12 * entries > length - dir) return Fail(reader, "Illegally sized directory");
  JpegImageInfo& info = reader.info;
  reader.furthest = std::max(reader.furthest, dir + 2 + 12 * entries);

  for (std::size_t e = 0; e < entries; ++e) {
    const std::uint8_t* entry = tiff + dir + 2 + 12 * e;
    const int tag = ExifRead16(entry, reader);
    const int format = ExifRead16(entry + 2, reader);
    const std::uint32_t components = ExifRead32(entry + 4, reader);
    if (format < 1 || format > 12) return Fail(reader, "Illegal format code in EXIF dir");
    // Computed in 64 bits because a 32-bit component count times 8 can exceed 32 bits. Format
    // codes 1 to 12 were checked above, so the table's unused slot 0 is never read.
    const std::uint64_t byteCount = std::uint64_t{components} * kFormatSize[format];
    const std::uint8_t* value;
    // A value of four bytes or fewer is stored in the entry's last four bytes. A larger value is
    // stored at an offset counted from the TIFF header.
    if (byteCount > 4) {
      const std::uint32_t offset = ExifRead32(entry + 8, reader);
      // The 64-bit sum cannot wrap, so an offset near 2^32 cannot slip past the block's end.
      if (std::uint64_t{offset} + byteCount > length)
        return Fail(reader, "Illegal pointer offset value in EXIF.");
      value = tiff + offset;
      reader.furthest = std::max<std::size_t>(reader.furthest, offset + byteCount);
    } else {
      value = entry + 8;
    }
    const std::size_t count = static_cast<std::size_t>(byteCount);
    // Numeric reads need one whole value of the format.
    const bool hasNumber = byteCount >= static_cast<std::uint64_t>(kFormatSize[format]) && components > 0;
    auto number = [&]() { return hasNumber ? ExifValue(format, value, reader) : 0.0; };

    switch (tag) {
      case kTagMake: info.cameraMake = Text(value, count, 31); break;
      case kTagOrientation: {
        // An out-of-range orientation leaves the previous value in place and records an error
        // text, but reading continues.
        int o = ToInt(number());
        if (o >= 1 && o <= 8) info.orientation = o;
        else reader.error = "Undefined rotation value";
        break;
      }
      case kTagXResolution: info.xResolution = number(); break;
      case kTagYResolution: info.yResolution = number(); break;
      case kTagResolutionUnit: info.resolutionUnit = UnitFactor(ToInt(number())); break;
      case kTagIsoEquivalent: {
        int iso = ToInt(number());
        // A value below 50 is multiplied by 200; for example, 2 becomes 400. Any other value is
        // kept as read.
        info.isoEquivalent = iso < 50 ? ToInt(iso * 200.0) : iso;
        break;
      }
      case kTagDateTimeOriginal: info.dateTime = Text(value, count, 19); break;
      case kTagExposureBias: info.exposureBias = number(); break;
      // Only the low three bits decide the flag; for example, 0x10 gives 0 and 0x01 gives 1.
      case kTagFlash: info.flashUsed = (ToInt(number()) & 7) ? 1 : 0; break;
      case kTagUserComment: {
        std::size_t n = count;
        while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == 0)) --n;
        std::size_t start = 0;
        if (n >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
          start = 5;
          while (start < n && (value[start] == ' ' || value[start] == 0)) ++start;
        }
        info.userComment = Text(value + start, n - start, 199);
        break;
      }
      case kTagExifImageWidth: case kTagExifImageLength: {
        int v = ToInt(number());
        // Width and length tags both land here, so the field keeps the larger of the two,
        // whichever comes first.
        info.exifImageWidth = std::max(info.exifImageWidth, v);
        break;
      }
      case kTagExifOffset: case kTagInteropOffset: {
        // Reads four bytes at `value` whatever the entry's format. Inline values always have four
        // bytes there, so the read stays inside the entry.
        std::uint32_t sub = ExifRead32(value, reader);
        // This check only rejects links past the block. The recursive call checks the directory's
        // size and its depth, and the visited set stops revisits.
        if (sub > length) return Fail(reader, "Illegal subdirectory link");
        if (!ReadExifDirectory(sub, tiff, length, reader, depth + 1)) return false;
        break;
      }
      default: break;
    }
  }

  // Link to the next directory, when the data holds one.
  const std::size_t linkAt = dir + 2 + 12 * entries;
  // `linkAt` is at most `length` after the size check above. A block that ends right after the
  // entries simply has no next link.
  if (length - linkAt >= 4) {
    std::uint32_t next = ExifRead32(tiff + linkAt, reader);
    if (next != 0) {
      if (next > length) return Fail(reader, "Illegal subdirectory link");
      if (!ReadExifDirectory(next, tiff, length, reader, depth + 1)) return false;
    }
  }
  return true;
}

void ReadJpegComment(JpegReader& reader, std::span<const std::uint8_t> section) {
  std::string& out = reader.info.comment;
  out.clear();
  // Skips the section's two length bytes and keeps at most 1000 characters of text.
  std::size_t n = std::min<std::size_t>(section.size() > 2 ? section.size() - 2 : 0, 1000);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t c = section[2 + i];
    // A CR followed by LF is dropped, so CRLF line ends become LF.
    if (c == '\r' && i + 1 < n && section[3 + i] == '\n') continue;
    // Control bytes other than LF and tab are replaced by '?'.
    if (c >= 32 || c == '\n' || c == '\t') out += static_cast<char>(c);
    else out += '?';
  }
}

// The offsets include the two length bytes. Byte 2 (sample precision) is skipped; height and width
// are big-endian at 3 and 5, and byte 7 is the component count.
bool ReadFrameHeader(JpegReader& reader, std::span<const std::uint8_t> s, int marker) {
  if (s.size() < 8) return false;
  reader.info.height = s[3] << 8 | s[4];
  reader.info.width = s[5] << 8 | s[6];
  reader.info.isColour = s[7] == 3;
  reader.info.process = marker;
  return true;
}

}  // namespace

bool ReadExif(const std::uint8_t* section, JpegReader& reader, std::size_t length) {
  static const std::uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (length < 6 || std::memcmp(section, kHeader, 6) != 0)
    return Fail(reader, "Incorrect Exif header");
  // Fourteen bytes are the six-byte "Exif\0\0" header plus the eight-byte TIFF header read below.
  if (length < 14) return Fail(reader, "Invalid Exif alignment marker.");
  const std::uint8_t* tiff = section + 6;
  const std::size_t tiffLength = length - 6;
  if (std::memcmp(tiff, "II", 2) == 0) reader.motorola = false;
  else if (std::memcmp(tiff, "MM", 2) == 0) reader.motorola = true;
  else return Fail(reader, "Invalid Exif alignment marker.");
  if (ExifRead16(tiff + 2, reader) != 42) return Fail(reader, "Invalid Exif start (1)");
  std::uint32_t first = ExifRead32(tiff + 4, reader);
  // In unsigned arithmetic, offsets below 8 wrap to huge values, so only first-directory offsets
  // from 8 to 16 pass.
  if (first - 8u > 8u) return Fail(reader, "Suspicious offset of first IFD value");
  // Both are reset for each block, so offsets seen in an earlier block neither count as a loop nor
  // raise `furthest`.
  reader.visitedDirectories.clear();
  reader.furthest = 0;
  return ReadExifDirectory(8, tiff, tiffLength, reader, 0);
}

bool ReadJpegSections(JpegReader& reader, std::span<const std::uint8_t> file) {
  std::size_t pos = 0;
  // Returns -1 at the end of the file instead of reading past it. `pos` therefore never exceeds
  // `file.size()`.
  auto next = [&]() -> int { return pos < file.size() ? file[pos++] : -1; };
  if (next() != 0xFF || next() != 0xD8) return Fail(reader, "Not a JPEG file");
  bool haveComment = false;
  for (;;) {
    if (reader.sections.size() >= kMaxJpegSections)
      return Fail(reader, "Too many sections in jpg file");
    int marker = 0, padding = 0;
    for (;;) {
      marker = next();
      if (marker < 0) return Fail(reader, "Premature end of file?");
      // Fill bytes of 0xFF before a marker are skipped, up to six of them.
      if (marker != 0xFF) break;
      if (++padding > 6) return Fail(reader, "too many padding unsigned chars\n");
    }
    if (file.size() - pos < 2) return Fail(reader, "Premature end of file?");
    // The big-endian length counts its own two bytes, so a length below 2 is invalid.
    const std::size_t length = std::size_t{file[pos]} << 8 | file[pos + 1];
    if (length < 2) return Fail(reader, "invalid marker");
    if (file.size() - pos < length) return Fail(reader, "Premature end of file?");
    JpegSection section;
    section.marker = marker;
    // The copy keeps the length bytes, as JpegSection's data holds them.
    section.data.assign(file.begin() + static_cast<std::ptrdiff_t>(pos),
                        file.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
    std::span<const std::uint8_t> bytes(section.data);

    if (IsFrameMarker(marker)) {
      // The header's result is not checked, so a frame section shorter than 8 bytes is still kept,
      // with its size fields unchanged.
      ReadFrameHeader(reader, bytes, marker);
      reader.sections.push_back(std::move(section));
    } else if (marker == 0xD9) {
      return Fail(reader, "No image in jpeg!\n");
    } else if (marker == 0xDA) {
      // Start of scan ends the header walk successfully. Its section is not stored, and image data
      // is never scanned.
      return true;
    } else if (marker == 0xE0) {
      // JFIF header: read by libjpeg, not kept here.
    } else if (marker == 0xE1) {
      // `length >= 6` makes sure the four "Exif" bytes after the length bytes exist. APP1 sections
      // with other contents are dropped.
      if (length >= 6 && std::memcmp(bytes.data() + 2, "Exif", 4) == 0) {
        // A failed EXIF read leaves its error text in `reader` but keeps the section and continues
        // with the file.
        if (ReadExif(bytes.data() + 2, reader, length - 2)) reader.info.hasExif = 1;
        reader.sections.push_back(std::move(section));
      }
    } else if (marker == 0xFE) {
      // Only the first comment section is decoded and kept; later ones are dropped.
      if (!haveComment) {
        ReadJpegComment(reader, bytes);
        haveComment = true;
        reader.sections.push_back(std::move(section));
      }
    } else {
      reader.sections.push_back(std::move(section));
    }
  }
}

}  // namespace tiskalo
