// keys.cpp - the code tables of the key-code scheme, key names for scripts.
#include "zolt/core/platform/console/keys.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace zolt::platform::console::keys {
namespace {

// Alt+letter codes, indexed by letter (BIOS scan code + 256).
constexpr std::array<int, 26> kAltLetters = {
    kAltA, kAltB, kAltC, kAltD, kAltE, kAltF, kAltG, kAltH, kAltI, kAltJ, kAltK, kAltL, kAltM,
    kAltN, kAltO, kAltP, kAltQ, kAltR, kAltS, kAltT, kAltU, kAltV, kAltW, kAltX, kAltY, kAltZ};

// One row per non-function base key: plain, Shift, Ctrl, Alt.
struct Row {
  // The base key whose Shift, Ctrl and Alt combinations this row maps.
  Base key;
  // Where the scheme has no distinct code, a column repeats another: for example Shift+Up is Up,
  // and Ctrl+Esc is Esc.
  int plain, shift, ctrl, alt;
  // The name used by parseName (case-insensitive) and returned by nameOf.
  const char* name;
};
constexpr std::array<Row, 14> kRows = {{
    {Base::Up, kUp, kUp, kCtrlUp, kAltUp, "Up"},
    {Base::Down, kDown, kDown, kCtrlDown, kAltDown, "Down"},
    {Base::Left, kLeft, kLeft, kCtrlLeft, kAltLeft, "Left"},
    {Base::Right, kRight, kRight, kCtrlRight, kAltRight, "Right"},
    {Base::Home, kHome, kHome, kCtrlHome, kAltHome, "Home"},
    {Base::End, kEnd, kEnd, kCtrlEnd, kAltEnd, "End"},
    {Base::PgUp, kPgUp, kPgUp, kCtrlPgUp, kAltPgUp, "PgUp"},
    {Base::PgDn, kPgDn, kPgDn, kCtrlPgDn, kAltPgDn, "PgDn"},
    {Base::Ins, kIns, kIns, kCtrlIns, kAltIns, "Ins"},
    {Base::Del, kDel, kDel, kCtrlDel, kAltDel, "Del"},
    {Base::Tab, kTab, kShiftTab, kCtrlTab, kAltTab, "Tab"},
    {Base::Enter, kEnter, kEnter, kCtrlEnter, kAltEnter, "Enter"},
    {Base::Backspace, kBackspace, kBackspace, kCtrlBackspace, kAltBackspace, "Backspace"},
    {Base::Esc, kEsc, kEsc, kEsc, kAltEsc, "Esc"},
}};

// Alt wins over Ctrl, which wins over Shift: Ctrl+Alt+Up gives kAltUp, 408.
int pick(unsigned mods, int plain, int shift, int ctrl, int alt) {
  if (mods & kAlt) return alt;
  if (mods & kCtrl) return ctrl;
  if (mods & kShift) return shift;
  return plain;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// F1 is the odd one out at 28, and F2..F10 are -(n-1). The modified codes count down from their F1
// code: Ctrl+F3 is kCtrlF1 - 2 = -22. F11 and F12 have their own codes. n outside 1..12 gives
// kNone.
int functionKey(int n, unsigned modifiers) {
  if (n < 1 || n > 12) return kNone;
  if (n == 11) return pick(modifiers, kF11, kShiftF11, kCtrlF11, kAltF11);
  if (n == 12) return pick(modifiers, kF12, kShiftF12, kCtrlF12, kAltF12);
  int plain = n == 1 ? kF1 : -(n - 1);
  return pick(modifiers, plain, kShiftF1 - (n - 1), kCtrlF1 - (n - 1), kAltF1 - (n - 1));
}

// Case is folded first: 'c' becomes 'C', which gives 3.
int ctrlLetter(char letter) {
  int c = std::toupper(static_cast<unsigned char>(letter));
  return c >= 'A' && c <= 'Z' ? c - 'A' + 1 : kNone;
}

int altChar(char c) {
  int u = std::toupper(static_cast<unsigned char>(c));
  if (u >= 'A' && u <= 'Z') return kAltLetters[u - 'A'];
  // '1'..'9' give 376..384, '0' gives 385, '-' gives 386 and '=' gives 387. Any other non-letter
  // gives kNone.
  if (c >= '1' && c <= '9') return 376 + (c - '1');
  if (c == '0') return 385;
  if (c == '-') return 386;
  if (c == '=') return 387;
  return kNone;
}

int code(Base key, unsigned modifiers) {
  // Base lists F1..F12 last, so any key at or after F1 is a function key; Base::F3 becomes
  // functionKey(3, modifiers).
  if (key >= Base::F1) return functionKey(static_cast<int>(key) - static_cast<int>(Base::F1) + 1, modifiers);
  for (const Row& r : kRows)
    if (r.key == key) return pick(modifiers, r.plain, r.shift, r.ctrl, r.alt);
  return kNone;
}

// Leading "Mod+" prefixes are peeled off one at a time: "Ctrl+F2" sets kCtrl, leaves "F2" and
// gives -21. A prefix that is not Ctrl, Alt or Shift makes the whole name unknown.
int parseName(std::string_view name) {
  unsigned mods = kPlain;
  for (;;) {
    std::size_t plus = name.find('+');
    if (plus == std::string_view::npos || plus + 1 == name.size()) break;  // "+" alone is the key
    std::string_view m = name.substr(0, plus);
    if (equalsNoCase(m, "Ctrl")) mods |= kCtrl;
    else if (equalsNoCase(m, "Alt")) mods |= kAlt;
    else if (equalsNoCase(m, "Shift")) mods |= kShift;
    else return kNone;
    name.remove_prefix(plus + 1);
  }
  if (name.empty()) return kNone;
  // Only names of 2 or 3 characters starting with F and a digit count as function keys. "F13"
  // reaches functionKey and yields kNone, while a lone "F" falls through to the single-character
  // case.
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3 && name.size() >= 2 &&
      std::isdigit(static_cast<unsigned char>(name[1]))) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return kNone;
      n = n * 10 + (c - '0');
    }
    return functionKey(n, mods);
  }
  for (const Row& r : kRows)
    if (equalsNoCase(name, r.name)) return code(r.key, mods);
  if (equalsNoCase(name, "Escape")) return code(Base::Esc, mods);
  if (equalsNoCase(name, "Return")) return code(Base::Enter, mods);
  // Space has no modified codes, so any modifier makes it unknown.
  if (equalsNoCase(name, "Space")) return mods == kPlain ? kSpace : kNone;
  // Shift is ignored here: "Shift+a" gives 97. Alt is tried before Ctrl, and for a non-letter
  // "Ctrl+" gives kNone.
  if (name.size() == 1) {
    char c = name[0];
    if (mods & kAlt) return altChar(c);
    if (mods & kCtrl) return ctrlLetter(c);
    return static_cast<unsigned char>(c);
  }
  return kNone;
}

// The first match wins, so shared codes are named by the earliest table. 19 matches the Left row
// before the Ctrl-letter range and becomes "Left", not "Ctrl+S". Plain is checked before the Shift
// column, so repeated codes such as Shift+Up never come out as "Shift+Up".
std::string nameOf(int c) {
  for (const Row& r : kRows) {
    if (c == r.plain) return r.name;
    if (c == r.shift) return std::string("Shift+") + r.name;
    if (c == r.ctrl) return std::string("Ctrl+") + r.name;
    if (c == r.alt) return std::string("Alt+") + r.name;
  }
  for (int n = 1; n <= 12; ++n) {
    if (c == functionKey(n)) return "F" + std::to_string(n);
    if (c == functionKey(n, kShift)) return "Shift+F" + std::to_string(n);
    if (c == functionKey(n, kCtrl)) return "Ctrl+F" + std::to_string(n);
    if (c == functionKey(n, kAlt)) return "Alt+F" + std::to_string(n);
  }
  for (int i = 0; i < 26; ++i)
    if (c == kAltLetters[i]) return std::string("Alt+") + static_cast<char>('A' + i);
  // Only Alt+1..Alt+0 are named here; 386 and 387 fall through to the "#" form.
  if (c >= 376 && c <= 385) return std::string("Alt+") + static_cast<char>(c == 385 ? '0' : '1' + (c - 376));
  // What is left in 1..26 is a Ctrl letter: 17 gives "Ctrl+Q".
  if (c >= 1 && c <= 26) return std::string("Ctrl+") + static_cast<char>('A' + c - 1);
  if (c == kSpace) return "Space";
  // Printable ASCII and code-page bytes 33..255 are shown as the byte itself.
  if (c > 32 && c < 256) return std::string(1, static_cast<char>(c));
  // Any other code shows as "#" and its number, for example "#-48".
  return "#" + std::to_string(c);
}

}  // namespace zolt::platform::console::keys
