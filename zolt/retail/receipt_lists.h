// receipt_lists.h - reports over the settled receipts: the reprint of one
// archived or cancelled receipt (MAL_ISBR), the two receipt lists with their
// values (MAL_PBLR, MAL_PBLR2) and the list of cancelled receipts (MAL_ISTR).
//
// A receipt's values in the lists, per archive line (amounts in cents, the
// line's VAT = IZNOS − lineBase(IZNOS, POREZ)):
//   service (STATUS "U"): services += IZNOS; retail += IZNOS
//   goods: purchase += ROUND(NABVR × KOLICINA, 2); net += IZNOS − VAT;
//          retail += IZNOS; margin += (IZNOS − VAT) − that purchase value
//   every line: VAT; discount += ROUND(CIJENA × KOLICINA, 2) − IZNOS when
//          RABAT > 0; shelf value += ROUND(CIJENA × KOLICINA, 2)
#pragma once
#include <string>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::retail {

using money::Cents;

struct ReceiptValues {
  Cents purchase = 0, net = 0, margin = 0, vat = 0, discount = 0, services = 0, retail = 0, shelf = 0;
  void add(const ReceiptValues& o);
};

// One receipt of a list: its header's payments and its lines' values.
struct ListedReceipt {
  std::string number;
  platform::DayNumber date = 0;
  Cents cash = 0, cheque = 0, card = 0;  // cash: IZN_CASH − VRACENO
  ReceiptValues values;
};

// The receipts of MALO_P (open under "MALO_P") dated from..to, in date
// order, with the values of their MALOPROD lines (open under "MALOPROD").
std::vector<ListedReceipt> listedReceipts(platform::DayNumber from, platform::DayNumber to);

// The list's print into the open print file: list 1 or 2.
void writeReceiptList(const std::vector<ListedReceipt>& receipts, int list, platform::DayNumber from,
                      platform::DayNumber to);
// The page heads.
void MZAG_PBR(int page, platform::DayNumber from, platform::DayNumber to);
void MZAG_PBR2(int page, platform::DayNumber from, platform::DayNumber to);

// `which`: 'P' the archive of sold lines (MALOPROD), 'S' the cancelled
// receipts' lines (STORNO).
void MAL_ISBR(char which);
void MAL_PBLR();
void MAL_PBLR2();
void MAL_ISTR();

}  // namespace zolt::retail
