// dbbrowse.h - the framed browser and editor of a table: record counter,
// scroll bars, in-place editing, appending and deletion marks.
#pragma once

#include <string>
#include <vector>

namespace zolt::core {

struct DbBrowseOptions {
  std::vector<std::string> fields;    // empty: every field of the table
  std::vector<std::string> headings;  // empty: the field names
  bool edit = false;
  bool append = false;
  bool del = false;
  std::vector<std::string> aliases;   // per field: the alias it is read from
  std::vector<std::string> pictures;  // per field: display and edit picture
  std::vector<bool> readOnly;         // per field: shown, never edited
  std::string handler;                // routine (modules.h) run by Enter when not editing
  int frozen = 0;                     // columns kept at the left while panning
};

// Browses the table of the current work area (or of the first alias given)
// in the box; the status row shows "Slog: n/total" and "<Obrisan>",
// "<nema>", "<novi>" or "<bof>". False at once when no table is open, when
// the table is empty and appending is off, or when the headings do not match
// the fields in number; true when the user leaves. Restores the box, the
// cursor and the caller's work area.
bool DBBROWSE(int top = 1, int left = 0, int bottom = 23, int right = 79, const DbBrowseOptions& options = {});

}  // namespace zolt::core
