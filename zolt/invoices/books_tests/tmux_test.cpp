// tmux_test.cpp - end to end: zolt23w under tmux in a copy of the demo pays
// an open invoice in two parts through "Uplate" -> "Unos uplate", then
// "Storniranje" refuses that invoice (it has payments) and cancels another.
// The tables are read back with python3-dbf.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/warehouse/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::TmuxDriver;
using zolt::warehouse::testing::runCommand;

class InvoiceBooksTmux : public zolt::warehouse::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    s_ = "f";
    prepare("books");
  }
  void esc() {
    send("Escape");
    ::usleep(150000);
  }
  fs::path dbf() const { return dir_ / "demo" / "JADRAN" / "DBF"; }
};

TEST_F(InvoiceBooksTmux, PayInTwoPartsThenStornoRefusesItAndCancelsAnother) {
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
  esc();
}

}  // namespace
