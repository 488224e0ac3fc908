// tmux_test.cpp - end to end: zolt23w under tmux on a copy of the test demo,
// the fiscal double as a child process on the demo's fiscal folder and the
// real print bridge on the PATH. A new user sells three items for cash, gets
// the fiscalised receipt as a PDF, then a receipt whose fiscalisation fails
// and is fiscalised later; a change of operator typed during the fiscal
// wait. Tables are read back with python3-dbf.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "zolt/core/tests/demo_tmux.h"
#include "zolt/core/tests/run_command.h"
#include "zolt/retail/tests/child.h"

namespace {

namespace fs = std::filesystem;
using zolt::core::testing::runCommand;

class RetailTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare("retail");
    if (IsSkipped()) return;
    s_ = "r";
    fs::create_directories(dir_ / "demo" / "FISK");
    // A short fiscal wait, so the silent double does not hold the test up.
    runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + (dir_ / "demo" / "JADRAN" / "DBF2" / "SETUP.dbf").string() +
               "'); t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, fisk_cek=2)\"");
  }
  void TearDown() override {
    fiscal_.reset();
    DemoTmuxTest::TearDown();
  }
  std::string pyFile(const std::string& file, const std::string& expression) {
    return runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + file +
                      "', codepage='cp852'); t.open(dbf.READ_ONLY); print(" + expression + ")\" 2>&1");
  }
  std::string malo(const std::string& expression) {
    return pyFile((dir_ / "demo" / "JADRAN" / "DBF2" / "MALO.dbf").string(), expression);
  }

  // From the number prompt: three items, cash, to the end of the payment screen.
  void sellThree() {
    ASSERT_TRUE(waitFor("Potvrdite Enterom")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Prodav.:")) << pane();
    type("3003");  // plenty in stock: no stock message waits for a key
    send("Enter");
    ASSERT_TRUE(waitFor("Papirnati")) << pane();
    type("4005");  // the bottled water: 1.00 and the 0.50 fee
    send("Enter");
    type("1002");  // 13 %
    send("Enter");
    ASSERT_TRUE(waitFor("Paški sir")) << pane();
    esc();
    ASSERT_TRUE(waitFor("Vjernosni klub?")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Gotovina")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Rabat %:")) << pane();  // the kind's discount as proposed
    send("Enter");
    ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Za vratiti:")) << pane();
    send("Enter");
  }

  std::unique_ptr<zolt::retail::testing::Child> fiscal_;
};

TEST_F(RetailTmux, SaleFiscalisedPrintedAndAFailedOneFiscalisedLater) {
  // Answers in turn: after a short delay; silent; then at once.
  fiscal_ = std::make_unique<zolt::retail::testing::Child>(dir_ / "demo" / "FISK", dir_ / "fisklog",
                                                           std::vector<std::string>{"delay=600", "silent", "ok"});
  // The demo's past days used the first numbers: the sale takes the next.
  const long last = std::atol(pyFile((dir_ / "demo" / "JADRAN" / "DBF2" / "MAL_RBR.dbf").string(), "t[0].br").c_str());
  const std::string number = std::to_string(last + 1) + "/1/1";
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  send("M");  // "Maloprodaja"
  ASSERT_TRUE(waitFor("BLAGAJNA")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
  type("01");
  send("Enter");  // the program runs with the confirm switch on
  sellThree();
  ASSERT_TRUE(waitFor("Čekamo fiskalizaciju...")) << pane();
  ASSERT_TRUE(waitFor("Izmjene")) << pane();  // the output menu of the receipt

  // ">PDF": the receipt through the real print bridge.
  const fs::path pdf = toPdf("racun1");  // checked with qpdf
  ASSERT_FALSE(pdf.empty()) << pane();
  esc();
  const std::string text = pdfText(pdf);
  const std::string jir = malo("t[0].jir.strip()");
  ASSERT_EQ(jir.size(), 37u) << jir;  // 36 characters and the line end
  EXPECT_NE(text.find("Blagajnički račun br. " + number), std::string::npos) << text;
  EXPECT_NE(text.find("Papirnati"), std::string::npos) << text;
  EXPECT_NE(text.find("PDV 13.00%"), std::string::npos) << text;
  EXPECT_NE(text.find("Povratna ambalažna naknada"), std::string::npos) << text;
  EXPECT_NE(text.find("JIR:" + jir.substr(0, 36)), std::string::npos) << text;
  // 2.20 + 1.50 + 15.85 = 19.55, all cash.
  EXPECT_EQ(malo("t[0].izn_cash"), "19.55\n");

  // The next receipt: the double stays silent, the till gives up and says so.
  ASSERT_TRUE(waitFor("Potvrdite Enterom")) << pane();
  sellThree();
  ASSERT_TRUE(waitFor("FISKALIZACIJA RAČUNA NIJE USPJELA!")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Izmjene")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Potvrdite Enterom")) << pane();
  EXPECT_EQ(malo("len(t)"), "2\n");
  EXPECT_EQ(malo("repr(t[1].jir.strip())"), "''\n");
  esc();
  // "Naknadna fiskaliz.": the double answers now.
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  send("Up");
  send("Up");
  send("Enter");
  for (int i = 0; i < 50 && malo("len(t[1].jir.strip())") != "36\n"; ++i) ::usleep(100000);
  EXPECT_EQ(malo("len(t[1].jir.strip())"), "36\n") << pane();
  EXPECT_EQ(malo("t[0].jir.strip()"), jir) << "the first receipt's codes untouched";
}

// Ctrl+L typed while the till waits for the fiscal answer: the receipt is
// stored with its codes and offered for print first; the login comes once
// the sale is over, and the new operator starts at the main menu.
TEST_F(RetailTmux, CtrlLDuringTheFiscalWaitIsTakenOnceTheReceiptIsDone) {
  fiscal_ = std::make_unique<zolt::retail::testing::Child>(dir_ / "demo" / "FISK", dir_ / "fisklog",
                                                           std::vector<std::string>{"delay=1200"});
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  send("M");
  ASSERT_TRUE(waitFor("BLAGAJNA")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
  type("01");
  send("Enter");
  sellThree();
  ASSERT_TRUE(waitFor("Čekamo fiskalizaciju...")) << pane();
  send("C-l");
  ASSERT_TRUE(waitFor("Izmjene")) << pane();  // the receipt's output menu
  EXPECT_EQ(pane().find("PROMJENA OPERATERA"), std::string::npos) << "the login during the sale:\n" << pane();
  esc();
  ASSERT_TRUE(waitLong("PROMJENA OPERATERA")) << pane();
  type("IVA");
  send("Enter");
  type("iva3");
  send("Enter");
  ASSERT_TRUE(waitLong("GLAVNI IZBORNIK")) << pane();
  EXPECT_TRUE(waitFor("PROMJENA OPERATERA", false)) << pane();
  // The receipt whole: its codes, and 2.20 + 1.50 + 15.85 in cash.
  EXPECT_EQ(malo("len(t)"), "1\n");
  EXPECT_EQ(malo("len(t[0].jir.strip())"), "36\n");
  EXPECT_NE(malo("len(t[0].zki.strip())"), "0\n");
  EXPECT_EQ(malo("t[0].izn_cash"), "19.55\n");
}

}  // namespace
