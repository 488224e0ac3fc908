// tmux_test.cpp - zolt24w and zolt23w started for real on one copy of the
// demo: each shows its own version, and only the second build fills blank
// print switches of the settings record.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zolt::core::testing
