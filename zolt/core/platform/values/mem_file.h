// mem_file.h - saved-variable (.MEM) files: SAVE TO / RESTORE FROM.
//
// Layout (no file header; entries, then one byte 0x1A):
//   off  size  meaning
//   0    11    name, upper case, NUL-padded (byte 10 always NUL)
//   11   1     type letter with the high bit set: C 0xC3, N 0xCE, D 0xC4, L 0xCC
//   12   4     unused (0)
//   16   1     C: length low byte (the stored NUL counted); N: total width; D, L: 1
//   17   1     C: length high byte; N: decimals; D, L: 0
//   18   14    unused (0)
//   32   ...   value: C the bytes and a NUL; N and D an 8-byte little-endian
//              double (D holds the Julian day number, 0 = empty); L one byte 0/1
// Readers mask the type with 0x7F (files without the high bit read too) and
// force the name's NUL at byte 10. Texts longer than 65 534 bytes are cut.
// Memo values are written as C; arrays, nil and error values are not saved.
//
// A path without an extension gets ".mem", as SAVE TO / RESTORE FROM do.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/values/value.h"
#include "zolt/core/platform/values/variables.h"

namespace zolt::platform::memfile {

struct Variable {
  std::string name;  // registry key form (upper case, at most 10 characters)
  Value value;
};

// The bytes of a file holding `vars` (unsavable values are skipped).
std::string serialize(const std::vector<Variable>& vars);
// Parses the bytes of a file; false with `error` set when they are damaged
// (cut short, unknown type), `out` then holds the entries read before.
bool parse(std::string_view bytes, std::vector<Variable>& out, std::string& error);

// `path` with ".mem" appended when its file name has no extension.
std::filesystem::path withDefaultExtension(const std::filesystem::path& path);

// Reads a file into a list without touching any registry.
bool read(const std::filesystem::path& path, std::vector<Variable>& out, std::string& error);
// Writes a list (through a temporary file renamed over the target, so a failed
// write never leaves a half-written file behind).
bool write(const std::filesystem::path& path, const std::vector<Variable>& vars, std::string& error);

// SAVE TO path [ALL LIKE mask]: the visible variables whose names match the
// xBase mask ("" or "*" = all, "ZAG*" = by prefix), sorted by name.
bool save(const std::filesystem::path& path, const Variables& vars, std::string_view mask, std::string& error);
// RESTORE FROM path [ADDITIVE]: each variable is assigned (a visible one takes
// the value, otherwise a private of the current level is created). Without
// `additive` every variable is dropped first. A damaged file changes nothing.
bool restore(const std::filesystem::path& path, Variables& vars, bool additive, std::string& error);

}  // namespace zolt::platform::memfile
