// vector_printer.cpp - cairo's PDF surface as the printer device.
#include "tiskalo/engine/render/vector_printer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "zolt/core/platform/text/codepage.h"

namespace tiskalo {

namespace {

// Logical units (1/1000 inch) to points.
constexpr double kPointsPerUnit = 72.0 / 1000.0;
// The thinnest mark: one dot at 600 dpi.
constexpr double kHairline = 1000.0 / 600.0;

// cairo's PDF stream callback; `closure` is the device given in startDocument. A false from
// Deliver becomes CAIRO_STATUS_WRITE_ERROR, which cairo keeps as the surface status that
// CloseSurface checks.
cairo_status_t WriteToJob(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<VectorPrinterDevice*>(closure)->Deliver(data, length)
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

// Reverses the bit order in three swaps: nibbles, then bit pairs, then single bits. For example,
// 0x80 becomes 0x08, then 0x02, then 0x01.
std::uint8_t Reversed(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The bitmap as a cairo image: mono as a 1-bit mask (set = black), colour as RGB.
cairo_surface_t* ImageOf(const platform::Bitmap& bm) {
  const bool mono = bm.format == platform::Bitmap::Format::Mono;
  cairo_surface_t* img =
      cairo_image_surface_create(mono ? CAIRO_FORMAT_A1 : CAIRO_FORMAT_RGB24, bm.width, bm.height);
  // A surface in error is returned as it is; stretchBitmap checks its status and destroys it.
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) return img;
  // cairo must be flushed before its pixel data is written directly, and marked dirty afterwards
  // (see the end of this function).
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  // Each row is copied on its own because the bitmap's stride and cairo's stride can differ.
  for (int y = 0; y < bm.height; ++y) {
    const std::uint8_t* src = bm.pixels.data() + static_cast<std::size_t>(y) * bm.stride;
    unsigned char* dst = data + static_cast<std::size_t>(y) * stride;
    if (mono) {
      // cairo keeps 1-bit pixels in native words: leftmost in the low bit here.
      const int bytes = (bm.width + 7) / 8;
      // Only the bytes that cover the width are copied; a width of 10 gives 2 bytes.
      for (int i = 0; i < bytes; ++i) dst[i] = Reversed(src[i]);
    } else {
      auto* px = reinterpret_cast<std::uint32_t*>(dst);
      for (int x = 0; x < bm.width; ++x) {
        const std::uint8_t* s = src + 3 * x;
        // Source bytes are blue, green, red, so s[2] lands in bits 16-23, cairo's red. For
        // example, bytes 0x0A,0x14,0x1E give 0x1E140A. The top byte stays zero.
        px[x] = static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[1]) << 8 | s[0];
      }
    }
  }
  cairo_surface_mark_dirty(img);
  return img;
}

}  // namespace

// Glyphs waiting to be shown in one call. utf8 and clusters carry the matching characters, with
// one cluster per glyph giving its UTF-8 byte count.
struct VectorPrinterDevice::TextRun {
  cairo_font_face_t* face = nullptr;
  double emWidth = 0, emHeight = 0;
  platform::Rgb colour;
  std::vector<cairo_glyph_t> glyphs;
  std::string utf8;
  std::vector<cairo_text_cluster_t> clusters;
};

VectorPrinterDevice::VectorPrinterDevice(PrinterService& service, std::string printer,
                                         platform::PrinterProfile profile,
                                         platform::FontProvider& fonts)
    : service_(service), printer_(std::move(printer)), profile_(profile), fonts_(fonts),
      run_(std::make_unique<TextRun>()) {}

// An open document is finished at cairo's level, but its job is cancelled, so nothing half-drawn
// is submitted. The cached faces are destroyed only after the context and surface are gone.
VectorPrinterDevice::~VectorPrinterDevice() {
  run_->glyphs.clear();
  if (cr_) {
    CloseSurface();
    if (job_) job_->Cancel();
  }
  for (auto& [key, face] : faces_) cairo_font_face_destroy(face);
}

// Orientation 0 leaves landscape unchanged, 2 sets it, and any other nonzero value clears it.
// caps() reads profile_, so startPage picks this up. mode_ is kept for the job attributes in
// endPage.
void VectorPrinterDevice::resetDeviceMode(const platform::DeviceMode& mode) {
  // A turn takes effect with the next page's paper.
  if (mode.orientation != 0) profile_.landscape = mode.orientation == 2;
  mode_ = mode;
}

// Before the first page ends, cairo's output is buffered in held_; after that it goes straight to
// the job. Once a write fails, every later call returns false.
bool VectorPrinterDevice::Deliver(const unsigned char* data, unsigned length) {
  if (writeFailed_) return false;
  std::string_view bytes(reinterpret_cast<const char*>(data), length);
  if (!jobOpened_) {
    held_.append(bytes);
    return true;
  }
  if (!job_ || !job_->Write(bytes)) writeFailed_ = true;
  return !writeFailed_;
}

// Starting while a document is open ends that document first. Page size in points is device pixels
// times 72 over dpi; for example, 4960 pixels at 600 dpi gives 595.2 pt.
bool VectorPrinterDevice::startDocument(std::string_view jobName) {
  if (cr_) endDocument();
  title_ = std::string(jobName);
  held_.clear();
  jobOpened_ = writeFailed_ = pageOpen_ = false;
  job_.reset();
  const platform::DeviceCaps c = caps();
  surface_ = cairo_pdf_surface_create_for_stream(WriteToJob, this,
                                                 c.physicalWidth * 72.0 / c.logPixelsX,
                                                 c.physicalHeight * 72.0 / c.logPixelsY);
  cairo_pdf_surface_restrict_to_version(surface_, CAIRO_PDF_VERSION_1_4);
  if (!title_.empty()) cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
  cr_ = cairo_create(surface_);
  // On failure cr_ ends up null, so Drawing refuses every later draw until the next startDocument.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    CloseSurface();
    return false;
  }
  // Hinting is turned off so that glyphs are placed exactly at the pen positions textOut computes,
  // and outlines are not fitted to a device grid.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  return true;
}

// The paper size is set for each page from caps(), so an orientation set by resetDeviceMode since
// the last page is applied here.
void VectorPrinterDevice::startPage() {
  if (!cr_ || pageOpen_) return;
  const platform::DeviceCaps c = caps();
  cairo_pdf_surface_set_size(surface_, c.physicalWidth * 72.0 / c.logPixelsX,
                             c.physicalHeight * 72.0 / c.logPixelsY);
  // The matrix is rebuilt from identity on every page. It is offset by the printable origin, then
  // scaled so 1000 units equal 72 pt, one inch.
  cairo_identity_matrix(cr_);
  cairo_translate(cr_, c.physicalOffsetX * 72.0 / c.logPixelsX,
                  c.physicalOffsetY * 72.0 / c.logPixelsY);
  cairo_scale(cr_, kPointsPerUnit, kPointsPerUnit);  // then x right, -y down, in 1/1000 inch
  pageOpen_ = true;
}

void VectorPrinterDevice::endPage() {
  if (!cr_ || !pageOpen_) return;
  // Pending text must be drawn before cairo_show_page, or it would appear on the next page.
  FlushText();
  cairo_show_page(cr_);
  pageOpen_ = false;
  if (jobOpened_) return;
  // The first page is done: its settings are the job's attributes.
  jobOpened_ = true;
  // The job takes mode_ as it stands when the first page ends. Everything cairo buffered so far is
  // written in one call.
  job_ = service_.StartPdfJob(printer_, title_, mode_);
  if (!job_ || !job_->Write(held_)) writeFailed_ = true;
  held_.clear();
  // The buffer is released because later pages go directly to the job.
  held_.shrink_to_fit();
}

// The context is destroyed before the surface is finished. Finishing makes cairo write the rest of
// the PDF through WriteToJob, so a failure there is caught by the status check.
void VectorPrinterDevice::CloseSurface() {
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  if (surface_) {
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) writeFailed_ = true;
    cairo_surface_destroy(surface_);
  }
  surface_ = nullptr;
}

void VectorPrinterDevice::endDocument() {
  if (!cr_) return;
  if (pageOpen_) endPage();
  // With no page ended, no job exists; neither counter changes.
  if (!jobOpened_) {  // a document without pages: nothing to print
    CloseSurface();
    held_.clear();
    return;
  }
  CloseSurface();
  bool ok = job_ && !writeFailed_;
  // A job whose Finish fails is counted as failed, as is one that could not be opened or written.
  if (ok)
    ok = job_->Finish();
  else if (job_)
    job_->Cancel();
  job_.reset();
  ++(ok ? submitted_ : failed_);
}

bool VectorPrinterDevice::Drawing() {
  if (!cr_) return false;
  if (!pageOpen_) startPage();
  return true;
}

void VectorPrinterDevice::SetColour(platform::Rgb c) {
  cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Instances are matched by linear comparison. When a font is new and 16 are cached, the oldest
// added is dropped first, and instance_ is set to the new entry straight after.
void VectorPrinterDevice::selectFont(const platform::LogFont& font) {
  font_ = font;
  for (auto& [known, instance] : instances_) {
    if (known == font) {
      instance_ = instance.get();
      return;
    }
  }
  if (instances_.size() >= 16) instances_.erase(instances_.begin());
  instances_.emplace_back(font, fonts_.createFont(font));
  instance_ = instances_.back().second.get();
}

void VectorPrinterDevice::FlushText() {
  TextRun& r = *run_;
  // Glyphs are only gathered when a face exists, so r.face is non-null whenever this passes.
  if (r.glyphs.empty()) return;
  SetColour(r.colour);
  cairo_set_font_face(cr_, r.face);
  cairo_matrix_t size;
  // The font matrix sets the em size in logical units, with width and height scaled separately.
  cairo_matrix_init_scale(&size, r.emWidth, r.emHeight);
  cairo_set_font_matrix(cr_, &size);
  cairo_show_text_glyphs(cr_, r.utf8.data(), static_cast<int>(r.utf8.size()), r.glyphs.data(),
                         static_cast<int>(r.glyphs.size()), r.clusters.data(),
                         static_cast<int>(r.clusters.size()), cairo_text_cluster_flags_t(0));
  r.glyphs.clear();
  r.utf8.clear();
  r.clusters.clear();
}

cairo_font_face_t* VectorPrinterDevice::FaceOf(const platform::FontOutline& outline) {
  // The key joins the file, face index and synthesis flags, for example "file#0b" for index 0
  // emboldened. Faces live until the destructor.
  const std::string key = outline.file + "#" + std::to_string(outline.index) +
                          (outline.syntheticBold ? "b" : "") + (outline.syntheticItalic ? "i" : "");
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(outline.file.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, outline.index);
  if (outline.syntheticBold) FcPatternAddBool(pattern, FC_EMBOLDEN, FcTrue);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  if (outline.syntheticItalic) cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_OBLIQUE);
  faces_[key] = face;
  return face;
}

platform::TextSize VectorPrinterDevice::textExtent(std::string_view bytes) {
  if (!instance_) selectFont(font_);
  return platform::textExtentOf(*instance_, bytes, extra_);
}

// Logical y grows upward, and cairo's y is its negation. For example, y=-1000 with ascent 200
// gives a baseline at cairo 1200.
void VectorPrinterDevice::textOut(int x, int y, std::string_view bytes) {
  if (!Drawing() || bytes.empty()) return;
  if (!instance_) selectFont(font_);
  double pen = x;
  // Centred text starts half its measured width to the left: x=2000 with a width of 1000 starts
  // the pen at 1500.
  if (align_ == platform::TextAlign::Centre) pen -= textExtent(bytes).cx / 2.0;
  const double start = pen;
  const double baseline = -(y - instance_->ascent());  // y down from here on
  const platform::FontOutline outline = instance_->outline();
  TextRun& r = *run_;
  // With no outline file, nothing is shown, but the pen still advances, so underline and
  // strike-out still span the text.
  cairo_font_face_t* face = outline.file.empty() ? nullptr : FaceOf(outline);
  // A new run starts whenever the face, em size or colour differs from the pending one.
  if (face != r.face || outline.emWidth != r.emWidth || outline.emHeight != r.emHeight ||
      !(colour_ == r.colour)) {
    FlushText();
    r.face = face;
    r.emWidth = outline.emWidth;
    r.emHeight = outline.emHeight;
    r.colour = colour_;
  }
  for (unsigned char b : bytes) {
    const char32_t ch = instance_->mapByte(b);
    const platform::AbcWidths abc = instance_->abc(ch);
    if (face) {
      r.glyphs.push_back({instance_->glyphIndex(ch), pen, baseline});
      const std::size_t before = r.utf8.size();
      zolt::platform::cp::appendUtf8(r.utf8, ch);
      r.clusters.push_back({static_cast<int>(r.utf8.size() - before), 1});
    }
    // Character extra is added after every byte, including the last, so a bar's length includes
    // it.
    pen += abc.advance() + extra_;
  }
  if (!font_.underline && !font_.strikeOut) return;
  // Underline and strike-out run under the whole text, as on the raster pages.
  FlushText();
  SetColour(colour_);
  // Bar thickness is a twentieth of the cell height, at least 1 unit. For example, ascent 160 and
  // descent 40 give 10.
  const double thickness = std::max(1.0, (instance_->ascent() + instance_->descent()) / 20.0);
  auto bar = [&](double aboveBaseline) {
    cairo_rectangle(cr_, start, baseline - aboveBaseline, pen - start, thickness);
    cairo_fill(cr_);
  };
  // A negative height above the baseline puts the underline a third of the descent below it.
  if (font_.underline) bar(-instance_->descent() / 3.0);
  if (font_.strikeOut) bar(instance_->ascent() / 3.0);
}

void VectorPrinterDevice::stretchBitmap(int x, int y, int width, int height,
                                        const platform::Bitmap& bm, platform::RasterOp op) {
  // Negative width or height is accepted and mirrors the image through the sign of the scale. With
  // a positive height, row 0 sits at y and later rows go toward larger logical y.
  if (!Drawing() || bm.width <= 0 || bm.height <= 0 || width == 0 || height == 0) return;
  FlushText();
  cairo_surface_t* img = ImageOf(bm);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return;
  }
  const bool mono = bm.format == platform::Bitmap::Format::Mono;
  cairo_save(cr_);
  cairo_translate(cr_, x, -y);
  cairo_scale(cr_, static_cast<double>(width) / bm.width, -static_cast<double>(height) / bm.height);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(img);
  // Dots stay dots: bit images and bars are never blurred.
  cairo_pattern_set_filter(pattern, mono ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // The clip keeps the white fill of a Copy inside the bitmap's area.
  cairo_rectangle(cr_, 0, 0, bm.width, bm.height);
  cairo_clip(cr_);
  if (mono) {
    // Copy paints white first, so clear bits become white. Other operations draw only the set bits
    // in black and leave the rest showing.
    if (op == platform::RasterOp::Copy) {
      cairo_set_source_rgb(cr_, 1, 1, 1);
      cairo_paint(cr_);
    }
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_mask(cr_, pattern);
  } else {
    // AND on paper: dark parts darken what is there, white leaves it.
    if (op == platform::RasterOp::And) cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source(cr_, pattern);
    cairo_paint(cr_);
  }
  // The image is destroyed after the pattern and the restore that release it from the context.
  cairo_pattern_destroy(pattern);
  cairo_restore(cr_);
  cairo_surface_destroy(img);
}

void VectorPrinterDevice::fillRectangle(int x1, int y1, int x2, int y2, platform::Rgb colour) {
  if (!Drawing()) return;
  FlushText();
  // A zero-size side is drawn at least one hairline wide, 1000/600 ≈ 1.67 units.
  const double w = std::max<double>(std::abs(x2 - x1), kHairline);
  const double h = std::max<double>(std::abs(y2 - y1), kHairline);
  // The top edge in cairo is the negated larger y: y1=-100 and y2=-300 give a top at 100 with a
  // height of 200.
  cairo_rectangle(cr_, std::min(x1, x2), -std::max(y1, y2), w, h);
  SetColour(colour);
  cairo_fill(cr_);
}

void VectorPrinterDevice::drawLine(int x1, int y1, int x2, int y2, int penWidth,
                                   platform::Rgb colour) {
  if (!Drawing()) return;
  FlushText();
  cairo_move_to(cr_, x1, -y1);
  cairo_line_to(cr_, x2, -y2);
  cairo_set_line_width(cr_, std::max<double>(penWidth, kHairline));
  // Square caps extend each end by half the width, so lines that meet close their corners.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
  SetColour(colour);
  cairo_stroke(cr_);
}

PrinterDeviceFactory VectorPrinterDevices() {
  return [](PrinterService& service, const std::string& printer,
            const platform::PrinterProfile& profile,
            platform::FontProvider& fonts) -> std::unique_ptr<PrinterDevice> {
    return std::make_unique<VectorPrinterDevice>(service, printer, profile, fonts);
  };
}

}  // namespace tiskalo
