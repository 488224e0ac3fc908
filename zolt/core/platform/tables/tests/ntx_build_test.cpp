// ntx_build_test.cpp - the order of a bulk build against a plain stable sort
// of whole keys (equal keys in list order, a unique index keeping the first),
// over key sets that share long prefixes, repeat, come presorted or hold any
// byte; the files of a few builds byte for byte as they have always been; and
// the fresh memory a large build touches.
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>

#include "zolt/core/platform/tables/ntx_tree.h"
#include "zolt/core/platform/tables/tests/ntx_testutil.h"

namespace zolt::platform::tables {
namespace {

using namespace ntxtest;

using Keys = std::vector<std::string>;

NtxKeyList keyList(int length, const Keys& keys) {
  NtxKeyList list(length);
  for (std::size_t i = 0; i < keys.size(); ++i) list.add(keys[i], std::uint32_t(i + 1));
  return list;
}

// The order the build has always had: a stable sort of the whole keys as
// unsigned bytes (reversed for a descending index); unique keeps the first.
std::vector<std::uint32_t> referenceOrder(const NtxKeyList& keys, bool descending, bool unique) {
  std::vector<std::uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  auto cmp = [&](std::uint32_t a, std::uint32_t b) {
    // string_view compares as unsigned char.
    return descending ? keys.key(b) < keys.key(a) : keys.key(a) < keys.key(b);
  };
  std::stable_sort(order.begin(), order.end(), cmp);
  if (unique)
    order.erase(std::unique(order.begin(), order.end(),
                            [&](std::uint32_t a, std::uint32_t b) { return keys.key(a) == keys.key(b); }),
                order.end());
  return order;
}

std::string pick(std::mt19937& rng, std::string_view alphabet, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

constexpr std::string_view kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kDigits = "0123456789";

struct KeySet {
  const char* name;
  int length;
  Keys keys;
};

std::vector<KeySet> keySets() {
  std::mt19937 rng(20261214);
  std::vector<KeySet> sets;
  auto make = [&](const char* name, int length, std::size_t n, auto gen) {
    Keys k;
    for (std::size_t i = 0; i < n; ++i) k.push_back(gen(i));
    sets.push_back({name, length, std::move(k)});
  };
  make("random", 10, 60000, [&](std::size_t) { return pick(rng, kAlnum, 10); });
  // Codes: one shared start, digits after it, many repeated.
  make("codes00", 10, 60000, [&](std::size_t) {
    std::string k = "00" + pick(rng, "0123", 2);
    return k + pick(rng, kDigits, 6);
  });
  make("codesFewDigits", 10, 30000, [&](std::size_t) { return "0012" + pick(rng, kDigits, 3) + "000"; });
  // Long keys: a few different starts, then 20 shared bytes, then a short
  // varying tail; some keys shorter than the field (blank-padded).
  make("sharedLong", 40, 30000, [&](std::size_t i) {
    std::string k = pick(rng, "KLMN", 1) + "UPAC " + std::string(20, 'x');
    k += pick(rng, "AB", 1);
    k += pick(rng, kDigits, i % 3 == 0 ? 2 : 8);
    k.resize(40, ' ');
    return k;
  });
  make("differAtTheEnd", 256, 3000, [&](std::size_t) { return std::string(250, 'Z') + pick(rng, "AZ09 ", 6); });
  make("allEqual", 12, 5000, [&](std::size_t) { return std::string("ISTI KLJUC"); });
  make("mostlyBlank", 10, 20000, [&](std::size_t) { return rng() % 10 ? std::string(10, ' ') : pick(rng, kAlnum, 10); });
  make("ascending", 10, 20000, [&](std::size_t i) {
    char b[16];
    std::snprintf(b, sizeof b, "%010zu", i * 7);
    return std::string(b);
  });
  make("descendingInput", 10, 20000, [&](std::size_t i) {
    char b[16];
    std::snprintf(b, sizeof b, "%010zu", 1000000 - i * 3);
    return std::string(b);
  });
  // Bytes at both ends of the range, where a descending index inverts them.
  make("extremeBytes", 3, 20000, [&](std::size_t) {
    static const std::string b("\x00\x01\x7f\x80\xfe\xff", 6);
    return pick(rng, b, 3);
  });
  make("oneByte", 1, 3000, [&](std::size_t) { return std::string(1, char(rng() % 256)); });
  for (std::size_t n : {0, 1, 2, 3, 17, 40})
    make("small", 9, n, [&](std::size_t) { return pick(rng, "AB", 9); });
  // One key in the middle breaks the start that all others share, or is the
  // only one that differs at all.
  make("oneOddStart", 10, 30000, [&](std::size_t i) { return i == 1000 ? std::string("1000000000") : "00" + pick(rng, kDigits, 8); });
  make("oneOddKey", 12, 30000, [&](std::size_t i) { return i == 5 ? std::string("ISTI KLJUC 2") : std::string("ISTI KLJUC 1"); });
  make("oneOddLongKey", 30, 20000, [&](std::size_t i) { return std::string(20, 'S') + (i == 7 ? "9" : pick(rng, "0123", 1)); });
  return sets;
}

TEST(NtxBuildOrder, MatchesAStableSortOfWholeKeys) {
  for (const KeySet& set : keySets()) {
    const NtxKeyList keys = keyList(set.length, set.keys);
    for (bool descending : {false, true})
      for (bool unique : {false, true})
        ASSERT_EQ(ntxSortedOrder(keys, descending, unique), referenceOrder(keys, descending, unique))
            << set.name << " n=" << set.keys.size() << (descending ? " descending" : "") << (unique ? " unique" : "");
  }
}

// Repeated builds in one process (reindexing several tables) keep the same order.
TEST(NtxBuildOrder, RepeatedBuildsOfDifferentSizesStayRight) {
  std::mt19937 rng(5);
  for (std::size_t n : {100000, 3000, 150000, 10}) {
    Keys k;
    for (std::size_t i = 0; i < n; ++i) k.push_back("00" + pick(rng, kDigits, 6));
    const NtxKeyList keys = keyList(8, k);
    ASSERT_EQ(ntxSortedOrder(keys, false, false), referenceOrder(keys, false, false)) << n;
  }
}

// Builds in several threads at once (each station's work area in a service)
// each get sort space of their own.
TEST(NtxBuildOrder, BuildsInSeveralThreadsStayRight) {
  std::vector<NtxKeyList> lists;
  std::mt19937 rng(11);
  for (std::size_t t = 0; t < 4; ++t) {
    Keys k;
    for (std::size_t i = 0; i < 40000 + 5000 * t; ++i) k.push_back(pick(rng, t % 2 ? kDigits : kAlnum, 9));
    lists.push_back(keyList(9, k));
  }
  std::vector<std::vector<std::uint32_t>> got(lists.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < lists.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) got[t] = ntxSortedOrder(lists[t], t == 2, false);
    });
  for (std::thread& th : threads) th.join();
  for (std::size_t t = 0; t < lists.size(); ++t) EXPECT_EQ(got[t], referenceOrder(lists[t], t == 2, false)) << t;
}

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Files built from fixed key sets, as this engine has always written them.
TEST(NtxBuildFile, BytesAsBefore) {
  struct Case {
    const char* set;
    bool descending, unique;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"random", false, false, 2802516210634452762ull},
      {"codes00", false, false, 7943489007852727383ull},
      {"codes00", true, true, 6337571845727747401ull},
      {"sharedLong", true, false, 6550237205964406667ull},
      {"extremeBytes", false, true, 805927359664113518ull},
  };
  TempDir dir;
  const std::vector<KeySet> sets = keySets();
  for (const Case& c : cases) {
    const KeySet& set = *std::find_if(sets.begin(), sets.end(), [&](const KeySet& s) { return s.name == std::string(c.set); });
    NtxKeyInfo info;
    info.expression = "KEY";
    info.keyLength = set.length;
    info.descending = c.descending;
    info.unique = c.unique;
    const std::string path = dir.file(std::string(c.set) + ".ntx");
    NtxIndex ix;
    ASSERT_TRUE(ix.create(path, info, keyList(set.length, set.keys)).isOk());
    ASSERT_TRUE(ix.close().isOk());
    EXPECT_EQ(fnv1a(readFile(path)), c.hash) << c.set << (c.descending ? " descending" : "") << (c.unique ? " unique" : "");
  }
}

long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// A build of many keys touches little memory besides the key list: every
// fresh page costs a fault, which made up a large share of the build time.
// The first build of the process is measured (CTest runs each test alone).
TEST(NtxBuildMemory, ALargeBuildTouchesLittleFreshMemory) {
  constexpr std::size_t n = 400000;
  std::mt19937 rng(3);
  NtxKeyList keys(10);
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) keys.add("00" + pick(rng, kDigits, 8), std::uint32_t(i + 1));
  NtxKeyInfo info;
  info.expression = "KEY";
  info.keyLength = 10;
  TempDir dir;
  NtxIndex ix;
  const long before = minorFaults();
  ASSERT_TRUE(ix.create(dir.file("big.ntx"), info, keys).isOk());
  const double bytesPerKey = double(minorFaults() - before) * double(::sysconf(_SC_PAGESIZE)) / double(n);
  EXPECT_LT(bytesPerKey, 24.0);
  ASSERT_TRUE(ix.close().isOk());
}

}  // namespace
}  // namespace zolt::platform::tables
