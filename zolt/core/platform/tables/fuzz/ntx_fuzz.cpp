// ntx_fuzz.cpp - libFuzzer target for the NTX page reader and tree walker.
//
// The input is an index file held in memory. Every call must return a Status
// (ok or corrupt), never crash, hang or leak; walks are bounded so a loop the
// reader missed shows up as a timeout.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/ntx.h"
#include "zolt/core/platform/tables/ntx_store.h"

using namespace zolt::platform::tables;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  NtxIndex ix;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!ix.open(std::make_unique<NtxMemoryStore>(std::move(bytes), "fuzz.ntx"), false).isOk()) return 0;
  ix.setCacheSize(16);  // small cache: eviction and write-back run too

  std::vector<NtxEntry> entries;
  (void)ix.check(&entries, false);
  int steps = 0;
  for (Status s = ix.first(); s.isOk() && !ix.eof() && steps < 5000; ++steps) s = ix.next();
  steps = 0;
  for (Status s = ix.last(); s.isOk() && !ix.eof() && !ix.bof() && steps < 5000; ++steps) s = ix.prev();

  // Seek and change with keys taken from the input itself.
  const int len = ix.keyLength();
  std::string key(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, std::size_t(len)));
  (void)ix.seek(key, true);
  (void)ix.seek(key.substr(0, key.size() / 2), false);
  for (std::uint32_t i = 0; i < 40; ++i) {
    key[i % key.size()] = char('A' + i % 26);
    (void)ix.insert(key, i + 1);
  }
  std::size_t removed = 0;
  for (const NtxEntry& e : entries) {
    if (++removed > 200) break;
    (void)ix.remove(e.key, e.recno);
  }
  (void)ix.check(nullptr, false);
  (void)ix.close();
  return 0;
}
