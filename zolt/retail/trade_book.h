// trade_book.h - the retail trade book TRGOVAC ("Knjiga popisa"): edited
// under the table's exclusive open, or printed (MAL_T_ISP) for a period and
// shop, whole (MAL_TRG) or the rows whose description begins with a text
// (MAL_TRG2; "KLK" picks the rows of goods receipts).
//
// A print first renumbers the shop's rows of the business year RB 1, 2, 3 ...
// in date order (rows of one date in the order they were written), each
// changed row under its record lock; a row that holds its number already is
// not written, so printing twice changes nothing the first print did not.
// Amounts are summed in whole cents.
#pragma once
#include <string>

#include "zolt/core/platform/values/value.h"

namespace zolt::retail {

struct TradeBookQuery {
  platform::DayNumber from = 0, to = 0;
  std::string shop;         // blank: every shop
  std::string prefix;       // MAL_TRG2's description text ("" none; "KLK": goods receipts)
  bool partial = false;     // MAL_TRG2: the charge-discharge line at the end
};

// The business year SET_GODINA (the year of today when it is not set).
std::string businessYear();

// Renumbers the rows of the shop (blank: every shop, each from 1) of the
// business year; TRGOVAC open under that alias. The rows written; -1 when a
// record lock was given up.
int renumberTradeBook(const std::string& shop);
// Writes the print of the query into the open print file (TRGOVAC open).
void writeTradeBook(const TradeBookQuery& q);
void TRG_ZAG(int page, const TradeBookQuery& q);

void MAL_TRG();
void MAL_TRG2();
// The form on "mal_trg5", the renumbering, the print and the output menu.
void MAL_T_ISP(const std::string& prefix = {}, bool partial = false);

}  // namespace zolt::retail
