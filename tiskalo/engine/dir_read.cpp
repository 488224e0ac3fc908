// dir_read.cpp - folder scan with Windows pattern matching.
#include "tiskalo/engine/dir_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>

#include "zolt/core/platform/text/wildcard.h"

namespace tiskalo {
namespace {

// Once recursion reaches this depth, AddSubfolders returns false, and that failure propagates up
// so the whole recursive scan reports failure.
constexpr int kMaxFolderDepth = 64;


// Turns every backslash into "/", so Windows-style paths can be opened on this system.
std::string Native(std::string path) {
  for (auto& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Adds the seconds and nanoseconds, then casts to the clock's duration, which drops any precision
// finer than that duration.
std::chrono::system_clock::time_point ToTimePoint(const struct timespec& ts) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

}  // namespace

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
  return zolt::platform::text::filePatternMatch(name, pattern);
}

// Strips only the separator kind the path uses: a backslash if one appears anywhere, else "/". So
// "C:\dir\\" becomes "C:\dir", and "/" becomes empty.
std::string CSADirRead::TrimSeparators(std::string folder) {
  char sep = folder.find('\\') != std::string::npos ? '\\' : '/';
  while (!folder.empty() && folder.back() == sep) folder.pop_back();
  return folder;
}

// Subfolders are appended before the base folder, and the base is appended even when recursion
// failed. Repeated calls keep adding to m_folders.
bool CSADirRead::SetBaseFolder(const std::string& folder) {
  m_strBaseFolder = TrimSeparators(folder);
  bool ok = true;
  if (m_bRecursive) ok = AddSubfolders(m_strBaseFolder, 0);
  AddFolder(m_strBaseFolder);
  return ok;
}

// An empty folder means the current directory. Each child's own subfolders are appended before the
// child itself, which gives the deepest-first order. A failed lstat, or a failure deeper down,
// stops this folder's scan.
bool CSADirRead::AddSubfolders(const std::string& folder, int depth) {
  if (depth >= kMaxFolderDepth) return false;
  std::string native = folder.empty() ? "." : Native(folder);
  DIR* dir = ::opendir(native.c_str());
  if (!dir) return false;
  bool ok = true;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string sub = folder + "/" + name;
    struct stat st{};
    if (::lstat(Native(sub).c_str(), &st) != 0) {
      ok = false;
      break;
    }
    if (!S_ISDIR(st.st_mode)) continue;  // links to folders are not followed
    if (!AddSubfolders(sub, depth + 1)) {
      ok = false;
      break;
    }
    AddFolder(sub);
  }
  ::closedir(dir);
  return ok;
}

// Skips empty folder names, such as a base of "/" after trimming. It stops at the first folder
// that cannot be opened, and files already listed from earlier folders stay in m_files.
bool CSADirRead::ListFiles(const std::string& pattern) {
  for (const auto& folder : m_folders) {
    if (folder.empty()) continue;
    if (!ListFolderFiles(folder, pattern)) return false;
  }
  return true;
}

bool CSADirRead::ListFolderFiles(const std::string& folder, const std::string& pattern) {
  std::string prefix = Native(TrimSeparators(folder)) + "/";
  DIR* dir = ::opendir(prefix.c_str());
  if (!dir) return false;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !MatchesFilePattern(name, pattern)) continue;
    struct statx sx{};
    std::string path = prefix + name;
    // A file that vanished or cannot be examined is skipped silently rather than failing the
    // listing.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
      continue;  // gone since the listing
    if (!S_ISREG(sx.stx_mode)) continue;  // folders, FIFOs, devices are no print files
    SADirEntry entry;
    entry.path = path;
    auto tp = [](const struct statx_timestamp& t) {
      return ToTimePoint(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
    };
    // When the file system supplies no birth time, the status-change time stands in for the
    // creation time.
    entry.created = (sx.stx_mask & STATX_BTIME) ? tp(sx.stx_btime) : tp(sx.stx_ctime);
    entry.accessed = tp(sx.stx_atime);
    entry.written = tp(sx.stx_mtime);
    entry.size = sx.stx_size;
    m_files.push_back(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

}  // namespace tiskalo
