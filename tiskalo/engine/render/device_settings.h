// device_settings.h - look-ahead in the input and the job's device settings.
//
// Device commands at the start of a page (ESC o, ESC n, ESC EM) are read
// before the page begins; the job's orientation, paper source, duplex and
// paper code go into the printer's device mode at every page start. Also the
// in-band block reader, background pictures and the automatic pitch.
#pragma once

#include <string>

#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/device.h"

namespace tiskalo {

// Reads the device commands of the next page (at most 21 steps, stopping
// after a form feed) and restores the input position.
void PrescanDeviceCommands(CPrinting& job);

// Writes orientation, source, duplex and the paper code (not 0 or 9999) into
// the device mode when they differ from it.
void ApplyDeviceSettings(CPrinting& job, platform::Device& dc);

// ESC n: the byte goes into the low byte of the copies; above 48 it is a
// digit. The result is clamped to 1..kMaxCopies.
void SetCopiesFromByte(CPrinting& job, int c);
// ESC o: orientation (P, L) or duplex (S, V, H); other bytes are ignored.
void SetOrientationOrDuplex(CPrinting& job, int c);

// Called just after ESC and the double quote. 1: a switch block, stored in
// m_strInBand; 0: a picture block, its name in `text` and the resolution
// after "," in *resolution (when given). Reads at most 260 bytes.
int ReadInBandBlock(CPrinting& job, std::string& text, int* resolution);

// Draws a picture file with its top-left corner at (left, top); with the
// frame flag a dotted frame of the picture's size (50 x 40 when unusable).
void DrawBackgroundImage(CPrinting& job, int frame, int resolution, platform::Device& dc,
                         const std::string& file, int left, int top);

// "/CPIA": m_nCharWidth120 from the longest line of the input (usable width
// in 1/1000 inch); seeks back to the start of the file.
void MeasureLongestLine(CPrinting& job, int usableWidth);

}  // namespace tiskalo
