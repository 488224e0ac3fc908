// tmux_test.cpp - end to end: zolt23w under tmux on a copy of the test demo,
// the fiscal double as a child process on the demo's fiscal folder and the
// real print bridge on the PATH. A new user sells three items for cash, gets
// the fiscalised receipt as a PDF, then a receipt whose fiscalisation fails
// and is fiscalised later. Tables are read back with python3-dbf.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/retail/tests/child.h"
#include "zolt/warehouse/tests/run_command.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::TmuxDriver;
using zolt::warehouse::testing::runCommand;

class RetailTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxDriver::available()) GTEST_SKIP() << "tmux is not installed";
    if (runCommand("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1; echo $?").rfind('0', 0) != 0)
      GTEST_SKIP() << "python3-dbf is not installed";
    program_ = std::string(ZOLT_BINARY_DIR) + "/bin/zolt23w";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    dir_ = fs::temp_directory_path() / ("zolt-retail-tmux-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir_ / "demo", fs::copy_options::recursive);
    fs::create_directories(dir_ / "demo" / "FISK");
    // A short fiscal wait, so the silent double does not hold the test up.
    runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + (dir_ / "demo" / "JADRAN" / "DBF2" / "SETUP.dbf").string() +
               "'); t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, fisk_cek=2)\"");
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (std::string(ZOLT_BINARY_DIR) + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").string().c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    tmux_ = std::make_unique<TmuxDriver>(dir_);
  }
  void TearDown() override {
    tmux_.reset();
    fiscal_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string pane() { return tmux_->pane(s_); }
  void send(const std::string& keys) { tmux_->send(s_, keys); }
  void type(const std::string& text) { tmux_->type(s_, text); }
  bool waitFor(const std::string& text) { return tmux_->waitFor(s_, text); }
  void esc() {
    send("Escape");
    ::usleep(150000);
  }
  std::string py(const std::string& file, const std::string& expression) {
    return runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + file +
                      "', codepage='cp852'); t.open(dbf.READ_ONLY); print(" + expression + ")\" 2>&1");
  }
  std::string malo(const std::string& expression) {
    return py((dir_ / "demo" / "JADRAN" / "DBF2" / "MALO.dbf").string(), expression);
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
    ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Za vratiti:")) << pane();
    send("Enter");
  }

  std::string program_, s_ = "r";
  fs::path dir_;
  std::unique_ptr<TmuxDriver> tmux_;
  std::unique_ptr<zolt::retail::testing::Child> fiscal_;
};

TEST_F(RetailTmux, SaleFiscalisedPrintedAndAFailedOneFiscalisedLater) {
  // Answers in turn: after a short delay; silent; then at once.
  fiscal_ = std::make_unique<zolt::retail::testing::Child>(dir_ / "demo" / "FISK", dir_ / "fisklog",
                                                           std::vector<std::string>{"delay=600", "silent", "ok"});
  // The demo's past days used the first numbers: the sale takes the next.
  const long last = std::atol(py((dir_ / "demo" / "JADRAN" / "DBF2" / "MAL_RBR.dbf").string(), "t[0].br").c_str());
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
  send("Right");
  send("Right");
  send("Enter");
  ASSERT_TRUE(waitFor("Naziv datoteke")) << pane();
  type("racun1");
  send("Enter");
  const fs::path pdf = dir_ / "demo" / "PDF" / "racun1.PDF";
  for (int i = 0; i < 100 && !fs::exists(pdf); ++i) ::usleep(100000);
  ASSERT_TRUE(fs::exists(pdf)) << pane();
  esc();
  EXPECT_EQ(runCommand("qpdf --check " + pdf.string() + " >/dev/null 2>&1; echo $?"), "0\n");
  const std::string text = runCommand("pdftotext -enc UTF-8 -layout " + pdf.string() + " - 2>&1");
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

}  // namespace
