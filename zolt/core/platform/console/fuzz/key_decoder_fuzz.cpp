// Fuzzes the key decoder: any bytes, read in any pieces, decode to the same
// keys as in one piece, and every key is a code of the scheme.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "zolt/core/platform/console/key_decoder.h"

using zolt::platform::console::KeyDecoder;
using zolt::platform::console::decodeKeys;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t piece = data[0] % 7 + 1;  // the size of each read
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<int> whole = decodeKeys(bytes);
  KeyDecoder d;
  std::vector<int> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    d.feed(bytes.substr(at, piece));
    while (int k = d.next()) pieces.push_back(k);
  }
  for (;;) {
    int k = d.next();
    if (k == 0 && d.pending()) k = d.expire();
    if (k == 0 && !d.pending()) break;
    if (k != 0) pieces.push_back(k);
  }
  if (pieces != whole) std::abort();
  for (int k : whole)
    if (k == 0 || k < -47 || k > 421) std::abort();
  return 0;
}
