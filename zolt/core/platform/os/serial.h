// serial.h - serial ports: "COMn" names mapped to devices, termios framing,
// writes, short reads and breaks of an exact length; a recording fake.
//
// Port table: process-wide, read on first use from the environment variable
// ZOLT_COM ("COM1=/dev/ttyUSB0;COM2=/dev/ttyS1"). A COM name without an entry
// maps to the PC's own port, COMn -> /dev/ttyS(n-1). A name that is not
// "COM" and a number (any case) is taken as a device path as it stands.
//
// A port is opened without becoming the controlling terminal, in raw mode
// without flow control, so that nothing the devices send is changed and a
// missing handshake line never blocks. Reads return what has arrived: they
// wait up to a time-out for the first byte and then take only what is
// already there. A break holds the line in the break state for the given
// time (TIOCSBRK, sleep, TIOCCBRK); the sleep and the line control are
// injectable, so tests measure the break without waiting.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::platform::os {

inline constexpr const char* kComVariable = "ZOLT_COM";

// --- Port table --------------------------------------------------------------
// Replaces the table from text in the ZOLT_COM form; malformed entries are skipped.
void setPortTable(std::string_view text);
// The device of "COMn" (any case); other names are returned as they are.
std::string serialDevice(std::string_view name);
// The number n of "COMn" (any case, blanks around ignored); 0 when it is not one.
int comNumber(std::string_view name);

// --- Ports -------------------------------------------------------------------
struct SerialSettings {
  int baud = 9600;
  char parity = 'N';  // N, E or O
  int dataBits = 8;   // 5..8
  int stopBits = 1;   // 1 or 2
  bool operator==(const SerialSettings&) const = default;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // "COM1" or a device path; false (error() says why) when it cannot be opened.
  virtual bool open(std::string_view name) = 0;
  virtual bool configure(const SerialSettings& settings) = 0;
  // Writes every byte; false when the device refused or timed out.
  virtual bool write(std::string_view bytes) = 0;
  // Up to `max` bytes of what has arrived, waiting at most `timeout` for the first.
  virtual std::string read(std::size_t max, std::chrono::milliseconds timeout) = 0;
  virtual bool sendBreak(std::chrono::milliseconds length) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual const std::string& error() const = 0;
};

using Sleeper = std::function<void(std::chrono::milliseconds)>;
// Issues a line-control request (TIOCSBRK or TIOCCBRK) on a descriptor; 0 or -1 with errno.
using LineControl = std::function<int(int fd, unsigned long request)>;

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort();  // real sleep, real ioctl
  PosixSerialPort(Sleeper sleeper, LineControl control);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  bool open(std::string_view name) override;
  bool configure(const SerialSettings& settings) override;
  bool write(std::string_view bytes) override;
  std::string read(std::size_t max, std::chrono::milliseconds timeout) override;
  bool sendBreak(std::chrono::milliseconds length) override;
  void close() override;
  bool isOpen() const override { return fd_ >= 0; }
  const std::string& error() const override { return error_; }
  int fd() const { return fd_; }

 private:
  bool fail(const std::string& what);

  Sleeper sleeper_;
  LineControl control_;
  int fd_ = -1;
  std::string device_;
  std::string error_;
};

// Records what is done to the port; reads are served from fed bytes.
class RecordingSerialPort final : public SerialPort {
 public:
  struct Event {
    enum Kind { Open, Configure, Write, Read, Break, Close } kind;
    std::string text;            // Open: the name; Write/Read: the bytes
    SerialSettings settings{};   // Configure
    std::chrono::milliseconds length{0};  // Break
  };

  bool open(std::string_view name) override;
  bool configure(const SerialSettings& settings) override;
  bool write(std::string_view bytes) override;
  std::string read(std::size_t max, std::chrono::milliseconds timeout) override;
  bool sendBreak(std::chrono::milliseconds length) override;
  void close() override;
  bool isOpen() const override { return open_; }
  const std::string& error() const override { return error_; }

  // Bytes the next reads return, one string per read.
  void feed(std::string bytes) { incoming_.push_back(std::move(bytes)); }
  void failOpen(bool on) { failOpen_ = on; }
  const std::vector<Event>& events() const { return events_; }
  // Everything written, joined.
  std::string written() const;

 private:
  std::vector<Event> events_;
  std::vector<std::string> incoming_;
  bool open_ = false;
  bool failOpen_ = false;
  std::string error_;
};

// Ports the routines open: the real kind unless a test installs a factory.
using SerialFactory = std::function<std::unique_ptr<SerialPort>()>;
std::unique_ptr<SerialPort> makeSerialPort();
void setSerialFactory(SerialFactory factory);  // empty: the real ports again

}  // namespace zolt::platform::os
