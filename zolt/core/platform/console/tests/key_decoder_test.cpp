// Key decoding of the byte sequences real terminals (xterm, tmux, the Linux
// console, rxvt) send, as a table.
#include "zolt/core/platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include "zolt/core/platform/console/keys.h"

namespace zolt::platform::console {
namespace {

// One row of the table: what labels a failure, bytes is the raw input given as one read, and keys
// lists the codes decodeKeys must return, in order; an empty list means every byte is dropped.
struct Case {
  const char* what;
  std::string bytes;
  std::vector<int> keys;
};

// Each row is decoded on its own, so nothing carries over between rows. The rows fix what happens
// at the end of the input: a trailing lone Esc comes out as kEsc, and an Esc followed by a lone
// '[' comes out as kEsc then '[', while a sequence cut after its parameters yields nothing.
const Case kCases[] = {
    // Plain keys and control bytes (raw mode: flow control and signal keys arrive as bytes).
    {"Enter", "\r", {keys::kEnter}},
    {"Ctrl+Enter", "\n", {keys::kCtrlEnter}},
    {"Tab", "\t", {keys::kTab}},
    {"Backspace DEL", "\x7f", {keys::kBackspace}},
    {"Backspace BS", "\x08", {keys::kBackspace}},
    {"Ctrl+Q", "\x11", {keys::kCtrlQ}},
    {"Ctrl+S", "\x13", {keys::kCtrlS}},
    {"Ctrl+O", "\x0f", {keys::kCtrlO}},
    {"Ctrl+Z", "\x1a", {keys::kCtrlZ}},
    {"Ctrl+C", "\x03", {3}},
    {"Ctrl+backslash is not F1", "\x1c", {}},
    {"NUL dropped", std::string(1, '\0'), {}},
    {"text", "ab1", {'a', 'b', '1'}},
    {"UTF-8 national letters to CP852", "\xC4\x8D\xC5\xA0\xC4\x91\xC5\xBE", {0x9F, 0xE6, 0xD0, 0xA7}},
    {"UTF-8 without a CP852 letter dropped", "\xE2\x82\xAC" "a", {'a'}},
    {"lone Esc", "\x1b", {keys::kEsc}},
    {"Esc Esc", "\x1b\x1b", {keys::kEsc, keys::kEsc}},
    // xterm and tmux cursor keys, normal and application mode.
    {"Up", "\x1b[A", {keys::kUp}},
    {"Down", "\x1b[B", {keys::kDown}},
    {"Right", "\x1b[C", {keys::kRight}},
    {"Left", "\x1b[D", {keys::kLeft}},
    {"Up app mode", "\x1bOA", {keys::kUp}},
    {"Home xterm", "\x1b[H", {keys::kHome}},
    {"End xterm", "\x1b[F", {keys::kEnd}},
    {"Home app mode", "\x1bOH", {keys::kHome}},
    {"Home tmux", "\x1b[1~", {keys::kHome}},
    {"End tmux", "\x1b[4~", {keys::kEnd}},
    {"Ins", "\x1b[2~", {keys::kIns}},
    {"Del", "\x1b[3~", {keys::kDel}},
    {"PgUp", "\x1b[5~", {keys::kPgUp}},
    {"PgDn", "\x1b[6~", {keys::kPgDn}},
    {"Ctrl+PgUp", "\x1b[5;5~", {keys::kCtrlPgUp}},
    {"Ctrl+PgDn", "\x1b[6;5~", {keys::kCtrlPgDn}},
    {"Ctrl+Up", "\x1b[1;5A", {keys::kCtrlUp}},
    {"Alt+Down", "\x1b[1;3B", {keys::kAltDown}},
    {"Ctrl+Left", "\x1b[1;5D", {keys::kCtrlLeft}},
    {"Ctrl+Right", "\x1b[1;5C", {keys::kCtrlRight}},
    {"Ctrl+Home", "\x1b[1;5H", {keys::kCtrlHome}},
    {"Ctrl+End", "\x1b[1;5F", {keys::kCtrlEnd}},
    {"Shift+Up is Up", "\x1b[1;2A", {keys::kUp}},
    {"Shift+Tab", "\x1b[Z", {keys::kShiftTab}},
    // Function keys.
    {"F1", "\x1bOP", {keys::kF1}},
    {"F2", "\x1bOQ", {keys::kF2}},
    {"F4", "\x1bOS", {keys::kF4}},
    {"F5", "\x1b[15~", {keys::kF5}},
    {"F6", "\x1b[17~", {keys::kF6}},
    {"F10", "\x1b[21~", {keys::kF10}},
    {"F11", "\x1b[23~", {keys::kF11}},
    {"F12", "\x1b[24~", {keys::kF12}},
    {"Shift+F1", "\x1b[1;2P", {keys::kShiftF1}},
    {"Ctrl+F2", "\x1b[1;5Q", {-21}},
    {"Alt+F3", "\x1b[1;3R", {-32}},
    {"Ctrl+Shift+F1 is Ctrl+F1", "\x1b[1;6P", {keys::kCtrlF1}},
    {"Shift+F5", "\x1b[15;2~", {-14}},
    {"Ctrl+F10", "\x1b[21;5~", {-29}},
    {"Alt+F10", "\x1b[21;3~", {-39}},
    {"Shift+F11", "\x1b[23;2~", {keys::kShiftF11}},
    {"Ctrl+F12", "\x1b[24;5~", {keys::kCtrlF12}},
    {"Alt+F12", "\x1b[24;3~", {keys::kAltF12}},
    {"Shift+F1 old xterm SS3", "\x1bO2P", {keys::kShiftF1}},
    // Alt with letters (Esc prefix), in either case.
    {"Alt+S", "\x1bs", {keys::kAltS}},
    {"Alt+Shift+S", "\x1bS", {keys::kAltS}},
    {"Alt+L", "\x1bl", {keys::kAltL}},
    {"Alt+1", "\x1b" "1", {376}},
    {"Alt+0", "\x1b" "0", {385}},
    {"Alt+Enter", "\x1b\r", {keys::kAltEnter}},
    {"Alt+Up rxvt", "\x1b\x1b[A", {keys::kAltUp}},
    // Linux console and rxvt.
    {"F1 Linux console", "\x1b[[A", {keys::kF1}},
    {"F5 Linux console", "\x1b[[E", {keys::kF5}},
    {"F1 rxvt", "\x1b[11~", {keys::kF1}},
    {"Ctrl+PgUp rxvt", "\x1b[5^", {keys::kCtrlPgUp}},
    {"Ctrl+Up rxvt", "\x1bOa", {keys::kCtrlUp}},
    // Application keypad.
    {"keypad Enter", "\x1bOM", {keys::kEnter}},
    {"keypad digits", "\x1bOp\x1bOy", {'0', '9'}},
    // Sequences nobody asked for are dropped whole; what follows still counts.
    {"bracketed paste marker", "\x1b[200~x", {'x'}},
    {"focus in", "\x1b[I" "a", {'a'}},
    {"mouse report", "\x1b[<0;10;5M" "b", {'b'}},
    {"unknown tilde number", "\x1b[99~", {}},
    {"unknown final", "\x1b[5;5X" "c", {'c'}},
    {"cut sequence at the end", "\x1b[1;5", {}},
    {"Esc then a key that is no sequence", "\x1b[", {keys::kEsc, '['}},
    {"burst of keys", "\x1b[A\x1b[B\r", {keys::kUp, keys::kDown, keys::kEnter}},
};

// EXPECT rather than ASSERT, so every row runs and each failing row is reported under its label.
TEST(KeyDecoder, DecodesTerminalSequences) {
  for (const Case& c : kCases) EXPECT_EQ(decodeKeys(c.bytes), c.keys) << c.what;
}

// Part of a sequence is held, not turned into keys: next() gives 0 and pending() stays true until
// the rest arrives. CSI 15;5~ is F5 with Ctrl; by the scheme in keys_test that is -(5 + 19) = -24.
// pending() is false once the key is taken.
TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  KeyDecoder d;
  d.feed("\x1b[1");
  EXPECT_EQ(d.next(), 0);
  EXPECT_TRUE(d.pending());
  d.feed("5;5~");
  EXPECT_EQ(d.next(), keys::functionKey(5, keys::kCtrl));
  EXPECT_FALSE(d.pending());
}

// An Esc alone could still begin something, so the decoder holds it until the caller calls
// expire(), which hands it out as kEsc and forgets it; a letter fed after that is plain, while Esc
// and a letter fed together decode as Alt+letter.
TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_EQ(d.next(), 0);  // could still become Alt+letter or a sequence
  EXPECT_EQ(d.expire(), keys::kEsc);
  d.feed("s");  // typed after the timeout: a plain letter, not Alt+S
  EXPECT_EQ(d.next(), 's');
  d.feed("\x1bs");  // within the timeout: Alt+S
  EXPECT_EQ(d.next(), keys::kAltS);
}

// An odd multiplier modulo 256 makes every byte value turn up among the 4096 bytes, and the run
// ends in a cut CSI; the call must simply return without throwing.
TEST(KeyDecoder, GarbageNeverHangsOrCrashes) {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) % 256);
  bytes += "\x1b[";
  EXPECT_NO_THROW(decodeKeys(bytes));
  // A hundred parameter digits are dropped as one unknown sequence, so the 'q' after them still
  // comes out as the last key.
  std::string longCsi = "\x1b[" + std::string(100, '1') + "~q";
  EXPECT_EQ(decodeKeys(longCsi).back(), 'q');
}

}  // namespace
}  // namespace zolt::platform::console
