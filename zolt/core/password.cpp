// password.cpp - Argon2id hashes through libsodium.
#include "zolt/core/password.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace zolt::core::password {
namespace {

// Read by every hash() call. verify() never reads it, so changing the cost affects only hashes
// made afterwards.
Cost g_cost = Cost::Interactive;

void ensureInit() {
  // sodium_init runs once, on the first call, and its result is kept; after a failed start every
  // later call throws again.
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw std::runtime_error("libsodium could not be initialised");
}

// Strips blanks and NUL bytes from both ends, so a stored value padded out to a fixed width still
// matches its encoded text.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

}  // namespace

void setCost(Cost cost) { g_cost = cost; }

std::string hash(std::string_view secret) {
  ensureInit();
  char out[crypto_pwhash_STRBYTES];
  unsigned long long ops = g_cost == Cost::Min ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  std::size_t mem = g_cost == Cost::Min ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  // On failure the result is an empty string; on success `out` holds the NUL-terminated encoded
  // text, which carries salt and cost.
  if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0) return {};
  return out;
}

bool verify(std::string_view encoded, std::string_view secret) {
  ensureInit();
  std::string stored(trimmed(encoded));
  // The encoded text must leave room for its terminating NUL within crypto_pwhash_STRBYTES, hence
  // `>=`. An empty or oversize value is rejected without calling the library.
  if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(stored.c_str(), secret.data(), secret.size()) == 0;
}

}  // namespace zolt::core::password

namespace zolt::core {
namespace {

// Truncates or blank-pads to exactly `n` characters: ("ana", 4) gives "ana ", and ("ananas", 4)
// gives "anan".
std::string padded(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, std::min(s.size(), n)));
  out.resize(n, ' ');
  return out;
}

std::string checkInput(std::string_view name, std::string_view code, std::string_view pw, std::string_view level) {
  // Name and password are fixed at 10 characters; code and level are appended as given. ("Ivo",
  // "01", "x", "3") gives "Ivo" plus 7 blanks, "01", "x" plus 9 blanks, then "3". Characters past
  // the tenth of a name or password do not affect the check.
  return padded(name, 10) + std::string(code) + padded(pw, 10) + std::string(level);
}

}  // namespace

std::string SIF(std::string_view name, std::string_view code, std::string_view pw, std::string_view level) {
  return password::hash(checkInput(name, code, pw, level));
}

bool SIF_PROVJERA(std::string_view stored, std::string_view name, std::string_view code, std::string_view pw,
                  std::string_view level) {
  return password::verify(stored, checkInput(name, code, pw, level));
}

}  // namespace zolt::core
