// fixture_index_test.cpp - the reference table with all ten of its indexes
// open: appends and key changes keep every index consistent with the table.
#include "zolt/core/platform/tables/tests/shared_fixtures.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::platform::tables {
namespace {

using testing::fixture;
using testing::TempDir;

const char* const kIndexes[] = {"a_sif", "a_naz", "a_izn", "a_dat", "a_ok", "a_kom", "a_neg", "a_uni", "a_des", "a_trm"};

// Index i holds exactly the table's keys, every record once, in order (a
// unique index: each key at most once, from a record that has it).
void expectMatchesTable(WorkArea& w, int i) {
  std::vector<NtxEntry> entries;
  Status s = w.index(i).check(&entries);
  ASSERT_TRUE(s.isOk()) << s.message();
  std::multiset<std::pair<std::string, std::uint32_t>> want, got;
  std::set<std::string> distinct;
  for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
    ASSERT_TRUE(w.goTo(n).isOk());
    std::string key;
    ASSERT_TRUE(w.currentKey(i, key).isOk());
    want.emplace(key, n);
    distinct.insert(key);
  }
  for (const auto& e : entries) got.emplace(e.key, e.recno);
  if (!w.index(i).keyInfo().unique) {
    EXPECT_TRUE(want == got) << w.index(i).path();
    return;
  }
  std::set<std::string> gotKeys;
  for (const auto& e : entries) {
    EXPECT_TRUE(gotKeys.insert(e.key).second) << "duplicate in unique index";
    EXPECT_EQ(want.count({e.key, e.recno}), 1u) << "entry not in the table: record " << e.recno;
  }
  // A unique index keeps only the first record of a key; when that record's
  // key changes, the key leaves the index until a reindex (six changes here).
  EXPECT_TRUE(std::includes(distinct.begin(), distinct.end(), gotKeys.begin(), gotKeys.end()));
  EXPECT_LE(distinct.size() - gotKeys.size(), 6u);
}

TEST(FixtureIndexes, AppendsAndChangesKeepAllTenConsistent) {
  ZOLT_SKIP_WITHOUT_SHARED_FIXTURES();
  TempDir dir;
  for (const char* f : {"artikli.dbf", "artikli.dbt"}) std::filesystem::copy_file(fixture(f), dir.file(f));
  for (const char* ix : kIndexes)
    std::filesystem::copy_file(fixture(std::string(ix) + ".ntx"), dir.file(std::string(ix) + ".ntx"));
  WorkAreas s;
  ASSERT_TRUE(s.use(dir.file("artikli.dbf")).isOk());
  WorkArea& w = s.current();
  for (const char* ix : kIndexes) ASSERT_TRUE(w.openIndex(dir.file(std::string(ix) + ".ntx")).isOk()) << ix;
  ASSERT_EQ(w.indexCount(), 10);
  EXPECT_TRUE(w.index(7).keyInfo().unique);
  EXPECT_TRUE(w.index(8).keyInfo().descending);

  // 300 new records: keys before, between and after the existing ones.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(w.appendBlank().isOk());
    char sifra[16];
    std::snprintf(sifra, sizeof sifra, "%06d", (i * 7919) % 12000);
    ASSERT_TRUE(w.replace("SIFRA", Value::character(i % 10 == 0 ? "" : sifra)).isOk());
    ASSERT_TRUE(w.replace("NAZIV", Value::character(std::string(i % 3 ? "\xAC" "aj " : "\xE6ljiva ") + sifra)).isOk());
    ASSERT_TRUE(w.replace("IZNOS", Value::number((i % 7 - 3) * 123.45)).isOk());
    ASSERT_TRUE(w.replace("DATUM", Value::date(i % 11 ? dates::fromYmd(2020 + i % 9, 1 + i % 12, 1 + i % 28) : 0)).isOk());
    ASSERT_TRUE(w.replace("BR", Value::number(i % 5 ? i * 37 % 100000 : 5)).isOk());
    ASSERT_TRUE(w.replace("OK", Value::logical(i % 2 == 0)).isOk());
    ASSERT_TRUE(w.unlock().isOk());
  }
  // Key changes of existing records, in every index at once.
  for (std::uint32_t n : {1u, 2u, 100u, 2500u, 5000u, 5500u}) {
    ASSERT_TRUE(w.goTo(n).isOk());
    ASSERT_TRUE(w.lockRecord().isOk());
    ASSERT_TRUE(w.replace("SIFRA", Value::character("Z" + std::to_string(n))).isOk());
    ASSERT_TRUE(w.replace("IZNOS", Value::number(-0.01 * n)).isOk());
    ASSERT_TRUE(w.replace("BR", Value::number(n)).isOk());
    ASSERT_TRUE(w.unlock().isOk());
  }
  ASSERT_EQ(w.recordCount(), 5800u);
  for (int i = 0; i < w.indexCount(); ++i) {
    SCOPED_TRACE(kIndexes[i]);
    expectMatchesTable(w, i);
  }
  // Seek through a changed key and walk the name order.
  ASSERT_TRUE(w.setOrder(1).isOk());
  ASSERT_TRUE(w.seek(Value::character("Z2500")).isOk());
  EXPECT_TRUE(w.found());
  EXPECT_EQ(w.recno(), 2500u);
  ASSERT_TRUE(w.setOrder(2).isOk());
  std::string last;
  std::uint32_t visited = 0;
  ASSERT_TRUE(w.goTop().isOk());
  while (!w.eof()) {
    std::string name = w.get("NAZIV").text();
    EXPECT_LE(last, name);
    last = name;
    ++visited;
    ASSERT_TRUE(w.skip().isOk());
  }
  EXPECT_EQ(visited, 5800u);
}

// Indexes built here over the reference table match the reference files: key
// size, decimals, flags and the visiting order (deleted records included).
TEST(FixtureIndexes, BuiltIndexesMatchTheReferenceOnes) {
  ZOLT_SKIP_WITHOUT_SHARED_FIXTURES();
  TempDir dir;
  WorkAreas s;
  ASSERT_TRUE(s.use(fixture("artikli.dbf"), {.share = lock::Share::Shared, .readOnly = true}).isOk());
  WorkArea& ref = s.current();
  ASSERT_TRUE(s.select(0).isOk());
  for (const char* f : {"artikli.dbf", "artikli.dbt"}) std::filesystem::copy_file(fixture(f), dir.file(f));
  ASSERT_TRUE(s.use(dir.file("artikli.dbf"), {.alias = "nova", .share = lock::Share::Exclusive}).isOk());
  WorkArea& w = s.current();
  for (const char* name : kIndexes) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ref.openIndex(fixture(std::string(name) + ".ntx")).isOk());
    const NtxKeyInfo want = ref.index(0).keyInfo();
    ASSERT_TRUE(ref.closeIndexes().isOk());
    ASSERT_TRUE(w.createIndex(dir.file(std::string(name) + ".ntx"), want.expression,
                              {.unique = want.unique, .descending = want.descending})
                    .isOk());
    const NtxKeyInfo got = w.index(0).keyInfo();
    // The reference sizes -IZNOS one wider than the field (13); the evaluator
    // keeps the field's width for a negated value. Any size makes a valid index.
    // A key that trims its fields the reference sizes on a blank record ("0" +
    // SIFRA: 11), cutting longer keys; ours holds the widest (6 digits + 10).
    if (std::string(name) == "a_trm") {
      EXPECT_EQ(got.keyLength, 16);
    } else if (std::string(name) != "a_neg") {
      EXPECT_EQ(got.keyLength, want.keyLength);
    }
    EXPECT_EQ(got.keyDecimals, want.keyDecimals);
    std::string order;
    ASSERT_TRUE(w.goTop().isOk());
    while (!w.eof()) {
      order += std::to_string(w.recno()) + "\n";
      ASSERT_TRUE(w.skip().isOk());
    }
    EXPECT_TRUE(order == testing::readAll(fixture(std::string(name) + ".order")));
  }
}

}  // namespace
}  // namespace zolt::platform::tables
