// interop_test.cpp - our DBF/DBT files against an independent reader and
// writer (python3-dbf) and against the reference fixture.
#include "zolt/core/platform/tables/tests/shared_fixtures.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/values/dates.h"

// posix_spawn takes the environment explicitly, so the child python3 gets this process's own
// environment.
extern "C" char** environ;

namespace zolt::platform::tables {
namespace {

using testing::fixture;
using testing::TempDir;

// The python side's script, located from the source tree rather than the build directory.
const std::string kScript = std::string(ZOLT_SOURCE_DIR) + "/zolt/core/platform/tables/tests/dbf_interop.py";

// Runs the python side and returns its standard output.
std::string python(const std::string& cmd, const std::string& path) {
  // On a pipe failure the returned text is not a dump, so any comparison made with it fails.
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's standard output goes to the pipe's write end. The child also closes the read end,
  // so only this process reads from it.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  // The arguments are kept in named strings so the char pointers in argv stay valid until
  // posix_spawn returns.
  std::string a0 = "/usr/bin/python3", a1 = kScript, a2 = cmd, a3 = path;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  std::string out;
  char buf[65536];
  // The read end reaches end of file only once the child exits and this process has closed its own
  // write end. Closing it just above is what keeps this loop from blocking.
  for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  ::close(fds[0]);
  int status = 0;
  if (rc == 0) ::waitpid(pid, &status, 0);
  // A failed spawn or a nonzero exit is recorded as a test failure, but whatever output was read
  // is still returned.
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "python3 " << cmd << " failed";
  return out;
}

// Each byte becomes two lowercase hex digits, so the text "A2" becomes "4132". Raw code-page bytes
// are compared exactly, with no text decoding on either side.
std::string hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) r += {d[c >> 4], d[c & 15]};
  return r;
}

// The same canonical dump as dbf_interop.py, from our reader.
std::string ourDump(const std::string& path) {
  DbfTable t;
  // The table is opened shared and read-only, so dumping it never writes its header.
  Status s = t.open(path, lock::Share::Shared, true);
  EXPECT_TRUE(s.isOk()) << s.message();
  std::string out, rec;
  for (std::uint32_t n = 1; n <= t.recordCount(); ++n) {
    EXPECT_TRUE(t.readRecord(n, rec).isOk());
    out += DbfTable::isDeleted(rec) ? '*' : ' ';
    for (std::size_t f = 0; f < t.fields().size(); ++f) {
      Value v;
      Status fs = t.getValue(rec, int(f), v);
      EXPECT_TRUE(fs.isOk()) << fs.message();
      out += '|';
      switch (t.fields()[f].type) {
        case 'N': {
          char buf[64];
          // Numbers are printed with the field's own decimals. For IZNOS with 2 decimals, -12.5
          // becomes "-12.50" and 0 becomes "0.00".
          std::snprintf(buf, sizeof buf, "%.*f", t.fields()[f].decimals, v.num());
          out += buf;
          break;
        }
        // An empty date (day 0) is written as nothing between the bars.
        case 'D': out += v.day() ? dates::dtos(v.day()) : ""; break;
        case 'L': out += v.flag() ? 'T' : 'F'; break;
        default: {
          // Character and memo fields have their trailing spaces cut, then go out as hex.
          std::string text = v.text();
          while (!text.empty() && text.back() == ' ') text.pop_back();
          out += hex(text);
        }
      }
    }
    out += '\n';
  }
  return out;
}

TEST(Interop, FixtureReadAsTheIndependentReaderDoes) {
  ZOLT_SKIP_WITHOUT_SHARED_FIXTURES();
  const std::string p = fixture("artikli.dbf");
  const std::string ours = ourDump(p);
  EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 5500);
  const std::string theirs = python("dump", p);
  // Sizes are checked first, so a mismatch is reported as a single short failure.
  ASSERT_EQ(ours.size(), theirs.size());
  EXPECT_TRUE(ours == theirs);  // not EXPECT_EQ: a diff of 5,500 lines helps nobody
  // Spot checks of the fixture's documented pattern.
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Shared, true).isOk());
  std::string rec;
  Value d, m;
  ASSERT_TRUE(t.readRecord(23, rec).isOk());
  EXPECT_TRUE(DbfTable::isDeleted(rec));
  ASSERT_TRUE(t.readRecord(17, rec).isOk());
  ASSERT_TRUE(t.getValue(rec, t.fieldIndex("DATUM"), d).isOk());
  EXPECT_EQ(d.day(), 0);
  std::size_t longest = 0;
  // Memos are sampled every fifth record, from 5 through 5000.
  for (std::uint32_t n = 5; n <= 5000; n += 5) {
    ASSERT_TRUE(t.readRecord(n, rec).isOk());
    ASSERT_TRUE(t.getValue(rec, t.fieldIndex("opis"), m).isOk());
    longest = std::max(longest, m.text().size());
  }
  EXPECT_GT(longest, 1024u);  // memos cross block boundaries
}

TEST(Interop, OurTablesReadByTheIndependentReader) {
  TempDir dir;
  const std::string p = dir.file("nasa.dbf");
  ASSERT_TRUE(DbfTable::create(p, {{"SIFRA", 'C', 10, 0}, {"NAZIV", 'C', 30, 0}, {"IZNOS", 'N', 12, 2},
                                   {"DATUM", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"OPIS", 'M', 10, 0}},
                                  false)
                  .isOk());
  DbfTable t;
  ASSERT_TRUE(t.open(p, lock::Share::Exclusive).isOk());
  struct Row {
    const char* sifra;
    const char* naziv;
    double iznos;
    DayNumber datum;
    bool ok, deleted;
    std::string opis;
  } rows[] = {
      {"A1", "\xAC" "okolada \xE7" "e\x86" "er", -12.5, dates::fromYmd(2026, 12, 14), true, false,
       "\xA6uti\r\n\xD0" "ak " + std::string(700, 'x')},
      {"A2", "\x8F\xD1\xE6\xA6 \x9F\x86\xD0\xE7\xA7", 0, 0, false, true, ""},
      {"A3", "", 99999999.99, dates::fromYmd(1999, 1, 31), true, false, std::string(511, 'y')},
  };
  for (const auto& r : rows) {
    std::string rec = t.blankRecord();
    ASSERT_TRUE(t.putValue(rec, 0, Value::character(r.sifra)).isOk());
    ASSERT_TRUE(t.putValue(rec, 1, Value::character(r.naziv)).isOk());
    ASSERT_TRUE(t.putValue(rec, 2, Value::number(r.iznos)).isOk());
    ASSERT_TRUE(t.putValue(rec, 3, Value::date(r.datum)).isOk());
    ASSERT_TRUE(t.putValue(rec, 4, Value::logical(r.ok)).isOk());
    ASSERT_TRUE(t.putValue(rec, 5, Value::memo(r.opis)).isOk());
    // The deletion mark is set in byte 0 of the record before it is appended.
    if (r.deleted) rec[0] = '*';
    std::uint32_t n = 0;
    ASSERT_TRUE(t.appendRecord(rec, n).isOk());
  }
  ASSERT_TRUE(t.close().isOk());
  const std::string ours = ourDump(p);
  EXPECT_EQ(python("dump", p), ours);
  // The deleted row "A2" dumps as "*", then SIFRA hex "4132", then NAZIV's bytes in hex. After
  // those come "0.00", an empty date, "F", and an empty memo.
  EXPECT_NE(ours.find("*|4132|8fd1e6a6209f86d0e7a7|0.00||F|\n"), std::string::npos) << ours;
}

TEST(Interop, TablesOfTheIndependentWriterReadByUs) {
  TempDir dir;
  const std::string p = dir.file("njihova.dbf");
  // The independent writer makes the table. Its output is not used; only its exit status counts.
  python("write", p);
  const std::string ours = ourDump(p);
  EXPECT_EQ(ours, python("dump", p));
  EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 3);
  // The three-record table holds a deleted row whose SIFRA is "A2".
  EXPECT_NE(ours.find("*|4132|"), std::string::npos);
}

}  // namespace
}  // namespace zolt::platform::tables
