// barcode.h - CBarcode: the barcode command ESC ( B as a drawn symbol.
//
// The command block follows the ESC/P2 barcode command:
//   offset 0  k   symbology 0-9 (digits "0"-"9" too); 10 or more: rejected
//          1  m   module width in dots ("0"-"9" too), above 5 taken as 5
//          2  s   space adjustment (not used)
//          3  vL  bar height, low byte
//          4  vH  bar height, high byte (26 or more counts as 0)
//          5  c   flags: bit 0 add a check character; bit 1 clear: show text;
//                 bit 2 clear: EAN/UPC outside digits lowered; bit 3 clear:
//                 "*" start/stop for Code 39 and Code 93
//          6… data, at most 256 bytes
// Dots are 1/180 inch (module 1/120, height 1/72 inch for nine-pin jobs).
//
// Prepare normalises the data and builds the symbol as rows of modules (one
// row, two for POSTNET: the tall bars, then all bars). Data and text live in
// growable buffers, so no data (Code 93 full-ASCII shifts double it) can
// overflow them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tiskalo/platform/device.h"

namespace tiskalo {

enum class Symbology {
  Ean13 = 0, Ean8, Interleaved25, UpcA, UpcE, Code39, Code128, Postnet, Code93, Codabar
};

class CBarcode {
 public:
  virtual ~CBarcode() = default;

  // 1 when the block is usable, 0 when it is rejected (6 bytes or fewer,
  // symbology 10 or more).
  int Parse(std::string_view block, int ninePin);
  // Normalises the data, adds check characters, fills the text and builds
  // the rows; returns the width in modules (0: nothing to draw).
  int Prepare();

  // Draws on a printer device at (x, y) in 1/1000 inch, downwards, and the
  // text below. False when there is nothing to draw.
  bool Draw(platform::Device& dc, int x, int y);
  // The human-readable text for the printer (flag bit 1 clear).
  void DrawText(platform::Device& dc, int x, int y, int width, int height);

  Symbology Kind() const { return static_cast<Symbology>(symbology_); }
  int ModuleWidth() const { return module_; }
  bool ShowsText() const { return !(flags_ & 2); }
  // Symbol size in 1/1000 inch.
  int WidthThousandths() const;
  int HeightThousandths() const;
  int Modules() const { return modules_; }
  // Bar modules, row by row (true = bar).
  const std::vector<std::vector<bool>>& Rows() const { return rows_; }
  // The rows as a mono bitmap, one pixel a module, set bits bars.
  platform::Bitmap Picture() const;
  const std::string& Text() const { return text_; }
  // Symbol values after Prepare (Code 128 and Code 93), for tests.
  const std::vector<int>& Values() const { return values_; }

  // Encoders, each writing the bars of the prepared data.
  void EncodeEan13();
  void EncodeEan8();
  void EncodeInterleaved25();
  void EncodeUpcE();
  void EncodeCode39();
  void EncodeCode128();
  void EncodePostnet();
  void EncodeCode93();
  void EncodeCodabar();
  // Digits of the data (non-digits count as 0), `count` of them.
  std::vector<int> DigitsOnly(int count) const;
  // "*" at both ends of Code 39 / Code 93 data unless already there.
  void AddStartStop();

 private:
  void Bars(std::string_view pattern, bool inverted = false);  // "1011" modules
  void Widths(std::string_view widths, bool barFirst = true);  // "2122": alternating
  void Wide(std::string_view nw, int gap);      // "NWNN…" or "0100…" bar first, then a gap

  int symbology_ = 0;
  int module_ = 1;
  int height_ = 0;
  int flags_ = 0;
  int ninePin_ = 0;
  std::string data_;
  std::string text_;
  std::vector<int> digits_;
  std::vector<int> values_;
  int modules_ = 0;
  std::vector<std::vector<bool>> rows_;
};

// The printer's barcode drawing for the interpreter's ESC ( B hook.
bool DrawBarcodeOnDevice(platform::Device& dc, std::string_view block, int ninePin, int x, int y);

}  // namespace tiskalo
