// card.h - the partner card: its variables (M_SIFRA1 ... M_VR_DRZ), loading,
// showing, entering and storing them, and the allocation of partner codes.
//
// One table (kCardFields) ties each card variable to its field, its place on
// the card screen "adresar" and its picture; every routine here walks it.
//
// Storing (ADR_POH) writes under the record lock only the fields whose
// variables the user changed since the card was loaded (ADR_REV), re-reading
// nothing else, so turnovers that another station's posting wrote meanwhile
// survive; a new card (ADR_INIT) writes every field. SELECT1 and SELECT2 are
// set in both cases.
#pragma once
#include <string>
#include <string_view>

#include "zolt/partners/common.h"

namespace zolt::partners {

struct CardField {
  const char* variable;
  const char* field;
  int row, col;         // place on the card; row -1: not on the form
  const char* picture;  // form picture
  int width;            // text width, or number width
  int decimals;
};
extern const CardField kCardFields[];
extern const std::size_t kCardFieldCount;

// Clears the card variables for a new card (country "HR ", origin "1",
// date 1 today).
void ADR_INIT();
// Loads the card variables from the current record of the current area.
void ADR_REV();
// Shows the card variables on the card screen (the notes of the current
// partner record of the active file in rows 17-21).
void ADR_PRIK();
// Writes the card into the current record of the current area under a record
// lock: the changed fields (every field of a new card), SELECT1 and SELECT2.
// False when the lock was given up (nothing written).
bool ADR_POH();

// The card entry form on "adresar". With `newCode` the code is asked first
// ("?" proposes the next free number); an empty code or Esc leaves M_SIFRA1
// blank and gives false. False too when the country table or the counter
// cannot be opened. The current area must be the active partner table.
bool ADR_UPUN(bool newCode);

// Appends the card as a new partner of the partner table open in the current
// area. The code is checked again under the table's lock, so two stations
// that were both offered one code cannot both store it. On a clash: with
// `askAgain` the message "Unešena šifra već postoji ! Ponovite unos !" and
// the code is asked again (false when the user then gives up); without it
// false at once (`clash` set). False also when a lock is given up.
bool storeNewCard(bool askAgain, bool* clash = nullptr);

// Whether a partner code exists in the partner table of `area` (order 1,
// the code padded to the key's width); the area's position is kept.
bool codeExists(tb::WorkArea& area, std::string_view code);

// The next code that "?" proposes: from RBR_ADR + 1 the first number not yet
// a code of the partner table in `area`.
std::string proposeCode(tb::WorkArea& area, double counter);

// Raises the counter RBR_A_S to `code` when the code is digits only and
// higher, under a file lock. False when the counter cannot be opened or locked.
bool raiseCounter(std::string_view code);

// Card variables: the variables' names and the active file's alias.
std::string activeAlias();

}  // namespace zolt::partners
