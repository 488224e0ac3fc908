// report_text.cpp - shared pieces of the retail reports' text.
#include "zolt/retail/report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/print_frame.h"

namespace zolt::retail::report {

namespace con = platform::console;
using platform::Value;

namespace {

// Cents written straight into a picture of nines with two decimals
// ("9999999.99"), as the picture would show them; nullopt for any other
// picture or an amount that does not fit (the picture's own rules apply).
std::optional<std::string> plainCents(money::Cents c, std::string_view picture) {
  const std::size_t dot = picture.find('.');
  if (dot == std::string_view::npos || dot == 0 || picture.size() - dot != 3) return std::nullopt;
  for (std::size_t i = 0; i < picture.size(); ++i)
    if (i != dot && picture[i] != '9') return std::nullopt;
  // Written from the right: two decimals, the point, the whole part, the sign.
  std::uint64_t size = c < 0 ? 0 - std::uint64_t(c) : std::uint64_t(c);
  std::string out(picture.size(), ' ');
  std::size_t at = out.size();
  for (int i = 0; i < 2; ++i, size /= 10) out[--at] = char('0' + size % 10);
  out[--at] = '.';
  do {
    if (at == 0) return std::nullopt;
    out[--at] = char('0' + size % 10);
    size /= 10;
  } while (size != 0);
  if (c < 0) {
    if (at == 0) return std::nullopt;
    out[--at] = '-';
  }
  return out;
}

}  // namespace

std::string money(money::Cents c, std::string_view picture) {
  if (std::optional<std::string> plain = plainCents(c, picture)) return std::move(*plain);
  return number(money::toNumber(c), picture);
}

std::string number(double v, std::string_view picture) {
  // A value the picture rounds to whole cents the same way the money module
  // does (fifteen significant digits, halves away from zero) takes the
  // short road; a value near zero or past the cents' range keeps the
  // picture's own.
  const double size = std::fabs(v);
  if (size >= 0.005 && size < 1e12)
    if (std::optional<std::string> plain = plainCents(money::cents(v), picture)) return std::move(*plain);
  return platform::expr::transform(Value::number(v), picture);
}

std::string fit(std::string_view text, std::size_t width) {
  std::string t(text.substr(0, width));
  t.resize(width, ' ');
  return t;
}

std::string rule(std::size_t n) {
  std::string ch = core::varText("CRTA");
  if (ch.empty()) ch = "-";
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out += ch[0];
  return out;
}

int centred(std::string_view text, int width) { return std::max(0, (width - int(text.size())) / 2); }

Company company() {
  return {core::trim(core::varText("FIRMA")), core::trim(core::varText("MULICA")),
          core::trim(core::varText("MPBR")), core::trim(core::varText("MMJESTO"))};
}

Row& Row::at(int col, std::string_view text) {
  const std::size_t c = std::size_t(std::max(col, 0));
  if (text_.size() < c) text_.resize(c, ' ');
  text_.replace(c, std::min(text.size(), text_.size() - c), text);
  return *this;
}

void control(std::string_view setting) { documents::sendControl(setting); }

void nothingFound(std::string_view text, int col) {
  con::Console& c = con::console();
  core::SIGNAL();
  c.say(24, col, text, "W+/R");
  (void)c.keyboard().wait(std::nullopt);
  c.clear(24, 0, 24, 79);
}

}  // namespace zolt::retail::report
