// dir_read.h - the list of input files one job pass works through.
//
// A folder (either separator accepted, trailing ones removed) and a Windows
// file pattern ("*.dok", "123.dok", "?" and "*" matched case-insensitively,
// "*.*" matching every name) give the files of that folder in the order the
// file system lists them. Paths are built with "/" on this system. Recursion
// collects subfolders deepest first and never follows a link to a folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tiskalo {

struct SADirEntry {
  std::string path;  // folder, separator and file name
  std::chrono::system_clock::time_point created;   // birth time, else status change
  std::chrono::system_clock::time_point accessed;
  std::chrono::system_clock::time_point written;   // with path: one version of a file
  std::uint64_t size = 0;
};

// True when a file name matches a Windows pattern.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

class CSADirRead {
 public:
  explicit CSADirRead(bool recursive = false) : m_bRecursive(recursive) {}
  virtual ~CSADirRead() = default;

  bool SetBaseFolder(const std::string& folder);
  bool ListFiles(const std::string& pattern);

  const std::vector<std::string>& Folders() const { return m_folders; }
  const std::vector<SADirEntry>& Files() const { return m_files; }

  static std::string TrimSeparators(std::string folder);

 private:
  bool AddSubfolders(const std::string& folder, int depth);
  void AddFolder(const std::string& folder) { m_folders.push_back(folder); }
  bool ListFolderFiles(const std::string& folder, const std::string& pattern);

  bool m_bRecursive;
  std::string m_strBaseFolder;
  std::vector<std::string> m_folders;
  std::vector<SADirEntry> m_files;
};

}  // namespace tiskalo
