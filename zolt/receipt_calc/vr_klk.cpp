// vr_klk.cpp - the sheet's texts, the average purchase price and the
// recomputation of a stored line.
#include "zolt/receipt_calc/vr_klk.h"

#include <cctype>

#include "zolt/core/company_tables.h"
#include "zolt/core/money.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/util.h"

namespace zolt::receipts {

namespace nf = platform::numfmt;
using money::round2;
using platform::Value;

// ---------------------------------------------------------------- texts

bool isAmount(std::string_view text) {
  // Trimming first means surrounding blanks never count; an empty result is the amount 0, so a
  // blank sheet field reads as nothing typed.
  const std::string t = core::trim(text);
  if (t.empty()) return true;
  // Only one leading "-" is skipped; a second sign reaches the loop and fails, so "--1" and "5-"
  // are refused.
  std::size_t i = t[0] == '-' ? 1 : 0;
  bool digits = false, point = false;
  for (; i < t.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(t[i]))) {
      digits = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A text with no digit at all, such as "-" or ".", is refused; one digit on either side of the
  // point is enough, so "1." and ".5" pass.
  return digits;
}

bool isRate(std::string_view text) {
  const std::string t = core::trim(text);
  // At least two characters are required, so "%" alone is no rate; "5%%" leaves "5%" before the
  // sign, which isAmount refuses.
  if (t.size() < 2 || t.back() != '%') return false;
  const std::string number = core::trim(std::string_view(t).substr(0, t.size() - 1));
  // The empty check is needed because isAmount accepts the empty text, which would make " %" a
  // rate.
  return !number.empty() && isAmount(number);
}

double textNumber(std::string_view text) {
  const std::string t = core::trim(text);
  // Anything that is neither a rate nor an amount gives 0 without reaching nf::val, so "abc%" or
  // "1.2.3" can never turn into another number.
  if (isRate(t)) return nf::val(core::trim(std::string_view(t).substr(0, t.size() - 1)));
  return isAmount(t) ? nf::val(t) : 0;
}

SheetValue splitValue(std::string_view text, double base) {
  SheetValue v;
  const double n = textNumber(text);
  // isRate trims by itself, so asking it of the untrimmed text agrees with the reading textNumber
  // made.
  if (isRate(text)) {
    // With the test's figures, 10 % of 250 gives 25.00 and 2.5 % of 0.5 gives 0.01.
    v.amount = money::toNumber(money::partOf(base, n));
    // Only the stored rate is rounded; the amount above used the full rate, so "34.89041097%" of
    // 12345.67 gives 4307.45 with the rate 34.89.
    v.rate = round2(n);
  } else {
    v.amount = round2(n);
    // A zero base gives the rate 0 rather than a division by zero; "-4" against 200 gives the rate
    // -2.00.
    v.rate = base == 0 ? 0 : round2(n / base * 100);
  }
  return v;
}

double VR_KLK(std::string_view text, double base) {
  const SheetValue v = splitValue(text, base);
  // The two variables carry the pair to routines that read them after the call; only the amount is
  // returned.
  core::setVar("M_I_POLJE", Value::number(v.amount));
  core::setVar("M_P_POLJE", Value::number(v.rate));
  return v.amount;
}

// ---------------------------------------------------------------- average price

double PROS_MAR(double p1, double q1, double p2, double q2) {
  // No price on the card, no stock, or stock sold below zero all make the receipt's price the new
  // average: p1 = 0, q1 = 10, p2 = 7.00 gives 7.00.
  if (p1 <= 0 || q1 <= 0 || p2 <= 0 || q2 <= 0) return p2;
  // For 20 at 6.00 taking in 10 at 7.00: (120 + 70) / 30 = 6.333... gives 6.33.
  return round2((p1 * q1 + p2 * q2) / (q1 + q2));
}

double PROS_MAR2(double p1, double q1, double p2, double q2) {
  // q1 − q2 not above 0 means nothing would stay after taking the goods back out, and it also
  // keeps the division below away from zero.
  if (p1 <= 0 || q1 <= 0 || p2 <= 0 || q2 <= 0 || q1 - q2 <= 0) return p1;
  // Left unrounded: 9.76 over 58 taking back 10 at 22.05 gives 345.58 / 48 = 7.19958..., which
  // only round2 turns back into 7.20.
  return (p1 * q1 - p2 * q2) / (q1 - q2);
}

// ---------------------------------------------------------------- recomputation

double lineValue(double price, double quantity) { return money::toNumber(money::gross(quantity, price, 8)); }

double wholesaleFrom(double purchase, double margin, double quantity) {
  return quantity == 0 ? 0 : round2((purchase + margin) / quantity);
}

LineTexts lineTexts(const platform::tables::WorkArea& line) {
  // A field the table lacks reads as empty text, and so as 0, which lets the domestic and the
  // import line tables share this reader.
  auto text = [&](std::string_view f) { return line.fieldIndex(f) >= 0 ? line.get(f).text() : std::string(); };
  LineTexts t;
  t.cjVal = text("CJ_VAL");
  t.cjKn = text("CJ_KN");
  t.kolicina = text("KOLICINA");
  t.rabat = text("RABAT");
  t.csSco = text("CS_SCO");
  t.ostCo = text("OST_CO");
  t.troSped = text("TRO_SPED");
  t.devPra = text("DEV_PRA");
  t.troPrev = text("TRO_PREV");
  t.carina = text("CARINA");
  t.troTra = text("TRO_TRA");
  t.troOst = text("TRO_OST");
  t.ambalaza = text("AMBALAZA");
  t.marza = text("MARZA");
  t.velCij = text("VEL_CIJ");
  t.porez = text("POREZ");
  t.prCij = text("PR_CIJ");
  return t;
}

LineValues recompute(ReceiptKind kind, const LineTexts& t, MarginFor margin) {
  const bool import = kind == ReceiptKind::Import;
  LineValues v;
  // Fields of the other kind are not read and stay 0: the foreign price only for import, packaging
  // only for domestic.
  if (import) v.cjVal = textNumber(t.cjVal);
  v.cjKn = textNumber(t.cjKn);
  v.kolicina = textNumber(t.kolicina);
  v.iznKn = lineValue(v.cjKn, v.kolicina);
  if (!import) v.ambalaza = textNumber(t.ambalaza);

  // Each base is built from amounts computed just before, so the order of these steps fixes every
  // later value: the cash discount is taken on the value left after the discount.
  v.rabat = splitValue(t.rabat, v.iznKn);
  v.csSco = splitValue(t.csSco, v.iznKn - v.rabat.amount);
  if (import) {
    v.ostCo = splitValue(t.ostCo, v.iznKn - v.csSco.amount - v.rabat.amount);
    // Customs-office costs are added while both discounts are subtracted: 278.94 − 8.37 − 0 + 4.06
    // = 274.63.
    v.fakVr = round2(v.iznKn - v.rabat.amount - v.csSco.amount + v.ostCo.amount);
    v.troSped = splitValue(t.troSped, v.fakVr);
    v.devPra = splitValue(t.devPra, v.fakVr);
    // Every import cost takes the invoice value as its base, so transport typed as 12.00 gets the
    // rate 12.00 / 274.63 × 100, 4.37.
    v.troPrev = splitValue(t.troPrev, v.fakVr);
    v.carina = splitValue(t.carina, v.fakVr);
    // Duty is left out of this sum and added only to all costs: 19.97 + 27.46 = 47.43.
    v.ostTro = round2(v.troSped.amount + v.devPra.amount + v.troPrev.amount);
    v.ukTro = round2(v.troSped.amount + v.devPra.amount + v.troPrev.amount + v.carina.amount);
  } else {
    v.fakVr = round2(v.iznKn - v.rabat.amount - v.csSco.amount);
    v.troTra = splitValue(t.troTra, v.fakVr);
    v.troOst = splitValue(t.troOst, v.fakVr);
    v.ukTro = round2(v.troTra.amount + v.troOst.amount);
  }
  v.nabVr = round2(v.fakVr + v.ukTro);

  v.marza = splitValue(t.marza, v.nabVr);
  // Only the rate is kept; the base matters only when the VAT text is an amount, which then
  // becomes a rate of purchase value plus margin.
  v.porezRate = splitValue(t.porez, v.nabVr + v.marza.amount).rate;
  // A blank wholesale price is worked out from purchase value and margin; a typed one stands, even
  // if they no longer agree.
  if (core::trim(t.velCij).empty())
    v.veleCij = wholesaleFrom(v.nabVr, v.marza.amount, v.kolicina);
  else
    v.veleCij = textNumber(t.velCij);
  v.proCij = textNumber(t.prCij);
  v.proVr = lineValue(v.proCij, v.kolicina);
  const money::Cents retail = money::cents(v.proVr);
  // VAT is worked in cents as the part of the retail value above its base at the VAT rate: 172.43
  // at 25 % leaves 137.94, so 34.49.
  v.iPorez = money::toNumber(retail - money::baseFromGross(retail, v.porezRate));
  // The amount only is replaced, by what the retail value leaves after VAT and purchase value
  // (172.43 − 34.49 − 98.07 = 39.87); the rate stays the one of the typed text.
  if (!margin.keepsTyped()) v.marza.amount = round2(v.proVr - v.iPorez - v.nabVr);
  return v;
}

void publish(const LineValues& v, ReceiptKind kind) {
  auto num = [](std::string_view name, double x) { core::setVar(name, Value::number(x)); };
  auto pair = [&](std::string_view field, const SheetValue& s) {
    // Each pair goes out as its amount under M_I_ and its rate under M_P_.
    num("M_I_" + std::string(field), s.amount);
    num("M_P_" + std::string(field), s.rate);
  };
  const bool import = kind == ReceiptKind::Import;
  // Only the variables of the given kind are written, so those of the other kind keep whatever
  // values they already had.
  if (import) num("M_CJ_VAL", v.cjVal);
  num("M_CJ_KN", v.cjKn);
  num("M_KOLICINA", v.kolicina);
  num("M_IZN_KN", v.iznKn);
  pair("RABAT", v.rabat);
  pair("CS_SCO", v.csSco);
  num("M_FAK_VR", v.fakVr);
  if (import) {
    pair("OST_CO", v.ostCo);
    pair("TRO_SPED", v.troSped);
    pair("DEV_PRA", v.devPra);
    pair("TRO_PREV", v.troPrev);
    pair("CARINA", v.carina);
    num("M_OST_TRO", v.ostTro);
  } else {
    num("M_AMBALAZA", v.ambalaza);
    pair("TRO_TRA", v.troTra);
    pair("TRO_OST", v.troOst);
  }
  num("M_UK_TRO", v.ukTro);
  num("M_NAB_VR", v.nabVr);
  pair("MARZA", v.marza);
  num("M_P_POREZ", v.porezRate);
  num("M_VELE_CIJ", v.veleCij);
  num("M_PRO_CIJ", v.proCij);
  num("M_PRO_VR", v.proVr);
  num("M_I_POREZ", v.iPorez);
}

namespace {

LineValues recomputeZapis(ReceiptKind kind, bool forPrintLayout) {
  // Without a "ZAPIS" area the texts are all empty and every value recomputes as 0.
  const platform::tables::WorkArea* zapis = core::areaOf("ZAPIS");
  MarginFor margin;
  margin.printLayout = forPrintLayout;
  const std::string vrSkl = core::trim(core::varText("M_VR_SKL"));
  // Only the first character of M_VR_SKL counts, upper-cased; an empty setting gives ' ', which
  // never keeps the typed margin.
  margin.warehouseKind = vrSkl.empty() ? ' ' : char(std::toupper(static_cast<unsigned char>(vrSkl[0])));
  const Value raz = core::var("M_RAZ_KLK");
  margin.razKlk = raz.flag();
  const LineValues v = recompute(kind, zapis ? lineTexts(*zapis) : LineTexts{}, margin);
  // Publishing right after recompute makes the M_ variables match the values returned.
  publish(v, kind);
  return v;
}

}  // namespace

LineValues KLK_IZR2(bool forPrintLayout) { return recomputeZapis(ReceiptKind::Domestic, forPrintLayout); }
LineValues KLK_IZR1(bool forPrintLayout) { return recomputeZapis(ReceiptKind::Import, forPrintLayout); }
void KLK_IZR3() {}

}  // namespace zolt::receipts
