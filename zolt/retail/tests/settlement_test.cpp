// The day-end settlement: what it writes for a table of receipts, that an
// interruption at any write is finished by the next run with exactly the
// tables of an uninterrupted one, and the receipts it must keep.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/modules.h"
#include "zolt/core/money.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/partners/files.h"
#include "zolt/retail/line_table_bin.h"
#include "zolt/retail/payment.h"
#include "zolt/retail/reprint.h"
#include "zolt/retail/settlement.h"
#include "zolt/retail/tests/retail_fixture.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::retail::testing {
namespace {
namespace fs = std::filesystem;

struct Header {
  std::string number;
  char kind = 'G';
  double total = 0;
  bool business = false;
  std::string partner;
  double cheque = 0;  // besides the kind's part
};

class Settle : public RetailTest {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    warehouse("TRGOVINA", 'M', 9,
              {card("A1", 10.00, 25), card("B1", 11.30, 13), card("SOK", 1.75, 25), card("P10", 10.00, 25),
               card("X1", 5.00, 25), card("W5", 1.00, 25), card("W6", 1.40, 25)},
              "7");
    partners::setActivePartnerFile("KUPCI", 1);
    setup.date = platform::dates::fromYmd(2026, 3, 2);
    setup.tillNumber = "1";
    setup.premises = "1";
    setup.separator = "/";
    setup.shop = "7";
    setup.warehouse = "TRGOVINA";
    setup.r1r2 = "1";
  }
  static Row card(const std::string& code, double retail, double rate) {
    return {{"SIF_PRO1", C(code)}, {"NAZIV1", C("Artikl " + code)}, {"MALO_CIJ", N(retail)},
            {"VELE_CIJ", N(std::round(retail / (1 + rate / 100) * 100) / 100)},
            {"NAB_CIJ2", N(1.00)}, {"POREZ", N(rate)}, {"SKL_KOL", N(100)}, {"GR_PR", C("GRUPA")},
            {"MJ_JED", C("kom")}};
  }
  void receiptRows(const Header& h, const std::vector<TestLine>& lines) {
    if (!lines.empty()) lineTable(h.number, lines);
    Row r{{"BR_MALO", C(h.number)},   {"DATUM", D(2026, 3, 2)},        {"VRIJEME", C("09:00:00")},
          {"STATUS", C("P")},         {"R1", L(h.business)},           {"SIF_STR", C(h.partner)},
          {"FISK_PROST", C("1")},     {"FISK_NAPL", C("1")},           {"BLAGAJNIK", C("Ana Horvat")},
          {"BLAG_OIB", C("12345678903")}, {"NAC_PLAC", C(std::string(1, h.kind))},
          {"JIR", C("0a1b2c3d-1111-4222-a333-444455556666")}};
    const char* field = h.kind == 'K' ? "IZN_CARD" : h.kind == 'C' ? "IZN_CEK" : h.kind == 'T' ? "IZN_TRANS"
                        : h.kind == 'O' ? "IZN_OST" : "IZN_CASH";
    r[field] = N(h.total - h.cheque);
    if (h.cheque) r["IZN_CEK"] = N(h.cheque);
    append("malo", {r}, "DBF2VAR", {"malo"});
  }
  SettlementResult run() {
    std::string cards, partnersAlias;
    EXPECT_TRUE(openDayTables(cards, partnersAlias));
    setup.cards = cards;
    setup.partners = partnersAlias;
    SettlementResult r = settleReceipts(setup);
    (void)platform::tables::workAreas().closeAll();
    return r;
  }
  std::vector<Row> trade(const std::string& opisUtf8) {
    std::vector<Row> out;
    for (const Row& r : live("TRGOVAC"))
      if (text(r, "OPIS") == platform::cp::utf8ToCp852(opisUtf8) && r.at("DATUM").day() == setup.date)
        out.push_back(r);
    return out;
  }
  std::vector<Row> kir(const std::string& kupacPrefix) {
    std::vector<Row> out;
    // Only this settlement's rows: the demo's own invoices are in the book too.
    for (const Row& r : live("KIR"))
      if (text(r, "KUPAC").rfind(kupacPrefix, 0) == 0 && text(r, "VRST_DOK") == "B" &&
          r.at("DATUM").day() == setup.date)
        out.push_back(r);
    return out;
  }
  // The tables the settlement writes, as text, for comparing runs.
  std::string snapshot() {
    std::ostringstream o;
    for (const char* t : {"MALOPROD", "MALO_P", "MALO_X", "TRGOVAC", "KIR", "KIR_UPL", "NIVEL", "STATIST", "skl_9"}) {
      o << "[" << t << "]\n";
      for (const Row& r : live(t)) {
        for (const auto& [f, v] : r) o << f << "=" << (v.isNumber() ? std::to_string(v.num()) : v.isDate() ? std::to_string(v.day()) : v.isLogical() ? (v.flag() ? "T" : "F") : core::trim(v.text())) << ";";
        o << "\n";
      }
    }
    o << "[MALO]\n";
    for (const Row& r : live("malo", "DBF2VAR")) o << text(r, "BR_MALO") << "\n";
    for (auto& e : fs::directory_iterator(dir_ / "JADRAN" / "DBF2"))
      if (e.path().filename().string().rfind("M1", 0) == 0) o << "table " << e.path().filename() << "\n";
    return o.str();
  }
  // The journals left in the company and station folders.
  std::vector<std::string> journals() {
    std::vector<std::string> out;
    for (const char* folder : {"DBF", "DBF2"})
      for (auto& e : fs::directory_iterator(dir_ / "JADRAN" / folder))
        if (core::upper(e.path().extension().string()) == ".JRN") out.push_back(e.path().filename().string());
    return out;
  }
  // The station's settlement journal, in the company folder: premises 1,
  // till 1, station folder DBF2.
  fs::path journal() const { return dir_ / "JADRAN" / "DBF" / "MAL_KONT_1_1_DBF2.JRN"; }
  SettlementSetup setup;
};

TEST_F(Settle, TwoPlainReceiptsGoToTheArchiveAndTheDayRows) {
  receiptRows({"1000001", 'G', 10.00}, {{"A1", 1, 10.00}});
  receiptRows({"1000002", 'K', 20.00}, {{"A1", 2, 10.00}});
  setup.first = 1000001;
  setup.last = 1000002;
  const auto payments = live("KIR_UPL").size();  // the demo invoices' payments
  const auto archived = live("MALOPROD").size(), headers = live("MALO_P").size();  // the demo's past days
  auto r = run();
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(live("MALOPROD").size(), archived + 2);
  EXPECT_EQ(live("MALO_P").size(), headers + 2);
  EXPECT_TRUE(live("malo", "DBF2VAR").empty());
  EXPECT_FALSE(fs::exists(dir_ / "JADRAN" / "DBF2" / "M1000001.dbf"));
  EXPECT_FALSE(fs::exists(dir_ / "JADRAN" / "DBF2" / "MAL_KONT.JRN"));
  EXPECT_TRUE(journals().empty());
  auto cash = trade("Dnevni utržak");
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_DOUBLE_EQ(num(cash[0], "PROD_IZN"), 10.00);
  EXPECT_EQ(text(cash[0], "BR_PROD"), "7");
  ASSERT_EQ(trade("Obračun kred.kart.").size(), 1u);
  EXPECT_DOUBLE_EQ(num(trade("Obračun kred.kart.")[0], "PROD_IZN"), 20.00);
  auto k = kir("BLAGAJNA");
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(text(k[0], "BR_IFA"), "1/1/1-2/1/1");
  EXPECT_DOUBLE_EQ(num(k[0], "UK_IZNOS"), 30.00);
  EXPECT_DOUBLE_EQ(num(k[0], "O_25_OSN"), 24.00);
  EXPECT_DOUBLE_EQ(num(k[0], "O_25_POR"), 6.00);
  EXPECT_EQ(live("KIR_UPL").size(), payments + 1);
  EXPECT_EQ(r.takings.cash, 1000);
  EXPECT_EQ(r.takings.card, 2000);

  // The same date again adds to the day row instead of a second one.
  receiptRows({"1000003", 'G', 10.00}, {{"A1", 1, 10.00}});
  setup.first = setup.last = 1000003;
  ASSERT_TRUE(run().completed);
  cash = trade("Dnevni utržak");
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_DOUBLE_EQ(num(cash[0], "PROD_IZN"), 20.00);
  EXPECT_EQ(kir("BLAGAJNA").size(), 2u);
}

// A refund paid in cash, its header split as the payment screen splits it,
// takes the day's cash down: no cheque or other part appears.
TEST_F(Settle, ARefundPaidInCashTakesTheDaysCashDown) {
  receiptRows({"1000001", 'G', 20.00}, {{"A1", 2, 10.00}});
  lineTable("1000002", {{"A1", -1, 10.00}});
  const PaymentParts p = paymentParts(kCash, -1000, 0);
  append("malo",
         {{{"BR_MALO", C("1000002")}, {"DATUM", D(2026, 3, 2)}, {"VRIJEME", C("09:10:00")}, {"STATUS", C("P")},
           {"FISK_PROST", C("1")}, {"FISK_NAPL", C("1")}, {"BLAGAJNIK", C("Ana Horvat")},
           {"BLAG_OIB", C("12345678903")}, {"NAC_PLAC", C("G")}, {"JIR", C("0a1b2c3d-1111-4222-a333-444455556667")},
           {"IZN_CASH", N(money::toNumber(p.cash))}, {"IZN_CEK", N(money::toNumber(p.cheque))}, {"IZN_CARD", N(money::toNumber(p.card))},
           {"IZN_TRANS", N(money::toNumber(p.transfer))}, {"IZN_OST", N(money::toNumber(p.other))}}},
         "DBF2VAR", {"malo"});
  setup.first = 1000001;
  setup.last = 1000002;
  const auto r = run();
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.takings.cash, 1000);
  EXPECT_EQ(r.takings.cheque + r.takings.card + r.takings.transfer + r.takings.other, 0);
  const auto cash = trade("Dnevni utržak");
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_DOUBLE_EQ(num(cash[0], "PROD_IZN"), 10.00);
  EXPECT_TRUE(trade("Obračun čekova").empty());
}

// Two receipts that each fit their fields make a day whose takings do not
// fit the book's UK_IZNOS (999,999,999,999.99): the day-end is refused
// before its first write, with the limit named, and the receipts stay.
TEST_F(Settle, ADayTooLargeForTheBookIsRefusedBeforeItsFirstWrite) {
  receiptRows({"1000001", 'G', 600000000000.00}, {{"A1", 1, 600000000000.00}});
  receiptRows({"1000002", 'G', 600000000000.00}, {{"A1", 1, 600000000000.00}});
  setup.first = 1000001;
  setup.last = 1000002;
  const std::string before = snapshot();
  const SettlementResult r = run();
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(r.tooLarge, platform::cp::utf8ToCp852("Iznos obračuna utrška je prevelik (najviše 999,999,999,999.99) !"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(fs::exists(dir_ / "JADRAN" / "DBF2" / "MAL_KONT.JRN"));
  EXPECT_EQ(live("malo", "DBF2VAR").size(), 2u);
}

TEST_F(Settle, BusinessReceiptsPricesMarksAndPackaging) {
  auto partner = live("adr_1").at(0);
  const std::string code = text(partner, "SIFRA1");
  // Business customer paying by card; a marked line goes back to stock.
  receiptRows({"1000001", 'K', 15.00, true, code}, {{"A1", 1, 10.00}, {"X1", 1, 5.00, 0, 25, 0, "X"}});
  // 10 % discount on a card price of 10.00; a price of 12.00 against 10.00;
  // 0.50 fee on four bottles.
  receiptRows({"1000002", 'G', 28.00},
              {{"P10", 1, 10.00, 0, 25, 10}, {"A1", 1, 12.00}, {"SOK", 4, 1.75, 0.50, 25}});
  setup.first = 1000001;
  setup.last = 1000002;
  const auto before = kir(text(partner, "PODUZECE")).size();  // the demo's invoices to this partner
  ASSERT_TRUE(run().completed);

  auto own = trade("R1 račun 1/1/1 kart.");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_DOUBLE_EQ(num(own[0], "PROD_IZN"), 15.00);
  auto k = kir(text(partner, "PODUZECE"));
  ASSERT_EQ(k.size(), before + 1);
  k.erase(k.begin(), k.begin() + long(before));
  EXPECT_EQ(text(k[0], "KUPAC"), text(partner, "PODUZECE") + ", " + text(partner, "MJESTO"));
  EXPECT_EQ(text(k[0], "BR_IFA"), "1/1/1");
  EXPECT_DOUBLE_EQ(num(k[0], "UK_IZNOS"), 15.00);  // the marked line is booked too
  EXPECT_DOUBLE_EQ(num(k[0], "O_25_OSN"), 12.00);

  auto cards = live("skl_9");
  auto cardOf = [&](const std::string& c) {
    for (auto& r : cards)
      if (text(r, "SIF_PRO1") == c) return r;
    return Row{};
  };
  EXPECT_DOUBLE_EQ(num(cardOf("X1"), "SKL_KOL"), 101);
  ASSERT_EQ(live("MALO_X").size(), 1u);
  EXPECT_DOUBLE_EQ(num(live("MALO_X")[0], "KOLICINA"), 1);
  EXPECT_DOUBLE_EQ(num(cardOf("P10"), "MALO_CIJ"), 10.00);

  std::vector<std::pair<double, double>> changes;
  for (const Row& r : live("NIVEL"))
    if (r.at("DATUM").day() == setup.date) changes.emplace_back(num(r, "S_CIJ"), num(r, "N_CIJ"));
  EXPECT_NE(std::find(changes.begin(), changes.end(), std::make_pair(10.0, 9.0)), changes.end());
  EXPECT_NE(std::find(changes.begin(), changes.end(), std::make_pair(10.0, 12.0)), changes.end());

  auto day = kir("BLAGAJNA");
  ASSERT_EQ(day.size(), 1u);
  EXPECT_DOUBLE_EQ(num(day[0], "NPOR_UK"), 2.00);
  EXPECT_DOUBLE_EQ(num(day[0], "UK_IZNOS"), 28.00);
  // 9.00 + 12.00 + 5.00 at 25 %: base 7.20 + 9.60 + 4.00.
  EXPECT_DOUBLE_EQ(num(day[0], "O_25_OSN"), 20.80);
  EXPECT_DOUBLE_EQ(num(day[0], "O_25_POR"), 5.20);
  ASSERT_EQ(trade("Odobreni popusti").size(), 1u);
  EXPECT_DOUBLE_EQ(num(trade("Odobreni popusti")[0], "NAB_IZN"), -1.00);
}

// Bottles with a 0.50 fee sold under a 5 % discount: the discount is off
// the goods, the fee stays whole, and the day-end compares the goods' price
// (without the fee) with the card's. Figures by hand:
//   W5 × 3 at 1.50 (card 1.00 + 0.50): goods 3.00, discount 0.15, IZNOS 4.35,
//     fee 1.50, gross 2.85 = base 2.28 + VAT 0.57; sold at 0.95 against 1.00
//   W6 × 1 at 1.90 (card 1.40 + 0.50): goods 1.40, discount 0.07, IZNOS 1.83,
//     fee 0.50, gross 1.33 = base 1.06 + VAT 0.27; sold at 1.33 against 1.40
TEST_F(Settle, ADiscountIsOffTheGoodsAndTheFeeStaysWholeDownToTheBooks) {
  receiptRows({"1000001", 'G', 6.18}, {{"W5", 3, 1.50, 0.50, 25, 5}, {"W6", 1, 1.90, 0.50, 25, 5}});
  setup.first = setup.last = 1000001;
  ASSERT_TRUE(run().completed);

  std::map<std::string, double> iznos;
  for (const Row& r : live("MALOPROD"))
    if (text(r, "BR_MALO") == "1000001") iznos[text(r, "SIF_PRO1")] = num(r, "IZNOS");
  EXPECT_DOUBLE_EQ(iznos["W5"], 4.35);
  EXPECT_DOUBLE_EQ(iznos["W6"], 1.83);

  struct Level {
    std::string code;
    double quantity, from, to, wholesale;
  };
  // The cards' wholesale prices: 1.00 / 1.25 = 0.80 and 1.40 / 1.25 = 1.12.
  const std::vector<Level> levels = {{"W5", 3, 1.00, 0.95, 0.80}, {"W6", 1, 1.40, 1.33, 1.12}};
  for (const Level& l : levels) {
    std::vector<Row> nivel, niv;
    for (const Row& r : live("NIVEL"))
      if (text(r, "SIF_PRO1") == l.code && r.at("DATUM").day() == setup.date) nivel.push_back(r);
    for (const Row& r : live("STATIST"))
      if (text(r, "SIF_PRO1") == l.code && text(r, "DOK") == "NIV" && r.at("DATUM").day() == setup.date)
        niv.push_back(r);
    ASSERT_EQ(nivel.size(), 1u) << l.code;
    EXPECT_DOUBLE_EQ(num(nivel[0], "KOLICINA"), l.quantity) << l.code;
    EXPECT_DOUBLE_EQ(num(nivel[0], "S_CIJ"), l.from) << l.code;
    EXPECT_DOUBLE_EQ(num(nivel[0], "N_CIJ"), l.to) << l.code;
    ASSERT_EQ(niv.size(), 2u) << l.code;
    EXPECT_DOUBLE_EQ(num(niv[0], "ULAZ"), -l.quantity) << l.code;
    EXPECT_DOUBLE_EQ(num(niv[0], "CIJENA"), l.from) << l.code;
    EXPECT_DOUBLE_EQ(num(niv[1], "ULAZ"), l.quantity) << l.code;
    EXPECT_DOUBLE_EQ(num(niv[1], "CIJENA"), l.to) << l.code;
    // The sale changes no card price: both rows carry the card's wholesale
    // and purchase prices, the retail price moves from the card's to the sold one.
    for (const Row& r : niv) {
      EXPECT_DOUBLE_EQ(num(r, "VEL_CIJ"), l.wholesale) << l.code;
      EXPECT_DOUBLE_EQ(num(r, "NAB_CIJ"), 1.00) << l.code;
    }
    EXPECT_DOUBLE_EQ(num(niv[0], "MAL_CIJ"), l.from) << l.code;
    EXPECT_DOUBLE_EQ(num(niv[1], "MAL_CIJ"), l.to) << l.code;
  }
  auto day = kir("BLAGAJNA");
  ASSERT_EQ(day.size(), 1u);
  EXPECT_DOUBLE_EQ(num(day[0], "UK_IZNOS"), 6.18);
  EXPECT_DOUBLE_EQ(num(day[0], "O_25_OSN"), 3.34);
  EXPECT_DOUBLE_EQ(num(day[0], "O_25_POR"), 0.84);
  EXPECT_DOUBLE_EQ(num(day[0], "NPOR_UK"), 2.00);
  ASSERT_EQ(trade("Dnevni utržak").size(), 1u);
  EXPECT_DOUBLE_EQ(num(trade("Dnevni utržak")[0], "PROD_IZN"), 6.18);
  ASSERT_EQ(trade("Odobreni popusti").size(), 1u);
  EXPECT_DOUBLE_EQ(num(trade("Odobreni popusti")[0], "NAB_IZN"), -0.22);
}

TEST_F(Settle, AReceiptWithoutItsLineTableStaysAtTheStation) {
  receiptRows({"1000001", 'G', 10.00}, {{"A1", 1, 10.00}});
  receiptRows({"1000002", 'G', 10.00, true, "1"}, {});  // no line table
  setup.first = 1000001;
  setup.last = 1000002;
  const auto books = live("KIR").size();  // the demo's invoices
  const auto headers = live("MALO_P").size();  // the demo's past days
  auto r = run();
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(r.kept, std::vector<std::string>{"1000002"});
  auto m = live("malo", "DBF2VAR");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(text(m[0], "BR_MALO"), "1000002");
  EXPECT_EQ(live("MALO_P").size(), headers + 1);
  EXPECT_EQ(kir("BLAGAJNA").size(), 1u);
  EXPECT_EQ(live("KIR").size(), books + 1);  // no zero-amount row for the business customer
}

// The line tables leave the station folder through its bin: none is left
// under its name, nor in the bin once the day-end is done, also one a
// stopped program left in the bin under a number settled now. A day of more
// tables than the day-end removes at once leaves them to the bin's thread.
TEST_F(Settle, LineTablesLeaveThroughTheBinWhichIsEmptiedAfterTheDayEnd) {
  const fs::path station = dir_ / "JADRAN" / "DBF2", bin = station / kLineTableBin;
  auto binFiles = [&] {
    std::vector<std::string> out;
    if (fs::exists(bin))
      for (const auto& e : fs::directory_iterator(bin)) out.push_back(e.path().filename().string());
    return out;
  };
  auto lineTables = [&] {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(station)) {
      const std::string f = core::upper(e.path().filename().string());
      n += f.size() == 12 && f[0] == 'M' && std::isdigit(static_cast<unsigned char>(f[1])) ? 1 : 0;
    }
    return n;
  };
  struct Day {
    const char* name;
    long receipts;
  };
  const long many = long(kBinEmptiedAtOnce) + 6;
  long first = 1000001;
  for (const Day& day : {Day{"a few receipts", 3}, Day{"more than removed at once", many}}) {
    // Left by a program stopped before it emptied the bin: an earlier table of the first number.
    fs::create_directories(bin);
    std::ofstream(bin / ("M" + std::to_string(first) + ".dbf")) << "an earlier day's lines";
    std::ofstream(bin / "M0999999.dbf") << "an earlier day's lines";
    const auto archived = live("MALOPROD").size();
    for (long n = first; n < first + day.receipts; ++n)
      receiptRows({std::to_string(n), 'G', 10.00}, {{"A1", 1, 10.00}});
    setup.first = first;
    setup.last = first + day.receipts - 1;
    ASSERT_EQ(lineTables(), std::size_t(day.receipts)) << day.name;
    const SettlementResult r = run();
    ASSERT_TRUE(r.completed) << day.name;
    EXPECT_EQ(lineTables(), 0u) << day.name;  // gone by name when the day-end returns
    waitForLineTableBins();
    EXPECT_EQ(binFiles(), std::vector<std::string>{}) << day.name;
    EXPECT_FALSE(fs::exists(bin)) << day.name;  // taken away once empty
    EXPECT_EQ(live("MALOPROD").size(), archived + std::size_t(day.receipts)) << day.name;
    EXPECT_EQ(r.takings.cash, 1000 * day.receipts) << day.name;
    EXPECT_TRUE(live("malo", "DBF2VAR").empty()) << day.name;
    first += day.receipts;
  }
}

// Another station sits in "Uplate" (the book and its payments open shared,
// a process of its own): the day-end books its rows into both at once.
TEST_F(Settle, SettlesWhileAnotherStationIsInThePaymentMenu) {
  receiptRows({"1000001", 'G', 10.00}, {{"A1", 1, 10.00}});
  setup.first = setup.last = 1000001;
  const auto payments = live("KIR_UPL").size();
  auto other = partners::testing::startStationProgram(dir_, "invoice_station", {"in", "uplate", "4000"});
  ASSERT_TRUE(other->readUntil("OPEN")) << other->output();
  const auto start = std::chrono::steady_clock::now();
  auto r = run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3))
      << "no wait for the other station (held 4 s)";
  ASSERT_TRUE(r.completed);
  EXPECT_EQ(kir("BLAGAJNA").size(), 1u);
  EXPECT_EQ(live("KIR_UPL").size(), payments + 1);
  EXPECT_EQ(other->finish(), 0) << other->output();
  EXPECT_NE(other->output().find("DONE"), std::string::npos);
}

// Every write point is tried; the points are shared out over four cases so
// they run side by side.
class SettleInterrupted : public Settle {
 protected:
  void everyFourthWrite(std::size_t first);
  // The company put back from `saved`, then the day-end killed at the first
  // write point `at` names; what it names the failures by is `what`.
  void killedAt(const fs::path& company, const fs::path& saved, const std::function<bool(const std::string&)>& at,
                const std::string& what);
  bool killed_ = false;  // whether the last killedAt found its point
  // The day's receipts settled once, whole, after the company was copied to
  // "JADRAN.saved": the write points the run passed and the tables it left.
  struct WholeRun {
    std::vector<std::string> points;
    std::string expected;
  };
  WholeRun settledWhole();
};

SettleInterrupted::WholeRun SettleInterrupted::settledWhole() {
  fs::copy(dir_ / "JADRAN", dir_ / "JADRAN.saved", fs::copy_options::recursive);
  WholeRun w;
  setSettlementHook([&](const std::string& k) { w.points.push_back(k); });
  EXPECT_TRUE(run().completed);
  setSettlementHook({});
  w.expected = snapshot();
  return w;
}

void SettleInterrupted::killedAt(const fs::path& company, const fs::path& saved,
                                 const std::function<bool(const std::string&)>& at, const std::string& what) {
  struct Killed {};
  fs::remove_all(company);
  fs::copy(saved, company, fs::copy_options::recursive);
  killed_ = false;
  setSettlementHook([&](const std::string& k) {
    if (!killed_ && at(k)) {
      killed_ = true;
      throw Killed{};
    }
  });
  std::string cards, partnersAlias;
  ASSERT_TRUE(openDayTables(cards, partnersAlias));
  setup.cards = cards;
  setup.partners = partnersAlias;
  EXPECT_THROW(settleReceipts(setup), Killed) << what;
  (void)platform::tables::workAreas().closeAll();
  setSettlementHook({});
}

void SettleInterrupted::everyFourthWrite(std::size_t first) {
  auto partner = live("adr_1").at(0);
  receiptRows({"1000001", 'G', 10.00}, {{"A1", 1, 10.00}});
  receiptRows({"1000002", 'K', 15.00, true, text(partner, "SIFRA1")},
              {{"A1", 1, 10.00}, {"X1", 1, 5.00, 0, 25, 0, "X"}});
  receiptRows({"1000003", 'G', 28.00, false, "", 5.00},
              {{"P10", 1, 10.00, 0, 25, 10}, {"A1", 1, 12.00}, {"SOK", 4, 1.75, 0.50, 25}});
  setup.first = 1000001;
  setup.last = 1000003;
  const fs::path company = dir_ / "JADRAN", saved = dir_ / "JADRAN.saved";
  const auto [points, expected] = settledWhole();
  ASSERT_FALSE(HasFailure());
  ASSERT_GT(points.size(), 20u);

  for (std::size_t stop = first; stop < points.size(); stop += 4) {
    std::size_t seen = 0;
    killedAt(company, saved, [&](const std::string&) { return seen++ == stop; }, points[stop]);
    ASSERT_TRUE(fs::exists(journal())) << points[stop];
    // Every other cut leaves its journal where earlier versions kept it,
    // in the station folder: it is finished all the same.
    if (stop % 2) fs::rename(journal(), dir_ / "JADRAN" / "DBF2" / "MAL_KONT.JRN");
    SettlementSetup pending = setup;  // the till's premises and number
    ASSERT_TRUE(pendingSettlement(pending)) << points[stop];
    setup.date = platform::dates::fromYmd(2026, 3, 9);  // the journal's date holds, not this one
    SettlementResult r;
    try {
      r = run();
    } catch (const std::exception& e) {
      FAIL() << "stopped at " << points[stop] << ": " << e.what() << "\n" << kit().dump();
    }
    setup.date = platform::dates::fromYmd(2026, 3, 2);
    ASSERT_TRUE(r.completed) << points[stop];
    EXPECT_EQ(snapshot(), expected) << "stopped at " << points[stop];
    EXPECT_TRUE(journals().empty()) << points[stop];
  }
}

// A run cut off between announcing a running total and changing it, then
// another station changing the same record before the run is finished: the
// other station's step settles the cut-off run's journal first (it lies in
// the company folder), so the finishing run makes its change exactly once
// and keeps the other station's.
TEST_F(SettleInterrupted, AnotherStationsChangeInBetweenIsKept) {
  auto partner = live("adr_1").at(0);
  receiptRows({"1000001", 'G', 10.00}, {{"A1", 1, 10.00}});
  receiptRows({"1000002", 'K', 15.00, true, text(partner, "SIFRA1")},
              {{"A1", 1, 10.00}, {"X1", 1, 5.00, 0, 25, 0, "X"}});
  setup.first = 1000001;
  setup.last = 1000002;
  const fs::path company = dir_ / "JADRAN", saved = dir_ / "JADRAN.saved";
  fs::copy(company, saved, fs::copy_options::recursive);
  const std::string cash = platform::cp::utf8ToCp852("Dnevni utržak");
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> cut;  // the write the run is cut off at
    std::function<void()> other;                   // what the other station does meanwhile
    std::function<void()> check;
  };
  auto cardQuantity = [&](const std::string& code) {
    for (const Row& r : live("skl_9"))
      if (text(r, "SIF_PRO1") == code) return num(r, "SKL_KOL");
    return -1.0;
  };
  const std::vector<Case> cases = {
      {"card X1 given back to stock",
       [](const std::string& k) { return k.rfind("+1000002/", 0) == 0 && k.size() > 4 && k.substr(k.size() - 4) == "/kol"; },
       [&] {
         std::string cards, partnersAlias;
         ASSERT_TRUE(openDayTables(cards, partnersAlias));
         auto* c = platform::tables::workAreas().find(cards);
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(warehouse::moveStockOn(*c, "X1", -5), warehouse::StockMove::Done);
       },
       [&] { EXPECT_DOUBLE_EQ(cardQuantity("X1"), 100 + 1 - 5); }},
      {"the day's cash row",
       [&](const std::string& k) { return k == "+day/" + cash; },
       [&] {
         std::string cards, partnersAlias;
         ASSERT_TRUE(openDayTables(cards, partnersAlias));
         core::PostingJournal other;
         ASSERT_EQ(other.open("DBFVAR", "MAL_KONT_1_2_DBF2B"), core::PostingJournal::Open::Fresh);
         warehouse::addToDayRow(other, "day/" + cash, setup.date, "7", cash, 7.00);
         other.finish();
       },
       [&] {
         auto rows = trade("Dnevni utržak");
         ASSERT_EQ(rows.size(), 1u);
         EXPECT_DOUBLE_EQ(num(rows[0], "PROD_IZN"), 10.00 + 7.00);
       }},
  };
  for (const Case& c : cases) {
    killedAt(company, saved, c.cut, c.name);
    ASSERT_TRUE(killed_) << c.name;
    c.other();
    (void)platform::tables::workAreas().closeAll();
    SettlementSetup pending = setup;  // the till's premises and number
    ASSERT_TRUE(pendingSettlement(pending)) << c.name;
    ASSERT_TRUE(run().completed) << c.name;
    c.check();
    EXPECT_TRUE(journals().empty()) << c.name;
  }
}

// A snapshot without the trade book's running numbers (RB): the day row a
// run appended takes a fresh number when resumed without the record of its
// append's beginning (the trade book's own rule); rows and amounts stay.
std::string numberless(const std::string& snapshot) {
  std::string out;
  std::istringstream in(snapshot);
  for (std::string line; std::getline(in, line);) {
    const std::size_t rb = line.find(";RB=");
    if (rb != std::string::npos) line.erase(rb, line.find(';', rb + 1) - rb);
    out += line + "\n";
  }
  return out;
}

// The journal's begin records are not synced: a power cut may keep a write
// and lose the record of its beginning. A run cut off at any write whose
// journal lost every begin record is finished exactly once all the same:
// the receipts' rows are found by their keys, not by the journal.
TEST_F(SettleInterrupted, ARunWhoseBeginRecordsAreLostIsFinishedOnce) {
  receiptRows({"1000001", 'G', 10.00}, {{"A1", 1, 10.00}});
  receiptRows({"1000002", 'K', 20.00}, {{"A1", 1, 10.00}, {"A1", 1, 10.00}});
  receiptRows({"1000003", 'G', 18.30}, {{"SOK", 4, 1.75}, {"B1", 1, 11.30, 0, 13}});
  setup.first = 1000001;
  setup.last = 1000003;
  const fs::path company = dir_ / "JADRAN", saved = dir_ / "JADRAN.saved";
  const auto [points, expected] = settledWhole();
  ASSERT_FALSE(HasFailure());
  ASSERT_GT(points.size(), 10u);

  for (std::size_t stop = 0; stop < points.size(); ++stop) {
    std::size_t seen = 0;
    killedAt(company, saved, [&](const std::string&) { return seen++ == stop; }, points[stop]);
    ASSERT_TRUE(fs::exists(journal())) << points[stop];
    {
      std::ifstream in(journal());
      std::string kept, line;
      while (std::getline(in, line))
        if (line.rfind("B\t", 0) != 0) kept += line + "\n";
      in.close();
      std::ofstream(journal(), std::ios::trunc) << kept;
    }
    SettlementResult r;
    try {
      r = run();
    } catch (const std::exception& e) {
      FAIL() << "stopped at " << points[stop] << ": " << e.what();
    }
    ASSERT_TRUE(r.completed) << points[stop];
    EXPECT_EQ(numberless(snapshot()), numberless(expected)) << "stopped at " << points[stop];
    EXPECT_TRUE(journals().empty()) << points[stop];
  }
}

// A power cut keeps any of the writes the last sync did not cover, and any
// of the journal's begin records ("B", not synced before their writes): a
// write may stand without its record, or its record without the write. The
// day-end finishing such a run goes by the plan's counts and the rows it
// finds, and writes each row once. Each case cuts the run after a write,
// then takes away the record or (some of) the write, as the cut would have.
class SettleAfterPowerCut : public SettleInterrupted {
 protected:
  void SetUp() override {
    SettleInterrupted::SetUp();
    core::setVarText("SKL_AKT", "skl_9");
    core::registerRoutine("ISP_UTR", [] {});
    std::ofstream(dir_ / "FISK" / "TALMO.EXE") << "x";
    partner_ = text(live("adr_1").at(0), "SIFRA1");
  }
  void TearDown() override {
    core::registerRoutine("ISP_UTR", {});
    SettleInterrupted::TearDown();
  }
  // The journal without the records `gone` takes (a whole line each).
  void journalLoses(const std::function<bool(const std::string&)>& gone) {
    std::ifstream in(journal());
    std::string kept, line;
    while (std::getline(in, line))
      if (!gone(line)) kept += line + "\n";
    in.close();
    std::ofstream(journal(), std::ios::trunc) << kept;
  }
  // The rows of `table` that `gone` takes marked deleted, as rows a power cut lost.
  void tableLoses(const std::string& table, const std::function<bool(const Row&)>& gone) {
    ASSERT_TRUE(core::openTable("DBFVAR", table, "LOSES", true, 1, {})) << table;
    auto& a = *platform::tables::workAreas().find("LOSES");
    for (std::uint32_t n = 1; n <= a.recordCount(); ++n) {
      ASSERT_TRUE(a.goTo(n).isOk());
      if (a.isDeleted()) continue;
      Row r;
      for (const auto& f : a.table().fields()) r[f.name] = a.get(f.name);
      if (gone(r)) {
        ASSERT_TRUE(a.remove().isOk());
      }
    }
    core::closeTable("LOSES");
  }
  // "Obračun utrška" finishing the cut-off run: row 24 as it said so.
  std::string finishedOnScreen() {
    std::string said;
    kit().keys("Esc").check("row 24", [&said](const platform::console::Screen& s) {
      said = s.rowText(24);
      return std::string();
    });
    kit().keys("Enter");
    MAL_KONT(settings);
    (void)platform::tables::workAreas().closeAll();
    return said;
  }
  // The rows of the day a resumed run must hold once each.
  std::vector<Row> ofDay(const std::string& table, const std::function<bool(const Row&)>& also = {}) {
    std::vector<Row> out;
    for (const Row& r : live(table))
      if (r.at("DATUM").day() == setup.date && (!also || also(r))) out.push_back(r);
    return out;
  }

  struct Case {
    const char* name;
    std::string cut;                                      // the hook point the run is cut off at
    std::function<bool(const std::string&)> recordsLost;  // journal lines the cut took
    std::function<void()> rowsLost;                       // rows the cut took
    std::function<void(const std::string& expected)> check;
  };
  // The day's receipts settled once uninterrupted (the expected tables),
  // then each case from the same start.
  void eachCase(const std::vector<Case>& cases) {
    const fs::path company = dir_ / "JADRAN", saved = dir_ / "JADRAN.saved";
    const auto [points, expected] = settledWhole();
    ASSERT_FALSE(HasFailure());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NE(std::find(points.begin(), points.end(), c.cut), points.end()) << c.cut;
      killedAt(company, saved, [&](const std::string& k) { return k == c.cut; }, c.name);
      ASSERT_TRUE(killed_);
      if (c.recordsLost) journalLoses(c.recordsLost);
      if (c.rowsLost) c.rowsLost();
      EXPECT_NE(finishedOnScreen().find("Prekinuti obračun utrška je dovršen."), std::string::npos);
      EXPECT_TRUE(journals().empty());
      c.check(expected);
    }
  }
  static std::function<bool(const std::string&)> records(const std::string& kind, const std::string& keyPrefix) {
    return [=](const std::string& line) { return line.rfind(kind + "\t" + keyPrefix, 0) == 0; };
  }
  std::string partner_;
};

// A business customer's receipt paid in cash and by cheque: two trade-book
// rows of one RB. The cut keeps one of them, with or without the record
// that began the write.
TEST_F(SettleAfterPowerCut, ABusinessReceiptsTradeRowsWrittenInPart) {
  receiptRows({"1000001", 'G', 20.00, true, partner_, 5.00}, {{"A1", 1, 10.00}, {"W5", 10, 1.00}});
  setup.first = setup.last = 1000001;
  const std::string got = platform::cp::utf8ToCp852("R1 račun 1/1/1 got."),
                    cheque = platform::cp::utf8ToCp852("R1 račun 1/1/1 ček");
  const auto rowsOnce = [&](const std::string&) {
    const auto gotRows = ofDay("TRGOVAC", [&](const Row& r) { return text(r, "OPIS") == got; });
    const auto chequeRows = ofDay("TRGOVAC", [&](const Row& r) { return text(r, "OPIS") == cheque; });
    ASSERT_EQ(gotRows.size(), 1u);
    ASSERT_EQ(chequeRows.size(), 1u);
    EXPECT_EQ(std::llround(num(gotRows[0], "PROD_IZN") * 100), 1500);
    EXPECT_EQ(std::llround(num(chequeRows[0], "PROD_IZN") * 100), 500);
    EXPECT_EQ(num(gotRows[0], "RB"), num(chequeRows[0], "RB"));
  };
  const auto gotLost = [&] { tableLoses("TRGOVAC", [&](const Row& r) { return text(r, "OPIS") == got; }); };
  eachCase({
      {"both rows kept, the record lost", "-1000001/trg", records("B", "1000001/trg"), {}, rowsOnce},
      {"the second row kept, the record lost", "-1000001/trg", records("B", "1000001/trg"), gotLost, rowsOnce},
      {"the record kept, the first row lost", "-1000001/trg", {}, gotLost, rowsOnce},
  });
}

// The day's cash row appended by the run keeps the number it was appended
// with; one another station appended and added to takes the next number
// with the run's addition, as the run would have given it.
TEST_F(SettleAfterPowerCut, TheDaysRowAndItsNumber) {
  receiptRows({"1000001", 'G', 10.00}, {{"A1", 1, 10.00}});
  setup.first = setup.last = 1000001;
  const std::string cash = platform::cp::utf8ToCp852("Dnevni utržak");
  const auto cashRow = [&] {
    const auto rows = trade("Dnevni utržak");
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? Row{} : rows[0];
  };
  double otherRb = 0;
  eachCase({
      {"the row kept, the record of its append lost", "-day/" + cash + "/new", records("B", "day/" + cash + "/new"),
       {}, [&](const std::string& expected) { EXPECT_EQ(snapshot(), expected); }},
      {"the record kept, the row not appended; another station's row meanwhile", "+day/" + cash + "/new", {},
       [&] {
         std::string cards, partnersAlias;
         ASSERT_TRUE(openDayTables(cards, partnersAlias));
         core::PostingJournal other;
         ASSERT_EQ(other.open("DBFVAR", "MAL_KONT_1_2_DBF2B"), core::PostingJournal::Open::Fresh);
         warehouse::addToDayRow(other, "day/" + cash, setup.date, "7", cash, 7.00);
         other.finish();
         (void)platform::tables::workAreas().closeAll();
         otherRb = num(cashRow(), "RB");
       },
       [&](const std::string&) {
         const Row r = cashRow();
         EXPECT_EQ(std::llround(num(r, "PROD_IZN") * 100), 1700);
         EXPECT_GT(num(r, "RB"), otherRb);
       }},
  });
}

// Two lines sold at the same price off the card level twice, in equal
// rows: a resumed run counts the rows of its equal levellings after the
// plan's counts, so each levelling has its record, its two journal rows and
// its trade-book row once, whichever of them the cut kept.
TEST_F(SettleAfterPowerCut, EqualLevellingsOfOneRun) {
  receiptRows({"1000001", 'G', 24.00}, {{"A1", 1, 12.00}, {"A1", 1, 12.00}});
  setup.first = setup.last = 1000001;
  const auto levelled = [&](const std::string&) {
    const auto records = ofDay("NIVEL", [](const Row& r) { return text(r, "SIF_PRO1") == "A1"; });
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(num(records[0], "BR_EVID"), num(records[1], "BR_EVID"));
    for (const Row& n : records) {
      EXPECT_DOUBLE_EQ(num(n, "S_CIJ"), 10.00);
      EXPECT_DOUBLE_EQ(num(n, "N_CIJ"), 12.00);
      const auto rows = ofDay("STATIST", [&](const Row& r) {
        return text(r, "DOK") == "NIV" && num(r, "BR_DOK") == num(n, "BR_EVID");
      });
      ASSERT_EQ(rows.size(), 2u) << "journal rows of record " << num(n, "BR_EVID");
      EXPECT_DOUBLE_EQ(num(rows[0], "ULAZ") + num(rows[1], "ULAZ"), 0);
    }
    // The value differences: the trade book's rows of the day of 2.00 in NAB_IZN alone.
    const auto diffs = ofDay("TRGOVAC", [](const Row& t) {
      return std::llround(num(t, "NAB_IZN") * 100) == 200 && num(t, "PROD_IZN") == 0;
    });
    EXPECT_EQ(diffs.size(), 2u);
  };
  // The first line's levelling lost whole while the second's was kept.
  const auto firstLost = [&] {
    double first = 1e9;
    for (const Row& r : ofDay("NIVEL", [](const Row& r) { return text(r, "SIF_PRO1") == "A1"; }))
      first = std::min(first, num(r, "BR_EVID"));
    tableLoses("NIVEL", [&](const Row& r) { return num(r, "BR_EVID") == first && text(r, "SIF_PRO1") == "A1"; });
    tableLoses("STATIST", [&](const Row& r) { return text(r, "DOK") == "NIV" && num(r, "BR_DOK") == first; });
    bool one = false;
    tableLoses("TRGOVAC", [&](const Row& r) {
      if (one || r.at("DATUM").day() != setup.date || std::llround(num(r, "NAB_IZN") * 100) != 200)
        return false;
      return one = true;
    });
  };
  eachCase({
      {"the second record kept, its record of the append lost", "-1000001/L1/niv/NIVEL",
       records("B", "1000001/L1/niv/NIVEL"), {}, levelled},
      {"the records kept, the first levelling's rows lost", "-1000001/L1/niv/TRGOVAC",
       [](const std::string& line) { return line.rfind("D\t1000001/L", 0) == 0 && line.find("/niv") != std::string::npos; },
       firstLost, levelled},
  });
}

// A business customer's marked goods go back to stock and into the day's
// MALO_X row: appended empty once, then added to once, whichever of the
// append and its record the cut kept.
TEST_F(SettleAfterPowerCut, TheMarkedGoodsDayRow) {
  receiptRows({"1000001", 'K', 15.00, true, partner_}, {{"A1", 1, 10.00}, {"X1", 1, 5.00, 0, 25, 0, "X"}});
  setup.first = setup.last = 1000001;
  const auto once = [&](const std::string& expected) {
    const auto rows = ofDay("MALO_X", [](const Row& r) { return text(r, "SIF_PRO1") == "X1"; });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(num(rows[0], "KOLICINA"), 1);
    EXPECT_EQ(numberless(snapshot()), numberless(expected));
  };
  eachCase({
      {"the row kept, its record lost", "-1000001/L1/x/new", records("B", "1000001/L1/x/new"), {}, once},
      {"the record kept, the row lost", "-1000001/L1/x/new", {},
       [&] { tableLoses("MALO_X", [](const Row& r) { return core::trim(r.at("SIF_PRO1").text()) == "X1"; }); },
       once},
  });
}

// Cut off with line tables in the bin, before it was emptied (after a
// table's move, and at the headers' removal that follows the moves): the
// finishing run makes the tables of an uncut run, leaves no line table, and
// empties the bin.
TEST_F(SettleInterrupted, WithLineTablesInTheBinIsFinishedAndTheBinEmptied) {
  receiptRows({"1000001", 'G', 10.00}, {{"A1", 1, 10.00}});
  receiptRows({"1000002", 'K', 20.00}, {{"A1", 2, 10.00}});
  setup.first = 1000001;
  setup.last = 1000002;
  const fs::path company = dir_ / "JADRAN", saved = dir_ / "JADRAN.saved";
  const fs::path station = company / "DBF2", bin = station / kLineTableBin;
  fs::copy(company, saved, fs::copy_options::recursive);
  ASSERT_TRUE(run().completed);
  const std::string expected = snapshot();

  for (const char* cut : {"-1000001/drop", "+1000002/del"}) {
    killedAt(company, saved, [&](const std::string& k) { return k == cut; }, cut);
    ASSERT_TRUE(killed_) << cut;
    EXPECT_TRUE(fs::exists(bin / "M1000001.dbf")) << cut;
    EXPECT_FALSE(fs::exists(station / "M1000001.dbf")) << cut;
    const SettlementResult r = run();
    ASSERT_TRUE(r.completed) << cut;
    EXPECT_EQ(snapshot(), expected) << cut;
    EXPECT_FALSE(fs::exists(bin)) << cut;
    EXPECT_TRUE(journals().empty()) << cut;
  }
}

TEST_F(SettleInterrupted, AtAnyWriteIsFinishedExactlyOnce0) { everyFourthWrite(0); }
TEST_F(SettleInterrupted, AtAnyWriteIsFinishedExactlyOnce1) { everyFourthWrite(1); }
TEST_F(SettleInterrupted, AtAnyWriteIsFinishedExactlyOnce2) { everyFourthWrite(2); }
TEST_F(SettleInterrupted, AtAnyWriteIsFinishedExactlyOnce3) { everyFourthWrite(3); }

}  // namespace
}  // namespace zolt::retail::testing

namespace zolt::retail::testing {
namespace {

class DayEndScreen : public Settle {
 protected:
  void SetUp() override {
    Settle::SetUp();
    receiptRows({"1000001", 'G', 10.00}, {{"A1", 1, 10.00}});
    core::setVarText("SKL_AKT", "skl_9");
  }
  void screenHas(const std::string& utf8) {
    kit().check(utf8, [utf8](const platform::console::Screen& s) {
      for (int r = 0; r < 25; ++r)
        if (s.rowText(r).find(utf8) != std::string::npos) return std::string();
      return "not on screen: " + utf8;
    });
  }
  void talmo() { std::ofstream(dir_ / "FISK" / "TALMO.EXE") << "x"; }
};

TEST_F(DayEndScreen, WithoutTheFiscalProgramItAsksAndNoPostsNothing) {
  kit().keys("Enter Enter Enter");
  screenHas("ŽELITE LI OBRAČUN BEZ FISKALIZACIJE?");
  kit().keys("Enter");  // "NE" is proposed
  const auto archived = live("MALOPROD").size();  // the demo's past days
  MAL_KONT(settings);
  EXPECT_EQ(live("malo", "DBF2VAR").size(), 1u);
  EXPECT_EQ(live("MALOPROD").size(), archived);
  expectScriptClean();
}

TEST_F(DayEndScreen, WithTheFiscalProgramAnUnfiscalisedReceiptStopsIt) {
  talmo();
  append("malo", {{{"BR_MALO", C("1000002")}, {"DATUM", D(2026, 3, 2)}, {"IZN_CASH", N(5)}}}, "DBF2VAR", {"malo"});
  lineTable("1000002", {{"A1", 1, 5.00}});
  kit().keys("Enter Enter Enter");
  screenHas("Postoje računi koji nisu prošli fiskalizaciju.");
  kit().keys("Enter");
  const auto archived = live("MALOPROD").size();  // the demo's past days
  MAL_KONT(settings);
  EXPECT_EQ(live("malo", "DBF2VAR").size(), 2u);
  EXPECT_EQ(live("MALOPROD").size(), archived);
  expectScriptClean();
}

TEST_F(DayEndScreen, ASettlementEndsWithTheReportAndTheNewCashBalance) {
  talmo();
  Takings seen;
  core::registerRoutine("ISP_UTR", [&] { seen = takingsFromVariables(); });
  kit().keys("Enter Enter Enter");
  screenHas("Novo stanje blagajne");
  kit().type("1234.50").keys("Enter");
  const auto archived = live("MALOPROD").size();  // the demo's past days
  MAL_KONT(settings);
  EXPECT_TRUE(live("malo", "DBF2VAR").empty());
  EXPECT_EQ(live("MALOPROD").size(), archived + 1);
  EXPECT_DOUBLE_EQ(num(live("SETUP", "DBF2VAR").at(0), "SALDO"), 1234.50);
  core::registerRoutine("ISP_UTR", {});
  // The report gets the day's figures: cash, the fiscal range, base and VAT.
  EXPECT_EQ(seen.cash, 1000);
  EXPECT_EQ(seen.first, "1/1/1");
  ASSERT_EQ(seen.vat.rates.size(), 1u);
  EXPECT_EQ(seen.vat.rates[0].base, 800);
  EXPECT_EQ(seen.vat.rates[0].vat, 200);
  expectScriptClean();
}

// Another station holds the book of issued invoices for itself (its
// "Ažuriranje"): the day-end waits for it with row 24 saying so. Given up
// with Esc, nothing is settled; let go during the wait, the day is settled.
TEST_F(DayEndScreen, ABookHeldForItselfIsWaitedForUntilLetGoOrEsc) {
  talmo();
  auto holder = std::make_unique<platform::tables::WorkAreas>();
  ASSERT_TRUE(holder
                  ->use((dir_ / "JADRAN" / "DBF" / "KIR.dbf").string(),
                        {.alias = {}, .share = platform::tables::lock::Share::Exclusive})
                  .isOk());
  const auto archived = live("MALOPROD").size();  // the demo's past days
  screenHas("NETKO JE ZAUZEO DATOTEKU");
  kit().keys("Esc");
  screenHas("KIR");  // the failure line names the table, until a key
  kit().keys("Enter");
  MAL_KONT(settings);
  EXPECT_EQ(live("malo", "DBF2VAR").size(), 1u);
  EXPECT_EQ(live("MALOPROD").size(), archived);
  expectScriptClean();

  core::registerRoutine("ISP_UTR", [] {});
  kit().check("the book let go while the day-end waits", [&](const platform::console::Screen& s) {
    const bool waiting = s.rowText(24).find("NETKO JE ZAUZEO DATOTEKU") != std::string::npos;
    holder.reset();
    return waiting ? std::string() : "row 24: " + s.rowText(24);
  });
  kit().pause(1);
  kit().keys("Enter Enter Enter");
  screenHas("Novo stanje blagajne");
  kit().type("1234.50").keys("Enter");
  MAL_KONT(settings);
  core::registerRoutine("ISP_UTR", {});
  EXPECT_TRUE(live("malo", "DBF2VAR").empty());
  EXPECT_EQ(live("MALOPROD").size(), archived + 1);
  expectScriptClean();
}

// A day-end cut off at another station waits for that station: this
// station's start names it and what to do there, and leaves its journal.
TEST_F(Settle, AnotherStationsCutOffDayEndIsNamedAsWaitingForIt) {
  registerSettlementResume();
  const fs::path theirs = dir_ / "JADRAN" / "DBF" / "MAL_KONT_1_2_DBF2B.JRN";
  std::ofstream(theirs, std::ios::binary) << "KEY\tMAL\t1000001\t0\nTABLES\tMALO_P\n";
  const std::vector<core::SweptRun> swept = core::finishCutOffRuns();
  ASSERT_EQ(swept.size(), 1u);
  EXPECT_FALSE(swept[0].finished);
  EXPECT_NE(platform::cp::cp852ToUtf8(swept[0].todo).find("prekinut je na stanici DBF2B - dovršit će ga 'Obračun utrška' na toj stanici."),
            std::string::npos)
      << platform::cp::cp852ToUtf8(swept[0].todo);
  EXPECT_TRUE(fs::exists(theirs));
}

}  // namespace
}  // namespace zolt::retail::testing
