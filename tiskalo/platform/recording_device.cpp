// recording_device.cpp - the recording device for engine tests.
#include "tiskalo/platform/recording_device.h"

#include <cmath>
#include <cstdlib>

namespace tiskalo::platform {

// The returned pointers point into ops and stay valid only while that vector is not changed.
std::vector<const RecordedOp*> RecordedPage::of(RecordedOp::Kind kind) const {
  std::vector<const RecordedOp*> out;
  for (const auto& op : ops)
    if (op.kind == kind) out.push_back(&op);
  return out;
}

// Text ops are joined in order, with no separator.
std::string RecordedPage::allText() const {
  std::string out;
  for (const auto& op : ops)
    if (op.kind == RecordedOp::Kind::Text) out += op.text;
  return out;
}

// Ops are played back in recorded order. Bitmap ops reuse x2 and y2 as width and height, and line
// ops use extra as the pen width. No startPage or endPage is sent, so the caller brackets the
// page.
void playPage(const RecordedPage& page, Device& target) {
  for (const auto& op : page.ops) {
    switch (op.kind) {
      case RecordedOp::Kind::Font: target.selectFont(op.font); break;
      case RecordedOp::Kind::Align: target.setTextAlign(op.align); break;
      case RecordedOp::Kind::Extra: target.setCharacterExtra(op.extra); break;
      case RecordedOp::Kind::Colour: target.setTextColour(op.colour); break;
      case RecordedOp::Kind::Text: target.textOut(op.x, op.y, op.text); break;
      case RecordedOp::Kind::Bitmap:
        target.stretchBitmap(op.x, op.y, op.x2, op.y2, op.bitmap, op.rop);
        break;
      case RecordedOp::Kind::Rectangle: target.fillRectangle(op.x, op.y, op.x2, op.y2, op.colour); break;
      case RecordedOp::Kind::Line: target.drawLine(op.x, op.y, op.x2, op.y2, op.extra, op.colour); break;
      case RecordedOp::Kind::Mode: target.resetDeviceMode(op.mode); break;
    }
  }
}

// fonts may be null; textExtent then estimates sizes from the LogFont alone.
RecordingDevice::RecordingDevice(PrinterProfile profile, FontProvider* fonts)
    : caps_(capsOf(profile)), fonts_(fonts) {}

void RecordingDevice::resetDeviceMode(const DeviceMode& mode) {
  mode_ = mode;
  record({.kind = RecordedOp::Kind::Mode, .mode = mode});
}

// With failStart_ set, the start fails without being counted or its name recorded.
bool RecordingDevice::startDocument(std::string_view jobName) {
  if (failStart_) return false;
  ++documents_;
  names_.emplace_back(jobName);
  return true;
}

void RecordingDevice::endDocument() { ++documentsEnded_; }

// Each call opens a new page, and ops go to it until endPage.
void RecordingDevice::startPage() {
  pages_.emplace_back();
  inPage_ = true;
}

void RecordingDevice::endPage() { inPage_ = false; }

// Ops made before the first page or between pages go to outside_, not to any page.
void RecordingDevice::record(RecordedOp op) {
  if (inPage_)
    pages_.back().ops.push_back(std::move(op));
  else
    outside_.push_back(std::move(op));
}

// The old instance is released even when there is no provider, so textExtent falls back to the
// estimate.
void RecordingDevice::selectFont(const LogFont& font) {
  font_ = font;
  instance_.reset();
  if (fonts_) instance_ = fonts_->createFont(font);
  record({.kind = RecordedOp::Kind::Font, .font = font});
}

void RecordingDevice::setTextAlign(TextAlign align) {
  align_ = align;
  record({.kind = RecordedOp::Kind::Align, .align = align});
}

void RecordingDevice::setCharacterExtra(int extra) {
  extra_ = extra;
  record({.kind = RecordedOp::Kind::Extra, .extra = extra});
}

void RecordingDevice::setTextColour(Rgb colour) {
  colour_ = colour;
  record({.kind = RecordedOp::Kind::Colour, .colour = colour});
}

// Each text op keeps a copy of the font, alignment, spacing and colour in force, so tests can
// check them per call.
void RecordingDevice::textOut(int x, int y, std::string_view bytes) {
  record({.kind = RecordedOp::Kind::Text, .x = x, .y = y, .text = std::string(bytes),
          .font = font_, .align = align_, .extra = extra_, .colour = colour_});
}

// With an instance, width is the sum of advances and height is ascent plus descent. Without one,
// each byte takes the LogFont width, or half the height when the width is zero. Height -20, width
// 0 and "abc" give 30 by 20; extra 2 makes it 36.
TextSize RecordingDevice::textExtent(std::string_view bytes) {
  double width = 0;
  int height = std::abs(font_.height);
  if (instance_) {
    for (unsigned char b : bytes) width += instance_->abc(instance_->mapByte(b)).advance();
    height = static_cast<int>(std::lround(instance_->ascent() + instance_->descent()));
  } else {
    double perByte = font_.width > 0 ? font_.width : std::abs(font_.height) / 2.0;
    width = perByte * static_cast<double>(bytes.size());
  }
  width += static_cast<double>(extra_) * static_cast<double>(bytes.size());
  return {static_cast<int>(std::lround(width)), height};
}

// Width and height are stored in x2 and y2.
void RecordingDevice::stretchBitmap(int x, int y, int width, int height, const Bitmap& bitmap,
                                    RasterOp rop) {
  record({.kind = RecordedOp::Kind::Bitmap, .x = x, .y = y, .x2 = width, .y2 = height,
          .rop = rop, .bitmap = bitmap});
}

void RecordingDevice::fillRectangle(int x1, int y1, int x2, int y2, Rgb colour) {
  record({.kind = RecordedOp::Kind::Rectangle, .x = x1, .y = y1, .x2 = x2, .y2 = y2,
          .colour = colour});
}

// The pen width is stored in extra.
void RecordingDevice::drawLine(int x1, int y1, int x2, int y2, int penWidth, Rgb colour) {
  record({.kind = RecordedOp::Kind::Line, .x = x1, .y = y1, .x2 = x2, .y2 = y2,
          .extra = penWidth, .colour = colour});
}

}  // namespace tiskalo::platform
