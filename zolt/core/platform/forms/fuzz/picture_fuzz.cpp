// Fuzz target: a picture and a key sequence applied to an edit buffer.
// Input: first byte the value kind, then the picture up to a NUL, then keys.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zolt/core/platform/forms/picture.h"

using zolt::platform::Value;
using zolt::platform::forms::EditBuffer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string picture = rest.substr(0, nul);
  const std::string keys = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
  Value v;
  switch (data[0] % 5) {
    case 0: v = Value::character(keys.substr(0, 20)); break;
    case 1: v = Value::number(double(size) * 1.5, int(data[0] % 20), int(data[0] % 4)); break;
    case 2: v = Value::date(2451545 + data[0]); break;
    case 3: v = Value::logical(data[0] & 1); break;
    default: break;
  }
  EditBuffer b(v, picture);
  for (unsigned char k : keys) {
    switch (k % 12) {
      case 0: b.left(); break;
      case 1: b.right(); break;
      case 2: b.home(); break;
      case 3: b.end(); break;
      case 4: b.backspace(); break;
      case 5: b.del(); break;
      case 6: b.clearToEnd(); break;
      case 7: b.wordLeft(); break;
      case 8: b.wordRight(); break;
      default: b.type(k, k & 1); break;
    }
    (void)b.display(k & 2);
  }
  std::string error;
  (void)b.value(&error);
  return 0;
}
