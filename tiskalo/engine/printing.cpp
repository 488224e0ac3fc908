// printing.cpp - construction, reset list and messages of the job context.
#include "tiskalo/engine/printing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tiskalo {

// Set by the constructor and cleared by the destructor only while it still points at that object,
// so a second CPrinting takes over the pointer and destroying the first leaves it alone.
CPrinting* g_pPrinting = nullptr;

std::string FormatText(std::string_view pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A lone "%" at the end of the pattern, or followed by any letter other than s, d or %, is
    // copied unchanged.
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      char kind = pattern[i + 1];
      if (kind == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (kind == 's' || kind == 'd') {
        // A marker with no argument left is dropped. For example, "Cannot print to %s" with {"lp"}
        // gives "Cannot print to lp", and "%d%%" with {"5"} gives "5%".
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

void StderrUserInterface::Show(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

CPrinting::CPrinting(platform::FontProvider* fonts, UserInterface* ui)
    : m_pFonts(fonts), m_pUi(ui) {
  g_pPrinting = this;
}

CPrinting::~CPrinting() {
  // The icon and menu are torn down only in tray mode. Both files are closed before the global
  // pointer is cleared.
  if (m_bTray) {
    if (m_nid) m_nid->Remove();
    if (m_hMenu && m_hMenu->IsMenu()) m_hMenu->Destroy();
  }
  m_fileOut.Close();
  m_fileIn.Close();
  if (g_pPrinting == this) g_pPrinting = nullptr;
}

void CPrinting::ResetJobSwitches() {
  m_bSelectPrinter = 0;
  m_bSelectDestination = 0;
  m_bRaw = 0;
  m_bPdf = 0;
  m_bRtf = 0;
  m_bToFile = 0;
  m_bBitmapFiles = 0;
  m_nMailMode = 0;
  m_bMailOnly = 0;
  m_bDeleteInput = 0;
  m_nDelay = 0;
  m_bRestoreFocus = 0;
  m_nFocusSeconds = 0;
  m_bSilent = 0;
  m_nChop = 0;
  m_nLinesPerPage = 0;
  m_bLandscape = 0;
  m_nFitPercent = 0;
  // -1 means automatic. FinishSwitchParse resolves it after the parse.
  m_nGraphicsChars = -1;
  m_bLines = 0;
  m_bNinePin = 0;
  m_bModernFont = 1;
}

void CPrinting::FinishSwitchParse() {
  // For example, national set 99 with no graphics switch gives 1, and any other set gives 0.
  if (m_nGraphicsChars == -1) m_nGraphicsChars = m_nNationalSet == 99 ? 1 : 0;
  m_nCharsetUsed = m_nCharset;
}

std::string CPrinting::MessageText(int id, std::string_view english) const {
  return m_pUi ? m_pUi->Message(id, english) : std::string(english);
}

void CPrinting::ShowText(const std::string& text) {
  if (m_pUi) {
    m_pUi->Show(text);
  } else {
    // With no user interface, the text goes to standard error through a temporary fallback.
    StderrUserInterface fallback;
    fallback.Show(text);
  }
}

}  // namespace tiskalo
