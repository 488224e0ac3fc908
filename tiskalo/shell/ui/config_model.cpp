// config_model.cpp - output list, code pages, font colours, number rules.
#include "tiskalo/shell/ui/config_model.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tiskalo::shell::ui {

int OutputChoiceOf(const CPrinting& p) {
  if (p.m_bRaw) return kOutRaw;
  const int mail = p.m_nMailMode != 0;
  if (p.m_bRtf) return mail ? kOutMailRtf : p.m_bToFile ? kOutFileRtf : kOutWord;
  if (p.m_bPdf) return mail ? kOutMailPdf : p.m_bToFile ? kOutFilePdf : kOutPdf;
  return mail ? kOutMailEmf : p.m_bToFile ? kOutFileEmf : kOutPrinter;
}

std::pair<std::string, std::string> SplitEmail(const std::string& email) {
  auto cut = email.find('\\');
  if (cut == std::string::npos) return {email, ""};
  return {email.substr(0, cut), email.substr(cut + 1)};
}

// Every switch is cleared first, so a choice sets only its own flags; an unknown choice such as
// kOutEnableAll leaves all of them at zero, which OutputChoiceOf reads back as kOutPrinter.
void ApplyOutputChoice(CPrinting& p, int choice, const OutputFields& f) {
  p.m_nMailMode = p.m_bRaw = p.m_bPdf = p.m_bRtf = p.m_bToFile = 0;
  switch (choice) {
    case kOutMailEmf:
    case kOutMailRtf:
    case kOutMailPdf:
      p.m_bRtf = choice == kOutMailRtf;
      p.m_bPdf = choice == kOutMailPdf;
      // Joined with the backslash that SplitEmail cuts at, and cut to 259 characters, so a long
      // subject can lose its end.
      p.m_szEmail = (f.addresses + "\\" + f.subject).substr(0, 259);
      // withUi with overSmtp gives 4, overSmtp alone 3, withUi alone 2, neither 1; zero stays
      // reserved for no mail.
      p.m_nMailMode = f.withUi && f.overSmtp ? 4 : f.overSmtp ? 3 : f.withUi ? 2 : 1;
      break;
    case kOutFileEmf:
      p.m_bToFile = 1;
      break;
    case kOutFileRtf:
      p.m_bRtf = p.m_bToFile = 1;
      break;
    case kOutFilePdf:
      p.m_bPdf = p.m_bToFile = 1;
      break;
    case kOutWord:
      p.m_bRtf = 1;
      break;
    case kOutPdf:
      p.m_bPdf = 1;
      break;
    case kOutRaw:
    case kOutPrinter:
      p.m_bRaw = choice == kOutRaw;
      // The system's default printer is stored as an empty name, so the setting follows whatever
      // the default later becomes; the mail and file cases leave m_szPrinter untouched.
      p.m_szPrinter = f.printer == f.defaultPrinter ? std::string() : f.printer.substr(0, 259);
      break;
    default:
      break;
  }
}

const std::vector<CodePageItem>& CodePageItems() {
  static const std::vector<CodePageItem> kItems = {
      {"OEM (%d)", 255, -1},           {"ANSI (1252)", 0, -1},
      {"SHIFTJIS (932)", 128, -1},     {"HANGUL (949)", 129, -1},
      {"GB2312 (936)", 134, -1},       {"CHINESEBIG5 (950)", 136, -1},
      {"GREEK (1253)", 161, -1},       {"TURKISH (1254)", 162, -1},
      {"HEBREW (1255)", 177, -1},      {"ARABIC (1256)", 178, -1},
      {"BALTIC (1257)", 186, -1},      {"RUSSIAN (1251)", 204, -1},
      {"THAI (874)", 222, -1},         {"PORTUGUESE (860)", 0, 100},
      {"EASTEUROPE (1250)", 238, -1},  {"EE nonstandard CP437", 238, 99},
  };
  return kItems;
}

int CodePageItemOf(const CPrinting& p) {
  // National sets 100 and 99 name their items directly, since their charsets (0 and 238) are
  // shared with ANSI and EASTEUROPE.
  if (p.m_nNationalSet == 100) return 13;
  if (p.m_nNationalSet == 99) return 15;
  const auto& items = CodePageItems();
  // Only items that leave the national set alone are matched by charset, so charset 0 finds ANSI
  // (1) and never PORTUGUESE (13); an unmatched charset falls back to item 0.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].nationalSet < 0 && items[i].charset == p.m_nCharset) return static_cast<int>(i);
  return 0;
}

std::uint8_t CodePageToCharset(int item, CPrinting& p) {
  const auto& items = CodePageItems();
  // An out-of-range item is read as item 0, the OEM entry with charset 255.
  if (item < 0 || item >= static_cast<int>(items.size())) item = 0;
  // Items with nationalSet -1 leave m_nNationalSet as it was.
  if (items[item].nationalSet >= 0) p.m_nNationalSet = static_cast<std::uint8_t>(items[item].nationalSet);
  return items[item].charset;
}

FaceColours FaceColoursOf(platform::FontProvider& fonts, const std::string& face,
                          std::uint8_t charset) {
  constexpr std::uint32_t kBlack = 0x000000, kRed = 0xFF0000;
  // The default face is coloured without asking the font provider.
  if (face == kDefaultFace) return {kFaceWhite, kBlack};
  if (!fonts.findFace(face, charset)) return {kFaceMissingSet, kRed};
  auto fixed = fonts.isFixedPitch(face);
  // A face whose pitch the provider cannot tell is coloured as proportional.
  return {fixed.value_or(false) ? kFaceFixed : kFaceProportional, kBlack};
}

std::optional<long long> ReadInteger(const std::string& text) {
  // Blanks are trimmed at both ends first, so " 12 " reads as 12 and an all-blank field is not a
  // number.
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b == e) return std::nullopt;
  long long v = 0;
  const char* first = text.data() + b;
  // std::from_chars accepts a leading minus but no plus, so a plus is skipped here; a lone "+"
  // then leaves nothing to parse and gives nullopt.
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, text.data() + e, v);
  // Trailing text ("12a") and values beyond long long both give nullopt.
  if (ec != std::errc() || end != text.data() + e) return std::nullopt;
  return v;
}

int NumberOrZero(const std::string& text, int limit) {
  auto v = ReadInteger(text);
  // With limit 100, "150", "-3" and "abc" all give 0, the same as an explicit 0.
  if (!v || *v < 0 || *v > limit) return 0;
  return static_cast<int>(*v);
}

int CopiesFrom(const std::string& text) {
  auto v = ReadInteger(text);
  if (!v || *v <= 0) return 1;
  // "0" and "-2" give 1, "55" gives 40.
  return static_cast<int>(std::min<long long>(*v, 40));
}

}  // namespace tiskalo::shell::ui
