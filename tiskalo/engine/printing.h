// printing.h - CPrinting, the print bridge's one job context per process.
//
// A plain aggregate of settings and state with public fields, read and
// written directly by the switch parser, the job pass, the interpreter and
// the writers. Lengths are thousandths of an inch (points inside the PDF
// writer). Booleans are ints holding 0 or 1, as the switch parser stores
// them. g_pPrinting points at the object from construction to destruction.
//
// Windows facilities become small interfaces: messages go through
// UserInterface (the shell supplies translation and dialogs), the tray icon
// and menu through TrayIcon and TrayMenu; fonts come from a FontProvider and
// drawing goes to a platform::Device.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tiskalo/engine/page_size.h"
#include "tiskalo/engine/print_file.h"
#include "tiskalo/platform/device.h"
#include "tiskalo/platform/font_provider.h"

namespace tiskalo {

inline constexpr const char* kTitle = "Tiskalo 3.7";
inline constexpr const char* kLineDrawFace = "MS LineDraw";
inline constexpr const char* kDefaultFace = "Courier New";

// Messages of the bridge; the shell translates and shows them.
class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // The text of message `id` (English when untranslated).
  virtual std::string Message(int id, std::string_view english) { (void)id; return std::string(english); }
  virtual void Show(const std::string& text) = 0;
};

// Writes messages to standard error: the default without a shell.
class StderrUserInterface : public UserInterface {
 public:
  void Show(const std::string& text) override;
};

// The resident tray icon: states 0-6 (enable, disable, toggle, working,
// back from work, idle again, restoring the focus).
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void Remove() = 0;
  virtual void SetState(int state) { (void)state; }
};

class TrayMenu {
 public:
  virtual ~TrayMenu() = default;
  virtual bool IsMenu() const = 0;
  virtual void Destroy() = 0;
};

class CPrinting {
 public:
  // Stores this object in g_pPrinting. Without a font provider the font
  // routines treat every face as missing; without a user interface messages
  // go to standard error.
  explicit CPrinting(platform::FontProvider* fonts = nullptr, UserInterface* ui = nullptr);
  virtual ~CPrinting();
  CPrinting(const CPrinting&) = delete;
  CPrinting& operator=(const CPrinting&) = delete;

  // Sets every field of the reset list; the switch parser calls it first.
  void ResetJobSwitches();
  // After a parse: automatic graphics characters (-1) become on only with
  // national set 99, and the next font selection uses m_nCharset.
  void FinishSwitchParse();

  // Fonts and national sets.
  void CheckFont(platform::Device& dc, int quiet);
  void SelectFont(platform::Device& dc, std::uint8_t ch, int force);
  int MapNationalChar(std::uint8_t* b);
  // Variable or proportional pitch: left-aligned cells; fixed: centred.
  void ApplyAlignment(platform::Device& dc) const;

  // Changes the tray icon's state; nothing outside tray mode.
  void SetTrayState(int state) {
    if (m_bTray && m_nid) m_nid->SetState(state);
  }

  // The (translated) text of a message, and showing a finished text.
  std::string MessageText(int id, std::string_view english) const;
  void ShowText(const std::string& text);

  // Services.
  platform::FontProvider* m_pFonts;
  UserInterface* m_pUi;

  // Shell and identity.
  const char* m_pszTitle = kTitle;
  std::string m_pszLanguageIni;
  std::string m_szLanguage;      // two upper-case letters or empty
  std::string m_strInstanceId;
  int m_bResident = 0;
  int m_bTray = 0;
  std::unique_ptr<TrayIcon> m_nid;
  std::unique_ptr<TrayMenu> m_hMenu;
  std::string m_szTrayText;
  int m_bEnabled = 1;
  int m_bDialogOpen = 0;
  int m_bWin9x = 0;              // never on this system

  // Input, destination and job switches (reset list: see ResetJobSwitches).
  std::string m_szInput;
  std::string m_szPrinter;
  int m_bSelectPrinter = 0;
  int m_bSelectDestination = 0;
  std::string m_szJobName = "Tiskalo";
  int m_bRaw = 0;
  int m_bPdf = 0;
  int m_bRtf = 0;
  int m_bRtfG = 0;
  int m_bPrintAfter = 0;
  std::string m_szOutputPath;
  int m_bToFile = 0;
  int m_bBitmapFiles = 0;
  int m_nMailMode = 0;
  int m_bMailOnly = 0;
  std::string m_szEmail;
  int m_bDeleteInput = 0;
  int m_nDelay = 0;
  int m_bRestoreFocus = 0;
  int m_nFocusSeconds = 0;
  int m_bSilent = 0;
  int m_nChop = 0;
  std::string m_strInBand;

  // Page, text and character settings.
  int m_nLeftMargin = 0;
  int m_nTopMargin = 0;
  int m_nLinesPerPage = 0;
  int m_bLandscape = 0;
  CPageSize m_page;
  int m_nFitPercent = 0;
  std::string m_szFont = kDefaultFace;  // at most 31 bytes
  std::uint8_t m_nCharset = 255;
  std::uint8_t m_nNationalSet = 0;
  int m_nEuroCode = 0;
  int m_nGraphicsChars = -1;
  int m_bLines = 0;
  int m_bNinePin = 0;
  int m_bModernFont = 1;
  int m_bAutoPitch = 0;
  std::string m_szWatermark;
  int m_nWatermarkX = 0;
  int m_nWatermarkY = 0;
  int m_nWatermarkDpi = 200;

  // Per-job state (the job pass).
  int m_nJobMailMode = 0;
  int m_bJobPdf = 0;
  int m_bJobRtf = 0;
  int m_bNoPages = 1;
  PrintFile m_fileIn;
  PrintFile m_fileOut;
  std::int64_t m_nPageStart = 0;
  short m_nCopies = 1;
  short m_nCopiesLeft = 1;
  short m_nOrientation = 0;
  short m_nBin = 0;
  short m_nDuplex = 0;
  // What the passes of this process did, for the exit status of a one-shot
  // run: files the input named and jobs that failed (message shown).
  int m_nFilesFound = 0;
  int m_nJobsFailed = 0;

  // Render state (the interpreter and the font routines).
  float m_fTextWidth = 8000.0f;
  float m_fScale = 1.0f;
  float m_fCharWidth = 100.0f;
  float m_fLineSpacing = 166.66667f;
  std::string m_pszFace;  // m_szFont, or kLineDrawFace for graphics characters
  std::uint8_t m_nCharsetUsed = 255;
  float m_fFaceWidthFactor = 1.0f;
  int m_bVariablePitch = 0;
  int m_nBaselineShift = 0;
  platform::LogFont m_font;                      // the font selected into the page
  int m_bCondensed = 0;
  int m_nPitch = 10;
  int m_nCharWidth120 = 0;
  std::uint8_t m_nEscXPitch = 0;
  int m_bProportional = 0;
  int m_nMoveUnit = 120;
  int m_nCharGap = 0;
  int m_bUnderline = 0;
  int m_bStrikeOut = 0;
  int m_bItalic = 0;
  int m_bBold = 0;
  int m_bDoubleHeight = 0;
  int m_nDoubleWidth = 0;
  int m_nScript = 0;
  int m_bAbsFromEdge = 0;
  float m_fVTabs[16] = {};
  int m_nVTabCount = 0;
  float m_fHTabs[32] = {};

  // Writer state (PDF and RTF writers).
  std::string m_strPdfPage;
  int m_nFontNumber = 0;
  int m_bRtfWideShown = 0;
  int m_bRtfTallShown = 0;
  int m_bRtfInBox = 0;
  int m_nRtfScale = 100;
  int m_nRtfLineSpacing = 0;
  int m_nRtfFineFeed = 0;
  int m_nRtfColour = 0;
  int m_nRtfTextHeight = 0;

  // The last logical font created (the font cache).
  std::optional<platform::LogFont> m_fontCache;
};

// The process's job context; null outside its lifetime.
extern CPrinting* g_pPrinting;

// Fills a message pattern: each "%s" or "%d" takes the next argument, "%%"
// is a percent sign; nothing else is interpreted, so translated patterns from
// the language file are safe to use.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string> args);
// Equal but for the case of letters (std::tolower).
bool SameTextNoCase(std::string_view a, std::string_view b);

}  // namespace tiskalo
