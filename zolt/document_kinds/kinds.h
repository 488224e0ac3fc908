// kinds.h - the document kinds whose lines the editor takes, and what each
// kind decides: the line table's prefix, the date a price levelling is
// dated, the VAT-0 rule, the offer rules and the second product code.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zolt::partners::lines {

enum class DocKind {
  Invoice,       // FAK_UNPR
  IssueSlip,     // IZD_UNPR
  DeliveryNote,  // OTP_UNPR
  Return,        // POV_UNPR
  WriteOff,      // OKL_UNPR
  Order,         // NAR_UNPR
  Offer,         // PRE_UNPR
  Other,         // another caller
};

struct KindRules {
  std::string_view routine;  // the kind's line routine ("FAK_UNPR"), "" for another caller
  std::string_view code;     // on the command line of zolt-lines ("FAK")
  std::string_view prefix;   // of its line table ("FA_")
  std::string_view dateVar;  // the document's date, "" for today
  bool vatZeroAlways;        // every line at VAT 0 (issue slips)
  bool vatZeroByKind;        // VAT 0 when M_VR3 > 0 (invoices of a kind without VAT)
  bool offer;                // no levelling offer; the card's SELEKT gives M_TEZINA
  bool secondCode;           // SIF_PRO2 written and read (orders)
};

const KindRules& rules(DocKind kind);
// The kind of a command-line code ("FAK", "izd"); nullopt when unknown.
std::optional<DocKind> kindOfCode(std::string_view code);

// The price kind VR_CIJ a kind's document sets for a warehouse of kind
// `warehouseKind` ("V", "M", "A"): orders "N", offers "P" and the kind,
// issue slips "A" (purchase price), the others "V".
std::string priceKind(DocKind kind, std::string_view warehouseKind);

// The VAT rate a new line gets from a card's rate.
double lineVatRate(DocKind kind, double cardRate, double mVr3);

}  // namespace zolt::partners::lines
