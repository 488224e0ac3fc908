// interpreter.cpp - page set-up, page loop, control codes and ESC commands.
#include "tiskalo/engine/render/interpreter.h"

#include <algorithm>
#include <cmath>

#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/render/page_files.h"

namespace tiskalo {

namespace {

// One sixth of an inch in thousandths, the default of six lines per inch.
constexpr float kSixthInch = 166.66667f;

// Records one page with the printer's capabilities, like a memory metafile
// whose attribute device is the printer.
class PageRecorder : public platform::RecordingDevice {
 public:
  PageRecorder(const platform::DeviceCaps& caps, platform::FontProvider* fonts)
      : RecordingDevice({}, fonts), caps_(caps) {
    // The page is started at once so drawing goes into it. caps() reports the printer's
    // capabilities, so layout on a recorded page matches the printer.
    startPage();
  }
  platform::DeviceCaps caps() const override { return caps_; }

 private:
  platform::DeviceCaps caps_;
};

}  // namespace

PageRenderer::PageRenderer(CPrinting& job, platform::Device& printer, RenderOptions options)
    : job_(job), printer_(printer), options_(std::move(options)) {
  // In per-page file mode every page is drawn into a recorder from the start.
  if (PerPageFiles()) NewRecorder();
}

PageRenderer::~PageRenderer() = default;

bool PageRenderer::PerPageFiles() const { return job_.m_nJobMailMode != 0 || job_.m_bToFile; }

// Drawing goes to the recorder when there is one, otherwise straight to the printer.
platform::Device& PageRenderer::Target() { return recorder_ ? *recorder_ : printer_; }

void PageRenderer::NewRecorder() {
  recorder_ = std::make_unique<PageRecorder>(printer_.caps(), job_.m_pFonts);
}

// ---- Page set-up -------------------------------------------------------------

void PageRenderer::PageSetup() {
  platform::DeviceCaps c = printer_.caps();
  // Converts pixels to thousandths of an inch, and a zero dpi gives 0. For example, 4800 pixels at
  // 600 dpi give 8000.
  auto perInch = [](int pixels, int dpi) { return dpi > 0 ? pixels * 1000 / dpi : 0; };
  geo_.printableWidth = perInch(c.horzRes, c.logPixelsX);
  geo_.pageHeight = perInch(c.vertRes, c.logPixelsY);
  geo_.physicalX = perInch(c.physicalOffsetX, c.logPixelsX);
  geo_.physicalY = perInch(c.physicalOffsetY, c.logPixelsY);

  // Margins are counted from the paper edge, so the printer's unprintable offset is taken off. A
  // result outside the page becomes 0.
  int left = job_.m_nLeftMargin - geo_.physicalX;
  geo_.leftEdge = (left < 0 || left > geo_.printableWidth) ? 0.0f : static_cast<float>(left);
  int top = job_.m_nTopMargin - geo_.physicalY;
  geo_.topOffset = (top < 0 || top > geo_.pageHeight) ? 0.0f : static_cast<float>(top);

  if (job_.m_nFitPercent > 0) {
    // A fit of 80 gives a scale of 0.8 and a text width of 6400.
    job_.m_fScale = static_cast<float>(job_.m_nFitPercent) / 100.0f;
    job_.m_fTextWidth = job_.m_fScale * 8000.0f;
  } else {
    // Widths above 8000 are capped. Widths of 6000 to 8000 are used as they are. Below 6000 a
    // linear formula applies, so w = 5400 gives 8000 - 600 * 8000 / 6000 = 7200 and a scale of
    // 0.9.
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

  // y runs negative down the page, and 120 is kept free at the bottom. A page height of 11000 with
  // no top offset and 66 lines gives a spacing of 10880 / 66, about 164.8.
  geo_.textHeight = static_cast<float>(geo_.pageHeight) - geo_.topOffset - 120.0f;
  geo_.bottom = -geo_.textHeight;
  job_.m_fLineSpacing = job_.m_nLinesPerPage > 0
                            ? geo_.textHeight / static_cast<float>(job_.m_nLinesPerPage)
                            : kSixthInch;

  job_.m_pszFace = job_.m_szFont;
  // The line-draw face is used only with graphics characters on and when the font provider finds
  // it.
  if (job_.m_nGraphicsChars > 0 && job_.m_pFonts &&
      job_.m_pFonts->findFace(kLineDrawFace, platform::kDefaultCharset))
    job_.m_pszFace = kLineDrawFace;
}

// ---- Page loop -------------------------------------------------------------------

RenderResult PageRenderer::RunPageLoop() {
  x_ = geo_.leftEdge;
  y_ = -geo_.topOffset;
  // restartPending_ starts true, so the first page is read again from m_nPageStart once the page
  // has begun.
  pagePending_ = restartPending_ = documentPending_ = true;
  pageBegun_ = false;
  colour_ = {};
  pageCounter_ = 0;
  job_.m_nCopiesLeft = job_.m_nCopies;  // the loop starts at a page start
  escp::ClearVerticalTabs(job_);
  escp::SetDefaultTabs(job_);
  if (!escp::Decode(job_, *this)) return RenderResult::SpoolFailed;
  // The document is ended only if one is open, meaning a page started one and a chop did not
  // already end it.
  if (!PerPageFiles() && !documentPending_) printer_.endDocument();
  return RenderResult::Done;
}

bool PageRenderer::EndOfInput() {
  // With no page open, EndOfPage only drops the recorder and returns 0. Otherwise it finishes the
  // last page. A return of 1 means another copy follows and the file is back at the page start, so
  // decoding continues; a return of 0 ends the run.
  if (!EndOfPage(pagePending_ ? 1 : 0)) return false;
  pagePending_ = true;
  x_ = geo_.leftEdge;
  y_ = -geo_.topOffset;
  return true;
}

escp::Go PageRenderer::PageStart() {
  if (!pagePending_) return escp::Go::On;
  // The document starts with the first page of each document, but never in per-page file mode.
  if (documentPending_ && !PerPageFiles()) {
    if (!printer_.startDocument(job_.m_szJobName)) {
      // If the document cannot start, the input is closed and message 12 is shown before the
      // decoder stops.
      job_.m_fileIn.Close();
      job_.ShowText(FormatText(job_.MessageText(12, "Cannot print to %s"), {options_.printerName}));
      return escp::Go::Stop;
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
  // Device settings go into the printer before each page starts, so each page can carry its own
  // orientation, bin and duplex.
  if (!PerPageFiles()) {
    ApplyDeviceSettings(job_, printer_);
    printer_.startPage();
    pageBegun_ = true;
  }
  if (!job_.m_szWatermark.empty())
    DrawBackgroundImage(job_, 0, job_.m_nWatermarkDpi, dc, job_.m_szWatermark,
                        job_.m_nWatermarkX - 160, 130 - job_.m_nWatermarkY);
  job_.ApplyAlignment(dc);
  dc.setTextColour(colour_);
  job_.SelectFont(dc, 0, 1);
  // The page is read again from its start on the page that has now begun. Reread tells the decoder
  // that the file position moved.
  if (restartPending_) {
    restartPending_ = false;
    x_ = geo_.leftEdge;
    y_ = -geo_.topOffset;
    job_.m_fileIn.Seek(job_.m_nPageStart);
    return escp::Go::Reread;
  }
  return escp::Go::On;
}

// A drawing command on a pending page reads the page again from its start,
// with the page begun; a character simply begins it.
escp::Go PageRenderer::NeedPage(bool text) {
  if (!pagePending_) return escp::Go::On;
  // Only a drawing command asks for the reread. A character begins the page and is drawn in place.
  if (!text) restartPending_ = true;
  return PageStart();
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
    // Fixed pitch draws at the middle of the cell, 10 units to the right. For a width of 100 the
    // glyph lands at x + 60.
    dc.textOut(xi + static_cast<int>(job_.m_fCharWidth / 2) + 10, yi, text);
    if (advance) x_ += job_.m_fCharWidth;
  }
}

void PageRenderer::Character(std::uint8_t b) {
  int xi = static_cast<int>(x_);
  int yi = static_cast<int>(y_) - job_.m_nBaselineShift;
  platform::Device& dc = Target();
  std::uint8_t ch = b;
  // A result of 0 draws the byte as it is. A result of 1 selects a font for the mapped byte first,
  // and 2 calls Font() before the draw. Both then call Font() again, and any other value leaves a
  // blank cell.
  switch (job_.MapNationalChar(&ch)) {
    case 0:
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
  // The gap between characters is added after every cell, blanks included.
  x_ += static_cast<float>(job_.m_nCharGap);
}

void PageRenderer::Rule(std::uint8_t ch, int count, bool atEnd) {
  const float start = x_;
  x_ += static_cast<float>(count) * job_.m_fCharWidth;
  DrawRule(ch, start, x_, static_cast<int>(y_) - job_.m_nBaselineShift);
  // At the end of a run Font() is not called.
  if (!atEnd) Font();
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
    // For a cell of 100 this gives ascent 80, bottom 22 and top 29.14.
    ascent = cell * 0.8;
    bottom = cell * 0.22;
    top = bottom + std::max(1.0, cell / 14.0);
  }
  // Fixed-pitch glyphs sit in the middle of their cells, 10 units right.
  const bool centred = !job_.m_bVariablePitch && !job_.m_bProportional;
  const int x1 = static_cast<int>(from) + (centred ? 10 : 0);
  const int x2 = static_cast<int>(to) + (centred ? 10 : 0);
  // Ink rows are measured from the baseline, which lies ascent below the cell top because y falls
  // down the page.
  const double baseline = yi - ascent;
  auto bar = [&](double low, double high) {
    dc.fillRectangle(x1, static_cast<int>(std::lround(baseline + high)), x2,
                     static_cast<int>(std::lround(baseline + low)), colour_);
  };
  if (ch == '-') {
    bar(bottom, top);
  } else {
    // Each bar of "=" is a third of the inked height, at least 1. Rows 22 to 29.14 give bars from
    // 22 to 24.38 and from 26.76 to 29.14.
    const double thickness = std::max(1.0, (top - bottom) / 3.0);
    bar(bottom, bottom + thickness);
    bar(top - thickness, top);
  }
}

void PageRenderer::EndDoubleWidthOfLine() {
  // Double width of 2 lasts one line, so the line feed ends it and selects the font again.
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
    // All 16 stops are scanned in order. The first one more than half a unit below the current
    // line is taken. With none, y goes to the bottom and the page ends.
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
  // A line within 10 units of the bottom ends the page.
  if (y_ <= geo_.bottom + 10) PageEnd();
}

void PageRenderer::PageEnd() {
  // A return of 1 means a chop ended the document, so the next page starts a new one.
  if (FinishPage()) documentPending_ = true;
  if (job_.m_nDoubleWidth == 2) job_.m_nDoubleWidth = 0;
  pagePending_ = true;
  x_ = geo_.leftEdge;
  y_ = -geo_.topOffset;
}

void PageRenderer::HorizontalTab() {
  // The first stop more than 0.01 right of x is taken. With none, x stays where it is.
  for (float stop : job_.m_fHTabs) {
    if (geo_.leftEdge + stop > x_ + 0.01f) {
      x_ = geo_.leftEdge + stop;
      return;
    }
  }
}

void PageRenderer::ShowBins() {
  std::string text = options_.printerName + " " +
                     job_.MessageText(11, "has this available paper bins:\n");
  for (const auto& bin : options_.bins)
    text += "\n" + std::to_string(bin.number) + "\t" + bin.name;
  job_.ShowText(text);  // shown in silent mode too
}

void PageRenderer::PaperSource(int n) {
  // 255 asks for the bin list. Any other value selects that bin for later pages.
  if (n != 255) {
    job_.m_nBin = static_cast<short>(n);
    return;
  }
  // A page read again after its restart shows the list only once.
  std::int64_t at = job_.m_fileIn.Position();
  // binListShownAt_ only grows, so a reread or an extra copy of the same page does not show the
  // list again.
  if (at > binListShownAt_) ShowBins();
  binListShownAt_ = std::max(binListShownAt_, at);
}

// Every print mode selects the font again, except the gap between
// characters, and ESC X only with a size.
void PageRenderer::Modes(unsigned changed, bool) {
  if (changed == escp::kGap || (changed == escp::kPointSize && job_.m_nPitch == 0)) return;
  Font();
}

void PageRenderer::Colour(int index) {
  static const platform::Rgb kColours[] = {{0, 0, 0},     {0, 0, 255}, {0, 255, 255}, {255, 0, 255},
                                           {255, 255, 0}, {255, 0, 0}, {0, 255, 0}};
  colour_ = kColours[index];
  Target().setTextColour(colour_);
}

void PageRenderer::Reset() {
  // A fixed number of lines per page keeps its computed spacing. Reset also undoes any perforation
  // skip.
  if (job_.m_nLinesPerPage == 0) job_.m_fLineSpacing = kSixthInch;
  colour_ = {};
  Target().setTextColour(colour_);
  geo_.bottom = -geo_.textHeight;
  Font();
}

void PageRenderer::MoveTo(int sixtieths) {
  // Sixtieths of an inch, so 120 gives 2000. Measured from the paper edge, the printer's offset is
  // taken off; otherwise the position is counted from the left edge.
  x_ = job_.m_bAbsFromEdge ? static_cast<float>(sixtieths * 1000 / 60 - geo_.physicalX)
                           : static_cast<float>(sixtieths * 1000 / 60) + geo_.leftEdge;
}

void PageRenderer::MoveBy(int units) {
  int unit = job_.m_nMoveUnit > 0 ? job_.m_nMoveUnit : 120;
  // With a unit of 120 and scale 1, 60 units move 500 to the right.
  x_ += job_.m_fScale * 1000.0f * static_cast<float>(units) / static_cast<float>(unit);
}

void PageRenderer::VerticalPosition(int m) {
  // 360ths of an inch downward, so 720 gives 2000.
  int down = m * 1000 / 360;
  y_ = job_.m_bAbsFromEdge ? static_cast<float>(geo_.physicalY - down)
                           : -geo_.topOffset - static_cast<float>(down);
}

void PageRenderer::PerforationSkip(int lines) {
  // The bottom rises by the given number of lines. A negative count restores the full text height.
  geo_.bottom = lines < 0 ? -geo_.textHeight
                          : -(geo_.textHeight - job_.m_fLineSpacing * static_cast<float>(lines));
}

void PageRenderer::Picture(const std::string& file, int resolution) {
  DrawBackgroundImage(job_, 0, resolution, Target(), file, static_cast<int>(x_),
                      static_cast<int>(y_));
}

void PageRenderer::Barcode(const std::string& data) {
  if (options_.barcode)
    options_.barcode(Target(), data, job_.m_bNinePin, static_cast<int>(x_), static_cast<int>(y_));
}

void PageRenderer::Proportional(bool on) {
  if (on) {
    job_.m_bProportional = 1;
    MoveUnit(true);
  } else if (job_.m_bProportional) {
    job_.m_bProportional = 0;
    // Leaving proportional mode returns to centred cells for fixed pitch.
    Target().setTextAlign(platform::TextAlign::Centre);
  }
}

void PageRenderer::MoveUnit(bool fine) {
  if (fine) {
    // Fine units use 1/180 inch and replace the default face with Arial. Coarse units also end
    // proportional mode and restore the default face.
    job_.m_nMoveUnit = 180;
    if (job_.m_szFont == kDefaultFace) job_.m_szFont = "Arial";
  } else {
    job_.m_nMoveUnit = 120;
    job_.m_bProportional = 0;
    job_.m_szFont = kDefaultFace;
  }
  FaceChanged();
}

void PageRenderer::DrawBitImage(const escp::BitImage& image) {
  // 480 columns at 120 dpi with scale 1 give a width of 4000. The height is negative because the
  // image extends down the page.
  int width = static_cast<int>(job_.m_fScale * static_cast<float>(image.columns) * 1000.0f /
                               static_cast<float>(image.hdpi));
  int height = -(image.dots.height * 1000 / image.vdpi);
  Target().stretchBitmap(static_cast<int>(x_), static_cast<int>(y_) - 3, width, height, image.dots,
                         platform::RasterOp::And);
  x_ += static_cast<float>(width);
}

// ---- Page end ------------------------------------------------------------------------

int PageRenderer::FinishPage() {
  // The look-ahead runs before the page ends. When no copy remains, the copy count is loaded for
  // the next page, whose start is recorded here.
  PrescanDeviceCommands(job_);
  if (EndOfPage(0) == 0) job_.m_nCopiesLeft = job_.m_nCopies;
  job_.m_nPageStart = job_.m_fileIn.Position();
  // With a chop count n, the document is ended after every n-th page and FinishPage returns 1.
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
    // The final call drops the recorder without writing a file.
    if (files) recorder_.reset();
    return 0;
  }
  job_.m_bNoPages = 0;
  ++pageCounter_;
  if (files) {
    auto* rec = static_cast<platform::RecordingDevice*>(recorder_.get());
    // A recorder is made fresh for each page, so its first recorded page is this page.
    platform::RecordedPage page = rec && !rec->pages().empty() ? rec->pages().front()
                                                               : platform::RecordedPage{};
    platform::DeviceCaps caps = printer_.caps();
    PageMetafile metafile(std::move(page), caps.horzSizeMm * 100, caps.vertSizeMm * 100);
    // For example, input "job", separator "_" and page 3 give "job_3.emf".
    std::string name = options_.inputName + options_.separator + std::to_string(pageCounter_) +
                       (job_.m_bBitmapFiles ? ".bmp" : ".emf");
    bool ok = job_.m_bBitmapFiles
                  ? (job_.m_pFonts && metafile.WriteBitmap(name, *job_.m_pFonts))
                  : metafile.WritePlaceable(name) != 0;
    // A failed write stores an empty name, so entry n - 1 still belongs to page n.
    pageFiles_.push_back(ok ? name : std::string());
    NewRecorder();
  } else if (pageBegun_) {
    printer_.endPage();
    pageBegun_ = false;
  }
  if (job_.m_nCopiesLeft > 1) {
    --job_.m_nCopiesLeft;
    // Another copy reads the same page again from its start, and the 1 tells the caller to
    // continue.
    job_.m_fileIn.Seek(job_.m_nPageStart);
    return 1;
  }
  return 0;
}

}  // namespace tiskalo
