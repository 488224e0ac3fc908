// transfer_menu.cpp - "Međusklad.prijenos": the menu SKL_MSP, the entry
// SKL_MPAV with its line editor SKL_MAV1, and the take-over SKL_MPPR.
#include <algorithm>

#include "zolt/core/build_variant.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/lines/key_loop.h"
#include "zolt/partners/lookups.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse/rules.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse_documents/transfer.h"
#include "zolt/warehouse_documents/transfer_menu.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace keys = platform::console::keys;
using core::t852;
using core::trim;
using platform::DayNumber;
using platform::Value;

namespace {

std::string pic(double v, std::string_view picture) { return platform::expr::transform(Value::number(v), picture); }

void tellOutcome(const TransferOutcome& o) {
  if (o.message.empty()) return;
  if (!o.done) core::SIGNAL2();
  (void)core::rowMessageKey(o.message);  // a refusal wider than the row takes the row above too
}

// The warehouses of the register (names trimmed), in register order.
std::vector<Warehouse> registerRows() {
  std::vector<Warehouse> out;
  core::TableUse reg(core::CompanyTable{"SKL_ID", {"skl_id"}});
  if (!reg.ok()) return out;
  tb::WorkArea& r = *reg;
  for (tb::Status s = r.goTop(); s.isOk() && !r.eof(); s = r.skip(1)) {
    if (r.isDeleted()) continue;
    Warehouse w;
    w.name = trim(r.get("NAZIV").text());
    // VRSTA keeps only its first character, a space when it is blank; IME_DBF is read as the
    // warehouse's number.
    w.kind = trim(r.get("VRSTA").text()).empty() ? ' ' : trim(r.get("VRSTA").text())[0];
    w.number = int(r.get("IME_DBF").num());
    w.pos = trim(r.get("BR_PROD").text());
    out.push_back(w);
  }
  return out;
}

// A browse of warehouse names at rows 17-21 from column `left`; the one
// chosen, nullopt on Esc.
std::optional<Warehouse> pickWarehouse(const std::vector<Warehouse>& list, int left, const std::string& current,
                                       const char* site) {
  // Names are cut or padded to 10 characters for the browse. The starting row is the entry whose
  // name equals `current`, else the first: with three warehouses and `current` equal to the
  // second, the browse opens on row 2. `chosen` is 1-based, so anything below 1 or an Esc gives
  // nullopt.
  if (list.empty()) return std::nullopt;
  std::vector<std::string> items;
  int initial = 1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string n = list[i].name;
    n.resize(10, ' ');
    items.push_back(n);
    if (list[i].name == current) initial = int(i) + 1;
  }
  const con::ListResult r =
      con::listChoice(con::console(), 17, left, 21, left + 13, items, initial, {}, {site, __LINE__, ""});
  if (r.chosen < 1 || r.key == keys::kEsc) return std::nullopt;
  return list[std::size_t(r.chosen - 1)];
}

// Every warehouse except the one whose name equals `except` exactly; registerRows has already
// trimmed the names, so they compare as stored.
std::vector<Warehouse> others(const std::vector<Warehouse>& all, const std::string& except) {
  std::vector<Warehouse> out;
  for (const Warehouse& w : all)
    if (w.name != except) out.push_back(w);
  return out;
}

// The prompt, when given, is written at column 3 of `row` before the yes/no choice; the answer is
// whatever askYesNo returns.
std::optional<bool> daNe(int row, int yes, int no, std::string_view prompt = {}) {
  con::Console& c = con::console();
  if (!prompt.empty()) c.say(row, 3, t852(prompt));
  return con::askYesNo(c, {.row = row, .yesCol = yes, .noCol = no}, {"SKL_MPAV", __LINE__, ""});
}

// ---------------------------------------------------------------- the line editor

// One line of the editor: the MED_POM record and what the screen shows.
struct EditLine {
  // 0 until storeTransferLine appends the row and sets it; the editor uses it to tell a new line
  // from an edit.
  std::uint32_t recno = 0;  // 0: not stored yet
  // Mirrors the MED_POM delete mark, so a marked line stays listed with "*" until finish packs the
  // table.
  bool deleted = false;
  TransferLine l;
};

// The entry's line editor keeps every MED_POM row in all_, indexed as the screen shows it, with
// cur_ as the current index. total_ is the sum of the values of the rows not marked deleted. Each
// change is written to MED_POM first and only then into all_ and total_, so a failed write leaves
// the screen as it was.
class LineEditor {
 public:
  LineEditor(tb::WorkArea& lines, tb::WorkArea& cards, std::string number)
      : c_(con::console()), lines_(lines), cards_(cards), number_(std::move(number)) {}

  void run() {
    load();
    // The running total counts only live lines; deleted ones are added back by toggleDeleted when
    // recalled.
    total_ = 0;
    for (const EditLine& e : all_)
      if (!e.deleted) total_ += e.l.value;
    draw();
    for (;;) {
      MED_STR();
      hint();
      const int k = c_.keyboard().wait(std::nullopt);
      const int n = int(all_.size());
      if (k == keys::kEsc) break;
      if (k == keys::kUp || k == keys::kPgUp || k == keys::kHome) {
        // Up moves one line, PgUp six, Home to the first; the result is clamped at 0 and a beep
        // marks a press at the top.
        const int to = k == keys::kUp ? cur_ - 1 : k == keys::kPgUp ? cur_ - 6 : 0;
        if (cur_ == 0) core::ZVUK();
        cur_ = std::max(0, to);
      } else if (k == keys::kDown || k == keys::kPgDn || k == keys::kEnd) {
        // Down on the last line opens a new one. With no lines, n is 0 and cur_ 0 is already >= n
        // - 1, so Down starts the first line.
        if (k == keys::kDown && cur_ >= n - 1) {
          newLine(0);
          continue;
        }
        // End goes to n - 1. Clamping with min before max keeps cur_ at 0 even when n is 0 (min
        // gives -1, max turns it back to 0).
        const int to = k == keys::kDown ? cur_ + 1 : k == keys::kPgDn ? cur_ + 6 : n - 1;
        if (cur_ >= n - 1) core::ZVUK();
        cur_ = std::max(0, std::min(n - 1, to));
      } else if (k == keys::kDel && n > 0) {
        toggleDeleted(all_[std::size_t(cur_)]);
      } else if (k == keys::kEnter && n > 0) {
        // A line marked deleted cannot be edited; it has to be recalled with Del first.
        if (all_[std::size_t(cur_)].deleted) core::ZVUK();
        else MED_GET(all_[std::size_t(cur_)], 0);
      } else {
        // Any other key opens a new line. A printable key (32-255) is passed on so it becomes the
        // first character of the code; other keys start the line empty.
        newLine(k > 31 && k < 256 ? k : 0);
      }
    }
    // Reached only on Esc: pack, totals and the optional wholesale spread.
    finish();
  }

 private:
  con::Console& c_;
  tb::WorkArea& lines_;
  tb::WorkArea& cards_;
  std::string number_;
  std::vector<EditLine> all_;
  int cur_ = 0;
  double total_ = 0;

  void load() {
    // Every record number from 1 to the recount is read, deleted ones included, so list positions
    // follow record order; a record that cannot be reached is left out.
    all_.clear();
    (void)lines_.table().recount();
    for (std::uint32_t n = 1; n <= lines_.table().recordCount(); ++n) {
      if (!lines_.goTo(n).isOk()) continue;
      EditLine e;
      e.recno = n;
      e.deleted = lines_.isDeleted();
      e.l.code = trim(lines_.get("SIF_PRO1").text());
      e.l.name = trim(lines_.get("NAZIV1").text());
      e.l.quantity = lines_.get("KOLICINA").num();
      e.l.price = lines_.get("CIJENA").num();
      e.l.margin = lines_.get("MARZA").num();
      e.l.vat = lines_.get("POREZ").num();
      e.l.retail = lines_.get("K_CIJ").num();
      e.l.value = lines_.get("IZNOS").num();
      e.l.packaging = lines_.get("AMBALAZA").num();
      all_.push_back(e);
    }
  }

  void draw() {
    c_.clear();
    c_.say(0, 1, t852("Međusklad. br. ") + number_);
    c_.say(1, 50, t852("Ukupni iznos: "));
    c_.box(2, 0, 4, 79, con::kFrameSingle);
    c_.say(3, 2, t852("Šifra/Naziv                   Kol./N.Cij.   Marža/Por.(%)   Kr.Cij.   Iznos"));
    c_.box(21, 0, 23, 79, con::kFrameDouble);
  }

  // Draws up to 12 lines from row 5 around the current one.
  void MED_STR() {
    // The total is redrawn on each pass, so deletions, recalls and stored edits show at once.
    c_.say(1, 65, pic(total_, "99999999999.99"));
    c_.clear(5, 0, 20, 79);
    const int first = std::max(0, cur_ - 7);
    for (int i = first, row = 5; i < int(all_.size()) && row <= 19; ++i, row += 2) MED_PR_RED(i, row, i == cur_);
  }

  void MED_PR_RED(int i, int row, bool highlight) {
    const EditLine& e = all_[std::size_t(i)];
    drawLine(e.l, e.deleted, row, highlight);
  }
  // A line's two rows; the line being edited is drawn from its own values
  // as soon as they are known (the card's prices, a retail price worked out).
  void drawLine(const TransferLine& l, bool deleted, int row, bool highlight) {
    // The current line is drawn in reverse colours with an arrow at column 1; "*" at column 0
    // marks a deleted line.
    const std::string colour = highlight ? "N/W" : "W/N";
    c_.clear(row, 0, row + 1, 79);
    if (deleted) c_.say(row, 0, "*");
    if (highlight) c_.say(row, 1, "\x1A");
    std::string code = l.code;
    code.resize(15, ' ');
    c_.say(row, 2, code, colour);
    c_.say(row, 33, pic(l.quantity, "999999999.99"));
    c_.say(row, 46, pic(l.margin, "999.99"));
    c_.say(row, 53, pic(l.retail, "9999999.99"));
    // "A" at column 64 flags a line that carries a packaging deposit.
    if (l.packaging != 0) c_.say(row, 64, "A");
    c_.say(row, 67, pic(l.value, "999999999.99"));
    c_.say(row + 1, 2, l.name.substr(0, 30));
    c_.say(row + 1, 33, pic(l.price, "999999999.99"));
    c_.say(row + 1, 47, pic(l.vat, "99.99"));
  }
  // The line being edited on its rows, its value from its quantity and retail price.
  void drawEdited(TransferLine& l, bool deleted, int row) {
    // The value is recomputed from quantity × retail and rounded to cents before each drawing, so
    // the shown IZNOS always follows the fields being typed.
    l.value = money::round2(l.quantity * l.retail);
    drawLine(l, deleted, row, true);
  }

  void hint() {
    c_.clear(22, 1, 22, 78);
    // With no lines only the search keys are offered; otherwise the navigation keys.
    if (all_.empty()) c_.say(22, 3, t852("Upišite šifru proizvoda, F2= Pretr. NAZIV, F3= Pretr. ŠIFRA"));
    else c_.say(22, 3, t852("ENTER - mijenjanje podataka, ") + "\x18 \x19 " + "Del PgUp PgDn Home End Esc");
  }

  void toggleDeleted(EditLine& e) {
    core::SelectGuard keep;
    (void)tb::workAreas().select(lines_.number());
    // The record is marked or recalled and committed before anything in memory changes. A failed
    // goTo, mark or commit therefore leaves the flag and the total untouched.
    if (!lines_.goTo(e.recno).isOk() || !(e.deleted ? lines_.recall() : lines_.remove()).isOk() ||
        !lines_.commit().isOk()) {
      core::ZVUK_UPOZ();
      message24(t852("Stavka se ne može upisati: ništa nije promijenjeno."));
      return;
    }
    e.deleted = !e.deleted;
    // A deleted line's value leaves the total and a recalled one's returns: recalling a 150.00
    // line over a total of 400.00 gives 550.00.
    total_ += e.deleted ? -e.l.value : e.l.value;
  }

  void newLine(int firstKey) {
    // The typed key goes back into the keyboard queue, so the code field of MED_GET receives it as
    // its first character.
    if (firstKey) c_.keyboard().pushBack(firstKey);
    EditLine e;
    all_.push_back(e);
    cur_ = int(all_.size()) - 1;
    MED_STR();
    // An abandoned new line is dropped from all_, and the cursor goes to the last remaining line
    // (0 when none is left).
    if (!MED_GET(all_.back(), firstKey)) {
      all_.pop_back();
      cur_ = std::max(0, int(all_.size()) - 1);
    }
  }

  // The card at the code typed, sought without exact match; its prices into the line.
  bool cardInto(TransferLine& l) {
    (void)cards_.setOrder(1);
    (void)cards_.seek(Value::character(l.code), true);
    // eof means no card sorts at or after the typed code in order 1.
    if (cards_.eof()) return false;
    MED_REV1(l);
    return true;
  }
  void MED_REV1(TransferLine& l) {
    const TransferLine card = transferLineFromCard(cards_);
    l.code = card.code;
    l.name = card.name;
    l.price = card.price;
    l.retail = card.retail;
    l.vat = card.vat;
    l.packaging = card.packaging;
    // Margin 0 makes the line keep the card's own retail price until the user changes price or
    // margin.
    l.margin = 0;
  }

  // "Da", "-", "+", "Info", "Prekid" on row 22; the card's line shown on `row`.
  bool MED_MENU(TransferLine& l, int row) {
    for (;;) {
      drawEdited(l, false, row);
      c_.clear(22, 1, 22, 78);
      const int k = con::menuChoose(c_, con::rowMenu(22, {{15, "Da"}, {25, "-"}, {34, "+"}, {43, "Info"}, {55, "Prekid"}}),
                                    1, {"MED_MENU", __LINE__, ""});
      // 0 (Esc) and 5 ("Prekid") abandon the line; 1 ("Da") accepts the card now shown.
      if (k == 0 || k == 5) return false;
      if (k == 1) return true;
      if (k == 4) {
        // The card on its screen with its labels, as every line editor shows it.
        con::ScreenGuard keep(c_);
        partners::lines::PP_INFO();
        continue;
      }
      // "-" and "+" step to the previous or next card in the current order. At either end the beep
      // sounds and the area is put back on the bottom or top card, so the card shown stays valid.
      const tb::Status s = cards_.skip(k == 2 ? -1 : 1);
      if (!s.isOk() || cards_.eof() || cards_.bof()) {
        core::ZVUK();
        if (cards_.eof()) (void)cards_.goBottom();
        if (cards_.bof()) (void)cards_.goTop();
        continue;
      }
      MED_REV1(l);
      MED_STR();
    }
  }

  // Edits one line; false when it was abandoned.
  bool MED_GET(EditLine& e, int firstKey) {
    // The same row MED_STR gives the current line: 5 + 2 × cur_ while cur_ is at most 7, row 19
    // beyond that.
    const int row = 5 + 2 * (cur_ - std::max(0, cur_ - 7));
    TransferLine l = e.l;
    const bool isNew = e.recno == 0;
    // For an existing line, its stored retail stands in as the card's retail until a new card is
    // chosen.
    double cardRetail = l.retail;
    for (;;) {
      // The field variable is padded to 15 characters, the width of the code field.
      core::setVarText("M_SIF_PRO1", l.code + std::string(15 - std::min<std::size_t>(15, l.code.size()), ' '));
      const std::string before = l.code;
      // F2, F3, F4, Ctrl+F2 and Ctrl+F3 pick a product of the active warehouse.
      partners::bindProductKeys();
      fm::FormResult r =
          fm::editField(c_, row, 2, fm::bindVariable("M_SIF_PRO1"), "@!", {"MED_GET", __LINE__, "M_SIF_PRO1"});
      partners::unbindProductKeys();
      (void)firstKey;
      if (r.exitKey == keys::kEsc) return false;
      l.code = trim(core::varText("M_SIF_PRO1"));
      if (l.code.empty()) continue;
      // The card is looked up only for a new line or a changed code; an edit that keeps the code
      // keeps the line's stored prices.
      if (isNew || l.code != before) {
        if (!cardInto(l)) {
          core::ZVUK();
          continue;
        }
        if (!MED_MENU(l, row)) return false;
        // Taken after MED_MENU, so lineMargin later compares the typed retail with the card
        // finally chosen, not the first one found.
        cardRetail = l.retail;
      }
      break;
    }
    drawEdited(l, e.deleted, row);
    c_.clear(22, 1, 22, 78);
    // The margin implied by the card's purchase and retail prices is shown as a guide before the
    // quantities are typed.
    c_.say(22, 3, t852("Dosadašnja marža: ") + pic(IZR_MAR(l.price, l.retail, l.vat), "9999.99") + " %");
    Value name = Value::character(l.name), qty = Value::number(l.quantity, 12, 2), price = Value::number(l.price, 12, 2),
          margin = Value::number(l.margin, 6, 2);
    fm::Form f(c_);
    f.add(row + 1, 2, fm::bindValue("M_NAZIV", name), "@S30");
    f.add(row, 33, fm::bindValue("M_KOL", qty), "999999999.99");
    f.add(row + 1, 33, fm::bindValue("M_CIJ", price), "999999999.99");
    f.add(row, 46, fm::bindValue("M_MARZA", margin), "999.99");
    if (f.run({"MED_GET", __LINE__, ""}).exitKey == keys::kEsc) return false;
    // Retail is recomputed only when price or margin was changed on the form. For example, price
    // 100, margin 20 and VAT 25 give 100 × 1.2 × 1.25 = 150.00.
    if (price.num() != l.price || margin.num() != l.margin)
      l.retail = money::round2(IZR_KCIJ(price.num(), margin.num(), l.vat));
    l.name = trim(name.text());
    l.quantity = qty.num();
    l.price = price.num();
    l.margin = margin.num();
    drawEdited(l, e.deleted, row);
    Value retail = Value::number(l.retail, 10, 2);
    if (fm::editField(c_, row, 53, fm::bindValue("M_KCIJ", retail), "9999999.99", {"MED_GET", __LINE__, "M_KCIJ"}).exitKey ==
        keys::kEsc)
      return false;
    l.retail = retail.num();
    // The margin is then derived back from the retail the user confirmed. A retail equal to
    // cardRetail stores margin 0; otherwise IZR_MAR applies, rounded to two decimals.
    l.margin = money::round2(lineMargin(l.price, l.retail, l.vat, cardRetail));
    l.value = money::round2(l.quantity * l.retail);
    c_.say(row, 67, pic(l.value, "999999999.99"), "W+/N");
    c_.clear(22, 1, 22, 78);
    // A value its field cannot hold is refused before the line is stored.
    if (const std::string m = tooLarge(e, l); !m.empty()) {
      core::ZVUK_UPOZ();
      message24(m);
      return false;
    }
    const std::optional<bool> ok = daNe(22, 50, 55, "Da li su podaci ispravno uneseni? ");
    // "Ne" or Esc abandons the line with nothing written.
    if (!ok || !*ok) return false;
    if (!MED_POH1(e, l)) {
      core::ZVUK_UPOZ();
      message24(t852("Stavka se ne može upisati: ništa nije promijenjeno."));
      return false;
    }
    // The stock warning follows a stored line only; it does not stop the entry.
    warnStock(l.code);
    return true;
  }

  // The line's values against MED_POM, the running total against the
  // header's UK_IZNOS: the message, or "".
  std::string tooLarge(const EditLine& e, const TransferLine& l) const {
    // The total the header must allow, with this line's new value in place of its old one. A total
    // of 500, an old value of 100 and a new value of 150 check 550; a new or deleted line adds its
    // value whole.
    return transferLineRefusal(lines_, l, total_ + l.value - (e.recno == 0 || e.deleted ? 0 : e.l.value));
  }

  // The line written whole, or nothing of it (a new row blank and marked
  // deleted, packed away at the end).
  bool MED_POH1(EditLine& e, const TransferLine& l) {
    core::SelectGuard keep;
    (void)tb::workAreas().select(lines_.number());
    if (!storeTransferLine(lines_, e.recno, l, e.l)) return false;
    // The old value leaves the total only if it was counted, i.e. the line was live. e.l is
    // replaced only after the row is stored.
    total_ += l.value - (e.deleted ? 0 : e.l.value);
    e.l = l;
    return true;
  }

  void warnStock(const std::string& code) {
    // A code with no card gives no warning. A negative stock is reported before a stock below the
    // card's SIG_KOL.
    if (!seekCode(cards_, code)) return;
    const double stock = cards_.get("SKL_KOL").num();
    const char* text = stock < 0                                ? "Količina na skladištu negativna!"
                       : stock < cards_.get("SIG_KOL").num() ? "Količina ispod signalne količine!"
                                                               : nullptr;
    if (!text) return;
    core::SIGNAL2();
    message24(t852(text));
  }

  // On Esc: the deleted lines go, the totals are shown; F2 spreads a wholesale value.
  void finish() {
    core::SelectGuard keep;
    (void)tb::workAreas().select(lines_.number());
    (void)lines_.pack();
    const TransferTotals t = POSTCIJ2(lines_);
    c_.box(14, 10, 20, 45, con::kFrameDouble);
    c_.say(15, 15, "Zbroj: ");
    c_.say(15, 25, pic(t.purchase, "999,999,999.99"));
    c_.say(16, 15, "Mar.+por: ");
    c_.say(16, 25, pic(t.marginWithVat, "999,999,999.99"));
    c_.say(17, 15, std::string(24, '_'));
    c_.say(18, 15, "Sveukupno: ");
    c_.say(18, 25, pic(t.value, "999,999,999.99"));
    // Only F2 opens the wholesale spread; any other key ends the editor.
    if (c_.keyboard().wait(std::nullopt) == keys::kF2) F2_MED_UKU(t.purchase);
  }

  void F2_MED_UKU(double purchase) {
    c_.say(15, 50, t852("Veleprod. vrijed.:"));
    Value v = Value::number(purchase, 14, 2);
    if (fm::editField(c_, 16, 50, fm::bindValue("M_VELVR", v), "99999999999.99", {"F2_MED_UKU", __LINE__, ""}).exitKey ==
        keys::kEsc)
      return;
    std::string refused;
    // A refusal message means no line was changed; the average margin is shown only when all lines
    // took it.
    const double margin = spreadMargin(lines_, v.num(), &refused);
    if (!refused.empty()) {
      core::ZVUK_UPOZ();
      message24(refused);
      return;
    }
    c_.say(18, 50, t852("Prosječna marža: "));
    c_.say(19, 60, pic(margin, "9999.99") + "%");
    (void)c_.keyboard().wait(std::nullopt);
  }
};

// The active warehouse's cards and the station's lines for the entry.
bool openForEntry(const Warehouse& w) {
  // MED_POM is created if missing and opened under its alias, then the active warehouse's stock
  // cards are opened; a failure at any step ends the entry.
  if (!core::createWhenMissing(transferLinesTable().name)) return false;
  if (!core::openTable("DBF2VAR", transferLinesTable().name, transferLinesTable().alias(), true, core::openWait()))
    return false;
  return openStockCards(w.table(), false, core::openWait());
}

}  // namespace

// Sums in whole cents so that many lines add without floating drift. For example, a line of price
// 10 and quantity 3 with value 45 gives purchase 30.00, value 45.00 and margin with VAT 15.00.
TransferTotals POSTCIJ2(tb::WorkArea& lines) {
  TransferTotals t;
  money::Cents purchase = 0, value = 0;
  for (const TransferLine& l : readTransferLines(lines)) {
    purchase += money::cents(l.price * l.quantity);
    value += money::cents(l.value);
  }
  t.purchase = money::toNumber(purchase);
  t.value = money::toNumber(value);
  t.marginWithVat = money::toNumber(value - purchase);
  return t;
}

double spreadMargin(tb::WorkArea& lines, double wholesaleValue, std::string* refused) {
  const TransferTotals t = POSTCIJ2(lines);
  // With no purchase value the margin cannot be derived: 0 is returned and no line is touched.
  if (t.purchase == 0) return 0;
  // For example, purchase 1000 and a wholesale value of 1200 give (1.2 − 1) × 100 = 20.00 %.
  const double margin = money::round2((wholesaleValue / t.purchase - 1) * 100);
  core::SelectGuard keep;
  (void)tb::workAreas().select(lines.number());
  (void)lines.table().recount();
  // Every line's new values first: all change, or none.
  std::vector<std::pair<std::uint32_t, TransferLine>> changed;
  for (std::uint32_t n = 1; n <= lines.table().recordCount(); ++n) {
    if (!lines.goTo(n).isOk() || lines.isDeleted()) continue;
    TransferLine l;
    l.code = trim(lines.get("SIF_PRO1").text());
    l.name = trim(lines.get("NAZIV1").text());
    l.quantity = lines.get("KOLICINA").num();
    l.price = lines.get("CIJENA").num();
    l.vat = lines.get("POREZ").num();
    l.packaging = lines.get("AMBALAZA").num();
    l.margin = margin;
    l.retail = money::round2(IZR_KCIJ(l.price, margin, l.vat));
    l.value = money::round2(l.quantity * l.retail);
    // The first value its field cannot hold stops the spread before any write; its message goes
    // back through `refused`.
    if (std::string m = transferLineTooLarge(lines, l); !m.empty()) {
      if (refused) *refused = m;
      return margin;
    }
    changed.emplace_back(n, std::move(l));
  }
  // Only MARZA, K_CIJ and IZNOS are written, with one commit after all of them.
  for (const auto& [n, l] : changed) {
    if (!lines.goTo(n).isOk()) continue;
    (void)lines.replace("MARZA", Value::number(l.margin));
    (void)lines.replace("K_CIJ", Value::number(l.retail));
    (void)lines.replace("IZNOS", Value::number(l.value));
  }
  (void)lines.commit();
  return margin;
}

void SKL_MAV1() {
  // The line editor runs only when MED_POM is open under its alias and the active warehouse's
  // cards are open. Its number comes from M_BRMED, which transferEntry sets.
  tb::WorkArea* lines = core::areaOf(transferLinesTable().alias());
  const std::optional<Warehouse> w = activeWarehouse();
  if (!lines || !w) return;
  tb::WorkArea* cards = core::areaOf(core::upper(w->table()));
  if (!cards) return;
  const std::string number = core::varText("M_BRMED");
  LineEditor(*lines, *cards, number).run();
}

namespace {

void transferEntry() {
  con::Console& c = con::console();
  // Every return from the entry, early or not, closes all work areas through this destructor.
  struct Close {
    ~Close() { (void)tb::workAreas().closeAll(); }
  } close;
  // A take-over left cut off is finished before anything is read; its message is shown and the
  // entry goes on.
  if (const std::optional<TransferOutcome> f = finishCutOffTransfer()) tellOutcome(*f);
  const std::optional<Warehouse> active = activeWarehouse();
  if (!active || !openForEntry(*active)) return;
  tb::WorkArea& lines = *core::areaOf(transferLinesTable().alias());
  (void)lines.table().recount();
  const bool hasLines = lines.table().recordCount() > 0;
  core::SM("sk_mp7");
  // "Nastavak unosa" is proposed when lines are already stored, "Novi unos" otherwise.
  const int start = con::menuChoose(c, con::rowMenu(23, {{39, "Novi unos"}, {53, "Nastavak unosa"}}), hasLines ? 2 : 1,
                                    {"SKL_MPAV", __LINE__, ""});
  if (start == 0) return;
  const bool fresh = start == 1;
  if (fresh && hasLines) {
    core::SM("skl_inv6");
    // A new entry over stored lines needs an explicit "DA". "NE" is proposed, and Esc counts as
    // no.
    if (!con::askYesNo(c, {.row = 23, .yesCol = 69, .noCol = 73, .yesProposed = false, .yes = "DA", .no = "NE"},
                       {"SKL_MPAV", __LINE__, ""})
             .value_or(false))
      return;
  }
  const std::vector<Warehouse> all = registerRows();
  core::SM("msk_pr10");
  // The browse holds only the active warehouse, so it confirms the source or, on Esc, leaves.
  if (!pickWarehouse({*active}, 14, active->name, "SKL_MPAV")) return;
  // The open header, locked for the whole entry.
  TransferHeaderLock header(true);
  // The lock is held until transferEntry returns, covering the editor and the header rewrite.
  if (!header.ok()) return;
  DayNumber date = platform::dates::today();
  std::string target;
  if (!fresh) {
    // A continued entry keeps the header's date when it has one, else today, and proposes the
    // header's target.
    date = header.header().date ? header.header().date : date;
    target = header.header().target;
    const std::string& from = header.header().source;
    const bool anySource = companyRule(CompanyRule::AnySourceContinues) ||
                           (core::secondBuildForm("SKL_MPAV") && companyRule(CompanyRule::AnySourceContinuesSecondBuild));
    // A continuation from another warehouse than the header's source is refused unless a company
    // rule allows any source.
    if (!from.empty() && from != active->name && !anySource) {
      core::ISTAKNUTO();
      core::rowMessage(t852("Međuskl. je već započeta iz skladišta ") + from);
      core::ZVUK();
      (void)c.keyboard().wait(std::nullopt);
      return;
    }
  }
  // Only Enter leaves the target's browse.
  const std::vector<Warehouse> targets = others(all, active->name);
  if (targets.empty()) return;
  std::optional<Warehouse> to;
  while (!to) to = pickWarehouse(targets, 30, target, "SKL_MPAV");
  c.clear();
  c.box(21, 0, 23, 79, con::kFrameDouble);
  c.say(22, 3, "Pritisnite (Esc) za kraj");
  c.say(2, 1, t852("Broj međuskladišnice: "));
  c.say(2, 24, header.header().number);
  // Esc here leaves before the lines are emptied, so a "Novi unos" abandoned at this point keeps
  // the old lines.
  if (c.keyboard().wait(std::nullopt) == keys::kEsc) return;
  if (fresh) {
    core::SelectGuard keep;
    (void)tb::workAreas().select(lines.number());
    (void)lines.zap();
  }
  c.clear(22, 1, 22, 78);
  c.say(22, 3, "Datum: " + platform::dates::dtoc(date));
  core::setVarText("M_BRMED", header.header().number);
  SKL_MAV1();
  (void)header.rewrite(date, active->name, to->name);
  c.clear(22, 1, 22, 78);
  const std::optional<bool> note = daNe(22, 50, 55, "Želite ispisati međuskladišnicu?    ");
  if (note && *note) SKL_MPS1();
  c.clear(22, 1, 22, 78);
  const std::optional<bool> calc = daNe(22, 50, 55, "Želite ispisati međuskl. kalkulaciju ? ");
  if (calc && *calc) KLK_ISP();
}

}  // namespace

void SKL_MPAV() { transferEntry(); }

void SKL_MPPR() {
  con::Console& c = con::console();
  struct Close {
    ~Close() { (void)tb::workAreas().closeAll(); }
  } close;
  // When a cut-off take-over had to be finished, that finish is the whole run: its outcome is
  // shown and no new take-over starts.
  if (const std::optional<TransferOutcome> f = finishCutOffTransfer()) {
    tellOutcome(*f);
    return;
  }
  const std::optional<Warehouse> active = activeWarehouse();
  TransferHeader h;
  {
    // The lock is held only long enough to copy the header; it is released at the end of this
    // block.
    TransferHeaderLock lock(false);
    if (!lock.ok()) return;
    h = lock.header();
  }
  bool hasLines = false;
  if (core::createWhenMissing(transferLinesTable().name) &&
      core::openTable("DBF2VAR", transferLinesTable().name, transferLinesTable().alias(), true, core::openWait())) {
    hasLines = !readTransferLines(*core::areaOf(transferLinesTable().alias())).empty();
    core::closeTable(transferLinesTable().alias());
  }
  // No live lines, or a header already marked "P", means there is nothing left to take over.
  if (!hasLines || h.takenOver) {
    core::SIGNAL2();
    message24(t852("MEĐUSKLADIŠNICA JE VEĆ PREUZETA !"));
    return;
  }
  const std::vector<Warehouse> all = registerRows();
  // Without the company rule, only the header's source is offered and the target cannot be that
  // same warehouse.
  const bool any = companyRule(CompanyRule::AnyTransferWarehouses);
  std::vector<Warehouse> sources;
  for (const Warehouse& w : all)
    if (any || w.name == h.source) sources.push_back(w);
  core::SM("msk_pr10");
  const std::optional<Warehouse> from = pickWarehouse(sources, 14, h.source, "SKL_MPPR");
  if (!from) return;
  const std::optional<Warehouse> to = pickWarehouse(any ? all : others(all, from->name), 30, h.target, "SKL_MPPR");
  if (!to) return;
  core::CEKAJ();
  tellOutcome(SKL_MPR1(from->name, to->name));
  // The take-over may switch warehouses, so the one active before it is set again.
  if (active) setActiveWarehouse(*active);
  (void)c;
}

TransferOutcome SKL_MPR1(const std::string& source, const std::string& target) {
  return takeOverTransfer(source, target);
}

void SKL_MSP() {
  con::Console& c = con::console();
  struct Close {
    ~Close() { (void)tb::workAreas().closeAll(); }
  } close;
  // The scanner entry is appended as a fifth item only under its company rule.
  const bool scanpal = companyRule(CompanyRule::ScannerTransfers);
  int choice = 1;
  for (;;) {
    core::SM("sk_mp1");
    std::vector<con::MenuItem> items =
        con::columnMenu(14, 51, {t852("Unos/ispravak međusklad. "), t852("Preuzimanje međusklad.   "),
                                 t852("Rekapitulacija međusklad."), t852("Popis međuskladišnica    ")});
    if (scanpal) items.push_back({18, 51, "Preuzimanje iz SCANPAL-a", ""});
    // The menu reopens on the last choice; 0 (Esc) leaves.
    choice = con::menuChoose(c, items, choice, {"SKL_MSP", __LINE__, ""});
    if (choice == 0) break;
    con::ScreenGuard screen(c);
    switch (choice) {
      // The entry is started through its registered routine; the other choices are called
      // directly. Each runs under a screen guard and is followed by closing all tables.
      case 1: core::runRoutine("SKL_MPAV"); break;
      case 2: SKL_MPPR(); break;
      case 3: SKL_MPIS(); break;
      case 4: SKL_MPLS(); break;
      default: break;  // the scanner's take-over only closes the tables
    }
    (void)tb::workAreas().closeAll();
  }
}

void registerTransferRoutines() {
  // The resume is registered with the routines, so the company's opening sweep can finish cut-off
  // take-overs.
  registerTransferResume();
  core::registerRoutine("SKL_MSP", SKL_MSP);
  core::registerRoutine("SKL_MPAV", SKL_MPAV);
  core::registerRoutine("SKL_MAV1", SKL_MAV1);
  core::registerRoutine("SKL_MPPR", SKL_MPPR);
  core::registerRoutine("SKL_MPS1", SKL_MPS1);
  core::registerRoutine("KLK_ISP", KLK_ISP);
  core::registerRoutine("SKL_MPLS", SKL_MPLS);
  core::registerRoutine("SKL_MPIS", SKL_MPIS);
}

}  // namespace zolt::warehouse
