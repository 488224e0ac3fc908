// The demo's past days at the till, as the build left them: every receipt
// fiscalised and settled, the archives, the books and the cards agreeing,
// and today's station folder without receipts for the newcomer.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <set>

#include "zolt/core/platform/text/codepage.h"
#include "zolt/retail/print.h"
#include "zolt/warehouse/journal.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::retail::testing {
namespace {

namespace fs = std::filesystem;
using warehouse::testing::Row;

class DemoTill : public warehouse::testing::WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    core::setVarText("MSKLAD", "TRGOVINA");
  }
  static long long cents(double v) { return std::llround(v * 100); }
  // The demo sells only on the past days of the build's year: the days of
  // the year before the build day.
  static int pastDaysOfTheYear() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t.tm_yday;
  }
};

TEST_F(DemoTill, PastDaysAreSettledAndTheBooksAgree) {
  // Nothing left at the station: no header, no line table, no journal.
  EXPECT_TRUE(live("malo", "DBF2VAR").empty());
  for (const auto& e : fs::directory_iterator(dir_ / "JADRAN" / "DBF2")) {
    const std::string f = core::upper(e.path().filename().string());
    EXPECT_FALSE(f.size() == 12 && f[0] == 'M' && std::isdigit(static_cast<unsigned char>(f[1]))) << f;
    EXPECT_NE(f, "MAL_KONT.JRN");
  }
  for (const auto& e : fs::directory_iterator(dir_ / "JADRAN" / "DBF"))
    EXPECT_NE(core::upper(e.path().extension().string()), ".JRN") << e.path();

  const std::vector<Row> headers = live("MALO_P");
  if (headers.empty() && pastDaysOfTheYear() < 1) GTEST_SKIP() << "built on 1 January: no past day to sell on";
  ASSERT_FALSE(headers.empty()) << "the demo has settled receipts";
  std::set<platform::DayNumber> days;
  std::map<std::string, long long> paid;
  for (const Row& h : headers) {
    EXPECT_EQ(text(h, "JIR").size(), 36u) << text(h, "BR_MALO");
    days.insert(h.at("DATUM").day());
    paid[text(h, "BR_MALO")] = cents(num(h, "IZN_CASH")) + cents(num(h, "IZN_CEK")) + cents(num(h, "IZN_CARD")) +
                               cents(num(h, "IZN_TRANS")) + cents(num(h, "IZN_OST"));
  }
  // The counter stands on the last receipt: the newcomer's first is the next.
  ASSERT_FALSE(live("MAL_RBR", "DBF2VAR").empty());
  EXPECT_EQ(std::atol(text(live("MAL_RBR", "DBF2VAR")[0], "BR").c_str()), long(headers.size()));

  // The archived lines add up to what each receipt was paid.
  std::map<std::string, long long> sold;
  long long all = 0;
  for (const Row& l : live("MALOPROD")) {
    sold[text(l, "BR_MALO")] += cents(num(l, "IZNOS"));
    all += cents(num(l, "IZNOS"));
  }
  EXPECT_EQ(sold, paid);

  // The book of issued invoices and its payments carry the same takings.
  long long book = 0, payments = 0;
  std::set<std::pair<std::string, std::string>> rows;
  for (const Row& k : live("KIR"))
    if (text(k, "VRST_DOK") == "B" && days.count(k.at("DATUM").day())) {
      book += cents(num(k, "UK_IZNOS"));
      rows.insert({text(k, "BR_IFA"), text(k, "KUPAC")});
    }
  for (const Row& u : live("KIR_UPL"))
    if (rows.count({text(u, "BR_IFA"), text(u, "KUPAC")})) payments += cents(num(u, "UPL_IZN"));
  EXPECT_EQ(book, all);
  EXPECT_EQ(payments, all);

  // The trade book's day rows and business-customer rows too.
  long long trade = 0;
  for (const Row& t : live("TRGOVAC")) {
    const std::string opis = platform::cp::cp852ToUtf8(text(t, "OPIS"));
    if (!days.count(t.at("DATUM").day())) continue;
    if (opis.rfind("Dnevni utržak", 0) == 0 || opis.rfind("Obračun ", 0) == 0 || opis.rfind("R1 račun ", 0) == 0)
      trade += cents(num(t, "PROD_IZN"));
  }
  EXPECT_EQ(trade, all);

  // The quantity reconciliation of the shop changes no card.
  const auto shop = warehouse::findWarehouse("TRGOVINA");
  ASSERT_TRUE(shop);
  warehouse::setActiveWarehouse(*shop);
  const std::string cards = shop->table();
  const std::vector<Row> before = live(cards);
  EXPECT_GT(warehouse::reconcileQuantities(), 0);
  const std::vector<Row> after = live(cards);
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_DOUBLE_EQ(num(after[i], "SKL_KOL"), num(before[i], "SKL_KOL")) << text(before[i], "SIF_PRO1");
}

TEST_F(DemoTill, AnArchivedReceiptReprintsWithItsOwnNumberAndCodes) {
  // The business customer's receipt of the demo, by transfer: both forms.
  std::string number, jir;
  for (const Row& h : live("MALO_P"))
    if (h.at("R1").flag()) {
      number = text(h, "BR_MALO");
      jir = text(h, "JIR");
    }
  // The business customer bought two days before the build day.
  if (number.empty() && pastDaysOfTheYear() < 2) GTEST_SKIP() << "built in the year's first days: no such sale";
  ASSERT_FALSE(number.empty());
  const std::string fiscal = std::to_string(std::atol(number.substr(1).c_str())) + "/1/1";
  TillSettings s;
  s.premises = "9";  // the till's settings now: the reprint keeps the archived ones
  s.codePage = "852";  // as the demo station's
  s.printFile = (dir_ / "RACUN.TXT").string();
  core::setVarText("MBR", number);
  core::setVarText("ADR_AKT", "adr_1");
  // As the archive reports open them: the headers under the alias MALO.
  ASSERT_TRUE(core::openTable("DBFVAR", "MALO_P", "MALO", false, 1, {"malo_p"}));
  ASSERT_TRUE(core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 1, {"malo_br"}));
  MAL_ST4(s);
  (void)platform::tables::workAreas().closeAll();
  std::ifstream in(s.printFile, std::ios::binary);
  const std::string text = platform::cp::cp852ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_NE(text.find("Račun br. " + fiscal), std::string::npos) << text;
  EXPECT_NE(text.find("- R1 obrazac (plaćen gotovinom) -"), std::string::npos) << text;
  EXPECT_NE(text.find("JIR:" + jir), std::string::npos) << text;
  EXPECT_NE(text.find("Vel.cij."), std::string::npos) << "net prices for the business customer";
}

}  // namespace
}  // namespace zolt::retail::testing
