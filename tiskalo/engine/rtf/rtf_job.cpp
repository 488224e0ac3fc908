// rtf_job.cpp - the RTF destination of the job pass.
#include "tiskalo/engine/rtf/rtf_job.h"

#include "tiskalo/engine/job/engine_renderer.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/platform/recording_device.h"

namespace tiskalo {

bool WriteJobRtf(CPrinting& p, const platform::DeviceCaps& caps, bool containsEsc,
                 const RtfWriteOptions& options) {
  platform::RecordingDevice measure;  // the font routines want a context; nothing is shown
  p.CheckFont(measure, 0);
  if (containsEsc) PrescanDeviceCommands(p);
  if (WriteRtf(p, caps, options) == 1) return true;
  p.ShowText("Cannot write " + p.m_fileOut.Path());
  return false;
}

bool RtfJobRenderer::WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) {
  if (!p.m_bJobRtf) return inner_.WriteDocument(p, printer, containsEsc);
  return WriteJobRtf(p, platform::capsOf(ProfileOfJob(p, printer, 600)), containsEsc, options_);
}

}  // namespace tiskalo
