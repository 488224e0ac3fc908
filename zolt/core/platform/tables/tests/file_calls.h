// file_calls.h - for tests: how often the file layer opened, or looked for,
// the files whose names begin with a prefix (any case), while counting.
//
//   FileCalls calls("FA_7.");
//   { const auto counting = calls.count(); openLineTable(...); }
//   EXPECT_EQ(calls.opens(), 2);
//
// The methods are plain functions, so the counts are the process's: one
// FileCalls at a time.
#pragma once
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "zolt/core/platform/tables/file.h"

namespace zolt::platform::tables::testing {

class FileCalls {
 public:
  explicit FileCalls(std::string prefix) {
    state() = {};
    state().prefix = upper(std::move(prefix));
  }
  // Counts (POSIX methods otherwise) until the returned guard goes.
  std::unique_ptr<FileMethodsGuard> count() const {
    FileMethods m = posixFileMethods();
    m.open = [](const char* p, int f, int mode) {
      state().opens += ours(p);
      return posixFileMethods().open(p, f, mode);
    };
    m.exists = [](const char* p) {
      state().probes += ours(p);
      return posixFileMethods().exists(p);
    };
    return std::make_unique<FileMethodsGuard>(m);
  }
  int opens() const { return state().opens; }
  int probes() const { return state().probes; }  // existence probes (side files looked for)
  void reset() { state().opens = state().probes = 0; }

 private:
  struct State {
    std::string prefix;
    int opens = 0, probes = 0;
  };
  static State& state() {
    static State s;
    return s;
  }
  static std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  static bool ours(const char* path) {
    return upper(std::filesystem::path(path).filename().string()).rfind(state().prefix, 0) == 0;
  }
};

}  // namespace zolt::platform::tables::testing
