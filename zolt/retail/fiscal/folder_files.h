// folder_files.h - the exchange folder's files of our own besides the lock:
// the folder's note of the request in flight and of the one before it, the
// answers kept for their stations, and the small file steps they share
// with the exchange.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zolt::retail::fiscal::folder_files {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string errnoText(std::string_view what, const std::filesystem::path& p);
bool removeIfThere(const std::filesystem::path& p, std::string& detail);
bool writeAll(int fd, std::string_view bytes);
std::string readFile(const std::filesystem::path& p, std::size_t limit = std::size_t(-1));
// Written whole under a private name, synced and renamed into place.
bool writeWhole(const std::filesystem::path& p, std::string_view bytes);
bool isThere(const std::filesystem::path& p);

// A request of the folder's note: whose, and for which receipt.
struct Entry {
  std::string station, receipt;
  bool operator==(const Entry&) const = default;
};

// The folder's note: the request in flight (its station holds the lock
// while it waits; one found by another is its dead station's) and the
// request before it: taken and unanswered (its answer may still come), or
// withdrawn at its timeout (a program that leaves requests in place may
// still answer it, so an answer then cannot be told from the next one's).
struct FolderNote {
  std::optional<Entry> current;
  std::optional<Entry> prior;
  bool priorTaken = false;
};

FolderNote readNote(const std::filesystem::path& folder);
// An empty note is no file.
bool writeNote(const std::filesystem::path& folder, const FolderNote& n);

std::filesystem::path keptPath(const std::filesystem::path& folder, std::string_view station, std::string_view receipt);
// The answer kept for the request's station (a lone caller keeps none) and
// the response taken out of the folder.
bool keepFor(const std::filesystem::path& folder, const Entry& e, const std::string& response);

}  // namespace zolt::retail::fiscal::folder_files
