// page_files.h - per-page files: placeable metafiles (".emf") and 24-bit BMP.
//
// A page recorded on the recording device becomes a placeable Windows
// metafile with the records our drawing needs (fonts, text, alignment,
// character extra, colours, bitmaps, rectangles and lines), coordinates in
// 1/1000 inch with y up (MM_HIENGLISH). ReadPlaceable is our own reader: it
// turns such a file back into recorded operations for replay on any device.
// WriteBitmap renders the page at 80 dots per inch into a BMP file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tiskalo/platform/device.h"
#include "tiskalo/platform/font_provider.h"
#include "tiskalo/platform/recording_device.h"

namespace tiskalo {

class PageMetafile {
 public:
  // A page and its size in 0.01 mm (the printer's HORZSIZE, VERTSIZE x 100).
  PageMetafile(platform::RecordedPage page, int width, int height);

  // The file bytes: 22-byte placeable header and the metafile records.
  std::vector<std::uint8_t> PlaceableBytes() const;
  // 1 when the file was written, 0 on any failure.
  int WritePlaceable(const std::string& path) const;
  // Pixel size of the bitmap page at 80 dots per inch.
  int PixelWidth() const;
  int PixelHeight() const;
  // The page rendered with `fonts` into a 24-bit BMP; false on failure.
  bool WriteBitmap(const std::string& path, platform::FontProvider& fonts) const;

  const platform::RecordedPage& Page() const { return page_; }

 private:
  platform::RecordedPage page_;
  int width_, height_;
};

// Reads a placeable metafile of ours; nullopt when it is not one or is cut
// off. Mode changes are not recorded in metafiles.
std::optional<platform::RecordedPage> ReadPlaceable(const std::vector<std::uint8_t>& bytes);
std::optional<platform::RecordedPage> ReadPlaceableFile(const std::string& path);

// Draws a page read back from a metafile on another device.
void PlayMetafilePage(const platform::RecordedPage& page, platform::Device& target);

}  // namespace tiskalo
