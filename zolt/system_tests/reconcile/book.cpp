// book.cpp - "book": the book of issued invoices KIR against the invoices
// and the day-end's receipts; "book columns": each row's columns against its
// total.
#include <algorithm>
#include <map>
#include <set>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

// The check's name, carried by every mismatch this file reports.
const char* const kBook = "book";

// The rate columns, the zero-rate base and the packaging of a row against `rates`.
Result columns(const std::string& kind, const std::string& number, const Row& row, const std::map<Amount, RateSum>& rates,
               Amount packaging) {
  // A rate missing from `rates` must show zero base and zero VAT in its columns. The first column
  // that differs is returned, base before VAT.
  for (const RateColumn& c : rateColumns()) {
    const auto it = rates.find(c.rate);
    const RateSum want = it == rates.end() ? RateSum{} : it->second;
    const std::string base = std::string(c.prefix) + "OSN", vat = std::string(c.prefix) + "POR";
    if (row.cents(base) != want.base) return Mismatch{kBook, kind, number, base, Unit::Money, want.base, row.cents(base)};
    if (row.cents(vat) != want.vat) return Mismatch{kBook, kind, number, vat, Unit::Money, want.vat, row.cents(vat)};
  }
  // The base of the zero rate belongs in NULA_OSN; with no zero-rate entry, that column must be 0.
  const auto zero = rates.find(0);
  const Amount nula = zero == rates.end() ? 0 : zero->second.base;
  if (row.cents("NULA_OSN") != nula) return Mismatch{kBook, kind, number, "NULA_OSN", Unit::Money, nula, row.cents("NULA_OSN")};
  // Packaging is compared as one total in NPOR_UK, apart from the rate columns.
  if (row.cents("NPOR_UK") != packaging)
    return Mismatch{kBook, kind, number, "NPOR_UK", Unit::Money, packaging, row.cents("NPOR_UK")};
  return std::nullopt;
}

// Each invoice needs exactly one KIR row whose VRST_DOK starts with "F", with the same number text
// and year, the same total, and columns matching its lines. Then every such row must have an
// invoice.
Result invoiceRows(const Company& company, const std::vector<Row>& book) {
  // Records each invoice's (number, year) for the reverse check at the end.
  std::set<std::pair<std::string, int>> invoiceOf;  // (number text, year)
  // The book's invoice rows by number and year, gathered once (in book order).
  std::map<std::pair<std::string, int>, std::vector<const Row*>> rowsOf;
  for (const Row& r : book)
    if (startsWith(r.text("VRST_DOK"), "F")) rowsOf[{r.text("BR_IFA"), r.year("DATUM")}].push_back(&r);
  for (const Invoice& inv : invoices(company.folder)) {
    const std::string number = std::to_string(inv.key.number);
    const int year = yearOf(inv.key.date);
    invoiceOf.insert({number, year});
    const auto of = rowsOf.find({number, year});
    const std::vector<const Row*> rows = of == rowsOf.end() ? std::vector<const Row*>{} : of->second;
    // Both a missing row (found 0) and a duplicate (found 2) fail here.
    if (rows.size() != 1) return Mismatch{kBook, "FAK", number, "KIR rows", Unit::Rows, 1, std::int64_t(rows.size())};
    const Row& row = *rows.front();
    if (row.cents("UK_IZNOS") != inv.total)
      return Mismatch{kBook, "FAK", number, "UK_IZNOS", Unit::Money, inv.total, row.cents("UK_IZNOS")};
    const std::optional<std::vector<Line>> lines = documentLines(company.folder, invoiceKind(), inv.key.number);
    if (!lines) continue;  // the journal check names the missing line table
    // Rows of a non-taxable kind carry no rate columns.
    const std::map<Amount, RateSum> rates = inv.bookKind == 0 ? invoiceBreakdown(*lines, inv) : std::map<Amount, RateSum>{};
    if (Result m = columns("FAK", number, row, rates, packagingOf(*lines))) return m;
  }
  // The reverse direction: an "F" row whose number and year match no invoice is reported with its
  // total.
  for (const Row& r : book)
    if (startsWith(r.text("VRST_DOK"), "F") && !invoiceOf.count({r.text("BR_IFA"), r.year("DATUM")}))
      return Mismatch{kBook, "FAK", utf8(r.text("BR_IFA")), "KIR row without invoice", Unit::Money, 0, r.cents("UK_IZNOS")};
  return std::nullopt;
}

// Each day-end settlement is checked either as a manual entry or against the receipts it books.
// Afterwards every receipt must be booked exactly once.
Result dayEndRows(const Company& company, const std::vector<Row>& book) {
  const std::vector<Receipt> all = receipts(company.folder);
  const std::vector<Settlement> days = settlements(book, all);
  const std::vector<Row> payments = liveRows(company.folder, "KIR_UPL");
  // The payments by book number, gathered once (in table order).
  std::map<std::string, std::vector<const Row*>> paymentsOf;
  for (const Row& p : payments) paymentsOf[p.text("BR_IFA")].push_back(&p);
  // A lasting empty vector that the lambda can return by reference; returning a temporary would
  // leave the reference dangling.
  const std::vector<const Row*> none;
  const auto paymentsOfNumber = [&](const std::string& n) -> const std::vector<const Row*>& {
    const auto of = paymentsOf.find(n);
    return of == paymentsOf.end() ? none : of->second;
  };
  const std::vector<ManualEntry> manual = manualEntries(book, liveRows(company.folder, "TRGOVAC"));
  // Keyed by address. The final loop looks up each element of `all` by its own address, so a
  // receipt counts only when `s.booked` points at that same element.
  std::map<const Receipt*, std::int64_t> bookedIn;
  for (const Settlement& s : days) {
    const std::string number = utf8(s.number);
    // A settlement is manual when a manual entry has the same number and date.
    const auto entry = std::find_if(manual.begin(), manual.end(), [&](const ManualEntry& e) {
      return e.number == s.number && e.date == s.date;
    });
    if (entry != manual.end()) {
      // Manual takings: the book row, its payment and its trade-book rows agree.
      const Amount total = s.row.cents("UK_IZNOS");
      if (entry->trade != total) return Mismatch{kBook, "KIR", number, "trade-book rows", Unit::Money, total, entry->trade};
      if (s.row.cents("PLAC_IZN") != total)
        return Mismatch{kBook, "KIR", number, "PLAC_IZN", Unit::Money, total, s.row.cents("PLAC_IZN")};
      Amount paid = 0;
      for (const Row* p : paymentsOfNumber(s.number))
        if (p->text("KUPAC") == s.row.text("KUPAC") && p->date("DAT_RAC") == s.date) paid = plus(paid, p->cents("UPL_IZN"));
      if (paid != total) return Mismatch{kBook, "KIR", number, "KIR_UPL UPL_IZN", Unit::Money, total, paid};
      // Manual rows skip the receipt checks and are not counted in `bookedIn`.
      continue;
    }
    if (!s.understood) return Mismatch{kBook, "KIR", number, "BR_IFA not fiscal numbers", Unit::Rows, 1, 0};
    for (const Receipt* rc : s.booked) ++bookedIn[rc];
    const Takings t = takings(s.booked);
    if (s.row.cents("UK_IZNOS") != t.total)
      return Mismatch{kBook, "KIR", number, "UK_IZNOS", Unit::Money, t.total, s.row.cents("UK_IZNOS")};
    if (s.row.cents("PLAC_IZN") != t.total)
      return Mismatch{kBook, "KIR", number, "PLAC_IZN", Unit::Money, t.total, s.row.cents("PLAC_IZN")};
    if (Result m = columns("KIR", number, s.row, t.rates, t.packaging)) return m;
    Amount paid = 0;
    std::int64_t rows = 0;
    for (const Row* p : paymentsOfNumber(s.number))
      if (p->text("KUPAC") == s.row.text("KUPAC")) {
        paid = plus(paid, p->cents("UPL_IZN"));
        ++rows;
      }
    // Here the date is not compared, but exactly one payment row of the customer is required.
    if (rows != 1) return Mismatch{kBook, "KIR", number, "KIR_UPL rows", Unit::Rows, 1, rows};
    if (paid != t.total) return Mismatch{kBook, "KIR", number, "KIR_UPL UPL_IZN", Unit::Money, t.total, paid};
  }
  // A receipt in no settlement gives 0 and one in two settlements gives 2; both are mismatches.
  for (const Receipt& rc : all)
    if (bookedIn[&rc] != 1) return Mismatch{kBook, "MALO_P", rc.number, "KIR rows", Unit::Rows, 1, bookedIn[&rc]};
  return std::nullopt;
}

}  // namespace

Result checkBook(const Company& company) {
  return guarded(kBook, [&]() -> Result {
    // Invoice rows are checked before day-end rows, and the first mismatch stops the check.
    const std::vector<Row> book = liveRows(company.folder, "KIR");
    if (Result m = invoiceRows(company, book)) return m;
    return dayEndRows(company, book);
  });
}

// For each "F" or "B" row, every rate column's base and VAT plus the other columns must sum to
// UK_IZNOS. For example, base 10000 plus VAT 2500 with zero elsewhere must give UK_IZNOS 12500.
Result checkBookColumns(const Company& company) {
  return guarded("book columns", [&]() -> Result {
    static const char* const kOther[] = {"NULA_OSN", "NEOPOREZIV", "NPOR_UK", "NPOR_IZV", "NPOR_TUZ", "NPOR_OST", "NPOR_MED"};
    for (const Row& r : liveRows(company.folder, "KIR")) {
      const std::string kind = r.text("VRST_DOK");
      if (!startsWith(kind, "F") && kind != "B") continue;  // rows typed in the book's editor are the user's
      Amount sum = 0;
      for (const RateColumn& c : rateColumns())
        sum = plus(sum, plus(r.cents(std::string(c.prefix) + "OSN"), r.cents(std::string(c.prefix) + "POR")));
      for (const char* f : kOther) sum = plus(sum, r.cents(f));
      if (sum != r.cents("UK_IZNOS"))
        return Mismatch{"book columns", "KIR", utf8(r.text("BR_IFA")), "columns", Unit::Money, r.cents("UK_IZNOS"), sum};
    }
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
