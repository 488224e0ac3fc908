// pdf_writer.h - WritePdf: one print file to one PDF 1.4 document.
//
// The PDF twin of the printer-language interpreter: the input is read byte
// by byte through the same control-code and escape dispatch, and each page
// becomes the text of a content stream that CPDFDoc writes. Inside the
// writer every measure is in points (1/72 inch), origin at the bottom-left
// corner, y up; m_fScale holds a percentage (100 = an 8-inch text area).
//
// Text is placed on a fixed grid: every repositioning sets the text matrix to
// the writer's own x, and the fonts' widths (600/1000 em) make the viewer
// advance exactly m_fCharWidth per character, so 10 cpi is 7.2 pt at 100 %.
#pragma once

#include <string>

#include "tiskalo/engine/page_size.h"
#include "tiskalo/engine/pdf/pdf_sink.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/device.h"

namespace tiskalo {

struct PdfWriteOptions {
  // A configured folder that in-band pictures may also come from (besides
  // the input's own folder).
  std::string pictureFolder;
  // Paper sizes for m_page; none: the standard paper list.
  PaperDriver* paperDriver = nullptr;
};

// Writes the PDF of m_fileIn (from its position) into m_fileOut. `caps`
// describes the printer page the PDF imitates. 1 on success, 0 when the
// output could not be written or the page could not be measured.
int WritePdf(CPrinting& job, const platform::DeviceCaps& caps, const PdfWriteOptions& options = {});
// The same into any sink (memory for tests, a discard sink for measuring).
int WritePdf(CPrinting& job, const platform::DeviceCaps& caps, pdf::PdfSink& sink,
             const PdfWriteOptions& options = {});

// The page writer's builders, each returning text for m_strPdfPage.
int PdfFontSize(const CPrinting& job);
std::string PdfPageStart(const CPrinting& job);
// Also sets m_fCharWidth for the current modes.
std::string PdfTextState(CPrinting& job, float x, float y);
std::string PdfColour(platform::Rgb colour);
std::string PdfUnderlineSegment(platform::Rgb colour, float start, float end, float y);
std::string PdfStrikeSegment(platform::Rgb colour, float start, float end, float y);

}  // namespace tiskalo
