// recap.h - the recapitulation of taken-over goods receipts of one kind
// ("Rekapitulacija"): per receipt two rows with the sums of its lines'
// recomputed values, for ranges of numbers, dates and suppliers and
// optionally one warehouse, and the grand totals.
#pragma once
#include <optional>
#include <string>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/receipt_calc/vr_klk.h"

namespace zolt::receipts {

struct RecapRanges {
  ReceiptKind kind = ReceiptKind::Domestic;
  long numberFrom = 0, numberTo = 0;
  platform::DayNumber dateFrom = 0, dateTo = 0;
  std::string supplierFrom, supplierTo;  // codes, compared trimmed as text; "": no bound
  std::string warehouse;                 // "" : every warehouse
};

// The sums of one receipt (or all), in cents: every line value rounded to
// the cent by the money module, then added.
struct RecapSums {
  money::Cents amount = 0, discount = 0, cashDiscount = 0, invoice = 0;
  money::Cents customsOrTransport = 0;  // import: customs duty; domestic: transport
  money::Cents otherCosts = 0;          // import: forwarding + currency + transport; domestic: other costs
  money::Cents costs = 0, purchase = 0, margin = 0, vat = 0, selling = 0;
  RecapSums& operator+=(const RecapSums& o);
};

// The sums of the taken-over receipt `number` of `kind` from its posted
// lines (KLK_IZR1 / KLK_IZR2 of each); nullopt when it has no lines.
std::optional<RecapSums> receiptSums(ReceiptKind kind, long number);

// Whether a supplier code lies in the recapitulation's range: codes compare
// as trimmed text; an empty bound is no bound.
bool supplierInRecap(const std::string& code, const std::string& from, const std::string& to);

// The defaults of the form: the kind's first and last taken-over numbers,
// MDATP to today, suppliers from blank to the last code in the order the
// range compares (of the active partner file and the kind's receipts, so
// the defaults cover every receipt), no warehouse.
RecapRanges defaultRecapRanges(ReceiptKind kind);

// KLK_IRK1 (import) and KLK_IRK2 (domestic): the report into the print
// output (opened by the caller with PRIPREMA); IRK1_ZAG / IRK2_ZAG its
// page heads.
void writeRecap(const RecapRanges& r);

// KAL_REK: the kind, the ranges ("kal_rek1"), the report; every table
// closed when it returns.
void KAL_REK();
// BIR_SKL_REK: F2 of the warehouse field, the warehouse register into M_ZA_SKLAD.
void BIR_SKL_REK();
// KAL_KONT: nothing reaches it; it does nothing.
void KAL_KONT();

}  // namespace zolt::receipts
