// takings_test.cpp - manual daily takings: the split booked to the cent in
// KIR, KIR_UPL and TRGOVAC (expected figures computed here), an unbalanced
// split never posted, a posting cut off at every write and finished by the
// next entry; the takings of a past day against the day-end's book rows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <algorithm>

#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/core/modules.h"
#include "zolt/core/util.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/takings.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_books.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/retail/tests/print_text.h"
#include "zolt/retail/tests/retail_fixture.h"

namespace zolt::retail::testing {
namespace {

namespace dates = platform::dates;
namespace tb = platform::tables;
using core::testing::changedRows;
using core::testing::differences;
using core::testing::killedWideAt;
using core::testing::rowTexts;
using core::testing::WithoutSyncs;

// The base of a gross amount at a rate, rounded half up on whole cents.
long long base(long long grossCents, int percent) {
  return (2 * grossCents * 100 + (100 + percent)) / (2 * (100 + percent));
}
long long c(const Row& r, const std::string& f) { return std::llround(r.at(f).num() * 100); }

class TakingsTest : public RetailTest {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    if (HasFatalFailure()) return;
    registerRetailRoutines();
  }
  void clearBooks() {
    empty("KIR", {"kir", "kir2"});
    empty("KIR_UPL", {"KIR_UPL"});
    empty("TRGOVAC", {"trgovac"});
  }

  static ManualTakings entry(long long cash, long long cheque, long long card, long long g25, long long g13,
                             long long g5, long long zero, long long pack) {
    ManualTakings t;
    t.date = dates::fromYmd(2026, 3, 1);
    t.shop = "7";
    t.first = "101";
    t.last = "155";
    t.cash = cash;
    t.cheque = cheque;
    t.card = card;
    t.gross25 = g25;
    t.gross13 = g13;
    t.gross5 = g5;
    t.zero = zero;
    t.packaging = pack;
    return t;
  }

  // Every live row of the three books as text, for comparing whole states.
  std::string state() {
    std::string s;
    for (const char* t : {"KIR", "KIR_UPL", "TRGOVAC"})
      for (const Row& r : live(t)) {
        s += t;
        for (const auto& [f, v] : r) s += "|" + f + "=" + (v.isText() ? core::trim(v.text()) : std::to_string(v.num()));
        s += "\n";
      }
    return s;
  }
};

// The split table: each entry's book row, payment row and trade-book rows
// to the cent.
TEST_F(TakingsTest, TheSplitIsBookedToTheCent) {
  struct Case {
    const char* what;
    long long cash, cheque, card, g25, g13, g5, zero, pack;
  };
  const Case cases[] = {
      {"99.99 at 25 %", 9999, 0, 0, 9999, 0, 0, 0, 0},
      {"33.33 at 13 %", 0, 3333, 0, 0, 3333, 0, 0, 0},
      {"5 %, 0 % and packaging", 1000, 0, 1927, 0, 0, 1050, 777, 1100},
      {"every rate and kind", 5000, 2500, 2654, 4321, 3333, 1001, 999, 500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    clearBooks();
    const ManualTakings t = entry(k.cash, k.cheque, k.card, k.g25, k.g13, k.g5, k.zero, k.pack);
    ASSERT_TRUE(t.balanced());
    const TakingsPosting p = postManualTakings(t);
    ASSERT_TRUE(p.complete) << p.failedTable;

    const long long total = k.cash + k.cheque + k.card;
    const auto kir = live("KIR");
    ASSERT_EQ(kir.size(), 1u);
    const Row& b = kir[0];
    EXPECT_EQ(text(b, "BR_IFA"), "101-155");
    EXPECT_EQ(text(b, "KUPAC"), "BLAGAJNA");
    EXPECT_EQ(text(b, "VRSTA"), "R");
    EXPECT_EQ(b.at("DATUM").day(), t.date);
    EXPECT_TRUE(b.at("PLACENO").flag());
    EXPECT_EQ(c(b, "UK_IZNOS"), total);
    EXPECT_EQ(c(b, "PLAC_IZN"), total);
    EXPECT_EQ(c(b, "O_25_OSN"), base(k.g25, 25));
    EXPECT_EQ(c(b, "O_25_POR"), k.g25 - base(k.g25, 25));
    EXPECT_EQ(c(b, "O_10_OSN"), base(k.g13, 13));
    EXPECT_EQ(c(b, "O_10_POR"), k.g13 - base(k.g13, 13));
    EXPECT_EQ(c(b, "O_5_OSN"), base(k.g5, 5));
    EXPECT_EQ(c(b, "O_5_POR"), k.g5 - base(k.g5, 5));
    EXPECT_EQ(c(b, "NULA_OSN"), k.zero);
    EXPECT_EQ(c(b, "NPOR_UK"), k.pack);
    EXPECT_EQ(c(b, "O_23_OSN"), 0);

    const auto pay = live("KIR_UPL");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(text(pay[0], "BR_IFA"), "101-155");
    EXPECT_EQ(text(pay[0], "KUPAC"), "BLAGAJNA");
    EXPECT_EQ(text(pay[0], "SIF_KUP"), "");
    EXPECT_EQ(c(pay[0], "UPL_IZN"), total);
    EXPECT_EQ(pay[0].at("DAT_UPL").day(), t.date);

    std::map<std::string, long long> trade;
    std::set<long> numbers;
    for (const Row& r : live("TRGOVAC")) {
      trade[core::testing::utf8(text(r, "OPIS"))] = c(r, "PROD_IZN");
      numbers.insert(long(r.at("RB").num()));
      EXPECT_EQ(text(r, "BR_PROD"), "7");
      EXPECT_EQ(text(r, "BR_DOK"), "101-155");
      EXPECT_EQ(r.at("DATUM").day(), t.date);
    }
    std::map<std::string, long long> expected;
    if (k.cash) expected["Dnevni utržak"] = k.cash;
    if (k.cheque) expected["Obračun čekova"] = k.cheque;
    if (k.card) expected["Obračun kred.kart."] = k.card;
    EXPECT_EQ(trade, expected);
    EXPECT_EQ(numbers.size(), 1u) << "one trade number for the entry's rows";
  }
  // MUTR3's proposals are the booked VAT.
  EXPECT_EQ(MUTR3(9999, 25), 2000);
  EXPECT_EQ(MUTR3(3333, 13), 383);
  EXPECT_EQ(MUTR3(10000, 25), 2000);
}

// The form: a split that does not add up shows "NEISPRAVAN ZBROJ!" and Esc
// leaves without the posting question and without a row; a balanced one
// asks "Knjiženje? " and posts.
TEST_F(TakingsTest, AnUnbalancedSplitIsNeverPosted) {
  clearBooks();
  const auto form = [&](const char* cash, const char* gross) {
    kit().keys("Ctrl+Y").type("010326");  // the date fills its field
    kit().type("7").keys("Enter").type("101").keys("Enter").type("155").keys("Enter");
    kit().type(cash).keys("Enter Enter");   // cash (the decimals fill it), cheques, cards
    kit().type(gross);                      // 25 %
    kit().keys("Enter Enter Enter Enter");  // packaging, 13 %, 0 %, 5 %
  };
  form("100.00", "99.99");
  kit().expectRowContains(20, "NEISPRAVAN ZBROJ!").keys("Esc");
  core::runRoutine("MAL_UUTR2");
  expectScriptClean();
  EXPECT_TRUE(kit().scriptDone()) << kit().dump();
  EXPECT_EQ(kit().dump().find("Knjiženje"), std::string::npos);
  EXPECT_TRUE(live("KIR").empty());
  EXPECT_TRUE(live("KIR_UPL").empty());
  EXPECT_TRUE(live("TRGOVAC").empty());

  // Corrected after the message: the form again with its values.
  form("100.00", "99.99");
  kit().expectRowContains(20, "NEISPRAVAN ZBROJ!").keys("Enter");
  kit().keys("Enter Enter Enter Enter Enter Enter Enter");  // to the 25 % field
  kit().keys("Ctrl+Y").type("100.00").keys("Enter Enter Enter Enter");
  kit().expectRowContains(20, "Knjiženje?").keys("Enter");
  core::runRoutine("MAL_UUTR2");
  expectScriptClean();
  const auto kir = live("KIR");
  ASSERT_EQ(kir.size(), 1u) << kit().dump();
  EXPECT_EQ(c(kir[0], "O_25_OSN"), 8000);
  EXPECT_EQ(c(kir[0], "O_25_POR"), 2000);
}

// A posting stopped before or after any of its writes, as a killed station
// would leave it, is finished by the next entry's start with the rows of an
// uninterrupted run, and says so on row 24.
TEST_F(TakingsTest, APostingCutOffAnywhereIsFinishedByTheNextEntry) {
  clearBooks();
  const ManualTakings t = entry(5000, 2500, 1000, 4321, 3333, 0, 0, 846);
  ASSERT_TRUE(postManualTakings(t).complete);
  const std::string expected = state();
  int events = 0;
  for (int at = 1; at < 200; ++at) {
    SCOPED_TRACE("stopped at event " + std::to_string(at));
    clearBooks();
    int seen = 0;
    core::setPostingHook([&](const std::string&) {
      if (++seen == at) throw core::PostingStopped{};
    });
    const TakingsPosting p = postManualTakings(t);
    core::setPostingHook({});
    if (p.complete) {
      events = at - 1;
      EXPECT_EQ(state(), expected);
      break;
    }
    kit().expectRowContains(24, "Prekinuto knjiženje dnevnog utrška 101-155 je dovršeno.").keys("Enter");
    kit().keys("Esc");  // the new entry's form
    core::runRoutine("MAL_UUTR2");
    expectScriptClean();
    EXPECT_EQ(state(), expected);
  }
  EXPECT_GT(events, 4);
}

// A power cut keeps any of the trade-book rows the last sync did not cover,
// with or without the journal's record that began their write (not synced
// before it). The next entry finishes the posting from the rows it finds
// after the count the run kept before its first write: each row once, all
// of one RB, as an uninterrupted run writes them.
TEST_F(TakingsTest, TradeRowsKeptInPartWithOrWithoutTheirRecord) {
  clearBooks();
  const ManualTakings t = entry(5000, 2500, 1000, 4321, 3333, 0, 0, 846);
  ASSERT_TRUE(postManualTakings(t).complete);
  const auto sorted = [](const std::string& state) {
    std::vector<std::string> lines;
    std::istringstream in(state);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  };
  const std::string expected = sorted(state());
  const std::string journal = (dir_ / "JADRAN" / "DBF" / "MAL_UUTR_7_20260301_101_155.JRN").string();
  const std::string first = core::t852("Dnevni utržak");
  const struct {
    const char* name;
    bool recordLost;
    bool firstRowLost;
  } cases[] = {
      {"the rows kept, the record lost", true, false},
      {"two rows kept, the record lost", true, true},
      {"the record kept, the first row lost", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearBooks();
    core::setPostingHook([](const std::string& k) {
      if (k == "-trg") throw core::PostingStopped{};
    });
    ASSERT_FALSE(postManualTakings(t).complete);
    core::setPostingHook({});
    (void)tb::workAreas().closeAll();
    if (c.recordLost) {
      std::ifstream in(journal);
      std::string kept, line;
      while (std::getline(in, line))
        if (line.rfind("B\ttrg\t", 0) != 0) kept += line + "\n";
      in.close();
      std::ofstream(journal, std::ios::trunc) << kept;
    }
    if (c.firstRowLost) {
      ASSERT_TRUE(core::openTable("DBFVAR", "TRGOVAC", "LOSES", true, 1, {}));
      auto& a = *tb::workAreas().find("LOSES");
      for (std::uint32_t n = 1; n <= a.recordCount(); ++n)
        if (a.goTo(n).isOk() && core::trim(a.get("OPIS").text()) == first) {
          ASSERT_TRUE(a.remove().isOk());
        }
      core::closeTable("LOSES");
    }
    kit().expectRowContains(24, "Prekinuto knjiženje dnevnog utrška 101-155 je dovršeno.").keys("Enter");
    kit().keys("Esc");  // the new entry's form
    core::runRoutine("MAL_UUTR2");
    expectScriptClean();
    EXPECT_EQ(sorted(state()), expected);
  }
}

int g_writes = 0, g_failFrom = 0;
long long failingPwrite(int fd, const void* buf, std::uint64_t len, std::uint64_t off) {
  if (++g_writes >= g_failFrom) {
    errno = EIO;
    return -1;
  }
  return platform::tables::posixFileMethods().pwrite(fd, buf, len, off);
}
int failingTruncate(int fd, std::uint64_t size) {
  if (g_writes >= g_failFrom) {
    errno = EIO;
    return -1;
  }
  return platform::tables::posixFileMethods().truncate(fd, size);
}

// The disk gone from any one of the posting's writes on: the posting never
// reports success with rows missing, and the next entry finishes it to the
// rows of an uninterrupted run.
TEST_F(TakingsTest, APostingWhoseWritesFailFromAnyOneOnIsFinishedLater) {
  clearBooks();
  const ManualTakings t = entry(5000, 2500, 1000, 4321, 3333, 0, 0, 846);
  ASSERT_TRUE(postManualTakings(t).complete);
  const std::string expected = state();
  platform::tables::FileMethods failing = platform::tables::posixFileMethods();
  failing.pwrite = failingPwrite;
  failing.truncate = failingTruncate;
  int writes = 0;
  for (int at = 1; at < 500 && !HasFailure(); ++at) {
    SCOPED_TRACE("the file layer failing at write " + std::to_string(at));
    clearBooks();
    g_writes = 0;
    g_failFrom = at;
    TakingsPosting p;
    {
      platform::tables::FileMethodsGuard guard(failing);
      p = postManualTakings(t);
    }
    const bool reached = g_writes >= at;
    g_failFrom = 0;
    if (!reached) {
      EXPECT_TRUE(p.complete);
      EXPECT_EQ(state(), expected);
      writes = at - 1;
      break;
    }
    if (!p.complete) (void)finishCutOffTakings();
    EXPECT_EQ(state(), expected);
  }
  EXPECT_GT(writes, 4);
}

// The named reconciliation checks find nothing more in the company after
// manual takings than before them.
TEST_F(TakingsTest, TheBooksStillReconcileWithManualTakings) {
  const reconcile::Company company = reconcile::Company::ofSession();
  const std::vector<reconcile::Mismatch> before = reconcile::runAll(company);
  ASSERT_TRUE(postManualTakings(entry(5000, 2500, 1000, 4321, 3333, 0, 0, 846)).complete);
  // The same receipts of the shop's day again: refused, nothing written.
  const std::size_t rowsBefore = live("KIR").size();
  const TakingsPosting again = postManualTakings(entry(999, 0, 0, 0, 0, 999, 0, 0));
  EXPECT_FALSE(again.complete);
  EXPECT_TRUE(again.posted);
  EXPECT_EQ(live("KIR").size(), rowsBefore);
  ManualTakings other = entry(12345, 0, 0, 12345, 0, 0, 0, 0);
  other.first = "200";
  other.last = "230";
  ASSERT_TRUE(postManualTakings(other).complete);
  EXPECT_EQ(reconcile::runAll(company), before);

  // A trade-book row of an entry changed by hand: the book check names it.
  ASSERT_TRUE(core::openTable("DBFVAR", "TRGOVAC", "FIXTURE", true, 1, {}));
  tb::WorkArea& a = *tb::workAreas().find("FIXTURE");
  for ((void)a.goTop(); !a.eof(); (void)a.skip())
    if (core::trim(a.get("BR_DOK").text()) == "200-230") (void)a.replace("PROD_IZN", N(123.40));
  core::closeTable("FIXTURE");
  const reconcile::Result book = reconcile::checkBook(company);
  ASSERT_TRUE(book.has_value());
  EXPECT_EQ(book->what, "trade-book rows");
  EXPECT_EQ(book->found, 12340);
}

// The takings of a settled day from the archive equal what the day-end
// booked for that day (its takings rows of the book of issued invoices: the
// total and base and VAT per rate), marked lines included; the payment kinds
// add up to the total.
TEST_F(TakingsTest, APastDaysTakingsEqualTheDayEndsBook) {
  std::set<platform::DayNumber> days;
  for (const Row& r : live("MALOPROD")) days.insert(r.at("DATUM").day());
  ASSERT_FALSE(days.empty()) << "the test demo holds settled days";
  const auto book = live("KIR");
  ASSERT_TRUE(core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 1, {"malo_br", "malo_dat", "malo_sif", "malo_gr"}));
  for (platform::DayNumber d : days) {
    SCOPED_TRACE(dates::dtoc(d));
    Takings t;
    ASSERT_TRUE(archiveTakings({d, "", ""}, t));
    long long total = 0;
    std::map<std::string, long long> columns;
    for (const Row& r : book) {
      if (r.at("DATUM").day() != d || text(r, "VRST_DOK") != "B") continue;
      total += c(r, "UK_IZNOS");
      for (const char* f : {"O_25_OSN", "O_25_POR", "O_10_OSN", "O_10_POR", "O_5_OSN", "O_5_POR", "NULA_OSN", "NPOR_UK"})
        columns[f] += c(r, f);
    }
    EXPECT_EQ(t.vat.total(), total);
    EXPECT_EQ(t.cash + t.cheque + t.card + t.transfer + t.other, total);
    std::map<std::string, long long> mine;
    for (const char* f : {"O_25_OSN", "O_25_POR", "O_10_OSN", "O_10_POR", "O_5_OSN", "O_5_POR", "NULA_OSN", "NPOR_UK"})
      mine[f] = 0;
    for (const VatRateRow& r : t.vat.rates) {
      const std::string col = r.rate == 2500 ? "O_25_" : r.rate == 1300 ? "O_10_" : r.rate == 500 ? "O_5_" : "";
      if (col.empty()) {
        mine["NULA_OSN"] += r.base;
      } else {
        mine[col + "OSN"] += r.base;
        mine[col + "POR"] += r.vat;
      }
    }
    mine["NPOR_UK"] = t.vat.packaging();
    EXPECT_EQ(mine, columns);
  }
  Takings none;
  EXPECT_FALSE(archiveTakings({dates::fromYmd(2001, 1, 1), "", ""}, none));
  core::closeTable("MALOPROD");

  // Through the routine: a date without lines.
  kit().keys("Ctrl+Y").type("010101");
  kit().check("the alert", [](const platform::console::Screen& s) {
    return s.dump().find("Nije pronađen obračun za zadani datum") != std::string::npos
               ? std::string()
               : "no alert";
  });
  kit().keys("Enter");
  core::runRoutine("MAL_NOBU");
  expectScriptClean();
}

// The takings of a past day printed through the menu item: the title and
// every other text of the print file in code page 852, no UTF-8 byte in it.
TEST_F(TakingsTest, APastDaysTakingsPrintIsInTheCodePageOfPrints) {
  platform::DayNumber day = 0;
  for (const Row& r : live("MALOPROD")) day = std::max(day, r.at("DATUM").day());
  ASSERT_NE(day, 0) << "the test demo holds settled days";
  const dates::Ymd ymd = dates::toYmd(day);
  char typed[16];
  std::snprintf(typed, sizeof typed, "%02d%02d%02d", ymd.day, ymd.month, ymd.year % 100);
  kit().keys("Ctrl+Y").type(typed);  // the date fills its field
  kit().keys("Esc");                 // the output menu
  core::runRoutine("MAL_NOBU");
  expectScriptClean();
  const std::string bytes = lastPrintBytes();  // fails on any UTF-8 in it
  EXPECT_NE(bytes.find(platform::cp::utf8ToCp852("REKAPITULACIJA UTRŠKA")), std::string::npos);
  EXPECT_NE(plainPrint(bytes).find("SVEUKUPNI PROMET:"), std::string::npos) << plainPrint(bytes);
}

// Manual takings killed at each file event, as a station switched off
// there, over earlier entries of the same receipt range (another day) and of
// the same day and shop (another range); the next start at another station
// finishes the run whole, the earlier entries' rows untouched. Entries of the
// same range, day and shop are one entry: made again, it is refused.
class TakingsKilled : public TakingsTest {
 protected:
  // Every row of the three books, deleted ones too.
  std::string books() {
    std::string s;
    for (const char* t : {"KIR", "KIR_UPL", "TRGOVAC"})
      for (const std::string& r : rowTexts(rows(t))) s += std::string(t) + ": " + r + "\n";
    return s;
  }
  std::map<std::string, std::vector<std::string>> earlier() {
    std::map<std::string, std::vector<std::string>> out;
    for (const char* t : {"KIR", "KIR_UPL", "TRGOVAC"}) out[t] = rowTexts(rows(t));
    return out;
  }
  void save() {
    (void)tb::workAreas().closeAll();
    std::filesystem::copy(company(), dir_ / "saved", std::filesystem::copy_options::recursive);
  }
  void restore() {
    (void)tb::workAreas().closeAll();
    std::filesystem::remove_all(company());
    std::filesystem::copy(dir_ / "saved", company(), std::filesystem::copy_options::recursive);
  }
  std::filesystem::path company() const { return dir_ / "JADRAN"; }
  reconcile::Company cards() const { return reconcile::Company::withStation(company() / "DBF", company() / "DBF2"); }

  // `post` killed at each of its file events, then another station's start:
  // the books as an uncut run leaves them, the rows before it untouched.
  void killedAtEvery(const std::function<void()>& post, const std::string& journal, const std::string& what) {
    save();
    const auto before = earlier();
    const int events = core::testing::fileEventsOf(post);
    restore();
    post();
    const std::string whole = books();
    ASSERT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
    for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
      restore();
      const std::string event = core::testing::killedAt(at, post);
      SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + " of " + std::to_string(events) + ")");
      ASSERT_FALSE(event.empty());
      const std::vector<core::SweptRun> swept = core::testing::anotherStationsStart(company());
      if (core::PostingJournal::leftBehind("DBFVAR", journal) || !swept.empty()) {
        ASSERT_EQ(swept.size(), 1u);
        EXPECT_TRUE(swept[0].finished) << core::testing::utf8(swept[0].todo);
        EXPECT_EQ(core::testing::utf8(swept[0].what), what);
      }
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
      EXPECT_EQ(differences(whole, books()), "");
      for (const auto& [table, rows] : before) EXPECT_EQ(changedRows(rows, rowTexts(this->rows(table))), "") << table;
      EXPECT_EQ(reconcile::checkCards(cards()), std::nullopt);
    }
  }

  WithoutSyncs noSyncs_;
};

TEST_F(TakingsKilled, AnywhereIsFinishedByAnotherStationsStartWithEarlierEntriesUntouched) {
  ASSERT_EQ(reconcile::checkCards(cards()), std::nullopt);
  ManualTakings dayBefore = entry(2000, 0, 1500, 3500, 0, 0, 0, 0);
  dayBefore.date = dates::fromYmd(2026, 2, 28);
  ManualTakings morning = entry(4000, 1000, 0, 2500, 2500, 0, 0, 0);
  morning.first = "1";
  morning.last = "100";
  for (const ManualTakings& e : {dayBefore, morning}) ASSERT_TRUE(postManualTakings(e).complete);
  const ManualTakings t = entry(5000, 2500, 1000, 4321, 3333, 0, 0, 846);
  killedAtEvery([&] { (void)postManualTakings(t); (void)tb::workAreas().closeAll(); },
                "MAL_UUTR_7_20260301_101_155", "dnevnog utrška 101-155");
}

// The same entry made again (other amounts) is refused before its first
// write: its only points are its journal's first moments. Killed at each,
// then another station's start: the first entry's rows alone in the books,
// no journal left.
TEST_F(TakingsKilled, TheSameEntryAgainKilledAnywhereWritesNothing) {
  ASSERT_TRUE(postManualTakings(entry(5000, 2500, 1000, 4321, 3333, 0, 0, 846)).complete);
  const ManualTakings again = entry(999, 0, 0, 0, 0, 999, 0, 0);
  const std::string once = books();
  save();
  int at = 1;
  for (; at < 50 && !HasFatalFailure(); ++at) {
    restore();
    if (!killedWideAt(at, [&] { (void)postManualTakings(again); (void)tb::workAreas().closeAll(); })) break;
    SCOPED_TRACE("killed at point " + std::to_string(at));
    const std::vector<core::SweptRun> swept = core::testing::anotherStationsStart(company());
    EXPECT_TRUE(swept.empty()) << "nothing of it was posted: " << core::testing::utf8(swept.at(0).what);
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", "MAL_UUTR_7_20260301_101_155"));
    EXPECT_EQ(differences(once, books()), "");
  }
  EXPECT_GT(at, 1) << "no point of the run was reached";
}

}  // namespace
}  // namespace zolt::retail::testing
