// tmux_test.cpp - end to end: zolt23w under tmux in a copy of the demo
// company, "Fakture" -> "Knjiga izl. rač." -> "Pregled/ispis" for the
// business year, the book sent to PDF through the real print bridge and
// read back with pdftotext; the book's rows read with python3-dbf.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::TmuxDriver;
using zolt::core::testing::runCommand;

class BookTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    s_ = "k";
    prepare("kir", true);
  }
};

TEST_F(BookTmux, BookOfTheYearToPdf) {
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 3; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Knjiga izl. rač.")) << pane();
  for (int i = 0; i < 6; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Pregled/ispis")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("RASPON ISPISA")) << pane();
  // Numbers 1 to 99999, the business year from 1 January, only paid: N.
  send("Enter");
  send("Enter");
  type("010126");
  send("Enter");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("Izmjene")) << pane();
  const fs::path pdf = toPdf("knjiga");
  ASSERT_FALSE(pdf.empty()) << pane();
  send("Escape");
  ASSERT_TRUE(waitFor("Pregled/ispis")) << pane();
  send("Escape");

  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("KNJIGA IZDANIH (IZLAZNIH) RAČUNA"), std::string::npos) << text;
  EXPECT_NE(text.find("Obrazac I-RA"), std::string::npos) << text;
  EXPECT_NE(text.find("SVEUKUPNO"), std::string::npos) << text;
  // Every live row of this year's book is printed (its customer is on the page).
  const std::string rows = py("KIR.dbf", "'|'.join(r.kupac.strip()[:20] for r in t if not dbf.is_deleted(r) and r.datum and r.datum.year == 2026)");
  for (std::size_t start = 0; start < rows.size();) {
    std::size_t bar = rows.find('|', start);
    if (bar == std::string::npos) bar = rows.find('\n', start);
    const std::string who = rows.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!who.empty()) {
      EXPECT_NE(text.find(who.substr(0, 12)), std::string::npos) << who;
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

}  // namespace
