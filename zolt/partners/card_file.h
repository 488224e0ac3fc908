// card_file.h - the partner card file: walking, finding, changing, entering
// cards, their notes, selection and deletion marks, the quick OIB key and
// the turnover reports of the shown card.
#pragma once

namespace zolt::partners {

// The card file on "adresar" with its choice bar on row 23 ("+" first).
void ADR_UP();
// Ctrl+O on the card: the OIB asked at row 4, column 63 and stored at once.
void BRZI_OIB();
// Search by the beginning of a code, the second codes, the company name or
// a contact; several matches are listed on the whole screen.
void ADR_UPND();

// "Analt.": the report's choice and its period on "mal_crd1" (M_DAT_OD,
// M_DAT_DO); false after Esc. A period that ends before it starts is
// refused and asked again. `openItems` tells which report was chosen.
bool askCardReport(bool& openItems);

}  // namespace zolt::partners
