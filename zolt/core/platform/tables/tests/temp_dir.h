// temp_dir.h - a fresh folder per test, removed afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace zolt::platform::tables::testing {

class TempDir {
 public:
  TempDir() {
    // One counter for every TempDir in the process, so with the process id each folder name
    // differs within a run and between test processes run at once.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("zolt_tables_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Clears anything left at that name by an earlier process that had the same id.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string fixture(const std::string& name) { return std::string(ZOLT_SHARED_DIR) + "/fixtures/xbase/" + name; }

}  // namespace zolt::platform::tables::testing
