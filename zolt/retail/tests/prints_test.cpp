// The till's other prints as the printer gets them, byte for byte against
// golden files: the archive reprint in both forms (MAL_ST3 through the report
// file, MAL_ST4 into the receipt print file), the cancellation print
// (MAL_ISPS), the takings report (ISP_UTR) in both forms and the goods list
// (ISP_Y). The dates and times are fixed by the fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/util.h"
#include "tiskalo/engine/render/tests/private_cups.h"
#include "zolt/retail/archive_prints.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/print.h"
#include "zolt/retail/reprint.h"
#include "zolt/retail/tests/receipt_lines.h"

namespace zolt::retail {
namespace {

namespace fs = std::filesystem;
namespace con = platform::console;

// Wraps testing::printLine and overwrites the salesperson, so every line printed by these tests
// carries the same name.
ReceiptLine line(std::string code, const std::string& nameUtf8, double qty, double price, double vat,
                 double discount = 0, double fee = 0) {
  ReceiptLine l = testing::printLine(std::move(code), nameUtf8, qty, price, vat, discount, fee);
  l.salesperson = "Ana Mornar";
  return l;
}

// SetUp fills the settings, the receipt and its lines before each test. The helpers then print
// them in memory (report) or into the receipt print file (receiptFile), and each output is
// compared byte for byte with a golden file. TearDown deletes the temporary folder that holds the
// print file.
class TillPrints : public ::testing::Test {
 protected:
  void SetUp() override {
    // Variables are cleared first so values set by an earlier test cannot change what these prints
    // show.
    platform::variables().clear();
    // Control strings such as "CHR(18)" are expressions, so the console needs this evaluator to
    // turn them into printer bytes.
    kit_.console().setControlEvaluator(con::expressionControlEvaluator());
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    core::setVarText("CRTA", "-");
    // The folder name includes the process id, so test processes running at the same time each
    // write their own RACUN.TXT.
    dir_ = fs::temp_directory_path() / ("zolt-till-prints-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    s_.tillNumber = "1";
    s_.separator = "/";
    s_.premises = "9";  // today's settings: an archive reprint must not take them
    s_.company = "JADRAN TRGOVINA";
    s_.header[0] = "JADRANSKA TRGOVINA MORNAR d.o.o.";
    s_.header[1] = "Obala kneza Branimira 12, Zadar";
    s_.header[2] = "OIB: 12345678903";
    s_.footer[0] = core::t852("Hvala na kupnji!");
    s_.normal = "CHR(18)";
    s_.condensed = "CHR(15)";
    s_.wide = "CHR(27)+'E'";
    s_.normal2 = "CHR(27)+'F'";
    s_.cut = "CHR(27)+'i'";
    s_.rule = "=";
    // The receipt print file sits in the temporary folder and is removed with it in TearDown.
    s_.printFile = (dir_ / "RACUN.TXT").string();
    s_.openingBalance = 10000;

    r_.number = "1000042";
    r_.date = platform::dates::fromYmd(2026, 2, 27);
    r_.time = "18:05:44";
    r_.salesperson = "Ana Mornar";
    r_.fiscalPremises = "1";
    r_.fiscalTill = "1";
    r_.jir = "0a1b2c3d-1111-4222-a333-444455556666";
    r_.zki = "0123456789abcdef0123456789abcdef";
    r_.paymentKind = kCard;
    r_.paid.card = 2119;
    // All three lines carry a 5 % discount. The water also has a 0.50 fee, and the bananas have a
    // fractional quantity, so the prints cover the 13, 25 and 5 % rates, fee handling and
    // three-decimal quantities.
    lines_ = {line("1002", "Paški sir 500 g", 1, 15.85, 13, 5), line("4005", "Mineralna voda 0,5 l", 2, 1.50, 25, 5, 0.50),
              line("5001", "Banane, rinfuza", 1.5, 1.59, 5, 5)};
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Report lines as the report file gets them from row `first` on.
  std::string report(const std::vector<std::string>& lines, int first) {
    con::Console& c = kit_.console();
    // The print file is opened in memory, so the report bytes are read back with memory() and
    // never touch the disk.
    c.printFile().openMemory();
    c.routing() = {false, true, true};
    writeReport(lines, first);
    std::string out = c.printFile().memory();
    (void)c.closePrintFile();
    // Routing is reset after the capture so later output in the same test is not sent into the
    // closed memory file.
    c.routing() = {};
    return out;
  }
  // Lines as the receipt print file gets them.
  std::string receiptFile(const std::vector<std::string>& lines) {
    EXPECT_TRUE(writeReceiptFile(s_, lines));
    // The file is read in binary mode so the comparison sees the exact bytes, including printer
    // codes and line endings.
    std::ifstream in(s_.printFile, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static std::string golden(const std::string& name) {
    // ZOLT_SOURCE_DIR is a build definition, so the golden files are read from the source tree,
    // not the build tree.
    return std::string(ZOLT_SOURCE_DIR) + "/zolt/retail/tests/golden/" + name;
  }
  // A business print gets the till's controls and the customer. A plain print gets the report
  // controls and no customer.
  PrintInput input(bool business) {
    Controls ctl = business ? tillControls(s_) : reportControls();
    return PrintInput{s_, r_, lines_, business ? std::optional<Customer>(customer_) : std::nullopt, ctl, "-", false};
  }

  con::TestKit kit_;
  fs::path dir_;
  TillSettings s_;
  Receipt r_;
  std::vector<ReceiptLine> lines_;
  Customer customer_{"Konzum-Zadar d.o.o.", core::t852("Ivo Ivić"), "Put Murvice 2", "HR", "23000", "Zadar",
                     "69123456782"};
};

TEST_F(TillPrints, ArchiveReprintsInBothFormsMatchTheirGoldenFiles) {
  for (bool business : {false, true}) {
    r_.business = business;
    const std::string kind = business ? "business" : "plain";
    PrintInput rep = input(business);
    // The report form always uses report controls, even for a business receipt, because it goes
    // through the report file.
    rep.controls = reportControls();
    EXPECT_EQ(con::compareWithGolden(report(MAL_ST3(rep), 2), golden("mal_st3_" + kind + ".prn")), "");
    PrintInput direct = input(business);
    direct.controls = tillControls(s_);
    // The direct form uses the settings' "=" rule in place of the "-" set by input().
    direct.rule = s_.rule;
    EXPECT_EQ(con::compareWithGolden(receiptFile(MAL_ST4(direct)), golden("mal_st4_" + kind + ".prn")), "");
  }
}

TEST_F(TillPrints, TheCancellationPrintMatchesItsGoldenFile) {
  PrintInput in = input(false);
  s_.layout = 2;  // a direct layout: the cut string ends it
  EXPECT_EQ(con::compareWithGolden(receiptFile(MAL_ISPS(in, "19:00:01")), golden("mal_isps.prn")), "");
}

TEST_F(TillPrints, TakingsReportInBothFormsMatchesItsGoldenFiles) {
  Takings t;
  t.title = core::t852("DNEVNI UTRŽAK");
  t.date = platform::dates::fromYmd(2026, 2, 27);
  t.first = "40/1/1";
  t.last = "42/1/1";
  std::vector<VatLine> vat;
  for (const ReceiptLine& l : lines_)
    vat.push_back({l.amount, l.quantity, partners::lines::cents(l.packaging), std::llround(l.vat * 100), false});
  vat.push_back({2500, 1, 0, 2500, true});  // a service
  t.vat = receiptVat(vat);
  t.card = 2119;
  // Cash is taken as the remainder, so card plus cash always equals the VAT breakdown's total.
  t.cash = t.vat.total() - t.card;
  t.services = 2500;
  for (int layout : {1, 4, 5}) {
    s_.layout = layout;
    const std::vector<std::string> lines = takingsPrint(s_, t);
    // Layout 1 prints through the report file. Layouts 4 and 5 write the receipt print file.
    const std::string bytes = layout == 1 ? report(lines, 0) : receiptFile(lines);
    EXPECT_EQ(con::compareWithGolden(bytes, golden("isp_utr_" + std::to_string(layout) + ".prn")), "") << layout;
  }
}

TEST_F(TillPrints, GoodsListMatchesItsGoldenFile) {
  // Only the first name contains a non-ASCII letter, so it is the only one that needs converting
  // to code page 852.
  std::vector<GoodsRow> rows = {{"1002", platform::cp::utf8ToCp852("Paški sir 500 g"), 3},
                                {"4005", "Mineralna voda 0,5 l", 12},
                                {"5001", "Banane, rinfuza", 2.375}};
  con::Console& c = kit_.console();
  c.printFile().openMemory();
  c.routing() = {false, true, true};
  writeGoodsList(rows, platform::dates::fromYmd(2026, 1, 1), platform::dates::fromYmd(2026, 2, 27));
  const std::string out = c.printFile().memory();
  (void)c.closePrintFile();
  c.routing() = {};
  EXPECT_EQ(con::compareWithGolden(out, golden("isp_y.prn")), "");
}

// A direct layout through the real print bridge to the private CUPS daemon's
// capturing queue: the printer gets the receipt file as CONV_MAL re-coded it.
TEST_F(TillPrints, ADirectReceiptReachesThePrinterAsConvMalWroteIt) {
  tiskalo::test::PrivateCups cups({"blagajna"});
  // Without a private CUPS daemon the test is skipped, not failed, and the reason is reported.
  if (!cups.Available()) GTEST_SKIP() << cups.Why();
  const char* old = std::getenv("PATH");
  // The build's bin folder is put first on PATH so the print bridge started by printDirect is the
  // one just built.
  const std::string path = std::string(ZOLT_BINARY_DIR) + "/bin:" + (old ? old : "/usr/bin:/bin");
  ::setenv("PATH", path.c_str(), 1);
  registerRetailRoutines();  // CONV_MAL
  s_.layout = 2;
  s_.codePage = "WIN";
  s_.bridgeSwitches = "/S /RAW /SEL'blagajna' ";
  PrintInput in = input(false);
  in.controls = tillControls(s_);
  in.rule = s_.rule;
  // printDirect writes the receipt file and sends it on. The test then checks that the queue
  // received exactly those bytes.
  printDirect(s_, receiptLayout(2, in));
  std::ifstream file(s_.printFile, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_NE(written.find("Blag. ra\xE8un br. 42/1/1"), std::string::npos) << "re-coded to Windows-1250";
  // The queue's captured jobs are read back. Exactly one job is expected, and it must equal the
  // file on disk.
  const std::vector<std::string> jobs = cups.Jobs("blagajna", 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], written);
  ::setenv("PATH", old ? old : "/usr/bin:/bin", 1);
}

}  // namespace
}  // namespace zolt::retail
