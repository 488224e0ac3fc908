// books_common.cpp - shared pieces of the payment, storno, list and
// recapitulation routines.
#include "zolt/invoices/books_common.h"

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


double textNumber(std::string_view text) { return platform::numfmt::val(trim(text)); }

bool inNumberRange(std::string_view number, std::string_view from, std::string_view to) {
  const double n = textNumber(number);
  if (!trim(from).empty() && n < textNumber(from)) return false;
  if (!trim(to).empty() && n > textNumber(to)) return false;
  return true;
}

std::string money(double v, std::string_view picture) { return platform::expr::transform(Value::number(round2(v)), picture); }
std::string pic(const Value& v, std::string_view picture) { return platform::expr::transform(v, picture); }

std::string rule(int width) {
  const std::string c = varText("CRTA");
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
  if (page > 0 && pageRow == 0) c.say(0, 65, "Stranica: " + std::to_string(page));
  c.say(1, 1, trim(varText("MULICA")));
  if (page > 0 && pageRow == 1) c.say(1, 65, "Stranica: " + std::to_string(page));
  c.say(2, 1, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
}

void refuse(std::string_view text) {
  core::ZVUK_UPOZ();
  warehouse::message24(text, 0);
}


bool textBoundOk(const Value& from, const Value& to) {
  const std::string t = trim(to.text());
  return t.empty() || t >= trim(from.text());
}

bool dateBoundOk(const Value& from, const Value& to) { return to.day() == 0 || to.day() >= from.day(); }

bool deleteLocked(tb::WorkArea& a) {
  core::SelectGuard keep;
  (void)tb::workAreas().select(a.number());
  if (!core::REC_LOCK(0)) return false;
  const bool ok = a.remove().isOk();
  (void)a.unlock();
  return ok;
}

}  // namespace zolt::invoices

namespace zolt::invoices {

void forEachLive(tb::WorkArea& a, const std::function<bool(std::uint32_t, const RowView&)>& each) {
  core::forEachLive(a, [&](const RowView& r) { return each(r.recno(), r); });
}

}  // namespace zolt::invoices

namespace zolt::invoices {

const CompanyTable& paymentTable() {
  static const CompanyTable s{"KIR_UPL", {"KIR_UPL"}};
  return s;
}

CompanyTable activePartnerTable() { return partnerTable(trim(varText("ADR_AKT"))); }

}  // namespace zolt::invoices

namespace zolt::invoices {

RangeKeys::RangeKeys(con::HotKeyHandler f3) {
  con::HotKeys& k = con::console().hotKeys();
  for (int key : {keys::kF2, keys::kF3}) saved_.emplace_back(key, k.handler(key));
  k.bind(keys::kF2, partners::fieldHandler(&partners::F2_PART, ""));
  if (f3) k.bind(keys::kF3, std::move(f3));
  else k.unbind(keys::kF3);
}

RangeKeys::~RangeKeys() {
  con::HotKeys& k = con::console().hotKeys();
  for (auto& [key, h] : saved_) {
    if (h) k.bind(key, h);
    else k.unbind(key);
  }
}

bool boundChecked(bool ok) {
  if (!ok) refuse(t852("Gornja granica je manja od donje !"));
  return ok;
}

}  // namespace zolt::invoices
