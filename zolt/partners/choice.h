// choice.h - the document partner choice and the letterhead codes.
//
// Every document family chooses its partner the same way: its own routine
// clears the screen and shows the card screen "adresar", then
//
//     PartnerChoice p = choosePartner(storedPartnerText);
//     if (!p.chosen) -> the document entry is abandoned
//
// which runs DOK_TR_P (the search) and UNAD (the choice bar "Da", "Unos",
// "-", "+", "Nađi", "Prekid"). Besides the returned terms it sets the
// variables that header and print routines read by name: NAST, PRIH_PAR,
// M_PODUZ, M_SIFRA1, M_RABB, M_NETTO, M_SKTODN, M_SKTOPP, UK_RAB, M_SELC and
// MRABPOR (set true when the partner has a discount, never set false here).
// The active partner table is left open, in code order, on the partner.
//
// Search (DOK_TR_P): the typed text is sought exactly as a code, then
// exactly as a registration number (both padded to the key's width, so "12"
// never finds "120"), then as the beginning of a company name; failing all
// three, every partner whose code, number, name, street, place or contacts
// hold the text is listed from the station table f2_ADR. Choosing from that
// list puts the partner's code into the prompt, so that of two partners with
// one name each can be chosen.
#pragma once
#include <string>
#include <string_view>

#include "zolt/partners/common.h"

namespace zolt::partners {

struct PartnerChoice {
  bool chosen = false;  // false: abandoned
  std::string code, name;
  double discount = 0;          // RABAT, the default line discount
  double documentDiscount = 0;  // RABAT2
  double cashDiscount = 0;      // SKONTOPP, per cent
  int cashDiscountDays = 0;     // SKONTODN
  int paymentDays = 0;          // NETTO
  std::string selectionC;       // SELC
};

// DOK_TR_P then UNAD, with the search text `text` (30 characters).
PartnerChoice choosePartner(std::string_view text);

// The partner search; false after Esc at the prompt (the table where it was).
bool DOK_TR_P();
// The choice bar and the copy of the terms.
void UNAD();

// Searches `text` as DOK_TR_P does without asking: the record number of the
// partner found by code, number or name (0 when none), the table left in
// code order there. For the "contains" step see containsMatches.
std::uint32_t findPartner(tb::WorkArea& partners, std::string_view text);
// Codes of the partners whose code, number, name, street, place or contacts
// hold `text`, in name order (the "contains" list).
std::vector<std::string> containsMatches(tb::WorkArea& partners, std::string_view text);

// Prints the printer codes of header-code key `key` ("F11" ...) of ZAGX at
// row REDP, column L_MARGINA. A missing key prints nothing; a code text that
// does not evaluate prints nothing and says so on row 24.
void ZAGG(std::string_view key);

}  // namespace zolt::partners
