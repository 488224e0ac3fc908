// stocktaking_test.cpp - counts into INVENT and their take-over: cards,
// "INV" journal rows, the archive and the trade book to the cent, a
// take-over cut off at any write, the list of differences and the
// terminal's count files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "zolt/core/money.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/kit/posting.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/warehouse_documents/demo/demo_stocktaking.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse_documents/stocktaking.h"
#include "zolt/warehouse_documents/stocktaking_menu.h"
#include "zolt/warehouse_documents/terminal_import.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

// A card as the tests build them: code, stock, price of the warehouse's kind.
Row card(const std::string& code, double stock, double price, bool selected = true) {
  return {{"SIF_PRO1", C(code)}, {"NAZIV1", C("Proizvod " + code)}, {"SKL_KOL", N(stock)},
          {"VELE_CIJ", N(price)}, {"MALO_CIJ", N(price)},     {"NAB_CIJ2", N(price / 2)},
          {"POREZ", N(25)},      {"SELECT2", L(selected)},   {"MJ_JED", C("KOM")}};
}

class StocktakingTest : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    empty("SKL_ID", {"skl_id"});
    empty("STATIST", {"statist", "statist2"});
    empty("TRGOVAC", {"trgovac"});
    empty("INVENTUR", {"inv_sif", "inv_naz"});
    fs::remove(dir_ / "JADRAN" / "DBF2" / "INVENT.dbf");
    fs::remove(dir_ / "JADRAN" / "DBF2" / "INV_POM.ntx");
  }

  std::vector<Row> counts() { return live("INVENT", "DBF2VAR"); }
  std::vector<Row> journal() { return live("STATIST"); }
  Row cardOf(int number, const std::string& code) {
    for (const Row& r : live(stockCardTable(number)))
      if (text(r, "SIF_PRO1") == code) return r;
    ADD_FAILURE() << "no card " << code;
    return {};
  }
  // Writes a count as the card forms do.
  void count(int number, const std::string& code, double qty, bool add) {
    const std::optional<Warehouse> w = activeWarehouse();
    ASSERT_TRUE(w);
    ASSERT_TRUE(openCountTable(false));
    ASSERT_TRUE(openStockCards(stockCardTable(number), false, 1, "CARDS"));
    tb::WorkArea& cards = *core::areaOf("CARDS");
    ASSERT_TRUE(seekCode(cards, code));
    ASSERT_TRUE(recordCount(*core::areaOf("INVENT"), *w, cards, qty, add));
    core::closeTable("CARDS");
    core::closeTable("INVENT");
  }
  TakeOverResult takeOver() {
    const TakeOverResult r = takeOverCounts();
    (void)tb::workAreas().closeAll();
    return r;
  }
};

// Nothing differs: no journal row, no trade row, every counted card dated.
TEST_F(StocktakingTest, ACollectiveCountThatChangesNothingOnlyDatesTheCards) {
  warehouse("DUCAN", 'M', 3, {card("A1", 4, 10), card("A2", 0, 7.5), card("A3", 9, 1, false)}, "12");
  ASSERT_TRUE(startCount(*activeWarehouse(), false));
  ASSERT_EQ(counts().size(), 2u) << "selected cards only";
  const TakeOverResult r = takeOver();
  ASSERT_TRUE(r.outcome.complete) << r.outcome.failedTable;
  EXPECT_EQ(r.rows, 2);
  EXPECT_TRUE(journal().empty());
  EXPECT_TRUE(live("TRGOVAC").empty());
  EXPECT_TRUE(counts().empty()) << "the counts are emptied";
  EXPECT_EQ(cardOf(3, "A1").at("DAT_INV").day(), platform::dates::today());
  EXPECT_EQ(cardOf(3, "A2").at("DAT_INV").day(), platform::dates::today());
  EXPECT_EQ(cardOf(3, "A3").at("DAT_INV").day(), 0);
  const std::vector<Row> archive = live("INVENTUR");
  ASSERT_EQ(archive.size(), 2u);
  EXPECT_EQ(text(archive[0], "SKLAD"), "skl_3");
  EXPECT_DOUBLE_EQ(num(archive[0], "N_KOLIC"), 4);
}

TEST_F(StocktakingTest, ACumulativeCountAddsEveryScan) {
  warehouse("VELEPROD", 'V', 1, {card("B1", 1, 10)});
  ASSERT_TRUE(startCount(*activeWarehouse(), true));
  EXPECT_DOUBLE_EQ(num(counts()[0], "N_KOLIC"), 0) << "a cumulative count starts from 0";
  count(1, "B1", 3, true);
  count(1, "B1", 2, true);
  ASSERT_EQ(counts().size(), 1u);
  EXPECT_DOUBLE_EQ(num(counts()[0], "N_KOLIC"), 5);
  count(1, "B1", 4, false);
  EXPECT_DOUBLE_EQ(num(counts()[0], "N_KOLIC"), 4) << "the single form replaces";
  ASSERT_TRUE(takeOver().outcome.complete);
  EXPECT_DOUBLE_EQ(num(cardOf(1, "B1"), "SKL_KOL"), 4);
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_DOUBLE_EQ(num(journal()[0], "ULAZ"), 3);
}

// The journal row and the trade book take one difference: count less the
// stock at take-over, with the deposit of group "AMB" only.
TEST_F(StocktakingTest, TheTakeOverBooksOneDifferenceToTheCent) {
  struct Case {
    const char* what;
    char kind;
    Row card;
    double count;
    double ulaz;     // the journal row's ULAZ (0: no row)
    double deposit;  // AMBALAZA of the row
    double trade;    // NAB_IZN of the trade row (0: none)
  };
  Row amb = card("C1", 10, 2.00);
  amb["GR_PR"] = C("AMB");
  amb["KONTO"] = C("0.50");
  Row account = card("C2", 10, 2.00);
  account["GR_PR"] = C("PIVO");
  account["KONTO"] = C("1200");  // an account number, never a deposit
  Row vat13 = card("C3", 3, 7.33);
  vat13["POREZ"] = N(13);
  const Case cases[] = {
      // (2.00 + 0.50) * -3: net ROUND(2.00 * -3, 2) = -6.00, VAT -1.50
      {"retail deposit product, shortage of 3", 'M', amb, 7, -3, 0.50, -7.50},
      {"retail product whose KONTO is an account", 'M', account, 12, 2, 0, 4.00},
      // two of 7.33 with 13 % VAT in it: the net of each (6.49) and its VAT rounded one by one
      {"retail at 13 %", 'M', vat13, 5, 2, 0, 12.97 + 1.69},
      {"wholesale: no trade book", 'V', card("C4", 1, 5), 2.5, 1.5, 0, 0},
      {"a shop's AMB card in a wholesale warehouse has no deposit", 'V', amb, 10, 0, 0, 0},
  };
  int number = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty("STATIST", {"statist", "statist2"});
    empty("TRGOVAC", {"trgovac"});
    const std::string code = text(c.card, "SIF_PRO1");
    warehouse("S" + std::to_string(number), c.kind, number, {c.card}, "77");
    ASSERT_TRUE(startCount(*activeWarehouse(), false));
    count(number, code, c.count, false);
    EXPECT_DOUBLE_EQ(num(counts()[0], "AMBALAZA"), c.deposit);
    ASSERT_TRUE(takeOver().outcome.complete);
    EXPECT_DOUBLE_EQ(num(cardOf(number, code), "SKL_KOL"), c.count);
    const std::vector<Row> j = journal();
    if (c.ulaz == 0) {
      EXPECT_TRUE(j.empty());
    } else {
      ASSERT_EQ(j.size(), 1u);
      EXPECT_EQ(text(j[0], "DOK"), "INV");
      EXPECT_DOUBLE_EQ(num(j[0], "BR_DOK"), number);
      EXPECT_DOUBLE_EQ(num(j[0], "ULAZ"), c.ulaz);
      EXPECT_DOUBLE_EQ(num(j[0], "IZLAZ"), 0);
      EXPECT_DOUBLE_EQ(num(j[0], "STANJE"), c.count);
      EXPECT_DOUBLE_EQ(num(j[0], "CIJENA"), num(c.card, c.kind == 'V' ? "VELE_CIJ" : "MALO_CIJ"));
      EXPECT_EQ(money::cents(num(j[0], "NAB_CIJ")), money::cents(num(c.card, "NAB_CIJ2")));
      EXPECT_DOUBLE_EQ(num(j[0], "AMBALAZA"), c.deposit);
      EXPECT_EQ(text(j[0], "SKLAD"), "S" + std::to_string(number));
      EXPECT_EQ(j[0].at("DATUM").day(), platform::dates::today());
    }
    const std::vector<Row> t = live("TRGOVAC");
    if (c.trade == 0) {
      EXPECT_TRUE(t.empty());
    } else {
      ASSERT_EQ(t.size(), 1u);
      EXPECT_EQ(text(t[0], "OPIS"), "Inventurne razlike");
      EXPECT_EQ(money::cents(num(t[0], "NAB_IZN")), money::cents(c.trade));
      EXPECT_EQ(text(t[0], "BR_PROD"), "77");
      EXPECT_DOUBLE_EQ(num(t[0], "RB"), 1);
    }
    ++number;
  }
}

// A count row without a card (typed into the browse) makes the card.
TEST_F(StocktakingTest, ACountedProductWithoutACardGetsOne) {
  warehouse("DUCAN", 'M', 3, {card("A1", 4, 10)}, "12");
  ASSERT_TRUE(openCountTable(true));
  core::closeTable("INVENT");
  // The code typed twice in the browse: one product of 4 + 2.
  append("INVENT",
         {{{"SIF_PRO1", C("NOVI")}, {"NAZIV1", C("Novi proizvod")}, {"N_KOLIC", N(4)}, {"CIJENA", N(12.5)},
           {"POREZ", N(25)}},
          {{"SIF_PRO1", C("NOVI")}, {"NAZIV1", C("Novi proizvod")}, {"N_KOLIC", N(2)}, {"CIJENA", N(12.5)},
           {"POREZ", N(25)}}},
         "DBF2VAR");
  ASSERT_TRUE(takeOver().outcome.complete);
  EXPECT_EQ(live("INVENTUR").size(), 1u);
  const Row c = cardOf(3, "NOVI");
  EXPECT_DOUBLE_EQ(num(c, "SKL_KOL"), 6);
  EXPECT_DOUBLE_EQ(num(c, "MALO_CIJ"), 12.5);
  EXPECT_DOUBLE_EQ(num(c, "VELE_CIJ"), 10);
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_DOUBLE_EQ(num(journal()[0], "ULAZ"), 6);
  EXPECT_DOUBLE_EQ(num(journal()[0], "VEL_CIJ"), 0) << "no card, no remembered price";
}

// A sale between counting and take-over: the difference is taken from the
// stock at take-over, so card, journal and trade book agree.
TEST_F(StocktakingTest, ASaleBetweenCountingAndTakeOverIsNotCountedTwice) {
  warehouse("DUCAN", 'M', 3, {card("A1", 10, 4.00)}, "12");
  append("STATIST", {{{"SIF_PRO1", C("A1")}, {"DOK", C("KAL")}, {"ULAZ", N(10)}, {"SKLAD", C("DUCAN")},
                      {"DATUM", D(2026, 1, 5)}}});
  ASSERT_TRUE(startCount(*activeWarehouse(), false));
  count(3, "A1", 7, false);
  // Another station sells 2 and posts it: the card and the journal hold 8.
  ASSERT_EQ(moveStock("DUCAN", "A1", -2), StockMove::Done);
  append("STATIST", {{{"SIF_PRO1", C("A1")}, {"DOK", C("FAK")}, {"IZLAZ", N(2)}, {"SKLAD", C("DUCAN")},
                      {"DATUM", D(2026, 3, 1)}}});
  ASSERT_TRUE(takeOver().outcome.complete);
  EXPECT_DOUBLE_EQ(num(cardOf(3, "A1"), "SKL_KOL"), 7);
  double sum = 0;
  for (const Row& r : journal()) sum += num(r, "ULAZ") - num(r, "IZLAZ");
  EXPECT_DOUBLE_EQ(sum, 7);
  EXPECT_DOUBLE_EQ(num(journal().back(), "ULAZ"), -1);
  EXPECT_EQ(money::cents(num(live("TRGOVAC")[0], "NAB_IZN")), -400);
  const reconcile::Company company(dir_ / "JADRAN" / "DBF");
  EXPECT_EQ(reconcile::checkCards(company), std::nullopt);
}

// The same with a real second station selling through the line editor
// between the counting and the take-over.
TEST_F(StocktakingTest, ASaleOnAnotherStationBetweenCountingAndTakeOver) {
  warehouse("DUCAN", 'M', 3, {card("A1", 10, 4.00)}, "12");
  append("STATIST", {{{"SIF_PRO1", C("A1")}, {"DOK", C("KAL")}, {"ULAZ", N(10)}, {"SKLAD", C("DUCAN")},
                      {"DATUM", D(2026, 1, 5)}}});
  ASSERT_TRUE(startCount(*activeWarehouse(), false));
  count(3, "A1", 7, false);
  {
    auto sale = partners::testing::startStationProgram(dir_, "lines_station", {"sell", "DUCAN", "A1", "3", "41"});
    ASSERT_TRUE(sale->readUntil("DONE")) << sale->output();
    ASSERT_EQ(sale->finish(), 0);
  }
  ASSERT_DOUBLE_EQ(num(cardOf(3, "A1"), "SKL_KOL"), 7) << "the editor took 3 from the card";
  ASSERT_TRUE(takeOver().outcome.complete);
  EXPECT_DOUBLE_EQ(num(cardOf(3, "A1"), "SKL_KOL"), 7) << "card = count";
  // The stock at take-over was the count: no difference, no INV row, no trade row.
  for (const Row& r : journal()) EXPECT_NE(text(r, "DOK"), "INV");
  EXPECT_TRUE(live("TRGOVAC").empty());
  // The sale's own journal row comes with its invoice's posting, as the
  // invoice writes it; then the journal sums to the card.
  append("STATIST", {{{"SIF_PRO1", C("A1")}, {"DOK", C("FAK")}, {"BR_DOK", N(41)}, {"IZLAZ", N(3)},
                      {"SKLAD", C("DUCAN")}, {"DATUM", D(2026, 3, 2)}}});
  EXPECT_EQ(reconcile::checkCards(reconcile::Company(dir_ / "JADRAN" / "DBF")), std::nullopt);
}

// Two stations of a company counting into one table add up in one row.
TEST_F(StocktakingTest, TwoStationsCountOneProductIntoTheSharedTable) {
  core::setVarText("FIRMA", "VELKORA d.d.");
  warehouse("VELEPROD", 'V', 1, {card("B1", 0, 10)});
  fs::remove(dir_ / "JADRAN" / "DBF" / "INVENT.dbf");
  fs::remove(dir_ / "JADRAN" / "DBF" / "INV_POM.ntx");
  ASSERT_TRUE(startCount(*activeWarehouse(), true));
  ASSERT_TRUE(fs::exists(dir_ / "JADRAN" / "DBF" / "INV_POM.ntx")) << "the shared table's index is built";
  // Each wait for the other station's lock moves the fake clock on, as long as it needs.
  kit().backend().setIdleLimit(std::chrono::hours(24 * 365));
  auto other = partners::testing::startStationProgram(
      dir_, "count_station", {"count", "VELKORA d.d.", "VELEPROD", "B1", "1", "40"});
  for (int i = 0; i < 40; ++i) count(1, "B1", 2, true);
  ASSERT_TRUE(other->readUntil("DONE")) << other->output();
  ASSERT_EQ(other->finish(), 0);
  const std::vector<Row> rows = live("INVENT");
  ASSERT_EQ(rows.size(), 1u) << "one row of the product";
  EXPECT_DOUBLE_EQ(num(rows[0], "N_KOLIC"), 120);
  ASSERT_TRUE(takeOver().outcome.complete);
  EXPECT_DOUBLE_EQ(num(cardOf(1, "B1"), "SKL_KOL"), 120);
  EXPECT_TRUE(live("INVENT").empty());
  // A lost index of the shared table is built again when missing.
  fs::remove(dir_ / "JADRAN" / "DBF" / "INV_POM.ntx");
  ASSERT_TRUE(openCountTable(false));
  core::closeTable("INVENT");
  EXPECT_TRUE(fs::exists(dir_ / "JADRAN" / "DBF" / "INV_POM.ntx"));
}

// Table writes fail from the Nth on, as a full disk or a killed process leaves them.
int g_writes = 0, g_failFrom = 0;
long long failingWrite(int fd, const void* buf, std::uint64_t len, std::uint64_t off) {
  if (g_failFrom > 0 && ++g_writes >= g_failFrom) {
    errno = EIO;
    return -1;
  }
  return tb::posixFileMethods().pwrite(fd, buf, len, off);
}

// Stopped at any write and run again (or finished by the next count), the
// take-over leaves what one uninterrupted run leaves.
TEST_F(StocktakingTest, ATakeOverCutOffAtAnyWriteEndsAsOneRun) {
  warehouse("DUCAN", 'M', 3, {card("A1", 4, 10), card("A2", 2, 3.30), card("A3", 5, 1)}, "12");
  ASSERT_TRUE(startCount(*activeWarehouse(), false));
  count(3, "A1", 6, false);
  count(3, "A2", 0, false);
  append("INVENT", {{{"SIF_PRO1", C("NOVI")}, {"NAZIV1", C("Novi")}, {"N_KOLIC", N(1)}, {"CIJENA", N(2)}}}, "DBF2VAR");
  (void)tb::workAreas().closeAll();
  using Files = std::map<std::string, std::string>;
  const auto files = [&](const fs::path& folder) {
    Files out;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  };
  const fs::path dbf = dir_ / "JADRAN" / "DBF", dbf2 = dir_ / "JADRAN" / "DBF2";
  Files start = files(dbf);
  start.merge(files(dbf2));
  const auto restore = [&] {
    (void)tb::workAreas().closeAll();
    for (const fs::path& folder : {dbf, dbf2})
      for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && !start.count(e.path().string())) fs::remove(e.path());
    for (const auto& [name, content] : start) std::ofstream(name, std::ios::binary | std::ios::trunc) << content;
    kit_.reset();
    kit_ = std::make_unique<platform::console::TestKit>();
    for (int i = 0; i < 40; ++i) kit().keys("Esc");
  };
  // The fields the take-over writes, of every live row.
  const auto snapshot = [&] {
    const std::map<std::string, std::vector<std::string>> fields = {
        {"skl_3", {"SIF_PRO1", "SKL_KOL", "DAT_INV", "VELE_CIJ", "MALO_CIJ"}},
        {"STATIST", {"SIF_PRO1", "DOK", "BR_DOK", "ULAZ", "STANJE", "CIJENA", "NAB_CIJ", "VEL_CIJ"}},
        {"TRGOVAC", {"RB", "OPIS", "NAB_IZN", "BR_DOK"}},
        {"INVENTUR", {"SIF_PRO1", "S_KOLIC", "N_KOLIC", "CIJENA"}}};
    std::string s;
    for (const auto& [t, names] : fields)
      for (const Row& r : live(t)) {
        s += t + ":";
        for (const std::string& f : names) {
          const Value& v = r.at(f);
          s += " " + (v.isNumber() ? std::to_string(v.num()) : v.isDate() ? platform::dates::dtos(v.day()) : core::trim(v.text()));
        }
        s += "\n";
      }
    return s + "counts " + std::to_string(counts().size());
  };
  tb::FileMethods failing = tb::fileMethods();
  failing.pwrite = failingWrite;
  g_writes = 0;
  g_failFrom = 1 << 30;
  {
    tb::FileMethodsGuard guard(failing);
    ASSERT_TRUE(takeOver().outcome.complete);
  }
  const int writes = g_writes;
  const std::string once = snapshot();
  ASSERT_GT(writes, 5);
  const std::string journalName = documents::journalName(*documents::findKind("INV"), 3);
  int finished = 0;
  for (int n = 1; n <= writes && !HasFatalFailure(); ++n) {
    SCOPED_TRACE("cut at write " + std::to_string(n));
    restore();
    g_writes = 0;
    g_failFrom = n;
    {
      tb::FileMethodsGuard guard(failing);
      (void)takeOver();
    }
    g_failFrom = 0;
    const bool left = core::PostingJournal::leftBehind("DBFVAR", journalName);
    if (left) ++finished;
    // Every other cut is finished by the next count entry, the rest by the take-over itself.
    if (left && n % 2) {
      EXPECT_TRUE(finishCutOffTakeOver());
    } else {
      const TakeOverResult again = takeOver();
      EXPECT_TRUE(again.outcome.complete) << again.outcome.failedTable;
      EXPECT_EQ(again.outcome.finishedCutOff, left);
    }
    (void)tb::workAreas().closeAll();
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journalName));
    EXPECT_EQ(snapshot(), once);
  }
  EXPECT_GT(finished, 0) << "some cuts leave a journal to finish";
}

// The process ended just after the counts were emptied, then the machine
// started again: a resumed run trusts only the done marks a sync confirmed,
// and reads no counts any more. The differences already written stay.
TEST_F(StocktakingTest, ATakeOverEndedAfterEmptyingTheCountsKeepsItsDifferencesAfterARestart) {
  warehouse("DUCAN", 'M', 3, {card("A1", 4, 10), card("A2", 2, 3.30), card("A3", 5, 1)}, "12");
  ASSERT_TRUE(startCount(*activeWarehouse(), false));
  count(3, "A1", 6, false);  // +2 at 10.00
  count(3, "A2", 0, false);  // -2 at 3.30
  (void)tb::workAreas().closeAll();
  ::setenv("ZOLT_BOOT_ID", "before-the-restart", 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    core::setPostingHook([](const std::string& key) {
      if (key == "-INVENT/INV") ::_exit(0);
    });
    (void)takeOverCounts();
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run ended where the counts were emptied";
  ::setenv("ZOLT_BOOT_ID", "after-the-restart", 1);
  core::recoverAfterRestart(platform::os::mapPathForOpen(core::varText("DBFVAR")));
  EXPECT_TRUE(finishCutOffTakeOver());
  ::unsetenv("ZOLT_BOOT_ID");
  (void)tb::workAreas().closeAll();
  std::map<std::string, double> moved;
  for (const Row& r : journal()) moved[text(r, "SIF_PRO1")] += num(r, "ULAZ");
  EXPECT_EQ(moved, (std::map<std::string, double>{{"A1", 2}, {"A2", -2}}));
  const std::vector<Row> trade = live("TRGOVAC");
  ASSERT_EQ(trade.size(), 1u);
  EXPECT_EQ(money::cents(num(trade[0], "NAB_IZN")), 2000 - 660);
  EXPECT_DOUBLE_EQ(num(cardOf(3, "A1"), "SKL_KOL"), 6);
  EXPECT_TRUE(counts().empty());
}

// Only differing rows are printed; the values before and after cover all.
TEST_F(StocktakingTest, TheListOfDifferencesPrintsDifferingRowsAndValuesAllRows) {
  Row amb = card("A3", 2, 1.00);
  amb["GR_PR"] = C("AMB");
  amb["KONTO"] = C("0.25");
  warehouse("DUCAN", 'M', 3, {card("A1", 4, 10.00), card("A2", 3, 3.33), amb}, "12");
  ASSERT_TRUE(startCount(*activeWarehouse(), false));
  count(3, "A2", 1, false);  // 3.33 x -2 = -6.66
  count(3, "A3", 6, false);  // 1.25 x 4 = 5.00
  auto& c = platform::console::console();
  c.printFile().openMemory();
  c.routing().screenOut = false;
  c.routing().positionedToPrinter = true;
  c.routing().lineToPrinter = true;
  const DifferenceTotals t = writeDifferenceList();
  const std::string out = core::testing::utf8(c.printFile().memory());
  c.routing() = {};
  EXPECT_EQ(t.printed, 2);
  EXPECT_EQ(out.find("Proizvod A1"), std::string::npos) << "A1 has no difference";
  EXPECT_NE(out.find("Proizvod A2"), std::string::npos);
  EXPECT_NE(out.find("Proizvod A3"), std::string::npos);
  // Before: 40.00 + 9.99 + 2.50; after: 40.00 + 3.33 + 7.50.
  EXPECT_EQ(money::cents(t.before), 5249);
  EXPECT_EQ(money::cents(t.after), 5083);
  EXPECT_EQ(money::cents(t.surplus), 500);
  EXPECT_EQ(money::cents(t.shortage), -666);
  // The closing values at column 25, each amount in 14 characters after its label.
  EXPECT_NE(out.find(std::string(25, ' ') + "VRIJEDNOST SKLADIŠTA PRIJE INV:            52.49"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(25, ' ') + "RAZLIKA VRIJEDNOSTI SKLADIŠTA:             -1.66"), std::string::npos) << out;
  EXPECT_NE(out.find("-6.66 25.00      -1.33     -5.33     0.00"), std::string::npos) << "VAT part of 3.33 x -2";
}

// The card forms: a scanned bar code names its card and each scan adds;
// the single form proposes the stock, then the count once it differs.
TEST_F(StocktakingTest, TheCardFormsCountByCodeAndBarCode) {
  Row b1 = card("B1", 7, 10);
  b1["EAN"] = C("3850000000017");
  warehouse("VELEPROD", 'V', 1, {b1, card("B2", 1, 5)});
  kit().keys("Right Enter");  // "Novi unos"
  for (const char* qty : {"3", "2"}) kit().type("3850000000017").keys("Enter Ctrl+Y").type(qty).keys("Enter");
  kit().type("NEMA").keys("Enter");  // no card: a bell, and the code is asked again
  kit().keys("Esc");
  SKL_INU3();
  EXPECT_TRUE(kit().scriptDone());
  std::map<std::string, double> counted;
  for (const Row& r : counts()) counted[text(r, "SIF_PRO1")] = num(r, "N_KOLIC");
  EXPECT_EQ(counted, (std::map<std::string, double>{{"B1", 5}, {"B2", 0}}));

  kit().keys("Right Enter Left Enter");  // "Novi unos" over the counts: "DA"
  kit().type("B2").keys("Enter");
  kit().expectRowContains(9, "1.00").keys("Ctrl+Y").type("4").keys("Enter");
  kit().type("B2").keys("Enter");
  kit().expectRowContains(9, "4.00").keys("Enter");  // the count differs from the stock: proposed
  kit().keys("Esc");
  SKL_INU2();
  expectScriptClean();
  counted.clear();
  for (const Row& r : counts()) counted[text(r, "SIF_PRO1")] = num(r, "N_KOLIC");
  EXPECT_EQ(counted, (std::map<std::string, double>{{"B1", 7}, {"B2", 4}})) << "a new count starts from the stock";
}

// Esc (or "NE") at every question of the menu ends without writing.
TEST_F(StocktakingTest, EscAtEveryQuestionWritesNothing) {
  core::setVarText("FIRMA", "ZOO KUTA d.o.o.");
  registerStocktakingRoutines();  // the count forms are called by name
  warehouse("DUCAN", 'M', 3, {card("A1", 4, 10)}, "12");
  ASSERT_TRUE(startCount(*activeWarehouse(), false));
  count(3, "A1", 9, false);
  const char* scripts[] = {
      "Esc",                                    // the menu
      "Enter Esc",                              // counting list: the order
      "Down Enter Esc",                         // the count form
      "Down Enter Enter Esc",                   // collective: continue or new
      "Down Enter Enter Right Enter Esc",       // new over counts: DA / NE
      "Down Enter Enter Right Enter Enter",     // ... "NE"
      "Down Enter Right Enter Esc",             // single: continue or new
      "Down Enter Right Enter Enter Esc",       // single: the code
      "Down Enter Right Right Enter Enter Esc", // cumulative: the code
      "Down Down Down Enter Esc",               // take-over: the question
      "Down Down Down Enter Enter",             // ... "NE", the default
      "Down Down Down Down Enter Esc",          // terminal import: the question
      "Down Down Down Down Enter Enter",        // ... "NE", the default
  };
  const auto bytes = [&](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const fs::path files[] = {dir_ / "JADRAN" / "DBF2" / "INVENT.dbf", dir_ / "JADRAN" / "DBF" / "skl_3.dbf",
                            dir_ / "JADRAN" / "DBF" / "STATIST.dbf", dir_ / "JADRAN" / "DBF" / "INVENTUR.dbf"};
  std::vector<std::string> before;
  for (const fs::path& f : files) before.push_back(bytes(f));
  for (const char* keys : scripts) {
    SCOPED_TRACE(keys);
    kit().keys(keys);
    SKL_INV();
    EXPECT_TRUE(kit().scriptDone()) << "every key was read";
    for (std::size_t i = 0; i < std::size(files); ++i) EXPECT_EQ(bytes(files[i]), before[i]) << files[i];
  }
}

// ---------------------------------------------------------------- terminal files

class TerminalTest : public StocktakingTest {
 protected:
  void SetUp() override {
    StocktakingTest::SetUp();
    drive_ = dir_ / "C";
    fs::create_directories(drive_ / "ZOLT_INV");
    platform::os::setDriveRoot('C', drive_.string());
    warehouse("DUCAN", 'M', 3, {card("1001", 4, 10), card("2002", 1, 2.5)}, "12");
  }
  void TearDown() override {
    platform::os::setDriveRoot('C', "");
    StocktakingTest::TearDown();
  }
  fs::path file() const { return drive_ / "ZOLT_INV" / "INV_DOWN.TXT"; }
  std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path drive_;
};

TEST_F(TerminalTest, GoodFilesAreCountedByTheFullCode) {
  struct Case {
    const char* why;
    std::string text;
    std::map<std::string, double> counted;  // INVENT afterwards
    std::vector<std::string> unknown;
  };
  const Case cases[] = {
      {"two lines of one code are added", "1001;2\r\n1001;3.5\r\n", {{"1001", 5.5}}, {}},
      {"an unknown code goes to the report", "9999;1\r\n2002;1\r\n", {{"2002", 1}}, {"9999"}},
      {"a count without a code is an unknown code, an empty line is skipped", ";7\r\n\r\n1001;1\r\n",
       {{"1001", 1}}, {""}},
      {"trailing zeros past the count's decimals are no more decimals", "1001;1.230\r\n", {{"1001", 1.23}}, {}},
      {"a code that begins another is unknown", "100;4\r\n", {}, {"100"}},
      {"a lone LF and a last line without an end", "1001;1\n2002; 2 ", {{"1001", 1}, {"2002", 2}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove(dir_ / "JADRAN" / "DBF2" / "INVENT.dbf");
    for (const fs::directory_entry& e : fs::directory_iterator(file().parent_path())) fs::remove(e.path());
    std::ofstream(file(), std::ios::binary) << c.text;
    const TerminalImport r = importTerminalFile(file());
    ASSERT_EQ(r.result, TerminalImport::Result::Done);
    std::map<std::string, double> counted;
    for (const Row& row : counts()) counted[text(row, "SIF_PRO1")] += num(row, "N_KOLIC");
    EXPECT_EQ(counted, c.counted);
    std::vector<std::string> unknown;
    for (const TerminalCount& u : r.unknown) unknown.push_back(u.code);
    EXPECT_EQ(unknown, c.unknown);
    EXPECT_FALSE(fs::exists(file())) << "the file leaves its name";
    ASSERT_TRUE(fs::exists(r.movedTo));
    EXPECT_EQ(r.movedTo.filename().string().substr(0, 18), "INV_DOWN_20260302_");
    EXPECT_EQ(bytes(r.movedTo), c.text) << "nothing read from outside is lost";
  }
  // A row the terminal adds to takes the card's stock and the shop's price.
  const Row row = counts()[1];
  EXPECT_DOUBLE_EQ(num(row, "S_KOLIC"), 1);
  EXPECT_DOUBLE_EQ(num(row, "CIJENA"), 2.5);
}

TEST_F(TerminalTest, ADamagedFileChangesNothingAndStaysInPlace) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t line;
    std::string shown;
  };
  const Case cases[] = {
      {"no semicolon", "1001;1\r\n1001\r\n", 2, "1001"},
      {"a quantity of letters", "1001;abc\r\n", 1, "1001;abc"},
      {"a decimal comma", "1001;1,5\r\n", 1, "1001;1,5"},
      {"eleven characters", "1001;12345678901\r\n", 1, "1001;12345678901"},
      {"two dots", "1001;1.2.3\r\n", 1, "1001;1.2.3"},
      {"a NUL byte", std::string("1001;1\r\n20\0" "02;1\r\n", 17), 2, "20?02;1"},
      {"a lone CR", "1001;1\r2002;1\r\n", 1, "1001;1?2002;1"},
      {"a tab", "1001;\t1\r\n", 1, "1001;?1"},
      {"shown to 40 characters", std::string(50, 'X') + "\r\n", 1, std::string(40, 'X')},
      {"more decimals than the count keeps", "1001;1\r\n1001;1.234\r\n", 2, "1001;1.234"},
      {"a count without a code, then a bad one", ";7\r\n;x\r\n", 2, ";x"},
  };
  // A count already there stays byte for byte.
  count(3, "2002", 9, false);
  const fs::path invent = dir_ / "JADRAN" / "DBF2" / "INVENT.dbf";
  const std::string before = bytes(invent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << c.text;
    const TerminalImport r = importTerminalFile(file());
    EXPECT_EQ(r.result, TerminalImport::Result::Damaged);
    EXPECT_EQ(r.file.badLine, c.line);
    EXPECT_EQ(r.file.shown, c.shown);
    EXPECT_EQ(bytes(invent), before);
    EXPECT_EQ(bytes(file()), c.text) << "the file stays where it is";
  }
  fs::remove(file());
  struct Refused {
    const char* why;
    std::function<void()> make;
  };
  const Refused refused[] = {
      {"over 16 MB",
       [&] {
         std::ofstream out(file(), std::ios::binary);
         const std::string line = "1001;1\r\n";
         for (std::uintmax_t n = 0; n <= kTerminalFileLimit / line.size(); ++n) out << line;
       }},
      {"a directory", [&] { fs::create_directory(file()); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
      {"an unreadable file",
       [&] {
         std::ofstream(file()) << "1001;1\r\n";
         fs::permissions(file(), fs::perms::none);
       }},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.why);
    c.make();
    if (std::string(c.why) == "an unreadable file" && ::access(file().c_str(), R_OK) == 0) {
      fs::remove(file());
      continue;  // run as root: every file is readable
    }
    const TerminalImport r = importTerminalFile(file());
    EXPECT_EQ(r.result, TerminalImport::Result::Damaged);
    EXPECT_EQ(r.file.badLine, 0u);
    EXPECT_EQ(bytes(invent), before);
    EXPECT_TRUE(fs::exists(fs::symlink_status(file()))) << "left in place";
    fs::permissions(file(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(file());
  }
  EXPECT_EQ(importTerminalFile(file()).result, TerminalImport::Result::Missing);
  EXPECT_EQ(bytes(invent), before);
}

// Counts the count table cannot hold: a line's own quantity, or a code's
// running count (the row's count and the file's lines of it added up). The
// file is refused with the line named before anything changes; it stays
// where it is, the count table and the cards as they were.
TEST_F(TerminalTest, ACountItsFieldCannotHoldRefusesTheFile) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t line;
    std::string shown;
  };
  const Case cases[] = {
      {"ten digits", "2002;1\r\n1001;9999999999\r\n", 2, "1001;9999999999"},
      {"two lines that fit alone", "1001;999999999\r\n2002;1\r\n1001;999999999\r\n", 3, "1001;999999999"},
      {"onto the count already there", "2002;999999990\r\n", 1, "2002;999999990"},
  };
  count(3, "2002", 20003, false);
  const fs::path invent = dir_ / "JADRAN" / "DBF2" / "INVENT.dbf";
  const fs::path cards = dir_ / "JADRAN" / "DBF" / (stockCardTable(3) + ".dbf");
  const std::string countsBefore = bytes(invent), cardsBefore = bytes(cards);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << c.text;
    const TerminalImport r = importTerminalFile(file());
    EXPECT_EQ(r.result, TerminalImport::Result::Damaged);
    EXPECT_EQ(r.file.badLine, c.line);
    EXPECT_EQ(r.file.shown, c.shown);
    EXPECT_NE(core::testing::utf8(r.file.reason).find("je prevelika (najviše 999,999,999.99) !"), std::string::npos)
        << r.file.reason;
    EXPECT_EQ(bytes(invent), countsBefore);
    EXPECT_EQ(bytes(cards), cardsBefore);
    EXPECT_EQ(bytes(file()), c.text) << "the file stays where it is";
  }
  // As the user meets it: the line and the reason, nothing transferred.
  std::ofstream(file(), std::ios::binary | std::ios::trunc) << "1001;9999999999\r\n";
  kit().keys("Left Enter");
  kit().expectRowContains(10, "Redak 1:");
  kit().expectRowContains(11, "1001;9999999999");
  kit().expectRowContains(12, "Količina je prevelika (najviše 999,999,999.99) !");
  kit().expectRowContains(13, "Ništa nije preneseno.").keys("Enter");
  INV_TERM();
  expectScriptClean();
  EXPECT_EQ(bytes(invent), countsBefore);
  EXPECT_NE(bytes(invent).size(), 0u);
  EXPECT_DOUBLE_EQ(num(cardOf(3, "1001"), "SKL_KOL"), 4);
  std::ofstream(file(), std::ios::binary | std::ios::trunc) << "2002;1\r\n2002;999999999\r\n";
  kit().keys("Left Enter");
  kit().expectRowContains(10, "Redak 2:");
  kit().expectRowContains(12, "Zbroj s prethodnim količinama te šifre:");
  kit().expectRowContains(14, "Ništa nije preneseno.").keys("Enter");
  INV_TERM();
  expectScriptClean();
  EXPECT_EQ(bytes(invent), countsBefore);
}

// A file without a count is said to be empty, not a finished transfer, and
// stays where it is.
TEST_F(TerminalTest, AnEmptyFileIsSaidToBeEmpty) {
  for (const std::string& text : {std::string(), std::string("\r\n\r\n"), std::string(" \r\n")}) {
    SCOPED_TRACE(text);
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(importTerminalFile(file()).result, TerminalImport::Result::Empty);
    EXPECT_EQ(bytes(file()), text);
    EXPECT_FALSE(fs::exists(dir_ / "JADRAN" / "DBF2" / "INVENT.dbf")) << "no count table made";
    kit().keys("Left Enter");
    kit().expectRowContains(9, "DATOTEKA IZ TERMINALA JE PRAZNA");
    kit().expectRowContains(10, "Ništa nije preneseno.").keys("Enter");
    INV_TERM();
    expectScriptClean();
    EXPECT_TRUE(fs::exists(file()));
  }
}

// A cumulative count that would pass the count's field is refused with its
// message; the row keeps its count.
TEST_F(StocktakingTest, ACumulativeCountPastItsFieldIsRefused) {
  warehouse("DUCAN", 'M', 3, {card("1001", 4, 10)}, "12");
  count(3, "1001", 999999999, true);
  const std::optional<Warehouse> w = activeWarehouse();
  ASSERT_TRUE(w);
  ASSERT_TRUE(openCountTable(false));
  ASSERT_TRUE(openStockCards(stockCardTable(3), false, 1, "CARDS"));
  tb::WorkArea& cards = *core::areaOf("CARDS");
  ASSERT_TRUE(seekCode(cards, "1001"));
  std::string refused;
  EXPECT_FALSE(recordCount(*core::areaOf("INVENT"), *w, cards, 1, true, &refused));
  EXPECT_EQ(core::testing::utf8(refused), "Količina je prevelika (najviše 999,999,999.99) !");
  core::closeTable("CARDS");
  core::closeTable("INVENT");
  ASSERT_EQ(counts().size(), 1u);
  EXPECT_DOUBLE_EQ(num(counts()[0], "N_KOLIC"), 999999999);
}

// The demo's past stocktaking goes through the real take-over and leaves
// the cards as the journal says.
// INV_TERM as the user meets it: a missing file, unknown codes reported
// through the print file, a good file's closing message.
TEST_F(TerminalTest, TheImportTellsWhatHappened) {
  kit().keys("Left Enter");
  kit().expectRowContains(9, "NIJE PRONA\\ENA DATOTEKA IZ TERMINALA").keys("Enter");
  INV_TERM();
  EXPECT_TRUE(kit().scriptDone());

  std::ofstream(file(), std::ios::binary) << "9999;1.5\r\n1001;2\r\n";
  kit().keys("Left Enter");
  kit().expectRowContains(22, "Prikaz").keys("Esc");  // the report's output menu
  INV_TERM();
  expectScriptClean();
  const std::string report = core::testing::utf8(bytes(platform::os::mapPathForOpen(core::varText("NAZIV"))));
  EXPECT_NE(report.find("U SKLADIŠTU NEMA PROIZVODA S   OVOM  ŠIFROM  I  KOLIČINOM"), std::string::npos) << report;
  EXPECT_NE(report.find(std::string(31, ' ') + "9999    1.50"), std::string::npos) << report;
  EXPECT_DOUBLE_EQ(num(counts()[0], "N_KOLIC"), 2);

  std::ofstream(file(), std::ios::binary) << "1001;1\r\n";
  kit().keys("Left Enter");
  kit().expectRowContains(23, "PRIJENOS ISPRAVAN I ZAVRŠEN!");
  INV_TERM();
  expectScriptClean();
  EXPECT_DOUBLE_EQ(num(counts()[0], "N_KOLIC"), 3);

  // Counts without a code are not an empty file: they are reported as unknown.
  const std::string before = bytes(dir_ / "JADRAN" / "DBF2" / "INVENT.dbf");
  std::ofstream(file(), std::ios::binary) << ";7\r\n";
  kit().keys("Left Enter");
  kit().expectRowContains(22, "Prikaz").keys("Esc");
  INV_TERM();
  expectScriptClean();
  const std::string unknown = core::testing::utf8(bytes(platform::os::mapPathForOpen(core::varText("NAZIV"))));
  EXPECT_NE(unknown.find(std::string(35, ' ') + "7.00"), std::string::npos) << unknown;
  EXPECT_EQ(unknown.find("PRAZNA"), std::string::npos) << unknown;
  EXPECT_EQ(bytes(dir_ / "JADRAN" / "DBF2" / "INVENT.dbf"), before);

  // A count with more decimals than the count keeps is refused with its line.
  std::ofstream(file(), std::ios::binary) << "1001;1.234\r\n";
  kit().keys("Left Enter");
  kit().expectRowContains(10, "Redak 1:");
  kit().expectRowContains(11, "1001;1.234");
  kit().expectRowContains(12, "Količina ima više od 2 decimale !");
  kit().expectRowContains(13, "Ništa nije preneseno.").keys("Enter");
  INV_TERM();
  expectScriptClean();
  EXPECT_EQ(bytes(dir_ / "JADRAN" / "DBF2" / "INVENT.dbf"), before);
  EXPECT_TRUE(fs::exists(file())) << "the refused file stays where it is";
}

class DemoStocktakingTest : public WarehouseTest {};

// The build's demo program recorded the past stocktaking through the real
// take-over: its rows are there and the cards still agree with the journal.
TEST_F(DemoStocktakingTest, TheDemoHoldsAPastStocktakingThatReconciles) {
  const reconcile::Company company = reconcile::Company::withStation(dir_ / "JADRAN" / "DBF", dir_ / "JADRAN" / "DBF2");
  EXPECT_EQ(reconcile::checkCards(company), std::nullopt);
  // The journal's generated rows hold an older "INV" row: the last day's are the stocktaking's.
  platform::DayNumber last = 0;
  for (const Row& r : live("STATIST"))
    if (text(r, "DOK") == "INV") last = std::max(last, r.at("DATUM").day());
  std::vector<Row> inv;
  for (const Row& r : live("STATIST"))
    if (text(r, "DOK") == "INV" && r.at("DATUM").day() == last) inv.push_back(r);
  ASSERT_EQ(inv.size(), 2u) << "1002 one short, 1004 two over; 1006 unchanged writes no row";
  EXPECT_EQ(text(inv[0], "SIF_PRO1"), "1002");
  EXPECT_DOUBLE_EQ(num(inv[0], "ULAZ"), -1);
  EXPECT_EQ(text(inv[1], "SIF_PRO1"), "1004");
  EXPECT_DOUBLE_EQ(num(inv[1], "ULAZ"), 2);
  EXPECT_EQ(live("INVENTUR").size(), 3u);
}

// A take-over of VELEPROD's counts killed at every file event of its run,
// over the demo's February stocktaking of the same warehouse (every
// stocktaking of a warehouse carries its number): the next start of another
// station, whose own counts are in progress, finishes it whole from what its
// journal kept and says so; the February rows stay, every card equals its
// movements, the first station's counts are emptied and the other's kept.
TEST_F(DemoStocktakingTest, ATakeOverKilledAnywhereIsFinishedWholeByAnotherStationsStart) {
  registerStocktakingResume();
  const std::optional<Warehouse> w = findWarehouse("VELEPROD");
  ASSERT_TRUE(w);
  setActiveWarehouse(*w);
  const fs::path company = dir_ / "JADRAN";
  const reconcile::Company books = reconcile::Company::withStation(company / "DBF", company / "DBF2");
  ASSERT_EQ(reconcile::checkCards(books), std::nullopt);
  const auto february = [&] {
    std::vector<std::string> out;
    for (const Row& r : live("STATIST"))
      if (text(r, "DOK") == "INV" && platform::dates::toYmd(r.at("DATUM").day()).month == 2)
        out.push_back(text(r, "SIF_PRO1") + " " + std::to_string(num(r, "ULAZ")));
    return out;
  };
  const std::vector<std::string> earlier = february();
  ASSERT_FALSE(earlier.empty()) << "the demo's February stocktaking of VELEPROD";

  // Station 1 counts five products; station 2 has begun a count of its own.
  const auto countAs = [&](const std::string& code, double delta) {
    ASSERT_TRUE(openCountTable(false));
    ASSERT_TRUE(openStockCards(stockCardTable(w->number), false, 1, "CARDS"));
    tb::WorkArea& cards = *core::areaOf("CARDS");
    ASSERT_TRUE(seekCode(cards, code)) << code;
    ASSERT_TRUE(recordCount(*core::areaOf("INVENT"), *w, cards, cards.get("SKL_KOL").num() + delta, false));
    (void)tb::workAreas().closeAll();
  };
  fs::copy(company / "DBF2", company / "DBF2B", fs::copy_options::recursive);
  fs::remove(company / "DBF2B" / "INVENT.dbf");
  const auto asStation2 = [&](const std::function<void()>& f) {
    core::setVarText("DBF2VAR", "JADRAN\\DBF2B");
    f();
    (void)tb::workAreas().closeAll();
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
  };
  asStation2([&] { countAs("1003", 4); });
  for (const auto& [code, delta] : std::vector<std::pair<std::string, double>>{
           {"1002", -1}, {"1004", 2}, {"1006", -3}, {"1007", 1}, {"1008", -2}})
    countAs(code, delta);
  ASSERT_FALSE(HasFatalFailure());
  std::string station2Counts;
  asStation2([&] { station2Counts = std::to_string(live("INVENT", "DBF2VAR").size()); });
  ASSERT_EQ(station2Counts, "1");

  // What the take-over leaves: its books, and both stations' counts.
  const auto snapshot = [&] {
    std::string s;
    for (const std::string& t : {std::string("STATIST"), std::string("INVENTUR"), stockCardTable(w->number)})
      for (const Row& r : live(t)) {
        s += t + ":";
        for (const auto& [f, v] : r)
          s += " " + f + "=" + (v.isNumber() ? std::to_string(v.num()) : v.isDate() ? std::to_string(v.day()) : core::trim(v.text()));
        s += "\n";
      }
    s += "station 1 counts " + std::to_string(live("INVENT", "DBF2VAR").size()) + "\n";
    asStation2([&] { s += "station 2 counts " + std::to_string(live("INVENT", "DBF2VAR").size()) + "\n"; });
    return s;
  };
  (void)tb::workAreas().closeAll();
  const fs::path saved = dir_ / "saved";
  fs::copy(company, saved, fs::copy_options::recursive);
  const auto restore = [&] {
    (void)tb::workAreas().closeAll();
    fs::remove_all(company);
    fs::copy(saved, company, fs::copy_options::recursive);
  };
  const auto take = [] {
    (void)takeOverCounts();
    (void)tb::workAreas().closeAll();
  };
  const int events = core::testing::fileEventsOf(take);
  ASSERT_GT(events, 5);
  ASSERT_TRUE(takeOverCounts().outcome.complete);
  (void)tb::workAreas().closeAll();
  const std::string once = snapshot();
  ASSERT_EQ(reconcile::checkCards(books), std::nullopt);

  const std::string journal = documents::journalName(*documents::findKind("INV"), w->number);
  for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
    restore();
    const std::string event = core::testing::killedAt(at, take);
    SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + ")");
    ASSERT_FALSE(event.empty());
    std::vector<core::SweptRun> swept;
    asStation2([&] { swept = core::finishCutOffRuns(); });
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_TRUE(swept[0].finished) << core::testing::utf8(swept[0].todo);
    EXPECT_EQ(core::testing::utf8(swept[0].what), "inventure skladišta VELEPROD");
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
    EXPECT_EQ(february(), earlier);
    EXPECT_EQ(snapshot(), once);
    EXPECT_EQ(reconcile::checkCards(books), std::nullopt);
  }
}

}  // namespace
}  // namespace zolt::warehouse::testing
