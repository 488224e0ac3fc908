// font_cache.h - the installed fonts as fontconfig lists them, kept in a
// file between runs.
//
// Reading fontconfig's configuration (some fifty XML files) and its caches
// costs a one-shot job more than writing a hundred PDF pages, and the list it
// yields changes only when fonts or the configuration do. The file holds the
// list together with what it was made from: the environment that steers
// fontconfig and the modification times of every configuration file and
// font folder fontconfig read, and of the places a user's configuration and
// fonts may appear (present or not). Any difference, or a damaged file, and
// the list is made anew by fontconfig.
//
// File layout (text; one record a line, fields split by tabs):
//   tiskalo-fonts 1
//   E <hash of the environment>
//   W <path> <modification time in ns, -1 when missing>   (per watched path)
//   F <file> <index> <weight> <slant> <family>...         (per font)
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tiskalo::platform {

// One font file as fontconfig lists it; families most general first.
struct FontRecord {
  std::string file;
  int index = 0;
  int weight = 0;
  int slant = 0;
  std::vector<std::string> families;
  bool operator==(const FontRecord&) const = default;
};

struct FontList {
  std::vector<FontRecord> fonts;
  std::vector<std::string> watched;  // what the list depends on
};

// The scalable fonts fontconfig knows, and the paths its answer depends on.
FontList ScanFonts();

// The fonts in `cacheFile` while nothing they were made from has changed.
std::optional<std::vector<FontRecord>> ReadFontCache(const std::string& cacheFile);

// Writes `list` into `cacheFile` (its folder made with mode 0700, the file
// replaced at once); nothing when a name cannot be written in the layout or
// the file cannot be written.
void WriteFontCache(const std::string& cacheFile, const FontList& list);

// $XDG_CACHE_HOME/tiskalo/fonts (XDG_CACHE_HOME unset or relative:
// $HOME/.cache); empty without a home.
std::string DefaultFontCacheFile();

}  // namespace tiskalo::platform
