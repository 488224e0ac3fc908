// words.cpp - amount in words: digit groups spelled from the word tables.
#include "zolt/core/output/words.h"

#include <array>
#include <cmath>

#include "zolt/core/money.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace {

// Index = digit (0 has no word).
struct WordTables {
  std::array<std::string, 10> units, tens, teens, hundreds;
};

const WordTables& tables() {
  static const WordTables t = [] {
    WordTables w;
    const char* units[] = {"", "jedna", "dvije", "tri", "četiri", "pet", "šest", "sedam", "osam", "devet"};
    const char* tens[] = {"",          "deset",     "dvadeset",   "trideset",  "četrdeset",
                          "pedeset",   "šezdeset",  "sedamdeset", "osamdeset", "devedeset"};
    const char* teens[] = {"",           "jedanaest",   "dvanaest",   "trinaest",   "četrnaest",
                           "petnaest",   "šesnaest",    "sedamnaest", "osamnaest",  "devetnaest"};
    const char* hundreds[] = {"",       "sto",     "dvjesto", "tristo", "četristo",
                              "petsto", "šesto",   "sedamsto", "osamsto", "devetsto"};
    for (int i = 0; i < 10; ++i) {
      w.units[i] = t852(units[i]);
      w.tens[i] = t852(tens[i]);
      w.teens[i] = t852(teens[i]);
      w.hundreds[i] = t852(hundreds[i]);
    }
    return w;
  }();
  return t;
}

// One group of three digits (hundreds, tens, units). `teen` tells whether the
// units were spelled as part of eleven to nineteen.
std::string group(int h, int t, int u, bool& teen) {
  const WordTables& w = tables();
  std::string out = w.hundreds[h];
  teen = false;
  if (t != 0) {
    if (t == 1 && u != 0) {
      out += w.teens[u];
      teen = true;
    } else {
      out += w.tens[t];
    }
  }
  if (u != 0 && !teen) out += w.units[u];
  return out;
}

// Scale word of a group: the singular for a units digit 1 (not in a teen),
// the paucal for 2 to 4, else the plural.
std::string scale(int u, bool teen, std::string_view one, std::string_view few, std::string_view many) {
  if (!teen && u == 1) return std::string(one);
  if (!teen && u >= 2 && u <= 4) return std::string(few);
  return std::string(many);
}

}  // namespace

std::string BROJ_SLOVA(std::string_view digits) {
  for (char ch : digits)
    if (ch < '0' || ch > '9') return {};
  if (digits.size() > 12) digits = digits.substr(digits.size() - 12);
  // d[p] = digit at position p counted from the right (1 = units); 0 beyond the text.
  std::array<int, 13> d{};
  for (std::size_t p = 1; p <= digits.size(); ++p) d[p] = digits[digits.size() - p] - '0';

  std::string out;
  bool teen = false;
  if (d[12] || d[11] || d[10]) {
    out += group(d[12], d[11], d[10], teen);
    out += scale(d[10], teen, "milijarda", "milijarde", "milijardi");
  }
  if (d[9] || d[8] || d[7]) {
    out += group(d[9], d[8], d[7], teen);
    out += (!teen && d[7] == 1) ? "milijun" : "milijuna";
  }
  if (d[6] || d[5] || d[4]) {
    out += group(d[6], d[5], d[4], teen);
    out += t852(scale(d[4], teen, "tisuća", "tisuće", "tisuća"));
  }
  out += group(d[3], d[2], d[1], teen);
  return out;
}

std::string SLOV_FUN(double amount) {
  if (!std::isfinite(amount)) return "**********";
  const money::Cents c = money::cents(amount);
  if (c == 0) return {};
  if (c < 0) return "*";
  const money::Cents whole = c / 100;
  if (whole >= 1000000000000) return "**********";
  const std::string text = std::to_string(whole);
  const long lipa = long(c % 100);

  std::string out = "*";
  if (whole >= 1) out += BROJ_SLOVA(text) + " kn ";
  if (lipa > 0) out += BROJ_SLOVA(std::to_string(lipa)) + " lp";
  return out;
}

}  // namespace zolt::core
