// ini_file.cpp - reading and updating profile files line by line.
#include "tiskalo/shell/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace tiskalo::shell {

namespace {

// Spaces and tabs are stripped from both ends, and a carriage return from the end only.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The section name of a "[name]" line, or nullopt for other lines.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  // "[ name ]" gives "name", and anything after the first ']' is ignored.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// Key and value of a "key=value" line.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return false;
  // The line is split at the first '=', so "a=b=c" gives key a and value "b=c".
  auto eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

// ASCII letters compared without case.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, so other bytes, UTF-8 included, must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    // The last line may lack a newline. A trailing newline adds no empty line, because the loop
    // stops once start reaches the end.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // One CR is dropped per line, so a CRLF file is written back with LF only.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ini.lines_.emplace_back(line);
    start = end + 1;
  }
  return ini;
}

IniFile IniFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty object, in which Get finds nothing and Set
  // appends.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  bool inSection = false;
  for (const auto& line : lines_) {
    if (auto name = SectionOf(line)) {
      if (inSection) return std::nullopt;  // only the first matching section counts
      inSection = EqualNoCase(*name, section);
      continue;
    }
    std::string_view k, v;
    // Entries before the first header belong to no section and are never found. Within the
    // section, the first matching key wins.
    if (!inSection || !SplitEntry(line, k, v) || !EqualNoCase(k, key)) continue;
    // One pair of matching quotes is removed, so 'x' and "x" both become x, while "x' stays as it
    // is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return std::string(v);
  }
  return std::nullopt;
}

bool IniFile::HasSection(std::string_view section) const {
  for (const auto& line : lines_)
    if (auto name = SectionOf(line); name && EqualNoCase(*name, section)) return true;
  return false;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string entry = std::string(key) + "=" + std::string(value);
  bool inSection = false;
  std::size_t lastOfSection = 0;
  bool found = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionOf(lines_[i])) {
      // A header after the matching section ends the search.
      if (inSection) break;
      inSection = EqualNoCase(*name, section);
      if (inSection) {
        found = true;
        lastOfSection = i;
      }
      continue;
    }
    if (!inSection) continue;
    std::string_view k, v;
    if (SplitEntry(lines_[i], k, v) && EqualNoCase(k, key)) {
      // The whole line is replaced, so indentation, quotes and anything else on it are lost.
      lines_[i] = entry;
      return;
    }
    // Blank lines do not move lastOfSection, so a new key lands before the blank lines between
    // sections. For example, setting y=2 in [a] among [a], x=1, blank, [b] inserts it right after
    // x=1.
    if (!Trim(lines_[i]).empty()) lastOfSection = i;
  }
  if (!found) {
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(entry);
    return;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastOfSection + 1), entry);
}

std::string IniFile::Text() const {
  std::string text;
  // Every line gets a newline, including the last one.
  for (const auto& line : lines_) text += line + "\n";
  return text;
}

bool IniFile::Save(const std::string& path, unsigned mode) const {
  // The text goes to a temporary file that is renamed over the path, so readers see either the old
  // file or the complete new one.
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  ::fchmod(fd, mode);  // an older temporary file may have had other bits
  std::string text = Text();
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A short write continues where it stopped. A count of zero counts as failure, so the loop
    // cannot spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // fsync puts the data on disk before the rename makes it visible under the path. close can also
  // report a write error, so both must succeed.
  bool ok = ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // On any failure the temporary file is removed, and the file at path is left as it was.
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace tiskalo::shell
