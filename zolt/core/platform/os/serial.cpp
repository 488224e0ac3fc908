// serial.cpp - termios serial ports, the COM port table and the recording fake.
#include "zolt/core/platform/os/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace zolt::platform::os {
namespace {

// Upper-cases byte by byte; the unsigned char cast keeps bytes above 7F from reaching std::toupper
// as negative values.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The process-wide COM table. The mutex guards both fields, and loaded stays false until the
// environment or setPortTable fills the table.
struct PortTable {
  std::mutex mutex;
  bool loaded = false;
  std::map<int, std::string> devices;  // COM number -> device
};

PortTable& table() {
  static PortTable t;
  return t;
}

// Clears the map, then reads ';'-separated "COMn=device" entries. Entries without '=', with a name
// comNumber rejects or with a blank device are skipped, and a later entry for the same number
// wins. Example: "COM1=/dev/ttyUSB0;x;com2= /dev/ttyS1 " gives 1 -> /dev/ttyUSB0 and 2 ->
// /dev/ttyS1.
void parseInto(std::map<int, std::string>& out, std::string_view text) {
  out.clear();
  while (!text.empty()) {
    const std::size_t semi = text.find(';');
    const std::string_view entry = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const int n = comNumber(entry.substr(0, eq));
    const std::string_view device = trim(entry.substr(eq + 1));
    if (n > 0 && !device.empty()) out[n] = std::string(device);
  }
}

// Only these rates are accepted; B0 marks any other rate and makes configure refuse the settings.
speed_t speedOf(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

SerialFactory& factory() {
  static SerialFactory f;
  return f;
}

}  // namespace

// Example: " com12 " is trimmed and upper-cased to COM12 and gives 12. "COM", "COM1A" and "COM0"
// give 0, so COM0 is passed on as a device path.
int comNumber(std::string_view name) {
  const std::string u = upper(trim(name));
  if (u.size() < 4 || u.compare(0, 3, "COM") != 0) return 0;
  int n = 0;
  for (std::size_t i = 3; i < u.size(); ++i) {
    // Stops before a fifth digit, so at most four digits (COM9999) are read and the int cannot
    // overflow.
    if (!std::isdigit(static_cast<unsigned char>(u[i])) || n > 999) return 0;
    n = n * 10 + (u[i] - '0');
  }
  return n;
}

void setPortTable(std::string_view text) {
  PortTable& t = table();
  std::lock_guard lock(t.mutex);
  parseInto(t.devices, text);
  // Marking the table loaded keeps serialDevice from replacing it with ZOLT_COM later.
  t.loaded = true;
}

std::string serialDevice(std::string_view name) {
  const int n = comNumber(name);
  // For a name that is not a COM name, the trimmed text is the device path.
  if (n == 0) return std::string(trim(name));
  PortTable& t = table();
  std::lock_guard lock(t.mutex);
  // The environment is read once, under the lock, on the first COM look-up; an unset variable
  // leaves the table empty.
  if (!t.loaded) {
    const char* env = std::getenv(kComVariable);
    if (env) parseInto(t.devices, env);
    t.loaded = true;
  }
  auto it = t.devices.find(n);
  // The default device is one below the COM number: COM3 gives /dev/ttyS2.
  return it != t.devices.end() ? it->second : "/dev/ttyS" + std::to_string(n - 1);
}

// --- PosixSerialPort ---------------------------------------------------------

PosixSerialPort::PosixSerialPort()
    : PosixSerialPort([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
                      [](int fd, unsigned long request) { return ::ioctl(fd, request); }) {}

PosixSerialPort::PosixSerialPort(Sleeper sleeper, LineControl control)
    : sleeper_(std::move(sleeper)), control_(std::move(control)) {}

PosixSerialPort::~PosixSerialPort() { close(); }

// Uses errno as it stands, so it must be called straight after the failing call; it returns false
// for the caller to pass on.
bool PosixSerialPort::fail(const std::string& what) {
  error_ = device_ + ": " + what + ": " + std::strerror(errno);
  return false;
}

bool PosixSerialPort::open(std::string_view name) {
  // Reopening closes the previous descriptor first.
  close();
  error_.clear();
  device_ = serialDevice(name);
  // O_NOCTTY keeps the port from becoming the controlling terminal. O_NONBLOCK makes later reads
  // and writes return instead of waiting, and read and write rely on that.
  fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return fail("open");
  return true;
}

bool PosixSerialPort::configure(const SerialSettings& s) {
  if (fd_ < 0) {
    error_ = "port not open";
    return false;
  }
  const speed_t speed = speedOf(s.baud);
  // Every field is checked before the device is touched, so rejected settings leave the port as it
  // was.
  if (speed == B0 || s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2) ||
      (s.parity != 'N' && s.parity != 'E' && s.parity != 'O')) {
    error_ = device_ + ": unsupported settings";
    return false;
  }
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return fail("tcgetattr");
  ::cfmakeraw(&t);
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  // Clears the size, parity, stop-bit and hardware flow-control bits so that only the requested
  // framing is set below. CLOCAL ignores the modem status lines, and CREAD enables the receiver.
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
  if (s.parity != 'N') t.c_cflag |= PARENB | (s.parity == 'O' ? PARODD : 0);
  if (s.stopBits == 2) t.c_cflag |= CSTOPB;
  // No software flow control, so XON and XOFF bytes pass through as data.
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
  // With both values at 0, a read returns at once with what is buffered; read does its waiting
  // with poll instead.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) return fail("tcsetattr");
  return true;
}

bool PosixSerialPort::write(std::string_view bytes) {
  if (fd_ < 0) {
    error_ = "port not open";
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(std::size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN, meaning the output buffer is full, or a zero-byte write falls through to wait for
    // room.
    if (n < 0 && errno != EAGAIN) return fail("write");
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, 2000) <= 0) {  // the device takes nothing for 2 s
      errno = ETIMEDOUT;
      return fail("write");
    }
  }
  return true;
}

std::string PosixSerialPort::read(std::size_t max, std::chrono::milliseconds timeout) {
  std::string out;
  if (fd_ < 0 || max == 0) return out;
  pollfd p{fd_, POLLIN, 0};
  // Waits for the first byte only; a time-out or a poll failure returns an empty string.
  if (::poll(&p, 1, int(timeout.count())) <= 0) return out;
  out.resize(max);
  std::size_t got = 0;
  while (got < max) {
    const ssize_t n = ::read(fd_, out.data() + got, max - got);
    if (n > 0) {
      got += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Under O_NONBLOCK an empty buffer gives EAGAIN here, which ends the read with what was taken.
    break;  // nothing more has arrived
  }
  out.resize(got);
  return out;
}

bool PosixSerialPort::sendBreak(std::chrono::milliseconds length) {
  if (fd_ < 0) {
    error_ = "port not open";
    return false;
  }
  // The line stays in break for the length handed to the sleeper; control_ and sleeper_ are the
  // injected ioctl and sleep.
  if (control_(fd_, TIOCSBRK) != 0) return fail("break on");
  sleeper_(length);
  if (control_(fd_, TIOCCBRK) != 0) return fail("break off");
  return true;
}

void PosixSerialPort::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 makes a second close, such as the one in the destructor, do nothing.
  fd_ = -1;
}

// --- RecordingSerialPort -----------------------------------------------------

bool RecordingSerialPort::open(std::string_view name) {
  events_.push_back({Event::Open, std::string(name)});
  if (failOpen_) {
    error_ = std::string(name) + ": open refused";
    return false;
  }
  open_ = true;
  return true;
}

bool RecordingSerialPort::configure(const SerialSettings& settings) {
  events_.push_back({Event::Configure, {}, settings});
  // The call is recorded even when the port is not open, and in that case it reports failure.
  return open_;
}

bool RecordingSerialPort::write(std::string_view bytes) {
  events_.push_back({Event::Write, std::string(bytes)});
  return open_;
}

std::string RecordingSerialPort::read(std::size_t max, std::chrono::milliseconds) {
  std::string s;
  if (open_ && !incoming_.empty()) {
    // One fed string answers one read; bytes beyond max are dropped, not kept for the next read.
    s = incoming_.front().substr(0, max);
    incoming_.erase(incoming_.begin());
  }
  // Each read is recorded with what it returned, including an empty result.
  events_.push_back({Event::Read, s});
  return s;
}

bool RecordingSerialPort::sendBreak(std::chrono::milliseconds length) {
  events_.push_back({Event::Break, {}, {}, length});
  return open_;
}

void RecordingSerialPort::close() {
  // Recorded even when the port was never opened.
  events_.push_back({Event::Close, {}});
  open_ = false;
}

std::string RecordingSerialPort::written() const {
  std::string s;
  for (const Event& e : events_)
    if (e.kind == Event::Write) s += e.text;
  return s;
}

std::unique_ptr<SerialPort> makeSerialPort() {
  // An empty factory tests false, so the real port is used.
  if (factory()) return factory()();
  return std::make_unique<PosixSerialPort>();
}

void setSerialFactory(SerialFactory f) { factory() = std::move(f); }

}  // namespace zolt::platform::os
