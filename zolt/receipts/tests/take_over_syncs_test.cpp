// take_over_syncs_test.cpp - what a take-over asks of the disk: as many
// syncs for forty lines as for four, every change of a card's stock
// announced on the disk before it reaches the card file; and a levelled
// take-over whose lines repeat a card and make a new one, to the cent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include "zolt/core/live_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/receipts/take_over.h"
#include "zolt/receipts/tests/receipt_fixture.h"

namespace zolt::receipts::testing {
namespace {


// A receipt line as typed: code, purchase price, quantity, VAT rate, retail price.
struct EnteredLine {
  std::string code, price, quantity, vat, retail;
};

// ------------------------------------------------- the disk as a take-over sees it

// Every sync (tables' and journals' files alike) counted, those that a
// file's first write brings apart; the journals'
// bytes followed as written and as synced; each write of the shop's card
// file that changes a card's stock checked against the journals' synced
// announcements ("T" records naming the card's record and the stock after).
namespace disk {

std::map<int, std::string> g_paths;
std::map<std::string, std::string> g_written, g_synced;  // journal path -> bytes
int g_syncs = 0;
// Syncs a file's first write brings: its name in the journal, and an index's
// page journal (made at the index's first split) synced with the run's files.
int g_naming = 0;
std::string g_cardFile;
std::uint32_t g_header = 0, g_record = 0;
tb::Field g_stock;
std::map<std::uint32_t, double> g_stockNow;  // record -> SKL_KOL as the file holds it
std::vector<std::string> g_faults;

bool isJournal(const std::string& path) {
  return path.size() > 4 && core::upper(path.substr(path.size() - 4)) == ".JRN";
}

// Whether a synced journal announces record `recno`'s stock going to `after`.
bool announced(std::uint32_t recno, double after) {
  const std::string identity = core::upper(fs::path(g_cardFile).filename().string()) + "#" + std::to_string(recno) +
                               "#SKL_KOL";
  const long long scaled = std::llround(after * std::pow(10.0, g_stock.decimals));
  for (const auto& [path, text] : g_synced) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
      if (f.size() == 5 && f[0] == "T" && f[2] == identity && std::atoll(f[4].c_str()) == scaled) return true;
    }
  }
  return false;
}

void cardWrite(const char* bytes, std::uint64_t len, std::uint64_t off) {
  if (g_record == 0 || off + len <= g_header) return;
  const std::uint64_t first = off < g_header ? 0 : (off - g_header) / g_record;
  for (std::uint64_t r = first; g_header + r * g_record < off + len; ++r) {
    const std::uint64_t at = g_header + r * g_record + g_stock.offset;
    if (at < off || at + std::uint64_t(g_stock.length) > off + len) continue;
    const double now = std::strtod(std::string(bytes + (at - off), std::size_t(g_stock.length)).c_str(), nullptr);
    const std::uint32_t recno = std::uint32_t(r + 1);
    const double was = g_stockNow.count(recno) ? g_stockNow[recno] : 0;
    if (now != was && !announced(recno, now))
      g_faults.push_back("card record " + std::to_string(recno) + " stock " + std::to_string(was) + " -> " +
                         std::to_string(now) + " written before its announcement was synced");
    g_stockNow[recno] = now;
  }
}

int open(const char* p, int f, int m) {
  const int fd = tb::posixFileMethods().open(p, f, m);
  if (fd >= 0) g_paths[fd] = p;
  return fd;
}
long long write(int fd, const void* b, std::uint64_t n, std::uint64_t o) {
  const std::string& path = g_paths[fd];
  if (isJournal(path)) {
    std::string& text = g_written[path];
    if (text.size() < o + n) text.resize(o + n);
    text.replace(o, n, static_cast<const char*>(b), n);
  } else if (!g_cardFile.empty() && fs::path(path).filename() == fs::path(g_cardFile).filename()) {
    cardWrite(static_cast<const char*>(b), n, o);
  }
  return tb::posixFileMethods().pwrite(fd, b, n, o);
}
int truncate(int fd, std::uint64_t size) {
  const std::string& path = g_paths[fd];
  if (isJournal(path) && g_written[path].size() > size) g_written[path].resize(size);
  return tb::posixFileMethods().truncate(fd, size);
}
int sync(int fd) {
  ++g_syncs;
  const std::string& path = g_paths[fd];
  if (path.size() > 4 && core::upper(path.substr(path.size() - 4)) == ".NTJ") ++g_naming;
  if (isJournal(path)) {
    // A file named since the last sync ("F", synced at once, before its first write).
    std::istringstream added(g_written[path].substr(std::min(g_synced[path].size(), g_written[path].size())));
    bool names = false;
    for (std::string line; !names && std::getline(added, line);) names = line.rfind("F\t", 0) == 0;
    if (names) ++g_naming;
    g_synced[path] = g_written[path];
  }
  return tb::posixFileMethods().sync(fd);
}
int unlink(const char* p) {
  g_written.erase(p);
  g_synced.erase(p);
  return tb::posixFileMethods().unlink(p);
}

}  // namespace disk

class TakeOverSyncs : public ReceiptFixture {
 protected:
  void TearDown() override {
    disk::g_cardFile.clear();
    ReceiptFixture::TearDown();
  }

  // Domestic receipt `number` into the shop TRGOVINA from supplier 1; no
  // discounts or costs, so a line's purchase price is its invoice price.
  void receipt(long number, const std::vector<EnteredLine>& lines) {
    ReceiptSpec r;
    r.number = number;
    r.invoice = "R-" + std::to_string(number);
    r.shop = "1";
    for (const EnteredLine& l : lines)
      r.lines.push_back({l.code, "Artikl " + l.code, "HRANA", l.price, l.quantity, "", l.vat, l.retail});
    addReceipt(r);
  }

  std::map<std::string, std::string> card(const std::string& code) {
    for (const auto& r : rows("skl_3"))
      if (r.at("SIF_PRO1") == code) return r;
    return {};
  }
  money::Cents supplierOwed() {
    for (const auto& p : rows("adr_1"))
      if (p.at("SIFRA1") == "1") return money::cents(p.at("DOBAV").empty() ? 0 : std::stod(p.at("DOBAV")));
    ADD_FAILURE() << "no supplier 1";
    return 0;
  }

  // The shop's card file's layout and every card's stock, for the checks of its writes.
  void watchCards() {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "skl_3.dbf").string()).isOk());
    tb::WorkArea& a = s.current();
    disk::g_cardFile = a.table().path();
    disk::g_header = a.table().headerLength();
    disk::g_record = a.table().recordLength();
    const int at = a.fieldIndex("SKL_KOL");
    ASSERT_GE(at, 0);
    disk::g_stock = a.table().fields()[std::size_t(at)];
    disk::g_stockNow.clear();
    for (std::uint32_t n = 1; n <= a.recordCount(); ++n) {
      ASSERT_TRUE(a.goTo(n).isOk());
      disk::g_stockNow[n] = a.get("SKL_KOL").num();
    }
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // Every file of the company folder and its bytes.
  std::map<std::string, std::string> files() {
    (void)tb::workAreas().closeAll();
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dbf()))
      if (e.is_regular_file()) out[e.path().filename().string()] = fileBytes(e.path());
    return out;
  }
  void restore(const std::map<std::string, std::string>& saved) {
    (void)tb::workAreas().closeAll();
    for (const auto& e : fs::directory_iterator(dbf()))
      if (e.is_regular_file() && !saved.count(e.path().filename().string())) fs::remove(e.path());
    for (const auto& [name, bytes] : saved) std::ofstream(dbf() / name, std::ios::binary | std::ios::trunc) << bytes;
  }

  struct Syncs {
    int all = 0, naming = 0;
    int others() const { return all - naming; }
  };
  // Runs `run` (a take-over or storno of receipt `number`) with the disk watched: its syncs.
  Syncs watched(long number, const std::function<TakeOverOutcome()>& run) {
    (void)tb::workAreas().closeAll();
    watchCards();
    disk::g_faults.clear();
    disk::g_syncs = 0;
    disk::g_naming = 0;
    tb::FileMethods m = tb::posixFileMethods();
    m.open = disk::open;
    m.pwrite = disk::write;
    m.truncate = disk::truncate;
    m.sync = disk::sync;
    m.unlink = disk::unlink;
    const tb::FileMethods journals = core::journalFileMethods();
    TakeOverOutcome o;
    {
      tb::FileMethodsGuard guard(m);
      core::setJournalFileMethods(m);
      o = run();
      core::setJournalFileMethods(journals);
    }
    EXPECT_TRUE(o.done) << number << ": " << o.message;
    for (const std::string& f : disk::g_faults) ADD_FAILURE() << "receipt " << number << ": " << f;
    return {disk::g_syncs, disk::g_naming};
  }
  Syncs takeOverWatched(long number) {
    return watched(number, [number] { return takeOver(ReceiptKind::Domestic, number, levelled()); });
  }
  Syncs stornoWatched(long number, long newNumber) {
    return watched(number, [=] { return stornoReceipt(ReceiptKind::Domestic, number, newNumber); });
  }

  static TakeOverChoices levelled() {
    TakeOverChoices c;
    c.levelPrices = true;
    c.receivedBook = true;
    return c;
  }
};

double num(const std::map<std::string, std::string>& r, const char* f) {
  return r.at(f).empty() ? 0 : std::stod(r.at(f));
}

// A take-over of forty lines syncs as often as one of four (a card repeated,
// so levelled twice, and a new card in both), apart from the files that only
// the larger one writes (an index's first split); in both every stock change
// reaches the card file only after its announcement was synced. Their
// stornos likewise.
TEST_F(TakeOverSyncs, ManyLinesSyncAsOftenAsFewAndEachStockChangeIsAnnouncedFirst) {
  const std::vector<EnteredLine> few = {{"1001", "10.00", "2", "25.00%", "20.00"},
                                 {"1002", "10.00", "2", "13.00%", "20.00"},
                                 {"1001", "10.00", "2", "25.00%", "21.00"},
                                 {"8001", "10.00", "2", "25.00%", "20.00"}};
  std::vector<EnteredLine> many = {{"1001", "10.00", "2", "25.00%", "22.00"},
                            {"1002", "10.00", "2", "13.00%", "22.00"},
                            {"1001", "10.00", "2", "25.00%", "23.00"}};
  for (const char* code : {"1003", "1004", "1005", "1006", "1007", "1008", "1009", "1010", "1011", "1012", "1013",
                           "1014", "2001", "2002", "2003", "3001", "3002", "3003", "3004", "4001", "4002", "4003",
                           "4004", "4005", "4006", "6001", "6002", "6003", "6004", "5001", "5002"})
    many.push_back({code, "3.00", "5", "25.00%", "9.99"});
  for (const char* code : {"8002", "8003", "8004", "8005", "8006", "8007"})
    many.push_back({code, "1.00", "7", "5.00%", "1.99"});
  ASSERT_EQ(many.size(), 40u);
  receipt(910, few);
  receipt(911, many);
  // Each taken over and reversed from the same company.
  const std::map<std::string, std::string> entered = files();
  const Syncs fewSyncs = takeOverWatched(910);
  const Syncs fewBack = stornoWatched(910, 920);
  restore(entered);
  const std::size_t levelledBefore = rows("NIVEL").size();
  const Syncs manySyncs = takeOverWatched(911);
  // A levelling's records are closed, so synced, line by line: a power cut
  // must not keep the journal rows that name a record and lose the record.
  const int levelled = int(rows("NIVEL").size() - levelledBefore) - 3;
  EXPECT_DOUBLE_EQ(num(card("8007"), "SKL_KOL"), 7);
  const Syncs manyBack = stornoWatched(911, 921);
  EXPECT_DOUBLE_EQ(num(card("8007"), "SKL_KOL"), 0);
  EXPECT_EQ(manySyncs.others() - 2 * levelled, fewSyncs.others())
      << levelled << " levelled lines more; 4 lines: " << fewSyncs.all << " syncs (" << fewSyncs.naming << " naming files), 40 lines: " << manySyncs.all
      << " (" << manySyncs.naming << ")";
  EXPECT_EQ(manyBack.others(), fewBack.others())
      << "storno of 4 lines: " << fewBack.all << " syncs (" << fewBack.naming << " naming files), of 40 lines: "
      << manyBack.all << " (" << manyBack.naming << ")";
}

// Levelled into the shop: a card on two lines is levelled again at the
// stock its first line brought, a new card takes its stock, and the
// supplier owes the receipt's total, worked out here line by line.
TEST_F(TakeOverSyncs, ALevelledReceiptRepeatingACardAndMakingOneIsTakenOverToTheCent) {
  setCard("1001", 2, 7.00, 11.98);
  setCard("1002", 21, 11.50, 15.85);
  const std::vector<EnteredLine> lines = {{"1001", "10.00", "4", "25.00%", "15.00"},
                                   {"1002", "12.00", "10", "13.00%", "16.95"},
                                   {"1001", "12.00", "3", "25.00%", "16.00"},
                                   {"8001", "1.00", "5", "25.00%", "2.00"}};
  receipt(912, lines);
  money::Cents total = 0;
  for (const EnteredLine& l : lines) {
    const money::Cents invoice = money::cents(std::stod(l.price) * std::stod(l.quantity));
    total += invoice + invoice * std::atoi(l.vat.c_str()) / 100;
  }
  ASSERT_EQ(total, 5000 + 13560 + 4500 + 625);
  const money::Cents owed = supplierOwed();
  const std::size_t levellings = rows("NIVEL").size();

  (void)takeOverWatched(912);

  // 1001: 2 at 7.00, 4 at 10.00 -> 6 at 9.00; 3 at 12.00 -> 9 at 10.00.
  const struct {
    const char* code;
    double stock, average, retail;
  } cards[] = {{"1001", 9, 10.00, 16.00}, {"1002", 31, (21 * 11.50 + 120.00) / 31, 16.95}, {"8001", 5, 1.00, 2.00}};
  for (const auto& c : cards) {
    const auto r = card(c.code);
    ASSERT_FALSE(r.empty()) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "SKL_KOL"), c.stock) << c.code;
    EXPECT_EQ(money::cents(num(r, "NAB_CIJ2")), money::cents(c.average)) << c.code;
    EXPECT_DOUBLE_EQ(num(r, "MALO_CIJ"), c.retail) << c.code;
  }
  // The levellings in line order: 1001's old 2 from 11.98, 1002's 21, then
  // 1001 again with the 6 its first line left, from that line's 15.00.
  const auto nivel = rows("NIVEL");
  ASSERT_EQ(nivel.size(), levellings + 3);
  const struct {
    const char* code;
    double quantity, before, after;
  } want[] = {{"1001", 2, 11.98, 15.00}, {"1002", 21, 15.85, 16.95}, {"1001", 6, 15.00, 16.00}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& r = nivel[levellings + i];
    EXPECT_EQ(r.at("SIF_PRO1"), want[i].code) << i;
    EXPECT_DOUBLE_EQ(num(r, "KOLICINA"), want[i].quantity) << i;
    EXPECT_DOUBLE_EQ(num(r, "S_CIJ"), want[i].before) << i;
    EXPECT_DOUBLE_EQ(num(r, "N_CIJ"), want[i].after) << i;
  }
  EXPECT_EQ(supplierOwed() - owed, total);
  const auto kur = rows("KUR");
  ASSERT_EQ(kur.size(), 1u);
  EXPECT_EQ(money::cents(num(kur[0], "UK_IZNOS")), total);
}

}  // namespace
}  // namespace zolt::receipts::testing
