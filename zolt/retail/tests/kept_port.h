// kept_port.h - a serial port the routine under test owns and closes, whose
// events stay readable in a recording port the test keeps.
#pragma once
#include <memory>
#include <string>

#include "zolt/core/platform/os/serial.h"

namespace zolt::retail::testing {

class KeptPort final : public platform::os::SerialPort {
 public:
  explicit KeptPort(std::shared_ptr<platform::os::RecordingSerialPort> p) : p_(std::move(p)) {}
  bool open(std::string_view name) override { return p_->open(name); }
  bool configure(const platform::os::SerialSettings& s) override { return p_->configure(s); }
  bool write(std::string_view b) override { return p_->write(b); }
  std::string read(std::size_t max, std::chrono::milliseconds t) override { return p_->read(max, t); }
  bool sendBreak(std::chrono::milliseconds l) override { return p_->sendBreak(l); }
  void close() override { p_->close(); }
  bool isOpen() const override { return p_->isOpen(); }
  const std::string& error() const override { return p_->error(); }

 private:
  std::shared_ptr<platform::os::RecordingSerialPort> p_;
};

// Routines open recording ports from now on; `last` is the one opened last.
inline void recordPorts(std::shared_ptr<platform::os::RecordingSerialPort>& last, bool failOpen = false) {
  platform::os::setSerialFactory([&last, failOpen] {
    last = std::make_shared<platform::os::RecordingSerialPort>();
    last->failOpen(failOpen);
    return std::unique_ptr<platform::os::SerialPort>(std::make_unique<KeptPort>(last));
  });
}

}  // namespace zolt::retail::testing
