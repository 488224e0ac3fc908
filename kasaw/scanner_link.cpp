// scanner_link.cpp - framing and handshake of the hand-held terminal's link.
#include "kasaw/scanner_link.h"

#include <cstdlib>

#include "zolt/core/util.h"

namespace zolt::kasaw {

namespace os = platform::os;
using namespace std::chrono;

namespace {

// Longer than any record of the terminal: a line that never ends is cut off.
constexpr std::size_t kRecordLimit = 4000;

std::string capitals(std::string_view s) {
  std::string out;
  for (char ch : s)
    if (ch >= 'A' && ch <= 'Z') out += ch;
  return out;
}

milliseconds g_recordWait{3000};

}  // namespace

milliseconds recordWaitDefault() { return g_recordWait; }
void setRecordWait(milliseconds wait) { g_recordWait = wait; }

double ScanRecord::value() const { return std::strtod(quantity.c_str(), nullptr); }

ScanRecord parseScanRecord(std::string_view record) {
  ScanRecord r;
  r.raw = std::string(record);
  if (capitals(record).rfind("OVER", 0) == 0) {
    r.kind = ScanRecord::Kind::End;
    return r;
  }
  r.kind = ScanRecord::Kind::Data;
  // Blanks around, then the three characters that close every record.
  std::size_t from = 0, to = record.size();
  while (from < to && record[from] == ' ') ++from;
  while (to > from && record[to - 1] == ' ') --to;
  to = to - from > 3 ? to - 3 : from;
  std::string data;
  for (char ch : record.substr(from, to - from))
    if (ch >= 44 && ch <= 57) data += ch;  // , - . / and digits
  const std::size_t comma = data.find(',');
  r.code = data.substr(0, comma);
  if (comma != std::string::npos) r.quantity = data.substr(comma + 1, 10);
  return r;
}

int terminalPort(std::string_view setting) {
  const std::string t = core::trim(setting);
  int n = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9' || n > 99) return 0;
    n = n * 10 + (ch - '0');
  }
  return n;
}

ScannerLink::ScannerLink(milliseconds recordWait) : wait_(recordWait) {}
ScannerLink::~ScannerLink() { close(); }

ScannerLink::Open ScannerLink::open(int port) {
  close();
  port_ = os::makeSerialPort();
  if (port <= 0 || !port_->open("COM" + std::to_string(port))) {
    port_.reset();
    return Open::NoPort;
  }
  if (!port_->configure({9600, 'N', 8, 1})) {
    close();
    return Open::NotSet;
  }
  return Open::Ok;
}

void ScannerLink::close() {
  if (port_) port_->close();
  port_.reset();
  pending_.clear();
}

bool ScannerLink::readMessage(std::string& out, milliseconds wait) {
  out.clear();
  for (;;) {
    const std::size_t cr = pending_.find('\r');
    if (cr != std::string::npos) {
      out = pending_.substr(0, cr + 1);
      pending_.erase(0, cr + 1);
      return true;
    }
    if (pending_.size() > kRecordLimit || !port_) break;
    // The wait starts again with every piece that comes.
    const std::string got = port_->read(kRecordLimit, wait);
    if (got.empty()) break;
    pending_ += got;
  }
  out = pending_;
  pending_.clear();
  return false;
}

void ScannerLink::drain(milliseconds quiet) {
  pending_.clear();
  // The terminal sends nothing new before it is acknowledged: whatever comes
  // until the line is quiet or a CR ends it is the rest of the cut record.
  while (port_) {
    const std::string got = port_->read(kRecordLimit, quiet);
    if (got.empty() || got.find('\r') != std::string::npos) break;
  }
}

ScannerLink::Hello ScannerLink::handshake(const std::function<bool()>& cancelled) {
  for (;;) {
    if (!port_ || !port_->write("READ\r")) return Hello::Cancelled;
    std::string answer;
    const bool whole = readMessage(answer, milliseconds(300));
    std::string caps = capitals(answer);
    if (caps.size() > 3) caps = caps.substr(caps.size() - 3);
    if (whole && caps == "ACK") return Hello::Ready;
    if (whole && caps == "NAK") return Hello::NotReady;
    if (!whole) drain(milliseconds(100));
    if (cancelled && cancelled()) return Hello::Cancelled;
  }
}

ScanRecord ScannerLink::next() {
  std::string record;
  if (readMessage(record, wait_)) return parseScanRecord(record);
  ScanRecord r;
  r.raw = record;
  r.kind = record.empty() ? ScanRecord::Kind::Silent : ScanRecord::Kind::CutOff;
  // The rest of a cut-off record must not begin the next one.
  if (!record.empty()) drain(wait_);
  return r;
}

bool ScannerLink::ack() { return port_ && port_->write("ACK\r"); }

}  // namespace zolt::kasaw
