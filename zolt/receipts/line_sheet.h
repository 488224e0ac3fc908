// line_sheet.h - KLK_UNO2 and KLK_UNO1: one line of a goods receipt edited
// on its calculation sheet (sheet.h), row by row, each result shown at
// column 65. The caller has drawn the rows' labels ("kal_ul13" / "kal_ul11")
// and stores the texts when the sheet ends with "POHRANA-IZLAZ".
#pragma once
#include <map>
#include <string>
#include <vector>

#include "zolt/receipt_calc/sheet.h"

namespace zolt::receipts {

struct LineSheet {
  const CompiledSheet* sheet = nullptr;
  long receipt = 0;
  int line = 1;
  bool exists = false;               // IND: texts hold the stored line
  std::vector<std::string> texts;    // by row (computed rows ""), in and out
  HeaderAmounts header;              // a new line's rates
  std::map<char, std::string>* carry = nullptr;  // N8 ... N18: texts of the carried rows, by their letter
  double exchangeRate = 0;           // M_TECAJ (import)
  std::string cardsAlias;            // the receipt warehouse's stock cards, for XXX_SIF
  bool autoPrices = false;           // KLK_AUT_CJ
  bool shop = false;                 // M_BR_PROD not blank
  bool secondUnitEntry = false;      // M_VOD_MJJED: the unit row also takes a second unit and its ratio
  double unitRatio = 0;              // M_DIO_MJJED
  std::string secondUnit = "   ";    // M_MJ2
};

// Edits the line; true when it is to be stored (its texts in `s.texts`).
bool editLineSheet(LineSheet& s);

}  // namespace zolt::receipts
