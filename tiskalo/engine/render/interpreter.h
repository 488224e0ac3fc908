// interpreter.h - the printer-language interpreter: page set-up and page loop.
//
// Reads the job's open input (CPrinting::m_fileIn) byte by byte and draws the
// Epson ESC/P text, control codes, bit images and the bridge's own commands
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

class PageRenderer {
 public:
  // `printer` gives the caps and takes spool documents; with per-page files
  // (m_nJobMailMode or m_bToFile) drawing goes to a page recorder instead.
  PageRenderer(CPrinting& job, platform::Device& printer, RenderOptions options = {});
  ~PageRenderer();

  // Geometry, text width and scale, line spacing and face of the job.
  void PageSetup();
  // The device drawn on: the printer, or the recorder of the current page.
  platform::Device& Target();
  // Interprets m_fileIn from its position to the end. With printer output
  // the open spool document is ended at the end.
  RenderResult RunPageLoop();

  // Tab stops; parameter bytes come from m_fileIn.
  void SetDefaultTabs();
  void ClearVerticalTabs();
  void SetHorizontalTabs();
  void SetVerticalTabs();
  void SetTabIncrement();
  void SkipForeignSequence();

  // Page-level pieces.
  void DrawBitImage(int mode);
  // "/LINES": a run of two or more "-" or "=" drawn as one solid rule.
  int DrawJoinedLine(std::uint8_t ch, int yi);
  int FinishPage();
  int EndOfPage(int finalCall);

  const PageGeometry& Geometry() const { return geo_; }
  int PageCount() const { return pageCounter_; }
  float X() const { return x_; }
  float Y() const { return y_; }
  platform::Rgb TextColour() const { return colour_; }
  // Names of the page files written so far (empty entries: write failed).
  const std::vector<std::string>& PageFiles() const { return pageFiles_; }
  bool PerPageFiles() const;

 private:
  enum class Step { Go, Reread, Stop };

  int Read() { return job_.m_fileIn.ReadByte(); }
  Step Control(int code);
  Step Escape(int code);
  Step EscapeParen();
  Step PageStart();      // page start, restart included
  Step NeedPage();       // drawing command on a pending page
  Step PrintChar(std::uint8_t b);
  void DrawByte(std::uint8_t b, int xi, int yi, bool advance);
  void DrawRule(std::uint8_t ch, float from, float to, int yi);
  void Font() { job_.SelectFont(Target(), 0, 0); }
  void LineFeed(bool verticalTab);
  Step PageEnd();
  void EndDoubleWidthOfLine();
  void NewRecorder();
  void ApplyAlignment();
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

// Longest ESC X point size (half points) taken from a file.
inline constexpr int kMaxEscXSize = 400;
// Copies per page that ESC n may ask for.
inline constexpr int kMaxCopies = 40;

}  // namespace tiskalo
