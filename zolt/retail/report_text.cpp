// report_text.cpp - shared pieces of the retail reports' text.
#include "zolt/retail/report_text.h"

#include <algorithm>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/documents/print_frame.h"

namespace zolt::retail::report {

namespace con = platform::console;
using platform::Value;

std::string money(money::Cents c, std::string_view picture) { return number(money::toNumber(c), picture); }

std::string number(double v, std::string_view picture) {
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
