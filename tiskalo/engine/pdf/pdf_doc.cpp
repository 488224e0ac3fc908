// pdf_doc.cpp - object numbering, pages, fonts, encoding and the end of the file.
#include "tiskalo/engine/pdf/pdf_doc.h"

#include "tiskalo/engine/pdf/glyph_names.h"
#include "tiskalo/engine/pdf/pdf_format.h"
#include "tiskalo/engine/pdf/zipper.h"
#include "tiskalo/platform/charset.h"

namespace tiskalo::pdf {

// ---- recyclers ---------------------------------------------------------------

const CPDFDoc::CPDFFontRecycler::Entry* CPDFDoc::CPDFFontRecycler::Find(
    const std::string& face) const {
  // Linear search by exact face name. The first match wins, and the pointer it returns holds only
  // until the next Add, which may grow the vector.
  for (const auto& e : entries_)
    if (e.face == face) return &e;
  return nullptr;
}

// The new number is one more than the largest so far, so the first face gets 1. Names are not
// checked for duplicates here, so AddFont calls Find first.
int CPDFDoc::CPDFFontRecycler::Add(const std::string& face,
                                   const std::array<std::uint16_t, 224>& widths) {
  int number = 0;
  for (const auto& e : entries_) number = std::max(number, e.number);
  entries_.push_back({face, number + 1, widths});
  return number + 1;
}

// Pictures are matched by the exact file string, so two spellings of one path are written twice.
const CPDFDoc::CPDFImageRecycler::Entry* CPDFDoc::CPDFImageRecycler::Find(
    const std::string& file) const {
  for (const auto& e : entries_)
    if (e.file == file) return &e;
  return nullptr;
}

// ---- objects -------------------------------------------------------------------

CPDFDoc::CPDFDoc(PdfMessageHook message) : message_(std::move(message)) {}

// The header is 9 bytes, so the catalog, the first number handed out, becomes object 2 at offset
// 9. Its /Pages points to object 1, which lastObject_ starting at 1 reserves; that object is
// written only at End.
void CPDFDoc::Begin(PdfSink& sink) {
  sink_ = &sink;
  WriteRaw("%PDF-1.4\n");
  WriteObject("<</Type/Catalog\n/Pages 1 0 R\n>>");
}

// With no sink, nothing is counted. A failed write still advances position_, so later offsets keep
// the intended layout and only writeFailed_ records the loss.
void CPDFDoc::WriteRaw(std::string_view bytes) {
  if (!sink_) return;
  if (!sink_->Write(bytes)) writeFailed_ = true;
  position_ += bytes.size();
}

// offsets_ holds one entry per object from 1 upward. Pushing before the increment stores the
// offset at index lastObject_, which belongs to the object lastObject_ + 1 that is returned.
int CPDFDoc::NewObject() {
  offsets_.push_back(position_);
  return ++lastObject_;
}

int CPDFDoc::WriteObject(std::string_view body) {
  int n = NewObject();
  WriteRaw(PdfFormat("%d 0 obj\n", {n}));
  WriteRaw(body);
  WriteRaw("\nendobj\n");
  return n;
}

// The index is the position in xobjects_, starting at 0. XObjectResources names each entry
// /I<index>, which matches the /Name written into the image.
int CPDFDoc::AddXObject(int object) {
  xobjects_.push_back(object);
  return static_cast<int>(xobjects_.size()) - 1;
}

// Rows go in uncompressed, so /Length is the byte count of rows as given, and each row must fill
// whole bytes.
int CPDFDoc::WriteMonoImage(int width, int height, std::string_view rows) {
  int n = NewObject();
  int index = AddXObject(n);
  WriteRaw(PdfFormat(
      "%d 0 obj\n<<\n/Type/XObject/Subtype/Image/Name/I%d\n/Width %d /Height %d "
      "/BitsPerComponent 1\n/ColorSpace/DeviceGray/Length %d>>stream\n",
      {n, index, width, height, rows.size()}));
  WriteRaw(rows);
  WriteRaw("\nendstream\nendobj\n");
  return index;
}

int CPDFDoc::GetWhiteImage() {
  // Two 0xFF bytes are 16 one-bits, a 16 x 1 all-white strip. The value -1 marks it as not yet
  // written, so the object appears at most once.
  if (whiteImage_ < 0) whiteImage_ = WriteMonoImage(16, 1, std::string_view("\xFF\xFF", 2));
  return whiteImage_;
}

// ---- fonts and encoding --------------------------------------------------------

int CPDFDoc::AddFont(const std::string& face, int fixedWidths) {
  (void)fixedWidths;  // every face advances on the page writer's fixed grid
  // A face seen before keeps its first number. A new face gets all 224 widths set to 600
  // thousandths of an em.
  if (const auto* e = fonts_.Find(face)) return e->number;
  std::array<std::uint16_t, 224> widths;
  widths.fill(600);
  return fonts_.Add(face, widths);
}

void CPDFDoc::PresetNationalSet99() {
  static constexpr std::pair<std::uint8_t, char32_t> kSet99[] = {
      {64, 0x017D}, {91, 0x0160}, {92, 0x0110}, {93, 0x0106},  {94, 0x010C},
      {96, 0x017E}, {123, 0x0161}, {124, 0x0111}, {125, 0x0107}, {126, 0x010D}};
  // Only these ten bytes change. Every other entry of unicode_ keeps its value (zero by default),
  // and Differences leaves zero codes to WinAnsi.
  for (auto [byte, u] : kSet99) SetUnicode(byte, u);
}

namespace {

// An encoding dictionary over WinAnsi: the codes from `first` whose
// character `unicodeOf` gives (0: none) named in runs.
template <typename UnicodeOf>
std::string Differences(int first, UnicodeOf unicodeOf) {
  std::string s = "<</Type/Encoding/BaseEncoding/WinAnsiEncoding/Differences[";
  bool inRun = false;
  // A run opens at each named code that follows a skipped one. For example, with only
  // PresetNationalSet99 and first 64, runs open at 64, 91, 96 and 123.
  for (int code = first; code <= 255; ++code) {
    const char32_t u = unicodeOf(code);
    if (u == 0) {
      inRun = false;
      continue;
    }
    if (!inRun) PdfAppend(s, "\n%d", {code});
    s += '/';
    s += GlyphNameOf(u);
    inRun = true;
  }
  s += "]>>";
  return s;
}

}  // namespace

std::string CPDFDoc::EncodingDictionary() const {
  // Starting at 64 means codes below it always keep their WinAnsi glyphs.
  return Differences(64, [this](int code) { return static_cast<char32_t>(unicode_[code]); });
}

std::string CPDFDoc::Windows1250Encoding() {
  return Differences(128, [](int code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const char32_t u = platform::codePageToUnicode(1250, byte);
    // Codes where Windows-1250 gives the same character as 1252, or where the platform reports
    // U+FFFD, become 0 and stay WinAnsi.
    return u == platform::codePageToUnicode(1252, byte) || u == U'\uFFFD' ? U'\0' : u;
  });
}

std::string CPDFDoc::XObjectResources() const {
  std::string s = "/XObject<<";
  for (std::size_t i = 0; i < xobjects_.size(); ++i)
    PdfAppend(s, "/I%d %d 0 R\n", {i, xobjects_[i]});
  s += ">>";
  return s;
}

// ---- pages ---------------------------------------------------------------------

bool CPDFDoc::WritePage(std::string_view text, int width, int height, bool last, bool empty,
                        int copies) {
  // Only a trailing empty page is dropped; any other empty page is still written.
  if (last && empty) return false;
  std::string packed;
  // After a compression failure, the stream is written with no data, so the page objects and
  // numbering still follow.
  if (!zlib::DeflateBuffer(text, packed)) {
    Message("PDF stream compression error");
    packed.clear();
  }
  int content = NewObject();
  WriteRaw(PdfFormat("%d 0 obj\n<</Filter/FlateDecode/Length %d>>stream\n",
                     {content, packed.size()}));
  WriteRaw(packed);
  WriteRaw("\nendstream\nendobj\n");
  // Each copy is its own page object, but all copies share the one content stream. For example,
  // copies 3 adds three entries to pageObjects_.
  if (copies < 1) copies = 1;
  for (int c = 0; c < copies; ++c)
    pageObjects_.push_back(WriteObject(PdfFormat(
        "<</Type/Page\n/Parent 1 0 R\n/Contents %d 0 R\n/MediaBox[0 0 %d %d]>>",
        {content, width, height})));
  return true;
}

// ---- end of the document -------------------------------------------------------

void CPDFDoc::WritePagesTree(int resources) {
  // The number of object 1 was reserved at the start. Its offset is known only now, so it replaces
  // the placeholder in offsets_[0].
  offsets_[0] = position_;
  std::string s = "1 0 obj\n<</Type/Pages\n/Kids[\n";
  for (int p : pageObjects_) PdfAppend(s, "%d 0 R\n", {p});
  PdfAppend(s, "]/Count %d\n/Resources %d 0 R\n>>", {pageObjects_.size(), resources});
  s += "\nendobj\n";
  WriteRaw(s);
}

void CPDFDoc::WriteXref() {
  std::uint64_t start = position_;
  // Entry 0 is the head of the free list. offsets_ holds lastObject_ entries for objects 1 to
  // lastObject_, so /Size is lastObject_ + 1. An offset of 9 is written as 0000000009.
  std::string s = PdfFormat("xref\n0 %d\n0000000000 65535 f \n", {lastObject_ + 1});
  for (std::uint64_t off : offsets_)
    PdfAppend(s, "%010d 00000 n \n", {static_cast<long long>(off)});
  // The formatter turns %% into a single %. startxref gives the offset of the xref keyword,
  // recorded before it was written.
  PdfAppend(s, "trailer\n<</Size %d /Root 2 0 R\n>>\nstartxref\n%d\n%%EOF\n",
            {lastObject_ + 1, static_cast<long long>(start)});
  WriteRaw(s);
}

void CPDFDoc::End() {
  // ended_ makes a second call do nothing.
  if (ended_ || !sink_) return;
  ended_ = true;
  int encoding = WriteObject(EncodingDictionary());
  // 0 means no Windows-1250 object, since real object numbers start at 1.
  const int encoding1250 = windows1250Twins_ ? WriteObject(Windows1250Encoding()) : 0;
  int descriptor = WriteObject(
      "<</Type/FontDescriptor\n/Ascent 788/Descent -210/ItalicAngle 0\n/CapHeight 788\n"
      "/Flags 34/FontBBox[0 0 0 0]>>");
  std::string fontResources;
  for (const auto& f : fonts_.Entries()) {
    std::string w = "[";
    // This writes 224 widths for codes 32 to 255, with a line break before each multiple of 16,
    // giving 14 lines of 16 values.
    for (int code = 32; code <= 255; ++code) {
      w += code % 16 == 0 ? '\n' : ' ';
      PdfAppend(w, "%d", {f.widths[code - 32]});
    }
    w += "\n]";
    int widths = WriteObject(w);
    // The face name may come from a print file ("/F'...'" in a block).
    std::string base = PdfName(f.face);
    // PdfName drops NUL bytes, so an empty or all-NUL face would give an empty name.
    if (base.empty()) base = PdfName("Courier New");
    // One font object of the face: its twin's letter after the number, the
    // bold variant's name and the encoding (an object or a predefined name).
    auto font = [&](std::string_view twin, std::string_view bold, const std::string& encodingRef) {
      return WriteObject(PdfFormat(
          "<</Type/Font\n/Subtype/TrueType/Name/F%d%s\n/BaseFont/%s%s\n/Encoding%s\n"
          "/FirstChar 32/LastChar 255/Widths %d 0 R\n/FontDescriptor %d 0 R>>",
          {f.number, twin, base, bold, encodingRef, widths, descriptor}));
    };
    const std::string own = PdfFormat(" %d 0 R", {encoding});
    // Face 2, for example, yields /F2, /F2b, /F2a and /F2A. All of them share the widths and the
    // one descriptor.
    int plain = font("", "", own);
    int bold = font("b", ",Bold", own);
    int ansi = font("a", "", "/WinAnsiEncoding");
    int ansiBold = font("A", ",Bold", "/WinAnsiEncoding");
    PdfAppend(fontResources, "/F%d %d 0 R\n/F%db %d 0 R\n/F%da %d 0 R\n/F%dA %d 0 R\n",
              {f.number, plain, f.number, bold, f.number, ansi, f.number, ansiBold});
    if (encoding1250) {
      const std::string own1250 = PdfFormat(" %d 0 R", {encoding1250});
      int central = font("e", "", own1250);
      int centralBold = font("E", ",Bold", own1250);
      PdfAppend(fontResources, "/F%de %d 0 R\n/F%dE %d 0 R\n", {f.number, central, f.number, centralBold});
    }
  }
  // The resources must be written before the pages tree, which refers to them. XObjectResources
  // lists only the pictures registered by now.
  int resources = WriteObject("<</ProcSet[/PDF/Text/ImageB/ImageC/ImageI]/Font<<\n" +
                              fontResources + ">>" + XObjectResources() + ">>");
  WritePagesTree(resources);
  WriteXref();
  // A failure of Finish also shows through WriteFailed.
  if (sink_ && !sink_->Finish()) writeFailed_ = true;
}

}  // namespace tiskalo::pdf
