// scanner_test.cpp - the hand-held terminal's imports over a pseudo-terminal
// pair, a scripted terminal playing the device on the master side: the
// handshake, the framing of records (whole, split, cut off, unknown, OVER),
// the counts, receipt lines and transfer lines they leave in the tables, and
// a port that will not open.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "kasaw/codes.h"
#include "kasaw/receipt_loop.h"
#include "kasaw/scanner.h"
#include "kasaw/tests/kasaw_fixture.h"
#include "kasaw/tests/terminal_double.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/os/serial.h"
#include "zolt/core/platform/os/tests/pty.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/retail/common.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/seam.h"
#include "zolt/retail/tests/kept_port.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse_documents/transfer.h"

namespace zolt::kasaw {
namespace {

namespace fs = std::filesystem;
namespace os = platform::os;
namespace tb = platform::tables;
using platform::Value;
using namespace std::chrono_literals;
using testing::ready;
using testing::record;
using testing::say;
using testing::Terminal;

// ------------------------------------------------------------- the framing

TEST(ScanRecordTest, TheTerminalsFormat) {
  // Each case pairs the raw bytes of one terminal record with the kind, code and quantity that
  // parseScanRecord must return for them.
  struct Case {
    const char* raw;
    ScanRecord::Kind kind;
    const char* code;
    const char* quantity;
  };
  // Traced cases: letters inside a field are dropped without splitting it ("12a3,4x7" gives 123
  // and 47); a quantity keeps only its first ten characters; a record with no comma has an empty
  // quantity; OVER is End with or without trailing blanks; a bare carriage return is an empty Data
  // record, not End.
  const Case cases[] = {
      {"3853100100005,2.5  \r", ScanRecord::Kind::Data, "3853100100005", "2.5"},
      {"  3853100100005,12.5AB\r  ", ScanRecord::Kind::Data, "3853100100005", "12.5"},  // blanks, then three
      {"12a3,4x7  \r", ScanRecord::Kind::Data, "123", "47"},  // only , - . / and digits are data
      {"1001,123456789012345  \r", ScanRecord::Kind::Data, "1001", "1234567890"},
      {"1001  \r", ScanRecord::Kind::Data, "1001", ""},
      {"OVER\r", ScanRecord::Kind::End, "", ""},
      {"OVER  \r", ScanRecord::Kind::End, "", ""},
      {"\r", ScanRecord::Kind::Data, "", ""},
  };
  for (const Case& c : cases) {
    // The raw text is streamed with every expectation so a failure names its case.
    const ScanRecord r = parseScanRecord(c.raw);
    EXPECT_EQ(r.kind, c.kind) << c.raw;
    EXPECT_EQ(r.code, c.code) << c.raw;
    EXPECT_EQ(r.quantity, c.quantity) << c.raw;
  }
  // Blanks around the number are ignored, while trailing non-digits ("7600x") and empty text both
  // give 0, not a partial number.
  EXPECT_EQ(terminalPort(" 2 "), 2);
  EXPECT_EQ(terminalPort("7600x"), 0);
  EXPECT_EQ(terminalPort(""), 0);
}

// Link tests use only the pseudo-terminal, with no demo. COM2 is mapped to the pty's name so that
// open(2) reaches it, and TearDown clears the mapping so no later test inherits it.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    os::setPortTable("COM2=" + pty_.name());
  }
  void TearDown() override { os::setPortTable(""); }
  os::testing::Pty pty_;
};

TEST_F(LinkTest, TheHandshake) {
  struct Case {
    const char* what;
    std::vector<Terminal::Reply> replies;
    ScannerLink::Hello expected;
    int reads;  // "READ" messages the terminal heard
  };
  // Each reply the handshake does not recognise costs one more READ: three replies give three
  // READs. An ACK buried in noise within a single message is still Ready after one READ.
  const std::vector<Case> cases = {
      {"ready", {say("ACK\r")}, ScannerLink::Hello::Ready, 1},
      {"not ready", {say("NAK\r")}, ScannerLink::Hello::NotReady, 1},
      {"noise, then ready", {say("#x?\r"), say("\x01zz\r"), say("ACK\r")}, ScannerLink::Hello::Ready, 3},
      {"noise and the answer in one message", {say("q!ACK\r")}, ScannerLink::Hello::Ready, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The terminal double answers on the master side with the given replies, in order, and records
    // what it heard.
    Terminal t(pty_, c.replies);
    // 300ms is the link's wait for a reply or a record, and it sets the time-outs the cases below
    // are built around.
    ScannerLink link(300ms);
    ASSERT_EQ(link.open(2), ScannerLink::Open::Ok);
    // The predicate is the cancel check; returning false means the handshake is never cancelled
    // here.
    EXPECT_EQ(link.handshake([] { return false; }), c.expected);
    link.close();
    // The pause lets the terminal thread receive the last bytes before heard() is compared.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(t.heard(), std::vector<std::string>(std::size_t(c.reads), "READ"));
  }
  // A terminal that never answers: asked again until Esc.
  Terminal silent(pty_, {});
  // With no replies, every wait ends unanswered. The predicate turns true on its third call, so
  // Cancelled and asked == 3 show that it is checked once per unanswered try.
  ScannerLink link(300ms);
  ASSERT_EQ(link.open(2), ScannerLink::Open::Ok);
  int asked = 0;
  EXPECT_EQ(link.handshake([&] { return ++asked == 3; }), ScannerLink::Hello::Cancelled);
  EXPECT_EQ(asked, 3);
}

TEST_F(LinkTest, RecordsAreReadWholeAndACutOneIsNeverTaken) {
  // Each reply is a list of (text, delay) writes. The 150ms pause stays within the 300ms wait, so
  // the split record is joined. The 450ms pause exceeds it, so only the first piece arrives before
  // the time-out.
  Terminal t(pty_, {
                       ready(record("3853100100005", "2")),
                       // Split over two writes with a pause between them.
                       {{"38531002", 0}, {"00019,3.5  \r", 150}},
                       // Cut off inside the code: the rest comes only after the time-out.
                       {{"38531004", 0}, {"00037,7.5  \r", 450}},
                       say(record("3853100500041", "1")),
                       say("OVER  \r"),
                   });
  ScannerLink link(300ms);
  ASSERT_EQ(link.open(2), ScannerLink::Open::Ok);
  ASSERT_EQ(link.handshake([] { return false; }), ScannerLink::Hello::Ready);
  std::vector<ScanRecord> got;
  // At most eight reads. Each Data or CutOff record is acknowledged before the next is asked for,
  // and End or Silent stops the loop.
  for (int i = 0; i < 8; ++i) {
    got.push_back(link.next());
    if (got.back().kind == ScanRecord::Kind::End || got.back().kind == ScanRecord::Kind::Silent) break;
    ASSERT_TRUE(link.ack());
  }
  // Five records: two whole, the cut one, the next whole one and End. The late tail of the cut
  // record yields no record of its own.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].code, "3853100100005");
  EXPECT_EQ(got[1].code, "3853100200019");
  EXPECT_EQ(got[1].quantity, "3.5");
  EXPECT_EQ(got[2].kind, ScanRecord::Kind::CutOff);
  // raw holds only the bytes that arrived before the time-out.
  EXPECT_EQ(got[2].raw, "38531004");
  EXPECT_EQ(got[3].code, "3853100500041") << "the cut record's tail is drained, not glued to the next";
  EXPECT_EQ(got[4].kind, ScanRecord::Kind::End);
}

// ----------------------------------------------------- the routines on the demo

class ScannerTest : public testing::KasawDemoTest {
 protected:
  // The demo session plus the pty mapping. The record wait is cut to 300ms so the cut-off cases
  // end quickly, and TearDown puts back 3000ms, the serial factory and the port table.
  void SetUp() override {
    KasawDemoTest::SetUp();
    ASSERT_TRUE(pty_.ok());
    os::setPortTable("COM2=" + pty_.name());
    setRecordWait(300ms);
    core::setVarText("KNT_USL", "2");
  }
  void TearDown() override {
    os::setSerialFactory({});
    os::setPortTable("");
    setRecordWait(3000ms);
    KasawDemoTest::TearDown();
  }
  // The trimmed EAN of the card that card() finds by its code.
  std::string ean(const std::string& table, const std::string& code) { return core::trim(card(table, code)["EAN"].text()); }
  std::string reportText() {
    // The report is the file named by NAZIV, mapped for opening and passed through
    // core::testing::utf8 so that the UTF-8 literals below can be searched for in it.
    std::ifstream in(os::mapPathForOpen(core::varText("NAZIV")), std::ios::binary);
    return core::testing::utf8(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::string bytesOf(const fs::path& p) {
    // Raw bytes allow byte-for-byte checks that a file was left untouched.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Sets a field of a card of the active warehouse's table.
  void setCardField(const std::string& table, const std::string& code, const char* field, const Value& v) {
    // OpenedHere opens the table only when it is not already open.
    core::SelectGuard keep;
    core::OpenedHere opened;
    ASSERT_TRUE(opened.ensure({table, {}}));
    tb::WorkArea& a = *core::areaOf(core::upper(table));
    (void)core::forEachLive(a, [&](const core::RowView& r) {
      if (core::trim(r.text("SIF_PRO1")) != code) return true;
      (void)a.goTo(r.recno());
      (void)tb::workAreas().select(a.number());
      EXPECT_TRUE(core::REC_LOCK());
      (void)a.replace(field, v);
      (void)a.unlock();
      (void)a.commit();
      return false;
    });
  }

  os::testing::Pty pty_;
};

// Counts by EAN into INVENT, priced by the warehouse's kind; the unknown
// code and the cut-off record are in the report, the rest is counted.
TEST_F(ScannerTest, StocktakingCountsPricedByTheWarehouseKind) {
  struct Case {
    const char* warehouse;
    const char* table;
    const char* price;
  };
  // Each warehouse has its own stock table and its own price field, and the count must be priced
  // from that field.
  for (const Case& c : {Case{"TRGOVINA", "skl_3", "MALO_CIJ"}, Case{"VELEPROD", "skl_1", "VELE_CIJ"},
                        Case{"MATERIJAL", "skl_4", "NAB_CIJ2"}}) {
    SCOPED_TRACE(c.warehouse);
    activate(c.warehouse);
    // The first three live cards serve as two counted cards and one whose record is cut off.
    const std::vector<Row> cards = rows(c.table);
    ASSERT_GE(cards.size(), 3u);
    auto cardAt = [&](std::size_t i) { return cards[i]; };
    const Row a = cardAt(0), b = cardAt(1), cut = cardAt(2);
    const std::string eanA = core::trim(Row(a).at("EAN").text()), eanB = core::trim(Row(b).at("EAN").text());
    ASSERT_FALSE(eanA.empty() || eanB.empty());
    // Replies: card a at 2.5, an unknown EAN at 4, card b split across two writes within the wait,
    // the cut card's EAN and quantity with no carriage return, card a again at 1, then OVER.
    Terminal t(pty_, {ready(record(eanA, "2.5")),
                      say(record("9999999999994", "4")),
                      {{eanB.substr(0, 6), 0}, {eanB.substr(6) + ",3  \r", 150}},
                      {{core::trim(Row(cut).at("EAN").text()) + ",7", 0}},
                      say(record(eanA, "1")),
                      say("OVER  \r")});
    // An earlier count is there: "DA" empties it.
    {
      // The seeded OLD row must be gone afterwards, which the count of two rows below proves.
      ASSERT_TRUE(core::createWhenMissing("INVENT"));
      core::OpenedHere opened;
      ASSERT_TRUE(opened.ensure({"INVENT", {}, "DBF2VAR"}));
      tb::WorkArea& inv = *core::areaOf("INVENT");
      ASSERT_TRUE(inv.appendBlank().isOk());
      (void)inv.replace("SIF_PRO1", Value::character("OLD"));
      (void)inv.commit();
    }
    // The keys are queued before INV_SCANPAL runs, and the routine consumes them.
    kit().keys("Left Enter").pause(3600).keys("Esc");
    INV_SCANPAL();
    expectScriptClean();
    const std::vector<Row> counts = rows("INVENT", "DBF2VAR");
    // Only a and b are counted. The unknown and the cut records add no row, and the earlier count
    // is gone.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(core::trim(counts[0].at("SIF_PRO1").text()), core::trim(Row(a).at("SIF_PRO1").text()));
    // Card a's two records add up: 2.5 + 1 = 3.5.
    EXPECT_DOUBLE_EQ(counts[0].at("N_KOLIC").num(), 3.5) << "the same EAN twice adds up";
    // S_KOLIC is the card's stock at counting time, and CIJENA is the warehouse's price field.
    EXPECT_DOUBLE_EQ(counts[0].at("S_KOLIC").num(), Row(a).at("SKL_KOL").num());
    EXPECT_DOUBLE_EQ(counts[0].at("CIJENA").num(), Row(a).at(c.price).num());
    EXPECT_DOUBLE_EQ(counts[1].at("N_KOLIC").num(), 3) << "the split record is read whole";
    const std::string report = reportText();
    EXPECT_NE(report.find("NISU PO EAN KODU PRONA\\ENI U SKLADIŠTU!!!"), std::string::npos) << report;
    // Unknown records are listed after 31 blanks, followed by their code and quantity.
    EXPECT_NE(report.find(std::string(31, ' ') + "9999999999994    4"), std::string::npos) << report;
    EXPECT_NE(report.find("NEPOTPUN ZAPIS"), std::string::npos) << report;
    std::this_thread::sleep_for(50ms);
    const std::vector<std::string> heard = t.heard();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "READ");
    // Five records plus OVER give six ACKs. Unknown and cut records are acknowledged too, unlike
    // the refused transfer record further down.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "ACK"), 6) << "one for each record, OVER included";
  }
}

// Alt+U in add mode: the terminal's lines join the open receipt, each taking
// its stock; the fee only for an "AMB" group; the totals redrawn.
TEST_F(ScannerTest, ReceiptLinesTakeStockAndJoinTheReceipt) {
  retail::TillSettings s;
  ASSERT_TRUE(retail::loadTillSettings(s));
  ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
  // An account number in KONTO of a food card is no packaging fee.
  setCardField("skl_3", "1002", "KONTO", Value::character("1200"));
  // The cards are copied before the import, so the stock decrease and prices can be checked
  // against these copies.
  const Row food = card("skl_3", "1001"), other = card("skl_3", "1002"), amb = card("skl_3", "4001");
  // "123" matches no card. It adds no line and appears in the report.
  Terminal t(pty_, {ready(record(ean("skl_3", "1001"), "2")), say(record(ean("skl_3", "1002"), "1")),
                    say(record(ean("skl_3", "4001"), "3")), say(record("123", "1")), say("OVER  \r")});
  retail::Receipt r;
  r.number = "1000051";
  r.lineAlias = retail::lineAlias(r.number);
  r.salesperson = "07";
  ASSERT_TRUE(retail::openLineTable(s, r.number, true));
  // Alt+U runs the import from line entry. Afterwards row 2 must show the totals, and the final
  // Esc leaves line entry.
  kit().keys("Alt+U Enter").pause(3600).keys("Esc");
  kit().expectRowContains(2, "Ukupni iznos").keys("Esc");
  // receiptKeys() supplies the till's key bindings, including Alt+U, to the scripted line entry.
  retail::LineEntry e(s, r, false, &receiptKeys());
  e.run();
  expectScriptClean();

  auto cents = [](double v) { return money::cents(v); };
  // For card 4001 the fee is its KONTO read as a number and added to the retail price. Card 1002's
  // KONTO of 1200 is not added, and its AMBALAZA stays 0.
  const money::Cents ambPrice = cents(amb.at("MALO_CIJ").num()) + cents(std::stod(core::trim(amb.at("KONTO").text())));
  struct Want {
    std::string code;
    double qty;
    money::Cents price;
  };
  const std::vector<Want> want = {{"1001", 2, cents(food.at("MALO_CIJ").num())},
                                  {"1002", 1, cents(other.at("MALO_CIJ").num())},
                                  {"4001", 3, ambPrice}};
  const std::vector<Row> lines = rows(r.lineAlias, "DBF2VAR");
  ASSERT_EQ(lines.size(), want.size());
  money::Cents total = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].code);
    EXPECT_EQ(core::trim(lines[i].at("SIF_PRO1").text()), want[i].code);
    EXPECT_DOUBLE_EQ(lines[i].at("KOLICINA").num(), want[i].qty);
    EXPECT_EQ(cents(lines[i].at("CIJENA").num()), want[i].price);
    // Amount = price in cents times quantity in thousandths, plus 500, divided by 1000, which
    // rounds half up. For 199 cents at 2.5: 199×2500 = 497500, plus 500 is 498000, /1000 = 498.
    const money::Cents amount = (want[i].price * money::Cents(want[i].qty * 1000) + 500) / 1000;
    EXPECT_EQ(cents(lines[i].at("IZNOS").num()), amount);
    total += amount;
    // Each card's stock fell by exactly its line's quantity.
    EXPECT_DOUBLE_EQ(card("skl_3", want[i].code).at("SKL_KOL").num(),
                     (i == 0 ? food : i == 1 ? other : amb).at("SKL_KOL").num() - want[i].qty);
  }
  EXPECT_DOUBLE_EQ(lines[2].at("AMBALAZA").num(), std::stod(core::trim(amb.at("KONTO").text())));
  EXPECT_DOUBLE_EQ(lines[1].at("AMBALAZA").num(), 0);
  // The receipt's lineSum must equal the sum of the amounts computed above.
  EXPECT_EQ(r.lineSum, total) << "the totals are the lines'";
  EXPECT_NE(reportText().find(std::string(31, ' ') + "123    1"), std::string::npos);
}

// A scanned line reads its card when it finds it and once more under the
// card's lock, not a third time to change it; the line and the stock as before.
TEST_F(ScannerTest, AScannedLineReadsItsCardOnceFoundAndOnceLocked) {
  retail::TillSettings s;
  ASSERT_TRUE(retail::loadTillSettings(s));
  ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
  const Row food = card("skl_3", "1001");
  retail::Receipt r;
  r.number = "1000052";
  r.lineAlias = retail::lineAlias(r.number);
  r.salesperson = "07";
  ASSERT_TRUE(retail::openLineTable(s, r.number, true));
  // The map is static so the captureless pread lambda can reach it.
  static std::map<std::string, int> reads;
  tb::FileMethods m = tb::posixFileMethods();
  // Each read is counted under the file name found through /proc/self/fd, then passed to the real
  // POSIX pread.
  m.pread = [](int fd, void* b, std::uint64_t l, std::uint64_t o) {
    std::error_code ec;
    ++reads[fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string()];
    return tb::posixFileMethods().pread(fd, b, l, o);
  };
  ScanRecord rec;
  rec.kind = ScanRecord::Kind::Data;
  rec.code = ean("skl_3", "1001");
  rec.quantity = "2";
  Take t;
  {
    // The counting methods apply only inside this block, and the map is cleared there, so only
    // takeReceiptLine's reads are counted.
    tb::FileMethodsGuard g(m);
    reads.clear();
    t = takeReceiptLine(r, *retail::area(r.lineAlias), rec, 0);
  }
  ASSERT_TRUE(t.done);
  int cardReads = 0;
  // Reads are summed for SKL_3.DBF in any letter case; two means one read when the card is found
  // and one under its lock.
  for (const auto& [file, n] : reads)
    if (core::upper(file) == "SKL_3.DBF") cardReads += n;
  EXPECT_EQ(cardReads, 2);
  EXPECT_DOUBLE_EQ(card("skl_3", "1001").at("SKL_KOL").num(), food.at("SKL_KOL").num() - 2);
  const std::vector<Row> lines = rows(r.lineAlias, "DBF2VAR");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].at("KOLICINA").num(), 2);
}

// Transfer lines by code into MED_POM: purchase and retail price from the
// card, the amount at the retail price, the margin the two prices imply.
TEST_F(ScannerTest, TransferLinesByCodeWithTheirMargin) {
  activate("VELEPROD");
  const Row c = card("skl_1", "1001");
  ASSERT_TRUE(core::createWhenMissing("MED_POM"));
  // MED_POM may already hold rows, so only the rows appended after this point are checked.
  const std::size_t before = rows("MED_POM", "DBF2VAR").size();
  // Records: 1001 at 4, the unknown code NEMA, 1002 with no quantity, then OVER. Only 1001 makes a
  // line.
  Terminal t(pty_, {ready(record("1001", "4")), say(record("NEMA", "1")), say("1002  \r"), say("OVER  \r")});
  kit().keys("Enter Enter").pause(3600).keys("Esc");
  MSP_SCANPAL();
  expectScriptClean();
  std::vector<Row> lines = rows("MED_POM", "DBF2VAR");
  ASSERT_EQ(lines.size(), before + 1);
  lines.erase(lines.begin(), lines.begin() + long(before));
  // The purchase price is NAB_CIJ2 when positive, otherwise VELE_CIJ.
  const double purchase = c.at("NAB_CIJ2").num() > 0 ? c.at("NAB_CIJ2").num() : c.at("VELE_CIJ").num();
  const double retail = c.at("MALO_CIJ").num(), vat = c.at("POREZ").num();
  EXPECT_DOUBLE_EQ(lines[0].at("CIJENA").num(), purchase);
  EXPECT_DOUBLE_EQ(lines[0].at("K_CIJ").num(), retail);
  EXPECT_EQ(money::cents(lines[0].at("IZNOS").num()), money::cents(retail) * 4);
  // Margin = (retail without VAT / purchase − 1) × 100. With retail 125, VAT 25 and purchase 80:
  // 125/1.25 = 100, 100/80 − 1 = 0.25, giving 25. The 0.005 tolerance allows for a two-decimal
  // field.
  const double margin = (retail / (1 + vat / 100) / purchase - 1) * 100;
  EXPECT_NEAR(lines[0].at("MARZA").num(), margin, 0.005);
  EXPECT_NE(lines[0].at("MARZA").num(), 0);
  // The two adjacent literals join into a single search string.
  EXPECT_NE(reportText().find("1002    " "  BEZ KOLI"), std::string::npos) << "a record without a quantity is listed";
}

// A transfer record its line cannot hold is refused before anything of it is
// written and never acknowledged, so the terminal keeps it: the report names
// the record and the reason, MED_POM stays as it was, and the take-over that
// follows has no line to move a card by.
TEST_F(ScannerTest, ATransferRecordItsFieldsCannotHoldIsRefusedUnacknowledged) {
  activate("VELEPROD");
  ASSERT_TRUE(core::createWhenMissing("MED_POM"));
  const fs::path pom = dir_ / "JADRAN" / "DBF2" / "MED_POM.dbf";
  const fs::path source = dir_ / "JADRAN" / "DBF" / "skl_1.dbf", target = dir_ / "JADRAN" / "DBF" / "skl_3.dbf";
  // Snapshots of the transfer table and of both card tables, the source (skl_1) and the target
  // (skl_3).
  const std::string pomBefore = bytesOf(pom), sourceBefore = bytesOf(source), targetBefore = bytesOf(target);
  ASSERT_FALSE(sourceBefore.empty());
  ASSERT_FALSE(targetBefore.empty());
  struct Case {
    const char* quantity;
    const char* why;  // in the report
  };
  // A quantity that is too large, one with three decimals, a negative one and a malformed one,
  // each with the reason the report must give.
  const Case cases[] = {
      {"9999999999", "Količina stavke je prevelika (najviše 999,999,999.99) !"},
      {"1.234", "KOLIČINA IMA VIŠE OD 2 DECIMALA"},
      {"-5", "NEISPRAVNA KOLIČINA"},
      {"1.2.3", "NEISPRAVNA KOLIČINA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity);
    std::vector<std::string> heard;
    {
      Terminal t(pty_, {ready(record("1001", c.quantity)), say(record("1002", "1")), say("OVER  \r")});
      kit().keys("Enter Enter").pause(1500).keys("Esc");
      MSP_SCANPAL();
      expectScriptClean();
      std::this_thread::sleep_for(50ms);
      heard = t.heard();
    }
    // Zero ACKs means the first record was not acknowledged, and reading stopped there.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "ACK"), 0) << "the terminal is never told it was taken";
    const std::string report = reportText();
    EXPECT_NE(report.find(std::string(31, ' ') + "1001    " + c.quantity + "  " + c.why), std::string::npos) << report;
    EXPECT_NE(report.find("PRIJENOS ZAUSTAVLJEN - ZAPIS NIJE PREUZET, OSTAJE U UREĐAJU"), std::string::npos) << report;
    // The 1002 record after the refused one never reaches the report.
    EXPECT_EQ(report.find(std::string(31, ' ') + "1002"), std::string::npos) << "nothing after it is read";
    EXPECT_EQ(bytesOf(pom), pomBefore) << "nothing of the line is written";
  }
  // Since MED_POM gained nothing, the take-over reports not done, and both card files stay byte
  // for byte as before.
  const warehouse::TransferOutcome out = warehouse::takeOverTransfer("VELEPROD", "TRGOVINA");
  EXPECT_FALSE(out.done);
  EXPECT_EQ(bytesOf(source), sourceBefore);
  EXPECT_EQ(bytesOf(target), targetBefore);
}

// A scanned receipt line that its line table or its card cannot take is
// refused with the real reason, before its stock moves: nothing written.
TEST_F(ScannerTest, AReceiptRecordIsRefusedWithItsRealReason) {
  retail::TillSettings s;
  ASSERT_TRUE(retail::loadTillSettings(s));
  // A card whose stock is at the field's smallest cannot give 5 more.
  setCardField("skl_3", "1001", "SKL_KOL", Value::number(-99999999.00));
  ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
  retail::Receipt r;
  r.number = "1000053";
  r.lineAlias = retail::lineAlias(r.number);
  r.salesperson = "07";
  ASSERT_TRUE(retail::openLineTable(s, r.number, true));
  struct Case {
    const char* quantity;
    const char* why;
  };
  const Case cases[] = {
      {"5", "Količina na kartici 1001 je premala"},
      {"1.234", "KOLIČINA IMA VIŠE OD 2 DECIMALA"},
      {"9999999999", "Količina stavke je prevelika"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity);
    ScanRecord rec;
    rec.kind = ScanRecord::Kind::Data;
    rec.code = ean("skl_3", "1001");
    rec.quantity = c.quantity;
    // Each record goes straight to takeReceiptLine, with no terminal and no scripted keys.
    const Take t = takeReceiptLine(r, *retail::area(r.lineAlias), rec, 0);
    EXPECT_FALSE(t.done);
    EXPECT_TRUE(t.refused);
    EXPECT_NE(core::testing::utf8(t.why).find(c.why), std::string::npos) << core::testing::utf8(t.why);
    // The reason must be the real one, never the "KARTICA ZAUZETA" text.
    EXPECT_EQ(core::testing::utf8(t.why).find("KARTICA ZAUZETA"), std::string::npos);
  }
  // No line was written for any case, and the card's stock is exactly what was set.
  EXPECT_TRUE(rows(r.lineAlias, "DBF2VAR").empty());
  EXPECT_DOUBLE_EQ(card("skl_3", "1001").at("SKL_KOL").num(), -99999999.00);
}

// A port that will not open: the message, and nothing changes.
TEST_F(ScannerTest, APortThatWillNotOpenChangesNothing) {
  std::shared_ptr<os::RecordingSerialPort> port;
  // port receives the port the routines create. The test expects that port not to open and nothing
  // to be written to it.
  retail::testing::recordPorts(port, true);
  ASSERT_TRUE(core::createWhenMissing("INVENT"));
  const fs::path invent = dir_ / "JADRAN" / "DBF2" / "INVENT.dbf";
  {
    core::OpenedHere opened;
    ASSERT_TRUE(opened.ensure({"INVENT", {}, "DBF2VAR"}));
    tb::WorkArea& inv = *core::areaOf("INVENT");
    // A row is seeded so the check that INVENT is unchanged has content to compare.
    ASSERT_TRUE(inv.appendBlank().isOk());
    (void)inv.replace("SIF_PRO1", Value::character("1001"));
    (void)inv.commit();
  }
  ASSERT_TRUE(core::createWhenMissing("MED_POM"));
  const std::string before = bytesOf(invent);
  const std::string transfers = bytesOf(dir_ / "JADRAN" / "DBF2" / "MED_POM.dbf");
  // Row 12 must show the port message, and Enter dismisses it. The same follows for the transfer
  // routine with its own two prompts.
  kit().keys("Left Enter").expectRowContains(12, "NIJE USPJELO OTVARANJE PORTA").keys("Enter");
  INV_SCANPAL();
  kit().keys("Enter Enter").expectRowContains(12, "NIJE USPJELO OTVARANJE PORTA").keys("Enter");
  MSP_SCANPAL();
  expectScriptClean();
  EXPECT_EQ(bytesOf(invent), before);
  EXPECT_EQ(bytesOf(dir_ / "JADRAN" / "DBF2" / "MED_POM.dbf"), transfers);
  ASSERT_TRUE(port);
  // Nothing at all was written to the port, so not even the handshake's READ was sent.
  EXPECT_EQ(port->written(), "");
}

// A terminal not ready, or Esc while it is asked: the old counts stay.
TEST_F(ScannerTest, ATerminalNotReadyLeavesTheCountsAsTheyWere) {
  ASSERT_TRUE(core::createWhenMissing("INVENT"));
  {
    core::OpenedHere opened;
    ASSERT_TRUE(opened.ensure({"INVENT", {}, "DBF2VAR"}));
    tb::WorkArea& inv = *core::areaOf("INVENT");
    ASSERT_TRUE(inv.appendBlank().isOk());
    (void)inv.replace("SIF_PRO1", Value::character("1001"));
    (void)inv.commit();
  }
  const fs::path invent = dir_ / "JADRAN" / "DBF2" / "INVENT.dbf";
  const std::string before = bytesOf(invent);
  {
    // A NAK reply shows the not-ready message on row 9, and INVENT is left unchanged.
    Terminal t(pty_, {say("NAK\r")});
    kit().keys("Left Enter").expectRowContains(9, "SCANER NIJE SPREMAN ZA PRIJENOS").keys("Enter");
    INV_SCANPAL();
    expectScriptClean();
  }
  EXPECT_EQ(bytesOf(invent), before);
  {
    Terminal silent(pty_, {});
    // Esc while the silent terminal is being asked cancels the import. The non-empty heard() shows
    // it was asked before the cancel.
    kit().keys("Left Enter Esc");
    INV_SCANPAL();
    expectScriptClean();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(silent.heard().empty()) << "it was asked";
  }
  EXPECT_EQ(bytesOf(invent), before);
}

}  // namespace
}  // namespace zolt::kasaw
