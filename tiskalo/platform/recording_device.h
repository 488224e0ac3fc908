// recording_device.h - a device that keeps every page's operations.
//
// Tests of the engine read back what was drawn: fonts selected, texts with
// their positions, bitmaps, rectangles and lines, page by page. Text extents
// come from a font provider when one is given, otherwise from the selected
// font's width (or half its height) per byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tiskalo/platform/device.h"
#include "tiskalo/platform/font_provider.h"
#include "tiskalo/platform/printer_profile.h"

namespace tiskalo::platform {

struct RecordedOp {
  enum class Kind { Font, Align, Extra, Colour, Text, Bitmap, Rectangle, Line, Mode };
  Kind kind;
  int x = 0, y = 0, x2 = 0, y2 = 0;  // position; bitmap: width, height; rectangle/line: far corner
  std::string text;                   // Text: the bytes
  LogFont font;                       // Font: the font; Text: the font in use
  TextAlign align = TextAlign::Left;  // Align, and in use for Text
  int extra = 0;                      // Extra; in use for Text; Line: pen width
  Rgb colour;                         // Colour, Rectangle, Line; in use for Text
  RasterOp rop = RasterOp::Copy;      // Bitmap
  Bitmap bitmap;                      // Bitmap: a copy
  DeviceMode mode;                    // Mode
};

struct RecordedPage {
  std::vector<RecordedOp> ops;
  std::vector<const RecordedOp*> of(RecordedOp::Kind kind) const;
  std::string allText() const;  // texts joined in drawing order
};

// Draws a recorded page again on another device (a page kept like a metafile).
void playPage(const RecordedPage& page, Device& target);

class RecordingDevice : public Device {
 public:
  explicit RecordingDevice(PrinterProfile profile = {}, FontProvider* fonts = nullptr);

  // Test hook: make startDocument fail.
  void failStartDocument(bool fail) { failStart_ = fail; }

  const std::vector<RecordedPage>& pages() const { return pages_; }
  const std::vector<RecordedOp>& outsidePages() const { return outside_; }
  int documentsStarted() const { return documents_; }
  int documentsEnded() const { return documentsEnded_; }
  std::vector<std::string> documentNames() const { return names_; }

  DeviceCaps caps() const override { return caps_; }
  void resetDeviceMode(const DeviceMode& mode) override;
  bool startDocument(std::string_view jobName) override;
  void endDocument() override;
  void startPage() override;
  void endPage() override;
  void selectFont(const LogFont& font) override;
  const LogFont& currentFont() const override { return font_; }
  void setTextAlign(TextAlign align) override;
  void setCharacterExtra(int extra) override;
  void setTextColour(Rgb colour) override;
  void textOut(int x, int y, std::string_view bytes) override;
  TextSize textExtent(std::string_view bytes) override;
  void stretchBitmap(int x, int y, int width, int height, const Bitmap& bitmap,
                     RasterOp op) override;
  void fillRectangle(int x1, int y1, int x2, int y2, Rgb colour) override;
  void drawLine(int x1, int y1, int x2, int y2, int penWidth, Rgb colour) override;

 private:
  void record(RecordedOp op);

  DeviceCaps caps_;
  FontProvider* fonts_;
  std::unique_ptr<FontInstance> instance_;
  bool failStart_ = false;
  bool inPage_ = false;
  int documents_ = 0, documentsEnded_ = 0;
  std::vector<std::string> names_;
  std::vector<RecordedPage> pages_;
  std::vector<RecordedOp> outside_;
  LogFont font_;
  TextAlign align_ = TextAlign::Left;
  int extra_ = 0;
  Rgb colour_;
};

}  // namespace tiskalo::platform
