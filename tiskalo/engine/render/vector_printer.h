// vector_printer.h - the printer device of a CUPS queue: pages as vector PDF.
//
// The interpreter draws on this device as on any printer; each spool
// document becomes one PDF job made with cairo's PDF surface: text as text in
// the FreeType faces the engine selected (embedded and subset by cairo),
// rules and boxes as paths, bit images and pictures as images. Pages are
// written to the job as each one ends, so memory stays bounded whatever the
// page count. The job itself is opened when the first page is done, so that
// the device settings of that page (orientation, paper, source, duplex) go
// with it as job attributes. A change of orientation turns the paper of the
// following pages.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tiskalo/engine/render/printer_device.h"
#include "tiskalo/engine/render/printer_service.h"
#include "tiskalo/platform/font_provider.h"
#include "tiskalo/platform/printer_profile.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace tiskalo {

class VectorPrinterDevice : public PrinterDevice {
 public:
  VectorPrinterDevice(PrinterService& service, std::string printer,
                      platform::PrinterProfile profile, platform::FontProvider& fonts);
  ~VectorPrinterDevice() override;
  VectorPrinterDevice(const VectorPrinterDevice&) = delete;
  VectorPrinterDevice& operator=(const VectorPrinterDevice&) = delete;

  // Documents handed to the spooler and those it refused.
  int JobsSubmitted() const { return submitted_; }
  int JobsFailed() const override { return failed_; }

  platform::DeviceCaps caps() const override { return platform::capsOf(profile_); }
  void resetDeviceMode(const platform::DeviceMode& mode) override;
  bool startDocument(std::string_view jobName) override;
  void endDocument() override;
  void startPage() override;
  void endPage() override;
  void selectFont(const platform::LogFont& font) override;
  const platform::LogFont& currentFont() const override { return font_; }
  void setTextAlign(platform::TextAlign align) override { align_ = align; }
  void setCharacterExtra(int extra) override { extra_ = extra; }
  void setTextColour(platform::Rgb colour) override { colour_ = colour; }
  void textOut(int x, int y, std::string_view bytes) override;
  platform::TextSize textExtent(std::string_view bytes) override;
  void stretchBitmap(int x, int y, int width, int height, const platform::Bitmap& bitmap,
                     platform::RasterOp op) override;
  void fillRectangle(int x1, int y1, int x2, int y2, platform::Rgb colour) override;
  void drawLine(int x1, int y1, int x2, int y2, int penWidth, platform::Rgb colour) override;

  // Bytes cairo wrote for the job (the job's own bookkeeping; public for
  // cairo's write callback).
  bool Deliver(const unsigned char* data, unsigned length);

 private:
  bool Drawing();  // a page is open; draws before any page open one
  void SetColour(platform::Rgb colour);
  // Text is gathered into runs of one face, size and colour and shown as
  // one string: each cairo operation costs an analysis of the page.
  void FlushText();
  cairo_font_face_t* FaceOf(const platform::FontOutline& outline);
  void CloseSurface();

  PrinterService& service_;
  std::string printer_;
  platform::PrinterProfile profile_;
  platform::FontProvider& fonts_;

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::unique_ptr<RawJob> job_;
  std::string title_;
  std::string held_;        // bytes made before the job is opened
  bool jobOpened_ = false;  // the first page is done and the job started
  bool writeFailed_ = false;
  bool pageOpen_ = false;

  platform::LogFont font_;
  platform::FontInstance* instance_ = nullptr;
  // Fonts realised so far (a report switches among a few).
  std::vector<std::pair<platform::LogFont, std::unique_ptr<platform::FontInstance>>> instances_;
  struct TextRun;
  std::unique_ptr<TextRun> run_;
  std::map<std::string, cairo_font_face_t*> faces_;  // by file, index and synthesis
  platform::TextAlign align_ = platform::TextAlign::Left;
  int extra_ = 0;
  platform::Rgb colour_;
  int submitted_ = 0, failed_ = 0;
};

}  // namespace tiskalo
