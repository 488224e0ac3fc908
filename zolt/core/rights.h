// rights.h - operator login, rights checks and the level hot keys.
//
// Operators are rows of OPER (code SIF_OP, name IME, level PRIORITET "1" to
// "3", check value CHK); the rights table PRIORIT gives the level each rights
// key (FJA) needs. The current level is the settings variable PRIORITY.
// Check values are salted hashes (password.h); the master password is a hash
// kept in the installation settings file (install_settings.h, setting
// MAS_HASH), which station users cannot write; without it there is no
// master login. Nothing in the working or company folders can supply one.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "zolt/core/password.h"

namespace zolt::core {

// True when the current level may use the item guarded by `key`; a refusal
// shows its screen ("prio_n" key unknown, "l_prio" level too low).
bool VERIFY(std::string_view key);

// Hidden password of ten positions at (row, col + n); nullopt after Esc.
std::optional<std::string> LOZINKA(int row, int col);

// The master password's hash from the installation settings ("" when none).
std::string MAS_PWD();

// Where the login writes.
struct LoginLayout {
  int codeRow, codeCol;      // operator code (3 characters)
  int pwRow, pwCol;          // password
  int nameRow, nameCol;      // operator name after an ordinary login
  int masterRow, masterCol;  // "KORVAN - Master login !"
};
inline constexpr LoginLayout kCompanyLogin{11, 22, 12, 22, 13, 22, 13, 22};
inline constexpr LoginLayout kRelogin{21, 58, 22, 58, 23, 58, 22, 58};

// The login loop on an open operator table (the current work area, ordered
// by code): true after a successful login (PRIORITY set), false after Esc.
bool PRIJAVA(const LoginLayout& layout);

// Ctrl+L: another operator logs in (true; false when left with Esc or the
// operator table cannot be opened); Alt+L: level "3" at once.
bool PRIO_NEW();
void PRIO_EX();

// Refusal screens of VERIFY and the master-login notice.
void PRIO_NEMA();
void LOW_PRIO();
void MAS_ULAZ();

// Fingerprint of the rights table (open in the current area).
std::string BAZA_PRIO();

}  // namespace zolt::core
