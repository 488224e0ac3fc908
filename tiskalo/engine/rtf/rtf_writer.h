// rtf_writer.h - WriteRtf: one print file to one RTF document.
//
// The RTF twin of the printer-language interpreter: the input is read byte
// by byte through the same control-code and escape dispatch, but instead of
// placing text it writes a flowing document: one paragraph per printed line
// with exact line spacing, character formatting as control words, a page
// break before the first line after a form feed, text boxes where the file
// overprints, and pictures embedded in the file. Units are twips.
//
// The document is written into the output as the input is read, so memory
// stays the same whatever the file's length: only the paragraph being
// written is held back (in a temporary file once it grows long), as the
// first line of a page puts the page's start in front of it. The font table
// is written last into room kept after the head, widened when the faces need
// more, so any number of faces fits. Text
// outside ASCII is written as \u escapes converted from the job's code page,
// so every reader shows the Croatian letters and box-drawing characters
// whatever character sets it knows.
#pragma once

#include <string>
#include <vector>

#include "tiskalo/engine/page_size.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/device.h"

namespace tiskalo {

using RtfWriteOptions = DocumentWriteOptions;

// Writes the RTF of m_fileIn (from its position) into m_fileOut; 1 on
// success, 0 when the page could not be measured or the output not written.
int WriteRtf(CPrinting& job, const platform::DeviceCaps& caps, const RtfWriteOptions& options = {});
// The same into a string (tests, benchmarks).
int WriteRtf(CPrinting& job, const platform::DeviceCaps& caps, std::string& out,
             const RtfWriteOptions& options = {});

}  // namespace tiskalo
