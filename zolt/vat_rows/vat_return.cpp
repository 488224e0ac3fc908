// vat_return.cpp - the return's lines and the EU statements' sums from the
// books.
#include "zolt/vat_rows/vat_return.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "zolt/core/util.h"

namespace zolt::vat {

namespace tb = platform::tables;
using core::trim;

namespace {

// Adds every slot of a line array, index 0 included, starting from zero cents.
template <std::size_t N>
Cents sum(const std::array<Cents, N>& a) {
  return std::accumulate(a.begin(), a.end(), Cents{0});
}

// The field indexes of a book, looked up once for a walk.
struct BookFields {
  // Each index is looked up once per walk; a negative index is treated below as a field the table
  // lacks, reading as 0 cents or blank.
  int kind, date, basis, paidFlag, paidOn, nonTaxable, vatNumber;
  struct Rate {
    int base, vat, vatNotDeductible;
  };
  std::vector<Rate> rates;  // by the book's rate columns

  BookFields(const Book& b, const tb::WorkArea& a)
      : kind(a.fieldIndex(b.kind)),
        date(a.fieldIndex(b.date)),
        basis(a.fieldIndex(b.basis)),
        paidFlag(a.fieldIndex(b.paidFlag)),
        paidOn(a.fieldIndex(b.paidOn)),
        nonTaxable(a.fieldIndex(b.nonTaxable)),
        vatNumber(a.fieldIndex(b.vatNumber)) {
    // A rate column without a non-deductible VAT field gets -1 without a lookup, so centsAt reads
    // it as 0.
    for (const RateColumn& c : b.rates)
      rates.push_back({a.fieldIndex(c.base), a.fieldIndex(c.vat),
                       c.vatNotDeductible.empty() ? -1 : a.fieldIndex(c.vatNotDeductible)});
  }
};

// Reads a numeric field as whole cents; an absent field (negative index) counts 0.
Cents centsAt(const core::RowView& row, int field) { return field < 0 ? 0 : money::cents(row.num(field)); }

// A return line with its rates resolved to the book's rate columns.
struct Filling {
  int section, line;
  std::vector<std::size_t> columns;
};
using Fillings = std::vector<Filling>;

// Turns each line's rates from hundredths of a per cent (1300 -> 13.0) into positions in the
// book's rate columns, found by pointer difference into b.rates. A rate with no column is dropped,
// so a line can end up with no columns and add nothing.
Fillings resolve(const Book& b, const std::vector<ReturnLine>& lines) {
  Fillings out;
  for (const ReturnLine& l : lines) {
    Filling f{l.section, l.line, {}};
    for (std::int64_t rate : l.rates)
      if (const RateColumn* c = columnOfRate(b, double(rate) / 100.0)) f.columns.push_back(std::size_t(c - b.rates.data()));
    out.push_back(std::move(f));
  }
  return out;
}

// The fillings of every kind of the book, and of the others.
class KindLines {
 public:
  // byKind_ is parallel to b.kinds, so its index matches what kindIndex returns; a kind naming no
  // lines of its own gets a copy of the others' fillings.
  explicit KindLines(const Book& b) : book_(b), others_(resolve(b, b.otherKindsInReturn)) {
    for (const Kind& k : b.kinds) byKind_.push_back(k.inReturn.empty() ? others_ : resolve(b, k.inReturn));
  }
  // The fillings of a kind field's stored bytes.
  const Fillings& of(std::string_view raw) {
    // Cached by the raw stored bytes, so each distinct kind value is resolved once per walk; the
    // cached pointers stay valid because others_ and byKind_ are not changed after construction.
    auto it = cache_.find(std::string(raw));
    if (it != cache_.end()) return *it->second;
    const int k = kindIndex(book_, raw);
    const Fillings* f = k < 0 ? &others_ : &byKind_[std::size_t(k)];
    cache_.emplace(std::string(raw), f);
    return *f;
  }

 private:
  const Book& book_;
  Fillings others_;
  std::vector<Fillings> byKind_;
  std::unordered_map<std::string, const Fillings*> cache_;
};

}  // namespace

Cents VatReturn::totalI() const { return sum(i); }
Cents VatReturn::totalIIBase() const { return sum(iiBase); }
Cents VatReturn::totalIIVat() const { return sum(iiVat); }
Cents VatReturn::totalIIIBase() const { return sum(iiiBase); }
Cents VatReturn::totalIIIVat() const { return sum(iiiVat); }

bool addBook(VatReturn& r, const Book& b, tb::WorkArea& area, const ReturnPeriod& p, std::size_t* rows) {
  const BookFields f(b, area);
  KindLines kinds(b);
  std::size_t selected = 0;
  const bool ok = core::forEachLive(area, [&](const core::RowView& row) {
    // A row goes by its payment day when the whole company keeps VAT on payments or its own R1_R2
    // is "2". For example, a row dated 28 Feb with R1_R2 "2", paid on 3 Mar, falls in March;
    // unpaid, its day is 0 and it is skipped.
    const bool paymentRow = p.paymentBasis || (f.basis >= 0 && trim(row.raw(f.basis)) == "2");
    const DayNumber day = paymentRow ? (row.flag(f.paidFlag) ? row.day(f.paidOn) : 0) : row.day(f.date);
    if (day == 0 || day < p.from || day > p.to) return true;
    ++selected;
    // A book without a kind field passes a blank value for every row.
    for (const Filling& l : kinds.of(f.kind < 0 ? std::string_view() : row.raw(f.kind))) {
      if (l.section == 1) {
        r.i[std::size_t(l.line)] += centsAt(row, f.nonTaxable);
        continue;
      }
      Cents base = 0, vat = 0;
      for (std::size_t c : l.columns) {
        const BookFields::Rate& col = f.rates[c];
        base += centsAt(row, col.base);
        vat += centsAt(row, col.vat);
        // Section II is the VAT due: the input VAT that may not be deducted too.
        if (l.section == 2) vat += centsAt(row, col.vatNotDeductible);
      }
      // Every section other than 1 and 2 is summed into section III.
      if (l.section == 2) {
        r.iiBase[std::size_t(l.line)] += base;
        r.iiVat[std::size_t(l.line)] += vat;
      } else {
        r.iiiBase[std::size_t(l.line)] += base;
        r.iiiVat[std::size_t(l.line)] += vat;
      }
    }
    return true;
  });
  // Adds to the caller's count rather than setting it, so one counter can span several books.
  if (rows) *rows += selected;
  return ok;
}

// ---------------------------------------------------------------- EU statements

bool euPartners(tb::WorkArea& partnerFile, std::vector<EuPartner>& out) {
  struct Found {
    std::string key;  // the code as the index compares it
    EuPartner p;
  };
  std::vector<Found> found;
  const int code = partnerFile.fieldIndex("SIFRA1"), country = partnerFile.fieldIndex("DRZAVA"),
            vatId = partnerFile.fieldIndex("MAT_BR2");
  // Without a code or VAT-id field the file is not read and `out` is left as it was.
  if (code < 0 || vatId < 0) return false;
  const bool ok = core::forEachLive(partnerFile, [&](const core::RowView& r) {
    EuPartner p{r.text(code), country < 0 ? std::string() : r.text(country), r.text(vatId)};
    if (!p.vatId.empty()) found.push_back({std::string(r.raw(code)), std::move(p)});
    return true;
  });
  // The stable sort on the raw code bytes keeps file order among equal codes; the first partner in
  // that order keeps a VAT number (country + id), and later ones carrying it are dropped.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
  std::unordered_map<std::string, bool> seen;
  out.clear();
  for (Found& f : found)
    if (seen.emplace(f.p.vatNumber(), true).second) out.push_back(std::move(f.p));
  return ok;
}

bool addEuSupplies(std::vector<EuPartner>& partners, const Book& b, tb::WorkArea& area, DayNumber from, DayNumber to) {
  std::unordered_map<std::string, EuPartner*> byNumber;
  // The map points into `partners`, which must not grow while the book is summed; emplace keeps
  // the first partner for a repeated number.
  for (EuPartner& p : partners) byNumber.emplace(p.vatNumber(), &p);
  const BookFields f(b, area);
  // The rows' amounts: the non-taxable amount, or the bases at the return's rates.
  std::vector<std::size_t> baseColumns;
  // Only the 5, 13 and 25 % rates that have a column in this book contribute their bases.
  for (std::int64_t rate : {500, 1300, 2500})
    if (const RateColumn* c = columnOfRate(b, double(rate) / 100.0)) baseColumns.push_back(std::size_t(c - b.rates.data()));
  std::unordered_map<std::string, EuSupply> kinds;
  const auto supplyOf = [&](std::string_view raw) {
    auto it = kinds.find(std::string(raw));
    if (it == kinds.end()) {
      const Kind* k = findKind(b, raw);
      it = kinds.emplace(std::string(raw), k ? k->euSupply : EuSupply::None).first;
    }
    return it->second;
  };
  return core::forEachLive(area, [&](const core::RowView& row) {
    const EuSupply s = supplyOf(f.kind < 0 ? std::string_view() : row.raw(f.kind));
    if (s == EuSupply::None) return true;
    const DayNumber day = row.day(f.date);
    if (day < from || day > to) return true;
    // The row's VAT number must equal country plus id exactly, after trimming.
    const auto it = byNumber.find(trim(row.raw(f.vatNumber)));
    if (it == byNumber.end()) return true;
    // Equal numbers: a number without its country code is no partner's that has one.
    EuPartner& p = *it->second;
    Cents amount = 0;
    if (b.euFromNonTaxable) {
      amount = centsAt(row, f.nonTaxable);
    } else {
      for (std::size_t c : baseColumns) amount += centsAt(row, f.rates[c].base);
    }
    (s == EuSupply::Services ? p.services : p.goods) += amount;
    return true;
  });
}

}  // namespace zolt::vat
