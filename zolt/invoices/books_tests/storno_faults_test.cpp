// storno_faults_test.cpp - a storno stopped at each of its table writes in
// turn (the file layer failing from that write on, as a disk gone away) and
// at a card lock given up with Esc: the message names what stopped it, and
// the storno run again leaves the same tables as one never stopped.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <set>

#include "books_fixture.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/util.h"
#include "zolt/invoices/storno.h"

namespace zolt::invoices::testing {
namespace {

namespace fs = std::filesystem;

int g_writes = 0;  // writes seen while the failing table is in place
int g_failFrom = 0;

bool g_onlyOne = false;  // only the one write fails, the later ones go through
std::string g_firstFailed;  // the file of the first write made to fail

long long failingPwrite(int fd, const void* buf, std::uint64_t len, std::uint64_t off) {
  ++g_writes;
  if (g_onlyOne ? g_writes == g_failFrom : g_writes >= g_failFrom) {
    if (g_writes == g_failFrom) {
      std::error_code ec;
      g_firstFailed = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
    }
    errno = EIO;
    return -1;
  }
  return tb::posixFileMethods().pwrite(fd, buf, len, off);
}
int failingTruncate(int fd, std::uint64_t size) {
  if (!g_onlyOne && g_writes >= g_failFrom) {
    errno = EIO;
    return -1;
  }
  return tb::posixFileMethods().truncate(fd, size);
}

// The tables a storno of a wholesale invoice writes.
const char* const kTables[] = {"STATIST", "FAKT_ARH", "A_ANLT", "KIR", "POREZ", "FAKTURE", "adr_1", "skl_1"};

std::string shown(const Value& v) {
  switch (v.typeLetter()) {
    case 'N': return std::to_string(std::llround(v.num() * 10000));
    case 'D': return std::to_string(v.day());
    case 'L': return v.flag() ? "T" : "F";
    default: return core::trim(v.text());
  }
}

// What differs between two states, table by table ("" when nothing).
std::string difference(const std::map<std::string, std::vector<std::string>>& want,
                       const std::map<std::string, std::vector<std::string>>& got) {
  std::string out;
  for (const auto& [table, rows] : want) {
    const std::vector<std::string> empty;
    const auto it = got.find(table);
    const std::vector<std::string>& have = it == got.end() ? empty : it->second;
    std::vector<std::string> missing, extra;
    std::set_difference(rows.begin(), rows.end(), have.begin(), have.end(), std::back_inserter(missing));
    std::set_difference(have.begin(), have.end(), rows.begin(), rows.end(), std::back_inserter(extra));
    for (const std::string& r : missing) out += table + " missing: " + r + "\n";
    for (const std::string& r : extra) out += table + " extra:   " + r + "\n";
  }
  return out;
}

class StornoFaultTest : public BooksTest {
 protected:
  using State = std::map<std::string, std::vector<std::string>>;

  // The live rows of every table written (sorted: a run finished later may
  // append in another order), the line table and the journals left.
  State state() {
    State s;
    for (const char* t : kTables) {
      std::vector<std::string>& out = s[t];
      for (const Row& r : rows(t)) {
        std::string line;
        for (const auto& [f, v] : r)
          if (f != "DELETED") line += f + "=" + shown(v) + ";";
        out.push_back(line);
      }
      std::sort(out.begin(), out.end());
    }
    for (const auto& e : fs::directory_iterator(dbf())) {
      const std::string name = core::upper(e.path().filename().string());
      if (name.rfind("FA_", 0) == 0 || name.ends_with(".JRN")) s["files"].push_back(name);
    }
    std::sort(s["files"].begin(), s["files"].end());
    return s;
  }

  // The company folder saved and put back (every table closed first).
  void save(const fs::path& to) {
    (void)tb::workAreas().closeAll();
    fs::remove_all(to);
    fs::copy(dbf(), to, fs::copy_options::recursive);
  }
  void restore(const fs::path& from) {
    (void)tb::workAreas().closeAll();
    for (const auto& e : fs::directory_iterator(dbf())) fs::remove_all(e.path());
    fs::copy(from, dbf(), fs::copy_options::recursive);
  }

  // The header of `n` current in FAKTURE, or nullptr when it is gone.
  tb::WorkArea* headerOf(int n) {
    if (!areaOf("FAKTURE") && !ensureOpen(headerTable())) return nullptr;
    tb::WorkArea& h = *areaOf("FAKTURE");
    for (std::uint32_t r = 1; r <= h.table().recordCount(); ++r) {
      (void)h.goTo(r);
      if (int(h.get("BR_FAK").num()) == n && !h.isDeleted()) return &h;
    }
    return nullptr;
  }

  // As a user goes on after a stopped storno: the storno list while the
  // invoice is in it, else the number entry, which finishes what was left.
  void runAgain(int n) {
    const bool cutOff = fs::exists(dbf() / ("FAK_" + std::to_string(n) + ".JRN"));
    if (tb::WorkArea* h = headerOf(n)) {
      std::string why;
      EXPECT_EQ(stornoInvoice(*h, &why), StornoOutcome::Done) << core::testing::utf8(why);
      if (cutOff) {
        EXPECT_EQ(core::testing::utf8(why), "Prekinuto knjiženje fakture " + std::to_string(n) + " je dovršeno.");
      }
    } else {
      (void)finishCutOffPosting(n);
    }
  }

  // Invoice 10 of three lines beside invoice 100 of the same partner and
  // card, with tax-book rows of both; the folder saved as posted.
  void postTwo(const fs::path& folder) {
    posted(10, {{"3", "9.58", "0", "25"}, {"2", "55.00", "10", "13"}, {"1", "20.00", "0", "25"}});
    posted(100, {{"4", "9.58", "0", "25"}});
    put("POREZ", {{{"DOK", Value::character("FAKTURA")}, {"BR_DOK", Value::character("10")}},
                  {{"DOK", Value::character("FAKTURA")}, {"BR_DOK", Value::character("100")}}});
    save(folder);
  }
};

// Two ways a write fails: the disk gone from that write on, and one write
// lost while the later ones go through (a storno that still ends must then
// have left every table right).
TEST_F(StornoFaultTest, AStornoStoppedAtAnyWriteIsFinishedByRunningItAgain) {
  const fs::path saved = fs::temp_directory_path() / ("storno_faults_" + std::to_string(::getpid()));
  postTwo(saved);
  // One storno never stopped, on a fresh copy: what every other run must leave.
  ASSERT_EQ(stornoInvoice(*headerOf(10)), StornoOutcome::Done);
  const State expected = state();
  ASSERT_EQ(expected.at("STATIST").size(), 3u + 3u + 1u);

  tb::FileMethods failing = tb::posixFileMethods();
  failing.pwrite = failingPwrite;
  failing.truncate = failingTruncate;
  for (const bool onlyOne : {false, true}) {
    SCOPED_TRACE(onlyOne ? "one write lost" : "every write failing from one on");
    std::set<std::string> messages;
    int writes = 0;
    for (int at = 1; at < 2000 && !HasFailure(); ++at) {
      SCOPED_TRACE("the file layer failing at write " + std::to_string(at));
      restore(saved);
      tb::WorkArea* h = headerOf(10);
      ASSERT_TRUE(h);
      std::string why;
      StornoOutcome o;
      g_writes = 0;
      g_failFrom = at;
      g_onlyOne = onlyOne;
      {
        tb::FileMethodsGuard guard(failing);
        o = stornoInvoice(*h, &why);
      }
      const bool reached = g_writes >= at;
      g_failFrom = 0;
      if (!reached) {
        // Past the storno's last write: it ran through.
        EXPECT_EQ(o, StornoOutcome::Done);
        EXPECT_EQ(difference(expected, state()), "");
        writes = at - 1;
        break;
      }
      if (o == StornoOutcome::Done) {
        // Only where the table layer wrote the lost bytes again, or where the
        // write was the write-intent slot cleared as a table closed after the
        // storno (a slot left set only repairs a finished chain again).
        const bool intentSlot = fs::path(g_firstFailed).extension() == ".dwi";
        EXPECT_TRUE(onlyOne || intentSlot) << "a failed write reported as a finished storno: " << g_firstFailed;
      } else {
        EXPECT_FALSE(why.empty());
        messages.insert(core::testing::utf8(why));
        runAgain(10);
      }
      EXPECT_EQ(difference(expected, state()), "");
    }
    EXPECT_GT(writes, 10);
    RecordProperty(onlyOne ? "writes_one_lost" : "writes", writes);
    for (const std::string& m : messages) RecordProperty("message", m);
  }
  fs::remove_all(saved);
}

TEST_F(StornoFaultTest, ACardLockGivenUpStopsTheStornoAndRunningItAgainFinishesIt) {
  const fs::path saved = fs::temp_directory_path() / ("storno_lock_" + std::to_string(::getpid()));
  postTwo(saved);
  ASSERT_EQ(stornoInvoice(*headerOf(10)), StornoOutcome::Done);
  const State expected = state();
  restore(saved);

  // Another station holds the card of P2 (the invoice's second line).
  tb::WorkAreas other;
  ASSERT_TRUE(other.use((dbf() / "skl_1.dbf").string(), {.alias = "CARDS"}).isOk());
  tb::WorkArea& cards = other.current();
  for ((void)cards.goTop(); !cards.eof() && core::trim(cards.get("SIF_PRO1").text()) != "P2"; (void)cards.skip(1)) {
  }
  ASSERT_FALSE(cards.eof());
  ASSERT_TRUE(cards.lockRecord().isOk());
  kit().expectRowContains(24, "NETKO JE ZAUZEO SLOG").keys("Esc");
  std::string why;
  EXPECT_EQ(stornoInvoice(*headerOf(10), &why), StornoOutcome::Failed);
  expectScriptClean();
  EXPECT_NE(core::testing::utf8(why).find("P2"), std::string::npos) << core::testing::utf8(why);
  EXPECT_NE(core::testing::utf8(why).find("VELEPROD"), std::string::npos) << core::testing::utf8(why);
  // Nothing else was given back twice meanwhile: the header is still there.
  EXPECT_TRUE(headerOf(10));
  (void)cards.unlock();
  (void)other.closeAll();

  runAgain(10);
  EXPECT_EQ(difference(expected, state()), "");
  fs::remove_all(saved);
}

}  // namespace
}  // namespace zolt::invoices::testing
