// lookups.h - the key-bound pick-lists of the entry forms.
//
// Products (F2, F3, F4, Ctrl+F2, Ctrl+F3 at the product code): one engine
// driven by kProductLookups - the order a prefix is sought in, the field the
// "*" search looks in, where the stock filter applies, and the first column.
// Partners (ADR_DOK, F2 at the partner search), warehouses (BIR_SKL, F2 at a
// warehouse name), product groups (F2_GRPR), footer texts (F2_PODN), the
// warehouse switch (SKL_FJA, Alt+S) and the range pick-list of the report
// dialogs (F2_PART), which chooses its list by the name of the field.
//
// Every handler works on the field's variable (the form stores the typed
// text there before the handler runs and shows it again afterwards); Esc in
// a list leaves the variable as it was. See common.h for what a list puts back.
#pragma once
#include <string>
#include <string_view>

#include "zolt/core/platform/console/keyboard.h"
#include "zolt/partners/common.h"

namespace zolt::partners {

// ---------------------------------------------------------------- products

enum class StockFilter { None, Star, Always };
enum class FirstColumn { Name, Code, SecondCode };

struct ProductLookup {
  const char* routine;    // F2_MJ_PRO ...
  int key;                // its key
  int prefixOrder;        // order of the active warehouse the prefix is sought in
  const char* starField;  // field the "*" search looks in
  StockFilter stock;      // Star: only the "*" search; Always: every search and the whole list
  FirstColumn first;
};
extern const ProductLookup kProductLookups[5];

// Runs look-up `which` on the variable `variable` (default M_SIF_PRO1).
void productLookup(const ProductLookup& which, std::string_view variable = "M_SIF_PRO1");
// Binds the five product keys to their look-ups (for the line editor's
// code field; the forms of other modules do the same).
void bindProductKeys();
void unbindProductKeys();

// The codes that look-up `which` lists for `text` in the active warehouse, in
// list order (without showing anything): for tests and the benchmark.
std::vector<std::string> productMatches(const ProductLookup& which, std::string_view text);

// ---------------------------------------------------------------- others

// ADR_DOK: partners whose company name or code begins with SIFR_NAZIV
// (or the given variable); Enter puts the code in.
void ADR_DOK(std::string_view variable = "SIFR_NAZIV");
// BIR_SKL: warehouses of the register open in the current area; Enter puts
// the name into M_SKLAD (or the given variable).
void BIR_SKL(std::string_view variable = "M_SKLAD");
// F2_GRPR: product groups beginning with the cell's text (UNOS[N]).
void F2_GRPR(std::string_view variable = "UNOS[N]");
// F2_PODN: footer texts whose code begins with the field's text (M_PODN).
void F2_PODN(std::string_view variable = "M_PODN");
// SKL_FJA: Alt+S, the active warehouse switched to another of its kind.
void SKL_FJA();
// F2_PART: the range pick-list by field name (PAR_OD, M_GRPR, SIF_OD,
// MVRIJED / M_VRIJED with M_PLJ ...). A field it does not know: nothing.
// The tables it opens go in free areas and are closed again; one a caller
// has open stays open where it stands.
void F2_PART(std::string_view variable);
// The second build's form: the tables it opens go in work area 33 and are
// closed again. A caller's table in area 33 is never closed by it: while
// area 33 is taken, a free area serves as in the shared form.
inline constexpr int kRangePickArea = 33;
void F2_PART_AREA33(std::string_view variable);

// The range pick-list every caller reaches (hot keys, the routine table): the
// form a program registered under F2_PART through the typed seam of
// modules.h, the shared form while none is registered.
using RangePickList = void(std::string_view);
inline constexpr std::string_view kRangePickListName = "F2_PART";
void rangePickList(std::string_view variable);

// A hot-key handler that runs `routine` on the field the form edits (the
// routine's own variable when the form names none).
con::HotKeyHandler fieldHandler(void (*routine)(std::string_view), std::string fallback);

}  // namespace zolt::partners
