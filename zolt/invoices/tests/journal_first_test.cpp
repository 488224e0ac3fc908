// A save cut off at its first writes, journals that cannot be read whole and
// a disk that fills partway through a save: the next open finishes the
// posting or names the invoice, and the books hold it once, to the cent.
#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "invoice_fixture.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"

namespace zolt::invoices::testing {
namespace {

// Two lines, no discounts: 2 x 10.00 at 25 % and 1 x 4.00 at 13 %.
const std::vector<RefLine> kLines = {{"2", "10.00", "0", "25"}, {"1", "4.00", "0", "13"}};
constexpr std::int64_t kTotal = 2 * 1000 * 125 / 100 + 400 * 113 / 100;  // 2500 + 452 cents

std::string journalPath(int n) { return core::PostingJournal::pathOf("DBFVAR", "FAK_" + std::to_string(n)); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class JournalFirstTest : public InvoiceTest {
 protected:
  void TearDown() override {
    core::setPostingHook({});
    InvoiceTest::TearDown();
  }

  static long numberOf(const Value& v) {
    return v.isNumber() ? long(v.num()) : std::atol(core::trim(v.text()).c_str());
  }
  std::size_t headers(int n) {
    return rows("FAKTURE", [&](const Row& r) { return numberOf(Row(r)["BR_FAK"]) == n; }).size();
  }
  std::vector<Row> keyed(const std::string& table, int n) {
    return rows(table, [&](const Row& r) {
      Row row = r;
      return core::trim(row["DOK"].text()) == "FAK" && numberOf(row["BR_DOK"]) == n;
    });
  }
  // The invoice is in every book once, at the total, and the partner's
  // balance moved by it once.
  void expectBooked(int n, std::int64_t balanceBefore) {
    SCOPED_TRACE("invoice " + std::to_string(n));
    const auto header = rows("FAKTURE", [&](const Row& r) { return numberOf(Row(r)["BR_FAK"]) == n; });
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(cents(header[0].at("UK_IZNOS")), kTotal);
    EXPECT_EQ(core::trim(header[0].at("STATUS").text()), "P");
    EXPECT_EQ(keyed("STATIST", n).size(), kLines.size());
    const auto ledger = keyed("A_ANLT", n);
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(cents(ledger[0].at("KUPAC")), kTotal);
    const auto book = rows("KIR", [&](const Row& r) { return numberOf(Row(r)["BR_IFA"]) == n; });
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(cents(book[0].at("UK_IZNOS")), kTotal);
    EXPECT_EQ(balance("1") - balanceBefore, kTotal);
    EXPECT_FALSE(std::filesystem::exists(journalPath(n)));
  }
  // A save stopped (as a kill would) at hook point `at`.
  PostingResult cutAt(Invoice& inv, const std::string& at) {
    core::setPostingHook([at](const std::string& k) {
      if (k == at) throw core::PostingStopped{};
    });
    const PostingResult r = post(inv);
    core::setPostingHook({});
    return r;
  }
};

TEST_F(JournalFirstTest, ASaveCutAtItsHeaderIsFoundAndFinished) {
  // The journal with its key and the tables it writes is there before the header is written.
  {
    Invoice i = invoice(51, kLines);
    ASSERT_EQ(i.totals.total, kTotal);
    bool seen = false;
    core::setPostingHook([&](const std::string& k) {
      if (k != "+FAKTURE/save") return;
      seen = true;
      const std::string text = readFile(journalPath(51));
      EXPECT_EQ(text.rfind("KEY\tFAK\t51\t", 0), 0u) << text;
      EXPECT_NE(text.find("\nTABLES\tFAKTURE\t"), std::string::npos) << text;
      EXPECT_NE(text.find("A_ANLT"), std::string::npos) << text;
      EXPECT_EQ(headers(51), 0u);
    });
    ASSERT_TRUE(post(i).complete);
    EXPECT_TRUE(seen) << "the header is written under the journal";
    closeTable(i.lineAlias);
  }
  struct Case {
    const char* at;
    bool headerWritten;  // when the run stopped
  };
  int n = 60;
  for (const Case& c : {Case{"+FAKTURE/save", false}, Case{"-FAKTURE/save", true}}) {
    SCOPED_TRACE(c.at);
    ++n;
    const std::int64_t before = balance("1");
    Invoice i = invoice(n, kLines);
    i.tekst = "Isporuka\tu dva dijela,\nplaćanje\\virman";
    EXPECT_FALSE(cutAt(i, c.at).complete);
    EXPECT_EQ(headers(n), c.headerWritten ? 1u : 0u);
    EXPECT_TRUE(keyed("A_ANLT", n).empty());
    ASSERT_TRUE(core::PostingJournal::leftBehind("DBFVAR", "FAK_" + std::to_string(n)));
    // Finished from the journal wherever it was cut (the header from the
    // journal's copy when it never reached the table).
    EXPECT_EQ(finishCutOffPosting(n), core::finishedMessage(core::t852("fakture ") + std::to_string(n)));
    expectBooked(n, before);
    const auto header = rows("FAKTURE", [&](const Row& r) { return numberOf(Row(r)["BR_FAK"]) == n; });
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].at("TEKST").text(), i.tekst) << "the memo as typed";
    // Opened again: nothing more to finish, nothing counted twice.
    EXPECT_EQ(finishCutOffPosting(n), "");
    expectBooked(n, before);
    closeTable(i.lineAlias);
  }
}

TEST_F(JournalFirstTest, AJournalThatCannotBeReadWholeIsNeverNothingWritten) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& full)> damage;  // the journal left, from the whole one
    bool named;  // the invoice is named and saved again (else finished at the open)
  };
  const std::vector<Case> cases = {
      {"0 bytes", [](const std::string&) { return std::string(); }, true},
      {"its first record torn", [](const std::string& full) { return full.substr(0, 9); }, true},
      // The key is whole: the run resumes from it (the header's write made again).
      {"cut short inside its table list", [](const std::string& full) { return full.substr(0, full.find("TABLES") + 10); },
       false},
      {"a torn last record",
       [](const std::string& full) { return full + "D\tA_ANLT:wri"; }, false},
      {"a torn begin record", [](const std::string& full) { return full + "B\tSTATIST:write\t12"; }, false},
  };
  int n = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const std::int64_t before = balance("1");
    Invoice i = invoice(n, kLines);
    // The header stored and the run stopped before the books.
    ASSERT_FALSE(cutAt(i, "-FAKTURE/save").complete);
    const std::string full = readFile(journalPath(n));
    ASSERT_EQ(full.rfind("KEY", 0), 0u);
    std::ofstream(journalPath(n), std::ios::binary | std::ios::trunc) << c.damage(full);
    const std::string said = finishCutOffPosting(n);
    if (c.named) {
      EXPECT_EQ(said, core::t852("Knjiženje fakture ") + std::to_string(n) +
                          core::t852(" nije dovršeno - otvorite je i snimite ponovo."));
      EXPECT_TRUE(std::filesystem::exists(journalPath(n))) << "named again at the next open";
      EXPECT_EQ(finishCutOffPosting(n), said);
      EXPECT_TRUE(keyed("A_ANLT", n).empty());
      // The repair: saving again.
      ASSERT_TRUE(post(i).complete);
    } else {
      EXPECT_EQ(said, core::finishedMessage(core::t852("fakture ") + std::to_string(n)));
    }
    expectBooked(n, before);
    EXPECT_EQ(finishCutOffPosting(n), "");
    expectBooked(n, before);
    closeTable(i.lineAlias);
  }
  // An empty journal beside a whole posting (a save again that could not
  // write its first record): the books are whole, the journal goes.
  const std::int64_t before = balance("1");
  Invoice i = invoice(80, kLines);
  ASSERT_TRUE(post(i).complete);
  std::ofstream(journalPath(80), std::ios::binary | std::ios::trunc);
  EXPECT_EQ(finishCutOffPosting(80), "");
  expectBooked(80, before);
}

// The table layer's writes fail with ENOSPC from the Nth on (the disk stays
// full until the test frees it). A journal the full disk left empty or torn
// is the case above.
struct FullDisk {
  static inline int countdown = -1;
  static inline int calls = 0;
  static tb::FileMethods methods() {
    tb::FileMethods m = tb::posixFileMethods();
    m.pwrite = [](int fd, const void* b, std::uint64_t l, std::uint64_t o) -> long long {
      ++calls;
      if (countdown >= 0 && calls > countdown) {
        errno = ENOSPC;
        return -1;
      }
      return tb::posixFileMethods().pwrite(fd, b, l, o);
    };
    return m;
  }
};

TEST_F(JournalFirstTest, ADiskFullPartwayThroughASaveIsFinishedOrNamedAndBooksOnce) {
  // The writes of one save, counted.
  int writes = 0;
  {
    Invoice i = invoice(90, kLines);
    FullDisk::countdown = -1;
    FullDisk::calls = 0;
    tb::FileMethodsGuard g(FullDisk::methods());
    ASSERT_TRUE(post(i).complete);
    writes = FullDisk::calls;
    closeTable(i.lineAlias);
  }
  ASSERT_GT(writes, 6);
  int n = 90;
  for (int at : {0, 1, 2, 3, writes / 3, writes / 2, writes - 2, writes - 1}) {
    ++n;
    SCOPED_TRACE("disk full from write " + std::to_string(at + 1) + " of " + std::to_string(writes));
    const std::int64_t before = balance("1");
    Invoice i = invoice(n, kLines);
    {
      FullDisk::countdown = at;
      FullDisk::calls = 0;
      tb::FileMethodsGuard g(FullDisk::methods());
      // A work table that cannot be written is told in a box the user closes.
      kit().keys("Esc Esc Esc");
      (void)post(i);  // the last writes may be the journal's own, after the books
      kit().dropScript();
    }
    // Room again: the next open of the number finishes it or names it.
    const std::string said = finishCutOffPosting(n);
    if (said.find(core::t852("nije dovršeno")) != std::string::npos || headers(n) == 0 || keyed("A_ANLT", n).empty()) {
      ASSERT_TRUE(post(i).complete) << said;
    }
    expectBooked(n, before);
    closeTable(i.lineAlias);
  }
}


namespace syncs {

// What a save did to the disk, in order: "W <file>", "S <file>" (a sync),
// "U <file>" (removed), both for the tables' and the journals' files.
std::vector<std::string> g_events;
std::map<int, std::string> g_paths;

std::string nameOf(int fd) { return std::filesystem::path(g_paths[fd]).filename().string(); }
int open(const char* p, int f, int m) {
  const int fd = tb::posixFileMethods().open(p, f, m);
  if (fd >= 0) g_paths[fd] = p;
  return fd;
}
std::string g_journalText;  // everything written to the journals
long long write(int fd, const void* b, std::uint64_t n, std::uint64_t o) {
  g_events.push_back("W " + nameOf(fd));
  const std::string name = nameOf(fd);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".JRN") == 0)
    g_journalText.append(static_cast<const char*>(b), n);
  return tb::posixFileMethods().pwrite(fd, b, n, o);
}
int sync(int fd) {
  g_events.push_back("S " + nameOf(fd));
  return tb::posixFileMethods().sync(fd);
}
int unlink(const char* p) {
  g_events.push_back("U " + std::filesystem::path(p).filename().string());
  return tb::posixFileMethods().unlink(p);
}

// Runs `save` with every table and journal write, sync and removal
// recorded in g_events (the journals' text in g_journalText); true when it
// posted the invoice whole.
bool watched(const std::function<PostingResult()>& save) {
  tb::FileMethods m = tb::posixFileMethods();
  m.open = open;
  m.pwrite = write;
  m.sync = sync;
  m.unlink = unlink;
  g_events.clear();
  g_journalText.clear();
  const tb::FileMethods journals = core::journalFileMethods();
  tb::FileMethodsGuard guard(m);
  core::setJournalFileMethods(m);
  const PostingResult r = save();
  core::setJournalFileMethods(journals);
  return r.complete;
}
}  // namespace syncs

// The order a database's write-ahead log keeps: the journal on the disk
// before the first table write, every running total's announcement synced
// before the total changes (the lines' cards in one sync), and every file the
// save wrote synced after its last write and before the journal goes.
TEST_F(JournalFirstTest, ASaveSyncsInWriteAheadOrder) {
  Invoice i = invoice(60, kLines);
  const std::int64_t before = balance("1");
  ASSERT_TRUE(syncs::watched([&] { return post(i); }));
  const std::vector<std::string>& e = syncs::g_events;
  const auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  const auto isJournal = [&](const std::string& ev) { return endsWith(ev, ".JRN"); };
  const auto firstTable = std::find_if(e.begin(), e.end(), [&](const std::string& ev) {
    return ev[0] == 'W' && !isJournal(ev) && !endsWith(ev, ".dwi");
  });
  ASSERT_NE(firstTable, e.end());
  EXPECT_NE(std::find(e.begin(), firstTable, "S FAK_60.JRN"), firstTable) << "no sync of the journal before the first table write";
  const auto removed = std::find(e.begin(), e.end(), "U FAK_60.JRN");
  ASSERT_NE(removed, e.end());
  // Every table file written is synced after its last write, before the journal goes.
  std::map<std::string, std::ptrdiff_t> lastWrite, lastSync;
  for (auto it = e.begin(); it != removed; ++it) {
    const std::string file = it->substr(2);
    // A station work table (POREZ2) carries no durability: it is rebuilt before it is read.
    if (isJournal(*it) || endsWith(file, ".dwi") || file.find('.') == std::string::npos || tb::isWorkFile(file))
      continue;
    ((*it)[0] == 'W' ? lastWrite : lastSync)[file] = it - e.begin();
  }
  for (const auto& [file, at] : lastWrite) {
    EXPECT_TRUE(lastSync.count(file) && lastSync[file] > at) << file << " not synced after its last write";
  }
  int syncCount = 0;
  for (const std::string& ev : e) syncCount += ev[0] == 'S';
  RecordProperty("syncs", syncCount);
  expectBooked(60, before);
}

// The station's VAT breakdown (POREZ2), which the save rebuilds inside its
// run, is a work table: the run writes it but neither names it in its
// journal nor syncs it, at its close or with the run's files.
TEST_F(JournalFirstTest, ASaveNeitherNamesNorSyncsTheStationsWorkTable) {
  Invoice i = invoice(61, kLines);
  const std::int64_t before = balance("1");
  ASSERT_TRUE(syncs::watched([&] { return post(i); }));
  const auto lower = [](std::string t) {
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  int written = 0, synced = 0, syncs = 0;
  for (const std::string& ev : syncs::g_events) {
    const bool porez2 = lower(ev).find(" porez2.") != std::string::npos;
    written += porez2 && ev[0] == 'W';
    synced += porez2 && ev[0] == 'S';
    syncs += ev[0] == 'S';
  }
  EXPECT_GT(written, 0) << "the save rebuilds POREZ2";
  EXPECT_EQ(synced, 0) << "POREZ2 synced";
  ASSERT_FALSE(syncs::g_journalText.empty());
  EXPECT_EQ(lower(syncs::g_journalText).find("porez2"), std::string::npos) << syncs::g_journalText;
  RecordProperty("syncs", syncs);
  expectBooked(61, before);
}

}  // namespace
}  // namespace zolt::invoices::testing
