// ntx_tree_test.cpp - NTX keys, building, changes and cursor on our own files:
// key encoding, trees of every shape against a model, seek rules, the cursor
// across changes, free-page reuse and two opens sharing one file.
#include <random>

#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/ntx_format.h"
#include "zolt/core/platform/tables/number_text.h"
#include "zolt/core/platform/tables/tests/ntx_testutil.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::tables {
namespace {

using namespace ntxtest;

TEST(NtxKey, EncodesValuesAsSortableBytes) {
  struct Case {
    Value v;
    int len, dec;
    std::string key;
  };
  const Case cases[] = {
      {Value::character("AB"), 5, 0, "AB   "},
      {Value::character("ABCDEFG"), 4, 0, "ABCD"},
      {Value::number(12), 5, 0, "00012"},
      {Value::number(-5), 5, 0, ",,,,'"},
      {Value::number(-369.73), 12, 2, ",,,,,,)&#.%)"},
      {Value::number(1.5), 6, 2, "001.50"},
      {Value::number(0), 4, 0, "0000"},
      {Value::date(dates::fromYmd(2026, 12, 14)), 8, 0, "20261214"},
      {Value::date(0), 8, 0, "        "},
      {Value::logical(true), 1, 0, "T"},
      {Value::logical(false), 1, 0, "F"},
      {Value(), 3, 0, "   "},
  };
  for (const Case& c : cases) EXPECT_EQ(ntx::encodeKey(c.v, c.len, c.dec), c.key) << c.key;

  // Byte order of the keys is numeric order, negatives first.
  const double ordered[] = {-1000.5, -999.99, -12, -1.01, -1, -0.01, 0, 0.01, 1, 12, 999.99, 1000.5};
  std::string prev;
  for (double d : ordered) {
    std::string k = ntx::encodeKey(Value::number(d), 10, 2);
    EXPECT_LT(prev, k) << d;
    EXPECT_DOUBLE_EQ(ntx::decodeKey(k, 'N', 2).num(), d);
    prev = k;
  }
  EXPECT_EQ(ntx::decodeKey("20261214", 'D', 0).day(), dates::fromYmd(2026, 12, 14));
  EXPECT_TRUE(ntx::decodeKey("T", 'L', 0).flag());
}

// Whole numbers take a short path; it must write what STR() writes, and leave
// everything else (fractions, too wide, too large) to the general one.
TEST(NtxKey, WholeNumbersWrittenAsStrWritesThem) {
  struct Case {
    double v;
    int width, dec;
    bool shortPath;
  };
  const Case cases[] = {
      {0, 1, 0, true},          {-0.0, 3, 0, true},        {7, 10, 0, true},
      {-7, 10, 0, true},        {1234567, 7, 0, true},     {-123456, 7, 0, true},
      {12345678, 7, 0, false},  {-1234567, 7, 0, false},   {5, 10, 2, true},
      {-5, 6, 3, true},         {-5, 5, 3, false},         {999999999999999, 15, 0, true},
      {1e15, 20, 0, false},     {-1e15, 20, 0, false},     {2.5, 10, 0, false},
      {1e300, 10, 0, false},    {42, 0, 0, false},         {42, 5, -1, false},
  };
  for (const Case& c : cases) {
    std::string text(std::size_t(std::max(c.width, 0)), '?');
    EXPECT_EQ(wholeNumberText(c.v, c.width, c.dec, text.data()), c.shortPath) << c.v << " " << c.width;
    if (c.shortPath) {
      EXPECT_EQ(text, numfmt::str(c.v, c.width, c.dec)) << c.v << " " << c.width;
    }
    // The key is the same whichever path wrote it.
    if (c.width > 0 && c.dec >= 0) {
      std::string viaStr = numfmt::str(c.v, c.width, c.dec);
      bool negative = false;
      for (char& ch : viaStr) {
        if (ch != ' ' && ch != '-') break;
        negative = negative || ch == '-';
        ch = '0';
      }
      if (negative)
        for (char& ch : viaStr)
          if (ch >= '0' && ch <= '9') ch = char(0x2C - (ch - '0'));
      EXPECT_EQ(ntx::encodeKey(Value::number(c.v), c.width, c.dec), viaStr) << c.v << " " << c.width;
    }
  }
}

// Index shapes: key length 250 gives 2 keys a page (deep trees from few keys),
// 100 gives 8, 10 gives 50 (the common case).
struct Shape {
  int keyLength;
  bool unique;
  bool descending;
};

std::string shapeName(const ::testing::TestParamInfo<Shape>& i) {
  return "len" + std::to_string(i.param.keyLength) + (i.param.unique ? "_unique" : "") +
         (i.param.descending ? "_desc" : "");
}

class NtxShapes : public ::testing::TestWithParam<Shape> {
 protected:
  NtxKeyInfo info() const {
    NtxKeyInfo i;
    i.expression = "KEY";
    i.keyLength = GetParam().keyLength;
    i.unique = GetParam().unique;
    i.descending = GetParam().descending;
    return i;
  }
  std::string key(int v) const {
    std::string k = std::to_string(v);
    k.resize(std::size_t(GetParam().keyLength), ' ');
    return k;
  }
  // The tree checks (pages at least half full), holds the model's entries,
  // and holds them again when opened afresh (into `fresh`).
  static void expectStoredAsModel(NtxIndex& ix, const std::string& path, const NtxModel& model, NtxIndex& fresh) {
    std::vector<NtxEntry> entries;
    Status s = ix.check(&entries, true);
    ASSERT_TRUE(s.isOk()) << s.message();
    EXPECT_EQ(entries, model.entries());
    ASSERT_TRUE(ix.close().isOk());
    ASSERT_TRUE(fresh.open(path, true).isOk());
    EXPECT_FALSE(fresh.needsRebuild());
    EXPECT_EQ(walkForward(fresh), model.entries());
  }
  TempDir dir_;
};

// Bulk builds of every size around the page capacities give valid, fully
// balanced trees in the model's order.
TEST_P(NtxShapes, BuildsAnySizeFromUnsortedKeys) {
  const int max = ntxfmt::maxItems(GetParam().keyLength);
  std::vector<int> sizes = {0, 1, 2, max - 1, max, max + 1, 2 * max + 1, (max + 1) * (max + 1) - 1,
                            (max + 1) * (max + 1), 700};
  std::mt19937 rng(7);
  for (int n : sizes) {
    if (n < 0) continue;
    NtxKeyList keys(GetParam().keyLength);
    NtxModel model(GetParam().descending, GetParam().unique);
    for (int i = 0; i < n; ++i) {
      std::string k = key(int(rng() % std::uint32_t(n / 2 + 1)));
      keys.add(k, std::uint32_t(i + 1));
      model.insert(k, std::uint32_t(i + 1));
    }
    NtxIndex ix;
    std::string path = dir_.file("b" + std::to_string(n) + ".ntx");
    ASSERT_TRUE(ix.create(path, info(), keys).isOk());
    ASSERT_TRUE(ix.close().isOk());
    ASSERT_TRUE(ix.open(path, false).isOk());
    std::vector<NtxEntry> entries;
    Status s = ix.check(&entries, true);
    ASSERT_TRUE(s.isOk()) << n << ": " << s.message();
    EXPECT_EQ(entries, model.entries()) << n;
    EXPECT_EQ(walkForward(ix), model.entries()) << n;
  }
}

// Random inserts and removes (many equal keys) against the model; the tree
// stays valid with at least half-full pages, and a fresh open reads it back.
TEST_P(NtxShapes, RandomChangesKeepTheTreeValid) {
  std::mt19937 rng(GetParam().keyLength + (GetParam().unique ? 1 : 0) + (GetParam().descending ? 2 : 0));
  std::string path = dir_.file("r.ntx");
  NtxIndex ix;
  ASSERT_TRUE(ix.create(path, info(), NtxKeyList(GetParam().keyLength)).isOk());
  ix.setCacheSize(16);  // pages are evicted and written back all the time
  NtxModel model(GetParam().descending, GetParam().unique);
  std::vector<NtxEntry> live;
  std::uint32_t nextRec = 1;
  for (int step = 0; step < 3000; ++step) {
    bool grow = live.empty() || rng() % 100 < (step < 1500 ? 70u : 35u);
    if (grow) {
      std::string k = key(int(rng() % 300));
      std::uint32_t rec = nextRec++;
      bool added = false;
      ASSERT_TRUE(ix.insert(k, rec, &added).isOk());
      ASSERT_EQ(added, model.insert(k, rec));
      if (added) live.push_back({k, rec});
    } else {
      std::size_t i = rng() % live.size();
      bool removed = false;
      ASSERT_TRUE(ix.remove(live[i].key, live[i].recno, &removed).isOk());
      ASSERT_TRUE(removed);
      ASSERT_TRUE(model.remove(live[i].key, live[i].recno));
      live.erase(live.begin() + std::ptrdiff_t(i));
    }
    if (step % 250 == 0) {
      Status s = ix.check(nullptr, true);
      ASSERT_TRUE(s.isOk()) << "step " << step << ": " << s.message();
    }
  }
  // Removing an entry that is not there changes nothing.
  bool removed = true;
  ASSERT_TRUE(ix.remove(key(5), 999999, &removed).isOk());
  EXPECT_FALSE(removed);
  NtxIndex fresh;
  expectStoredAsModel(ix, path, model, fresh);
  // Emptying it completely leaves a valid empty index.
  std::vector<NtxEntry> entries;
  for (const NtxEntry& e : live) ASSERT_TRUE(fresh.remove(e.key, e.recno).isOk());
  ASSERT_TRUE(fresh.check(&entries, true).isOk());
  EXPECT_TRUE(entries.empty());
  ASSERT_TRUE(fresh.first().isOk());
  EXPECT_TRUE(fresh.eof());
}

// Alone with an index, inserts wait and go into the tree in key order at the
// next read: runs of ascending keys, random keys with many equal ones, and
// descending runs, read in between, give the model's order (equal keys as they
// came) and a cursor that continues from its entry.
TEST_P(NtxShapes, InsertsInBulkMatchTheModel) {
  std::mt19937 rng(GetParam().keyLength * 7 + (GetParam().descending ? 1 : 0));
  NtxModel model(GetParam().descending, GetParam().unique);
  NtxKeyList start(GetParam().keyLength);
  for (std::uint32_t rec = 1; rec <= 300; ++rec) {
    std::string k = key(int(rng() % 200));
    if (model.insert(k, rec)) start.add(k, rec);
  }
  std::string path = dir_.file("bulk.ntx");
  NtxIndex ix;
  ASSERT_TRUE(ix.create(path, info(), start).isOk());
  std::uint32_t rec = 1000;
  auto add = [&](int v) {
    std::string k = key(v);
    bool added = false;
    ASSERT_TRUE(ix.insert(k, ++rec, &added).isOk());
    ASSERT_EQ(added, model.insert(k, rec)) << k;
  };
  for (int round = 0; round < 4; ++round) {
    // The cursor stands on an entry while keys are added around it.
    const NtxEntry at = model.entries()[rng() % model.entries().size()];
    bool found = false;
    ASSERT_TRUE(ix.seekEntry(at.key, at.recno, &found).isOk());
    ASSERT_TRUE(found);
    for (int i = 0; i < 400; ++i) add(1000 + round * 400 + i);  // ascending, past every key
    for (int i = 0; i < 400; ++i) add(int(rng() % 200));
    for (int i = 0; i < 100; ++i) add(999 - i);
    const auto& e = model.entries();
    auto it = std::find(e.begin(), e.end(), at);
    ASSERT_TRUE(it != e.end() && std::next(it) != e.end());
    ASSERT_TRUE(ix.next().isOk());
    EXPECT_EQ(NtxEntry({std::string(ix.key()), ix.recno()}), *std::next(it)) << "round " << round;
  }
  NtxIndex fresh;
  expectStoredAsModel(ix, path, model, fresh);
}

// Keys added in ascending order (record numbers, dates, document numbers) fill
// their pages instead of leaving every one of them half empty.
TEST(NtxFill, AscendingKeysFillPages) {
  TempDir dir;
  NtxKeyInfo info;
  info.expression = "NUM";
  info.keyLength = 10;
  const int max = ntxfmt::maxItems(10), n = 20000;
  for (bool shared : {false, true}) {
    std::string path = dir.file(shared ? "s.ntx" : "x.ntx");
    NtxIndex ix;
    ASSERT_TRUE(ix.create(path, info, NtxKeyList(10)).isOk());
    if (shared) {
      ASSERT_TRUE(ix.close().isOk());
      ASSERT_TRUE(ix.open(path, true).isOk());
    }
    char k[16];
    for (int i = 1; i <= n; ++i) {
      std::snprintf(k, sizeof k, "%010d", i);
      ASSERT_TRUE(ix.insert(k, std::uint32_t(i)).isOk());
    }
    std::vector<NtxEntry> entries;
    ASSERT_TRUE(ix.check(&entries, true).isOk());
    ASSERT_EQ(entries.size(), std::size_t(n));
    ASSERT_TRUE(ix.close().isOk());
    const std::size_t pages = readFile(path).size() / ntxfmt::kPageSize;
    EXPECT_LE(pages, std::size_t(n / (max - 1) * 11 / 10)) << (shared ? "shared" : "exclusive");
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, NtxShapes,
                         ::testing::Values(Shape{250, false, false}, Shape{100, false, false},
                                           Shape{10, false, false}, Shape{100, true, false},
                                           Shape{100, false, true}, Shape{10, true, true}),
                         shapeName);

NtxIndex buildIndex(const std::string& path, const std::vector<std::string>& keys, bool descending = false) {
  NtxKeyInfo info;
  info.expression = "NAZIV";
  info.keyLength = 6;
  info.descending = descending;
  NtxKeyList list(6);
  for (std::size_t i = 0; i < keys.size(); ++i) list.add(keys[i], std::uint32_t(i + 1));
  NtxIndex ix;
  EXPECT_TRUE(ix.create(path, info, list).isOk());
  return ix;
}

TEST(NtxSeek, ShorterKeysSoftSeekAndDescendingOrder) {
  TempDir dir;
  NtxIndex ix = buildIndex(dir.file("s.ntx"), {"BETA", "ALFA", "GAMA", "BETON", "DELTA"});
  struct Case {
    const char* key;
    bool soft;
    bool found;
    std::uint32_t recno;  // 0 = eof
  };
  const Case asc[] = {
      {"BETA", false, true, 1},   {"BET", false, true, 1},   {"BETO", false, true, 4}, {"BETX", false, false, 0},
      {"BETX", true, false, 5},   {"C", true, false, 5},     {"Z", true, false, 0},    {"", false, true, 2},
      {"ALFA  ", false, true, 2}, {"ALFA X", false, false, 0},
  };
  for (const Case& c : asc) {
    bool found = !c.found;
    ASSERT_TRUE(ix.seek(c.key, c.soft, &found).isOk());
    EXPECT_EQ(found, c.found) << c.key;
    EXPECT_EQ(ix.recno(), c.recno) << c.key;
    EXPECT_EQ(ix.eof(), c.recno == 0) << c.key;
  }
  // Descending: the first key at or below the search key in reverse order.
  NtxIndex desc = buildIndex(dir.file("d.ntx"), {"BETA", "ALFA", "GAMA", "BETON", "DELTA"}, true);
  EXPECT_EQ(recnos(walkForward(desc)), (std::vector<std::uint32_t>{3, 5, 4, 1, 2}));
  const Case des[] = {
      {"BET", false, true, 4}, {"C", true, false, 4}, {"Z", true, false, 3}, {"A", true, true, 2}, {"0", true, false, 0},
  };
  for (const Case& c : des) {
    bool found = !c.found;
    ASSERT_TRUE(desc.seek(c.key, c.soft, &found).isOk());
    EXPECT_EQ(found, c.found) << c.key;
    EXPECT_EQ(desc.recno(), c.recno) << c.key;
  }
}

TEST(NtxCursor, MovesAtTheEndsAndAcrossChanges) {
  TempDir dir;
  NtxIndex ix = buildIndex(dir.file("c.ntx"), {"B", "D", "F", "H"});
  // prev() on the first entry: bof, staying there; next() past the last: eof; prev() from eof: last.
  ASSERT_TRUE(ix.first().isOk());
  ASSERT_TRUE(ix.prev().isOk());
  EXPECT_TRUE(ix.bof());
  EXPECT_EQ(ix.recno(), 1u);
  ASSERT_TRUE(ix.last().isOk());
  ASSERT_TRUE(ix.next().isOk());
  EXPECT_TRUE(ix.eof());
  ASSERT_TRUE(ix.prev().isOk());
  EXPECT_EQ(ix.recno(), 4u);

  // On "D": an insert after it is visited next; removing the current entry moves on to its successor.
  bool found = false;
  ASSERT_TRUE(ix.seek("D", false, &found).isOk() && found);
  ASSERT_TRUE(ix.insert("E", 5).isOk());
  ASSERT_TRUE(ix.insert("A", 6).isOk());
  EXPECT_EQ(ix.recno(), 2u);
  ASSERT_TRUE(ix.next().isOk());
  EXPECT_EQ(ix.recno(), 5u);
  ASSERT_TRUE(ix.remove("E", 5).isOk());
  ASSERT_TRUE(ix.next().isOk());
  EXPECT_EQ(ix.recno(), 3u);
  ASSERT_TRUE(ix.remove("D", 2).isOk());
  ASSERT_TRUE(ix.prev().isOk());
  EXPECT_EQ(ix.recno(), 1u);
}

// An entry of a long run of equal keys (a document's rows) is found by key
// and record number without reading the run's pages one by one where the run
// stands in record order, and still found where it does not (a row whose key
// changed goes to the end of its run).
namespace pagereads {
long count = 0;
long long counted(int fd, void* buf, std::uint64_t len, std::uint64_t off) {
  ++count;
  return posixFileMethods().pread(fd, buf, len, off);
}
}  // namespace pagereads

TEST(NtxLocate, FindsEntriesOfLongRunsOfEqualKeys) {
  TempDir dir;
  for (bool descending : {false, true}) {
    NtxKeyInfo info;
    info.expression = "KEY";
    info.keyLength = 10;
    info.descending = descending;
    const std::string path = dir.file(descending ? "d.ntx" : "a.ntx");
    NtxModel model(descending);
    NtxKeyList keys(10);
    std::uint32_t rec = 0;
    auto padded = [](std::string k) {
      k.resize(10, ' ');
      return k;
    };
    const std::string run = padded("RUN");
    auto add = [&](const std::string& k) {
      keys.add(padded(k), ++rec);
      model.insert(padded(k), rec);
    };
    for (int i = 0; i < 300; ++i) add("A" + std::to_string(i));
    for (int i = 0; i < 3000; ++i) add("RUN");
    for (int i = 0; i < 300; ++i) add("Z" + std::to_string(i));
    NtxIndex ix;
    ASSERT_TRUE(ix.create(path, info, keys).isOk());
    ASSERT_TRUE(ix.close().isOk());
    ASSERT_TRUE(ix.open(path, true).isOk());
    // Record numbers out of order inside the run: two keys that changed to it.
    for (std::uint32_t r : {5u, 3400u}) {
      ASSERT_TRUE(ix.insert(run, r).isOk());
      model.insert(run, r);
    }
    ASSERT_TRUE(ix.flush().isOk());
    ix.setCacheSize(8);

    FileMethods m = posixFileMethods();
    m.pread = &pagereads::counted;
    FileMethodsGuard guard(m);
    struct Case {
      std::uint32_t recno;
      long maxReads;  // pages read to find and remove it
    };
    // 3000 keys of 10 bytes fill some 70 pages: a walk reads most of them.
    const Case cases[] = {{3300, 12}, {301, 12}, {1800, 12}, {3400, 200}, {5, 200}};
    for (const Case& c : cases) {
      pagereads::count = 0;
      bool found = false;
      ASSERT_TRUE(ix.seekEntry(run, c.recno, &found).isOk());
      ASSERT_TRUE(found) << c.recno;
      EXPECT_EQ(ix.recno(), c.recno);
      bool removed = false;
      ASSERT_TRUE(ix.remove(run, c.recno, &removed).isOk());
      EXPECT_TRUE(removed) << c.recno;
      EXPECT_LE(pagereads::count, c.maxReads) << c.recno << (descending ? " descending" : "");
      ASSERT_TRUE(model.remove(run, c.recno));
    }
    bool removed = true;
    ASSERT_TRUE(ix.remove(run, 3300, &removed).isOk());
    EXPECT_FALSE(removed);
    std::vector<NtxEntry> entries;
    ASSERT_TRUE(ix.check(&entries, true).isOk());
    EXPECT_EQ(entries, model.entries());
  }
}

TEST(NtxHeader, KeyDescriptionSurvivesAReopen) {
  TempDir dir;
  NtxKeyInfo info;
  info.expression = "STR(IZNOS,12,2)";
  info.keyLength = 12;
  info.keyDecimals = 2;
  info.unique = true;
  info.descending = true;
  info.forExpression = "!DELETED()";
  NtxIndex ix;
  ASSERT_TRUE(ix.create(dir.file("h.ntx"), info, NtxKeyList(12)).isOk());
  ASSERT_TRUE(ix.open(dir.file("h.ntx"), true).isOk());
  const NtxKeyInfo& got = ix.keyInfo();
  EXPECT_EQ(got.expression, info.expression);
  EXPECT_EQ(got.forExpression, info.forExpression);
  EXPECT_EQ(got.keyLength, 12);
  EXPECT_EQ(got.keyDecimals, 2);
  EXPECT_TRUE(got.unique);
  EXPECT_TRUE(got.descending);
  std::string bytes = readFile(dir.file("h.ntx"));
  ASSERT_EQ(bytes.size(), 2048u);  // header and an empty root
  EXPECT_EQ(ntxfmt::get16(reinterpret_cast<const std::uint8_t*>(bytes.data())), 0x0007);  // with a FOR clause
  EXPECT_EQ(ntxfmt::get16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + ntxfmt::kOffMaxItems), 44);
}

// Pages freed by removals are used again before the file grows.
TEST(NtxFreeList, ReusesFreedPages) {
  TempDir dir;
  std::string path = dir.file("f.ntx");
  NtxKeyInfo info;
  info.expression = "K";
  info.keyLength = 100;
  NtxIndex ix;
  NtxKeyList keys(100);
  for (int i = 0; i < 400; ++i) keys.add(std::to_string(1000 + i), std::uint32_t(i + 1));
  ASSERT_TRUE(ix.create(path, info, keys).isOk());
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(ix.remove(std::to_string(1000 + i), std::uint32_t(i + 1)).isOk());
  ASSERT_TRUE(ix.check(nullptr, true).isOk());  // also walks the free list
  ASSERT_TRUE(ix.flush().isOk());
  auto size = readFile(path).size();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(ix.insert(std::to_string(5000 - i), std::uint32_t(i + 1)).isOk());
  ASSERT_TRUE(ix.close().isOk());
  EXPECT_EQ(readFile(path).size(), size);
  ASSERT_TRUE(ix.open(path, false).isOk());
  std::vector<NtxEntry> entries;
  ASSERT_TRUE(ix.check(&entries, true).isOk());
  EXPECT_EQ(entries.size(), 100u);
}

// Two opens of one file, as two stations: each sees the other's changes
// through the header version, and an exclusive open is refused while shared.
TEST(NtxShared, TwoOpensSeeEachOthersChanges) {
  TempDir dir;
  std::string path = dir.file("sh.ntx");
  {
    NtxIndex made = buildIndex(path, {"A", "C"});
  }
  NtxIndex a, b;
  ASSERT_TRUE(a.open(path, true).isOk());
  ASSERT_TRUE(b.open(path, true).isOk());
  ASSERT_TRUE(b.first().isOk());  // b caches the pages
  std::uint16_t before = b.version();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(a.insert("B" + std::to_string(i), std::uint32_t(10 + i)).isOk());
  EXPECT_EQ(a.version(), std::uint16_t(before + 200));
  bool found = false;
  ASSERT_TRUE(b.seek("B199", false, &found).isOk());
  EXPECT_TRUE(found);
  EXPECT_EQ(b.recno(), 209u);
  EXPECT_EQ(b.version(), a.version());
  ASSERT_TRUE(b.remove("C", 2).isOk());
  ASSERT_TRUE(a.seek("C", false, &found).isOk());
  EXPECT_FALSE(found);
  std::vector<NtxEntry> ea, eb;
  ASSERT_TRUE(a.check(&ea, true).isOk());
  ASSERT_TRUE(b.check(&eb, true).isOk());
  EXPECT_EQ(ea, eb);
  EXPECT_EQ(ea.size(), 201u);

  // b's cursor sits on "B10"; a removes what follows it and adds a new successor.
  ASSERT_TRUE(b.seek("B10", false, &found).isOk() && found);
  ASSERT_TRUE(a.remove("B100", 110).isOk());
  ASSERT_TRUE(a.insert("B10 X", 500).isOk());
  ASSERT_TRUE(b.next().isOk());
  EXPECT_EQ(b.recno(), 500u);
  ASSERT_TRUE(b.next().isOk());
  EXPECT_EQ(b.key().substr(0, 4), "B101");

  NtxIndex c;
  Status s = c.open(path, false);
  EXPECT_EQ(s.code(), Code::ShareConflict) << s.message();
}

}  // namespace
}  // namespace zolt::platform::tables
