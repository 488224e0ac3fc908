// common.h - what the partner routines and the pick-lists share: names of
// partner files, how a missing or damaged table is named on screen,
// the guards that put back work areas and key bindings, and the one boxed
// pick-list over a table.
//
// Pick-list contract: whatever way a list is left (Enter, Esc, an error), the
// screen, the selected work area, the order and record of every table the
// list moved, and the key bindings it took away come back as they were. A
// list never sets a filter on the caller's table: it filters through its own
// row source, so the caller's filter is never touched.
#pragma once
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/forms/browse.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::partners {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using platform::Value;

// ---------------------------------------------------------------- names

// Partner file n: its table and its four index names (code, company name,
// registration number, first contact), in the order of the table's orders.
struct PartnerFileNames {
  std::string table;
  std::string indexes[4];
};
PartnerFileNames partnerFileNames(int n);
// Warehouse n: "skl_n" and its four index names.
PartnerFileNames warehouseNames(int n);
// A register number as text without blanks ("1", "12").
std::string numberText(double n);
// Left-aligned text padded (or cut) to `width`.
std::string padded(std::string_view text, std::size_t width);
// Upper-cased text (code page 852 letters included).
std::string up(std::string_view s);
// Whether `text` holds `part` (both upper-cased); an empty part is held by all.
bool containsText(std::string_view text, std::string_view part);

// ---------------------------------------------------------------- messages

// A message on row 24 (tone, a key, row restored): tables that cannot be
// used, refused choices.
void rowMessage(std::string_view cp852text);

// Restores screen image `name` (SM); while the image is not shipped, a
// plain box over its region stands in, with `label` on its second row.
void showImage(std::string_view name, int top, int left, int bottom, int right, std::string_view label = {});
// The register list's image and the new-name image of the register forms.
inline void showRegisterImage() { showImage("mas_pro1", 16, 63, 23, 78); }
inline void showNewNameImage() { showImage("adr_pro2", 20, 20, 23, 60, "Naziv nove datoteke:"); }

// ---------------------------------------------------------------- opening

// The partner routines' request to open a table (for core::openTable): a
// Windows-form path without extension, its index files (Windows-form paths)
// in order, waiting until Esc while another station holds it. A missing or
// damaged file is named on row 24: "Nema tablice <path> !", "Tablica <path>
// je oštećena ili nečitljiva !", "Nema indeksa <index> !", "Indeks <index> je
// oštećen !". `opened` tells whether the open opened it.
core::TableOpen tableAt(std::string path, std::string alias, std::vector<std::string> indexes = {},
                        bool exclusive = false, bool* opened = nullptr);
void tellOpenFailure(const core::OpenFailure& f);

// ---------------------------------------------------------------- guards

using core::SelectGuard;

// Puts back the order and the record of one area on leaving (unless
// released): a list walks the table, the caller finds it as it was.
class PositionGuard {
 public:
  explicit PositionGuard(tb::WorkArea& a);
  ~PositionGuard();
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;
  // Keeps the area where it is now (a chosen row).
  void release() { active_ = false; }

 private:
  tb::WorkArea& area_;
  std::string alias_;
  int order_;
  std::uint32_t recno_;
  bool eof_;
  bool active_ = true;
};

// Takes keys away from the hot-key table while a routine runs and gives the
// same handlers back afterwards. A key that is not bound (or is running its
// handler) is left alone.
class KeySuspend {
 public:
  explicit KeySuspend(std::initializer_list<int> keys);
  ~KeySuspend();
  KeySuspend(const KeySuspend&) = delete;
  KeySuspend& operator=(const KeySuspend&) = delete;

 private:
  std::vector<std::pair<int, con::HotKeyHandler>> saved_;
};

// ---------------------------------------------------------------- lists

// The rows of a work area in its current order (and through its own filter)
// that satisfy `match`. Moves by record; bookmarks are record numbers.
class MatchSource final : public fm::BrowseSource {
 public:
  MatchSource(tb::WorkArea& area, std::function<bool()> match) : area_(area), match_(std::move(match)) {}
  void goTop() override;
  void goBottom() override;
  long skip(long n) override;
  bool empty() override;
  std::uint64_t bookmark() override { return area_.recno(); }
  void goTo(std::uint64_t mark) override { (void)area_.goTo(std::uint32_t(mark)); }

 private:
  bool ok() { return !match_ || match_(); }
  tb::WorkArea& area_;
  std::function<bool()> match_;
};

struct PickColumn {
  std::string heading;  // CP852
  std::function<Value()> value;
  std::string picture;
  int width = 0;
};
// A column of a field of `area`.
PickColumn fieldPick(tb::WorkArea& area, std::string field, std::string heading, std::string picture = {});

// A boxed list (white on black frame) from (top, left) to (bottom, right) over
// the rows of `area` that `match`, from the first. Enter or any key but Esc
// chooses: true, the area stands on the chosen row. Esc: false. An empty list
// shows nothing and gives false. The screen comes back in every case.
bool pickList(tb::WorkArea& area, int top, int left, int bottom, int right, std::vector<PickColumn> columns,
              std::function<bool()> match = {});

// The register list of partner files or warehouses: the names of the
// register open in `area` at rows 18-22, columns 65-76 under `heading`
// (none when empty). Returns the key that ended it (Enter, Esc, F10 ...);
// on Enter the register stands on the chosen row.
int registerList(tb::WorkArea& area, std::string_view heading, std::initializer_list<int> endKeys);

// ---------------------------------------------------------------- variables

// The text of a variable ("" when absent or not text).
std::string textVar(std::string_view name);
double numVar(std::string_view name);
// A field-served variable: "NAME" or "NAME[n]" (an array element; n may be a
// variable name) read or written as text.
Value readServed(std::string_view name);
void writeServed(std::string_view name, const Value& v);

}  // namespace zolt::partners
