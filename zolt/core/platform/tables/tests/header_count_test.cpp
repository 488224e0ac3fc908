// header_count_test.cpp - the record count in a table's header, as any xBase
// reader sees it: never above the records in the file, whatever moment a
// writer is killed at (pack, append), current as soon as an append is
// unlocked, and set from the file by the next open after a stop. Outside
// readers: the header read raw, and python3-dbf where it is installed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "zolt/core/platform/tables/tests/shared_fixtures.h"
#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/tables/tests/worker.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::tables {
namespace {

using testing::runWorker;
using testing::startWorker;
using testing::TempDir;
using testing::waitWorker;

// The header's count and the records wholly in the file, read as an outside
// reader does (no open of ours, no locks).
struct Raw {
  std::uint32_t count = 0, whole = 0;
};

Raw rawHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Raw r;
  if (bytes.size() < 12) return {~0u, 0};
  auto u = [&](std::size_t i) { return std::uint32_t(std::uint8_t(bytes[i])); };
  r.count = u(4) | u(5) << 8 | u(6) << 16 | u(7) << 24;
  const std::uint32_t header = u(8) | u(9) << 8, len = u(10) | u(11) << 8;
  r.whole = bytes.size() > header ? std::uint32_t((bytes.size() - header) / len) : 0;
  return r;
}

const std::string kScript = std::string(ZOLT_SOURCE_DIR) + "/zolt/core/platform/tables/tests/dbf_interop.py";

// Runs /usr/bin/python3 with `args`; its exit code (-1 when it did not exit) and output.
int python(std::vector<std::string> args, std::string& out) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  args.insert(args.begin(), "/usr/bin/python3");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  out.clear();
  char buf[65536];
  for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  ::close(fds[0]);
  if (rc != 0) return -1;
  return waitWorker(pid);
}

bool havePythonDbf() {
  static const bool have = [] {
    std::string out;
    return python({"-c", "import dbf"}, out) == 0;
  }();
  return have;
}

// python3-dbf reads every record its header counts: the number it read, or
// -1 when it refuses the table. Without python3-dbf, the raw header check
// stands alone (and this returns the header's count).
long independentRecords(const std::string& path) {
  if (!havePythonDbf()) return long(rawHeader(path).count);
  std::string out;
  if (python({kScript, "dump", path}, out) != 0) return -1;
  return long(std::count(out.begin(), out.end(), '\n'));
}

// Header never above the file, and the independent reader takes the table.
void expectReadable(const std::string& path, const std::string& where) {
  const Raw r = rawHeader(path);
  EXPECT_LE(r.count, r.whole) << where << ": the header counts records the file does not hold";
  EXPECT_EQ(independentRecords(path), long(r.count)) << where << ": the independent reader refused the table";
}

// The records (deletion mark and key) and the index, after our next open.
struct Rows {
  std::vector<std::string> all;  // "*K..." / " K..."
};

Rows readRows(WorkArea& w) {
  Rows r;
  for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
    EXPECT_TRUE(w.goTo(n).isOk());
    r.all.push_back((w.isDeleted() ? "*" : " ") + w.get("SIFRA").text());
  }
  return r;
}

void expectIndexWhole(WorkArea& w, const std::string& where) {
  std::vector<NtxEntry> entries;
  const Status s = w.index(0).check(&entries);
  ASSERT_TRUE(s.isOk()) << where << ": " << s.message();
  EXPECT_EQ(entries.size(), std::size_t(w.recordCount())) << where;
  ASSERT_TRUE(w.setOrder(1).isOk());
  for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
    ASSERT_TRUE(w.goTo(n).isOk());
    const Value key = w.get("SIFRA");
    ASSERT_TRUE(w.seek(key).isOk());
    EXPECT_TRUE(w.found()) << where << ": record " << n << " " << key.text();
  }
  ASSERT_TRUE(w.setOrder(0).isOk());
}

struct PackCase {
  const char* name;
  bool memo;                 // a memo field: the whole pack (copy and renames)
  int rows;
  std::vector<int> deleted;  // record numbers
  bool exact = false;        // the header equals the file at every moment, not only after the next open
};

const PackCase kPackCases[] = {
    {"tail pack, rows cut off the end only", false, 40, {38, 39, 40}},
    {"tail pack, rows moved", false, 40, {30, 33}},
    {"whole pack with memos", true, 30, {2, 10, 29}},
    // A till's receipts emptied at its day-end: every row deleted.
    {"every row deleted, the table emptied", false, 6, {1, 2, 3, 4, 5, 6}, true},
};

void makePackTable(const PackCase& c, const std::string& dbf, const std::string& ntx, Rows& before, Rows& after) {
  std::vector<FieldDef> fields{{"SIFRA", 'C', 10, 0}, {"BR", 'N', 8, 0}};
  if (c.memo) fields.push_back({"OPIS", 'M', 10, 0});
  ASSERT_TRUE(DbfTable::create(dbf, fields, true).isOk());
  WorkAreas s;
  ASSERT_TRUE(s.use(dbf, {.share = lock::Share::Exclusive}).isOk());
  WorkArea& w = s.current();
  before = after = {};
  for (int i = 1; i <= c.rows; ++i) {
    ASSERT_TRUE(w.appendBlank().isOk());
    const std::string key = "K" + std::to_string(1000 + i);
    ASSERT_TRUE(w.replace("SIFRA", Value::character(key)).isOk());
    ASSERT_TRUE(w.replace("BR", Value::number(i)).isOk());
    if (c.memo) {
      ASSERT_TRUE(w.replace("OPIS", Value::memo("opis " + std::string(std::size_t(i * 37), 'x'))).isOk());
    }
    const bool del = std::find(c.deleted.begin(), c.deleted.end(), i) != c.deleted.end();
    if (del) {
      ASSERT_TRUE(w.remove().isOk());
    }
    const std::string padded = key + std::string(10 - key.size(), ' ');
    before.all.push_back((del ? "*" : " ") + padded);
    if (!del) after.all.push_back(" " + padded);
  }
  ASSERT_TRUE(w.createIndex(ntx, "SIFRA").isOk());
}

// A pack killed before each of its writing calls in turn: the header never
// counts more than the file holds, the independent reader takes the table at
// once, and our next open either finishes the pack or finds it undone, with
// the index whole and the header set from the file.
TEST(HeaderCount, PackKilledAtEveryPointLeavesAReadableTable) {
  TempDir dir;
  const std::string dbf = dir.file("a_anlt.dbf"), ntx = dir.file("a_anlt.ntx");
  (void)takeRepairNotices();
  for (const PackCase& c : kPackCases) {
    bool finished = false;
    for (int at = 1; at < 400 && !finished; ++at) {
      const std::string where = std::string(c.name) + ", killed before writing call " + std::to_string(at);
      Rows before, after;
      makePackTable(c, dbf, ntx, before, after);
      if (HasFatalFailure()) return;
      const int rc = runWorker({"packkill", dbf, std::to_string(at), ntx});
      finished = rc == 0;
      if (!finished) {
        ASSERT_EQ(rc, -1) << where << ": the worker failed";
        // The pack's own files stay beside the table; the table itself is read as it is.
        if (!c.memo) expectReadable(dbf, where + " (at once)");
        else {
          const Raw r = rawHeader(dbf);
          EXPECT_LE(r.count, r.whole) << where << " (at once)";
        }
        if (c.exact) {
          const Raw r = rawHeader(dbf);
          EXPECT_EQ(r.count, r.whole) << where << " (at once)";
        }
      }
      {
        WorkAreas s;
        ASSERT_TRUE(s.use(dbf, {.share = lock::Share::Exclusive}).isOk()) << where;
        ASSERT_TRUE(s.current().openIndex(ntx).isOk()) << where;
        const Rows now = readRows(s.current());
        if (finished) {
          EXPECT_EQ(now.all, after.all) << where;
        } else {
          EXPECT_TRUE(now.all == before.all || now.all == after.all) << where << ": neither undone nor finished";
        }
        expectIndexWhole(s.current(), where);
      }
      const Raw r = rawHeader(dbf);
      EXPECT_EQ(r.count, r.whole) << where << ": after the next open";
      expectReadable(dbf, where + " (after the next open)");
      if (HasFailure()) return;
    }
    EXPECT_TRUE(finished) << c.name << ": the pack never ran to its end";
  }
  (void)takeRepairNotices();
}

// A table emptied (zap) by a process killed before each of its writing
// calls in turn, held for itself or shared under the file lock: the header
// never counts more than the file holds (held for itself: it equals the file
// at every moment), and our next open finds the rows as they were or none
// live, never some of them, with the header set from the file (and, held for
// itself, the index whole).
TEST(HeaderCount, ZapKilledAtEveryPointLeavesTheRowsOrNone) {
  TempDir dir;
  const std::string dbf = dir.file("malo.dbf"), ntx = dir.file("malo.ntx");
  (void)takeRepairNotices();
  constexpr int kRows = 7;
  for (const bool shared : {false, true}) {
    for (const bool memo : {false, true}) {
      const std::string how = std::string(shared ? "shared under the file lock" : "held for itself") +
                              (memo ? ", with memos" : "");
      bool finished = false;
      for (int at = 1; at < 400 && !finished; ++at) {
        const std::string where = how + ", killed before writing call " + std::to_string(at);
        std::vector<FieldDef> fields{{"SIFRA", 'C', 10, 0}, {"BR", 'N', 8, 0}};
        if (memo) fields.push_back({"OPIS", 'M', 10, 0});
        ASSERT_TRUE(DbfTable::create(dbf, fields, true).isOk());
        {
          WorkAreas s;
          ASSERT_TRUE(s.use(dbf, {.share = lock::Share::Exclusive}).isOk());
          for (int i = 1; i <= kRows; ++i) {
            ASSERT_TRUE(s.current().appendBlank().isOk());
            ASSERT_TRUE(s.current().replace("SIFRA", Value::character("Z" + std::to_string(i))).isOk());
            if (memo) {
              ASSERT_TRUE(s.current().replace("OPIS", Value::memo(std::string(600, 'm'))).isOk());
            }
          }
          ASSERT_TRUE(s.current().createIndex(ntx, "SIFRA").isOk());
        }
        const int rc = runWorker({"zapkill", dbf, std::to_string(at), shared ? "s" : "x", ntx});
        finished = rc == 0;
        if (!finished) {
          ASSERT_EQ(rc, -1) << where << ": the worker failed";
        }
        const Raw killed = rawHeader(dbf);
        EXPECT_LE(killed.count, killed.whole) << where << " (at once)";
        if (!shared) {
          EXPECT_EQ(killed.count, killed.whole) << where << " (at once)";
        }
        {
          WorkAreas s;
          ASSERT_TRUE(s.use(dbf, {.share = lock::Share::Exclusive}).isOk()) << where;
          ASSERT_TRUE(s.current().openIndex(ntx).isOk()) << where;
          int live = 0;
          for (std::uint32_t n = 1; n <= s.current().recordCount(); ++n) {
            ASSERT_TRUE(s.current().goTo(n).isOk());
            if (!s.current().isDeleted()) ++live;
          }
          if (finished) {
            EXPECT_EQ(s.current().recordCount(), 0u) << where;
          }
          EXPECT_TRUE(live == 0 || live == kRows) << where << ": " << live << " rows live";
          // Shared, the index is built again only after the cut (the other
          // stations keep it open): not checked here.
          if (!shared) expectIndexWhole(s.current(), where);
        }
        const Raw r = rawHeader(dbf);
        EXPECT_EQ(r.count, r.whole) << where << ": after the next open";
        expectReadable(dbf, where + " (after the next open)");
        if (HasFailure()) return;
      }
      EXPECT_TRUE(finished) << how << ": the zap never ran to its end";
    }
  }
  (void)takeRepairNotices();
}

// Shared appends killed before each writing call: the header is never above
// the file and never behind an unlocked append (at most the one being made);
// the next shared open sets it from the file and repairs the index.
TEST(HeaderCount, AppendsKilledAtEveryPointLeaveAReadableTable) {
  TempDir dir;
  const std::string dbf = dir.file("promet.dbf"), ntx = dir.file("p_sif.ntx");
  constexpr int kStart = 5, kAppends = 4;
  bool finished = false;
  for (int at = 1; at < 400 && !finished; ++at) {
    const std::string where = "killed before writing call " + std::to_string(at);
    ASSERT_TRUE(DbfTable::create(dbf, {{"SIFRA", 'C', 10, 0}, {"BR", 'N', 8, 0}}, true).isOk());
    {
      WorkAreas s;
      ASSERT_TRUE(s.use(dbf, {.share = lock::Share::Exclusive}).isOk());
      for (int i = 1; i <= kStart; ++i) {
        ASSERT_TRUE(s.current().appendBlank().isOk());
        ASSERT_TRUE(s.current().replace("SIFRA", Value::character("S" + std::to_string(i))).isOk());
      }
      ASSERT_TRUE(s.current().createIndex(ntx, "SIFRA").isOk());
    }
    const int rc = runWorker({"appendkill", dbf, std::to_string(kAppends), std::to_string(at), ntx});
    finished = rc == 0;
    if (!finished) {
      ASSERT_EQ(rc, -1) << where << ": the worker failed";
    }
    const Raw killed = rawHeader(dbf);
    expectReadable(dbf, where + " (at once)");
    EXPECT_GE(killed.count + 1, killed.whole) << where << ": the header lags behind unlocked appends";
    {
      WorkAreas s;
      ASSERT_TRUE(s.use(dbf).isOk()) << where;
      ASSERT_TRUE(s.current().openIndex(ntx).isOk()) << where;
      EXPECT_GE(s.current().recordCount(), std::uint32_t(kStart)) << where;
      expectIndexWhole(s.current(), where);
    }
    const Raw r = rawHeader(dbf);
    EXPECT_EQ(r.count, r.whole) << where << ": the next open did not set the count from the file";
    if (finished) {
      EXPECT_EQ(r.count, std::uint32_t(kStart + kAppends));
    }
    expectReadable(dbf, where + " (after the next open)");
    if (HasFailure()) return;
  }
  EXPECT_TRUE(finished) << "the appends never ran to their end";
}

// One process appends and unlocks, keeping the table open; another reads the
// header as an outside reader does and counts every one of those records.
TEST(HeaderCount, AnUnlockedAppendIsInTheHeaderAtOnce) {
  TempDir dir;
  const std::string dbf = dir.file("kasa.dbf"), flag = dir.file("appended");
  ASSERT_TRUE(DbfTable::create(dbf, {{"SIFRA", 'C', 10, 0}}, true).isOk());
  for (int rows : {1, 7, 40}) {
    std::filesystem::remove(flag);
    const std::uint32_t had = rawHeader(dbf).whole;
    const pid_t writer = startWorker({"appendhold", dbf, std::to_string(rows), flag});
    ASSERT_GT(writer, 0);
    for (int i = 0; i < 2000 && !std::filesystem::exists(flag); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(flag)) << "the writer did not finish its appends";
    const Raw r = rawHeader(dbf);
    EXPECT_EQ(r.whole, had + std::uint32_t(rows));
    EXPECT_EQ(r.count, r.whole) << rows << " appends unlocked, the writer still at work";
    EXPECT_EQ(independentRecords(dbf), long(r.whole)) << rows << " appends";
    ::kill(writer, SIGKILL);
    EXPECT_EQ(waitWorker(writer), -1);
    EXPECT_EQ(rawHeader(dbf).count, had + std::uint32_t(rows)) << "after the writer was killed";
  }
}

// A writer appending row by row under the append lock while an outside
// reader reads the table again and again: every row the writer has unlocked
// is counted by the header and read by the independent reader, and the
// header never counts a row the file does not hold; so too once the writer
// is killed (SIGKILL) in the middle of its appends.
TEST(HeaderCount, AnOutsideReaderCountsEveryUnlockedRowWhileAWriterAppends) {
  TempDir dir;
  const std::string dbf = dir.file("promet.dbf"), progress = dir.file("progress");
  ASSERT_TRUE(DbfTable::create(dbf, {{"SIFRA", 'C', 10, 0}, {"BR", 'N', 8, 0}}, true).isOk());
  const auto told = [&] {
    std::ifstream in(progress);
    long n = 0;
    in >> n;
    return n;
  };
  const pid_t writer = startWorker({"appendtell", dbf, progress});
  ASSERT_GT(writer, 0);
  long last = 0;
  int reads = 0;
  for (int i = 0; i < 40 && !HasFailure(); ++i) {
    const long unlocked = told();  // before the header is read
    const Raw r = rawHeader(dbf);
    EXPECT_GE(long(r.count), unlocked) << "read " << i << ": an unlocked row is not counted";
    EXPECT_LE(r.count, r.whole) << "read " << i << ": the header counts a row the file does not hold";
    if (i % 8 == 0) {
      const long read = independentRecords(dbf);
      EXPECT_GE(read, unlocked) << "read " << i << ": the independent reader missed unlocked rows";
      ++reads;
    }
    last = unlocked;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(told(), 0) << "the writer appended nothing";
  ::kill(writer, SIGKILL);
  EXPECT_EQ(waitWorker(writer), -1);
  const long unlocked = told();
  EXPECT_GE(unlocked, last);
  const Raw r = rawHeader(dbf);
  EXPECT_GE(long(r.count), unlocked) << "after the writer was killed";
  EXPECT_LE(r.count, r.whole) << "after the writer was killed";
  EXPECT_LE(r.whole, r.count + 1) << "at most the row being made is not counted";
  EXPECT_EQ(independentRecords(dbf), long(r.count)) << "after the writer was killed";
  EXPECT_GT(reads, 0);
}

// A count a stop left wrong, too low (a writer killed between its record and
// the header) or too high (a cut whose header write a power cut lost), is set
// from the file by the next open that may write; a read-only open leaves it.
TEST(HeaderCount, NextOpenRaisesALaggingCountAndLeavesACutFileForTheDamageCheck) {
  TempDir dir;
  const std::string dbf = dir.file("t.dbf");
  struct Case {
    std::uint32_t written;
    lock::Share share;
    bool readOnly;
  };
  const Case cases[] = {{3, lock::Share::Shared, false},    {3, lock::Share::Exclusive, false},
                        {12, lock::Share::Shared, false},   {12, lock::Share::Exclusive, false},
                        {3, lock::Share::Shared, true},     {0, lock::Share::Shared, false}};
  for (const Case& c : cases) {
    const std::string where = "header " + std::to_string(c.written) + (c.share == lock::Share::Shared ? " shared" : " exclusive") +
                              (c.readOnly ? " read-only" : "");
    ASSERT_TRUE(DbfTable::create(dbf, {{"SIFRA", 'C', 10, 0}}, true).isOk());
    {
      DbfTable t;
      ASSERT_TRUE(t.open(dbf, lock::Share::Exclusive).isOk());
      std::uint32_t n = 0;
      for (int i = 0; i < 8; ++i) ASSERT_TRUE(t.appendRecord(t.blankRecord(), n).isOk());
      ASSERT_TRUE(t.close().isOk());
    }
    {
      std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(4);
      const char bytes[4] = {char(c.written), 0, 0, 0};
      f.write(bytes, 4);
    }
    {
      DbfTable t;
      ASSERT_TRUE(t.open(dbf, c.share, c.readOnly).isOk()) << where;
      EXPECT_EQ(t.recordCount(), 8u) << where;
      // A count above the file's records is a file cut short: left for the damage check.
      const std::uint32_t expected = c.readOnly || c.written > 8 ? c.written : 8u;
      EXPECT_EQ(rawHeader(dbf).count, expected) << where << ": while open";
    }
    EXPECT_EQ(rawHeader(dbf).count, c.readOnly || c.written > 8 ? c.written : 8u) << where << ": after the close";
  }
}

// The raw check itself, on the reference table an independent program wrote.
TEST(HeaderCount, RawCheckAgreesWithTheReferenceTable) {
  ZOLT_SKIP_WITHOUT_SHARED_FIXTURES();
  const std::string ref = (zolt::testing::sharedFixtures() / "artikli.dbf").string();
  const Raw r = rawHeader(ref);
  EXPECT_GT(r.count, 0u);
  EXPECT_EQ(r.count, r.whole);
  EXPECT_EQ(independentRecords(ref), long(r.count));
}

}  // namespace
}  // namespace zolt::platform::tables
