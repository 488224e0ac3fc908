// utf8_fuzz.cpp - UTF-8 decoding never stalls, re-encodes to what it decodes,
// and CP852 bytes survive the trip through UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zolt/core/platform/text/codepage.h"

namespace cp = zolt::platform::cp;

// Decodes the fuzz input one code point at a time, aborting if nextUtf8 fails to move forward or
// moves past the end, and re-encodes each code point with appendUtf8. Decoding that output must
// give the same code points, so each U+FFFD produced for bad bytes has to be stable. Any byte
// string must also come back unchanged from CP852 through UTF-8, and upper after lower after upper
// must equal the first uppercase result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::string reencoded;
  std::u32string decoded;
  for (std::size_t pos = 0; pos < input.size();) {
    const std::size_t before = pos;
    const char32_t c = cp::nextUtf8(input, pos);
    if (pos <= before || pos > input.size()) std::abort();
    decoded.push_back(c);
    cp::appendUtf8(reencoded, c);
  }
  std::u32string again;
  for (std::size_t pos = 0; pos < reencoded.size();) again.push_back(cp::nextUtf8(reencoded, pos));
  if (again != decoded) std::abort();

  if (cp::utf8ToCp852(cp::cp852ToUtf8(input)) != input) std::abort();
  if (cp::upper852(cp::lower852(cp::upper852(input))) != cp::upper852(input)) std::abort();
  return 0;
}
