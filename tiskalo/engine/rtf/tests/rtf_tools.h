// rtf_tools.h - test helpers: print files through WriteRtf.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tiskalo/engine/pdf/tests/pdf_tools.h"
#include "tiskalo/engine/render/device_settings.h"
#include "tiskalo/engine/rtf/rtf_writer.h"

namespace tiskalo::test {

// Writes `input` as "<name>.prn" in `dir` and returns the RTF text of it.
inline std::string RenderRtf(CPrinting& job, const PdfTempDir& dir, std::string_view input,
                             const std::string& name = "job", const RtfWriteOptions& options = {},
                             const platform::DeviceCaps& caps = LetterCaps()) {
  job.m_bSilent = 1;  // missing faces are no news here
  std::string in = dir.Write(name + ".prn", input);
  EXPECT_TRUE(job.m_fileIn.OpenRead(in, false));
  PrescanDeviceCommands(job);
  std::string out;
  EXPECT_EQ(WriteRtf(job, caps, out, options), 1);
  job.m_fileIn.Close();
  return out;
}

// Every "{" closed, never more "}" than "{" (escaped braces skipped).
inline bool BracesBalanced(const std::string& rtf) {
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    if (rtf[i] == '{') ++depth;
    if (rtf[i] == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

}  // namespace tiskalo::test
