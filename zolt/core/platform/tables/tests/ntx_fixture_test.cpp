// ntx_fixture_test.cpp - interoperability with the reference NTX files written
// by an independent runtime over artikli.dbf: visiting order, seeks of every
// record's own key, our build of the same indexes, and changes to their files.
#include "zolt/core/platform/tables/tests/shared_fixtures.h"
#include <functional>

#include "zolt/core/platform/tables/tests/ntx_testutil.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::tables {
namespace {

using namespace ntxtest;
using Record = std::map<std::string, std::string>;

// Strips leading and trailing spaces, so " 42 " becomes "42"; an all-space string becomes empty,
// because the first erase takes everything and npos + 1 wraps to 0 in the second.
std::string trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
// Converts the raw text of field f through numfmt::val; at() throws std::out_of_range when the
// record has no such field.
double num(const Record& r, const char* f) { return numfmt::val(r.at(f)); }

// One reference index: name is the stem of both its .ntx and .order fixtures, and key recomputes
// the key expression's value from a record so stored keys can be compared with what each record
// gives.
struct FixtureIndex {
  const char* name;
  const char* expression;
  bool unique;
  bool descending;
  std::function<Value(const Record&)> key;
};

// Built once on first call and shared by the instantiation and every test through the returned
// reference.
const std::vector<FixtureIndex>& fixtureIndexes() {
  static const std::vector<FixtureIndex> all = {
      {"a_sif", "SIFRA", false, false, [](const Record& r) { return Value::character(r.at("SIFRA")); }},
      {"a_naz", "NAZIV", false, false, [](const Record& r) { return Value::character(r.at("NAZIV")); }},
      {"a_izn", "IZNOS", false, false, [](const Record& r) { return Value::number(num(r, "IZNOS")); }},
      {"a_dat", "DATUM", false, false, [](const Record& r) { return Value::date(dates::stod(r.at("DATUM"))); }},
      {"a_ok", "OK", false, false, [](const Record& r) { return Value::logical(r.at("OK") == "T"); }},
      {"a_kom", "DTOS(DATUM)+STR(BR,6)", false, false,
       [](const Record& r) { return Value::character(r.at("DATUM") + numfmt::str(num(r, "BR"), 6, 0)); }},
      {"a_neg", "-IZNOS", false, false, [](const Record& r) { return Value::number(-num(r, "IZNOS")); }},
      {"a_uni", "SIFRA", true, false, [](const Record& r) { return Value::character(r.at("SIFRA")); }},
      {"a_des", "SIFRA", false, true, [](const Record& r) { return Value::character(r.at("SIFRA")); }},
      {"a_trm", "ALLTRIM(STR(BR))+SIFRA", false, false,
       [](const Record& r) { return Value::character(trim(numfmt::str(num(r, "BR"), 6, 0)) + r.at("SIFRA")); }},
  };
  return all;
}

// Loaded once on first call; every test of every index shares this table.
const MiniDbf& table() {
  static const MiniDbf t = MiniDbf::load(fixtureDir() + "artikli.dbf");
  return t;
}

// rec is 1-based, so record 1 reads records[0]; encoding with the header's length and decimals
// makes the result byte-comparable with the stored keys.
std::string keyOf(const FixtureIndex& fx, std::size_t rec, const NtxKeyInfo& info) {
  return ntx::encodeKey(fx.key(table().records[rec - 1]), info.keyLength, info.keyDecimals);
}

class NtxFixture : public ::testing::TestWithParam<FixtureIndex> {
 protected:
  // Each test works on a fresh copy of the fixture, so the removals and inserts below never reach
  // the reference file; order_ is the expected visiting order as record numbers.
  void SetUp() override {
    ZOLT_SKIP_WITHOUT_SHARED_FIXTURES();
    ASSERT_EQ(table().records.size(), 5500u);
    path_ = dir_.copyFixture(std::string(GetParam().name) + ".ntx");
    Status s = ix_.open(path_, false);
    ASSERT_TRUE(s.isOk()) << s.message();
    order_ = readOrder(GetParam().name);
    ASSERT_FALSE(order_.empty());
  }
  TempDir dir_;
  std::string path_;
  NtxIndex ix_;
  std::vector<std::uint32_t> order_;
};

TEST_P(NtxFixture, HeaderDescribesTheKey) {
  const NtxKeyInfo& info = ix_.keyInfo();
  EXPECT_EQ(info.expression, GetParam().expression);
  EXPECT_EQ(info.unique, GetParam().unique);
  EXPECT_EQ(info.descending, GetParam().descending);
  EXPECT_TRUE(info.forExpression.empty());
}

TEST_P(NtxFixture, VisitsEveryEntryInTheRecordedOrder) {
  std::vector<NtxEntry> forward = walkForward(ix_);
  EXPECT_EQ(recnos(forward), order_);

  // The backward walk collects entries from last to first and stops at bof or eof; reversing it
  // must give the same order as the forward walk.
  std::vector<std::uint32_t> backward;
  Status s = ix_.last();
  while (s.isOk() && !ix_.bof() && !ix_.eof()) {
    backward.push_back(ix_.recno());
    s = ix_.prev();
  }
  ASSERT_TRUE(s.isOk()) << s.message();
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, order_);

  std::vector<NtxEntry> checked;
  // check fills checked with every entry it visits, which must match the cursor's forward walk
  // entry for entry.
  s = ix_.check(&checked);
  ASSERT_TRUE(s.isOk()) << s.message();
  EXPECT_EQ(checked, forward);
  // Every stored key is the key its record gives.
  for (const NtxEntry& e : forward) ASSERT_EQ(e.key, keyOf(GetParam(), e.recno, ix_.keyInfo())) << e.recno;
}

TEST_P(NtxFixture, EveryRecordIsFoundBySeekingItsOwnKey) {
  // Sized one past the record count so 1-based record numbers index it directly; a record missing
  // from the order file is not in the index.
  std::vector<bool> indexed(table().records.size() + 1, false);
  for (std::uint32_t r : order_) indexed[r] = true;
  for (std::uint32_t rec = 1; rec <= table().records.size(); ++rec) {
    std::string key = keyOf(GetParam(), rec, ix_.keyInfo());
    bool found = false;
    // Seeking by key alone succeeds for every record, including unindexed ones, since found
    // requires only an entry with an equal key.
    ASSERT_TRUE(ix_.seek(key, false, &found).isOk());
    ASSERT_TRUE(found) << "record " << rec;
    ASSERT_EQ(ix_.key(), key);
    // a_ok holds two keys of 2,750 records each; finding one record walks its
    // equal keys, so every tenth record is enough there.
    if (std::string(GetParam().name) == "a_ok" && rec % 10 != 0) continue;
    ASSERT_TRUE(ix_.seekEntry(key, rec, &found).isOk());
    // seekEntry needs key and record number together, so it finds only records the order file
    // lists.
    ASSERT_EQ(found, bool(indexed[rec])) << "record " << rec;
  }
}

TEST_P(NtxFixture, OurBuildGivesTheSameOrder) {
  const FixtureIndex& fx = GetParam();
  NtxKeyInfo info = ix_.keyInfo();
  info.keyType = fx.key(table().records[0]).typeLetter();
  NtxKeyList keys(info.keyLength);
  // Keys go in by record number; create puts them in visiting order itself.
  for (std::size_t rec = 1; rec <= table().records.size(); ++rec) keys.add(keyOf(fx, rec, info), std::uint32_t(rec));
  NtxIndex ours;
  std::string path = dir_.file("ours.ntx");
  ASSERT_TRUE(ours.create(path, info, keys).isOk());
  ASSERT_TRUE(ours.close().isOk());
  ASSERT_TRUE(ours.open(path, false).isOk());
  EXPECT_EQ(recnos(walkForward(ours)), order_);
  // The second argument asks for the stricter check that also holds pages to at least half full.
  Status s = ours.check(nullptr, true);
  EXPECT_TRUE(s.isOk()) << s.message();
  // Same key description bytes as the reference file (signature, then 12..549 but the version/root/free).
  std::string theirs = readFile(path_), mine = readFile(path);
  EXPECT_EQ(mine.substr(0, 2), theirs.substr(0, 2));
  // 12 + 538 = 550, so the compared range ends at byte 549.
  EXPECT_EQ(mine.substr(12, 538), theirs.substr(12, 538));
}

// Removing a third of the entries and adding new ones to their file keeps it a
// valid tree in the right order, for us and for a fresh open.
TEST_P(NtxFixture, ChangesToTheirFileKeepItValid) {
  const FixtureIndex& fx = GetParam();
  std::vector<NtxEntry> start;
  ASSERT_TRUE(ix_.check(&start).isOk());
  // The model starts from their file's own entries, equal keys included in their stored order.
  NtxModel model(start, fx.descending, fx.unique);
  const NtxKeyInfo info = ix_.keyInfo();
  // Removes records 1, 4, 7, ... 5500, that is 1834 entries; a record the index never held gives
  // false from both index and model.
  for (std::uint32_t rec = 1; rec <= 5500; rec += 3) {
    std::string key = keyOf(fx, rec, info);
    bool removed = false;
    ASSERT_TRUE(ix_.remove(key, rec, &removed).isOk());
    ASSERT_EQ(removed, model.remove(key, rec)) << rec;
  }
  for (std::uint32_t rec = 5501; rec <= 7000; ++rec) {
    // New records 5501 to 7000 reuse keys of existing records spread over the table: 5501 * 7919 =
    // 43562419, which leaves 2419 modulo 5500, so record 5501 takes record 2420's key.
    std::string key = keyOf(fx, (rec * 7919u) % 5500 + 1, info);
    bool added = false;
    ASSERT_TRUE(ix_.insert(key, rec, &added).isOk());
    ASSERT_EQ(added, model.insert(key, rec)) << rec;
  }
  Status s = ix_.check();
  ASSERT_TRUE(s.isOk()) << s.message();
  // Closing and opening anew makes the last comparison read the changed tree from the file rather
  // than from cached pages.
  ASSERT_TRUE(ix_.close().isOk());
  NtxIndex fresh;
  ASSERT_TRUE(fresh.open(path_, false).isOk());
  EXPECT_EQ(walkForward(fresh), model.entries());
}

// One instantiation per reference index, each test named after its index's name.
INSTANTIATE_TEST_SUITE_P(TenIndexes, NtxFixture, ::testing::ValuesIn(fixtureIndexes()),
                         [](const ::testing::TestParamInfo<FixtureIndex>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zolt::platform::tables
