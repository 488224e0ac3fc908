// vat_return.h - the VAT return and the EU statements as sums over the
// books, apart from screens and prints.
//
// The return is a function from the book rows of a period to its lines:
// each row's kind names the lines it fills (ReturnLine in the book
// description), its amounts are read through the book's rate columns. The
// statements ZP (issued invoices) and PDV-S (received invoices) sum the
// rows of the EU kinds per VAT number. Every sum is in whole cents, each
// book is read once with the live-row reader (rows marked deleted count
// nowhere).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "zolt/core/live_rows.h"
#include "zolt/vat_rows/books.h"

namespace zolt::vat {

// The lines of a return; index n is line n (index 0 unused).
struct VatReturn {
  std::array<Cents, 11> i{};                  // I.1 ... I.10
  std::array<Cents, 15> iiBase{}, iiVat{};    // II.1 ... II.14
  std::array<Cents, 8> iiiBase{}, iiiVat{};   // III.1 ... III.6 base, III.1 ... III.7 VAT
  Cents v = 0;                                // the previous return's balance, entered
  DayNumber from = 0, to = 0;

  Cents totalI() const;
  Cents totalIIBase() const;
  Cents totalIIVat() const;
  Cents totalIIIBase() const;
  Cents totalIIIVat() const;
  Cents iv() const { return totalIIVat() - totalIIIVat(); }  // negative: a refund
  Cents vi() const { return iv() + v; }
  bool operator==(const VatReturn&) const = default;
};

// The period and the basis a return selects its rows by.
struct ReturnPeriod {
  DayNumber from = 0, to = 0;
  bool paymentBasis = false;  // the company keeps VAT on payments (PONAPLATI)
};

// Adds the rows of the period of one book (open in `area`) to `r`: on the
// payment basis, and for a row on the payment basis (R1_R2 "2"), a row paid
// (PLACENO) with DAT_PLAC in the period; otherwise a row dated in it.
// `rows` counts those selected. False when the book could not be read to its end.
bool addBook(VatReturn& r, const Book& b, platform::tables::WorkArea& area, const ReturnPeriod& p,
             std::size_t* rows = nullptr);

// ---------------------------------------------------------------- EU statements

// A partner of the active partner file with a VAT number (MAT_BR2).
struct EuPartner {
  std::string code;     // SIFRA1, trimmed
  std::string country;  // DRZAVA, trimmed
  std::string vatId;    // MAT_BR2, trimmed
  Cents goods = 0, services = 0;
  std::string vatNumber() const { return country + vatId; }
};

// The partners with a VAT number in code order (as the file's first index
// orders them); a VAT number that an earlier partner carries already (a
// duplicate card) is left out, so each is reported once. False when the
// file could not be read to its end.
bool euPartners(platform::tables::WorkArea& partnerFile, std::vector<EuPartner>& out);

// Sums the rows of the EU kinds dated in [from, to] into the partner whose
// VAT number the row's trimmed VAT number equals: the statement ZP over the
// book of issued invoices, PDV-S over the book of received invoices. One
// pass over the book. False when it could not be read to its end.
bool addEuSupplies(std::vector<EuPartner>& partners, const Book& b, platform::tables::WorkArea& area,
                   DayNumber from, DayNumber to);

}  // namespace zolt::vat
