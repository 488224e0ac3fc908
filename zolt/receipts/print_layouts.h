// print_layouts.h - the columns of the goods-receipt print layouts as data:
// per layout and warehouse variant the passes, their two heading rows and,
// per line, the rows of cells (value, column, picture).
#pragma once
#include <vector>

namespace zolt::receipts {

// A printed value of a recomputed line.
enum class Col {
  Nr, Code, Name,                                   // texts
  CjVal, CjKn, Qty, VeleCij, ProCij, NabCij, Amb, ProCijAmb,  // prices and quantity: no totals
  RabatP, CsScoP, OstCoP, CarinaP, TroTraP, TroOstP, MarzaP, PorezP,  // rates: no totals
  IznKn, RabatI, CsScoI, OstCoI, FakVr, CarinaI, OstTro, UkTro, TroTraI, TroOstI,  // amounts
  NabVr, MarzaI, VeleVr, PorezI, ProVr, AmbVr, ProVrAmb,
};

struct Cell {
  Col value;
  int col;
  const char* picture = nullptr;  // Name: nullptr
  int width = 0;                  // Name: characters shown
  bool lowTotal = false;          // its total on the second totals row
  bool blankZero = false;         // nothing printed for 0
  const char* after = nullptr;    // text right after the value ("%")
};

struct Pass {
  const char* head1;
  const char* head2;
  std::vector<std::vector<Cell>> rows;  // the rows of one line
};

struct Variant {
  const char* name;  // "KLK_I1_1" ...
  int width;         // 134 or 233: the rules
  std::vector<Pass> passes;  // each batch of lines printed once per pass
};

// The variant of layout 1 … 8 for warehouse variant 1 (retail columns),
// 2 (wholesale) or 3 (material); layout 7 has one.
const Variant& layoutVariant(int layout, int variant);

// Amounts have a total; prices, rates and quantities do not.
bool summed(Col c);

}  // namespace zolt::receipts
