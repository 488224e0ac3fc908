// mal_steps.cpp - the steps the day-end and the manual takings share.
#include "zolt/retail/mal_steps.h"

#include "zolt/core/company_tables.h"
#include "zolt/core/util.h"
#include "zolt/vat_rows/book_rows.h"

namespace zolt::retail {

namespace tb = platform::tables;

// Dereferences the kind looked up by "MAL" without checking it, so that kind must be registered.
const documents::DocumentKind& dayKind() { return *documents::findKind("MAL"); }

namespace {

// A takings row's own among the rows appended since the op began.
bool sameTakings(const tb::WorkArea& a, const vat::TakingsRow& t, std::string_view numberField,
                 std::string_view textField, std::string_view dateField) {
  // Compares the trimmed number and trimmed partner text along with the date, so padding
  // differences do not keep a row from being recognised.
  return core::trim(a.get(numberField).text()) == core::trim(t.number) &&
         core::trim(a.get(textField).text()) == core::trim(t.partnerText) && a.get(dateField).day() == t.date;
}

tb::WorkArea& openArea(const core::CompanyTable& table) {
  tb::WorkArea* a = core::areaOf(table.alias());
  // When the table's alias is not open, the step stops with the table's name, which is how a
  // failed table can be named to the user.
  if (!a) throw core::StepStopped{table.name};
  return *a;
}

}  // namespace

// Adds up to two steps, the payment row first and then the book row, each only when the MAL kind
// writes that table. The skip check and the row are evaluated when a step runs, not when it is
// added. The journal keys are key + "/kirupl" and key + "/kir", and the match predicate finds the
// row already appended by this operation.
void addTakingsSteps(std::vector<std::unique_ptr<core::PostingStep>>& steps, const std::string& key,
                     std::function<vat::TakingsRow()> row, std::function<bool()> skip) {
  const vat::Book& b = vat::issuedBook();
  const documents::DocumentKind& k = dayKind();
  if (k.writes(documents::kIssuedPayments))
    steps.push_back(std::make_unique<OwnerStep>(b.payments.table.name, [&b, key, row, skip](core::PostingJournal& j) {
      if (skip && skip()) return;
      const vat::TakingsRow t = row();
      const vat::PaymentTable& p = b.payments;
      // The takings date is used both as the document date and as the payment date, with the row
      // total as the amount.
      vat::appendPaymentRow(j, key + "/kirupl", b, openArea(p.table),
                            vat::paymentRow(b, t.number, t.partner, t.partnerText, t.date, t.total(), t.date),
                            [&](tb::WorkArea& a) { return sameTakings(a, t, p.number, p.partnerText, "DAT_RAC"); });
    }));
  if (k.writes(documents::kIssuedBook))
    steps.push_back(std::make_unique<OwnerStep>(std::string(b.name), [&b, key, row, skip](core::PostingJournal& j) {
      if (skip && skip()) return;
      const vat::TakingsRow t = row();
      vat::appendBookRow(j, key + "/kir", b, openArea(b.table), vat::takingsRow(b, t),
                         [&](tb::WorkArea& a) { return sameTakings(a, t, b.number, b.partnerText, b.date); });
    }));
}

}  // namespace zolt::retail
