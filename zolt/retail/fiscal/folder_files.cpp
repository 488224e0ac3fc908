/*
 * Holds the small file steps the exchange shares, and the folder's own files besides the lock.
 * Replacements are written whole to a "<name>.tmp" file, synced and renamed, so a reader sees the
 * old contents or the new, never part. The note is text lines of "kind station receipt": CUR for
 * the request in flight, LOST or GONE for the one before, taken or not. Answers are kept one file
 * per station and receipt until dropped.
 */
#include "zolt/retail/fiscal/folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "zolt/retail/fiscal/exchange.h"
#include "zolt/retail/fiscal/request.h"

namespace zolt::retail::fiscal {
namespace fs = std::filesystem;

namespace folder_files {

// Copying is deleted, so only one owner ever closes the descriptor.
Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string errnoText(std::string_view what, const fs::path& p) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

// A file already absent (ENOENT) counts as removed; detail is set only on a real failure.
bool removeIfThere(const fs::path& p, std::string& detail) {
  if (::unlink(p.c_str()) == 0 || errno == ENOENT) return true;
  detail = errnoText("cannot delete", p);
  return false;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted write is retried; a short write loops on the rest.
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The default limit reads the whole file; a file that cannot be opened reads as empty, like an
// empty one.
std::string readFile(const fs::path& p, std::size_t limit) {
  Fd in(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  std::string out;
  if (in.get() < 0) return out;
  char buf[4096];
  while (out.size() < limit) {
    const ssize_t n = ::read(in.get(), buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, std::size_t(n));
  }
  return out;
}

bool writeWhole(const fs::path& p, std::string_view bytes) {
  const fs::path tmp = p.string() + ".tmp";
  bool ok;
  {
    Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    ok = out.get() >= 0 && writeAll(out.get(), bytes) && ::fsync(out.get()) == 0;
  }
  if (ok && ::rename(tmp.c_str(), p.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

bool isThere(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

FolderNote readNote(const fs::path& folder) {
  FolderNote n;
  std::istringstream in(readFile(folder / kStateName));
  // Parsing stops at the first incomplete triple, unknown kinds are skipped and a later line of
  // one kind replaces an earlier one; with no note file both entries stay empty.
  for (std::string kind, station, receipt; in >> kind >> station >> receipt;) {
    // "-" stands for an empty field, which a whitespace-split token cannot hold.
    if (station == "-") station.clear();
    if (receipt == "-") receipt.clear();
    if (kind == "CUR") n.current = Entry{station, receipt};
    else if (kind == "LOST" || kind == "GONE") {
      n.prior = Entry{station, receipt};
      // E.g. "LOST T2 1044" gives prior {T2, 1044} with priorTaken true; "GONE T2 1044" gives it
      // false.
      n.priorTaken = kind == "LOST";
    }
  }
  return n;
}

bool writeNote(const fs::path& folder, const FolderNote& n) {
  const fs::path p = folder / kStateName;
  std::string text;
  auto line = [&](std::string_view kind, const Entry& e) {
    text += std::string(kind) + " " + (e.station.empty() ? "-" : e.station) + " " + (e.receipt.empty() ? "-" : e.receipt) + "\r\n";
  };
  if (n.current) line("CUR", *n.current);
  if (n.prior) line(n.priorTaken ? "LOST" : "GONE", *n.prior);
  // A missing file is how an empty note is stored, so deleting an absent one succeeds.
  if (text.empty()) return ::unlink(p.c_str()) == 0 || errno == ENOENT;
  return writeWhole(p, text);
}

fs::path keptPath(const fs::path& folder, std::string_view station, std::string_view receipt) {
  return folder / (".ZOLTFISK." + std::string(station) + "." + std::string(receipt) + ".ODG");
}

bool keepFor(const fs::path& folder, const Entry& e, const std::string& response) {
  // With no station or receipt nothing is kept, yet the response is still removed; a failed write
  // leaves it in place.
  if (!e.station.empty() && !e.receipt.empty() && !writeWhole(keptPath(folder, e.station, e.receipt), response))
    return false;
  std::string ignored;
  return removeIfThere(folder / kResponseName, ignored);
}

}  // namespace folder_files

using namespace folder_files;

bool answerMayCome(const fs::path& folder, std::string_view station, std::string_view receipt) {
  const FolderNote note = readNote(folder);
  const Entry e{std::string(station), std::string(receipt)};
  return note.current == e || (note.prior == e && note.priorTaken);
}

std::vector<KeptAnswer> keptAnswers(const fs::path& folder, std::string_view station) {
  std::vector<KeptAnswer> out;
  const std::string prefix = ".ZOLTFISK." + std::string(station) + ".";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".ODG") != 0)
      continue;
    const std::string receipt = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    // Skips another station's file whose name has this prefix, e.g. station "A.B" seen from
    // station "A".
    if (receipt.find('.') != std::string::npos) continue;
    out.push_back({receipt, readFile(e.path(), kResponseBytes)});
  }
  // Plain string order: receipt "10" sorts before "9".
  std::sort(out.begin(), out.end(), [](const KeptAnswer& a, const KeptAnswer& b) { return a.receipt < b.receipt; });
  return out;
}

void dropKeptAnswer(const fs::path& folder, std::string_view station, std::string_view receipt) {
  std::string ignored;
  removeIfThere(keptPath(folder, station, receipt), ignored);
}

}  // namespace zolt::retail::fiscal
