// rtf_writer.h - WriteRtf: one print file to one RTF document.
//
// The RTF twin of the printer-language interpreter: the input is read byte
// by byte through the same control-code and escape dispatch, but instead of
// placing text it writes a flowing document: one paragraph per printed line
// with exact line spacing, character formatting as control words, a page
// break before the first line after a form feed, text boxes where the file
// overprints, and pictures embedded in the file. Units are twips.
//
// The body is built in memory and the head (font table, page set-up) is
// written in front of it at the end, so any number of faces fits. Text
// outside ASCII is written as \u escapes converted from the job's code page,
// so every reader shows the Croatian letters and box-drawing characters
// whatever character sets it knows.
#pragma once

#include <string>
#include <vector>

#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/device.h"

namespace tiskalo {

// The same choices as for the PDF: picture folder and paper sizes.
using RtfWriteOptions = PdfWriteOptions;

// Writes the RTF of m_fileIn (from its position) into m_fileOut; 1 on
// success, 0 when the page could not be measured or the output not written.
int WriteRtf(CPrinting& job, const platform::DeviceCaps& caps, const RtfWriteOptions& options = {});
// The same into a string (tests, benchmarks).
int WriteRtf(CPrinting& job, const platform::DeviceCaps& caps, std::string& out,
             const RtfWriteOptions& options = {});

// The writer's builders.
// Size and horizontal scale of the current modes ("\fs%d\charscalex%d ").
std::string RtfSizeControl(CPrinting& job);
// Character formatting restated after a text box.
std::string RtfAttributes(CPrinting& job);
// Width unit of graphics characters, backspace boxes and tab stops.
int RtfGlyphSize(const CPrinting& job);
// Number of `face` in `faces` (added when new: 2, 4, 6 ...).
int RtfFontNumber(std::vector<std::string>& faces, const std::string& face);
// The whole font table group for the faces in order of use and font 91.
std::string RtfFontTable(const std::vector<std::string>& faces, int charset, bool nationalSet99,
                         const std::string& lineFace);
// A picture file as a floating shape at (left, top) twips; posrelh 1 counts
// from the page, 3 from the column. Empty when the picture is unusable.
std::string RtfPicture(const std::string& path, int left, int top, int dpi, int posrelh);
// Plain text of the writer's rules: "\", "{", "}" escaped, bytes above 127
// as \u escapes of code page `codePage`.
std::string RtfText(std::string_view bytes, int codePage);

}  // namespace tiskalo
