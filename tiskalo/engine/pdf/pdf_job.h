// pdf_job.h - the PDF writer as the job pass's PDF destination.
//
// WriteJobPdf does what the job pass expects of a document destination:
// measures the job's face, reads the device commands of the first page ahead
// when the file starts with escape sequences, and writes m_fileIn into the
// open m_fileOut. PdfJobRenderer puts it in front of any other JobRenderer:
// PDF documents go to the writer, everything else (printers, RAW, RTF,
// e-mail, opening files) to the renderer it wraps.
#pragma once

#include "tiskalo/engine/job/job_pass.h"
#include "tiskalo/engine/pdf/pdf_writer.h"

namespace tiskalo {

// False when the page could not be measured or the output not written (the
// message shown unless silent).
bool WriteJobPdf(CPrinting& p, const platform::DeviceCaps& caps, bool containsEsc,
                 const PdfWriteOptions& options = {});

class PdfJobRenderer : public JobRenderer {
 public:
  explicit PdfJobRenderer(JobRenderer& inner, PdfWriteOptions options = {})
      : inner_(inner), options_(std::move(options)) {}

  int FindPrinter(CPrinting& p, std::string& name) override { return inner_.FindPrinter(p, name); }
  std::optional<std::string> DefaultPrinter() override { return inner_.DefaultPrinter(); }
  bool RenderPages(CPrinting& p, const std::string& printer, bool containsEsc, char separator,
                   std::vector<std::string>& pageFiles) override {
    return inner_.RenderPages(p, printer, containsEsc, separator, pageFiles);
  }
  bool PrintRaw(CPrinting& p, const std::string& printer) override {
    return inner_.PrintRaw(p, printer);
  }
  // PDF through WriteJobPdf on the job's paper; RTF through the inner renderer.
  bool WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) override;
  bool SendMail(CPrinting& p, const std::vector<std::string>& files) override {
    return inner_.SendMail(p, files);
  }
  void OpenWritten(CPrinting& p, const std::string& file, const std::string& printer,
                   bool print) override {
    inner_.OpenWritten(p, file, printer, print);
  }

 private:
  JobRenderer& inner_;
  PdfWriteOptions options_;
};

}  // namespace tiskalo
