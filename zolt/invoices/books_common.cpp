// books_common.cpp - shared pieces of the payment, storno, list and
// recapitulation routines.
#include "zolt/invoices/books_common.h"

#include <cmath>
#include <filesystem>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/partners/lookups.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices {

namespace keys = con::keys;
using core::t852;
using core::trim;
using core::varText;


// Surrounding blanks are trimmed before VAL(), so " 12 " reads as 12.
double textNumber(std::string_view text) { return platform::numfmt::val(trim(text)); }

bool inNumberRange(std::string_view number, std::string_view from, std::string_view to) {
  const double n = textNumber(number);
  // Either bound may be empty. For example, "15" lies in "10".."" but not in "".."9", and text
  // without digits counts as 0.
  if (!trim(from).empty() && n < textNumber(from)) return false;
  if (!trim(to).empty() && n > textNumber(to)) return false;
  return true;
}

std::string money(double v, std::string_view picture) {
  // The negated test also sends NaN down this path: amounts of 10^12 or more in magnitude, and
  // NaN, are rounded and transformed as plain numbers rather than through whole cents.
  if (!(std::fabs(v) < 1e12)) return platform::expr::transform(Value::number(round2(v)), picture);
  return money::inPicture(cents(v), picture);
}
std::string pic(const Value& v, std::string_view picture) { return platform::expr::transform(v, picture); }

std::string rule(int width) {
  const std::string c = varText("CRTA");
  // Only CRTA's first character is repeated, so "=*" with width 3 gives "===".
  return std::string(std::size_t(width), c.empty() ? '-' : c[0]);
}

void control(std::string_view setting) {
  con::Console& c = con::console();
  c.out(c.controlString(varText(setting)));
}

void companyHead(int page, int pageRow) {
  con::Console& c = con::console();
  control("NORMAL");
  c.say(0, 1, varText("FIRMA"));
  // The page number is printed only when page > 0, and only on row 0 or 1 as pageRow says; any
  // other pageRow prints none.
  if (page > 0 && pageRow == 0) c.say(0, 65, "Stranica: " + std::to_string(page));
  c.say(1, 1, trim(varText("MULICA")));
  if (page > 0 && pageRow == 1) c.say(1, 65, "Stranica: " + std::to_string(page));
  c.say(2, 1, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
}

void refuse(std::string_view text) {
  core::ZVUK_UPOZ();
  warehouse::message24(text, 0);
}


bool deleteLocked(tb::WorkArea& a) {
  core::SelectGuard keep;
  (void)tb::workAreas().select(a.number());
  if (!core::REC_LOCK(0)) return false;
  // When the lock fails, false is returned with nothing removed; otherwise the lock is released
  // whatever the removal gave.
  const bool ok = a.remove().isOk();
  (void)a.unlock();
  return ok;
}

}  // namespace zolt::invoices

namespace zolt::invoices {


}  // namespace zolt::invoices

namespace zolt::invoices {

const CompanyTable& paymentTable() {
  // Built once on first use and shared by every caller.
  static const CompanyTable s{"KIR_UPL", {"KIR_UPL"}};
  return s;
}

// ADR_AKT is read on each call, so a changed setting takes effect at the next call.
CompanyTable activePartnerTable() { return partnerTable(trim(varText("ADR_AKT"))); }

}  // namespace zolt::invoices

namespace zolt::invoices {

}  // namespace zolt::invoices
