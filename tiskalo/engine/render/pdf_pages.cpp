// pdf_pages.cpp - image PDF pages and the spool device.
#include "tiskalo/engine/render/pdf_pages.h"

#include <zlib.h>

#include <cstdio>

namespace tiskalo {

namespace {

// Compresses with zlib at level 6 into a buffer of compressBound bytes, then shrinks it to the
// length zlib reports; on any zlib error the result is an empty string.
std::string Deflate(const std::vector<std::uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(),
                static_cast<uLong>(data.size()), 6) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// Each call passes four doubles, and a pattern with fewer conversions ignores the rest; snprintf
// cuts the text at 159 characters, which is well beyond the numbers written here.
std::string Format(const char* pattern, double a, double b = 0, double c = 0, double d = 0) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
  return buffer;
}

}  // namespace

// The RGB rows are deflated as they stand; the size and caps are copied so that ImagePdf can place
// the page without the raster device.
ImagePage CompressPage(const platform::RasterPage& page, const platform::DeviceCaps& caps) {
  return {page.width, page.height, Deflate(page.rgb), caps};
}

// Objects are numbered 1 for the catalog, 2 for the page tree, then three per page: page 3 + 3i,
// its content 4 + 3i and its image 5 + 3i. With two pages, offsets has 9 slots, and slot 0 stays
// the free xref entry.
std::string ImagePdf(const std::vector<ImagePage>& pages) {
  // The second comment line, of bytes above 127, marks the file as binary for readers that sniff
  // it.
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets(3 + 3 * pages.size(), 0);
  // The offset is taken before "N 0 obj" is written, because the xref table must point at the
  // start of each object.
  auto begin = [&](std::size_t id) {
    offsets[id] = pdf.size();
    pdf += std::to_string(id) + " 0 obj\n";
  };
  begin(1);
  pdf += "<</Type/Catalog/Pages 2 0 R>>\nendobj\n";
  begin(2);
  pdf += "<</Type/Pages/Count " + std::to_string(pages.size()) + "/Kids[";
  for (std::size_t i = 0; i < pages.size(); ++i) pdf += std::to_string(3 + 3 * i) + " 0 R ";
  pdf += "]>>\nendobj\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const ImagePage& page = pages[i];
    const platform::DeviceCaps& caps = pages[i].caps;
    // A zero resolution falls back to 72, so that one pixel becomes one point rather than causing
    // a division by zero.
    const double dpiX = caps.logPixelsX > 0 ? caps.logPixelsX : 72;
    const double dpiY = caps.logPixelsY > 0 ? caps.logPixelsY : 72;
    // The paper is the physical size in device pixels turned into points, or the printable
    // resolution when no physical size is given. For example, 5100 pixels at 600 dpi give 612
    // points.
    const double paperW = (caps.physicalWidth > 0 ? caps.physicalWidth : caps.horzRes) * 72.0 / dpiX;
    const double paperH = (caps.physicalHeight > 0 ? caps.physicalHeight : caps.vertRes) * 72.0 / dpiY;
    const double offX = caps.physicalOffsetX * 72.0 / dpiX;
    const double offY = caps.physicalOffsetY * 72.0 / dpiY;
    const std::size_t pageId = 3 + 3 * i, contentId = pageId + 1, imageId = pageId + 2;
    // The image covers only the printable area, so its size in points comes from the raster's
    // pixels, not from the paper.
    const double w = page.width * 72.0 / dpiX, h = page.height * 72.0 / dpiY;
    begin(pageId);
    pdf += "<</Type/Page/Parent 2 0 R/MediaBox[0 0 " + Format("%.2f %.2f", paperW, paperH) +
           "]/Resources<</XObject<</P " + std::to_string(imageId) + " 0 R>>>>/Contents " +
           std::to_string(contentId) + " 0 R>>\nendobj\n";
    // The cm matrix scales the unit image square to w by h and moves it to the unprintable offset.
    // PDF measures y up from the bottom, so the lower edge is paperH - offY - h; for example, 792
    // - 36 - 720 = 36.
    std::string content =
        "q " + Format("%.2f 0 0 %.2f %.2f %.2f", w, h, offX, paperH - offY - h) + " cm /P Do Q\n";
    begin(contentId);
    // Length counts only the content bytes; the newline before "endstream" is not counted, because
    // content already ends with one.
    pdf += "<</Length " + std::to_string(content.size()) + ">>stream\n" + content +
           "endstream\nendobj\n";
    // The image stream is the deflated RGB data with the FlateDecode filter, 8 bits per component,
    // in the row order the raster device stored.
    const std::string& data = page.deflated;
    begin(imageId);
    pdf += "<</Type/XObject/Subtype/Image/Width " + std::to_string(page.width) + "/Height " +
           std::to_string(page.height) +
           "/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/FlateDecode/Length " +
           std::to_string(data.size()) + ">>stream\n";
    pdf += data;
    pdf += "\nendstream\nendobj\n";
  }
  // startxref must hold the byte offset of the "xref" keyword, so the size is taken before the
  // table is appended.
  const std::size_t xref = pdf.size();
  // Entry 0 is the head of the free list with generation 65535. Every entry is exactly 20 bytes: a
  // ten-digit offset, a five-digit generation and an "n" or "f" flag.
  pdf += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
  for (std::size_t id = 1; id < offsets.size(); ++id) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[id]);
    pdf += line;
  }
  // Size counts all entries, including the free entry 0.
  pdf += "trailer\n<</Size " + std::to_string(offsets.size()) + "/Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

SpoolDevice::SpoolDevice(PrinterService& service, std::string printer,
                         platform::PrinterProfile profile, platform::FontProvider& fonts)
    : service_(service), printer_(std::move(printer)), profile_(profile), fonts_(fonts),
      raster_(std::make_unique<platform::RasterDevice>(profile, fonts)) {}

// Pages does not change the device: the pages of the current raster are compressed on the fly and
// appended after the finished ones.
std::vector<ImagePage> SpoolDevice::Pages() const {
  std::vector<ImagePage> pages = done_;
  for (const auto& page : raster_->pages()) pages.push_back(CompressPage(page, raster_->caps()));
  return pages;
}

// Every page of the raster is moved into done_, and then a fresh RasterDevice is built from
// profile_, which may have turned since the last one. The font, alignment, character extra and
// colour are set again, the last three from the members the setters keep, so drawing state carries
// across pages.
void SpoolDevice::FlushPage() {
  for (const auto& page : raster_->pages()) done_.push_back(CompressPage(page, raster_->caps()));
  platform::LogFont font = raster_->currentFont();
  raster_ = std::make_unique<platform::RasterDevice>(profile_, fonts_);
  raster_->selectFont(font);
  raster_->setTextAlign(align_);
  raster_->setCharacterExtra(extra_);
  raster_->setTextColour(colour_);
}

// The first clear and the flush start a fresh raster that keeps the drawing state. The second
// clear drops any pages the old raster still held, so each document starts with no pages.
bool SpoolDevice::startDocument(std::string_view jobName) {
  title_ = std::string(jobName);
  done_.clear();
  FlushPage();
  done_.clear();
  return true;
}

// Pages drawn so far are deflated before the next page starts, so only one page at a time is held
// as pixels.
void SpoolDevice::startPage() {
  FlushPage();
  raster_->startPage();
}

// A turn needs a set orientation that differs from the previous mode's and disagrees with the
// profile. For example, with a portrait profile, orientation 2 turns the paper; the same mode sent
// again does not. The mode is stored in either case.
void SpoolDevice::resetDeviceMode(const platform::DeviceMode& mode) {
  const bool turned = mode.orientation != 0 && mode.orientation != mode_.orientation &&
                      (mode.orientation == 2) != profile_.landscape;
  mode_ = mode;
  if (!turned) return;
  // Following pages on turned paper.
  profile_.landscape = mode.orientation == 2;
  // The flush builds the next raster from the turned profile; whatever is already drawn stays on
  // the old paper in done_.
  FlushPage();
}

// Each document becomes one PDF job with the last device mode. A document with no pages makes no
// job and changes neither counter.
void SpoolDevice::endDocument() {
  FlushPage();
  std::vector<ImagePage> pages = std::move(done_);
  done_.clear();
  if (pages.empty()) return;
  if (service_.SubmitPdf(printer_, title_, ImagePdf(pages), mode_)) ++submitted_;
  else ++failed_;
}

}  // namespace tiskalo
