// tmux_test.cpp - end to end: kasaw under tmux on a copy of the test demo's
// second station, the fiscal double as a child process on the demo's fiscal
// folder and the real print bridge on the PATH. A cashier logs in, sells two
// items for cash, gets the fiscalised receipt, leaves with F10, runs the
// day-end and ends; a second copy in the same folder is refused meanwhile.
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

}  // namespace
