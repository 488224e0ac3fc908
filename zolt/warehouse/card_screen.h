// card_screen.h - "Kartoteka": the stock-card screen of the active warehouse.
#pragma once

namespace zolt::warehouse {

void SKL_KART();
// The entry form: a new card asks for its code first (false when none was
// given); a change shows the code only.
bool SKL_KTUN(bool newCard);
void SKL_KTUC();  // the price form
void SKL_KTND();  // the find prompt on row 24

}  // namespace zolt::warehouse
