// pdf_images.cpp - pictures placed in the PDF: JPEG as is, PNG and BMP deflated.
//
// The kind is chosen by the name's last letters (as everywhere in the
// engine). A file whose header does not parse as that kind is refused: it
// writes nothing and draws nothing. PNG palettes and grey stay as they are;
// BMP rows keep their filler bytes as extra columns, which a white picture
// then covers.
#include <cstring>
#include <fstream>
#include <iterator>

#include "tiskalo/engine/images.h"
#include "tiskalo/engine/pdf/pdf_doc.h"
#include "tiskalo/engine/pdf/pdf_format.h"
#include "tiskalo/engine/pdf/pdf_png.h"
#include "tiskalo/engine/pdf/zipper.h"

namespace tiskalo::pdf {
namespace {

// The file is measured by seeking to its end. Empty files and files over kMaxImageFileBytes are
// refused before any buffer is sized.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxImageFileBytes) return false;
  in.seekg(0);
  out.resize(static_cast<std::size_t>(size));
  return static_cast<bool>(in.read(out.data(), size));
}

// These are little-endian reads; callers must keep at + 3 inside b, which WriteBmp does by
// requiring 54 header bytes.
std::uint32_t Le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
std::uint16_t Le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// Returns an unsigned view of the same bytes, as the image readers take.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// The palette is stored uncompressed, and the highest index is the entry count minus one. For
// example, 768 bytes give [/Indexed /DeviceRGB 255 n 0 R].
std::string CPDFDoc::WritePalette(std::string_view rgb) {
  int n = NewObject();
  WriteRaw(PdfFormat("%d 0 obj\n<</Length %d>>stream\n", {n, rgb.size()}));
  WriteRaw(rgb);
  WriteRaw("\nendstream\nendobj\n");
  return PdfFormat("[/Indexed /DeviceRGB %d %d 0 R]", {rgb.size() / 3 - 1, n});
}

// colourSpace follows /ColorSpace directly, so it must begin with / or [.
int CPDFDoc::WriteImage(int width, int height, int bits, std::string_view colourSpace,
                        std::string_view filter, std::string_view data) {
  int n = NewObject();
  int index = AddXObject(n);
  WriteRaw(PdfFormat(
      "%d 0 obj\n<<\n/Type/XObject/Subtype/Image/Name/I%d\n/Width %d/Height %d/BitsPerComponent "
      "%d\n/ColorSpace%s/Length %d/Filter/%s>>stream\n",
      {n, index, width, height, bits, colourSpace, data.size(), filter}));
  WriteRaw(data);
  WriteRaw("\nendstream\nendobj\n");
  return index;
}

int CPDFDoc::WriteFlateImage(int width, int height, int bits, std::string_view colourSpace,
                             std::string_view data) {
  std::string packed;
  // On failure no object number is taken, and -1 marks the picture as failed.
  if (!zlib::DeflateBuffer(data, packed)) return -1;
  return WriteImage(width, height, bits, colourSpace, "FlateDecode", packed);
}

bool CPDFDoc::WriteJpeg(std::string_view bytes, CPDFImageRecycler::Entry& e) {
  // JPEG data must begin with the FF D8 marker; otherwise the file is refused without a message.
  if (bytes.size() < 4 || static_cast<std::uint8_t>(bytes[0]) != 0xFF ||
      static_cast<std::uint8_t>(bytes[1]) != 0xD8)
    return false;
  ImageInfo info;
  GetJpegInfo(info, Bytes(bytes));
  if (info.width <= 0 || info.height <= 0) return false;
  // CMYK gets a Decode array that inverts all four components. The file bytes are embedded
  // unchanged under DCTDecode.
  const char* space = info.cmyk ? "/DeviceCMYK/Decode [1 0 1 0 1 0 1 0]"
                      : info.grey ? "/DeviceGray"
                                  : "/DeviceRGB";
  e.index = WriteImage(info.width, info.height, 8, space, "DCTDecode", bytes);
  e.width = info.width;
  e.height = info.height;
  return true;
}

bool CPDFDoc::WritePng(std::string_view bytes, CPDFImageRecycler::Entry& e) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1A\n";
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
    Message("invalid PNG file");
    return false;
  }
  PngImage img;
  if (!ReadPngForPdf(Bytes(bytes), img)) return false;
  std::string space = img.colour == PngImage::Colour::Grey ? "/DeviceGray" : "/DeviceRGB";
  // Indexed images write their palette object first and use the indexed colour space it returns.
  if (img.colour == PngImage::Colour::Indexed) space = WritePalette(img.palette);
  e.index = WriteFlateImage(img.width, img.height, img.bits, space, img.rows);
  e.width = img.width;
  e.height = img.height;
  return e.index >= 0;
}

bool CPDFDoc::WriteBmp(std::string_view b, CPDFImageRecycler::Entry& e) {
  // The fields follow the BMP file and info header layout: data offset at 10, header size 14,
  // width 18, height 22, bits per pixel 28, compression 30, colours used 46.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const std::uint32_t offset = Le32(b, 10), infoSize = Le32(b, 14);
  const std::int32_t width = static_cast<std::int32_t>(Le32(b, 18));
  const std::int32_t rawHeight = static_cast<std::int32_t>(Le32(b, 22));
  const int bpp = Le16(b, 28);
  // A negative height means the rows are stored top first. INT32_MIN is refused.
  if (infoSize < 40 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
  if (Le32(b, 30) != 0) {
    Message("compressed BMP is not supported");
    return false;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) {
    Message(PdfFormat("%d bpp color depth not supported by BMP+PDF", {bpp}));
    return false;
  }
  const bool topFirst = rawHeight < 0;
  const std::int64_t height = topFirst ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels)
    return false;
  // Rows are padded to multiples of 4 bytes. For example, width 10 at 24 bits is 30 bytes stored
  // as 32, and at 1 bit it is 2 bytes stored as 4.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
  if (offset > b.size() || stride * height > b.size() - offset) return false;

  std::string palette;
  if (bpp <= 8) {
    std::uint32_t count = Le32(b, 46);
    // A count of 0 or more than 2^bpp means the full table. Each entry is stored as blue, green,
    // red and a reserved byte, is turned into RGB, and must end before the pixel data.
    if (count == 0 || count > (1u << bpp)) count = 1u << bpp;
    const std::uint64_t at = 14ull + infoSize;
    if (at + 4ull * count > offset) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      palette += b[at + 4 * i + 2];
      palette += b[at + 4 * i + 1];
      palette += b[at + 4 * i];
    }
  }
  // Rows top first; 24-bit rows rounded up to whole pixels and turned to RGB.
  const std::uint64_t rowOut = bpp == 24 ? (stride + 2) / 3 * 3 : stride;
  std::string rows;
  rows.reserve(rowOut * height);
  for (std::int64_t r = 0; r < height; ++r) {
    // In bottom-up files, the first output row is the last one stored.
    std::int64_t stored = topFirst ? r : height - 1 - r;
    std::string_view row = b.substr(offset + stored * stride, stride);
    if (bpp == 24) {
      std::string out(rowOut, '\0');
      // Whole pixels are swapped from BGR to RGB, and the filler bytes are copied raw. With stride
      // 32, bytes 0 to 29 are swapped, 30 and 31 copied, and byte 32 stays zero.
      for (std::uint64_t i = 0; i + 2 < stride; i += 3) {
        out[i] = row[i + 2];
        out[i + 1] = row[i + 1];
        out[i + 2] = row[i];
      }
      for (std::uint64_t i = stride / 3 * 3; i < stride; ++i) out[i] = row[i];
      rows += out;
    } else {
      rows += row;
    }
  }
  // The picture spans the whole stride. For example, a 24-bit stride of 32 gives 11 columns for
  // width 10, and a 1-bit stride of 4 gives 32; the difference from width goes to extraColumns.
  const int pdfWidth = static_cast<int>(bpp == 24 ? rowOut / 3 : stride * 8 / bpp);
  const std::string space = bpp <= 8 ? WritePalette(palette) : "/DeviceRGB";
  e.index = WriteFlateImage(pdfWidth, static_cast<int>(height), bpp == 24 ? 8 : bpp, space, rows);
  e.width = pdfWidth;
  e.height = static_cast<int>(height);
  e.extraColumns = pdfWidth - width;
  return e.index >= 0;
}

std::string CPDFDoc::PlaceImage(const std::string& file, float x, float y, int dpi,
                                float lineSpacing) {
  // A dpi of zero or less would break the division below, so such calls draw nothing, as do
  // unknown kinds.
  if (dpi <= 0) return {};
  const ImageFormat kind = ImageFormatOf(file);
  if (kind == ImageFormat::None) return {};
  // Each file is read and written once, and later uses reuse its object. Failed files are not
  // recorded, so every later use tries them again.
  const CPDFImageRecycler::Entry* e = images_.Find(file);
  if (!e) {
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) return {};
    CPDFImageRecycler::Entry entry;
    entry.file = file;
    bool ok = kind == ImageFormat::Jpeg  ? WriteJpeg(bytes, entry)
              : kind == ImageFormat::Png ? WritePng(bytes, entry)
                                         : WriteBmp(bytes, entry);
    if (!ok) return {};
    images_.Add(entry);
    // The pointer is looked up again to point at the copy held in the recycler.
    e = images_.Find(file);
  }
  // Pixels become points at 72 per inch, so 300 pixels at 150 dpi give 144 pt. The top lands
  // lineSpacing above y.
  const double w = e->width * 72.0 / dpi, h = e->height * 72.0 / dpi;
  const double bottom = y - h + lineSpacing;
  // The text object is closed first, and q/Q keep the cm scaling from reaching the text that
  // follows.
  if (kind != ImageFormat::Bmp)
    return PdfFormat(")Tj ET\nq %.2f 0 0 %.2f %.2f %.2f cm /I%d Do Q\nBT(",
                     {w, h, x, bottom, e->index});
  std::string s = ")Tj ET\n";
  PdfAppend(s, "q %.2f 0 0 %.2f %.2f %.2f cm /I%d Do Q\n", {w, h, x, bottom, e->index});
  // The white strip covers the filler columns at the right edge. For example, 1-bit width 10 at 72
  // dpi is drawn 32 pt wide, and the right 22 pt are covered, starting at x + 10.
  if (e->extraColumns > 0) {
    const int extra = e->extraColumns;
    const int white = GetWhiteImage();
    const double ew = extra * 72.0 / dpi;
    PdfAppend(s, "q %.2f 0 0 %.2f %.2f %.2f cm /I%d Do Q\n", {ew, h, x + w - ew, bottom, white});
  }
  s += "BT(";
  return s;
}

}  // namespace tiskalo::pdf
