// device_settings.cpp - device mode, pictures, auto pitch.
#include "tiskalo/engine/render/device_settings.h"

#include <algorithm>
#include <cstdlib>

#include "tiskalo/engine/images.h"

namespace tiskalo {

namespace {
constexpr int kEsc = 27;
}  // namespace

void ApplyDeviceSettings(CPrinting& job, platform::Device& dc) {
  platform::DeviceMode mode = dc.deviceMode();
  const short paper = job.m_page.m_nPaper;
  // Paper codes 0 and 9999 leave the printer's paper unchanged.
  const bool paperSet = paper != 0 && paper != 9999;
  // If nothing differs, it returns early and the device mode is never reset.
  if (mode.orientation == job.m_nOrientation && mode.defaultSource == job.m_nBin &&
      mode.duplex == job.m_nDuplex && !paperSet)
    return;
  mode.orientation = job.m_nOrientation;
  mode.defaultSource = job.m_nBin;
  mode.duplex = job.m_nDuplex;
  if (paperSet) mode.paperSize = paper;
  // This compares again because a paper code equal to the current one alone makes no change.
  if (!(mode == dc.deviceMode())) dc.resetDeviceMode(mode);
}

void DrawBackgroundImage(CPrinting& job, int frame, int resolution, platform::Device& dc,
                         const std::string& file, int left, int top) {
  (void)job;
  int drawn = 0;
  if (!file.empty()) drawn = DrawImage(dc, file, left, top, resolution, -1);
  // Only frame 1 draws the frame. Every other value stops after the picture.
  if (frame != 1) return;
  int w = 50, h = 40;
  if (drawn && resolution > 0) {
    ImageInfo info;
    GetImageInfo(info, file);
    if (info.width > 0 && info.height > 0) {
      // The picture's pixels become thousandths of an inch, so 400 by 300 pixels at 200 dpi give a
      // 2000 by 1500 frame.
      w = info.width * 1000 / resolution;
      h = info.height * 1000 / resolution;
    }
  }
  const platform::Rgb pink{255, 140, 140};
  dc.drawLine(left, top, left + w, top, 1, pink);
  // y falls down the page, so the frame's lower edge is at top - h.
  dc.drawLine(left + w, top, left + w, top - h, 1, pink);
  dc.drawLine(left + w, top - h, left, top - h, 1, pink);
  dc.drawLine(left, top - h, left, top, 1, pink);
}

void MeasureLongestLine(CPrinting& job, int usableWidth) {
  PrintFile& in = job.m_fileIn;
  in.Seek(0);
  int longest = 0, count = 0, lineEnds = 0;
  for (;;) {
    int b = in.ReadByte();
    if (b < 0) break;
    // Bytes 10 to 13 end a line. After 700 line ends the scan stops, so only the start of a long
    // file is measured.
    if (b >= 10 && b <= 13) {
      longest = std::max(longest, count);
      count = 0;
      if (++lineEnds >= 700) break;
      continue;
    }
    count += b == kEsc ? -2 : 1;  // ESC and its two bytes count as nothing
  }
  longest = std::max(longest, count);
  // Lines of up to 80 characters leave 0. With a usable width of 8000 and a longest line of 132,
  // the result is 960000 / 132000 + 0.2 = 7.47, truncated to 7.
  job.m_nCharWidth120 =
      longest > 80 ? static_cast<int>(static_cast<double>(usableWidth) * 120.0 /
                                          (static_cast<double>(longest) * 1000.0) + 0.2)
                   : 0;
  // Seeking back to the start lets the job pass read the file from its first byte.
  in.Seek(0);
}

}  // namespace tiskalo
