// ini_file.h - profile files with the rules of Windows ".ini" files.
//
// Sections "[name]" and keys "key=value"; section and key names compare
// without regard to letter case (ASCII), blanks around names and values are
// dropped, one pair of enclosing double or single quotes around a value is
// removed, the first matching section and key win, lines starting with ";"
// are comments. Writing keeps every other line of the file as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tiskalo::shell {

class IniFile {
 public:
  // Reads a file; a missing or unreadable file gives an empty profile.
  static IniFile Load(const std::string& path);
  static IniFile Parse(std::string_view text);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces the first matching key or appends it to its section (the section
  // is created at the end when missing).
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool HasSection(std::string_view section) const;

  std::string Text() const;
  // Writes the file through a temporary file and a rename, with `mode`.
  bool Save(const std::string& path, unsigned mode = 0600) const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace tiskalo::shell
