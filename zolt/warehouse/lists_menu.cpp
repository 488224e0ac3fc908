// lists_menu.cpp - "Liste": SKL_LS with its questions, the report routines
// on the settings variables, IZBSIF and IZR_KOL.
#include <algorithm>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/module_menu.h"
#include "zolt/core/modules.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/list_page.h"
#include "zolt/warehouse/lists.h"
#include "zolt/warehouse/movement_rows.h"
#include "zolt/warehouse/rules.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace con = platform::console;
namespace fm = platform::forms;
namespace tb = platform::tables;
using core::t852;
using core::trim;
using platform::Value;

// ---------------------------------------------------------------- choices

namespace {

// A variable that is unset or holds no number reads as 0, so every choice built on it falls to its
// default branch; for example, an unset LSTIZB1 means not grouped.
double numVar(std::string_view name) {
  const Value v = core::var(name);
  return v.isNumber() ? v.num() : 0;
}
// A variable that holds no date reads as day 0, which the questions and reports treat as no date.
platform::DayNumber dateVar(std::string_view name) {
  const Value v = core::var(name);
  return v.isDate() ? v.day() : 0;
}
template <class E>
E kindVar(std::string_view name, E fallback) {
  // The number is truncated to int, and only 1..3 maps onto the enum. An unset variable (0) or a 4
  // gives the fallback, while 2.7 becomes 2.
  const int n = int(numVar(name));
  return n >= 1 && n <= 3 ? E(n) : fallback;
}

}  // namespace

// Each flag is read in the 1/2 coding that publishChoices writes, but not symmetrically.
// `critical` is true for anything but 2, so an unset ZX (0) means critical stock. `grouped` needs
// exactly 1 and `byName` exactly 2.
ListChoices choicesFromSettings() {
  ListChoices c;
  c.grouped = numVar("LSTIZB1") == 1;
  c.currency = kindVar("SKLIZB25", PriceCurrency::Kuna);
  c.kind = kindVar("SKLIZB95", PriceKind::Gross);
  c.showStock = numVar("SKLIZB23") == 1;
  c.discount = numVar("M_ST_RAB");
  c.critical = numVar("ZX") != 2;
  c.wanted = numVar("M_KOL");
  c.date = dateVar("M_DATUM");
  c.from = dateVar("M_DAT_OD");
  c.to = dateVar("M_DAT_DO");
  c.byName = numVar("SKLIZB19") == 2;
  return c;
}

// Every field is written back in the coding choicesFromSettings reads, so the report routines,
// which only read the settings, see the answers just given.
void publishChoices(const ListChoices& c) {
  core::setVar("LSTIZB1", Value::number(c.grouped ? 1 : 2));
  core::setVar("SKLIZB25", Value::number(int(c.currency)));
  core::setVar("SKLIZB95", Value::number(int(c.kind)));
  core::setVar("SKLIZB23", Value::number(c.showStock ? 1 : 2));
  core::setVar("M_ST_RAB", Value::number(c.discount));
  core::setVar("ZX", Value::number(c.critical ? 1 : 2));
  core::setVar("M_KOL", Value::number(c.wanted));
  core::setVar("M_DATUM", Value::date(c.date));
  core::setVar("M_DAT_OD", Value::date(c.from));
  core::setVar("M_DAT_DO", Value::date(c.to));
  core::setVar("SKLIZB19", Value::number(c.byName ? 2 : 1));
}

// ---------------------------------------------------------------- reports

namespace {

// The active warehouse's cards (all, or the selected ones) in the chosen
// order, the product groups and the choices; false when a table cannot be
// had (after the opener's message).
bool loadInput(ListInput& in, bool all) {
  // The choices are read first because `byName` decides the order in which the cards are read
  // below.
  in.choices = choicesFromSettings();
  const std::optional<Warehouse> w = activeWarehouse();
  // Without an active warehouse nothing is opened and the report ends.
  if (!w) return false;
  in.warehouse = w->name;
  {
    // GRPR is used only inside this block, so it is closed again before the stock cards are
    // opened.
    core::TableUse groups({"GRPR", {"grpr"}});
    if (!groups.ok()) return false;
    (void)core::forEachLive(*groups, [&](const core::RowView& r) {
      in.groups.push_back(trim(r.text("GR_PR")));
      return true;
    });
  }
  const std::string alias = "SKL_LIST";
  // The cards are opened under their own alias and closed right after being copied into
  // `in.cards`, so the writers work on the copies, not on the table.
  if (!openStockCards(w->table(), false, core::openWait(), alias)) return false;
  tb::WorkArea& cards = *core::areaOf(alias);
  in.cards = readListCards(cards, in.choices.byName, all);
  core::closeTable(alias);
  return true;
}

enum class Form { Plain, Grouped };

// A report into a numbered print file, ending in the output menu; the
// routine's own form, whatever LSTIZB1 says.
void report(bool all, const std::function<void(const ListInput&)>& write, Form form = Form::Plain) {
  ListInput in;
  if (!loadInput(in, all)) return;
  in.choices.grouped = form == Form::Grouped;
  // If PRIPREMA fails, nothing is written and POZOR2, the output menu, is not reached.
  core::CEKAJ();
  if (!core::PRIPREMA()) return;
  write(in);
  core::POZOR2();
}

// A report that reads the journal rows of each card.
void journalReport(void (*write)(const ListInput&, const MovementSource&), Form form = Form::Plain) {
  ListInput in;
  if (!loadInput(in, false)) return;
  in.choices.grouped = form == Form::Grouped;
  // The journal and station tables stay held until `journal` goes out of scope, after the output
  // menu.
  JournalRows journal;
  if (!journal.ok()) {
    message24(t852("Dnevnik prometa ili radne tablice nisu dostupne. (tipka)"));
    return;
  }
  core::CEKAJ();
  if (!core::PRIPREMA()) return;
  // Each call collects that card's rows anew into stat_pom, replacing the previous card's. The
  // returned vector is a copy, so rows a writer already holds stay valid.
  write(in, [&](const ListCard& card) { return journal.rows(in.warehouse, card.code); });
  core::POZOR2();
}

}  // namespace

void SKL_LSCJ() { report(false, writePriceList); }
void SKL_LSC2() { report(false, writePriceList, Form::Grouped); }
void SKL_LSST() { report(false, writeStockList); }
void SKL_LST2() { report(false, writeStockList, Form::Grouped); }
void SKL_STOP() { report(false, writeExtendedList); }
// The shortage lists read all the warehouse's cards, not only the selected ones.
void SKL_LSZ1() { report(true, writeShortageList); }
void SKL_LSZ2() { report(true, writeShortageList, Form::Grouped); }
void SKL_LSPR() { report(false, writeProductList); }
void SKL_LSVR() { report(false, writeStockValue); }
void SKL_LSNP() {
  // The label settings are read once, before the cards, and the lambda captures them for the
  // writer.
  const LabelSettings s = labelSettings();
  report(false, [&](const ListInput& in) { writeShelfLabels(in, s); });
}
// Journal reports always read only the selected cards.
void SKL_LSAL() { journalReport(writeMovementCards); }
void SKL_LSS2() { journalReport(writeStockAtDate); }
void SKL_LSS3() { journalReport(writeStockAtDate, Form::Grouped); }
void SKL_RK_A() { journalReport(writeRecapitulation); }

// Works on whatever table is current, without opening one. With no active warehouse, a closed area
// or no SIF_PRO1 field, AN_KOL and AN_CIJ are both set to 0.
void IZR_KOL() {
  tb::WorkArea& cards = tb::workAreas().current();
  const std::optional<Warehouse> w = activeWarehouse();
  StockAtDate s;
  if (w && cards.isOpen() && cards.fieldIndex("SIF_PRO1") >= 0) {
    JournalRows journal;
    // A fresh JournalRows is made for each call, so every call opens and collects the station
    // tables for this one card.
    s = stockAtDate(journal.rows(w->name, trim(cards.get("SIF_PRO1").text())), dateVar("M_DATUM"));
  }
  core::setVar("AN_KOL", Value::number(s.quantity));
  core::setVar("AN_CIJ", Value::number(s.price));
}

// ---------------------------------------------------------------- questions

namespace {

// A choice on row 23 of a screen; 0 after Esc.
int choose(std::string_view screen, std::initializer_list<std::pair<int, std::string_view>> items, int initial) {
  core::SM(screen);
  std::vector<std::string> texts;
  for (const auto& [col, text] : items) texts.push_back(t852(text));
  std::vector<con::MenuItem> menu;
  std::size_t i = 0;
  for (const auto& [col, text] : items) menu.push_back({23, col, texts[i++], ""});
  // The result is the 1-based position of the item, which is how ask and askPriceKind use it;
  // `initial` is 1-based as well.
  return con::menuChoose(con::console(), menu, initial, {"SKL_LS", __LINE__, std::string(screen)});
}

// A number on row 23; nullopt after Esc.
std::optional<double> askNumber(std::string_view screen, int col, std::string_view var, std::string_view picture) {
  core::SM(screen);
  // The field always starts at 0, not at the current value of `var`. The picture "99.99" keeps a
  // discount below 100.
  Value v = Value::number(0, 12, 2);
  const fm::FormResult r =
      fm::editField(con::console(), 23, col, fm::bindValue(std::string(var), v), picture, {"SKL_LS", __LINE__, ""});
  if (r.exitKey == con::keys::kEsc) return std::nullopt;
  return v.num();
}

std::optional<platform::DayNumber> askDate(std::string_view screen, int col, std::string_view var) {
  core::SM(screen);
  // The date starts as today, and a date emptied by the user is returned as today.
  Value v = Value::date(platform::dates::today());
  const fm::FormResult r =
      fm::editField(con::console(), 23, col, fm::bindValue(std::string(var), v), "@D", {"SKL_LS", __LINE__, ""});
  if (r.exitKey == con::keys::kEsc) return std::nullopt;
  return v.day() ? v.day() : platform::dates::today();
}

// The period of "skl_anl3" (MDATP and today); a "to" before "from" is
// refused with the range message. False after Esc.
bool askPeriod(ListChoices& c) {
  core::SM("skl_anl3");
  // `from` proposes MDATP when that holds a non-empty date, else January 1 of the current year.
  const Value first = core::var("MDATP");
  Value from = first.isDate() && first.day() != 0
                   ? first
                   : Value::date(platform::dates::fromYmd(platform::dates::toYmd(platform::dates::today()).year, 1, 1));
  Value to = Value::date(platform::dates::today());
  // The form's values reach `from` and `to` when it ends: the order is checked then.
  for (;;) {
    fm::Form f(con::console());
    f.add(23, 52, fm::bindValue("M_DAT_OD", from), "@D");
    f.add(23, 67, fm::bindValue("M_DAT_DO", to), "@D");
    if (f.run({"SKL_LSAL", __LINE__, ""}).exitKey == con::keys::kEsc) return false;
    // An empty bound passes the check. From 15.03. to 01.03. gives the message, and the loop
    // reopens the form with the typed values.
    if (to.day() == 0 || from.day() == 0 || to.day() >= from.day()) break;
    message24(t852("Gornja granica je manja od donje !"));
  }
  c.from = from.day();
  // An empty "to" becomes today; an empty "from" stays 0.
  c.to = to.day() ? to.day() : platform::dates::today();
  return true;
}

bool askPriceKind(ListChoices& c) {
  // The proposal 3 is the price with VAT, and positions 1..3 map directly onto PriceKind.
  const int k = choose("skl_ls95", {{32, "Nabavne"}, {43, "bez PDV "}, {53, " s PDV  "}}, 3);
  if (k == 0) return false;
  c.kind = PriceKind(k);
  return true;
}

enum class Item { Prices = 1, Discount, Stock, Extended, Shortage, Cards, AtDate, Products, Value };

// The questions of an item; false after Esc.
bool ask(Item item, ListChoices& c) {
  // Every item asks for grouping and order first. Items with only one form ignore the grouping,
  // because runItem gets no grouped routine for them.
  const int group = choose("mas_ls15", {{37, "Gr.proizv."}, {49, "Bez gr.pr."}}, 2);
  if (group == 0) return false;
  c.grouped = group == 1;
  const int order = choose("mas_ls19", {{36, "Šifri"}, {43, "Nazivu"}}, 1);
  if (order == 0) return false;
  c.byName = order == 2;
  switch (item) {
    case Item::Prices:
    case Item::Discount: {
      const int cur = choose("skl_lst7", {{41, " kn "}, {47, "bodovi"}, {56, "Bod/tečaj"}}, 1);
      // The currency is stored only after the price kind is answered too; Esc at either question
      // discards everything.
      if (cur == 0 || !askPriceKind(c)) return false;
      c.currency = PriceCurrency(cur);
      core::SM("skl_lst5");
      const std::optional<bool> stock =
          con::askYesNo(con::console(), {.row = 23, .yesCol = 64, .noCol = 68, .yesProposed = false},
                        {"SKL_LS", __LINE__, "skl_lst5"});
      if (!stock) return false;
      c.showStock = *stock;
      // Reset here so a plain price list never carries the discount of an earlier discount list in
      // M_ST_RAB.
      c.discount = 0;
      if (item == Item::Discount) {
        const std::optional<double> d = askNumber("skl_lsx4", 61, "M_ST_RAB", "99.99");
        if (!d) return false;
        c.discount = *d;
      }
      return true;
    }
    case Item::Stock:
    // The extended list asks nothing more; the stock list also asks for the price kind.
    case Item::Extended: return item == Item::Extended || askPriceKind(c);
    case Item::Shortage: {
      const int kind = choose("skl_lsx1", {{36, "Kritične zalihe"}, {55, "Željene zalihe "}}, 1);
      if (kind == 0) return false;
      c.critical = kind == 1;
      // Critical stock needs no quantity, so M_KOL keeps its earlier value.
      if (c.critical) return true;
      const std::optional<double> q = askNumber("skl_lsx3", 64, "M_KOL", "999999.99");
      if (!q) return false;
      c.wanted = *q;
      return true;
    }
    case Item::Cards: return askPeriod(c);
    case Item::AtDate: {
      const std::optional<platform::DayNumber> d = askDate("skl_lss2", 58, "M_DATUM");
      if (!d) return false;
      c.date = *d;
      return true;
    }
    // The product list and the stock value ask only for grouping and order.
    default: return true;
  }
}

void runItem(Item item, void (*plain)(), void (*grouped)()) {
  ListChoices c = choicesFromSettings();
  // Nothing is published after an Esc, so the settings keep their earlier values even for
  // questions already answered.
  if (!ask(item, c)) return;
  publishChoices(c);
  (c.grouped && grouped ? grouped : plain)();
}

template <Item I, void (*Plain)(), void (*Grouped)() = nullptr>
bool item() {
  runItem(I, Plain, Grouped);
  return false;  // one item runs, then the menu returns
}

// Exactly one of the last two menu items is shown: the commission list when this rule is off, the
// recapitulation when it is on.
bool recapCompany() { return companyRule(CompanyRule::RecapitulationByKind); }

}  // namespace

void SKL_LS() {
  static const core::ModuleMenu menu{
      .name = "SKL_LS",
      .picture = "skl_lst1",
      .top = 12,
      .col = 52,
      .width = 20,
      .items =
          {
              {.text = "Cjenik", .run = item<Item::Prices, SKL_LSCJ, SKL_LSC2>},
              {.text = "Cjenik s rabatom", .run = item<Item::Discount, SKL_LSCJ, SKL_LSC2>},
              {.text = "Stanje skladišta", .run = item<Item::Stock, SKL_LSST, SKL_LST2>},
              {.text = "Stanje-opširna lista", .run = item<Item::Extended, SKL_STOP>},
              {.text = "Zalihe", .run = item<Item::Shortage, SKL_LSZ1, SKL_LSZ2>},
              {.text = "Analitičke kartice", .run = item<Item::Cards, SKL_LSAL>},
              {.text = "Stanje sklad. na dan", .run = item<Item::AtDate, SKL_LSS2, SKL_LSS3>},
              {.text = "Lista proizvoda", .run = item<Item::Products, SKL_LSPR>},
              {.text = "Vrijednost skladišta", .run = item<Item::Value, SKL_LSVR>},
              {.text = "Etikete", .run = [] {
                 // Only the price kind: every selected card in code order.
                 ListChoices c = choicesFromSettings();
                 // Forced off and published, because the report's loadInput reads the order from
                 // SKLIZB19; without this, labels could come out in name order.
                 c.grouped = c.byName = false;
                 if (askPriceKind(c)) {
                   publishChoices(c);
                   SKL_LSNP();
                 }
                 return false;
               }},
              {.text = "Lista odjave komis.", .run = [] {
                 // The commission list is run by name through the routine registry.
                 core::runRoutine("FAK_KOLR2");
                 return false;
               }, .shown = [] { return !recapCompany(); }},
              {.text = "Rekapitulacija anlt.", .run = [] {
                 ListChoices c = choicesFromSettings();
                 // The recapitulation asks only for the period; grouping and order keep their
                 // published values.
                 if (askPeriod(c)) {
                   publishChoices(c);
                   SKL_RK_A();
                 }
                 return false;
               }, .shown = recapCompany},
          },
  };
  core::runModuleMenu(menu);
}

// ---------------------------------------------------------------- IZBSIF

void IZBSIF() {
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w) return;
  const std::string alias = "SKL_IZB";
  // Opened under its own alias, so the browse does not disturb a stock-card table already open
  // elsewhere.
  if (!openStockCards(w->table(), false, core::openWait(), alias)) return;
  tb::WorkArea& cards = *core::areaOf(alias);
  AreaGuard keep;
  (void)tb::workAreas().select(cards.number());
  (void)cards.goTop();
  // The browse shows only the code and the name of each card.
  core::DbBrowseOptions o;
  o.fields = {"SIF_PRO1", "NAZIV1"};
  o.headings = {t852("Šifra"), "Naziv"};
  // Enter ends the browse on the chosen card; Esc leaves M_SIFRA as it was.
  if (core::DBBROWSE(10, 10, 22, 74, o) && con::console().keyboard().lastKey() == con::keys::kEnter && !cards.eof())
    core::setVar("M_SIFRA", cards.get("SIF_PRO1"));
  // The table is closed after Enter and after Esc alike.
  core::closeTable(alias);
}

}  // namespace zolt::warehouse
