// tmux_test.cpp - zolt24w and zolt23w started for real on one copy of the
// demo: each shows its own version, and only the second build fills blank
// print switches of the settings record; shelf labels in print mode "W"
// carry each build's control sequences; zolt24w's ">PDF" hands the real
// print bridge its PDF switch first; the drawer from zolt24w's till reaches
// the receipt printer through its "L" file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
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
  void setSettings(const std::vector<std::pair<const char*, platform::Value>>& fields) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(setup()).isOk());
    ASSERT_TRUE(s.current().lockRecord().isOk());
    for (const auto& [f, v] : fields) ASSERT_TRUE(s.current().replace(f, v).isOk()) << f;
    ASSERT_TRUE(s.closeAll().isOk());
  }
  void blankSwitches() {
    setSettings({{"TISKOV1", platform::Value::character("")}, {"TISKOV2", platform::Value::character("")}});
  }
  std::string switches() {
    return runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + setup() +
                      "', codepage='cp852'); t.open(dbf.READ_ONLY); r=t[0]; print(repr(r.tiskov1.strip()), "
                      "repr(r.tiskov2.strip())); t.close()\" 2>&1");
  }
  // "Skladište" -> "Liste" -> "Etikete" with the retail price, up to the output menu.
  void printLabels() {
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Aktivno:")) << pane();
    send("Down");
    send("Down");
    send("Enter");  // "Liste"
    ASSERT_TRUE(waitFor("Etikete")) << pane();
    for (int i = 0; i < 9; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Nabavne")) << pane();
    send("Enter");  // " s PDV  "
    ASSERT_TRUE(waitFor(">PDF")) << pane();
  }
  // The print files (*.dok) in the demo folder, by name.
  std::map<std::string, std::string> printFiles() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "demo"))
      if (e.path().extension() == ".dok") {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream b;
        b << in.rdbuf();
        out[e.path().filename().string()] = b.str();
      }
    return out;
  }
  // The one print file that `before` did not have.
  std::string newPrintFile(const std::map<std::string, std::string>& before) const {
    std::string found;
    for (const auto& [name, bytes] : printFiles())
      if (!before.count(name)) found = bytes;
    return found;
  }
  // From the output menu back to the warehouse menu (the list item has
  // left "Liste"), the main menu, then "Kraj".
  void leave() {
    esc();
    ASSERT_TRUE(waitFor(">PDF", false)) << pane();
    esc();
    ASSERT_TRUE(waitFor("Aktivno:", false)) << pane();
    esc();
    send("Enter");
    ASSERT_TRUE(tmux_->waitEnded(s_)) << pane();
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

// Print mode "W" with label sizes F1 20, F2 78 ("N"), F3 14: the first
// build's ESC "P" around the price, the second's proportional price between
// the widths F1 and F3; the code line has ESC "P" in the first build only.
TEST_F(Build24Tmux, ShelfLabelsCarryEachBuildsSequences) {
  prepare("build24-labels", false, "zolt24w");
  if (IsSkipped()) return;
  setSettings({{"IPNB", platform::Value::character("W")},
               {"F1", platform::Value::number(20)},
               {"F2", platform::Value::number(78)},
               {"F3", platform::Value::number(14)}});
  const std::string esc = "\x1B";
  const struct {
    const char* program;
    std::string name, price, afterPrice, codeLine;
  } rows[] = {
      {"zolt23w", esc + "P", esc + "zN", esc + "P kn", esc + "P"},
      {"zolt24w", esc + "z\x14", esc + "p1" + esc + "zN", esc + "p0" + esc + "z\x0E kn", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.program);
    const auto before = printFiles();
    ASSERT_TRUE(tmux_->start(s_, std::string(ZOLT_BINARY_DIR) + "/bin/" + r.program, (dir_ / "demo").string()));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
    printLabels();
    leave();
    const std::string labels = newPrintFile(before);
    ASSERT_FALSE(labels.empty()) << "no print file";
    // The first label: name, price line and code line in the build's sequences.
    const std::size_t name = labels.find(r.name);
    ASSERT_NE(name, std::string::npos) << labels;
    const std::size_t price = labels.find(r.price, name + r.name.size());
    ASSERT_NE(price, std::string::npos) << labels;
    EXPECT_NE(labels.find(r.afterPrice, price), std::string::npos) << labels;
    EXPECT_NE(labels.find(r.codeLine + "\xE6" "if: ", price), std::string::npos) << "the code line, Š in CP852";
    if (r.codeLine.empty()) EXPECT_EQ(labels.find(esc + "P"), std::string::npos) << "no ESC P in the second build";
    else EXPECT_EQ(labels.find(esc + "p1"), std::string::npos) << "no proportional print in the first build";
  }
}

// ">PDF" in zolt24w: the real print bridge (behind a wrapper that notes its
// arguments) gets "/PDF" before the settings' switches; the PDF lands in the
// "PDF" folder beside the screen images (the demo's relative MEM: the
// working folder's PDF), and the copy handed to the bridge is gone after the
// pause.
TEST_F(Build24Tmux, PdfSwitchFirstAndTheCopyGoneAfterThePause) {
  prepare("build24-pdf", true, "zolt24w");
  if (IsSkipped()) return;
  const std::filesystem::path wrappers = dir_ / "wrappers", log = dir_ / "tiskal.args";
  std::filesystem::create_directories(wrappers);
  {
    std::ofstream w(wrappers / "tiskal");
    w << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string() << "'\nexec '" << ZOLT_BINARY_DIR
      << "/bin/tiskal' \"$@\"\n";
  }
  ASSERT_EQ(::chmod((wrappers / "tiskal").c_str(), 0755), 0);
  ::setenv("PATH", (wrappers.string() + ":" + std::getenv("PATH")).c_str(), 1);
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  printLabels();
  const std::filesystem::path copy = dir_ / "demo" / "PDF" / "etikete";
  const std::filesystem::path pdf = toPdf("etikete");
  ASSERT_EQ(pdf, dir_ / "demo" / "PDF" / "etikete.PDF") << pane();
  // The copy waits out the pause, then goes.
  EXPECT_TRUE(std::filesystem::exists(copy)) << "deleted before the pause";
  for (int i = 0; i < 100 && std::filesystem::exists(copy); ++i) ::usleep(100000);
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_NE(pdfText(pdf).find(" kn"), std::string::npos) << pdfText(pdf);
  std::ifstream in(log);
  std::vector<std::string> args;
  for (std::string a; std::getline(in, a);) args.push_back(a);
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(args[0], "/PDF");
  EXPECT_EQ(args[1], "/LINES") << "the settings' switches after it";
  EXPECT_EQ(args.back(), "PDF/etikete");
  leave();
}

}  // namespace
}  // namespace zolt::core::testing
