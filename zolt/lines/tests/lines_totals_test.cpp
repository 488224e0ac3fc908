// Document totals and the VAT breakdown per rate, to the cent against
// figures worked out by hand and against the test kit's own reference.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "lines_fixture.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/util.h"
#include "zolt/lines/totals.h"

namespace zolt::partners::lines::testing {
namespace {

// One discount level's expected VAT total and POREZ2 rows, in cents. A row's rate is in hundredths
// of a percent, so 2500 is 25 % and 1050 is 10.5 %.
struct Expect {
  Cents vat;
  std::vector<Porez2Row> rows;  // rate in hundredths, base, vat
};

// A line's fields are decimal text in the order quantity, price, line discount %, VAT rate,
// deposit per unit. The rate is 25 when omitted, as the cases' figures show. The amount includes
// VAT.
struct MoneyCase {
  const char* name;
  std::vector<RefLine> lines;
  const char* docDiscount;
  const char* cashDiscount;
  // These are what ZBR_REK, IZR_RABAT and IZR_AMB return, in cents. For example, the deposit of
  // 100 in the first case is 2 × 0.50.
  Cents amount, discount, deposit;
  // Expected results at three levels: line discounts only, then the document discount as well,
  // then the cash discount as well.
  Expect porez, por3, por2;
};

// Traced for "HalfCentOnTheDecimalValue": 50 % off 10.05 is 5.025. The discount rounds to 503
// cents and the base is 502. VAT of 25 % on 5.02 is 1.255, which rounds to 126, so the amount is
// 628. For "DocumentAndCashDiscount": a base of 10000 less 10 % gives 9000 with VAT 2250, and less
// a further 2 % gives 8820 with VAT 2205.
const std::vector<MoneyCase> kMoney = {
    {"ThreeRatesLeaveThreeRows",
     {{"1", "100"}, {"2", "10", "0", "13", "0.50"}, {"1", "50", "0", "0"}},
     "0",
     "0",
     100 * 125 + 2260 + 5000,
     0,
     100,
     {2760, {{2500, 10000, 2500}, {1300, 2000, 260}, {0, 5000, 0}}},
     {2760, {{2500, 10000, 2500}, {1300, 2000, 260}, {0, 5000, 0}}},
     {2760, {{2500, 10000, 2500}, {1300, 2000, 260}, {0, 5000, 0}}}},
    {"VatRoundedPerLineNotPerRate",
     {{"1", "0.02"}, {"1", "0.02"}},
     "0",
     "0",
     6,
     0,
     0,
     {2, {{2500, 4, 2}}},
     {2, {{2500, 4, 2}}},
     {2, {{2500, 4, 2}}}},
    {"DocumentAndCashDiscount",
     {{"1", "100"}},
     "10",
     "2",
     12500,
     0,
     0,
     {2500, {{2500, 10000, 2500}}},
     {2250, {{2500, 9000, 2250}}},
     {2205, {{2500, 8820, 2205}}}},
    {"EmptyTable", {}, "10", "2", 0, 0, 0, {0, {}}, {0, {}}, {0, {}}},
    {"HalfCentOnTheDecimalValue",
     {{"1", "10.05", "50"}},
     "0",
     "0",
     628,
     503,
     0,
     {126, {{2500, 502, 126}}},
     {126, {{2500, 502, 126}}},
     {126, {{2500, 502, 126}}}},
    {"ReturnWithNegativeQuantities",
     {{"-2", "12.35", "10"}},
     "0",
     "0",
     -2779,
     -247,
     0,
     {-556, {{2500, -2223, -556}}},
     {-556, {{2500, -2223, -556}}},
     {-556, {{2500, -2223, -556}}}},
    {"ThirteenAndFiveUnderDocumentAndCashDiscount",
     {{"3", "19.99", "0", "13"}, {"1", "45.50", "0", "5"}},
     "7.5",
     "1.75",
     6777 + 4778,
     0,
     0,
     {1008, {{1300, 5997, 780}, {500, 4550, 228}}},
     {931, {{1300, 5547, 721}, {500, 4209, 210}}},
     {916, {{1300, 5450, 709}, {500, 4135, 207}}}},
    {"ZeroRateAndRateWithDecimals",
     {{"1", "33.33", "0", "10.5"}, {"1", "7", "0", "0"}},
     "0",
     "0",
     3683 + 700,
     0,
     0,
     {350, {{1050, 3333, 350}, {0, 700, 0}}},
     {350, {{1050, 3333, 350}, {0, 700, 0}}},
     {350, {{1050, 3333, 350}, {0, 700, 0}}}},
};

using Totals = LinesTest;

TEST_F(Totals, MoneyTableToTheCent) {
  int number = 0;
  for (const MoneyCase& c : kMoney) {
    SCOPED_TRACE(c.name);
    // Each case gets its own table number, so no case reads rows left by the one before.
    const std::string alias = lineTable("FA_", ++number, c.lines);
    // The document discount (UK_RAB) and the cash discount (M_SKTOPP) are set as percentages. Only
    // the second and third levels are expected to change with them.
    core::setVar("UK_RAB", Value::number(std::stod(c.docDiscount)));
    core::setVar("M_SKTOPP", Value::number(std::stod(c.cashDiscount)));

    EXPECT_EQ(ZBR_REK(alias), c.amount);
    // Besides returning the total, ZBR_REK also leaves it in M_ZBROJ as a number.
    EXPECT_EQ(core::var("M_ZBROJ").num(), toNumber(c.amount));
    EXPECT_EQ(IZR_RABAT(alias), c.discount);
    EXPECT_EQ(IZR_AMB(alias), c.deposit);
    const std::pair<const Expect*, Discounts> variants[] = {
        {&c.porez, Discounts::Line}, {&c.por3, Discounts::LineAndDocument}, {&c.por2, Discounts::LineDocumentAndCash}};
    for (int level = 0; level < 3; ++level) {
      const auto& [expect, which] = variants[level];
      SCOPED_TRACE(level);
      // vatBreakdown writes POREZ2 and sets M_IZNPOR. porez2Rows reads the rows back in table
      // order, so row order is checked here too.
      std::optional<Breakdown> b = vatBreakdown(alias, which);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->vat, expect->vat);
      EXPECT_EQ(core::var("M_IZNPOR").num(), toNumber(expect->vat));
      EXPECT_EQ(porez2Rows(), expect->rows);
      // the reference agrees with the hand-worked figures
      const RefTotals ref = refTotals(c.lines, level, c.docDiscount, c.cashDiscount);
      EXPECT_EQ(ref.vat, expect->vat);
      EXPECT_EQ(ref.amount, c.amount);
    }
  }
  expectScriptClean();
}

// Seeded random line tables against the reference; Σ IZNOS = Σ OSNOVICA +
// Σ PORIZN for the line-discount variant; computing twice changes nothing.
TEST_F(Totals, RandomTablesAgreeWithTheReference) {
  // The fixed seed makes all 40 rounds the same on every run.
  std::mt19937 rnd(20261214);
  const char* rates[] = {"25", "13", "5", "0", "10.5"};
  auto dec = [](long units) { return centsText(units); };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<RefLine> lines;
    std::vector<bool> deleted;
    // Zero to eleven lines, so empty tables occur too.
    const int n = int(rnd() % 12);
    for (int i = 0; i < n; ++i) {
      // Quantities run from -200.00 to 1799.99. Prices run up to 49999.99. One line in five gets a
      // discount below 100 %, and one in four gets a deposit below 3.00.
      const long qty = long(rnd() % 200000) - 20000;  // hundredths, some negative
      RefLine l{dec(qty), dec(long(rnd() % 5000000)), dec(long(rnd() % 5) == 0 ? long(rnd() % 10000) : 0),
                rates[rnd() % 5], dec(long(rnd() % 4) == 0 ? long(rnd() % 300) : 0)};
      lines.push_back(l);
      // About one row in six is stored as deleted. Those rows are kept out of the reference, so
      // the routines must skip them.
      deleted.push_back(rnd() % 6 == 0);
    }
    std::vector<RefLine> live;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (!deleted[i]) live.push_back(lines[i]);
    // The document discount is below 20 % and the cash discount is below 5 %.
    const std::string doc = dec(long(rnd() % 2000)), cash = dec(long(rnd() % 500));
    core::setVar("UK_RAB", Value::number(std::stod(doc)));
    core::setVar("M_SKTOPP", Value::number(std::stod(cash)));
    // Every round reuses number 2. The table is closed at the end of the round before the next
    // round makes it again.
    const std::string alias = lineTable("FA_", 2, lines, deleted);

    for (int level = 0; level < 3; ++level) {
      const RefTotals ref = refTotals(live, level, doc, cash);
      const Discounts which[] = {Discounts::Line, Discounts::LineAndDocument, Discounts::LineDocumentAndCash};
      std::optional<Breakdown> b = vatBreakdown(alias, which[level]);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->vat, ref.vat);
      std::vector<Porez2Row> rows = porez2Rows();
      // Rows are keyed by rate, so only their content is compared here, not their order. A
      // repeated rate fails before it would be overwritten.
      std::map<std::int64_t, RefRate> got;
      Cents bases = 0, vats = 0;
      for (const Porez2Row& r : rows) {
        EXPECT_EQ(got.count(r.rate), 0u) << "one row per rate";
        got[r.rate] = {r.base, r.vat};
        bases += r.base;
        vats += r.vat;
      }
      EXPECT_EQ(got, ref.rates);
      // Only without document and cash discounts do the bases plus the VAT add up to the line
      // amounts.
      if (level == 0) {
        EXPECT_EQ(ZBR_REK(alias), ref.amount);
        EXPECT_EQ(ref.amount, bases + vats);
        EXPECT_EQ(IZR_RABAT(alias), ref.discount);
        EXPECT_EQ(IZR_AMB(alias), ref.deposit);
        // A second breakdown on the same table must give the same rows as the first, not the first
        // rows twice.
        ASSERT_TRUE(vatBreakdown(alias, which[level]));
        EXPECT_EQ(porez2Rows(), rows) << "computed twice";
      }
    }
    core::closeTable(alias);
  }
}

// The routines put back the selected area and the line table's position.
TEST_F(Totals, LeaveAreaAndPositionAsTheyWere) {
  const std::string alias = lineTable("OT_", 3, {{"1", "5"}, {"2", "6"}, {"3", "7"}});
  tb::WorkArea* lines = tb::workAreas().find(alias);
  ASSERT_TRUE(lines);
  // Row 2 and area 200 are set so that a routine which moved either one would be seen.
  ASSERT_TRUE(lines->goTo(2).isOk());
  ASSERT_TRUE(tb::workAreas().select(200).isOk());
  ASSERT_TRUE(IZR_POR2(alias));
  ASSERT_TRUE(ZBR_REK(alias));
  EXPECT_EQ(tb::workAreas().selected(), 200);
  EXPECT_EQ(lines->recno(), 2u);
  // An alias with no open table gives failure rather than a total.
  EXPECT_FALSE(ZBR_REK("NEMA_1"));
  EXPECT_FALSE(IZR_POREZ("NEMA_1"));
}

// POREZ2 missing, or without its index, is made again; a damaged one is
// told and the routine reports failure.
TEST_F(Totals, Porez2MadeAgainOrRefused) {
  const std::string alias = lineTable("FA_", 4, {{"1", "100"}, {"1", "10", "0", "13"}});
  const std::vector<Porez2Row> expected = {{2500, 10000, 2500}, {1300, 1000, 130}};
  // With both the table and its index gone, the breakdown makes both again.
  std::filesystem::remove(porez2Path());
  std::filesystem::remove(dbf2() / "porez2.ntx");
  ASSERT_TRUE(IZR_POREZ(alias));
  EXPECT_EQ(porez2Rows(), expected);
  EXPECT_TRUE(std::filesystem::exists(dbf2() / "porez2.ntx"));

  std::filesystem::remove(dbf2() / "porez2.ntx");
  ASSERT_TRUE(IZR_POREZ(alias));
  EXPECT_TRUE(std::filesystem::exists(dbf2() / "porez2.ntx"));
  EXPECT_EQ(porez2Rows(), expected);

  {
    // A file that is not a table at all; the message is scripted before the call that shows it.
    std::ofstream bad(porez2Path(), std::ios::binary | std::ios::trunc);
    bad << "ovo nije tablica";
  }
  kit().expectRowContains(24, "je oštećena").keys("Enter");
  EXPECT_FALSE(IZR_POREZ(alias));
  expectScriptClean();
}

// The opens of POREZ2's table file, through the tables' file methods.
int g_porez2Opens = 0;
int countingOpen(const char* path, int flags, int mode) {
  std::string p(path);
  // Case is folded so that a differently cased path still counts. Only names ending in porez2.dbf
  // are counted, not the index. The call is passed on so the file opens as usual.
  for (char& c : p) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (p.size() >= 10 && p.compare(p.size() - 10, 10, "porez2.dbf") == 0) ++g_porez2Opens;
  return platform::tables::posixFileMethods().open(path, flags, mode);
}

// With its index there, POREZ2 is opened once for a breakdown, not a second
// time only to look for a missing index.
TEST_F(Totals, Porez2WithItsIndexIsOpenedOnce) {
  const std::string alias = lineTable("FA_", 6, {{"1", "100"}, {"2", "10", "0", "13"}});
  // This first call makes the table and its index, so the counted call finds both already in
  // place.
  ASSERT_TRUE(IZR_POREZ(alias));  // made, with its index
  platform::tables::FileMethods m = platform::tables::posixFileMethods();
  m.open = countingOpen;
  g_porez2Opens = 0;
  {
    platform::tables::FileMethodsGuard counting(m);
    // Only the call inside the braces runs with the counting open.
    ASSERT_TRUE(IZR_POREZ(alias));
  }
  EXPECT_EQ(g_porez2Opens, 1);
  EXPECT_EQ(porez2Rows(), (std::vector<Porez2Row>{{2500, 10000, 2500}, {1300, 2000, 260}}));
  expectScriptClean();
}

// Its index left damaged (pages lost to a power cut while it was written):
// made again without a word, the breakdown written, nothing waits for a key.
TEST_F(Totals, Porez2WithADamagedIndexIsMadeAgain) {
  const std::string alias = lineTable("FA_", 5, {{"1", "100"}, {"1", "10", "0", "13"}});
  const std::vector<Porez2Row> expected = {{2500, 10000, 2500}, {1300, 1000, 130}};
  ASSERT_TRUE(IZR_POREZ(alias));
  {
    // The first 64 bytes of the index become 0xff and the rest of the file is left as it was. No
    // key is scripted, so any prompt would show up.
    std::fstream ntx(dbf2() / "porez2.ntx", std::ios::binary | std::ios::in | std::ios::out);
    ntx.seekp(0);
    const std::string garbage(64, '\xff');
    ntx.write(garbage.data(), std::streamsize(garbage.size()));
  }
  ASSERT_TRUE(IZR_POREZ(alias));
  EXPECT_EQ(porez2Rows(), expected);
  expectScriptClean();
}

// POREZ2 is a work table: a breakdown syncs none of its files. A power cut
// that kept the emptied file but lost the header writes leaves a header
// counting more rows than the file holds: the table opens all the same, the
// next breakdown sets it right, and nothing is said on row 24.
namespace cut {
// Descriptors are mapped to paths at open, because sync and pwrite receive only a descriptor.
int g_syncs = 0, g_headerWrites = 0;
std::map<int, std::string> g_paths;
bool isPorez2(int fd) {
  std::string p = std::filesystem::path(g_paths[fd]).filename().string();
  for (char& c : p) c = char(std::tolower(static_cast<unsigned char>(c)));
  // This matches both the table and its index. A descriptor not seen at open maps to an empty name
  // and does not match.
  return p.rfind("porez2.", 0) == 0;
}
int open(const char* p, int f, int m) {
  const int fd = platform::tables::posixFileMethods().open(p, f, m);
  if (fd >= 0) g_paths[fd] = p;
  return fd;
}
int sync(int fd) {
  g_syncs += isPorez2(fd);
  return platform::tables::posixFileMethods().sync(fd);
}
// Every write of the table's record count lost.
long long dropHeader(int fd, const void* b, std::uint64_t n, std::uint64_t o) {
  const std::string name = std::filesystem::path(g_paths[fd]).filename().string();
  // Only writes to the table file that begin below offset 8 are dropped, which covers the record
  // count at bytes 4 to 7. Returning n makes the drop look like a full write.
  if (isPorez2(fd) && name.size() > 4 && std::tolower(static_cast<unsigned char>(name.back())) == 'f' && o < 8) {
    ++g_headerWrites;
    return static_cast<long long>(n);
  }
  return platform::tables::posixFileMethods().pwrite(fd, b, n, o);
}
}  // namespace cut

std::uint32_t porez2HeaderCount(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  unsigned char h[8] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  // In a dBASE header, bytes 4 to 7 hold the record count, little-endian. The array starts at
  // zero, so a short file reads as a count of 0.
  return std::uint32_t(h[4]) | std::uint32_t(h[5]) << 8 | std::uint32_t(h[6]) << 16 | std::uint32_t(h[7]) << 24;
}

TEST_F(Totals, Porez2CutAfterItsEmptyingIsSetRightByTheNextBreakdown) {
  const std::string three = lineTable("FA_", 7, {{"1", "100"}, {"1", "10", "0", "13"}, {"1", "50", "0", "0"}});
  const std::string one = lineTable("FA_", 8, {{"2", "10", "0", "5"}});
  // Three rates leave three rows and a header count of 3.
  ASSERT_TRUE(IZR_POREZ(three));
  ASSERT_EQ(porez2Rows().size(), 3u);
  platform::tables::FileMethods m = platform::tables::posixFileMethods();
  m.open = cut::open;
  m.sync = cut::sync;
  m.pwrite = cut::dropHeader;
  cut::g_syncs = cut::g_headerWrites = 0;
  {
    platform::tables::FileMethodsGuard lost(m);
    ASSERT_TRUE(IZR_POREZ(one));
  }
  EXPECT_EQ(cut::g_syncs, 0) << "a work table is never synced";
  ASSERT_GT(cut::g_headerWrites, 0);
  EXPECT_EQ(porez2HeaderCount(porez2Path()), 3u) << "the header as the cut left it";
  bool opened = false;
  // The file holds one row while the header still says 3. The reader returns just that row: 2 × 10
  // at 5 %, a base of 2000 and VAT of 100.
  EXPECT_EQ(porez2Rows(&opened), (std::vector<Porez2Row>{{500, 2000, 100}}));
  EXPECT_TRUE(opened);

  // Header writes are kept again, and syncs are still counted.
  m.pwrite = platform::tables::posixFileMethods().pwrite;
  cut::g_syncs = 0;
  {
    platform::tables::FileMethodsGuard counting(m);
    ASSERT_TRUE(IZR_POREZ(three));
  }
  EXPECT_EQ(cut::g_syncs, 0);
  EXPECT_EQ(porez2Rows(), (std::vector<Porez2Row>{{2500, 10000, 2500}, {1300, 1000, 130}, {0, 5000, 0}}));
  EXPECT_EQ(porez2HeaderCount(porez2Path()), 3u);
  ASSERT_TRUE(IZR_POREZ(one));
  // With header writes kept, the count follows the new single row.
  EXPECT_EQ(porez2HeaderCount(porez2Path()), 1u);
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::partners::lines::testing
