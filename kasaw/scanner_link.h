// scanner_link.h - the serial link to the hand-held terminal: the port of
// KNT_USL at 9600 8N1, the handshake ("READ" answered "ACK" or "NAK") and
// its records, each "code,quantity" followed by three characters the last
// of which is the CR that ends every message of the link; "OVER" ends the
// data.
//
// A record is read up to and including its CR, with a time-out; one split
// over several reads is read whole. The trimming of the terminal's format
// (blanks, then the last three characters) applies to the whole record. A
// record cut off by the time-out is never taken: what is left of it is
// drained before the terminal is asked for the next one.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zolt/core/platform/os/serial.h"

namespace zolt::kasaw {

// One record as read.
struct ScanRecord {
  enum class Kind {
    Data,     // a whole record: code and quantity (may be empty)
    End,      // "OVER"
    CutOff,   // the time-out cut it: `raw` holds what came
    Silent,   // nothing came within the time-out
  };
  Kind kind = Kind::Silent;
  std::string code;      // the text before the comma
  std::string quantity;  // the text after it, at most 10 characters
  std::string raw;       // the record as it came, CR included
  double value() const;  // the quantity as a number
};

// The terminal format of one whole record (CR included).
ScanRecord parseScanRecord(std::string_view record);

// The longest pause inside a record (3 s; tests shorten it).
std::chrono::milliseconds recordWaitDefault();
void setRecordWait(std::chrono::milliseconds wait);

class ScannerLink {
 public:
  enum class Open { Ok, NoPort, NotSet };
  enum class Hello { Ready, NotReady, Cancelled };

  // `recordWait`: the longest pause inside a record and before one starts.
  explicit ScannerLink(std::chrono::milliseconds recordWait = recordWaitDefault());
  ~ScannerLink();

  // Opens COMn and sets 9600, N, 8, 1.
  Open open(int port);
  // Sends "READ" until the terminal answers "ACK" (Ready) or "NAK"; `cancelled`
  // is asked between tries (Esc within 0.1 s).
  Hello handshake(const std::function<bool()>& cancelled);
  // The next record; a cut-off one has been drained.
  ScanRecord next();
  // "ACK": the record was taken, the terminal may send the next.
  bool ack();
  void close();

 private:
  // Up to and including the next CR; false when the time-out came first
  // (`out` holds what came).
  bool readMessage(std::string& out, std::chrono::milliseconds wait);
  void drain(std::chrono::milliseconds quiet);

  std::chrono::milliseconds wait_;
  std::unique_ptr<platform::os::SerialPort> port_;
  std::string pending_;  // bytes read past the last CR
};

// The port number of the setting text ("2" -> 2); 0 when it is none.
int terminalPort(std::string_view setting);

}  // namespace zolt::kasaw
