// ntx_damage.h - test support: a damaged index page in an otherwise valid
// index file, as a crash or a bad disk leaves it.
#pragma once
#include <filesystem>
#include <fstream>

namespace zolt::testing {

// Overwrites the key count of the root page: the header stays valid, so the
// file opens and the first seek or walk meets the damage. False when the
// file could not be changed.
inline bool damageNtxRootPage(const std::filesystem::path& ntx) {
  std::fstream f(ntx, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char root[4] = {};
  f.seekg(4);  // the root page's offset in the header
  f.read(reinterpret_cast<char*>(root), 4);
  const std::streamoff off = root[0] | root[1] << 8 | root[2] << 16 | std::streamoff(root[3]) << 24;
  f.seekp(off);
  f.write("\xFF\xFF", 2);
  return bool(f);
}

}  // namespace zolt::testing
