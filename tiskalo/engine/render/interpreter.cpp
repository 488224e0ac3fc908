// interpreter.cpp - page set-up, page loop, control codes and ESC commands.
#include "tiskalo/engine/render/interpreter.h"

#include <algorithm>
#include <cmath>

#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/render/page_files.h"
#include "tiskalo/engine/render/tabs.h"

namespace tiskalo {

namespace {

constexpr int kEsc = 27;
constexpr float kSixthInch = 166.66667f;

// Records one page with the printer's capabilities, like a memory metafile
// whose attribute device is the printer.
class PageRecorder : public platform::RecordingDevice {
 public:
  PageRecorder(const platform::DeviceCaps& caps, platform::FontProvider* fonts)
      : RecordingDevice({}, fonts), caps_(caps) {
    startPage();
  }
  platform::DeviceCaps caps() const override { return caps_; }

 private:
  platform::DeviceCaps caps_;
};

bool IsOne(int n) { return n == 1 || n == '1'; }
bool IsZero(int n) { return n == 0 || n == '0'; }

}  // namespace

PageRenderer::PageRenderer(CPrinting& job, platform::Device& printer, RenderOptions options)
    : job_(job), printer_(printer), options_(std::move(options)) {
  if (PerPageFiles()) NewRecorder();
}

PageRenderer::~PageRenderer() = default;

bool PageRenderer::PerPageFiles() const { return job_.m_nJobMailMode != 0 || job_.m_bToFile; }

platform::Device& PageRenderer::Target() { return recorder_ ? *recorder_ : printer_; }

void PageRenderer::NewRecorder() {
  recorder_ = std::make_unique<PageRecorder>(printer_.caps(), job_.m_pFonts);
}

// ---- Page set-up -------------------------------------------------------------

void PageRenderer::PageSetup() {
  platform::DeviceCaps c = printer_.caps();
  auto perInch = [](int pixels, int dpi) { return dpi > 0 ? pixels * 1000 / dpi : 0; };
  geo_.printableWidth = perInch(c.horzRes, c.logPixelsX);
  geo_.pageHeight = perInch(c.vertRes, c.logPixelsY);
  geo_.physicalX = perInch(c.physicalOffsetX, c.logPixelsX);
  geo_.physicalY = perInch(c.physicalOffsetY, c.logPixelsY);

  int left = job_.m_nLeftMargin - geo_.physicalX;
  geo_.leftEdge = (left < 0 || left > geo_.printableWidth) ? 0.0f : static_cast<float>(left);
  int top = job_.m_nTopMargin - geo_.physicalY;
  geo_.topOffset = (top < 0 || top > geo_.pageHeight) ? 0.0f : static_cast<float>(top);

  if (job_.m_nFitPercent > 0) {
    job_.m_fScale = static_cast<float>(job_.m_nFitPercent) / 100.0f;
    job_.m_fTextWidth = job_.m_fScale * 8000.0f;
  } else {
    float w = static_cast<float>(geo_.printableWidth) - geo_.leftEdge - 10.0f;
    if (w > 8000.0f) {
      job_.m_fTextWidth = 8000.0f;
      job_.m_fScale = 1.0f;
    } else if (w >= 6000.0f) {
      job_.m_fTextWidth = w;
      job_.m_fScale = w / 8000.0f;
    } else {
      job_.m_fTextWidth = 8000.0f - (6000.0f - w) * 8000.0f / 6000.0f;
      job_.m_fScale = job_.m_fTextWidth / 8000.0f;
    }
  }

  geo_.textHeight = static_cast<float>(geo_.pageHeight) - geo_.topOffset - 120.0f;
  geo_.bottom = -geo_.textHeight;
  job_.m_fLineSpacing = job_.m_nLinesPerPage > 0
                            ? geo_.textHeight / static_cast<float>(job_.m_nLinesPerPage)
                            : kSixthInch;

  job_.m_pszFace = job_.m_szFont;
  if (job_.m_nGraphicsChars > 0 && job_.m_pFonts &&
      job_.m_pFonts->findFace(kLineDrawFace, platform::kDefaultCharset))
    job_.m_pszFace = kLineDrawFace;
}

// ---- Tab stops -----------------------------------------------------------------

void PageRenderer::SetDefaultTabs() { tiskalo::SetDefaultTabs(job_); }
void PageRenderer::ClearVerticalTabs() { tiskalo::ClearVerticalTabs(job_); }
void PageRenderer::SetHorizontalTabs() { tiskalo::SetHorizontalTabs(job_); }
void PageRenderer::SetVerticalTabs() { tiskalo::SetVerticalTabs(job_); }
void PageRenderer::SetTabIncrement() { tiskalo::SetTabIncrement(job_); }
void PageRenderer::SkipForeignSequence() { tiskalo::SkipForeignSequence(job_); }

// ---- Page loop -------------------------------------------------------------------

RenderResult PageRenderer::RunPageLoop() {
  x_ = geo_.leftEdge;
  y_ = -geo_.topOffset;
  pagePending_ = restartPending_ = documentPending_ = true;
  pageBegun_ = false;
  colour_ = {};
  pageCounter_ = 0;
  job_.m_nCopiesLeft = job_.m_nCopies;  // the loop starts at a page start
  ClearVerticalTabs();
  SetDefaultTabs();

  for (;;) {
    int b = Read();
    if (b < 0) {
      bool again = EndOfPage(pagePending_ ? 1 : 0) != 0;
      if (!again) break;
      pagePending_ = true;
      x_ = geo_.leftEdge;
      y_ = -geo_.topOffset;
      continue;
    }
    Step step = b <= kEsc ? Control(b) : PrintChar(static_cast<std::uint8_t>(b));
    if (step == Step::Stop) return RenderResult::SpoolFailed;
  }
  if (!PerPageFiles() && !documentPending_) printer_.endDocument();
  return RenderResult::Done;
}

PageRenderer::Step PageRenderer::PageStart() {
  if (!pagePending_) return Step::Go;
  if (documentPending_ && !PerPageFiles()) {
    if (!printer_.startDocument(job_.m_szJobName)) {
      job_.m_fileIn.Close();
      job_.ShowText(FormatText(job_.MessageText(12, "Cannot print to %s"), {options_.printerName}));
      return Step::Stop;
    }
    if (job_.m_nCopies > 1) {  // the bridge makes the copies itself
      platform::DeviceMode mode = printer_.deviceMode();
      mode.copies = 1;
      printer_.resetDeviceMode(mode);
    }
  }
  documentPending_ = false;
  pagePending_ = false;
  platform::Device& dc = Target();
  if (!PerPageFiles()) {
    ApplyDeviceSettings(job_, printer_);
    printer_.startPage();
    pageBegun_ = true;
  }
  if (!job_.m_szWatermark.empty())
    DrawBackgroundImage(job_, 0, job_.m_nWatermarkDpi, dc, job_.m_szWatermark,
                        job_.m_nWatermarkX - 160, 130 - job_.m_nWatermarkY);
  ApplyAlignment();
  dc.setTextColour(colour_);
  job_.SelectFont(dc, 0, 1);
  if (restartPending_) {
    restartPending_ = false;
    x_ = geo_.leftEdge;
    y_ = -geo_.topOffset;
    job_.m_fileIn.Seek(job_.m_nPageStart);
    return Step::Reread;
  }
  return Step::Go;
}

PageRenderer::Step PageRenderer::NeedPage() {
  if (!pagePending_) return Step::Go;
  restartPending_ = true;
  return PageStart();
}

void PageRenderer::ApplyAlignment() {
  platform::Device& dc = Target();
  if (job_.m_bVariablePitch || job_.m_bProportional) {
    dc.setTextAlign(platform::TextAlign::Left);
    dc.setCharacterExtra(14);
  } else {
    dc.setTextAlign(platform::TextAlign::Centre);
    dc.setCharacterExtra(46);
  }
}

void PageRenderer::DrawByte(std::uint8_t b, int xi, int yi, bool advance) {
  platform::Device& dc = Target();
  std::string_view text(reinterpret_cast<const char*>(&b), 1);
  if (job_.m_bVariablePitch) {
    dc.textOut(xi, yi, text);
    if (advance) x_ += job_.m_fCharWidth;
  } else if (job_.m_bProportional) {
    dc.textOut(xi, yi, text);
    if (advance) x_ += static_cast<float>(dc.textExtent(text).cx);
  } else {
    dc.textOut(xi + static_cast<int>(job_.m_fCharWidth / 2) + 10, yi, text);
    if (advance) x_ += job_.m_fCharWidth;
  }
}

PageRenderer::Step PageRenderer::PrintChar(std::uint8_t b) {
  if (pagePending_) {
    Step s = PageStart();
    if (s != Step::Go) return s == Step::Reread ? Step::Go : s;
  }
  int xi = static_cast<int>(x_);
  int yi = static_cast<int>(y_) - job_.m_nBaselineShift;
  platform::Device& dc = Target();
  std::uint8_t ch = b;
  switch (job_.MapNationalChar(&ch)) {
    case 0:
      if (job_.m_bLines && (ch == '-' || ch == '=') && DrawJoinedLine(ch, yi)) return Step::Go;
      DrawByte(ch, xi, yi, true);
      break;
    case 1:
      job_.SelectFont(dc, ch, 0);
      DrawByte(ch, xi, yi, true);
      Font();
      break;
    case 2:
      Font();
      DrawByte(ch, xi, yi, true);
      Font();
      break;
    default: {  // blank
      if (job_.m_bProportional && !job_.m_bVariablePitch) {
        std::string_view text(reinterpret_cast<const char*>(&ch), 1);
        x_ += static_cast<float>(dc.textExtent(text).cx);
      } else {
        x_ += job_.m_fCharWidth;
      }
      break;
    }
  }
  x_ += static_cast<float>(job_.m_nCharGap);
  return Step::Go;
}

int PageRenderer::DrawJoinedLine(std::uint8_t ch, int yi) {
  int next = Read();
  if (next != ch) {
    if (next >= 0) job_.m_fileIn.Seek(job_.m_fileIn.Position() - 1);
    return 0;
  }
  int count = 2;
  while ((next = Read()) == ch) ++count;
  const float start = x_;
  x_ += static_cast<float>(count) * job_.m_fCharWidth;
  DrawRule(ch, start, x_, yi);
  if (next < 0) return 1;
  Font();
  job_.m_fileIn.Seek(job_.m_fileIn.Position() - 1);
  return 1;
}

// A run of "-" or "=" as one solid rule (two for "="): the rows the glyph
// inks in the current font, across every cell of the run. Copies of the
// glyph would leave gaps wherever the glyph is narrower than its cell.
void PageRenderer::DrawRule(std::uint8_t ch, float from, float to, int yi) {
  platform::Device& dc = Target();
  double bottom = 0, top = 0, ascent = 0;
  std::unique_ptr<platform::FontInstance> font;
  if (job_.m_pFonts) font = job_.m_pFonts->createFont(dc.currentFont());
  const std::string_view glyph(reinterpret_cast<const char*>(&ch), 1);
  if (font) ascent = font->ascent();
  if (!font || !font->inkRows(font->mapByte(ch), bottom, top)) {
    // No outline to ask: the middle of the x-height, a fourteenth of the cell.
    const double cell = dc.textExtent(glyph).cy;
    ascent = cell * 0.8;
    bottom = cell * 0.22;
    top = bottom + std::max(1.0, cell / 14.0);
  }
  // Fixed-pitch glyphs sit in the middle of their cells, 10 units right.
  const bool centred = !job_.m_bVariablePitch && !job_.m_bProportional;
  const int x1 = static_cast<int>(from) + (centred ? 10 : 0);
  const int x2 = static_cast<int>(to) + (centred ? 10 : 0);
  const double baseline = yi - ascent;
  auto bar = [&](double low, double high) {
    dc.fillRectangle(x1, static_cast<int>(std::lround(baseline + high)), x2,
                     static_cast<int>(std::lround(baseline + low)), colour_);
  };
  if (ch == '-') {
    bar(bottom, top);
  } else {
    const double thickness = std::max(1.0, (top - bottom) / 3.0);
    bar(bottom, bottom + thickness);
    bar(top - thickness, top);
  }
}

void PageRenderer::EndDoubleWidthOfLine() {
  if (job_.m_nDoubleWidth == 2) {
    job_.m_nDoubleWidth = 0;
    Font();
  }
}

void PageRenderer::LineFeed(bool verticalTab) {
  EndDoubleWidthOfLine();
  x_ = geo_.leftEdge;
  if (verticalTab && job_.m_nVTabCount) {
    float target = geo_.bottom;
    for (float stop : job_.m_fVTabs) {
      float at = stop - geo_.topOffset;
      if (at < y_ - 0.5f) {
        target = at;
        break;
      }
    }
    y_ = target;
  } else {
    y_ -= job_.m_fLineSpacing;
  }
}

PageRenderer::Step PageRenderer::PageEnd() {
  if (FinishPage()) documentPending_ = true;
  if (job_.m_nDoubleWidth == 2) job_.m_nDoubleWidth = 0;
  pagePending_ = true;
  x_ = geo_.leftEdge;
  y_ = -geo_.topOffset;
  return Step::Go;
}

PageRenderer::Step PageRenderer::Control(int code) {
  switch (code) {
    case 0: case 1:
      return Step::Go;
    case 8:
      x_ -= job_.m_fCharWidth;
      return Step::Go;
    case 9:
      for (float stop : job_.m_fHTabs) {
        if (geo_.leftEdge + stop > x_ + 0.01f) {
          x_ = geo_.leftEdge + stop;
          break;
        }
      }
      return Step::Go;
    case 10: case 11:
      LineFeed(code == 11);
      if (y_ <= geo_.bottom + 10) return PageEnd();
      return Step::Go;
    case 12: {
      std::int64_t at = job_.m_fileIn.Position();
      int a = Read();
      int b = Read();
      if (!(a == 13 && b == 10)) job_.m_fileIn.Seek(at);
      return PageEnd();
    }
    case 13:
      x_ = geo_.leftEdge;
      return Step::Go;
    case 14:
      job_.m_nDoubleWidth = 2;
      Font();
      return Step::Go;
    case 15:
      job_.m_bCondensed = 1;
      Font();
      return Step::Go;
    case 18:
      job_.m_bCondensed = 0;
      Font();
      return Step::Go;
    case 20:
      EndDoubleWidthOfLine();
      return Step::Go;
    case kEsc: {
      int c = Read();
      if (c < 0) return Step::Go;
      return Escape(c);
    }
    default:
      return PrintChar(static_cast<std::uint8_t>(code));
  }
}

void PageRenderer::ShowBins() {
  std::string text = options_.printerName + " " +
                     job_.MessageText(11, "has this available paper bins:\n");
  for (const auto& bin : options_.bins)
    text += "\n" + std::to_string(bin.number) + "\t" + bin.name;
  job_.ShowText(text);  // shown in silent mode too
}

PageRenderer::Step PageRenderer::Escape(int code) {
  platform::Device& dc = Target();
  auto byte = [this] { return Read(); };
  auto word = [this](int& value) {
    int lo = Read();
    int hi = Read();
    if (lo < 0 || hi < 0) return false;
    value = lo + 256 * hi;
    return true;
  };
  int n = 0;
  switch (code) {
    case 14: return Control(14);
    case 15: return Control(15);
    case 18: return Control(18);
    case 25:  // ESC EM nL nH
      if (!word(n)) return Step::Go;
      if (n == 255) {
        // A page read again after its restart shows the list only once.
        std::int64_t at = job_.m_fileIn.Position();
        if (at > binListShownAt_) ShowBins();
        binListShownAt_ = std::max(binListShownAt_, at);
      }
      else job_.m_nBin = static_cast<short>(n);
      return Step::Go;
    case ' ':
      if ((n = byte()) >= 0) job_.m_nCharGap = n * 1000 / 120;
      return Step::Go;
    case '!':
      if ((n = byte()) < 0) return Step::Go;
      job_.m_bDoubleHeight = 0;
      job_.m_nCharWidth120 = 0;
      job_.m_bCondensed = (n >> 2) & 1;
      job_.m_nPitch = (n & 1) ? 12 : 10;
      job_.m_bBold = (n & 0x18) ? 1 : 0;
      job_.m_nDoubleWidth = (n >> 5) & 1;
      job_.m_bItalic = (n >> 6) & 1;
      job_.m_bUnderline = (n >> 7) & 1;
      Font();
      return Step::Go;
    case '"': {
      std::string text;
      int resolution = 200;
      if (ReadInBandBlock(job_, text, &resolution)) return Step::Go;
      // On a pending page the page is read again, this block with it.
      Step s = NeedPage();
      if (s != Step::Go) return s == Step::Reread ? Step::Go : s;
      DrawBackgroundImage(job_, 0, resolution, Target(), text, static_cast<int>(x_),
                          static_cast<int>(y_));
      return Step::Go;
    }
    case '$':
      if (!word(n)) return Step::Go;
      x_ = job_.m_bAbsFromEdge ? static_cast<float>(n * 1000 / 60 - geo_.physicalX)
                               : static_cast<float>(n * 1000 / 60) + geo_.leftEdge;
      return Step::Go;
    case '%': case '/': case 'I': case 'U': case 'a': case 'i': case 'm': case 's': case 't':
      byte();
      return Step::Go;
    case '&':
      SkipForeignSequence();
      return Step::Go;
    case '(':
      return EscapeParen();
    case '*': case '^': {
      Step s = NeedPage();
      if (s != Step::Go) return s == Step::Reread ? Step::Go : s;
      int m = byte();
      if (m >= 0) DrawBitImage(m);
      return Step::Go;
    }
    case 'K': case 'L': case 'Y': case 'Z': {
      Step s = NeedPage();
      if (s != Step::Go) return s == Step::Reread ? Step::Go : s;
      DrawBitImage(code == 'K' ? 0 : code == 'Z' ? 3 : 1);
      return Step::Go;
    }
    case '+':
      if ((n = byte()) > 0) job_.m_fLineSpacing = static_cast<float>(n) * 1000.0f / 360.0f;
      return Step::Go;
    case '-':
      n = byte();
      if (IsOne(n)) job_.m_bUnderline = 1;
      else if (IsZero(n)) job_.m_bUnderline = 0;
      Font();
      return Step::Go;
    case '0': job_.m_fLineSpacing = 125.0f; return Step::Go;
    case '1': job_.m_fLineSpacing = 97.22222f; return Step::Go;
    case '2': job_.m_fLineSpacing = kSixthInch; return Step::Go;
    case '3':
      if ((n = byte()) > 0)
        job_.m_fLineSpacing = static_cast<float>(n) * 1000.0f / (job_.m_bNinePin ? 216.0f : 180.0f);
      return Step::Go;
    case '4': case '5':
      job_.m_bItalic = code == '4';
      Font();
      return Step::Go;
    case '@':
      if (job_.m_nLinesPerPage == 0) job_.m_fLineSpacing = kSixthInch;
      colour_ = {};
      dc.setTextColour(colour_);
      job_.m_bCondensed = job_.m_bUnderline = job_.m_bStrikeOut = job_.m_bItalic = 0;
      job_.m_bBold = job_.m_nDoubleWidth = job_.m_bDoubleHeight = job_.m_nScript = 0;
      job_.m_nCharGap = 0;
      job_.m_nPitch = 10;
      job_.m_nCharWidth120 = 0;
      geo_.bottom = -geo_.textHeight;
      if (job_.m_nNationalSet < 99) job_.m_nNationalSet = 0;
      Font();
      ClearVerticalTabs();
      SetDefaultTabs();
      return Step::Go;
    case 'A':
      if ((n = byte()) > 0)
        job_.m_fLineSpacing = static_cast<float>(n) * 1000.0f / (job_.m_bNinePin ? 72.0f : 60.0f);
      return Step::Go;
    case 'B': SetVerticalTabs(); return Step::Go;
    case 'C':
      if (byte() == 0) byte();
      return Step::Go;
    case 'D': SetHorizontalTabs(); return Step::Go;
    case 'E': case 'G': case 'F': case 'H':
      job_.m_bBold = (code == 'E' || code == 'G') ? 1 : 0;
      Font();
      return Step::Go;
    case 'J':
      if ((n = byte()) < 0) return Step::Go;
      y_ -= static_cast<float>(n) * 1000.0f / (job_.m_bNinePin ? 216.0f : 180.0f);
      if (y_ <= geo_.bottom + 1) return PageEnd();
      return Step::Go;
    case 'M': case 'P':
      job_.m_nPitch = code == 'M' ? 12 : 10;
      job_.m_nDoubleWidth = 0;
      job_.m_nCharWidth120 = 0;
      Font();
      return Step::Go;
    case 'N':
      if ((n = byte()) >= 0) geo_.bottom = -(geo_.textHeight - job_.m_fLineSpacing * static_cast<float>(n));
      return Step::Go;
    case 'O': geo_.bottom = -geo_.textHeight; return Step::Go;
    case 'R':
      if ((n = byte()) >= 0) job_.m_nNationalSet = static_cast<std::uint8_t>(n == 9 ? 10 : n);
      return Step::Go;
    case 'S':
      n = byte();
      if (IsOne(n)) job_.m_nScript = 1;
      else if (IsZero(n)) job_.m_nScript = 2;
      Font();
      return Step::Go;
    case 'T':
      job_.m_nScript = 0;
      Font();
      return Step::Go;
    case 'W':
      n = byte();
      if (IsOne(n)) job_.m_nDoubleWidth = 1;
      else if (IsZero(n)) job_.m_nDoubleWidth = 0;
      Font();
      return Step::Go;
    case 'X': {
      int m = byte();
      if (m < 0 || !word(n)) return Step::Go;
      job_.m_nEscXPitch = static_cast<std::uint8_t>(m >= 5 ? 360 / m : 0);
      n = std::min(n, kMaxEscXSize);
      job_.m_nPitch = -n;
      job_.m_bCondensed = job_.m_nDoubleWidth = job_.m_bDoubleHeight = 0;
      job_.m_nCharWidth120 = 0;
      if (n != 0) Font();
      return Step::Go;
    }
    case '\\': {
      if (!word(n)) return Step::Go;
      auto move = static_cast<std::int16_t>(n);
      int unit = job_.m_nMoveUnit > 0 ? job_.m_nMoveUnit : 120;
      x_ += job_.m_fScale * 1000.0f * static_cast<float>(move) / static_cast<float>(unit);
      return Step::Go;
    }
    case 'e': SetTabIncrement(); return Step::Go;
    case 'f': {
      Step s = NeedPage();
      if (s != Step::Go) return s == Step::Reread ? Step::Go : s;
      int m = byte();
      if (m == 0) {
        if ((n = byte()) >= 0) x_ += static_cast<float>(n) * job_.m_fCharWidth;
      } else if (m == 1) {
        if ((n = byte()) < 0) return Step::Go;
        EndDoubleWidthOfLine();
        y_ -= static_cast<float>(n) * job_.m_fLineSpacing;
        if (y_ <= geo_.bottom + 1) return PageEnd();
      }
      return Step::Go;
    }
    case 'g':
      job_.m_nPitch = 15;
      job_.m_nCharWidth120 = 0;
      Font();
      return Step::Go;
    case 'j':
      if ((n = byte()) >= 0) y_ += static_cast<float>(n) * 1000.0f / 216.0f;
      return Step::Go;
    case 'k':
      if ((n = byte()) < 0) return Step::Go;
      if (n >= 48) n -= 48;
      if (n < 17) {
        job_.m_szFont = GetTypefaceName(n);
        job_.CheckFont(dc, 1);
        Font();
      }
      return Step::Go;
    case 'l':
      if ((n = byte()) >= 0) geo_.leftEdge = static_cast<float>(n) * job_.m_fCharWidth;
      return Step::Go;
    case 'n':
      if ((n = byte()) >= 0) SetCopiesFromByte(job_, n);
      return Step::Go;
    case 'o':
      if ((n = byte()) >= 0) SetOrientationOrDuplex(job_, n);
      return Step::Go;
    case 'p':
      n = byte();
      if (n < 0) return Step::Go;
      if (!IsZero(n)) {
        job_.m_bProportional = 1;
        return Escape('x' | 0x100);  // as ESC x 1
      }
      if (job_.m_bProportional) {
        job_.m_bProportional = 0;
        dc.setTextAlign(platform::TextAlign::Centre);
      }
      return Step::Go;
    case 'x' | 0x100:
    case 'x': {
      n = code == 'x' ? byte() : 1;
      if (n < 0) return Step::Go;
      if (!IsZero(n)) {
        job_.m_nMoveUnit = 180;
        if (job_.m_szFont == kDefaultFace) job_.m_szFont = "Arial";
      } else {
        job_.m_nMoveUnit = 120;
        job_.m_bProportional = 0;
        job_.m_szFont = kDefaultFace;
      }
      job_.CheckFont(dc, 1);
      Font();
      return Step::Go;
    }
    case 'r': {
      n = byte();
      if (n < 0) return Step::Go;
      static const platform::Rgb kColours[] = {{0, 0, 255},   {0, 255, 255}, {255, 0, 255},
                                               {255, 255, 0}, {255, 0, 0},   {0, 255, 0}};
      int index = n >= '1' ? n - '1' : n - 1;
      colour_ = (index >= 0 && index < 6) ? kColours[index] : platform::Rgb{};
      dc.setTextColour(colour_);
      return Step::Go;
    }
    case 'w':
      n = byte();
      if (IsOne(n)) job_.m_bDoubleHeight = 1;
      else if (IsZero(n)) job_.m_bDoubleHeight = 0;
      Font();
      return Step::Go;
    case 'z':
      if ((n = byte()) < 0) return Step::Go;
      job_.m_nCharWidth120 = n;
      Font();
      return Step::Go;
    default:
      return Step::Go;  // no entry: ignored, no parameters
  }
}

PageRenderer::Step PageRenderer::EscapeParen() {
  Step s = NeedPage();
  if (s != Step::Go) return s == Step::Reread ? Step::Go : s;
  int c = Read();
  switch (c) {
    case 'B': {
      int count = Read();
      if (count < 0 || Read() < 0) return Step::Go;
      std::string data;
      for (int i = 0; i < count; ++i) {
        int b = Read();
        if (b < 0) break;
        data += static_cast<char>(b);
      }
      if (options_.barcode)
        options_.barcode(Target(), data, job_.m_bNinePin, static_cast<int>(x_),
                         static_cast<int>(y_));
      return Step::Go;
    }
    case 'V': {
      int nl = Read(), nh = Read(), ml = Read(), mh = Read();
      if (nl < 0 || nh < 0 || ml < 0 || mh < 0) return Step::Go;
      int m = ml + 256 * mh;
      int down = m * 1000 / 360;
      y_ = job_.m_bAbsFromEdge ? static_cast<float>(geo_.physicalY - down)
                               : -geo_.topOffset - static_cast<float>(down);
      return Step::Go;
    }
    case '-': {
      int bytes[5];
      for (int& b : bytes)
        if ((b = Read()) < 0) return Step::Go;
      if (IsOne(bytes[3])) job_.m_bUnderline = 1;
      else if (bytes[3] == 2 || bytes[3] == '2') job_.m_bStrikeOut = 1;
      if (IsZero(bytes[4])) job_.m_bUnderline = job_.m_bStrikeOut = 0;
      Font();
      return Step::Go;
    }
    case 'P': {
      int n = Read();
      if (n >= 0) job_.m_bAbsFromEdge = IsOne(n) ? 1 : 0;
      return Step::Go;
    }
    case 's': case '1':
      SkipForeignSequence();
      return Step::Go;
    default:
      return Step::Go;
  }
}

// ---- Bit images --------------------------------------------------------------------

namespace {
struct Density {
  int mode, hdpi, vdpi, bytes;  // vdpi 0: 60, or 72 with nine pins
};
constexpr Density kDensities[] = {
    {0, 60, 0, 1},    {1, 120, 0, 1},   {2, 120, 0, 1},   {3, 240, 0, 1},   {4, 80, 0, 1},
    {5, 72, 72, 1},   {6, 90, 0, 1},    {7, 144, 72, 1},  {32, 60, 180, 3}, {33, 120, 180, 3},
    {38, 90, 180, 3}, {39, 180, 180, 3}, {40, 360, 180, 3}, {71, 180, 360, 6}, {72, 360, 360, 6},
    {73, 360, 360, 6}};
}  // namespace

void PageRenderer::DrawBitImage(int mode) {
  const Density* d = nullptr;
  for (const auto& entry : kDensities)
    if (entry.mode == mode) d = &entry;
  if (!d) return;
  int nl = Read();
  int nh = Read();
  if (nl < 0 || nh < 0) return;
  if (nh > 31) nh = 0;
  const int columns = nl + 256 * nh;
  const int rows = 8 * d->bytes;
  const int vdpi = d->vdpi ? d->vdpi : (job_.m_bNinePin ? 72 : 60);
  platform::Bitmap bitmap = platform::Bitmap::mono(std::max(columns, 1), rows);
  for (int col = 0; col < columns; ++col) {
    for (int k = 0; k < d->bytes; ++k) {
      int v = Read();
      if (v <= 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if (!(v & (0x80 >> bit))) continue;
        int r = 8 * k + bit;
        bitmap.pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(bitmap.stride) +
                      static_cast<std::size_t>(col / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (col % 8));
      }
    }
  }
  if (columns == 0) return;
  int width = static_cast<int>(job_.m_fScale * static_cast<float>(columns) * 1000.0f /
                               static_cast<float>(d->hdpi));
  int height = -(rows * 1000 / vdpi);
  Target().stretchBitmap(static_cast<int>(x_), static_cast<int>(y_) - 3, width, height, bitmap,
                         platform::RasterOp::And);
  x_ += static_cast<float>(width);
}

// ---- Page end ------------------------------------------------------------------------

int PageRenderer::FinishPage() {
  PrescanDeviceCommands(job_);
  if (EndOfPage(0) == 0) job_.m_nCopiesLeft = job_.m_nCopies;
  job_.m_nPageStart = job_.m_fileIn.Position();
  if (!PerPageFiles() && job_.m_nChop > 0 && pageCounter_ % job_.m_nChop == 0 &&
      !documentPending_) {
    if (pageBegun_) {
      printer_.endPage();
      pageBegun_ = false;
    }
    printer_.endDocument();
    return 1;
  }
  return 0;
}

int PageRenderer::EndOfPage(int finalCall) {
  const bool files = PerPageFiles();
  if (finalCall) {
    if (files) recorder_.reset();
    return 0;
  }
  job_.m_bNoPages = 0;
  ++pageCounter_;
  if (files) {
    auto* rec = static_cast<platform::RecordingDevice*>(recorder_.get());
    platform::RecordedPage page = rec && !rec->pages().empty() ? rec->pages().front()
                                                               : platform::RecordedPage{};
    platform::DeviceCaps caps = printer_.caps();
    PageMetafile metafile(std::move(page), caps.horzSizeMm * 100, caps.vertSizeMm * 100);
    std::string name = options_.inputName + options_.separator + std::to_string(pageCounter_) +
                       (job_.m_bBitmapFiles ? ".bmp" : ".emf");
    bool ok = job_.m_bBitmapFiles
                  ? (job_.m_pFonts && metafile.WriteBitmap(name, *job_.m_pFonts))
                  : metafile.WritePlaceable(name) != 0;
    pageFiles_.push_back(ok ? name : std::string());
    NewRecorder();
  } else if (pageBegun_) {
    printer_.endPage();
    pageBegun_ = false;
  }
  if (job_.m_nCopiesLeft > 1) {
    --job_.m_nCopiesLeft;
    job_.m_fileIn.Seek(job_.m_nPageStart);
    return 1;
  }
  return 0;
}

}  // namespace tiskalo
