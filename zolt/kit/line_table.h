// line_table.h - the life of a document's line table ("FA_7", "OT_12" ...,
// in DBFVAR, of the kind's line-table template): created for a new document,
// held exclusively while its lines are typed, refused when another station
// holds it or when it was cut short on disk.
//
// A kind whose line editor moves stock leaves the cards moved while the
// lines are typed; a table left without a header (the entry never saved) has
// its stock given back. The giving back runs under a posting journal of its
// own ("FA_7_GB"), so a giving back cut off is finished by the next one and
// no card is moved twice.
#pragma once
#include <string>

#include "zolt/document_kinds/kind.h"

namespace zolt::documents {

// The line table's name: the kind's prefix and the number ("FA_7").
std::string lineTableName(const DocumentKind& kind, long number);

// Creates (or, for a reopened document, opens) the line table and opens it
// exclusively under its upper-cased name. A new document's number with a
// table left from an entry that was never saved first gives that table's
// stock back and starts afresh. False, with the failure on row 24, when the
// table cannot be had (another station edits the document), created, or is
// cut short on disk.
bool openLineTable(const DocumentKind& kind, long number, bool existing);

// Creates the line table of the number afresh from the kind's template (a
// file of that name replaced), not opened: a document made from another
// (a take-over into an invoice) fills it. False when it cannot be created.
bool createLineTable(const DocumentKind& kind, long number);

// Looks for line tables of the kind that no station holds and whose number
// has no header: an entry that ended without saving (a station killed, a
// power cut). Their stock is given back and the tables removed; a table
// another station holds, or one with a header, is left alone. The row-24
// text saying what was given back ("" when nothing), for the caller to show.
// A return's table moves stock back the way it was typed, kept beside it
// when it was made ("PV_7.smj"); with `keptWayOnly` (away from the return's
// menu, where the way is chosen) a return's table without it is left alone.
std::string giveBackAbandoned(const DocumentKind& kind, bool keptWayOnly = false);
// Registers, for every kind whose line editor moves stock, with the sweep at
// the company's opening: the finish of a giving back cut off ("<line
// table>_GB"), and the giving back of entries cut off before their first
// save (giveBackAbandoned, its row-24 text said in the sweep's box).
void registerGiveBackResumes();

}  // namespace zolt::documents
