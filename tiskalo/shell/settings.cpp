// settings.cpp - loading, packing and saving the ten settings values.
#include "tiskalo/shell/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <utility>

#include "tiskalo/shell/ini_file.h"

namespace tiskalo::shell {

namespace {

// Text cuts a loaded string to this many characters with substr, so a longer stored value is
// shortened rather than refused; kFontField caps the font name alone.
constexpr std::size_t kTextField = 259;  // 260-byte buffers with their terminator
constexpr std::size_t kFontField = 31;

// Negative values become 0 and values above high become high, e.g. Clamp(300, 255) is 255 and
// Clamp(-5, 0xFFFF) is 0, so a shifted result stays inside its own bits.
std::uint32_t Clamp(long long v, long long high) {
  return static_cast<std::uint32_t>(std::clamp<long long>(v, 0, high));
}

// Yields nullopt for a missing key, an empty value, or text that is not wholly an unsigned 32-bit
// decimal, such as "12a", "-1" or 4294967296; LoadSettings then skips that unpack and the job
// context keeps what it had.
std::optional<std::uint32_t> Number(const IniFile& ini, const char* key) {
  auto text = ini.Get(kSettingsSection, key);
  if (!text || text->empty()) return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return v;
}

// Returns false only when the key is absent; an empty value still counts and empties the field.
bool Text(const IniFile& ini, const char* key, std::string& field, std::size_t limit) {
  auto text = ini.Get(kSettingsSection, key);
  if (!text) return false;
  field = text->substr(0, limit);
  return true;
}

// The switches of the packed configuration word and their bits (bit 1: the
// graphics characters, set when they are on; bits 7-9: the mail mode).
constexpr int kGraphicsBit = 1;
// PackConfig and UnpackConfig walk this one table, so both directions use the same bit numbers;
// any nonzero flag is packed as set and unpacked as 1.
constexpr std::pair<int CPrinting::*, int> kConfigFlags[] = {
    {&CPrinting::m_bDeleteInput, 0},        {&CPrinting::m_bEnabled, 2},
    {&CPrinting::m_bSelectPrinter, 3},      {&CPrinting::m_bRestoreFocus, 4},
    {&CPrinting::m_bLandscape, 5},          {&CPrinting::m_bPdf, 6},
    {&CPrinting::m_bToFile, 10},            {&CPrinting::m_bSelectDestination, 11},
    {&CPrinting::m_bLines, 12},             {&CPrinting::m_bRaw, 13},
    {&CPrinting::m_bRtf, 14},               {&CPrinting::m_bSilent, 15}};

// Strings are quoted; line breaks cannot be stored in a profile line.
std::string Quoted(std::string s) {
  // Only CR and LF are dropped; other characters, double quotes included, are written as they are.
  std::erase_if(s, [](char c) { return c == '\n' || c == '\r'; });
  return "\"" + s + "\"";
}

}  // namespace

// An XDG_CONFIG_HOME not beginning with "/" is ignored; with HOME unset as well the base is the
// relative "./.config".
std::string SettingsPath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : ".") + "/.config";
  }
  return base + "/tiskalo/settings.ini";
}

std::uint32_t PackConfig(const CPrinting& p) {
  // Only a positive m_nGraphicsChars sets bit 1, so the reset value -1 and 0 are both stored as
  // clear and load back as 0.
  std::uint32_t v = p.m_nGraphicsChars > 0 ? 1u << kGraphicsBit : 0;
  for (auto [flag, n] : kConfigFlags)
    if (p.*flag) v |= 1u << n;
  // Mail mode, clamped to 0-4, takes bits 7-9; e.g. mode 3 adds 3 << 7 = 384.
  v |= Clamp(p.m_nMailMode, 4) << 7;
  v |= static_cast<std::uint32_t>(p.m_nCharset) << 16;
  v |= Clamp(p.m_nEuroCode, 255) << 24;
  return v;
}

void UnpackConfig(std::uint32_t v, CPrinting& p) {
  auto bit = [&](int n) { return static_cast<int>((v >> n) & 1u); };
  p.m_nGraphicsChars = bit(kGraphicsBit);
  for (auto [flag, n] : kConfigFlags) p.*flag = bit(n);
  p.m_nMailMode = static_cast<int>((v >> 7) & 7u);
  p.m_nCharset = static_cast<std::uint8_t>(v >> 16);
  p.m_nEuroCode = static_cast<int>(v >> 24);
}

std::uint32_t PackConfig1(const CPrinting& p) {
  // << binds tighter than |, so the three fields land in bytes 0, 1 and 2; e.g. national set 99,
  // 66 lines and fit 100 give 99 + 66 * 256 + 100 * 65536 = 6570595.
  return p.m_nNationalSet | Clamp(p.m_nLinesPerPage, 140) << 8 | Clamp(p.m_nFitPercent, 255) << 16;
}

void UnpackConfig1(std::uint32_t v, CPrinting& p) {
  p.m_nNationalSet = static_cast<std::uint8_t>(v);
  p.m_nLinesPerPage = static_cast<int>((v >> 8) & 0xFF);
  p.m_nFitPercent = static_cast<int>((v >> 16) & 0xFF);
}

std::uint32_t PackMargins(const CPrinting& p) {
  // Left margin in the high half, top in the low; e.g. left 500 and top 250 give 500 * 65536 + 250
  // = 32768250.
  return Clamp(p.m_nLeftMargin, 0xFFFF) << 16 | Clamp(p.m_nTopMargin, 0xFFFF);
}

void UnpackMargins(std::uint32_t v, CPrinting& p) {
  p.m_nLeftMargin = static_cast<int>(v >> 16);
  p.m_nTopMargin = static_cast<int>(v & 0xFFFF);
}

std::uint32_t PackWatermarkXY(const CPrinting& p) {
  return Clamp(p.m_nWatermarkX, 0xFFFF) << 16 | Clamp(p.m_nWatermarkY, 0xFFFF);
}

void UnpackWatermarkXY(std::uint32_t v, CPrinting& p) {
  p.m_nWatermarkX = static_cast<int>(v >> 16);
  p.m_nWatermarkY = static_cast<int>(v & 0xFFFF);
}

std::uint32_t PackWatermarkDpi(const CPrinting& p) {
  return Clamp(p.m_page.m_nPaper, 0xFFFF) << 16 | Clamp(p.m_nWatermarkDpi, 0xFFFF);
}

void UnpackWatermarkDpi(std::uint32_t v, CPrinting& p) {
  p.m_page.m_nPaper = static_cast<short>(v >> 16);
  p.m_nWatermarkDpi = static_cast<int>(v & 0xFFFF);
}

// A missing file or section returns 0 before p is touched. Each text key found and each number
// that parses adds one, five of each, so 1 needs all ten.
int LoadSettings(CPrinting& p, const std::string& path) {
  IniFile ini = IniFile::Load(path);
  if (!ini.HasSection(kSettingsSection)) return 0;
  int count = 0;
  count += Text(ini, "File", p.m_szInput, kTextField);
  count += Text(ini, "Printer", p.m_szPrinter, kTextField);
  count += Text(ini, "Email", p.m_szEmail, kTextField);
  count += Text(ini, "Font", p.m_szFont, kFontField);
  count += Text(ini, "Watermark", p.m_szWatermark, kTextField);
  struct Packed {
    const char* name;
    void (*unpack)(std::uint32_t, CPrinting&);
  };
  static constexpr Packed kNumbers[] = {{"Config", UnpackConfig},
                                        {"Config1", UnpackConfig1},
                                        {"Margins", UnpackMargins},
                                        {"WatermarkXY", UnpackWatermarkXY},
                                        {"WatermarkDPI", UnpackWatermarkDpi}};
  for (const auto& n : kNumbers) {
    if (auto v = Number(ini, n.name)) {
      n.unpack(*v, p);
      ++count;
    }
  }
  return count == 10 ? 1 : 0;
}

// mkdir runs on every prefix ending before a slash, the search starting at index 1 so a leading
// "/" gives no empty name; its result is ignored, so folders already there do not stop the save.
int SaveSettings(const CPrinting& p, const std::string& path) {
  // Missing folders are made private to the user.
  for (auto slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  // Starting from the loaded file lets keys outside the ten, such as [Options] InBandAllSwitches,
  // go out again with the save.
  IniFile ini = IniFile::Load(path);
  ini.Set(kSettingsSection, "File", Quoted(p.m_szInput));
  ini.Set(kSettingsSection, "Printer", Quoted(p.m_szPrinter));
  ini.Set(kSettingsSection, "Email", Quoted(p.m_szEmail));
  ini.Set(kSettingsSection, "Font", Quoted(p.m_szFont));
  ini.Set(kSettingsSection, "Watermark", Quoted(p.m_szWatermark));
  ini.Set(kSettingsSection, "Config", std::to_string(PackConfig(p)));
  ini.Set(kSettingsSection, "Config1", std::to_string(PackConfig1(p)));
  ini.Set(kSettingsSection, "Margins", std::to_string(PackMargins(p)));
  ini.Set(kSettingsSection, "WatermarkXY", std::to_string(PackWatermarkXY(p)));
  ini.Set(kSettingsSection, "WatermarkDPI", std::to_string(PackWatermarkDpi(p)));
  return ini.Save(path, 0600) ? 1 : 0;
}

// Only bit 2 (value 4) changes; e.g. a stored 37 with m_bEnabled 0 becomes 33. The result of Save
// is not checked.
void SaveEnabledState(const CPrinting& p, const std::string& path) {
  IniFile ini = IniFile::Load(path);
  auto v = Number(ini, "Config");
  if (!v) return;
  std::uint32_t config = p.m_bEnabled ? (*v | 4u) : (*v & ~4u);
  ini.Set(kSettingsSection, "Config", std::to_string(config));
  ini.Save(path, 0600);
}

// Reads section "Options", not kSettingsSection; any value other than exactly "1", such as "true"
// or "1 ", keeps in-band blocks to the layout switches.
bool InBandAllSwitchesAllowed(const std::string& path) {
  auto v = IniFile::Load(path).Get("Options", "InBandAllSwitches");
  return v && *v == "1";
}

}  // namespace tiskalo::shell
