// exif_test.cpp - the JPEG section reader and the EXIF reader.
#include <gtest/gtest.h>

#include "tiskalo/engine/jpeg_sections.h"
#include "tiskalo/engine/tests/image_fixtures.h"

using tiskalo::JpegReader;
using namespace tiskalo::test;

namespace {

// Hands the block and its length to ReadExif; the block starts with the "Exif" header, not with
// the TIFF data.
bool Read(const Bytes& exif, JpegReader& r) { return tiskalo::ReadExif(exif.data(), r, exif.size()); }

// The literal's bytes without its terminator, embedded NULs included.
template <std::size_t N>
Bytes Ascii(const char (&s)[N]) { return Bytes(s, s + N - 1); }

}  // namespace

// Each case is built in both byte orders, and the same values must come back. 600/2 gives the same
// 300 as the other resolution, and a numerator written as the uint32 of -1 in a signed rational is
// read back as -1, giving -1/3.
TEST(ExifReader, ReadsValuesInBothByteOrders) {
  for (bool mm : {false, true}) {
    ExifBuilder b(mm);
    b.add(271, 2, 6, Ascii("Canon\0"))
        .add(274, 3, 1, b.u16(6))
        .add(282, 5, 1, b.rational(300, 1))
        .add(283, 5, 1, b.rational(600, 2))
        .add(296, 3, 1, b.u16(3))
        .add(34855, 3, 1, b.u16(2))
        .add(37385, 3, 1, b.u16(0x19))
        .add(37380, 10, 1, b.rational(static_cast<std::uint32_t>(-1), 3))
        .add(37510, 7, 16, Ascii("ASCII\0\0\0Hello   "))
        .add(40962, 4, 1, b.u32(640))
        .add(40963, 4, 1, b.u32(480))
        .add(36867, 2, 20, Ascii("2026:12:14 10:00:00\0"));
    JpegReader r;
    ASSERT_TRUE(Read(b.build(), r)) << r.error;
    EXPECT_EQ(r.motorola, mm);
    EXPECT_EQ(r.info.cameraMake, "Canon");
    EXPECT_EQ(r.info.orientation, 6);
    EXPECT_DOUBLE_EQ(r.info.xResolution, 300);
    EXPECT_DOUBLE_EQ(r.info.yResolution, 300);
    EXPECT_NEAR(r.info.resolutionUnit, 0.3937, 1e-4);
    EXPECT_EQ(r.info.isoEquivalent, 400);  // below 50: times 200
    EXPECT_EQ(r.info.flashUsed, 1);
    EXPECT_NEAR(r.info.exposureBias, -1.0 / 3, 1e-9);
    // The comment's first 8 bytes are skipped and trailing spaces trimmed, leaving "Hello".
    EXPECT_EQ(r.info.userComment, "Hello");
    EXPECT_EQ(r.info.exifImageWidth, 640);
    EXPECT_EQ(r.info.dateTime, "2026:12:14 10:00:00");
    EXPECT_TRUE(r.error.empty());
  }
}

// The orientation value 9 is rejected: it is recorded as an error and left at 0, yet reading
// continues, so the resolution after it is still filled in and the call returns true.
TEST(ExifReader, UndefinedRotationIsRecordedAndReadingGoesOn) {
  ExifBuilder b(true);
  b.add(274, 3, 1, b.u16(9)).add(282, 5, 1, b.rational(300, 1));
  JpegReader r;
  EXPECT_TRUE(Read(b.build(), r));
  EXPECT_EQ(r.error, "Undefined rotation value");
  EXPECT_EQ(r.info.orientation, 0);
  EXPECT_DOUBLE_EQ(r.info.xResolution, 300);
}

// Offset 8 is the first directory's own place, measured from the TIFF header.
TEST(ExifReader, SubdirectoriesAndLinksCannotLoop) {
  // The EXIF sub-directory points back at the first directory, and the
  // next-directory link at itself: both end without looping.
  ExifBuilder b(false);
  b.add(34665, 4, 1, b.u32(8)).add(282, 5, 1, b.rational(72, 1)).nextDirectory(8);
  JpegReader r;
  EXPECT_TRUE(Read(b.build(), r)) << r.error;
  EXPECT_DOUBLE_EQ(r.info.xResolution, 72);
}

// The TIFF header sits at byte 6 and each directory takes 6 bytes: a zero entry count and a 4-byte
// link. Directory i at 8 + 6i links to 8 + 6(i + 1), giving 41 directories before the final zero
// link.
TEST(ExifReader, DeepChainsAreRefused) {
  // Directories of no entries at 8, 14, 20 ... each linking to the next.
  Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  for (int i = 0; i < 40; ++i) {
    std::uint32_t next = static_cast<std::uint32_t>(8 + 6 * (i + 1));
    exif.insert(exif.end(), {0, 0, std::uint8_t(next), std::uint8_t(next >> 8), 0, 0});
  }
  exif.insert(exif.end(), {0, 0, 0, 0, 0, 0});
  JpegReader r;
  EXPECT_FALSE(Read(exif, r));
  EXPECT_EQ(r.error, "Exif directories nested too deep");
}

// Builds a valid two-entry block, then overwrites bytes at a given position to damage one field
// per case.
TEST(ExifReader, DamagedBlocks) {
  auto patched = [](std::size_t at, std::vector<std::uint8_t> bytes) {
    ExifBuilder b(false);
    b.add(282, 5, 1, b.rational(300, 1)).add(34665, 4, 1, b.u32(8));
    Bytes exif = b.build();
    for (std::size_t i = 0; i < bytes.size(); ++i) exif[at + i] = bytes[i];
    return exif;
  };
  // TIFF header at 6; directory at 14: count, then entries of 12 bytes.
  struct Case { const char* what; Bytes exif; const char* error; };
  // Offsets in the block: entries start at 16 with tag, format (18), count (20) and value (24).
  // The second entry's value, the sub-directory offset, sits at 36. "Too far" means 17, with a
  // first offset of 8 otherwise.
  const Case cases[] = {
      {"header", patched(4, {1}), "Incorrect Exif header"},
      {"alignment", patched(6, {'X', 'X'}), "Invalid Exif alignment marker."},
      {"start", patched(8, {43}), "Invalid Exif start (1)"},
      {"first offset too far", patched(10, {17}), "Suspicious offset of first IFD value"},
      {"first offset too near", patched(10, {4}), "Suspicious offset of first IFD value"},
      {"too many entries", patched(14, {200}), "Illegally sized directory"},
      {"format 0", patched(18, {0}), "Illegal format code in EXIF dir"},
      {"format 13", patched(18, {13}), "Illegal format code in EXIF dir"},
      {"value beyond the data", patched(24, {0xF0, 0xFF}), "Illegal pointer offset value in EXIF."},
      {"huge count", patched(20, {0xFF, 0xFF, 0xFF, 0x7F}), "Illegal pointer offset value in EXIF."},
      {"sub-directory outside", patched(36, {0xFF, 0x7F}), "Illegal subdirectory link"},
      {"short block", Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}, "Invalid Exif alignment marker."},
  };
  // Every damaged case fails with its own message.
  for (const auto& c : cases) {
    JpegReader r;
    EXPECT_FALSE(Read(c.exif, r)) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
  }
}

namespace {
// Builds a segment whose big-endian length counts itself, so payload + 2; a payload of 14 gives
// length 16. The payload is filled with 'x'.
Bytes Segment(int marker, std::size_t payload) {
  Bytes s = {0xFF, std::uint8_t(marker), std::uint8_t((payload + 2) >> 8), std::uint8_t(payload + 2)};
  s.resize(s.size() + payload, 'x');
  return s;
}
// Puts the start-of-image marker before the segments; nothing is added after them.
Bytes Jpeg(std::initializer_list<Bytes> segments) {
  Bytes out = {0xFF, 0xD8};
  for (const auto& s : segments) out.insert(out.end(), s.begin(), s.end());
  return out;
}
}  // namespace

// The APP1 length fits in its low byte only, so the EXIF block built here must stay under 254
// bytes.
TEST(JpegSections, ReadsFrameCommentAndExif) {
  ExifBuilder b(false);
  b.add(282, 5, 1, b.rational(300, 1));
  Bytes app1 = {0xFF, 0xE1, 0, 0};
  Bytes exif = b.build();
  app1[3] = static_cast<std::uint8_t>(exif.size() + 2);
  app1.insert(app1.end(), exif.begin(), exif.end());
  // Length 12 covers 10 comment bytes. CR LF becomes LF, while byte 1 and the lone CR at the end
  // become '?'; the tab is kept.
  Bytes comment = {0xFF, 0xFE, 0, 12, 'a', '\r', '\n', 'b', 1, '\t', 'c', 'd', 'e', '\r'};
  // Length 17, precision 8, height 2, width 3, then three components, which makes the image
  // colour.
  Bytes frame = {0xFF, 0xC0, 0, 17, 8, 0, 2, 0, 3, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
  JpegReader r;
  ASSERT_TRUE(tiskalo::ReadJpegSections(r, Jpeg({Segment(0xE0, 14), app1, comment,
                                                  Segment(0xFE, 3), frame, Segment(0xDA, 4)})))
      << r.error;
  EXPECT_EQ(r.info.hasExif, 1);
  EXPECT_DOUBLE_EQ(r.info.xResolution, 300);
  EXPECT_EQ(r.info.comment, "a\nb?\tcde?");
  EXPECT_EQ(r.info.width, 3);
  EXPECT_EQ(r.info.height, 2);
  EXPECT_EQ(r.info.isColour, 1);
  EXPECT_EQ(r.info.process, 0xC0);
  EXPECT_EQ(r.sections.size(), 3u);  // APP0 and the second comment dropped
}

// The padding case puts eight 0xFF bytes before a marker. The length-1 case is below the 2 bytes a
// length field counts. The cut case claims 9 bytes but holds 1.
TEST(JpegSections, Failures) {
  std::vector<Bytes> many;
  Bytes manyFile = {0xFF, 0xD8};
  for (int i = 0; i < 21; ++i) {
    Bytes s = Segment(0xE2, 2);
    manyFile.insert(manyFile.end(), s.begin(), s.end());
  }
  struct Case { const char* what; Bytes file; const char* error; };
  const Case cases[] = {
      {"21 sections", manyFile, "Too many sections in jpg file"},
      {"padding", Bytes{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0, 2},
       "too many padding unsigned chars\n"},
      {"length below 2", Bytes{0xFF, 0xD8, 0xFF, 0xE2, 0, 1}, "invalid marker"},
      {"cut section", Bytes{0xFF, 0xD8, 0xFF, 0xE2, 0, 9, 1}, "Premature end of file?"},
      {"cut length", Bytes{0xFF, 0xD8, 0xFF, 0xE2, 0}, "Premature end of file?"},
      {"end of image", Jpeg({Bytes{0xFF, 0xD9, 0, 2}}), "No image in jpeg!\n"},
      {"not a JPEG", Bytes{0x89, 'P', 'N', 'G'}, "Not a JPEG file"},
  };
  for (const auto& c : cases) {
    JpegReader r;
    EXPECT_FALSE(tiskalo::ReadJpegSections(r, c.file)) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
  }
}
