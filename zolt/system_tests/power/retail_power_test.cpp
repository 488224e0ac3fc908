// The till's day-end and the manual takings with the power failing at a
// seeded write, and with the disk full from every Nth write on: after the
// restart the day-end (or the takings' entry) finishes the cut-off run, each
// receipt is taken into the books wholly and once, row 24 says what was
// finished, and the books agree.
//
// ZOLT_POWER_SEEDS=3,17 replays seeds; ZOLT_POWER_SEEDS_COUNT=300 runs many.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "zolt/core/modules.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/partners/files.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/settlement.h"
#include "zolt/retail/takings.h"
#include "zolt/retail/tests/retail_fixture.h"
#include "zolt/system_tests/power/books.h"
#include "zolt/system_tests/power/power_cut.h"
#include "zolt/vat_rows/books.h"

namespace zolt::retail::testing {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

long long cents(double v) { return std::llround(v * 100); }

// A receipt of the day: its lines and how it was paid.
struct TestReceipt {
  std::string number;
  char kind = 'G';  // G cash, K card
  std::vector<TestLine> lines;
  bool business = false;  // a business customer's (R1): booked on its own
  long long cheque = 0;   // paid by cheque besides the kind's part (cents)
  long long total() const {
    long long t = 0;
    for (const TestLine& l : lines) t += cents(lineAmount(l));
    return t;
  }
};

class RetailPower : public RetailTest {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    if (HasFatalFailure()) return;
    registerRetailRoutines();
    core::registerRoutine("ISP_UTR", [] {});  // the takings report's print is not what is tried here
    warehouse("TRGOVINA", 'M', 9, {card("A1", 10.00, 25), card("B1", 11.30, 13), card("SOK", 1.75, 25)}, "7");
    core::setVarText("SKL_AKT", "skl_9");
    partners::setActivePartnerFile("KUPCI", 1);
    talmo();
    partner_ = text(live("adr_1").at(0), "SIFRA1");
    setup_.date = platform::dates::fromYmd(2026, 3, 2);
    setup_.tillNumber = "1";
    setup_.premises = "1";
    setup_.separator = "/";
    setup_.shop = "7";
    setup_.warehouse = "TRGOVINA";
    setup_.r1r2 = "1";
    ::setenv("ZOLT_BOOT_ID", "power-test-parent", 1);
    (void)tb::workAreas().closeAll();
    left_ = power::openBooks(company());
  }
  void TearDown() override {
    core::registerRoutine("ISP_UTR", {});
    ::unsetenv("ZOLT_BOOT_ID");
    RetailTest::TearDown();
  }
  reconcile::Company company() { return reconcile::Company::ofSession(); }
  void talmo() { std::ofstream(dir_ / "FISK" / "TALMO.EXE") << "x"; }

  static Row card(const std::string& code, double retail, double rate) {
    return {{"SIF_PRO1", C(code)}, {"NAZIV1", C("Artikl " + code)}, {"MALO_CIJ", N(retail)},
            {"VELE_CIJ", N(std::round(retail / (1 + rate / 100) * 100) / 100)},
            {"NAB_CIJ2", N(1.00)}, {"POREZ", N(rate)}, {"SKL_KOL", N(100)}, {"GR_PR", C("GRUPA")},
            {"MJ_JED", C("kom")}};
  }

  // Day `k`'s receipts: cash, card (two equal lines) and cash again, mostly
  // priced as their cards, one juice in each cash receipt sold above its
  // card's price (two equal levellings); then a business customer's paid in
  // cash and by cheque (two trade-book rows of one RB), one line of goods
  // marked to go back to stock (the day's MALO_X row). Written into the
  // station's tables as the till leaves them.
  std::vector<TestReceipt> day(int k) {
    const long base = 5000000 + 10L * k;  // apart from the demo's archived receipts
    std::vector<TestReceipt> out = {
        {std::to_string(base + 1), 'G', {{"A1", 1, 10.00}, {"B1", 2, 11.30, 0, 13}, {"SOK", 1, 2.00}}},
        {std::to_string(base + 2), 'K', {{"A1", 1, 10.00}, {"A1", 1, 10.00}}},
        {std::to_string(base + 3), 'G', {{"SOK", 4, 1.75}, {"A1", 3, 10.00}, {"B1", 1, 11.30, 0, 13}, {"SOK", 1, 2.00}}},
        {std::to_string(base + 4), 'G', {{"A1", 2, 10.00}, {"A1", 1, 10.00, 0, 25, 0, "X"}}, true, 1000},
    };
    int minute = 0;
    for (const TestReceipt& r : out) {
      lineTable(r.number, r.lines);
      char time[32];
      std::snprintf(time, sizeof time, "%02d:%02d:00", 8 + k % 10, minute++);
      append("malo",
             {{{"BR_MALO", C(r.number)}, {"DATUM", D(2026, 3, 2)}, {"VRIJEME", C(time)}, {"STATUS", C("P")},
               {"R1", L(r.business)}, {"SIF_STR", C(r.business ? partner_ : "")}, {"FISK_PROST", C("1")},
               {"FISK_NAPL", C("1")}, {"BLAGAJNIK", C("Ana Horvat")},
               {"BLAG_OIB", C("12345678903")}, {"NAC_PLAC", C(std::string(1, r.kind))},
               {"JIR", C("0a1b2c3d-1111-4222-a333-444455556666")},
               {r.kind == 'K' ? "IZN_CARD" : "IZN_CASH", N(double(r.total() - r.cheque) / 100)},
               {"IZN_CEK", N(double(r.cheque) / 100)}}},
             "DBF2VAR", {"malo"});
    }
    (void)tb::workAreas().closeAll();
    return out;
  }
  void settles(const std::vector<TestReceipt>& rs) {
    setup_.first = std::atol(rs.front().number.c_str());
    setup_.last = std::atol(rs.back().number.c_str());
    for (const TestReceipt& r : rs) {
      if (!r.business) (r.kind == 'K' ? card_ : cash_) += r.total();
      for (const TestLine& l : r.lines) {
        if (l.mark == "X" && r.business) marked_ += l.qty;
        if (l.code == "SOK" && l.price != 1.75) ++levelled_;
      }
    }
  }

  // A first day-end of the date, uninterrupted: it appends the day's rows
  // that the day-ends after it add to, so that those all make the same writes.
  void dayOnItsOwn(int k) {
    const std::vector<TestReceipt> rs = day(k);
    settles(rs);
    ASSERT_TRUE(settle()) << failed_;
    ASSERT_EQ(whole(rs), "");
  }

  // The day-end as the back office runs it, headless.
  bool settle() {
    std::string cards, partnersAlias;
    if (!openDayTables(cards, partnersAlias)) return false;
    SettlementSetup s = setup_;
    s.cards = cards;
    s.partners = partnersAlias;
    const SettlementResult r = settleReceipts(s);
    failed_ = r.failedTable;
    (void)tb::workAreas().closeAll();
    return r.completed;
  }

  // After the restart (or with room made): the program's company open
  // repairs the files of a run cut off by a power cut; then "Obračun
  // utrška", which finishes a cut-off run and says so on row 24, or, with no
  // run left and the receipts still at the station, the day-end once more.
  std::string dayEndAgain(const std::vector<TestReceipt>& rs) {
    // The company's opening names the day-end cut off (its finish prints the
    // day's report and asks the cash balance), and finishes nothing of it.
    for (const core::SweptRun& r : power::openCompany()) {
      EXPECT_EQ(r.journal.rfind("MAL_KONT", 0), 0u) << r.journal;
      EXPECT_FALSE(r.finished) << r.journal;
      EXPECT_NE(r.todo.find(core::t852("pokrenite 'Obračun utrška'")), std::string::npos) << r.journal;
    }
    SettlementSetup pending = setup_;
    if (pendingSettlement(pending)) {
      // The new cash balance is left as it is; row 24 is read when the
      // message waits.
      std::string said;
      kit().keys("Esc").check("row 24", [&said](const platform::console::Screen& s) {
        said = s.rowText(24);
        return std::string();
      });
      kit().keys("Enter");
      try {
        MAL_KONT(settings);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the day-end finishing the cut-off run: " << e.what() << "\n" << kit().dump();
      }
      (void)tb::workAreas().closeAll();
      return said;
    }
    bool atStation = false;
    for (const Row& r : live("malo", "DBF2VAR"))
      for (const TestReceipt& t : rs) atStation = atStation || text(r, "BR_MALO") == t.number;
    if (atStation) {
      EXPECT_TRUE(settle()) << "the day-end run again: " << failed_;
    }
    return "";
  }

  // Each receipt wholly taken into the books, once; the day's book rows and
  // trade-book totals to the cent. Empty when so.
  std::string whole(const std::vector<TestReceipt>& rs) {
    std::string out;
    const auto mine = [](const std::string& n) { return [n](const Row& r) { return text(r, "BR_MALO") == n; }; };
    const std::vector<Row> archive = live("MALOPROD"), headers = live("MALO_P"), station = live("malo", "DBF2VAR");
    for (const TestReceipt& r : rs) {
      long long sum = 0;
      std::size_t lines = 0;
      for (const Row& a : archive)
        if (mine(r.number)(a)) {
          ++lines;
          sum += cents(num(a, "IZNOS"));
        }
      if (lines != r.lines.size() || sum != r.total())
        out += r.number + ": " + std::to_string(lines) + " archive rows of " + std::to_string(sum) + " cents; ";
      const auto h = std::count_if(headers.begin(), headers.end(), mine(r.number));
      if (h != 1) out += r.number + ": " + std::to_string(h) + " headers; ";
      if (std::any_of(station.begin(), station.end(), mine(r.number))) out += r.number + ": still at the station; ";
      if (fs::exists(dir_ / "JADRAN" / "DBF2" / ("M" + r.number + ".dbf"))) out += r.number + ": line table left; ";
    }
    // The day's row of the book of issued invoices and of its payments.
    const vat::Book& b = vat::issuedBook();
    const std::string range = fiscalNumber(std::to_string(setup_.first), "1", "1", "/") + "-" +
                              fiscalNumber(std::to_string(setup_.last), "1", "1", "/");
    long long total = 0;
    for (const TestReceipt& r : rs)
      if (!r.business) total += r.total();
    const auto bookRows = [&](const std::string& table, std::string_view number, const char* amount) {
      std::size_t n = 0;
      for (const Row& r : live(table))
        if (text(r, std::string(number)) == range) {
          ++n;
          if (cents(num(r, amount)) != total) out += table + " row of " + std::to_string(cents(num(r, amount))) + "; ";
        }
      if (n != 1) out += std::to_string(n) + " " + table + " rows " + range + "; ";
    };
    bookRows(std::string(b.table.name), b.number, "UK_IZNOS");
    bookRows(std::string(b.payments.table.name), b.payments.number, "UPL_IZN");
    // The trade book's day rows hold every day-end of the date so far.
    const auto dayRow = [&](const std::string& opisUtf8, long long expected) {
      long long sum = 0;
      for (const Row& r : live("TRGOVAC"))
        if (text(r, "OPIS") == platform::cp::utf8ToCp852(opisUtf8) && r.at("DATUM").day() == setup_.date)
          sum += cents(num(r, "PROD_IZN"));
      if (sum != expected) out += opisUtf8 + " " + std::to_string(sum) + " not " + std::to_string(expected) + "; ";
    };
    dayRow("Dnevni utržak", cash_);
    dayRow("Obračun kred.kart.", card_);
    // A business customer's receipt: its book and payment rows, its trade
    // rows by kind of payment (one RB).
    for (const TestReceipt& r : rs) {
      if (!r.business) continue;
      const std::string fiscal = fiscalNumber(r.number, "1", "1", "/");
      std::size_t book = 0, paid = 0;
      for (const Row& k : live(std::string(b.table.name)))
        if (text(k, std::string(b.number)) == fiscal && cents(num(k, "UK_IZNOS")) == r.total()) ++book;
      for (const Row& k : live(std::string(b.payments.table.name)))
        if (text(k, std::string(b.payments.number)) == fiscal && cents(num(k, "UPL_IZN")) == r.total()) ++paid;
      if (book != 1 || paid != 1) out += r.number + ": " + std::to_string(book) + " book rows, " + std::to_string(paid) + " payments; ";
      std::set<long> numbers;
      for (const auto& [suffix, amount] : {std::pair<const char*, long long>{" got.", r.total() - r.cheque}, {" ček", r.cheque}}) {
        const std::string opis = platform::cp::utf8ToCp852("R1 račun " + fiscal + suffix);
        std::size_t n = 0;
        for (const Row& t : live("TRGOVAC"))
          if (text(t, "OPIS") == opis && cents(num(t, "PROD_IZN")) == amount) {
            ++n;
            numbers.insert(long(num(t, "RB")));
          }
        if (n != 1) out += r.number + ": " + std::to_string(n) + " trade rows" + suffix + "; ";
      }
      if (numbers.size() != 1) out += r.number + ": " + std::to_string(numbers.size()) + " RBs of its trade rows; ";
    }
    // The day's marked goods (every day-end of the date adds to its row).
    double x = 0;
    std::size_t xRows = 0;
    for (const Row& r : live("MALO_X"))
      if (r.at("DATUM").day() == setup_.date && text(r, "SIF_PRO1") == "A1") {
        x += num(r, "KOLICINA");
        ++xRows;
      }
    if (xRows != (marked_ > 0 ? 1u : 0u) || std::llround(x * 1000) != std::llround(marked_ * 1000))
      out += "MALO_X: " + std::to_string(xRows) + " rows of " + std::to_string(x) + " not " + std::to_string(marked_) + "; ";
    // The juice levelled: each levelling its record, two journal rows and a trade-book row.
    std::size_t records = 0;
    for (const Row& n : live("NIVEL")) {
      if (n.at("DATUM").day() != setup_.date || text(n, "SIF_PRO1") != "SOK") continue;
      ++records;
      std::size_t rows = 0;
      for (const Row& j : live("STATIST"))
        if (text(j, "DOK") == "NIV" && num(j, "BR_DOK") == num(n, "BR_EVID")) ++rows;
      if (rows != 2) out += "levelling " + std::to_string(long(num(n, "BR_EVID"))) + ": " + std::to_string(rows) + " journal rows; ";
    }
    std::size_t differences = 0;
    for (const Row& t : live("TRGOVAC"))
      if (t.at("DATUM").day() == setup_.date && cents(num(t, "NAB_IZN")) == 25 && text(t, "BR_DOK").empty()) ++differences;
    if (records != std::size_t(levelled_) || differences != std::size_t(levelled_))
      out += std::to_string(records) + " levellings, " + std::to_string(differences) + " trade rows of them, not " +
             std::to_string(levelled_) + "; ";
    if (core::PostingJournal::leftBehind("DBFVAR", "MAL_KONT_1_1_DBF2")) out += "journal left; ";
    return out;
  }

  SettlementSetup setup_;
  std::vector<std::string> left_;
  std::string failed_;
  long long cash_ = 0, card_ = 0;  // the day rows' figures after every day-end so far
  double marked_ = 0;              // the day's MALO_X quantity so far
  int levelled_ = 0;               // the juice's levellings so far
  std::string partner_;            // the business customer
};

TEST_F(RetailPower, TheDayEndSurvivesAPowerCutAtAnyWrite) {
  int k = 0;
  dayOnItsOwn(k);
  const std::vector<TestReceipt> counted = day(++k);
  settles(counted);
  const power::ChildRun dry = power::runCut(0, 0, "power-count", [&] { return settle(); });
  ASSERT_TRUE(dry.finished) << dry.report;
  ASSERT_GT(dry.writes, 10);
  // The count's run was whole: taken into the books in the parent too.
  ASSERT_EQ(whole(counted), "");
  for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
  for (std::uint64_t seed : power::seeds(12)) {
    const std::vector<TestReceipt> rs = day(++k);
    settles(rs);
    const long at = 1 + long(std::mt19937_64(seed)() % std::uint64_t(dry.writes));
    const power::ChildRun child =
        power::runCut(seed, at, "power-child-" + std::to_string(seed), [&] { return settle(); });
    const std::string journals = power::journalsIn((dir_ / "JADRAN" / "DBF").string());
    const std::string said = dayEndAgain(rs);
    const std::string context = "ZOLT_POWER_SEEDS=" + std::to_string(seed) + ", power cut at write " +
                                std::to_string(at) + " of " + std::to_string(dry.writes) + "\n" + child.report +
                                "journals after the cut:\n" + journals + "row 24: " + said;
    // A later day's run may make fewer writes than the counted one (its
    // tables' pages fill differently): one finished before the cut point is whole.
    EXPECT_TRUE(child.cut || (child.finished && child.writes < at)) << context;
    if (!said.empty()) {
      EXPECT_NE(said.find("Prekinuti obračun utrška je dovršen."), std::string::npos) << context;
    }
    EXPECT_EQ(whole(rs), "") << context;
    const std::string books = power::booksDisagree(company(), left_);
    EXPECT_EQ(books, "") << context;
    if (HasFailure()) break;  // the books stay broken for the seeds after
  }
}

TEST_F(RetailPower, TheDayEndWithTheDiskFullFromAnyWrite) {
  int k = 0;
  dayOnItsOwn(k);
  const std::vector<TestReceipt> counted = day(++k);
  settles(counted);
  long writes = 0;
  {
    power::FullDisk counting(0x7fffffff);
    ASSERT_TRUE(settle());
    writes = power::FullDisk::writes();
  }
  ASSERT_EQ(whole(counted), "");
  for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
  const bool all = std::getenv("ZOLT_POWER_ALL_WRITES") != nullptr;
  for (long from = 1; from <= writes; from += all ? 1 : std::max(1L, writes / 12)) {
    const std::vector<TestReceipt> rs = day(++k);
    settles(rs);
    errors_.clear();
    failed_.clear();
    bool complete = false;
    try {
      power::FullDisk full(from);
      complete = settle();
    } catch (const std::exception& e) {
      FAIL() << "full from " << from << ": " << e.what() << "\n" << kit().dump();
    }
    const std::string context = "disk full from write " + std::to_string(from) + " of " + std::to_string(writes);
    if (!complete) {
      // The run names the table it could not write, or the table layer's own message names the file.
      std::string shown = "failed table: " + failed_ + "\n";
      for (const std::string& e : errors_) shown += e + "\n";
      EXPECT_TRUE(!failed_.empty() || !errors_.empty()) << context << "\n" << shown;
    }
    const std::string said = dayEndAgain(rs);
    if (!said.empty()) {
      EXPECT_NE(said.find("Prekinuti obračun utrška je dovršen."), std::string::npos) << context;
    }
    EXPECT_EQ(whole(rs), "") << context << "\nrow 24: " << said;
    ASSERT_EQ(power::booksDisagree(company(), left_), "") << context;
  }
}

// The manual takings: entry `k` of a shop's past day, each with a range of its own.
class TakingsPower : public RetailPower {
 protected:
  static ManualTakings entry(int k) {
    ManualTakings t;
    t.date = platform::dates::fromYmd(2026, 3, 1);
    t.shop = "7";
    t.first = std::to_string(10 * k + 1);
    t.last = std::to_string(10 * k + 9);
    t.cash = 5000 + k;
    t.cheque = 2500;
    t.card = 1000;
    t.gross25 = 4321 + k;
    t.gross13 = 3333;
    t.packaging = 846;
    return t;
  }
  static std::string number(const ManualTakings& t) { return t.first + "-" + t.last; }

  bool post(const ManualTakings& t) {
    const TakingsPosting p = postManualTakings(t);
    failed_ = p.failedTable;
    (void)tb::workAreas().closeAll();
    return p.complete;
  }

  // After the restart (or with room made): the company opened as the
  // programs open it, whose sweep finishes a cut-off posting; every
  // reconciliation check right after (booksAfterOpen_); an entry not in the
  // books is then typed and posted again. What the box says of it (UTF-8).
  std::string entryAgain(const ManualTakings& t) {
    const std::vector<core::SweptRun> swept = power::openCompany();
    EXPECT_EQ(power::notFinished(swept), "");
    booksAfterOpen_ = power::booksDisagree(company(), left_);
    std::string said;
    for (const core::SweptRun& r : swept) said += platform::cp::cp852ToUtf8(core::finishedMessage(r.what));
    bool booked = false;
    for (const Row& r : live(std::string(vat::issuedBook().table.name)))
      booked = booked || text(r, std::string(vat::issuedBook().number)) == number(t);
    if (!booked) {
      EXPECT_TRUE(post(t)) << "posted again: " << failed_;
    }
    return said;
  }
  std::string booksAfterOpen_;

  // The entry's rows, each once and to the cent. Empty when so.
  std::string whole(const ManualTakings& t) {
    std::string out;
    const vat::Book& b = vat::issuedBook();
    const auto once = [&](const std::string& table, std::string_view numberField, std::string_view dateField,
                          const char* amount, long long expected) {
      std::size_t n = 0;
      for (const Row& r : live(table))
        if (text(r, std::string(numberField)) == number(t) && r.at(std::string(dateField)).day() == t.date) {
          ++n;
          if (cents(num(r, amount)) != expected)
            out += table + " " + std::to_string(cents(num(r, amount))) + " not " + std::to_string(expected) + "; ";
        }
      if (n != 1) out += std::to_string(n) + " " + table + " rows; ";
    };
    once(std::string(b.table.name), b.number, b.date, "UK_IZNOS", t.split());
    once(std::string(b.payments.table.name), b.payments.number, "DAT_RAC", "UPL_IZN", t.payments());
    for (const TakingsTradeRow& want : manualTradeRows(t)) {
      std::size_t n = 0;
      for (const Row& r : live("TRGOVAC"))
        if (text(r, "BR_DOK") == number(t).substr(0, 10) && text(r, "OPIS") == want.description && r.at("DATUM").day() == t.date) {
          ++n;
          if (cents(num(r, "PROD_IZN")) != want.amount) out += platform::cp::cp852ToUtf8(want.description) + " amount; ";
        }
      if (n != 1) out += std::to_string(n) + " rows " + platform::cp::cp852ToUtf8(want.description) + "; ";
    }
    if (core::PostingJournal::leftBehind("DBFVAR", "MAL_UUTR_7_" + platform::dates::dtos(t.date) + "_" + t.first +
                                                       "_" + t.last))
      out += "journal left; ";
    return out;
  }
};

TEST_F(TakingsPower, ManualTakingsSurviveAPowerCutAtAnyWrite) {
  int k = 0;
  const power::ChildRun dry = power::runCut(0, 0, "power-count", [&] { return post(entry(k)); });
  ASSERT_TRUE(dry.finished) << dry.report;
  ASSERT_GT(dry.writes, 5);
  ASSERT_EQ(whole(entry(k)), "");
  for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
  for (std::uint64_t seed : power::seeds(12)) {
    const ManualTakings t = entry(++k);
    const long at = 1 + long(std::mt19937_64(seed)() % std::uint64_t(dry.writes));
    const power::ChildRun child =
        power::runCut(seed, at, "power-child-" + std::to_string(seed), [&] { return post(t); });
    const std::string journals = power::journalsIn((dir_ / "JADRAN" / "DBF").string());
    const std::string said = entryAgain(t);
    const std::string context = "ZOLT_POWER_SEEDS=" + std::to_string(seed) + ", power cut at write " +
                                std::to_string(at) + " of " + std::to_string(dry.writes) + "\n" + child.report +
                                "journals after the cut:\n" + journals + "row 24: " + said;
    EXPECT_TRUE(child.cut) << context;
    EXPECT_EQ(booksAfterOpen_, "") << "right after the company's opening\n" << context;
    if (!said.empty()) {
      EXPECT_NE(said.find("Prekinuto knjiženje dnevnog utrška " + number(t) + " je dovršeno."), std::string::npos)
          << context;
    }
    EXPECT_EQ(whole(t), "") << context;
    EXPECT_EQ(power::booksDisagree(company(), left_), "") << context;
    if (HasFailure()) break;
  }
}

TEST_F(TakingsPower, ManualTakingsWithTheDiskFullFromAnyWrite) {
  int k = 0;
  long writes = 0;
  {
    power::FullDisk counting(0x7fffffff);
    ASSERT_TRUE(post(entry(k)));
    writes = power::FullDisk::writes();
  }
  ASSERT_EQ(whole(entry(k)), "");
  for (const reconcile::Mismatch& m : reconcile::runAll(company())) left_.push_back(m.check);
  for (long from = 1; from <= writes; ++from) {
    const ManualTakings t = entry(++k);
    errors_.clear();
    failed_.clear();
    bool complete = false;
    {
      power::FullDisk full(from);
      complete = post(t);
    }
    const std::string context = "disk full from write " + std::to_string(from) + " of " + std::to_string(writes);
    if (!complete) {
      std::string shown = "failed table: " + failed_ + "\n";
      for (const std::string& e : errors_) shown += e + "\n";
      EXPECT_TRUE(!failed_.empty() || !errors_.empty()) << context << "\n" << shown;
    }
    const std::string said = entryAgain(t);
    EXPECT_EQ(booksAfterOpen_, "") << "right after the company's opening\n" << context;
    if (!said.empty()) {
      EXPECT_NE(said.find("je dovršeno."), std::string::npos) << context;
    }
    EXPECT_EQ(whole(t), "") << context << "\nrow 24: " << said;
    ASSERT_EQ(power::booksDisagree(company(), left_), "") << context;
  }
}

}  // namespace
}  // namespace zolt::retail::testing
