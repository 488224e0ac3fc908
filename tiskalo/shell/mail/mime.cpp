// mime.cpp - the MIME message.
#include "tiskalo/shell/mail/mime.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "zolt/core/platform/text/codepage.h"

namespace tiskalo::mail {

namespace {

// True for an empty text; any byte of 128 or more makes it false.
bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the count of continuation bytes: 0xxxxxxx none, 110xxxxx one, 1110xxxx
    // two, 11110xxx three; any other lead fails. Leads 0xC0 and 0xC1 are also refused. A lone 0xA0
    // fails because 0xA0 >> 5 is 5.
    int more = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (more < 0 || (more > 0 && b < 0xC2)) return false;
    for (int k = 1; k <= more; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// Header values never carry a line break or another control character of
// their own: each becomes a blank.
std::string OneLine(std::string_view s) {
  std::string out(s);
  // Bytes of 0x80 and above are kept, so UTF-8 letters pass through while CR, LF, tab, NUL and DEL
  // become blanks.
  std::replace_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; },
                  ' ');
  return out;
}

// Texts that could not stand in a header as they are: letters outside ASCII,
// a line too long for one header line, or what reads like an encoded word.
bool NeedsEncoding(std::string_view text) {
  // Checked after OneLine, so only printable text is measured; a 61-character ASCII subject is
  // already encoded.
  return !IsAscii(text) || text.size() > 60 || text.find("=?") != std::string_view::npos;
}

std::string Rfc2231Name(const std::string& name) {
  // An RFC 2231 extended value with the charset UTF-8 and an empty language. Every byte other than
  // letters, digits, ".", "-" and "_" is percent-encoded, e.g. "a b.pdf" becomes
  // "UTF-8''a%20b.pdf".
  std::string out = "UTF-8''";
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string QuotedName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    // Inside the quotes, a quote or backslash gets a leading backslash: a"b becomes "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string ToUtf8(std::string_view text) {
  // The whole text is either kept or converted; one invalid byte sends all of it through the code
  // page 852 table.
  if (IsUtf8(text)) return std::string(text);
  return zolt::platform::cp::cp852ToUtf8(text);
}

std::string Base64(std::string_view bytes, bool lineBreaks) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The reserved size covers four characters per three bytes, one CRLF per 57 input bytes (76
  // output characters), and some slack.
  out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes of a final short group stay zero and come out as '=', e.g. "ab" gives three
    // characters and one "=". An empty input gives an empty string.
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    column += 4;
    // A line is 19 groups, that is 76 characters.
    if (lineBreaks && column >= 76) {
      out += "\r\n";
      column = 0;
    }
  }
  // A partly filled last line still gets its CRLF, so every line of a part ends with one.
  if (lineBreaks && column) out += "\r\n";
  return out;
}

std::string EncodeHeaderText(std::string_view utf8) {
  const std::string text = OneLine(utf8);
  if (!NeedsEncoding(text)) return text;
  // Encoded words of at most 75 characters, never splitting a letter.
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // A 42-byte slice encodes to 56 base64 characters; with "=?UTF-8?B?" and "?=" that is 68,
    // within the 75 allowed for one encoded word.
    std::size_t end = std::min(text.size(), i + 42);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) >> 6) == 2) --end;
    // Words after the first are folded onto a new header line that begins with a blank.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(text).substr(i, end - i), false) + "?=";
    i = end;
  }
  return out;
}

std::string FormatMailbox(const CMapi::CRecipient& r) {
  const std::string address = OneLine(r.address);
  // A recipient parsed from a bare address has its address as its name, so it is written bare.
  if (r.name.empty() || r.name == r.address) return address;
  const std::string name = OneLine(r.name);
  // ASCII names are always quoted, however long. Other names become encoded words.
  return (IsAscii(name) ? QuotedName(name) : EncodeHeaderText(name)) + " <" + address + ">";
}

std::string ContentTypeOf(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  // The extension is lower-cased first, so "Racun.PDF" maps to application/pdf; a missing or
  // unknown extension gives application/octet-stream.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, const char*> kTypes[] = {
      {".pdf", "application/pdf"}, {".rtf", "application/rtf"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},     {".bmp", "image/bmp"},
      {".emf", "image/emf"},       {".txt", "text/plain"}};
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

bool BuildMimeMessage(const CMapi::CMessage& message, const MimeOptions& options, std::string& out,
                      std::string& error) {
  // A fixed date and boundary from the options make the output repeatable; otherwise the current
  // time and process id are used.
  const std::time_t now = options.date ? options.date : std::time(nullptr);
  std::string boundary = options.boundary;
  if (boundary.empty())
    boundary = "=_tiskalo_" + std::to_string(now) + "_" + std::to_string(::getpid());
  auto list = [](const std::vector<CMapi::CRecipient>& rs) {
    std::string s;
    // Mailboxes are joined by commas, each later one on a folded continuation line.
    for (const auto& r : rs) s += (s.empty() ? "" : ",\r\n ") + FormatMailbox(r);
    return s;
  };
  char date[64];
  std::tm tm{};
  localtime_r(&now, &tm);
  // RFC 5322 date form with a numeric zone offset from the local time.
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S %z", &tm);
  out.clear();
  if (!options.from.empty()) out += "From: " + OneLine(options.from) + "\r\n";
  // Bcc recipients are never written into a header.
  if (!message.to.empty()) out += "To: " + list(message.to) + "\r\n";
  if (!message.cc.empty()) out += "Cc: " + list(message.cc) + "\r\n";
  out += "Subject: " + EncodeHeaderText(message.subject) + "\r\n";
  out += std::string("Date: ") + date + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  // The empty line ends the headers; the body part follows the first delimiter.
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += Base64(message.body, true);
  for (std::size_t i = 0; i < message.attachments.size(); ++i) {
    const std::string& path = message.attachments[i];
    // Each attachment is read whole in binary. The first unreadable one stops the build, puts its
    // path in `error` and leaves `out` partly filled.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = path;
      return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or empty title falls back to the file name of the path. It is then made one line
    // and converted to UTF-8, so a code page 852 name is sent as UTF-8.
    std::string title = i < message.attachmentTitles.size() ? message.attachmentTitles[i] : std::string();
    if (title.empty()) title = std::filesystem::path(path).filename().string();
    title = ToUtf8(OneLine(title));
    // The content type follows the title's extension, not the path's.
    const std::string type = ContentTypeOf(title);
    out += "--" + boundary + "\r\n";
    // A plain ASCII title without quotes is written quoted in both headers. Any other title gets
    // encoded words in name= and an RFC 2231 filename*= value.
    if (IsAscii(title) && title.find('"') == std::string::npos) {
      out += "Content-Type: " + type + "; name=\"" + title + "\"\r\n";
      out += "Content-Disposition: attachment; filename=\"" + title + "\"\r\n";
    } else {
      out += "Content-Type: " + type + "; name=\"" + EncodeHeaderText(title) + "\"\r\n";
      out += "Content-Disposition: attachment; filename*=" + Rfc2231Name(title) + "\r\n";
    }
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += Base64(bytes, true);
  }
  // The closing delimiter with the trailing "--" ends the multipart body.
  out += "--" + boundary + "--\r\n";
  return true;
}

}  // namespace tiskalo::mail
