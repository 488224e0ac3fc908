// payments.cpp - the payment menu, payment entry and correction, and the
// reconciliation of the book's paid state from the payments.
#include "zolt/invoices/payments.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/partners/lookups.h"
#include "zolt/invoices/posting.h"
#include "zolt/vat_rows/book_rows.h"

namespace zolt::invoices {

namespace keys = con::keys;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;

namespace {

// The ranges stay between the items of one run of the menu.
PaymentRanges& ranges() {
  // Built on the first call from the struct's defaults. FAK_UPLA resets it with
  // defaultPaymentRanges each time the menu opens, and FAK_UPLU and FAK_UPLAZ pass it to the same
  // dialog, so bounds typed for one item are offered to the next.
  static PaymentRanges r;
  return r;
}

}  // namespace

// Dates run from the start of the year to today, and the due bound is today. The other fields keep
// the struct's defaults: numbers from blanks to fifteen nines, and blank customer bounds, which
// are no bound.
PaymentRanges defaultPaymentRanges() {
  PaymentRanges r;
  r.dateFrom = yearStart();
  r.dateTo = Value::date(dates::today());
  r.dueTo = Value::date(dates::today());
  return r;
}

bool customerInRange(std::string_view code, const Value& from, const Value& to) {
  const std::string c = trim(code), f = trim(from.text()), t = trim(to.text());
  if (f.empty() && t.empty()) return true;
  // Both bounds are non-empty here, because both empty already returned. With "K1" and "K1", only
  // the code "K1" matches, compared after trimming.
  if (f == t) return c == f;
  // Plain string ordering: with bounds "A100" and "A200", "A150" passes and "B1" fails at the
  // upper bound.
  if (!f.empty() && c < f) return false;
  if (!t.empty() && c > t) return false;
  return true;
}

bool openPaymentTables() { return vat::openPaymentTables(vat::issuedBook()); }

void closePaymentTables() { vat::closePaymentTables(vat::issuedBook()); }

// Both amounts go to cents before the book's owner decides. An empty result means the payment is
// taken.
std::string paymentRefusal(double amount, double open) { return vat::paymentRefusal(cents(amount), cents(open)); }

std::string recordPayment(double amount, DayNumber paidOn, const std::string& note) {
  tb::WorkArea* book = areaOf("KIR");
  tb::WorkArea* pay = areaOf("KIR_UPL");
  // A KIR positioned at end of file has no current row to pay against, so it counts as not open.
  if (!book || !pay || book->eof()) return t852("Knjiga IRA nije otvorena !");
  // The payment applies to whatever KIR row the cursor is on. The caller must have positioned it.
  const vat::PaymentOutcome o = vat::addPayment(vat::issuedBook(), *book, *pay, cents(amount), paidOn, note);
  switch (o.result) {
    case vat::PaymentResult::Done:
      return {};
    case vat::PaymentResult::RowBusy:
      return t852("Slog knjige IRA nije dostupan - uplata nije unesena.");
    case vat::PaymentResult::Negative:
    case vat::PaymentResult::OverOpen:
      // The open amount comes from vat's outcome, read under its lock. If another station paid
      // meanwhile, it can be smaller than what the form showed.
      return paymentRefusal(amount, money::toNumber(o.open));
    case vat::PaymentResult::NotWritten:
      break;
  }
  // NotWritten, and any result the switch does not return for, ends here with the message that
  // points to the reconciliation item.
  return t852("Uplata nije zapisana u KIR_UPL (tablica zauzeta) - pokrenite Usklada uplata.");
}

// ----------------------------------------------------------------- reconciliation

bool reconcilePayments() { return vat::reconcilePayments(vat::issuedBook()); }

// ----------------------------------------------------------------- screens

namespace {

bool bookRowMatches(tb::WorkArea& k, const PaymentRanges& r) {
  if (k.isDeleted()) return false;
  const DayNumber d = k.get("DATUM").day();
  // A zero day is an empty date bound, so that side is unbounded.
  if (r.dateFrom.day() && d < r.dateFrom.day()) return false;
  if (r.dateTo.day() && d > r.dateTo.day()) return false;
  // Invoice numbers are compared by inNumberRange on the text bounds. The customer test follows
  // only when the number is in range.
  if (!inNumberRange(k.get("BR_IFA").text(), r.numFrom.text(), r.numTo.text())) return false;
  return customerInRange(k.get("SIF_KUP").text(), r.custFrom, r.custTo);
}

// The range dialog "fak_upl2" of entry and correction; false on Esc.
bool paymentRangeDialog(PaymentRanges& r) {
  con::Console& c = con::console();
  core::SM("fak_upl2");
  RangeKeys rangeKeys;
  fm::Form f(c);
  f.add(18, 50, rangeVar("FAKBR_OD", r.numFrom), "999999999999999");
  // The upper number may be blank, which means no bound. Otherwise it must not be below the lower
  // one, compared as numbers: "20" after "3" is accepted.
  f.add(19, 50, rangeVar("FAKBR_DO", r.numTo), "999999999999999").valid([&](const Value& v) {
    return boundChecked(trim(v.text()).empty() || textNumber(v.text()) >= textNumber(r.numFrom.text()));
  });
  f.add(20, 52, rangeVar("FAKDATOD", r.dateFrom), "@D");
  f.add(20, 64, rangeVar("FAKDATDO", r.dateTo), "@D").valid([&](const Value& v) { return boundChecked(dateBoundOk(r.dateFrom, v)); });
  f.add(21, 47, rangeVar("PART_OD", r.custFrom), "@!");
  f.add(21, 59, rangeVar("PART_DO", r.custTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.custFrom, v)); });
  // Only Esc cancels. Any other exit key accepts the bounds written into `r`.
  return f.run({"FAK_UPLU", __LINE__, ""}).exitKey != keys::kEsc;
}

const char* const kEntryHint = "ENTER - evidencija uplate za fakturu, (Esc) - izlaz";

}  // namespace

void FAK_UPLU() {
  PaymentRanges& r = ranges();
  if (!paymentRangeDialog(r)) return;
  tb::WorkArea* k = areaOf("KIR");
  if (!k) return;
  // Only unpaid rows (PLACENO off) inside the ranges are offered. `r` is the function-local
  // static, so the reference stays valid while the list runs.
  auto match = [k, &r] { return !k->get("PLACENO").flag() && bookRowMatches(*k, r); };
  (void)k->setOrder(1);
  partners::MatchSource probe(*k, match);
  // With no matching row, the routine only sounds and returns, without opening a list.
  if (probe.empty()) return core::ZVUK();
  documentList(*k, match,
               {{"Br.fakt", [k] { return Value::character(k->get("BR_IFA").text().substr(0, 10)); }, ""},
                {t852("Šifra kupca"), [k] { return k->get("SIF_KUP"); }, ""},
                {"Naziv kupca", [k] { return Value::character(k->get("KUPAC").text().substr(0, 24)); }, ""},
                {"Datum fakture", [k] { return k->get("DATUM"); }, ""},
                {"Ukupni iznos", [k] { return k->get("UK_IZNOS"); }, "999,999,999.99"},
                {t852("Uplaćeno"), [k] { return k->get("PLAC_IZN"); }, "999,999,999.99"},
                {"Razlika", [k] { return Value::number(round2(k->get("UK_IZNOS").num() - k->get("PLAC_IZN").num())); },
                 "999,999,999.99"},
                {"Dat.upl.", [k] { return k->get("DAT_PLAC"); }, ""}},
               kEntryHint, [](fm::Browser&) { return DBED_UPL(); });
}

namespace {

// "fak_upl3": the payment of the book row under the cursor; the screen
// comes back afterwards.
int paymentForm(tb::WorkArea* k) {
  con::Console& c = con::console();
  // The guard puts the list's screen back whatever way the form ends.
  con::ScreenGuard screen(c);
  core::SM("fak_upl3");
  const double total = k->get("UK_IZNOS").num(), paid = k->get("PLAC_IZN").num();
  // For a total of 1000.00 with 250.50 paid, open is 749.50. That value is prefilled as the amount
  // below and is the limit the amount's check uses.
  const double open = round2(total - paid);
  c.say(10, 4, k->get("BR_IFA").text().substr(0, 14));
  c.say(10, 17, k->get("KUPAC").text().substr(0, 40));
  c.say(10, 65, dates::dtoc(k->get("DATUM").day()));
  c.say(14, 5, money(total, "999,999,999.99"));
  c.say(14, 30, money(paid, "999,999,999.99"));
  c.say(14, 55, money(open, "999,999,999.99"));
  c.say(16, 3, "Napomena: ");
  c.say(20, 35, "(" + dates::dtoc(k->get("DAT_PLAC").day()) + ")");
  Value note = Value::character(std::string(12, ' '));
  Value amount = Value::number(open, 18, 2);
  Value date = Value::date(dates::today());
  fm::Form f(c);
  f.add(16, 14, fm::bindValue("M_NAPOM", note), "XXXXXXXXXXXX");
  // A refused amount shows its reason and keeps the cursor on the field, so nothing over the open
  // amount leaves the form.
  f.add(18, 12, fm::bindValue("M_UPLATA", amount), "999,999,999,999.99").valid([&](const Value& v) {
    const std::string why = paymentRefusal(v.num(), open);
    if (!why.empty()) refuse(why);
    return why.empty();
  });
  // An empty date (day 0) is not accepted.
  f.add(20, 12, fm::bindValue("M_DATUPL", date), "@D").valid([](const Value& v) { return v.day() != 0; });
  const bool entered = f.run({"DBED_UPL", __LINE__, ""}).exitKey != keys::kEsc;
  std::string why;
  // Payments are recorded only after the form is accepted. recordPayment checks the amount again
  // against the row under lock.
  if (entered) why = recordPayment(amount.num(), date.day(), note.text());
  if (!why.empty()) refuse(why);
  // The list redraws only after a recorded payment. A refusal from the book was already shown, and
  // the list continues unchanged.
  return entered && why.empty() ? fm::kBrowseRedraw : fm::kBrowseContinue;
}

}  // namespace

int DBED_UPL() {
  tb::WorkArea* k = areaOf("KIR");
  // Without KIR the browser is told to leave.
  if (!k) return fm::kBrowseLeave;
  if (!askRow22(t852("Želite unijeti uplatu za ovu fakturu? "), 50, 55, true)) {
    // The entry hint is written again because the question used the row that holds it.
    listHint(kEntryHint);
    return fm::kBrowseContinue;
  }
  const int r = paymentForm(k);
  listHint(kEntryHint);
  return r;
}

void FAK_UPLAZ() {
  PaymentRanges& r = ranges();
  if (!paymentRangeDialog(r)) return;
  tb::WorkArea* p = areaOf("KIR_UPL");
  if (!p) return;
  // Payment rows are chosen by DAT_RAC, not by the payment date, with the same number and customer
  // tests as the book rows.
  p->setFilter([&r](tb::WorkArea& a) {
    const DayNumber d = a.get("DAT_RAC").day();
    if (r.dateFrom.day() && d < r.dateFrom.day()) return false;
    if (r.dateTo.day() && d > r.dateTo.day()) return false;
    return inNumberRange(a.get("BR_IFA").text(), r.numFrom.text(), r.numTo.text()) &&
           customerInRange(a.get("SIF_KUP").text(), r.custFrom, r.custTo);
  });
  (void)p->goTop();
  // When nothing matches, the filter is removed before the sound, so the table is left unfiltered.
  if (p->eof()) {
    p->clearFilter();
    return core::ZVUK();
  }
  core::SM("fak_uplZ");
  vat::editPayments(vat::issuedBook(), *p, packWait());
}

void FAK_UPUS() {
  // CEKAJ comes first because reconciliation can run a while over the whole book.
  core::CEKAJ();
  // On failure nothing was changed. On success the sound is the only confirmation.
  if (!reconcilePayments()) {
    refuse(t852("Knjiga IRA ili uplate su otvorene na drugoj stanici - usklada nije napravljena."));
    return;
  }
  core::ZVUK();
}

void FAK_UPLA() {
  con::Console& c = con::console();
  // Every opening of the menu starts from the default ranges, whatever an earlier run left.
  ranges() = defaultPaymentRanges();
  // When the tables cannot be opened, the menu does not run at all.
  if (!openPaymentTables()) return;
  // Payments cut off at any station are finished before the menu, and said so.
  if (vat::finishCutOffPayments(vat::issuedBook(), *areaOf("KIR"), *areaOf("KIR_UPL")) > 0) {
    core::SM("fak_upl1");
    core::ZVUK();
    core::rowMessage(core::finishedMessage(t852("uplata")), 24);
    (void)c.keyboard().waitSeconds(0);
  }
  int choice = 1;  // the bar stays on the item last run
  for (;;) {
    core::SM("fak_upl1");
    const int k = con::menuChoose(
        c,
        con::columnMenu(15, 47,
                        {"Unos uplate          ", t852("Ažuriranje uplata    "), "Rekapitulacija uplata",
                         "Analitika uplata     ", "Usklada uplata       ", "Potvrda skonta       "}),
        choice, {"FAK_UPLA", __LINE__, ""});
    // A zero choice ends the menu.
    if (k == 0) break;
    choice = k;
    // Each item runs under its own guard, so the menu screen comes back after it.
    con::ScreenGuard screen(c);
    switch (k) {
      case 1: FAK_UPLU(); break;
      case 2: FAK_UPLAZ(); break;
      case 3: FAK_UPLI(); break;
      case 4: FAK_UPAN(); break;
      case 5: FAK_UPUS(); break;
      case 6: POT_SKTO(); break;
      default: break;
    }
    // Every item leaves the two tables open shared; a failed reopen ends the menu.
    if (!areaOf("KIR") || !areaOf("KIR_UPL")) break;
  }
  (void)tb::workAreas().closeAll();
}

}  // namespace zolt::invoices
