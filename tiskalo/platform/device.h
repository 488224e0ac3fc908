// device.h - the drawing layer the print engine is written against.
//
// Coordinates are logical units of 1/1000 inch with y growing upwards; the
// origin is the top-left corner of the printable area, so page content lies
// at negative y. Every device does this mapping itself: callers never see
// device pixels. Text is drawn from bytes in the selected font's character
// set, as a Windows printer context would; the font decides how a byte
// becomes a Unicode character (see FontInstance::mapByte).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tiskalo::platform {

// A logical font as the engine describes it (the fields of a Windows LOGFONT).
// height > 0 is the cell height (ascent + descent), < 0 the em height,
// 0 a default of 12 points; width > 0 is the average character width, 0 the
// face's own aspect.
struct LogFont {
  int height = 0;
  int width = 0;
  int escapement = 0;
  int orientation = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  std::uint8_t charset = 0;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 0;
  std::uint8_t pitchAndFamily = 0;
  std::string face;

  bool operator==(const LogFont&) const = default;
};

// Character sets of LogFont::charset that the engine uses by number.
inline constexpr std::uint8_t kAnsiCharset = 0;
inline constexpr std::uint8_t kDefaultCharset = 1;  // "any" in enumeration
inline constexpr std::uint8_t kEastEuropeCharset = 238;
inline constexpr std::uint8_t kOemCharset = 255;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

enum class TextAlign { Left, Centre };  // horizontal; vertically the top of the cell is at y
enum class RasterOp { Copy, And };      // how a bitmap combines with the page

// An uncompressed picture, rows top-down. Mono: 1 bit per pixel, bit 0x80 is
// the leftmost pixel, a set bit is black. Bgr24: blue, green, red per pixel.
struct Bitmap {
  enum class Format { Mono, Bgr24 };
  Format format = Format::Bgr24;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  std::vector<std::uint8_t> pixels;

  static Bitmap mono(int width, int height);   // all white, stride padded to 2 bytes
  static Bitmap bgr24(int width, int height);  // all black, stride padded to 4 bytes
  bool pixelIsBlack(int x, int y) const;       // Mono only
};

// What a printer context reports (GetDeviceCaps).
struct DeviceCaps {
  int horzRes = 0;          // printable width in pixels
  int vertRes = 0;          // printable height in pixels
  int logPixelsX = 0;       // pixels per inch
  int logPixelsY = 0;
  int physicalWidth = 0;    // whole paper in pixels
  int physicalHeight = 0;
  int physicalOffsetX = 0;  // unprintable left edge in pixels
  int physicalOffsetY = 0;  // unprintable top edge in pixels
  int horzSizeMm = 0;       // printable size in millimetres
  int vertSizeMm = 0;
};

// Device settings of a job (the DEVMODE fields the bridge changes); 0 = leave.
struct DeviceMode {
  short orientation = 0;  // 1 portrait, 2 landscape
  short paperSize = 0;    // paper code
  short defaultSource = 0;
  short duplex = 0;       // 1 simplex, 2 vertical, 3 horizontal
  short copies = 1;
  bool operator==(const DeviceMode&) const = default;
};

struct TextSize {
  int cx = 0;
  int cy = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  virtual DeviceCaps caps() const = 0;

  // The device mode in force, and resetting the context with a new one
  // (takes effect from the next page). Devices without settings keep it.
  virtual DeviceMode deviceMode() const { return mode_; }
  virtual void resetDeviceMode(const DeviceMode& mode) { mode_ = mode; }

  // Spool document and pages. startDocument fails (false) when the printer
  // cannot take a job.
  virtual bool startDocument(std::string_view jobName) = 0;
  virtual void endDocument() = 0;
  virtual void startPage() = 0;
  virtual void endPage() = 0;

  // Text state.
  virtual void selectFont(const LogFont& font) = 0;
  virtual const LogFont& currentFont() const = 0;
  virtual void setTextAlign(TextAlign align) = 0;
  virtual void setCharacterExtra(int extra) = 0;  // added after every character
  virtual void setTextColour(Rgb colour) = 0;

  // Draws bytes of the current font's character set; the top of the cell at y.
  virtual void textOut(int x, int y, std::string_view bytes) = 0;
  // Advance width and cell height of bytes, character extra included.
  virtual TextSize textExtent(std::string_view bytes) = 0;

  // The picture's first row goes at y and its last at y + height (height is
  // negative to draw downwards on this y-up page); widths scale likewise.
  virtual void stretchBitmap(int x, int y, int width, int height, const Bitmap& bitmap,
                             RasterOp op) = 0;
  // Filled rectangle between two corners, any order.
  virtual void fillRectangle(int x1, int y1, int x2, int y2, Rgb colour) = 0;
  virtual void drawLine(int x1, int y1, int x2, int y2, int penWidth, Rgb colour) = 0;

 protected:
  DeviceMode mode_;
};

}  // namespace tiskalo::platform
