// page_files.cpp - placeable metafile writer and reader, BMP page files.
#include "tiskalo/engine/render/page_files.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tiskalo/platform/raster_device.h"

namespace tiskalo {

namespace {

using platform::RecordedOp;
using Kind = platform::RecordedOp::Kind;

// The value every placeable file must begin with; ReadPlaceable rejects any input whose first four
// bytes differ.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// Units per inch written in the placeable header; the header's page extent is given in these
// units.
constexpr std::uint16_t kUnitsPerInch = 1270;
// Map mode of 0.001 inch with y growing upward, so the recorded coordinates are written unchanged.
constexpr std::uint16_t kMmHiEnglish = 5;

// Metafile record functions.
enum : std::uint16_t {
  kEof = 0x0000,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetTextCharExtra = 0x0108,
  kSetTextColor = 0x0209,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDeleteObject = 0x01F0,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kTextOut = 0x0521,
  kPatBlt = 0x061D,
  kCreatePen = 0x02FA,
  kCreateFont = 0x02FB,
  kCreateBrush = 0x02FC,
  kStretchDib = 0x0F43,
};
// Raster operations: kSrcAnd is written for RasterOp::And bitmaps and kSrcCopy for all others;
// kPatCopy fills a rectangle with the selected brush.
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kSrcAnd = 0x008800C6;
constexpr std::uint32_t kPatCopy = 0x00F00021;
// TA_CENTER; ReadPlaceable treats an alignment as centred only when both of its bits are set.
constexpr std::uint16_t kTaCenter = 6;

// Saturates instead of wrapping, so 40000 is written as 32767 and -40000 as -32768.
std::int16_t Clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Collects bytes in little-endian order: Word(0x0300) appends 00 03.
class Writer {
 public:
  void Word(std::uint16_t v) { Put(v, 2); }
  void Short(int v) { Word(static_cast<std::uint16_t>(Clamp16(v))); }
  void Dword(std::uint32_t v) { Put(v, 4); }
  void Byte(std::uint8_t v) { bytes.push_back(v); }
  void Put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes;
};

// Packs red into the low byte and blue into bits 16 to 23, so Rgb{255, 0, 0} becomes 0x0000FF;
// FromColorRef undoes this.
std::uint32_t ColorRef(platform::Rgb c) {
  return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
         static_cast<std::uint32_t>(c.b) << 16;
}
platform::Rgb FromColorRef(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16)};
}

// Builds the records of one page and tracks the object table.
class RecordBuilder {
 public:
  // A record's size counts 16-bit words, including the three words of size and function, so params
  // must have an even length: an odd final byte would be dropped from the count. The largest size
  // seen goes into the header.
  void Record(std::uint16_t function, const Writer& params) {
    std::uint32_t words = 3 + static_cast<std::uint32_t>(params.bytes.size() / 2);
    out_.Dword(words);
    out_.Word(function);
    out_.bytes.insert(out_.bytes.end(), params.bytes.begin(), params.bytes.end());
    maxRecord_ = std::max(maxRecord_, words);
  }
  // A record of one 16-bit parameter.
  void Record(std::uint16_t function, std::uint16_t param) {
    Writer w;
    w.Word(param);
    Record(function, w);
  }
  // The first free slot of the object table.
  int Create() {
    auto free = std::find(slots_.begin(), slots_.end(), false);
    if (free == slots_.end()) free = slots_.insert(slots_.end(), false);
    *free = true;
    return static_cast<int>(free - slots_.begin());
  }
  void Select(int index) { Record(kSelectObject, static_cast<std::uint16_t>(index)); }
  void Delete(int index) {
    Record(kDeleteObject, static_cast<std::uint16_t>(index));
    slots_[static_cast<std::size_t>(index)] = false;
  }
  // Appends the EOF record, then puts the 18-byte metafile header in front: type, header size of 9
  // words, version, total size in words, object count and largest record.
  std::vector<std::uint8_t> Finish() {
    Record(kEof, Writer{});
    Writer header;
    header.Word(1);  // memory metafile
    header.Word(9);
    header.Word(0x0300);
    // The total size counts the header: 18 bytes of header plus 100 bytes of records gives 59
    // words.
    header.Dword(static_cast<std::uint32_t>((18 + out_.bytes.size()) / 2));
    // The object count is the table's high-water mark, because freed slots stay in the vector.
    header.Word(static_cast<std::uint16_t>(slots_.size()));
    header.Dword(maxRecord_);
    header.Word(0);
    header.bytes.insert(header.bytes.end(), out_.bytes.begin(), out_.bytes.end());
    return header.bytes;
  }

 private:
  Writer out_;
  std::vector<bool> slots_;
  // Three words is the size of the smallest record, the EOF record that Finish always writes.
  std::uint32_t maxRecord_ = 3;
};

// The LOGFONT fields in file order: five shorts, three flags, five bytes and
// a face of 32 bytes.
using platform::LogFont;
// These three tables fix the field order for both WriteLogFont and the font reader in
// ReadPlaceable, so changing one side alone breaks files.
constexpr int LogFont::*kFontShorts[] = {&LogFont::height, &LogFont::width, &LogFont::escapement,
                                         &LogFont::orientation, &LogFont::weight};
constexpr bool LogFont::*kFontFlags[] = {&LogFont::italic, &LogFont::underline, &LogFont::strikeOut};
constexpr std::uint8_t LogFont::*kFontBytes[] = {&LogFont::charset, &LogFont::outPrecision,
                                                 &LogFont::clipPrecision, &LogFont::quality,
                                                 &LogFont::pitchAndFamily};

void WriteLogFont(Writer& w, const LogFont& f) {
  for (auto field : kFontShorts) w.Short(f.*field);
  for (auto field : kFontFlags) w.Byte(f.*field);
  for (auto field : kFontBytes) w.Byte(f.*field);
  // At most 31 characters are copied, so the 32-byte face always ends in a zero byte; the reader
  // relies on this when it scans at most 32 bytes.
  char face[32] = {};
  std::memcpy(face, f.face.data(), std::min<std::size_t>(f.face.size(), 31));
  for (char c : face) w.Byte(static_cast<std::uint8_t>(c));
}

// A BITMAPINFOHEADER, uncompressed.
void WriteInfoHeader(Writer& w, int width, int height, int bits, std::uint32_t imageBytes,
                     std::uint32_t pixelsPerMetre, std::uint32_t colours) {
  w.Dword(40);
  w.Dword(static_cast<std::uint32_t>(width));
  w.Dword(static_cast<std::uint32_t>(height));
  w.Word(1);
  w.Word(static_cast<std::uint16_t>(bits));
  w.Dword(0);
  w.Dword(imageBytes);
  w.Dword(pixelsPerMetre);
  w.Dword(pixelsPerMetre);
  w.Dword(colours);
  w.Dword(0);
}

// Replaces any existing file; returns false if opening fails or any write or close fails.
bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// A device-independent bitmap of the picture: bottom-up rows padded to 4.
void WriteDib(Writer& w, const platform::Bitmap& b) {
  // Only two depths are written: 1 bit for mono bitmaps and 24 bits for all others, which are the
  // only depths ReadDib accepts.
  const bool mono = b.format == platform::Bitmap::Format::Mono;
  const int bits = mono ? 1 : 24;
  // Rows are padded to four bytes: a mono width of 10 gives (10 + 31) / 32 * 4 = 4 bytes, and a
  // 24-bit width of 10 gives 30 bytes padded to 32.
  const int stride = (b.width * bits + 31) / 32 * 4;
  WriteInfoHeader(w, b.width, b.height, bits, static_cast<std::uint32_t>(stride * b.height), 0,
                  mono ? 2 : 0);
  if (mono) {
    w.Dword(0x00FFFFFF);  // index 0 white
    w.Dword(0);           // index 1 black
  }
  // Copying at most the shorter of the two strides keeps reads inside each source row; the
  // remaining bytes are written as zero.
  const int copy = std::min(stride, b.stride);
  // DIB rows are stored bottom-up, so the last bitmap row is written first.
  for (int row = b.height - 1; row >= 0; --row) {
    const std::uint8_t* src = b.pixels.data() + static_cast<std::size_t>(row) * b.stride;
    for (int i = 0; i < stride; ++i) w.Byte(i < copy ? src[i] : 0);
  }
}

// XOR of the ten 16-bit words before the checksum of a placeable header.
std::uint16_t PlaceableChecksum(const std::uint8_t* header) {
  std::uint16_t sum = 0;
  for (int i = 0; i < 10; ++i)
    sum ^= static_cast<std::uint16_t>(header[2 * i] | header[2 * i + 1] << 8);
  return sum;
}

}  // namespace

PageMetafile::PageMetafile(platform::RecordedPage page, int width, int height)
    : page_(std::move(page)), width_(width), height_(height) {}

// Starts with map mode and a transparent background, then writes a group of records for each
// recorded op. The finished record list gets the 22-byte placeable header in front. Fonts stay
// selected until a newer font replaces them, while each brush and pen is created, used and deleted
// within its own op.
std::vector<std::uint8_t> PageMetafile::PlaceableBytes() const {
  RecordBuilder rb;
  rb.Record(kSetMapMode, kMmHiEnglish);
  rb.Record(kSetBkMode, 1);  // transparent
  Writer w;
  int font = -1;
  for (const RecordedOp& op : page_.ops) {
    // Each op starts from an empty parameter buffer.
    w = {};
    switch (op.kind) {
      case Kind::Font: {
        WriteLogFont(w, op.font);
        // The new font takes its slot and is selected before the old font is deleted, so the two
        // never share an index.
        int index = rb.Create();
        rb.Record(kCreateFont, w);
        rb.Select(index);
        if (font >= 0) rb.Delete(font);
        font = index;
        break;
      }
      case Kind::Align:
        rb.Record(kSetTextAlign, op.align == platform::TextAlign::Centre ? kTaCenter : 0);
        break;
      case Kind::Extra:
        w.Short(op.extra);
        rb.Record(kSetTextCharExtra, w);
        break;
      case Kind::Colour:
        w.Dword(ColorRef(op.colour));
        rb.Record(kSetTextColor, w);
        break;
      case Kind::Text: {
        // Text records hold the length, the bytes padded to an even count, and then the position.
        w.Short(static_cast<int>(op.text.size()));
        for (char c : op.text) w.Byte(static_cast<std::uint8_t>(c));
        if (op.text.size() % 2) w.Byte(0);
        // Metafile parameters run last to first, so y comes before x here and in every record
        // below.
        w.Short(op.y);
        w.Short(op.x);
        rb.Record(kTextOut, w);
        break;
      }
      case Kind::Bitmap:
        w.Dword(op.rop == platform::RasterOp::And ? kSrcAnd : kSrcCopy);
        // Colour usage 0: a mono DIB's palette holds RGB values.
        w.Word(0);  // RGB colours
        w.Short(op.bitmap.height);
        w.Short(op.bitmap.width);
        w.Short(0);
        w.Short(0);
        // y2 and x2 are written into the two slots before y and x, and ReadPlaceable reads them
        // back into y2 and x2 in the same order.
        w.Short(op.y2);
        w.Short(op.x2);
        w.Short(op.y);
        w.Short(op.x);
        WriteDib(w, op.bitmap);
        rb.Record(kStretchDib, w);
        break;
      case Kind::Rectangle: {
        // Brush style 0 followed by the colour and a hatch word.
        w.Word(0);
        w.Dword(ColorRef(op.colour));
        w.Word(0);
        int index = rb.Create();
        rb.Record(kCreateBrush, w);
        rb.Select(index);
        w = {};
        w.Dword(kPatCopy);
        // Height and width are derived from the corners: y 100 and y2 400 give a height of 300.
        w.Short(op.y2 - op.y);
        w.Short(op.x2 - op.x);
        w.Short(op.y);
        w.Short(op.x);
        rb.Record(kPatBlt, w);
        rb.Delete(index);
        break;
      }
      case Kind::Line: {
        // Pen style 0, then the width as a point whose y is 0, then the colour.
        w.Word(0);
        w.Short(op.extra);
        w.Short(0);
        w.Dword(ColorRef(op.colour));
        int index = rb.Create();
        rb.Record(kCreatePen, w);
        rb.Select(index);
        w = {};
        w.Short(op.y);
        w.Short(op.x);
        rb.Record(kMoveTo, w);
        w = {};
        w.Short(op.y2);
        w.Short(op.x2);
        rb.Record(kLineTo, w);
        rb.Delete(index);
        break;
      }
      case Kind::Mode:
        break;  // device settings are not part of a page picture
    }
  }
  std::vector<std::uint8_t> body = rb.Finish();

  Writer header;
  header.Dword(kPlaceableKey);
  header.Word(0);
  header.Short(0);
  header.Short(0);
  // Integer arithmetic halves the size: 21000 gives 21000 * 1270 / 2540 = 10500.
  header.Short(width_ * kUnitsPerInch / 2540);
  header.Short(height_ * kUnitsPerInch / 2540);
  header.Word(kUnitsPerInch);
  header.Dword(0);
  // The checksum covers the 20 bytes written so far: key, handle, the four extent shorts, units
  // and the reserved dword.
  header.Word(PlaceableChecksum(header.bytes.data()));
  header.bytes.insert(header.bytes.end(), body.begin(), body.end());
  return header.bytes;
}

int PageMetafile::WritePlaceable(const std::string& path) const {
  return WriteWholeFile(path, PlaceableBytes()) ? 1 : 0;
}

// Pixels at 80 per inch, truncated: 21000 * 0.8 / 25.4 = 661.4 gives 661.
int PageMetafile::PixelWidth() const { return static_cast<int>(width_ * 0.8 / 25.4); }
int PageMetafile::PixelHeight() const { return static_cast<int>(height_ * 0.8 / 25.4); }

// Plays the recorded page onto an 80-dpi raster device with no margins and writes the result as a
// 24-bit BMP. Returns false for an empty size or when the file cannot be written.
bool PageMetafile::WriteBitmap(const std::string& path, platform::FontProvider& fonts) const {
  const int w = PixelWidth(), h = PixelHeight();
  if (w <= 0 || h <= 0) return false;
  platform::PrinterProfile profile;
  profile.dpiX = profile.dpiY = 80;
  profile.paperWidth = width_ / 10;
  profile.paperHeight = height_ / 10;
  profile.marginLeft = profile.marginTop = profile.marginRight = profile.marginBottom = 0;
  platform::RasterDevice raster(profile, fonts);
  raster.startDocument("");
  raster.startPage();
  platform::playPage(page_, raster);
  const platform::RasterPage& page = raster.pages().front();

  // 24-bit rows are padded to four bytes: a width of 661 needs 1983 bytes, padded to 1984.
  const int stride = (w * 24 + 31) / 32 * 4;
  const std::uint32_t image = static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(h);
  Writer out;
  out.Byte('B');
  out.Byte('M');
  // Both offsets count 54 bytes: the 14-byte file header plus the 40-byte info header.
  out.Dword(image + 54);
  out.Dword(0);
  out.Dword(54);
  // 3149 pixels per metre is the 80-dpi resolution: 80 / 0.0254 = 3149.6, truncated.
  WriteInfoHeader(out, w, h, 24, image, 3149, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      platform::Rgb c = page.pixel(x, y);  // outside the rendered page: white
      // BMP pixels are stored blue first.
      out.Byte(c.b);
      out.Byte(c.g);
      out.Byte(c.r);
    }
    for (int i = w * 3; i < stride; ++i) out.Byte(0);
  }
  return WriteWholeFile(path, out.bytes);
}

// ---- Reader --------------------------------------------------------------------------

namespace {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Tests pos_ against size_ before subtracting, so the unsigned difference never wraps.
  bool Has(std::size_t n) const { return pos_ <= size_ && size_ - pos_ >= n; }
  std::uint32_t Get(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(n);
    return v;
  }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Get(2)); }
  // Sign-extends, so the bytes FF FF read as -1.
  int Short() { return static_cast<std::int16_t>(Get(2)); }
  std::uint32_t Dword() { return Get(4); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Get(1)); }
  const std::uint8_t* Here() const { return data_ + pos_; }
  std::size_t pos_ = 0;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

struct Object {
  enum class Type { None, Font, Brush, Pen } type = Type::None;
  platform::LogFont font;
  platform::Rgb colour;
  int width = 0;
};

bool ReadDib(Reader& r, std::size_t available, platform::Bitmap& out) {
  if (available < 40) return false;
  std::uint32_t headerSize = r.Dword();
  int width = static_cast<std::int32_t>(r.Dword());
  int height = static_cast<std::int32_t>(r.Dword());
  r.Word();
  int bits = r.Word();
  std::uint32_t compression = r.Dword();
  r.Dword(); r.Dword(); r.Dword();
  std::uint32_t colours = r.Dword();
  r.Dword();
  if (headerSize != 40 || compression != 0 || width <= 0 || height <= 0 || width > 65535 ||
      height > 65535 || (bits != 1 && bits != 24))
    return false;
  // The palette is 4 bytes per entry, with 2 entries when the header gives 0; 24-bit images have
  // none.
  std::size_t table = bits == 1 ? (colours ? colours : 2) * 4 : 0;
  const int stride = (width * bits + 31) / 32 * 4;
  // The whole image must fit in the record: a mono bitmap of width 100 and height 10 needs 40 + 8
  // + 16 * 10 = 208 bytes.
  std::size_t need = 40 + table + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  if (available < need) return false;
  bool inverted = false;
  if (bits == 1) {
    std::uint32_t first = r.Dword();
    // PageMetafile writes white at index 0; a palette whose first entry is black has the opposite
    // meaning, so its bits are flipped on reading. Only the first entry is checked.
    inverted = (first & 0xFFFFFF) == 0;  // index 0 black
    for (std::size_t i = 4; i < table; i += 4) r.Dword();
  }
  out = bits == 1 ? platform::Bitmap::mono(width, height) : platform::Bitmap::bgr24(width, height);
  const int copy = std::min(stride, out.stride);
  for (int row = height - 1; row >= 0; --row) {
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(row) * out.stride;
    const std::uint8_t* src = r.Here();
    for (int i = 0; i < copy; ++i) dst[i] = inverted ? static_cast<std::uint8_t>(~src[i]) : src[i];
    r.pos_ += static_cast<std::size_t>(stride);
  }
  return true;
}

}  // namespace

// Parses a placeable metafile back into a RecordedPage, keeping the current font, alignment,
// spacing, colour, brush, pen and pen position as records are read. Any check that fails rejects
// the whole file, and so does a record list with no EOF record.
std::optional<platform::RecordedPage> ReadPlaceable(const std::vector<std::uint8_t>& bytes) {
  Reader r(bytes.data(), bytes.size());
  // The input must hold at least the 22-byte placeable header and the 18-byte metafile header.
  if (!r.Has(22 + 18)) return std::nullopt;
  if (r.Dword() != kPlaceableKey) return std::nullopt;
  if (PlaceableChecksum(bytes.data()) != (bytes[20] | bytes[21] << 8)) return std::nullopt;
  r.pos_ = 22;
  // Only the type and header size are checked; the rest of the metafile header is skipped.
  if (r.Word() != 1 || r.Word() != 9) return std::nullopt;
  r.pos_ = 22 + 18;

  platform::RecordedPage page;
  std::vector<Object> objects;
  platform::LogFont font;
  platform::TextAlign align = platform::TextAlign::Left;
  int extra = 0;
  platform::Rgb colour;
  Object brush, pen;
  int curX = 0, curY = 0;

  for (;;) {
    if (!r.Has(6)) return std::nullopt;
    const std::size_t start = r.pos_;
    std::uint32_t words = r.Dword();
    std::uint16_t function = r.Word();
    // A record must be at least as long as its size and function words, and it must fit in the
    // bytes left.
    if (words < 3 || words > (bytes.size() - start) / 2) return std::nullopt;
    const std::size_t end = start + static_cast<std::size_t>(words) * 2;
    const std::size_t params = end - r.pos_;
    // need counts the parameter bytes of this record only, so the reads it guards stay inside the
    // record.
    auto need = [&](std::size_t n) { return params >= n; };
    RecordedOp op{Kind::Mode};
    bool emit = false;
    switch (function) {
      case kEof:
        return page;
      case kCreateFont: case kCreateBrush: case kCreatePen: {
        Object obj;
        if (function == kCreateFont) {
          if (!need(50)) return std::nullopt;
          obj.type = Object::Type::Font;
          for (auto field : kFontShorts) obj.font.*field = r.Short();
          for (auto field : kFontFlags) obj.font.*field = r.Byte() != 0;
          for (auto field : kFontBytes) obj.font.*field = r.Byte();
          const char* face = reinterpret_cast<const char*>(r.Here());
          obj.font.face.assign(face, strnlen(face, 32));
        } else if (function == kCreateBrush) {
          if (!need(8)) return std::nullopt;
          obj.type = Object::Type::Brush;
          r.Word();
          obj.colour = FromColorRef(r.Dword());
        } else {
          if (!need(10)) return std::nullopt;
          obj.type = Object::Type::Pen;
          r.Word();
          obj.width = r.Short();
          r.Short();
          obj.colour = FromColorRef(r.Dword());
        }
        auto free = std::find_if(objects.begin(), objects.end(),
                                 [](const Object& o) { return o.type == Object::Type::None; });
        // The first emptied slot is refilled, matching RecordBuilder::Create, so later indices
        // refer to the same objects.
        if (free != objects.end()) *free = obj;
        else objects.push_back(obj);
        break;
      }
      case kSelectObject: case kDeleteObject: {
        if (!need(2)) return std::nullopt;
        std::size_t index = r.Word();
        // An index past the table rejects the page; selecting a deleted slot changes nothing.
        if (index >= objects.size()) return std::nullopt;
        Object& obj = objects[index];
        if (function == kDeleteObject) {
          obj.type = Object::Type::None;
        } else if (obj.type == Object::Type::Font) {
          font = obj.font;
          op.kind = Kind::Font;
          op.font = font;
          emit = true;
        } else if (obj.type == Object::Type::Brush) {
          brush = obj;
        } else if (obj.type == Object::Type::Pen) {
          pen = obj;
        }
        break;
      }
      case kSetTextAlign:
        if (!need(2)) return std::nullopt;
        align = (r.Word() & kTaCenter) == kTaCenter ? platform::TextAlign::Centre
                                                    : platform::TextAlign::Left;
        op.kind = Kind::Align;
        op.align = align;
        emit = true;
        break;
      case kSetTextCharExtra:
        if (!need(2)) return std::nullopt;
        extra = r.Short();
        op.kind = Kind::Extra;
        op.extra = extra;
        emit = true;
        break;
      case kSetTextColor:
        if (!need(4)) return std::nullopt;
        colour = FromColorRef(r.Dword());
        op.kind = Kind::Colour;
        op.colour = colour;
        emit = true;
        break;
      case kTextOut: {
        if (!need(2)) return std::nullopt;
        int length = r.Short();
        // The text is padded to an even length, as written by PlaceableBytes: a length of 5
        // occupies 6 bytes.
        std::size_t padded = static_cast<std::size_t>(length + 1) / 2 * 2;
        if (length < 0 || !need(2 + padded + 4)) return std::nullopt;
        op.kind = Kind::Text;
        op.text.assign(reinterpret_cast<const char*>(r.Here()), static_cast<std::size_t>(length));
        r.pos_ += padded;
        op.y = r.Short();
        op.x = r.Short();
        // Text ops also carry the current font, alignment, spacing and colour.
        op.font = font;
        op.align = align;
        op.extra = extra;
        op.colour = colour;
        emit = true;
        break;
      }
      case kStretchDib: {
        if (!need(22)) return std::nullopt;
        std::uint32_t rop = r.Dword();
        r.Word();
        r.Short(); r.Short(); r.Short(); r.Short();
        op.y2 = r.Short();
        op.x2 = r.Short();
        op.y = r.Short();
        op.x = r.Short();
        // params - 22 leaves the bytes after the fixed fields, so the DIB must fit in the rest of
        // the record.
        if (!ReadDib(r, params - 22, op.bitmap)) return std::nullopt;
        op.kind = Kind::Bitmap;
        op.rop = rop == kSrcAnd ? platform::RasterOp::And : platform::RasterOp::Copy;
        emit = true;
        break;
      }
      case kPatBlt: {
        if (!need(12)) return std::nullopt;
        r.Dword();
        int h = r.Short(), w = r.Short();
        op.y = r.Short();
        op.x = r.Short();
        // Corners come back from the size: x 50 and width 200 give x2 250.
        op.x2 = op.x + w;
        op.y2 = op.y + h;
        op.kind = Kind::Rectangle;
        op.colour = brush.colour;
        emit = true;
        break;
      }
      case kMoveTo: case kLineTo: {
        if (!need(4)) return std::nullopt;
        int y = r.Short(), x = r.Short();
        // MoveTo only sets the pen position; LineTo draws from that position and then moves the
        // pen to the line's end.
        if (function == kLineTo) {
          op.kind = Kind::Line;
          op.x = curX;
          op.y = curY;
          op.x2 = x;
          op.y2 = y;
          op.extra = pen.width;
          op.colour = pen.colour;
          emit = true;
        }
        curX = x;
        curY = y;
        break;
      }
      default:
        break;  // map mode, background mode and records we do not draw
    }
    if (emit) page.ops.push_back(std::move(op));
    // Reading resumes at the record's end, so parameter bytes that were not read are skipped.
    r.pos_ = end;
  }
}

std::optional<platform::RecordedPage> ReadPlaceableFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadPlaceable(bytes);
}

void PlayMetafilePage(const platform::RecordedPage& page, platform::Device& target) {
  platform::playPage(page, target);
}

}  // namespace tiskalo
