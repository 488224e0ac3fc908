// letters.cpp - national-letter conversions of texts and print files.
#include "zolt/core/output/letters.h"

#include <fstream>
#include <iterator>

#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace cp = platform::cp;
using platform::Value;

namespace {

// Scans left to right and resumes after each match, so the inserted text is never searched again.
// For example, "a--b" with "--" replaced by two dashes gives "a" + two dashes + "b".
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// The mode text of a settings variable, blanks removed at both ends, upper case.
std::string mode(std::string_view name) { return upper(trim(varText(name))); }

// These adapters all share one shape, so any of them can be passed as the function pointer that
// convertFile takes.
std::string identity(std::string_view s) { return std::string(s); }
std::string to1250(std::string_view s) { return cp::cp852To1250(s); }
std::string toPlain(std::string_view s) { return cp::cp852ToPlain(s); }
std::string to7bit(std::string_view s) { return cp::cp852To7bit(s); }
std::string toRtf(std::string_view s) { return rtfDocument(cp::cp852To1250(s)); }

}  // namespace

// Only a text value is converted, only outside receipt printing, and only when EKR_CP, blanks
// trimmed, is exactly "852". Any other value comes back as given.
Value EKR_CZS(const Value& value, bool receiptPrint) {
  if (!value.isText() || receiptPrint || trim(varText("EKR_CP")) != "852") return value;
  Value out = value;
  out.mutableText() = cp::sevenBitTo852(value.text());
  return out;
}

std::string EKR_CZS(std::string_view text, bool receiptPrint) {
  return EKR_CZS(Value::character(std::string(text)), receiptPrint).text();
}

std::string CZS(std::string_view text) { return CZS(text, varText("M_MAL_CP")); }

// The order of tests decides overlapping codes: "852" and "437" match as prefixes, while "CZS" and
// "WIN" must match exactly after trimming and upper-casing. So "852X" takes the first branch, and
// "WIN98" falls through unchanged.
std::string CZS(std::string_view text, std::string_view codePage) {
  const std::string m = upper(trim(codePage));
  if (m.rfind("852", 0) == 0) return cp::sevenBitTo852(text);
  if (m == "CZS") return cp::cp852ToPlain(cp::sevenBitToPlain(text));
  if (m.empty() || m.rfind("437", 0) == 0) return cp::cp852To7bit(text);
  if (m == "WIN") return cp::sevenBitTo1250(cp::cp852To1250(text));
  return std::string(text);
}

std::string CRO_ZN(std::string_view text) {
  std::string out = cp::sevenBitToPlain(cp::upper852(text));
  // The result is padded with blanks or cut to the byte length of the input, so a fixed-width
  // display field keeps its width.
  out.resize(text.size(), ' ');
  return out;
}

std::string rtfBody(std::string_view win1250) {
  const std::string dash = "\x96";
  std::string t(win1250);
  // "--" is handled before dash + "-", so a run of hyphens ends up as dashes. For "---", the first
  // pass gives dash, dash, "-", and the second turns the remaining dash + "-" pair into two
  // dashes, which yields three dashes.
  t = replaceAll(std::move(t), "--", dash + dash);
  t = replaceAll(std::move(t), dash + "-", dash + dash);
  // Line ends are handled before form feeds, so the CR LF that a page mark inserts does not get a
  // second "\par".
  t = replaceAll(std::move(t), "\r\n", "\\par\r\n");
  t = replaceAll(std::move(t), "\f", "\\par\r\n*page*\r\n\\par");
  const std::pair<const char*, const char*> markup[] = {
      {"<U>", "\\f1\\fs14"}, {"<S>", "\\f0\\b\\i\\fs28"}, {"<N>", "\\f0\\fs20"}, {"<P>", "\\f0\\b0\\i0\\fs20"},
      {"<fs", "\\f1\\fs"},   {"<b1>", "\\b1 "},           {"<b0>", "\\b0 "},
  };
  for (const auto& [from, to] : markup) t = replaceAll(std::move(t), from, to);
  // Ctrl+Z bytes are dropped so that an end-of-file mark does not end up in the RTF.
  std::erase(t, '\x1A');
  return t;
}

std::string rtfDocument(std::string_view win1250) {
  // Each header line ends in CR LF so that the text never runs into the last control word.
  return "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset238 Monospac821 BT;}"
         "{\\f1\\fmodern\\fprq1\\fcharset0 Oratorij10 BT;}}\r\n"
         "{\\colortbl ;\\red0\\green0\\blue0;}\r\n"
         "\\viewkind4\\uc1\\pard\\cf1\\lang1050\\f0\\fs20\r\n" +
         rtfBody(win1250) + "}";
}

bool convertFile(std::string_view from, std::string_view to, std::string (*convert)(std::string_view)) {
  std::string text;
  {
    std::ifstream in(platform::os::mapPathForOpen(from), std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
  }
  const std::string out = convert(text);
  std::ofstream file(platform::os::mapPathForCreate(to), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(out.data(), std::streamsize(out.size()));
  // Closing flushes the buffered output; a write error that shows up only at this point still
  // makes the result false.
  file.close();
  return !file.fail();
}

bool CONVERT_U_437() { return convertFile(varText("NAZIV"), varText("NAZIV852"), to7bit); }

bool CONVERT_U_852() {
  const std::string m = mode("POZ_BR");
  // POZ_BR "W" gives RTF, "C" gives plain letters, blank gives 7-bit, and any other mode copies
  // the bytes unchanged.
  auto convert = m == "W" ? toRtf : m == "C" ? toPlain : m.empty() ? to7bit : identity;
  return convertFile(varText("NAZIV"), varText("NAZIV852"), convert);
}

namespace {

bool convertReceiptFile(bool czsPlain) {
  const std::string m = trim(varText("M_MAL_CP"));
  // Here M_MAL_CP is compared case-sensitively, except for the "WIN" prefix, which is upper-cased
  // first. So "win" selects Windows-1250, but "c" gives an unchanged copy.
  const bool plain = m == "C" || (czsPlain && m == "CZS");
  auto convert = upper(m).rfind("WIN", 0) == 0 ? to1250 : plain ? toPlain : m == "437" ? to7bit : identity;
  const std::string file = varText("M_PRN");
  // The receipt file is both source and target, so it is rewritten in place.
  return convertFile(file, file, convert);
}

}  // namespace

bool CONV_MAL() { return convertReceiptFile(false); }
bool CONV_MAL_CZS() { return convertReceiptFile(true); }

}  // namespace zolt::core
