// station_note.h - small text notes a till keeps in its station folder
// (DBF2VAR) across a kill or a power cut: what it was doing when it stopped.
//
// A note is a few lines, written whole: into a private file first, synced,
// renamed over the note and the folder synced, so a note read after a cut
// is the old one or the new one, never half of either. A missing note is an
// empty list of lines.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zolt::retail {

// The note `name` of the station folder; false when it could not be written.
bool writeStationNote(std::string_view name, const std::vector<std::string>& lines);
std::vector<std::string> readStationNote(std::string_view name);
void removeStationNote(std::string_view name);

// The station's notes.
inline constexpr std::string_view kFiscalNote = "FISK_ZAH.TXT";  // the fiscal request awaiting its answer
inline constexpr std::string_view kReopenNote = "MALO_OTV.TXT";  // the receipt reopened with Alt+P
inline constexpr std::string_view kPaymentNote = "MALO_PLA.TXT"; // cheque and card rows of the receipts being paid

}  // namespace zolt::retail
