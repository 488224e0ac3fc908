// fonts.h - face enumeration, typeface names of ESC k and character sets.
//
// CFontEnum answers what a Windows face enumeration would: is a face there
// (for a character set), its exact name, its pitch, every face of a set, and
// the width factor of a face (the advance of "C" at the template size
// against the 88 units Courier New gives). The font selection itself is
// CPrinting::CheckFont / SelectFont / MapNationalChar (fonts.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tiskalo/platform/font_provider.h"

namespace tiskalo {

class CFontEnum {
 public:
  // outputFace 1: FindFace stores the exact name of the first match in Face().
  CFontEnum(platform::FontProvider* fonts, int outputFace, const std::string& face);
  virtual ~CFontEnum() = default;

  // Enumerates the template face with a character set (1 = any); sets found.
  int FindFace(std::uint8_t charset);
  // 1 when the face is of variable pitch (0 for a missing face).
  int PitchOf();
  // Appends every face of the template's character set to the face list.
  void ListFaces();
  float MeasureWidthFactor(int win9x);

  platform::LogFont& Template() { return m_template; }
  const std::vector<std::string>& FaceList() const { return m_faces; }
  const std::string& Face() const { return m_outputFace; }
  int Found() const { return m_bFound; }

 private:
  platform::FontProvider* m_pFonts;
  std::vector<std::string> m_faces;
  platform::LogFont m_template;
  int m_bFound = 0;
  bool m_bOutput;
  bool m_bOutputSet = false;
  std::string m_outputFace;
};

// Windows character set number to code page (255: the system's OEM page).
int CharsetToCodePage(int charset);

// Face of ESC k n for n = 0 to 16; nullptr for any other n.
const char* GetTypefaceName(int n);

// National replacement of byte b in set `set` (ESC R sets and 99); 0 = none.
std::uint8_t NationalReplacement(std::uint8_t set, std::uint8_t b);
// Set 100 (code page 860 shown with Windows-1252); 0 = not replaced.
std::uint8_t Set100Replacement(std::uint8_t b);

}  // namespace tiskalo
