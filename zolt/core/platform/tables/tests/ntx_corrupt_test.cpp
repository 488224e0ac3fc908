// ntx_corrupt_test.cpp - damaged NTX files give a clear "corrupt" error from
// open or from the first call that meets the damage, never a crash or an
// endless walk.
#include <functional>

#include "zolt/core/platform/tables/ntx_format.h"
#include "zolt/core/platform/tables/ntx_store.h"
#include "zolt/core/platform/tables/tests/ntx_testutil.h"

namespace zolt::platform::tables {
namespace {

using namespace ntxtest;
using namespace ntxfmt;

// A three-level index: key length 100 (8 keys a page), 200 keys.
std::string validIndex(const TempDir& dir) {
  NtxKeyInfo info;
  info.expression = "K";
  info.keyLength = 100;
  NtxKeyList keys(100);
  for (int i = 0; i < 200; ++i) keys.add(std::to_string(1000 + i), std::uint32_t(i + 1));
  NtxIndex ix;
  EXPECT_TRUE(ix.create(dir.file("valid.ntx"), info, keys).isOk());
  EXPECT_TRUE(ix.close().isOk());
  return readFile(dir.file("valid.ntx"));
}

struct Bytes {
  std::string& d;
  std::uint8_t* p(std::size_t off) { return reinterpret_cast<std::uint8_t*>(d.data()) + off; }
  std::uint32_t u16(std::size_t off) { return get16(p(off)); }
  std::uint32_t u32(std::size_t off) { return get32(p(off)); }
  std::uint32_t root() { return u32(kOffRoot); }
  // Byte offset of the page field of slot i of the page at `page`.
  std::size_t childField(std::uint32_t page, int i) { return page + u16(page + 2 + 2 * i); }
  std::uint32_t child(std::uint32_t page, int i) { return u32(childField(page, i)); }
};

struct Damage {
  const char* what;
  bool openFails;
  std::function<void(Bytes&)> apply;
};

const Damage kDamage[] = {
    {"wrong signature", true, [](Bytes& b) { put16(b.p(kOffSignature), 0x1234); }},
    {"page-number variant", true, [](Bytes& b) { put16(b.p(kOffSignature), 0x0206); }},
    {"key length zero", true, [](Bytes& b) { put16(b.p(kOffKeyLength), 0); }},
    {"item size not key length + 8", true, [](Bytes& b) { put16(b.p(kOffItemSize), 50); }},
    {"page capacity too large", true, [](Bytes& b) { put16(b.p(kOffMaxItems), 40); }},
    {"root beyond the end", true, [](Bytes& b) { put32(b.p(kOffRoot), 0x40000000); }},
    {"root off a page boundary", true, [](Bytes& b) { put32(b.p(kOffRoot), b.root() + 1); }},
    {"header only", true, [](Bytes& b) { b.d.resize(600); }},
    {"child beyond the end", false, [](Bytes& b) { put32(b.p(b.childField(b.root(), 0)), 0x7FFFFC00); }},
    {"child pointing at the root", false, [](Bytes& b) { put32(b.p(b.childField(b.root(), 1)), b.root()); }},
    {"grandchild pointing at its parent", false,
     [](Bytes& b) {
       std::uint32_t c = b.child(b.root(), 0);
       put32(b.p(b.childField(c, 2)), c);
     }},
    {"two parents share a page", false,
     [](Bytes& b) { put32(b.p(b.childField(b.root(), 1)), b.child(b.root(), 0)); }},
    {"key count larger than the page holds", false, [](Bytes& b) { put16(b.p(b.root()), 9); }},
    {"key count 65535 in a leaf", false,
     [](Bytes& b) { put16(b.p(b.child(b.child(b.root(), 0), 0)), 0xFFFF); }},
    {"slot offset outside the page", false, [](Bytes& b) { put16(b.p(b.root() + 2), 1020); }},
    {"slot offset inside the offsets table", false, [](Bytes& b) { put16(b.p(b.root() + 4), 4); }},
    {"file cut in the root page (written last)", true, [](Bytes& b) { b.d.resize(b.d.size() - 512); }},
    {"free list through a page in use", false,
     [](Bytes& b) { put32(b.p(kOffNextFree), b.child(b.root(), 0)); }},
    {"no root under a change mark of no meaning", true,
     [](Bytes& b) {
       put32(b.p(kOffRoot), 0);
       *b.p(kOffChangeMark) = 0xFF;
     }},
    {"no root in a file marked for rebuilding", false,
     [](Bytes& b) {
       put32(b.p(kOffRoot), 0);
       *b.p(kOffChangeMark) = kMarkUnfinished;
     }},
};

// Every call on the damaged index; true when one reported the damage. Each
// walk is bounded well above the 200 entries so a loop shows as a failure.
bool exercise(NtxIndex& ix) {
  bool corrupt = false;
  auto note = [&](const Status& s) {
    EXPECT_TRUE(s.isOk() || s.code() == Code::Corrupt) << s.message();
    if (s.code() == Code::Corrupt) {
      corrupt = true;
      EXPECT_NE(s.message().find(".ntx"), std::string::npos) << s.message();
    }
    return s.isOk();
  };
  int steps = 0;
  for (bool ok = note(ix.first()); ok && !ix.eof() && steps < 10000; ++steps) ok = note(ix.next());
  EXPECT_LT(steps, 10000);
  steps = 0;
  for (bool ok = note(ix.last()); ok && !ix.eof() && !ix.bof() && steps < 10000; ++steps) ok = note(ix.prev());
  EXPECT_LT(steps, 10000);
  note(ix.seek("1150", false));
  for (int i = 0; i < 60; ++i) note(ix.insert(std::to_string(2000 + i), std::uint32_t(500 + i)));
  for (int i = 0; i < 60; ++i) note(ix.remove(std::to_string(1000 + 3 * i), std::uint32_t(1 + 3 * i)));
  note(ix.check());
  return corrupt;
}

TEST(NtxCorrupt, DamagedFilesGiveAClearError) {
  TempDir dir;
  const std::string valid = validIndex(dir);
  {
    std::string copy = valid;
    NtxIndex ix;
    ASSERT_TRUE(ix.open(std::make_unique<NtxMemoryStore>(copy, "valid.ntx"), false).isOk());
    EXPECT_FALSE(exercise(ix));  // the undamaged file passes every call
  }
  for (const Damage& d : kDamage) {
    SCOPED_TRACE(d.what);
    std::string bytes = valid;
    Bytes b{bytes};
    d.apply(b);
    NtxIndex ix;
    Status s = ix.open(std::make_unique<NtxMemoryStore>(bytes, "damaged.ntx"), false);
    if (d.openFails) {
      EXPECT_EQ(s.code(), Code::Corrupt) << s.message();
      EXPECT_NE(s.message().find("damaged.ntx"), std::string::npos) << s.message();
      continue;
    }
    ASSERT_TRUE(s.isOk()) << s.message();
    EXPECT_TRUE(exercise(ix));
  }
}

// Twenty pages in a chain, each with all its children pointing at the next:
// no cycle, but a walk would visit the chain's end 9^19 times. It stops as
// corrupt once it has visited more entries than the file can hold.
TEST(NtxCorrupt, PagesSharedByManyParentsStopTheWalk) {
  TempDir dir;
  std::string bytes = validIndex(dir);
  Bytes b{bytes};
  ASSERT_GE(bytes.size(), 21u * kPageSize);
  put32(b.p(kOffRoot), kPageSize);
  for (std::uint32_t page = kPageSize; page <= 20 * kPageSize; page += kPageSize) {
    std::uint32_t next = page < 20 * kPageSize ? page + kPageSize : 0;
    for (int i = 0; i <= int(b.u16(page)); ++i) put32(b.p(b.childField(page, i)), next);
  }
  NtxIndex ix;
  ASSERT_TRUE(ix.open(std::make_unique<NtxMemoryStore>(bytes, "chain.ntx"), false).isOk());
  Status s = ix.first();
  std::uint64_t steps = 0;
  while (s.isOk() && !ix.eof()) {
    s = ix.next();
    ASSERT_LT(++steps, 100000u);
  }
  EXPECT_EQ(s.code(), Code::Corrupt) << s.message();
  EXPECT_NE(s.message().find("more entries than the file holds"), std::string::npos) << s.message();
  EXPECT_EQ(ix.check().code(), Code::Corrupt);
}

TEST(NtxCorrupt, MissingFileAndNotAnIndex) {
  TempDir dir;
  NtxIndex ix;
  EXPECT_EQ(ix.open(dir.file("none.ntx"), false).code(), Code::NotFound);
  {
    std::ofstream(dir.file("empty.ntx"));
  }
  Status s = ix.open(dir.file("empty.ntx"), false);
  EXPECT_EQ(s.code(), Code::Corrupt) << s.message();
  EXPECT_FALSE(ix.isOpen());
  EXPECT_EQ(ix.first().code(), Code::Invalid);
}

}  // namespace
}  // namespace zolt::platform::tables
