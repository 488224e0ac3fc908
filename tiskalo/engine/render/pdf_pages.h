// pdf_pages.h - rendered pages as a PDF of page images, and the spool device.
//
// The smallest PDF output the printer path needs: every page a deflated RGB
// image on paper of the printer's size, placed at the unprintable offsets.
// SpoolDevice is the printer device of a CUPS queue: it paints pages with the
// raster device and, at the end of each document, hands them to the
// PrinterService as one PDF job with the device mode as attributes. A change
// of orientation between pages turns the following pages' paper. Only the
// page being drawn is held as pixels; finished pages are kept deflated. A full
// PDF writer can replace ImagePdf without touching the interpreter.
#pragma once

#include <string>
#include <vector>

#include "tiskalo/engine/render/printer_service.h"
#include "tiskalo/platform/raster_device.h"

namespace tiskalo {

// A page picture of the printable area, deflated, and the caps of its printer.
struct ImagePage {
  int width = 0, height = 0;
  std::string deflated;  // RGB rows
  platform::DeviceCaps caps;
};

ImagePage CompressPage(const platform::RasterPage& page, const platform::DeviceCaps& caps);

// The pages as PDF bytes, each on paper of its printer's size.
std::string ImagePdf(const std::vector<ImagePage>& pages);

class SpoolDevice : public platform::Device {
 public:
  SpoolDevice(PrinterService& service, std::string printer, platform::PrinterProfile profile,
              platform::FontProvider& fonts);

  // Pages of the document so far, in order.
  std::vector<ImagePage> Pages() const;

  // Documents handed to the spooler and those it refused.
  int JobsSubmitted() const { return submitted_; }
  int JobsFailed() const { return failed_; }

  platform::DeviceCaps caps() const override { return raster_->caps(); }
  void resetDeviceMode(const platform::DeviceMode& mode) override;
  bool startDocument(std::string_view jobName) override;
  void endDocument() override;
  void startPage() override;
  void endPage() override {}
  void selectFont(const platform::LogFont& font) override { raster_->selectFont(font); }
  const platform::LogFont& currentFont() const override { return raster_->currentFont(); }
  void setTextAlign(platform::TextAlign a) override {
    align_ = a;
    raster_->setTextAlign(a);
  }
  void setCharacterExtra(int extra) override {
    extra_ = extra;
    raster_->setCharacterExtra(extra);
  }
  void setTextColour(platform::Rgb c) override {
    colour_ = c;
    raster_->setTextColour(c);
  }
  void textOut(int x, int y, std::string_view bytes) override { raster_->textOut(x, y, bytes); }
  platform::TextSize textExtent(std::string_view bytes) override { return raster_->textExtent(bytes); }
  void stretchBitmap(int x, int y, int w, int h, const platform::Bitmap& b,
                     platform::RasterOp op) override {
    raster_->stretchBitmap(x, y, w, h, b, op);
  }
  void fillRectangle(int x1, int y1, int x2, int y2, platform::Rgb c) override {
    raster_->fillRectangle(x1, y1, x2, y2, c);
  }
  void drawLine(int x1, int y1, int x2, int y2, int pen, platform::Rgb c) override {
    raster_->drawLine(x1, y1, x2, y2, pen, c);
  }

 private:
  PrinterService& service_;
  std::string printer_;
  platform::PrinterProfile profile_;
  platform::FontProvider& fonts_;
  std::unique_ptr<platform::RasterDevice> raster_;
  std::vector<ImagePage> done_;  // finished pages of this document
  platform::TextAlign align_ = platform::TextAlign::Left;
  int extra_ = 0;
  platform::Rgb colour_;

  void FlushPage();  // deflates the drawn page into done_ and starts a new raster
  std::string title_;
  int submitted_ = 0, failed_ = 0;
};

}  // namespace tiskalo
