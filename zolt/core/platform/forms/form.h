// form.h - entry forms: fields at screen positions bound to variables or
// table fields, edited through pictures, with pre- and post-validation.
//
// Keys while a field is edited:
//   Enter, Tab, Down    next field (Enter on the last field ends the form)
//   Up, Shift+Tab       previous field (stays on the first)
//   PgUp, PgDn, Ctrl+W  end the form, storing the field
//   Esc                 ends the form without storing the field being edited
//                       (while the console's escape switch is on)
//   Left Right Home End Ctrl+Left Ctrl+Right  move; Backspace Del Ctrl+Y edit
//   Ins                 insert/overwrite; the cursor shape follows, and
//                       "Ins" shows on row 0 while the status line is on
// Typing into the last position fills the field: it is left at once unless
// the console's confirm switch is on, in which case Enter is needed and
// further characters are refused. A value is stored when the field is left;
// a value the field cannot hold (an impossible date, a refused write) shows
// a message on row 0 and the cursor stays, with the typed text kept. A field
// whose value cannot be read (a missing table field) shows why and is skipped.
//
// Hot keys bound in the console see the field: the typed text is stored in
// the field's variable before the handler runs and read back afterwards, and
// the handler learns the variable's name (CallSite::variable). A handler that
// sets HotKeyCall::endForm ends the form; its key is the form's exit key.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/forms/picture.h"
#include "zolt/core/platform/values/variables.h"

namespace zolt::platform::tables {
class WorkArea;
}

namespace zolt::platform::forms {

// The table field a value typed into a field ends in: filled by bindField,
// declared with storedIn() where a screen writes a variable to a table. What
// the field's picture lets through is checked against it (width, decimals,
// sign) by the walk over the programs' forms.
struct StoredField {
  std::string table;  // an alias open while the form runs, or a table name
  std::string field;
  bool empty() const { return field.empty(); }
};

// Where a field's value lives.
struct Binding {
  std::string name;  // the variable name told to hot keys and validations
  std::function<Value()> get;
  // Stores a value; returns "" on success, else a message for the screen.
  std::function<std::string(const Value&)> set;
  StoredField stored;
};

// A settings variable of the registry (created at the current level when absent).
Binding bindVariable(std::string_view name, Variables& vars = variables());
// A field of the current record of a work area (the record must be writable).
Binding bindField(tables::WorkArea& area, std::string_view field);
// A value held by the caller.
Binding bindValue(std::string name, Value& slot);
// `b`, declared to be written to `table`.`field` once the form ends.
Binding storedIn(Binding b, std::string_view table, std::string_view field);

// The insert switch shared by forms, browsers and the text editor (Ins).
bool insertMode();
void setInsertMode(bool on);

// Resolves names to settings variables (for validation expressions).
const expr::Resolver& variablesResolver();

class Field {
 public:
  Field(int row, int col, Binding binding, std::string picture)
      : row_(row), col_(col), binding_(std::move(binding)), picture_(std::move(picture)) {}

  // Pre-validation: the field is skipped when it gives false.
  Field& when(std::function<bool()> f) { when_ = std::move(f); return *this; }
  // Post-validation, after the value is stored: false keeps the cursor here.
  Field& valid(std::function<bool(const Value&)> f) { valid_ = std::move(f); return *this; }
  // Post-validation by an expression over the variables (and fields of `r`).
  Field& valid(std::string_view expression, const expr::Resolver& r = variablesResolver());
  // A date that may not be left blank: a blank date (Ctrl+Y, or a blank
  // proposal) is refused with "Neispravan datum" and the cursor stays.
  Field& required(bool on = true) { required_ = on; return *this; }
  // Shown as blanks while edited and afterwards (passwords).
  Field& hidden(bool on = true) { hidden_ = on; return *this; }
  // Colour string for this field ("standard,enhanced"); empty: the console's.
  Field& colour(std::string c) { colour_ = std::move(c); return *this; }
  // A number typed with more digits than the field holds is refused, never
  // cut (EditBuffer::setStrictDigits): the field shows its value again, row
  // 0 says the largest number it holds (with `alarm` for the form's tone
  // when given), the rest of the number is refused, and Enter does not
  // leave the field until it is typed again. A value the field cannot show
  // (its places "*") is not taken with Enter either.
  Field& strictDigits(std::function<void()> alarm = {}) {
    strict_ = true;
    alarm_ = std::move(alarm);
    return *this;
  }

  int row() const { return row_; }
  bool strict() const { return strict_; }
  int col() const { return col_; }
  const Binding& binding() const { return binding_; }
  const std::string& picture() const { return picture_; }

 private:
  friend class Form;
  int row_, col_;
  Binding binding_;
  std::string picture_;
  std::function<bool()> when_;
  std::function<bool(const Value&)> valid_;
  bool hidden_ = false;
  bool required_ = false;
  bool strict_ = false;
  std::function<void()> alarm_;
  std::string colour_;
};

struct FormResult {
  int exitKey = 0;       // the key that ended the form (Esc, Enter, PgDn, a hot key ...)
  bool updated = false;  // some field's value changed
  int lastField = 0;     // index of the field the cursor was in
};

class Form {
 public:
  explicit Form(console::Console& c) : console_(c) {}

  Field& add(int row, int col, Binding binding, std::string picture = {});
  Field& add(Field field);
  std::size_t size() const { return fields_.size(); }
  Field& field(std::size_t i) { return fields_[i]; }

  // Up on the first field and Down on the last end the form (for a cell
  // edit that moves on with the key).
  void setReadExit(bool on) { readExit_ = on; }
  // Draws every field unfocused.
  void display();
  // Edits the fields from `start`; `site` names the routine for hot keys.
  FormResult run(const console::CallSite& site = {}, int start = 0);

 private:
  enum class Move { Next, Prev, Stay, End, Abort };
  Move edit(std::size_t index, const console::CallSite& site, FormResult& result);
  void draw(const Field& f, const EditBuffer& b, bool focused);
  // `alarm`: the tone instead of the form's own.
  void showMessage(std::string_view text, const std::function<void()>& alarm = {});
  void clearMessage();
  void showInsert(bool on);

  console::Console& console_;
  std::vector<Field> fields_;
  bool readExit_ = false;
  std::string messageSaved_;
  int messageCol_ = -1;
};

// One field edited on its own (GET ... READ of a single field); `setup`
// sets the field's options before it is edited.
FormResult editField(console::Console& c, int row, int col, Binding binding, std::string_view picture = {},
                     const console::CallSite& site = {}, const std::function<void(Field&)>& setup = {});

// Tells `watch` of every field of a form before the form's first key (the
// walk over the programs' forms); an empty watch ends it.
using FieldWatch = std::function<void(const Field&, const console::CallSite&)>;
void setFieldWatch(FieldWatch watch);

// Row 0's text for a number with more digits than the field holds.
std::string tooManyDigitsMessage(const std::string& largest);

}  // namespace zolt::platform::forms
