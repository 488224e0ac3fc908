// turnover.cpp - a partner's book rows and the yearly turnovers, in cents.
#include "zolt/partners/turnover.h"

#include <algorithm>
#include <cstdlib>

#include "zolt/core/live_rows.h"
#include "zolt/core/util.h"
#include "zolt/vat_rows/books.h"

namespace zolt::partners {

namespace tb = platform::tables;
namespace dates = platform::dates;
using core::trim;

namespace {

// The field indexes of one book, looked up once for a walk.
struct BookFields {
  // Column positions of one book's fields, taken from the first row and used for every row after
  // it.
  int file, code, name, number, date, due, total, paid, paidOn, kind;
  BookFields(const vat::Book& b, const core::RowView& r)
      : file(r.field(b.partnerFile)),
        code(r.field(b.partner)),
        name(r.field(b.partnerText)),
        number(r.field(b.number)),
        date(r.field(b.date)),
        due(r.field(b.dueDate)),
        total(r.field(b.total)),
        paid(r.field(b.paid)),
        paidOn(r.field(b.paidOn)),
        kind(r.field(b.kind)) {}
};

// Kind "C" of the received book is no supplier turnover.
bool counted(const vat::Book& b, const core::RowView& r, const BookFields& f) {
  // The book is recognised by its address; the kind is upper-cased, so "c" is left out as well.
  return &b != &vat::receivedBook() || core::upper(r.text(f.kind)) != "C";
}

// A walk of one book with its fields looked up at the first row.
template <class Each>
bool walk(tb::WorkArea& area, const vat::Book& b, Each each) {
  // The fields are looked up from the first live row, so a book with no live rows never builds
  // them.
  std::optional<BookFields> f;
  return core::forEachLive(area, [&](const core::RowView& r) {
    if (!f) f.emplace(b, r);
    if (counted(b, r, *f)) each(r, *f);
    // Returning true keeps the walk going; the walk reports false only when the book could not be
    // read to its end.
    return true;
  });
}

}  // namespace

bool ItemRow::settled() const {
  const Cents t = total();
  // Both amounts are compared by size, so a credit note of -500.00 with -500.00 paid counts as
  // settled.
  return money::paidInFull(Cents(std::llabs(paid)), Cents(std::llabs(t)));
}

void ItemTotals::add(const ItemRow& r) {
  issued += r.issued;
  received += r.received;
  (r.issued != 0 ? issuedPaid : receivedPaid) += r.paid;
}

bool partnerItems(tb::WorkArea& kir, tb::WorkArea& kur, const ItemQuery& q, std::vector<ItemRow>& rows) {
  const std::string file = trim(q.file), code = trim(q.code);
  auto take = [&](const char* doc, bool issued) {
    return [&, doc, issued](const core::RowView& r, const BookFields& f) {
      if (r.text(f.file) != file || r.text(f.code) != code) return;
      const DayNumber date = r.day(f.date);
      // A bound of 0 leaves that end of the period open.
      if ((q.from && date < q.from) || (q.to && date > q.to)) return;
      ItemRow row;
      row.doc = doc;
      row.number = r.text(f.number);
      row.code = r.text(f.code);
      row.name = r.text(f.name);
      row.date = date;
      row.due = r.day(f.due);
      row.paidOn = r.day(f.paidOn);
      (issued ? row.issued : row.received) = money::cents(r.num(f.total));
      row.paid = money::cents(r.num(f.paid));
      // The filter comes after the amounts are set, since settled() is worked out from them.
      if (q.openOnly && row.settled()) return;
      rows.push_back(std::move(row));
    };
  };
  rows.clear();
  // Received rows go in first, then issued. If the received book fails, the issued book is not
  // walked.
  const bool ok = walk(kur, vat::receivedBook(), take("UFA", false)) && walk(kir, vat::issuedBook(), take("IFA", true));
  // The sort is stable, so rows with the same date keep the order received then issued, and book
  // order within each.
  std::stable_sort(rows.begin(), rows.end(), [](const ItemRow& a, const ItemRow& b) { return a.date < b.date; });
  return ok;
}

bool yearTurnovers(tb::WorkArea& kir, tb::WorkArea& kur, std::string_view file, int year, Turnovers& out) {
  const std::string alias = trim(file);
  auto sum = [&](bool issued) {
    return [&, issued](const core::RowView& r, const BookFields& f) {
      if (r.text(f.file) != alias) return;
      const DayNumber d = r.day(f.date);
      // Undated rows and rows from any other year count nowhere.
      if (d == 0 || dates::toYmd(d).year != year) return;
      // A code seen for the first time starts at zero.
      Turnover& t = out[r.text(f.code)];
      (issued ? t.issued : t.received) += money::cents(r.num(f.total));
    };
  };
  out.clear();
  return walk(kir, vat::issuedBook(), sum(true)) && walk(kur, vat::receivedBook(), sum(false));
}

int businessYear() {
  const platform::Value v = core::var("SET_GODINA");
  if (v.isNumber()) return int(v.num());
  // An unset or non-numeric text gives 0.
  return std::atoi(trim(v.text()).c_str());
}

}  // namespace zolt::partners
