// demo_tmux.cpp - the demo copy, environment and read-backs of DemoTmuxTest.
#include "zolt/core/tests/demo_tmux.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace zolt::core::testing {

namespace fs = std::filesystem;
using platform::console::testing::TmuxDriver;

// Each GTEST_SKIP here returns only from prepare, so the caller has to check IsSkipped(). Each
// tool check echoes the shell's exit status, and only status 0 gives output that starts with '0'.
void DemoTmuxTest::prepare(const std::string& tag, bool needsPdftotext, const std::string& program) {
  if (!TmuxDriver::available()) GTEST_SKIP() << "tmux is not installed";
  if (runCommand("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1; echo $?").rfind('0', 0) != 0)
    GTEST_SKIP() << "python3-dbf is not installed";
  if (needsPdftotext && runCommand("command -v pdftotext >/dev/null; echo $?").rfind('0', 0) != 0)
    GTEST_SKIP() << "pdftotext is not installed";
  program_ = std::string(ZOLT_BINARY_DIR) + "/bin/" + program;
  ASSERT_TRUE(fs::exists(program_)) << program_;
  // The pid in the folder name keeps test processes that run at the same time apart. The
  // remove_all clears a folder left behind by an earlier run that had the same pid.
  dir_ = fs::temp_directory_path() / ("zolt-" + tag + "-tmux-" + std::to_string(getpid()));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  fs::copy(std::string(ZOLT_BINARY_DIR) + "/test-demo", dir_ / "demo", fs::copy_options::recursive);
  // If PATH is unset, "/usr/bin:/bin" follows the build's bin folder instead.
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (std::string(ZOLT_BINARY_DIR) + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").string().c_str(), 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // The driver is made last, so anything it starts inherits the PATH, config folder and display
  // variables set above.
  tmux_ = std::make_unique<TmuxDriver>(dir_);
}

// Uses dir_, so it must follow prepare. For example, {"A", "B"} gives ZOLT_DRIVES
// "A=<dir>/A;B=<dir>/B" and creates both folders.
void DemoTmuxTest::mapDrives(const std::vector<std::string>& letters) {
  std::string drives;
  for (const std::string& d : letters) {
    fs::create_directories(dir_ / d);
    drives += (drives.empty() ? "" : ";") + d + "=" + (dir_ / d).string();
  }
  ::setenv("ZOLT_DRIVES", drives.c_str(), 1);
}

// dir_ is still empty when prepare skipped before naming it, so nothing is removed then. The
// driver goes first, before its folder is deleted.
void DemoTmuxTest::TearDown() {
  tmux_.reset();
  ::unsetenv("ZOLT_DRIVES");
  if (!dir_.empty()) fs::remove_all(dir_);
}

void DemoTmuxTest::esc() {
  send("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// Right, Right and Enter take the output menu's >PDF entry. The file is awaited in 100 ms steps
// for up to 15 s, then qpdf is retried for up to about 10 s more.
fs::path DemoTmuxTest::toPdf(const std::string& name) {
  if (!waitFor(">PDF")) return {};
  send("Right");
  send("Right");
  send("Enter");
  if (!waitFor("Naziv datoteke")) return {};
  type(name);
  send("Enter");
  const fs::path pdf = dir_ / "demo" / "PDF" / (name + ".PDF");
  for (int i = 0; i < 150 && !fs::exists(pdf); ++i) ::usleep(100000);
  if (!fs::exists(pdf)) return {};
  // The file appears as the bridge begins writing it: checked once it is whole.
  const std::string check = "qpdf --check " + pdf.string() + " >/dev/null 2>&1; echo $?";
  std::string status = runCommand(check);
  for (int i = 0; i < 100 && status != "0\n"; ++i) {
    ::usleep(100000);
    status = runCommand(check);
  }
  // The path is returned even when qpdf never passed; the EXPECT has already recorded that
  // failure.
  EXPECT_EQ(status, "0\n") << pdf;
  return pdf;
}

int DemoTmuxTest::proposed(const std::string& label) {
  const std::string p = pane();
  const auto at = p.find(label);
  // atoi skips the blanks after the label, so "Broj fakture:   42" gives 42. A missing label, or
  // no digits after it, gives 0.
  return at == std::string::npos ? 0 : std::atoi(p.c_str() + at + label.size());
}

void DemoTmuxTest::newInvoiceHeader(const std::string& partner) {
  send("Enter");
  // A failed ASSERT returns only from this helper, leaving the screen wherever it stopped.
  ASSERT_TRUE(waitFor("partnera")) << pane();
  type(partner);
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("Enter");  // "Da"
  ASSERT_TRUE(waitFor("VELEPRODAJNA FAKTURA !")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Vrsta fakture:")) << pane();
  for (int i = 0; i < 5; ++i) send("Enter");  // kind, book kind, date, time; the seller list opens
  ASSERT_TRUE(waitFor("Ana Mornar")) << pane();
  send("Enter");
  send("PgDn");
  ASSERT_TRUE(waitFor("Pretraž.")) << pane();
}

void DemoTmuxTest::typeLine(const std::string& code, const std::string& qty, const std::string& discount) {
  type(code);
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("D");
  send("Enter");
  field(qty);
  send("Enter");  // the price kept
  field(discount);
  ASSERT_TRUE(waitFor("ispravno")) << pane();
  send("D");
  ASSERT_TRUE(waitFor("ispravno", false)) << pane();
  // The box is checked only after "ispravno" has gone.
  if (const std::string p = pane(); p.find("negativna!") != std::string::npos || p.find("signalne") != std::string::npos)
    send("Enter");
}

void DemoTmuxTest::newInvoiceFooter(const std::string& documentDiscount, const std::string& cashDiscount) {
  // The footer opens the station's tax lines: a kill before can leave their
  // index to be rebuilt, said in a box first.
  ASSERT_TRUE(waitLong("Casa sconto")) << pane();
  // The two discounts go in order. An empty one takes the proposal with Enter, and any other is
  // typed over.
  for (const std::string* d : {&documentDiscount, &cashDiscount}) {
    if (d->empty()) send("Enter");
    else field(*d);
  }
  send("Enter");
  ASSERT_TRUE(waitFor("Sveukupno:")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("podnožja")) << pane();
  type("01");
  send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
}

bool DemoTmuxTest::waitLong(const std::string& text, bool present) {
  for (int i = 0; i < 6; ++i) {
    if (waitFor(text, present)) return true;
    // The box is answered between waits, so the next wait can see the text behind it.
    if (pane().find("Indeks je obnovljen") != std::string::npos) send("Enter");
  }
  return false;
}

std::string DemoTmuxTest::pdfText(const fs::path& pdf) {
  return runCommand("pdftotext -enc UTF-8 -layout " + pdf.string() + " - 2>&1");
}

// rows holds only the records not marked deleted. The expression is placed inside the
// double-quoted Python program, so double quotes in it would end that program.
std::string DemoTmuxTest::py(const std::string& table, const std::string& expression) {
  const std::string file = (dir_ / "demo" / "JADRAN" / "DBF" / table).string();
  return runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + file +
                    "', codepage='cp852'); t.open(dbf.READ_ONLY); rows=[r for r in t if not dbf.is_deleted(r)]; print(" +
                    expression + "); t.close()\" 2>&1");
}

}  // namespace zolt::core::testing
