// Serial ports: the COM table, the data path over a pseudo-terminal at 9600
// 8N1, short reads, the break length and the recording fake.
#include "zolt/core/platform/os/serial.h"
#include "zolt/core/platform/os/tests/pty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zolt::platform::os {
namespace {

using std::chrono::milliseconds;

using testing::Pty;

TEST(SerialPort, BytesArriveUnchangedAt9600_8N1) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  // The table maps the name COM3 to the pty's slave path; open accepts the name in lower case.
  setPortTable("COM3=" + pty.name());
  PosixSerialPort port;
  ASSERT_TRUE(port.open("com3")) << port.error();
  ASSERT_TRUE(port.configure({9600, 'N', 8, 1})) << port.error();

  // The settings are read back from the port's own descriptor: 8 data bits with no parity, no
  // second stop bit and no hardware flow control. OPOST, IXON and ICRNL are off, so CR, LF and
  // XON/XOFF bytes pass through unchanged.
  termios t{};
  ASSERT_EQ(::tcgetattr(port.fd(), &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(::cfgetispeed(&t), speed_t(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);  // no newline translation
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);

  // Every byte value, control characters, CR, LF and XON/XOFF included.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  ASSERT_TRUE(port.write(all)) << port.error();
  EXPECT_EQ(pty.take(all.size()), all);

  // The device answers; a read takes at most what was asked and what arrived.
  ASSERT_EQ(::write(pty.master(), "ACK\r", 4), 4);
  // read returns at most the count asked: the first three bytes, then only the single "\r" left
  // over although 29 were asked.
  EXPECT_EQ(port.read(3, milliseconds(1000)), "ACK");
  EXPECT_EQ(port.read(29, milliseconds(1000)), "\r");
  // With a zero wait and nothing pending, read returns an empty string at once.
  EXPECT_EQ(port.read(29, milliseconds(0)), "");  // nothing more arrived
  port.close();
  EXPECT_FALSE(port.isOpen());
  // Clearing the table keeps the pty's name from leaking into later tests.
  setPortTable("");
}

TEST(SerialPort, OpenAndSettingsFailuresAreReported) {
  PosixSerialPort port;
  EXPECT_FALSE(port.open("/nonexistent/ttyZ9"));
  // The error message names the path that failed to open.
  EXPECT_NE(port.error().find("/nonexistent/ttyZ9"), std::string::npos);
  EXPECT_FALSE(port.write("x"));
  EXPECT_FALSE(port.sendBreak(milliseconds(200)));

  Pty pty;
  ASSERT_TRUE(pty.ok());
  // open also takes a device path directly, not only a COM name.
  ASSERT_TRUE(port.open(pty.name()));
  // 9601 is not a supported rate and 'X' is no parity letter; 2400 with even parity, 7 data bits
  // and 2 stop bits is accepted.
  EXPECT_FALSE(port.configure({9601, 'N', 8, 1}));
  EXPECT_FALSE(port.configure({9600, 'X', 8, 1}));
  EXPECT_TRUE(port.configure({2400, 'E', 7, 2}));
}

TEST(SerialPort, BreakHoldsTheLineForExactlyTheLengthAsked) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  std::vector<std::string> calls;
  // The injected sleep and ioctl hooks record the order of calls: set break, sleep for the length
  // asked, clear break.
  PosixSerialPort port([&](milliseconds d) { calls.push_back("sleep " + std::to_string(d.count())); },
                       [&](int fd, unsigned long request) {
                         calls.push_back(request == TIOCSBRK ? "on" : request == TIOCCBRK ? "off" : "?");
                         return ::ioctl(fd, request);
                       });
  ASSERT_TRUE(port.open(pty.name()));
  ASSERT_TRUE(port.sendBreak(milliseconds(200))) << port.error();
  EXPECT_EQ(calls, (std::vector<std::string>{"on", "sleep 200", "off"}));

  // A line that refuses the break is not slept on and reports the failure.
  PosixSerialPort refusing([&](milliseconds) { calls.push_back("sleep"); },
                           [](int, unsigned long) {
                             // The hook fails the way ioctl does, returning -1 with errno set.
                             errno = ENOTTY;
                             return -1;
                           });
  calls.clear();
  ASSERT_TRUE(refusing.open(pty.name()));
  EXPECT_FALSE(refusing.sendBreak(milliseconds(200)));
  // Because the break could not be set, no sleep happens.
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(refusing.error().find("break"), std::string::npos);
}

TEST(SerialPort, FactoryHandsOutTheRecordingFake) {
  auto* last = static_cast<RecordingSerialPort*>(nullptr);
  // The factory's ports become what makeSerialPort returns. `last` is a raw pointer into the port
  // that `port` owns, so it is valid only while `port` lives.
  setSerialFactory([&] {
    auto p = std::make_unique<RecordingSerialPort>();
    last = p.get();
    return p;
  });
  std::unique_ptr<SerialPort> port = makeSerialPort();
  ASSERT_NE(last, nullptr);
  // Fed bytes are what read returns; once they are used up, read gives an empty string.
  last->feed("ACK");
  ASSERT_TRUE(port->open("COM2"));
  EXPECT_TRUE(port->configure({}));
  EXPECT_TRUE(port->write("READ\r"));
  EXPECT_EQ(port->read(3, milliseconds(100)), "ACK");
  EXPECT_EQ(port->read(3, milliseconds(100)), "");
  EXPECT_TRUE(port->sendBreak(milliseconds(200)));
  port->close();

  const auto& ev = last->events();
  // The seven events are the open, configure, write, both reads, the break and the close, in call
  // order.
  ASSERT_EQ(ev.size(), 7u);
  EXPECT_EQ(ev[0].text, "COM2");
  EXPECT_EQ(ev[1].settings, SerialSettings{});
  EXPECT_EQ(last->written(), "READ\r");
  EXPECT_EQ(ev[5].kind, RecordingSerialPort::Event::Break);
  EXPECT_EQ(ev[5].length, milliseconds(200));
  EXPECT_EQ(ev[6].kind, RecordingSerialPort::Event::Close);
  // An empty factory restores the default for later tests.
  setSerialFactory({});
}

}  // namespace
}  // namespace zolt::platform::os
