// worker_main.cpp - a small second station for the concurrency tests.
//
// The tests start several copies of this program on one folder:
//   tables_worker trylock <file> <start> <length> <r|w>   exit 0 granted, 3 refused
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zolt/core/platform/tables/lock.h"

namespace tables = zolt::platform::tables;

namespace {

int tryLockCommand(int argc, char** argv) {
  if (argc != 6) return 2;
  tables::File f;
  if (!f.open(argv[2], tables::OpenMode::ReadWrite).isOk()) return 2;
  tables::lock::Region r{std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10)};
  tables::Status s = tables::lock::tryLock(f, r, argv[5][0] == 'r' ? tables::LockKind::Read : tables::LockKind::Write);
  if (s.isOk()) return 0;
  return s.code() == tables::Code::LockConflict ? 3 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string cmd = argv[1];
  if (cmd == "trylock") return tryLockCommand(argc, argv);
  std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
  return 2;
}
