// vr_klk.cpp - VR_KLK and VAL_POSTO.
#include "zolt/receipts/vr_klk.h"

#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/util.h"

namespace zolt::receipts {

namespace nf = platform::numfmt;

bool isRate(std::string_view text) {
  const std::string t = core::trim(text);
  // Trimming first lets " 12.5 % " count as a rate; an empty text never does.
  return !t.empty() && t.back() == '%';
}

SheetValue splitValue(std::string_view text, double base) {
  const std::string t = core::trim(text);
  SheetValue v;
  if (isRate(t)) {
    const double r = nf::val(t.substr(0, t.size() - 1));
    // E.g. "10%" against base 250 gives amount 25.00 and rate 10.00.
    v.amount = nf::round(base * r / 100, 2);
    v.rate = nf::round(r, 2);
  } else {
    const double a = nf::val(t);
    v.amount = nf::round(a, 2);
    // A zero base leaves the rate at 0 instead of dividing; e.g. "30" against base 0 gives amount
    // 30, rate 0.
    v.rate = base == 0 ? 0 : nf::round(a / base * 100, 2);
  }
  return v;
}

double VR_KLK(std::string_view text, double base) {
  const SheetValue v = splitValue(text, base);
  // Both variables are set before the return, so routines reading M_I_POLJE and M_P_POLJE see this
  // split.
  core::setVar("M_I_POLJE", platform::Value::number(v.amount));
  core::setVar("M_P_POLJE", platform::Value::number(v.rate));
  return v.amount;
}

}  // namespace zolt::receipts
