// pty.h - a pseudo-terminal pair for tests of serial devices: the port opens
// the slave by its name, the test plays the device on the master side.
#pragma once
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace zolt::platform::os::testing {

class Pty {
 public:
  Pty() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) name_ = name;
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  int master() const { return master_; }

  // Reads from the master until `n` bytes came or `idleMs` passed without any.
  std::string take(std::size_t n, int idleMs = 1000) {
    std::string out;
    char buf[512];
    while (out.size() < n) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, idleMs) <= 0) break;
      const ssize_t got = ::read(master_, buf, sizeof buf);
      if (got <= 0) break;
      out.append(buf, std::size_t(got));
    }
    return out;
  }
  // Everything written so far.
  std::string drain() { return take(std::string::npos, 50); }

 private:
  int master_ = -1, slave_ = -1;
  std::string name_;
};

}  // namespace zolt::platform::os::testing
