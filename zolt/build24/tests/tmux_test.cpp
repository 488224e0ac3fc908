// tmux_test.cpp - zolt24w and zolt23w started for real on one copy of the
// demo: each shows its own version, and only the second build fills blank
// print switches of the settings record; the drawer from zolt24w's till
// reaches the receipt printer through its "L" file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tiskalo/engine/render/tests/private_cups.h"

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tests/demo_tmux.h"

namespace zolt::core::testing {
namespace {

namespace tb = platform::tables;

class Build24Tmux : public DemoTmuxTest {
 protected:
  std::string setup() const { return (dir_ / "demo" / "JADRAN" / "DBF2" / "SETUP.dbf").string(); }
  void blankSwitches() {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(setup()).isOk());
    ASSERT_TRUE(s.current().lockRecord().isOk());
    for (const char* f : {"TISKOV1", "TISKOV2"}) ASSERT_TRUE(s.current().replace(f, platform::Value::character("")).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  std::string switches() {
    return runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + setup() +
                      "', codepage='cp852'); t.open(dbf.READ_ONLY); r=t[0]; print(repr(r.tiskov1.strip()), "
                      "repr(r.tiskov2.strip())); t.close()\" 2>&1");
  }
  // Logs in, checks the main menu, ends through "Kraj".
  void session(const std::string& program, const std::string& version) {
    ASSERT_TRUE(tmux_->start(s_, std::string(ZOLT_BINARY_DIR) + "/bin/" + program, (dir_ / "demo").string()));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
    EXPECT_NE(pane().find(version), std::string::npos) << pane();
    esc();
    send("Enter");  // "Kraj"
    ASSERT_TRUE(tmux_->waitEnded(s_)) << pane();
  }
};

TEST_F(Build24Tmux, EachBuildShowsItsVersionAndOnlyTheSecondFillsBlankSwitches) {
  prepare("build24", false, "zolt24w");
  if (IsSkipped()) return;
  blankSwitches();
  session("zolt23w", "v.23");
  EXPECT_EQ(switches(), "'' ''\n");
  session("zolt24w", "v.24w");
  EXPECT_EQ(switches(), "\"/LINES /LEFT0.5 /TOP0.5 /F'Lucida Console'\" \"/RAW /SEL'PISAČ'\"\n");
}

// The cash drawer from the till of zolt24w (F8 in its menu): the code goes
// into the "L" file beside the receipt print file and through the real
// print bridge to the receipt printer, a queue of a private CUPS daemon.
TEST_F(Build24Tmux, TheTillsDrawerWritesItsLFileAndReachesThePrinter) {
  tiskalo::test::PrivateCups cups({"kasa"});
  if (!cups.Available()) GTEST_SKIP() << cups.Why();
  prepare("build24-drawer", false, "zolt24w");
  if (IsSkipped()) return;
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(setup()).isOk());
    ASSERT_TRUE(s.current().lockRecord().isOk());
    ASSERT_TRUE(s.current().replace("TISKOV2", platform::Value::character("/RAW /SEL'kasa'")).isOk());
    ASSERT_TRUE(s.current().replace("OTV_CODE", platform::Value::character("CHR(27)+'p'+CHR(0)+CHR(25)+CHR(250)")).isOk());
    ASSERT_TRUE(s.current().replace("OTV_PORT", platform::Value::character("")).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  send("M");  // "Maloprodaja"
  ASSERT_TRUE(waitFor("BLAGAJNA")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();
  send("F8");
  const std::vector<std::string> jobs = cups.Jobs("kasa", 1);
  ASSERT_EQ(jobs.size(), 1u) << pane();
  const std::string code("\x1bp\0\x19\xfa", 5);
  EXPECT_EQ(jobs[0], code);
  std::ifstream drawer(dir_ / "demo" / "LRACUN.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(drawer), {}), code) << "\"L\" + the receipt file RACUN.TXT";
  send("Up");
  send("Enter");  // the till menu's "Kraj"
  ASSERT_TRUE(waitFor("Unos blag. računa", false)) << pane();
  esc();  // the retail menu
  ASSERT_TRUE(waitFor("BLAGAJNA", false)) << pane();
  esc();
  send("Enter");  // "Kraj"
  EXPECT_TRUE(tmux_->waitEnded(s_)) << pane();
}

}  // namespace
}  // namespace zolt::core::testing
