// rtf_writer.cpp - the RTF writer: head, dispatch, text, boxes, pictures.
#include "tiskalo/engine/rtf/rtf_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tiskalo/engine/barcode/barcode.h"
#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/images.h"
#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/engine/pdf/picture_path.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/escp/decoder.h"
#include "tiskalo/engine/rtf/rtf_png.h"
#include "tiskalo/platform/charset.h"
#include "tiskalo/platform/recording_device.h"

namespace tiskalo {

namespace {

std::string Fmt(const char* pattern, auto... args) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, pattern, args...);
  return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

void AppendHex(std::string& out, std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * bytes.size() + bytes.size() / 64 + 1);
  std::size_t column = 0;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
    if (++column == 64) {  // short lines, as readers like them
      out += '\n';
      column = 0;
    }
  }
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.size() > kMaxImageFileBytes ? std::string() : bytes;
}

// A character as \u with its code as a signed 16-bit number, and "?" for
// readers without Unicode.
std::string UnicodeEscape(char32_t u) {
  if (u > 0xFFFF) u = '?';
  int v = static_cast<int>(u);
  if (v > 32767) v -= 65536;
  return "\\u" + std::to_string(v) + "?";
}

constexpr const char* kColourTable =
    "{\\colortbl;\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green0\\blue255;"
    "\\red255\\green255\\blue0;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}";
constexpr const char* kBoxProperties =
    "{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn posrelh}{\\sv %d}}{\\sp{\\sn dxTextLeft}{\\sv 0}}"
    "{\\sp{\\sn dyTextTop}{\\sv 0}}{\\sp{\\sn dxTextRight}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}"
    "{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\shptxt ";
// The document's start (the first face is always font 2), then room that the
// font table is written into at the end. The room is line ends, which every
// reader skips: blanks there would be text before the first paragraph.
constexpr std::string_view kDocumentStart = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff2{\\fonttbl";
constexpr std::size_t kFontTableRoom = 1024;
constexpr char kRoom = '\n';
constexpr const char* kBoxClose = "}}{\\shprslt{\\shptxt}}}";

// The start of a text box behind the text; `place` gives its position.
std::string BoxStart(std::string_view place, int posrelh) {
  return "{\\shp{\\*\\shpinst" + std::string(place) + "\\shpbxignore\\shpbypara\\shpwr3" +
         Fmt(kBoxProperties, posrelh);
}

// A PNG picture as a floating shape of `w` x `h` twips at (left, top).
std::string PictureShape(std::string_view png, int pixelW, int pixelH, int left, int top, int w, int h,
                         int posrelh, const char* blip) {
  std::string s = Fmt(
      "{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\\shpfhdr0\\shpbxcolumn"
      "\\shpbxignore\\shpbypara\\shpwr3{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn posrelh}{\\sv %d}}"
      "{\\sp{\\sn pib}{\\sv ",
      left, top, left + w, top + h, posrelh);
  s += Fmt("{\\pict\\picw%d\\pich%d\\picwgoal%d\\pichgoal%d\\%s\n", pixelW, pixelH, w, h, blip);
  AppendHex(s, png);
  s += "}}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn fBehindDocument}{\\sv 1}}}{\\shprslt{\\pict}}}";
  return s;
}

// ---- where the document goes ----------------------------------------------------

// The document is written front to back; only the font table's room near
// the start is written again at the end.
class RtfSink {
 public:
  virtual ~RtfSink() = default;
  virtual void Append(std::string_view bytes) = 0;
  // Writes `bytes` over what was written from `at` on.
  virtual void Overwrite(std::size_t at, std::string_view bytes) = 0;
  // Makes `count` more bytes of room at `at`, moving what follows.
  virtual void Widen(std::size_t at, std::size_t count) = 0;
  // Everything written; false when a write failed.
  virtual bool Finish() = 0;
};

class StringSink : public RtfSink {
 public:
  explicit StringSink(std::string& out) : out_(out) { out_.clear(); }
  void Append(std::string_view bytes) override { out_ += bytes; }
  void Overwrite(std::size_t at, std::string_view bytes) override { out_.replace(at, bytes.size(), bytes); }
  void Widen(std::size_t at, std::size_t count) override { out_.insert(at, count, kRoom); }
  bool Finish() override { return true; }

 private:
  std::string& out_;
};

// Into the output file in blocks, so that memory stays the same whatever
// the document's length.
class FileSink : public RtfSink {
 public:
  explicit FileSink(PrintFile& file) : file_(file), start_(file.Position()) { block_.reserve(kBlock); }
  void Append(std::string_view bytes) override {
    block_ += bytes;
    if (block_.size() >= kBlock) Flush();
  }
  void Overwrite(std::size_t at, std::string_view bytes) override {
    Flush();
    const std::int64_t end = file_.Position();
    ok_ = ok_ && file_.Seek(start_ + static_cast<std::int64_t>(at)) && file_.Write(bytes) && file_.Seek(end);
  }
  void Widen(std::size_t at, std::size_t count) override {
    Flush();
    ok_ = ok_ && file_.InsertGap(start_ + static_cast<std::int64_t>(at), count, kRoom);
  }
  bool Finish() override {
    Flush();
    return ok_;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  void Flush() {
    if (ok_ && !block_.empty()) ok_ = file_.Write(block_);
    block_.clear();
  }

  PrintFile& file_;
  const std::int64_t start_;
  std::string block_;
  bool ok_ = true;
};

// ---- builders ------------------------------------------------------------------

// Size and horizontal scale of the current modes ("\fs%d\charscalex%d ").
std::string RtfSizeControl(CPrinting& job) {
  const int fs = job.m_bDoubleHeight ? 32 : 2 * PdfFontSize(job);
  const int scale = job.m_nRtfScale;
  int c = 0;
  if (job.m_bDoubleHeight) {
    if (!job.m_bRtfTallShown) {
      job.m_bRtfTallShown = 1;
      c = job.m_nPitch == 12 ? scale * 5 / 8 : scale * 3 / 4;
    }
  } else if (job.m_bRtfTallShown) {
    c = scale;
    job.m_bRtfTallShown = 0;
  }
  if (job.m_nDoubleWidth && !job.m_bRtfWideShown) {
    c = 2 * scale;
    job.m_bRtfWideShown = 1;
  } else if (!job.m_nDoubleWidth && job.m_bRtfWideShown) {
    c = scale;
    job.m_bRtfWideShown = 0;
  }
  if (job.m_nEscXPitch) {
    if (job.m_nPitch < 0)
      c = 24000 / fs / job.m_nEscXPitch;
    else if (c == 0)
      c = scale;
  }
  c = std::clamp(c, 0, 600);
  return c ? Fmt("\\fs%d\\charscalex%d ", fs, c) : Fmt("\\fs%d ", fs);
}

// Character formatting restated after a text box.
std::string RtfAttributes(CPrinting& job) {
  std::string s = Fmt("\\ul0\\i0\\b0\\strike0\\nosupersub\\f%d\\expndtw0", job.m_nFontNumber);
  s += Fmt("\\sl%d\\slmult0\\cf%d\\charscalex%d", job.m_nRtfLineSpacing, job.m_nRtfColour, job.m_nRtfScale);
  if (job.m_bBold) s += "\\b";
  if (job.m_bItalic) s += "\\i";
  if (job.m_bUnderline) s += "\\ul";
  if (job.m_bStrikeOut) s += "\\strike";
  if (job.m_nScript == 1) s += "\\sub\\charscalex130";
  if (job.m_nScript == 2) s += "\\super\\charscalex132";
  s += ' ';
  // The size control states the width again, whatever was shown before.
  job.m_bRtfWideShown = job.m_bRtfTallShown = 0;
  return s + RtfSizeControl(job);
}

// Width unit of graphics characters, backspace boxes and tab stops.
int RtfGlyphSize(const CPrinting& job) {
  const int g = PdfFontSize(job);  // the PDF's size of the pitch
  return job.m_nDoubleWidth ? 2 * g : g;
}

// The font table's entries for the faces in order of use and font 91, and
// the group's closing brace.
std::string RtfFontTable(const std::vector<std::string>& faces, int charset, bool nationalSet99,
                         const std::string& lineFace) {
  auto name = [](const std::string& face) {
    std::string s;
    for (char c : face)
      if (c != ';' && c != '{' && c != '}' && c != '\\') s += c;  // a face name cannot break the table
    return s;
  };
  std::string s;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const int n = 2 * static_cast<int>(i) + 2;
    s += Fmt("{\\f%d\\fcharset%d\\fprq0 %s;}{\\f%d\\fcharset%d\\fprq0 %s;}", n, charset,
             name(faces[i]).c_str(), n + 1, nationalSet99 ? 238 : 0, name(faces[i]).c_str());
  }
  s += Fmt("{\\f91\\fcharset255\\fprq0 %s;}}", name(lineFace).c_str());
  return s;
}

// A picture file as a floating shape at (left, top) twips; posrelh 1 counts
// from the page, 3 from the column. Empty when the picture is unusable.
std::string RtfPicture(const std::string& path, int left, int top, int dpi, int posrelh) {
  if (dpi <= 0) dpi = 200;
  const std::string file = ReadWhole(path);
  if (file.empty()) return {};
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
  ImageInfo info;
  const ImageFormat format = ImageFormatOf(path);
  switch (format) {
    case ImageFormat::Png: GetPngInfo(info, {data, file.size()}); break;
    case ImageFormat::Jpeg: GetJpegInfo(info, {data, file.size()}); break;
    case ImageFormat::Bmp: GetBmpInfo(info, {data, file.size()}); break;
    case ImageFormat::None: return {};
  }
  if (info.width < 1 || info.height < 1) return {};
  const int w = static_cast<int>(static_cast<long long>(info.width) * 1440 / dpi);
  const int h = static_cast<int>(static_cast<long long>(info.height) * 1440 / dpi);
  if (format == ImageFormat::Bmp) {
    // Device-independent bitmaps are read by few word processors: as PNG.
    platform::Bitmap bitmap;
    if (!DecodeBmp({data, file.size()}, bitmap)) return {};
    const std::string png = rtf::EncodePng(bitmap);
    if (png.empty()) return {};
    return PictureShape(png, info.width, info.height, left, top, w, h, posrelh, "pngblip");
  }
  return PictureShape(file, info.width, info.height, left, top, w, h, posrelh,
                      format == ImageFormat::Png ? "pngblip" : "jpegblip");
}

// Plain text of the writer's rules: "\", "{", "}" escaped, bytes above 127
// as \u escapes of code page `codePage`.
std::string RtfText(std::string_view bytes, int codePage) {
  std::string s;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (c == '\\' || c == '{' || c == '}') {
      s += '\\';
      s += c;
    } else if (b >= 128) {
      const char32_t u = platform::codePageToUnicode(codePage, b);
      s += UnicodeEscape(u == 0 || u == U'\uFFFD' ? U'?' : u);
    } else if (b >= 32) {
      s += c;
    }
  }
  return s;
}

// The RTF's output of the printer language (escp::Decode). Its own, as the
// RTF writer describes it: a flowing document without positions (ESC $, \,
// ( V, j and copies do nothing), overprinting (CR, BS) in text boxes, control
// codes 1 to 7 written as text, and a form feed that keeps the CR LF after it
// as the new page's first line end.
class RtfDocWriter : private escp::Output {
 public:
  RtfDocWriter(CPrinting& job, const platform::DeviceCaps& caps, const RtfWriteOptions& options)
      : job_(job), caps_(caps), options_(options) {}
  ~RtfDocWriter() {
    if (spill_) std::fclose(spill_);
  }
  RtfDocWriter(const RtfDocWriter&) = delete;
  RtfDocWriter& operator=(const RtfDocWriter&) = delete;

  int Run(RtfSink& out);

 private:
  void Put(std::string_view s) {
    para_ += s;
    if (para_.size() >= kParagraphInMemory) Spill();
  }
  void SizeControl() { Put(RtfSizeControl(job_)); }
  // Text that goes in front of the paragraph being written.
  void PutBeforeParagraph(std::string_view s) { front_.insert(0, s); }
  void EndParagraph(std::string_view text);
  void Spill();
  void ReadSpilled(const std::function<void(std::string_view)>& take);

  bool Geometry();
  std::string PageSetup(int orientation, bool section) const;
  void LineEnd();
  void CloseBox();
  void OpenBox(const std::string& place, int posrelh);

  // escp::Output
  int UnitsPerInch() const override { return 1440; }
  void Ignored(int code) override {
    if (code == 1) Character(1);
  }
  void Character(std::uint8_t b) override;
  void Rule(std::uint8_t ch, int count, bool atEnd) override;
  void Modes(unsigned changed, bool valid) override;
  void ScoreLines(int line, bool off) override;
  void FaceChanged() override;
  void LineSpacing(int num, int den) override;
  void Colour(int index) override;
  void Reset() override;
  void Backspace() override;
  bool Overprints() const override { return true; }
  void OverprintEnd() override { CloseBox(); }
  void HorizontalTab() override { Put("\\tab "); }
  void CarriageReturn(bool atEnd) override;
  void LineFeed() override { LineEnd(); }
  void VerticalTab() override;
  bool FormFeedTakesCrLf() override { return false; }
  void FormFeed() override;
  void SkipColumns(int n) override { Put(std::string(static_cast<std::size_t>(n), ' ')); }
  void SkipLines(int n) override {
    for (int i = 0; i < n; ++i) LineEnd();
  }
  void FineFeed(int num, int den) override;
  void LeftMargin(int columns) override;
  void PerforationSkip(int lines) override;
  void HorizontalTabs(const std::vector<int>& stops) override;
  void VerticalTabs(const std::vector<int>& lines) override;
  void TabIncrement(int m, int n) override;
  void Picture(const std::string& file, int resolution) override;
  void BitImageStart() override;
  void DrawBitImage(const escp::BitImage& image) override;
  void Barcode(const std::string& data) override;
  // Number of a face in the font table (added when new: 2, 4, 6 ...).
  int FontNumber(const std::string& face) {
    for (std::size_t i = 0; i < faces_.size(); ++i)
      if (faces_[i] == face) return 2 * static_cast<int>(i) + 2;
    faces_.push_back(face);
    return 2 * static_cast<int>(faces_.size());
  }

  // A paragraph longer than this (a file without line ends) goes on in a
  // temporary file until it ends.
  static constexpr std::size_t kParagraphInMemory = std::size_t{1} << 20;

  CPrinting& job_;
  const platform::DeviceCaps caps_;
  const RtfWriteOptions& options_;
  std::vector<std::string> faces_;
  // The paragraph being written is held back until its line ends, as the
  // first line of a page puts the page's start in front of it.
  RtfSink* out_ = nullptr;
  std::string front_;             // goes before the paragraph
  std::string para_;              // the paragraph, or its last part when spilled
  std::FILE* spill_ = nullptr;    // the paragraph's earlier part
  std::size_t spilled_ = 0;       // its length
  bool spillFailed_ = false;      // no temporary file: kept in memory
  bool readFailed_ = false;       // a spilled part could not be read back
  bool paragraphEnded_ = false;   // a paragraph was written before this one
  bool lineHasText_ = false;      // a character was written since the paragraph began

  int pageW_ = 11906, pageH_ = 16838, left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  int printW_ = 0;
  int sectionOrientation_ = 1;
  int lineCount_ = 0;
  int breakCountdown_ = 0;
  std::string lineFace_;
  bool lineFaceSeparate_ = false;
  std::string inputFolder_;
};

bool RtfDocWriter::Geometry() {
  const long long lx = caps_.logPixelsX, ly = caps_.logPixelsY;
  if (lx <= 0 || ly <= 0) return false;
  if (job_.m_page.m_nPaper != 0) {
    StandardPaperDriver standard;
    PaperDriver& driver = options_.paperDriver ? *options_.paperDriver : standard;
    auto [w, h] = job_.m_page.GetPaperDimensions(driver, job_.m_szPrinter, job_.m_page.m_nPaper);
    if (!CanBePage(w, h)) return false;
    pageW_ = w * 1440 / 254;
    pageH_ = h * 1440 / 254;
    if (job_.m_bLandscape) std::swap(pageW_, pageH_);
  } else {
    pageW_ = static_cast<int>(caps_.physicalWidth * 1440 / lx);
    pageH_ = static_cast<int>(caps_.physicalHeight * 1440 / ly);
  }
  if (pageW_ <= 0 || pageH_ <= 0) return false;
  printW_ = static_cast<int>(caps_.horzRes * 1440 / lx) - 20;
  job_.m_nRtfTextHeight = static_cast<int>(caps_.vertRes * 1440 / ly) - 20;
  left_ = static_cast<int>(caps_.physicalOffsetX * 1440 / lx) + 10;
  top_ = static_cast<int>(caps_.physicalOffsetY * 1440 / ly) + 10;
  const int leftMargin = job_.m_nLeftMargin * 1440 / 1000, topMargin = job_.m_nTopMargin * 1440 / 1000;
  if (leftMargin > left_) {
    printW_ -= leftMargin - left_;
    left_ = leftMargin;
  }
  if (topMargin > top_) {
    job_.m_nRtfTextHeight -= topMargin - top_;
    top_ = topMargin;
  }
  printW_ = std::max(printW_, 1440);
  job_.m_nRtfTextHeight = std::max(job_.m_nRtfTextHeight, 1440);
  right_ = std::max(0, pageW_ - left_ - printW_);
  bottom_ = std::max(0, pageH_ - job_.m_nRtfTextHeight - top_);
  return true;
}

// Page size and margins; orientation 2 describes the page turned.
std::string RtfDocWriter::PageSetup(int orientation, bool section) const {
  const bool upright = orientation != 2 || job_.m_bLandscape;
  const int w = upright ? pageW_ : pageH_, h = upright ? pageH_ : pageW_;
  const int l = upright ? left_ : bottom_, t = upright ? top_ : left_;
  const int r = upright ? right_ : top_, b = upright ? bottom_ : right_;
  const std::string sectionSetup =
      Fmt("\\sectd\\pgwsxn%d\\pghsxn%d\\marglsxn%d\\margtsxn%d\\margrsxn%d\\margbsxn%d%s\\sectdefaultcl",
          w, h, l, t, r, b, upright ? "" : "\\lndscpsxn");
  if (section) return "\\sect" + sectionSetup + " ";
  std::string s = Fmt("\\paperw%d\\paperh%d\\margl%d\\margt%d\\margr%d\\margb%d", w, h, l, t, r, b);
  if (!upright) s += sectionSetup;
  if (job_.m_bLandscape) s += "\\landscape";
  return s;
}

int RtfDocWriter::Run(RtfSink& out) {
  out_ = &out;
  if (job_.m_nNationalSet == 99) job_.m_nCharset = 255;
  inputFolder_ = std::filesystem::path(job_.m_fileIn.Path()).parent_path().string();
  job_.m_nFontNumber = FontNumber(job_.m_szFont);
  int kind = 0;
  if (SameTextNoCase(job_.m_szFont, "Lucida Console")) kind = 1;
  if (SameTextNoCase(job_.m_szFont, "Letter Gothic")) kind = 2;
  if (!Geometry()) {
    job_.m_fileIn.Close();
    return 0;
  }
  sectionOrientation_ = job_.m_nOrientation == 2 && !job_.m_bLandscape ? 2 : 1;
  std::string head = PageSetup(sectionOrientation_, false);
  job_.m_nRtfLineSpacing =
      job_.m_nLinesPerPage > 0 ? -(job_.m_nRtfTextHeight / job_.m_nLinesPerPage) : -240;
  if (job_.m_nRtfLineSpacing == 0) job_.m_nRtfLineSpacing = -1;
  head += Fmt("\\sl%d\\slmult0 ", job_.m_nRtfLineSpacing);
  if (job_.m_nFitPercent) {
    job_.m_nRtfScale = job_.m_nFitPercent;
  } else {
    const int w = sectionOrientation_ == 2 ? job_.m_nRtfTextHeight : printW_;
    const int factor = kind == 1 ? 99 : kind == 2 ? 118 : 100;
    job_.m_nRtfScale = w <= 8640 ? w * factor / 8640 : w < 11520 ? w * factor / 11520 : 100;
    job_.m_nRtfScale = std::max(2, job_.m_nRtfScale & ~1);
  }
  head += Fmt("\\charscalex%d ", job_.m_nRtfScale);
  head += Fmt("\\deftab%d\\f%d", job_.m_nRtfScale * 1152 / 100, job_.m_nFontNumber);
  job_.m_bRtfWideShown = job_.m_bRtfTallShown = job_.m_bRtfInBox = 0;
  job_.m_nRtfFineFeed = 0;
  head += RtfSizeControl(job_);
  const bool installed =
      CFontEnum(job_.m_pFonts, 0, job_.m_szFont).FindFace(platform::kDefaultCharset) != 0;
  lineFaceSeparate_ = job_.m_nGraphicsChars > 0 && !job_.m_pszFace.empty() && job_.m_pszFace != job_.m_szFont;
  lineFace_ = lineFaceSeparate_ ? job_.m_pszFace : installed ? job_.m_szFont : kDefaultFace;
  escp::SetDefaultTabs(job_);
  escp::ClearVerticalTabs(job_);

  // The font table is known only at the end: room for it is kept here and
  // filled in then, moved further when the faces need more.
  out.Append(kDocumentStart);
  out.Append(std::string(kFontTableRoom, kRoom));
  out.Append(kColourTable);
  out.Append(head);
  escp::Decode(job_, *this);
  job_.m_fileIn.Close();
  CloseBox();
  EndParagraph("}");
  const std::string table = RtfFontTable(faces_, job_.m_nCharset, job_.m_nNationalSet == 99, lineFace_);
  if (table.size() > kFontTableRoom) out.Widen(kDocumentStart.size(), table.size() - kFontTableRoom);
  out.Overwrite(kDocumentStart.size(), table);
  return out.Finish() && !readFailed_ ? 1 : 0;
}

// The paragraph with what goes in front of it, into the output.
void RtfDocWriter::EndParagraph(std::string_view text) {
  para_ += text;
  out_->Append(front_);
  if (spill_) {
    ReadSpilled([this](std::string_view part) { out_->Append(part); });
    std::fclose(spill_);
    spill_ = nullptr;
    spilled_ = 0;
  }
  out_->Append(para_);
  front_.clear();
  para_.clear();
  paragraphEnded_ = true;
  lineHasText_ = false;
}

// The spilled part of the paragraph, block by block.
void RtfDocWriter::ReadSpilled(const std::function<void(std::string_view)>& take) {
  std::rewind(spill_);
  std::vector<char> chunk(std::size_t{1} << 16);
  std::size_t read = 0;
  for (std::size_t n; (n = std::fread(chunk.data(), 1, std::min(chunk.size(), spilled_ - read), spill_)) > 0;) {
    take({chunk.data(), n});
    read += n;
  }
  if (read != spilled_) readFailed_ = true;
}

void RtfDocWriter::Spill() {
  if (spillFailed_) return;
  if (!spill_) spill_ = std::tmpfile();
  if (spill_ && std::fwrite(para_.data(), 1, para_.size(), spill_) == para_.size()) {
    spilled_ += para_.size();
    para_.clear();
    return;
  }
  // No room for a temporary file: the paragraph stays in memory, with what
  // was spilled of it read back.
  spillFailed_ = true;
  if (!spill_) return;
  std::string held;
  ReadSpilled([&held](std::string_view part) { held += part; });
  para_.insert(0, held);
  std::fclose(spill_);
  spill_ = nullptr;
  spilled_ = 0;
}

// ---- line ends and boxes ------------------------------------------------------

void RtfDocWriter::VerticalTab() {
  if (!job_.m_nVTabCount) {
    LineEnd();
    return;
  }
  for (int i = 0; i < std::min(job_.m_nVTabCount, 16); ++i) {
    const int stop = static_cast<int>(job_.m_fVTabs[i]);
    if (stop > lineCount_) {
      for (int guard = 0; lineCount_ < stop && guard < 256; ++guard) LineEnd();
      return;
    }
  }
  FormFeed();
}

void RtfDocWriter::FormFeed() {
  breakCountdown_ = 2;
  lineCount_ = -1;
  LineEnd();
}

void RtfDocWriter::CloseBox() {
  if (!job_.m_bRtfInBox) return;
  Put(kBoxClose);
  job_.m_bRtfInBox = 0;
}

void RtfDocWriter::LineEnd() {
  if (job_.m_bRtfInBox) {
    CloseBox();
    Put(RtfAttributes(job_));
  }
  if (job_.m_nDoubleWidth == 2) {
    job_.m_nDoubleWidth = 0;
    SizeControl();
  }
  ++lineCount_;
  if (lineCount_ > 0 && static_cast<long long>(lineCount_) * std::abs(job_.m_nRtfLineSpacing) >
                            job_.m_nRtfTextHeight)
    lineCount_ = 1;
  bool sectionBreak = false;
  if (lineCount_ == 1) {
    std::string pageStart;
    if (!job_.m_szWatermark.empty())  // a configured picture: its name is trusted as given
      pageStart += RtfPicture(job_.m_szWatermark, job_.m_nWatermarkX * 1440 / 1000,
                              job_.m_nWatermarkY * 1440 / 1000, job_.m_nWatermarkDpi, 1);
    PrescanDeviceCommands(job_);
    const int orientation = job_.m_nOrientation == 2 && !job_.m_bLandscape ? 2 : 1;
    if (orientation != sectionOrientation_ && paragraphEnded_) {
      // The section starts with this line's paragraph (which begins the new page).
      sectionBreak = true;
      sectionOrientation_ = orientation;
      PutBeforeParagraph(PageSetup(orientation, true));
    }
    if (!pageStart.empty()) PutBeforeParagraph(pageStart);
  }
  const bool pageBreak = breakCountdown_-- == 1;
  if (pageBreak && !sectionBreak && paragraphEnded_) {
    // "\page" at the start of the paragraph that holds the first line after
    // the form feed: a break both kinds of word processor honour, and none
    // for a form feed at the end of the file.
    PutBeforeParagraph("\\page ");
  }
  EndParagraph("\\par ");
  if (job_.m_nRtfFineFeed) {
    EndParagraph(Fmt("\\sl%d\\slmult0\\dn0 ", job_.m_nRtfLineSpacing));
    job_.m_nRtfFineFeed = 0;
  }
}

// A box floating over the text, open until the next line end or box.
void RtfDocWriter::OpenBox(const std::string& place, int posrelh) {
  CloseBox();
  Put(BoxStart(place, posrelh));
  Put(RtfAttributes(job_));
  job_.m_bRtfInBox = 1;
}

// The rest of the line overprints it.
void RtfDocWriter::CarriageReturn(bool atEnd) {
  // A CR at the start of a line (FF CR of every eject) overprints nothing.
  if (atEnd || job_.m_bRtfG || !lineHasText_) return;
  OpenBox(Fmt("\\shpleft0\\shpright%d\\shpbottom333\\shpfhdr0\\shpbxmargin", printW_ - 2), 0);
}

// The next character overprints the one before it.
void RtfDocWriter::Backspace() {
  OpenBox(Fmt("\\shpleft%d\\shpright180\\shpbottom300\\shpfhdr0\\shpbxcolumn",
              -12 * RtfGlyphSize(job_)),
          3);
}

// ---- characters ----------------------------------------------------------------

void RtfDocWriter::Rule(std::uint8_t ch, int count, bool) {
  job_.m_bNoPages = 0;
  lineHasText_ = true;
  job_.m_nCharsetUsed = job_.m_nCharset;
  std::string run = "\\f91 ";
  for (int i = 0; i < count; ++i) run += UnicodeEscape(ch == '-' ? U'\u2500' : U'\u2550');
  run += Fmt("\\f%d ", job_.m_nFontNumber);
  Put(run);
}

void RtfDocWriter::Character(std::uint8_t b) {
  job_.m_bNoPages = 0;
  lineHasText_ = true;
  std::uint8_t ch = b;
  const int cls = job_.MapNationalChar(&ch);
  const int codePage = CharsetToCodePage(job_.m_nCharsetUsed);
  job_.m_nCharsetUsed = job_.m_nCharset;
  if (cls == 3) {
    if (ch == ' ') Put(" ");  // other control bytes are no text
    return;
  }
  if (cls == 1) {
    const int cp = lineFaceSeparate_ || job_.m_nGraphicsChars > 0 ? 437 : codePage;
    const char32_t u = platform::codePageToUnicode(cp, ch);
    if (u >= 0x2500 && u <= 0x2595) {
      const std::string glyph = UnicodeEscape(u);
      const bool wide = job_.m_nDoubleWidth != 0;
      const int g = RtfGlyphSize(job_) / (wide ? 2 : 1);
      const int scale = job_.m_nRtfScale * (wide ? 2 : 1);
      if (g != 12 && !job_.m_bDoubleHeight) {
        // Twice as high and half as wide as the text: rows of boxes join up.
        Put(Fmt("\\f91\\fs%d\\charscalex%d ", 4 * g, scale / 2) + glyph +
            Fmt("\\f%d\\charscalex%d ", job_.m_nFontNumber, scale));
        SizeControl();
      } else {
        Put("\\f91 " + glyph + Fmt("\\f%d ", job_.m_nFontNumber));
      }
      return;
    }
  }
  if (cls == 2) {
    const char32_t u = platform::codePageToUnicode(codePage, ch);
    Put(Fmt("\\f%d ", job_.m_nFontNumber + 1) + UnicodeEscape(u) + Fmt("\\f%d ", job_.m_nFontNumber));
    return;
  }
  if (ch >= 32 && ch < 128 && ch != '\\' && ch != '{' && ch != '}') {
    para_ += static_cast<char>(ch);  // the common case, without a string of its own
    if (para_.size() >= kParagraphInMemory) Spill();
    return;
  }
  const char text = static_cast<char>(ch);
  Put(RtfText(std::string_view(&text, 1), codePage));
}

// ---- pictures, bit images, barcodes --------------------------------------------

void RtfDocWriter::Picture(const std::string& file, int resolution) {
  job_.m_bNoPages = 0;
  auto path = pdf::ResolvePicturePath(file, inputFolder_, options_.pictureFolder);
  if (!path) return;
  std::string shape = RtfPicture(*path, 0, 0, resolution, 3);
  if (shape.empty()) return;
  CloseBox();
  Put(shape);
}

// A bit image ends the underline, and later CRs open no boxes.
void RtfDocWriter::BitImageStart() {
  if (job_.m_bUnderline) {
    Put("\\ul0 ");
    job_.m_bUnderline = 0;
  }
  job_.m_bRtfG = 1;
}

void RtfDocWriter::DrawBitImage(const escp::BitImage& image) {
  job_.m_bNoPages = 0;
  const int n = image.columns, rows = image.dots.height;
  const int w = n * 1440 * job_.m_nRtfScale / (image.hdpi * 100), h = rows * 1440 / image.vdpi;
  const int feed = job_.m_nRtfFineFeed ? job_.m_nRtfFineFeed : job_.m_nRtfLineSpacing;
  std::string pict = Fmt("{\\dn%d\\pict\\picw%d\\pich%d\\picwgoal%d\\pichgoal%d\\pngblip\n",
                         std::max(3, std::abs(feed) / 50), n, rows, std::max(w, 1), h);
  AppendHex(pict, rtf::EncodePng(image.dots));
  pict += "}";
  Put(pict);
}

void RtfDocWriter::Barcode(const std::string& block) {
  CloseBox();
  job_.m_bNoPages = 0;
  CBarcode code;
  if (!code.Parse(block, job_.m_bNinePin) || code.Prepare() <= 0) return;
  // One pixel per module; the bars stand the symbol's height in twips.
  const int w = std::max(1, code.WidthThousandths() * 1440 / 1000);
  const int h = std::max(1, code.HeightThousandths() * 1440 / 1000);
  const platform::Bitmap bits = code.Picture();
  const std::string png = rtf::EncodePng(bits);
  if (png.empty()) return;
  std::string shape = PictureShape(png, bits.width, bits.height, 0, 0, w, h, 3, "pngblip");
  if (code.ShowsText() && !code.Text().empty()) {
    // The human-readable text in a box under the bars.
    shape += BoxStart(
        Fmt("\\shpleft0\\shptop%d\\shpright%d\\shpbottom%d\\shpfhdr0\\shpbxcolumn", h, w, h + 300), 3);
    shape += "\\qc\\f" + std::to_string(job_.m_nFontNumber) + "\\fs16\\charscalex100 ";
    shape += RtfText(code.Text(), 1252);
    shape += kBoxClose;
    shape += RtfAttributes(job_);
  }
  Put(shape);
}

// ---- print modes and paragraph settings ---------------------------------------

void RtfDocWriter::Modes(unsigned changed, bool valid) {
  if (changed == escp::kAll) {
    Put(job_.m_bBold ? "\\b " : "\\b0 ");
    Put(job_.m_bItalic ? "\\i " : "\\i0 ");
    Put(job_.m_bUnderline ? "\\ul " : "\\ul0 ");
  }
  if (changed & (escp::kAll | escp::kSize | escp::kPointSize)) SizeControl();
  if (changed & escp::kBold) Put(job_.m_bBold ? "\\b " : "\\b0 ");
  if (changed & escp::kItalic) Put(job_.m_bItalic ? "\\i " : "\\i0 ");
  if (changed & escp::kGap) Put(Fmt("\\expndtw%d ", job_.m_nCharGap));
  if (!valid) return;
  if (changed & escp::kUnderline) Put(job_.m_bUnderline ? "\\ul " : "\\ul0 ");
  if (changed & escp::kScript)
    Put(job_.m_nScript == 1   ? std::string("\\sub\\charscalex130 ")
        : job_.m_nScript == 2 ? std::string("\\super\\charscalex132 ")
                              : Fmt("\\nosupersub\\charscalex%d ", job_.m_nRtfScale));
}

// The line's word, then again, or both ended.
void RtfDocWriter::ScoreLines(int line, bool off) {
  const char* word = line == 1 ? "\\ul " : line == 2 ? "\\strike " : " ";
  Put(word);
  Put(off ? "\\ul0\\strike0 " : word);
}

void RtfDocWriter::FaceChanged() {
  // The font routines want a context; a fresh one each time, as a recording
  // one keeps what it is told and a file may change faces on every line.
  platform::RecordingDevice measure;
  job_.CheckFont(measure, 1);
  job_.m_nFontNumber = FontNumber(job_.m_szFont);
  Put(Fmt("\\f%d ", job_.m_nFontNumber));
}

void RtfDocWriter::LineSpacing(int num, int den) {
  const int twips = num * 1440 / den;
  if (twips == 0) return;
  job_.m_nRtfLineSpacing = -twips;
  Put(Fmt("\\sl%d\\slmult0 ", job_.m_nRtfLineSpacing));
}

void RtfDocWriter::Colour(int index) {
  job_.m_nRtfColour = index;
  Put(Fmt("\\cf%d ", job_.m_nRtfColour));
}

void RtfDocWriter::Reset() {
  if (!job_.m_nLinesPerPage) job_.m_nRtfLineSpacing = -240;
  job_.m_bRtfTallShown = job_.m_bRtfWideShown = 0;
  job_.m_nRtfColour = 0;
  Put(RtfAttributes(job_));
}

void RtfDocWriter::FineFeed(int num, int den) {
  const int v = -(num * 1440 / den);
  job_.m_nRtfFineFeed = v;
  CloseBox();
  EndParagraph(Fmt("\\par\\sl%d\\slmult0\\dn%d ", v == 0 ? -1 : v,
                   static_cast<int>((std::abs(v) / 20 - 16) * 0.41)));
  job_.m_bRtfG = 1;
}

// A left margin of n columns, as on the printer; it holds for the paragraphs
// that follow.
void RtfDocWriter::LeftMargin(int columns) {
  Put(Fmt("\\li%d ", columns * RtfGlyphSize(job_) * 12 * job_.m_nRtfScale / 100));
}

void RtfDocWriter::PerforationSkip(int lines) {
  Put(Fmt("\\margb%d ", lines < 0 ? bottom_ : lines * std::abs(job_.m_nRtfLineSpacing)));
}

void RtfDocWriter::HorizontalTabs(const std::vector<int>& stops) {
  const int unit = RtfGlyphSize(job_) * 12 * job_.m_nRtfScale / 100;
  for (int n : stops) Put(Fmt("\\tx%d ", unit * n));
}

// Vertical stops are line numbers here.
void RtfDocWriter::VerticalTabs(const std::vector<int>& lines) {
  escp::ClearVerticalTabs(job_);
  for (std::size_t i = 0; i < lines.size(); ++i) job_.m_fVTabs[i] = static_cast<float>(lines[i] - 1);
  job_.m_nVTabCount = static_cast<int>(lines.size());
}

void RtfDocWriter::TabIncrement(int m, int n) {
  if (m == 0) {
    const int unit = RtfGlyphSize(job_) * 12 * job_.m_nRtfScale / 100;
    for (int i = 1; i < 32 && n > 0; ++i) Put(Fmt("\\tx%d ", unit * n * i));
  } else if (n > 0) {
    for (int i = 0; i < 16; ++i) job_.m_fVTabs[i] = static_cast<float>((i + 1) * n - 1);
    job_.m_nVTabCount = 16;
  }
}

}  // namespace

int WriteRtf(CPrinting& job, const platform::DeviceCaps& caps, std::string& out,
             const RtfWriteOptions& options) {
  StringSink sink(out);
  RtfDocWriter writer(job, caps, options);
  return writer.Run(sink);
}

int WriteRtf(CPrinting& job, const platform::DeviceCaps& caps, const RtfWriteOptions& options) {
  FileSink sink(job.m_fileOut);
  RtfDocWriter writer(job, caps, options);
  return writer.Run(sink);
}

}  // namespace tiskalo
