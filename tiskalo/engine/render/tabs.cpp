// tabs.cpp - tab stops and foreign sequences read from the input.
#include "tiskalo/engine/render/tabs.h"

namespace tiskalo {

// With a text width of 8000, the stops fall at 80, 160, 240 and so on, up to the 32nd stop at
// 2560.
void SetDefaultTabs(CPrinting& job) {
  for (int k = 0; k < 32; ++k)
    job.m_fHTabs[k] = static_cast<float>(k + 1) * job.m_fTextWidth / 100.0f;
}

void ClearVerticalTabs(CPrinting& job) {
  for (float& t : job.m_fVTabs) t = 0;
  job.m_nVTabCount = 0;
}

// A NUL or the end of input (a negative read) ends the list, and stops after it keep their
// defaults; for example, the list 2 NUL changes only the first stop.
void SetHorizontalTabs(CPrinting& job) {
  SetDefaultTabs(job);
  for (int i = 0; i < 32; ++i) {
    int n = job.m_fileIn.ReadByte();
    if (n <= 0) break;
    job.m_fHTabs[i] = static_cast<float>(n) * job.m_fCharWidth;
  }
}

void SetVerticalTabs(CPrinting& job) {
  ClearVerticalTabs(job);
  for (int i = 0; i < 16; ++i) {
    int n = job.m_fileIn.ReadByte();
    if (n <= 0) break;
    job.m_fVTabs[i] = -static_cast<float>(n - 1) * job.m_fLineSpacing;
    job.m_nVTabCount = 1;
  }
}

// A first byte other than 0 or 1 ends the command after one byte. With m 0, n 0 puts every
// horizontal stop at 0.
void SetTabIncrement(CPrinting& job) {
  int m = job.m_fileIn.ReadByte();
  if (m != 0 && m != 1) return;
  int n = job.m_fileIn.ReadByte();
  if (n < 0) return;
  if (m == 0) {
    for (int k = 0; k < 32; ++k)
      job.m_fHTabs[k] = static_cast<float>(k * n) * job.m_fCharWidth;
  } else {
    job.m_nVTabCount = 1;
    for (int k = 0; k < 16; ++k)
      job.m_fVTabs[k] = -static_cast<float>(k * (n - 1)) * job.m_fLineSpacing;
  }
}

// Stops after the terminating byte, after the ninth byte, or at the end of input, whichever comes
// first.
void SkipForeignSequence(CPrinting& job) {
  for (int i = 0; i < 9; ++i) {
    int b = job.m_fileIn.ReadByte();
    if (b < 0 || (b >= 64 && b <= 94)) return;
  }
}

}  // namespace tiskalo
