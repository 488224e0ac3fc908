// pdf_job.cpp - the PDF destination of the job pass.
#include "tiskalo/engine/pdf/pdf_job.h"

#include "tiskalo/engine/job/engine_renderer.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/platform/recording_device.h"

namespace tiskalo {

bool WriteJobPdf(CPrinting& p, const platform::DeviceCaps& caps, bool containsEsc,
                 const PdfWriteOptions& options) {
  platform::RecordingDevice measure;  // the font routines want a context; nothing is shown
  p.CheckFont(measure, 0);
  if (p.m_bAutoPitch && caps.logPixelsX > 0)
    MeasureLongestLine(p, caps.horzRes * 1000 / caps.logPixelsX);
  if (containsEsc) PrescanDeviceCommands(p);
  // Only a result of 1 counts as success; any other result shows the output path.
  if (WritePdf(p, caps, options) == 1) return true;
  p.ShowText("Cannot write " + p.m_fileOut.Path());
  return false;
}

bool PdfJobRenderer::WriteDocument(CPrinting& p, const std::string& printer, bool containsEsc) {
  // RTF jobs stay with the wrapped renderer, and all other jobs become PDF on the printer's
  // profile.
  if (p.m_bJobRtf) return inner_.WriteDocument(p, printer, containsEsc);
  return WriteJobPdf(p, platform::capsOf(ProfileOfJob(p, printer, 600)), containsEsc, options_);
}

}  // namespace tiskalo
