// terminal_double.h - the hand-held terminal played on the master side of
// a pseudo-terminal pair, for the tests of the scanner imports.
#pragma once
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/platform/os/tests/pty.h"

namespace zolt::kasaw::testing {

namespace os = platform::os;

// The terminal on the master side: each reply waits for one message of the
// program (up to its CR), then sends its pieces, each after its pause.
class Terminal {
 public:
  struct Piece {
    std::string bytes;
    int pauseMs = 0;
  };
  using Reply = std::vector<Piece>;

  Terminal(os::testing::Pty& pty, std::vector<Reply> replies) : pty_(pty), replies_(std::move(replies)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Terminal() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::string> heard() {
    std::lock_guard<std::mutex> g(m_);
    return heard_;
  }

 private:
  void run() {
    std::string buf;
    std::size_t next = 0;
    while (!stop_) {
      pollfd p{pty_.master(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char c[256];
      const ssize_t n = ::read(pty_.master(), c, sizeof c);
      if (n <= 0) continue;
      buf.append(c, std::size_t(n));
      for (std::size_t cr; (cr = buf.find('\r')) != std::string::npos;) {
        {
          std::lock_guard<std::mutex> g(m_);
          heard_.push_back(buf.substr(0, cr));
        }
        buf.erase(0, cr + 1);
        if (next >= replies_.size()) continue;
        for (const Piece& piece : replies_[next]) {
          if (piece.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(piece.pauseMs));
          (void)!::write(pty_.master(), piece.bytes.data(), piece.bytes.size());
        }
        ++next;
      }
    }
  }

  os::testing::Pty& pty_;
  std::vector<Reply> replies_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::vector<std::string> heard_;
};

inline Terminal::Reply say(std::string bytes) { return {{std::move(bytes), 0}}; }
// "ACK" to "READ", the first record right after it.
inline Terminal::Reply ready(std::string first) { return {{"ACK\r", 0}, {std::move(first), 0}}; }
// A record as the terminal sends it: code, comma, quantity, two characters, CR.
inline std::string record(const std::string& code, const std::string& qty) { return code + "," + qty + "  \r"; }

}  // namespace zolt::kasaw::testing
