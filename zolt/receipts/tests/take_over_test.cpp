// take_over_test.cpp - a domestic receipt taken over into the shop, compared
// field by field with figures worked out by hand; refused receipts change no
// byte; a take-over cut off at any write is finished by the next one and
// ends as one uninterrupted run; a receipt is never taken over twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <sstream>
#include <tuple>

#include "zolt/core/live_rows.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/take_over.h"
#include "zolt/receipts/tests/without_demo_receipts.h"
#include "zolt/receipts/tests/take_over_fixture.h"

namespace zolt::receipts::testing {
namespace {

using namespace zolt::partners::testing;
using platform::DayNumber;
namespace dates = platform::dates;

double num(const std::map<std::string, std::string>& r, const char* f) {
  return r.at(f).empty() ? 0 : std::stod(r.at(f));
}

TEST_F(TakeOverTest, DomesticReceiptIntoTheShopByHand) {
  domesticReceipt();
  const TakeOverOutcome o = takeOver(ReceiptKind::Domestic, kNumber, shop());
  ASSERT_TRUE(o.done) << o.message;
  for (const auto& e : errors_) ADD_FAILURE() << e;

  // Line 1: 10.00 × 4 = 40.00, 10 % 4.00, 2 % of 36.00 0.72, invoice 35.28,
  // transport 1.00, purchase 36.28 (9.07 each); retail 15.00 × 4 = 60.00 with
  // VAT 12.00. The card had 2 at 7.20: (14.40 + 36.28) / 6 = 8.45.
  // Line 2: 120.00, 2 % 2.40, invoice 117.60 (11.76 each); 169.50 with VAT
  // 19.50; 21 at 11.50: (241.50 + 117.60) / 31 = 11.58.
  // Line 3: a new card, 20 at 0.50, deposit 0.10 each.
  struct CardWant {
    const char* code;
    double stock, nab, zav, nab2, vele, malo, porez, nabKol;
    const char* konto;
  } cards[] = {{"1001", 6, 8.82, 0.25, 8.45, 9.07, 15.00, 25, 4, ""},
               {"1002", 31, 11.76, 0, 11.58, 11.76, 16.95, 13, 10, ""},
               {"9001", 20, 0.50, 0, 0.50, 0.50, 0.50, 0, 20, "0.10"}};
  for (const CardWant& c : cards) {
    const auto r = card(c.code);
    ASSERT_FALSE(r.empty()) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "SKL_KOL"), c.stock) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "NAB_CIJ"), c.nab) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "ZAV_TR"), c.zav) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "NAB_CIJ2"), c.nab2) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "VELE_CIJ"), c.vele) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "MALO_CIJ"), c.malo) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "POREZ"), c.porez) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "NAB_KOL"), c.nabKol) << c.code;
    EXPECT_EQ(r.at("KONTO"), c.konto) << c.code;
    EXPECT_EQ(r.at("SELECT6"), "907") << c.code;
    EXPECT_EQ(r.at("SELECT2"), "T") << c.code;
  }
  EXPECT_EQ(card("9001").at("GR_PR"), "AMB-BOCA");

  const auto journal = rows("STATIST", "907", "BR_DOK");
  ASSERT_EQ(journal.size(), 3u);
  const struct {
    double ulaz, nab, vel, mal, amb;
  } want[] = {{4, 9.07, 9.07, 15.00, 0}, {10, 11.76, 11.76, 16.95, 0}, {20, 0.50, 0.50, 0.50, 0.10}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(num(journal[i], "ULAZ"), want[i].ulaz) << i;
    EXPECT_DOUBLE_EQ(num(journal[i], "NAB_CIJ"), want[i].nab) << i;
    EXPECT_DOUBLE_EQ(num(journal[i], "VEL_CIJ"), want[i].vel) << i;
    EXPECT_DOUBLE_EQ(num(journal[i], "MAL_CIJ"), want[i].mal) << i;
    EXPECT_DOUBLE_EQ(num(journal[i], "CIJENA"), want[i].mal) << i;  // a shop's price is the retail one
    EXPECT_DOUBLE_EQ(num(journal[i], "AMBALAZA"), want[i].amb) << i;
    EXPECT_EQ(journal[i].at("DOK"), "KAL");
    EXPECT_EQ(journal[i].at("SKLAD"), "TRGOVINA");
    EXPECT_EQ(journal[i].at("PODUZECE"), "Konzum Dalmacija d.o.o.");
  }

  // Totals: invoice 35.28 + 117.60 + 10.00 = 162.88; VAT 8.82 + 15.29 =
  // 24.11; deposits 2.00; cash discount 3.12; the receipt 188.99.
  const auto kur = rows("KUR");
  ASSERT_EQ(kur.size(), 1u);
  const std::map<std::string, double> kurWant = {{"UK_IZNOS", 188.99}, {"OSN_25", 35.28}, {"POR_25_M", 8.82},
                                                 {"OSN_10", 117.60},   {"POR_10_M", 15.29}, {"OSN_0", 10.00},
                                                 {"OSN_5", 0},         {"POR_25_N", 0},     {"RBR_KALK", 907}};
  for (const auto& [f, v] : kurWant) EXPECT_DOUBLE_EQ(num(kur[0], f.c_str()), v) << f;
  EXPECT_EQ(kur[0].at("VRSTA"), "R");
  EXPECT_EQ(kur[0].at("BR_UFA"), "R-2026/15");
  EXPECT_EQ(kur[0].at("KALKULAC"), "T");
  EXPECT_EQ(kur[0].at("DOBAV"), "Konzum Dalmacija d.o.o., Split");
  EXPECT_EQ(kur[0].at("MB_DOBAV"), "98765432106");
  EXPECT_EQ(kur[0].at("SIF_DOBAV"), "1");

  std::vector<std::map<std::string, std::string>> tax;
  for (const auto& r : rows("POREZ", "KALKULAC."))
    if (r.at("BR_DOK") == "907") tax.push_back(r);
  ASSERT_EQ(tax.size(), 1u);
  EXPECT_DOUBLE_EQ(num(tax[0], "IZNOS"), 162.88);
  EXPECT_DOUBLE_EQ(num(tax[0], "POREZ"), 24.11);
  EXPECT_EQ(tax[0].at("VRSTA2"), "KD");
  EXPECT_EQ(tax[0].at("BR_DOK"), "907");

  std::vector<std::map<std::string, std::string>> ledger;
  for (const auto& r : rows("A_ANLT", "KAL"))
    if (r.at("BR_DOK") == "907") ledger.push_back(r);
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_DOUBLE_EQ(num(ledger[0], "DOBAV"), 164.88);  // invoice total + deposits
  EXPECT_EQ(ledger[0].at("SIFRA1"), "1");

  // The shop's trade book: the receipt at retail (208.00 + 31.50 + 2.00) and
  // the levelling of the old stock: 2 × (15.00 − 11.98) + 21 × (16.95 − 15.85).
  std::vector<std::map<std::string, std::string>> trade;
  for (const auto& r : rows("TRGOVAC"))
    if (r.at("BR_KALK") == "907") trade.push_back(r);
  ASSERT_EQ(trade.size(), 2u);
  EXPECT_DOUBLE_EQ(num(trade[0], "NAB_IZN"), 241.50);
  EXPECT_EQ(trade[0].at("BR_DOK"), "R-2026/");
  EXPECT_EQ(trade[0].at("BR_PROD"), "1");
  EXPECT_DOUBLE_EQ(num(trade[1], "NAB_IZN"), 29.14);
  EXPECT_EQ(trade[1].at("OPIS"), "Nivelac. cijena - klk.907");
  // Each row takes the next trade number.
  EXPECT_EQ(num(trade[1], "RB"), num(trade[0], "RB") + 1);
  expectTradeNumbersApart();

  const auto reg = rows("KLK_IMNK");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].at("PREUZETA"), "T");
  EXPECT_DOUBLE_EQ(num(reg[0], "RAC_IZN"), 188.99);
  EXPECT_DOUBLE_EQ(num(reg[0], "RAZLIKA"), 188.99);
  EXPECT_DOUBLE_EQ(num(reg[0], "SCTO"), 3.12);
  EXPECT_EQ(rows("KALK_02").size(), 0u);
  EXPECT_EQ(rows("KAZG_02").size(), 0u);
  EXPECT_EQ(rows("KALK_02P").size(), 3u);
  ASSERT_EQ(rows("KAZG_02P").size(), 1u);
  EXPECT_EQ(rows("KAZG_02P")[0].at("RACUN"), "R-2026/15");
  bool group = false;
  for (const auto& g : rows("GRPR")) group = group || g.at("GR_PR") == "AMB-BOCA";
  EXPECT_TRUE(group);

  // The supplier owes 188.99 more.
  for (const auto& p : rows("adr_1"))
    if (p.at("SIFRA1") == "1") {
      EXPECT_DOUBLE_EQ(num(p, "DOBAV"), 188.99);
    }

  // Never a second time.
  const std::string after = state();
  const TakeOverOutcome again = takeOver(ReceiptKind::Domestic, kNumber, shop());
  EXPECT_FALSE(again.done);
  EXPECT_NE(again.message.find("već preuzeta"), std::string::npos) << again.message;
  EXPECT_EQ(state(), after);
}

// Bytes read from the open receipts' header and line tables while the counter is in place.
std::uint64_t g_receiptBytes = 0;
long long countingPread(int fd, void* buf, std::uint64_t len, std::uint64_t off) {
  const long long n = tb::posixFileMethods().pread(fd, buf, len, off);
  std::error_code ec;
  const std::string name = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string();
  if (n > 0 && (core::upper(name) == "KAZG_02.DBF" || core::upper(name) == "KALK_02.DBF")) g_receiptBytes += std::uint64_t(n);
  return n;
}

TEST_F(TakeOverTest, ATakeOverAmongAYearsReceiptsReadsOnlyItsOwnRows) {
  // A year's other receipts around this one, each with its header and lines.
  const auto others = [&](long from, long to) {
    for (const char* t : {"KAZG_02", "KALK_02"}) {
      tb::WorkAreas s;
      ASSERT_TRUE(s.use((dbf() / (std::string(t) + ".dbf")).string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
      tb::WorkArea& a = s.current();
      for (long n = from; n <= to; ++n)
        for (int line = 1; line <= (std::string(t) == "KALK_02" ? 3 : 1); ++line) {
          ASSERT_TRUE(a.appendBlank().isOk());
          ASSERT_TRUE(a.replace("RBR_KALK", Value::number(double(n))).isOk());
          if (line > 1 || std::string(t) == "KALK_02") {
            ASSERT_TRUE(a.replace("BR_STVK", Value::number(line)).isOk());
            ASSERT_TRUE(a.replace("SIF_PRO1", Value::character("1001")).isOk());
          }
        }
      ASSERT_TRUE(s.closeAll().isOk());
    }
  };
  others(1, 700);
  domesticReceipt();
  others(1000, 1700);
  for (const auto& [table, index, key] : {std::tuple{"KAZG_02", "kazg_02", "RBR_KALK"},
                                          std::tuple{"KALK_02", "kalk_02", "STR(RBR_KALK,8)+STR(BR_STVK,8)"}})
    reindex(table, index, key);
  const std::uintmax_t size = fs::file_size(dbf() / "KAZG_02.dbf") + fs::file_size(dbf() / "KALK_02.dbf");
  tb::FileMethods counting = tb::posixFileMethods();
  counting.pread = countingPread;
  TakeOverOutcome o;
  {
    tb::FileMethodsGuard guard(counting);
    g_receiptBytes = 0;
    o = takeOver(ReceiptKind::Domestic, kNumber, shop());
  }
  ASSERT_TRUE(o.done) << o.message;
  const auto posted = rows("KALK_02P");
  std::set<std::string> codes;
  for (const auto& r : posted)
    if (r.at("RBR_KALK") == std::to_string(kNumber)) codes.insert(r.at("SIF_PRO1"));
  EXPECT_EQ(codes, (std::set<std::string>{"1001", "1002", "9001"}));
  EXPECT_DOUBLE_EQ(num(card("9001"), "SKL_KOL"), 20);
  EXPECT_LT(g_receiptBytes, size / 10) << "the take-over read every receipt";
}

TEST_F(TakeOverTest, BadLinesAreRefusedWithoutAByteChanged) {
  struct Case {
    LineSpec line;
    const char* message;
  } cases[] = {
      {{"1001", "Ulje", "HRANA", "10.00", "", "", "", "", "25.00%", "15.00", ""}, "stavka 1: polje KOLICINA je 0"},
      {{"1001", "Ulje", "HRANA", "10.00", "abc", "", "", "", "25.00%", "15.00", ""}, "stavka 1: polje KOLICINA nije iznos"},
      {{"1001", "Ulje", "HRANA", "10.00", "1.2.3", "", "", "", "25.00%", "15.00", ""}, "polje KOLICINA nije iznos"},
      {{"1001", "Ulje", "HRANA", "10.00", "2", "x%", "", "", "25.00%", "15.00", ""}, "polje RABAT nije iznos ni postotak"},
      {{"1001", "Ulje", "HRANA", "0", "2", "", "", "", "25.00%", "15.00", ""}, "polje CJ_KN je 0"},
      {{"1001", "Ulje", "HRANA", "10.00", "2", "", "", "", "10.00%", "15.00", ""}, "stopa 10.00% nije dopuštena"},
      // The card's stock of 2 and the line's quantity: more than SKL_KOL holds.
      {{"1001", "Ulje", "HRANA", "0.01", "999999999", "", "", "", "25.00%", "15.00", ""},
       "stavka 1: Količina na kartici 1001 je prevelika (najviše 999,999,999.99) !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    zapReceipts();
    domesticReceipt({c.line});
    const auto before = bytes();
    const TakeOverOutcome o = takeOver(ReceiptKind::Domestic, kNumber, shop());
    EXPECT_FALSE(o.done);
    EXPECT_NE(o.message.find(c.message), std::string::npos) << o.message;
    EXPECT_NE(o.message.find("Kalkulacija 907"), std::string::npos) << o.message;
    EXPECT_TRUE(bytes() == before) << "a table changed";
  }
  // A book of received invoices at its last number (RBR holds 5 digits)
  // refuses the take-over before its first write.
  (void)tb::workAreas().closeAll();
  zapReceipts();
  domesticReceipt();
  append("KUR", {{"BR_UFA", Value::character("U-1")}, {"DATUM", Value::date(dates::fromYmd(2026, 3, 1))},
                 {"RBR", Value::number(99999)}});
  {
    const auto before = bytes();
    const TakeOverOutcome o = takeOver(ReceiptKind::Domestic, kNumber, shop());
    EXPECT_FALSE(o.done);
    EXPECT_NE(o.message.find("prevelik (najviše 99,999)"), std::string::npos) << o.message;
    EXPECT_TRUE(bytes() == before) << "a table changed";
  }
  // A rate table without a rate above 0 refuses currency prices.
  (void)tb::workAreas().closeAll();
  zapReceipts();
  domesticReceipt();
  TakeOverChoices currency = shop();
  currency.currencyPrices = true;
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "TECAJ.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    ASSERT_TRUE(s.current().zap().isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  const TakeOverOutcome o = takeOver(ReceiptKind::Domestic, kNumber, currency);
  EXPECT_FALSE(o.done);
  EXPECT_NE(o.message.find("Tečajna lista"), std::string::npos) << o.message;
  // A rate so small that a currency price would not fit the card's field.
  (void)tb::workAreas().closeAll();
  append("TECAJ", {{"OZN_VAL", Value::character("EUR")}, {"TECAJ", Value::number(0.000001)},
                   {"DATUM", Value::date(dates::fromYmd(2026, 3, 1))}});
  {
    const auto before = bytes();
    const TakeOverOutcome big = takeOver(ReceiptKind::Domestic, kNumber, currency);
    EXPECT_FALSE(big.done);
    EXPECT_NE(big.message.find("devizna vrijednost za B_"), std::string::npos) << big.message;
    EXPECT_TRUE(bytes() == before) << "a table changed";
  }
}

TEST_F(TakeOverTest, StornoRestoresWhatTheTakeOverDid) {
  domesticReceipt();
  const auto ledgerBefore = rows("A_ANLT");
  const auto taxBefore = rows("POREZ");
  const auto partnersBefore = rows("adr_1");
  const auto linesBefore = rows("KALK_02");
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, shop()).done);
  // A number the kind has is refused and changes nothing.
  append("KLK_IMNK", {{"RBR_KALK", Value::number(950)}, {"BAZA_ZAP", Value::character("KALK_02")}, {"PREUZETA", Value::logical(false)}});
  reindex("KLK_IMNK", "klk_imnk", "RBR_KALK");
  const std::string withOther = state();
  const TakeOverOutcome refused = stornoReceipt(ReceiptKind::Domestic, kNumber, 950, true);
  EXPECT_FALSE(refused.done);
  EXPECT_NE(refused.message.find("Uneseni broj već postoji"), std::string::npos) << refused.message;
  EXPECT_EQ(differences(state(), withOther), "");

  const TakeOverOutcome o = stornoReceipt(ReceiptKind::Domestic, kNumber, 908, true);
  ASSERT_TRUE(o.done) << o.message;
  for (const auto& e : errors_) ADD_FAILURE() << e;
  // Quantities back; the average by PROS_MAR2: (8.45 × 6 − 36.28) / 2 = 7.21
  // (a cent lost to the rounding of the average), (11.58 × 31 − 117.60) / 21
  // = 11.49; nothing left of the new product, its price kept.
  const struct {
    const char* code;
    double stock, nab2;
  } want[] = {{"1001", 2, 7.21}, {"1002", 21, 11.49}, {"9001", 0, 0.50}};
  for (const auto& w : want) {
    EXPECT_DOUBLE_EQ(num(card(w.code), "SKL_KOL"), w.stock) << w.code;
    EXPECT_DOUBLE_EQ(num(card(w.code), "NAB_CIJ2"), w.nab2) << w.code;
  }
  // The journal keeps the take-over's rows with their reversing twins.
  double in = 0;
  int twins = 0;
  for (const auto& r : rows("STATIST", "907", "BR_DOK")) {
    in += num(r, "ULAZ");
    twins += r.at("DOK") == "S.K";
  }
  EXPECT_DOUBLE_EQ(in, 0);
  EXPECT_EQ(twins, 3);
  EXPECT_EQ(rows("A_ANLT"), ledgerBefore);
  EXPECT_EQ(rows("POREZ"), taxBefore);
  // The supplier's balance back to what it was (the other partners untouched).
  const auto partnersAfter = rows("adr_1");
  ASSERT_EQ(partnersAfter.size(), partnersBefore.size());
  for (std::size_t i = 0; i < partnersAfter.size(); ++i) {
    EXPECT_DOUBLE_EQ(num(partnersAfter[i], "DOBAV"), num(partnersBefore[i], "DOBAV")) << i;
    EXPECT_DOUBLE_EQ(num(partnersAfter[i], "KUPAC"), num(partnersBefore[i], "KUPAC")) << i;
  }
  // The book: the take-over's row and its reversing twin, of the same kind.
  const auto kur = rows("KUR");
  ASSERT_EQ(kur.size(), 2u);
  for (const char* f : {"UK_IZNOS", "OSN_25", "POR_25_M", "OSN_10", "POR_10_M", "OSN_0"})
    EXPECT_DOUBLE_EQ(num(kur[0], f) + std::stod(kur[1].at(f).empty() ? "0" : kur[1].at(f)), 0) << f;
  EXPECT_EQ(kur[1].at("VRSTA"), "R");
  // The trade book keeps the receipt's row and the levelling and gets the
  // receipt's reversing twin under the next trade number.
  std::vector<std::map<std::string, std::string>> trade;
  double highest = 0;
  for (const auto& r : rows("TRGOVAC")) {
    if (r.at("BR_KALK") == "907") trade.push_back(r);
    if (r.at("BR_KALK") != "907") highest = std::max(highest, num(r, "RB"));
  }
  ASSERT_EQ(trade.size(), 3u);
  const struct {
    const char* opis;
    double amount;
  } tradeWant[] = {{"Konzum Dalmacija d.o.o.", 241.50}, {"Nivelac. cijena - klk.907", 29.14}, {"Konzum Dalmacija d.o.o.", -241.50}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(trade[i].at("OPIS"), tradeWant[i].opis) << i;
    EXPECT_DOUBLE_EQ(num(trade[i], "NAB_IZN"), tradeWant[i].amount) << i;
  }
  EXPECT_EQ(trade[2].at("BR_DOK"), "R-2026/");
  EXPECT_EQ(trade[2].at("BR_PROD"), "1");
  EXPECT_EQ(trade[2].at("DATUM"), trade[0].at("DATUM"));
  EXPECT_GT(num(trade[2], "RB"), std::max(num(trade[1], "RB"), highest));
  expectTradeNumbersApart();
  // The reversed receipt leaves no deleted rows in the register and the posted tables.
  for (const char* t : {"KLK_IMNK", "KAZG_02P", "KALK_02P"}) EXPECT_EQ(deletedRows(t), 0u) << t;
  // Open again as 908 with the same texts; 907 is gone.
  std::vector<std::string> numbers;
  for (const auto& r : rows("KLK_IMNK")) numbers.push_back(r.at("RBR_KALK") + r.at("PREUZETA"));
  EXPECT_EQ(numbers, (std::vector<std::string>{"950F", "908F"}));
  EXPECT_EQ(rows("KAZG_02P").size(), 0u);
  EXPECT_EQ(rows("KALK_02P").size(), 0u);
  auto linesAfter = rows("KALK_02");
  ASSERT_EQ(linesAfter.size(), linesBefore.size());
  for (std::size_t i = 0; i < linesAfter.size(); ++i) {
    EXPECT_EQ(linesAfter[i].at("RBR_KALK"), "908");
    linesAfter[i]["RBR_KALK"] = linesBefore[i].at("RBR_KALK");
    linesAfter[i]["DIO_MJ_JED"] = linesBefore[i].at("DIO_MJ_JED");  // 0 written where the fixture left it blank
    EXPECT_EQ(linesAfter[i], linesBefore[i]) << i;
  }
  // The reopened receipt is taken over again like the first time.
  EXPECT_TRUE(takeOver(ReceiptKind::Domestic, 908, shop()).done);
  expectTradeNumbersApart();
}

// A station holding the register and the posted header open keeps them from
// being packed: the storno is done all the same, its rows only marked
// deleted, and the lists and the next storno read past them.
TEST_F(TakeOverTest, StornoWhileAnotherStationHoldsTheRegister) {
  domesticReceipt();
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, shop()).done);
  {
    tb::WorkAreas station2;
    ASSERT_TRUE(station2.use((dbf() / "KLK_IMNK.dbf").string()).isOk());
    ASSERT_TRUE(station2.select(0).isOk());
    ASSERT_TRUE(station2.use((dbf() / "KAZG_02P.dbf").string()).isOk());
    const TakeOverOutcome o = stornoReceipt(ReceiptKind::Domestic, kNumber, 908, true);
    ASSERT_TRUE(o.done) << o.message;
    (void)station2.closeAll();
  }
  (void)tb::workAreas().closeAll();
  EXPECT_EQ(deletedRows("KLK_IMNK"), 1u);
  EXPECT_EQ(deletedRows("KAZG_02P"), 1u);
  const std::vector<Listed> open = receiptsOf(tablesOf(ReceiptKind::Domestic), false);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].number, 908);
  EXPECT_TRUE(receiptsOf(tablesOf(ReceiptKind::Domestic), true).empty());
  // Taken over and reversed again: the marked rows are no receipt's, and
  // this time the tables are packed.
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, 908, shop()).done);
  ASSERT_TRUE(stornoReceipt(ReceiptKind::Domestic, 908, 909, true).done);
  (void)tb::workAreas().closeAll();
  for (const char* t : {"KLK_IMNK", "KAZG_02P"}) EXPECT_EQ(deletedRows(t), 0u) << t;
  std::vector<std::string> numbers;
  for (const auto& r : rows("KLK_IMNK")) numbers.push_back(r.at("RBR_KALK") + r.at("PREUZETA"));
  EXPECT_EQ(numbers, std::vector<std::string>{"909F"});
  expectTradeNumbersApart();
}

TEST_F(TakeOverTest, MenuTakesOverTheChosenReceipt) {
  domesticReceipt();
  // Domestic; no currency prices, levelling, the book; the one receipt; "DA";
  // then no receipt is left to choose.
  kit().keys("Enter Right Enter Enter Enter");
  kit().expectRowContains(5, "907");
  kit().keys("Enter Enter");
  kit().expectRowContains(11, "Nema kalkulacija");
  kit().keys("Enter");
  KAL_PREU();
  expectScriptClean();
  const auto reg = rows("KLK_IMNK");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].at("PREUZETA"), "T");
  EXPECT_EQ(rows("KUR").size(), 1u);
  // The open tables lose the taken-over receipt's rows after the browse.
  for (const char* t : {"KAZG_02", "KALK_02"}) {
    EXPECT_EQ(rows(t).size(), 0u) << t;
    EXPECT_EQ(deletedRows(t), 0u) << t;
  }
}

// A supplier the active partner file does not have is refused with one row
// naming the file and where to change it (a payable to no partner's balance
// would be booked); with the file that has the supplier active, the receipt
// is taken over and booked to that file.
TEST_F(TakeOverTest, ASupplierOfAnotherPartnerFileWaitsForThatFile) {
  ReceiptSpec r;
  r.number = kNumber;
  r.supplierCode = "203";
  r.supplier = "Tekstil Dalmacija d.o.o.";
  r.lines = {{"1001", "Maslinovo ulje", "HRANA", "10.00", "4", "", "25.00%", "15.00"}};
  addReceipt(r);
  ASSERT_TRUE(rowsWith("adr_1", "SIFRA1", "203").empty()) << "the supplier is in DOBAVLJAČI only";
  const std::string message = "Dobavljač 203 nije u adresaru KUPCI ! (Adresar / Promjena adres.dat.)";
  ASSERT_LE(cp(message).size(), 80u);
  const std::string before = state();
  // Domestic; no currency prices, levelling, the book; the receipt, "DA".
  kit().keys("Enter Right Enter Enter Enter");
  kit().expectRowContains(5, "907");
  kit().keys("Enter Enter");
  kit().expectRowContains(24, message);
  kit().keys("Enter");
  kit().expectRowContains(5, "907");  // still open
  kit().keys("Esc");
  KAL_PREU();
  expectScriptClean();
  EXPECT_EQ(differences(state(), before), "");

  partners::setActivePartnerFile(cp("DOBAVLJAČI"), 2);
  const TakeOverOutcome o = takeOver(ReceiptKind::Domestic, kNumber, shop());
  ASSERT_TRUE(o.done) << o.message;
  const auto ledger = rowsWith("A_ANLT", "BR_DOK", std::to_string(kNumber));
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0].at("ADR"), "adr_2");
  EXPECT_EQ(ledger[0].at("SIFRA1"), "203");
}

// The register's supplier is shown as stored, national letters and all.
TEST_F(TakeOverTest, MenuListsTheSupplierWithItsNationalLetters) {
  domesticReceipt();
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "KLK_IMNK.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().goTop().isOk());
    ASSERT_TRUE(s.current().replace("DOBAV", Value::character(cp("Čajana Šibenik d.o.o."))).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  kit().keys("Enter Right Enter Enter Enter");
  kit().expectRowContains(5, "907 Čajana Šibenik d.o.o.");
  kit().keys("Esc");
  KAL_PREU();
  expectScriptClean();
}

TEST_F(TakeOverTest, DeletionOfAnOpenReceipt) {
  domesticReceipt();
  // Domestic; the receipt; "NE" first (the default), then "DA"; none left.
  kit().keys("Enter Enter Enter Enter Left Enter");
  kit().expectRowContains(11, "Nema kalkulacija za ovu radnju");
  // The register is packed right after "DA", before the list is left.
  kit().check("register packed", [&](const platform::console::Screen&) -> std::string {
    return deletedRows("KLK_IMNK") == 0 ? "" : "the register keeps the deleted receipt's row";
  });
  kit().keys("Enter");
  KAL_BRIS();
  expectScriptClean();
  EXPECT_EQ(rows("KLK_IMNK").size(), 0u);
  EXPECT_EQ(rows("KAZG_02").size(), 0u);
  EXPECT_EQ(rows("KALK_02").size(), 0u);
}

// Table writes fail from the Nth on, as a full disk or a killed process
// leaves them; the next take-over finishes the run.
int g_writes = 0, g_failFrom = 0;
long long failingWrite(int fd, const void* buf, std::uint64_t len, std::uint64_t off) {
  if (g_failFrom > 0 && ++g_writes >= g_failFrom) {
    errno = EIO;
    return -1;
  }
  return tb::posixFileMethods().pwrite(fd, buf, len, off);
}

TEST_F(TakeOverTest, CutOffAtEveryWriteEndsAsOneRun) {
  domesticReceipt();
  // Without levelling: the warehouse's levelling writes are not journalled yet.
  TakeOverChoices choices = shop();
  choices.levelPrices = false;
  const auto start = bytes();
  // One uninterrupted run, and how many table writes it makes.
  tb::FileMethods counting = tb::fileMethods();
  counting.pwrite = failingWrite;
  g_writes = 0;
  g_failFrom = 1 << 30;
  {
    tb::FileMethodsGuard guard(counting);
    ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, choices).done);
  }
  const int writes = g_writes;
  const std::string whole = state();
  ASSERT_GT(writes, 10);
  for (int n = 1; n <= writes; n += std::max(1, writes / 60)) {
    SCOPED_TRACE("write " + std::to_string(n));
    (void)tb::workAreas().closeAll();
    for (const auto& [name, content] : start) std::ofstream(dbf() / name, std::ios::binary | std::ios::trunc) << content;
    for (const auto& e : fs::directory_iterator(dbf()))
      if (e.path().extension() == ".JRN") fs::remove(e.path());
    g_writes = 0;
    g_failFrom = n;
    bool cutOff = false;
    // A refused write waits as behind a lock until Esc, as the user ends it.
    for (int i = 0; i < 30; ++i) kit().keys("Esc");
    {
      tb::FileMethodsGuard guard(counting);
      try {
        const TakeOverOutcome cut = takeOver(ReceiptKind::Domestic, kNumber, choices);
        EXPECT_FALSE(cut.done && g_writes < n) << cut.message;
        cutOff = !cut.done;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << kit().dump();
        return;
      }
    }
    g_failFrom = 0;
    (void)tb::workAreas().closeAll();
    // Cut off, even after its register row was marked, the receipt stays in
    // the take-over's list (the only way on) and out of the storno's.
    if (cutOff) {
      const auto listed = [](bool posted) {
        const std::vector<Listed> l = receiptsOf(tablesOf(ReceiptKind::Domestic), posted);
        return std::any_of(l.begin(), l.end(), [](const Listed& x) { return x.number == kNumber; });
      };
      EXPECT_TRUE(listed(false));
      EXPECT_FALSE(listed(true));
    }
    // Taken over again with other answers: the cut-off run keeps its own.
    TakeOverChoices other = choices;
    other.levelPrices = !choices.levelPrices;
    other.receivedBook = !choices.receivedBook;
    const TakeOverOutcome again = takeOver(ReceiptKind::Domestic, kNumber, cutOff ? other : choices);
    const TakeOverOutcome third = takeOver(ReceiptKind::Domestic, kNumber, choices);
    EXPECT_FALSE(third.done) << "taken over twice";
    EXPECT_EQ(differences(state(), whole), "") << again.message;
  }
  errors_.clear();
}

TEST_F(TakeOverTest, StornoCutOffAtEveryWriteEndsAsOneRun) {
  domesticReceipt();
  TakeOverChoices choices = shop();
  choices.levelPrices = false;
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, choices).done);
  (void)tb::workAreas().closeAll();
  const auto start = bytes();
  tb::FileMethods counting = tb::fileMethods();
  counting.pwrite = failingWrite;
  g_writes = 0;
  g_failFrom = 1 << 30;
  {
    tb::FileMethodsGuard guard(counting);
    ASSERT_TRUE(stornoReceipt(ReceiptKind::Domestic, kNumber, 908).done);
  }
  const int writes = g_writes;
  const std::string whole = state();
  ASSERT_GT(writes, 10);
  for (int n = 1; n <= writes; n += std::max(1, writes / 60)) {
    SCOPED_TRACE("write " + std::to_string(n));
    (void)tb::workAreas().closeAll();
    for (const auto& [name, content] : start) std::ofstream(dbf() / name, std::ios::binary | std::ios::trunc) << content;
    for (const auto& e : fs::directory_iterator(dbf()))
      if (e.path().extension() == ".JRN") fs::remove(e.path());
    g_writes = 0;
    g_failFrom = n;
    for (int i = 0; i < 30; ++i) kit().keys("Esc");
    {
      tb::FileMethodsGuard guard(counting);
      try {
        (void)stornoReceipt(ReceiptKind::Domestic, kNumber, 908);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << kit().dump();
        return;
      }
    }
    g_failFrom = 0;
    (void)tb::workAreas().closeAll();
    // Run again with another number typed: the cut-off run keeps its own
    // (908), so no second copy of the receipt is reopened.
    const TakeOverOutcome again = stornoReceipt(ReceiptKind::Domestic, kNumber, 950);
    EXPECT_EQ(differences(state(), whole), "") << again.message;
  }
  errors_.clear();
}

// The levelling of the old stock inside the take-over, cut off at each of
// its table writes (the card's new price written, its journal rows or
// levelling record not yet): the take-over run again finishes it, so every
// levelled card has its record and its two "NIV" journal rows, once, and
// the tables end as one uninterrupted run left them.
TEST_F(TakeOverTest, ALevellingCutOffInsideTheTakeOverIsFinishedWithItsJournalRows) {
  domesticReceipt();
  const auto start = bytes();
  // The levelling rows of a product (records, journal rows) beyond the demo's.
  const auto levelled = [&](const std::string& code) {
    std::pair<std::size_t, std::size_t> n{0, 0};
    for (const auto& r : rows("NIVEL")) n.first += r.at("SIF_PRO1") == code;
    for (const auto& r : rows("STATIST", "NIV")) n.second += r.at("SIF_PRO1") == code;
    return n;
  };
  const auto before1001 = levelled("1001"), before1002 = levelled("1002");
  const auto recordsBefore = rows("NIVEL").size();
  tb::FileMethods counting = tb::fileMethods();
  counting.pwrite = failingWrite;
  // The table writes of the first card's levelling: those between its
  // beginning and its end.
  int first = 0, last = 0;
  std::string line;
  core::setPostingHook([&](const std::string& key) {
    const std::size_t at = key.find("/niv");
    if (at == std::string::npos) return;
    if (line.empty()) {
      line = key.substr(1, at);
      first = g_writes;
    }
    if (key.compare(1, line.size(), line) == 0) last = g_writes;
  });
  g_writes = 0;
  g_failFrom = 1 << 30;
  {
    tb::FileMethodsGuard guard(counting);
    ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, shop()).done);
  }
  core::setPostingHook({});
  (void)tb::workAreas().closeAll();
  const std::string whole = state();
  const auto levels = rows("NIVEL");
  // Two cards with stock are levelled (1001 to 15.00, 1002 to 16.95): a
  // record and two journal rows each.
  ASSERT_EQ(levels.size(), recordsBefore + 2);
  const std::pair<std::size_t, std::size_t> once1001{before1001.first + 1, before1001.second + 2},
      once1002{before1002.first + 1, before1002.second + 2};
  ASSERT_EQ(levelled("1001"), once1001);
  ASSERT_EQ(levelled("1002"), once1002);
  ASSERT_GT(last, first);
  for (int n = first + 1; n <= last + 1; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    (void)tb::workAreas().closeAll();
    for (const auto& [name, content] : start) std::ofstream(dbf() / name, std::ios::binary | std::ios::trunc) << content;
    for (const auto& e : fs::directory_iterator(dbf()))
      if (e.path().extension() == ".JRN") fs::remove(e.path());
    g_writes = 0;
    g_failFrom = n;
    for (int i = 0; i < 30; ++i) kit().keys("Esc");
    bool cutOff = false;
    {
      tb::FileMethodsGuard guard(counting);
      try {
        cutOff = !takeOver(ReceiptKind::Domestic, kNumber, shop()).done;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << kit().dump();
        return;
      }
    }
    g_failFrom = 0;
    (void)tb::workAreas().closeAll();
    if (!cutOff) continue;
    const TakeOverOutcome again = takeOver(ReceiptKind::Domestic, kNumber, shop());
    ASSERT_TRUE(again.done) << again.message;
    EXPECT_NE(again.message.find("je dovršeno"), std::string::npos) << again.message;
    EXPECT_EQ(levelled("1001"), once1001);
    EXPECT_EQ(levelled("1002"), once1002);
    EXPECT_TRUE(rows("NIVEL") == levels) << "the levelling records differ from one run's";
    EXPECT_EQ(differences(state(), whole), "") << again.message;
  }
  errors_.clear();
}

// A cut can keep a card's levelled price and lose the record that began the
// levelling (with the plan it made from the card): the take-over finished
// later levels as it planned before its first write, not from the card.
TEST_F(TakeOverTest, ALevellingWhoseBeginningWasLostIsFinishedAsPlanned) {
  domesticReceipt();
  const auto levelRows = [&] { return rows("STATIST", "NIV").size(); };
  const std::size_t before = levelRows();
  core::setPostingHook([](const std::string& key) {
    if (key == "-SKL/1/niv/card") throw core::PostingStopped{};
  });
  EXPECT_FALSE(takeOver(ReceiptKind::Domestic, kNumber, shop()).done);
  core::setPostingHook({});
  (void)tb::workAreas().closeAll();
  const fs::path journal = dbf() / "KAL2_907.JRN";
  ASSERT_TRUE(fs::exists(journal));
  std::ifstream in(journal, std::ios::binary);
  std::string kept, record;
  while (std::getline(in, record))
    if (record.rfind("B\tSKL/1/niv\t", 0) != 0) kept += record + "\n";
  in.close();
  std::ofstream(journal, std::ios::binary | std::ios::trunc) << kept;

  const TakeOverOutcome again = takeOver(ReceiptKind::Domestic, kNumber, shop());
  ASSERT_TRUE(again.done) << again.message;
  // Both cards with stock levelled: two journal rows each (1002: 21 at 15.85 out, in at 16.95).
  EXPECT_EQ(levelRows(), before + 4);
  std::size_t of1002 = 0;
  for (const auto& r : rows("STATIST", "NIV"))
    if (r.at("SIF_PRO1") == "1002" && (num(r, "CIJENA") == 15.85 || num(r, "CIJENA") == 16.95) &&
        std::abs(num(r, "ULAZ")) == 21)
      ++of1002;
  EXPECT_EQ(of1002, 2u);
  EXPECT_DOUBLE_EQ(num(card("1002"), "MALO_CIJ"), 16.95);
}

// A storno stopped after its last write (the receipt reopened under 908,
// its register row gone) is in no list; opening the storno list finishes
// its journal and says so, and the books stay as one whole run left them.
TEST_F(TakeOverTest, StornoStoppedAfterItsLastWriteIsFinishedWhenTheListOpens) {
  domesticReceipt();
  TakeOverChoices choices = shop();
  choices.levelPrices = false;
  ASSERT_TRUE(takeOver(ReceiptKind::Domestic, kNumber, choices).done);
  (void)tb::workAreas().closeAll();
  const auto start = bytes();
  std::string last;
  core::setPostingHook([&](const std::string& key) { last = key; });
  ASSERT_TRUE(stornoReceipt(ReceiptKind::Domestic, kNumber, 908).done);
  (void)tb::workAreas().closeAll();
  const std::string whole = state();
  for (const auto& [name, content] : start) std::ofstream(dbf() / name, std::ios::binary | std::ios::trunc) << content;

  core::setPostingHook([&](const std::string& key) {
    if (key == last) throw core::PostingStopped{};
  });
  EXPECT_FALSE(stornoReceipt(ReceiptKind::Domestic, kNumber, 908).done);
  core::setPostingHook({});
  (void)tb::workAreas().closeAll();
  ASSERT_TRUE(core::PostingJournal::leftBehind("DBFVAR", "KAL2_907"));
  for (const bool posted : {false, true})
    for (const Listed& x : receiptsOf(tablesOf(ReceiptKind::Domestic), posted)) EXPECT_NE(x.number, kNumber) << posted;

  // Domestic; the finished storno on row 24, a key; the book question left.
  kit().keys("Enter");
  kit().expectRowContains(24, "Prekinuto storniranje kalkulacije br. 907 je dovršeno.").keys("Enter");
  kit().keys("Esc");
  KAL_STOR();
  expectScriptClean();
  EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", "KAL2_907"));
  EXPECT_FALSE(fs::exists(dbf() / "KAL2_907.JRN"));
  EXPECT_EQ(differences(state(), whole), "");
}

}  // namespace
}  // namespace zolt::receipts::testing
