// interpreter.h - the page renderer: page set-up and page loop.
//
// Draws what escp::Decode reads from the job's input (CPrinting::m_fileIn)
// on a device, in thousandths of an inch with y up. Output goes either to a
// printer device (spool documents and pages) or into per-page files: each
// page is recorded and written as "<input><sep><n>.emf" or ".bmp".
// Copies are made by reading a page again, never by the driver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tiskalo/engine/escp/decoder.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/device.h"
#include "tiskalo/platform/recording_device.h"

namespace tiskalo {

// Page geometry of a job, computed by PageSetup from the printer's caps.
struct PageGeometry {
  int printableWidth = 0;  // 1/1000 inch
  int pageHeight = 0;
  int physicalX = 0;
  int physicalY = 0;
  float leftEdge = 0;
  float topOffset = 0;
  float textHeight = 0;
  float bottom = 0;  // lowest y a line may take
};

struct PaperBin {
  int number = 0;
  std::string name;
};

// How the job ends, for the job pass.
enum class RenderResult { Done, SpoolFailed };

// A barcode command's data (ESC ( B); true when it was drawn at (x, y).
using BarcodeHook = std::function<bool(platform::Device& dc, std::string_view data, int ninePin,
                                       int x, int y)>;

struct RenderOptions {
  std::string printerName;      // for messages and the bin list of ESC EM 255
  std::vector<PaperBin> bins;   // the printer's paper sources
  std::string inputName;        // full name of the input, for page-file names
  char separator = '_';         // "#" for e-mail, "_" for files
  BarcodeHook barcode;          // none: barcode data is read and skipped
};

// The printer's output of the printer language (escp::Decode). Its own, as
// the printing of the printer language describes it: pages begin when
// something is drawn (a drawing command on a pending page reads the page
// again from its start), ESC p and ESC x switch proportional spacing, ESC EM
// picks the paper source and ESC n makes copies by printing pages again.
class PageRenderer : private escp::Output {
 public:
  // `printer` gives the caps and takes spool documents; with per-page files
  // (m_nJobMailMode or m_bToFile) drawing goes to a page recorder instead.
  PageRenderer(CPrinting& job, platform::Device& printer, RenderOptions options = {});
  ~PageRenderer() override;

  // Geometry, text width and scale, line spacing and face of the job.
  void PageSetup();
  // The device drawn on: the printer, or the recorder of the current page.
  platform::Device& Target();
  // Interprets m_fileIn from its position to the end. With printer output
  // the open spool document is ended at the end.
  RenderResult RunPageLoop();

  int FinishPage();
  int EndOfPage(int finalCall);

  const PageGeometry& Geometry() const { return geo_; }
  int PageCount() const { return pageCounter_; }
  float X() const { return x_; }
  float Y() const { return y_; }
  // Names of the page files written so far (empty entries: write failed).
  const std::vector<std::string>& PageFiles() const { return pageFiles_; }
  bool PerPageFiles() const;

 private:
  // escp::Output
  int UnitsPerInch() const override { return 1000; }
  escp::Go NeedPage(bool text) override;
  void Character(std::uint8_t b) override;
  void Rule(std::uint8_t ch, int count, bool atEnd) override;
  void Modes(unsigned changed, bool valid) override;
  void ScoreLines(int, bool) override { Font(); }
  void FaceChanged() override {
    job_.CheckFont(Target(), 1);
    Font();
  }
  void LineSpacing(int num, int den) override {
    job_.m_fLineSpacing = static_cast<float>(num) * 1000.0f / static_cast<float>(den);
  }
  void Colour(int index) override;
  void Reset() override;
  void Backspace() override { x_ -= job_.m_fCharWidth; }
  void HorizontalTab() override;
  void CarriageReturn(bool) override { x_ = geo_.leftEdge; }
  void LineFeed() override { LineFeed(false); }
  void VerticalTab() override { LineFeed(true); }
  void FormFeed() override { PageEnd(); }
  void MoveTo(int sixtieths) override;
  void MoveBy(int units) override;
  void SkipColumns(int n) override { x_ += static_cast<float>(n) * job_.m_fCharWidth; }
  void SkipLines(int n) override {
    EndDoubleWidthOfLine();
    MoveDown(static_cast<float>(n) * job_.m_fLineSpacing);
  }
  void FineFeed(int num, int den) override {
    MoveDown(static_cast<float>(num) * 1000.0f / static_cast<float>(den));
  }
  void ReverseFeed(int n) override { y_ += static_cast<float>(n) * 1000.0f / 216.0f; }
  void VerticalPosition(int m) override;
  void LeftMargin(int columns) override {
    geo_.leftEdge = static_cast<float>(columns) * job_.m_fCharWidth;
  }
  void PerforationSkip(int lines) override;
  void HorizontalTabs(const std::vector<int>& s) override { escp::SetHorizontalTabs(job_, s); }
  void VerticalTabs(const std::vector<int>& lines) override { escp::SetVerticalTabs(job_, lines); }
  void TabIncrement(int m, int n) override { escp::SetTabIncrement(job_, m, n); }
  void Picture(const std::string& file, int resolution) override;
  void DrawBitImage(const escp::BitImage& image) override;
  void Barcode(const std::string& data) override;
  void PaperSource(int n) override;
  void Copies(int c) override { escp::SetCopiesFromByte(job_, c); }
  void Proportional(bool on) override;
  void MoveUnit(bool fine) override;
  bool EndOfInput() override;

  escp::Go PageStart();  // page start, restart included
  void DrawByte(std::uint8_t b, int xi, int yi, bool advance);
  void DrawRule(std::uint8_t ch, float from, float to, int yi);
  void Font() { job_.SelectFont(Target(), 0, 0); }
  void LineFeed(bool verticalTab);
  void PageEnd();
  void MoveDown(float by) {  // ESC J, ESC f 1: the page ends at the bottom
    y_ -= by;
    if (y_ <= geo_.bottom + 1) PageEnd();
  }
  void EndDoubleWidthOfLine();
  void NewRecorder();
  void ShowBins();

  CPrinting& job_;
  platform::Device& printer_;
  RenderOptions options_;
  std::unique_ptr<platform::Device> recorder_;
  PageGeometry geo_;
  float x_ = 0, y_ = 0;
  bool pagePending_ = true;
  bool restartPending_ = true;
  bool documentPending_ = true;
  bool pageBegun_ = false;  // a printer page is open
  platform::Rgb colour_;
  int pageCounter_ = 0;
  std::int64_t binListShownAt_ = -1;  // input position of the last ESC EM 255 shown
  std::vector<std::string> pageFiles_;
};

using escp::kMaxCopies;
using escp::kMaxEscXSize;

}  // namespace tiskalo
