// switches.cpp - words of a switch text and the table of switch rows.
#include "tiskalo/shell/switches.h"

#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "tiskalo/shell/translate.h"

namespace tiskalo::shell {

namespace {

// The same caps as the settings file: a quoted value keeps at most 259 characters, a font name 31.
constexpr std::size_t kTextField = 259;
constexpr std::size_t kFontField = 31;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

struct Word {
  std::size_t start = 0, end = 0;
  bool isSwitch = false;
};

struct Words {
  std::vector<Word> words;
  std::optional<std::string> quotedName;  // the last "..." part
};

// Splits at blanks; quotes keep blanks inside a word (single quotes only in
// a word that begins like a switch). `dashAllowed`: "-" starts a switch.
Words Split(std::string_view t, bool dashAllowed) {
  Words out;
  std::size_t i = 0;
  while (i < t.size()) {
    if (IsBlank(t[i])) {
      ++i;
      continue;
    }
    Word w;
    w.start = i;
    // With dashAllowed false a word beginning with "-" is a plain word, never a switch.
    bool switchLike = t[i] == '/' || (t[i] == '-' && dashAllowed);
    bool innerSlash = false;
    for (; i < t.size() && !IsBlank(t[i]); ++i) {
      char c = t[i];
      // Double quotes group in every word, single quotes only in switch-like ones, so an
      // apostrophe in a file name holds no blanks together; an unclosed quote runs to the end of
      // the text.
      if (c == '"' || (c == '\'' && switchLike)) {
        auto close = t.find(c, i + 1);
        if (close == std::string_view::npos) close = t.size();
        if (c == '"') out.quotedName = std::string(t.substr(i + 1, close - i - 1));
        i = close;
        if (i == t.size()) break;
        continue;
      }
      // Quoted parts are jumped over, so only a bare "/" after the first character marks a path:
      // "/home/x/1.dok" is no switch, "/SEL'a/b'" is.
      if (c == '/' && i > w.start) innerSlash = true;
    }
    w.end = i;
    w.isSwitch = switchLike && !innerSlash;
    out.words.push_back(w);
  }
  return out;
}

// Reads switch values at offsets counted from the switch character.
class SwitchText {
 public:
  // The view runs from the switch character to the end of the whole text, so offset 0 is the "/"
  // and a value may be read past the word, as in "/EURO 164"; At gives '\0' beyond the end.
  explicit SwitchText(std::string_view rest) : s_(rest) {}

  char At(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }
  char Up(std::size_t k) const { return Upper(At(k)); }
  bool Is(std::size_t k, char c) const { return Up(k) == c; }
  // The letters of `pattern` from offset k on ('?' any character).
  bool Matches(std::size_t k, std::string_view pattern) const {
    // The pattern must be in capitals since only the text is uppercased; Starts matches from
    // offset 1, so Starts("SEL") fits "/sel", "/SEL2" and "/SELECT".
    for (std::size_t i = 0; i < pattern.size(); ++i)
      if (pattern[i] != '?' && Up(k + i) != pattern[i]) return false;
    return true;
  }
  bool Starts(std::string_view prefix) const { return Matches(1, prefix); }
  // Decimal integer: optional blanks and sign, digits; none gives 0.
  int Int(std::size_t k) const {
    Number n = Signed(k, INT_MAX);
    return static_cast<int>(n.negative ? -n.magnitude : n.magnitude);
  }
  // Decimal number with a point, in thousandths (truncated).
  int Thousandths(std::size_t k) const {
    // E.g. "1.25": whole part 1 gives 1000, then 2 * 100 and 5 * 10 give 1250; a fourth decimal
    // gets scale 0 and adds nothing, and "-0.5" gives -500. The cap keeps the * 1000 within int.
    Number n = Signed(k, INT_MAX / 1000);
    long long v = n.magnitude * 1000;
    if (At(n.end) == '.') {
      k = n.end + 1;
      for (long long scale = 100; At(k) >= '0' && At(k) <= '9'; ++k, scale /= 10)
        v += (At(k) - '0') * scale;
    }
    return static_cast<int>(n.negative ? -v : v);
  }
  // The single-quoted value whose quote is at offset k.
  std::optional<std::string> Quoted(std::size_t k, std::size_t limit = kTextField) const {
    if (At(k) != '\'') return std::nullopt;
    auto close = s_.find('\'', k + 1);
    // An unclosed quote takes the rest of the text, later words included, cut to limit.
    if (close == std::string_view::npos) close = s_.size();
    return std::string(s_.substr(k + 1, std::min(close - k - 1, limit)));
  }

 private:
  struct Number {
    bool negative;
    long long magnitude;  // the digits' value, at most `cap`
    std::size_t end;      // offset after the digits
  };
  // Optional blanks and sign, then digits.
  Number Signed(std::size_t k, long long cap) const {
    while (IsBlank(At(k))) ++k;
    bool negative = At(k) == '-';
    if (At(k) == '-' || At(k) == '+') ++k;
    long long v = 0;
    for (; At(k) >= '0' && At(k) <= '9'; ++k) v = std::min<long long>(v * 10 + (At(k) - '0'), cap);
    return {negative, v, k};
  }

  std::string_view s_;
};

// Character set of code page 125x by its last digit; 0 where none fits.
std::uint8_t CharsetOfCodePage125x(char digit) {
  static constexpr std::uint8_t kCharsets[] = {238, 204, 0, 161, 162, 177, 178, 186};
  return digit >= '0' && digit <= '7' ? kCharsets[digit - '0'] : 0;
}

void SetQuoted(const SwitchText& s, std::size_t k, std::string& field) {
  if (auto q = s.Quoted(k)) field = *q;
}

// Recipients of a "P" form: directly after the "P", or three characters on.
void SetRecipients(const SwitchText& s, std::size_t pOffset, CPrinting& p) {
  // E.g. "/EMAILP'a@b'" with pOffset 6 reads the quote at 7 and sets mail-only; with characters
  // between, the quote is expected at pOffset + 4; without the "P" the quote sits at pOffset
  // itself.
  if (s.Is(pOffset, 'P')) {
    p.m_bMailOnly = 1;
    SetQuoted(s, s.At(pOffset + 1) == '\'' ? pOffset + 1 : pOffset + 4, p.m_szEmail);
  } else {
    SetQuoted(s, pOffset, p.m_szEmail);
  }
}

void Watermark(const SwitchText& s, CPrinting& p) {
  auto q = s.Quoted(6);
  if (!q) return;
  // Commas split the value when it has any, else "#": "/IMAGE'logo,10,20,300'" gives the name
  // logo, x 10, y 20 and 300 dpi; missing parts leave the old numbers, a part that is no number
  // gives 0, and the blank put in front gives Int the offset 1 it reads from.
  char sep = q->find(',') != std::string::npos ? ',' : '#';
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto at = q->find(sep, start);
    parts.push_back(q->substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  p.m_szWatermark = parts[0];
  int* numbers[] = {&p.m_nWatermarkX, &p.m_nWatermarkY, &p.m_nWatermarkDpi};
  for (std::size_t i = 1; i < parts.size() && i <= 3; ++i)
    *numbers[i - 1] = SwitchText(" " + parts[i]).Int(1);
}

void Paper(const SwitchText& s, CPrinting& p) {
  // Paper names by their letters after "/PAGE" ('?': any); the first that fits.
  static constexpr std::pair<std::string_view, short> kNames[] = {
      {"A4", 9},  {"A3", 8},  {"A5", 11}, {"B4", 12}, {"B5", 13},
      {"L?T", 1}, {"L?D", 4}, {"L?G", 5}, {"E", 7},   {"F", 14}};
  // Order matters, the first fit wins: "/PAGELETTER" fits "L?T", and "E" fits any name beginning
  // with E.
  for (auto [name, code] : kNames) {
    if (s.Matches(5, name)) {
      p.m_page.m_nPaper = code;
      return;
    }
  }
  // E.g. "/PAGE210X297": k stops on the 'X' at offset 8, the width 210 is read at 5 and the height
  // 297 at 9.
  if (s.At(5) >= '0' && s.At(5) <= '9') {
    // A custom size needs both sides; without "x" the switch changes nothing.
    std::size_t k = 5;
    while (s.At(k) >= '0' && s.At(k) <= '9') ++k;
    if (s.Up(k) != 'X') return;
    p.m_page.m_nCustomWidth = s.Int(5);
    p.m_page.m_nCustomHeight = s.Int(k + 1);
    p.m_page.m_nPaper = kPaperCustom;
  }
}

// End stops the parse at once; ParseCommandLine then returns 0 and takes no file name.
enum class Act { Go, End };

// The layout rows (the only ones an untrusted in-band block may use).
void ApplyLayoutRow(const SwitchText& s, CPrinting& p) {
  // The rows are separate ifs, so one word may meet several; "/GOFF" gives 0, "/GON" and any other
  // "/GO" word 1.
  if (s.Starts("GO")) p.m_nGraphicsChars = s.Is(3, 'F') ? 0 : 1;
  if (s.Starts("CP1")) p.m_nCharset = CharsetOfCodePage125x(s.At(6));
  if (s.Starts("CP4")) {
    p.m_nNationalSet = 99;
    p.m_nCharset = p.m_bWin9x ? 255 : 238;
  }
  if (s.Starts("CP8")) {
    if (s.At(4) == '6') {
      p.m_nNationalSet = 100;
      p.m_nCharset = 0;
    } else if (s.At(4) == '7')
      p.m_nCharset = 222;
  }
  if (s.Starts("CP9")) {
    if (s.At(4) == '4')
      p.m_nCharset = 129;
    else if (s.At(4) == '5')
      p.m_nCharset = 136;
    else
      p.m_nCharset = s.At(5) == '2' ? 128 : 134;
  }
  // "/CPI12" sets pitch 12, "/CPI17" condensed pitch 10, "/CPI8" a width of 120 / 8 = 15, "/CPIA"
  // automatic pitch; each clears condensed first.
  if (s.Starts("CPI")) {
    p.m_bCondensed = 0;
    if (s.Is(4, 'A')) {
      p.m_bAutoPitch = 1;
    } else {
      int n = s.Int(4);
      if (n == 10 || n == 12 || n == 15)
        p.m_nPitch = n;
      else if (n == 17) {
        p.m_bCondensed = 1;
        p.m_nPitch = 10;
      } else if (n == 20) {
        p.m_bCondensed = 1;
        p.m_nPitch = 12;
      } else if (n > 0)
        p.m_nCharWidth120 = 120 / n;
    }
  }
  if (s.Starts("F") && s.At(2) == '\'') {
    if (auto q = s.Quoted(2, kFontField)) p.m_szFont = *q;
  }
  if (s.Starts("FIT")) p.m_nFitPercent = s.Int(4);
  // A digit right after the switch character: "/9PIN" gives nine-pin, "/66" 66 lines, and "/150"
  // 0, since more than 140 is not taken.
  if (s.At(1) >= '1' && s.At(1) <= '9') {
    if (s.Is(2, 'P')) {
      p.m_bNinePin = 1;
    } else {
      int n = s.Int(1);
      p.m_nLinesPerPage = n > 140 ? 0 : n;
    }
  }
  if (s.Starts("LAN")) p.m_bLandscape = 1;
  if (s.Starts("LUC")) p.m_szFont = "Lucida Console";
  if (s.Starts("LIN")) p.m_bLines = 1;
  if (s.Starts("EURO")) {
    int n = s.Int(5);
    p.m_nEuroCode = n == 0 ? 128 : n;
  }
  if (s.Is(1, 'P') && s.Is(3, 'G') && s.Is(4, 'E')) Paper(s, p);
  if (s.Starts("LEFT")) p.m_nLeftMargin = s.Thousandths(5);
  if (s.Starts("TOP")) p.m_nTopMargin = s.Thousandths(4);
  if (s.Starts("M")) p.m_bModernFont = 0;
}

// An empty instance id raises the bare kMutexDestroy, which CheckUnloadRequest of every instance
// heeds; the wait for the resident flag to vanish lasts at most 60 * 500 ms = 30 s, and the parse
// ends either way.
Act Unload(CPrinting& p, const ParseOptions& o) {
  if (!o.signals) return Act::End;
  if (!o.signals->Create(kMutexDestroy + p.m_strInstanceId)) return Act::End;
  std::string resident = p.m_strInstanceId.empty() ? std::string(kMutexResident)
                                                   : kMutexResidentId + p.m_strInstanceId;
  for (int i = 0; i < 60; ++i) {
    o.signals->Sleep(std::chrono::milliseconds(500));
    if (!o.signals->Exists(resident)) break;
  }
  return Act::End;
}

Act ApplyRows(const SwitchText& s, CPrinting& p, int commandLine, const ParseOptions& o) {
  ApplyLayoutRow(s, p);
  if (o.layoutOnly) return Act::Go;
  if (s.Starts("BMP")) p.m_bBitmapFiles = 1;
  if (s.Starts("CHOP")) {
    int n = s.Int(5);
    p.m_nChop = n <= 0 ? 5 : n;
  }
  // Only a bare "/S", followed by a blank or the end, is silent; "/SEL" and "/SMTP" are not.
  if (s.Starts("S") && (IsBlank(s.At(2)) || s.At(2) == '\0')) p.m_bSilent = 1;
  if (s.Starts("SEL")) {
    if (s.At(4) == '\'')
      SetQuoted(s, 4, p.m_szPrinter);
    else if (s.At(4) == '2')
      p.m_bSelectDestination = 1;
    else
      p.m_bSelectPrinter = 1;
  }
  if (s.Starts("SM")) {
    p.m_nMailMode = s.Is(3, 'U') ? 4 : 3;
    SetRecipients(s, 5, p);
  }
  if (s.Starts("JOB") && s.At(4) == '\'') SetQuoted(s, 4, p.m_szJobName);
  if (s.Starts("IMA") && s.At(6) == '\'') Watermark(s, p);
  // "/EMAIL" gives 1 and "/EMLUI" 2; another "/EM" word reads recipients only when a mail mode is
  // already set.
  if (s.Starts("EM")) {
    if (s.Is(3, 'A'))
      p.m_nMailMode = 1;
    else if (s.Is(3, 'L'))
      p.m_nMailMode = 2;
    if (p.m_nMailMode != 0) SetRecipients(s, 6, p);
  }
  if (s.Starts("FI") && !s.Is(3, 'T')) {
    p.m_bToFile = 1;
    SetQuoted(s, 5, p.m_szOutputPath);
  }
  if (s.Starts("FO") && s.Is(5, 'S')) {
    p.m_bRestoreFocus = 1;
    p.m_nFocusSeconds = s.Int(6);
  }
  // "/DELAY5" delays 5 seconds; "/DELA" without the Y changes nothing, while any other "/DEL" word
  // deletes the input.
  if (s.Starts("DEL")) {
    if (s.Is(4, 'A')) {
      if (s.Is(5, 'Y')) p.m_nDelay = s.Int(6);
    } else {
      p.m_bDeleteInput = 1;
    }
  }
  if (s.Starts("LNG")) {
    std::string code;
    for (std::size_t k = 4; k <= 5; ++k)
      if (s.At(k) != '\0' && !IsBlank(s.At(k))) code += s.Up(k);
    p.m_szLanguage = code;
  }
  if (s.Starts("PD")) {
    p.m_bPdf = 1;
    p.m_bRaw = p.m_bRtf = 0;
    if (s.Is(3, 'P')) p.m_bPrintAfter = 1;
  }
  if (s.Starts("U") && commandLine) return Unload(p, o);
  if (s.Starts("RA")) {
    p.m_bRaw = 1;
    p.m_bPdf = p.m_bRtf = 0;
    p.m_nMailMode = 0;
  }
  if (s.Starts("RT")) {
    p.m_bRaw = p.m_bPdf = 0;
    p.m_bRtf = 1;
    if (s.Is(3, 'P')) p.m_bPrintAfter = 1;
    if (s.Is(4, 'G')) p.m_bRtfG = 1;
  }
  // "/RAW" and "/RTF" are kept out by their second letter; "/R1" refuses to start when a resident
  // flag is already raised.
  if (s.Starts("R") && !s.Is(2, 'A') && !s.Is(2, 'T') && commandLine) {
    p.m_bResident = 1;
    if (s.At(2) == '1' && o.signals && o.signals->Exists(kMutexResident)) {
      ShowPlainMessageBox(Translate(p, 2, "Cannot start Tiskalo in resident mode"),
                          Translate(p, 4,
                                    "An istance of Tiskalo is already running in resident "
                                    "mode.\nUnload it with TISKALO.EXE /U, and then try again."));
      return Act::End;
    }
  }
  return Act::Go;
}

// "/TRAY", "/TRAY0", "/TRAY'text'" and "/IDn" of the command line.
void PreScan(const std::string_view text, const Words& words, CPrinting& p, const ParseOptions& o) {
  // Runs before ApplyRows, so the instance id is known to "/U" wherever "/ID" stands, and the
  // settings "/TRAY" loads are the base the switch rows then override; walking backwards lets the
  // leftmost "/ID" win.
  for (auto w = words.words.rbegin(); w != words.words.rend(); ++w) {
    if (!w->isSwitch) continue;
    SwitchText s(text.substr(w->start));
    if (s.Starts("TRA")) {
      p.m_bTray = p.m_bResident = 1;
      std::size_t quote = 5;
      // "/TRAY0" skips the settings and moves the text quote to offset 6.
      if (s.At(5) == '0') {
        quote = 6;
      } else {
        LoadSettings(p, o.settingsPath);
      }
      SetQuoted(s, quote, p.m_szTrayText);
    } else if (s.Starts("ID")) {
      p.m_strInstanceId = std::to_string(s.Int(3));
    }
  }
}

// Only the layout switches of the reset list.
void ResetLayoutSwitches(CPrinting& p) {
  p.m_nGraphicsChars = -1;
  p.m_nLinesPerPage = 0;
  p.m_bLandscape = 0;
  p.m_bLines = 0;
  p.m_bNinePin = 0;
  p.m_nFitPercent = 0;
  p.m_bModernFont = 1;
}

}  // namespace

int ParseCommandLine(CPrinting& p, std::string_view text, int commandLine,
                     const ParseOptions& options) {
  if (options.layoutOnly)
    ResetLayoutSwitches(p);
  else
    p.ResetJobSwitches();
  // A single quote anywhere on the command line turns "-" words into plain words, so with
  // "/SEL'x'" present, "-a.txt" is never a switch.
  bool quoteFlag = commandLine && text.find('\'') != std::string_view::npos;
  Words words = Split(text, !quoteFlag);
  if (commandLine) PreScan(text, words, p, options);

  // Backwards, so of two clashing switches the leftmost is applied last and wins: in "/PDF /RAW"
  // the PDF row clears m_bRaw.
  for (auto w = words.words.rbegin(); w != words.words.rend(); ++w) {
    if (!w->isSwitch) continue;
    if (ApplyRows(SwitchText(text.substr(w->start)), p, commandLine, options) == Act::End) return 0;
  }

  // The last double-quoted part wins; else the last word when it is no switch and does not begin
  // with "-", e.g. "report.txt" in "/DEL report.txt".
  std::optional<std::string> name = words.quotedName;
  if (!name && !words.words.empty() && !words.words.back().isSwitch) {
    const Word& last = words.words.back();
    std::string_view t = text.substr(last.start, last.end - last.start);
    if (t.front() != '-') name = std::string(t);
  }
  if (name && !options.layoutOnly) {
    p.m_szInput = name->substr(0, kTextField);
  } else if (!name && p.m_bMailOnly && !options.layoutOnly) {
    p.m_szInput = ".\\Tiskalo.ini";
  }
  p.FinishSwitchParse();
  return 1;
}

// argv[0] is skipped; e.g. {"tiskal", "/DEL", "my file.txt"} gives /DEL "my file.txt", while an
// argument already holding a double quote goes in unchanged.
std::string JoinArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    std::string_view a = argv[i];
    // One argument with a blank that is no switch is one file name.
    bool quote = a.find_first_of(" \t") != std::string_view::npos && a.front() != '/' &&
                 a.front() != '-' && a.find('"') == std::string_view::npos;
    if (quote) text += '"';
    text += a;
    if (quote) text += '"';
  }
  return text;
}

// The values brace-initialise LayoutSnapshot in the order of its members, so the two must stay in
// step, and RestoreLayout must copy back the same fields.
LayoutSnapshot TakeLayout(const CPrinting& p) {
  return {p.m_nLinesPerPage, p.m_bNinePin, p.m_nLeftMargin,    p.m_nTopMargin,  p.m_szFont,
          p.m_bCondensed,    p.m_nPitch,   p.m_nCharWidth120,  p.m_bAutoPitch,  p.m_page,
          p.m_bLandscape,    p.m_bLines,   p.m_nGraphicsChars, p.m_bModernFont, p.m_nFitPercent,
          p.m_nEuroCode,     p.m_nCharset, p.m_nNationalSet,   p.m_nCharsetUsed};
}

void RestoreLayout(CPrinting& p, const LayoutSnapshot& s) {
  p.m_nLinesPerPage = s.linesPerPage;
  p.m_bNinePin = s.ninePin;
  p.m_nLeftMargin = s.leftMargin;
  p.m_nTopMargin = s.topMargin;
  p.m_szFont = s.font;
  p.m_bCondensed = s.condensed;
  p.m_nPitch = s.pitch;
  p.m_nCharWidth120 = s.charWidth120;
  p.m_bAutoPitch = s.autoPitch;
  p.m_page = s.page;
  p.m_bLandscape = s.landscape;
  p.m_bLines = s.lines;
  p.m_nGraphicsChars = s.graphicsChars;
  p.m_bModernFont = s.modernFont;
  p.m_nFitPercent = s.fitPercent;
  p.m_nEuroCode = s.euroCode;
  p.m_nCharset = s.charset;
  p.m_nNationalSet = s.nationalSet;
  p.m_nCharsetUsed = s.charsetUsed;
}

}  // namespace tiskalo::shell
