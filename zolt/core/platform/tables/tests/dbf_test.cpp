// dbf_test.cpp - DBF and DBT files: create, read, write, memos, damaged files,
// zap, pack (with faults injected at every step).
#include "zolt/core/platform/tables/dbf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/tests/faults.h"
#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::platform::tables {
namespace {

using testing::Faults;
using testing::readAll;
using testing::TempDir;
using testing::writeAll;

std::vector<FieldDef> sampleFields() {
  return {{"SIFRA", 'C', 10, 0}, {"IZNOS", 'N', 12, 2}, {"DATUM", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"OPIS", 'M', 10, 0}};
}

// Appends one record with the given values.
void appendRow(DbfTable& t, const std::string& sifra, double iznos, DayNumber d, bool ok, const std::string& opis) {
  std::string rec = t.blankRecord();
  ASSERT_TRUE(t.putValue(rec, 0, Value::character(sifra)).isOk());
  ASSERT_TRUE(t.putValue(rec, 1, Value::number(iznos)).isOk());
  ASSERT_TRUE(t.putValue(rec, 2, Value::date(d)).isOk());
  ASSERT_TRUE(t.putValue(rec, 3, Value::logical(ok)).isOk());
  ASSERT_TRUE(t.putValue(rec, 4, Value::memo(opis)).isOk());
  std::uint32_t n = 0;
  ASSERT_TRUE(t.appendRecord(rec, n).isOk());
}

Value field(const DbfTable& t, std::uint32_t n, int f) {
  std::string rec;
  Value v;
  EXPECT_TRUE(t.readRecord(n, rec).isOk());
  Status s = t.getValue(rec, f, v);
  EXPECT_TRUE(s.isOk()) << s.message();
  return v;
}

TEST(Dbf, CreateWritesTheDocumentedLayout) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, sampleFields(), false).isOk());
  std::string b = readAll(p);
  ASSERT_EQ(b.size(), 32u + 5 * 32 + 2 + 1);
  EXPECT_EQ(std::uint8_t(b[0]), 0x83);  // has a memo
  EXPECT_EQ(std::uint8_t(b[8]) | std::uint8_t(b[9]) << 8, 32 + 5 * 32 + 2);
  EXPECT_EQ(std::uint8_t(b[10]), 1 + 10 + 12 + 8 + 1 + 10);
  EXPECT_EQ(b.substr(32, 6), std::string("SIFRA\0", 6));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(b[64 + 16], 12);
  EXPECT_EQ(b[64 + 17], 2);
  EXPECT_EQ(std::uint8_t(b[32 + 5 * 32]), 0x0D);
  EXPECT_EQ(std::uint8_t(b.back()), 0x1A);
  EXPECT_EQ(readAll(dir.file("t.dbt")).size(), 512u);

  EXPECT_EQ(DbfTable::create(p, sampleFields(), false).code(), Code::Exists);
  EXPECT_TRUE(DbfTable::create(p, {{"A", 'N', 5, 0}}, true).isOk());
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
  EXPECT_EQ(t.fieldDefs(), (std::vector<FieldDef>{{"A", 'N', 5, 0}}));
}

TEST(Dbf, FieldListChecks) {
  struct Case {
    std::vector<FieldDef> fields;
    bool ok;
  } cases[] = {
      {{}, false},
      {{{"naziv", 'c', 30, 0}}, true},           // names and types made upper case
      {{{"1ABC", 'C', 5, 0}}, false},            // must start with a letter
      {{{"ABCDEFGHIJK", 'C', 5, 0}}, false},     // 11 characters
      {{{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}, false},  // twice
      {{{"A", 'X', 5, 0}}, false},
      {{{"A", 'C', 0, 0}}, false},
      {{{"A", 'N', 5, 4}}, false},               // no room for the point
      {{{"A", 'N', 12, 2}}, true},
      {{{"A", 'C', 300, 0}}, true},              // long text: decimals byte is the high byte
  };
  for (auto& c : cases) {
    auto f = c.fields;
    EXPECT_EQ(validateFields(f).isOk(), c.ok) << (c.fields.empty() ? "" : c.fields[0].name);
  }
}

TEST(Dbf, ValuesRoundTrip) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, sampleFields(), false).isOk());
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
  const DayNumber d = dates::fromYmd(2026, 12, 14);
  appendRow(t, "\xAC" "OK\xA7", -1234.5, d, true, std::string(1300, 'x') + "\x8D\nkraj");
  appendRow(t, "", 0, 0, false, "");
  EXPECT_EQ(t.recordCount(), 2u);

  EXPECT_EQ(field(t, 1, 0).text(), "\xAC" "OK\xA7      ");
  EXPECT_DOUBLE_EQ(field(t, 1, 1).num(), -1234.5);
  EXPECT_EQ(field(t, 1, 1).width(), 12);
  EXPECT_EQ(field(t, 1, 2).day(), d);
  EXPECT_TRUE(field(t, 1, 3).flag());
  EXPECT_EQ(field(t, 1, 4).text(), std::string(1300, 'x') + "\x8D\nkraj");
  EXPECT_EQ(field(t, 2, 2).day(), 0);
  EXPECT_TRUE(field(t, 2, 4).text().empty());

  std::string rec;
  ASSERT_TRUE(t.readRecord(1, rec).isOk());
  EXPECT_EQ(rec.substr(11, 12), "    -1234.50");
  EXPECT_EQ(rec.substr(23, 8), "20261214");
  EXPECT_EQ(rec.substr(31, 1), "T");
  EXPECT_EQ(rec.substr(32, 10), "         1");
  EXPECT_EQ(t.putValue(rec, 1, Value::character("x")).code(), Code::Invalid);  // wrong type
  EXPECT_EQ(t.readRecord(3, rec).code(), Code::Invalid);
}

// A number wider than its field is refused with an error and the field keeps
// what it held: never asterisks, which read back as another amount.
TEST(Dbf, NumbersWiderThanTheirFieldAreRefused) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, {{"IZNOS", 'N', 6, 2}, {"KOM", 'N', 3, 0}}, false).isOk());
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
  const struct {
    int field;
    double value;
    const char* stored;  // nullptr: refused, the field keeps "keep"
  } cases[] = {
      {0, 999.99, "999.99"},    {0, 999.994, "999.99"},  // rounds down into the field
      {0, 999.995, nullptr},    {0, 1000, nullptr},      // rounds up out of it
      {0, -99.99, "-99.99"},    {0, -99.995, nullptr},   // a sign takes a place
      {0, -100, nullptr},       {0, 1e300, nullptr},
      {1, 999, "999"},          {1, 1000, nullptr},
      {1, -99, "-99"},          {1, -100, nullptr},
      {1, 999.4, "999"},        {1, 999.5, nullptr},
  };
  for (const auto& c : cases) {
    std::string rec = t.blankRecord();
    const std::string keep = c.field == 0 ? "  1.00" : "  1";
    rec.replace(c.field == 0 ? 1 : 7, keep.size(), keep);
    const Status s = t.putValue(rec, c.field, Value::number(c.value));
    const std::string stored = rec.substr(c.field == 0 ? 1 : 7, c.field == 0 ? 6 : 3);
    if (c.stored) {
      EXPECT_TRUE(s.isOk()) << c.value << ": " << s.message();
      EXPECT_EQ(stored, std::string(std::strlen(c.stored) < stored.size() ? stored.size() - std::strlen(c.stored) : 0, ' ') + c.stored) << c.value;
    } else {
      EXPECT_EQ(s.code(), Code::Invalid) << c.value;
      EXPECT_NE(s.message().find(c.field == 0 ? "999.99" : "999"), std::string::npos) << s.message();
      EXPECT_EQ(stored, keep) << c.value;
    }
  }
}

// Opened exclusively, new records gather in memory: readable and writable at
// once, in the file (with the header count) after flush or close.
TEST(Dbf, ExclusiveAppendsAreSeenBeforeAndAfterTheyAreWritten) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, {{"A", 'C', 40, 0}}, false).isOk());
  constexpr std::uint32_t kRows = 4000;  // several times the gathering buffer
  {
    DbfTable t;
    ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
    for (std::uint32_t i = 1; i <= kRows; ++i) {
      std::string rec = " " + std::string(40, char('a' + i % 26));
      std::uint32_t n = 0;
      ASSERT_TRUE(t.appendRecord(rec, n).isOk());
      ASSERT_EQ(n, i);
      if (i % 1000 == 0) {  // the newest record can be changed in place
        rec[0] = '*';
        ASSERT_TRUE(t.writeRecord(n, rec).isOk());
      }
    }
    std::string rec;
    for (std::uint32_t n : {1u, 999u, 1000u, 3999u, 4000u}) {
      ASSERT_TRUE(t.readRecord(n, rec).isOk());
      EXPECT_EQ(rec[1], char('a' + n % 26)) << n;
      EXPECT_EQ(DbfTable::isDeleted(rec), n % 1000 == 0) << n;
    }
  }
  const std::string b = readAll(p);
  EXPECT_EQ(b.size(), 32u + 32 + 2 + kRows * 41 + 1);
  EXPECT_EQ(std::uint8_t(b[4]) | std::uint8_t(b[5]) << 8, int(kRows));
  EXPECT_EQ(std::uint8_t(b.back()), 0x1A);
  {
    DbfTable t;
    ASSERT_TRUE(t.open(p, lock::Share::Shared).isOk());
    EXPECT_EQ(t.recordCount(), kRows);
    std::string rec;
    ASSERT_TRUE(t.readRecord(3000, rec).isOk());
    EXPECT_TRUE(DbfTable::isDeleted(rec));
  }
  // Reads of an exclusive open are cached: they still see every own write,
  // and records added behind a cached end of file.
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
  std::string rec;
  for (std::uint32_t n = 1; n <= kRows; ++n) ASSERT_TRUE(t.readRecord(n, rec).isOk());
  ASSERT_TRUE(t.writeRecord(2000, " " + std::string(40, 'Z')).isOk());
  ASSERT_TRUE(t.readRecord(2000, rec).isOk());
  EXPECT_EQ(rec[1], 'Z');
  ASSERT_TRUE(t.readRecord(1999, rec).isOk());
  EXPECT_EQ(rec[1], char('a' + 1999 % 26));
  std::uint32_t n = 0;
  ASSERT_TRUE(t.appendRecord(" " + std::string(40, 'Q'), n).isOk());
  ASSERT_TRUE(t.flush().isOk());
  ASSERT_TRUE(t.readRecord(n, rec).isOk());
  EXPECT_EQ(rec[1], 'Q');
}

TEST(Dbf, LogicalReadingRules) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, {{"OK", 'L', 1, 0}}, false).isOk());
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
  const std::string stored = "TtYyFfN ?";
  for (char c : stored) {
    std::uint32_t n = 0;
    ASSERT_TRUE(t.appendRecord(std::string(" ") + c, n).isOk());
  }
  for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(field(t, std::uint32_t(i + 1), 0).flag(), i < 4) << stored[i];
}

TEST(Dbf, CountFollowsFileSizeNotLaggingHeader) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, {{"A", 'C', 3, 0}}, false).isOk());
  std::string b = readAll(p);
  b.pop_back();  // no EOF mark, then two records and half of a third
  b += " abc xyz zz";
  writeAll(p, b);  // header still says 0
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Shared).isOk());
  EXPECT_EQ(t.recordCount(), 2u);
  EXPECT_EQ(field(t, 2, 0).text(), "xyz");
}

// A file cut off on disk (a copy or a write that did not finish) holds fewer
// records than its header counts; a header behind the file is whole.
TEST(Dbf, WholeOnDiskWhenTheFileHoldsWhatItsHeaderCounts) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, {{"A", 'C', 3, 0}}, false).isOk());
  {
    DbfTable t;
    ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
    std::uint32_t n = 0;
    for (const char* v : {" abc", " def", " ghi"}) ASSERT_TRUE(t.appendRecord(v, n).isOk());
    ASSERT_TRUE(t.close().isOk());
  }
  const std::string written = readAll(p);  // header counts 3, records of 4 bytes, end mark
  const std::string noMark = written.substr(0, written.size() - 1);
  struct Case {
    const char* what;
    std::string bytes;
    bool whole;
  };
  const Case cases[] = {
      {"as written", written, true},
      {"without its end mark", noMark, true},
      {"a record appended, header not yet counting it", noMark + " xyz", true},
      {"last record cut in half", noMark.substr(0, noMark.size() - 2), false},
      {"last record missing", noMark.substr(0, noMark.size() - 4), false},
  };
  for (const Case& c : cases) {
    writeAll(p, c.bytes);
    DbfTable t;
    ASSERT_TRUE(t.open(p, lock::Share::Shared, true).isOk()) << c.what;
    EXPECT_EQ(t.wholeOnDisk(), c.whole) << c.what;
  }
}

TEST(Dbf, ReadsHeadersWithAndWithoutTheExtraNul) {
  // dBASE III writes only 0x0D after the descriptors: header length 32n + 33.
  TempDir dir;
  std::string h(32 + 32 + 1, '\0');
  h[0] = 0x03;
  h[4] = 1;
  h[8] = char(65);
  h[10] = 4;
  std::memcpy(&h[32], "NAME", 4);
  h[32 + 11] = 'C';
  h[32 + 16] = 3;
  h[64] = 0x0D;
  writeAll(dir.file("x.dbf"), h + " abc");
  DbfTable t;
  ASSERT_TRUE(t.open(dir.file("x.dbf"), lock::Share::Exclusive).isOk());
  EXPECT_EQ(t.recordCount(), 1u);
  EXPECT_EQ(field(t, 1, 0).text(), "abc");
}

// Damaged tables: each gives Code::Corrupt naming the file, never a crash.
TEST(Dbf, DamagedHeaders) {
  TempDir dir;
  const std::string good = dir.file("good.dbf");
  ASSERT_TRUE(DbfTable::create(good, {{"A", 'C', 3, 0}, {"B", 'N', 4, 0}}, false).isOk());
  const std::string base = readAll(good);
  struct Case {
    const char* what;
    std::string bytes;
    Code code;
  };
  auto patched = [&](std::size_t off, std::string bytes) {
    std::string b = base;
    b.replace(off, bytes.size(), bytes);
    return b;
  };
  Case cases[] = {
      {"empty file", "", Code::Corrupt},
      {"truncated header", base.substr(0, 20), Code::Corrupt},
      {"descriptors cut off", base.substr(0, 50), Code::Corrupt},
      {"unknown version", patched(0, "\x30"), Code::Corrupt},
      {"header length past end", patched(8, std::string("\xFF\x7F", 2)), Code::Corrupt},
      {"header length too small", patched(8, std::string("\x10\x00", 2)), Code::Corrupt},
      {"record length differs", patched(10, std::string("\x09\x00", 2)), Code::Corrupt},
      {"record length zero", patched(10, std::string("\x00\x00", 2)), Code::Corrupt},
      {"field width zero", patched(32 + 16, std::string("\x00", 1)), Code::Corrupt},
      {"no fields", patched(32, std::string("\x0D", 1)), Code::Corrupt},
  };
  for (const auto& c : cases) {
    const std::string p = dir.file("bad.dbf");
    writeAll(p, c.bytes);
    DbfTable t;
    Status s = t.open(p, lock::Share::Exclusive);
    EXPECT_EQ(s.code(), c.code) << c.what << ": " << s.message();
    EXPECT_NE(s.message().find("bad.dbf"), std::string::npos) << c.what;
    EXPECT_FALSE(t.isOpen());
  }
  // A file that is merely short is called cut off, not a bad header.
  writeAll(dir.file("short.dbf"), base.substr(0, 50));
  DbfTable cut;
  const Status s = cut.open(dir.file("short.dbf"), lock::Share::Exclusive);
  EXPECT_NE(s.message().find("cut off"), std::string::npos) << s.message();
  EXPECT_EQ(s.message().find("bad header"), std::string::npos) << s.message();
  DbfTable t;
  EXPECT_EQ(t.open(dir.file("missing.dbf"), lock::Share::Shared).code(), Code::NotFound);
}

TEST(Dbt, DamagedMemos) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, {{"OPIS", 'M', 10, 0}}, false).isOk());
  {
    DbfTable t;
    ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
    std::uint32_t n = 0;
    ASSERT_TRUE(t.appendRecord(std::string("       9999"), n).isOk());  // past the end
    ASSERT_TRUE(t.appendRecord(std::string("          1"), n).isOk());  // no end mark
    Value v;
    std::string rec;
    ASSERT_TRUE(t.readRecord(1, rec).isOk());
    Status s = t.getValue(rec, 0, v);
    EXPECT_EQ(s.code(), Code::Corrupt);
    EXPECT_NE(s.message().find("t.dbt"), std::string::npos) << s.message();
  }
  writeAll(dir.file("t.dbt"), readAll(dir.file("t.dbt")) + "tekst bez kraja");
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
  EXPECT_EQ(field(t, 2, 0).text(), "tekst bez kraja");
  // A missing memo file is an error naming it.
  ASSERT_TRUE(t.close().isOk());
  std::filesystem::remove(dir.file("t.dbt"));
  Status s = t.open(p, lock::Share::Exclusive);
  EXPECT_EQ(s.code(), Code::NotFound);
  EXPECT_NE(s.message().find("t.dbt"), std::string::npos);
}

// The open asks about the table's own path only when it fails: a missing
// table is told as missing, for both kinds of open; a table that is there is
// opened without a probe of its path.
struct ExistsCalls {
  static inline std::vector<std::string> paths;
  static FileMethods methods() {
    FileMethods m = posixFileMethods();
    m.exists = [](const char* path) {
      paths.emplace_back(path);
      return posixFileMethods().exists(path);
    };
    return m;
  }
};

TEST(Dbf, OpenProbesItsPathOnlyWhenItFails) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, {{"SIFRA", 'C', 10, 0}}, false).isOk());
  FileMethodsGuard counting(ExistsCalls::methods());
  for (const bool readOnly : {false, true}) {
    ExistsCalls::paths.clear();
    DbfTable t;
    ASSERT_TRUE(t.open(p, lock::Share::Shared, readOnly).isOk());
    EXPECT_EQ(std::count(ExistsCalls::paths.begin(), ExistsCalls::paths.end(), p), 0) << readOnly;
    DbfTable m;
    const Status s = m.open(dir.file("missing.dbf"), lock::Share::Shared, readOnly);
    EXPECT_EQ(s.code(), Code::NotFound) << readOnly;
    EXPECT_EQ(s.message(), dir.file("missing.dbf") + ": file not found");
    EXPECT_FALSE(m.isOpen());
  }
}

TEST(Dbt, BlocksInPlaceAndRelocated) {
  TempDir dir;
  MemoFile m;
  ASSERT_TRUE(m.create(dir.file("m.dbt")).isOk());
  struct Case {
    std::size_t len;
    std::uint32_t blocks;  // taken by a new text of this length
  } cases[] = {{1, 1}, {510, 1}, {511, 2}, {512, 2}, {1022, 2}, {1023, 3}, {5000, 10}};
  std::uint32_t expectBlock = 1;
  for (const auto& c : cases) {
    std::uint32_t block = 0;
    std::string text(c.len, 'a');
    ASSERT_TRUE(m.write(block, text).isOk());
    EXPECT_EQ(block, expectBlock) << c.len;
    std::string back;
    ASSERT_TRUE(m.read(block, back).isOk());
    EXPECT_EQ(back, text);
    expectBlock += c.blocks;
  }
  EXPECT_EQ(readAll(dir.file("m.dbt")).size(), expectBlock * 512u);

  // Rewrite: a shorter or equal-block text stays, a longer one moves to the end.
  std::uint32_t block = 0;
  ASSERT_TRUE(m.write(block, std::string(700, 'b')).isOk());
  const std::uint32_t first = block;
  ASSERT_TRUE(m.write(block, std::string(1000, 'c')).isOk());
  EXPECT_EQ(block, first);
  ASSERT_TRUE(m.write(block, std::string(1100, 'd')).isOk());
  EXPECT_GT(block, first);
  std::string back;
  ASSERT_TRUE(m.read(block, back).isOk());
  EXPECT_EQ(back, std::string(1100, 'd'));
  ASSERT_TRUE(m.write(block, "").isOk());
  EXPECT_EQ(block, 0u);
  EXPECT_EQ(m.write(block, "a\x1A" "b").code(), Code::Invalid);
}

TEST(Dbf, ZapAndCopyStructure) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  ASSERT_TRUE(DbfTable::create(p, sampleFields(), false).isOk());
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
  appendRow(t, "A", 1, 0, true, "memo");
  ASSERT_TRUE(t.copyStructure(dir.file("c.dbf"), false).isOk());
  ASSERT_TRUE(t.zap().isOk());
  EXPECT_EQ(t.recordCount(), 0u);
  EXPECT_EQ(readAll(p).size(), t.headerLength() + 1);
  EXPECT_EQ(readAll(dir.file("t.dbt")).size(), 512u);
  DbfTable c;
  ASSERT_TRUE(c.open(dir.file("c.dbf"), lock::Share::Exclusive).isOk());
  EXPECT_EQ(c.fieldDefs(), t.fieldDefs());
  EXPECT_EQ(c.recordCount(), 0u);
}

// The memo file moves with its table: replacing SETUP by SETNEW must not
// leave SETUP's old memo file behind for the new table to read.
TEST(Dbf, RenameAndRemoveTakeTheMemoAlong) {
  TempDir dir;
  const std::string oldT = dir.file("setup.dbf"), newT = dir.file("setnew.dbf");
  ASSERT_TRUE(DbfTable::create(oldT, sampleFields(), false).isOk());
  ASSERT_TRUE(DbfTable::create(newT, sampleFields(), false).isOk());
  {
    DbfTable t;
    ASSERT_TRUE(t.open(newT, lock::Share::Exclusive).isOk());
    appendRow(t, "N", 1, 0, true, "novi memo");
  }
  {
    DbfTable t;
    ASSERT_TRUE(t.open(oldT, lock::Share::Exclusive).isOk());
    appendRow(t, "S", 1, 0, true, "stari memo koji je duzi");
  }
  ASSERT_TRUE(renameTable(newT, oldT).isOk());
  EXPECT_FALSE(fileExists(newT));
  EXPECT_FALSE(fileExists(dir.file("setnew.dbt")));
  {
    DbfTable t;
    ASSERT_TRUE(t.open(oldT, lock::Share::Exclusive).isOk());
    EXPECT_EQ(field(t, 1, 4).text(), "novi memo");
  }
  // A target memo file that the source has no counterpart for goes away.
  ASSERT_TRUE(DbfTable::create(newT, {{"A", 'C', 2, 0}}, false).isOk());
  ASSERT_TRUE(renameTable(newT, oldT).isOk());
  EXPECT_FALSE(fileExists(dir.file("setup.dbt")));
  ASSERT_TRUE(removeTable(oldT).isOk());
  EXPECT_FALSE(fileExists(oldT));
  EXPECT_EQ(renameTable(newT, oldT).code(), Code::NotFound);
}

// A table of 30 rows, every third deleted, every row with a memo.
void makePackTable(const std::string& p) {
  ASSERT_TRUE(DbfTable::create(p, sampleFields(), true).isOk());
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
  for (int i = 1; i <= 30; ++i) {
    std::string number = std::to_string(i);
    std::string memo = std::string("memo ").append(number).append(std::size_t(i * 40), '.');
    appendRow(t, std::string("K").append(number), i, 0, true, memo);
    if (i % 3 == 0) {
      std::string rec;
      ASSERT_TRUE(t.readRecord(std::uint32_t(i), rec).isOk());
      rec[0] = '*';
      ASSERT_TRUE(t.writeRecord(std::uint32_t(i), rec).isOk());
    }
  }
}

// Every live row with its memo, as text.
std::vector<std::string> liveRows(const std::string& p) {
  DbfTable t;
  Status s = t.open(p, lock::Share::Exclusive);
  EXPECT_TRUE(s.isOk()) << s.message();
  std::vector<std::string> rows;
  for (std::uint32_t n = 1; n <= t.recordCount(); ++n) {
    std::string rec;
    Value a, m;
    EXPECT_TRUE(t.readRecord(n, rec).isOk());
    if (DbfTable::isDeleted(rec)) continue;
    EXPECT_TRUE(t.getValue(rec, 0, a).isOk());
    EXPECT_TRUE(t.getValue(rec, 4, m).isOk());
    rows.push_back(a.text() + "|" + m.text());
  }
  return rows;
}

TEST(Dbf, PackKeepsLiveRowsAndTheirMemos) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  makePackTable(p);
  const auto before = liveRows(p);
  ASSERT_EQ(before.size(), 20u);
  const auto dbtBefore = readAll(dir.file("t.dbt")).size();
  {
    DbfTable t;
    ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
    ASSERT_TRUE(t.pack().isOk());
    EXPECT_EQ(t.recordCount(), 20u);
    EXPECT_TRUE(t.isOpen());
  }
  EXPECT_EQ(liveRows(p), before);
  EXPECT_LT(readAll(dir.file("t.dbt")).size(), dbtBefore);
  EXPECT_FALSE(fileExists(dir.file("t.$pk")));
  EXPECT_FALSE(fileExists(dir.file("t.$pj")));
  DbfTable shared;
  ASSERT_TRUE(shared.open(p, lock::Share::Shared).isOk());
  EXPECT_EQ(shared.pack().code(), Code::Invalid);
}

// Another station opening the table (to read it, or shared to write it)
// at any step of a pack: refused while the pack holds the table, or it
// finds every live row with its own memo, never the old table with the new
// memo file (whose blocks belong to the new table).
TEST(Dbf, AnOpenDuringAPackNeverPairsATableWithTheOtherMemo) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  makePackTable(p);
  const auto expected = liveRows(p);
  std::vector<std::string> steps;
  setPackStepHook([&](const std::string& point) {
    steps.push_back(point);
    // To read; shared to write, as a station folder's listing opens it
    // (without looking for side files) and as any other open does.
    for (const auto& [readOnly, sideFiles] : {std::pair{true, false}, std::pair{false, false}, std::pair{false, true}}) {
      DbfTable r;
      const Status s = r.open(p, lock::Share::Shared, readOnly, sideFiles);
      if (!s.isOk()) {
        EXPECT_EQ(s.code(), Code::ShareConflict) << point << ": " << s.message();
        continue;
      }
      std::vector<std::string> rows;
      for (std::uint32_t n = 1; n <= r.recordCount(); ++n) {
        std::string rec;
        Value a, m;
        ASSERT_TRUE(r.readRecord(n, rec).isOk()) << point;
        if (DbfTable::isDeleted(rec)) continue;
        (void)r.getValue(rec, 0, a);
        (void)r.getValue(rec, 4, m);
        rows.push_back(a.text() + "|" + m.text());
      }
      EXPECT_EQ(rows, expected) << point << (readOnly ? ", opened to read" : ", opened shared")
                                << (sideFiles ? " finishing a cut pack" : "");
    }
  });
  {
    DbfTable t;
    ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
    ASSERT_TRUE(t.pack().isOk());
  }
  setPackStepHook({});
  EXPECT_NE(std::find(steps.begin(), steps.end(), "PACK T.DBF memo"), steps.end());
  EXPECT_EQ(liveRows(p), expected);
}

// Fault injection: the Nth write / sync / rename / delete of a pack fails
// (once, or for good, as when the process dies there); whatever step it
// hits, reopening the table shows every live row with its memo.

TEST(Dbf, PackInterruptedAtAnyStepLosesNoRow) {
  TempDir dir;
  const std::string p = dir.file("t.dbf");
  makePackTable(p);
  const auto expected = liveRows(p);
  // Count the calls of an uninterrupted pack.
  int total = 0;
  {
    DbfTable t;
    ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
    FileMethodsGuard g(Faults::methods());
    Faults::countdown = -1;
    Faults::calls = 0;
    ASSERT_TRUE(t.pack().isOk());
    total = Faults::calls;
  }
  ASSERT_GT(total, 5);
  for (bool dies : {false, true}) {
    for (int failAt = 0; failAt < total; ++failAt) {
      makePackTable(p);
      {
        DbfTable t;
        ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
        FileMethodsGuard g(Faults::methods());
        Faults::countdown = failAt;
        Faults::dies = dies;
        Faults::dead = false;
        EXPECT_FALSE(t.pack().isOk()) << failAt;
        (void)t.close();
        Faults::countdown = -1;
        Faults::dead = false;
      }
      EXPECT_EQ(liveRows(p), expected) << (dies ? "died" : "failed") << " at call " << failAt;
      EXPECT_FALSE(fileExists(dir.file("t.$pj"))) << failAt;
      EXPECT_FALSE(fileExists(dir.file("t.$pk"))) << failAt;
    }
  }
}

// Pieces written in one go land one after another, whatever their number
// (more than one system call takes) or size (empty ones included); a replaced
// file layer sees each piece as a write of its own.
TEST(FileLayer, PiecesWrittenInOneGoLandInOrder) {
  TempDir dir;
  std::vector<std::string> parts;
  std::vector<File::Piece> pieces;
  std::string expected = "HEAD";
  for (int i = 0; i < 2500; ++i)
    parts.push_back(i % 7 == 3 ? std::string() : std::string(std::size_t(1 + i % 5), char('a' + i % 26)));
  for (const auto& part : parts) {
    pieces.push_back({part.data(), part.size()});
    expected += part;
  }
  for (bool replaced : {false, true}) {
    const std::string p = dir.file(replaced ? "r.bin" : "p.bin");
    File f;
    ASSERT_TRUE(f.open(p, OpenMode::Create).isOk());
    ASSERT_TRUE(f.write("HEAD", 4, 0).isOk());
    Faults::calls = 0;
    Faults::countdown = -1;
    {
      FileMethods m = posixFileMethods();
      if (replaced) m = Faults::methods();
      FileMethodsGuard g(m);
      ASSERT_TRUE(f.writePieces(pieces.data(), pieces.size(), 4).isOk());
    }
    if (replaced) {
      EXPECT_EQ(Faults::calls, int(pieces.size()));
    }
    std::string back(expected.size(), '\0');
    ASSERT_TRUE(f.readExact(back.data(), back.size(), 0).isOk());
    EXPECT_EQ(back, expected) << (replaced ? "replaced layer" : "posix");
    std::uint64_t size = 0;
    ASSERT_TRUE(f.size(size).isOk());
    EXPECT_EQ(size, expected.size());
  }
}

}  // namespace
}  // namespace zolt::platform::tables
