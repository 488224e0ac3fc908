// transfer_test.cpp - inter-warehouse transfers: line prices, the take-over
// with its cards, journal, archive and trade rows checked field by field,
// refusals that write nothing, and a take-over cut off at every write.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "zolt/core/money.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/warehouse/rules.h"
#include "zolt/warehouse_documents/transfer.h"
#include "zolt/warehouse_documents/transfer_menu.h"
#include "zolt/warehouse/tests/fixture.h"
#include "zolt/warehouse_documents/tests/transfer_fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

TEST(TransferPrices, LinePricesToTheCent) {
  struct Case {
    const char* what;
    double price, margin, vat, retail;
  } const cases[] = {
      {"20 % on 10.00 at 25 %", 10.00, 20, 25, 15.00},
      {"17.5 % on 7.33 at 13 %", 7.33, 17.5, 13, 9.73},
      {"no margin at 5 %", 4.20, 0, 5, 4.41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(money::cents(IZR_KCIJ(c.price, c.margin, c.vat)), money::cents(c.retail));
    // A typed retail price gives the margin back.
    EXPECT_NEAR(IZR_MAR(c.price, IZR_KCIJ(c.price, c.margin, c.vat), c.vat), c.margin, 1e-9);
  }
  EXPECT_DOUBLE_EQ(IZR_MAR(10.00, 15.00, 25), 20);
  // The card's own retail price keeps margin 0, whatever the purchase price.
  EXPECT_EQ(lineMargin(7.00, 12.50, 25, 12.50), 0);
  EXPECT_NEAR(lineMargin(10.00, 15.00, 25, 12.50), 20, 1e-9);
  EXPECT_EQ(IZR_MAR(0, 15.00, 25), 0) << "no purchase price: no division by zero";
}

TEST(TransferRules, CompanyBranchesAsATable) {
  using R = CompanyRule;
  struct Case {
    const char* firma;  // UTF-8
    R rule;
    bool holds;
  } const cases[] = {
      {"LORENI d.o.o.", R::AnySourceContinues, true},      {"ZOO KUTA", R::AnySourceContinues, true},
      {"Uzma obrt", R::AnySourceContinues, true},          {"BELOMIRAN", R::AnySourceContinues, true},
      {"Trgovina \"Dux\" Split", R::AnySourceContinues, true}, {"Trgovački obrt DUX", R::AnySourceContinues, true},
      {"TRGOVAČKI OBRT DUX", R::AnySourceContinues, false},  // compared as written
      {"TRGOVINA DUX", R::AnySourceContinues, false},        // without the quotes
      {"JADRAN TRGOVINA", R::AnySourceContinues, false},
      {"LORENI", R::AnyTransferWarehouses, true},          {"ZOO KUTA", R::AnyTransferWarehouses, false},
      {"VELKORA", R::ScannerTransfers, true},              {"VELKORA", R::RetailTransferNote, true},
      {"Velkora d.d.", R::RetailTransferNote, true},       {"RIKO", R::SignedTransferNote, true},
      {"JADRAN TRGOVINA", R::SignedTransferNote, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(companyRule(c.rule, platform::cp::utf8ToCp852(c.firma)), c.holds) << c.firma << " " << int(c.rule);
}

const Row* card(const std::vector<Row>& cards, const std::string& code) {
  for (const Row& r : cards)
    if (core::trim(r.at("SIF_PRO1").text()) == code) return &r;
  return nullptr;
}

TEST_F(TransferTest, TakeOverMovesStockPricesJournalArchiveAndTradeBook) {
  twoWarehouses();
  standardLines();
  const TransferOutcome o = takeOver();
  ASSERT_TRUE(o.done) << utf8(o.message);
  EXPECT_EQ(o.message, "");

  const std::vector<Row> source = live("skl_1"), target = live("skl_2");
  EXPECT_DOUBLE_EQ(num(*card(source, "A"), "SKL_KOL"), 40);
  EXPECT_DOUBLE_EQ(num(*card(source, "B"), "SKL_KOL"), 4);
  EXPECT_DOUBLE_EQ(num(*card(source, "A"), "NAB_CIJ2"), 10.00) << "the source keeps its prices";
  // 10 at 8.00 taking in 10 at 10.00 averages 9.00.
  const Row& a = *card(target, "A");
  EXPECT_DOUBLE_EQ(num(a, "SKL_KOL"), 20);
  EXPECT_DOUBLE_EQ(num(a, "NAB_CIJ2"), 9.00);
  EXPECT_DOUBLE_EQ(num(a, "VELE_CIJ"), 12.00);
  EXPECT_DOUBLE_EQ(num(a, "MALO_CIJ"), 15.00);
  // B had no card in the shop: the source card is copied, stock only what came in,
  // purchase price the line's.
  ASSERT_TRUE(card(target, "B"));
  const Row& b = *card(target, "B");
  EXPECT_EQ(text(b, "NAZIV1"), "BOCA");
  EXPECT_EQ(text(b, "GR_PR"), "AMB");
  EXPECT_EQ(text(b, "KONTO"), "0.50");
  EXPECT_DOUBLE_EQ(num(b, "SKL_KOL"), 2);
  EXPECT_DOUBLE_EQ(num(b, "NAB_CIJ2"), 4.00);
  EXPECT_DOUBLE_EQ(num(b, "MALO_CIJ"), 6.25);
  EXPECT_DOUBLE_EQ(num(b, "VELE_CIJ"), 5.00);

  // Two journal rows per line, out of the source and into the target.
  struct J {
    const char *code, *sklad;
    double in, out, price, purchase, wholesale, retail, packaging;
  } const want[] = {
      {"A", "VELE", 0, 10, 11.00, 10.00, 11.00, 13.75, 0},  {"A", "DUCAN", 10, 0, 15.00, 10.00, 12.00, 15.00, 0},
      {"B", "VELE", 0, 2, 5.00, 4.00, 5.00, 6.25, 0.50},    {"B", "DUCAN", 2, 0, 6.25, 4.00, 5.00, 6.25, 0.50},
  };
  const std::vector<Row> journal = live("STATIST");
  ASSERT_EQ(journal.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Row& r = journal[i];
    const J& w = want[i];
    EXPECT_EQ(text(r, "DOK"), "MSP");
    EXPECT_DOUBLE_EQ(num(r, "BR_DOK"), 1);
    EXPECT_EQ(r.at("DATUM").day(), platform::dates::fromYmd(2026, 3, 2));
    EXPECT_EQ(text(r, "SIF_PRO1"), w.code);
    EXPECT_EQ(text(r, "SKLAD"), w.sklad);
    EXPECT_DOUBLE_EQ(num(r, "ULAZ"), w.in);
    EXPECT_DOUBLE_EQ(num(r, "IZLAZ"), w.out);
    EXPECT_DOUBLE_EQ(num(r, "CIJENA"), w.price);
    EXPECT_DOUBLE_EQ(num(r, "NAB_CIJ"), w.purchase);
    EXPECT_DOUBLE_EQ(num(r, "VEL_CIJ"), w.wholesale);
    EXPECT_DOUBLE_EQ(num(r, "MAL_CIJ"), w.retail);
    EXPECT_DOUBLE_EQ(num(r, "AMBALAZA"), w.packaging);
  }

  const std::vector<Row> archive = live("MSKLAD");
  ASSERT_EQ(archive.size(), 2u);
  for (const Row& r : archive) {
    EXPECT_DOUBLE_EQ(num(r, "RBR"), 1);
    EXPECT_EQ(text(r, "IZV_SKL"), "VELE");
    EXPECT_EQ(text(r, "CILJ_SKL"), "DUCAN");
    EXPECT_EQ(r.at("DATUM").day(), platform::dates::fromYmd(2026, 3, 2));
  }
  EXPECT_EQ(text(archive[1], "SIF_PRO1"), "B");
  EXPECT_EQ(text(archive[1], "NAZIV1"), "BOCA");
  EXPECT_DOUBLE_EQ(num(archive[1], "KOLICINA"), 2);
  EXPECT_DOUBLE_EQ(num(archive[1], "CIJENA"), 4.00);
  EXPECT_DOUBLE_EQ(num(archive[1], "MARZA"), 25);
  EXPECT_DOUBLE_EQ(num(archive[1], "POREZ"), 25);
  EXPECT_DOUBLE_EQ(num(archive[1], "K_CIJ"), 6.25);
  EXPECT_DOUBLE_EQ(num(archive[1], "IZNOS"), 12.50);
  EXPECT_DOUBLE_EQ(num(archive[1], "AMBALAZA"), 0.50);

  // Value with packaging: 150.00 + 12.50 + 2 × 0.50.
  const double total = 150.00 + 12.50 + 1.00;
  const std::vector<Row> trade = live("TRGOVAC");
  ASSERT_EQ(trade.size(), 1u) << "only the shop's side";
  EXPECT_DOUBLE_EQ(num(trade[0], "NAB_IZN"), total);
  EXPECT_EQ(text(trade[0], "BR_PROD"), "7");
  EXPECT_EQ(text(trade[0], "BR_DOK"), "00001");
  EXPECT_EQ(utf8(text(trade[0], "OPIS")), "Međuskladišni prijenos");
  EXPECT_DOUBLE_EQ(num(trade[0], "RB"), 1);

  // The header taken over, the next one opened, the lines gone.
  const std::vector<Row> headers = live("MED_SKL");
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(text(headers[0], "BR_MED"), "00001");
  EXPECT_EQ(text(headers[0], "STATUS"), "P");
  EXPECT_EQ(text(headers[0], "BR_KALK"), "00001");
  EXPECT_EQ(text(headers[0], "IZV_SKL"), "VELE");
  EXPECT_EQ(text(headers[0], "CILJ_SKL"), "DUCAN");
  EXPECT_DOUBLE_EQ(num(headers[0], "UK_IZNOS"), total);
  EXPECT_EQ(text(headers[1], "BR_MED"), "00002");
  EXPECT_EQ(text(headers[1], "STATUS"), "");
  EXPECT_TRUE(live("MED_POM", "DBF2VAR").empty());

  // Taking over again: nothing left to take.
  const TransferOutcome again = takeOver();
  EXPECT_FALSE(again.done);
  EXPECT_EQ(utf8(again.message), "MEĐUSKLADIŠNICA JE VEĆ PREUZETA !");
  EXPECT_EQ(live("STATIST").size(), 4u);
  expectScriptClean();
}

TEST_F(TransferTest, TwoShopsGetTradeRowsOfOppositeSign) {
  twoWarehouses();
  warehouse("DUCAN2", 'M', 3,
            {{{"SIF_PRO1", C("A")}, {"NAZIV1", C("JABUKA")}, {"SKL_KOL", N(30)}, {"NAB_CIJ2", N(10.00)},
              {"VELE_CIJ", N(12.00)}, {"MALO_CIJ", N(15.00)}, {"POREZ", N(25)}}},
            "8");
  lines({line("A", "JABUKA", 3, 10.00, 20, 25)});
  const TransferOutcome o = takeOver("DUCAN2", "DUCAN");
  ASSERT_TRUE(o.done) << utf8(o.message);
  const std::vector<Row> trade = live("TRGOVAC");
  ASSERT_EQ(trade.size(), 2u);
  EXPECT_DOUBLE_EQ(num(trade[0], "NAB_IZN"), -45.00);
  EXPECT_EQ(text(trade[0], "BR_PROD"), "8");
  EXPECT_DOUBLE_EQ(num(trade[1], "NAB_IZN"), 45.00);
  EXPECT_EQ(text(trade[1], "BR_PROD"), "7");
  // The shop's journal row out carries its retail price.
  EXPECT_DOUBLE_EQ(num(live("STATIST")[0], "CIJENA"), 15.00);
}

TEST_F(TransferTest, ExistingTargetCardIsLevelledToTheTransferPrice) {
  twoWarehouses();
  lines({line("A", "JABUKA", 10, 10.00, 40, 25)});  // retail 17.50 instead of the shop's 15.00
  const TransferOutcome o = takeOver();
  ASSERT_TRUE(o.done) << utf8(o.message);
  const Row& a = *card(live("skl_2"), "A");
  EXPECT_DOUBLE_EQ(num(a, "MALO_CIJ"), 17.50);
  EXPECT_DOUBLE_EQ(num(a, "VELE_CIJ"), 14.00);
  const std::vector<Row> nivel = live("NIVEL");
  ASSERT_EQ(nivel.size(), 1u);
  EXPECT_DOUBLE_EQ(num(nivel[0], "S_CIJ"), 15.00);
  EXPECT_DOUBLE_EQ(num(nivel[0], "N_CIJ"), 17.50);
  EXPECT_DOUBLE_EQ(num(nivel[0], "KOLICINA"), 10) << "the stock before the transfer";
  // The levelling's difference and the transfer's value in the shop's trade book.
  std::vector<double> amounts;
  for (const Row& r : live("TRGOVAC")) amounts.push_back(num(r, "NAB_IZN") + num(r, "PROD_IZN"));
  EXPECT_EQ(amounts, (std::vector<double>{25.00, 175.00}));
}

TEST_F(TransferTest, RefusalsWriteNothing) {
  twoWarehouses();
  lines({line("A", "JABUKA", 1, 10.00, 20, 25), line("X9", "NEPOZNAT", 5, 1.00, 0, 25)});
  const auto before = bytes();
  const TransferOutcome same = takeOver("VELE", "VELE");
  EXPECT_FALSE(same.done);
  EXPECT_EQ(utf8(same.message), "Izvorno i ciljno skladište ne mogu biti isto skladište !");
  const TransferOutcome o = takeOver();
  EXPECT_FALSE(o.done);
  EXPECT_NE(utf8(o.message).find("X9"), std::string::npos) << utf8(o.message);
  EXPECT_NE(utf8(o.message).find("VELE"), std::string::npos) << utf8(o.message);
  // The first header was created; nothing else changed.
  const auto others = [](std::map<std::string, std::string> files) {
    std::erase_if(files, [](const auto& f) { return core::upper(fs::path(f.first).stem().string()) == "MED_SKL"; });
    return files;
  };
  EXPECT_TRUE(others(bytes()) == others(before));
  EXPECT_EQ(live("STATIST").size(), 0u);
  EXPECT_DOUBLE_EQ(num(*card(live("skl_1"), "A"), "SKL_KOL"), 50);

  // A missing table is named and nothing is written.
  ASSERT_TRUE(core::openTable("DBF2VAR", "MED_POM", "FIXTURE", true, 1, {}));
  ASSERT_TRUE(tb::workAreas().find("FIXTURE")->zap().isOk());
  core::closeTable("FIXTURE");
  lines({line("A", "JABUKA", 1, 10.00, 20, 25)});
  fs::remove(dbf() / "MSKLAD.dbf");
  const TransferOutcome missing = takeOver();
  EXPECT_FALSE(missing.done);
  EXPECT_NE(missing.message.find("MSKLAD"), std::string::npos) << utf8(missing.message);
  EXPECT_DOUBLE_EQ(num(*card(live("skl_1"), "A"), "SKL_KOL"), 50);
  errors_.clear();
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

TEST_F(TransferTest, CutOffAtEveryWriteEndsAsOneRun) {
  twoWarehouses();
  standardLines();
  const auto start = bytes();
  tb::FileMethods counting = tb::fileMethods();
  counting.pwrite = failingWrite;
  g_writes = 0;
  g_failFrom = 1 << 30;
  {
    tb::FileMethodsGuard guard(counting);
    ASSERT_TRUE(takeOver().done);
  }
  const int writes = g_writes;
  const std::string whole = state();
  ASSERT_GT(writes, 10);
  for (int n = 1; n <= writes; n += std::max(1, writes / 60)) {
    SCOPED_TRACE("write " + std::to_string(n));
    (void)tb::workAreas().closeAll();
    for (const auto& [path, content] : start) std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    for (const auto& e : fs::directory_iterator(dbf()))
      if (e.path().extension() == ".JRN") fs::remove(e.path());
    g_writes = 0;
    g_failFrom = n;
    // A refused write waits as behind a lock until Esc, as the user ends it.
    for (int i = 0; i < 30; ++i) kit().keys("Esc");
    {
      tb::FileMethodsGuard guard(counting);
      const TransferOutcome cut = takeOver();
      EXPECT_FALSE(cut.done && g_writes < n) << utf8(cut.message);
    }
    g_failFrom = 0;
    const bool left = [&] {
      for (const auto& e : fs::directory_iterator(dbf()))
        if (e.path().extension() == ".JRN") return true;
      return false;
    }();
    const TransferOutcome again = takeOver();
    if (left) {
      EXPECT_TRUE(again.finishedCutOff) << utf8(again.message);
      EXPECT_EQ(utf8(again.message), "Prekinuto knjiženje međuskladišnice 00001 je dovršeno.");
    }
    EXPECT_EQ(state(), whole) << utf8(again.message);
  }
  errors_.clear();
}

// A power cut can keep the trade row a take-over appended and lose the
// journal record that announced it: the finished run numbers its row as the
// one run would, in place of the kept one.
TEST_F(TransferTest, TradeRowKeptWithoutItsJournalRecordIsNumberedOnce) {
  twoWarehouses();
  standardLines();
  core::setPostingHook([](const std::string& key) {
    if (key == "-TRGOVAC/add") throw core::PostingStopped{};
  });
  EXPECT_FALSE(takeOver().done);
  core::setPostingHook({});
  ASSERT_EQ(live("TRGOVAC").size(), 1u);
  const fs::path journal = dbf() / "MSP_1.JRN";
  ASSERT_TRUE(fs::exists(journal));
  std::ifstream in(journal, std::ios::binary);
  std::string kept, record;
  while (std::getline(in, record))
    if (record.rfind("B\tTRGOVAC/add", 0) != 0) kept += record + "\n";
  in.close();
  std::ofstream(journal, std::ios::binary | std::ios::trunc) << kept;

  const TransferOutcome again = takeOver();
  EXPECT_TRUE(again.finishedCutOff) << utf8(again.message);
  const std::vector<Row> trade = live("TRGOVAC");
  ASSERT_EQ(trade.size(), 1u);
  EXPECT_EQ(num(trade[0], "RB"), 1) << "numbered as one run numbers it";
  EXPECT_EQ(money::cents(num(trade[0], "NAB_IZN")), 15000 + 1250 + 100);
  errors_.clear();
}

TEST_F(TransferTest, EntryTypesLinesWithTheirPrices) {
  twoWarehouses();
  // "Novi unos", the source, the target, the number screen.
  kit().keys("Enter Enter Enter Enter");
  // A: quantity 10, purchase price as the card's, margin 20 %, the retail price it gives; "Da".
  kit().type("A").keys("Enter Enter Enter").type("10").keys("Enter Enter").type("20").keys("Enter Enter Enter");
  // B: quantity 2, margin 30 %.
  kit().type("B").keys("Enter Enter Enter").type("2").keys("Enter Enter").type("30").keys("Enter Enter Enter");
  // Esc ends the lines, a key leaves the totals, no prints.
  kit().keys("Esc Enter").type("N").type("N");
  SKL_MPAV();
  expectScriptClean();
  const std::vector<Row> lines = live("MED_POM", "DBF2VAR");
  ASSERT_EQ(lines.size(), 2u) << kit().dump();
  struct L {
    const char* code;
    double qty, price, margin, retail, value, packaging;
  } const want[] = {{"A", 10, 10.00, 20, 15.00, 150.00, 0}, {"B", 2, 4.00, 30, 6.50, 13.00, 0.50}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(want[i].code);
    EXPECT_EQ(text(lines[i], "SIF_PRO1"), want[i].code);
    EXPECT_DOUBLE_EQ(num(lines[i], "KOLICINA"), want[i].qty);
    EXPECT_DOUBLE_EQ(num(lines[i], "CIJENA"), want[i].price);
    EXPECT_DOUBLE_EQ(num(lines[i], "MARZA"), want[i].margin);
    EXPECT_DOUBLE_EQ(num(lines[i], "K_CIJ"), want[i].retail);
    EXPECT_DOUBLE_EQ(num(lines[i], "IZNOS"), want[i].value);
    EXPECT_DOUBLE_EQ(num(lines[i], "AMBALAZA"), want[i].packaging);
  }
  const std::vector<Row> headers = live("MED_SKL");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(text(headers[0], "BR_MED"), "00001");
  EXPECT_EQ(text(headers[0], "IZV_SKL"), "VELE");
  EXPECT_EQ(text(headers[0], "CILJ_SKL"), "DUCAN");
  EXPECT_EQ(headers[0].at("DAT_MED").day(), platform::dates::fromYmd(2026, 3, 2));
  EXPECT_EQ(live("STATIST").size(), 0u) << "entry moves no stock";
}

// A line's rows show the card's retail price, purchase price and VAT as soon
// as the card is found, and those of the card "+" steps to, before the
// cursor reaches any field.
TEST_F(TransferTest, ALineShowsItsPricesAndVatAsSoonAsTheCardIsFound) {
  twoWarehouses();
  kit().keys("Enter Enter Enter Enter");  // "Novi unos", the source, the target, the number screen
  kit().type("A").keys("Enter");
  kit().expectRowContains(5, "13.75").expectRowContains(6, "JABUKA").expectRowContains(6, "10.00");
  kit().expectRowContains(6, "25.00");
  kit().keys("Right Right Enter");  // "+": the next card
  kit().expectRowContains(5, "6.25").expectRowContains(6, "BOCA");
  kit().expectRowContains(6, "4.00").expectRowContains(6, "25.00");
  kit().keys("Enter");  // "Da": the form opens on the name with the line drawn
  kit().expectRowContains(5, "6.25").expectRowContains(6, "25.00");
  kit().keys("Esc");  // the line abandoned
  kit().keys("Esc Enter").type("N").type("N");
  SKL_MPAV();
  expectScriptClean();
  EXPECT_EQ(live("MED_POM", "DBF2VAR").size(), 0u);
}

// "Info" of the product choice: the card on its picture, every value after
// its label, as the other kinds' line editors show it; row 22 of the choice
// holds the five choices only. The line editor comes back as it was.
TEST_F(TransferTest, InfoShowsTheCardOnItsPictureAndTheChoiceRowHoldsOnlyTheChoices) {
  twoWarehouses();
  kit().keys("Enter Enter Enter Enter");  // "Novi unos", the source, the target, the number screen
  kit().type("A").keys("Enter");
  const char* const choices = "║              Da        -        +        Info        Prekid                  ║";
  kit().expectRow(22, choices);
  kit().keys("Right Right Right Enter");  // "Info"
  const char* const card[] = {
      "  KARTOTEKA SKLADIŠTA                        Skladište:VELE",
      "────────────────────────────────────────────────────────────────────          ──",
      " Šifra:       A                                         Jed.mjere:   KG",
      " Naziv:       JABUKA                                    Dio jed.:       0.00",
      " Naziv 2:                                               Grupa:",
      " Opis:                                                  PDV %:       25.00",
      " Opis 2:                                                Konto/amb.:",
      " EAN:                 Šifra2:                   Selekt:           Klk:",
      "────────────────────────────────────────────────────────────────────────────────",
      " Stanje:              50.00  Naručeno:          0.00 Rezervirano:        0.00",
      " Raspoloživo:          0.00  Signalna:          0.00 Zadnji ulaz:        0.00",
      " Dobavljač:                                    Mj.skladišta:",
      " Dat.ulaza:      .  .    Dat.izlaza:     .  .   Inventura:    .  .",
      "────────────────────────────────────────────────────────────────────────────────",
      " Dat:    .  .                 Kune              Valuta        Kune po tečaju",
      "────────────────────────────────────────────────────────────────────────────────",
      " Fakturna cijena:                    0.00            0.00               0.00",
      " Zavisni troškovi:                   0.00            0.00               0.00",
      " Nabavna cijena:                    10.00            0.00               0.00",
      " Marža:                              1.00   10.00%",
      " Veleprodajna cij.:                 11.00            0.00               0.00",
      " Maloprodajna cij.:                 13.75            0.00               0.00",
      "",
      "────────────────────────────────────────────────────────────────────────────────",
      "",
  };
  for (int r = 0; r < 25; ++r) kit().expectRow(r, card[r]);
  kit().keys("Enter");  // a key leaves the card
  kit().expectRowContains(0, "Međusklad. br. 00001").expectRowContains(5, "13.75").expectRowContains(6, "JABUKA");
  kit().expectRow(22, choices);
  // "+": the returnable bottle's card gives its price with the fee on row 22.
  kit().keys("Right Right Enter");
  kit().expectRowContains(6, "BOCA").expectRow(22, choices);
  kit().keys("Right Right Right Enter");
  kit().expectRow(22, "  Cijena s povr. naknadom.           6.75");
  kit().keys("Enter Esc");  // the card left, the line abandoned
  kit().keys("Esc Enter").type("N").type("N");
  SKL_MPAV();
  expectScriptClean();
  EXPECT_EQ(live("MED_POM", "DBF2VAR").size(), 0u);
}

// The transfer note and the calculation of three lines with awkward
// amounts: every total is the sum of the cent amounts printed above it.
TEST_F(TransferTest, NoteAndCalculationTotalsToTheCent) {
  twoWarehouses();
  const auto awkward = [](const char* code, double qty, double price, double vat, double retail, double value,
                          double packaging) {
    return Row{{"SIF_PRO1", C(code)}, {"NAZIV1", C(code)}, {"KOLICINA", N(qty)},  {"CIJENA", N(price)},
               {"MARZA", N(0)},       {"POREZ", N(vat)},   {"K_CIJ", N(retail)}, {"IZNOS", N(value)},
               {"AMBALAZA", N(packaging)}};
  };
  lines({awkward("A", 3, 3.33, 25, 4.99, 14.97, 0), awkward("B", 7, 1.11, 13, 1.37, 9.59, 0.15),
         awkward("C", 1.5, 12.34, 5, 15.55, 23.33, 0)});
  {
    TransferHeaderLock h(false, 1);
    ASSERT_TRUE(h.rewrite(platform::dates::fromYmd(2026, 3, 2), "VELE", "DUCAN"));
  }
  // The UKUPNO line of a print, its amounts in order.
  const auto totals = [&](void (*print)()) {
    const std::string before = core::varText("NAZIV");
    kit().keys("Esc");  // the output menu
    print();
    EXPECT_NE(core::varText("NAZIV"), before) << kit().dump();
    std::ifstream in(platform::os::mapPathForOpen(core::varText("NAZIV")), std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t at = file.find("UKUPNO:");
    std::vector<std::string> amounts;
    if (at == std::string::npos) return amounts;
    std::istringstream line(file.substr(at + 7, file.find('\n', at) - at - 7));
    for (std::string w; line >> w;) amounts.push_back(w);
    return amounts;
  };
  // Wholesale values 3.99 × 3, 1.21 × 7, 14.81 × 1.5 = 11.97 + 8.47 + 22.22;
  // values with packaging 14.97 + (9.59 + 1.05) + 23.33.
  EXPECT_EQ(totals(SKL_MPS1), (std::vector<std::string>{"42.66", "48.94"}));
  // Purchase 9.99 + 7.77 + 18.51; VAT 2.99 + 1.10 + 1.11 (base rounded to the
  // cent); margin 1.99 + 0.72 + 3.71; packaging 1.05; value 47.89.
  EXPECT_EQ(totals(KLK_ISP), (std::vector<std::string>{"36.27", "6.42", "5.20", "1.05", "47.89"}));
  // The amounts of one line add up to its value.
  const CalculationAmounts b = calculationAmounts({"B", "B", 7, 1.11, 0, 13, 1.37, 9.59, 0.15});
  EXPECT_EQ(money::cents(b.purchase) + money::cents(b.margin) + money::cents(b.vat), money::cents(9.59));
  EXPECT_DOUBLE_EQ(b.sellingPrice, 1.37 + 0.15);
}

// F2 after the lines: a wholesale value spread as one margin over every line.
TEST_F(TransferTest, WholesaleValueSpreadAsOneMargin) {
  lines({line("A", "JABUKA", 10, 10.00, 0, 25), line("B", "BOCA", 2, 4.00, 0, 25)});
  ASSERT_TRUE(core::openTable("DBF2VAR", "MED_POM", "MED_POM", true, 1, {}));
  tb::WorkArea& pom = *tb::workAreas().find("MED_POM");
  EXPECT_DOUBLE_EQ(POSTCIJ2(pom).purchase, 108.00);
  // 129.60 on a purchase of 108.00: 20 %.
  EXPECT_DOUBLE_EQ(spreadMargin(pom, 129.60), 20);
  const TransferTotals t = POSTCIJ2(pom);
  EXPECT_DOUBLE_EQ(t.value, 150.00 + 12.00);
  EXPECT_DOUBLE_EQ(t.marginWithVat, 162.00 - 108.00);
  core::closeTable("MED_POM");
  const std::vector<Row> rows = live("MED_POM", "DBF2VAR");
  EXPECT_DOUBLE_EQ(num(rows[1], "K_CIJ"), 6.00);
  EXPECT_DOUBLE_EQ(num(rows[1], "MARZA"), 20);
}

// A line value, margin or retail price its field cannot hold is refused
// with its limit: by the line check, by the spreading of a wholesale value
// (no line changes), and a stock a card cannot hold by the take-over.
TEST_F(TransferTest, ValuesTheirFieldsCannotHoldAreRefused) {
  twoWarehouses();
  lines({line("A", "JABUKA", 10, 10.00, 0, 25)});
  ASSERT_TRUE(core::openTable("DBF2VAR", "MED_POM", "MED_POM", true, 1, {}));
  tb::WorkArea& pom = *tb::workAreas().find("MED_POM");
  TransferLine l;
  l.code = "A";
  l.quantity = 999999999.99;
  l.price = 0.01;
  l.retail = 9999999.99;
  l.value = money::round2(l.quantity * l.retail);  // ~1e16: IZNOS N 18.2 holds 999,999,999,999,999.99
  EXPECT_EQ(utf8(transferLineTooLarge(pom, l)), "Iznos stavke je prevelik (najviše 999,999,999,999,999.99) !");
  l.value = 1;
  l.margin = 1e7;
  EXPECT_EQ(utf8(transferLineTooLarge(pom, l)), "Marža stavke je prevelika (najviše 999,999.99 %) !");
  l.margin = 0;
  EXPECT_EQ(transferLineTooLarge(pom, l), "");
  // A wholesale value far above the purchase: the margin would not fit.
  std::string refused;
  (void)spreadMargin(pom, 1e12, &refused);
  EXPECT_NE(utf8(refused).find("Marža stavke je prevelika"), std::string::npos) << utf8(refused);
  core::closeTable("MED_POM");
  EXPECT_DOUBLE_EQ(num(live("MED_POM", "DBF2VAR")[0], "MARZA"), 0) << "no line changed";

  // 999,999,999 pieces out of a card of 50: the source card cannot hold it.
  ASSERT_TRUE(core::openTable("DBF2VAR", "MED_POM", "FIXTURE", true, 1, {}));
  ASSERT_TRUE(tb::workAreas().find("FIXTURE")->zap().isOk());
  core::closeTable("FIXTURE");
  lines({line("A", "JABUKA", 999999999, 0.01, 0, 25)});
  const auto before = bytes();
  const TransferOutcome o = takeOver();
  EXPECT_FALSE(o.done);
  EXPECT_EQ(utf8(o.message), "Količina na kartici A je premala (najmanje -99,999,999.99) - ništa nije preneseno !");
  const auto others = [](std::map<std::string, std::string> files) {
    std::erase_if(files, [](const auto& f) { return core::upper(fs::path(f.first).stem().string()) == "MED_SKL"; });
    return files;
  };
  EXPECT_TRUE(others(bytes()) == others(before));
  EXPECT_DOUBLE_EQ(num(*card(live("skl_1"), "A"), "SKL_KOL"), 50);
  errors_.clear();
}

TEST_F(TransferTest, EntryRefusalsWriteNothing) {
  twoWarehouses();
  standardLines();
  const auto before = bytes();
  // Esc at the first question.
  kit().keys("Esc");
  SKL_MPAV();
  expectScriptClean();
  EXPECT_TRUE(bytes() == before);
  // The open transfer was begun from the shop: it cannot be continued from VELE.
  {
    TransferHeaderLock h(false, 1);
    ASSERT_TRUE(h.rewrite(platform::dates::fromYmd(2026, 3, 1), "DUCAN", "VELE"));
  }
  const auto begun = bytes();
  kit().keys("Enter Enter").expectRowContains(24, "Međuskl. je već započeta iz skladišta DUCAN").keys("Enter");
  SKL_MPAV();
  expectScriptClean();
  EXPECT_TRUE(bytes() == begun);
}

TEST_F(TransferTest, SecondStationWaitsForTheHeldHeader) {
  twoWarehouses();
  standardLines();
  const auto station = partners::testing::startStationProgram(dir_, "transfer_station", {"hold", "1500"});
  ASSERT_TRUE(station->readUntil("HELD 00001")) << station->output();
  const auto before = bytes();
  // Take-over: the header's lock is waited for on row 24 until Esc.
  kit().keys("Esc");
  const TransferOutcome o = takeOver();
  EXPECT_FALSE(o.done);
  EXPECT_EQ(utf8(o.message), "Međuskladišnica je zauzeta na drugom mjestu !");
  // Entry: "Nastavak unosa" (the lines are there), the source, then the same wait, given up.
  kit().keys("Enter Enter Esc");
  SKL_MPAV();
  expectScriptClean();
  EXPECT_TRUE(bytes() == before) << "nothing written while the other station holds the header";
  ASSERT_TRUE(station->readUntil("FREE"));
  EXPECT_EQ(station->finish(), 0);
  // Free again: the take-over goes through.
  const TransferOutcome after = takeOver();
  EXPECT_TRUE(after.done) << utf8(after.message);
}

}  // namespace
}  // namespace zolt::warehouse::testing
