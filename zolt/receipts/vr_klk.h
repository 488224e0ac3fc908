// vr_klk.h - one stored value of the calculation sheet: a text holding an
// amount, or a rate when it ends in "%", split against a base amount.
#pragma once
#include <string_view>

namespace zolt::receipts {

struct SheetValue {
  double amount = 0;  // M_I_POLJE
  double rate = 0;    // M_P_POLJE
};

// VAL_POSTO: the trimmed text ends in "%".
bool isRate(std::string_view text);

// VR_KLK(text, base): a rate r gives ROUND(base × r / 100, 2) and ROUND(r, 2);
// an amount a gives ROUND(a, 2) and ROUND(a / base × 100, 2) (0 on a zero base).
SheetValue splitValue(std::string_view text, double base);

// VR_KLK as the routines call it: sets M_I_POLJE and M_P_POLJE, returns the amount.
double VR_KLK(std::string_view text, double base);

}  // namespace zolt::receipts
