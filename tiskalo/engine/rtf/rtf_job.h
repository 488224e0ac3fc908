// rtf_job.h - the RTF writer as the job pass's RTF destination.
//
// RtfJobRenderer puts the writer in front of any other JobRenderer: RTF
// documents go to WriteRtf on the job's paper, everything else to the
// renderer it wraps.
#pragma once

#include "tiskalo/engine/job/job_pass.h"
#include "tiskalo/engine/rtf/rtf_writer.h"

namespace tiskalo {

// Measures the job's face, reads the first page's device commands ahead
// when the file starts with escape sequences, and writes the RTF. False
// when it could not be written (the message shown unless silent).
bool WriteJobRtf(CPrinting& p, const platform::DeviceCaps& caps, bool containsEsc,
                 const RtfWriteOptions& options = {});

class RtfJobRenderer : public JobRenderer {
 public:
  explicit RtfJobRenderer(JobRenderer& inner, RtfWriteOptions options = {})
      : inner_(inner), options_(std::move(options)) {}

  int FindPrinter(CPrinting& p, std::string& name) override { return inner_.FindPrinter(p, name); }
  std::optional<std::string> DefaultPrinter() override { return inner_.DefaultPrinter(); }
  bool RenderPages(CPrinting& p, const std::string& printer, bool containsEsc, char separator,
                   std::vector<std::string>& pageFiles) override {
    return inner_.RenderPages(p, printer, containsEsc, separator, pageFiles);
  }
  bool PrintRaw(CPrinting& p, const std::string& printer) override { return inner_.PrintRaw(p, printer); }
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
  RtfWriteOptions options_;
};

}  // namespace tiskalo
