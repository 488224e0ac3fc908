// keys.h - the one numeric key-code scheme of the text-mode programs.
//
// The codes are those of the xBase INKEY() family: printable characters are
// their code-page-852 byte (32..255), control keys have small positive codes,
// function keys negative ones, Alt combinations codes above 255. Several keys
// share a code by design (Ctrl+S and Left are both 19, Ctrl+C and PgDn both 3);
// 0 means "no key".
#pragma once

#include <string>
#include <string_view>

namespace zolt::platform::console::keys {

inline constexpr int kNone = 0;

// Editing and movement.
inline constexpr int kEnter = 13;
inline constexpr int kCtrlEnter = 10;
inline constexpr int kAltEnter = 284;
inline constexpr int kEsc = 27;
inline constexpr int kAltEsc = 257;
inline constexpr int kSpace = 32;
inline constexpr int kBackspace = 8;
inline constexpr int kCtrlBackspace = 127;
inline constexpr int kAltBackspace = 270;
inline constexpr int kTab = 9;
inline constexpr int kShiftTab = 271;
inline constexpr int kCtrlTab = 404;
inline constexpr int kAltTab = 421;

inline constexpr int kUp = 5;
inline constexpr int kDown = 24;
inline constexpr int kLeft = 19;
inline constexpr int kRight = 4;
inline constexpr int kHome = 1;
inline constexpr int kEnd = 6;
inline constexpr int kPgUp = 18;
inline constexpr int kPgDn = 3;
inline constexpr int kIns = 22;
inline constexpr int kDel = 7;

inline constexpr int kCtrlUp = 397;
inline constexpr int kCtrlDown = 401;
inline constexpr int kCtrlLeft = 26;
inline constexpr int kCtrlRight = 2;
inline constexpr int kCtrlHome = 29;
inline constexpr int kCtrlEnd = 23;
inline constexpr int kCtrlPgUp = 31;
inline constexpr int kCtrlPgDn = 30;
inline constexpr int kCtrlIns = 402;
inline constexpr int kCtrlDel = 403;

inline constexpr int kAltUp = 408;
inline constexpr int kAltDown = 416;
inline constexpr int kAltLeft = 411;
inline constexpr int kAltRight = 413;
inline constexpr int kAltHome = 407;
inline constexpr int kAltEnd = 415;
inline constexpr int kAltPgUp = 409;
inline constexpr int kAltPgDn = 417;
inline constexpr int kAltIns = 418;
inline constexpr int kAltDel = 419;

// Function keys.
inline constexpr int kF1 = 28;
inline constexpr int kF2 = -1;
inline constexpr int kF3 = -2;
inline constexpr int kF4 = -3;
inline constexpr int kF5 = -4;
inline constexpr int kF6 = -5;
inline constexpr int kF7 = -6;
inline constexpr int kF8 = -7;
inline constexpr int kF9 = -8;
inline constexpr int kF10 = -9;
inline constexpr int kF11 = -40;
inline constexpr int kF12 = -41;

inline constexpr int kShiftF1 = -10;  // Shift+F2 -11 ... Shift+F10 -19
inline constexpr int kShiftF11 = -42;
inline constexpr int kShiftF12 = -43;
inline constexpr int kCtrlF1 = -20;  // Ctrl+F2 -21 ... Ctrl+F10 -29
inline constexpr int kCtrlF11 = -44;
inline constexpr int kCtrlF12 = -45;
inline constexpr int kAltF1 = -30;  // Alt+F2 -31 ... Alt+F10 -39
inline constexpr int kAltF11 = -46;
inline constexpr int kAltF12 = -47;

// Modifier sets for the helpers below.
enum Modifier : unsigned { kPlain = 0, kShift = 1, kAlt = 2, kCtrl = 4 };

// Code of function key n (1..12) with modifiers; Alt wins over Ctrl over Shift.
int functionKey(int n, unsigned modifiers = kPlain);

// Ctrl+letter: 1..26 ('A' or 'a' gives 1). 0 for a non-letter.
int ctrlLetter(char letter);

// Alt+letter and Alt+digit (the BIOS scan-code codes: Alt+A 286, Alt+S 287,
// Alt+L 294, Alt+1 376 ... Alt+0 385). 0 when the character has no Alt code.
int altChar(char c);

// Named constants for the most used Alt and Ctrl letters.
inline constexpr int kAltA = 286;
inline constexpr int kAltB = 304;
inline constexpr int kAltC = 302;
inline constexpr int kAltD = 288;
inline constexpr int kAltE = 274;
inline constexpr int kAltF = 289;
inline constexpr int kAltG = 290;
inline constexpr int kAltH = 291;
inline constexpr int kAltI = 279;
inline constexpr int kAltJ = 292;
inline constexpr int kAltK = 293;
inline constexpr int kAltL = 294;
inline constexpr int kAltM = 306;
inline constexpr int kAltN = 305;
inline constexpr int kAltO = 280;
inline constexpr int kAltP = 281;
inline constexpr int kAltQ = 272;
inline constexpr int kAltR = 275;
inline constexpr int kAltS = 287;
inline constexpr int kAltT = 276;
inline constexpr int kAltU = 278;
inline constexpr int kAltV = 303;
inline constexpr int kAltW = 273;
inline constexpr int kAltX = 301;
inline constexpr int kAltY = 277;
inline constexpr int kAltZ = 300;

inline constexpr int kCtrlA = 1;
inline constexpr int kCtrlC = 3;
inline constexpr int kCtrlL = 12;
inline constexpr int kCtrlO = 15;
inline constexpr int kCtrlP = 16;
inline constexpr int kCtrlQ = 17;
inline constexpr int kCtrlS = 19;
inline constexpr int kCtrlW = 23;
inline constexpr int kCtrlY = 25;
inline constexpr int kCtrlZ = 26;

// Terminal-independent keys the decoder recognises, before the code scheme
// folds their modifiers in.
enum class Base : unsigned char {
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Tab, Enter, Backspace, Esc,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12
};

// Code of a base key with modifiers. Combinations the scheme has no code for
// fall back to the nearest one (Shift+Up is Up, Ctrl+Shift+F1 is Ctrl+F1).
int code(Base key, unsigned modifiers = kPlain);

// "F2", "Ctrl+F2", "Alt+S", "Shift+Tab", "Enter", "Esc", "PgDn", "Ctrl+PgUp",
// "Space", "A" ... -> code; 0 when the name is unknown. Case-insensitive.
int parseName(std::string_view name);
// Readable name of a code for messages and test output ("Ctrl+F2", "Left").
// Shared codes name the movement key ("Left" for 19).
std::string nameOf(int code);

}  // namespace zolt::platform::console::keys
