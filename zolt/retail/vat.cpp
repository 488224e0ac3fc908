/*
 * Builds a receipt's VAT breakdown in whole cents from its lines and stores it in POREZ2. Each
 * line is read from the current record into a VatLine, turned into a one-line ReceiptVat by
 * receiptVat and merged with add, which keeps rates and fees ascending. IZR_POR_MAL and IZ_PR_M2
 * gather the lines of an open table, restore its record position, then let writeReceiptPorez2
 * replace POREZ2's rows. The till helpers compute line amounts, discounts and unit prices with the
 * same cent rounding.
 */
#include "zolt/retail/vat.h"

#include <algorithm>

#include "zolt/core/net.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {
namespace tables = platform::tables;
using partners::lines::cents;
using partners::lines::toNumber;

VatCents ReceiptVat::packaging() const {
  VatCents s = 0;
  for (const auto& f : fees) s += f.amount;
  return s;
}

VatCents ReceiptVat::gross() const {
  VatCents s = 0;
  for (const auto& r : rates) s += r.gross;
  return s;
}

// Merges by binary search, so both vectors must already be ascending; a rate or fee not yet
// present gets a zeroed row at its sorted place, so equal keys sum into one row.
void ReceiptVat::add(const ReceiptVat& o) {
  for (const auto& r : o.rates) {
    auto it = std::lower_bound(rates.begin(), rates.end(), r.rate,
                               [](const VatRateRow& a, VatCents rate) { return a.rate < rate; });
    if (it == rates.end() || it->rate != r.rate) it = rates.insert(it, VatRateRow{r.rate, 0, 0, 0});
    it->gross += r.gross;
    it->base += r.base;
    it->vat += r.vat;
  }
  for (const auto& f : o.fees) {
    auto it = std::lower_bound(fees.begin(), fees.end(), f.fee,
                               [](const FeeRow& a, VatCents fee) { return a.fee < fee; });
    if (it == fees.end() || it->fee != f.fee) it = fees.insert(it, FeeRow{f.fee, 0});
    it->amount += f.amount;
  }
  services += o.services;
}

VatCents linePackaging(const VatLine& l) {
  if (l.fee == 0) return 0;
  return partners::lines::gross(l.quantity, toNumber(l.fee));
}

VatCents lineBase(VatCents gross, double rate) { return money::baseFromGross(gross, rate); }

// The fee is subtracted in whole cents before multiplying. Example: quantity 2, price 5.50, fee
// 0.50, 10 %: goods 10.00, discount 1.00, so receiptLineAmount gives 11.00 − 1.00 = 10.00.
VatCents goodsDiscount(double quantity, double price, double fee, double percent) {
  if (percent == 0) return 0;
  const VatCents goods = partners::lines::gross(quantity, toNumber(cents(price) - cents(fee)));
  return partners::lines::percentOf(goods, percent);
}

VatCents receiptLineAmount(double quantity, double price, double fee, double percent) {
  return partners::lines::gross(quantity, price) - goodsDiscount(quantity, price, fee, percent);
}

// Example: amount 10.00, quantity 2, fee 0.50: packaging 1.00 leaves 9.00, so 4.50.
double goodsUnitPrice(VatCents amount, double quantity, double fee) {
  if (quantity == 0) return 0;
  const VatCents goods = amount - (fee == 0 ? 0 : partners::lines::gross(quantity, fee));
  return money::round(toNumber(goods) / quantity, 2);
}

// Example: IZNOS 12.50, KOLICINA 2, AMBALAZA 0.50, POREZ 25: packaging 1.00, G 11.50, base 9.20,
// VAT 2.30.
ReceiptVat receiptVat(const std::vector<VatLine>& lines) {
  ReceiptVat out;
  for (const auto& l : lines) {
    ReceiptVat one;
    VatCents a = linePackaging(l);
    VatCents g = l.amount - a;
    VatCents base = money::baseFromGrossHundredths(g, l.rate);
    one.rates.push_back({l.rate, g, base, g - base});
    // Only lines with a fee add a fee row, so fees never holds a zero fee.
    if (l.fee != 0) one.fees.push_back({l.fee, a});
    if (l.service) one.services = g;
    out.add(one);
  }
  return out;
}

VatLine readVatLine(const tables::WorkArea& area) {
  VatLine l;
  l.amount = cents(area.get("IZNOS").num());
  l.quantity = area.get("KOLICINA").num();
  l.fee = cents(area.get("AMBALAZA").num());
  l.rate = cents(area.get("POREZ").num());
  auto usl = area.get("USLUGA");
  // USLUGA may be a logical or a text field; as text only U or T marks a service.
  l.service = usl.isLogical() ? usl.flag() : core::trim(usl.text()) == "U" || core::trim(usl.text()) == "T";
  return l;
}

bool writeReceiptPorez2(const ReceiptVat& vat) {
  warehouse::AreaGuard keep;
  zolt::core::closeTable("POREZ2");
  if (!core::openTable("DBF2VAR", "porez2", "POREZ2", true, 10, {"porez2"})) return false;
  auto& p = tables::workAreas().current();
  // Zap first so POREZ2 holds exactly this breakdown; after any failed step, ok short-circuits the
  // remaining appends and replaces.
  bool ok = p.zap().isOk();
  auto put = [&](VatCents posto, VatCents base, VatCents tax) {
    ok = ok && p.appendBlank().isOk() && p.replace("POSTO", platform::Value::number(toNumber(posto), 6, 2)).isOk() &&
         p.replace("OSNOVICA", platform::Value::number(toNumber(base), 15, 2)).isOk() &&
         p.replace("PORIZN", platform::Value::number(toNumber(tax), 15, 2)).isOk();
  };
  for (const auto& r : vat.rates) put(r.rate, r.base, r.vat);
  // Fee rows carry the fee in POSTO, a zero base and the packaging total in PORIZN.
  for (const auto& f : vat.fees) put(f.fee, 0, f.amount);
  // close is evaluated before ok, so the table is closed even after a failed write.
  ok = p.close().isOk() && ok;
  if (!ok) warehouse::message24(core::t852("Radna tablica porez2 se ne može zapisati !"), 3);
  return ok;
}

std::optional<ReceiptVat> IZR_POR_MAL(std::string_view alias) {
  warehouse::AreaGuard keep;
  auto* area = tables::workAreas().find(alias);
  if (!area || !area->isOpen()) return std::nullopt;
  std::uint32_t at = area->recno();
  std::vector<VatLine> lines;
  for ((void)area->goTop(); !area->eof(); (void)area->skip())
    if (!area->isDeleted()) lines.push_back(readVatLine(*area));
  (void)area->goTo(at);
  ReceiptVat v = receiptVat(lines);
  if (!writeReceiptPorez2(v)) return std::nullopt;
  return v;
}

std::optional<ReceiptVat> IZ_PR_M2(std::string_view receiptNumber) {
  warehouse::AreaGuard keep;
  auto* area = tables::workAreas().find("MALOPROD");
  if (!area || !area->isOpen()) return std::nullopt;
  std::uint32_t at = area->recno();
  std::vector<VatLine> lines;
  const std::string number = core::trim(receiptNumber);
  // Ordered by receipt number: seek and walk the receipt's rows; else scan.
  bool byNumber = area->order() > 0 && area->seek(platform::Value::character(number)).isOk() && area->found();
  if (byNumber) {
    for (; !area->eof() && core::trim(area->get("BR_MALO").text()) == number; (void)area->skip())
      if (!area->isDeleted()) lines.push_back(readVatLine(*area));
  } else {
    for ((void)area->goTop(); !area->eof(); (void)area->skip())
      if (!area->isDeleted() && core::trim(area->get("BR_MALO").text()) == number)
        lines.push_back(readVatLine(*area));
  }
  (void)area->goTo(at);
  ReceiptVat v = receiptVat(lines);
  if (!writeReceiptPorez2(v)) return std::nullopt;
  return v;
}

}  // namespace zolt::retail
