// output_name.cpp - output file names and the numbered series.
#include "tiskalo/engine/job/output_name.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zolt/core/platform/os/paths.h"

namespace tiskalo {

namespace {

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that itself holds `from` is not
  // replaced again: "%date%%date%" becomes two dates.
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileNameOf(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writable and not locked by another process.
bool Writable(const std::string& path) {
  // O_CREAT makes a missing name as an empty file, so probing a name leaves that file on disk.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // LOCK_NB makes flock fail at once rather than wait while another process holds a lock. Closing
  // the descriptor releases the lock taken here.
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

std::string NativePath(const std::string& path) {
  // Windows form means a backslash anywhere or a drive letter and colon at the start: "C:\out" and
  // "a\b" are mapped, "/home/x" is returned as it is.
  bool windowsForm = path.find('\\') != std::string::npos ||
                     (path.size() >= 2 && path[1] == ':' &&
                      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')));
  return windowsForm ? zolt::platform::os::mapPathForOpen(path) : path;
}

std::string OutputBase(const std::string& input, const std::string& outputPath,
                       const std::tm& now) {
  std::string name = input;
  if (!outputPath.empty()) {
    std::string setting = NativePath(outputPath);
    // A setting ending in a separator names a folder, even one that is missing.
    if (IsFolder(setting) || setting.back() == '/') {
      if (setting.back() != '/') setting += '/';
      name = setting + FileNameOf(input);
    } else {
      // The date is eight digits and the time six, so 16 bytes hold either one with its
      // terminator.
      char date[16], time[16];
      std::strftime(date, sizeof date, "%Y%m%d", &now);
      std::strftime(time, sizeof time, "%H%M%S", &now);
      name = setting;
      ReplaceAll(name, "%date%", date);
      ReplaceAll(name, "%time%", time);
    }
  }
  auto slash = name.find_last_of('/');
  std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  auto dot = name.rfind('.');
  // Only a dot inside the file name, with at most three characters after it, is cut:
  // "/in/RACUN.TXT" gives "/in/RACUN", "/x.y/file" and "/in/a.data" stay whole, and a name that
  // starts with its dot (".pdf") is kept.
  if (dot != std::string::npos && dot > fileStart && name.size() - dot <= 4) name.resize(dot);
  return name;
}

std::string OutputFolderFault(const std::string& name) {
  const auto slash = name.find_last_of('/');
  // A name with no folder, or one directly under "/", has no folder to check, so no fault is
  // reported.
  if (slash == std::string::npos || slash == 0) return {};
  const std::string folder = name.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::string() : folder + " is not a folder";
  return "the folder " + folder + " does not exist";
}

bool OpenOutputSeries(PrintFile& out, const std::string& base, const std::string& ext,
                      std::string& name) {
  name = base + ext;
  // Without its folder no name of the series can be written.
  if (!OutputFolderFault(name).empty()) return false;
  // Counting n = 0..98 tries base+ext, then base#1 to base#98. The probe's descriptor is closed
  // before OpenWrite opens the name.
  for (int n = 0; n < 99; ++n) {
    name = n == 0 ? base + ext : base + "#" + std::to_string(n) + ext;
    if (Writable(name) && out.OpenWrite(name)) return true;
  }
  name = base + "#99" + ext;
  return false;
}

}  // namespace tiskalo
