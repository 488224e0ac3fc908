// lookups.cpp - product look-ups, partner, warehouse, group and footer
// pick-lists, the warehouse switch and the range pick-list.
#include "zolt/partners/lookups.h"

#include <algorithm>
#include <filesystem>

#include "zolt/core/modules.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/files.h"

namespace zolt::partners {

namespace keys = con::keys;
using core::t852;
using core::trim;

namespace {

// The Ctrl+F2 and Ctrl+F3 codes are taken one and two below Ctrl+F1.
constexpr int kCtrlF2 = keys::kCtrlF1 - 1;
constexpr int kCtrlF3 = keys::kCtrlF1 - 2;
// These are the five keys that bindProductKeys binds, one per entry of kProductLookups, and that
// unbindProductKeys releases.
constexpr int kProductKeys[] = {keys::kF2, keys::kF3, keys::kF4, kCtrlF2, kCtrlF3};

std::string dbfPath(std::string_view name) { return core::joinWin(textVar("DBFVAR"), name); }

// The chosen value into the field's variable, at the width the field has.
void putIntoField(std::string_view variable, const std::string& text) {
  // When the variable already holds text, the choice is right-trimmed and padded to that length,
  // so a 6-character field given "X12" holds "X12" and three spaces. An empty or non-text variable
  // takes the trimmed text as it is.
  const Value now = readServed(variable);
  const std::string t = core::rtrim(text);
  if (now.isText() && !now.text().empty())
    writeServed(variable, Value::character(padded(t, now.text().size())));
  else
    writeServed(variable, Value::character(t));
}

bool beginsWith(std::string_view text, std::string_view prefix) {
  // Case-insensitive prefix test. An empty prefix matches every text, and a text shorter than the
  // prefix never matches.
  return up(text).compare(0, prefix.size(), up(prefix)) == 0 && text.size() >= prefix.size();
}

// Opens a table of DBFVAR with those of its index files that exist (in work
// area `area` when that one is free, 0: any).
bool openWithIndexes(std::string_view name, const std::string& alias, std::initializer_list<std::string> indexes,
                     bool* opened, int area = 0) {
  // Index files are checked on disk first. A missing one is simply left out, so the table still
  // opens with the rest.
  std::vector<std::string> present;
  std::error_code ec;
  for (const std::string& ix : indexes)
    if (std::filesystem::is_regular_file(core::indexFile(dbfPath(ix)), ec)) present.push_back(dbfPath(ix));
  core::TableOpen t = tableAt(dbfPath(name), alias, present, false, opened);
  t.area = area;
  return core::openTable(t);
}

// The active warehouse's table with its four indexes.
bool openActiveWarehouse(bool* opened, int area = 0) {
  // The alias comes from SKL_AKT. Its four index names, from SKL_AKI1 to SKL_AKI4, are passed
  // without the existence check that openWithIndexes makes.
  const std::string alias = trim(textVar("SKL_AKT"));
  if (alias.empty()) {
    if (opened) *opened = false;
    rowMessage(t852("Nije odabrano aktivno skladište !"));
    return false;
  }
  std::vector<std::string> indexes;
  for (int i = 1; i <= 4; ++i) indexes.push_back(dbfPath(trim(textVar("SKL_AKI" + std::to_string(i)))));
  core::TableOpen t = tableAt(dbfPath(alias), alias, indexes, false, opened);
  t.area = area;
  return core::openTable(t);
}

// A pick-list that puts one field of the chosen row into the variable: the
// table is opened (or selected) by `open`, rows are listed when one of
// `prefixFields` begins with the variable's text (all rows when none).
struct CodeList {
  std::function<bool(bool*)> open;
  int top, left, bottom, right;
  std::vector<std::pair<const char*, const char*>> columns;  // field, heading (UTF-8)
  std::vector<const char*> prefixFields;
  const char* result;
};

// F2 is suspended while the list is up, so the same key cannot reopen it. The record pointer is
// restored through PositionGuard before the choice is written back, and the selected area is
// restored on return.
void pickInto(std::string_view variable, const CodeList& list) {
  KeySuspend suspended{keys::kF2};
  SelectGuard sel;
  bool opened = false;
  // A table the form had open stays open where it stood; one opened here is
  // closed again.
  if (!list.open(&opened)) return;
  tb::WorkArea& a = tb::workAreas().current();
  const std::string alias = a.alias();
  const std::string text = trim(readServed(variable).text());
  std::string chosen;
  {
    PositionGuard keep(a);
    std::vector<PickColumn> columns;
    for (const auto& [field, heading] : list.columns) columns.push_back(fieldPick(a, field, t852(heading)));
    std::function<bool()> match;
    if (!list.prefixFields.empty()) {
      tb::WorkArea* p = &a;
      // The filter copies the variable's text and holds the area by pointer, so it reads the row
      // that pickList currently stands on.
      match = [p, text, fields = list.prefixFields] {
        for (const char* f : fields)
          if (beginsWith(p->get(f).text(), text)) return true;
        return false;
      };
    }
    // The result field is read while still inside the guarded block, before the position is put
    // back.
    if (pickList(a, list.top, list.left, list.bottom, list.right, std::move(columns), match))
      chosen = a.get(list.result).text();
  }
  // An empty result, whether from Esc or a blank field, leaves the variable as it was.
  if (!chosen.empty()) putIntoField(variable, chosen);
  if (opened) core::closeTable(alias);
}

bool openGroups(bool* opened, int area = 0) { return openWithIndexes("grpr", "GRPR", {"grpr"}, opened, area); }

// Packaging deposit of a card: the numeric KONTO of products of group "AMB".
double depositOf(tb::WorkArea& a) {
  // Products of other groups carry no deposit. A KONTO that does not start with a number gives 0
  // through atof.
  if (up(trim(a.get("GR_PR").text())) != "AMB") return 0;
  return std::atof(trim(a.get("KONTO").text()).c_str());
}

using money::round2;

// A listed product: key holds the value of the field the lookup orders by, and recno breaks ties
// between equal keys.
struct ProductRow {
  std::string key;
  std::uint32_t recno;
  std::string code, name, code2;
  double qty, vele, malo;
};

std::vector<ProductRow> collectProducts(tb::WorkArea& a, const ProductLookup& l, std::string_view fieldText) {
  std::vector<ProductRow> rows;
  const std::string text = trim(fieldText);
  // A leading '*' switches from a prefix search on the order's key to a search anywhere in
  // starField.
  const bool star = !text.empty() && text[0] == '*';
  // Always filters stock in both modes; Star filters stock only in the '*' search. Example: F4
  // with "ABC" lists cards without stock, while "*ABC" hides them.
  const bool stockAlways = l.stock == StockFilter::Always;
  const bool stockStar = l.stock != StockFilter::None;
  const int code = a.fieldIndex("SIF_PRO1"), name = a.fieldIndex("NAZIV1"), code2 = a.fieldIndex("SIF_PRO2");
  const int qty = a.fieldIndex("SKL_KOL");
  // prefixOrder 1 keys on SIF_PRO1, 2 on NAZIV1 and any other value on SIF_PRO2, matching the
  // order the table is set to below.
  const std::string keyField = l.prefixOrder == 1 ? "SIF_PRO1" : l.prefixOrder == 2 ? "NAZIV1" : "SIF_PRO2";
  auto take = [&] {
    Value v;
    ProductRow r;
    (void)a.get(code, v);
    r.code = v.text();
    (void)a.get(name, v);
    r.name = v.text();
    (void)a.get(code2, v);
    r.code2 = v.text();
    (void)a.get(qty, v);
    r.qty = v.num();
    r.vele = a.get("VELE_CIJ").num();
    // The retail price includes the packaging deposit and is rounded to cents, as in the
    // pick-list's retail column.
    r.malo = round2(a.get("MALO_CIJ").num() + depositOf(a));
    r.key = a.get(keyField).text();
    r.recno = a.recno();
    rows.push_back(std::move(r));
  };
  auto stockOk = [&] {
    Value v;
    (void)a.get(qty, v);
    return v.num() > 0;
  };
  auto codeOk = [&] {
    Value v;
    (void)a.get(code, v);
    return !trim(v.text()).empty();
  };
  if (star) {
    // Anywhere in the field: one pass over the file, then sorted as the
    // handler's order would give them.
    const std::string part = up(trim(text.substr(1)));
    const int field = a.fieldIndex(l.starField), key = a.fieldIndex(keyField);
    const int vele = a.fieldIndex("VELE_CIJ"), malo = a.fieldIndex("MALO_CIJ"), group = a.fieldIndex("GR_PR"),
              konto = a.fieldIndex("KONTO");
    core::forEachShown(a, [&](const core::RowView& row) {
      if (up(row.get(field).text()).find(part) == std::string::npos) return true;
      ProductRow r;
      r.code = row.get(code).text();
      r.qty = row.get(qty).num();
      // Cards with a blank code are never listed. With a stock filter, a quantity of zero or less
      // is dropped too.
      if (trim(r.code).empty() || (stockStar && r.qty <= 0)) return true;
      r.name = row.get(name).text();
      r.code2 = row.get(code2).text();
      r.vele = row.get(vele).num();
      const double deposit = up(trim(row.get(group).text())) == "AMB"
                                 ? std::atof(trim(row.get(konto).text()).c_str())
                                 : 0;
      r.malo = round2(row.get(malo).num() + deposit);
      r.key = row.get(key).text();
      r.recno = row.recno();
      rows.push_back(std::move(r));
      return true;
    });
    // Key then record number gives a total order, so ties keep record order just as an index walk
    // would.
    std::stable_sort(rows.begin(), rows.end(), [](const ProductRow& x, const ProductRow& y) {
      return x.key != y.key ? x.key < y.key : x.recno < y.recno;
    });
  } else {
    (void)a.setOrder(l.prefixOrder);
    (void)a.seek(Value::character(text), true);
    for (; !a.eof(); (void)a.skip(1)) {
      const std::string k = a.get(keyField).text();
      if (k.compare(0, text.size(), text) != 0) break;
      if (!codeOk() || (stockAlways && !stockOk())) continue;
      take();
    }
  }
  return rows;
}

std::vector<PickColumn> productColumns(FirstColumn first, const std::function<Value(const char*)>& get,
                                       const std::function<double()>& retail) {
  PickColumn name{t852("NAZIV PROIZVODA"), [get] { return get("NAZIV1"); }, "", 0};
  PickColumn code{t852("ŠIFRA PROIZVODA"), [get] { return get("SIF_PRO1"); }, "", 0};
  PickColumn qty{t852("KOLIČINA"), [get] { return get("SKL_KOL"); }, "99999999.99", 0};
  PickColumn vele{t852("VELEPR.CIJ."), [get] { return get("VELE_CIJ"); }, "9999999.99", 0};
  PickColumn malo{t852("MALOPR.CIJ."), [retail] { return Value::number(retail(), 12, 2); }, "9999999.99", 0};
  PickColumn code2{t852("ŠIFRA2"), [get] { return get("SIF_PRO2"); }, "", 0};
  switch (first) {
    case FirstColumn::Name: return {name, code, qty, vele, malo, code2};
    case FirstColumn::Code: return {code, name, qty, vele, malo, code2};
    // For the second-code lookup SIF_PRO2 leads, and the first code, relabelled ŠIFRA1, moves to
    // the last column.
    case FirstColumn::SecondCode: {
      code.heading = t852("ŠIFRA1");
      return {code2, name, qty, vele, malo, code};
    }
  }
  return {};
}

}  // namespace

// Ctrl+F2 and Ctrl+F3 repeat F2 and F3 but list only cards in stock. F4 searches on the second
// code in order 3.
const ProductLookup kProductLookups[5] = {
    {"F2_MJ_PRO", keys::kF2, 2, "NAZIV1", StockFilter::None, FirstColumn::Name},
    {"F3_MJ_PRO", keys::kF3, 1, "SIF_PRO1", StockFilter::None, FirstColumn::Code},
    {"F4_MJ_PRO", keys::kF4, 3, "SIF_PRO2", StockFilter::Star, FirstColumn::SecondCode},
    {"F2_CT_MJ_PRO", kCtrlF2, 2, "NAZIV1", StockFilter::Always, FirstColumn::Name},
    {"F3_CT_MJ_PRO", kCtrlF3, 1, "SIF_PRO1", StockFilter::Always, FirstColumn::Code},
};

// Returns the trimmed codes in list order, or none when the active warehouse cannot be opened. The
// warehouse's record pointer is restored.
std::vector<std::string> productMatches(const ProductLookup& which, std::string_view text) {
  SelectGuard sel;
  bool opened = false;
  if (!openActiveWarehouse(&opened)) return {};
  tb::WorkArea& a = tb::workAreas().current();
  std::vector<std::string> codes;
  {
    PositionGuard keep(a);
    for (const ProductRow& r : collectProducts(a, which, text)) codes.push_back(trim(r.code));
  }
  if (opened) core::closeTable(a.alias());
  return codes;
}

void productLookup(const ProductLookup& which, std::string_view variable) {
  con::Console& c = con::console();
  // All five product keys are suspended, so a lookup cannot start another one from inside its
  // list.
  KeySuspend suspended{keys::kF2, keys::kF3, keys::kF4, kCtrlF2, kCtrlF3};
  SelectGuard sel;
  con::ScreenGuard screen(c);
  const std::string saved = c.screen().saveAll();
  bool opened = false;
  if (!openActiveWarehouse(&opened)) return;
  tb::WorkArea& stock = tb::workAreas().current();
  const std::string alias = stock.alias();
  const std::string text = trim(readServed(variable).text());
  std::string chosen;
  {
    PositionGuard keep(stock);
    // With text typed, the matching cards are copied into the station's work table f2_pro and
    // listed from there. With an empty field the warehouse itself is browsed in the lookup's
    // order.
    if (!text.empty()) {
      core::CEKAJ();
      std::vector<ProductRow> rows = collectProducts(stock, which, text);
      if (!openStationTable("f2_pro")) return;
      tb::WorkArea& work = tb::workAreas().current();
      for (const ProductRow& r : rows) {
        // A failed append stops the copy; the rows already copied are still listed.
        if (!work.appendBlank().isOk()) break;
        (void)work.replace("SIF_PRO1", Value::character(r.code));
        (void)work.replace("NAZIV1", Value::character(r.name));
        (void)work.replace("SKL_KOL", Value::number(r.qty));
        (void)work.replace("VELE_CIJ", Value::number(r.vele));
        (void)work.replace("MALO_CIJ", Value::number(r.malo));
        (void)work.replace("SIF_PRO2", Value::character(r.code2));
      }
      c.screen().restoreAll(saved);
      tb::WorkArea* w = &work;
      auto get = [w](const char* f) { return w->get(f); };
      if (pickList(work, 5, 2, 21, 78, productColumns(which.first, get, [w] { return w->get("MALO_CIJ").num(); })))
        chosen = work.get("SIF_PRO1").text();
      core::closeTable("f2_pro");
    } else {
      tb::WorkArea* s = &stock;
      auto get = [s](const char* f) { return s->get(f); };
      (void)stock.setOrder(which.prefixOrder);
      std::function<bool()> match;
      // Only the in-stock lookups filter the full browse, on a positive quantity and a non-blank
      // code; F2, F3 and F4 show every card.
      if (which.stock == StockFilter::Always)
        match = [s] { return s->get("SKL_KOL").num() > 0 && !trim(s->get("SIF_PRO1").text()).empty(); };
      if (pickList(stock, 5, 2, 21, 78,
                   productColumns(which.first, get, [s] { return round2(s->get("MALO_CIJ").num() + depositOf(*s)); }),
                   match))
        chosen = stock.get("SIF_PRO1").text();
    }
  }
  if (!chosen.empty()) {
    putIntoField(variable, chosen);
    // The warehouse stands on the chosen card, in the order it had.
    const int order = stock.order();
    (void)stock.setOrder(1);
    (void)stock.seek(Value::character(chosen));
    (void)stock.setOrder(order);
  }
  if (opened) core::closeTable(alias);
}

void bindProductKeys() {
  con::HotKeys& h = con::console().hotKeys();
  for (const ProductLookup& l : kProductLookups) {
    const ProductLookup* p = &l;
    // Each handler keeps a pointer into the static table. A call site with no variable falls back
    // to M_SIF_PRO1.
    h.bind(l.key, [p](con::HotKeyCall& call) {
      productLookup(*p, call.site.variable.empty() ? std::string("M_SIF_PRO1") : call.site.variable);
    });
  }
}

void unbindProductKeys() {
  for (int k : kProductKeys) con::console().hotKeys().unbind(k);
}

// Applies the same fallback rule to routines bound elsewhere: the site's variable, or the given
// name when the site has none.
con::HotKeyHandler fieldHandler(void (*routine)(std::string_view), std::string fallback) {
  return [routine, fallback](con::HotKeyCall& call) {
    routine(call.site.variable.empty() ? fallback : call.site.variable);
  };
}

// ---------------------------------------------------------------- partners

void ADR_DOK(std::string_view variable) {
  // Lists code and company. Rows show while the company or the code begins with the typed text,
  // and SIFRA1 is written back.
  pickInto(variable, {[](bool* opened) { return openActivePartners(opened); }, 5, 6, 21, 74,
                      {{"SIFRA1", "ŠIFRA"}, {"PODUZECE", "PODUZEĆE"}}, {"PODUZECE", "SIFRA1"}, "SIFRA1"});
}

// ---------------------------------------------------------------- warehouses

void BIR_SKL(std::string_view variable) {
  KeySuspend suspended{keys::kF2};
  con::Console& c = con::console();
  SelectGuard sel;
  bool opened = false;
  tb::WorkArea* reg = &tb::workAreas().current();
  // When the current area is already a register (it has VRSTA and NAZIV), it is used as it stands.
  // Otherwise skl_id is opened here and closed again afterwards.
  if (!reg->isOpen() || reg->fieldIndex("VRSTA") < 0 || reg->fieldIndex("NAZIV") < 0) {
    if (!openWithIndexes("skl_id", "SKL_ID", {"skl_id"}, &opened)) return;
    reg = &tb::workAreas().current();
  }
  std::string chosen;
  {
    con::ScreenGuard screen(c);
    PositionGuard keep(*reg);
    showRegisterImage();
    // Only Enter on a real record gives a choice; Esc, or Enter at end of file, leaves the
    // variable untouched.
    if (registerList(*reg, t852("Skladište"), {keys::kEnter, keys::kEsc}) == keys::kEnter && !reg->eof())
      chosen = reg->get("NAZIV").text();
  }
  if (!chosen.empty()) putIntoField(variable, chosen);
  if (opened) core::closeTable(reg->alias());
}

void SKL_FJA() {
  con::Console& c = con::console();
  KeySuspend suspended{keys::kAltS};
  SelectGuard sel;
  con::ScreenGuard screen(c);
  bool opened = false;
  if (!openWithIndexes("skl_id", "SKL_ID", {"skl_id"}, &opened)) return;
  tb::WorkArea& reg = tb::workAreas().current();
  auto leave = [&] {
    if (opened) core::closeTable("SKL_ID");
  };
  PositionGuard keep(reg);
  (void)reg.seek(Value::character(padded(trim(textVar("SKL_NAZ")), 10)));
  if (!reg.found()) {
    core::SIGNAL2();
    return leave();
  }
  // The new warehouse must be of the same kind (VRSTA) as the active one. Another kind is refused
  // with a message and a wait for a key.
  const std::string kind = trim(reg.get("VRSTA").text());
  showRegisterImage();
  if (registerList(reg, t852("Skladište"), {keys::kEnter, keys::kEsc}) != keys::kEnter || reg.eof()) return leave();
  if (trim(reg.get("VRSTA").text()) != kind) {
    core::ZVUK_UPOZ();
    c.clear(24, 1, 24, 78);
    c.say(24, 5, t852("POGREŠNA VRSTA SKLADIŠTA! MOŽETE ODABRATI SAMO ISTU VRSTU!"));
    c.keyboard().wait(std::nullopt);
    return leave();
  }
  // IME_DBF holds the number from which warehouseNames builds the table name and its four index
  // names.
  const int n = int(reg.get("IME_DBF").num());
  const std::string name = trim(reg.get("NAZIV").text());
  const PartnerFileNames names = warehouseNames(n);
  const std::string oldAlias = trim(textVar("SKL_AKT"));
  const bool oldOpen = tb::workAreas().find(oldAlias) != nullptr;
  if (names.table != oldAlias) {
    // The new table must open before the old one is given up; when it
    // cannot, the old warehouse stays active (row 24 has said why).
    std::vector<std::string> indexes;
    for (const auto& ix : names.indexes) indexes.push_back(dbfPath(ix));
    bool newOpened = false;
    if (!core::openTable(tableAt(dbfPath(names.table), names.table, indexes, false, &newOpened))) return leave();
    // When no old warehouse was open, the new table is closed again if it was opened only here.
    // When the old one was open, the old one is closed and the new one stays.
    if (!oldOpen && newOpened) core::closeTable(names.table);
    if (oldOpen) core::closeTable(oldAlias);
  }
  // The variables change only after the checks above, so an abandoned switch leaves SKL_AKT,
  // SKL_NAZ and SKL_AKI1 to SKL_AKI4 as they were.
  core::setVarText("SKL_AKT", names.table);
  core::setVarText("SKL_NAZ", name);
  for (int i = 0; i < 4; ++i) core::setVarText("SKL_AKI" + std::to_string(i + 1), names.indexes[i]);
  leave();
}

// ---------------------------------------------------------------- groups, footers

void F2_GRPR(std::string_view variable) {
  pickInto(variable, {[](bool* opened) { return openGroups(opened); }, 7, 8, 20, 70, {{"GR_PR", "GRUPA"}}, {"GR_PR"},
                      "GR_PR"});
}

void F2_PODN(std::string_view variable) {
  pickInto(variable, {[](bool* opened) { return openWithIndexes("podnoz", "PODNOZ", {"podnoz"}, opened); }, 5, 6,
                      21, 74, {{"SIFRA", "ŠIFRA"}, {"OPIS", "OPIS"}}, {"SIFRA"}, "SIFRA"});
}

// ---------------------------------------------------------------- range pick-list

namespace {

// Names which pick-list a range variable gets; None means the key does nothing for that variable.
enum class RangeList { None, PartnerCode, PartnerName, Group, ProductCode, ProductName };

RangeList rangeListOf(std::string_view variable) {
  const std::string name = up(trim(variable));
  for (const char* n : {"PAR_OD", "PAR_DO", "M_SIFS_OD", "M_SIFS_DO", "PART_OD", "PART_DO", "M_DOB_OD", "M_DOB_DO"})
    if (name == n) return RangeList::PartnerCode;
  for (const char* n : {"M_GRPR", "GR_OD", "GR_DO"})
    if (name == n) return RangeList::Group;
  for (const char* n : {"M_SIFP_OD", "M_SIFP_DO", "SIF_OD", "SIF_DO"})
    if (name == n) return RangeList::ProductCode;
  // The value fields take their list from the field named in M_PLJ. For example, M_PLJ "NAZIV1"
  // gives the product-name list, and an unknown field gives none.
  if (name == "MVRIJED" || name == "M_VRIJED") {
    const std::string field = up(trim(textVar("M_PLJ")));
    auto starts = [&](const char* p) { return field.rfind(p, 0) == 0; };
    if (starts("DOBAVLJ")) return RangeList::PartnerName;
    if (starts("GR_PR")) return RangeList::Group;
    if (starts("SIF_PRO1")) return RangeList::ProductCode;
    if (starts("NAZIV1")) return RangeList::ProductName;
  }
  return RangeList::None;
}

// The range pick-list with its tables opened in work area `area` when that
// one is free (0: any free area). What it opened is closed again; a table
// already open under its alias is used where it stands and stays open.
void rangePick(std::string_view variable, int area) {
  switch (const RangeList list = rangeListOf(variable)) {
    case RangeList::None: return;
    case RangeList::PartnerCode:
    case RangeList::PartnerName:
      // Both partner lists show the same table; the code list writes back SIFRA1 and the name list
      // writes back PODUZECE.
      return pickInto(variable, {[area](bool* opened) { return openActivePartners(opened, area); }, 5, 6, 21, 74,
                                 {{"SIFRA1", "ŠIFRA"}, {"PODUZECE", "PARTNER"}}, {"PODUZECE", "SIFRA1"},
                                 list == RangeList::PartnerCode ? "SIFRA1" : "PODUZECE"});
    case RangeList::Group:
      // The group list sits lower on the screen (rows 16 to 24) and, having no prefix fields, is
      // not narrowed by the typed text.
      return pickInto(variable, {[area](bool* opened) { return openGroups(opened, area); }, 16, 30, 24, 50,
                                 {{"GR_PR", "GRUPA"}}, {}, "GR_PR"});
    case RangeList::ProductCode:
    case RangeList::ProductName:
      return pickInto(variable, {[area](bool* opened) { return openActiveWarehouse(opened, area); }, 5, 6, 21, 74,
                                 {{"SIF_PRO1", "ŠIFRA"}, {"NAZIV1", "NAZIV PROIZVODA"}}, {"SIF_PRO1", "NAZIV1"},
                                 list == RangeList::ProductCode ? "SIF_PRO1" : "NAZIV1"});
  }
}

}  // namespace

void F2_PART(std::string_view variable) { rangePick(variable, 0); }

// The same list, with its tables opened in work area kRangePickArea when that area is free.
void F2_PART_AREA33(std::string_view variable) { rangePick(variable, kRangePickArea); }

void rangePickList(std::string_view variable) {
  // A function registered under kRangePickListName takes over the range pick-list; only when there
  // is none does the built-in F2_PART run.
  if (core::hasFunction<RangePickList>(kRangePickListName))
    (void)core::callFunction<RangePickList>(kRangePickListName, variable);
  else
    F2_PART(variable);
}

}  // namespace zolt::partners
