// decoder.cpp - the control-code and escape tables, parameters, look-ahead.
#include "tiskalo/engine/escp/decoder.h"

#include <algorithm>
#include <cstdlib>

#include "tiskalo/engine/fonts.h"

namespace tiskalo::escp {

namespace {

constexpr int kEsc = 27;
// ReadInBandBlock reads at most kInBandReads bytes after ESC and the double quote, and keeps at
// most kInBandText of them, so a block that uses every read loses its last byte.
constexpr int kInBandReads = 260;
constexpr std::size_t kInBandText = 259;

// Flag parameters count both as binary values and as ASCII digits, so ESC - 1 and ESC - 49 both
// switch underline on; any other byte, or an ended input, is neither one nor zero, and the callers
// report it as not valid.
bool IsOne(int n) { return n == 1 || n == '1'; }
bool IsZero(int n) { return n == 0 || n == '0'; }

// Bytes 0 to 27 with a function of their own; the others are printed.
bool IsFunction(int b) {
  // Byte sends only these codes to Control. Every other byte goes to Printable and is printed as a
  // character, including 2 to 7, 16, 17, 19 and 21 to 26.
  return b == 0 || b == 1 || (b >= 8 && b <= 15) || b == 18 || b == 20 || b == kEsc;
}

// One row per bit-image mode. mode is the ESC * parameter (ESC K, L, Y and Z use 0, 1, 1 and 3),
// bytes is the count of bytes per column, each giving 8 rows, and hdpi and vdpi are the dot pitch.
struct Density {
  int mode, hdpi, vdpi, bytes;  // vdpi 0: 60, or 72 with nine pins
};
// BitImageCommand looks a mode up here, and a mode not listed drops the command; for example mode
// 39 gives 180 by 180 dots per inch with 3 bytes, so 24 rows, per column.
constexpr Density kDensities[] = {
    {0, 60, 0, 1},    {1, 120, 0, 1},   {2, 120, 0, 1},   {3, 240, 0, 1},   {4, 80, 0, 1},
    {5, 72, 72, 1},   {6, 90, 0, 1},    {7, 144, 72, 1},  {32, 60, 180, 3}, {33, 120, 180, 3},
    {38, 90, 180, 3}, {39, 180, 180, 3}, {40, 360, 180, 3}, {71, 180, 360, 6}, {72, 360, 360, 6},
    {73, 360, 360, 6}};

// Reads the job's input through one PrintFile reference; any look-ahead that is not part of the
// current command is undone by seeking back, so the next Read in Run sees that byte as usual.
class Decoder {
 public:
  Decoder(CPrinting& job, Output& out) : job_(job), in_(job.m_fileIn), out_(out) {}

  // Runs until the input ends and the output does not rewind it. EndOfInput returning true means
  // the input was sought back, so the loop reads the same bytes again; a handler returning false
  // ends the run at once with false.
  bool Run() {
    for (;;) {
      const int b = Read();
      if (b < 0) {
        if (out_.EndOfInput()) continue;
        return true;
      }
      if (!Byte(b)) return false;
    }
  }

 private:
  int Read() { return in_.ReadByte(); }
  // The next Read returns the byte just read again; callers only do this after a Read that did not
  // report the end.
  void PutBack() { in_.Seek(in_.Position() - 1); }
  // A 16-bit little-endian parameter; false when the input ends inside it.
  bool Word(int& value) {
    const int lo = Read(), hi = Read();
    if (lo < 0 || hi < 0) return false;
    // For example bytes 44 and 1 give 44 + 256 = 300.
    value = lo + 256 * hi;
    return true;
  }
  // False when the output stopped the job.
  bool Byte(int b) { return IsFunction(b) ? Control(b) : Printable(static_cast<std::uint8_t>(b)); }
  // Turns the output's answer into the handler's result. On lets the command go on; Reread returns
  // false with stop false, so the caller returns true and skips the command because the page is
  // read again from its start; Stop sets stop, the caller returns false and Decode ends with
  // false.
  bool Page(bool text, bool& stop) {
    const Go go = out_.NeedPage(text);
    stop = go == Go::Stop;
    return go == Go::On;
  }
  void SetModes(unsigned changed, bool valid = true) { out_.Modes(changed, valid); }
  // The output hears of the change before the job flag is set and before the caller's SetModes,
  // the order that Output documents for score lines.
  void SetUnderline(bool on) {
    out_.Underline(on);
    job_.m_bUnderline = on;
  }
  void SetStrikeOut(bool on) {
    out_.StrikeOut(on);
    job_.m_bStrikeOut = on;
  }

  bool Printable(std::uint8_t b);
  bool Control(int code);
  bool Escape(int code);
  bool EscapeParen();
  void Reset();
  void ForeignSequence();
  bool BitImageCommand(int mode);
  std::vector<int> List(int most);

  CPrinting& job_;
  PrintFile& in_;
  Output& out_;
};

bool Decoder::Printable(std::uint8_t b) {
  bool stop = false;
  // When the output does not answer On, the byte is neither printed nor taken into a rule.
  if (!Page(true, stop)) return !stop;
  // A run of two or more "-" or "=" is one rule ("/LINES"); the byte that
  // ends it is read again.
  if (job_.m_bLines && (b == '-' || b == '=') && job_.m_nEuroCode != b) {
    int next = Read();
    if (next == b) {
      int count = 2;
      while ((next = Read()) == b) ++count;
      if (next >= 0) PutBack();
      out_.Rule(b, count, next < 0);
      return true;
    }
    // A single "-" or "=" puts its look-ahead back and is printed as an ordinary character.
    if (next >= 0) PutBack();
  }
  out_.Character(b);
  return true;
}

bool Decoder::Control(int code) {
  switch (code) {
    case 0: case 1:
      out_.Ignored(code);
      return true;
    // With an overprinting output the byte after BS is handled inside the overprint: a printable
    // byte is printed before OverprintEnd, SOH is reported as ignored inside it, and any other
    // code is put back so it runs after OverprintEnd. "a BS b BS LF" gives char a, bs, char b,
    // overprint end, bs, overprint end, lf.
    case 8: {
      out_.Backspace();
      if (!out_.Overprints()) return true;
      const int next = Read();
      bool go = true;
      if (next >= 0 && !IsFunction(next)) go = Printable(static_cast<std::uint8_t>(next));
      else if (next == 1) out_.Ignored(next);
      else if (next >= 0) PutBack();
      out_.OverprintEnd();
      // go is false only when printing the overprinted byte stopped the job.
      return go;
    }
    case 9:
      out_.HorizontalTab();
      return true;
    case 10: {
      out_.LineFeed();
      const int next = Read();  // a CR right after a LF adds nothing
      // The swallowed CR gives no event. In "a CR LF CR b" the CR reads the LF, that LF reads the
      // second CR, and only char a, lf, char b result.
      if (next >= 0 && next != 13) PutBack();
      return true;
    }
    case 11:
      out_.VerticalTab();
      return true;
    case 12:
      // Only the exact pair CR LF is swallowed. Two bytes may have been read, so the input goes
      // back to the saved position instead of one byte, and "FF CR a" still gives a cr event.
      if (out_.FormFeedTakesCrLf()) {
        const std::int64_t at = in_.Position();
        const int a = Read(), b = Read();
        if (!(a == 13 && b == 10)) in_.Seek(at);
      }
      out_.FormFeed();
      return true;
    // A CR followed by LF gives only the lf event; atEnd tells the output that nothing follows
    // this CR.
    case 13: {
      const int next = Read();
      if (next == 10) return Control(10);  // CR LF: one line end
      if (next >= 0 && next != 13) PutBack();  // a second CR adds nothing
      out_.CarriageReturn(next < 0);
      return true;
    }
    // Value 2 marks the double width of SO, the only one that DC4 cancels. ESC W sets 1, which DC4
    // leaves alone, and DC4 without a pending SO sends no event.
    case 14:
      job_.m_nDoubleWidth = 2;  // to the end of the line
      SetModes(kSize);
      return true;
    case 15: case 18:
      // SI turns condensed on and DC2 turns it off; both restate the size modes.
      job_.m_bCondensed = code == 15;
      SetModes(kSize);
      return true;
    case 20:
      if (job_.m_nDoubleWidth == 2) {
        job_.m_nDoubleWidth = 0;
        SetModes(kSize);
      }
      return true;
    case kEsc: {
      const int c = Read();
      // An ESC as the last byte of the input is dropped without an event.
      return c < 0 || Escape(c);
    }
    default:
      return Printable(static_cast<std::uint8_t>(code));
  }
}

// Up to `most` bytes, ended by a 0 byte or the end of the input.
std::vector<int> Decoder::List(int most) {
  std::vector<int> list;
  // The size test comes first, so once `most` values are read the next byte is left unread. A 0
  // byte that ends the list is consumed, and a list cut off by the end still goes out with the
  // values read, so ESC D 8 gives one stop.
  for (int n; static_cast<int>(list.size()) < most && (n = Read()) > 0;) list.push_back(n);
  return list;
}

// ESC &, ESC ( s, ESC ( 1: a foreign (PCL) command, read up to a byte "@" to
// "^", at most 9 bytes.
void Decoder::ForeignSequence() {
  // The stopping byte is consumed, and after 9 bytes without one the reading stops anyway, so in
  // ESC & 123456789a the "a" is printed.
  for (int i = 0; i < 9; ++i) {
    const int b = Read();
    if (b < 0 || (b >= 64 && b <= 94)) return;
  }
}

bool Decoder::Escape(int code) {
  int n = 0;
  bool stop = false;
  switch (code) {
    // ESC SO, ESC SI and ESC DC2 act as the bare control codes.
    case 14: case 15: case 18:
      return Control(code);
    case 25:  // ESC EM nL nH: paper source
      // A word cut off by the end of the input sends nothing.
      if (Word(n)) out_.PaperSource(n);
      return true;
    case ' ':
      if ((n = Read()) < 0) return true;
      // The gap comes in 120ths of an inch and is converted to output units with integer division:
      // 12 at 1000 units per inch gives 12 * 1000 / 120 = 100.
      job_.m_nCharGap = n * out_.UnitsPerInch() / 120;
      SetModes(kGap);
      return true;
    case '!':
      if ((n = Read()) < 0) return true;
      // Bit 0 chooses pitch 12 over 10, bit 2 condensed, bit 3 or 4 bold, bit 5 double width, bit
      // 6 italic, bit 7 underline; bit 1 is not read, and double height and the ESC z width are
      // cleared. 0xFD sets all bits but bit 1.
      job_.m_bDoubleHeight = 0;
      job_.m_nCharWidth120 = 0;
      job_.m_bCondensed = (n >> 2) & 1;
      job_.m_nPitch = (n & 1) ? 12 : 10;
      job_.m_bBold = (n & 0x18) ? 1 : 0;
      job_.m_nDoubleWidth = (n >> 5) & 1;
      job_.m_bItalic = (n >> 6) & 1;
      SetUnderline((n >> 7) & 1);
      SetModes(kAll);
      return true;
    case '"': {
      std::string text;
      // The resolution stays 200 unless the block names one after a comma. A switch block is only
      // stored in the job and draws nothing, so it asks for no page.
      int resolution = 200;
      if (ReadInBandBlock(job_, text, &resolution)) return true;  // a switch block
      // On a pending page the page is read again, this block with it.
      if (!Page(false, stop)) return !stop;
      out_.Picture(text, resolution);
      return true;
    }
    case '$':
      if (Word(n)) out_.MoveTo(n);
      return true;
    case '%': case '/': case 'I': case 'U': case 'a': case 'i': case 'm': case 's': case 't':
      // The parameter is consumed even when the input has ended.
      Read();  // no meaning here
      return true;
    case '&':
      ForeignSequence();
      return true;
    case '(':
      return EscapeParen();
    case '*': case '^':
      // The page is asked for before the mode byte is read. The result of BitImageCommand is not
      // used, so with an unknown mode the size and data bytes that follow are read as ordinary
      // input.
      if (!Page(false, stop)) return !stop;
      if ((n = Read()) >= 0) BitImageCommand(n);
      return true;
    case 'K': case 'L': case 'Y': case 'Z':
      if (!Page(false, stop)) return !stop;
      // ESC K uses mode 0, ESC Z mode 3, and ESC L and ESC Y mode 1.
      BitImageCommand(code == 'K' ? 0 : code == 'Z' ? 3 : 1);
      return true;
    case '-':
      n = Read();
      // SetModes is sent even for a byte that is neither one nor zero, or for an ended input, with
      // valid false and the underline left as it was.
      if (IsOne(n) || IsZero(n)) SetUnderline(IsOne(n));
      SetModes(kUnderline, IsOne(n) || IsZero(n));
      return true;
    case '0': out_.LineSpacing(1, 8); return true;
    case '1': out_.LineSpacing(7, 72); return true;
    case '2': out_.LineSpacing(1, 6); return true;
    case '+': case '3': case 'A':  // n/360, n/180 (n/216) or n/60 (n/72) inch
      // A spacing of 0, or an ended input, sends nothing; ESC 3 36 gives 36/180 inch, or 36/216
      // with nine pins.
      if ((n = Read()) > 0)
        out_.LineSpacing(n, code == '+'   ? 360
                            : code == '3' ? (job_.m_bNinePin ? 216 : 180)
                                          : (job_.m_bNinePin ? 72 : 60));
      return true;
    case '4': case '5':
      // ESC 4 turns italic on and ESC 5 turns it off.
      job_.m_bItalic = code == '4';
      SetModes(kItalic);
      return true;
    case '@':
      Reset();
      return true;
    case 'B':
      out_.VerticalTabs(List(16));
      return true;
    case 'C':  // page length: ESC C n, or ESC C 0 n in inches
      // The page length is read past and not kept; only a leading 0 makes a second byte part of
      // the command.
      if (Read() == 0) Read();
      return true;
    case 'D':
      out_.HorizontalTabs(List(32));
      return true;
    case 'E': case 'G': case 'F': case 'H':
      // ESC E and ESC G turn bold on, ESC F and ESC H turn it off.
      job_.m_bBold = code == 'E' || code == 'G';
      SetModes(kBold);
      return true;
    case 'J':
      if ((n = Read()) >= 0) out_.FineFeed(n, job_.m_bNinePin ? 216 : 180);
      return true;
    case 'M': case 'P': case 'g':
      // ESC M sets pitch 12, ESC P 10 and ESC g 15; only ESC g keeps double width.
      job_.m_nPitch = code == 'M' ? 12 : code == 'P' ? 10 : 15;
      if (code != 'g') job_.m_nDoubleWidth = 0;
      job_.m_nCharWidth120 = 0;
      SetModes(kSize);
      return true;
    case 'N':
      if ((n = Read()) >= 0) out_.PerforationSkip(n);
      return true;
    case 'O':
      // -1 cancels the skip.
      out_.PerforationSkip(-1);
      return true;
    case 'R':
      // Set 9 is stored as set 10.
      if ((n = Read()) >= 0) job_.m_nNationalSet = static_cast<std::uint8_t>(n == 9 ? 10 : n);
      return true;
    case 'S':
      n = Read();
      // ESC S 1 stores script 1 and ESC S 0 script 2, leaving 0 for ESC T.
      if (IsOne(n) || IsZero(n)) job_.m_nScript = IsOne(n) ? 1 : 2;
      SetModes(kScript, IsOne(n) || IsZero(n));
      return true;
    case 'T':
      job_.m_nScript = 0;
      SetModes(kScript);
      return true;
    case 'W': case 'w':
      n = Read();
      if (IsOne(n) || IsZero(n)) {
        // ESC W sets double width and ESC w double height, each to 1 or 0.
        if (code == 'W') job_.m_nDoubleWidth = IsOne(n);
        else job_.m_bDoubleHeight = IsOne(n);
      }
      SetModes(kSize, IsOne(n) || IsZero(n));
      return true;
    case 'X': {
      const int m = Read();
      if (m < 0 || !Word(n)) return true;
      // An m below 5 stores 0, otherwise 360 / m, so m 10 gives 36. n is limited to kMaxEscXSize,
      // so 0xFFFF puts -400 in m_nPitch, and a cut-off command changes nothing.
      job_.m_nEscXPitch = static_cast<std::uint8_t>(m >= 5 ? 360 / m : 0);
      job_.m_nPitch = -std::min(n, kMaxEscXSize);  // a point size, as a negative pitch
      job_.m_bCondensed = job_.m_nDoubleWidth = job_.m_bDoubleHeight = 0;
      job_.m_nCharWidth120 = 0;
      SetModes(kPointSize);
      return true;
    }
    case '\\':
      // The word is taken as signed 16 bits: bytes 0xFE 0xFF give 65534, which reads as -2.
      if (Word(n)) out_.MoveBy(static_cast<std::int16_t>(n));
      return true;
    case 'e': {
      const int m = Read();
      // Any m but 0 or 1 ends the command without reading n, so the next byte is handled as usual.
      if ((m == 0 || m == 1) && (n = Read()) >= 0) out_.TabIncrement(m, n);
      return true;
    }
    case 'f': {
      // The page is asked for before any parameter is read.
      if (!Page(false, stop)) return !stop;
      const int m = Read();
      if ((m == 0 || m == 1) && (n = Read()) >= 0) {
        if (m == 0) out_.SkipColumns(n);
        else out_.SkipLines(n);
      }
      return true;
    }
    case 'j':
      if ((n = Read()) >= 0) out_.ReverseFeed(n);
      return true;
    case 'k':
      if ((n = Read()) < 0) return true;
      // ASCII digits map to typefaces 0 to 9. An index from 17 up, or one without a name, changes
      // nothing, and a name is kept to 31 characters.
      if (n >= 48) n -= 48;  // a digit
      if (const char* face = n < 17 ? GetTypefaceName(n) : nullptr) {
        job_.m_szFont = std::string(face).substr(0, 31);
        out_.FaceChanged();
      }
      return true;
    case 'l':
      if ((n = Read()) >= 0) out_.LeftMargin(n);
      return true;
    case 'n':
      // The byte goes to the output as it is, 51 for "3"; the job's copies are set only by
      // PrescanDeviceCommands through SetCopiesFromByte.
      if ((n = Read()) >= 0) out_.Copies(n);
      return true;
    case 'o':
      if ((n = Read()) >= 0) SetOrientationOrDuplex(job_, n);
      return true;
    case 'p':
      if ((n = Read()) >= 0) out_.Proportional(!IsZero(n));
      return true;
    case 'x':
      if ((n = Read()) >= 0) out_.MoveUnit(!IsZero(n));
      return true;
    case 'r':
      if ((n = Read()) < 0) return true;
      // "3" becomes 3; values outside 1 to 6 after this, such as "7", send colour 0.
      if (n >= '0') n -= '0';
      out_.Colour(n >= 1 && n <= 6 ? n : 0);
      return true;
    case 'z':
      if ((n = Read()) < 0) return true;
      // The width is stored as read, with no range check.
      job_.m_nCharWidth120 = n;
      SetModes(kSize);
      return true;
    default:
      return true;  // no entry: ignored, no parameters
  }
}

bool Decoder::EscapeParen() {
  bool stop = false;
  // The page is asked for before the sub-command byte, so every ESC ( form counts as drawing, the
  // foreign ones too; an ended input then takes the default branch.
  if (!Page(false, stop)) return !stop;
  switch (Read()) {
    case 'B': {  // count, a byte not used, the data
      const int count = Read();
      // A missing count or skipped byte sends nothing. Data cut off by the end still goes to the
      // output, so count 5 with "ab" gives barcode ab.
      if (count < 0 || Read() < 0) return true;
      std::string data;
      for (int i = 0, b; i < count && (b = Read()) >= 0; ++i) data += static_cast<char>(b);
      out_.Barcode(data);
      return true;
    }
    case 'V': {  // nL nH not used, then m: m/360 inch below the top
      int unused = 0, m = 0;
      // Bytes 104 and 1 give m = 360, one inch.
      if (Word(unused) && Word(m)) out_.VerticalPosition(m);
      return true;
    }
    case '-': {  // nL nH m not used, d1 the line, d2 0: both off
      int bytes[5];
      for (int& b : bytes)
        if ((b = Read()) < 0) return true;
      // Bytes 0 to 2 are nL, nH and m. d1 is 1 or "1" for underline, 2 or "2" for strike-through,
      // else no line; a d2 of 0 or "0" then turns both off, after any switch on. Bytes 3 0 1 2 "0"
      // give strike on, underline off, strike off, score 2 off.
      const int line = IsOne(bytes[3]) ? 1 : (bytes[3] == 2 || bytes[3] == '2') ? 2 : 0;
      if (line == 1) SetUnderline(true);
      if (line == 2) SetStrikeOut(true);
      if (IsZero(bytes[4])) {
        SetUnderline(false);
        SetStrikeOut(false);
      }
      out_.ScoreLines(line, IsZero(bytes[4]));
      return true;
    }
    case 'P': {
      const int n = Read();
      // 1 or "1" sets the flag; any other byte clears it.
      if (n >= 0) job_.m_bAbsFromEdge = IsOne(n) ? 1 : 0;
      return true;
    }
    case 's': case '1':
      ForeignSequence();
      return true;
    default:
      return true;
  }
}

void Decoder::Reset() {
  // Score lines are switched off first so the output hears of it before Reset, which Output
  // expects after the modes; the tab stops are restored last.
  SetUnderline(false);
  SetStrikeOut(false);
  job_.m_bCondensed = job_.m_bItalic = job_.m_bBold = 0;
  job_.m_nDoubleWidth = job_.m_bDoubleHeight = job_.m_nScript = 0;
  job_.m_nCharGap = 0;
  job_.m_nPitch = 10;
  job_.m_nCharWidth120 = 0;
  if (job_.m_nNationalSet < 99) job_.m_nNationalSet = 0;  // sets 99 and 100 are the job's
  out_.Reset();
  ClearVerticalTabs(job_);
  SetDefaultTabs(job_);
}

bool Decoder::BitImageCommand(int mode) {
  // An unknown mode returns false before BitImageStart and before any size byte is read.
  const Density* d = nullptr;
  for (const auto& entry : kDensities)
    if (entry.mode == mode) d = &entry;
  if (!d) return false;
  out_.BitImageStart();
  int nl = Read(), nh = Read();
  // A size cut off by the end returns false after BitImageStart, with nothing drawn.
  if (nl < 0 || nh < 0) return false;
  // A high byte above 31 counts as 0, so ESC Y 1 32 gives one column.
  if (nh > 31) nh = 0;
  BitImage image;
  const int columns = nl + 256 * nh;
  const int rows = 8 * d->bytes;
  image.hdpi = d->hdpi;
  // A vdpi of 0 in the table means 72 dots with nine pins, else 60.
  image.vdpi = d->vdpi ? d->vdpi : (job_.m_bNinePin ? 72 : 60);
  image.columns = columns;
  // The bitmap is at least one column wide, so it is still a valid bitmap for a zero count.
  image.dots = platform::Bitmap::mono(std::max(columns, 1), rows);
  // Data comes column by column, d->bytes bytes each from the top, and bit 7 of byte k is row 8k.
  // A 0 byte, or one past the end, inks nothing, and reading goes on to the full count. ESC K 2 0
  // 0x81 0 inks rows 0 and 7 of column 0.
  for (int col = 0; col < columns; ++col) {
    for (int k = 0; k < d->bytes; ++k) {
      const int v = Read();
      if (v <= 0) continue;
      for (int bit = 0; bit < 8; ++bit)
        if (v & (0x80 >> bit))
          image.dots.pixels[static_cast<std::size_t>(8 * k + bit) *
                                static_cast<std::size_t>(image.dots.stride) +
                            static_cast<std::size_t>(col / 8)] |=
              static_cast<std::uint8_t>(0x80 >> (col % 8));
    }
  }
  // Zero columns read no data and draw nothing, though BitImageStart was already sent.
  if (columns == 0) return false;
  out_.DrawBitImage(image);
  return true;
}

}  // namespace

// A fresh Decoder per call; only the job context and the input position carry over between calls.
bool Decode(CPrinting& job, Output& out) { return Decoder(job, out).Run(); }

// ---- look-ahead and parameter blocks ---------------------------------------------

void SetCopiesFromByte(CPrinting& job, int c) {
  // Bytes above 48 are ASCII digits, so "3" (51) becomes 3. The high byte of m_nCopies is kept and
  // the low byte replaced before clamping, so with a zero high byte a byte of 0 ends as 1.
  if (c > 48) c -= 48;
  int copies = (job.m_nCopies & 0xFF00) | (c & 0xFF);
  job.m_nCopies = static_cast<short>(std::clamp(copies, 1, kMaxCopies));
}

void SetOrientationOrDuplex(CPrinting& job, int c) {
  // P stores orientation 1 and L 2; S, V and H store duplex 1, 2 and 3.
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
  // Each step reads one byte and, after ESC, its command and parameters, so 21 steps may read more
  // than 21 bytes; a form feed or the end stops the scan.
  for (int step = 0; step < 21; ++step) {
    int b = in.ReadByte();
    if (b < 0 || b == 12) break;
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
      // A bin of 255 leaves m_nBin unchanged here, while the decoder's ESC EM still sends 255 to
      // the output.
      if (lo >= 0 && hi >= 0 && lo + 256 * hi != 255) job.m_nBin = static_cast<short>(lo + 256 * hi);
    }
  }
  // The input goes back to where the scan began, so the decoder reads these commands again.
  in.Seek(start);
}

int ReadInBandBlock(CPrinting& job, std::string& text, int* resolution) {
  text.clear();
  // Reading stops at the closing quote, which is consumed, at a 0 byte or at the end of the input.
  for (int i = 0; i < kInBandReads; ++i) {
    int b = job.m_fileIn.ReadByte();
    if (b <= 0 || b == '"') break;
    text += static_cast<char>(b);
  }
  if (text.size() > kInBandText) text.resize(kInBandText);
  // Any "/" makes it a switch block, stored after two spaces: "/S" becomes "  /S".
  if (text.find('/') != std::string::npos) {
    job.m_strInBand = "  " + text;
    return 1;
  }
  if (auto comma = text.find(','); comma != std::string::npos) {
    // The text after the first comma goes through atoi, so "logo.png,300" gives 300 and the name
    // "logo.png"; without a comma *resolution keeps the caller's value.
    if (resolution) *resolution = std::atoi(text.c_str() + comma + 1);
    text.resize(comma);
  }
  return 0;
}

// ---- tab stops -------------------------------------------------------------------

void SetDefaultTabs(CPrinting& job) {
  // For example a text width of 800 puts the stops at 8, 16 and so on up to 256.
  for (int k = 0; k < 32; ++k)
    job.m_fHTabs[k] = static_cast<float>(k + 1) * job.m_fTextWidth / 100.0f;
}

void ClearVerticalTabs(CPrinting& job) {
  for (float& t : job.m_fVTabs) t = 0;
  job.m_nVTabCount = 0;
}

void SetHorizontalTabs(CPrinting& job, const std::vector<int>& stops) {
  // Stops past the given list keep the defaults and values past 32 are ignored; stop i is its
  // count of character cells times m_fCharWidth.
  SetDefaultTabs(job);
  for (std::size_t i = 0; i < stops.size() && i < 32; ++i)
    job.m_fHTabs[i] = static_cast<float>(stops[i]) * job.m_fCharWidth;
}

void SetVerticalTabs(CPrinting& job, const std::vector<int>& lines) {
  ClearVerticalTabs(job);
  for (std::size_t i = 0; i < lines.size() && i < 16; ++i) {
    job.m_fVTabs[i] = -static_cast<float>(lines[i] - 1) * job.m_fLineSpacing;
    job.m_nVTabCount = 1;
  }
}

void SetTabIncrement(CPrinting& job, int m, int n) {
  if (m == 0) {
    // Stop k is at k * n cells, so the first stop is at 0; for m 1 stop k is k * (n - 1) lines
    // down, and n 3 gives 0, -2 and -4 line spacings.
    for (int k = 0; k < 32; ++k) job.m_fHTabs[k] = static_cast<float>(k * n) * job.m_fCharWidth;
  } else {
    job.m_nVTabCount = 1;
    for (int k = 0; k < 16; ++k)
      job.m_fVTabs[k] = -static_cast<float>(k * (n - 1)) * job.m_fLineSpacing;
  }
}

}  // namespace tiskalo::escp
