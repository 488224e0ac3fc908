// pdf_writer.cpp - the page writer: dispatch, geometry, text, lines, pages.
#include "tiskalo/engine/pdf/pdf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tiskalo/engine/barcode/barcode.h"
#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/pdf/pdf_barcode.h"
#include "tiskalo/engine/pdf/pdf_doc.h"
#include "tiskalo/engine/pdf/pdf_format.h"
#include "tiskalo/engine/pdf/picture_path.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/escp/decoder.h"
#include "tiskalo/platform/charset.h"
#include "tiskalo/platform/recording_device.h"

namespace tiskalo {

using pdf::PdfAppend;
using pdf::PdfFormat;

// ---- builders ------------------------------------------------------------------

int PdfFontSize(const CPrinting& job) {
  int s;
  if (job.m_nCharWidth120) {
    s = job.m_nCharWidth120;
  } else if (job.m_nPitch == 10) {
    s = job.m_bCondensed ? 7 : 12;
  } else if (job.m_nPitch == 12) {
    s = job.m_bCondensed ? 6 : 10;
  } else if (job.m_nPitch == 15) {
    s = 8;
  } else if (job.m_nPitch < 0) {
    s = -job.m_nPitch * 120 / 200;
  } else {
    s = 12;
  }
  // A size of 0 or a giant one would divide by zero below.
  return std::clamp(s, 1, 200);
}

// ---- the writer ----------------------------------------------------------------

namespace {

// Operators for the page text begin with ")Tj" and end with "(" (the
// writer's open string).
std::string ColourOps(platform::Rgb c) {
  return PdfFormat(")Tj\n%d %d %d rg\n(", {int{c.r}, int{c.g}, int{c.b}});
}

// A score line from start to end at height y.
std::string Segment(platform::Rgb c, float start, float end, int y) {
  return PdfFormat(")Tj ET %d %d %d RG []0 d 0.2 w %.1f %d m %.1f %d l S\nBT(",
                   {int{c.r}, int{c.g}, int{c.b}, start, y, end, y});
}

// A value as the content stream holds it with that many decimals.
double Rounded(double v, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
  return std::round(v * kScale[decimals]) / kScale[decimals];
}

// A number in the fewest characters: no trailing zeros, no trailing point.
// Written through integers: the page writer formats several numbers for
// every line of a report.
void AppendNumber(std::string& out, double v, int decimals) {
  static constexpr long long kPower[] = {1, 10, 100, 1000, 10000};
  const double scaled = std::round(v * static_cast<double>(kPower[decimals]));
  char buf[400];
  if (!(std::abs(scaled) < 1e15)) {
    if (!std::isfinite(v)) v = 0;
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
    return;
  }
  long long n = static_cast<long long>(scaled);
  if (n < 0) {
    out += '-';
    n = -n;
  }
  out.append(buf, std::to_chars(buf, buf + 24, n / kPower[decimals]).ptr);
  long long fraction = n % kPower[decimals];
  if (fraction == 0) return;
  int digits = decimals;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  out += '.';
  for (long long p = kPower[digits - 1]; p > fraction; p /= 10) out += '0';
  out.append(buf, std::to_chars(buf, buf + 24, fraction).ptr);
}

void AppendInt(std::string& out, int v) {
  char buf[16];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The PDF's output of the printer language (escp::Decode). Its own, as the
// PDF page writer describes it: underline and strike-through are vector
// segments (a bit image ends the underline), box drawing is stretched
// glyphs, a form feed on an empty page is ignored, and the printer's paper
// source, proportional spacing and move unit (ESC EM, p, x) do nothing.
class PdfPageWriter : private escp::Output {
 public:
  PdfPageWriter(CPrinting& job, const platform::DeviceCaps& caps, pdf::PdfSink& sink,
                const PdfWriteOptions& options)
      : job_(job),
        caps_(caps),
        sink_(sink),
        options_(options),
        doc_([&job](const std::string& text) {
          if (!job.m_bSilent) job.ShowText(text);
        }) {}

  int Run();

 private:
  // The text state a character is drawn in. The text matrix is always
  // [1 0 skew 1 x y]: a vertical stretch goes into the font size and the
  // horizontal one into Tz, so switching between plain text and stretched
  // box drawing changes only operators that hold no position, and moves are
  // short Td steps in points. Values are kept as written (rounded).
  struct TextState {
    int font = -1;       // font number; -1: not known
    char style = ' ';    // ' ' plain, 'b' bold, 'a' / 'A' the WinAnsi twins, 'e' / 'E' the 1250 ones
    double size = 0;     // Tf
    double scale = 100;  // Tz, percent
    double spacing = 0;  // Tc
    double rise = 0;     // Ts
    double skew = 0;     // the text matrix's c (italics)
    double advance = 0;  // points per character, as the viewer adds them up
    double across = 1, up = 1;  // the glyphs' stretch, written through size and Tz
    bool Same(const TextState& o) const {
      return font == o.font && style == o.style && size == o.size && scale == o.scale &&
             spacing == o.spacing && rise == o.rise && skew == o.skew && across == o.across &&
             up == o.up;
    }
  };

  std::string& Page() { return job_.m_strPdfPage; }
  // Operators from the builders: they begin with ")Tj" and end with "(" or
  // inside a string (a barcode's text). Operators that end the text object
  // end with "BT(", which leaves the text matrix at the origin.
  void Ops(std::string_view ops);
  // The page text with the open string closed, ready for operators.
  std::string& Between();
  // A blank before the next operator where one is needed.
  static void Separate(std::string& page, char blank = ' ');
  // A text state operator of one number: " value op".
  static void Operator(std::string& page, double value, int decimals, std::string_view op);
  // One byte in `state` at the writer's position: the operators that differ
  // first, then a move when one was asked for and the viewer is not there.
  void Show(std::uint8_t byte, const TextState& state);
  void SetState(const TextState& state);
  void Place();
  TextState MakeState(int font, char style, int size, double h, double skew, double v,
                      double gap, double cell) const;
  double Rise() const { return job_.m_nScript == 1 ? -4 : job_.m_nScript == 2 ? 4 : 0; }
  // The text state for the current print modes (and m_fCharWidth); the next
  // character checks its position.
  void Reposition();

  bool Geometry();
  void StartPage();
  void EndPage(bool last);
  void CloseSegments();
  void UnderlineOff();
  void LineStart();
  void AfterVerticalMove();
  // The page turned as the orientation asks, and the position at its top.
  void TopOfPage();

  // escp::Output
  int UnitsPerInch() const override { return 72; }
  void Character(std::uint8_t b) override;
  void Rule(std::uint8_t ch, int count, bool atEnd) override;
  void Underline(bool on) override;
  void StrikeOut(bool on) override;
  void Modes(unsigned changed, bool valid) override;
  void ScoreLines(int, bool) override {}  // the segments are drawn by Underline and StrikeOut
  void FaceChanged() override;
  void LineSpacing(int num, int den) override {
    job_.m_fLineSpacing = static_cast<float>(num) * 72 / static_cast<float>(den);
  }
  void Colour(int index) override;
  void Reset() override;
  void MoveAcross(float x) {
    x_ = x;
    Reposition();
  }
  void MoveDown(float by) {
    CloseSegments();
    y_ -= by;
    AfterVerticalMove();
  }
  void Backspace() override { MoveAcross(x_ - job_.m_fCharWidth); }
  void HorizontalTab() override;
  void CarriageReturn(bool) override {
    LineStart();
    Reposition();
  }
  void LineFeed() override;
  void VerticalTab() override;
  bool FormFeedTakesCrLf() override { return !pageEmpty_; }
  void FormFeed() override;
  void MoveTo(int n) override {
    MoveAcross(job_.m_fScale * 72 * static_cast<float>(n) / 6000 +
               (job_.m_bAbsFromEdge ? 0 : leftEdge_));
  }
  void MoveBy(int n) override {
    MoveAcross(x_ + job_.m_fScale * 72 * static_cast<float>(n) /
                        static_cast<float>(std::max(1, job_.m_nMoveUnit) * 100));
  }
  void SkipColumns(int n) override { MoveAcross(x_ + static_cast<float>(n) * job_.m_fCharWidth); }
  void SkipLines(int n) override {
    if (job_.m_nDoubleWidth == 2) job_.m_nDoubleWidth = 0;
    MoveDown(static_cast<float>(n) * job_.m_fLineSpacing);
  }
  void FineFeed(int num, int den) override {
    MoveDown(static_cast<float>(num) * 72 / static_cast<float>(den));
  }
  void ReverseFeed(int n) override { y_ += static_cast<float>(n) * 72 / 216; }
  void VerticalPosition(int m) override;
  void LeftMargin(int columns) override { leftEdge_ = static_cast<float>(columns) * job_.m_fCharWidth; }
  void PerforationSkip(int n) override {
    bottom_ = baseBottom_ + (n < 0 ? 0 : static_cast<float>(n) * job_.m_fLineSpacing);
  }
  void HorizontalTabs(const std::vector<int>& stops) override {
    escp::SetHorizontalTabs(job_, stops);
  }
  void VerticalTabs(const std::vector<int>& lines) override { escp::SetVerticalTabs(job_, lines); }
  void TabIncrement(int m, int n) override { escp::SetTabIncrement(job_, m, n); }
  void Picture(const std::string& file, int resolution) override;
  void BitImageStart() override { UnderlineOff(); }
  void DrawBitImage(const escp::BitImage& image) override;
  void Barcode(const std::string& data) override;
  void Copies(int c) override { escp::SetCopiesFromByte(job_, c); }
  int BoxDrawingFont();

  CPrinting& job_;
  const platform::DeviceCaps caps_;
  pdf::PdfSink& sink_;
  const PdfWriteOptions& options_;
  pdf::CPDFDoc doc_;

  int pageW_ = 612, pageH_ = 792;
  float topOffset_ = 0, textTop_ = 0, baseBottom_ = 0, bottom_ = 0, leftEdge_ = 0;
  float x_ = 0, y_ = 0, ulStart_ = 0, stStart_ = 0;
  platform::Rgb colour_{0, 0, 0};
  bool pageEmpty_ = true;
  std::string inputFolder_;
  // Set 99 chosen before the file: its letters are the plain bytes shown
  // through the font's own encoding, and those bytes as ASCII need the twin.
  bool preset99_ = false;
  std::string boxFace_;        // face the box-drawing font was looked up for
  bool boxFaceInstalled_ = false;

  TextState text_;              // plain characters in the current modes
  // Box drawing: its text state, kept for the modes it was made for.
  struct BoxModes {
    int font = -1, size = 0;
    bool bold = false, wide = false, italic = false;
    int script = 0;
    float lineSpacing = 0, cell = 0;
    double pageScale = 0;
    bool operator==(const BoxModes&) const = default;
  };
  BoxModes boxModes_;
  TextState box_;
  TextState shown_;             // what the content stream has set
  double pageScale_ = 1;        // Tz / 100 of plain text at single width, as written
  double leading_ = 0;          // TL as written: the step of T*
  bool inString_ = false;       // a "(" is open
  bool placeNeeded_ = true;     // the next character checks its position
  bool moveForced_ = false;     // and moves even when it is in place
  bool matrixKnown_ = false;    // the line matrix below is what the viewer has
  double matrixSkew_ = 0;
  double lineX_ = 0, lineY_ = 0;  // start of the line matrix (Td steps from it)
  double curX_ = 0, curY_ = 0;    // the viewer's current point
};

std::string& PdfPageWriter::Between() {
  std::string& page = Page();
  if (inString_) {
    page += ")Tj";
    inString_ = false;
  }
  return page;
}

void PdfPageWriter::Separate(std::string& page, char blank) {
  if (!page.empty() && page.back() != '\n' && page.back() != ' ' && page.back() != '(') page += blank;
}

void PdfPageWriter::Operator(std::string& page, double value, int decimals, std::string_view op) {
  Separate(page);
  AppendNumber(page, value, decimals);
  page += op;
}

void PdfPageWriter::Ops(std::string_view ops) {
  if (ops.size() < 3) return;
  ops.remove_prefix(3);  // ")Tj"
  std::string& page = Between();
  // Open and empty unless the operators end inside a string.
  std::size_t backslashes = 0;
  for (auto at = ops.size() - 1; at > 0 && ops[at - 1] == '\\'; --at) ++backslashes;
  const bool opensEmpty = !ops.empty() && ops.back() == '(' && backslashes % 2 == 0;
  if (opensEmpty) ops.remove_suffix(1);
  page += ops;
  inString_ = !opensEmpty;
  if (ops.find(" Tf") != std::string_view::npos) shown_.font = -1;  // set by the operators
  if (ops.find("ET") != std::string_view::npos) {
    // A new text object: an upright matrix at the origin after a plain
    // "BT", else unknown; slanted text sets its matrix again.
    placeNeeded_ = true;
    matrixKnown_ = opensEmpty && ops.size() >= 2 && ops.substr(ops.size() - 2) == "BT" &&
                   shown_.skew == 0;
    matrixSkew_ = lineX_ = lineY_ = curX_ = curY_ = 0;
  }
}

void PdfPageWriter::Show(std::uint8_t byte, const TextState& state) {
  if (!state.Same(shown_)) SetState(state);
  if (placeNeeded_) Place();
  std::string& page = Page();
  if (!inString_) {
    page += '(';
    inString_ = true;
  }
  pdf::PdfAppendStringByte(page, byte);
  curX_ += shown_.advance;
}

void PdfPageWriter::SetState(const TextState& next) {
  std::string& page = Between();
  if (next.font != shown_.font || next.style != shown_.style || next.size != shown_.size) {
    Separate(page, '\n');
    page += "/F";
    AppendInt(page, next.font);
    if (next.style != ' ') page += next.style;
    page += ' ';
    AppendNumber(page, next.size, 4);
    page += " Tf";
  }
  if (next.scale != shown_.scale) Operator(page, next.scale, 4, " Tz");
  if (next.spacing != shown_.spacing) Operator(page, next.spacing, 4, " Tc");
  if (next.rise != shown_.rise) Operator(page, next.rise, 3, " Ts");
  if (next.skew != matrixSkew_) {
    matrixKnown_ = false;
    placeNeeded_ = true;
  }
  // Where the stretch changes the text is moved even when it is in place:
  // text extractors take text that runs on across a change of glyph shape
  // for one word and count the spaces of a column layout wrong.
  if (next.across != shown_.across || next.up != shown_.up) moveForced_ = placeNeeded_ = true;
  shown_ = next;
}

void PdfPageWriter::Place() {
  placeNeeded_ = false;
  const double x = Rounded(x_, 3), y = Rounded(y_, 3);
  if (matrixKnown_ && !moveForced_ && std::abs(y - curY_) < 0.0005 && std::abs(x - curX_) < 0.01)
    return;
  moveForced_ = false;
  std::string& page = Between();
  Separate(page, '\n');
  if (!matrixKnown_) {
    page += "1 0 ";
    AppendNumber(page, shown_.skew, 4);
    page += " 1 ";
    AppendNumber(page, x, 3);
    page += ' ';
    AppendNumber(page, y, 3);
    page += " Tm";
    matrixKnown_ = true;
    matrixSkew_ = shown_.skew;
    lineX_ = curX_ = x;
    lineY_ = curY_ = y;
    return;
  }
  // Td moves from the start of the line matrix; a skewed matrix turns part
  // of the vertical step into a horizontal one.
  const double ty = Rounded(y - lineY_, 3);
  const double tx = Rounded(x - lineX_ - matrixSkew_ * ty, 3);
  if (tx == 0 && std::abs(ty + leading_) < 0.0005) {
    page += "T*";
  } else {
    AppendNumber(page, tx, 3);
    page += ' ';
    AppendNumber(page, ty, 3);
    page += " Td";
  }
  lineX_ += tx + matrixSkew_ * ty;
  lineY_ += ty;
  curX_ = lineX_;
  curY_ = lineY_;
}

// Size s stretched h times across and v times up, spacing `gap` per
// character at single height; `cell` > 0: the spacing makes every
// character advance exactly that many points instead.
PdfPageWriter::TextState PdfPageWriter::MakeState(int font, char style, int s, double h,
                                                  double skew, double v, double gap,
                                                  double cell) const {
  TextState t;
  t.font = font;
  t.style = style;
  t.size = Rounded(s * v, 4);
  t.scale = Rounded(100 * pageScale_ * h / v, 4);
  t.spacing = cell > 0 && t.scale > 0 ? Rounded(cell * 100 / t.scale - 0.6 * t.size, 4)
                                      : Rounded(gap * v, 4);
  t.rise = Rounded(Rise() * v, 3);
  t.skew = Rounded(skew / v, 4);
  t.advance = (0.6 * t.size + t.spacing) * t.scale / 100;
  t.across = h;
  t.up = v;
  return t;
}

void PdfPageWriter::Reposition() {
  const int s = PdfFontSize(job_);
  double h = job_.m_nDoubleWidth == 1 || job_.m_nDoubleWidth == 2 ? 2 : 1;
  if (job_.m_nPitch < 0 && job_.m_nEscXPitch) h = 120.0 / s / job_.m_nEscXPitch;
  job_.m_fCharWidth = static_cast<float>(h * job_.m_fTextWidth / std::max(1, 960 / s));
  const double v = job_.m_bDoubleHeight ? 1.8 : job_.m_bModernFont && (s == 6 || s == 7) ? 1.4 : 1;
  // Raised and lowered print at half height and full width, as the printer
  // draws it; the rise follows the line's own height.
  const double script = job_.m_nScript ? 0.5 : 1;
  text_ = MakeState(job_.m_nFontNumber, job_.m_bBold ? 'b' : ' ', s, h,
                    job_.m_bItalic ? 0.3 * script : 0, v * script, job_.m_nCharGap, 0);
  text_.rise = Rounded(Rise() * v, 3);
  placeNeeded_ = true;
}

// The job's face when it is installed, else Courier New; the look-up is
// kept per face, as a report draws thousands of box characters.
int PdfPageWriter::BoxDrawingFont() {
  if (boxFace_ != job_.m_szFont || boxFace_.empty()) {
    boxFace_ = job_.m_szFont;
    boxFaceInstalled_ =
        CFontEnum(job_.m_pFonts, 0, job_.m_szFont).FindFace(platform::kDefaultCharset) != 0;
  }
  return boxFaceInstalled_ ? job_.m_nFontNumber : doc_.AddFont(kDefaultFace, 1);
}

bool PdfPageWriter::Geometry() {
  const int lx = caps_.logPixelsX, ly = caps_.logPixelsY;
  if (lx <= 0 || ly <= 0) return false;
  int topOffset = caps_.physicalOffsetY * 72 / ly;
  int printable;
  if (job_.m_page.m_nPaper != 0) {
    StandardPaperDriver standard;
    PaperDriver& driver = options_.paperDriver ? *options_.paperDriver : standard;
    auto [w, h] = job_.m_page.GetPaperDimensions(driver, job_.m_szPrinter, job_.m_page.m_nPaper);
    if (!CanBePage(w, h)) return false;
    // Rounded, not cut: A4 is 595 x 842 points.
    pageW_ = (w * 72 + 127) / 254;
    pageH_ = (h * 72 + 127) / 254;
    if (job_.m_bLandscape) std::swap(pageW_, pageH_);
    printable = pageH_ - 2 * topOffset - 7;
  } else {
    pageW_ = (caps_.physicalWidth * 72 + lx / 2) / lx;
    pageH_ = (caps_.physicalHeight * 72 + ly / 2) / ly;
    printable = caps_.vertRes * 72 / ly;
  }
  if (pageW_ <= 0 || pageH_ <= 0) return false;
  const int topMargin = job_.m_nTopMargin * 72 / 1000;
  if (topOffset < topMargin) {
    printable -= topMargin - topOffset;
    topOffset = topMargin;
  }
  topOffset_ = static_cast<float>(topOffset);
  baseBottom_ = bottom_ = static_cast<float>(pageH_ - printable - topOffset);
  job_.m_fLineSpacing = job_.m_nLinesPerPage > 0
                            ? (static_cast<float>(printable) - 0.01f) / job_.m_nLinesPerPage
                            : 12.0f;
  float textWidth = static_cast<float>(caps_.horzRes * 72 / lx - 2);
  int leftOffset = caps_.physicalOffsetX * 72 / lx + 1;
  const int leftMargin = job_.m_nLeftMargin * 72 / 1000;
  if (leftMargin > leftOffset) {
    textWidth -= static_cast<float>(leftMargin - leftOffset);
    leftOffset = leftMargin;
  }
  leftEdge_ = static_cast<float>(leftOffset);
  if (job_.m_nFitPercent) {
    job_.m_fScale = static_cast<float>(job_.m_nFitPercent);
    textWidth = static_cast<float>(job_.m_nFitPercent) * 576 / 100;
  } else {
    if (textWidth > 576) textWidth = 576;
    if (textWidth < 432) textWidth = 576 - (432 - textWidth) * 8 / 6;
    job_.m_fScale = textWidth * 100 / 576;
  }
  job_.m_fTextWidth = textWidth;
  TopOfPage();
  escp::SetDefaultTabs(job_);
  escp::ClearVerticalTabs(job_);
  return true;
}

void PdfPageWriter::TopOfPage() {
  if ((pageW_ > pageH_ && job_.m_nOrientation == 1) ||
      (pageH_ > pageW_ && job_.m_nOrientation == 2))
    std::swap(pageW_, pageH_);
  x_ = ulStart_ = stStart_ = leftEdge_;
  textTop_ = static_cast<float>(pageH_) - topOffset_;
  y_ = textTop_ - job_.m_fLineSpacing;
}

void PdfPageWriter::StartPage() {
  // A new content stream: the text state is PDF's initial one and the text
  // matrix sits at the origin.
  std::string& page = Page();
  page = "BT ";
  leading_ = Rounded(job_.m_fLineSpacing, 3);
  AppendNumber(page, leading_, 3);
  page += " TL\n";
  pageScale_ = Rounded(job_.m_fScale, 4) / 100;
  shown_ = TextState{};
  inString_ = false;
  matrixKnown_ = true;
  matrixSkew_ = lineX_ = lineY_ = curX_ = curY_ = 0;
  if (!job_.m_szWatermark.empty()) {
    // A configured picture: its name is trusted as given.
    float wx = static_cast<float>(job_.m_nWatermarkX) * 72 / 1000;
    float wy = static_cast<float>(pageH_) - job_.m_fLineSpacing -
               static_cast<float>(job_.m_nWatermarkY) * 72 / 1000;
    Ops(doc_.PlaceImage(job_.m_szWatermark, wx, wy, job_.m_nWatermarkDpi,
                        job_.m_fLineSpacing));
  }
  Ops(ColourOps(colour_));
  Reposition();
  pageEmpty_ = true;
}

void PdfPageWriter::EndPage(bool last) {
  std::string& page = Between();
  Separate(page, '\n');
  page += "ET";
  // A report without pages still gets one blank page: readers refuse a
  // document of none.
  const bool dropped = last && pageEmpty_ && doc_.PageCount() > 0;
  if (!dropped && doc_.WritePage(Page(), pageW_, pageH_, false, pageEmpty_, job_.m_nCopiesLeft) &&
      !pageEmpty_)
    job_.m_bNoPages = 0;
  Page().clear();
  if (last) return;
  PrescanDeviceCommands(job_);
  TopOfPage();
  job_.m_nCopiesLeft = job_.m_nCopies;
  StartPage();
}

void PdfPageWriter::CloseSegments() {
  Underline(false);
  StrikeOut(false);
  ulStart_ = stStart_ = x_;
}

void PdfPageWriter::UnderlineOff() {
  Underline(false);
  job_.m_bUnderline = 0;
}

void PdfPageWriter::Underline(bool on) {
  if (on && !job_.m_bUnderline) ulStart_ = x_;
  if (!on && job_.m_bUnderline && x_ != ulStart_)
    Ops(Segment(colour_, ulStart_, x_, static_cast<int>(y_) - 1));
}

void PdfPageWriter::StrikeOut(bool on) {
  if (on && !job_.m_bStrikeOut) stStart_ = x_;
  if (!on && job_.m_bStrikeOut && x_ != stStart_)
    Ops(Segment(colour_, stStart_, x_, static_cast<int>(y_) + 3));
}

void PdfPageWriter::LineStart() {
  CloseSegments();
  x_ = ulStart_ = stStart_ = leftEdge_;
  if (job_.m_nDoubleWidth == 2) job_.m_nDoubleWidth = 0;
}

void PdfPageWriter::AfterVerticalMove() {
  if (y_ > bottom_)
    Reposition();
  else
    EndPage(false);
}

int PdfPageWriter::Run() {
  const std::uint8_t savedSet = job_.m_nNationalSet;
  inputFolder_ = std::filesystem::path(job_.m_fileIn.Path()).parent_path().string();
  Page().clear();
  job_.m_nFontNumber = doc_.AddFont(job_.m_szFont, job_.m_bVariablePitch);
  doc_.Begin(sink_);
  preset99_ = job_.m_nNationalSet == 99;
  if (preset99_) doc_.PresetNationalSet99();
  if (job_.m_nCopies < 1) job_.m_nCopies = 1;
  job_.m_nCopiesLeft = job_.m_nCopies;
  if (!Geometry()) return 0;
  StartPage();
  escp::Decode(job_, *this);
  EndPage(true);
  doc_.End();
  Page().clear();
  job_.m_nNationalSet = savedSet;
  return doc_.WriteFailed() ? 0 : 1;
}

// ---- movement -----------------------------------------------------------------

void PdfPageWriter::HorizontalTab() {
  for (float stop : job_.m_fHTabs) {
    if (leftEdge_ + stop > x_) return MoveAcross(leftEdge_ + stop);
  }
}

void PdfPageWriter::LineFeed() {
  LineStart();
  y_ -= job_.m_fLineSpacing;
  AfterVerticalMove();
}

void PdfPageWriter::VerticalTab() {
  LineStart();
  if (!job_.m_nVTabCount) {
    y_ -= job_.m_fLineSpacing;
  } else {
    float target = 0;
    for (float stop : job_.m_fVTabs) {
      float pos = textTop_ - job_.m_fLineSpacing + stop;
      if (pos < y_) {
        target = pos;
        break;
      }
    }
    y_ = target;
  }
  AfterVerticalMove();
}

void PdfPageWriter::FormFeed() {
  if (pageEmpty_) return;
  CloseSegments();
  EndPage(false);
}

void PdfPageWriter::VerticalPosition(int m) {
  y_ = (job_.m_bAbsFromEdge ? static_cast<float>(pageH_) : textTop_) - job_.m_fLineSpacing -
       static_cast<float>(m) * 72 / 360;
  Reposition();
}

// ---- print modes ---------------------------------------------------------------

// The underline is segments drawn when it ends: no new text state.
void PdfPageWriter::Modes(unsigned changed, bool) {
  if (changed != escp::kUnderline) Reposition();
}

void PdfPageWriter::FaceChanged() {
  // The font routines want a context; a fresh one each time, as a recording
  // one keeps what it is told and a file may change faces on every line.
  platform::RecordingDevice measure;
  job_.CheckFont(measure, 1);
  job_.m_nFontNumber = doc_.AddFont(job_.m_szFont, job_.m_bVariablePitch);
  Reposition();
}

void PdfPageWriter::Colour(int index) {
  static constexpr platform::Rgb kColours[] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1},
                                               {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
  colour_ = kColours[index];
  Ops(ColourOps(colour_));
}

void PdfPageWriter::Reset() {
  if (!job_.m_nLinesPerPage) job_.m_fLineSpacing = 12;
  bottom_ = baseBottom_;
  colour_ = {0, 0, 0};
  Ops(ColourOps(colour_));
  Reposition();
}

// ---- characters ----------------------------------------------------------------

void PdfPageWriter::Rule(std::uint8_t ch, int count, bool) {
  pageEmpty_ = false;
  const float start = x_, end = x_ + static_cast<float>(count) * job_.m_fCharWidth;
  const int yi = static_cast<int>(y_);
  const int r = colour_.r, g = colour_.g, b = colour_.b;
  if (ch == '-')
    Ops(PdfFormat(")Tj ET %d %d %d RG []0 d 0.5 w %.1f %d m %.1f %d l S\nBT(",
                  {r, g, b, start, yi + 3, end, yi + 3}));
  else
    Ops(PdfFormat(")Tj ET %d %d %d RG []0 d 0.5 w %.1f %d m %.1f %d l %.1f %d m %.1f %d l S\n"
                  "BT(",
                  {r, g, b, start, yi + 2, end, yi + 2, start, yi + 5, end, yi + 5}));
  x_ = end;
  Reposition();
  job_.m_nCharsetUsed = job_.m_nCharset;
}

bool IsNationalPosition(std::uint8_t b) {
  return b == '@' || (b >= '[' && b <= '^') || b == '`' || (b >= '{' && b <= '~');
}

void PdfPageWriter::Character(std::uint8_t b) {
  pageEmpty_ = false;
  std::uint8_t ch = b;
  // With the preset the set-99 letters are the bytes themselves.
  const bool throughPreset = preset99_ && job_.m_nNationalSet == 99;
  if (throughPreset) job_.m_nNationalSet = 0;
  const int cls = job_.MapNationalChar(&ch);
  if (throughPreset) job_.m_nNationalSet = 99;
  // The current text state through a twin of the face: 'a' WinAnsi, 'e'
  // Windows-1250; upper case when bold.
  auto twin = [this](char style) {
    TextState t = text_;
    t.style = job_.m_bBold ? static_cast<char>(style - 'a' + 'A') : style;
    return t;
  };
  if (cls == 3) {
    Show(' ', text_);
  } else if (cls == 0 && preset99_ && !throughPreset && IsNationalPosition(ch)) {
    // ASCII where the preset gave the font's encoding Croatian letters.
    Show(ch, twin('a'));
  } else if (ch == '(' || ch == ')' || ch == '\\' || ch < 32) {
    Show(ch, text_);
  } else {
    char32_t u = ch;
    if (ch >= 127 && cls != 2) {
      const int cp = cls == 1 && job_.m_nGraphicsChars > 0
                         ? 437
                         : CharsetToCodePage(job_.m_nCharsetUsed);
      u = platform::codePageToUnicode(cp, ch);
      if (u == 0 || u == U'\uFFFD' || u > 0xFFFF)
        ch = '?';
      else
        doc_.SetUnicode(ch, u);
    }
    const int s = PdfFontSize(job_);
    if (cls == 1 && ch != '?' && u >= 0x2500 && u <= 0x2595 && !job_.m_bDoubleHeight) {
      // Box drawing stretched over the whole line, so rows of it join up,
      // and advancing exactly one cell, so a run is one string.
      const BoxModes modes{BoxDrawingFont(), s,         job_.m_bBold != 0,
                           job_.m_nDoubleWidth != 0, job_.m_bItalic != 0, job_.m_nScript,
                           job_.m_fLineSpacing, job_.m_fCharWidth, pageScale_};
      if (!(modes == boxModes_)) {
        boxModes_ = modes;
        const double v = std::max(0.1, Rounded(job_.m_fLineSpacing / s, 1));
        box_ = MakeState(modes.font, modes.bold ? 'b' : ' ', s, modes.wide ? 2.2 : 1.2,
                         modes.italic ? 0.3 : 0, v, 0, job_.m_fCharWidth);
      }
      Show(ch, box_);
    } else if (cls == 2 && job_.m_nCharsetUsed == platform::kEastEuropeCharset) {
      // A letter of set 99 chosen inside the file: a Windows-1250 code.
      doc_.UseWindows1250Twins();
      Show(ch, twin('e'));
    } else if (cls == 2 && (job_.m_nCharset != 0 || ch == 128)) {
      // Shown through the WinAnsi variant of the face (the euro among others).
      Show(ch, twin('a'));
    } else {
      Show(ch, text_);
    }
  }
  x_ += job_.m_fCharWidth;
  job_.m_nCharsetUsed = job_.m_nCharset;
}

// ---- pictures, bit images and barcodes -----------------------------------------

void PdfPageWriter::Picture(const std::string& file, int resolution) {
  auto path = pdf::ResolvePicturePath(file, inputFolder_, options_.pictureFolder);
  if (!path) return;
  std::string ops = doc_.PlaceImage(*path, x_, y_, resolution, job_.m_fLineSpacing);
  if (ops.empty()) return;
  Ops(ops);
  pageEmpty_ = false;
  Reposition();
}

// Rows of 16-dot multiples, set bits white.
void PdfPageWriter::DrawBitImage(const escp::BitImage& image) {
  const int n = image.columns, rows = image.dots.height;
  const int padded = (n + 15) / 16 * 16;
  std::string bits(image.dots.pixels.begin(), image.dots.pixels.end());
  for (char& b : bits) b = static_cast<char>(~b);
  const int index = doc_.WriteMonoImage(padded, rows, bits);
  const double unit = 72.0 * job_.m_fScale / (image.hdpi * 100.0);
  const double w = padded * unit, h = rows * 72.0 / image.vdpi;
  Ops(PdfFormat(")Tj ET\nq %.2f 0 0 %.2f %.2f %.2f cm /I%d Do Q\nBT(", {w, h, x_, y_ - 2, index}));
  x_ += static_cast<float>(w - (padded - n) * unit);
  ulStart_ = stStart_ = x_;
  pageEmpty_ = false;
  Reposition();
}

void PdfPageWriter::Barcode(const std::string& block) {
  CBarcode code;
  if (!code.Parse(block, job_.m_bNinePin)) return;
  // The text under the bars at the page's own scale, without spacing.
  TextState plain = shown_;
  plain.scale = Rounded(100 * pageScale_, 4);
  plain.spacing = 0;
  plain.rise = Rise();
  SetState(plain);
  Ops(pdf::BarcodePdf(code, doc_, static_cast<int>(x_), static_cast<int>(y_)));
  Reposition();
  pageEmpty_ = false;
}

}  // namespace

int WritePdf(CPrinting& job, const platform::DeviceCaps& caps, pdf::PdfSink& sink,
             const PdfWriteOptions& options) {
  PdfPageWriter writer(job, caps, sink, options);
  return writer.Run();
}

int WritePdf(CPrinting& job, const platform::DeviceCaps& caps, const PdfWriteOptions& options) {
  pdf::PrintFileSink sink(job.m_fileOut);
  return WritePdf(job, caps, sink, options);
}

}  // namespace tiskalo
