// turnover.h - a partner's invoices in the two VAT books, apart from any
// screen or print: the rows of the turnover card and of the open items, and
// every partner's yearly turnover for the reconciliation.
//
// Amounts are whole cents. The books are read with the live-row reader, so a
// row marked deleted counts nowhere. A partner is a partner file (ADR) and a
// code, both compared exactly after trimming: partner "1" never takes the
// invoices of partner "12". Received invoices of kind "C" never count.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::partners {

using money::Cents;
using platform::DayNumber;

// One invoice of the partner: "IFA" issued (amount in `issued`) or "UFA"
// received (amount in `received`).
struct ItemRow {
  std::string doc, number, code, name;  // name and number as the book holds them (code page 852)
  DayNumber date = 0, due = 0, paidOn = 0;
  Cents issued = 0, received = 0, paid = 0;
  Cents total() const { return issued != 0 ? issued : received; }
  // Paid in full: the payments reach the total to the cent (by size, for a credit note).
  bool settled() const;
};

struct ItemQuery {
  std::string file, code;      // partner file alias and code (trimmed on comparison)
  DayNumber from = 0, to = 0;  // 0: open at that end
  bool openOnly = false;       // only rows not paid in full
};

// The partner's received invoices, then its issued ones, each in book
// order, then stably sorted by date: the rows of the work table in the
// order of its date index. False when a book could not be read to its end.
bool partnerItems(platform::tables::WorkArea& kir, platform::tables::WorkArea& kur, const ItemQuery& q,
                  std::vector<ItemRow>& rows);

// Sums of the card and open-items print: issued, received and the paid
// amounts (a row's payment counts to the issued side when it has an issued
// amount, else to the received side).
struct ItemTotals {
  Cents issued = 0, issuedPaid = 0, received = 0, receivedPaid = 0;
  void add(const ItemRow& r);
};

// A partner's turnovers of one business year: KUPAC (issued) and DOBAV (received).
struct Turnover {
  Cents issued = 0, received = 0;
  bool operator==(const Turnover&) const = default;
};
// By trimmed partner code.
using Turnovers = std::unordered_map<std::string, Turnover>;

// One pass over each book: the turnovers of every partner of partner file
// `file` whose invoices are dated in `year`. False when a book could not be
// read to its end.
bool yearTurnovers(platform::tables::WorkArea& kir, platform::tables::WorkArea& kur, std::string_view file, int year,
                   Turnovers& out);

// The business year of the settings (SET_GODINA, text or number); 0 when unset.
int businessYear();

}  // namespace zolt::partners
