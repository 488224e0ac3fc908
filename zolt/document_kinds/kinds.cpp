/*
 * Keeps one rule row per line-editor kind, indexed by the kind's enum value, and from it finds the
 * kind of a command-line code, the price kind a document sets and a new line's VAT rate.
 */
#include "zolt/document_kinds/kinds.h"

#include "zolt/core/util.h"

namespace zolt::partners::lines {

namespace {
// Rows follow DocKind's order because rules() indexes by the enum value; the blank last row is
// Other's.
constexpr KindRules kRules[] = {
    {"FAK_UNPR", "FAK", "FA_", "M_DAT_FAK", false, true, false, false},
    {"IZD_UNPR", "IZD", "IZ_", "M_DAT_IZD", true, false, false, false},
    {"OTP_UNPR", "OTP", "OT_", "M_DAT_OTPR", false, false, false, false},
    {"POV_UNPR", "POV", "PV_", "M_DAT_POV", false, false, false, false},
    {"OKL_UNPR", "OKL", "OK_", "M_DAT_OTPS", false, false, false, false},
    {"NAR_UNPR", "NAR", "NA_", "M_DAT_NAR", false, false, false, true},
    {"PRE_UNPR", "PRE", "PR_", "M_DAT_PRE", false, false, true, false},
    {"", "", "", "", false, false, false, false},
};
}  // namespace

const KindRules& rules(DocKind kind) { return kRules[int(kind)]; }

std::optional<DocKind> kindOfCode(std::string_view code) {
  // Trimmed and uppercased, so " izd" finds IssueSlip; the loop stops before Other, so an empty
  // code never matches the blank row.
  const std::string up = core::upper(core::trim(code));
  for (int k = 0; k < int(DocKind::Other); ++k)
    if (kRules[k].code == up) return DocKind(k);
  return std::nullopt;
}

std::string priceKind(DocKind kind, std::string_view warehouseKind) {
  switch (kind) {
    case DocKind::Order:
      return "N";
    case DocKind::Offer: {
      const std::string w = core::upper(core::trim(warehouseKind));
      // Only "M" or "A" is appended: a warehouse kind " a" gives "PA", any other gives "PV".
      return "P" + (w == "M" || w == "A" ? w : std::string("V"));
    }
    case DocKind::IssueSlip:
      return "A";
    default:
      return "V";
  }
}

double lineVatRate(DocKind kind, double cardRate, double mVr3) {
  const KindRules& r = rules(kind);
  // Issue slips always get 0; invoices get 0 only when mVr3 is positive, else the card's rate.
  if (r.vatZeroAlways || (r.vatZeroByKind && mVr3 > 0)) return 0;
  return cardRate;
}

}  // namespace zolt::partners::lines
