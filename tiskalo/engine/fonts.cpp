// fonts.cpp - font check, font selection with its cache, national characters.
//
// Heights and widths are thousandths of an inch. SelectFont turns the pitch
// and attribute state into a logical font and selects it only when it
// differs from the last one created, since the interpreter re-selects after
// nearly every command.
#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/charset.h"

namespace tiskalo {

namespace {
// The template cell, 180 high and 110 wide, is the same as plain 10-pitch text in PitchGeometry
// (180, 110, 80 columns), so the face's width factor is measured at that size.
constexpr int kTemplateHeight = 180;
constexpr int kTemplateWidth = 110;
constexpr std::size_t kMaxFaceLength = 31;  // LOGFONT face buffer less its terminator
}  // namespace

// ---- CFontEnum -------------------------------------------------------------

CFontEnum::CFontEnum(platform::FontProvider* fonts, int outputFace, const std::string& face)
    : m_pFonts(fonts), m_bOutput(outputFace == 1) {
  m_template.height = kTemplateHeight;
  m_template.width = kTemplateWidth;
  m_template.weight = 400;
  m_template.charset = 0;
  m_template.face = face.substr(0, kMaxFaceLength);
}

// Sets the template's character set and asks the provider for the face in that set. m_bFound is
// never cleared, so once one call finds the face, every later call on the same object returns 1.
// With no provider, the call returns the current value, which is 0 on a new object.
int CFontEnum::FindFace(std::uint8_t charset) {
  m_template.charset = charset;
  if (!m_pFonts) return m_bFound;
  if (auto exact = m_pFonts->findFace(m_template.face, charset)) {
    m_bFound = 1;
    if (m_bOutput && !m_bOutputSet) {  // copied once, from the first match
      m_outputFace = *exact;
      m_bOutputSet = true;
    }
  }
  return m_bFound;
}

// Returns 1 only when the provider gives an answer and that answer is "not fixed pitch". A face
// the provider cannot describe counts as fixed pitch (0).
int CFontEnum::PitchOf() {
  if (!m_pFonts) return 0;
  auto fixed = m_pFonts->isFixedPitch(m_template.face);
  return fixed && !*fixed ? 1 : 0;
}

void CFontEnum::ListFaces() {
  if (!m_pFonts) return;
  for (auto& face : m_pFonts->faces(m_template.charset)) m_faces.push_back(face);
}

// Rounds the advance of "C" at the template size and divides it by 115 when win9x is set,
// otherwise by 88. For example, an advance of 96.4 rounds to 96, and 96 / 88 gives about 1.09.
// With no provider the factor is 1.
float CFontEnum::MeasureWidthFactor(int win9x) {
  if (!m_pFonts) return 1.0f;
  auto font = m_pFonts->createFont(m_template);
  double advance = font->abc(font->mapByte('C')).advance();
  int extent = static_cast<int>(advance + 0.5);  // text extents are whole units
  if (extent <= 0) return 1.0f;                  // a face without "C" must not divide by 0
  return static_cast<float>(extent) / (win9x ? 115.0f : 88.0f);
}

// ---- Character sets and typefaces --------------------------------------------

int CharsetToCodePage(int charset) {
  // A value outside 0 to 255 cannot be a character set number, so it falls back to code page 437.
  if (charset < 0 || charset > 255) return 437;
  return platform::charsetToCodePage(static_cast<std::uint8_t>(charset));
}

const char* GetTypefaceName(int n) {
  static const char* const kFaces[] = {
      "Courier New",     "Lucida Console",    "Andale Mono", "Letter Gothic",
      "Monotype Corsiva", "Arial",            "Impact",      "Comic Sans MS",
      "Bookman Old Style", "Script",          "Times New Roman", "Century Gothic",
      "Monofur",         "Haettenschweiler",  "Garamond",    "Verdana",
      "Tahoma"};
  // The bounds match the 17 entries of kFaces.
  if (n < 0 || n > 16) return nullptr;
  return kFaces[n];
}

// ---- CPrinting::CheckFont --------------------------------------------------

void CPrinting::CheckFont(platform::Device& dc, int quiet) {
  // outputFace 1 makes FindFace record the provider's name for the first match, which is then
  // copied into m_szFont.
  CFontEnum anyFace(m_pFonts, 1, m_szFont);
  std::uint8_t measureCharset;
  // When the face is missing, m_szFont stays as given and the width is measured with the default
  // character set.
  if (!anyFace.FindFace(platform::kDefaultCharset)) {
    if (!m_bSilent) ShowText(FormatText(MessageText(13, "%s font does not exist"), {m_szFont}));
    measureCharset = platform::kDefaultCharset;
  } else {
    m_szFont = anyFace.Face();
    CFontEnum inSet(m_pFonts, 0, m_szFont);
    // A new enumerator is needed here because FindFace never resets m_bFound. Reusing anyFace
    // would report the face as present in any character set.
    if (inSet.FindFace(m_nCharset)) {
      measureCharset = m_nCharset;
    } else if (m_nCharset == platform::kOemCharset && m_bWin9x) {
      measureCharset = platform::kDefaultCharset;
    } else {
      std::string text =
          FormatText(MessageText(14, "%s font does not support the code page %d. These do:\n"),
                     {m_szFont, std::to_string(CharsetToCodePage(m_nCharset))});
      // The empty face name makes ListFaces return every face of m_nCharset. kDefaultFace is left
      // out of the list, and the last name keeps its trailing ", ".
      CFontEnum all(m_pFonts, 0, "");
      all.Template().charset = m_nCharset;
      all.ListFaces();
      for (const auto& face : all.FaceList())
        if (face != kDefaultFace) text += face + ", ";
      text += "\n\n";
      text += MessageText(15, "To hide this dialog, set silent mode (/S).");
      // The dialog depends on quiet and m_bSilent, but the fallback to character set 0 below
      // happens either way.
      if (quiet == 0 && !m_bSilent) ShowText(text);
      m_nCharset = 0;
      m_nCharsetUsed = 0;
      measureCharset = 0;
    }
  }
  // The third enumerator measures with the set chosen above: the requested set, the default set,
  // or 0.
  CFontEnum measure(m_pFonts, 0, m_szFont);
  measure.Template().charset = measureCharset;
  m_fFaceWidthFactor = measure.MeasureWidthFactor(m_bWin9x);
  m_bVariablePitch = measure.PitchOf();
  // Must follow PitchOf, since the alignment is chosen from the m_bVariablePitch it has just set.
  ApplyAlignment(dc);
}

// Variable-pitch or proportional text is left-aligned with character extra 14; fixed-pitch text is
// centred with extra 46.
void CPrinting::ApplyAlignment(platform::Device& dc) const {
  if (m_bVariablePitch || m_bProportional) {
    dc.setTextAlign(platform::TextAlign::Left);
    dc.setCharacterExtra(14);
  } else {
    dc.setTextAlign(platform::TextAlign::Centre);
    dc.setCharacterExtra(46);
  }
}

// ---- CPrinting::SelectFont -------------------------------------------------

namespace {

// The defaults (180 high, 80 columns, no shift) are what an unlisted positive pitch keeps.
struct Geometry {
  int h = 180;  // cell height
  int w = 0;    // nominal width
  int d = 80;   // columns over the text width
  int s = 0;    // baseline shift (down)
};

Geometry PitchGeometry(const CPrinting& p) {
  Geometry g;
  const bool c = p.m_bCondensed != 0;
  const bool dw = p.m_nDoubleWidth != 0;
  const bool modern = p.m_bModernFont != 0;
  // A set m_nCharWidth120 overrides the pitch table. For b = 12: w = 108, d = 80, h = 180. For b =
  // 24: w = 216, d = 40, h = 276. The height grows only above 12.
  if (p.m_nCharWidth120 > 0) {
    int b = p.m_nCharWidth120;
    g.w = 9 * b;
    g.d = 960 / b;
    g.h = b > 12 ? 4 * b + 180 : 180;
    return g;
  }
  auto set = [&g](int h, int w, int d, int s) { g = {h, w, d, s}; };
  // Each case picks height, width, columns and downward shift. For example, plain 12-pitch gives
  // 150, 90, 96 columns and a shift of 20.
  switch (p.m_nPitch) {
    case 10:
      if (c && dw) set(200, 140, 68, 0);
      else if (c && modern) set(180, 60, 137, 0);
      else if (c) set(100, 70, 137, 5);
      else if (dw) set(200, 220, 40, 0);
      else set(180, 110, 80, 0);
      break;
    case 12:
      if (c && dw) set(120, 110, 80, 0);
      else if (c && modern) set(160, 50, 160, 0);
      else if (c) set(90, 60, 160, 60);
      else if (dw) set(200, 170, 48, 0);
      else set(150, 90, 96, 20);
      break;
    case 15:
      if (dw) set(180, 140, 60, 0);
      else set(130, 80, 120, 30);
      break;
    default:
      // A negative pitch is a point size. For -10: h = 90, and without an ESC X pitch w = 0, d =
      // 160 and s = 8000 / 90 = 88. For -24: h = 216, and the shift becomes -54, that is, upward.
      if (p.m_nPitch < 0) {
        int points = -p.m_nPitch;
        g.h = 9 * points;
        // An ESC X pitch of 10 gives w = 110 and d = 80 columns.
        if (p.m_nEscXPitch > 0) {
          g.w = 1100 / p.m_nEscXPitch;
          g.d = 8 * p.m_nEscXPitch;
        } else {
          g.w = 0;
          g.d = 1600 / points;
        }
        g.s = g.h < 200 ? 8000 / g.h : -(g.h / 4);
      }
      break;
  }
  if (g.d <= 0) g.d = 1;  // a huge ESC X size must not divide by zero
  return g;
}

bool IsBoxDrawing(char32_t ch) { return ch >= 0x2500 && ch <= 0x2595; }

}  // namespace

// Derives the font from PitchGeometry, adjusts it for box drawing, double height, fixed lines per
// page and m_nScript, then selects it through the cache.
void CPrinting::SelectFont(platform::Device& dc, std::uint8_t ch, int force) {
  Geometry g = PitchGeometry(*this);
  // Each column's width is the text width divided by the column count, for example m_fTextWidth /
  // 80 at 10 pitch.
  m_fCharWidth = m_fTextWidth / static_cast<float>(g.d);
  int lfWidth = static_cast<int>(m_fScale * static_cast<float>(g.w));
  float factor = m_fFaceWidthFactor > 0 ? m_fFaceWidthFactor : 1.0f;
  // Dividing by the face factor narrows a wide face back to the nominal width. For example, 110
  // with a factor of 1.1 gives (110 + 0.5) / 1.1 = 100.
  int fontWidth = static_cast<int>((static_cast<float>(lfWidth) + 0.5f) / factor);
  std::string face = m_szFont;

  // ch 0 skips the per-character checks and selects the font for the pitch alone.
  if (ch != 0) {
    bool box = false;
    if (m_nGraphicsChars > 0 && m_pszFace == kLineDrawFace) {
      m_nCharsetUsed = platform::kDefaultCharset;
      face = kLineDrawFace;
      box = true;
    } else {
      if (m_nGraphicsChars > 0) m_nCharsetUsed = platform::kOemCharset;
      // The byte is read through the code page of the current character set, so the same byte can
      // be a box character under one set and not under another.
      char32_t uc = platform::codePageToUnicode(CharsetToCodePage(m_nCharsetUsed), ch);
      if (IsBoxDrawing(uc)) {
        CFontEnum oem(m_pFonts, 0, m_szFont);
        // When the face lacks the OEM set, or on win9x, kDefaultFace draws the box characters
        // instead.
        if (!oem.FindFace(platform::kOemCharset) || m_bWin9x) face = kDefaultFace;
        m_nCharsetUsed = platform::kOemCharset;
        box = true;
      }
    }
    if (box) {
      // Box characters take the unscaled width plus 8, not the factor-corrected width. Unless
      // double height is on, their height is the line spacing plus 24.
      fontWidth = lfWidth + 8;
      if (!m_bDoubleHeight) g.h = static_cast<int>(m_fLineSpacing) + 24;
    }
  }

  const int lineSpacing = static_cast<int>(m_fLineSpacing);
  // Double height adds 80% and raises the baseline by half of the increase. For example, h = 180
  // gives extra = 144, h = 324 and s = -72.
  if (m_bDoubleHeight) {
    int extra = static_cast<int>(0.8 * g.h);
    g.h += extra;
    g.s -= extra / 2;
  } else if (m_nLinesPerPage && g.h - 40 > lineSpacing) {
    g.s = g.h - lineSpacing - 40;
    g.h = lineSpacing + 20;
  }
  if (m_nScript) {
    g.h /= 2;
    // The height is halved for any m_nScript. Value 1 also moves the baseline down by half a line.
    if (m_nScript == 1) g.s += static_cast<int>(m_fLineSpacing / 2);
  }
  m_nBaselineShift = g.s;

  platform::LogFont lf;
  lf.height = g.h;
  lf.width = fontWidth;
  lf.weight = m_bBold ? 700 : 400;
  lf.italic = m_bItalic != 0;
  lf.underline = m_bUnderline != 0;
  lf.strikeOut = m_bStrikeOut != 0;
  lf.charset = m_nCharsetUsed;
  lf.face = face.substr(0, kMaxFaceLength);

  // The font is re-selected when the LogFont differs from the cached one, when there is no cache
  // yet, or when force is nonzero.
  if (!(m_fontCache && *m_fontCache == lf && force == 0)) {
    m_fontCache = lf;
    m_font = lf;
    dc.selectFont(lf);
  }
  // Resetting to m_nCharset means a character set chosen for one character, here or in
  // MapNationalChar, lasts only until the next selection.
  m_nCharsetUsed = m_nCharset;
}

// ---- CPrinting::MapNationalChar --------------------------------------------

int CPrinting::MapNationalChar(std::uint8_t* b) {
  // Bytes up to 32 return 3, unless underline or strike-out is on. In that case they become a
  // space, so the line is still drawn.
  if (*b <= 32) {
    if (!m_bUnderline && !m_bStrikeOut) return 3;
    *b = ' ';
  }
  // Set 100 replaces only bytes from 128 up, and any replacement is drawn with character set 0.
  if (m_nNationalSet == 100) {
    if (*b >= 128) {
      if (std::uint8_t r = Set100Replacement(*b)) {
        *b = r;
        m_nCharsetUsed = 0;
        return 2;
      }
    }
  } else if (m_nNationalSet > 0) {
    // Only these ten bytes can differ between national sets. If one of them has no replacement,
    // the function returns 0 at once, so the euro check below never sees it.
    switch (*b) {
      case '@': case '[': case '\\': case ']': case '^':
      case '`': case '{': case '|': case '}': case '~':
        if (std::uint8_t r = NationalReplacement(m_nNationalSet, *b)) {
          *b = r;
          // Set 99's replacements are drawn with the east European set; the other sets use set 0.
          m_nCharsetUsed = m_nNationalSet == 99 ? platform::kEastEuropeCharset : 0;
          return 2;
        }
        m_nCharsetUsed = m_nCharset;
        return 0;
      default:
        break;
    }
  }
  // m_nEuroCode 0 turns this off. Otherwise the chosen byte is drawn as byte 128 with character
  // set 0.
  if (m_nEuroCode != 0 && m_nEuroCode == *b) {
    *b = 128;
    m_nCharsetUsed = 0;
    return 2;
  }
  // Bytes 176 to 223 (0xB0 to 0xDF) return 1.
  return *b >= 176 && *b <= 223 ? 1 : 0;
}

}  // namespace tiskalo
