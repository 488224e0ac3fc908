// config_model.h - the configuration dialog's mappings, free of any toolkit.
//
// The output list (ten choices) to and from the destination switches, the
// code-page list to and from the character and national sets, the colours
// of the font list, and the number rules of the fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/font_provider.h"

namespace tiskalo::shell::ui {

// Output list items.
enum OutputChoice {
  kOutPrinter = 0,
  kOutMailEmf = 1,
  kOutMailRtf = 2,
  kOutMailPdf = 3,
  kOutFileEmf = 4,
  kOutFileRtf = 5,
  kOutFilePdf = 6,
  kOutWord = 7,
  kOutPdf = 8,
  kOutRaw = 9,
  kOutEnableAll = 999,  // not an item: every rendering control enabled again
};

// The item of the current switches.
int OutputChoiceOf(const CPrinting& p);

struct OutputFields {
  std::string addresses;
  std::string subject;
  bool withUi = false;
  bool overSmtp = false;
  std::string printer;         // selected in the printer list
  std::string defaultPrinter;  // the system's
};

// Stores an output choice into the switches (Save).
void ApplyOutputChoice(CPrinting& p, int choice, const OutputFields& f);

// "addresses\subject" split at the first backslash.
std::pair<std::string, std::string> SplitEmail(const std::string& email);

struct CodePageItem {
  const char* text;  // "OEM (%d)" takes the OEM code page
  std::uint8_t charset;
  int nationalSet;   // -1: not changed
};
const std::vector<CodePageItem>& CodePageItems();
// The item of the current character and national sets.
int CodePageItemOf(const CPrinting& p);
// Maps an item back; sets the national set for items 13 and 15 at once.
std::uint8_t CodePageToCharset(int item, CPrinting& p);

// Background of a face in the font list (0xRRGGBB) and its text colour.
struct FaceColours {
  std::uint32_t background;
  std::uint32_t text;
};
inline constexpr std::uint32_t kFaceWhite = 0xFFFFFF;
inline constexpr std::uint32_t kFaceFixed = 0xE0FFE0;
inline constexpr std::uint32_t kFaceProportional = 0xFFFFE0;
inline constexpr std::uint32_t kFaceMissingSet = 0xFFD2D2;
FaceColours FaceColoursOf(platform::FontProvider& fonts, const std::string& face,
                          std::uint8_t charset);

// A field read as an integer: nullopt when it is not a number.
std::optional<long long> ReadInteger(const std::string& text);
// Width, rows and euro code: not a number or above `limit` gives 0.
int NumberOrZero(const std::string& text, int limit);
// Copies of the print-setup dialog: 0 or not a number gives 1, at most 40.
int CopiesFrom(const std::string& text);

}  // namespace tiskalo::shell::ui
