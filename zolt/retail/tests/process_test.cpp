// Till stations as real processes (till_station) on a copy of the test demo:
// a station killed in the middle of a receipt or during the fiscal wait, and
// two stations selling, fiscalising and settling at the same time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "zolt/core/modules.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/retail/menu.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/retail/fiscal/exchange.h"
#include "zolt/retail/fiscal/request.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/trade_book.h"
#include "zolt/retail/tests/retail_fixture.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail::testing {
namespace {
namespace fs = std::filesystem;
using Process = partners::testing::Process;
using namespace std::chrono_literals;

// The keys of one paid receipt: the number confirmed, `lines` times the card
// 1001, payment in cash as proposed; `tail` follows the last payment key.
std::string saleKeys(int lines, const std::string& tail = "") {
  std::string k = "Enter";
  for (int i = 0; i < lines; ++i) k += " =1001 Enter";
  k += " Esc Enter Enter Enter Enter";  // to payment; no loyalty member; "Gotovina" and its discount; tendered as proposed
  return k + (tail.empty() ? "" : " " + tail) + " Enter";  // leaves the payment screen
}

class TillProcesses : public RetailTest {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    auto shop = warehouse::findWarehouse("TRGOVINA");
    ASSERT_TRUE(shop);
    warehouse::setActiveWarehouse(*shop);
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), true, 1, "STOCK_FX"));
    auto& cards = *platform::tables::workAreas().find("STOCK_FX");
    ASSERT_TRUE(warehouse::seekCode(cards, "1001"));
    (void)cards.replace("SKL_KOL", N(1000));
    price_ = cards.get("MALO_CIJ").num();
    zolt::core::closeTable("STOCK_FX");
  }

  // A station on a station folder of its own (a copy of the demo's).
  std::unique_ptr<Process> station(const std::string& folder, const std::string& till, std::vector<std::string> args) {
    const fs::path own = dir_ / "JADRAN" / folder;
    if (!fs::exists(own)) fs::copy(dir_ / "JADRAN" / "DBF2", own, fs::copy_options::recursive);
    args.insert(args.begin(), {std::string(ZOLT_BINARY_DIR) + "/bin/till_station", dir_.string(),
                               "JADRAN\\" + folder, till, "FISK"});
    return std::make_unique<Process>(std::move(args));
  }
  // Reads the station folder's tables from now on.
  void readStation(const std::string& folder) { core::setVarText("DBF2VAR", "JADRAN\\" + folder); }
  void copyStation(const std::string& folder) {
    fs::copy(dir_ / "JADRAN" / "DBF2", dir_ / "JADRAN" / folder, fs::copy_options::recursive);
  }
  void openGate(const std::string& gate) { std::ofstream(dir_ / gate) << "go"; }

  static void expectDone(Process& p) {
    EXPECT_TRUE(p.readUntil("DONE")) << p.output();
    EXPECT_EQ(p.finish(), 0) << p.output();
  }

  double stock() {
    EXPECT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT"), false, 1, "STOCK_RB"));
    auto* a = platform::tables::workAreas().find("STOCK_RB");
    const double q = a && warehouse::seekCode(*a, "1001") ? a->get("SKL_KOL").num() : -1e9;
    zolt::core::closeTable("STOCK_RB");
    return q;
  }
  long counter() { return std::atol(text(rows("MAL_RBR", "DBF2VAR").at(0), "BR").c_str()); }
  static std::string number(const std::string& till, long sequence) {
    std::string digits = std::to_string(sequence);
    return till + std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits;
  }
  // Quantities of a receipt's line table (deleted lines left out).
  std::vector<double> lines(const std::string& receipt) {
    std::vector<double> q;
    for (const Row& r : live("M" + receipt, "DBF2VAR")) q.push_back(num(r, "KOLICINA"));
    return q;
  }
  static double sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s;
  }
  // Headers of MALO by number (each number once).
  std::map<std::string, Row> headers() {
    std::map<std::string, Row> out;
    for (const Row& r : live("malo", "DBF2VAR")) {
      EXPECT_FALSE(out.count(text(r, "BR_MALO"))) << "a second header " << text(r, "BR_MALO");
      out[text(r, "BR_MALO")] = r;
    }
    return out;
  }
  // The exchange folder holds neither request nor response.
  void expectExchangeEmpty() {
    for (auto& e : fs::directory_iterator(dir_ / "FISK")) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == std::string(fiscal::kLockName) || name == "TALMO.EXE" || e.is_directory()) << name;
    }
  }
  // Waits until the fiscal double has read `requests` requests.
  bool requestsRead(int requests, std::chrono::milliseconds limit = 10s) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d-REQUEST.TXT", requests);
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (fs::exists(log_ / name)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  double price_ = 0;
};

TEST_F(TillProcesses, AStationKilledMidReceiptContinuesItWithNothingLostOrReused) {
  readStation("DBF2A");
  copyStation("DBF2A");
  const long first = counter() + 1;
  const std::string n = number("1", first);
  const double before = stock();
  startFiscal({"ok"});
  {
    auto killed = station("DBF2A", "1", {"sell", "Enter =1001 Enter =1001 Enter @@TWO-LINES"});
    ASSERT_TRUE(killed->readUntil("TWO-LINES")) << killed->output();
    killed->kill();
    killed->finish();
  }
  EXPECT_EQ(lines(n), (std::vector<double>{1, 1}));
  EXPECT_DOUBLE_EQ(stock(), before - 2);
  EXPECT_TRUE(headers().empty());

  // Restarted: the same number comes back with its two lines; a third is added and the receipt paid.
  auto again = station("DBF2A", "1", {"sell", saleKeys(1) + " Esc"});
  expectDone(*again);
  EXPECT_EQ(sum(lines(n)), 3);
  EXPECT_DOUBLE_EQ(stock(), before - 3);
  auto h = headers();
  ASSERT_EQ(h.size(), 1u);
  ASSERT_TRUE(h.count(n)) << h.begin()->first;
  EXPECT_EQ(partners::lines::cents(num(h[n], "IZN_CASH")), 3 * partners::lines::cents(price_));
  EXPECT_TRUE(fiscal::isJir(text(h[n], "JIR")));
  EXPECT_EQ(counter(), first);
}

TEST_F(TillProcesses, AStationKilledDuringTheFiscalWaitKeepsItsReceiptAndNumber) {
  readStation("DBF2A");
  copyStation("DBF2A");
  const long first = counter() + 1;
  const double before = stock();
  startFiscal({"silent"});
  {
    auto killed = station("DBF2A", "1", {"sell", saleKeys(2)});
    ASSERT_TRUE(requestsRead(1)) << killed->output();
    killed->kill();
    killed->finish();
  }
  auto h = headers();
  ASSERT_EQ(h.size(), 1u);
  const std::string n1 = number("1", first);
  ASSERT_TRUE(h.count(n1));
  EXPECT_EQ(text(h[n1], "JIR"), "");
  EXPECT_EQ(counter(), first) << "the counter moved with the header, before the wait";

  // Restarted with the fiscal program back, without the request its first
  // run took: the next receipt takes the next number and is sent at once
  // with codes of its own; "Naknadna fiskaliz." sends the first one again.
  startFiscal({"ok"});
  expectDone(*station("DBF2A", "1", {"sell", saleKeys(1) + " Esc"}));
  const std::string n2 = number("1", first + 1);
  EXPECT_TRUE(fiscal::isJir(text(headers()[n2], "JIR"))) << "not held back by the lost request";
  EXPECT_EQ(text(headers()[n1], "JIR"), "");
  expectDone(*station("DBF2A", "1", {"fiscalise"}));
  h = headers();
  ASSERT_EQ(h.size(), 2u);
  ASSERT_TRUE(h.count(n1) && h.count(n2));
  EXPECT_TRUE(fiscal::isJir(text(h[n1], "JIR"))) << text(h[n1], "JIR");
  EXPECT_TRUE(fiscal::isJir(text(h[n2], "JIR"))) << text(h[n2], "JIR");
  EXPECT_NE(text(h[n1], "JIR"), text(h[n2], "JIR"));
  EXPECT_EQ(sum(lines(n1)), 2);
  EXPECT_EQ(sum(lines(n2)), 1);
  EXPECT_DOUBLE_EQ(stock(), before - 3);
  EXPECT_EQ(counter(), first + 1);
  expectExchangeEmpty();
}

TEST_F(TillProcesses, TwoStationsSellTheSameCardAndFiscaliseThroughOneFolder) {
  // Both sell 15 pieces of one card line by line from the same moment, then
  // both pay at once against a double that answers after 300 ms: the folder
  // is taken in turn and each receipt gets its own JIR.
  const double before = stock();
  startFiscal({"delay=300"});
  readStation("DBF2A");
  copyStation("DBF2A");
  copyStation("DBF2B");
  const long firstA = counter() + 1;
  readStation("DBF2B");
  const long firstB = counter() + 1;
  auto keys = [](const std::string& name) {
    std::string k = "?GO Enter";
    for (int i = 0; i < 15; ++i) k += " =1001 Enter";
    // To payment, no member, "Gotovina"; then its discount, tendered as proposed, leave.
    return k + " Esc Enter Enter @" + name + " ?PAY Enter Enter Enter Esc";
  };
  auto a = station("DBF2A", "1", {"sell", keys("READY-A")});
  auto b = station("DBF2B", "2", {"sell", keys("READY-B")});
  openGate("GO");
  ASSERT_TRUE(a->readUntil("READY-A")) << a->output();
  ASSERT_TRUE(b->readUntil("READY-B")) << b->output();
  openGate("PAY");
  expectDone(*a);
  expectDone(*b);
  EXPECT_DOUBLE_EQ(stock(), before - 30);
  std::set<std::string> jirs;
  for (const auto& [folder, n] : {std::pair{"DBF2A", number("1", firstA)}, std::pair{"DBF2B", number("2", firstB)}}) {
    readStation(folder);
    auto h = headers();
    ASSERT_EQ(h.size(), 1u) << folder;
    ASSERT_TRUE(h.count(n)) << folder;
    EXPECT_EQ(sum(lines(n)), 15) << folder;
    EXPECT_EQ(partners::lines::cents(num(h[n], "IZN_CASH")), 15 * partners::lines::cents(price_)) << folder;
    EXPECT_TRUE(fiscal::isJir(text(h[n], "JIR"))) << folder;
    jirs.insert(text(h[n], "JIR"));
  }
  EXPECT_EQ(jirs.size(), 2u);
  std::ifstream log(log_ / "fiskproba.log");
  const std::string verdicts((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(verdicts.find("0001 ok"), std::string::npos) << verdicts;
  EXPECT_NE(verdicts.find("0002 ok"), std::string::npos) << verdicts;
  expectExchangeEmpty();
}

// Settled receipts at a till: folder, till number and the takings written.
struct Till {
  std::string folder, till;
  int receipts = 0;
  long cash = 0, card = 0;  // cents
};

// What the company books held before a settlement.
struct Books {
  std::map<std::string, int> lines, headers;  // rows per receipt number
  std::size_t archived = 0, headed = 0;
  long cash = 0, card = 0;  // the date's day rows, cents
};

class Settling : public TillProcesses {
 protected:
  const platform::DayNumber today = platform::dates::fromYmd(2026, 3, 2);

  std::vector<Row> dayRows(const std::string& opisUtf8) {
    std::vector<Row> out;
    for (const Row& r : live("TRGOVAC"))
      if (text(r, "OPIS") == platform::cp::utf8ToCp852(opisUtf8) && r.at("DATUM").day() == today) out.push_back(r);
    return out;
  }
  long daySum(const std::string& opisUtf8) {
    long c = 0;
    for (const Row& r : dayRows(opisUtf8)) c += partners::lines::cents(num(r, "PROD_IZN"));
    return c;
  }
  // Per receipt number, how many rows an archive holds (the demo's own past days are there too).
  std::map<std::string, int> perReceipt(const char* table) {
    std::map<std::string, int> m;
    for (const Row& r : live(table)) ++m[text(r, "BR_MALO")];
    return m;
  }
  Books books() {
    return {perReceipt("MALOPROD"), perReceipt("MALO_P"), live("MALOPROD").size(), live("MALO_P").size(),
            daySum("Dnevni utržak"), daySum("Obračun kred.kart.")};
  }

  // Receipts 1..n at a till, each a card line and a line of outside goods,
  // every fourth paid by card; `shift` varies the quantities between tills.
  void writeReceipts(Till& t, int receipts, int shift) {
    copyStation(t.folder);
    readStation(t.folder);
    t.receipts = receipts;
    for (int i = 1; i <= receipts; ++i) {
      const std::string n = number(t.till, i);
      const int qty = (i + shift) % 3 + 1;
      createTable("M" + n, "M" + n, t.folder);
      append("M" + n, {{{"SIF_PRO1", C("1001")}, {"KOLICINA", N(qty)}, {"CIJENA", N(price_)},
                        {"POREZ", N(25)}, {"IZNOS", N(qty * price_)}},
                       {{"SIF_PRO1", C("9999")}, {"NAZIV1", C("Tuđa roba")}, {"KOLICINA", N(1)},
                        {"CIJENA", N(2.50)}, {"POREZ", N(13)}, {"IZNOS", N(2.50)}, {"STATUS", C("!")}}},
             "DBF2VAR");
      const long total = qty * partners::lines::cents(price_) + 250;
      const bool card = i % 4 == 0;
      (card ? t.card : t.cash) += total;
      append("malo",
             {{{"BR_MALO", C(n)}, {"DATUM", D(2026, 3, 2)}, {"VRIJEME", C("09:00:00")}, {"STATUS", C("P")},
               {"FISK_PROST", C("1")}, {"FISK_NAPL", C(t.till)}, {"NAC_PLAC", C(card ? "K" : "G")},
               {card ? "IZN_CARD" : "IZN_CASH", N(partners::lines::toNumber(total))},
               {"JIR", C("0a1b2c3d-1111-4222-a333-444455556666")}}},
             "DBF2VAR", {"malo"});
    }
  }

  // Every receipt of the tills archived once, the stations emptied, one
  // shared day row per text holding all takings, each till one book entry.
  void expectSettledOnce(const Books& before, const std::vector<Till>& tills) {
    const Books after = books();
    std::size_t lines = 0, headers = 0;
    long cash = 0, card = 0;
    for (const Till& t : tills) {
      for (int i = 1; i <= t.receipts; ++i) {
        const std::string n = number(t.till, i);
        auto count = [&n](const std::map<std::string, int>& m) { return m.count(n) ? m.at(n) : 0; };
        EXPECT_EQ(count(after.lines) - count(before.lines), 2) << n;
        EXPECT_EQ(count(after.headers) - count(before.headers), 1) << n;
      }
      lines += 2 * std::size_t(t.receipts);
      headers += std::size_t(t.receipts);
      cash += t.cash;
      card += t.card;
      readStation(t.folder);
      EXPECT_TRUE(live("malo", "DBF2VAR").empty()) << t.folder;
      EXPECT_FALSE(fs::exists(dir_ / "JADRAN" / t.folder / "MAL_KONT.JRN")) << t.folder;
      EXPECT_FALSE(fs::exists(dir_ / "JADRAN" / "DBF" / ("MAL_KONT_1_" + t.till + "_" + t.folder + ".JRN")))
          << t.folder;
      // "first-last" fiscal numbers, each ending in the till number.
      auto ours = [&](const Row& r, const char* dateField) {
        const std::string range = text(r, "BR_IFA");
        const std::string tail = "/" + t.till;
        return text(r, "KUPAC") == "BLAGAJNA" && r.at(dateField).day() == today && range.rfind("1/", 0) == 0 &&
               range.size() > tail.size() && range.compare(range.size() - tail.size(), tail.size(), tail) == 0 &&
               range.find(tail + "-" + std::to_string(t.receipts) + "/") != std::string::npos;
      };
      int kir = 0, paid = 0;
      for (const Row& r : live("KIR"))
        if (ours(r, "DATUM")) {
          ++kir;
          EXPECT_EQ(partners::lines::cents(num(r, "UK_IZNOS")), t.cash + t.card) << t.till;
        }
      for (const Row& r : live("KIR_UPL"))
        if (ours(r, "DAT_RAC")) {
          ++paid;
          EXPECT_EQ(partners::lines::cents(num(r, "UPL_IZN")), t.cash + t.card) << t.till;
        }
      EXPECT_EQ(kir, 1) << t.till;
      EXPECT_EQ(paid, 1) << t.till;
    }
    EXPECT_EQ(after.archived, before.archived + lines);
    EXPECT_EQ(after.headed, before.headed + headers);
    EXPECT_EQ(dayRows("Dnevni utržak").size(), 1u);
    EXPECT_EQ(dayRows("Obračun kred.kart.").size(), 1u);
    EXPECT_EQ(after.cash - before.cash, cash);
    EXPECT_EQ(after.card - before.card, card);
  }
};

TEST_F(Settling, TwoStationsSettleTheSameDateAndTheBooksHoldEveryReceiptOnce) {
  // Twenty receipts at each of two tills, settled at once.
  std::vector<Till> tills{{"DBF2A", "1"}, {"DBF2B", "2"}};
  const Books before = books();
  writeReceipts(tills[0], 20, 0);
  writeReceipts(tills[1], 20, 1);  // the tills' totals differ
  auto a = station("DBF2A", "1", {"settle", number("1", 1), number("1", 20), "GO"});
  auto b = station("DBF2B", "2", {"settle", number("2", 1), number("2", 20), "GO"});
  openGate("GO");
  expectDone(*a);
  expectDone(*b);
  expectSettledOnce(before, tills);
}

TEST_F(Settling, ASettlementKilledMidwayIsFinishedByTheNextRun) {
  std::vector<Till> tills{{"DBF2A", "1"}};
  const Books before = books();
  writeReceipts(tills[0], 40, 0);
  const fs::path journal = dir_ / "JADRAN" / "DBF" / "MAL_KONT_1_1_DBF2A.JRN";  // premises 1, till 1
  {
    auto killed = station("DBF2A", "1", {"settle", number("1", 1), number("1", 40)});
    // Killed once a few receipts are under way, wherever it then is.
    auto progress = [&] {
      std::ifstream in(journal);
      const std::string j((std::istreambuf_iterator<char>(in)), {});
      return j.find("\t" + number("1", 5) + "/") != std::string::npos;
    };
    for (auto end = std::chrono::steady_clock::now() + 20s; !progress() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(1ms);
    killed->kill();
    killed->finish();
  }
  ASSERT_TRUE(fs::exists(journal)) << "the settlement ended before it was killed";
  expectDone(*station("DBF2A", "1", {"settle", number("1", 1), number("1", 40)}));
  expectSettledOnce(before, tills);
}

// A till settles its day into the archive while a statistic over that
// archive is open on another station: the day-end is not held up, and the
// next statistic holds the settled receipts.
TEST_F(Settling, ATillSettlesWhileAStatisticReadsTheArchive) {
  registerRetailRoutines();
  // The gross total of "Općenito" with the proposed criteria; `meanwhile`
  // runs while its output menu is open (the archive still open for it).
  const auto gross = [&](const std::function<void()>& meanwhile) {
    EXPECT_TRUE(core::openTable("DBFVAR", "MALOPROD", "MALOPROD", false, 1, {"malo_br", "malo_dat", "malo_sif", "malo_gr"}));
    kit().keys("PgDn");  // the criteria as proposed
    kit().check("the output menu", [&](const platform::console::Screen&) {
      meanwhile();
      return std::string();
    });
    kit().keys("Esc");
    const std::string naziv = core::varText("NAZIV");
    core::runRoutine("MAL_ST1");
    (void)platform::tables::workAreas().closeAll();
    EXPECT_NE(core::varText("NAZIV"), naziv);
    std::ifstream in(platform::os::mapPathForOpen(core::varText("NAZIV")), std::ios::binary);
    std::string line, last;
    while (std::getline(in, line))
      if (line.size() > 104 && line.find_first_not_of(' ', 101) < 113) last = line;
    return partners::lines::cents(std::atof(last.substr(101, 12).c_str()));
  };
  std::vector<Till> tills{{"DBF2A", "1"}};
  writeReceipts(tills[0], 10, 0);
  readStation("DBF2");
  const long first = gross([&] { expectDone(*station("DBF2A", "1", {"settle", number("1", 1), number("1", 10)})); });
  const long second = gross([] {});
  // The first statistic read the archive before the day-end wrote it.
  EXPECT_EQ(second - first, tills[0].cash + tills[0].card);
  EXPECT_GT(tills[0].cash, 0);
  EXPECT_TRUE(kit().failures().empty()) << kit().dump();
}

// ---------------------------------------------------------------- books and club

class BookStations : public TillProcesses {
 protected:
  std::vector<Row> shopRows(const std::string& shop) {
    std::vector<Row> out;
    for (const Row& r : live("TRGOVAC"))
      if (text(r, "BR_PROD") == shop) out.push_back(r);
    return out;
  }
};

// One station renumbers the trade book (as its print does) again and again
// while another posts takings into it: no row is lost, and the next print
// numbers the shop's rows 1 ... n.
TEST_F(BookStations, RenumberingWhileAnotherStationAppends) {
  empty("TRGOVAC", {"trgovac"});
  std::vector<Row> book;
  for (int i = 0; i < 300; ++i)
    book.push_back({{"RB", N(0)}, {"DATUM", D(2026, 1 + (i * 7) % 2, 1 + (i * 13) % 28)}, {"OPIS", C("Kalkulacija")},
                    {"NAB_IZN", N(1)}, {"BR_PROD", C("1")}});
  append("TRGOVAC", book, "DBFVAR", {"trgovac"});
  auto renumbering = station("DBF2A", "1", {"renumber", "1", "15", "gate"});
  auto posting = station("DBF2B", "2", {"takings", "1", "1", "9", "12345", "gate"});
  openGate("gate");
  expectDone(*renumbering);
  expectDone(*posting);
  ASSERT_EQ(shopRows("1").size(), 301u);
  ASSERT_TRUE(core::openTable("DBFVAR", "TRGOVAC", "TRGOVAC", false, 1, {"trgovac"}));
  (void)renumberTradeBook("1");
  core::closeTable("TRGOVAC");
  std::set<long> numbers;
  for (const Row& r : shopRows("1")) numbers.insert(long(num(r, "RB")));
  EXPECT_EQ(numbers.size(), 301u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 301);
}

// Two stations post takings of one shop at the same moment: each entry's
// rows are there once, under trade numbers of their own.
TEST_F(BookStations, TwoStationsPostingTakingsGetDifferentNumbers) {
  empty("TRGOVAC", {"trgovac"});
  empty("KIR", {"kir", "kir2"});
  empty("KIR_UPL", {"KIR_UPL"});
  auto a = station("DBF2A", "1", {"takings", "1", "1", "10", "10000", "gate"});
  auto b = station("DBF2B", "2", {"takings", "1", "11", "20", "20000", "gate"});
  openGate("gate");
  expectDone(*a);
  expectDone(*b);
  const auto trade = shopRows("1");
  ASSERT_EQ(trade.size(), 2u);
  EXPECT_NE(num(trade[0], "RB"), num(trade[1], "RB"));
  std::set<std::string> docs{text(trade[0], "BR_DOK"), text(trade[1], "BR_DOK")};
  EXPECT_EQ(docs, (std::set<std::string>{"1-10", "11-20"}));
  EXPECT_EQ(live("KIR").size(), 2u);
  EXPECT_EQ(live("KIR_UPL").size(), 2u);
}

// The member register is left while another station holds VJER_CL: the
// pack waits for a later exit, the deleted member stays marked and nothing
// is lost; the next exit with the table free packs it.
TEST_F(BookStations, TheRegisterLeftWhileAnotherStationHoldsIt) {
  registerRetailRoutines();
  auto holder = station("DBF2A", "1", {"hold", "VJER_CL"});
  ASSERT_TRUE(holder->readUntil("HELD")) << holder->output();
  kit().keys("Right Right Right Right Right Right Enter");  // "Brisanje"
  kit().type("24681357").keys("Enter");
  kit().keys("Esc");
  // Wider than its row: its first part on row 23, the rest on row 24.
  kit().expectRowContains(23, "obrisani članovi ostaju označeni").expectRowContains(24, "do sljedećeg izlaza.").keys("Enter");
  core::runRoutine("VJER_AZ");
  expectScriptClean();
  EXPECT_EQ(rows("VJER_CL").size(), 3u);
  EXPECT_EQ(live("VJER_CL").size(), 2u);
  holder->kill();
  holder->finish();
  kit().keys("Esc");
  core::runRoutine("VJER_AZ");
  expectScriptClean();
  EXPECT_EQ(rows("VJER_CL").size(), 2u);
}

// A club turnover report runs while a till station has the sales archive
// open: the report reads it shared.
TEST_F(BookStations, AClubReportWhileATillHoldsTheArchive) {
  registerRetailRoutines();
  empty("MALOPROD", {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
  append("MALOPROD",
         {{{"BR_MALO", C("1000001")}, {"DATUM", D(2026, 3, 1)}, {"IZNOS", N(42.42)}, {"KOLICINA", N(2)},
           {"VJER_SIF", C("3850000000028")}}},
         "DBFVAR", {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
  auto till = station("DBF2A", "1", {"hold", "MALOPROD", "malo_br", "malo_dat", "malo_sif", "malo_gr"});
  ASSERT_TRUE(till->readUntil("HELD")) << till->output();
  core::setVarText("NORMAL", "");
  kit().type("pas").keys("Enter Enter Enter Enter Esc");
  const std::string before = core::varText("NAZIV");
  core::runRoutine("VJER_LIS1");
  expectScriptClean();
  ASSERT_NE(core::varText("NAZIV"), before) << kit().dump();
  std::ifstream in(platform::os::mapPathForOpen(core::varText("NAZIV")), std::ios::binary);
  const std::string print{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(print.find("42.42"), std::string::npos) << print;
  till->kill();
  till->finish();
}

}  // namespace
}  // namespace zolt::retail::testing
