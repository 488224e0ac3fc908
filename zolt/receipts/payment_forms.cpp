// payment_forms.cpp - the range forms of the payments menu.
#include "zolt/receipts/payment_forms.h"

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/kit/lists.h"
#include "zolt/partners/lookups.h"
#include "zolt/warehouse/support.h"

namespace zolt::receipts {

namespace con = platform::console;
namespace fm = platform::forms;
namespace keys = con::keys;
using core::t852;
using core::trim;
using documents::rangeVar;

namespace {

// While a form runs F2 is the range pick-list of its field; F2's earlier
// handler comes back afterwards.
class RangeKey {
 public:
  // The handler F2 had before is kept, then replaced by the range pick-list. The destructor puts
  // the old one back, or unbinds F2 when there was none. Copying is deleted so this restore
  // happens once.
  RangeKey() : saved_(con::console().hotKeys().handler(keys::kF2)) {
    con::console().hotKeys().bind(keys::kF2, partners::fieldHandler(&partners::rangePickList, ""));
  }
  ~RangeKey() {
    con::HotKeys& k = con::console().hotKeys();
    if (saved_) k.bind(keys::kF2, saved_);
    else k.unbind(keys::kF2);
  }
  RangeKey(const RangeKey&) = delete;
  RangeKey& operator=(const RangeKey&) = delete;

 private:
  con::HotKeyHandler saved_;
};

// Beeps and shows the message only on failure. It returns ok unchanged so it can wrap a field's
// validation.
bool checked(bool ok) {
  if (!ok) {
    core::ZVUK_UPOZ();
    warehouse::message24(t852("Gornja granica je manja od donje !"), 0);
  }
  return ok;
}

// A blank upper bound means no limit. Bounds compare as numbers, not text, so "9" to "10" is
// accepted.
bool numberBound(const Value& from, const Value& to) {
  return trim(to.text()).empty() || platform::numfmt::val(trim(to.text())) >= platform::numfmt::val(trim(from.text()));
}
// A zero day, an empty date, leaves the upper bound open.
bool dateBound(const Value& from, const Value& to) { return to.day() == 0 || to.day() >= from.day(); }
// A byte-wise text comparison after trimming: "B" as the upper bound with "AZ" as the lower
// passes.
bool textBound(const Value& from, const Value& to) { return trim(to.text()).empty() || trim(to.text()) >= trim(from.text()); }

// The picture for the invoice-number bounds: twenty 9s, up to 20 digits.
const char* const kNumber = "99999999999999999999";

}  // namespace

bool paymentRangeForm(PaymentRanges& r) {
  con::Console& c = con::console();
  core::SM("fak_upl2");
  RangeKey f2;
  fm::Form f(c);
  f.add(18, 50, rangeVar("FAKBR_OD", r.numFrom), kNumber);
  // The lambda captures r by reference and compares against r.numFrom when the field is validated.
  f.add(19, 50, rangeVar("FAKBR_DO", r.numTo), kNumber).valid([&](const Value& v) { return checked(numberBound(r.numFrom, v)); });
  f.add(20, 52, rangeVar("FAKDATOD", r.dateFrom), "@D");
  f.add(20, 64, rangeVar("FAKDATDO", r.dateTo), "@D").valid([&](const Value& v) { return checked(dateBound(r.dateFrom, v)); });
  f.add(21, 47, rangeVar("PART_OD", r.supplierFrom), "@!");
  f.add(21, 59, rangeVar("PART_DO", r.supplierTo), "@!").valid([&](const Value& v) { return checked(textBound(r.supplierFrom, v)); });
  // Any exit key but Esc accepts the ranges. KAL_UPLU is the help context.
  return f.run({"KAL_UPLU", __LINE__, ""}).exitKey != keys::kEsc;
}

// caller is both the form's help context and the switch for the recapitulation's title.
bool listRangeForm(PaymentRanges& r, const char* caller) {
  con::Console& c = con::console();
  core::SM("kal_iup1");
  // The picture is titled for the analytic list; the recapitulation says its own name.
  if (std::string_view(caller) == "KAL_UPLI")
    c.say(17, 21, std::string(17, ' ') + t852("REKAPITULACIJA PLAĆANJA") + std::string(17, ' '), "W+/B");
  RangeKey f2;
  fm::Form f(c);
  f.add(18, 50, rangeVar("FAKBR_OD", r.numFrom), kNumber);
  f.add(19, 50, rangeVar("FAKBR_DO", r.numTo), kNumber).valid([&](const Value& v) { return checked(numberBound(r.numFrom, v)); });
  f.add(20, 49, rangeVar("FAKDATOD", r.dateFrom), "@D");
  f.add(20, 62, rangeVar("FAKDATDO", r.dateTo), "@D").valid([&](const Value& v) { return checked(dateBound(r.dateFrom, v)); });
  // The due-date bound has no lower pair. bookLines drops rows due after it, and 0 means no limit.
  f.add(21, 53, rangeVar("VALDATDO", r.dueUpTo), "@D");
  f.add(22, 46, rangeVar("PART_OD", r.supplierFrom), "@!");
  f.add(22, 59, rangeVar("PART_DO", r.supplierTo), "@!").valid([&](const Value& v) { return checked(textBound(r.supplierFrom, v)); });
  // A one-character paid filter: N gives unpaid rows only, P gives paid rows only, anything else
  // gives all. filterOf upper-cases it.
  f.add(23, 65, rangeVar("M_IP", r.paid), "!");
  return f.run({caller, __LINE__, ""}).exitKey != keys::kEsc;
}

}  // namespace zolt::receipts
