// key_decoder.cpp - the escape-sequence tables and the decoder over them.
#include "zolt/core/platform/console/key_decoder.h"

#include <array>
#include <optional>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

using keys::Base;

constexpr char kEscByte = '\x1b';
constexpr std::size_t kMaxSequence = 32;

// "CSI n ~" (and the rxvt "^ $ @" finals): n -> key.
struct NumberedKey {
  int number;
  Base key;
};
constexpr std::array<NumberedKey, 20> kTildeKeys = {{
    {1, Base::Home}, {2, Base::Ins}, {3, Base::Del}, {4, Base::End}, {5, Base::PgUp},
    {6, Base::PgDn}, {7, Base::Home}, {8, Base::End}, {11, Base::F1}, {12, Base::F2},
    {13, Base::F3}, {14, Base::F4}, {15, Base::F5}, {17, Base::F6}, {18, Base::F7},
    {19, Base::F8}, {20, Base::F9}, {21, Base::F10}, {23, Base::F11}, {24, Base::F12},
}};

// "CSI 1;m x" and "SS3 x": final letter -> key.
struct LetterKey {
  char final;
  Base key;
  unsigned modifiers;
};
constexpr std::array<LetterKey, 15> kLetterKeys = {{
    {'A', Base::Up, 0}, {'B', Base::Down, 0}, {'C', Base::Right, 0}, {'D', Base::Left, 0},
    {'H', Base::Home, 0}, {'F', Base::End, 0}, {'P', Base::F1, 0}, {'Q', Base::F2, 0},
    {'R', Base::F3, 0}, {'S', Base::F4, 0}, {'Z', Base::Tab, keys::kShift},
    // rxvt: Shift+arrows as lower-case CSI finals, Ctrl+arrows as lower-case SS3 finals.
    {'a', Base::Up, 0}, {'b', Base::Down, 0}, {'c', Base::Right, 0}, {'d', Base::Left, 0},
}};

// SS3 finals of the application keypad that stand for characters.
struct KeypadChar {
  char final;
  int code;
};
constexpr std::array<KeypadChar, 17> kKeypadChars = {{
    {'M', keys::kEnter}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'n', '.'}, {'k', '+'},
    {'m', '-'}, {'j', '*'}, {'o', '/'}, {'X', '='},
}};

// Linux console: "CSI [ A" ... "CSI [ E" are F1 to F5.
constexpr std::string_view kLinuxFunctionFinals = "ABCDE";

enum class Status { Key, Ignore, Incomplete };
struct Parsed {
  Status status;
  int key = 0;
  std::size_t length = 0;
};

Parsed keyOf(int code, std::size_t length) { return {code ? Status::Key : Status::Ignore, code, length}; }

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
unsigned modifiersOf(int param) {
  if (param < 2) return keys::kPlain;
  unsigned bits = static_cast<unsigned>(param - 1);
  unsigned m = keys::kPlain;
  if (bits & 1) m |= keys::kShift;
  if (bits & (2 | 8)) m |= keys::kAlt;
  if (bits & 4) m |= keys::kCtrl;
  return m;
}

std::optional<LetterKey> letterKey(char final) {
  for (const LetterKey& k : kLetterKeys)
    if (k.final == final) return k;
  return std::nullopt;
}

// One character that is not Esc: a control byte, ASCII or UTF-8.
Parsed parseChar(std::string_view s, bool final) {
  auto b = static_cast<unsigned char>(s[0]);
  switch (b) {
    case 0x0D: return keyOf(keys::kEnter, 1);
    case 0x0A: return keyOf(keys::kCtrlEnter, 1);
    case 0x09: return keyOf(keys::kTab, 1);
    case 0x08:
    case 0x7F: return keyOf(keys::kBackspace, 1);
    default: break;
  }
  // Ctrl+letters 1..26; NUL and 0x1C..0x1F would collide with F1 and Ctrl+Home.
  if (b < 0x20) return keyOf(b >= 1 && b <= 26 ? b : 0, 1);
  if (b < 0x80) return keyOf(b, 1);
  std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (s.size() < need) return final ? Parsed{Status::Ignore, 0, s.size()} : Parsed{Status::Incomplete};
  std::size_t pos = 0;
  char32_t cp = cp::nextUtf8(s.substr(0, need), pos);
  if (pos == 0) pos = 1;
  std::uint8_t byte = cp == 0xFFFD ? 0 : cp::unicodeToCp852(cp, 0);
  return keyOf(byte >= 0x80 ? byte : 0, pos);
}

// After "ESC [" (at s[2]). `extra` holds modifiers of a leading Esc.
Parsed parseCsi(std::string_view s, unsigned extra, bool final) {
  if (s.size() >= 3 && s[2] == '[') {  // Linux console function keys
    if (s.size() < 4) return final ? Parsed{Status::Ignore, 0, 3} : Parsed{Status::Incomplete};
    std::size_t at = kLinuxFunctionFinals.find(s[3]);
    if (at == std::string_view::npos) return {Status::Ignore, 0, 4};
    return keyOf(keys::code(static_cast<Base>(static_cast<int>(Base::F1) + static_cast<int>(at)), extra), 4);
  }
  std::size_t i = 2;
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool privateMarker = false;
  for (; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4 && params[count - 1] < 10000) params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      count = count == 0 ? 2 : count + 1;
    } else if (c >= 0x3C && c <= 0x3F) {
      privateMarker = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      privateMarker = true;  // intermediates: nothing we decode has them
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      return {Status::Ignore, 0, i};  // a broken sequence: drop what came so far
    }
    if (i >= kMaxSequence) return {Status::Ignore, 0, i + 1};
  }
  if (i >= s.size()) {
    if (!final) return {Status::Incomplete};
    if (s.size() == 2) return keyOf(keys::kEsc, 1);  // Esc, then "[" typed after it
    return {Status::Ignore, 0, s.size()};
  }
  std::size_t length = i + 1;
  char fin = s[i];
  if (privateMarker) return {Status::Ignore, 0, length};
  unsigned mods = extra | modifiersOf(count >= 2 ? params[1] : 0);
  if (fin == '~' || fin == '^' || fin == '$' || fin == '@') {
    if (fin == '^') mods |= keys::kCtrl;
    if (fin == '$') mods |= keys::kShift;
    if (fin == '@') mods |= keys::kCtrl | keys::kShift;
    for (const NumberedKey& k : kTildeKeys)
      if (k.number == params[0]) return keyOf(keys::code(k.key, mods), length);
    return {Status::Ignore, 0, length};
  }
  if (count >= 1 && params[0] > 1) return {Status::Ignore, 0, length};
  if (auto k = letterKey(fin)) return keyOf(keys::code(k->key, mods | k->modifiers), length);
  return {Status::Ignore, 0, length};
}

// After "ESC O" (at s[2]): an optional modifier digit, then the final.
Parsed parseSs3(std::string_view s, unsigned extra, bool final) {
  if (s.size() < 3) return final ? keyOf(keys::altChar('O'), 2) : Parsed{Status::Incomplete};
  std::size_t i = 2;
  unsigned mods = extra;
  if (s[i] >= '2' && s[i] <= '9') {
    if (s.size() < 4) return final ? Parsed{Status::Ignore, 0, 3} : Parsed{Status::Incomplete};
    mods |= modifiersOf(s[i] - '0');
    ++i;
  }
  char fin = s[i];
  std::size_t length = i + 1;
  if (fin >= 'a' && fin <= 'd') {  // rxvt Ctrl+arrows
    Base b = fin == 'a' ? Base::Up : fin == 'b' ? Base::Down : fin == 'c' ? Base::Right : Base::Left;
    return keyOf(keys::code(b, mods | keys::kCtrl), length);
  }
  for (const KeypadChar& k : kKeypadChars)
    if (k.final == fin) return keyOf(k.code == keys::kEnter ? keys::code(Base::Enter, mods) : k.code, length);
  if (auto k = letterKey(fin)) return keyOf(keys::code(k->key, mods | k->modifiers), length);
  return {Status::Ignore, 0, length};
}

// Esc followed by one character: Alt+character.
Parsed parseAlt(std::string_view s, bool final) {
  Parsed c = parseChar(s.substr(1), final);
  if (c.status == Status::Incomplete) return c;
  c.length += 1;
  if (c.status == Status::Ignore) return c;
  switch (c.key) {
    case keys::kEnter: return keyOf(keys::kAltEnter, c.length);
    case keys::kTab: return keyOf(keys::kAltTab, c.length);
    case keys::kBackspace: return keyOf(keys::kAltBackspace, c.length);
    default: break;
  }
  if (c.key > 0x20 && c.key < 0x7F) {
    int alt = keys::altChar(static_cast<char>(c.key));
    return keyOf(alt ? alt : c.key, c.length);
  }
  return c;  // Alt with a control key or a national letter: the key itself
}

Parsed parse(std::string_view s, bool final) {
  if (s.empty()) return {Status::Incomplete};
  if (s[0] != kEscByte) return parseChar(s, final);
  if (s.size() == 1) return final ? keyOf(keys::kEsc, 1) : Parsed{Status::Incomplete};
  if (s[1] == '[') return parseCsi(s, keys::kPlain, final);
  if (s[1] == 'O') return parseSs3(s, keys::kPlain, final);
  if (s[1] == kEscByte) {
    // Esc Esc [ ... is Alt with a sequence; otherwise the first Esc stands alone.
    if (s.size() == 2) return final ? keyOf(keys::kEsc, 1) : Parsed{Status::Incomplete};
    if (s[2] == '[' || s[2] == 'O') {
      std::string_view rest = s.substr(1);
      Parsed p = rest[1] == '[' ? parseCsi(rest, keys::kAlt, final) : parseSs3(rest, keys::kAlt, final);
      if (p.status != Status::Incomplete) p.length += 1;
      return p;
    }
    return keyOf(keys::kEsc, 1);
  }
  return parseAlt(s, final);
}

}  // namespace

int KeyDecoder::take(bool final) {
  while (!buffer_.empty()) {
    Parsed p = parse(buffer_, final);
    if (p.status == Status::Incomplete) return 0;
    if (p.length == 0) p.length = 1;
    buffer_.erase(0, std::min(p.length, buffer_.size()));
    if (p.status == Status::Key) return p.key;
  }
  return 0;
}

int KeyDecoder::next() { return take(false); }

int KeyDecoder::expire() {
  // Settle only the first item; later bytes may still be completed by input.
  if (buffer_.empty()) return 0;
  Parsed p = parse(buffer_, true);
  if (p.length == 0) p.length = 1;
  buffer_.erase(0, std::min(p.length, buffer_.size()));
  if (p.status == Status::Key) return p.key;
  return next();
}

std::vector<int> decodeKeys(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes);
  std::vector<int> out;
  for (;;) {
    int k = d.next();
    if (k == 0 && d.pending()) k = d.expire();
    if (k == 0 && !d.pending()) break;
    if (k != 0) out.push_back(k);
  }
  return out;
}

}  // namespace zolt::platform::console
