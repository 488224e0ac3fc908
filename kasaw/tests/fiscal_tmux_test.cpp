// fiscal_tmux_test.cpp - end to end: kasaw under tmux on a copy of the test
// demo's second station with the fiscal double slow, stopped or gone, and
// the till killed while it waits for an answer or with a receipt reopened
// by Alt+P. Every receipt ends with the JIR the double issued for its own
// request, the double answers no receipt twice, and a reopened receipt is
// never out of MALO, the fiscalisation or the day-end.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zolt/core/tests/demo_tmux.h"
#include "zolt/core/tests/run_command.h"
#include "zolt/retail/tests/child.h"

namespace {

namespace fs = std::filesystem;
using zolt::core::testing::runCommand;

class KasawFiscalTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare("kasaw_fiscal", false, "kasaw");
    if (IsSkipped()) return;
    s_ = "k";
    station_ = dir_ / "demo" / "STANICA2";
    folder_ = dir_ / "demo" / "FISK";
    log_ = dir_ / "fisklog";
  }
  void TearDown() override {
    fiscal_.reset();
    DemoTmuxTest::TearDown();
  }
  // The station's fiscal wait, in seconds.
  void fiscalWait(int seconds) {
    runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + (station_ / "DBF2" / "SETUP.dbf").string() +
               "'); t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, fisk_cek=" + std::to_string(seconds) + ")\"");
  }
  void service(const std::vector<std::string>& answers) {
    fiscal_ = std::make_unique<zolt::retail::testing::Child>(folder_, log_, answers);
    for (int i = 0; i < 400 && !fs::exists(log_); ++i) ::usleep(5000);
    ::usleep(20000);
  }
  bool waitSeconds(const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 20; ++i, ::usleep(50000))
      if (pane().find(text) != std::string::npos) return true;
    return false;
  }
  std::string table(const fs::path& file, const std::string& expression) {
    return runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + file.string() +
                      "', codepage='cp852'); t.open(dbf.READ_ONLY); rows=[r for r in t if not dbf.is_deleted(r)]; print(" +
                      expression + ")\" 2>&1");
  }
  std::string malo(const std::string& expression) { return table(station_ / "DBF2" / "MALO.dbf", expression); }
  // The stored JIR of receipt `number` ("" when none, "?" when no header).
  std::string jirOf(const std::string& number) {
    std::string j = malo("([r.jir.strip() for r in rows if r.br_malo.strip()=='" + number + "'] + ['?'])[0]");
    while (!j.empty() && j.back() == '\n') j.pop_back();
    return j;
  }
  // The double's log: receipt sequence -> the JIRs it issued ("-": answered none).
  std::map<long, std::vector<std::string>> issued() {
    std::map<long, std::vector<std::string>> out;
    std::ifstream in(log_ / "fiskproba.log");
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find("; receipt ");
      if (at == std::string::npos) continue;
      const std::size_t jir = line.find("; JIR ");
      out[std::atol(line.c_str() + at + 10)].push_back(jir == std::string::npos ? "-" : line.substr(jir + 6));
    }
    return out;
  }
  void logIn() {
    ASSERT_TRUE(tmux_->start(s_, program_, station_.string()));
    ASSERT_TRUE(waitFor("P R I J A V A")) << pane();
    type("ANA");
    send("Enter");
    type("ana1");
    send("Enter");
  }
  // From the menu into the receipt loop of salesperson 01.
  void receipts(const std::string& first) {
    ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
    type("01");
    send("Enter");
    ASSERT_TRUE(waitFor("Blag.račun br. " + first)) << pane();
  }
  void line(const std::string& code, const std::string& name) {
    type(code);
    send("Enter");
    ASSERT_TRUE(waitFor(name)) << pane();
  }
  // Esc to the payment, cash as proposed, the receipt left for saving.
  void payCash() {
    esc();
    ASSERT_TRUE(waitFor("Vjernosni klub?")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Gotovina")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Rabat %:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Za vratiti:")) << pane();
    send("Enter");
  }
  void kill() {
    const pid_t pid = pid_t(std::atol(tmux_->format(s_, "#{pane_pid}").c_str()));
    ASSERT_GT(pid, 1);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(tmux_->waitEnded(s_));
  }
  // Every receipt of MALO holds the JIR the double issued for it, and no
  // receipt was answered twice.
  void expectOwnJirs(const std::vector<std::string>& numbers) {
    const auto log = issued();
    for (const std::string& n : numbers) {
      const long sequence = std::atol(n.substr(1).c_str());
      ASSERT_TRUE(log.count(sequence)) << n;
      std::vector<std::string> answered;
      for (const std::string& j : log.at(sequence))
        if (j != "-") answered.push_back(j);
      EXPECT_EQ(answered, std::vector<std::string>{jirOf(n)}) << n;
    }
  }

  // `text` on session `s` within `seconds`.
  bool waitIn(const std::string& s, const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 20; ++i, ::usleep(50000))
      if (tmux_->pane(s).find(text) != std::string::npos) return true;
    return false;
  }
  // kasaw started with ZOLT_KILL_FISK=`step` ("" none), logged in.
  void logInKilledAt(const std::string& step) {
    if (step.empty()) return logIn();
    ASSERT_TRUE(tmux_->start(s_, "ZOLT_KILL_FISK=" + step, station_.string(), {program_}));
    ASSERT_TRUE(waitFor("P R I J A V A")) << pane();
    type("ANA");
    send("Enter");
    type("ana1");
    send("Enter");
  }
  // The back office's till (session b_) on the demo's own folder, its fiscal
  // wait `seconds`, at the prompt of its next receipt; that receipt's number.
  std::string officeTill(int seconds) {
    const fs::path office = dir_ / "demo" / "JADRAN" / "DBF2";
    runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + (office / "SETUP.dbf").string() +
               "'); t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, fisk_cek=" + std::to_string(seconds) + ")\"");
    const long last = std::atol(table(office / "MAL_RBR.dbf", "t[0].br").c_str());
    EXPECT_TRUE(tmux_->start(b_, "zolt23w", (dir_ / "demo").string()));
    EXPECT_EQ(tmux_->logIn(b_, "ANA", "ana1"), "") << tmux_->pane(b_);
    tmux_->send(b_, "M");
    EXPECT_TRUE(tmux_->waitFor(b_, "BLAGAJNA")) << tmux_->pane(b_);
    tmux_->send(b_, "Enter");
    EXPECT_TRUE(tmux_->waitFor(b_, "Unos blag. računa")) << tmux_->pane(b_);
    tmux_->send(b_, "Enter");
    EXPECT_TRUE(tmux_->waitFor(b_, "Šifra prod.(F2):")) << tmux_->pane(b_);
    tmux_->type(b_, "01");
    tmux_->send(b_, "Enter");
    EXPECT_TRUE(tmux_->waitFor(b_, "Potvrdite Enterom")) << tmux_->pane(b_);
    char number[32];
    std::snprintf(number, sizeof number, "1%06ld", last + 1);
    return number;
  }
  // One line paid in cash at the back office's till, up to its fiscal step.
  void officeSale() {
    tmux_->send(b_, "Enter");
    ASSERT_TRUE(tmux_->waitFor(b_, "Prodav.:")) << tmux_->pane(b_);
    tmux_->type(b_, "3003");
    tmux_->send(b_, "Enter");
    ASSERT_TRUE(tmux_->waitFor(b_, "Papirnati")) << tmux_->pane(b_);
    tmux_->send(b_, "Escape");
    ::usleep(150000);  // a lone Escape
    for (const char* step : {"Vjernosni klub?", "Gotovina", "Rabat %:", "Uplaćeno:", "Za vratiti:"}) {
      ASSERT_TRUE(tmux_->waitFor(b_, step)) << tmux_->pane(b_);
      tmux_->send(b_, "Enter");
    }
  }
  // The back office's receipt through its fiscal step (`fails`: the failure
  // alert dismissed) and its output menu, back at the next number.
  void officeDone(bool fails) {
    if (fails) {
      ASSERT_TRUE(waitIn(b_, "FISKALIZACIJA RAČUNA NIJE USPJELA!", 10)) << tmux_->pane(b_);
      tmux_->send(b_, "Enter");
    }
    ASSERT_TRUE(waitIn(b_, "Izmjene", 10)) << tmux_->pane(b_);
    EXPECT_EQ(tmux_->pane(b_).find("NIJE USPJELA"), std::string::npos) << tmux_->pane(b_);
    tmux_->send(b_, "Escape");
    ::usleep(150000);
    ASSERT_TRUE(tmux_->waitFor(b_, "Potvrdite Enterom")) << tmux_->pane(b_);
  }
  std::string officeJirOf(const std::string& number) {
    std::string j = table(dir_ / "demo" / "JADRAN" / "DBF2" / "MALO.dbf",
                          "([r.jir.strip() for r in rows if r.br_malo.strip()=='" + number + "'] + ['?'])[0]");
    while (!j.empty() && j.back() == '\n') j.pop_back();
    return j;
  }
  // Every receipt, of either till, holds the one JIR the double issued for
  // its own request: `numbers` are kasaw's, `office` the back office's.
  void expectOwnJirsOfBoth(const std::vector<std::string>& numbers, const std::vector<std::string>& office) {
    expectOwnJirs(numbers);
    // The double's log names a receipt by its sequence only: the two tills'
    // sequences differ in the demo (the back office's are past 90).
    const auto log = issued();
    for (const std::string& n : office) {
      const long sequence = std::atol(n.substr(1).c_str());
      ASSERT_TRUE(log.count(sequence)) << n;
      EXPECT_EQ(log.at(sequence), std::vector<std::string>{officeJirOf(n)}) << n << ": sent once, its own codes";
    }
  }

  fs::path station_, folder_, log_;
  const std::string b_ = "b";  // the back office's till
  std::unique_ptr<zolt::retail::testing::Child> fiscal_;
};

// The service answers the first request after 5 s, past the wait of 3 s,
// and the next after 1 s (25 s, 15 s and 5 s in proportion): the first
// receipt times out, the second is sold at once, and each holds its own JIR.
TEST_F(KasawFiscalTmux, ALateAnswerGoesToItsOwnReceiptAndTheNextIsSoldAtOnce) {
  fiscalWait(3);
  service({"late=5000", "delay=1000"});
  logIn();
  receipts("2000001");
  line("3003", "Papirnati");
  payCash();
  ASSERT_TRUE(waitSeconds("FISKALIZACIJA RAČUNA NIJE USPJELA!", 6)) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Blag.račun br. 2000002")) << pane();
  line("1002", "Paški sir");
  payCash();
  ASSERT_TRUE(waitSeconds("Blag.račun br. 2000003", 10)) << pane();
  EXPECT_EQ(pane().find("NIJE USPJELA"), std::string::npos) << pane();
  expectOwnJirs({"2000001", "2000002"});
  EXPECT_NE(jirOf("2000001"), jirOf("2000002"));
  EXPECT_EQ(issued().size(), 2u);
}

// Killed while it waits with the service down; the service comes back and
// answers the request left in the folder; the restart stores that answer on
// its receipt, says the receipt was not printed, and "Naknadna fiskaliz."
// sends nothing again.
TEST_F(KasawFiscalTmux, AKillDuringTheWaitThenARestartWithTheServiceBack) {
  logIn();
  receipts("2000001");
  line("3003", "Papirnati");
  payCash();
  ASSERT_TRUE(waitFor("Čekamo fiskalizaciju")) << pane();
  for (int i = 0; i < 100 && !fs::exists(folder_ / "REQUEST.TXT"); ++i) ::usleep(20000);  // placed: it waits
  kill();
  EXPECT_TRUE(fs::exists(folder_ / "REQUEST.TXT"));
  service({"ok"});
  for (int i = 0; i < 100 && !fs::exists(folder_ / "RESPONSE.TXT"); ++i) ::usleep(20000);
  logIn();
  ASSERT_TRUE(waitFor("nije ispisan")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  expectOwnJirs({"2000001"});
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Svi su računi fiskalizirani!")) << pane();
  send("Enter");
  EXPECT_EQ(issued().size(), 1u);
  EXPECT_EQ(issued().at(1).size(), 1u) << "answered once";
}

// Killed after Alt+P with a line added: the receipt stays in MALO as it was
// paid; the restart's receipt loop opens it again; paid again it replaces
// its header, "Naknadna fiskaliz." sends it once and the day-end takes it
// once.
TEST_F(KasawFiscalTmux, AKillAfterAltPNeverLosesTheReceipt) {
  fiscalWait(1);  // the service is down until "Naknadna fiskaliz."
  logIn();
  receipts("2000001");
  line("3003", "Papirnati");
  payCash();
  ASSERT_TRUE(waitSeconds("FISKALIZACIJA RAČUNA NIJE USPJELA!", 4)) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Blag.račun br. 2000002")) << pane();
  send("M-p");  // Alt+P
  ASSERT_TRUE(waitFor("Blag.račun br. 2000001")) << pane();
  line("1002", "Paški sir");
  kill();
  EXPECT_EQ(malo("[(r.br_malo, str(r.izn_cash)) for r in rows]"), "[('2000001', '2.2')]\n");

  logIn();
  receipts("2000001");  // reopened again, with both lines
  EXPECT_NE(pane().find("Papirnati"), std::string::npos) << pane();
  EXPECT_NE(pane().find("Paški sir"), std::string::npos) << pane();
  payCash();
  ASSERT_TRUE(waitSeconds("FISKALIZACIJA RAČUNA NIJE USPJELA!", 4)) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Blag.račun br. 2000002")) << pane();
  EXPECT_EQ(malo("[(r.br_malo, str(r.izn_cash)) for r in rows]"), "[('2000001', '18.05')]\n");
  send("F10");
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();

  service({"ok"});
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  for (int i = 0; i < 100 && issued().empty(); ++i) ::usleep(50000);
  ASSERT_TRUE(waitSeconds("Naknadna fiskaliz.", 5)) << pane();
  expectOwnJirs({"2000001"});
  EXPECT_EQ(issued().size(), 1u);

  // The day-end: the receipt once, with both lines.
  send("Up");
  send("Enter");
  ASSERT_TRUE(waitFor("Od računa br.:")) << pane();
  for (int i = 0; i < 3; ++i) send("Enter");
  ASSERT_TRUE(waitSeconds("Novo stanje blagajne", 10)) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  EXPECT_EQ(malo("len(rows)"), "0\n");
  EXPECT_EQ(table(dbf() / "MALO_P.dbf", "[(str(r.izn_cash), r.jir.strip()) for r in rows if r.br_malo.strip()=='2000001']"),
            "[('18.05', '" + issued().at(1).back() + "')]\n");
  EXPECT_EQ(table(dbf() / "MALOPROD.dbf", "len([r for r in rows if r.br_malo.strip()=='2000001'])"), "2\n");
}

// Alt+P on a card receipt and on a cheque receipt, each paid again with a
// line added: the card list holds one row, the cheques of the last payment
// only, and both equal what the day-end takes from the headers.
TEST_F(KasawFiscalTmux, AltPOnACardAndAChequeReceiptKeepsTheLastPaymentOnly) {
  fiscalWait(1);  // the service is down: nothing is fiscalised, Alt+P may reopen
  const std::string today = runCommand("date +%Y%m%d").substr(0, 8);
  const std::string cardsToday = "sum([r.iznos for r in rows if r.datum and r.datum.strftime('%Y%m%d')=='" + today + "'])";
  const std::string cardsBefore = table(dbf() / "CARD_REP.dbf", cardsToday);
  const auto failed = [&](const std::string& next) {
    ASSERT_TRUE(waitSeconds("FISKALIZACIJA RAČUNA NIJE USPJELA!", 4)) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Blag.račun br. " + next)) << pane();
  };
  const auto toKinds = [&] {
    esc();
    ASSERT_TRUE(waitFor("Vjernosni klub?")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Gotovina")) << pane();
  };
  const auto byCard = [&] {
    toKinds();
    send("F9");
    ASSERT_TRUE(waitFor("KRED.KART.")) << pane();
    send("Enter");  // the first card kind
    ASSERT_TRUE(waitFor("Iznos:")) << pane();
    send("Enter");  // what the receipt owes
    send("Down");
    send("Enter");  // "Kartica"
    ASSERT_TRUE(waitFor("Rabat %:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
    send("Enter");
  };
  const auto byCheque = [&] {
    toKinds();
    send("F10");
    type("AB1234");
    send("Enter");
    send("Enter");
    type("2340009");
    send("Enter");
    send("Enter");  // the amount the receipt owes
    ASSERT_TRUE(waitFor("Gotovina")) << pane();
    send("Down");
    send("Down");
    send("Enter");  // "Ček"
    ASSERT_TRUE(waitFor("Rabat %:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
    send("Enter");
  };
  logIn();
  receipts("2000001");
  line("3003", "Papirnati");
  byCard();
  failed("2000002");
  send("M-p");
  ASSERT_TRUE(waitFor("Blag.račun br. 2000001")) << pane();
  line("1002", "Paški sir");
  byCard();
  failed("2000002");
  line("3003", "Papirnati");
  byCheque();
  failed("2000003");
  send("M-p");
  ASSERT_TRUE(waitFor("Blag.račun br. 2000002")) << pane();
  line("3003", "Papirnati");
  byCheque();
  failed("2000003");

  EXPECT_EQ(malo("[(r.br_malo, str(r.izn_card), str(r.izn_cek)) for r in rows]"),
            "[('2000001', '18.05', '0.0'), ('2000002', '0.0', '4.4')]\n");
  EXPECT_NEAR(std::atof(table(dbf() / "CARD_REP.dbf", cardsToday).c_str()) - std::atof(cardsBefore.c_str()), 18.05,
              0.001)
      << "one card row";
  EXPECT_EQ(table(dbf() / "CEK.dbf", "[str(r.iznos) for r in rows if r.br_malo.strip()=='2000002']"), "['4.4']\n");

  // Fiscalised once each, then the day-end: its card and cheque takings are the lists'.
  send("F10");
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  service({"ok"});
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  for (int i = 0; i < 100 && issued().size() < 2; ++i) ::usleep(50000);
  ASSERT_TRUE(waitSeconds("Naknadna fiskaliz.", 5)) << pane();
  expectOwnJirs({"2000001", "2000002"});
  send("Up");
  send("Enter");
  ASSERT_TRUE(waitFor("Od računa br.:")) << pane();
  for (int i = 0; i < 3; ++i) send("Enter");
  ASSERT_TRUE(waitSeconds("Novo stanje blagajne", 10)) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  EXPECT_EQ(table(dbf() / "MALO_P.dbf",
                  "[(str(r.izn_card), str(r.izn_cek)) for r in rows if r.br_malo.strip() in ('2000001','2000002')]"),
            "[('18.05', '0.0'), ('0.0', '4.4')]\n");
}

// kasaw (till 2) and the back office's till (till 1) on the demo's one
// exchange folder, the double answering the first request after 5 s, past
// both waits of 3 s, and the others after 1 s: the first till's receipt
// times out, the other till sells one meanwhile, the first sells another.
// Every receipt ends with the JIR issued for its own request, each sent
// once, whichever till sold first.
class TwoTills : public KasawFiscalTmux, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoTills, EachReceiptWithItsOwnCodes) {
  const bool kasawFirst = GetParam();
  fiscalWait(3);
  service({"late=5000", "delay=1000"});
  const std::string office = officeTill(3);
  const std::string nextOffice = std::to_string(std::atol(office.c_str()) + 1);
  logIn();
  receipts("2000001");
  if (kasawFirst) {
    line("3003", "Papirnati");
    payCash();
    ASSERT_TRUE(waitSeconds("odgovor će se spremiti kad stigne", 6)) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Blag.račun br. 2000002")) << pane();
    officeSale();
    officeDone(false);  // its request waited in the folder for the late answer, then got its own
    line("1002", "Paški sir");
    payCash();
    ASSERT_TRUE(waitSeconds("Blag.račun br. 2000003", 6)) << pane();
    EXPECT_EQ(pane().find("NIJE USPJELA"), std::string::npos) << pane();
    expectOwnJirsOfBoth({"2000001", "2000002"}, {office});
  } else {
    officeSale();
    officeDone(true);
    line("3003", "Papirnati");
    payCash();
    ASSERT_TRUE(waitSeconds("Blag.račun br. 2000002", 8)) << pane();
    EXPECT_EQ(pane().find("NIJE USPJELA"), std::string::npos) << pane();
    officeSale();  // the late answer is stored on its receipt first
    officeDone(false);
    expectOwnJirsOfBoth({"2000001"}, {office, nextOffice});
  }
  EXPECT_FALSE(fs::exists(folder_ / "RESPONSE.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoTills, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "KasawFirst" : "BackOfficeFirst"); });

// The double takes the first request and never answers it; the next two
// receipts are sent at once and end with their own codes; "Naknadna
// fiskaliz." sends the lost one once more.
TEST_F(KasawFiscalTmux, ALostRequestHoldsBackNoLaterSale) {
  fiscalWait(2);
  service({"silent", "ok"});
  logIn();
  receipts("2000001");
  line("3003", "Papirnati");
  payCash();
  ASSERT_TRUE(waitSeconds("FISKALIZACIJA RAČUNA NIJE USPJELA!", 4)) << pane();
  send("Enter");
  for (const char* next : {"2000003", "2000004"}) {
    ASSERT_TRUE(waitFor("Blag.račun br. ")) << pane();
    line("1002", "Paški sir");
    const auto paid = std::chrono::steady_clock::now();
    payCash();
    ASSERT_TRUE(waitSeconds(std::string("Blag.račun br. ") + next, 4)) << pane();
    EXPECT_LT(std::chrono::steady_clock::now() - paid, std::chrono::milliseconds(1800)) << "not held back";
    EXPECT_EQ(pane().find("NIJE USPJELA"), std::string::npos) << pane();
  }
  expectOwnJirs({"2000002", "2000003"});
  EXPECT_EQ(jirOf("2000001"), "");
  send("F10");
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  for (int i = 0; i < 100 && issued().at(1).size() < 2; ++i) ::usleep(50000);
  ASSERT_TRUE(waitSeconds("Naknadna fiskaliz.", 5)) << pane();
  expectOwnJirs({"2000001", "2000002", "2000003"});
  EXPECT_EQ(issued().at(1).size(), 2u) << "lost once, sent again once";
}

// kasaw killed at each step of its exchange, one receipt each, and started
// again: the start stores the answer on its receipt and says so, or says
// that the receipt waits for "Naknadna fiskaliz.", which then sends only
// that one; no receipt reaches the double twice.
TEST_F(KasawFiscalTmux, AKillAtEachStepOfTheExchangeThenAStart) {
  service({"delay=200"});
  // "stored" after "written": a start that stores an answer would die at
  // that step before its sale.
  const std::vector<std::string> steps = {"placed", "read", "kept", "written", "stored"};
  std::string said;  // what the start after the last kill says
  for (std::size_t i = 0; i <= steps.size(); ++i) {
    const std::string number = "200000" + std::to_string(i + 1);
    SCOPED_TRACE(i < steps.size() ? "killed at " + steps[i] : "the last start");
    logInKilledAt(i < steps.size() ? steps[i] : "");
    if (!said.empty()) {
      ASSERT_TRUE(waitFor(said)) << pane();
      ASSERT_TRUE(waitFor("nije ispisan")) << pane();
      send("Enter");
    }
    receipts(number);
    if (i == steps.size()) break;
    line("3003", "Papirnati");
    payCash();
    ASSERT_TRUE(tmux_->waitEnded(s_)) << pane();
    const std::string before = "200000" + std::to_string(i + 1);
    said = steps[i] == "written" ? "Račun " + before + " nije fiskaliziran"
                                 : "Odgovor fiskalnog programa spremljen je na račun " + before + ".";
  }
  expectOwnJirs({"2000001", "2000002", "2000003", "2000005"});
  EXPECT_EQ(jirOf("2000004"), "");
  EXPECT_FALSE(issued().count(4)) << "never placed";
  send("F10");
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  for (int i = 0; i < 100 && !issued().count(4); ++i) ::usleep(50000);
  ASSERT_TRUE(waitSeconds("Naknadna fiskaliz.", 5)) << pane();
  expectOwnJirs({"2000001", "2000002", "2000003", "2000004", "2000005"});
  for (const auto& [sequence, jirs] : issued()) EXPECT_EQ(jirs.size(), 1u) << sequence << " sent once";
}

}  // namespace
