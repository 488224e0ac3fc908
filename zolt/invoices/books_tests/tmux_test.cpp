// tmux_test.cpp - end to end: zolt23w under tmux in a copy of the demo pays
// an open invoice in two parts through "Uplate" -> "Unos uplate" and
// reconciles the payments ("Usklada uplata"), then
// "Storniranje" refuses that invoice (it has payments) and cancels another;
// the paid invoice is reprinted, the paid invoices listed, the archive
// recapitulated and the export book printed, each through ">PDF" and the
// real print bridge. The tables
// are read back with python3-dbf, the PDFs with qpdf and pdftotext.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::TmuxDriver;
using zolt::core::testing::runCommand;

class InvoiceBooksTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    s_ = "f";
    prepare("books", true);
  }

  // The newest print file of the working folder.
  fs::path newestPrintFile() const {
    fs::path best;
    fs::file_time_type at{};
    for (const auto& e : fs::directory_iterator(dir_ / "demo"))
      if (e.path().extension() == ".dok" && (best.empty() || e.last_write_time() > at)) {
        best = e.path();
        at = e.last_write_time();
      }
    return best;
  }
  // The stored print text (IZGLED) of invoice `n`, read as another station would.
  std::string storedText(int n) {
    namespace tb = zolt::platform::tables;
    tb::WorkAreas s;
    if (!s.use((dbf() / "FAKTURE.dbf").string(), {.alias = "H", .readOnly = true}).isOk()) return {};
    tb::WorkArea& h = s.current();
    std::string text;
    for ((void)h.goTop(); !h.eof(); (void)h.skip(1))
      if (!h.isDeleted() && int(h.get("BR_FAK").num()) == n) text = h.get("IZGLED").text();
    (void)s.closeAll();
    return text;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The invoice numbers of a printed book: lines that begin with a number
  // and carry a date.
  static std::set<int> listedNumbers(const std::string& text) {
    static const std::regex row(R"(^\s*(\d+)\s+\S.*\d\d\.\d\d\.\d\d)");
    std::set<int> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, row)) out.insert(std::stoi(m[1]));
    }
    return out;
  }
};

TEST_F(InvoiceBooksTmux, PaymentsStornoReprintListsAndRecapitulation) {
  const std::string total = py("KIR.dbf", "[r.uk_iznos for r in rows if r.br_ifa.strip()=='10'][0]");
  ASSERT_NE(total.find('.'), std::string::npos) << "demo invoice 10 is open: " << total;
  ASSERT_TRUE(fs::exists(dbf() / "FA_12.dbf"));
  const std::string turnover = py("adr_1.dbf", "[r.kupac for r in rows if r.sifra1.strip()=='1'][0]");
  const std::string total12 = py("KIR.dbf", "[r.uk_iznos for r in rows if r.br_ifa.strip()=='12'][0]");

  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 3; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();

  // "Uplate" -> "Unos uplate" on invoice 10: 10.00, then the rest.
  for (int i = 0; i < 5; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Unos uplate")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("ODABIR FAKTURA ZA UPLATE")) << pane();
  type("10");
  send("Enter");
  send("C-y");
  type("10");
  for (int i = 0; i < 5; ++i) send("Enter");
  ASSERT_TRUE(waitFor("evidencija uplate")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("unijeti uplatu")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("EVIDENCIJA UPLATE")) << pane();
  send("Enter");
  send("C-y");
  type("10.00");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("evidencija uplate")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("unijeti uplatu")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("EVIDENCIJA UPLATE")) << pane();
  for (int i = 0; i < 3; ++i) send("Enter");  // the note, the open amount proposed, today
  ASSERT_TRUE(waitFor("EVIDENCIJA UPLATE", false)) << pane();
  esc();
  ASSERT_TRUE(waitFor("Potvrda skonta")) << pane();
  EXPECT_EQ(py("KIR.dbf", "[(r.placeno, r.plac_izn == r.uk_iznos) for r in rows if r.br_ifa.strip()=='10']"),
            "[(True, True)]\n");
  EXPECT_EQ(py("KIR_UPL.dbf", "sorted(r.upl_izn for r in rows if r.br_ifa.strip()=='10')[0]"), "10.0\n");
  EXPECT_EQ(py("KIR_UPL.dbf", "len([r for r in rows if r.br_ifa.strip()=='10'])"), "2\n");
  const std::string state10 = "[(r.placeno, r.plac_izn, r.dat_plac) for r in rows if r.br_ifa.strip()=='10']";
  const std::string paid10 = py("KIR.dbf", state10);
  EXPECT_NE(paid10.find(py("KIR.dbf", "repr(__import__('datetime').date.today())").substr(0, 25)), std::string::npos)
      << "paid on the second payment's date (today): " << paid10;

  // "Usklada uplata": invoice 10 keeps its state; demo invoice 7, whose
  // payment was corrected in the payments only, follows them now.
  const std::string sum7 = "round(sum(r.upl_izn for r in rows if r.br_ifa.strip()=='7'), 2)";
  const std::string book7 = "[round(r.plac_izn, 2) for r in rows if r.br_ifa.strip()=='7'][0]";
  ASSERT_NE(py("KIR.dbf", book7), py("KIR_UPL.dbf", sum7)) << "the demo's corrected payment waits for the reconciliation";
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  for (int i = 0; i < 50 && py("KIR.dbf", book7) != py("KIR_UPL.dbf", sum7); ++i) ::usleep(100000);
  EXPECT_EQ(py("KIR.dbf", book7), py("KIR_UPL.dbf", sum7)) << pane();
  ASSERT_TRUE(waitFor("Potvrda skonta")) << pane();
  EXPECT_EQ(py("KIR.dbf", state10), paid10);
  esc();
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();

  // "Storniranje": invoice 10 has payments and is refused; 12 is cancelled.
  for (int i = 0; i < 2; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("storniranje fakture")) << pane();
  for (int i = 0; i < 9; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("stornirati ovu")) << pane();
  send("Left");
  send("Enter");
  ASSERT_TRUE(waitFor("FAKTURA IMA UPLATE")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("FAKTURA IMA UPLATE", false)) << pane();
  EXPECT_EQ(py("FAKTURE.dbf", "len([r for r in rows if r.br_fak==10])"), "1\n");
  for (int i = 0; i < 11; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("stornirati ovu")) << pane();
  send("Left");
  send("Enter");
  ASSERT_TRUE(waitFor("storniranje fakture", false)) << pane();
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();
  EXPECT_EQ(py("FAKTURE.dbf", "len([r for r in rows if r.br_fak==12])"), "0\n");
  EXPECT_FALSE(fs::exists(dbf() / "FA_12.dbf"));
  EXPECT_EQ(py("KIR.dbf", "len([r for r in rows if r.br_ifa.strip()=='12'])"), "0\n");
  EXPECT_EQ(py("FAKT_ARH.dbf", "len([r for r in rows if r.br_fak==12])"), "0\n");
  EXPECT_EQ(py("A_ANLT.dbf", "len([r for r in rows if r.br_dok.strip()=='12' and r.dok=='FAK'])"), "0\n");
  EXPECT_EQ(py("STATIST.dbf", "len([r for r in rows if r.br_dok==12 and r.dok=='S.F']) == "
                              "len([r for r in rows if r.br_dok==12 and r.dok=='FAK']) > 0"),
            "True\n");
  const double before = std::atof(turnover.c_str()), after = std::atof(
      py("adr_1.dbf", "[r.kupac for r in rows if r.sifra1.strip()=='1'][0]").c_str());
  EXPECT_NEAR(before - after, std::atof(total12.c_str()), 0.005) << "the partner's turnover down by the total";

  // "Ispis faktura": the paid invoice 10 reprinted through ">PDF"; the new
  // print file is the stored text byte for byte.
  send("Home");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("ispis fakture")) << pane();
  for (int i = 0; i < 9; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("ispisati ovu")) << pane();
  send("Enter");
  const fs::path reprint = toPdf("faktura10");
  ASSERT_FALSE(reprint.empty()) << pane();
  const std::string stored = storedText(10);
  ASSERT_FALSE(stored.empty());
  EXPECT_TRUE(read(newestPrintFile()) == stored) << "the reprint is the stored text: " << newestPrintFile();
  const std::string invoiceText = pdfText(reprint);
  const std::string buyer10 = py("FAKTURE.dbf", "[r.naz_str.strip() for r in rows if r.br_fak==10][0]");
  EXPECT_NE(invoiceText.find(buyer10.substr(0, buyer10.size() - 1)), std::string::npos) << buyer10 << invoiceText;
  EXPECT_TRUE(std::regex_search(invoiceText, std::regex(R"(br\. *10\b)"))) << invoiceText;
  esc();
  ASSERT_TRUE(waitFor("ispis fakture")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();

  // "Popis faktura" with the paid filter "P": the book lists exactly the
  // invoices whose book rows are paid (10 among them; the till's day rows
  // in the book are no invoices), no unpaid one and not the cancelled 12.
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("POPIS FAKTURA")) << pane();
  for (int i = 0; i < 9; ++i) send("Enter");
  type("P");
  send("Enter");
  const fs::path book = toPdf("placene");
  ASSERT_FALSE(book.empty()) << pane();
  const std::string bookText = pdfText(book);
  std::set<int> paid;
  {
    std::istringstream in(py("KIR.dbf", "' '.join(r.br_ifa.strip() for r in rows if r.placeno and r.br_ifa.strip().isdigit() and "
                                        "r.datum.year == __import__('datetime').date.today().year)"));
    for (int n; in >> n;) paid.insert(n);
  }
  EXPECT_TRUE(paid.count(10));
  EXPECT_GT(std::atoi(py("KIR.dbf", "len([r for r in rows if not r.placeno])").c_str()), 0) << "the demo has unpaid invoices";
  EXPECT_EQ(listedNumbers(bookText), paid) << bookText;
  esc();
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();

  // "Rekapituliranje" -> "Br. fakture": the grand total of values is the
  // sum of the archive's rows.
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Br. fakture")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("REKAPITULACIJA FAKTURA")) << pane();
  for (int i = 0; i < 11; ++i) send("Enter");
  const fs::path recap = toPdf("rekapitulacija");
  ASSERT_FALSE(recap.empty()) << pane();
  const std::string recapText = pdfText(recap);
  const long long archiveCents =
      std::atoll(py("FAKT_ARH.dbf", "sum(round(r.iznos * 100) for r in rows)").c_str());
  std::smatch grand;
  ASSERT_TRUE(std::regex_search(recapText, grand, std::regex(R"(SVEUKUPNO:\s+(-?[\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+))")))
      << recapText;
  EXPECT_EQ(std::llround(std::stod(grand[3].str()) * 100), archiveCents) << grand[0];
  esc();
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();

  // "Popis faktura" of the second kind "I": the export book lists the
  // demo's exports, each with its currency's rate.
  send("Up");
  send("Enter");
  ASSERT_TRUE(waitFor("POPIS FAKTURA")) << pane();
  send("Enter");
  send("Enter");
  type("I");
  for (int i = 0; i < 8; ++i) send("Enter");
  const fs::path exports = toPdf("izvozne");
  ASSERT_FALSE(exports.empty()) << pane();
  const std::string exportText = pdfText(exports);
  EXPECT_NE(exportText.find("Knjiga izvoznih faktura"), std::string::npos) << exportText;
  std::set<int> exported;
  std::map<int, std::string> rates;
  {
    std::istringstream in(py("FAKTURE.dbf", "' '.join('%d:%.7f' % (r.br_fak, r.x4 / 1000) for r in rows if r.vrsta2 == 'I')"));
    for (std::string item; in >> item;) {
      const int n = std::stoi(item.substr(0, item.find(':')));
      exported.insert(n);
      rates[n] = item.substr(item.find(':') + 1);
    }
  }
  EXPECT_EQ(exported.size(), 2u) << "exports in two currencies";
  EXPECT_EQ(listedNumbers(exportText), exported) << exportText;
  for (const auto& [n, rate] : rates) EXPECT_NE(exportText.find(rate), std::string::npos) << n << " at " << rate;
  esc();
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();
  esc();
}

}  // namespace
