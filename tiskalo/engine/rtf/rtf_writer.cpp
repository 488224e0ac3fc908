// rtf_writer.cpp - the RTF writer: head, dispatch, text, boxes, pictures.
#include "tiskalo/engine/rtf/rtf_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tiskalo/engine/barcode/barcode.h"
#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/images.h"
#include "tiskalo/engine/pdf/picture_path.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/render/tabs.h"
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

bool IsOne(int n) { return n == 1 || n == '1'; }
bool IsZero(int n) { return n == 0 || n == '0'; }

// Size in points of the current pitch (the PDF writer's rule), never below 1.
int BaseSize(const CPrinting& job, int escX) {
  int s;
  if (job.m_nCharWidth120)
    s = job.m_nCharWidth120;
  else if (job.m_nPitch == 10)
    s = job.m_bCondensed ? 7 : 12;
  else if (job.m_nPitch == 12)
    s = job.m_bCondensed ? 6 : 10;
  else if (job.m_nPitch == 15)
    s = 8;
  else if (job.m_nPitch < 0)
    s = escX;
  else
    s = 12;
  return std::clamp(s, 1, 200);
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

void AppendUnicode(std::string& out, char32_t u) {
  if (u > 0xFFFF) u = '?';
  int v = static_cast<int>(u);
  if (v > 32767) v -= 65536;
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out += "\\u";
  out.append(buf, end);
  out += '?';
}

constexpr const char* kColourTable =
    "{\\colortbl;\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green0\\blue255;"
    "\\red255\\green255\\blue0;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}";
constexpr const char* kBoxProperties =
    "{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn posrelh}{\\sv %d}}{\\sp{\\sn dxTextLeft}{\\sv 0}}"
    "{\\sp{\\sn dyTextTop}{\\sv 0}}{\\sp{\\sn dxTextRight}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}"
    "{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\shptxt ";
constexpr const char* kBoxClose = "}}{\\shprslt{\\shptxt}}}";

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

struct BitImageMode {
  int mode, hdpi, vdpi, bytes;  // vdpi 0: 60, or 72 for nine pins
};
constexpr BitImageMode kBitImageModes[] = {
    {0, 60, 0, 1},     {1, 120, 0, 1},    {2, 120, 0, 1},    {3, 240, 0, 1},
    {4, 80, 0, 1},     {5, 72, 72, 1},    {6, 90, 0, 1},     {7, 144, 72, 1},
    {32, 60, 180, 3},  {33, 120, 180, 3}, {38, 90, 180, 3},  {39, 180, 180, 3},
    {40, 360, 180, 3}, {71, 180, 360, 6}, {72, 360, 360, 6}, {73, 360, 360, 6}};

class RtfDocWriter {
 public:
  RtfDocWriter(CPrinting& job, const platform::DeviceCaps& caps, const RtfWriteOptions& options)
      : job_(job), caps_(caps), options_(options) {}

  int Run(std::string& out);

 private:
  int Read() { return job_.m_fileIn.ReadByte(); }
  void PutBack() { job_.m_fileIn.Seek(job_.m_fileIn.Position() - 1); }
  void Put(std::string_view s) { body_ += s; }
  void SizeControl() { body_ += RtfSizeControl(job_); }
  void EndParagraph(std::string_view text) {
    body_ += text;
    paraStart_ = body_.size();
    lineHasText_ = false;
  }

  bool Geometry();
  std::string PageSetup(int orientation, bool section) const;
  void Control(int c);
  void Escape();
  void EscapeParen();
  void Character(std::uint8_t b);
  bool RuleRun(std::uint8_t ch);
  void LineEnd();
  void FormFeed();
  void CloseBox();
  void CarriageReturn();
  void Backspace();
  void InBandPicture();
  void BitImage(int mode);
  void Barcode();
  int FontNumber(const std::string& face) { return RtfFontNumber(faces_, face); }

  CPrinting& job_;
  const platform::DeviceCaps caps_;
  const RtfWriteOptions& options_;
  platform::RecordingDevice measure_;  // keeps the font routines working; never shown
  std::vector<std::string> faces_;
  std::string head_;
  std::string body_;
  std::size_t paraStart_ = 0;  // where the paragraph being written starts in body_
  bool lineHasText_ = false;   // a character was written since the paragraph began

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
  if (section)
    return Fmt("\\sect\\sectd\\pgwsxn%d\\pghsxn%d\\marglsxn%d\\margtsxn%d\\margrsxn%d\\margbsxn%d%s"
               "\\sectdefaultcl ",
               w, h, l, t, r, b, upright ? "" : "\\lndscpsxn");
  std::string s = Fmt("\\paperw%d\\paperh%d\\margl%d\\margt%d\\margr%d\\margb%d", w, h, l, t, r, b);
  if (!upright)
    s += Fmt("\\sectd\\pgwsxn%d\\pghsxn%d\\marglsxn%d\\margtsxn%d\\margrsxn%d\\margbsxn%d"
             "\\lndscpsxn\\sectdefaultcl",
             w, h, l, t, r, b);
  if (job_.m_bLandscape) s += "\\landscape";
  return s;
}

int RtfDocWriter::Run(std::string& out) {
  if (job_.m_nNationalSet == 99) job_.m_nCharset = 255;
  inputFolder_ = std::filesystem::path(job_.m_fileIn.Path()).parent_path().string();
  job_.m_nFontNumber = FontNumber(job_.m_szFont);
  int kind = 0;
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  if (same(job_.m_szFont, "Lucida Console")) kind = 1;
  if (same(job_.m_szFont, "Letter Gothic")) kind = 2;
  if (!Geometry()) {
    job_.m_fileIn.Close();
    return 0;
  }
  sectionOrientation_ = job_.m_nOrientation == 2 && !job_.m_bLandscape ? 2 : 1;
  head_ = PageSetup(sectionOrientation_, false);
  job_.m_nRtfLineSpacing =
      job_.m_nLinesPerPage > 0 ? -(job_.m_nRtfTextHeight / job_.m_nLinesPerPage) : -240;
  if (job_.m_nRtfLineSpacing == 0) job_.m_nRtfLineSpacing = -1;
  head_ += Fmt("\\sl%d\\slmult0 ", job_.m_nRtfLineSpacing);
  if (job_.m_nFitPercent) {
    job_.m_nRtfScale = job_.m_nFitPercent;
  } else {
    const int w = sectionOrientation_ == 2 ? job_.m_nRtfTextHeight : printW_;
    const int factor = kind == 1 ? 99 : kind == 2 ? 118 : 100;
    job_.m_nRtfScale = w <= 8640 ? w * factor / 8640 : w < 11520 ? w * factor / 11520 : 100;
    job_.m_nRtfScale = std::max(2, job_.m_nRtfScale & ~1);
  }
  head_ += Fmt("\\charscalex%d ", job_.m_nRtfScale);
  head_ += Fmt("\\deftab%d\\f%d", job_.m_nRtfScale * 1152 / 100, job_.m_nFontNumber);
  job_.m_bRtfWideShown = job_.m_bRtfTallShown = job_.m_bRtfInBox = 0;
  job_.m_nRtfFineFeed = 0;
  head_ += RtfSizeControl(job_);
  const bool installed =
      CFontEnum(job_.m_pFonts, 0, job_.m_szFont).FindFace(platform::kDefaultCharset) != 0;
  lineFaceSeparate_ = job_.m_nGraphicsChars > 0 && !job_.m_pszFace.empty() && job_.m_pszFace != job_.m_szFont;
  lineFace_ = lineFaceSeparate_ ? job_.m_pszFace : installed ? job_.m_szFont : kDefaultFace;
  SetDefaultTabs(job_);
  ClearVerticalTabs(job_);

  body_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, job_.m_fileIn.Length())) * 3);
  for (int c; (c = Read()) >= 0;) {
    if (c == 0 || (c >= 8 && c <= 15) || c == 18 || c == 20 || c == 27)
      Control(c);
    else
      Character(static_cast<std::uint8_t>(c));
  }
  job_.m_fileIn.Close();
  CloseBox();

  out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff2";  // the first face is always font 2
  out += RtfFontTable(faces_, job_.m_nCharset, job_.m_nNationalSet == 99, lineFace_);
  out += kColourTable;
  out += head_;
  out += body_;
  out += "}";
  return 1;
}

// ---- control codes -------------------------------------------------------------

void RtfDocWriter::Control(int c) {
  switch (c) {
    case 8: Backspace(); return;
    case 9: Put("\\tab "); return;
    case 10: {
      LineEnd();
      int n = Read();
      if (n >= 0 && n != 13) PutBack();
      return;
    }
    case 11:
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
      return;
    case 12: FormFeed(); return;
    case 13: CarriageReturn(); return;
    case 14:
      job_.m_nDoubleWidth = 2;
      SizeControl();
      return;
    case 15:
      job_.m_bCondensed = 1;
      SizeControl();
      return;
    case 18:
      job_.m_bCondensed = 0;
      SizeControl();
      return;
    case 20:
      if (job_.m_nDoubleWidth == 2) {
        job_.m_nDoubleWidth = 0;
        SizeControl();
      }
      return;
    case 27: Escape(); return;
    default: return;
  }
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
    if (orientation != sectionOrientation_ && paraStart_ > 0) {
      // The section starts with this line's paragraph (which begins the new page).
      sectionBreak = true;
      sectionOrientation_ = orientation;
      body_.insert(paraStart_, PageSetup(orientation, true));
    }
    if (!pageStart.empty()) body_.insert(paraStart_, pageStart);
  }
  const bool pageBreak = breakCountdown_-- == 1;
  if (pageBreak && !sectionBreak && paraStart_ > 0) {
    // "\page" at the start of the paragraph that holds the first line after
    // the form feed: a break both kinds of word processor honour, and none
    // for a form feed at the end of the file.
    body_.insert(paraStart_, "\\page ");
  }
  EndParagraph("\\par ");
  if (job_.m_nRtfFineFeed) {
    EndParagraph(Fmt("\\sl%d\\slmult0\\dn0 ", job_.m_nRtfLineSpacing));
    job_.m_nRtfFineFeed = 0;
  }
}

void RtfDocWriter::CarriageReturn() {
  int n = Read();
  if (n == 10) {
    LineEnd();
    int m = Read();  // a CR after LF is dropped
    if (m >= 0 && m != 13) PutBack();
    return;
  }
  if (n >= 0 && n != 13) PutBack();
  // A CR at the start of a line (FF CR of every eject) overprints nothing.
  if (n < 0 || job_.m_bRtfG || !lineHasText_) return;
  CloseBox();
  Put(Fmt("{\\shp{\\*\\shpinst\\shpleft%d\\shpright%d\\shpbottom%d\\shpfhdr0\\shpbxmargin\\shpbxignore"
          "\\shpbypara\\shpwr3",
          0, printW_ - 2, 333));
  Put(Fmt(kBoxProperties, 0));
  Put(RtfAttributes(job_));
  job_.m_bRtfInBox = 1;
}

void RtfDocWriter::Backspace() {
  CloseBox();
  Put(Fmt("{\\shp{\\*\\shpinst\\shpleft%d\\shpright%d\\shpbottom%d\\shpfhdr0\\shpbxcolumn\\shpbxignore"
          "\\shpbypara\\shpwr3",
          -12 * RtfGlyphSize(job_), 180, 300));
  Put(Fmt(kBoxProperties, 3));
  Put(RtfAttributes(job_));
  job_.m_bRtfInBox = 1;
  int n = Read();
  if (n >= 0) {
    if (n >= 28 || (n >= 1 && n <= 7))
      Character(static_cast<std::uint8_t>(n));
    else
      PutBack();
  }
  CloseBox();
}

// ---- characters ----------------------------------------------------------------

bool RtfDocWriter::RuleRun(std::uint8_t ch) {
  int next = Read();
  if (next != ch) {
    if (next >= 0) PutBack();
    return false;
  }
  int k = 2, after;
  while ((after = Read()) == ch) ++k;
  if (after >= 0) PutBack();
  std::string run = "\\f91 ";
  for (int i = 0; i < k; ++i) AppendUnicode(run, ch == '-' ? U'\u2500' : U'\u2550');
  run += Fmt("\\f%d ", job_.m_nFontNumber);
  Put(run);
  return true;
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
  if (cls == 0 && job_.m_bLines && (ch == '-' || ch == '=') && RuleRun(ch)) return;
  if (cls == 1) {
    const int cp = lineFaceSeparate_ || job_.m_nGraphicsChars > 0 ? 437 : codePage;
    const char32_t u = platform::codePageToUnicode(cp, ch);
    if (u >= 0x2500 && u <= 0x2595) {
      std::string glyph;
      AppendUnicode(glyph, u);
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
    std::string glyph;
    AppendUnicode(glyph, platform::codePageToUnicode(codePage, ch));
    Put(Fmt("\\f%d ", job_.m_nFontNumber + 1) + glyph + Fmt("\\f%d ", job_.m_nFontNumber));
    return;
  }
  if (ch >= 32 && ch < 128 && ch != '\\' && ch != '{' && ch != '}') {
    body_ += static_cast<char>(ch);  // the common case, without a string of its own
    return;
  }
  const char text = static_cast<char>(ch);
  Put(RtfText(std::string_view(&text, 1), codePage));
}

// ---- pictures, bit images, barcodes --------------------------------------------

void RtfDocWriter::InBandPicture() {
  std::string text;
  int resolution = 200;
  job_.m_bNoPages = 0;
  if (ReadInBandBlock(job_, text, &resolution)) return;  // a switch block
  auto path = pdf::ResolvePicturePath(text, inputFolder_, options_.pictureFolder);
  if (!path) return;
  std::string shape = RtfPicture(*path, 0, 0, resolution, 3);
  if (shape.empty()) return;
  CloseBox();
  Put(shape);
}

void RtfDocWriter::BitImage(int mode) {
  const BitImageMode* m = nullptr;
  for (const auto& e : kBitImageModes)
    if (e.mode == mode) m = &e;
  if (!m) return;
  if (job_.m_bUnderline) {
    Put("\\ul0 ");
    job_.m_bUnderline = 0;
  }
  job_.m_bRtfG = 1;
  int nl = Read(), nh = Read();
  if (nl < 0 || nh < 0) return;
  if (nh > 31) nh = 0;
  const int n = nl + 256 * nh;
  const int rows = 8 * m->bytes;
  platform::Bitmap bits = platform::Bitmap::mono(std::max(n, 1), rows);
  for (int c = 0; c < n; ++c) {
    for (int k = 0; k < m->bytes; ++k) {
      int d = Read();
      if (d <= 0) continue;
      for (int r = 0; r < 8; ++r)
        if (d & (0x80 >> r))
          bits.pixels[static_cast<std::size_t>(8 * k + r) * bits.stride + c / 8] |=
              static_cast<std::uint8_t>(0x80 >> (c % 8));
    }
  }
  if (n == 0) return;
  job_.m_bNoPages = 0;
  const int vdpi = m->vdpi ? m->vdpi : job_.m_bNinePin ? 72 : 60;
  const int w = n * 1440 * job_.m_nRtfScale / (m->hdpi * 100), h = rows * 1440 / vdpi;
  const int feed = job_.m_nRtfFineFeed ? job_.m_nRtfFineFeed : job_.m_nRtfLineSpacing;
  std::string pict = Fmt("{\\dn%d\\pict\\picw%d\\pich%d\\picwgoal%d\\pichgoal%d\\pngblip\n",
                         std::max(3, std::abs(feed) / 50), n, rows, std::max(w, 1), h);
  AppendHex(pict, rtf::EncodePng(bits));
  pict += "}";
  Put(pict);
}

void RtfDocWriter::Barcode() {
  CloseBox();
  int nl = Read(), nh = Read();
  if (nl < 0 || nh < 0) return;
  std::string block;
  for (int i = 0; i < nl; ++i) {
    int b = Read();
    if (b < 0) break;
    block += static_cast<char>(b);
  }
  job_.m_bNoPages = 0;
  CBarcode code;
  if (!code.Parse(static_cast<int>(block.size()), reinterpret_cast<const std::uint8_t*>(block.data()),
                  job_.m_bNinePin) ||
      code.Prepare() <= 0)
    return;
  const int modules = code.Modules();
  const auto& rowsOfModules = code.Rows();
  if (modules <= 0 || rowsOfModules.empty()) return;
  // One pixel per module; the bars stand the symbol's height in twips.
  const int w = std::max(1, code.WidthThousandths() * 1440 / 1000);
  const int h = std::max(1, code.HeightThousandths() * 1440 / 1000);
  const int pixelRows = static_cast<int>(rowsOfModules.size()) == 2 ? 2 : 1;
  platform::Bitmap bits = platform::Bitmap::mono(modules, pixelRows);
  for (int r = 0; r < pixelRows; ++r)
    for (int x = 0; x < modules && x < static_cast<int>(rowsOfModules[r].size()); ++x)
      if (rowsOfModules[r][x])
        bits.pixels[static_cast<std::size_t>(r) * bits.stride + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
  const std::string png = rtf::EncodePng(bits);
  if (png.empty()) return;
  std::string shape = PictureShape(png, modules, pixelRows, 0, 0, w, h, 3, "pngblip");
  if (code.ShowsText() && !code.Text().empty()) {
    // The human-readable text in a box under the bars.
    shape += Fmt("{\\shp{\\*\\shpinst\\shpleft0\\shptop%d\\shpright%d\\shpbottom%d\\shpfhdr0\\shpbxcolumn"
                 "\\shpbxignore\\shpbypara\\shpwr3",
                 h, w, h + 300);
    shape += Fmt(kBoxProperties, 3);
    shape += "\\qc\\f" + std::to_string(job_.m_nFontNumber) + "\\fs16\\charscalex100 ";
    shape += RtfText(code.Text(), 1252);
    shape += kBoxClose;
    shape += RtfAttributes(job_);
  }
  Put(shape);
}

// ---- escape sequences ----------------------------------------------------------

void RtfDocWriter::EscapeParen() {
  int c = Read();
  switch (c) {
    case 'B': Barcode(); return;
    case 's': case '1': SkipForeignSequence(job_); return;
    case 'V':
      for (int i = 0; i < 4; ++i) Read();
      return;
    case '-': {
      int nl = Read(), nh = Read(), m = Read(), d1 = Read();
      if (nl < 0 || nh < 0 || m < 0 || d1 < 0) return;
      const char* word = IsOne(d1) ? "\\ul " : (d1 == 2 || d1 == '2') ? "\\strike " : " ";
      if (IsOne(d1)) job_.m_bUnderline = 1;
      if (d1 == 2 || d1 == '2') job_.m_bStrikeOut = 1;
      Put(word);
      int d2 = Read();
      if (d2 < 0) return;
      if (IsZero(d2)) {
        if (IsOne(d1)) job_.m_bUnderline = 0;
        if (d1 == 2 || d1 == '2') job_.m_bStrikeOut = 0;
        Put("\\ul0\\strike0 ");
      } else {
        Put(word);
      }
      return;
    }
    default: return;  // only the byte after "(" is read
  }
}

void RtfDocWriter::Escape() {
  const int c = Read();
  if (c < 0) return;
  auto one = [&]() { return Read(); };
  auto spacing = [&](int twips) {
    if (twips == 0) return;
    job_.m_nRtfLineSpacing = -twips;
    Put(Fmt("\\sl%d\\slmult0 ", job_.m_nRtfLineSpacing));
  };
  switch (c) {
    case 14: Control(14); return;
    case 15: Control(15); return;
    case 18: Control(18); return;
    case 25: one(); one(); return;
    case '$': case '\\': one(); one(); return;
    case ' ': {
      int n = one();
      if (n < 0) return;
      job_.m_nCharGap = n * 1440 / 120;
      Put(Fmt("\\expndtw%d ", job_.m_nCharGap));
      return;
    }
    case '!': {
      int n = one();
      if (n < 0) return;
      job_.m_bDoubleHeight = 0;
      job_.m_nCharWidth120 = 0;
      job_.m_nPitch = (n & 1) ? 12 : 10;
      job_.m_bCondensed = (n >> 2) & 1;
      job_.m_bBold = (n & 0x18) ? 1 : 0;
      job_.m_nDoubleWidth = (n >> 5) & 1;
      job_.m_bItalic = (n >> 6) & 1;
      job_.m_bUnderline = (n >> 7) & 1;
      Put(job_.m_bBold ? "\\b " : "\\b0 ");
      Put(job_.m_bItalic ? "\\i " : "\\i0 ");
      Put(job_.m_bUnderline ? "\\ul " : "\\ul0 ");
      SizeControl();
      return;
    }
    case '"': InBandPicture(); return;
    case '&': SkipForeignSequence(job_); return;
    case '(': EscapeParen(); return;
    case '*': case '^': {
      int mode = one();
      if (mode >= 0) BitImage(mode);
      return;
    }
    case 'K': BitImage(0); return;
    case 'L': case 'Y': BitImage(1); return;
    case 'Z': BitImage(3); return;
    case '0': spacing(180); return;
    case '1': spacing(140); return;
    case '2': spacing(240); return;
    case '3': {
      int n = one();
      if (n > 0) spacing(n * 1440 / (job_.m_bNinePin ? 216 : 180));
      return;
    }
    case 'A': {
      int n = one();
      if (n > 0) spacing(n * 1440 / (job_.m_bNinePin ? 72 : 60));
      return;
    }
    case '+': {
      int n = one();
      if (n > 0) spacing(n * 1440 / 360);
      return;
    }
    case 'J': {
      int n = one();
      if (n < 0) return;
      const int v = -(n * 1440 / (job_.m_bNinePin ? 216 : 180));
      job_.m_nRtfFineFeed = v;
      CloseBox();
      EndParagraph(Fmt("\\par\\sl%d\\slmult0\\dn%d ", v == 0 ? -1 : v,
                       static_cast<int>((std::abs(v) / 20 - 16) * 0.41)));
      job_.m_bRtfG = 1;
      return;
    }
    case '-': {
      int n = one();
      if (IsOne(n)) {
        job_.m_bUnderline = 1;
        Put("\\ul ");
      } else if (IsZero(n)) {
        job_.m_bUnderline = 0;
        Put("\\ul0 ");
      }
      return;
    }
    case '4': job_.m_bItalic = 1; Put("\\i "); return;
    case '5': job_.m_bItalic = 0; Put("\\i0 "); return;
    case 'E': case 'G': job_.m_bBold = 1; Put("\\b "); return;
    case 'F': case 'H': job_.m_bBold = 0; Put("\\b0 "); return;
    case 'M': case 'P': case 'g':
      job_.m_nPitch = c == 'M' ? 12 : c == 'P' ? 10 : 15;
      job_.m_nCharWidth120 = 0;
      if (c != 'g') job_.m_nDoubleWidth = 0;
      SizeControl();
      return;
    case 'W': {
      int n = one();
      if (IsOne(n)) job_.m_nDoubleWidth = 1;
      else if (IsZero(n)) job_.m_nDoubleWidth = 0;
      SizeControl();
      return;
    }
    case 'w': {
      int n = one();
      if (IsOne(n)) job_.m_bDoubleHeight = 1;
      else if (IsZero(n)) job_.m_bDoubleHeight = 0;
      SizeControl();
      return;
    }
    case 'z': {
      int n = one();
      if (n < 0) return;
      job_.m_nCharWidth120 = n;
      SizeControl();
      return;
    }
    case 'X': {
      int m = one(), nl = one(), nh = one();
      if (m < 0 || nl < 0 || nh < 0) return;
      job_.m_nEscXPitch = static_cast<std::uint8_t>(m >= 5 ? 360 / m : 0);
      job_.m_nPitch = -(nl + 256 * nh);
      job_.m_bCondensed = job_.m_nDoubleWidth = job_.m_bDoubleHeight = job_.m_nCharWidth120 = 0;
      SizeControl();
      return;
    }
    case 'k': {
      int n = one();
      if (n < 0) return;
      if (n >= 48) n -= 48;
      if (const char* face = n < 17 ? GetTypefaceName(n) : nullptr) {
        job_.m_szFont = std::string(face).substr(0, 31);
        job_.CheckFont(measure_, 1);
        job_.m_nFontNumber = FontNumber(job_.m_szFont);
        Put(Fmt("\\f%d ", job_.m_nFontNumber));
      }
      return;
    }
    case 'l': {
      // Left margin of n columns, as on the printer; it holds for the
      // paragraphs that follow.
      int n = one();
      if (n >= 0) Put(Fmt("\\li%d ", n * RtfGlyphSize(job_) * 12 * job_.m_nRtfScale / 100));
      return;
    }
    case 'D': {
      const int unit = RtfGlyphSize(job_) * 12 * job_.m_nRtfScale / 100;
      for (int i = 0, n; i < 32 && (n = one()) > 0; ++i) Put(Fmt("\\tx%d ", unit * n));
      return;
    }
    case 'e': {
      int m = one(), n = one();
      if (m < 0 || n < 0) return;
      if (m == 0) {
        const int unit = RtfGlyphSize(job_) * 12 * job_.m_nRtfScale / 100;
        for (int i = 1; i < 32 && n > 0; ++i) Put(Fmt("\\tx%d ", unit * n * i));
      } else if (m == 1 && n > 0) {
        for (int i = 0; i < 16; ++i) job_.m_fVTabs[i] = static_cast<float>((i + 1) * n - 1);
        job_.m_nVTabCount = 16;
      }
      return;
    }
    case 'B': {
      ClearVerticalTabs(job_);
      int count = 0;
      for (int n; count < 16 && (n = one()) > 0; ++count) job_.m_fVTabs[count] = static_cast<float>(n - 1);
      job_.m_nVTabCount = count;
      return;
    }
    case 'f': {
      int m = one(), n = one();
      if (m < 0 || n < 0) return;
      if (m == 0) Put(std::string(static_cast<std::size_t>(n), ' '));
      else if (m == 1)
        for (int i = 0; i < n; ++i) LineEnd();
      return;
    }
    case 'N': {
      int n = one();
      if (n >= 0) Put(Fmt("\\margb%d ", n * std::abs(job_.m_nRtfLineSpacing)));
      return;
    }
    case 'O': Put(Fmt("\\margb%d ", bottom_)); return;
    case 'C': {
      int n = one();
      if (n == 0) one();
      return;
    }
    case 'R': {
      int n = one();
      if (n >= 0) job_.m_nNationalSet = static_cast<std::uint8_t>(n == 9 ? 10 : n);
      return;
    }
    case 'S': {
      int n = one();
      if (IsOne(n)) {
        job_.m_nScript = 1;
        Put("\\sub\\charscalex130 ");
      } else if (IsZero(n)) {
        job_.m_nScript = 2;
        Put("\\super\\charscalex132 ");
      }
      return;
    }
    case 'T':
      job_.m_nScript = 0;
      Put(Fmt("\\nosupersub\\charscalex%d ", job_.m_nRtfScale));
      return;
    case 'r': {
      int n = one();
      if (n < 0) return;
      if (n >= '0') n -= '0';
      job_.m_nRtfColour = n >= 1 && n <= 6 ? n : 0;
      Put(Fmt("\\cf%d ", job_.m_nRtfColour));
      return;
    }
    case 'o': {
      int n = one();
      if (n == 'P') job_.m_nOrientation = 1;
      else if (n == 'L') job_.m_nOrientation = 2;
      return;
    }
    case '@':
      if (!job_.m_nLinesPerPage) job_.m_nRtfLineSpacing = -240;
      job_.m_bRtfTallShown = job_.m_bRtfWideShown = 0;
      job_.m_bCondensed = job_.m_bUnderline = job_.m_bStrikeOut = job_.m_bItalic = job_.m_bBold = 0;
      job_.m_nDoubleWidth = job_.m_bDoubleHeight = job_.m_nCharWidth120 = 0;
      job_.m_nRtfColour = job_.m_nScript = job_.m_nCharGap = 0;
      job_.m_nPitch = 10;
      if (job_.m_nNationalSet != 99) job_.m_nNationalSet = 0;
      Put(RtfAttributes(job_));
      ClearVerticalTabs(job_);
      return;
    case '%': case '/': case 'I': case 'U': case 'a': case 'i': case 'j': case 'm': case 'n':
    case 'p': case 's': case 't': case 'x':
      one();
      return;
    default: return;
  }
}

}  // namespace

// ---- builders ------------------------------------------------------------------

std::string RtfSizeControl(CPrinting& job) {
  const int escX = std::abs(job.m_nPitch) * 120 / 200;
  const int fs = job.m_bDoubleHeight ? 32 : 2 * BaseSize(job, escX);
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

int RtfGlyphSize(const CPrinting& job) {
  const int g = BaseSize(job, std::abs(job.m_nPitch) * 120 / 200);
  return job.m_nDoubleWidth ? 2 * g : g;
}

int RtfFontNumber(std::vector<std::string>& faces, const std::string& face) {
  for (std::size_t i = 0; i < faces.size(); ++i)
    if (faces[i] == face) return 2 * static_cast<int>(i) + 2;
  faces.push_back(face);
  return 2 * static_cast<int>(faces.size());
}

std::string RtfFontTable(const std::vector<std::string>& faces, int charset, bool nationalSet99,
                         const std::string& lineFace) {
  auto name = [](const std::string& face) {
    std::string s;
    for (char c : face)
      if (c != ';' && c != '{' && c != '}' && c != '\\') s += c;  // a face name cannot break the table
    return s;
  };
  std::string s = "{\\fonttbl";
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const int n = 2 * static_cast<int>(i) + 2;
    s += Fmt("{\\f%d\\fcharset%d\\fprq0 %s;}{\\f%d\\fcharset%d\\fprq0 %s;}", n, charset,
             name(faces[i]).c_str(), n + 1, nationalSet99 ? 238 : 0, name(faces[i]).c_str());
  }
  s += Fmt("{\\f91\\fcharset255\\fprq0 %s;}}", name(lineFace).c_str());
  return s;
}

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

std::string RtfText(std::string_view bytes, int codePage) {
  std::string s;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (c == '\\' || c == '{' || c == '}') {
      s += '\\';
      s += c;
    } else if (b >= 128) {
      const char32_t u = platform::codePageToUnicode(codePage, b);
      AppendUnicode(s, u == 0 || u == U'\uFFFD' ? U'?' : u);
    } else if (b >= 32) {
      s += c;
    }
  }
  return s;
}

int WriteRtf(CPrinting& job, const platform::DeviceCaps& caps, std::string& out,
             const RtfWriteOptions& options) {
  RtfDocWriter writer(job, caps, options);
  return writer.Run(out);
}

int WriteRtf(CPrinting& job, const platform::DeviceCaps& caps, const RtfWriteOptions& options) {
  std::string out;
  if (!WriteRtf(job, caps, out, options)) return 0;
  return job.m_fileOut.Write(out) ? 1 : 0;
}

}  // namespace tiskalo
