// e2e_test.cpp - the road of an invoice in the real zolt23w under tmux, on a
// copy of the test demo with the real tiskal on the PATH: "Fakture", "Unos
// fakture", the proposed number, a buyer by code, the header with the seller
// from the list, three lines at 25, 13 and 5 %, document and cash discount,
// a footer code, posting, print, ">PDF" and ">Pisač"; then the invoice
// reopened by its number, a quantity changed and saved again. The PDF is read
// back with qpdf and pdftotext, the tables with python3-dbf. The printer is a
// private CUPS daemon's capture queue, the only one there is: print mode "8"
// sends it the print file as written, "W" the pages the bridge renders with
// the "W" position tables. Skipped without tmux; the printer legs without
// cupsd (or when not run as root).
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tiskalo/engine/render/tests/private_cups.h"
#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::runProgram;

// The live rows of invoice <n>: the journal's "code|quantity", the ledger's
// and the book's totals, the header's total and status.
const char* kDump = R"(import dbf, sys, os
folder, n = sys.argv[1], int(sys.argv[2])
def table(name):
    for f in os.listdir(folder):
        if f.upper() == name.upper() + '.DBF':
            t = dbf.Table(os.path.join(folder, f), codepage='cp852')
            t.open(dbf.READ_ONLY)
            return [r for r in t if not dbf.is_deleted(r)]
    return []
for r in table('STATIST'):
    if r.dok.strip() == 'FAK' and int(r.br_dok) == n:
        print('J|%s|%.2f' % (r.sif_pro1.strip(), r.izlaz))
for r in table('A_ANLT'):
    if r.dok.strip() == 'FAK' and r.br_dok.strip() == str(n):
        print('L|%.2f' % r.kupac)
for r in table('KIR'):
    if r.br_ifa.strip() == str(n):
        print('K|%.2f|%.2f|%.2f|%.2f' % (r.uk_iznos, r.o_25_osn, r.o_10_osn, r.o_5_osn))
for r in table('FAKTURE'):
    if int(r.br_fak) == n:
        print('H|%.2f|%s' % (r.uk_iznos, r.status.strip()))
)";

constexpr const char* kQueue = "faktura-pisac";

// The print file `name` (".dok") of the demo's working folder.
std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The newest print file of the working folder.
fs::path newestPrintFile(const fs::path& folder) {
  fs::path newest;
  fs::file_time_type when{};
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".dok" && (newest.empty() || e.last_write_time() >= when)) {
      newest = e.path();
      when = e.last_write_time();
    }
  return newest;
}

class InvoiceRoad : public zolt::core::testing::DemoTmuxTest {
 protected:
  InvoiceRoad() { pace_ = std::chrono::milliseconds(60); }
  static void SetUpTestSuite() {
    // The user's own printer choice must not reach the private daemon.
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    cups_ = new tiskalo::test::PrivateCups({kQueue});
  }
  static void TearDownTestSuite() {
    delete cups_;
    cups_ = nullptr;
  }
  static std::size_t jobCount() { return cups_->Available() ? cups_->Jobs(kQueue, 0, {}).size() : 0; }

  void SetUp() override {
    s_ = "a";
    prepare("invoice-road", true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(std::string(ZOLT_BINARY_DIR) + "/bin/tiskal")) << "the print bridge is needed";
  }

  // A new line: code, the bar's "Da", name kept, quantity, price kept, discount, "Da".
  void line(const std::string& code, const std::string& qty, const std::string& discount) {
    ASSERT_NO_FATAL_FAILURE(typeLine(code, qty, discount));
  }

  std::vector<std::string> rows(int number) {
    const fs::path script = dir_ / "dump.py";
    if (!fs::exists(script)) std::ofstream(script) << kDump;
    int status = 0;
    std::istringstream out(runProgram(
        {"/usr/bin/python3", script.string(), (dir_ / "demo" / "JADRAN" / "DBF").string(), std::to_string(number)},
        &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3-dbf could not read the books";
    std::vector<std::string> r;
    for (std::string l; std::getline(out, l);) r.push_back(l);
    return r;
  }

  // The print mode of the station's settings (SETUP.IPNB), before the program starts.
  void printMode(const std::string& mode) {
    int status = 0;
    const std::string out = runProgram(
        {"/usr/bin/python3", "-c",
         "import dbf, sys\n"
         "t = dbf.Table(sys.argv[1], codepage='cp852'); t.open(dbf.READ_WRITE)\n"
         "for r in t:\n"
         "    with r: r.ipnb = sys.argv[2]\n"
         "t.close()\n",
         (dir_ / "demo" / "JADRAN" / "DBF2" / "SETUP.dbf").string(), mode},
        &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  }

  // At the number prompt: reopens invoice `number` as it was (partner,
  // header) up to its lines in walking mode.
  void reopen(int number) {
    send("C-y");
    type(std::to_string(number));
    send("Enter");
    ASSERT_TRUE(waitFor("već postoji")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("partnera")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Prekid")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("VELEPRODAJNA FAKTURA !")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Vrsta fakture:")) << pane();
    send("PgDn");
    ASSERT_TRUE(waitFor("mijenjanje podataka")) << pane();
  }
  // After the lines: the footer box and the stored footer lines as they
  // were, up to the output menu.
  void footerAsItWas() {
    ASSERT_TRUE(waitFor("Casa sconto")) << pane();
    send("Enter");
    send("Enter");
    send("Enter");
    ASSERT_TRUE(waitFor("Sveukupno:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
    send("PgDn");
    ASSERT_TRUE(waitFor(">PDF")) << pane();
  }

  // Logs in and opens "Fakture" -> "Unos fakture" at the number prompt.
  void toNumberPrompt() {
    ASSERT_TRUE(tmux_->start("a", program_, (dir_ / "demo").string()));
    ASSERT_EQ(tmux_->logIn("a", "ANA", "ana1"), "") << pane();
    send("Down");
    send("Down");
    send("Down");
    send("Enter");  // "Fakture"
    ASSERT_TRUE(waitFor("Unos fakture")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  }

  // The next job of the capture queue, waited for.
  std::string nextJob(std::size_t before) {
    const auto jobs = cups_->Jobs(kQueue, before + 1, std::chrono::seconds(30));
    EXPECT_EQ(jobs.size(), before + 1) << "one job reached the printer\n" << pane();
    return jobs.size() == before + 1 ? jobs.back() : std::string();
  }

  static tiskalo::test::PrivateCups* cups_;
};

tiskalo::test::PrivateCups* InvoiceRoad::cups_ = nullptr;

TEST_F(InvoiceRoad, InvoiceIsTypedPostedPrintedToPdfAndPrinterReopenedAndSavedAgain) {
  toNumberPrompt();
  const int number = proposed("Broj fakture:");
  ASSERT_GT(number, 0) << pane();
  ASSERT_NO_FATAL_FAILURE(newInvoiceHeader());
  line("1001", "3.35", "12.5");
  line("1002", "0.75", "3");
  line("1003", "7", "0");
  ASSERT_TRUE(waitFor("Brašno")) << pane();
  esc();
  ASSERT_NO_FATAL_FAILURE(newInvoiceFooter("3", "2"));
  send("PgDn");
  ASSERT_TRUE(waitFor(">PDF")) << pane();
  const fs::path pdf = toPdf("racun" + std::to_string(number));
  ASSERT_FALSE(pdf.empty()) << pane();
  // ">Pisač" in the demo's print mode "8": the printer gets the print file as written.
  std::string printFile, job;
  if (cups_->Available()) {
    const std::size_t before = jobCount();
    send("Left");
    send("Enter");  // ">Pisač"
    job = nextJob(before);
    printFile = fileBytes(newestPrintFile(dir_ / "demo"));
  }
  esc();  // the output menu
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();

  // The PDF reads back.
  int status = 0;
  runProgram({"qpdf", "--check", pdf.string()}, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "qpdf --check";
  const std::string text = runProgram({"pdftotext", "-enc", "UTF-8", "-layout", pdf.string(), "-"});
  for (const char* s : {"Konzum Dalmacija", "1001", "1002", "1003", "Maslinovo ulje", "Paški sir", "Brašno",
                        "PDV 25.00%", "PDV 13.00%", "PDV   5.00%", "Sveukupno", "Slovima: "})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  EXPECT_NE(text.find("br. " + std::to_string(number) + "/"), std::string::npos) << "the number with its fiscal suffix";
  if (cups_->Available()) {
    EXPECT_FALSE(printFile.empty());
    EXPECT_EQ(job, printFile) << "the printer gets the print file byte for byte";
    EXPECT_NE(printFile.find("Sveukupno:"), std::string::npos);
  } else {
    std::printf("printer leg skipped: %s\n", cups_->Why().c_str());
  }

  // Reopened by its number: the first line's quantity becomes 5.
  reopen(number);
  if (HasFatalFailure()) return;
  send("Enter");  // the first line
  send("Enter");  // its code
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("D");
  send("Enter");
  field("5");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("ispravno")) << pane();
  send("D");
  ASSERT_TRUE(tmux_->waitFor("a", "ispravno", false)) << pane();
  if (const std::string p = pane(); p.find("negativna!") != std::string::npos || p.find("signalne") != std::string::npos)
    send("Enter");
  esc();
  footerAsItWas();
  if (HasFatalFailure()) return;
  esc();
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();
  // "Knjiga izl. rač." -> "Pregled/ispis" of this number prints it into the book.
  for (int i = 0; i < 6; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Pregled/ispis")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("RASPON ISPISA")) << pane();
  field(std::to_string(number));
  field(std::to_string(number));
  send("Enter");  // the year's dates as proposed
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("Izmjene")) << pane();
  const fs::path bookPdf = toPdf("knjiga");
  ASSERT_FALSE(bookPdf.empty()) << pane();
  esc();
  ASSERT_TRUE(waitFor("Pregled/ispis")) << pane();
  esc();
  esc();
  const std::string bookText = pdfText(bookPdf);
  EXPECT_NE(bookText.find("KNJIGA IZDANIH (IZLAZNIH) RAČUNA"), std::string::npos) << bookText;
  EXPECT_NE(bookText.find("Konzum Dalmacija"), std::string::npos) << "the invoice's row\n" << bookText;

  // The books hold the invoice once, with the new quantity.
  const std::vector<std::string> r = rows(number);
  int journal = 0, ledger = 0, book = 0, header = 0;
  std::string total;
  for (const std::string& l : r) {
    if (l.rfind("J|", 0) == 0) ++journal;
    if (l.rfind("L|", 0) == 0) ++ledger;
    if (l.rfind("K|", 0) == 0) ++book;
    if (l.rfind("H|", 0) == 0) {
      ++header;
      total = l.substr(2, l.find('|', 2) - 2);
    }
  }
  EXPECT_EQ(journal, 3);
  EXPECT_EQ(ledger, 1);
  EXPECT_EQ(book, 1);
  EXPECT_EQ(header, 1);
  bool found = false;
  for (const std::string& l : r) {
    if (l == "J|1001|5.00") found = true;
    if (l.rfind("L|", 0) == 0) {
      EXPECT_EQ(l.substr(2), total);
    }
    if (l.rfind("K|", 0) == 0) {
      EXPECT_EQ(l.substr(2, total.size()), total);
    }
  }
  EXPECT_TRUE(found) << "the changed quantity is in the journal";
}

// Print mode "W": the invoice (demo invoice 1, reopened and saved again) is
// laid out by the "W" position tables and the bridge renders its pages; the
// printer gets a PDF whose text poppler reads.
TEST_F(InvoiceRoad, PrintModeWSendsTheRenderedInvoiceAsAPdf) {
  if (!cups_->Available()) GTEST_SKIP() << cups_->Why();
  printMode("W");
  toNumberPrompt();
  reopen(1);
  if (HasFatalFailure()) return;
  esc();  // the lines as they are
  footerAsItWas();
  if (HasFatalFailure()) return;
  const std::size_t before = jobCount();
  send("Right");
  send("Enter");  // ">Pisač"
  const std::string job = nextJob(before);
  const std::string printFile = fileBytes(newestPrintFile(dir_ / "demo"));
  esc();
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  esc();
  ASSERT_EQ(job.rfind("%PDF-", 0), 0u) << "a PDF job, not the print file";
  EXPECT_NE(job, printFile);
  const fs::path pdf = dir_ / "job.pdf";
  std::ofstream(pdf, std::ios::binary) << job;
  const std::string text = runProgram({"pdftotext", "-enc", "UTF-8", "-layout", pdf.string(), "-"});
  EXPECT_NE(text.find("br. 1/"), std::string::npos) << "the number with its fiscal suffix\n" << text;
  EXPECT_NE(text.find("Konzum Dalmacija"), std::string::npos) << text;
  EXPECT_NE(text.find("Sveukupno:"), std::string::npos) << text;
}

// A line of 9,999,999 × 999,999.99 fits its own fields but not the invoice:
// it is refused at entry with the limit named, and the books, the cards and
// the counter's invoices stay as they were.
TEST_F(InvoiceRoad, AnOversizedLineIsRefusedWithTheLimitAndNothingIsWritten) {
  const auto snapshot = [&] {
    std::string all;
    for (const char* t : {"STATIST.dbf", "FAKTURE.dbf", "FAKT_ARH.dbf", "A_ANLT.dbf", "KIR.dbf"})
      all += py(t, "len(rows)") + "|";
    return all + py("skl_1.dbf", "sum(r.skl_kol for r in rows)") + "|" + py("adr_1.dbf", "sum(r.kupac for r in rows)");
  };
  const std::string before = snapshot();
  toNumberPrompt();
  ASSERT_NO_FATAL_FAILURE(newInvoiceHeader());
  type("1001");
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("D");
  send("Enter");       // the name kept
  field("9999999");    // quantity
  field("999999.99");  // price
  field("0");          // discount
  ASSERT_TRUE(waitFor("Iznos fakture je prevelik (najviše 999,999,999,999.99) !")) << pane();
  send("Enter");  // the message read: the line's fields again
  ASSERT_TRUE(waitFor("Iznos fakture je prevelik", false)) << pane();
  send("Enter");  // the name
  field("1");     // a quantity that fits
  send("Enter");  // price
  send("Enter");  // discount
  ASSERT_TRUE(waitFor("ispravno")) << pane();
  send("N");      // the line is given up
  ASSERT_TRUE(tmux_->waitFor("a", "ispravno", false)) << pane();
  EXPECT_EQ(snapshot(), before) << "nothing was written while the line was refused";
}

// Demo invoice 6 (3 % document discount on four lines at 25 %) reopened and
// saved again: the footer box, the print and the books agree to the cent,
// the document discount taken line by line (65.49 net and 16.37 VAT, not
// the 65.48 a discount on the whole amount gives).
TEST_F(InvoiceRoad, DemoInvoiceSixSavedAgainAgreesOnScreenOnPaperAndInTheBooks) {
  toNumberPrompt();
  reopen(6);
  if (HasFatalFailure()) return;
  esc();  // the lines as they are
  ASSERT_TRUE(waitFor("Casa sconto")) << pane();
  send("Enter");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("Sveukupno:")) << pane();
  const std::string box = pane();
  EXPECT_NE(box.find("2.02"), std::string::npos) << "the document discount\n" << box;
  EXPECT_NE(box.find("16.37"), std::string::npos) << "the VAT\n" << box;
  EXPECT_NE(box.find("81.86"), std::string::npos) << "the total\n" << box;
  send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor(">PDF")) << pane();
  const std::string printFile = fileBytes(newestPrintFile(dir_ / "demo"));
  esc();
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  esc();
  // The print: the amount without VAT is the VAT row's base, the total theirs with the VAT.
  const auto amountAfter = [&](const std::string& label) {
    const std::size_t at = printFile.find(label);
    if (at == std::string::npos) return std::string("(no " + label + ")");
    std::istringstream row(printFile.substr(at + label.size(), printFile.find('\n', at) - at - label.size()));
    std::string last;
    for (std::string w; row >> w;)
      if (w.find_first_of("0123456789") != std::string::npos) last = w;
    return last;
  };
  EXPECT_EQ(amountAfter("Rabat na uk.iznos:"), "2.02");
  EXPECT_EQ(amountAfter("Uk.iznos bez poreza:"), "65.49");
  EXPECT_NE(printFile.find("25.00% osn.:      65.49"), std::string::npos) << printFile;
  EXPECT_EQ(amountAfter("% osn.:"), "16.37");
  EXPECT_EQ(amountAfter("Sveukupno:"), "81.86");
  // The books: header, book row (its columns making its total) and ledger.
  EXPECT_EQ(py("FAKTURE.dbf", "' '.join('%.2f %.2f' % (r.uk_iznos, r.porez) for r in rows if int(r.br_fak) == 6)"),
            "81.86 16.37\n");
  EXPECT_EQ(py("KIR.dbf", "' '.join('%.2f %.2f %.2f %.2f %.2f' % (r.uk_iznos, r.o_25_osn, r.o_25_por, r.neoporeziv, "
                      "r.npor_uk) for r in rows if r.br_ifa.strip() == '6')"),
            "81.86 65.49 16.37 0.00 0.00\n");
  EXPECT_EQ(py("A_ANLT.dbf", "' '.join('%.2f' % r.kupac for r in rows if r.dok.strip() == 'FAK' and "
                         "r.br_dok.strip() == '6')"),
            "81.86\n");
}

}  // namespace
