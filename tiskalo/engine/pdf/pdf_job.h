// pdf_job.h - the PDF writer as the job pass's PDF destination.
//
// WriteJobPdf does what the job pass expects of a document destination:
// measures the job's face, reads the device commands of the first page ahead
// when the file starts with escape sequences, and writes m_fileIn into the
// open m_fileOut. PdfJobRenderer puts it in front of any other JobRenderer:
// PDF documents go to the writer, everything else (printers, RAW, RTF,
// e-mail, opening files) to the renderer it wraps.
#pragma once

#include "tiskalo/engine/job/forwarding_renderer.h"
#include "tiskalo/engine/pdf/pdf_writer.h"

namespace tiskalo {

// False when the page could not be measured or the output not written (the
// message shown unless silent).
bool WriteJobPdf(CPrinting& p, const platform::DeviceCaps& caps, bool containsEsc,
                 const PdfWriteOptions& options = {});

class PdfJobRenderer : public ForwardingJobRenderer {
 public:
  explicit PdfJobRenderer(JobRenderer& inner, PdfWriteOptions options = {})
      : ForwardingJobRenderer(inner), options_(std::move(options)) {}

  // PDF through WriteJobPdf on the job's paper; RTF through the inner renderer.
  bool WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) override;

 private:
  PdfWriteOptions options_;
};

}  // namespace tiskalo
