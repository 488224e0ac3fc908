// levelling_test.cpp - price levelling to the cent: prepared lists taken
// over, the single-change routines, repeats, interrupted take-overs and the
// stations' numbering.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "zolt/core/build_variant.h"
#include "zolt/core/money.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace fs = std::filesystem;

// Each test starts with the warehouse register, the journal, the levelling records and the trade
// book emptied; the prepared lists (niv1 under DBF2VAR) are not emptied here.
class LevellingTest : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    empty("SKL_ID", {"skl_id"});
    empty("STATIST", {"statist", "statist2"});
    empty("NIVEL", {"niv_dat"});
    empty("TRGOVAC", {"trgovac"});
  }
  // Live rows of STATIST, to which each levelling below writes two rows per changed card.
  std::vector<Row> journal() { return live("STATIST"); }
};

// One fixed-rate take-over: a card with an old price and stock at a VAT rate, raised by percent,
// and the two card prices and the trade amount expected afterwards. The kind picks the price the
// rate applies to ('V' wholesale, 'M' retail).
struct TakeOverCase {
  const char* what;
  char kind;
  double vat, oldPrice, percent, stock;
  double wholesale, retail;  // the card's two prices afterwards
  double trade;              // the trade row's amount (0: none)
};

// A rate that takes a price past its field prepares nothing (no card would
// be levelled to a blank price) and says which product.
TEST_F(LevellingTest, FixedRatePastThePriceFieldPreparesNothing) {
  // The retail price of 100,000,000,000.00 raised by 999.99 % comes to about 1.1 × 10^12, past the
  // largest value the field holds. The expected row-24 message is scripted before the call and
  // dismissed with Enter.
  warehouse("SKL1", 'M', 1,
            {{{"SIF_PRO1", C("P1")}, {"NAZIV1", C("PROIZVOD")}, {"SELECT2", L(true)}, {"SKL_KOL", N(1)},
              {"POREZ", N(25)}, {"MALO_CIJ", N(100000000000.00)}}},
            "91");
  kit().expectRowContains(24, "Nova cijena proizvoda P1 je prevelika (najviše 999,999,999,999.99) !").keys("Enter");
  EXPECT_FALSE(prepareLevelling(PrepareMode::FixedRate, 999.99));
  expectScriptClean();
  EXPECT_TRUE(live("niv1", "DBF2VAR").empty());
}

// Figures the tables cannot hold stop a levelling before its first write,
// with the field named: a wholesale price whose retail twin (with VAT) is
// past the card's price field, taken over from the list and changed on its
// own; and a price the journal takes times a stock past the trade book's
// amount. No card, record, journal or trade row changes.
TEST_F(LevellingTest, FiguresTheTablesCannotHoldLevelNothing) {
  // A's list row (10 to 11) is sound. B's new wholesale price is the field's top, so its retail
  // twin at 25 % VAT, 1.25 times that, cannot fit MALO_CIJ.
  const double top = 999999999999.99;  // the price fields' largest
  warehouse("VELE", 'V', 1,
            {{{"SIF_PRO1", C("A")}, {"VELE_CIJ", N(10)}, {"MALO_CIJ", N(12.5)}, {"SKL_KOL", N(2)}, {"POREZ", N(25)}},
             {{"SIF_PRO1", C("B")}, {"VELE_CIJ", N(10)}, {"MALO_CIJ", N(12.5)}, {"SKL_KOL", N(2)}, {"POREZ", N(25)}}});
  append("niv1",
         {{{"SIF_PRO1", C("A")}, {"S_CIJ", N(10)}, {"N_CIJ", N(11)}, {"POREZ", N(25)}},
          {{"SIF_PRO1", C("B")}, {"S_CIJ", N(10)}, {"N_CIJ", N(top)}, {"POREZ", N(25)}}},
         "DBF2VAR");
  core::PostingOutcome o;
  // The figures are checked before anything is written. B's stops the whole list, so A's sound row
  // is not applied either, and o.written stays false.
  EXPECT_FALSE(takeOverLevelling(nullptr, &o));
  ASSERT_TRUE(o.tooLarge.has_value());
  EXPECT_EQ(o.tooLarge->field, "MALO_CIJ");
  EXPECT_FALSE(o.written);
  EXPECT_EQ(levellingStoppedMessage(o),
            core::t852("Nije preuzeto: MALO_CIJ (SKL_1) prima najviše 999,999,999,999.99 ! (tipka)"));
  // Nothing was written, so no interrupted take-over is left to finish.
  EXPECT_FALSE(levellingLeftCutOff());
  EXPECT_EQ(live("niv1", "DBF2VAR").size(), 2u) << "the list stays for a correction";
  EXPECT_TRUE(live("NIVEL").empty());
  EXPECT_TRUE(journal().empty());
  EXPECT_DOUBLE_EQ(num(live("skl_1")[0], "VELE_CIJ"), 10);
  (void)platform::tables::workAreas().closeAll();

  // The same price for B, set through the single-change routine, is refused on the same field with
  // that routine's own message.
  PriceChange whole{"B", top, 'V', platform::dates::fromYmd(2026, 3, 1), 0, true};
  kit().expectRowContains(24, "Nivelacija B odbijena: MALO_CIJ (SKL_1) najviše 999,999,999,999.99 !")
      .keys("Enter");
  EXPECT_FALSE(SKL_NVII(whole));
  expectScriptClean();
  (void)platform::tables::workAreas().closeAll();

  // A retail card whose stock of 999999 times a rise of 999,999,990.00, about 10^15, cannot fit
  // the trade book's NAB_IZN, although the new price itself fits.
  warehouse("DUCAN", 'M', 2,
            {{{"SIF_PRO1", C("C")}, {"MALO_CIJ", N(10)}, {"VELE_CIJ", N(8)}, {"SKL_KOL", N(999999)}, {"POREZ", N(25)}}},
            "P2");
  PriceChange many{"C", 1000000000.00, 'M', platform::dates::fromYmd(2026, 3, 1), 0, true};
  kit().expectRowContains(24, "Nivelacija C odbijena: NAB_IZN (TRGOVAC) najviše 999,999,999,999.99 !").keys("Enter");
  EXPECT_FALSE(SKL_NVII(many));
  expectScriptClean();
  // Neither refusal touched the journal, the records, the trade book, DUCAN's card or VELE's card
  // B.
  EXPECT_TRUE(live("NIVEL").empty());
  EXPECT_TRUE(journal().empty());
  EXPECT_TRUE(live("TRGOVAC").empty());
  EXPECT_DOUBLE_EQ(num(live(stockCardTable(2))[0], "MALO_CIJ"), 10);
  EXPECT_DOUBLE_EQ(num(live("skl_1")[1], "VELE_CIJ"), 10);
}

TEST_F(LevellingTest, FixedRateTakeOverToTheCent) {
  // Traced: 2.00 + 15 % = 2.30, retail 2.30 × 1.25 = 2.875 → 2.88; 7.50 × 1.21 = 9.075 → 9.08, ×
  // 1.25 = 11.35; retail 100 + 10 % = 110, wholesale 110 / 1.25 = 88; 11 at 13 % gives 11 / 1.13 →
  // 9.73; 4.20 × 1.05 = 4.41, back to 4.20. Only retail cases get trade rows: 10 × 7 = 70, 1 ×
  // 3.33 = 3.33, 0.21 × 3.33 = 0.6993 → 0.70.
  const TakeOverCase cases[] = {
      {"wholesale 2.00 + 15 %", 'V', 25, 2.00, 15, 4, 2.30, 2.88, 0},
      {"wholesale 7.50 + 21 %", 'V', 25, 7.50, 21, 1, 9.08, 11.35, 0},
      {"retail 100.00 + 10 %", 'M', 25, 100.00, 10, 7, 88.00, 110.00, 70.00},
      {"retail at 13 %", 'M', 13, 10.00, 10, 3.33, 9.73, 11.00, 3.33},
      {"retail at 5 %", 'M', 5, 4.20, 5, 3.33, 4.20, 4.41, 0.70},
  };
  // Each case gets its own warehouse number and BR_PROD "9n", so its stock card table, journal
  // rows and trade rows can be told apart from those of earlier cases.
  int number = 1;
  for (const TakeOverCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "SKL" + std::to_string(number);
    const char* price = c.kind == 'V' ? "VELE_CIJ" : "MALO_CIJ";
    // P2 has no SELECT2, so the prepare leaves it out of the list.
    warehouse(name, c.kind, number,
              {{{"SIF_PRO1", C("P1")}, {"NAZIV1", C("PROIZVOD")}, {"MJ_JED", C("KOM")}, {"SELECT2", L(true)},
                {"SKL_KOL", N(c.stock)}, {"POREZ", N(c.vat)}, {price, N(c.oldPrice)}, {"NAB_CIJ2", N(1.5)}},
               {{"SIF_PRO1", C("P2")}, {"NAZIV1", C("NESELEKTIRAN")}, {price, N(3)}}},
              "9" + std::to_string(number));
    ASSERT_TRUE(prepareLevelling(PrepareMode::FixedRate, c.percent));
    const std::vector<Row> list = live("niv1", "DBF2VAR");
    ASSERT_EQ(list.size(), 1u) << "only the selected card";
    std::vector<std::string> refused;
    // The take-over applies the list and empties it; refused collects the codes of rows it could
    // not apply, none here.
    ASSERT_TRUE(takeOverLevelling(&refused));
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(live("niv1", "DBF2VAR").empty());
    const Row card = live(stockCardTable(number))[0];
    EXPECT_DOUBLE_EQ(num(card, "VELE_CIJ"), c.wholesale);
    EXPECT_DOUBLE_EQ(num(card, "MALO_CIJ"), c.retail);
    // DAT_CIJ becomes the fixture's fixed today.
    EXPECT_EQ(card.at("DAT_CIJ").day(), platform::dates::today());
    std::vector<Row> j;
    for (const Row& r : journal())
      if (text(r, "SKLAD") == name) j.push_back(r);
    // The first journal row takes the stock out at the old price and the second puts it back at
    // the new one with both card prices; the first also carries the card's NAB_CIJ2 as NAB_CIJ.
    ASSERT_EQ(j.size(), 2u);
    const double newPrice = c.kind == 'V' ? c.wholesale : c.retail;
    EXPECT_EQ(text(j[0], "DOK"), "NIV");
    EXPECT_DOUBLE_EQ(num(j[0], "ULAZ"), -c.stock);
    EXPECT_DOUBLE_EQ(num(j[0], "CIJENA"), c.oldPrice);
    EXPECT_DOUBLE_EQ(num(j[1], "ULAZ"), c.stock);
    EXPECT_DOUBLE_EQ(num(j[1], "CIJENA"), newPrice);
    EXPECT_DOUBLE_EQ(num(j[1], "VEL_CIJ"), c.wholesale);
    EXPECT_DOUBLE_EQ(num(j[1], "MAL_CIJ"), c.retail);
    EXPECT_DOUBLE_EQ(num(j[0], "NAB_CIJ"), 1.5);
    std::vector<Row> recs;
    for (const Row& r : live("NIVEL"))
      if (text(r, "SKLAD") == name) recs.push_back(r);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(text(recs[0], "STATUS"), "P");
    EXPECT_DOUBLE_EQ(num(recs[0], "KOLICINA"), c.stock);
    EXPECT_DOUBLE_EQ(num(recs[0], "N_CIJ"), newPrice);
    std::vector<Row> trade;
    // Trade rows are matched on BR_PROD, which holds the warehouse's "9n" from the register.
    for (const Row& r : live("TRGOVAC"))
      if (text(r, "BR_PROD") == "9" + std::to_string(number)) trade.push_back(r);
    if (c.trade == 0) {
      EXPECT_TRUE(trade.empty());
    } else {
      ASSERT_EQ(trade.size(), 1u);
      EXPECT_DOUBLE_EQ(num(trade[0], "NAB_IZN"), c.trade);
      EXPECT_EQ(text(trade[0], "OPIS"), "Nivelacija cijena");
    }
    // A second take-over changes nothing.
    const auto before = rows("STATIST").size();
    ASSERT_TRUE(takeOverLevelling());
    EXPECT_EQ(rows("STATIST").size(), before);
    (void)platform::tables::workAreas().closeAll();
    ++number;
  }
}

TEST_F(LevellingTest, ExchangeRateSkipsZeroAndEqualEquivalents) {
  // A's N_VELE of 0 and B's, equal to its price, give no list row; only C, 10 → 11.37, is listed,
  // at its N_VELE.
  warehouse("VELE", 'V', 1,
            {{{"SIF_PRO1", C("A")}, {"SELECT2", L(true)}, {"VELE_CIJ", N(10)}, {"N_VELE", N(0)}},
             {{"SIF_PRO1", C("B")}, {"SELECT2", L(true)}, {"VELE_CIJ", N(10)}, {"N_VELE", N(10)}},
             {{"SIF_PRO1", C("C")}, {"SELECT2", L(true)}, {"VELE_CIJ", N(10)}, {"N_VELE", N(11.37)}}});
  ASSERT_TRUE(prepareLevelling(PrepareMode::ExchangeRate, 0));
  const std::vector<Row> list = live("niv1", "DBF2VAR");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(text(list[0], "SIF_PRO1"), "C");
  EXPECT_DOUBLE_EQ(num(list[0], "N_CIJ"), 11.37);
}

TEST_F(LevellingTest, BadRowsAreNamedAndKeptEqualPricesDropped) {
  warehouse("VELE", 'V', 1, {{{"SIF_PRO1", C("A")}, {"VELE_CIJ", N(10)}, {"SKL_KOL", N(2)}, {"POREZ", N(25)}}});
  // Four list rows: a sound change of A, a code with no card, a negative price and an unchanged
  // price.
  append("niv1",
         {{{"SIF_PRO1", C("A")}, {"S_CIJ", N(10)}, {"N_CIJ", N(12)}, {"POREZ", N(25)}},
          {{"SIF_PRO1", C("NEMA")}, {"S_CIJ", N(10)}, {"N_CIJ", N(12)}},
          {{"SIF_PRO1", C("A")}, {"S_CIJ", N(10)}, {"N_CIJ", N(-1)}},
          {{"SIF_PRO1", C("A")}, {"S_CIJ", N(12)}, {"N_CIJ", N(12)}}},
         "DBF2VAR");
  std::vector<std::string> refused;
  // Bad rows are named in list order and stay in niv1; the unchanged row is dropped without a
  // record, so there is one NIVEL record and A's card ends at 12.
  ASSERT_TRUE(takeOverLevelling(&refused));
  EXPECT_EQ(refused, (std::vector<std::string>{"NEMA", "A"}));
  const std::vector<Row> kept = live("niv1", "DBF2VAR");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(text(kept[0], "SIF_PRO1"), "NEMA");
  EXPECT_DOUBLE_EQ(num(kept[1], "N_CIJ"), -1);
  EXPECT_EQ(live("NIVEL").size(), 1u);
  EXPECT_DOUBLE_EQ(num(live("skl_1")[0], "VELE_CIJ"), 12);
}

TEST_F(LevellingTest, PendingRecordsAreAppliedWithoutANewList) {
  warehouse("VELE", 'V', 1, {{{"SIF_PRO1", C("A")}, {"VELE_CIJ", N(10)}, {"SKL_KOL", N(3)}, {"POREZ", N(25)}}});
  // A NIVEL record appended directly, with a blank STATUS and no niv1 list, is pending; the
  // take-over applies it as it would a taken-over list.
  append("NIVEL", {{{"BR_EVID", N(1)}, {"SIF_PRO1", C("A")}, {"DATUM", D(2026, 3, 1)}, {"S_CIJ", N(10)},
                    {"N_CIJ", N(11)}, {"POREZ", N(25)}, {"SKLAD", C("VELE")}, {"KOLICINA", N(99)}}},
         "DBFVAR", {"niv_dat"});
  ASSERT_TRUE(takeOverLevelling());
  const Row rec = live("NIVEL")[0];
  EXPECT_EQ(text(rec, "STATUS"), "P");
  EXPECT_DOUBLE_EQ(num(rec, "KOLICINA"), 3) << "the stock at take-over, not the quantity of the list";
  EXPECT_DOUBLE_EQ(num(live("skl_1")[0], "VELE_CIJ"), 11);
  // Two journal rows for the one card.
  EXPECT_EQ(journal().size(), 2u);
}

// A take-over stopped after each of its writes and run again ends exactly
// as one uninterrupted run.
TEST_F(LevellingTest, InterruptedTakeOverRunAgainEqualsOneRun) {
  // Three retail cards at 25, 13 and 5 % VAT, so the rounding differs per card. The prepared list
  // is saved with the whole company folder and restored before each run.
  warehouse("DUCAN", 'M', 1,
            {{{"SIF_PRO1", C("A")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(100)}, {"SKL_KOL", N(7)}, {"POREZ", N(25)}},
             {{"SIF_PRO1", C("B")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(10)}, {"SKL_KOL", N(3.33)}, {"POREZ", N(13)}},
             {{"SIF_PRO1", C("C")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(4.2)}, {"SKL_KOL", N(2)}, {"POREZ", N(5)}}},
            "1");
  ASSERT_TRUE(prepareLevelling(PrepareMode::FixedRate, 10));
  (void)platform::tables::workAreas().closeAll();
  const fs::path company = dir_ / "JADRAN";
  const fs::path saved = dir_ / "saved";
  fs::copy(company, saved, fs::copy_options::recursive);

  // The live rows of the four tables as text, leaving DAT_CIJ out; numbers go through
  // std::to_string and dates become day numbers, so equal snapshots mean equal contents.
  auto snapshot = [&] {
    std::string s;
    for (const char* t : {"skl_1", "STATIST", "NIVEL", "TRGOVAC"})
      for (const Row& r : live(t)) {
        for (const auto& [f, v] : r)
          if (f != "DAT_CIJ") s += f + "=" + (v.isNumber() ? std::to_string(v.num()) : v.isDate() ? std::to_string(v.day()) : v.text()) + ";";
        s += "\n";
      }
    return s;
  };
  // One uninterrupted run gives the reference snapshot.
  ASSERT_TRUE(takeOverLevelling());
  (void)platform::tables::workAreas().closeAll();
  const std::string once = snapshot();
  int writes = 0;
  // The hook is called on each write of the take-over; counting its calls on a fresh copy gives
  // the number of stopping points to try.
  setTakeOverHook([&](const char*) { ++writes; });
  fs::remove_all(company);
  fs::copy(saved, company, fs::copy_options::recursive);
  ASSERT_TRUE(takeOverLevelling());
  (void)platform::tables::workAreas().closeAll();
  ASSERT_GT(writes, 10);
  // For each write, the prepared state is restored, the hook throws at that write to stop the run
  // there, and a run without the hook must then reach the reference.
  for (int stop = 1; stop <= writes; ++stop) {
    SCOPED_TRACE("stopped after write " + std::to_string(stop));
    fs::remove_all(company);
    fs::copy(saved, company, fs::copy_options::recursive);
    int n = 0;
    setTakeOverHook([&](const char*) {
      if (++n == stop) throw std::runtime_error("stop");
    });
    EXPECT_THROW((void)takeOverLevelling(), std::runtime_error);
    (void)platform::tables::workAreas().closeAll();
    setTakeOverHook({});
    ASSERT_TRUE(takeOverLevelling());
    (void)platform::tables::workAreas().closeAll();
    EXPECT_EQ(snapshot(), once);
  }
  // The hook is cleared so the tests that follow run without it.
  setTakeOverHook({});
}

// A power cut can keep the records a take-over appended and lose the
// journal record that began the append: the finished run finds them by key
// and applies each once.
TEST_F(LevellingTest, RecordsKeptWithoutTheirJournalRecordAreAppliedOnce) {
  // Two cards at 25 %: a 10 % rise makes A 110 and B 11.
  warehouse("DUCAN", 'M', 1,
            {{{"SIF_PRO1", C("A")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(100)}, {"SKL_KOL", N(7)}, {"POREZ", N(25)}},
             {{"SIF_PRO1", C("B")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(10)}, {"SKL_KOL", N(3)}, {"POREZ", N(25)}}},
            "1");
  ASSERT_TRUE(prepareLevelling(PrepareMode::FixedRate, 10));
  (void)platform::tables::workAreas().closeAll();
  // Throwing PostingStopped on this posting key stops the run with both NIVEL records already
  // appended, as the count below checks.
  core::setPostingHook([](const std::string& key) {
    if (key == "-NIV/NIVEL") throw core::PostingStopped{};
  });
  EXPECT_FALSE(takeOverLevelling());
  core::setPostingHook({});
  (void)platform::tables::workAreas().closeAll();
  ASSERT_EQ(live("NIVEL").size(), 2u);
  // levellingJournal(1) names the run's journal file in the DBF folder, with .JRN added.
  const fs::path journalFile = dir_ / "JADRAN" / "DBF" / (levellingJournal(1) + ".JRN");
  ASSERT_TRUE(fs::exists(journalFile));
  std::ifstream in(journalFile, std::ios::binary);
  std::string kept, record;
  // Every record beginning "B\tNIV/NIVEL" is dropped and the rest written back, so the file no
  // longer shows that the append began.
  while (std::getline(in, record))
    if (record.rfind("B\tNIV/NIVEL", 0) != 0) kept += record + "\n";
  in.close();
  std::ofstream(journalFile, std::ios::binary | std::ios::trunc) << kept;

  core::PostingOutcome o;
  // The next take-over finds the cut-off run, reports finishedCutOff, and has to match the kept
  // records by key instead of appending them again.
  ASSERT_TRUE(takeOverLevelling(nullptr, &o)) << core::testing::utf8(levellingStoppedMessage(o));
  (void)platform::tables::workAreas().closeAll();
  EXPECT_TRUE(o.finishedCutOff);
  const std::vector<Row> records = live("NIVEL");
  ASSERT_EQ(records.size(), 2u) << "one record per card";
  for (const Row& r : records) EXPECT_EQ(text(r, "STATUS"), "P") << text(r, "SIF_PRO1");
  EXPECT_EQ(journal().size(), 4u) << "two journal rows per card";
  // 7 x 10.00 + 3 x 1.00 more, VAT included.
  const std::vector<Row> trade = live("TRGOVAC");
  ASSERT_EQ(trade.size(), 1u);
  // Compared in whole cents, so a trade amount counted twice or missing shows up.
  EXPECT_EQ(money::cents(num(trade[0], "NAB_IZN")), 7000 + 300);
}

// Stopped by a write the disk refused, the take-over names the table on row
// 24 and, a write having begun, says it is finished later (not "not posted").
TEST_F(LevellingTest, AStoppedTakeOverNamesTheTable) {
  warehouse("DUCAN", 'M', 1,
            {{{"SIF_PRO1", C("A")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(100)}, {"SKL_KOL", N(7)}, {"POREZ", N(25)}}},
            "1");
  ASSERT_TRUE(prepareLevelling(PrepareMode::FixedRate, 10));
  (void)platform::tables::workAreas().closeAll();
  platform::tables::FileMethods refusing = platform::tables::fileMethods();
  // Every table write is refused; the journal's own writes go through.
  refusing.pwrite = [](int fd, const void* buf, std::uint64_t len, std::uint64_t off) -> long long {
    char link[64], target[512] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    if (::readlink(link, target, sizeof target - 1) > 0 && std::string(target).find(".JRN") == std::string::npos) {
      errno = ENOSPC;
      return -1;
    }
    return platform::tables::posixFileMethods().pwrite(fd, buf, len, off);
  };
  // Twenty Esc keys are queued for whatever prompts the refused writes raise.
  for (int i = 0; i < 20; ++i) kit().keys("Esc");
  core::PostingOutcome o;
  {
    // The guard keeps the refusing methods in place only for this block.
    platform::tables::FileMethodsGuard guard(refusing);
    EXPECT_FALSE(takeOverLevelling(nullptr, &o));
  }
  (void)platform::tables::workAreas().closeAll();
  // The outcome names the refused table, and written is true because the journal's own writes went
  // through.
  ASSERT_FALSE(o.failedTable.empty());
  const std::string shown = core::testing::utf8(levellingStoppedMessage(o));
  EXPECT_TRUE(o.written);
  EXPECT_NE(shown.find(o.failedTable), std::string::npos) << shown;
  EXPECT_NE(shown.find("Prekinuto knjiženje nivelacije cijena skladišta"), std::string::npos) << shown;
  EXPECT_NE(shown.find("dovršit će se"), std::string::npos) << shown;
  errors_.clear();
}

// One single change: form picks the routine, a quantity of 0 takes the whole stock, and the rest
// are the card prices, the second journal row's prices, the journalled quantity and the trade
// amount expected afterwards.
struct SingleCase {
  const char* what;
  int form;  // 0 SKL_NVII, 1 SKL_NVI3, 2 SKL_NVI2
  char kind;
  double quantity;
  double cardWholesale, cardRetail;        // the card afterwards
  double journalWholesale, journalRetail;  // the second journal row
  double journalQty, trade;
};

TEST_F(LevellingTest, SingleChangesToTheCent) {
  // Card: retail 10.00, wholesale 8.00, VAT 25 %, stock 5; new price 12.00.
  const SingleCase cases[] = {
      {"whole stock, retail", 0, 'M', 0, 9.60, 12.00, 9.60, 12.00, 5, 10.00},
      {"whole stock, wholesale", 0, 'V', 0, 12.00, 15.00, 12.00, 15.00, 5, 0},
      {"a quantity, retail", 1, 'M', 2, 8.00, 10.00, 9.60, 12.00, 2, 4.00},
      {"a quantity, wholesale", 1, 'V', 2, 8.00, 10.00, 12.00, 15.00, 2, 0},
      {"day-end form", 2, 'V', 3.33, 8.00, 10.00, 9.60, 12.00, 3.33, 0},
  };
  // Traced with the new price 12.00 at 25 % VAT: retail 12 gives wholesale 9.60, and wholesale 12
  // gives retail 15. The quantity forms leave the card at 8 / 10 and journal only their quantity.
  // Trade is (12 − 10) × 5 = 10 or × 2 = 4, none for 'V'. The day-end form journals 9.60 / 12.00
  // for 3.33 even with kind 'V'.
  int number = 1;
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "S" + std::to_string(number);
    warehouse(name, c.kind, number,
              {{{"SIF_PRO1", C("A")}, {"MALO_CIJ", N(10)}, {"VELE_CIJ", N(8)}, {"SKL_KOL", N(5)}, {"POREZ", N(25)},
                {"NAB_CIJ2", N(6)}, {"MJ_JED", C("KOM")}}},
              "P" + std::to_string(number));
    // The change is dated a day before the fixture's today, and the first journal row must carry
    // that date.
    PriceChange ch{"A", 12.00, c.kind, platform::dates::fromYmd(2026, 3, 1), c.quantity, true};
    const bool ok = c.form == 0 ? SKL_NVII(ch) : c.form == 1 ? SKL_NVI3(ch) : SKL_NVI2(ch);
    ASSERT_TRUE(ok);
    const Row card = live(stockCardTable(number))[0];
    EXPECT_DOUBLE_EQ(num(card, "VELE_CIJ"), c.cardWholesale);
    EXPECT_DOUBLE_EQ(num(card, "MALO_CIJ"), c.cardRetail);
    std::vector<Row> j;
    for (const Row& r : journal())
      if (text(r, "SKLAD") == name) j.push_back(r);
    ASSERT_EQ(j.size(), 2u);
    EXPECT_DOUBLE_EQ(num(j[0], "ULAZ"), -c.journalQty);
    EXPECT_DOUBLE_EQ(num(j[1], "ULAZ"), c.journalQty);
    EXPECT_DOUBLE_EQ(num(j[1], "VEL_CIJ"), c.journalWholesale);
    EXPECT_DOUBLE_EQ(num(j[1], "MAL_CIJ"), c.journalRetail);
    EXPECT_DOUBLE_EQ(num(j[0], "NAB_CIJ"), 6);
    EXPECT_EQ(j[0].at("DATUM").day(), platform::dates::fromYmd(2026, 3, 1));
    // After every form the company variables hold the figures: M_VEL_CIJ the journalled wholesale
    // price and SSTANJE the card's stock of 5.
    EXPECT_DOUBLE_EQ(core::var("M_VEL_CIJ").num(), c.journalWholesale);
    EXPECT_DOUBLE_EQ(core::var("SSTANJE").num(), 5);
    std::vector<Row> trade;
    for (const Row& r : live("TRGOVAC"))
      if (text(r, "BR_PROD") == "P" + std::to_string(number)) trade.push_back(r);
    if (c.trade == 0) {
      EXPECT_TRUE(trade.empty());
    } else {
      ASSERT_EQ(trade.size(), 1u);
      EXPECT_DOUBLE_EQ(num(trade[0], "NAB_IZN"), c.trade);
      // M_RB holds the number of the trade row just written.
      EXPECT_EQ(core::var("M_RB").num(), num(trade[0], "RB"));
    }
    // The same price again changes nothing.
    const auto before = rows("STATIST").size();
    // Only SKL_NVII is repeated: its card already holds the new price, so the second call writes
    // nothing.
    if (c.form == 0) {
      ASSERT_TRUE(SKL_NVII(ch));
      EXPECT_EQ(rows("STATIST").size(), before);
    }
    (void)platform::tables::workAreas().closeAll();
    ++number;
  }
}

// The quantity form in each build leaves no lock behind: another station
// locks the card and the three tables at once afterwards.
TEST_F(LevellingTest, QuantityFormLeavesNoLockInEitherBuild) {
  warehouse("DUCAN", 'M', 1,
            {{{"SIF_PRO1", C("A")}, {"MALO_CIJ", N(10)}, {"VELE_CIJ", N(8)}, {"SKL_KOL", N(5)}, {"POREZ", N(25)}}},
            "1");
  double price = 11;
  // Both builds run SKL_NVI3 on the same card, 11 and then 12 for 2 pieces. After each run a
  // separate WorkAreas must lock the whole of each of the four tables.
  for (core::Build build : {core::Build::First, core::Build::Second}) {
    SCOPED_TRACE(build == core::Build::First ? "first build" : "second build");
    core::ScopedBuild scoped(build);
    ASSERT_TRUE(SKL_NVI3({"A", price++, 'M', platform::dates::fromYmd(2026, 3, 1), 2, true}));
    platform::tables::WorkAreas other;
    for (const char* t : {"skl_1", "STATIST", "NIVEL", "TRGOVAC"}) {
      ASSERT_TRUE(other.use((dir_ / "JADRAN" / "DBF" / (std::string(t) + ".dbf")).string()).isOk()) << t;
      EXPECT_TRUE(other.current().goTop().isOk());
      EXPECT_TRUE(other.current().lockFile().isOk()) << t << " still locked";
      (void)other.current().unlock();
      (void)other.close(other.current().number());
    }
    (void)platform::tables::workAreas().closeAll();
  }
  // One NIVEL record per build.
  EXPECT_EQ(live("NIVEL").size(), 2u);
}

TEST_F(LevellingTest, NothingChangesWithoutStockOrOldPriceOrForTheGoodsReceiptTradeRow) {
  // NULA has no stock, BEZC no old price, and NEMA has no card; each change returns true yet
  // writes nothing.
  warehouse("DUCAN", 'M', 1,
            {{{"SIF_PRO1", C("NULA")}, {"MALO_CIJ", N(10)}, {"SKL_KOL", N(0)}},
             {{"SIF_PRO1", C("BEZC")}, {"MALO_CIJ", N(0)}, {"SKL_KOL", N(4)}},
             {{"SIF_PRO1", C("KALK")}, {"MALO_CIJ", N(10)}, {"SKL_KOL", N(4)}, {"POREZ", N(25)}}},
            "1");
  ASSERT_TRUE(SKL_NVII({"NULA", 12, 'M', 0, 0, true}));
  ASSERT_TRUE(SKL_NVII({"BEZC", 12, 'M', 0, 0, true}));
  ASSERT_TRUE(SKL_NVII({"NEMA", 12, 'M', 0, 0, true}));
  EXPECT_TRUE(live("STATIST").empty());
  EXPECT_TRUE(live("NIVEL").empty());
  // KALK with the last field false writes its two journal rows but no trade row.
  ASSERT_TRUE(SKL_NVII({"KALK", 12, 'M', 0, 0, false}));
  EXPECT_EQ(live("STATIST").size(), 2u);
  EXPECT_TRUE(live("TRGOVAC").empty()) << "the goods-receipt posting writes its own trade row";
}

TEST_F(LevellingTest, TwoRetailCardsGetDistinctNumbers) {
  warehouse("DUCAN", 'M', 1,
            {{{"SIF_PRO1", C("A")}, {"MALO_CIJ", N(10)}, {"SKL_KOL", N(1)}, {"POREZ", N(25)}},
             {{"SIF_PRO1", C("B")}, {"MALO_CIJ", N(20)}, {"SKL_KOL", N(2)}, {"POREZ", N(25)}}},
            "1");
  // Trade rows 41 and 42; 42 is then marked deleted under a record lock.
  append("TRGOVAC", {{{"RB", N(41)}, {"OPIS", C("Dnevni utržak")}}, {{"RB", N(42)}, {"OPIS", C("obrisan")}}}, "DBFVAR",
         {"trgovac"});
  {
    ASSERT_TRUE(core::openTable("DBFVAR", "TRGOVAC", "T", false, 1, {}));
    auto& t = *platform::tables::workAreas().find("T");
    (void)t.goBottom();
    ASSERT_TRUE(t.lockRecord().isOk());
    (void)t.remove();
    core::closeTable("T");
  }
  // NIVEL numbers the two changes 1 and 2. The trade rows take 42 and 43, following the highest
  // live RB, for (11 − 10) × 1 = 1.00 and (22 − 20) × 2 = 4.00.
  ASSERT_TRUE(SKL_NVII({"A", 11, 'M', 0, 0, true}));
  ASSERT_TRUE(SKL_NVII({"B", 22, 'M', 0, 0, true}));
  const std::vector<Row> recs = live("NIVEL");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(num(recs[0], "BR_EVID"), 1);
  EXPECT_EQ(num(recs[1], "BR_EVID"), 2);
  const std::vector<Row> trade = live("TRGOVAC");
  ASSERT_EQ(trade.size(), 3u);
  EXPECT_EQ(num(trade[1], "RB"), 42) << "the row marked deleted does not count";
  EXPECT_EQ(num(trade[2], "RB"), 43);
  EXPECT_DOUBLE_EQ(num(trade[1], "NAB_IZN"), 1.00);
  EXPECT_DOUBLE_EQ(num(trade[2], "NAB_IZN"), 4.00);
}

// Killed at every file event, a take-over of the list station 1 prepared is
// finished at the next start of station 2, whose own niv1 holds a list of
// its own (or, every other kill, has no niv1 at all): whole, from what its
// journal kept; station 1's list emptied, station 2's kept, the warehouse's
// earlier levelling untouched, and no table of station 2 called damaged or
// missing.
TEST_F(LevellingTest, ATakeOverKilledAnywhereIsFinishedWholeAtAnotherStationsStart) {
  // Called before anything runs, so that station 2's sweep below has a way to finish a levelling
  // take-over.
  registerLevellingResume();
  // The three cards are raised by 5 % and taken over; then a 10 % list is prepared in station 1's
  // niv1.
  warehouse("DUCAN", 'M', 1,
            {{{"SIF_PRO1", C("A")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(100)}, {"SKL_KOL", N(7)}, {"POREZ", N(25)}},
             {{"SIF_PRO1", C("B")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(10)}, {"SKL_KOL", N(3.33)}, {"POREZ", N(13)}},
             {{"SIF_PRO1", C("C")}, {"SELECT2", L(true)}, {"MALO_CIJ", N(4.2)}, {"SKL_KOL", N(2)}, {"POREZ", N(5)}}},
            "1");
  // The earlier levelling of the warehouse.
  ASSERT_TRUE(prepareLevelling(PrepareMode::FixedRate, 5));
  ASSERT_TRUE(takeOverLevelling());
  ASSERT_TRUE(prepareLevelling(PrepareMode::FixedRate, 10));
  (void)platform::tables::workAreas().closeAll();
  const fs::path company = dir_ / "JADRAN";
  // Station 2 gets its own copy of the list folder, where it prepares a 20 % list of the same
  // three cards.
  fs::copy(company / "DBF2", company / "DBF2B", fs::copy_options::recursive);
  // Points DBF2VAR at station 2's copy for the call, closes every table, then points it back.
  const auto asStation2 = [&](const std::function<void()>& f) {
    core::setVarText("DBF2VAR", "JADRAN\\DBF2B");
    f();
    (void)platform::tables::workAreas().closeAll();
    core::setVarText("DBF2VAR", "JADRAN\\DBF2");
  };
  asStation2([&] { ASSERT_TRUE(prepareLevelling(PrepareMode::FixedRate, 20)); });
  // Like the snapshot of the interrupted test, plus the row count of each station's list, or
  // "none" when station 2 has no niv1.
  const auto snapshot = [&] {
    std::string s;
    for (const char* t : {"skl_1", "STATIST", "NIVEL", "TRGOVAC"})
      for (const Row& r : live(t)) {
        for (const auto& [f, v] : r)
          if (f != "DAT_CIJ") s += f + "=" + (v.isNumber() ? std::to_string(v.num()) : v.isDate() ? std::to_string(v.day()) : v.text()) + ";";
        s += "\n";
      }
    s += "station 1 list " + std::to_string(live("niv1", "DBF2VAR").size()) + "\n";
    if (!fs::exists(company / "DBF2B" / "niv1.dbf")) return s + "station 2 list none\n";
    asStation2([&] { s += "station 2 list " + std::to_string(live("niv1", "DBF2VAR").size()) + "\n"; });
    return s;
  };
  const std::string before = snapshot();
  const fs::path saved = dir_ / "saved";
  fs::copy(company, saved, fs::copy_options::recursive);
  const auto take = [] {
    (void)takeOverLevelling();
    (void)platform::tables::workAreas().closeAll();
  };
  // fileEventsOf counts the file events of a take-over, each one a point where the run is killed
  // below.
  const int events = core::testing::fileEventsOf(take);
  ASSERT_GT(events, 5);
  ASSERT_TRUE(takeOverLevelling());
  (void)platform::tables::workAreas().closeAll();
  const std::string once = snapshot();
  // The reference run empties station 1's list and leaves station 2's three rows.
  ASSERT_NE(once.find("station 1 list 0\nstation 2 list 3\n"), std::string::npos) << once;
  ASSERT_NE(once, before);

  // Stops at the first fatal failure instead of repeating it for every later event.
  for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
    (void)platform::tables::workAreas().closeAll();
    fs::remove_all(company);
    fs::copy(saved, company, fs::copy_options::recursive);
    // Odd kills keep station 2's list; even ones remove its niv1.
    const bool ownList = at % 2 == 1;
    if (!ownList) fs::remove(company / "DBF2B" / "niv1.dbf");
    // killedAt stops the take-over at the given file event and returns that event's name.
    const std::string event = core::testing::killedAt(at, take);
    SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + ")" + (ownList ? "" : ", station 2 without niv1"));
    ASSERT_FALSE(event.empty());
    errors_.clear();
    std::vector<core::SweptRun> swept;
    // Station 2's start must finish exactly one cut-off run, the DUCAN levelling, with no errors
    // and no screen row containing "ošteć".
    asStation2([&] { swept = core::finishCutOffRuns(); });
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_TRUE(swept[0].finished) << core::testing::utf8(swept[0].todo);
    EXPECT_EQ(core::testing::utf8(swept[0].what), "nivelacije cijena skladišta DUCAN");
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    for (int r = 0; r <= 24; ++r) EXPECT_EQ(core::testing::utf8(row(r)).find("ošteć"), std::string::npos) << row(r);
    EXPECT_FALSE(levellingLeftCutOff());
    std::string expected = once;
    // 16 is the length of "station 2 list 3", swapped for "none" when station 2 had no list.
    if (!ownList) expected.replace(expected.find("station 2 list 3"), 16, "station 2 list none");
    EXPECT_EQ(snapshot(), expected);
  }
}

}  // namespace
}  // namespace zolt::warehouse::testing
