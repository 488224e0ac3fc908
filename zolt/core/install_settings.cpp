// install_settings.cpp - reading the installation settings file.
#include "zolt/core/install_settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace zolt::core::install {
namespace {

namespace fs = std::filesystem;

// When this path is not empty, file() returns it as it is and no search is made; only
// setFileForTesting sets it, and an empty path brings the search back.
fs::path g_testFile;

// Narrows the view at both ends and copies nothing, so the result points into the caller's string
// and must not outlive it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Different lengths are unequal at once; otherwise each byte pair is compared after toupper, so
// "master" matches "MASTER".
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The folder of the running program.
fs::path programFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // A failed read of the link gives an empty path rather than an error, which file() then sees as
  // an empty parent.
  return ec ? fs::path() : exe.parent_path();
}

}  // namespace

void setFileForTesting(const fs::path& path) { g_testFile = path; }

fs::path file() {
  if (!g_testFile.empty()) return g_testFile;
  const fs::path beside = programFolder() / kFileName;
  std::error_code ec;
  // If the program's folder is unknown, the path is just the bare file name with an empty parent;
  // the check stops that from finding a file in the working folder.
  if (!beside.parent_path().empty() && fs::is_regular_file(beside, ec)) return beside;
  return fs::path("/etc/zolt") / kFileName;
}

std::optional<std::string> setting(std::string_view name) {
  // The file is opened again on every call and nothing is cached, so a changed value is seen at
  // the next call.
  std::ifstream in(file(), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string_view wanted = trimmed(name);
  for (std::string line; std::getline(in, line);) {
    const std::string_view l = trimmed(line);
    if (l.empty() || l.front() == '#') continue;
    const auto eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    // The line is split at its first '=', so a value may itself hold '=' ("PW = a=b" gives "a=b");
    // the first matching line wins and later duplicates are never read.
    if (sameName(trimmed(l.substr(0, eq)), wanted)) return std::string(trimmed(l.substr(eq + 1)));
  }
  return std::nullopt;
}

}  // namespace zolt::core::install
