// rtf_job.h - the RTF writer as the job pass's RTF destination.
//
// RtfJobRenderer puts the writer in front of any other JobRenderer: RTF
// documents go to WriteRtf on the job's paper, everything else to the
// renderer it wraps.
#pragma once

#include "tiskalo/engine/job/forwarding_renderer.h"
#include "tiskalo/engine/rtf/rtf_writer.h"

namespace tiskalo {

// Measures the job's face, reads the first page's device commands ahead
// when the file starts with escape sequences, and writes the RTF. False
// when it could not be written (the message shown unless silent).
bool WriteJobRtf(CPrinting& p, const platform::DeviceCaps& caps, bool containsEsc,
                 const RtfWriteOptions& options = {});

class RtfJobRenderer : public ForwardingJobRenderer {
 public:
  explicit RtfJobRenderer(JobRenderer& inner, RtfWriteOptions options = {})
      : ForwardingJobRenderer(inner), options_(std::move(options)) {}

  bool WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) override;

 private:
  RtfWriteOptions options_;
};

}  // namespace tiskalo
