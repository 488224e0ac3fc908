// book_forms.cpp - the range forms of the books and recapitulations and
// their routines by name: form, print file, writer, output menu.
#include <functional>
#include <map>
#include <string>

#include "zolt/core/company_tables.h"
#include "zolt/core/modules.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/books.h"
#include "zolt/kit/lists.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents {

namespace con = platform::console;
namespace keys = con::keys;
using core::t852;
using core::trim;

namespace {

// An upper bound of 0 leaves the number range open; any other bound must be at least the lower
// one. For example, from 5 to 3 is refused, while from 5 to 0 or from 5 to 5 passes.
bool numberBoundOk(const Value& from, const Value& to) { return to.num() == 0 || to.num() >= from.num(); }

// The book's form: kind, number, date and partner ranges at the kind's
// places, a delivery note's taken-over field, a return's direction, the
// offers' taken-over choice.
bool bookForm(const DocumentKind& k, DocRanges& r) {
  con::Console& c = con::console();
  const std::string code(k.code);
  const BookForms& forms = k.bookForms;
  core::SM(forms.screen);
  RangeKeys rangeKeys;
  fm::Form f(c);
  addKindRange(f, k, r, 15, forms.kindFromCol, forms.kindToCol);
  f.add(16, 64, rangeVar("M_BR_OD", r.numFrom), "99999");
  // The check captures `r` by reference, so it compares against the lower bound as typed earlier
  // in this same form run, not the value the form started with.
  f.add(16, 73, rangeVar("M_BR_DO", r.numTo), "99999").valid([&r](const Value& v) {
    return boundChecked(numberBoundOk(r.numFrom, v));
  });
  f.add(17, 58, rangeVar("M_DAT_OD", r.dateFrom), "@D");
  f.add(17, 70, rangeVar("M_DAT_DO", r.dateTo), "@D").valid([&r](const Value& v) {
    return boundChecked(dateBoundOk(r.dateFrom, v));
  });
  if (k.partner) {
    f.add(18, 58, rangeVar("M_SIFS_OD", r.partnerFrom), "@!");
    f.add(18, 70, rangeVar("M_SIFS_DO", r.partnerTo), "@!").valid([&r](const Value& v) {
      return boundChecked(textBoundOk(r.partnerFrom, v));
    });
  }
  // Only kinds whose forms set `takenOverRange` get the one-letter taken-over field. `BookFilter`
  // reads it upper-cased, where 'P' means taken only and 'N' means not taken.
  if (forms.takenOverRange) f.add(19, 74, rangeVar("M_PREU", r.takenOver), "!");
  // Esc on the form abandons the book, and `report` then opens no table and prints nothing.
  if (f.run({code + "_LST", __LINE__, ""}).exitKey == keys::kEsc) return false;
  if (k.hooks.returnDirection) {
    // The menu returns 1 to 3 for the three choices and 0 when left without one.
    const int d = con::menuChoose(c, con::rowMenu(19, {{48, "IZLAZNE"}, {59, "ULAZNE"}, {68, "ZAJEDNO"}}), 3,
                                  {"POV_LST", __LINE__, ""});
    if (d == 0) return false;
    // The choice indexes "IUZ" from 1. For example, "ULAZNE" (2) gives 'U'. Only 'I' and 'U'
    // narrow the rows in `BookFilter::admits`, so 'Z' keeps both directions.
    r.direction = "IUZ"[d - 1];
  }
  if (forms.takenOverChoice) return takenOverChoice(r, true);
  return true;
}

// The form, then the print file, the writer and the output menu.
void report(const std::function<bool()>& form, const core::CompanyTable& table, const std::function<bool()>& write) {
  // A form that returns false ends the routine before any table is touched.
  if (!form()) return;
  {
    // This use only proves the table opens, and it ends with the block. The writer therefore opens
    // the table again itself, after `PRIPREMA`.
    core::TableUse t(table);
    if (!t.ok()) {
      core::ZVUK_UPOZ();
      warehouse::message24(t852("Datoteka " + table.name + " se ne može otvoriti !"), 0);
      return;
    }
  }
  // If `PRIPREMA` declines, the writer never runs. The writer's own result is ignored, and
  // `POZOR2` follows either way.
  if (!core::PRIPREMA()) return;
  (void)write();
  core::POZOR2();
}

// The ranges each kind's book was last printed with (its body, X_LSIS,
// prints them again).
std::map<std::string, DocRanges>& lastBookRanges() {
  // This is a function-local static, so it lasts for the whole program run, keyed by kind code. A
  // later print of the same kind replaces the earlier entry.
  static std::map<std::string, DocRanges> s;
  return s;
}

void book(const DocumentKind& k) {
  DocRanges r = bookRanges(k);
  report([&] { return bookForm(k, r); }, k.header.table(), [&] {
    // The ranges are stored only once the writer runs, so a form left with Esc or a table that
    // fails to open keeps the previous ranges.
    lastBookRanges().insert_or_assign(std::string(k.code), r);
    return writeBook(k, r);
  });
}

void bookBody(const DocumentKind& k) {
  const auto it = lastBookRanges().find(std::string(k.code));
  // Before any book of this kind has been printed in this run, the defaults from `bookRanges` are
  // used (year start to today).
  const DocRanges r = it == lastBookRanges().end() ? bookRanges(k) : it->second;
  // The form step always succeeds, so the body prints again without asking anything.
  report([] { return true; }, k.header.table(), [&] { return writeBook(k, r); });
}

void recap(const DocumentKind& k, RecapBy by) {
  DocRanges r = recapRanges();
  report([&] { return recapForm(k, r); }, k.archive.table(), [&] { return writeRecap(k, by, r); });
}

}  // namespace

void registerBookRoutines() {
  // Each of the six kinds gets two routines, its code plus "_LST" and its code plus "_LSIS". For
  // example, "POV" gives "POV_LST" and "POV_LSIS".
  for (const char* code : {"OTP", "IZD", "POV", "OKL", "NAR", "PRE"}) {
    const DocumentKind& k = *findKind(code);
    core::registerRoutine(std::string(code) + "_LST", [&k] { book(k); });
    core::registerRoutine(std::string(code) + "_LSIS", [&k] { bookBody(k); });
  }
  const DocumentKind& otp = *findKind("OTP");
  const DocumentKind& izd = *findKind("IZD");
  const DocumentKind& okl = *findKind("OKL");
  core::registerRoutine("OTP_REK", [&otp] { recap(otp, RecapBy::Document); });
  core::registerRoutine("OTP_REK2", [&otp] { recap(otp, RecapBy::Product); });
  core::registerRoutine("OTP_REK3", [&otp] { recap(otp, RecapBy::Summary); });
  core::registerRoutine("IZD_REK", [&izd] { recap(izd, RecapBy::Document); });
  core::registerRoutine("IZD_REK2", [&izd] { recap(izd, RecapBy::Product); });
  core::registerRoutine("OKL_REK", [&okl] { recap(okl, RecapBy::Document); });
  core::registerRoutine("OKL_REK2", [&okl] { recap(okl, RecapBy::Product); });
  // Unlike the other recapitulations, offers look up their kind when the routine runs, check the
  // header table rather than the archive, and use `writeOfferRecap`.
  core::registerRoutine("PRE_REK", [] {
    const DocumentKind& pre = *findKind("PRE");
    DocRanges r = recapRanges();
    report([&] { return recapForm(pre, r); }, pre.header.table(), [&] { return writeOfferRecap(r); });
  });
}

}  // namespace zolt::documents
