// decoder.h - the one reader of the printer language (Epson ESC/P with the
// bridge's own commands).
//
// Decode() reads the job's open input (CPrinting::m_fileIn) byte by byte,
// reads every command's parameters, makes the changes to the job context
// that mean the same on every output (print modes, national set, tab stops,
// orientation) and hands the rest to an Output as a few events: characters
// and rules, moves, line and page ends, pictures, bit images, barcodes.
// Measures that depend on the output's units (line spacing, positions) go
// to the output as the command's own numbers. The page renderer, the PDF
// page writer and the RTF writer are outputs; a new command is added here
// once, with an event when an output has to draw something for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/device.h"

namespace tiskalo::escp {

// What a drawing command on a pending page does (the renderer starts the
// page and may read it again from its beginning).
enum class Go { On, Reread, Stop };

// Groups of print modes a command set: what the output restates.
enum Mode : unsigned {
  kSize = 1,        // pitch, condensed, double width or height, ESC z
  kPointSize = 2,   // ESC X
  kBold = 4,
  kItalic = 8,
  kUnderline = 16,  // ESC -
  kScript = 32,
  kGap = 64,        // ESC SP
  kAll = 128,       // ESC !
};

// A bit image (ESC K, L, Y, Z, *, ^): one bit per dot, set bits ink.
struct BitImage {
  int hdpi = 0, vdpi = 0;   // dots per inch across and down
  int columns = 0;          // at least 1
  platform::Bitmap dots;    // mono, columns x rows (8, 24 or 48)
};

class Output {
 public:
  virtual ~Output() = default;
  // Output units per inch (ESC SP sets the gap in them).
  virtual int UnitsPerInch() const = 0;

  // A printable byte or a command that draws arrives; text: a character,
  // else a drawing command (the renderer restarts a pending page on those).
  virtual Go NeedPage(bool text) { (void)text; return Go::On; }
  virtual void Ignored(int code) { (void)code; }  // NUL, SOH
  virtual void Character(std::uint8_t b) = 0;
  // "/LINES": a run of `count` (2 or more) "-" or "="; atEnd: the input ended with it.
  virtual void Rule(std::uint8_t ch, int count, bool atEnd) = 0;
  // Before Modes: switching a score line on or off (the PDF draws segments).
  virtual void Underline(bool on) { (void)on; }
  virtual void StrikeOut(bool on) { (void)on; }
  // Print modes of `changed` were set; valid: the parameter named a value.
  virtual void Modes(unsigned changed, bool valid) = 0;
  // ESC ( -: line 1 underline, 2 strike-through, else none; off: both ended.
  virtual void ScoreLines(int line, bool off) = 0;
  virtual void FaceChanged() = 0;                     // ESC k: m_szFont is new
  virtual void LineSpacing(int num, int den) = 0;     // num/den inch
  virtual void Colour(int index) { (void)index; }     // ESC r: 0 black, 1..6
  virtual void Reset() = 0;                           // ESC @, after the modes

  // Movement.
  virtual void Backspace() = 0;
  // An output that prints the character after BS over the one before it:
  // the next printable byte comes as usual, then OverprintEnd.
  virtual bool Overprints() const { return false; }
  virtual void OverprintEnd() {}
  virtual void HorizontalTab() = 0;
  virtual void CarriageReturn(bool atEnd) = 0;  // atEnd: nothing follows
  virtual void LineFeed() = 0;
  virtual void VerticalTab() = 0;
  // Whether a CR LF right after FF belongs to it (read before FormFeed).
  virtual bool FormFeedTakesCrLf() { return true; }
  virtual void FormFeed() = 0;
  virtual void MoveTo(int sixtieths) { (void)sixtieths; }       // ESC $
  virtual void MoveBy(int units) { (void)units; }               // ESC \, signed
  virtual void SkipColumns(int n) { (void)n; }                  // ESC f 0
  virtual void SkipLines(int n) = 0;                            // ESC f 1
  virtual void FineFeed(int num, int den) = 0;                  // ESC J: num/den inch
  virtual void ReverseFeed(int n) { (void)n; }                  // ESC j: n/216 inch
  virtual void VerticalPosition(int m) { (void)m; }             // ESC ( V: m/360 inch
  virtual void LeftMargin(int columns) = 0;                     // ESC l
  virtual void PerforationSkip(int lines) = 0;                  // ESC N; -1: ESC O
  virtual void HorizontalTabs(const std::vector<int>& stops) = 0;  // ESC D
  virtual void VerticalTabs(const std::vector<int>& lines) = 0;    // ESC B
  virtual void TabIncrement(int m, int n) = 0;                     // ESC e, m 0 or 1

  // Pictures and barcodes.
  virtual void Picture(const std::string& file, int resolution) = 0;  // ESC "
  virtual void BitImageStart() {}  // a known mode, before its size is read
  virtual void DrawBitImage(const BitImage& image) = 0;
  virtual void Barcode(const std::string& data) = 0;  // ESC ( B

  // Device commands.
  virtual void PaperSource(int n) { (void)n; }      // ESC EM
  virtual void Copies(int c) { (void)c; }           // ESC n
  virtual void Proportional(bool on) { (void)on; }  // ESC p
  virtual void MoveUnit(bool fine) { (void)fine; }  // ESC x

  // The input ended; true when it was sought back to be read again (copies).
  virtual bool EndOfInput() { return false; }
};

// Reads m_fileIn from its position to the end. False when the output
// stopped the job (a spool document that could not be started).
bool Decode(CPrinting& job, Output& out);

// Reads the device commands of the next page (ESC o, ESC n, ESC EM; at most
// 21 steps, stopping after a form feed) and restores the input position.
void PrescanDeviceCommands(CPrinting& job);
// ESC n: the byte goes into the low byte of the copies; above 48 it is a
// digit. The result is clamped to 1..kMaxCopies.
void SetCopiesFromByte(CPrinting& job, int c);
// ESC o: orientation (P, L) or duplex (S, V, H); other bytes are ignored.
void SetOrientationOrDuplex(CPrinting& job, int c);
// Called just after ESC and the double quote. 1: a switch block, stored in
// m_strInBand; 0: a picture block, its name in `text` and the resolution
// after "," in *resolution (when given). Reads at most 260 bytes.
int ReadInBandBlock(CPrinting& job, std::string& text, int* resolution);

// Tab stops in the job's units (horizontal: from the left edge; vertical: 0
// or below the top margin). Default: stop k at (k + 1) hundredths of the
// text width.
void SetDefaultTabs(CPrinting& job);
void ClearVerticalTabs(CPrinting& job);
// ESC D: the defaults, then the stops in character cells.
void SetHorizontalTabs(CPrinting& job, const std::vector<int>& stops);
// ESC B: cleared, then the stops as line numbers from 1.
void SetVerticalTabs(CPrinting& job, const std::vector<int>& lines);
// ESC e: stops every n cells (m 0) or every n - 1 lines (m 1).
void SetTabIncrement(CPrinting& job, int m, int n);

// Longest ESC X point size (half points) taken from a file.
inline constexpr int kMaxEscXSize = 400;
// Copies per page that ESC n may ask for.
inline constexpr int kMaxCopies = 40;

}  // namespace tiskalo::escp
