// stations_test.cpp - goods receipts on two stations, the second a process
// of its own (receipts_station): numbers claimed at the same moment differ,
// one receipt is taken over once, two receipts of one product taken over at
// once lose no quantity, and a receipt open on one station keeps the other's
// take-over waiting until it is left or the wait is given up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "zolt/core/live_rows.h"
#include "zolt/core/util.h"
#include "zolt/core/money.h"
#include "zolt/kit/counter.h"
#include "zolt/lines/tests/lines_kit/lines_fixture.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/take_over.h"

namespace zolt::receipts::testing {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;
using platform::Value;
namespace dates = platform::dates;

class ReceiptStations : public partners::lines::testing::LinesTest {
 protected:
  void SetUp() override {
    LinesTest::SetUp();
    core::setVarText("ADR_AKT", "adr_2");
    core::setOpenWait(0.2);
  }
  void release() { std::ofstream(dir_ / "release") << "go"; }

  void append(const std::string& table, const std::vector<std::pair<std::string, Value>>& fields) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / (table + ".dbf")).string(),
                      {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().appendBlank().isOk());
    for (const auto& [f, v] : fields) ASSERT_TRUE(s.current().replace(f, v).isOk()) << f;
    ASSERT_TRUE(s.closeAll().isOk());
  }
  void reindex(const std::string& table, const std::string& index, const std::string& key) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / (table + ".dbf")).string(),
                      {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().createIndex((dbf() / (index + ".ntx")).string(), key).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // Domestic receipt `number` into VELEPROD from supplier 5: one line of
  // `code` at `price`, `quantity` pieces; the counter is left as it is.
  void receipt(long number, const std::string& code, const std::string& price, const std::string& quantity) {
    const Value n = Value::number(double(number));
    append("KLK_IMNK", {{"RBR_KALK", n}, {"BAZA_ZAP", Value::character("KALK_02")}, {"PREUZETA", Value::logical(false)},
                        {"SKLAD", Value::character("VELEPROD")}, {"SIF_DOB", Value::character("5")},
                        {"DOBAV", Value::character("Podravka d.d.")}, {"DAT_KALK", Value::date(dates::fromYmd(2026, 3, 2))},
                        {"BR_RAC", Value::character("R-" + std::to_string(number))}});
    append("KAZG_02", {{"RBR_KALK", n}, {"SIF_DOB", Value::character("5")}, {"DOBAV", Value::character("Podravka d.d.")},
                       {"VR_DRZ", Value::character("1")}, {"RACUN", Value::character("R-" + std::to_string(number))},
                       {"R1_R2", Value::character("1")}, {"DAT_RAC", Value::date(dates::fromYmd(2026, 2, 27))},
                       {"VALUTA", Value::date(dates::fromYmd(2026, 3, 29))},
                       {"DATUM", Value::date(dates::fromYmd(2026, 3, 2))}});
    append("KALK_02", {{"RBR_KALK", n}, {"BR_STVK", Value::number(1)}, {"SIF_PRO1", Value::character(code)},
                       {"NAZIV1", Value::character("Artikl " + code)}, {"GP", Value::character("HRANA")},
                       {"MJ", Value::character("KOM")}, {"CJ_KN", Value::character(price)},
                       {"KOLICINA", Value::character(quantity)}, {"POREZ", Value::character("5.00%")},
                       {"VEL_CIJ", Value::character(price)}});
    reindex("KLK_IMNK", "klk_imnk", "RBR_KALK");
    reindex("KAZG_02", "kazg_02", "RBR_KALK");
    reindex("KALK_02", "kalk_02", "STR(RBR_KALK,8)+STR(BR_STVK,8)");
  }
  // Live rows of a table, every field trimmed.
  std::vector<std::map<std::string, std::string>> rows(const std::string& table) {
    tb::WorkAreas s;
    std::vector<std::map<std::string, std::string>> out;
    EXPECT_TRUE(s.use((dbf() / (table + ".dbf")).string()).isOk()) << table;
    (void)core::forEachLive(s.current(), [&](const core::RowView& r) {
      std::map<std::string, std::string> row;
      for (const tb::FieldDef& f : s.current().table().fields()) row[f.name] = core::trim(r.raw(r.field(f.name)));
      out.push_back(row);
      return true;
    });
    (void)s.closeAll();
    return out;
  }
  std::map<std::string, std::string> card(const std::string& code) {
    for (const auto& r : rows("skl_1"))
      if (r.at("SIF_PRO1") == code) return r;
    return {};
  }
  std::vector<long> domesticNumbers() {
    std::vector<long> out;
    for (const auto& r : rows("KLK_IMNK"))
      if (r.at("BAZA_ZAP") == "KALK_02") out.push_back(std::stol(r.at("RBR_KALK")));
    return out;
  }
  long counter() { return documents::readCounter({"KLK_RBR", "RBR_KALK2"}).value_or(-1); }
};

// Two stations have the same new number proposed: this one takes it (the
// register holds it while its entry stands) and leaves before the header is
// stored, so the number goes with the entry; the other station, confirming
// the number after that, gets it, and the counter stays at it.
TEST_F(ReceiptStations, ANumberLeftBeforeItsHeaderGoesToTheStationThatConfirmsItNext) {
  const long next = counter() + 1;
  auto other = startStation({"number", "20000"}, "receipts_station");
  ASSERT_TRUE(other->readUntil("PROPOSED")) << other->output();
  std::vector<long> numbers;
  kit().keys("Enter Enter").check("this station's number", [&](const platform::console::Screen&) {
    numbers = domesticNumbers();
    return std::string();
  });
  kit().keys("Esc");
  KAL_ULAZ();
  expectScriptClean();
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), next), 1) << "held while the entry stood";
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), next + 1), 0);
  const std::vector<long> left = domesticNumbers();
  EXPECT_EQ(std::count(left.begin(), left.end(), next), 0) << "gone with the entry";
  release();
  EXPECT_EQ(other->finish(), 0) << other->output();
  EXPECT_NE(other->output().find("GOT " + std::to_string(next)), std::string::npos) << other->output();
  EXPECT_EQ(counter(), next);
}

TEST_F(ReceiptStations, OneReceiptTakenOverFromTwoStationsPostsOnce) {
  const long n = counter() + 1;
  receipt(n, "1003", "0.60", "50");
  const double before = std::stod(card("1003").at("SKL_KOL"));
  auto other = startStation({"take", "2", std::to_string(n), "20000"}, "receipts_station");
  release();
  const TakeOverOutcome here = takeOver(ReceiptKind::Domestic, n);
  EXPECT_EQ(other->finish(), 0);
  const bool there = other->output().find("DONE\n") != std::string::npos &&
                     other->output().find("NOT DONE") == std::string::npos;
  EXPECT_NE(here.done, there) << here.message << " / " << other->output();
  EXPECT_DOUBLE_EQ(std::stod(card("1003").at("SKL_KOL")), before + 50);
  int journal = 0, book = 0;
  for (const auto& r : rows("STATIST")) journal += r.at("BR_DOK") == std::to_string(n) && r.at("DOK") == "KAL";
  for (const auto& r : rows("KUR")) book += r.at("RBR_KALK") == std::to_string(n);
  EXPECT_EQ(journal, 1);
  EXPECT_EQ(book, 1);
}

TEST_F(ReceiptStations, TwoReceiptsOfOneProductAtOnceLoseNothing) {
  const long a = counter() + 1, b = a + 1;
  receipt(a, "1007", "1.20", "40");
  receipt(b, "1007", "0.90", "30");
  const auto c = card("1007");
  const double stock = std::stod(c.at("SKL_KOL")), average = std::stod(c.at("NAB_CIJ2"));
  auto other = startStation({"take", "2", std::to_string(a), "20000"}, "receipts_station");
  release();
  const TakeOverOutcome here = takeOver(ReceiptKind::Domestic, b);
  EXPECT_EQ(other->finish(), 0);
  EXPECT_TRUE(here.done) << here.message;
  EXPECT_NE(other->output().find("DONE"), std::string::npos);
  EXPECT_EQ(other->output().find("NOT DONE"), std::string::npos) << other->output();
  // Either order of a sequential posting: the average in cents, each step
  // rounded half away from zero.
  auto step = [](double p1, double q1, double p2, double q2) { return money::round2((p1 * q1 + p2 * q2) / (q1 + q2)); };
  const double ab = step(step(average, stock, 1.20, 40), stock + 40, 0.90, 30);
  const double ba = step(step(average, stock, 0.90, 30), stock + 30, 1.20, 40);
  const auto after = card("1007");
  EXPECT_DOUBLE_EQ(std::stod(after.at("SKL_KOL")), stock + 70);
  const double got = std::stod(after.at("NAB_CIJ2"));
  EXPECT_TRUE(got == ab || got == ba) << got << " not " << ab << " or " << ba;
}

TEST_F(ReceiptStations, AReceiptOpenOnAnotherStationKeepsTheTakeOverWaiting) {
  const long n = counter() + 1;
  receipt(n, "1009", "0.55", "12");
  auto other = startStation({"open", "20000"}, "receipts_station");
  ASSERT_TRUE(other->readUntil("OPEN")) << other->output();
  // A wait that runs out, then one given up with Esc: nothing written.
  TakeOverOutcome r = takeOver(ReceiptKind::Domestic, n);
  EXPECT_FALSE(r.done);
  EXPECT_NE(r.message.find("zauzeta na drugom mjestu"), std::string::npos) << r.message;
  core::setOpenWait(0);
  kit().keys("Esc");
  r = takeOver(ReceiptKind::Domestic, n);
  EXPECT_FALSE(r.done);
  EXPECT_NE(r.message.find("zauzeta na drugom mjestu"), std::string::npos) << r.message;
  for (const auto& reg : rows("KLK_IMNK"))
    if (reg.at("BAZA_ZAP") == "KALK_02" && reg.at("RBR_KALK") == std::to_string(n)) {
      EXPECT_EQ(reg.at("PREUZETA"), "F");
    }
  // Once the other station leaves it, the take-over goes through.
  release();
  EXPECT_EQ(other->finish(), 0);
  EXPECT_NE(other->output().find("CLOSED"), std::string::npos);
  core::setOpenWait(0.2);
  r = takeOver(ReceiptKind::Domestic, n);
  EXPECT_TRUE(r.done) << r.message;
}

// Another station holds the stock journal for itself (its analytic card's
// "Ažuriranje", a pack): the take-over waits with row 24 saying so. Given up
// with Esc, nothing was stored and row 24's message says so; let go during
// the wait, the receipt is taken over whole.
TEST_F(ReceiptStations, AJournalHeldForItselfKeepsTheTakeOverWaiting) {
  const long n = counter() + 1;
  receipt(n, "1004", "0.70", "20");
  const double before = std::stod(card("1004").at("SKL_KOL"));
  auto holder = std::make_unique<tb::WorkAreas>();
  ASSERT_TRUE(holder->use((dbf() / "STATIST.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive}).isOk());
  const auto waits = [](const platform::console::Screen& s) {
    return s.rowText(24).find("NETKO JE ZAUZEO DATOTEKU") != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  };
  const auto journalRows = [&] {
    int found = 0;
    for (const auto& r : rows("STATIST")) found += r.at("BR_DOK") == std::to_string(n) && r.at("DOK") == "KAL";
    return found;
  };
  const auto takenOver = [&] {
    for (const auto& reg : rows("KLK_IMNK"))
      if (reg.at("BAZA_ZAP") == "KALK_02" && reg.at("RBR_KALK") == std::to_string(n)) return reg.at("PREUZETA") == "T";
    return false;
  };

  kit().check("row 24 says the take-over waits", waits);
  kit().keys("Esc");
  TakeOverOutcome r = takeOver(ReceiptKind::Domestic, n);
  EXPECT_FALSE(r.done);
  EXPECT_NE(r.message.find("STATIST nije dostupna"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("nije provedeno; ponovite ga."), std::string::npos) << r.message;
  EXPECT_FALSE(takenOver());
  EXPECT_DOUBLE_EQ(std::stod(card("1004").at("SKL_KOL")), before);
  for (const auto& e : fs::directory_iterator(dbf()))
    EXPECT_NE(core::upper(e.path().extension().string()), ".JRN") << "no journal is left: " << e.path();

  kit().check("the journal let go while the take-over waits", [&](const platform::console::Screen& s) {
    const std::string said = waits(s);
    holder.reset();
    return said;
  });
  r = takeOver(ReceiptKind::Domestic, n);
  EXPECT_TRUE(r.done) << r.message;
  expectScriptClean();
  EXPECT_TRUE(takenOver());
  EXPECT_EQ(journalRows(), 1);
  EXPECT_DOUBLE_EQ(std::stod(card("1004").at("SKL_KOL")), before + 20);
}

}  // namespace
}  // namespace zolt::receipts::testing
