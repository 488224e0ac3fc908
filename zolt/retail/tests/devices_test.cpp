// The cash drawer's port forms and the print dispatch's drawer rule, on a
// recording serial port, a drawer file and pseudo-terminals given to the
// till as its COM ports.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/os/process.h"
#include "zolt/core/platform/os/serial.h"
#include "zolt/core/platform/os/tests/pty.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/util.h"
#include "zolt/retail/print.h"
#include "zolt/retail/tests/kept_port.h"

namespace zolt::retail {
namespace {

namespace os = platform::os;

using Event = os::RecordingSerialPort::Event;

// Each test starts with no variables set, a console that evaluates control expressions such as
// CHR(27), and serial ports recorded into port_; TearDown clears the serial factory and the port
// table, so a pseudo-terminal mapping or custom factory set by one test does not reach the next.
class DrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::variables().clear();
    kit_.console().setControlEvaluator(platform::console::expressionControlEvaluator());
    // port_ is filled through this hook, so events() sees the last port the routine under test
    // opened; the test that passes true as well expects the open to fail.
    testing::recordPorts(port_);
    // The process id in the folder name keeps test processes that run side by side out of each
    // other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("zolt-drawer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    os::setSerialFactory({});
    os::setPortTable("");
    std::filesystem::remove_all(dir_);
  }
  // With no port opened this gives an empty list, so a test can expect no serial traffic without
  // checking port_ for null.
  std::vector<Event> events() const { return port_ ? port_->events() : std::vector<Event>{}; }

  platform::console::TestKit kit_;
  std::shared_ptr<os::RecordingSerialPort> port_;  // the last port the routine opened
  std::filesystem::path dir_;
};

// COM names are taken in upper case (com3 opens COM3); LPT1 and COM7 fall back to COM1, as the
// cases show.
TEST_F(DrawerTest, BreakOnTheNamedPortOrPortOne) {
  struct Case {
    const char* port;
    const char* opened;
  };
  for (const Case& c : {Case{"com3", "COM3"}, Case{"COM2", "COM2"}, Case{"LPT1", "COM1"}, Case{"COM7", "COM1"}}) {
    TillSettings s;
    s.drawerCode = "COM_BREAK";
    s.drawerPort = c.port;
    OTV_LAD(s);
    const std::vector<Event> seen = events();
    ASSERT_GE(seen.size(), 2u) << c.port;
    EXPECT_EQ(seen[0].kind, Event::Open);
    EXPECT_EQ(seen[0].text, c.opened) << c.port;
    EXPECT_EQ(seen[1].kind, Event::Break);
    // The break lasts 200 ms, the same pause the pseudo-terminal test sees between the line
    // requests.
    EXPECT_EQ(seen[1].length.count(), 200);
  }
}

// The drawer code is an expression: CHR(27)+'p'+CHR(0)+CHR(25)+CHR(250) evaluates to the five
// bytes 1B 70 00 19 FA, written after the port is set to 9600 8N1.
TEST_F(DrawerTest, CodeOnASerialPortAtNineThousandSixHundred) {
  TillSettings s;
  s.drawerCode = "CHR(27)+'p'+CHR(0)+CHR(25)+CHR(250)";
  s.drawerPort = "COM2";
  OTV_LAD(s);
  const std::vector<Event> seen = events();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].kind, Event::Configure);
  EXPECT_EQ(seen[1].settings, (os::SerialSettings{9600, 'N', 8, 1}));
  // The explicit length 5 is needed because of the NUL byte; a bare literal would end before it.
  EXPECT_EQ(seen[2].text, std::string("\x1bp\0\x19\xfa", 5));
}

// A drawer port that is a file path gets the code's bytes; without a code not even an empty file
// is made.
TEST_F(DrawerTest, CodeIntoAFileAndNothingWithoutACode) {
  TillSettings s;
  const std::string file = (dir_ / "ladica.bin").string();
  s.drawerPort = file;
  OTV_LAD(s);
  EXPECT_FALSE(std::filesystem::exists(file)) << "no drawer code, no drawer";
  s.drawerCode = "CHR(7)+'X'";
  OTV_LAD(s);
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // CHR(7)+'X' gives the two bytes 07 and 58.
  EXPECT_EQ(ss.str(), "\x07X");
}

// A port that fails to open only costs a message on row 24 and a tone; OTV_LAD still returns
// normally.
TEST_F(DrawerTest, APortThatWillNotOpenIsToldAndTheSaleGoesOn) {
  testing::recordPorts(port_, true);
  TillSettings s;
  s.drawerCode = "COM_BREAK";
  s.drawerPort = "COM4";
  OTV_LAD(s);
  EXPECT_NE(kit_.screen().rowText(24).find("Ladica se ne"), std::string::npos) << kit_.dump();
  EXPECT_FALSE(kit_.tones().tones().empty());
}


// The port's settings as the device sees them (the pair shares one termios).
void expect9600_8N1(int master) {
  termios t{};
  ASSERT_EQ(::tcgetattr(master, &t), 0);
  // The output speed stands for the line speed; the device side of the pair shares it.
  EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  // Neither parity nor a second stop bit may be set: that is the N and 1 of 8N1.
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
}

TEST_F(DrawerTest, OnAPseudoTerminalTheCodeArrivesWhole) {
  // Dropping the recording factory from SetUp makes the till use a real port, which the port table
  // maps to the pseudo-terminal.
  os::setSerialFactory({});
  os::testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  os::setPortTable("COM2=" + pty.name());
  TillSettings s;
  s.drawerCode = "CHR(27)+'p'+CHR(0)+CHR(25)+CHR(250)";
  s.drawerPort = "COM2";
  OTV_LAD(s);
  EXPECT_EQ(pty.take(5), std::string("\x1bp\0\x19\xfa", 5));
  // Nothing beyond the five bytes may follow, and no tone means no error was reported.
  EXPECT_EQ(pty.drain(), "");
  expect9600_8N1(pty.master());
  EXPECT_TRUE(kit_.tones().tones().empty());
}

TEST_F(DrawerTest, OnPseudoTerminalsTheBreakGoesToTheNamedPortThroughItsLine) {
  // A pseudo-terminal carries no break: the line control requests and the
  // pause between them show it, on the device the port table names.
  os::testing::Pty one, three;
  ASSERT_TRUE(one.ok() && three.ok());
  os::setPortTable("COM1=" + one.name() + ";COM3=" + three.name());
  std::vector<std::string> calls;
  // A real PosixSerialPort with injected sleep and ioctl hooks: they record each pause and break
  // request by the device's tty name, and the ioctl still runs so the device receives it.
  os::setSerialFactory([&calls] {
    return std::unique_ptr<os::SerialPort>(std::make_unique<os::PosixSerialPort>(
        [&calls](std::chrono::milliseconds d) { calls.push_back("pause " + std::to_string(d.count())); },
        [&calls](int fd, unsigned long request) {
          const char* tty = ::ttyname(fd);
          calls.push_back(std::string(request == TIOCSBRK ? "on " : request == TIOCCBRK ? "off " : "? ") +
                          (tty ? tty : "?"));
          return ::ioctl(fd, request);
        }));
  });
  struct Case {
    const char* port;
    const os::testing::Pty* device;
  };
  // com3 reaches the device mapped to COM3; LPT1 and COM9 fall back to COM1's.
  for (const Case& c : {Case{"com3", &three}, Case{"LPT1", &one}, Case{"COM9", &one}}) {
    calls.clear();
    TillSettings s;
    s.drawerCode = "COM_BREAK";
    s.drawerPort = c.port;
    OTV_LAD(s);
    const std::string dev = c.device->name();
    // Break on, a 200 ms pause, break off, all on the one device.
    EXPECT_EQ(calls, (std::vector<std::string>{"on " + dev, "pause 200", "off " + dev})) << c.port;
  }
  EXPECT_TRUE(kit_.tones().tones().empty());
}

// The print-bridge form of the drawer (the cash-register program's and the
// second build's): the code goes into the "L" file beside the receipt print
// file, written anew, and that file to the bridge once per opening.
class BridgeDrawerTest : public DrawerTest {
 protected:
  void SetUp() override {
    DrawerTest::SetUp();
    previous_ = std::filesystem::current_path();
    // Relative print file names such as RACUN.TXT then resolve inside the test folder.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored before the base TearDown removes dir_, so the process is never
    // left in a deleted directory.
    std::filesystem::current_path(previous_);
    DrawerTest::TearDown();
  }
  static std::string bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path previous_;
};

TEST_F(BridgeDrawerTest, TheDrawerFileIsNamedBesideTheReceiptFile) {
  // L goes before the file name part, after the last backslash, slash or drive colon, and
  // surrounding spaces are trimmed.
  const std::pair<const char*, const char*> cases[] = {
      {"RACUN.TXT", "LRACUN.TXT"},
      {" RACUN.TXT ", "LRACUN.TXT"},
      {"DBF2\\RACUN.TXT", "DBF2\\LRACUN.TXT"},
      {"C:\\KASA\\RACUN.TXT", "C:\\KASA\\LRACUN.TXT"},
      {"C:RACUN.TXT", "C:LRACUN.TXT"},
      {"/srv/kasa/racun.txt", "/srv/kasa/Lracun.txt"},
  };
  for (const auto& [printFile, drawer] : cases) EXPECT_EQ(drawerFileName(printFile), drawer) << printFile;
}

TEST_F(BridgeDrawerTest, CodeWrittenAnewAndHandedToTheBridgeOncePerOpening) {
  std::filesystem::create_directories(dir_ / "KASA");
  for (const std::string printFile : {"RACUN.TXT", "KASA\\RACUN.TXT"}) {
    SCOPED_TRACE(printFile);
    const std::filesystem::path lFile = printFile == "RACUN.TXT" ? dir_ / "LRACUN.TXT" : dir_ / "KASA" / "LRACUN.TXT";
    // An older, longer file first, so the exact five bytes read back prove the file is rewritten
    // from empty rather than overwritten in place.
    std::ofstream(lFile, std::ios::binary) << "an older, longer drawer file";
    os::RecordingProcessRunner runner;
    os::ScopedProcessRunner use(runner);
    TillSettings s;
    s.printFile = printFile;
    s.drawerCode = "CHR(27)+'p'+CHR(0)+CHR(25)+CHR(250)";
    s.drawerPort = "COM1";
    // The switches are split on spaces into separate words, leading and trailing spaces dropped.
    s.bridgeSwitches = " /RAW /SEL'ladica' ";
    openDrawerThroughBridge(s);
    EXPECT_EQ(bytes(lFile), std::string("\x1bp\0\x19\xfa", 5));
    openDrawerThroughBridge(s);
    const std::string lName = drawerFileName(printFile);
    ASSERT_EQ(runner.calls().size(), 2u) << "one start per opening";
    for (const auto& call : runner.calls()) {
      // The bridge gets tiskal.exe, the switches, then the drawer file name as drawerFileName
      // gives it, still relative.
      EXPECT_EQ(call.argv, (std::vector<std::string>{"tiskal.exe", "/RAW", "/SEL'ladica'", lName}));
      EXPECT_TRUE(call.options.discardOutput);
    }
    EXPECT_EQ(core::varText("LADICA_NAZIV"), lName);
    // The code form goes to the bridge only; no serial port is opened.
    EXPECT_TRUE(events().empty()) << "no serial port for a code";
  }
}

// A COM_BREAK code through the bridge path still sends a serial break on the named port, writing
// no L file and starting no process.
TEST_F(BridgeDrawerTest, BreakCodeUsesTheNamedPortAndNeverWritesAFile) {
  struct Case {
    const char* port;
    const char* opened;
  };
  os::RecordingProcessRunner runner;
  os::ScopedProcessRunner use(runner);
  for (const Case& c : {Case{"com2", "COM2"}, Case{"LPT1", "COM1"}}) {
    TillSettings s;
    s.printFile = "RACUN.TXT";
    s.drawerCode = "COM_BREAK";
    s.drawerPort = c.port;
    openDrawerThroughBridge(s);
    const std::vector<Event> seen = events();
    ASSERT_GE(seen.size(), 2u) << c.port;
    EXPECT_EQ(seen[0].text, c.opened) << c.port;
    EXPECT_EQ(seen[1].kind, Event::Break);
    EXPECT_EQ(seen[1].length.count(), 200);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "LRACUN.TXT"));
  EXPECT_TRUE(runner.calls().empty());
  TillSettings none;
  none.printFile = "RACUN.TXT";
  // With no drawer code nothing happens at all.
  openDrawerThroughBridge(none);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "LRACUN.TXT")) << "no drawer code, no drawer";
  EXPECT_TRUE(runner.calls().empty());
}

TEST_F(BridgeDrawerTest, AFailingBridgeIsToldOnRow24WithATone) {
  os::RecordingProcessRunner runner;
  // The bridge's start is scripted to exit with status 3.
  runner.script(os::RunResult::exited(3));
  os::ScopedProcessRunner use(runner);
  TillSettings s;
  s.printFile = "RACUN.TXT";
  s.drawerCode = "CHR(7)";
  // The expectation is queued before the call: the message on row 24 waits for a key, and the kit
  // answers it with Enter.
  kit_.expectRowContains(24, " PROGRAM tiskal JE ZAVRŠIO S GREŠKOM 3").keys("Enter");
  openDrawerThroughBridge(s);
  EXPECT_TRUE(kit_.failures().empty()) << kit_.failures().front();
  EXPECT_TRUE(kit_.scriptDone());
  EXPECT_FALSE(kit_.tones().tones().empty());
  EXPECT_EQ(runner.calls().size(), 1u);
}

TEST_F(BridgeDrawerTest, ADrawerFileThatCannotBeWrittenIsToldAndNothingStarts) {
  os::RecordingProcessRunner runner;
  os::ScopedProcessRunner use(runner);
  TillSettings s;
  // The folder NEMA does not exist inside dir_, so writing the L file fails before the bridge
  // could be started.
  s.printFile = "NEMA\\RACUN.TXT";  // a folder that does not exist
  s.drawerCode = "CHR(7)";
  openDrawerThroughBridge(s);
  EXPECT_NE(kit_.screen().rowText(24).find("Datoteka ladice"), std::string::npos) << kit_.dump();
  EXPECT_FALSE(kit_.tones().tones().empty());
  EXPECT_TRUE(runner.calls().empty());
}

}  // namespace
}  // namespace zolt::retail
