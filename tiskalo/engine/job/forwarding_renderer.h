// forwarding_renderer.h - a JobRenderer that hands every call to another
// one; destinations that take over a few calls (PDF, RTF, e-mail) derive
// from it and override only those.
#pragma once

#include "tiskalo/engine/job/job_pass.h"

namespace tiskalo {

class ForwardingJobRenderer : public JobRenderer {
 public:
  explicit ForwardingJobRenderer(JobRenderer& inner) : inner_(inner) {}

  int FindPrinter(CPrinting& p, std::string& name) override { return inner_.FindPrinter(p, name); }
  std::optional<std::string> DefaultPrinter() override { return inner_.DefaultPrinter(); }
  bool RenderPages(CPrinting& p, const std::string& printer, bool containsEsc, char separator,
                   std::vector<std::string>& pageFiles) override {
    return inner_.RenderPages(p, printer, containsEsc, separator, pageFiles);
  }
  bool PrintRaw(CPrinting& p, const std::string& printer) override { return inner_.PrintRaw(p, printer); }
  bool WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) override {
    return inner_.WriteDocument(p, printer, containsEsc);
  }
  bool SendMail(CPrinting& p, const std::vector<std::string>& files) override {
    return inner_.SendMail(p, files);
  }
  void OpenWritten(CPrinting& p, const std::string& file, const std::string& printer,
                   bool print) override {
    inner_.OpenWritten(p, file, printer, print);
  }

 protected:
  JobRenderer& inner_;
};

}  // namespace tiskalo
