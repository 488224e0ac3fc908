// lists.h - what the document lists of every kind share: a framed list of
// headers with an Enter handler (reprint, storno), its hint, the row-22
// question, range fields with their bound checks and F2, and the ranges'
// first date.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zolt/core/platform/console/console.h"

#include "zolt/core/platform/forms/browse.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::documents {

namespace tb = platform::tables;
namespace fm = platform::forms;
using platform::Value;

// A framed document list: the screen cleared, double frames on rows 1-20 and
// 21-23, the columns in rows 2-19, `hint` on row 22. Enter calls `onEnter`,
// which returns fm::kBrowseLeave, kBrowseContinue or kBrowseRedraw (the rows
// read again from the top). Esc leaves. The screen comes back afterwards.
struct ListColumn {
  std::string heading;  // CP852
  std::function<Value()> value;
  std::string picture;
};
void documentList(tb::WorkArea& area, std::function<bool()> match, std::vector<ListColumn> columns,
                  const std::string& hint, const std::function<int(fm::Browser&)>& onEnter);
struct DocumentKind;
// Opening a kind's storno list: each storno cut off and left behind (see
// cutOffStornos) is handed to `finish`, which finishes it and returns its
// row-24 message (what was finished, or what kept it; "" for nothing to
// say); each message is shown with a tone until a key.
void finishCutOffStornos(const DocumentKind& kind, const std::function<std::string(long number)>& finish);

// Redraws the hint of the current list on row 22 (after a question there).
void listHint(const std::string& hint);

// "Da"/"Ne" on row 22 after `question` at column 1 (the answer positions as
// given); true for "Da".
bool askRow22(const std::string& question, int yesCol, int noCol, bool yesFirst);

// A range field's binding: the settings variable of its name (which F2
// fills, as every dialog's F2 does) mirrored into the caller's value.
fm::Binding rangeVar(const std::string& name, Value& slot);

// The first date of the ranges: MDATP, else 1 January of this year.
Value yearStart();

// Whether a bound pair is in order: an empty upper bound is always fine.
bool textBoundOk(const Value& from, const Value& to);
bool dateBoundOk(const Value& from, const Value& to);
// A bound check with its message: an upper bound below the lower one is
// refused with "Gornja granica je manja od donje !" on row 24 (a tone, a key).
bool boundChecked(bool ok);

// While a range dialog runs: F2 is the range pick-list of the field
// (F2_PART), and F3, when given, a help of one field. The keys' earlier
// handlers come back afterwards.
class RangeKeys {
 public:
  explicit RangeKeys(platform::console::HotKeyHandler f3 = {});
  ~RangeKeys();
  RangeKeys(const RangeKeys&) = delete;
  RangeKeys& operator=(const RangeKeys&) = delete;

 private:
  std::vector<std::pair<int, platform::console::HotKeyHandler>> saved_;
};

}  // namespace zolt::documents
