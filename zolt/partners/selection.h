// selection.h - the selection engine: a flag field of a table set or cleared
// on the records that meet a condition (field, operator, value).
//
// The condition is a typed predicate compared with the evaluator's xBase
// rules (exact comparison off: "=" on texts is true when the field begins
// with the value), never expression text built from what was typed, so a
// value holding quotes selects like any other. The fields offered are data
// (SelectionField tables); the partner file's is kPartnerSelection, and other
// tables (the warehouse selection) pass their own.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/partners/common.h"

namespace zolt::partners {

enum class SelOp { Equal, NotEqual, Greater, Less, GreaterEqual, LessEqual };
// "=" <-> "!=", ">" <-> "<=", "<" <-> ">=".
SelOp opposite(SelOp op);
// "=", "!=", ">", "<", ">=", "<=".
const char* opText(SelOp op);

struct SelectionField {
  const char* item;     // menu text (UTF-8)
  const char* field;    // table field
  const char* picture;  // entry picture of the value
  char kind;            // 'C', 'N', 'D'
  int width;            // text width / number width
  int decimals;
  double initial = 0;   // a number field's first value
};
extern const std::vector<SelectionField> kPartnerSelection;

struct Condition {
  std::string field;
  SelOp op = SelOp::Equal;
  Value value;  // trimmed text, number or date
};

// Whether the current record of `area` meets the condition.
bool meets(tb::WorkArea& area, const Condition& c);

enum class SelMode {
  Add,       // set the flag of the unflagged records that meet the condition
  Restrict,  // clear the flag of the flagged records that meet the opposite
};
struct SelResult {
  long changed = 0;
  bool interrupted = false;  // a record lock was given up: the rest is unchanged
};
// Applies a condition to every record of the table open in `area`, each
// change under a record lock (REC_LOCK; the area is selected for it).
SelResult applyCondition(tb::WorkArea& area, std::string_view flagField, const Condition& c, SelMode mode);

enum class FlagAction { Clear, SetAll, Invert };
SelResult setFlags(tb::WorkArea& area, std::string_view flagField, FlagAction action);
long countFlagged(tb::WorkArea& area, std::string_view flagField);

// The field menu (IZBPOLJE) of a field table at (C, D); sets M_PLJ (field),
// M_PCT (picture) and M_VRIJED (the empty value). nullptr after Esc.
const SelectionField* IZBPOLJE(const std::vector<SelectionField>& fields = kPartnerSelection);
// The operator menu (IZBOPER) at (E, F); "" after Esc.
std::string IZBOPER();

// The condition dialog of the selection: asks the value of `field` (box on
// rows 22-24) and applies it; false after Esc.
bool askAndApply(tb::WorkArea& area, std::string_view flagField, const SelectionField& field, SelOp op,
                 SelMode mode);

// ADR_SELD / ADR_SELO (flag SELECT2) and A_UPOS_D / A_UPOS_O (flag SELECT1) on
// the active partner table: add to or restrict the selection.
bool ADR_SELD(const SelectionField& field, SelOp op);
bool ADR_SELO(const SelectionField& field, SelOp op);
bool A_UPOS_D(const SelectionField& field, SelOp op);
bool A_UPOS_O(const SelectionField& field, SelOp op);

// A selection menu ("Selektiranje") over the table open in an area: the
// seven items (new selection, all, add, restrict, list, invert, count) and a
// table's own items after them. The screen is the caller's; the field menu
// and the operator menu sit at the variables C, D and E, F.
struct SelectionMenu {
  const char* routine;                      // the menu's name, for key handlers
  const std::vector<SelectionField>* fields;
  std::string allItem, listItem, countItem;  // UTF-8, as the screen shows them
  std::string countNoun;                     // "adresa." / "proizvoda."
  std::vector<std::string> listFields;       // the columns of the list of selected rows
  struct Extra {
    std::string item;  // UTF-8
    std::function<void(tb::WorkArea&)> run;
  };
  std::vector<Extra> extra;
};
void runSelectionMenu(tb::WorkArea& a, const SelectionMenu& m);

// "Selektiranje": the selection menu on the active partner file.
void ADR_SEL();

}  // namespace zolt::partners
