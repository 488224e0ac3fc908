// layout.h - the stock-card table of a warehouse ("skl_" + number, 52 fields,
// four indexes) and its creation (KRE_SKL).
#pragma once
#include <string>
#include <vector>

#include "zolt/core/platform/tables/dbf.h"

namespace zolt::warehouse {

// The 52 fields of a stock card, in order.
const std::vector<platform::tables::FieldDef>& stockCardFields();

// The four index files of warehouse n ("s_s1_n" ...) with their keys, in order.
struct IndexFile {
  std::string file;
  std::string key;
};
std::vector<IndexFile> stockCardIndexes(int number);
std::string stockCardTable(int number);  // "skl_" + number

// Creates the table of warehouse `number` in the Windows-form folder `dbfWin`
// when it is missing; an existing table is kept and any of its four index
// files that is missing is built again. False (after the platform's message)
// when a file could not be written.
bool createStockCardTable(const std::string& dbfWin, int number);

// KRE_SKL: the same for DBFVAR and the number in M_IME; sets M_DBFIME and
// M_NTX1 ... M_NTX4.
bool KRE_SKL();

}  // namespace zolt::warehouse
