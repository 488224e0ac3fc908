// selection.cpp - the warehouse's selection menu and terminal export.
#include "zolt/warehouse/selection.h"

#include <cstdio>
#include <fstream>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/lookups.h"
#include "zolt/warehouse/rules.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace con = platform::console;
namespace tb = platform::tables;
using partners::SelectionField;
using partners::SelMode;
using partners::SelOp;
using platform::Value;

// Each row gives the menu label, the card field, its picture, its type, its width and its
// decimals. The table is built once and shared by the field menu and the selection engine.
const std::vector<SelectionField>& cardSelectionFields() {
  static const std::vector<SelectionField> fields = {
      {"Šifra 1  ", "SIF_PRO1", "@!", 'C', 15, 0},
      {"Naziv1   ", "NAZIV1", "@!", 'C', 40, 0},
      {"Naziv2   ", "NAZIV2", "", 'C', 40, 0},
      {"Opis     ", "OPIS", "", 'C', 40, 0},
      {"Šifra 2  ", "SIF_PRO2", "@!", 'C', 15, 0},
      {"EAN      ", "EAN", "", 'C', 13, 0},
      {"Porez    ", "POREZ", "99.99", 'N', 5, 2, 25},
      {"Konto    ", "KONTO", "", 'C', 7, 0},
      {"BK       ", "SELECT6", "", 'C', 8, 0},
      {"Gr.proiz.", "GR_PR", "", 'C', 10, 0},
      {"Mjer.jed.", "MJ_JED", "", 'C', 3, 0},
      {"Selekt   ", "SELEKT", "", 'C', 10, 0},
      {"Skl.kol. ", "SKL_KOL", "999999999.99", 'N', 12, 2},
      {"Nar.kol. ", "NAR_KOL", "999999999.99", 'N', 12, 2},
      {"Rez.kol. ", "REZ_KOL", "999999999.99", 'N', 12, 2},
      {"Skl.kol2 ", "SKL2_KOL", "999999999.99", 'N', 12, 2},
      {"Sig.kol. ", "SIG_KOL", "999999999.99", 'N', 12, 2},
      {"Nab.kol. ", "NAB_KOL", "999999999.99", 'N', 12, 2},
      {"Dobavljač", "DOBAVLJ", "", 'C', 30, 0},
      {"Mj.sklad.", "M_SKL", "", 'C', 10, 0},
      {"Dat.inv. ", "DAT_INV", "@D", 'D', 8, 0},
      {"Dat.p.ul.", "DAT_ULA", "@D", 'D', 8, 0},
      {"Dat.p.iz.", "DAT_IZL", "@D", 'D', 8, 0},
      {"Dat.cij. ", "DAT_CIJ", "@D", 'D', 8, 0},
  };
  return fields;
}

namespace {

// The active warehouse's cards, open for the length of a routine.
class ActiveCards {
 public:
  // If the active warehouse's table is already open, its area is used and left open; otherwise it
  // is opened here and `opened_` marks it for closing. With no active warehouse, or a failed open,
  // `area_` stays null, so callers must test area() first.
  ActiveCards() {
    const std::optional<Warehouse> w = activeWarehouse();
    if (!w) return;
    alias_ = w->table();
    if (core::areaOf(alias_)) {
      area_ = core::areaOf(alias_);
    } else if (openStockCards(alias_)) {
      area_ = core::areaOf(alias_);
      opened_ = true;
    }
  }
  // Only a table this object opened is closed, so a routine that had the cards open keeps them.
  ~ActiveCards() {
    if (opened_) core::closeTable(alias_);
  }
  ActiveCards(const ActiveCards&) = delete;
  ActiveCards& operator=(const ActiveCards&) = delete;
  tb::WorkArea* area() const { return area_; }

 private:
  std::string alias_;
  tb::WorkArea* area_ = nullptr;
  bool opened_ = false;
};

// While the selection runs, F2 on a condition's value is the range
// pick-list of its field (F2_PART reads M_PLJ); the earlier handler comes back.
class ValueListKey {
 public:
  // The current F2 handler is taken before the pick-list is bound, so nested runs each get back
  // the handler they found.
  ValueListKey() : saved_(con::console().hotKeys().handler(con::keys::kF2)) {
    con::console().hotKeys().bind(con::keys::kF2, partners::fieldHandler(&partners::rangePickList, ""));
  }
  ~ValueListKey() {
    con::HotKeys& k = con::console().hotKeys();
    // With no earlier handler, F2 is unbound rather than left on the pick-list.
    if (saved_)
      k.bind(con::keys::kF2, saved_);
    else
      k.unbind(con::keys::kF2);
  }
  ValueListKey(const ValueListKey&) = delete;
  ValueListKey& operator=(const ValueListKey&) = delete;

 private:
  con::HotKeyHandler saved_;
};

bool onActive(std::string_view flag, const SelectionField& f, SelOp op, SelMode mode) {
  // The guard is declared before the cards, so the cards are closed first and the caller's
  // selected area is then reselected. The result is false when there is no active warehouse table.
  AreaGuard keep;
  ActiveCards cards;
  return cards.area() && partners::askAndApply(*cards.area(), flag, f, op, mode);
}

// A code or name as the terminal reads it: no field separator, no line break.
std::string terminalText(const Value& v) {
  // The text is trimmed first, then each separator is blanked: "12;4" becomes "12 4", so the
  // terminal sees one field where there was one.
  std::string t = core::trim(v.text());
  for (char& ch : t)
    if (ch == ';' || ch == '\r' || ch == '\n') ch = ' ';
  return t;
}

void terminalExport(tb::WorkArea& cards) {
  const std::filesystem::path folder = platform::os::mapPathForCreate("C:\\ZOLT_INV");
  con::Console& c = con::console();
  // Row 24 is saved before the message and restored after the key, so the screen beneath comes
  // back.
  const std::string row = c.screen().save(24, 0, 24, 79);
  c.clear(24, 0, 24, 79);
  c.say(24, 20,
        core::t852(writeTerminalExport(cards, folder) ? "Priprema za terminal je završena!"
                                                      : "Datoteka za terminal se ne može zapisati!"));
  c.keyboard().wait(std::nullopt);
  c.screen().restore(24, 0, 24, 79, row);
}

}  // namespace

bool writeTerminalExport(tb::WorkArea& cards, const std::filesystem::path& folder) {
  std::error_code ec;
  // An error from creating the folder is only held in `ec`. A folder that cannot be made then
  // shows as the failed open of the temporary file.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path target = folder / "INV_UP.TXT", temp = folder / "INV_UP.TXT.tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // The position guard puts the card pointer back where it was after the walk over every card.
    partners::PositionGuard keep(cards);
    for (tb::Status s = cards.goTop(); s.isOk() && !cards.eof(); s = cards.skip()) {
      if (!cards.get("SELECT2").flag()) continue;
      char price[32];
      // Only cards with SELECT2 set are written. The price always has two decimals: 12.5 becomes
      // "12.50".
      std::snprintf(price, sizeof price, "%.2f", cards.get("MALO_CIJ").num());
      out << terminalText(cards.get("SIF_PRO1")) << ';' << terminalText(cards.get("NAZIV1")) << ';' << price
          << "\r\n";
    }
    out.close();
    // Closing before the check catches a failed flush. On failure, the old INV_UP.TXT stays as it
    // was.
    if (out.fail()) return false;
  }
  // A terminal never reads half a file: the whole one replaces the old.
  std::filesystem::rename(temp, target, ec);
  // A failed rename returns false, and the temporary file is left beside the target.
  return !ec;
}

const SelectionField* IZBPLJ2() { return partners::IZBPOLJE(cardSelectionFields()); }

// These four differ only in the mark they set (SELECT2 or SELECT1) and in whether they add to the
// selection or narrow it.
bool SKL_SELD(const SelectionField& f, SelOp op) { return onActive("SELECT2", f, op, SelMode::Add); }
bool SKL_SELO(const SelectionField& f, SelOp op) { return onActive("SELECT2", f, op, SelMode::Restrict); }
bool S_UPOS_D(const SelectionField& f, SelOp op) { return onActive("SELECT1", f, op, SelMode::Add); }
bool S_UPOS_O(const SelectionField& f, SelOp op) { return onActive("SELECT1", f, op, SelMode::Restrict); }

void SKL_SEL() {
  AreaGuard keep;
  ActiveCards cards;
  if (!cards.area()) return;
  // C, D, E and F are private to this run and are dropped when the scope ends.
  platform::Variables::PrivateScope privates(platform::variables());
  core::setVar("C", Value::number(0));
  core::setVar("D", Value::number(0));
  core::setVar("E", Value::number(8));
  core::setVar("F", Value::number(52));
  core::SM("mas_sel1");
  partners::SelectionMenu menu{
      .routine = "SKL_SEL",
      .fields = &cardSelectionFields(),
      .allItem = "Sve proizvode    ",
      .listItem = "Popis selekt.pr. ",
      .countItem = "Zbroj sel. proiz.",
      .countNoun = "proizvoda.",
      .listFields = {"SIF_PRO1", "NAZIV1", "NAZIV2", "SIF_PRO2", "OPIS", "EAN"},
      .extra = {},
  };
  // Only for a company with the TerminalExport rule, the menu gets an eighth item that writes the
  // terminal file. The menu box is redrawn to make room for it.
  if (companyRule(CompanyRule::TerminalExport)) {
    menu.extra.push_back({"Priprema za term", terminalExport});
    // The eighth item takes row 20: the box grows by a row so that its frame goes round it.
    con::Console& c = con::console();
    c.say(20, 50, std::string(20, ' '), "W/B");
    c.box(10, 49, 21, 70, con::kFrameDouble, "GR+/B");
  }
  // Declared last, so F2 gets its old handler back first, before the variables, the cards and the
  // selected area.
  ValueListKey f2;
  partners::runSelectionMenu(*cards.area(), menu);
}

}  // namespace zolt::warehouse
