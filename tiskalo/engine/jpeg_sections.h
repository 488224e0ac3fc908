// jpeg_sections.h - JPEG section reader and EXIF reader.
//
// Reads a JPEG's markers up to the start of scan, keeping at most 20
// sections, and decodes the EXIF block of an APP1 section. Only the EXIF
// flag and the X resolution feed the print engine; the other values are
// those the reader's tests check. Every read is bounds-checked against the section; EXIF
// directories are followed with a visited set and a depth limit, so crafted
// links can neither loop nor exhaust the stack.
//
// EXIF layout (offsets from the section data after its length bytes):
//   0  "Exif\0\0"
//   6  TIFF header: "II" (little-endian) or "MM" (big-endian), 42, first IFD offset
//   IFD: count (16 bits), count x 12-byte entries {tag, format, count, value or
//        offset}, next IFD offset (32 bits); offsets count from the TIFF header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tiskalo {

inline constexpr int kMaxJpegSections = 20;

struct JpegSection {
  int marker = 0;
  std::vector<std::uint8_t> data;  // the section including its two length bytes
};

// What the section and EXIF readers found.
struct JpegImageInfo {
  int height = 0, width = 0;
  int isColour = 0;  // three components
  int process = 0;   // frame marker
  std::string comment;
  int hasExif = 0;
  std::string cameraMake;   // 271, 31 characters
  int orientation = 0;      // 274, 1-8
  double xResolution = 0;   // 282
  double yResolution = 0;   // 283
  double resolutionUnit = 0;  // 296 as a factor to inches
  int isoEquivalent = 0;
  std::string dateTime;     // 19 characters
  double exposureBias = 0;
  int flashUsed = 0;
  std::string userComment;  // 199 characters
  int exifImageWidth = 0;   // the larger pixel dimension
};

struct JpegReader {
  std::vector<JpegSection> sections;
  JpegImageInfo info;
  bool motorola = false;  // EXIF byte order: big-endian
  std::string error;      // last error text
  std::size_t furthest = 0;  // furthest EXIF byte referenced
  std::set<std::size_t> visitedDirectories;
};

// Reads sections from a whole JPEG file; false with reader.error on failure.
bool ReadJpegSections(JpegReader& reader, std::span<const std::uint8_t> file);
// Reads an APP1 section's data (after its length bytes).
bool ReadExif(const std::uint8_t* section, JpegReader& reader, std::size_t length);

}  // namespace tiskalo
