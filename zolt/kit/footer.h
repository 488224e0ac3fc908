// footer.h - a document's footer after its lines, as the kind's row asks:
// the totals box (by the kind's totals variant), the footer texts and the
// additional text. The line table is named by its alias and must be open.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "zolt/core/money.h"
#include "zolt/document_kinds/kind.h"

namespace zolt::documents {

using money::Cents;

// Totals of the footer, in cents.
struct Totals {
  Cents zbroj = 0;      // M_ZBROJ: sum of the line amounts
  Cents iznRab = 0;     // M_IZNRAB: line discounts
  Cents iznPor = 0;     // M_IZNPOR: VAT after line discounts
  Cents ukIznos = 0;    // M_UK_IZNOS: sum before any discount
  Cents pkIzn = 0;      // PK_IZN: after line discounts
  Cents rab = 0;        // X_RAB: document discount
  Cents skto = 0;       // X_SKTO: cash discount (shown, granted at payment)
  Cents porezShown = 0; // VAT after line, document and cash discount
  Cents shown = 0;      // the footer box's "Sveukupno:"
  Cents porez = 0;      // X_POREZ: VAT after line and document discount
  Cents ambalaza = 0;   // X_AMBALAZA: packaging fees
  Cents total = 0;      // K_IZNOS: the document total
};

// The footer's totals of the open line table `lineAlias` by the kind's
// totals variant (LineAndDocument or LineOnly; nullopt for the others, which
// keep sheets of their own). The box shows the total after the cash discount
// (`shown`), the document stores it without (`total`); POREZ2 is left with
// the breakdown the total's VAT comes from. The variables M_ZBROJ ... K_IZNOS
// are set. nullopt (message shown) when POREZ2 cannot be written.
std::optional<Totals> footerTotals(const DocumentKind& kind, std::string_view lineAlias, double docDiscount,
                                   double cashDiscount);

// A document or cash discount (`field` "RABAT2" or "SKTO_PP" of the kind's
// header) the field cannot hold: "Rabat je prevelik (najviše 99.99 %) !"
// (CP852), "" when it fits.
std::string discountMessage(const DocumentKind& kind, std::string_view field, double percent);

// What the footer asks for and what it leaves.
struct Footer {
  double docDiscount = 0;            // UK_RAB, %
  double cashDiscount = 0;           // M_SKTOPP, %
  int cashDays = 0;                  // M_SKTODN
  std::array<std::string, 6> lines;  // the footer lines
  std::string text;                  // the additional text
  Totals totals;
};

// The totals box: with the document and cash discount typed in it
// (LineAndDocument), or shown only (LineOnly); waits for a key and puts the
// screen back. `footer.totals` is set; false when the totals cannot be had.
bool footerBox(const DocumentKind& kind, std::string_view lineAlias, Footer& footer);

// The footer code asked on row 22 ("Unesite šifru podnožja (F2=pomoć): ",
// F2 lists the codes of the kind's footer table) and its six lines, 78
// characters each (blank for no code or none found). `routine` names the
// asking routine for help (the kind's entry routine when empty).
std::array<std::string, 6> footerByCode(const DocumentKind& kind, const std::string& routine = {});

// The six footer lines: a new document's come from the kind's footer table
// by the code typed (F2 lists them; blank lines for no code or none found),
// a reopened one's stay as stored; then they are edited on the kind's picture.
void footerTexts(const DocumentKind& kind, bool existing, Footer& footer);

// The additional text, offered when the station's UN_SPEC_FA is "D" and
// edited with MEM_FUN as key function; stored only when saved with F9.
void additionalText(const DocumentKind& kind, Footer& footer);

}  // namespace zolt::documents
