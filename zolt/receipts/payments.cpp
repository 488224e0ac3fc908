// payments.cpp - the payments menu, payment entry and correction, and the
// reconciliation of the book's paid state.
#include "zolt/receipts/payments.h"

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/kit/lists.h"
#include "zolt/receipts/payment_forms.h"
#include "zolt/vat_rows/book_rows.h"

namespace zolt::receipts {

namespace con = platform::console;
namespace tb = platform::tables;
namespace fm = platform::forms;
namespace keys = con::keys;
namespace dates = platform::dates;
using core::t852;
using core::trim;

namespace {

const vat::Book& book() { return vat::receivedBook(); }

// The ranges stay between the items of one run of the menu.
PaymentRanges& ranges() {
  // Static, so the ranges outlive each item. KAL_UPL resets them to the defaults on every entry to
  // the menu.
  static PaymentRanges r;
  return r;
}

double numberOf(std::string_view text) { return platform::numfmt::val(trim(text)); }

}  // namespace

// By default the dates run from the start of the year to today, and the other bounds stay blank.
PaymentRanges defaultPaymentRanges() {
  PaymentRanges r;
  r.dateFrom = documents::yearStart();
  r.dateTo = Value::date(dates::today());
  return r;
}

// A blank bound on either side admits every code. Equal bounds need an exact match; otherwise the
// range is an inclusive text range.
bool supplierInRange(std::string_view code, const Value& from, const Value& to) {
  const std::string c = trim(code), f = trim(from.text()), t = trim(to.text());
  if (f.empty() || t.empty()) return true;
  if (f == t) return c == f;
  return c >= f && c <= t;
}

bool bookRowInRanges(tb::WorkArea& k, const PaymentRanges& r) {
  // Deleted rows and rows whose VRSTA is "C", in either case, are never listed.
  if (k.isDeleted() || core::upper(trim(k.get("VRSTA").text())) == "C") return false;
  const DayNumber d = k.get("DATUM").day();
  if (r.dateFrom.day() && d < r.dateFrom.day()) return false;
  if (r.dateTo.day() && d > r.dateTo.day()) return false;
  const double n = numberOf(k.get("BR_UFA").text());
  // Invoice numbers compare as numbers. The upper bound applies only when numTo is not blank.
  if (n < numberOf(r.numFrom.text()) || (!trim(r.numTo.text()).empty() && n > numberOf(r.numTo.text()))) return false;
  return supplierInRange(k.get("SIF_DOBAV").text(), r.supplierFrom, r.supplierTo);
}

bool openPaymentTables() { return vat::openPaymentTables(book()); }
void closePaymentTables() { vat::closePaymentTables(book()); }

std::string recordPayment(Cents amount, DayNumber paidOn, const std::string& note) {
  tb::WorkArea* k = core::areaOf(book().table.alias());
  tb::WorkArea* p = core::areaOf(book().payments.table.alias());
  // The payment goes to the book row under the cursor, so the book must not be at eof.
  if (!k || !p || k->eof()) return t852("Knjiga ulaznih računa nije otvorena !");
  const vat::PaymentOutcome o = vat::addPayment(book(), *k, *p, amount, paidOn, note);
  // An empty string means the payment was recorded. Otherwise the text is the message to show.
  switch (o.result) {
    case vat::PaymentResult::Done:
      return {};
    case vat::PaymentResult::RowBusy:
      return t852("Slog knjige URA nije dostupan - plaćanje nije uneseno.");
    case vat::PaymentResult::Negative:
    case vat::PaymentResult::OverOpen:
      // A negative amount and one over the open amount share one refusal text, built from the
      // amount and the open amount.
      return vat::paymentRefusal(amount, o.open);
    case vat::PaymentResult::NotWritten:
      break;
  }
  return t852("Plaćanje nije zapisano u KUR_UPL (tablica zauzeta) - pokrenite Usklada plaćanja.");
}

bool reconcilePayments() { return vat::reconcilePayments(book()); }

Cents inputVatIn(Cents difference, double percent) { return money::vatInGross(difference, percent); }

// ---------------------------------------------------------------- screens

namespace {

const char* const kEntryHint = "ENTER - Evidencija plaćanja računa, (Esc) - izlaz";

void refuse(std::string_view cp852Text) {
  core::ZVUK_UPOZ();
  con::Console& c = con::console();
  core::rowMessage(cp852Text);
  (void)c.keyboard().waitSeconds(0);
  // The message is shown with a beep, then row 24 is cleared.
  core::clearRow(24);
}

std::string amountText(Cents v) {
  return platform::expr::transform(Value::number(money::toNumber(v)), "999,999,999.99");
}

// "kal_upl3": the payment of the book row under the cursor; the screen
// comes back afterwards.
int paymentForm(tb::WorkArea& k) {
  con::Console& c = con::console();
  // The guard brings the list screen back when the form returns.
  con::ScreenGuard screen(c);
  core::SM("kal_upl3");
  const Cents total = money::cents(k.get("UK_IZNOS").num()), paid = money::cents(k.get("PLAC_IZN").num());
  const Cents open = total - paid;
  c.say(10, 1, k.get("BR_UFA").text().substr(0, 15));
  c.say(10, 17, k.get("DOBAV").text().substr(0, 45));
  c.say(10, 65, dates::dtoc(k.get("DATUM").day()));
  c.say(14, 5, amountText(total));
  c.say(14, 30, amountText(paid));
  c.say(14, 55, amountText(open));
  c.say(18, 34, "(" + dates::dtoc(k.get("DAT_PLAC").day()) + ")");
  // The amount starts at what is still open on the row.
  Value amount = Value::number(money::toNumber(open), 18, 2);
  Value note = Value::character(std::string(12, ' '));
  Value date = Value::date(dates::today());
  fm::Form f(c);
  // The amount is checked against the open amount read when the form opened. recordPayment's
  // addPayment decides again when writing.
  f.add(16, 12, fm::bindValue("M_UPLATA", amount), "999,999,999,999.99").valid([open](const Value& v) {
    const std::string why = vat::paymentRefusal(money::cents(v.num()), open);
    if (!why.empty()) refuse(why);
    return why.empty();
  });
  f.add(17, 13, fm::bindValue("M_NAPOM", note), "XXXXXXXXXXXX");
  // A payment date is required.
  f.add(19, 12, fm::bindValue("M_DATUPL", date), "@D").valid([](const Value& v) { return v.day() != 0; });
  // Esc or a refused payment leaves the list as it is. A recorded one redraws it so Plaćeno and
  // Razlika show the new values.
  if (f.run({"DBED_KUPL", __LINE__, ""}).exitKey == keys::kEsc) return fm::kBrowseContinue;
  const std::string why = recordPayment(money::cents(amount.num()), date.day(), trim(note.text()));
  if (!why.empty()) {
    refuse(why);
    return fm::kBrowseContinue;
  }
  return fm::kBrowseRedraw;
}

}  // namespace

void KAL_UPLU() {
  PaymentRanges& r = ranges();
  if (!paymentRangeForm(r)) return;
  tb::WorkArea* k = core::areaOf(book().table.alias());
  if (!k) return;
  // MatchSource and the list share one filter, so both see the same rows.
  auto match = [k, &r] { return bookRowInRanges(*k, r); };
  (void)k->setOrder(1);
  // With no matching row, the signal sounds and nothing is listed.
  if (partners::MatchSource(*k, match).empty()) return core::SIGNAL();
  // Builds a column getter that reads the named field of the current row.
  const auto amount = [k](const char* field) { return [k, field] { return k->get(field); }; };
  documents::documentList(
      *k, match,
      {{t852("Br.rač."), [k] { return Value::character(k->get("BR_UFA").text().substr(0, 10)); }, ""},
       {"Br.kalk.", [k] { return k->get("RBR_KALK"); }, "99999"},
       {t852("Dat.rač."), [k] { return k->get("DATUM"); }, ""},
       {t852("Dobavljač"), [k] { return Value::character(k->get("DOBAV").text().substr(0, 12)); }, ""},
       {"Uk.iznos", amount("UK_IZNOS"), "9999999.99"},
       {t852("Plaćeno"), amount("PLAC_IZN"), "9999999.99"},
       {"Razlika",
        [k] {
          // The difference is taken in cents and converted back, keeping the column free of float
          // residue.
          return Value::number(money::toNumber(money::cents(k->get("UK_IZNOS").num()) - money::cents(k->get("PLAC_IZN").num())));
        },
        "9999999.99"},
       {"Dat.upl.", [k] { return k->get("DAT_PLAC"); }, ""}},
      t852(kEntryHint), [](fm::Browser&) { return DBED_KUPL(); });
}

// Leaves the list when the book's area is gone. The entry hint is restored whatever the answer.
int DBED_KUPL() {
  tb::WorkArea* k = core::areaOf(book().table.alias());
  if (!k) return fm::kBrowseLeave;
  int r = fm::kBrowseContinue;
  if (documents::askRow22(t852("Želite unijeti uplatu za ovaj račun ?"), 50, 55, true)) r = paymentForm(*k);
  documents::listHint(t852(kEntryHint));
  return r;
}

void KAL_UPLAZ() {
  PaymentRanges& r = ranges();
  if (!paymentRangeForm(r)) return;
  tb::WorkArea* p = core::areaOf(book().payments.table.alias());
  if (!p) return;
  // Mirrors bookRowInRanges on the payments table, but uses the invoice date DAT_RAC and applies
  // no deleted or VRSTA test.
  p->setFilter([&r](tb::WorkArea& a) {
    const DayNumber d = a.get("DAT_RAC").day();
    if (r.dateFrom.day() && d < r.dateFrom.day()) return false;
    if (r.dateTo.day() && d > r.dateTo.day()) return false;
    const double n = numberOf(a.get("BR_UFA").text());
    if (n < numberOf(r.numFrom.text()) || (!trim(r.numTo.text()).empty() && n > numberOf(r.numTo.text()))) return false;
    return supplierInRange(a.get("SIF_DOBAV").text(), r.supplierFrom, r.supplierTo);
  });
  (void)p->goTop();
  // When nothing matches, the filter is removed before signalling. Otherwise editPayments runs
  // with the filter still in place.
  if (p->eof()) {
    p->clearFilter();
    return core::SIGNAL();
  }
  core::SM("KAL_uplZ");
  vat::editPayments(book(), *p, core::packWait());
}

void KAL_UPUS() {
  core::CEKAJ();
  // A false result means the book or its payments are open at another station, and nothing was
  // reconciled.
  if (!reconcilePayments()) {
    refuse(t852("Knjiga URA ili plaćanja su otvorena na drugoj stanici - usklada nije napravljena."));
    return;
  }
  core::ZVUK();
}

void KAL_UPL() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  (void)tb::workAreas().closeAll();
  ranges() = defaultPaymentRanges();
  if (!openPaymentTables()) return;
  // Payments cut off at any station are finished before the menu, and said so.
  if (vat::finishCutOffPayments(book(), *core::areaOf(book().table.alias()),
                                *core::areaOf(book().payments.table.alias())) > 0) {
    core::SM("kal_upl1");
    core::ZVUK();
    core::rowMessage(core::finishedMessage(t852("plaćanja")), 24);
    (void)c.keyboard().waitSeconds(0);
  }
  // The last item chosen is offered again as the default.
  int choice = 1;
  for (;;) {
    core::SM("kal_upl1");
    const int k = con::menuChoose(c,
                                  con::columnMenu(16, 47,
                                                  {t852("Unos plaćanja             "), t852("Ažuriranje plaćanja       "),
                                                   t852("Rekapitulacija plaćanja   "), t852("Analitika plaćanja"),
                                                   t852("Usklada plaćanja"), t852("Obavijest o isprav. pretp.")}),
                                  choice, {"KAL_UPL", __LINE__, ""});
    // 0 leaves the menu.
    if (k == 0) break;
    choice = k;
    {
      // Each item runs under its own screen guard, so the menu picture comes back after it.
      con::ScreenGuard item(c);
      switch (k) {
        case 1: KAL_UPLU(); break;
        case 2: KAL_UPLAZ(); break;
        case 3: KAL_UPLI(); break;
        case 4: KAL_UPAN(); break;
        case 5: KAL_UPUS(); break;
        case 6: OBISPP(); break;
        default: break;
      }
    }
    // Every item leaves the two tables open shared; a failed reopen ends the menu.
    if (!core::areaOf(book().table.alias()) || !core::areaOf(book().payments.table.alias())) break;
  }
  (void)tb::workAreas().closeAll();
}

}  // namespace zolt::receipts
