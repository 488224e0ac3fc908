// faults.h - a file layer that fails its Nth writing call (and, when it "dies",
// every call after it): a program stopped at that point, as far as the files
// can tell.
#pragma once

#include <cerrno>
#include <cstdint>

#include "zolt/core/platform/tables/file.h"

namespace zolt::platform::tables::testing {

struct Faults {
  static inline int countdown = -1;  // calls left before the failure; -1 = never
  static inline int calls = 0;
  static inline bool dies = false;   // every call after the failure fails too
  static inline bool dead = false;
  static inline bool truncates = false;  // truncations count (and fail) too
  static bool fail() {
    ++calls;
    if (dead) {
      errno = EIO;
      return true;
    }
    if (countdown < 0) return false;
    if (countdown-- == 0) {
      dead = dies;
      errno = EIO;
      return true;
    }
    return false;
  }
  static FileMethods methods() {
    FileMethods m = posixFileMethods();
    m.pwrite = [](int fd, const void* b, std::uint64_t l, std::uint64_t o) -> long long {
      return fail() ? -1 : posixFileMethods().pwrite(fd, b, l, o);
    };
    m.sync = [](int) { return fail() ? -1 : 0; };  // durability is not under test: keep it fast
    m.rename = [](const char* a, const char* b) { return fail() ? -1 : posixFileMethods().rename(a, b); };
    m.unlink = [](const char* a) { return fail() ? -1 : posixFileMethods().unlink(a); };
    if (truncates) m.truncate = [](int fd, std::uint64_t n) { return fail() ? -1 : posixFileMethods().truncate(fd, n); };
    return m;
  }
};

}  // namespace zolt::platform::tables::testing
