// print_text.h - a report written into a print file and read back as UTF-8
// text without printer codes, split into pages at the form feeds.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "zolt/core/output/report.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/util.h"

namespace zolt::retail::testing {

inline std::string plainPrint(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1B') {
      ++i;
      continue;
    }
    if (s[i] == '\r' || (static_cast<unsigned char>(s[i]) < 0x20 && s[i] != '\n' && s[i] != '\f')) continue;
    out += s[i];
  }
  return platform::cp::cp852ToUtf8(out);
}

// Where `bytes` holds a UTF-8 multi-byte sequence (a lead byte with all its
// continuation bytes), npos when none. Print files are code page 852, where
// such runs do not occur in text: one is a literal that missed the conversion.
inline std::size_t utf8At(const std::string& bytes) {
  const auto cont = [&](std::size_t i) {
    return i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
    if (n == 0) continue;
    bool all = true;
    for (std::size_t k = 1; k <= n; ++k) all = all && cont(i + k);
    if (all) return i;
  }
  return std::string::npos;
}

// The raw bytes of the last print file (NAZIV); a failure names any UTF-8
// in it, with the line it stands on.
inline std::string lastPrintBytes() {
  std::ifstream in(platform::os::mapPathForOpen(core::varText("NAZIV")), std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (const std::size_t at = utf8At(bytes); at != std::string::npos) {
    const std::size_t b = bytes.rfind('\n', at), e = bytes.find('\n', at);
    const std::string line = bytes.substr(b == std::string::npos ? 0 : b + 1,
                                          e == std::string::npos ? std::string::npos : e - (b == std::string::npos ? 0 : b + 1));
    ADD_FAILURE() << "UTF-8 in the print file " << core::varText("NAZIV") << " at byte " << at << ": " << line;
  }
  return bytes;
}

// The last print file (NAZIV) as text (its bytes checked for UTF-8).
inline std::string lastPrint() { return plainPrint(lastPrintBytes()); }

inline std::vector<std::string> pages(const std::string& text) {
  std::vector<std::string> out(1);
  for (char ch : text) {
    if (ch == '\f') out.emplace_back();
    else out.back() += ch;
  }
  while (out.size() > 1 && out.back().find_first_not_of(" \n") == std::string::npos) out.pop_back();
  return out;
}

inline bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The line of `text` that contains `what` ("" when none).
inline std::string lineWith(const std::string& text, const std::string& what) {
  std::size_t at = text.find(what);
  if (at == std::string::npos) return {};
  std::size_t b = text.rfind('\n', at);
  std::size_t e = text.find('\n', at);
  b = b == std::string::npos ? 0 : b + 1;
  return text.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

}  // namespace zolt::retail::testing
