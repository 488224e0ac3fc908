// vat.h - the one VAT breakdown of a receipt.
//
// Every figure the system keeps about a receipt comes from here: the fiscal
// request, the receipt footers and reprints, the till state, the takings
// report and the day-end's books. Per line:
//   packaging A = ROUND(AMBALAZA × KOLICINA, 2)
//   gross     G = IZNOS − A
//   base        = ROUND(G / (1 + POREZ / 100), 2),  VAT = G − base
// summed per rate; the packaging fee is summed per per-unit fee. So the VAT
// groups plus the packaging equal the receipt total to the cent. Lines marked
// X count like any other (they are fiscalised).
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/lines/money.h"

namespace zolt::retail {

using VatCents = partners::lines::Cents;

// One receipt line as the breakdown needs it.
struct VatLine {
  VatCents amount = 0;  // IZNOS
  double quantity = 0;  // KOLICINA
  VatCents fee = 0;     // AMBALAZA, per unit
  VatCents rate = 0;    // POREZ × 100 (25 % is 2500)
  bool service = false; // USLUGA
};

struct VatRateRow {
  VatCents rate = 0;  // per cent × 100
  VatCents gross = 0, base = 0, vat = 0;
};
struct FeeRow {
  VatCents fee = 0;     // per unit
  VatCents amount = 0;  // on the receipt
};

struct ReceiptVat {
  std::vector<VatRateRow> rates;  // by rate
  std::vector<FeeRow> fees;       // by fee
  VatCents services = 0;          // gross of the service lines
  VatCents packaging() const;
  VatCents gross() const;         // Σ G
  VatCents total() const { return gross() + packaging(); }
  // Adds another breakdown (the day-end's sums).
  void add(const ReceiptVat& other);
};

// The packaging of one line (its base is lineBase).
VatCents linePackaging(const VatLine& l);
// The base of a gross amount at `rate` per cent: ROUND(gross / (1 + rate / 100), 2);
// its VAT is gross − base.
VatCents lineBase(VatCents gross, double rate);

// A till line's discount is taken off the goods, never off the packaging
// fee, which stays whole (it is refunded in full when the bottle comes
// back). With the fee per unit included in the price:
//   goods    = ROUND((price − fee) × quantity, 2)
//   discount = ROUND(goods × percent / 100, 2)
//   amount   = ROUND(price × quantity, 2) − discount
VatCents goodsDiscount(double quantity, double price, double fee, double percent);
VatCents receiptLineAmount(double quantity, double price, double fee, double percent);
// The unit price the goods were sold at: (amount − packaging) / quantity to
// the cent (0 for quantity 0), the fee left out, as the card's retail
// price is kept.
double goodsUnitPrice(VatCents amount, double quantity, double fee);

ReceiptVat receiptVat(const std::vector<VatLine>& lines);

// The line as read from a receipt line table or MALOPROD row (current record).
VatLine readVatLine(const platform::tables::WorkArea& area);

// IZR_POR_MAL: the breakdown of the line table open under `alias` (rows
// marked deleted skipped), written into the station's POREZ2 (one row per
// rate with OSNOVICA and PORIZN, one per packaging fee with PORIZN). Keeps
// the selected area and the table's position. nullopt (with a message on
// row 24) when the table is not open or POREZ2 cannot be written.
std::optional<ReceiptVat> IZR_POR_MAL(std::string_view alias);
// IZ_PR_M2: the same from the archived lines of a receipt in MALOPROD (open
// under that alias, any order).
std::optional<ReceiptVat> IZ_PR_M2(std::string_view receiptNumber);
// POREZ2 emptied and written from a breakdown.
bool writeReceiptPorez2(const ReceiptVat& vat);

}  // namespace zolt::retail
