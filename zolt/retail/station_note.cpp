/*
 * Keeps small notes in the station folder, each written whole so a later read finds the old text
 * or the new one. Writing joins the lines with CR LF into a ".tmp" file beside the note, syncs it,
 * renames it over the note and syncs the folder. Reading strips the CR and drops empty lines, so a
 * missing note reads as no lines.
 */
#include "zolt/retail/station_note.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/util.h"

namespace zolt::retail {

namespace {

// The note's path is the name joined to the folder held in the DBF2VAR variable, mapped for
// creating a file there.
std::string notePath(std::string_view name) {
  return platform::os::mapPathForCreate(core::joinWin(core::varText("DBF2VAR"), name));
}

}  // namespace

bool writeStationNote(std::string_view name, const std::vector<std::string>& lines) {
  const std::string path = notePath(name), tmp = path + ".tmp";
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  // Writing goes on until the whole text is out: a short write resumes at `done`, EINTR retries,
  // and a zero or negative count ends the loop as a failure.
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += std::size_t(n);
  }
  // fsync runs even after a failed write, so the descriptor is closed on every path; the note is
  // renamed only when both the writing and the sync held.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  // On any failure the temporary file is removed and the existing note is left as it was.
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The folder is synced so the rename itself survives a power cut.
  return platform::tables::syncFolderOf(path).isOk();
}

std::vector<std::string> readStationNote(std::string_view name) {
  std::vector<std::string> lines;
  std::ifstream in(notePath(name), std::ios::binary);
  for (std::string l; std::getline(in, l);) {
    // Lines are written ending in CR LF, and getline leaves the CR, so it is stripped here.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) lines.push_back(l);
  }
  return lines;
}

void removeStationNote(std::string_view name) {
  const std::string path = notePath(name);
  // The folder is synced only when a note was actually removed; a missing note is not an error and
  // returns nothing.
  if (::unlink(path.c_str()) == 0) (void)platform::tables::syncFolderOf(path);
}

}  // namespace zolt::retail
