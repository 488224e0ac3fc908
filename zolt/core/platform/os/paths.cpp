// paths.cpp - drive table, Windows-form to POSIX path mapping with
// case-insensitive resolution, and the native file operations.
#include "zolt/core/platform/os/paths.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "zolt/core/platform/os/folder_names.h"
#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::os {
namespace {

namespace fs = std::filesystem;

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Only for letters already checked with isDriveLetter: 'c' and 'C' both give 2.
int driveIndex(char c) { return (c >= 'a' ? c - 'a' : c - 'A'); }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Holds one root folder per letter A to Z and the current drive in upper case. It is filled from
// the environment on first use, and every member is read or written under mutex.
struct DriveTable {
  std::mutex mutex;
  std::array<std::string, 26> roots;
  bool loaded = false;
  char current = 'C';

  // Reads entries of the form "X=root" separated by ';', as in "c=/home/u;D=/mnt/d". Entries
  // shorter than 3 bytes or without a letter and '=' are skipped, and a later entry for a letter
  // wins.
  void loadLocked(std::string_view table) {
    roots = {};
    // Set even for an empty table, so the environment is not read again.
    loaded = true;
    std::size_t start = 0;
    // The <= lets the text after the last ';', and an empty table, be read as one entry.
    while (start <= table.size()) {
      std::size_t end = table.find(';', start);
      if (end == std::string_view::npos) end = table.size();
      std::string_view entry = table.substr(start, end - start);
      if (entry.size() >= 3 && isDriveLetter(entry[0]) && entry[1] == '=')
        roots[driveIndex(entry[0])] = std::string(entry.substr(2));
      start = end + 1;
    }
  }
  // Reads the environment only once, until reloadDriveTableFromEnvironment clears loaded.
  void ensureLoadedLocked() {
    if (loaded) return;
    const char* env = std::getenv(kDrivesVariable);
    loadLocked(env ? env : "");
  }
};

DriveTable& drives() {
  static DriveTable table;
  return table;
}

// Used when a letter has no root in the table. 'D' gives kDefaultDriveBase followed by "d".
std::string defaultRoot(char letter) {
  std::string root(kDefaultDriveBase);
  root.push_back(static_cast<char>('a' + driveIndex(letter)));
  return root;
}

// A Windows-form path taken apart: where it starts and its components.
struct ParsedPath {
  std::string base;  // drive root, "/" or "" (relative)
  std::vector<std::string> components;  // UTF-8, as written
  bool trailingSeparator = false;
};

// "C:" or "C:x" starts at drive C's root, a leading backslash at the current drive's root, and '/'
// at the POSIX root. Anything else stays relative. Runs of separators collapse, and each component
// is converted from CP852 to UTF-8.
ParsedPath parse(std::string_view path) {
  ParsedPath p;
  std::string_view rest = path;
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
    p.base = driveRoot(path[0]);
    rest = path.substr(2);
  } else if (!path.empty() && path[0] == '\\') {
    char current;
    {
      std::lock_guard lock(drives().mutex);
      current = drives().current;
    }
    p.base = driveRoot(current);
  } else if (!path.empty() && path[0] == '/') {
    p.base.push_back('/');  // (assigning "/" trips a false -Wrestrict in GCC 12)
  }
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSeparator(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !isSeparator(rest[i])) ++i;
    if (i > start) p.components.push_back(cp::cp852ToUtf8(rest.substr(start, i - start)));
  }
  // "C:\" has no components, so it has no trailing separator either.
  p.trailingSeparator = !p.components.empty() && isSeparator(rest.back());
  return p;
}

// A path already ending in '/' gets no second slash. An empty, relative path gets no leading
// slash.
void appendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(component);
}

// lstat, so a dangling symbolic link still counts as an existing name.
bool entryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The on-disk name of `component` inside `folder`: the exact name when it
// exists, else the first case-insensitive match in byte order; empty when none.
// The exact name costs one probe; the folder's listing is kept in memory.
std::string findEntry(const std::string& folder, const std::string& component) {
  std::string candidate = folder;
  appendComponent(candidate, component);
  if (entryExists(candidate)) return component;
  std::string onDisk;
  // A folder that cannot be read leaves onDisk empty, the same as no match.
  findInFolder(folder, component, onDisk);
  return onDisk;
}

// Tries three ways, cheapest first: the whole path as written with one lstat, then a look-up of
// only the last name, then a walk matching each component. An empty path maps to "".
std::string resolve(std::string_view windowsPath) {
  if (windowsPath.empty()) return {};
  ParsedPath p = parse(windowsPath);
  std::string out = p.base;
  {
    // Spelled as on disk (the usual case): every component is its own exact name.
    std::string exact = out;
    for (const std::string& c : p.components) appendComponent(exact, c);
    if (!p.components.empty() && entryExists(exact)) {
      if (p.trailingSeparator) exact.push_back('/');
      return exact;
    }
    // The folder spelled as on disk and only the last name not (a new file,
    // or one in other case): that name is the only one to look up.
    const std::string& last = p.components.empty() ? std::string() : p.components.back();
    // "." and ".." are never in a listing, so the full walk handles them.
    if (!last.empty() && last != "." && last != "..") {
      std::string folder = out;
      for (std::size_t i = 0; i + 1 < p.components.size(); ++i) appendComponent(folder, p.components[i]);
      std::string onDisk;
      // When the folder is found but has no match, the name is kept as written, as for a file
      // about to be created.
      if (findInFolder(folder, last, onDisk)) {
        appendComponent(folder, onDisk.empty() ? last : onDisk);
        if (p.trailingSeparator) folder.push_back('/');
        return folder;
      }
    }
  }
  bool missing = false;
  for (const std::string& c : p.components) {
    // After the first component that matches nothing, the rest are appended as written, since
    // their folder cannot exist.
    if (missing || c == "." || c == "..") {
      appendComponent(out, c);
      continue;
    }
    std::string onDisk = findEntry(out, c);
    if (onDisk.empty()) {
      missing = true;
      onDisk = c;
    }
    appendComponent(out, onDisk);
  }
  if (p.trailingSeparator) out.push_back('/');
  return out;
}

// Follows symbolic links, unlike entryExists.
bool statPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

}  // namespace

void setDriveRoot(char letter, std::string folder) {
  if (!isDriveLetter(letter)) return;
  DriveTable& t = drives();
  std::lock_guard lock(t.mutex);
  // Loading first keeps a later lazy load, which clears every root, from discarding this one.
  t.ensureLoadedLocked();
  t.roots[driveIndex(letter)] = std::move(folder);
}

std::string driveRoot(char letter) {
  if (!isDriveLetter(letter)) letter = 'C';
  DriveTable& t = drives();
  std::lock_guard lock(t.mutex);
  t.ensureLoadedLocked();
  const std::string& root = t.roots[driveIndex(letter)];
  return root.empty() ? defaultRoot(letter) : root;
}

// Replaces the whole table and returns how many letters have a root. The environment is not read
// again until a reload.
int loadDriveTable(std::string_view table) {
  DriveTable& t = drives();
  std::lock_guard lock(t.mutex);
  t.loadLocked(table);
  return static_cast<int>(std::count_if(t.roots.begin(), t.roots.end(),
                                        [](const std::string& r) { return !r.empty(); }));
}

void reloadDriveTableFromEnvironment() {
  DriveTable& t = drives();
  std::lock_guard lock(t.mutex);
  t.loaded = false;
  t.ensureLoadedLocked();
}

void setCurrentDrive(char letter) {
  if (!isDriveLetter(letter)) return;
  std::lock_guard lock(drives().mutex);
  drives().current = static_cast<char>('A' + driveIndex(letter));
}

std::string mapPathForOpen(std::string_view windowsPath) { return resolve(windowsPath); }
std::string mapPathForCreate(std::string_view windowsPath) { return resolve(windowsPath); }

std::string mapPathLexically(std::string_view windowsPath) {
  if (windowsPath.empty()) return {};
  ParsedPath p = parse(windowsPath);
  std::string out = p.base;
  for (const std::string& c : p.components) appendComponent(out, c);
  if (p.trailingSeparator) out.push_back('/');
  return out;
}

std::string diskNameToCp852(std::string_view name) { return cp::utf8ToCp852(name, '?'); }

bool fileExists(std::string_view windowsPath) {
  struct stat st;
  return statPath(mapPathForOpen(windowsPath), st) && S_ISREG(st.st_mode);
}

bool folderExists(std::string_view windowsPath) {
  struct stat st;
  return statPath(mapPathForOpen(windowsPath), st) && S_ISDIR(st.st_mode);
}

// The error from create_directories is ignored. The final stat decides, so a folder that already
// exists gives true.
bool makeFolder(std::string_view windowsPath) {
  const std::string path = mapPathForCreate(windowsPath);
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  struct stat st;
  return statPath(path, st) && S_ISDIR(st.st_mode);
}

bool copyFile(std::string_view from, std::string_view to) {
  const std::string source = mapPathForOpen(from);
  const std::string target = mapPathForCreate(to);
  struct stat st;
  if (!statPath(source, st) || !S_ISREG(st.st_mode)) return false;
  std::error_code ec;
  // A target that does not exist makes equivalent report false, and the copy goes ahead. A copy
  // onto the source itself is refused.
  if (fs::equivalent(source, target, ec)) return false;
  return fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool deleteFile(std::string_view windowsPath) {
  const std::string path = mapPathForOpen(windowsPath);
  struct stat st;
  // lstat, so a symbolic link is removed itself rather than its target, and folders are refused.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool renameFile(std::string_view from, std::string_view to) {
  const std::string source = mapPathForOpen(from);
  std::string target = mapPathForCreate(to);
  struct stat st;
  if (source.empty() || target.empty() || ::lstat(source.c_str(), &st) != 0) return false;
  std::error_code ec;
  // Example: renaming "Readme.TXT" to "README.txt" resolves the target to "Readme.TXT" itself. The
  // target becomes the source's folder plus "README.txt" as written.
  if (fs::equivalent(source, target, ec)) {
    // Only the case changes: the target resolved to the source itself, so
    // take the last component as written.
    const std::string written = mapPathLexically(to);
    const std::size_t slash = written.find_last_of('/');
    const std::size_t targetSlash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? written : written.substr(slash + 1);
    target = (targetSlash == std::string::npos ? std::string() : target.substr(0, targetSlash + 1)) + name;
    if (target == source) return true;
    return ::rename(source.c_str(), target.c_str()) == 0;
  }
  // RENAME_NOREPLACE refuses to overwrite an existing target. EINVAL or ENOSYS means the file
  // system or kernel cannot do that, so the check is made by hand below.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse to replace by itself: check first.
  if (::lstat(target.c_str(), &st) == 0) return false;
  return ::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace zolt::platform::os
