// dbf_fuzz.cpp - libFuzzer target for the DBF header and record reader and
// the DBT memo reader, over an in-memory file layer.
//
// Input: two bytes little-endian = length of the table part, then the table
// bytes, then the memo bytes. Every record (up to a cap) and every field is
// read (twice: the second pass comes from the cache of an exclusive open);
// any result is fine except a crash, a hang or a sanitizer report.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "zolt/core/platform/tables/dbf.h"

namespace tables = zolt::platform::tables;

namespace {

std::map<std::string, std::string> g_files;  // path -> contents
std::map<int, std::string*> g_open;
int g_nextFd = 100;

std::string* byFd(int fd) {
  auto it = g_open.find(fd);
  return it == g_open.end() ? nullptr : it->second;
}

tables::FileMethods memoryMethods() {
  tables::FileMethods m = tables::posixFileMethods();
  m.open = [](const char* path, int, int) -> int {
    auto it = g_files.find(path);
    if (it == g_files.end()) {
      errno = ENOENT;
      return -1;
    }
    g_open[g_nextFd] = &it->second;
    return g_nextFd++;
  };
  m.close = [](int fd) { return g_open.erase(fd) ? 0 : -1; };
  m.pread = [](int fd, void* buf, std::uint64_t len, std::uint64_t off) -> long long {
    std::string* f = byFd(fd);
    if (!f) return -1;
    if (off >= f->size()) return 0;
    std::uint64_t n = std::min<std::uint64_t>(len, f->size() - off);
    std::memcpy(buf, f->data() + off, n);
    return static_cast<long long>(n);
  };
  m.pwrite = [](int, const void*, std::uint64_t, std::uint64_t) -> long long {
    errno = EROFS;
    return -1;
  };
  m.size = [](int fd) -> long long {
    std::string* f = byFd(fd);
    return f ? static_cast<long long>(f->size()) : -1;
  };
  m.lock = [](int, std::uint64_t, std::uint64_t, tables::LockKind) { return 0; };
  m.unlock = [](int, std::uint64_t, std::uint64_t) { return 0; };
  m.exists = [](const char* path) { return g_files.count(path) ? 1 : 0; };
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tables::FileMethods methods = memoryMethods();
  tables::setFileMethods(methods);
  if (size < 2) return 0;
  std::size_t dbfLen = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
  g_files.clear();
  g_files["/m/t.dbf"].assign(reinterpret_cast<const char*>(data + 2), dbfLen);
  g_files["/m/t.dbt"].assign(reinterpret_cast<const char*>(data + 2 + dbfLen), size - 2 - dbfLen);

  // Exclusive opens read through the block cache, shared ones straight from the file.
  const auto share = (size & 1) ? tables::lock::Share::Exclusive : tables::lock::Share::Shared;
  tables::DbfTable t;
  if (!t.open("/m/t.dbf", share, true).isOk()) return 0;
  std::string rec;
  const std::uint32_t last = std::min<std::uint32_t>(t.recordCount(), 64);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t n = 1; n <= last; ++n) {
      if (!t.readRecord(n, rec).isOk()) break;
      for (std::size_t f = 0; f < t.fields().size(); ++f) {
        zolt::platform::Value v;
        (void)t.getValue(rec, int(f), v);
      }
    }
  }
  return 0;
}
