// common.cpp - helpers of the till routines.
#include "zolt/retail/common.h"

#include <cmath>

#include "zolt/core/platform/forms/picture.h"

namespace zolt::retail {

std::string transform(double value, std::string_view picture) {
  return platform::forms::EditBuffer(platform::Value::number(value), picture).display(false);
}

std::string money(partners::lines::Cents c, std::string_view picture) {
  return transform(partners::lines::toNumber(c), picture);
}

std::string fit(std::string_view text, std::size_t width) {
  std::string t(text.substr(0, std::min(text.size(), width)));
  t.resize(width, ' ');
  return t;
}

platform::tables::WorkArea* area(std::string_view alias) { return platform::tables::workAreas().find(alias); }

}  // namespace zolt::retail
