// reprint.h - the reprint browse of the till's receipts (MAL_ISIZ with its
// key handler DBED_MAL), the till state (MAL_STAN), the takings report
// (ISP_UTR) and the goods list (ISP_Y).
//
// A reprint takes everything from the stored header: the date, the
// salesperson, the payment parts and the fiscal number's premises and till
// codes (FISK_PROST, FISK_NAPL), never from the till's current settings. A
// saved receipt is never changed from here (Alt+S is refused).
#pragma once
#include <string>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/retail/till.h"
#include "zolt/retail/vat.h"

namespace zolt::retail {

// The receipt of the current MALO record.
Receipt receiptFromHeader(const platform::tables::WorkArea& malo);
// The browse's "Iznos": the five payment parts less VRACENO.
Cents headerAmount(const platform::tables::WorkArea& malo);

void MAL_ISIZ(const TillSettings& s);
// One key of the browse on the current MALO record: 0 ends the browse, 1 goes on.
int DBED_MAL(const TillSettings& s, int key);

// What the takings report prints (NASLOV, M_DAT, F_PRVI, F_ZADNJI, TRG_*,
// UK_IZN_USL, M_SALDO and the VAT rows).
struct Takings {
  std::string title;
  platform::DayNumber date = 0;
  std::string first, last;
  ReceiptVat vat;
  Cents cash = 0, cheque = 0, card = 0, transfer = 0, other = 0, services = 0;
};
// The report's lines for the till's layout (report or receipt printer).
std::vector<std::string> takingsLines(const TillSettings& s, const Takings& t, bool direct,
                                      const std::string& condensed, const std::string& normal);
// The takings report's lines in the till's layout: a report page with the
// retail header, or the receipt printer's form (with the next receipt's
// header in layouts 5 and 6, else the cut).
std::vector<std::string> takingsPrint(const TillSettings& s, const Takings& t);
void ISP_UTR(const TillSettings& s, const Takings& t);
// The takings as the day-end leaves them in the variables and POREZ2.
Takings takingsFromVariables();

// The till state of receipts first..last (the receipts whose header and
// line table are there).
Takings tillState(const TillSettings& s, long first, long last);
void MAL_STAN(const TillSettings& s);
void ISP_Y(const TillSettings& s);
// The goods list of MALO_X rows into the open print file.
struct GoodsRow {
  std::string code, name;
  double quantity = 0;
};
void writeGoodsList(const std::vector<GoodsRow>& rows, platform::DayNumber from, platform::DayNumber to);

}  // namespace zolt::retail
