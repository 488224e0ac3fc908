// vat_form.cpp - "vat form": the latest return generated for each period
// (a PDVEU row) = the return the VAT module computes from the books of
// issued and received invoices for that period. A period before the book of
// issued invoices begins is history from before the company's opening.
#include <map>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/system_tests/reconcile/books_private.h"
#include "zolt/vat_rows/vat_return.h"

namespace zolt::reconcile {

using namespace detail;
namespace tb = platform::tables;

namespace {

// The return's fields as the PDVEU row names them, with the computed figure.
std::vector<std::pair<std::string, Amount>> fieldsOf(const vat::VatReturn& r) {
  std::vector<std::pair<std::string, Amount>> f;
  for (std::size_t n = 1; n <= 10; ++n) f.emplace_back("I" + std::to_string(n), r.i[n]);
  for (std::size_t n = 1; n <= 14; ++n) f.emplace_back("II" + std::to_string(n) + "O", r.iiBase[n]);
  for (std::size_t n = 1; n <= 14; ++n) f.emplace_back("II" + std::to_string(n) + "P", r.iiVat[n]);
  for (std::size_t n = 1; n <= 6; ++n) f.emplace_back("III" + std::to_string(n) + "O", r.iiiBase[n]);
  for (std::size_t n = 1; n <= 7; ++n) f.emplace_back("III" + std::to_string(n) + "P", r.iiiVat[n]);
  f.emplace_back("IV", r.iv());
  f.emplace_back("VI", r.vi());
  return f;
}

// Adds a book's rows of the period through the VAT module's own sums.
void addBook(vat::VatReturn& r, const vat::Book& b, const std::filesystem::path& dir, const vat::ReturnPeriod& p) {
  const std::string name(b.table.name);
  std::error_code ec;
  std::filesystem::path file;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (upper(e.path().filename().string()) == upper(name) + ".DBF") file = e.path();
  if (file.empty()) return;
  tb::WorkAreas areas;
  if (!areas.use(file.string(), {"", tb::lock::Share::Shared, true}).isOk()) throw Unreadable{name, "open"};
  if (!vat::addBook(r, b, areas.current(), p)) throw Unreadable{name, "read"};
  (void)areas.closeAll();
}

}  // namespace

Result checkVatForm(const Company& company) {
  return guarded("vat form", [&]() -> Result {
    const auto& dir = company.folder;
    if (!tableExists(dir, "PDVEU")) return std::nullopt;
    // The last row of each period: a return generated again replaces the earlier.
    std::map<std::pair<std::string, std::string>, Row> latest;
    for (const Row& r : liveRows(dir, "PDVEU")) latest.insert_or_assign({r.date("DAT_OD"), r.date("DAT_DO")}, r);
    std::string opened = "99999999";
    for (const Row& r : liveRows(dir, vat::issuedBook().table.name))
      if (const std::string d = r.date("DATUM"); !d.empty() && d < opened) opened = d;
    for (const auto& [period, row] : latest) {
      vat::VatReturn r;
      r.from = platform::dates::stod(period.first);
      r.to = platform::dates::stod(period.second);
      r.v = row.cents("V");
      const vat::ReturnPeriod p{r.from, r.to, company.paymentBasis};
      // A return of a period before the book of issued invoices begins is
      // history brought in with the company's opening (its books are not here).
      if (period.second < opened) continue;
      addBook(r, vat::receivedBook(), dir, p);
      addBook(r, vat::issuedBook(), dir, p);
      const std::string name = dayText(period.first) + "-" + dayText(period.second);
      for (const auto& [field, expected] : fieldsOf(r))
        if (row.cents(field) != expected) return Mismatch{"vat form", "PDVEU", name, field, Unit::Money, expected, row.cents(field)};
    }
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
