// tmux_test.cpp - end to end: kasaw under tmux on a copy of the test demo's
// second station, the fiscal double as a child process on the demo's fiscal
// folder and the real print bridge on the PATH. A cashier logs in, sells two
// items for cash, gets the fiscalised receipt, leaves with F10, runs the
// day-end and ends; a second copy in the same folder is refused meanwhile.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>

#include "tiskalo/engine/render/tests/private_cups.h"
#include "zolt/core/platform/os/tests/pty.h"
#include "zolt/core/tests/demo_tmux.h"
#include "zolt/core/tests/run_command.h"
#include "zolt/retail/tests/child.h"

namespace {

namespace fs = std::filesystem;
using zolt::core::testing::runCommand;

class KasawTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare("kasaw", false, "kasaw");
    if (IsSkipped()) return;
    s_ = "k";
    station_ = dir_ / "demo" / "STANICA2";
    fs::create_directories(dir_ / "demo" / "FISK");
  }
  void TearDown() override {
    fiscal_.reset();
    DemoTmuxTest::TearDown();
    ::unsetenv("ZOLT_COM");
  }
  // Writes `assignments` ("ima=True, com=1") into every row of a station table.
  void setRows(const fs::path& file, const std::string& assignments) {
    runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + file.string() +
               "'); t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, " + assignments + ")\"");
  }
  // How often `text` is on session `s`'s screen.
  int onScreen(const std::string& s, const std::string& text) {
    const std::string p = tmux_->pane(s);
    int n = 0;
    for (std::size_t at = p.find(text); at != std::string::npos; at = p.find(text, at + text.size())) ++n;
    return n;
  }
  // Polls until session `s` shows `text` `times` times (5 s at most).
  bool waitCount(const std::string& s, const std::string& text, int times) {
    for (int i = 0; i < 250; ++i, ::usleep(20000))
      if (onScreen(s, text) >= times) return true;
    return false;
  }
  std::string table(const fs::path& file, const std::string& expression) {
    return runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + file.string() +
                      "', codepage='cp852'); t.open(dbf.READ_ONLY); rows=[r for r in t if not dbf.is_deleted(r)]; print(" +
                      expression + ")\" 2>&1");
  }
  std::string malo(const std::string& expression) { return table(station_ / "DBF2" / "MALO.dbf", expression); }
  std::string card(const std::string& code) {
    return table(dbf() / "skl_3.dbf", "[r.skl_kol for r in rows if r.sif_pro1.strip()=='" + code + "'][0]");
  }

  fs::path station_;
  std::unique_ptr<zolt::platform::os::testing::Pty> platform_pty_;
  std::unique_ptr<zolt::retail::testing::Child> fiscal_;
};

TEST_F(KasawTmux, SellsTwoItemsForCashThenLeavesWithTheDayEnd) {
  fiscal_ = std::make_unique<zolt::retail::testing::Child>(dir_ / "demo" / "FISK", dir_ / "fisklog",
                                                           std::vector<std::string>{"ok"});
  const double before = std::atof(card("3003").c_str());
  ASSERT_TRUE(tmux_->start(s_, program_, station_.string()));
  ASSERT_TRUE(waitFor("P R I J A V A")) << pane();
  type("ANA");
  send("Enter");
  type("ana1");
  send("Enter");
  ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();

  // A second copy on the same station is refused.
  ASSERT_TRUE(tmux_->start("k2", program_, station_.string()));
  ASSERT_TRUE(tmux_->waitFor("k2", "PROGRAM JE VEC POKRENUT!")) << tmux_->pane("k2");
  tmux_->send("k2", "Enter");
  EXPECT_TRUE(tmux_->waitEnded("k2"));

  send("Enter");
  ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
  type("01");
  send("Enter");
  ASSERT_TRUE(waitFor("Blag.račun br. 2000001")) << pane();
  type("3003");
  send("Enter");
  ASSERT_TRUE(waitFor("Papirnati")) << pane();
  type("1002");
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
  // Saved, fiscalised and printed: the next receipt is open at once.
  ASSERT_TRUE(waitFor("Blag.račun br. 2000002")) << pane();
  EXPECT_EQ(malo("len(rows)"), "1\n");
  EXPECT_EQ(malo("rows[0].br_malo"), "2000001\n");
  EXPECT_EQ(malo("len(rows[0].jir.strip())"), "36\n");
  // 2.20 + 15.85, all cash.
  EXPECT_EQ(malo("rows[0].izn_cash"), "18.05\n");
  EXPECT_DOUBLE_EQ(std::atof(card("3003").c_str()), before - 1);
  // The station's print switches turn the receipt into a PDF in its folder.
  bool pdf = false;
  for (int i = 0; i < 50 && !pdf; ++i, ::usleep(100000))
    for (const auto& e : fs::directory_iterator(station_ / "DBF2")) pdf = pdf || e.path().extension() == ".PDF";
  EXPECT_TRUE(pdf);

  // F10 on the empty receipt: back to the menu, its table gone.
  send("F10");
  ASSERT_TRUE(waitFor("Obračun utrška")) << pane();
  EXPECT_FALSE(fs::exists(station_ / "DBF2" / "M2000002.dbf"));
  EXPECT_TRUE(fs::exists(station_ / "DBF2" / "M2000001.dbf"));
  send("Down");
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Od računa br.:")) << pane();
  for (int i = 0; i < 3; ++i) send("Enter");  // date and the receipts range as proposed
  ASSERT_TRUE(waitFor("Novo stanje blagajne")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  EXPECT_EQ(malo("len(rows)"), "0\n") << "the day-end took the receipt over";
  send("Down");
  send("Down");
  send("Down");
  send("Enter");  // "Kraj", below "Prijenos i primka"
  EXPECT_TRUE(tmux_->waitEnded(s_)) << pane();
}

// The pole display on a pseudo-terminal shows each item and the total,
// while the back office's till, a real zolt23w on the demo's own working
// folder, sells the same stock card line by line in between: the card loses
// exactly what both sold.
TEST_F(KasawTmux, PoleDisplayAndTheBackOfficeTillSellingTheSameCard) {
  platform_pty_ = std::make_unique<zolt::platform::os::testing::Pty>();
  auto& pty = *platform_pty_;
  ASSERT_TRUE(pty.ok());
  ::setenv("ZOLT_COM", ("COM1=" + pty.name()).c_str(), 1);  // the tmux server below inherits it
  setRows(station_ / "DBF2" / "DIPS.dbf", "ima=True, com=1");
  fiscal_ = std::make_unique<zolt::retail::testing::Child>(dir_ / "demo" / "FISK", dir_ / "fisklog",
                                                           std::vector<std::string>{"ok"});
  const double paper = std::atof(card("3003").c_str()), cheese = std::atof(card("1002").c_str());
  const fs::path officeMalo = dir_ / "demo" / "JADRAN" / "DBF2" / "MALO.dbf";
  const int officeReceipts = std::atoi(table(officeMalo, "len(rows)").c_str());

  ASSERT_TRUE(tmux_->start(s_, program_, station_.string()));
  ASSERT_TRUE(waitFor("P R I J A V A")) << pane();
  type("ANA");
  send("Enter");
  type("ana1");
  send("Enter");
  ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
  type("01");
  send("Enter");
  ASSERT_TRUE(waitFor("Blag.račun br. 2000001")) << pane();

  const std::string b = "b";  // the back office's till
  ASSERT_TRUE(tmux_->start(b, "zolt23w", (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(b, "ANA", "ana1"), "") << tmux_->pane(b);
  tmux_->send(b, "M");
  ASSERT_TRUE(tmux_->waitFor(b, "BLAGAJNA")) << tmux_->pane(b);
  tmux_->send(b, "Enter");
  ASSERT_TRUE(tmux_->waitFor(b, "Unos blag. računa")) << tmux_->pane(b);
  tmux_->send(b, "Enter");
  ASSERT_TRUE(tmux_->waitFor(b, "Šifra prod.(F2):")) << tmux_->pane(b);
  tmux_->type(b, "01");
  tmux_->send(b, "Enter");
  ASSERT_TRUE(tmux_->waitFor(b, "Potvrdite Enterom")) << tmux_->pane(b);
  tmux_->send(b, "Enter");
  ASSERT_TRUE(tmux_->waitFor(b, "Prodav.:")) << tmux_->pane(b);

  // Lines of the same card in turn on the two tills.
  std::string shown;
  type("3003");
  send("Enter");
  ASSERT_TRUE(waitFor("Papirnati")) << pane();
  shown += pty.take(std::string::npos, 300);
  EXPECT_NE(shown.find("PAPIRNATI"), std::string::npos) << shown;  // names upper-cased
  tmux_->type(b, "3003");
  tmux_->send(b, "Enter");
  ASSERT_TRUE(waitCount(b, "Papirnati", 1)) << tmux_->pane(b);
  type("1002");
  send("Enter");
  ASSERT_TRUE(waitFor("Paški sir")) << pane();
  shown += pty.take(std::string::npos, 300);
  EXPECT_NE(shown.find("KI SIR 500 G"), std::string::npos) << shown;
  tmux_->type(b, "3003");
  tmux_->send(b, "Enter");
  ASSERT_TRUE(waitCount(b, "Papirnati", 2)) << tmux_->pane(b);

  // Both pay cash.
  esc();
  ASSERT_TRUE(waitFor("Vjernosni klub?")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Gotovina")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Rabat %:")) << pane();  // the kind's discount as proposed
  send("Enter");
  ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
  shown += pty.take(std::string::npos, 300);
  EXPECT_NE(shown.find("UKUPNO:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("18.05"), std::string::npos) << shown;  // 2.20 + 15.85
  send("Enter");
  ASSERT_TRUE(waitFor("Za vratiti:")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Blag.račun br. 2000002")) << pane();

  tmux_->send(b, "Escape");
  ::usleep(150000);  // a lone Escape
  ASSERT_TRUE(tmux_->waitFor(b, "Vjernosni klub?")) << tmux_->pane(b);
  tmux_->send(b, "Enter");
  ASSERT_TRUE(tmux_->waitFor(b, "Gotovina")) << tmux_->pane(b);
  tmux_->send(b, "Enter");
  ASSERT_TRUE(tmux_->waitFor(b, "Rabat %:")) << tmux_->pane(b);  // the kind's discount as proposed
  tmux_->send(b, "Enter");
  ASSERT_TRUE(tmux_->waitFor(b, "Uplaćeno:")) << tmux_->pane(b);
  tmux_->send(b, "Enter");
  ASSERT_TRUE(tmux_->waitFor(b, "Za vratiti:")) << tmux_->pane(b);
  tmux_->send(b, "Enter");
  ASSERT_TRUE(tmux_->waitFor(b, "Izmjene")) << tmux_->pane(b);  // its receipt's output menu

  EXPECT_DOUBLE_EQ(std::atof(card("3003").c_str()), paper - 3) << "one line at the till, two at the back office";
  EXPECT_DOUBLE_EQ(std::atof(card("1002").c_str()), cheese - 1);
  EXPECT_EQ(malo("len(rows)"), "1\n");
  EXPECT_EQ(std::atoi(table(officeMalo, "len(rows)").c_str()), officeReceipts + 1);
}

// The start's register checks: a retail warehouse that is not in the
// register ends the program; a partner file that is not there is told and
// the program goes on to its menu.
TEST_F(KasawTmux, StartChecksTheWarehouseAndPartnerFile) {
  struct Case {
    const char* field;
    const char* message;
    bool goesOn;
  };
  const Case cases[] = {
      {"msklad", "NIJE PRONAĐENO POČETNO SKLADIŠTE ! PODESITE GA U SERVISU - KONFIGURIRANJE.", false},
      {"adresar", "NIJE PRONAĐEN POČETNI ADRESAR ! PODESITE GA U SERVISU - KONFIGURIRANJE.", true},
  };
  const fs::path setup = station_ / "DBF2" / "SETUP.dbf";
  int run = 0;
  for (const Case& c : cases) {
    const std::string name = "s" + std::to_string(++run);
    runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + setup.string() +
               "'); t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, msklad='TRGOVINA', adresar='KUPCI')\n  dbf.write(r, " +
               c.field + "='NEMA')\"");
    ASSERT_TRUE(tmux_->start(name, program_, station_.string()));
    ASSERT_TRUE(tmux_->waitFor(name, "P R I J A V A")) << tmux_->pane(name);
    tmux_->type(name, "ANA");
    tmux_->send(name, "Enter");
    tmux_->type(name, "ana1");
    tmux_->send(name, "Enter");
    ASSERT_TRUE(tmux_->waitFor(name, c.message)) << c.field << "\n" << tmux_->pane(name);
    tmux_->send(name, "Enter");
    if (c.goesOn) {
      ASSERT_TRUE(tmux_->waitFor(name, "Unos blag. računa")) << tmux_->pane(name);
      tmux_->send(name, "Up");
      tmux_->send(name, "Enter");  // "Kraj"
    }
    EXPECT_TRUE(tmux_->waitEnded(name)) << c.field << "\n" << tmux_->pane(name);
  }
}

// The station's receipt printer is a queue of the private CUPS daemon: a
// cash sale sends the drawer code (the "L" file through the print bridge)
// and then the fiscalised receipt, each as a raw job.
TEST_F(KasawTmux, TheDrawerCodeAndTheReceiptReachTheReceiptPrinter) {
  tiskalo::test::PrivateCups cups({"kasa"});
  if (!cups.Available()) GTEST_SKIP() << cups.Why();
  const fs::path setup = station_ / "DBF2" / "SETUP.dbf";
  ASSERT_EQ(runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + setup.string() +
                       "'); t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, tiskov2=\\\"/RAW /SEL'kasa'\\\", "
                       "otv_code=\\\"CHR(27)+'p'+CHR(0)+CHR(25)+CHR(250)\\\", otv_port='')\" 2>&1"),
            "");
  fiscal_ = std::make_unique<zolt::retail::testing::Child>(dir_ / "demo" / "FISK", dir_ / "fisklog",
                                                           std::vector<std::string>{"ok"});
  ASSERT_TRUE(tmux_->start(s_, program_, station_.string()));
  ASSERT_TRUE(waitFor("P R I J A V A")) << pane();
  type("ANA");
  send("Enter");
  type("ana1");
  send("Enter");
  ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
  type("01");
  send("Enter");
  ASSERT_TRUE(waitFor("Blag.račun br. 2000001")) << pane();
  type("3003");
  send("Enter");
  ASSERT_TRUE(waitFor("Papirnati")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Vjernosni klub?")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Gotovina")) << pane();
  for (int i = 0; i < 4; ++i) send("Enter");  // cash, its discount, tendered as proposed, leave
  ASSERT_TRUE(waitFor("Blag.račun br. 2000002")) << pane();
  const std::vector<std::string> jobs = cups.Jobs("kasa", 2);
  ASSERT_EQ(jobs.size(), 2u) << pane();
  EXPECT_EQ(jobs[0], std::string("\x1bp\0\x19\xfa", 5)) << "the drawer first";
  std::ifstream drawer(station_ / "DBF2" / "LRACUN.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(drawer), {}), jobs[0]);
  std::ifstream receipt(station_ / "DBF2" / "RACUN.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(receipt), {}), jobs[1]) << "the receipt as written";
  EXPECT_NE(jobs[1].find("JIR:"), std::string::npos) << jobs[1];
  const std::string jir = malo("rows[0].jir.strip()");
  ASSERT_EQ(jir.size(), 37u) << jir;
  EXPECT_NE(jobs[1].find(jir.substr(0, 8)), std::string::npos) << "the stored JIR is printed";
  send("F10");
  ASSERT_TRUE(waitFor("Obračun utrška")) << pane();
  send("Up");
  send("Enter");  // "Kraj"
  EXPECT_TRUE(tmux_->waitEnded(s_)) << pane();
}

}  // namespace
