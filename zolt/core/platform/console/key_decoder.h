// key_decoder.h - raw terminal input bytes to key codes (keys.h).
//
// Understands what xterm-compatible terminals, tmux and the Linux console
// send: CSI and SS3 sequences with xterm modifier parameters (Shift, Alt,
// Ctrl), the rxvt "~ ^ $ @" forms, Esc followed by a character for Alt, Esc
// Esc before a sequence for Alt, control bytes for Ctrl+letter, and UTF-8
// text, which becomes code-page-852 bytes. The sequences are data (tables in
// key_decoder.cpp). A sequence that is complete but unknown (mouse reports,
// focus events, answers to queries) is dropped whole. A lone Esc is only
// known for what it is when no further byte follows within kEscTimeout; the
// caller then calls expire().
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::platform::console {

class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds kEscTimeout{40};

  // Appends bytes read from the terminal.
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // Next complete key; 0 when the buffer is empty or holds an incomplete prefix.
  int next();
  // True when bytes are buffered that may still be the start of a sequence.
  bool pending() const { return !buffer_.empty(); }
  // Called when no byte came within kEscTimeout: settles the buffered prefix
  // (a lone Esc is Esc, Esc and a letter Alt+letter, a cut sequence is
  // dropped) and returns the next key, 0 when none.
  int expire();

 private:
  int take(bool final);
  std::string buffer_;
};

// Decodes a complete byte string, expiring at its end (for tests and fuzzing).
std::vector<int> decodeKeys(std::string_view bytes);

}  // namespace zolt::platform::console
