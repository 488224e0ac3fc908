// device_settings.h - the job's device settings, pictures, the automatic pitch.
//
// The job's orientation, paper source, duplex and paper code go into the
// printer's device mode at every page start.
#pragma once

#include <string>

#include "tiskalo/engine/escp/decoder.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/device.h"

namespace tiskalo {

// The look-ahead and the in-band block reader belong to the decoder.
using escp::PrescanDeviceCommands;
using escp::ReadInBandBlock;
using escp::SetCopiesFromByte;
using escp::SetOrientationOrDuplex;

// Writes orientation, source, duplex and the paper code (not 0 or 9999) into
// the device mode when they differ from it.
void ApplyDeviceSettings(CPrinting& job, platform::Device& dc);

// Draws a picture file with its top-left corner at (left, top); with the
// frame flag a dotted frame of the picture's size (50 x 40 when unusable).
void DrawBackgroundImage(CPrinting& job, int frame, int resolution, platform::Device& dc,
                         const std::string& file, int left, int top);

// "/CPIA": m_nCharWidth120 from the longest line of the input (usable width
// in 1/1000 inch); seeks back to the start of the file.
void MeasureLongestLine(CPrinting& job, int usableWidth);

}  // namespace tiskalo
