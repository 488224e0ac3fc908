// selection.cpp - conditions, flags, the field and operator menus and the
// partner selection menu.
#include "zolt/partners/selection.h"

#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/files.h"

namespace zolt::partners {

namespace keys = con::keys;
using core::t852;
using core::trim;

// Each entry gives the menu text, the field, its picture, its kind ('C', 'N' or 'D'), its width
// and its decimals; 27 entries make two columns of 14 in IZBPOLJE.
const std::vector<SelectionField> kPartnerSelection = {
    {"Šifra1   ", "SIFRA1", "@!", 'C', 8, 0},         {"Naslov   ", "NASLOV", "@", 'C', 20, 0},
    {"Poduzeće ", "PODUZECE", "@", 'C', 30, 0},       {"Mat.br.  ", "MAT_BR", "@", 'C', 12, 0},
    {"Ulica    ", "ULICA", "@!", 'C', 30, 0},         {"Država   ", "DRZAVA", "@!", 'C', 3, 0},
    {"Pošt.br. ", "PBR", "@!", 'C', 5, 0},            {"Mjesto   ", "MJESTO", "@!", 'C', 30, 0},
    {"Šifra2   ", "SIFRA2", "@!", 'C', 10, 0},        {"Telefon  ", "TELEFON", "@!", 'C', 15, 0},
    {"Fax      ", "FAX", "@!", 'C', 15, 0},           {"Žiro rač.", "ZIRO_RN1", "@", 'C', 21, 0},
    {"Kontakt1 ", "KONTAKT1", "@!", 'C', 30, 0},      {"Kontakt2 ", "KONTAKT2", "@!", 'C', 30, 0},
    {"Prom.kup.", "KUPAC", "999999999.99", 'N', 12, 2}, {"Prom.dob.", "DOBAV", "999999999.99", 'N', 12, 2},
    {"Datum1   ", "DATUM1", "@D", 'D', 8, 0},         {"Datum2   ", "DATUM2", "@D", 'D', 8, 0},
    {"Datum3   ", "DATUM3", "@D", 'D', 8, 0},         {"Selek. A ", "SELA", "@!", 'C', 20, 0},
    {"Selek. B ", "SELB", "@!", 'C', 20, 0},          {"Selek. C ", "SELC", "@!", 'C', 20, 0},
    {"Rabat    ", "RABAT", "99.99", 'N', 5, 2},       {"Rabat 2  ", "RABAT2", "99.99", 'N', 5, 2},
    {"Skto dana", "SKONTODN", "999", 'N', 3, 0},      {"Skto  %  ", "SKONTOPP", "99.99", 'N', 5, 2},
    {"Netto    ", "NETTO", "999", 'N', 3, 0},
};

// Gives the logical negation of the operator, e.g. Greater becomes LessEqual; Restrict uses it to
// find the flagged records to clear.
SelOp opposite(SelOp op) {
  switch (op) {
    case SelOp::Equal: return SelOp::NotEqual;
    case SelOp::NotEqual: return SelOp::Equal;
    case SelOp::Greater: return SelOp::LessEqual;
    case SelOp::LessEqual: return SelOp::Greater;
    case SelOp::Less: return SelOp::GreaterEqual;
    case SelOp::GreaterEqual: return SelOp::Less;
  }
  return op;
}

// IZBOPER and parseOp use the same texts, "!=" included.
const char* opText(SelOp op) {
  switch (op) {
    case SelOp::Equal: return "=";
    case SelOp::NotEqual: return "!=";
    case SelOp::Greater: return ">";
    case SelOp::Less: return "<";
    case SelOp::GreaterEqual: return ">=";
    case SelOp::LessEqual: return "<=";
  }
  return "=";
}

namespace {

platform::CompareOp compareOp(SelOp op) {
  switch (op) {
    case SelOp::Equal: return platform::CompareOp::Equal;
    case SelOp::NotEqual: return platform::CompareOp::NotEqual;
    case SelOp::Greater: return platform::CompareOp::Greater;
    case SelOp::Less: return platform::CompareOp::Less;
    case SelOp::GreaterEqual: return platform::CompareOp::GreaterEqual;
    case SelOp::LessEqual: return platform::CompareOp::LessEqual;
  }
  return platform::CompareOp::Equal;
}

// Walks every record in record order; `decide(flag, row)` gives the new
// flag of a record (its row as read, or the current record when null), or
// nothing. A change is made under the record's lock and decided again on the
// record as read under the lock (another station may have changed it meanwhile).
template <typename Decide>
SelResult walk(tb::WorkArea& a, std::string_view flagField, Decide decide) {
  // A missing flag field gives an empty result with nothing walked.
  SelResult r;
  const int flag = a.fieldIndex(flagField);
  if (flag < 0) return r;
  SelectGuard sel;
  (void)tb::workAreas().select(a.number());
  PositionGuard keep(a);
  // The candidates from one pass over the file, then each one locked, read
  // again and decided again.
  std::vector<std::uint32_t> candidates;
  // First pass: collect the numbers of the records, among those forEachShown visits, for which
  // `decide` wants a change.
  core::forEachShown(a, [&](const core::RowView& row) {
    if (decide(row.flag(flag), &row)) candidates.push_back(row.recno());
    return true;
  });
  Value v;
  for (std::uint32_t n : candidates) {
    // A record that cannot be reached is skipped.
    if (!a.goTo(n).isOk()) continue;
    // A failed lock stops the walk and marks it interrupted; the changes made before it are still
    // committed below.
    if (!core::REC_LOCK()) {
      r.interrupted = true;
      break;
    }
    (void)a.get(flag, v);
    // With a null row, `decide` reads the locked current record again, so a change made meanwhile
    // by another station is seen.
    const std::optional<bool> target = decide(v.flag(), nullptr);
    // `changed` counts only replacements that succeeded, and none where the flag already has its
    // target value.
    if (!target || *target == v.flag()) continue;
    if (a.replace(flag, Value::logical(*target)).isOk()) ++r.changed;
  }
  (void)a.commit();
  (void)a.unlock();
  return r;
}

// A number starts at f.initial with the field's width and decimals, a date at 0, and anything else
// as blanks of the field's width (SIFRA1: 8 blanks).
Value emptyValue(const SelectionField& f) {
  switch (f.kind) {
    case 'N': return Value::number(f.initial, f.width, f.decimals);
    case 'D': return Value::date(0);
    default: return Value::character(std::string(std::size_t(f.width), ' '));
  }
}

// A variable that is not a number gives the fallback.
int intVar(std::string_view name, int fallback) {
  const Value v = core::var(name);
  return v.isNumber() ? int(v.num()) : fallback;
}

}  // namespace

// A field that cannot be read, or a comparison error, counts as not met; the exact setting decides
// how text is compared.
bool meets(tb::WorkArea& area, const Condition& c) {
  Value field;
  if (!area.get(c.field, field).isOk()) return false;
  const platform::CompareResult r = platform::compare(field, c.value, compareOp(c.op), platform::runtimeSettings().exact);
  return !r.error && r.value;
}

// Add sets the flag on unflagged records that meet the condition; Restrict clears it on flagged
// records that meet its opposite. Example: Restrict with MJESTO = "ZAGREB" clears every flagged
// record whose MJESTO is not "ZAGREB".
SelResult applyCondition(tb::WorkArea& area, std::string_view flagField, const Condition& c, SelMode mode) {
  Condition test = c;
  if (mode == SelMode::Restrict) test.op = opposite(c.op);
  const bool add = mode == SelMode::Add;
  // The field index serves the first, row-based pass; the locked pass goes through meets by field
  // name.
  const int field = area.fieldIndex(test.field);
  const bool exact = platform::runtimeSettings().exact;
  return walk(area, flagField, [&](bool flag, const core::RowView* row) -> std::optional<bool> {
    // A record already in the target state needs no test.
    if (flag == add) return std::nullopt;
    if (!row) return meets(area, test) ? std::optional<bool>(add) : std::nullopt;
    const platform::CompareResult r = platform::compare(row->get(field), test.value, compareOp(test.op), exact);
    return !r.error && r.value ? std::optional<bool>(add) : std::nullopt;
  });
}

// Clear and SetAll pick only records not yet in the target state; Invert makes every record a
// candidate.
SelResult setFlags(tb::WorkArea& area, std::string_view flagField, FlagAction action) {
  return walk(area, flagField, [action](bool flag, const core::RowView*) -> std::optional<bool> {
    switch (action) {
      case FlagAction::Clear: return flag ? std::optional<bool>(false) : std::nullopt;
      case FlagAction::SetAll: return flag ? std::nullopt : std::optional<bool>(true);
      case FlagAction::Invert: return !flag;
    }
    return std::nullopt;
  });
}

// Counts the flagged records among those forEachShown visits; a missing flag field gives 0.
long countFlagged(tb::WorkArea& a, std::string_view flagField) {
  const int flag = a.fieldIndex(flagField);
  if (flag < 0) return 0;
  long n = 0;
  core::forEachShown(a, [&](const core::RowView& row) {
    if (row.flag(flag)) ++n;
    return true;
  });
  return n;
}

const SelectionField* IZBPOLJE(const std::vector<SelectionField>& fields) {
  con::Console& c = con::console();
  // The top-left corner comes from C and D, defaulting to 4 and 25.
  const int top = intVar("C", 4), left = intVar("D", 25);
  // Half the fields per column, rounded up: 27 fields give 14, so field 15 (index 14) opens column
  // 2, 12 characters to the right.
  const int perColumn = int(fields.size() + 1) / 2;
  con::ScreenGuard screen(c);
  c.screen().box(top, left, top + perColumn + 1, left + 24, con::kFrameSingleFill, c.standardAttr());
  std::vector<con::MenuItem> items;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int col = int(i) / perColumn, row = int(i) % perColumn;
    items.push_back({top + 1 + row, left + 2 + col * 12, t852(fields[i].item), ""});
  }
  const int k = con::menuChoose(c, items, 1, {"IZBPOLJE", __LINE__, ""});
  if (k == 0) return nullptr;
  const SelectionField& f = fields[std::size_t(k - 1)];
  // Esc returns null and leaves M_PLJ, M_PCT and M_VRIJED as they were; a choice sets all three,
  // M_VRIJED to the field's empty value.
  core::setVarText("M_PLJ", f.field);
  core::setVarText("M_PCT", f.picture);
  core::setVar("M_VRIJED", emptyValue(f));
  return &f;
}

std::string IZBOPER() {
  con::Console& c = con::console();
  // The corner comes from E and F, defaulting to 6 and 52.
  const int top = intVar("E", 6), left = intVar("F", 52);
  con::ScreenGuard screen(c);
  c.screen().box(top, left, top + 7, left + 19, con::kFrameSingleFill, c.standardAttr());
  static const std::pair<const char*, const char*> ops[] = {
      {"jednako (=)      ", "="},  {"različito (<>)   ", "!="}, {"veće             ", ">"},
      {"manje            ", "<"},  {"veće ili jednako ", ">="}, {"manje ili jednako", "<="},
  };
  std::vector<con::MenuItem> items;
  for (int i = 0; i < 6; ++i) items.push_back({top + 1 + i, left + 1, t852(ops[i].first), ""});
  const int k = con::menuChoose(c, items, 1, {"IZBOPER", __LINE__, ""});
  // Esc gives a single blank, which callers detect by trimming; the "<>" item gives "!=".
  return k == 0 ? std::string(" ") : std::string(ops[k - 1].second);
}

bool askAndApply(tb::WorkArea& area, std::string_view flagField, const SelectionField& f, SelOp op, SelMode mode) {
  con::Console& c = con::console();
  SelResult r;
  {
    con::ScreenGuard screen(c);
    c.screen().box(22, 12, 24, 78, con::kFrameSingleFill, c.standardAttr());
    c.say(23, 18, t852(f.item) + " " + opText(op));
    // M_VRIJED is made to fit the field's kind: a character field needs text, and any other kind
    // may not hold text; a value that already fits is kept as the default.
    if (!core::var("M_VRIJED").isText() && f.kind == 'C') core::setVar("M_VRIJED", emptyValue(f));
    if (f.kind != 'C' && core::var("M_VRIJED").isText()) core::setVar("M_VRIJED", emptyValue(f));
    const fm::FormResult fr =
        fm::editField(c, 23, 34, fm::bindVariable("M_VRIJED"), f.picture, {"ADR_SELD", __LINE__, "M_VRIJED"});
    // Esc applies nothing and returns false.
    if (fr.exitKey == keys::kEsc) return false;
    Condition cond{f.field, op, core::var("M_VRIJED")};
    // Text is trimmed first, so "ZAGREB" typed into a 30-character field is compared as "ZAGREB".
    if (cond.value.isText()) cond.value = Value::character(trim(cond.value.text()));
    r = applyCondition(area, flagField, cond, mode);
  }
  // False also when a lock stopped the walk.
  return !r.interrupted;
}

namespace {

bool onActive(std::string_view flag, const SelectionField& f, SelOp op, SelMode mode) {
  SelectGuard sel;
  bool opened = false;
  // A table opened here is closed again; one the caller had open stays open.
  if (!openActivePartners(&opened)) return false;
  tb::WorkArea& a = tb::workAreas().current();
  const bool ok = askAndApply(a, flag, f, op, mode);
  if (opened) core::closeTable(a.alias());
  return ok;
}

// Any text it does not know, the blank from an Esc included, gives Equal.
SelOp parseOp(std::string_view t) {
  if (t == "!=") return SelOp::NotEqual;
  if (t == ">") return SelOp::Greater;
  if (t == "<") return SelOp::Less;
  if (t == ">=") return SelOp::GreaterEqual;
  if (t == "<=") return SelOp::LessEqual;
  return SelOp::Equal;
}

}  // namespace

// The ADR_SEL... forms work on SELECT2, the A_UPOS... forms on SELECT1.
bool ADR_SELD(const SelectionField& f, SelOp op) { return onActive("SELECT2", f, op, SelMode::Add); }
bool ADR_SELO(const SelectionField& f, SelOp op) { return onActive("SELECT2", f, op, SelMode::Restrict); }
bool A_UPOS_D(const SelectionField& f, SelOp op) { return onActive("SELECT1", f, op, SelMode::Add); }
bool A_UPOS_O(const SelectionField& f, SelOp op) { return onActive("SELECT1", f, op, SelMode::Restrict); }

void runSelectionMenu(tb::WorkArea& a, const SelectionMenu& m) {
  con::Console& c = con::console();
  // Seven fixed items, then the extra items from 8 on, one per row from row 13 at column 51.
  std::vector<std::string> texts = {"Nova selekcija   ", m.allItem,   "Dopunjavanje     ", "Ograničavanje    ",
                                    m.listItem,          "Invertiranje sel.", m.countItem};
  for (const auto& e : m.extra) texts.push_back(e.item);
  std::vector<con::MenuItem> items;
  for (const std::string& t : texts) items.push_back({13 + int(items.size()), 51, t852(t), {}});
  // The menu opens on item 4, "Ograničavanje".
  int choice = 4;
  for (bool going = true; going;) {
    const int k = con::menuChoose(c, items, choice, {m.routine, __LINE__, ""});
    if (k == 0) break;
    choice = k;
    switch (k) {
      case 1: (void)setFlags(a, "SELECT2", FlagAction::Clear); break;
      case 2: (void)setFlags(a, "SELECT2", FlagAction::SetAll); break;
      // Esc in the field menu or the operator menu ends the whole selection menu, not only this
      // step.
      case 3:
      case 4: {
        const SelectionField* f = IZBPOLJE(*m.fields);
        if (!f) {
          going = false;
          break;
        }
        const std::string op = IZBOPER();
        if (trim(op).empty()) {
          going = false;
          break;
        }
        (void)askAndApply(a, "SELECT2", *f, parseOp(op), k == 3 ? SelMode::Add : SelMode::Restrict);
        break;
      }
      // The columns are the list fields, and the lambda gives pickList each row's SELECT2 flag;
      // PositionGuard restores the record afterwards.
      case 5: {
        PositionGuard keep(a);
        tb::WorkArea* p = &a;
        std::vector<PickColumn> columns;
        for (const std::string& f : m.listFields) columns.push_back(fieldPick(a, f, f));
        (void)pickList(a, 0, 0, 24, 79, columns, [p] { return p->get("SELECT2").flag(); });
        break;
      }
      case 6: (void)setFlags(a, "SELECT2", FlagAction::Invert); break;
      case 7: {
        const std::string row = c.screen().save(24, 0, 24, 79);
        c.clear(24, 0, 24, 79);  // the licence text gives way to the count
        c.say(24, 20, "Selektirano je " + std::to_string(countFlagged(a, "SELECT2")) + " " + m.countNoun);
        c.keyboard().wait(std::nullopt);
        c.screen().restore(24, 0, 24, 79, row);
        break;
      }
      default:
        // Items from 8 on run extra entry k - 8.
        if (std::size_t(k - 8) < m.extra.size()) m.extra[std::size_t(k - 8)].run(a);
        break;
    }
  }
}

void ADR_SEL() {
  SelectGuard sel;
  bool opened = false;
  if (!openActivePartners(&opened)) return;
  tb::WorkArea& a = tb::workAreas().current();
  platform::Variables::PrivateScope privates(platform::variables());
  // C, D, E and F place the field menu at 4,24 and the operator menu at 8,52; the private scope
  // covers them for the menu's run.
  core::setVar("C", Value::number(4));
  core::setVar("D", Value::number(24));
  core::setVar("E", Value::number(8));
  core::setVar("F", Value::number(52));
  core::SM("mas_sel1");
  // The menu description is built once, on the first call.
  static const SelectionMenu menu{
      .routine = "ADR_SEL",
      .fields = &kPartnerSelection,
      .allItem = "Sve adrese       ",
      .listItem = "Popis selekt.adr.",
      .countItem = "Zbroj sel. adresa",
      .countNoun = "adresa.",
      .listFields = {"SIFRA1", "PODUZECE", "KONTAKT1", "ULICA", "DRZAVA", "PBR", "MJESTO", "SIFRA2", "KONTAKT2"},
      .extra = {},
  };
  runSelectionMenu(a, menu);
  if (opened) core::closeTable(a.alias());
}

}  // namespace zolt::partners
