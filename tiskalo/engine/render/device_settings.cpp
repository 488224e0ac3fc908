// device_settings.cpp - look-ahead, device mode, in-band blocks, pictures, auto pitch.
#include "tiskalo/engine/render/device_settings.h"

#include <algorithm>
#include <cstdlib>

#include "tiskalo/engine/images.h"

namespace tiskalo {

namespace {
constexpr int kEsc = 27;
constexpr int kFormFeed = 12;
constexpr int kInBandReads = 260;
constexpr std::size_t kInBandText = 259;
}  // namespace

void SetCopiesFromByte(CPrinting& job, int c) {
  if (c > 48) c -= 48;
  int copies = (job.m_nCopies & 0xFF00) | (c & 0xFF);
  job.m_nCopies = static_cast<short>(std::clamp(copies, 1, 40));
}

void SetOrientationOrDuplex(CPrinting& job, int c) {
  switch (c) {
    case 'P': job.m_nOrientation = 1; break;
    case 'L': job.m_nOrientation = 2; break;
    case 'S': job.m_nDuplex = 1; break;
    case 'V': job.m_nDuplex = 2; break;
    case 'H': job.m_nDuplex = 3; break;
    default: break;
  }
}

void PrescanDeviceCommands(CPrinting& job) {
  PrintFile& in = job.m_fileIn;
  const std::int64_t start = in.Position();
  for (int step = 0; step < 21; ++step) {
    int b = in.ReadByte();
    if (b < 0 || b == kFormFeed) break;
    if (b != kEsc) continue;
    int c = in.ReadByte();
    if (c < 0) break;
    if (c == 'o') {
      int v = in.ReadByte();
      if (v >= 0) SetOrientationOrDuplex(job, v);
    } else if (c == 'n') {
      int v = in.ReadByte();
      if (v >= 0) SetCopiesFromByte(job, v);
    } else if (c == 25) {
      int lo = in.ReadByte();
      int hi = in.ReadByte();
      if (lo >= 0 && hi >= 0 && lo + 256 * hi != 255) job.m_nBin = static_cast<short>(lo + 256 * hi);
    }
  }
  in.Seek(start);
}

void ApplyDeviceSettings(CPrinting& job, platform::Device& dc) {
  platform::DeviceMode mode = dc.deviceMode();
  const short paper = job.m_page.m_nPaper;
  const bool paperSet = paper != 0 && paper != 9999;
  if (mode.orientation == job.m_nOrientation && mode.defaultSource == job.m_nBin &&
      mode.duplex == job.m_nDuplex && !paperSet)
    return;
  mode.orientation = job.m_nOrientation;
  mode.defaultSource = job.m_nBin;
  mode.duplex = job.m_nDuplex;
  if (paperSet) mode.paperSize = paper;
  if (!(mode == dc.deviceMode())) dc.resetDeviceMode(mode);
}

int ReadInBandBlock(CPrinting& job, std::string& text, int* resolution) {
  text.clear();
  for (int i = 0; i < kInBandReads; ++i) {
    int b = job.m_fileIn.ReadByte();
    if (b <= 0 || b == '"') break;
    text += static_cast<char>(b);
  }
  if (text.size() > kInBandText) text.resize(kInBandText);
  if (text.find('/') != std::string::npos) {
    job.m_strInBand = "  " + text;
    return 1;
  }
  if (auto comma = text.find(','); comma != std::string::npos) {
    if (resolution) *resolution = std::atoi(text.c_str() + comma + 1);
    text.resize(comma);
  }
  return 0;
}

void DrawBackgroundImage(CPrinting& job, int frame, int resolution, platform::Device& dc,
                         const std::string& file, int left, int top) {
  (void)job;
  int drawn = 0;
  if (!file.empty()) drawn = DrawImage(dc, file, left, top, resolution, -1);
  if (frame != 1) return;
  int w = 50, h = 40;
  if (drawn && resolution > 0) {
    ImageInfo info;
    GetImageInfo(info, file);
    if (info.width > 0 && info.height > 0) {
      w = info.width * 1000 / resolution;
      h = info.height * 1000 / resolution;
    }
  }
  const platform::Rgb pink{255, 140, 140};
  dc.drawLine(left, top, left + w, top, 1, pink);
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
    if (b >= 10 && b <= 13) {
      longest = std::max(longest, count);
      count = 0;
      if (++lineEnds >= 700) break;
      continue;
    }
    count += b == kEsc ? -2 : 1;  // ESC and its two bytes count as nothing
  }
  longest = std::max(longest, count);
  job.m_nCharWidth120 =
      longest > 80 ? static_cast<int>(static_cast<double>(usableWidth) * 120.0 /
                                          (static_cast<double>(longest) * 1000.0) + 0.2)
                   : 0;
  in.Seek(0);
}

}  // namespace tiskalo
