// vr_klk.h - the stored values of the calculation sheet and what is worked
// out again from them.
//
// A line of a goods receipt stores the texts typed in its sheet: an amount,
// or a rate ending in "%" against a base amount. The posting, its storno,
// every print layout and the recapitulation recompute a line from those
// texts here, once: KLK_IZR2 (domestic) and KLK_IZR1 (import). The average
// purchase price of a card when goods come in (PROS_MAR) or go back out
// (PROS_MAR2) lives here too, so the warehouse's transfers share it. Every
// rounding is the money module's decimal ROUND. Nothing here reaches above
// zolt/core.
#pragma once
#include <string>
#include <string_view>

namespace zolt::platform::tables {
class WorkArea;
}

namespace zolt::receipts {

// ---------------------------------------------------------------- texts

// VAL_NUME: the trimmed text is one number (an optional "-", digits with at
// most one "."); the empty text counts as an amount, 0. "1.2.3", "5-",
// "--1", "12,5" and "-" are not amounts.
bool isAmount(std::string_view text);
// VAL_POSTO: the trimmed text is an amount followed by one "%" ("12.5 %" is
// the rate 12.5); "%", "abc%" and "5%%" are not rates.
bool isRate(std::string_view text);
// The numeric value of an amount or rate text (0 for anything else).
double textNumber(std::string_view text);

struct SheetValue {
  double amount = 0;  // M_I_POLJE
  double rate = 0;    // M_P_POLJE
};

// VR_KLK(text, base): a rate r gives ROUND(base × r / 100, 2) and ROUND(r, 2);
// an amount a gives ROUND(a, 2) and ROUND(a / base × 100, 2) (0 on a zero base).
SheetValue splitValue(std::string_view text, double base);

// VR_KLK as the routines call it: sets M_I_POLJE and M_P_POLJE, returns the amount.
double VR_KLK(std::string_view text, double base);

// ---------------------------------------------------------------- average price

// PROS_MAR(p1, q1, p2, q2): the card's average purchase price p1 over its
// stock q1 taking in q2 at p2: ROUND((p1 q1 + p2 q2) / (q1 + q2), 2), or p2
// when any of the four is not above 0.
double PROS_MAR(double p1, double q1, double p2, double q2);
// PROS_MAR2: taking q2 at p2 back out of q1 at p1: (p1 q1 − p2 q2) / (q1 − q2),
// not rounded; p1 when any of the four is not above 0 or nothing stays.
double PROS_MAR2(double p1, double q1, double p2, double q2);

// ---------------------------------------------------------------- recomputation

enum class ReceiptKind { Import = 1, Domestic = 2 };

// The stored texts of one line (KALK_01 / KALK_02 and their posted twins).
struct LineTexts {
  std::string cjVal, cjKn, kolicina, rabat, csSco, ostCo, troSped, devPra, troPrev, carina, troTra, troOst,
      ambalaza, marza, velCij, porez, prCij;
};
// The texts of the current row of a line table (a field it lacks is "").
LineTexts lineTexts(const platform::tables::WorkArea& line);

// Whose margin the recomputation gives (step 7): the one the retail price
// implies, or, for a print layout of a wholesale receipt with RAZ_KLK, the
// margin typed.
struct MarginFor {
  bool printLayout = false;
  char warehouseKind = ' ';  // "V" wholesale, "M" retail, "A" material
  bool razKlk = false;
  bool keepsTyped() const { return printLayout && warehouseKind == 'V' && razKlk; }
};

// Every value of a recomputed line; the M_ names of the routines.
struct LineValues {
  double cjVal = 0, cjKn = 0, kolicina = 0;  // M_CJ_VAL (import), M_CJ_KN, M_KOLICINA
  double iznKn = 0;                          // M_IZN_KN: ROUND(price × quantity, 2)
  double ambalaza = 0;                       // M_AMBALAZA (domestic)
  SheetValue rabat, csSco, ostCo;            // discount, cash discount, customs-office costs (import)
  double fakVr = 0;                          // M_FAK_VR, the invoice value
  SheetValue troTra, troOst;                 // domestic costs
  SheetValue troSped, devPra, troPrev, carina;  // import costs
  double ostTro = 0;                         // M_OST_TRO (import): forwarding + currency + transport
  double ukTro = 0;                          // M_UK_TRO, all costs
  double nabVr = 0;                          // M_NAB_VR, the purchase value
  SheetValue marza;                          // M_I_MARZA, M_P_MARZA
  double porezRate = 0;                      // M_P_POREZ
  double veleCij = 0;                        // M_VELE_CIJ
  double proCij = 0, proVr = 0;              // M_PRO_CIJ, M_PRO_VR
  double iPorez = 0;                         // M_I_POREZ, the VAT in the retail value
};

// ROUND(price × quantity, 2), the typed texts taken to eight decimals: a
// line's invoice value (M_IZN_KN, the sheet's invoice value row) and its
// retail value (M_PRO_VR).
double lineValue(double price, double quantity);
// ROUND((purchase + margin) / quantity, 2): the wholesale price a line's
// purchase value and margin give (0 for no quantity); the sheet proposes it
// and the recomputation takes it for an empty wholesale price.
double wholesaleFrom(double purchase, double margin, double quantity);

// KLK_IZR2 (domestic) and KLK_IZR1 (import) over the texts.
LineValues recompute(ReceiptKind kind, const LineTexts& t, MarginFor margin = {});

// KLK_IZR2 / KLK_IZR1 as the routines call them: the current row of alias
// "zapis", M_VR_SKL and M_RAZ_KLK from the settings; every M_ value is set.
LineValues KLK_IZR2(bool forPrintLayout = false);
LineValues KLK_IZR1(bool forPrintLayout = false);
// Called after both; does nothing.
void KLK_IZR3();
// Sets the M_ variables of the values.
void publish(const LineValues& v, ReceiptKind kind);

}  // namespace zolt::receipts
