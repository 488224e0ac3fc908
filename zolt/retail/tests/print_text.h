// print_text.h - a report written into a print file and read back as UTF-8
// text without printer codes, split into pages at the form feeds.
#pragma once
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

// The last print file (NAZIV) as text.
inline std::string lastPrint() {
  std::ifstream in(platform::os::mapPathForOpen(core::varText("NAZIV")), std::ios::binary);
  return plainPrint(std::string(std::istreambuf_iterator<char>(in), {}));
}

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
