// lines_e2e_test.cpp - zolt-lines FAK under tmux on a copy of the test demo:
// lines typed by code, by EAN and as "!", the "!" line deleted, restored and
// deleted again; the line table and the cards read back by python3-dbf.
// Skipped when tmux or python3-dbf is not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::runProgram;

// Live rows of the line table ("code|quantity|amount|warehouse") and the
// stock of two cards, as an independent reader sees them.
const char* kDump = R"(import dbf, sys, glob, os
folder = sys.argv[1]
def table(name):
    for p in glob.glob(os.path.join(folder, '*')):
        if os.path.basename(p).lower() == name.lower():
            t = dbf.Table(p, codepage='cp852')
            t.open(dbf.READ_ONLY)
            return t
    return None
lines = table('fa_900.dbf')
for r in lines if lines is not None else []:
    if not dbf.is_deleted(r):
        print('line|%s|%.2f|%.2f|%s' % (r.sif_pro1.strip(), r.kolicina, r.iznos, r.sklad.strip()))
for r in table('skl_1.dbf'):
    if r.sif_pro1.strip() in ('1001', '1002'):
        print('card|%s|%.2f' % (r.sif_pro1.strip(), r.skl_kol))
)";

class LinesTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare("lines", false, "zolt-lines");
    s_ = "a";
  }
  // A line: code, the bar's "Da" (or after "!" the code typed), the four fields (Ctrl+Y and the text, or
  // Enter to keep), the correctness question's "Da".
  void line(const std::string& code, const std::string& name, const std::string& qty, const std::string& price,
            bool bar, const std::string& outside = {}) {
    type(code);
    send("Enter");
    if (bar) {
      ASSERT_TRUE(waitFor("Prekid")) << pane();
      type("D");
    } else {  // "!": the code of the line outside the stock file
      ASSERT_TRUE(waitFor("Upisivanje nepostojećeg")) << pane();
      type(outside);
      send("Enter");
    }
    for (const std::string& f : {name, qty, price, std::string()}) {
      if (!f.empty()) {
        send("C-y");
        type(f);
      }
      send("Enter");
    }
    ASSERT_TRUE(waitFor("ispravno uneseni")) << pane();
    type("D");
  }

};

TEST_F(LinesTmux, InvoiceLinesByCodeEanAndOutsideTheStockFile) {
  const fs::path script = dir_ / "dump.py";
  std::ofstream(script) << kDump;
  const auto dump = [&] {
    int status = 0;
    std::string out =
        runProgram({"/usr/bin/python3", script.string(), (dir_ / "demo" / "JADRAN" / "DBF").string()}, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    return out;
  };
  // The cards' stock before the lines: the demo's own invoices have sold from them.
  const std::string before = dump();
  const auto stock = [&](const std::string& code) {
    const std::string key = "card|" + code + "|";
    const auto at = before.find(key);
    return at == std::string::npos ? -1.0 : std::stod(before.substr(at + key.size()));
  };
  const double first = stock("1001"), second = stock("1002");
  ASSERT_GE(first, 1.0) << before;
  ASSERT_GE(second, 4.0) << before;
  char cards[64];
  std::snprintf(cards, sizeof cards, "card|1001|%.2f\ncard|1002|%.2f\n", first - 1, second - 4);

  ASSERT_TRUE(tmux_->start("a", program_, (dir_ / "demo").string(), {"FAK", "900"}));
  ASSERT_TRUE(waitFor("FAKTURA BR. 900")) << pane();
  ASSERT_TRUE(waitFor("Pretraž.:")) << pane();
  line("1001", "", "", "", true);
  ASSERT_TRUE(waitFor("11.98")) << pane();
  line("3851100200015", "", "4", "", true);
  ASSERT_TRUE(waitFor("63.42")) << pane();
  line("!", "Tuđa roba", "", "5", false, "1001");
  ASSERT_TRUE(waitFor("Tuđa roba")) << pane();
  ASSERT_TRUE(waitFor("81.65")) << pane();  // 11.98 + 63.42 + 6.25
  send("Up");
  ASSERT_TRUE(waitFor("mijenjanje podataka")) << pane();
  send("DC");
  ASSERT_TRUE(waitFor("*3.")) << pane();
  send("DC");
  ASSERT_TRUE(waitFor(" 3. ")) << pane();
  send("DC");
  ASSERT_TRUE(waitFor("*3.")) << pane();
  esc();
  ASSERT_TRUE(waitFor("PDV po stopama")) << pane();
  const std::string totals = pane();
  EXPECT_NE(totals.find("75.40"), std::string::npos) << totals;  // 11.98 + 63.42
  EXPECT_NE(totals.find("7.30"), std::string::npos) << totals;   // VAT at 13 %
  EXPECT_NE(totals.find("2.40"), std::string::npos) << totals;   // VAT at 25 %
  send("Enter");
  ASSERT_TRUE(tmux_->waitFor("a", "Ukupni iznos", false)) << pane();

  EXPECT_EQ(dump(),
            "line|1001|1.00|11.98|VELEPROD\n"
            "line|1002|4.00|63.42|VELEPROD\n" + std::string(cards));
}

}  // namespace
