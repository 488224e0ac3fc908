// pdf_barcode.h - a barcode as a 1-bit image object of the PDF and its text.
#pragma once

#include <string>

#include "tiskalo/engine/barcode/barcode.h"
#include "tiskalo/engine/pdf/pdf_doc.h"

namespace tiskalo::pdf {

// Prepares `code`, writes its picture through `doc` and returns the content
// operators placing it with its top-left corner near (x, y) points, followed
// by the human-readable text; ends inside an open string "(" for the caller's
// next text state. Empty when there is nothing to draw.
std::string BarcodePdf(CBarcode& code, CPDFDoc& doc, int x, int y);

// A PDF string body: "(", ")" and "\" escaped.
std::string EscapePdfString(std::string_view text);

}  // namespace tiskalo::pdf
