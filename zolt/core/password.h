// password.h - salted slow hashes of operator check values and the master
// password (Argon2id through libsodium), stored as the library's encoded text.
//
// The encoded text carries its own salt and cost, so a check reads the cost
// from the stored value: data made with the low test cost verifies fast,
// data made with the normal cost verifies at the normal cost.
#pragma once
#include <string>
#include <string_view>

namespace zolt::core::password {

enum class Cost { Interactive, Min };

// Cost of hashes made from now on (the data generator makes test data with Min).
void setCost(Cost cost);

// The encoded hash of `secret` with a fresh salt; "" when hashing failed.
std::string hash(std::string_view secret);

// True when `encoded` (surrounding blanks ignored) is the hash of `secret`.
bool verify(std::string_view encoded, std::string_view secret);

}  // namespace zolt::core::password

namespace zolt::core {

// Check value of an operator (SIF): the hash of the first 10 characters of
// the name, the code, the 10-character password and the level. Each call
// salts afresh, so check values are compared with SIF_PROVJERA, never as text.
std::string SIF(std::string_view name, std::string_view code, std::string_view pw, std::string_view level);
bool SIF_PROVJERA(std::string_view stored, std::string_view name, std::string_view code, std::string_view pw,
                  std::string_view level);

}  // namespace zolt::core
