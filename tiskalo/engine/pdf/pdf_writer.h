// pdf_writer.h - WritePdf: one print file to one PDF 1.4 document.
//
// The PDF twin of the printer-language interpreter: the input is read byte
// by byte through the same control-code and escape dispatch, and each page
// becomes the text of a content stream that CPDFDoc writes. Inside the
// writer every measure is in points (1/72 inch), origin at the bottom-left
// corner, y up; m_fScale holds a percentage (100 = an 8-inch text area).
//
// Text is placed on a fixed grid: after every repositioning the next
// character checks where the viewer's own advance (the fonts' widths are
// 600/1000 em) has put it and moves there with a short Td step when it is
// not within 0.01 pt; 10 cpi is 7.2 pt per character at 100 %. A page holds
// one text object, broken only by rules, pictures and barcodes, and each
// text state operator is written only when its value changes.
#pragma once

#include <string>

#include "tiskalo/engine/page_size.h"
#include "tiskalo/engine/pdf/pdf_sink.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/device.h"

namespace tiskalo {

using PdfWriteOptions = DocumentWriteOptions;

// Writes the PDF of m_fileIn (from its position) into m_fileOut. `caps`
// describes the printer page the PDF imitates. 1 on success, 0 when the
// output could not be written or the page could not be measured.
int WritePdf(CPrinting& job, const platform::DeviceCaps& caps, const PdfWriteOptions& options = {});
// The same into any sink (memory for tests, a discard sink for measuring).
int WritePdf(CPrinting& job, const platform::DeviceCaps& caps, pdf::PdfSink& sink,
             const PdfWriteOptions& options = {});

// The font size in points of the current pitch (the RTF writer's too).
int PdfFontSize(const CPrinting& job);

}  // namespace tiskalo
