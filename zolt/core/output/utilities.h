// utilities.h - small shared routines: the last day of a month, a file copy,
// a folder listing into a table, the diskette count and scroll bars.
#pragma once

#include <string>
#include <string_view>

#include "zolt/core/platform/forms/scroll_bar.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::core {

// The last day of the date's month (an empty date stays empty).
platform::DayNumber FT_LDAY(platform::DayNumber day);

// Copies a file (Windows-form names); false when it could not be copied.
bool FILECOPY(std::string_view source, std::string_view target);

// Lists the files matching `mask` ("*.dok", "C:\X\*.*") into a new table
// (default "files": Name C12, Size N9, Date D, Time C8, Attr C4), indexed on
// the name when `index` is given. 0 done, 1 no mask, 2 no file matches,
// 3 the table cannot be made or opened.
int FT_DIR2DB(std::string_view mask, std::string_view table = {}, std::string_view index = {});

// Diskette drives offered by backup and restore.
int NUMDISKF();

// Scroll bars (the record of top, left, bottom, right, colour, thumb).
platform::forms::ScrollBar SCROLLBARNEW(int top, int col, int bottom, std::string colour = "W/N", int position = 1);
platform::forms::ScrollBar HBARNEW(int row, int left, int right, std::string colour = "W/N", int position = 1);
void SCROLLBARDISPLAY(const platform::forms::ScrollBar& bar);
void HBARDISPLAY(const platform::forms::ScrollBar& bar);
void SCROLLBARUPDATE(platform::forms::ScrollBar& bar, long current, long total, bool force = false);
void HBARUPDATE(platform::forms::ScrollBar& bar, long current, long total, bool force = false);
// Kept for callers that still pass eleven arguments; it draws nothing.
template <class... Args>
void SCROLLBAR(Args&&...) {}

}  // namespace zolt::core
