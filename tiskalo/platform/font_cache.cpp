// font_cache.cpp - scanning fonts with fontconfig, and the file that keeps
// the result between runs.
#include "tiskalo/platform/font_cache.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tiskalo::platform {

namespace {

// The first line of every cache file; ReadFontCache discards a file whose first line is anything
// else.
constexpr const char* kHeader = "tiskalo-fonts 1";

// An unset variable and an empty one both give "", so neither the hash nor the user places can
// tell them apart.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// What steers fontconfig besides its files, as one hash.
std::string EnvironmentKey() {
  // Each variable contributes "NAME=value\n" in a fixed order, so setting, clearing or changing
  // any one of them changes the key; the result is lower-case hex without leading zeros, at most
  // 16 digits, so 20 bytes is enough.
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
                           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
    for (char c : std::string(name) + "=" + Env(name) + "\n") {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
  }
  char buf[20];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, h, 16).ptr);
}

long long ModificationTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  // Nanoseconds since the epoch, or -1 when stat fails; a missing path is recorded too, so its
  // later appearance changes the value and invalidates the cache.
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Copies every string of a fontconfig list and frees the list; a null list adds nothing.
void AddAll(std::vector<std::string>& out, FcStrList* list) {
  if (!list) return;
  while (FcChar8* s = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
}

// Where a user's configuration and fonts may appear later.
void AddUserPlaces(std::vector<std::string>& out) {
  const std::string home = Env("HOME");
  std::string config = Env("XDG_CONFIG_HOME"), data = Env("XDG_DATA_HOME");
  // An empty or relative XDG value falls back to the home default, e.g. HOME=/home/u gives
  // /home/u/.config and /home/u/.local/share; without HOME those places are left out.
  if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
  if (data.empty() || data[0] != '/') data = home.empty() ? "" : home + "/.local/share";
  if (!config.empty())
    for (const char* p : {"/fontconfig", "/fontconfig/conf.d", "/fontconfig/fonts.conf"})
      out.push_back(config + p);
  if (!data.empty()) out.push_back(data + "/fonts");
  if (!home.empty())
    for (const char* p : {"/.fonts.conf", "/.fonts.conf.d", "/.fonts"}) out.push_back(home + p);
}

// A tab, newline or CR inside a field would break the tab-split, line-per-record layout.
bool Writable(const std::string& field) {
  return field.find_first_of("\t\n\r") == std::string::npos;
}

// Splits at every tab and keeps empty fields; a line without a tab gives a single field, so f[0]
// always exists. E.g. "W\t/x\t5" gives three fields.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

// True only when the whole text is one number: "12a" and "" both fail.
bool Number(const std::string& text, long long& v) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Only scalable fonts are listed; an entry without a file is skipped, weight and slant default to
// regular and roman when fontconfig has none, and the index keeps FontRecord's 0.
FontList ScanFonts() {
  FontList list;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return list;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    FontRecord r;
    r.file = reinterpret_cast<const char*>(file);
    r.weight = FC_WEIGHT_REGULAR;
    r.slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_INDEX, 0, &r.index);
    FcPatternGetInteger(font, FC_WEIGHT, 0, &r.weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &r.slant);
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n)
      r.families.emplace_back(reinterpret_cast<const char*>(name));
    list.fonts.push_back(std::move(r));
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);

  // Each configuration file and its folder are watched, so a file added to that folder later
  // changes the folder's time.
  std::vector<std::string> files;
  AddAll(files, FcConfigGetConfigFiles(config));
  for (const auto& f : files) {
    list.watched.push_back(f);
    list.watched.push_back(std::filesystem::path(f).parent_path().string());
  }
  AddAll(list.watched, FcConfigGetConfigDirs(config));
  AddAll(list.watched, FcConfigGetFontDirs(config));
  FcConfigDestroy(config);
  AddUserPlaces(list.watched);
  // Sorting then dropping neighbours that are equal leaves one W line per path.
  std::sort(list.watched.begin(), list.watched.end());
  list.watched.erase(std::unique(list.watched.begin(), list.watched.end()), list.watched.end());
  return list;
}

// An unknown record, a bad number, a changed environment key or a watched path whose time differs
// discards the whole file; W lines are checked as they are read, so the first mismatch ends
// reading.
std::optional<std::vector<FontRecord>> ReadFontCache(const std::string& cacheFile) {
  std::ifstream in(cacheFile, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line != kHeader) return std::nullopt;
  if (!std::getline(in, line) || line != "E\t" + EnvironmentKey()) return std::nullopt;
  std::vector<FontRecord> fonts;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Fields(line);
    long long a = 0, b = 0, c = 0;
    // A W record needs exactly three fields; an F record at least six, fields five onward being
    // the family names in order.
    if (f[0] == "W" && f.size() == 3 && Number(f[2], a)) {
      if (ModificationTime(f[1]) != a) return std::nullopt;
    } else if (f[0] == "F" && f.size() >= 6 && Number(f[2], a) && Number(f[3], b) && Number(f[4], c)) {
      fonts.push_back({f[1], static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                       std::vector<std::string>(f.begin() + 5, f.end())});
    } else {
      return std::nullopt;
    }
  }
  // A file without fonts counts as a miss, so fontconfig is scanned again.
  if (fonts.empty()) return std::nullopt;
  return fonts;
}

void WriteFontCache(const std::string& cacheFile, const FontList& list) {
  // An empty list is not written, which matches the reader rejecting a file without fonts.
  if (cacheFile.empty() || list.fonts.empty()) return;
  std::ostringstream out;
  out << kHeader << "\nE\t" << EnvironmentKey() << "\n";
  for (const auto& path : list.watched) {
    // One path or name that cannot be written stops the write, leaving any older cache file as it
    // was.
    if (!Writable(path)) return;
    out << "W\t" << path << "\t" << ModificationTime(path) << "\n";
  }
  for (const auto& r : list.fonts) {
    if (!Writable(r.file) || r.families.empty()) return;
    out << "F\t" << r.file << "\t" << r.index << "\t" << r.weight << "\t" << r.slant;
    for (const auto& family : r.families) {
      if (!Writable(family)) return;
      out << "\t" << family;
    }
    out << "\n";
  }
  const std::filesystem::path file(cacheFile);
  std::error_code ec;
  // Failures of create_directories and chmod are ignored; open then fails and the function
  // returns.
  std::filesystem::create_directories(file.parent_path(), ec);
  ::chmod(file.parent_path().c_str(), 0700);
  // Writing to a name with this process's id and then renaming replaces the file at once: a reader
  // sees the old file or the new one, never part of one.
  const std::string temp = cacheFile + "." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = out.str();
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // A short write, a failing close or a failing rename deletes the temporary file; the single
  // write call must take the whole text.
  if (::close(fd) != 0 || !written || ::rename(temp.c_str(), cacheFile.c_str()) != 0) ::unlink(temp.c_str());
}

// E.g. XDG_CACHE_HOME unset and HOME=/home/u gives /home/u/.cache/tiskalo/fonts.
std::string DefaultFontCacheFile() {
  std::string base = Env("XDG_CACHE_HOME");
  if (base.empty() || base[0] != '/') {
    const std::string home = Env("HOME");
    if (home.empty()) return {};
    base = home + "/.cache";
  }
  return base + "/tiskalo/fonts";
}

}  // namespace tiskalo::platform
