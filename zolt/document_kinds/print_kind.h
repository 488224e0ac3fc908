// print_kind.h - what the print frame takes from a document kind (a part of
// its row in kind.h): the position table of each layout with its "W" twin,
// the letterhead lines and their printer-code keys, the memo keeping the
// printed text, the footer placeholders and the words of the messages.
// A kind with no layouts prints nothing through the frame.
#pragma once
#include <span>
#include <string_view>

namespace zolt::documents {

// A layout's position table in the station's folder (DBF2VAR), its twin for
// the print mode "W" (POZ_BR beginning with "W"), and the alias both are
// read under.
struct PositionTable {
  std::string_view name;   // "fak_koor"
  std::string_view wName;  // "fak_Wkor"
  std::string_view alias;  // "FAK_KOOR"
};

struct PrintKind {
  std::span<const PositionTable> layouts;  // layout n reads layouts[n - 1]
  std::string_view textField;              // "IZGLED": the header's memo kept for reprints
  std::string_view letterhead;             // "FAKZAG": the lines FAKZAG1 ... FAKZAG8
  char letterheadKey = 'F';                // their ZAGX codes "F11" ... "F82"
  std::string_view footerNumber;           // "<BROJ>" in a footer line: the number ("": left as typed)
  std::string_view footerPartner;          // "<KUPAC>": the partner code ("": left as typed)
  // Words of the messages (UTF-8), beside the row's genitive: "... - faktura
  // nije ispisana !", "... spremiti u fakturu !", and the reprint's message
  // when the stored text cannot be had.
  std::string_view noun;            // "faktura"
  std::string_view nounInto;        // "fakturu"
  std::string_view reprintMissing;  // "Greška u pronalaženju fakture !"
};

}  // namespace zolt::documents
