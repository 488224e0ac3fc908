// entry.cpp - the key loop of the receipt screen and the two entry forms.
#include "zolt/retail/entry.h"

#include <algorithm>
#include <cmath>

#include "zolt/core/build_variant.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/output/pole.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/money.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/run_gate.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/lines/editor.h"
#include "zolt/partners/lookups.h"
#include "zolt/retail/common.h"
#include "zolt/retail/print.h"
#include "zolt/retail/rules.h"
#include "zolt/retail/seam.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace pl = partners::lines;
using core::t852;
using core::trim;
using platform::Value;

// Builds a receipt line from the record the card area stands on. It sets code, name, VAT, price,
// the packaging fee, the service flag and the mark, and leaves quantity and amount for the caller
// to fill. When the trimmed, upper-cased group starts with "AMB", the fee kept as text in KONTO is
// added to the price in cents. Example: MALO_CIJ 10.00 and KONTO "0.50" give packaging 0.50 and
// price 10.50.
ReceiptLine lineFromCard(tb::WorkArea& card) {
  ReceiptLine l;
  l.code = card.get("SIF_PRO1").text();
  l.name = card.get("NAZIV1").text();
  l.vat = card.get("POREZ").num();
  l.price = card.get("MALO_CIJ").num();
  // rfind with position 0 is a prefix test, so a group that only contains "AMB" further in gets no
  // fee.
  if (core::upper(trim(card.get("GR_PR").text())).rfind("AMB", 0) == 0) {
    l.packaging = warehouse::textValue(trim(card.get("KONTO").text()));
    l.price = pl::toNumber(pl::cents(l.price) + pl::cents(l.packaging));
  }
  l.service = core::upper(trim(card.get("M_SKL").text())) == "USLUGA";
  l.marked = card.get("SELECT3").flag();
  return l;
}

// Moves the view one page up and puts the cursor on the line just above the old top. Example: top
// 25 and 12 rows give top 13, cursor 24; top 5 gives top 0, cursor 4. Returns nullopt with no
// lines, with zero rows or when the view already starts at the first line.
std::optional<LineView> pageUp(std::size_t count, LineView at, std::size_t rows) {
  if (count == 0 || at.top == 0 || rows == 0) return std::nullopt;
  return LineView{at.top > rows ? at.top - rows : 0, at.top - 1};
}

// Moves the view one page down with the cursor on the last line that page shows. Example with 30
// lines and 12 rows: top 0 gives top 12, cursor 23; top 12 gives top 24, cursor 29; top 18 gives
// nullopt because 18 + 12 reaches the count.
std::optional<LineView> pageDown(std::size_t count, LineView at, std::size_t rows) {
  if (rows == 0 || at.top + rows >= count) return std::nullopt;
  const std::size_t top = at.top + rows;
  return LineView{top, std::min(top + rows, count) - 1};
}

// Shows the last page with the cursor on the last line. The top is count − (rows − 1), so one row
// stays free below, as in add mode. Example: 30 lines and 12 rows give top 19, cursor 29; 5 lines
// give top 0, cursor 4.
std::optional<LineView> pageEnd(std::size_t count, std::size_t rows) {
  if (count == 0 || rows == 0) return std::nullopt;
  return LineView{count >= rows ? count - (rows - 1) : 0, count - 1};
}

// Toggles the business-customer flag and shows its R1 or R2 title, depending on paymentBasis.
// Turning the flag off blanks the 19 columns of that title.
void F6_MAL_R1(const TillSettings& s, Receipt& r) {
  r.business = !r.business;
  con::Console& c = con::console();
  if (r.business) {
    c.say(3, 2, t852(s.paymentBasis ? "Gotovinski R2 račun" : "Gotovinski R1 račun"), "W+/N");
  } else {
    c.say(3, 2, std::string(19, ' '));
  }
}

// Records a receipt number in PAMTI at most once. A number that already has a row, found by seek
// on order 1, returns true and writes nothing. A new number gets a row and a "*" at the screen
// corner. Returns false only when PAMTI is not open or the append fails.
bool MAL_PAM(const std::string& number) {
  tb::WorkArea* p = area("PAMTI");
  if (!p) return false;
  (void)p->setOrder(1);
  if (p->seek(Value::character(number)).isOk() && p->found()) return true;
  if (!p->appendBlank().isOk()) return false;
  (void)p->replace("BR", Value::character(number));
  (void)p->commit();
  con::console().say(15, 68, "*");
  return true;
}

// Reads the receipt's lines from its line table once. The cursor starts one past the last line,
// which is the position where a new line is entered. Without an open table the list stays empty.
LineEntry::LineEntry(TillSettings& s, Receipt& r, bool boxed, const EntryHooks* hooks)
    : s_(s), r_(r), boxed_(boxed), hooks_(hooks) {
  table_ = area(r.lineAlias);
  if (table_) lines_ = readLines(*table_);
  cur_ = lines_.size();
}

// Re-reads the lines after the line table has been opened again. It scrolls so the last lines show
// with a free row for the next one, and it sets addOnly_, which makes run ignore browsing and
// editing keys. Only the last 12 lines and the totals are drawn here.
void LineEntry::reopen() {
  table_ = area(r_.lineAlias);
  lines_ = table_ ? readLines(*table_) : std::vector<ReceiptLine>{};
  cur_ = lines_.size();
  top_ = lines_.size() > visible() ? lines_.size() - visible() + 1 : 0;
  addOnly_ = true;
  MPR_STR9();
  drawTotals();
}

// Re-reads the lines after rows were added to the table from outside this form, and shows the list
// from its first line.
void LineEntry::linesAppended() {
  lines_ = table_ ? readLines(*table_) : std::vector<ReceiptLine>{};
  top_ = 0;
  cur_ = 0;
  redraw();
}

void LineEntry::keepVisible() {
  const std::size_t n = visible();
  if (cur_ < top_) top_ = cur_;
  if (cur_ >= top_ + n) top_ = cur_ - n + 1;
  if (addMode() && lines_.size() >= n && top_ + n - 1 < lines_.size()) top_ = lines_.size() - n + 1;
}

// The boxed form gives each line two screen rows (code and numbers, then the name below); the
// plain form gives one.
void LineEntry::drawLine(std::size_t i, bool highlighted) {
  if (boxed_) MPR_PR_7RED(i, highlighted);
  else MPR_PR_RED(i, highlighted, rowOf(i));
}

// Draws one line on one row. Column 0 shows "*" for a deleted line, "-" for a marked one and a
// blank otherwise. Column 1 shows a pointer glyph only on the highlighted line.
void LineEntry::MPR_PR_RED(std::size_t i, bool highlighted, int row) {
  con::Console& c = con::console();
  const ReceiptLine& l = lines_[i];
  const char* colour = highlighted ? "W+/N" : "W/N";
  c.say(row, 0, l.deleted ? "*" : (l.marked ? "-" : " "));
  c.say(row, 1, highlighted ? "\x1A" : " ");
  c.say(row, 2, fit(l.code, 15), colour);
  c.say(row, 18, fit(l.name, 24), colour);
  // The quantity picture follows the till's three-decimals setting; both pictures are ten
  // characters wide.
  c.say(row, 43, transform(l.quantity, s_.threeDecimals ? "999999.999" : "9999999.99"), colour);
  c.say(row, 55, transform(l.price, "9999999.99"), colour);
  c.say(row, 67, money(l.amount, "999999999.99"), colour);
  // The customer display shows the highlighted line's amount, or its price while the amount is
  // still zero.
  if (s_.display && highlighted) core::PRIK_DISP(l.name, l.amount != 0 ? pl::toNumber(l.amount) : l.price);
}

// Draws one line of the boxed form: the code, quantity, price, discount and amount on its row, and
// the name on the row below.
void LineEntry::MPR_PR_7RED(std::size_t i, bool highlighted) {
  con::Console& c = con::console();
  const ReceiptLine& l = lines_[i];
  const int row = rowOf(i);
  const char* colour = highlighted ? "W+/N" : "W/N";
  c.say(row, 0, l.deleted ? "*" : (l.marked ? "-" : " "));
  c.say(row, 1, highlighted ? "\x1A" : " ");
  c.say(row, 4, fit(l.code, 15), colour);
  c.say(row, 20, transform(l.quantity, s_.threeDecimals ? "99999999.999" : "999999999.99"), colour);
  c.say(row, 33, transform(l.price, "999999999999.99"), colour);
  c.say(row, 49, transform(l.discount, "999.99"), colour);
  // The amount's picture is wider than its column can hold, so the text is cut to 24 characters.
  c.say(row, 56, money(l.amount, "9999999999999999.99").substr(0, 24), colour);
  c.say(row + 1, 4, fit(l.name, 40), colour);
  if (s_.display && highlighted) core::PRIK_DISP(l.name, l.amount != 0 ? pl::toNumber(l.amount) : l.price);
}

void LineEntry::MPR_STR9() {
  con::Console& c = con::console();
  c.clear(5, 0, 20, 79);
  const std::size_t n = lines_.size(), first = n > 12 ? n - 12 : 0;
  for (std::size_t i = first; i < n; ++i) MPR_PR_RED(i, false, 5 + int(i - first));
}

// Recomputes the receipt's line sum and quantity from the lines on screen. The receipt's totals
// therefore follow each add, change or delete. The sum is shown in large digits at the top right.
void LineEntry::drawTotals() {
  con::Console& c = con::console();
  // These two fields of the receipt are written here, so the payment routines rely on drawTotals
  // having run after the last change to the lines.
  r_.lineSum = lineSum(lines_);
  r_.quantity = quantitySum(lines_);
  c.clear(0, 44, 3, 79);
  c.say(2, 30, "Ukupni iznos: ", "W+/N");
  core::VEL_BROJK(pl::toNumber(r_.lineSum), 0, 44);
  c.say(3, 30, t852("Uk. količina: "));
  c.say(3, 44, trim(transform(r_.quantity, "999 999 999.99")));
}

// A hint hook replaces the bottom-row text. Otherwise add mode lists the search keys and the F6
// title, and browse mode lists the editing and moving keys.
void LineEntry::hint() {
  con::Console& c = con::console();
  std::string t;
  if (hooks_ && hooks_->hint) {
    t = hooks_->hint(*this);
  } else if (addMode()) {
    // "ž" as a letter of the screen's code page, not the 7-bit form of the receipt printers.
    t = t852("Pretraž.:(Ctrl+F2=kol>0) (*DIO) F2-naziv, F3-šifra1, F4-šifra2;  ") +
        (s_.paymentBasis ? t852("F6-R2 rač.") : t852("F6-R1 rač."));
  } else {
    t = "ENTER - mijenjanje podataka, \x18 \x19 PgUp PgDn Home End Esc";
  }
  c.say(22, 0, fit(t, 78));
}

// keepVisible has to run first, because both list painters draw from top_.
void LineEntry::redraw() {
  keepVisible();
  if (boxed_) MPR_STR7(); else MPR_STR();
  drawTotals();
  hint();
}

// Draws the visible window of the plain form, one row per line, highlighting the cursor line.
void LineEntry::MPR_STR() {
  con::console().clear(5, 0, 20, 79);
  for (std::size_t i = top_; i < lines_.size() && i < top_ + visible(); ++i) MPR_PR_RED(i, i == cur_, rowOf(i));
}

// The same window for the boxed form, where each line takes two rows.
void LineEntry::MPR_STR7() {
  con::console().clear(5, 0, 20, 79);
  for (std::size_t i = top_; i < lines_.size() && i < top_ + visible(); ++i) MPR_PR_7RED(i, i == cur_);
}

// Moves the line's card by delta; a negative delta takes goods out. Lines that move no stock, or a
// zero delta, succeed without touching a card. A busy card (GivenUp) or a quantity the card cannot
// hold (TooLarge) shows a message for two seconds and returns false. Any other outcome counts as
// done. Callers undo an earlier move with the opposite delta.
bool LineEntry::takeStock(ReceiptLine& l, double delta) {
  if (!l.movesStock() || delta == 0) return true;
  con::Console& c = con::console();
  const pl::Move m = pl::moveCard(l.code, delta);
  if (m == pl::Move::GivenUp) {
    c.say(22, 3, t852("Kartica je zauzeta - stavka nije promijenjena."));
    (void)c.keyboard().waitSeconds(2);
    return false;
  }
  if (m == pl::Move::TooLarge) {  // nothing moved: the card cannot hold it
    const core::MessageLines shown(pl::cardTooLargeText(l.code, delta), 22, 3, 75);
    core::ZVUK_UPOZ();
    (void)c.keyboard().waitSeconds(2);
    return false;
  }
  return true;
}

// Warns only when stock went down, checking the card after the move. A negative stock goes to the
// hook when one is given; otherwise it shows a message and waits for a key. Stock below the signal
// level is reported only in the boxed form.
void LineEntry::warnStock(const ReceiptLine& l, double delta) {
  if (!l.movesStock() || delta >= 0) return;
  con::Console& c = con::console();
  const pl::Warning w = pl::stockWarning(l.code);
  if (w == pl::Warning::Negative && hooks_ && hooks_->negativeStock) {
    hooks_->negativeStock();
  } else if (w == pl::Warning::Negative) {
    c.say(22, 3, fit(t852("Količina na skladištu negativna!"), 75));
    core::SIGNAL();
    (void)c.keyboard().wait(std::nullopt);
  } else if (boxed_ && w == pl::Warning::BelowSignal) {
    c.say(22, 3, fit(t852("Količina ispod signalne količine!"), 75));
    core::SIGNAL2();
    (void)c.keyboard().wait(std::nullopt);
  }
}

namespace {

// Shows a refusal on row 22 with a warning sound and waits for a key. The message object lives in
// its own scope, which ends before row 22 is cleared.
void refuseLine(const std::string& m) {
  con::Console& c = con::console();
  {
    const core::MessageLines shown(m, 22, 3, 75);
    core::ZVUK_UPOZ();
    (void)c.keyboard().wait(std::nullopt);
  }
  c.clear(22, 0, 22, 79);
}

}  // namespace

bool LineEntry::lineFits(const ReceiptLine& l, Cents replaced) {
  std::string m = table_ ? lineRefusal(*table_, l) : std::string();
  if (m.empty()) m = receiptTooLarge(lineSum(lines_) - replaced + l.amount);
  if (m.empty()) return true;
  refuseLine(m);
  return false;
}

// Stamps the line with the clock time and the receipt's salesperson, then writes it. When the
// write fails, the caller gives the stock back.
bool LineEntry::MPR_POH1(ReceiptLine& l) {
  l.time = clockTime();
  l.salesperson = r_.salesperson;
  if (table_ && writeLine(*table_, l)) return true;
  refuseLine(t852("Stavka nije upisana - račun je ostao kakav je bio."));
  return false;
}

// Edits the name, quantity, price and discount of a line on the boxed form's two rows. The line is
// changed only after the form ends without Esc, so Esc leaves it as it was.
bool LineEntry::MPR_GET7(ReceiptLine& l, double proposedPrice) {
  con::Console& c = con::console();
  const int row = rowOf(cur_);
  Value name = Value::character(fit(l.name, 40));
  Value qty = Value::number(l.quantity), price = Value::number(l.price), disc = Value::number(l.discount);
  fm::Form f(c);
  f.add(row + 1, 4, fm::bindValue("M_NAZIV1", name));
  tillDigits(f.add(row, 20, fm::bindValue("M_KOLICINA", qty), s_.threeDecimals ? "99999999.999" : "999999999.99"));
  tillDigits(f.add(row, 33, fm::bindValue("M_CIJENA", price), "999999999999.99"));
  // The discount must be 0–100. A probe line with only that discount is also checked against the
  // table, so a value the RABAT field cannot hold is refused here.
  tillDigits(f.add(row, 49, fm::bindValue("M_RABAT", disc), "999.99")).valid([this](const Value& v) {
    if (v.num() < 0 || v.num() > 100) return false;
    // Checked against the line table's RABAT too: never stored cut.
    ReceiptLine probe;
    probe.discount = v.num();
    const std::string m = table_ ? lineRefusal(*table_, probe) : std::string();
    if (m.empty()) return true;
    core::ZVUK();
    core::rowMessage(m);
    return false;
  });
  if (f.run({"MPR_GET7", __LINE__, ""}).exitKey == con::keys::kEsc) return false;
  l.name = name.text();
  l.quantity = qty.num();
  l.price = price.num();
  l.discount = disc.num();
  // The amount is recomputed from quantity, price, packaging and discount.
  l.amount = receiptLineAmount(l.quantity, l.price, l.packaging, l.discount);
  c.say(row, 56, money(l.amount, "9999999999999999.99").substr(0, 24), "W+/N");
  // A changed price on a goods line raises an alert and makes the confirmation propose "No"
  // instead of "Yes". Services never count as a changed price.
  const bool priceChanged = l.price != proposedPrice && !l.service;
  if (priceChanged) con::alertBox(c, t852("PAŽNJA - Promijenili ste prodajnu cijenu!"));
  c.say(22, 0, std::string(79, ' '));
  c.say(22, 15, t852("Jesu li podaci ispravno uneseni? "));
  return con::askYesNo(c, {.row = 22, .yesCol = 50, .noCol = 55, .yesProposed = !priceChanged},
                       {"MAL_UN_UN3", __LINE__, ""})
      .value_or(false);
}

// A goods line sold at another price than its card's (the fee left out)
// offers to level the card's price to it ("Ne" proposed).
void LineEntry::offerLevelling(const ReceiptLine& l, double cardPrice) {
  if (!l.movesStock()) return;
  // The price without the fee, in cents, is compared with the card price. Example: a line at 10.50
  // with a 0.50 fee sells at 10.00, so a card price of 10.00 gets no offer.
  const Cents sold = pl::cents(l.price) - pl::cents(l.packaging);
  if (sold == pl::cents(cardPrice)) return;
  con::Console& c = con::console();
  c.say(22, 0, std::string(79, ' '));
  c.say(22, 9, t852("Želite nivelirati cijene na skladištu ? "));
  const bool level =
      con::askYesNo(c, {.row = 22, .yesCol = 50, .noCol = 55, .yesProposed = false}, {"MAL_UN_UN3", __LINE__, ""})
          .value_or(false);
  c.say(22, 0, std::string(79, ' '));
  if (!level) return;
  // The levelling is a retail price change ('M') to the price without the fee, dated with the
  // receipt's date.
  warehouse::PriceChange ch;
  ch.code = trim(l.code);
  ch.newPrice = pl::toNumber(sold);
  ch.kind = 'M';
  ch.date = r_.date;
  if (!warehouse::SKL_NVII(ch)) {
    core::ZVUK();
    c.say(22, 3, fit(t852("Nivelacija nije napravljena - kartica ili tablice nisu dostupne."), 75));
    (void)c.keyboard().waitSeconds(2);
  }
}

// A menu to accept the card found or to step to a neighbouring card. "Da" accepts the line;
// "Prekid" or Esc rejects it; "Info" runs PP_INFO with the screen saved and restored. "-" and "+"
// move one record back or forward and rebuild the line from that card. The last choice is proposed
// again.
bool LineEntry::MPR_MENU(ReceiptLine& l, int row) {
  con::Console& c = con::console();
  tb::WorkArea* w = pl::activeWarehouse();
  int choice = 1;
  for (;;) {
    c.say(row, 4, fit(l.code, 15), "W+/N");
    c.say(row + 1, 4, fit(l.name, 40), "W+/N");
    c.clear(22, 0, 22, 79);
    const int k = con::menuChoose(c, con::rowMenu(22, {{15, "Da"}, {25, "-"}, {34, "+"}, {43, "Info"}, {55, "Prekid"}}),
                                  choice, {"MPR_MENU", __LINE__, ""});
    if (k == 0 || k == 5) return false;
    if (k == 1) return true;
    choice = k;
    if (k == 4) {
      con::ScreenGuard guard(c);
      core::runRoutine("PP_INFO");
      continue;
    }
    if (!w) continue;
    const std::uint32_t at = w->recno();
    (void)w->skip(k == 2 ? -1 : 1);
    // Stepping past either end of the cards beeps and returns to the record the step started from.
    if (w->eof() || w->bof()) {
      core::ZVUK();
      (void)w->goTo(at);
      continue;
    }
    l = lineFromCard(*w);
  }
}

// The boxed form takes new lines through MAL_UN_UN3 and the plain form through MAL_UN_UN2. A given
// code skips typing.
void LineEntry::newLine(std::optional<std::string> code) {
  if (boxed_)
    MAL_UN_UN3(std::move(code));
  else
    MAL_UN_UN2(std::move(code));
}

// Puts the cursor in add position and scrolls one more line when the new row would fall below row
// 17 in the boxed form, where a line takes two rows, or below row 18 in the plain form. Returns
// the screen row for the new line.
int LineEntry::newLineRow() {
  cur_ = lines_.size();
  keepVisible();
  if (rowOf(cur_) > (boxed_ ? 17 : 18)) {
    ++top_;
    redraw();
  }
  return rowOf(cur_);
}

void LineEntry::MPR_IN1() { core::setVarText("M_SIF_PRO1", std::string(15, ' ')); }

// Reads a product code on the new line's row, with the product lookup keys bound only while the
// field is edited. Esc gives an empty code, which callers take as no line.
std::string LineEntry::readCode(int row, const char* routine) {
  MPR_IN1();
  partners::bindProductKeys();
  // Upper case while typing, but in the boxed form and in the second
  // build's MAL_UN_UN2, which take the code as typed.
  const bool asTyped = boxed_ || (std::string_view(routine) == "MAL_UN_UN2" && core::secondBuildForm("MAL_UN_UN2"));
  const int k = fm::editField(con::console(), row, boxed_ ? 4 : 2, fm::bindVariable("M_SIF_PRO1"),
                              asTyped ? "" : "@!", {routine, __LINE__, "M_SIF_PRO1"})
                    .exitKey;
  partners::unbindProductKeys();
  return k == con::keys::kEsc ? std::string() : trim(core::varText("M_SIF_PRO1"));
}

// "!" enters a product without a card and "*" a service. A lookup-only hook turns both off, so
// they are searched as codes instead.
bool LineEntry::isFreeCode(const std::string& code) const {
  return (code == "!" || code == "*") && !(hooks_ && hooks_->lookupOnly);
}

// Asks for the code of a line that has no card. The code is upper-cased, and an empty code or Esc
// clears the row and gives no line. The line is marked noStock, so changeLine never swaps it for a
// card.
bool LineEntry::freeLine(const std::string& code, int row, ReceiptLine& l, const char* routine) {
  con::Console& c = con::console();
  core::ZVUK2();
  const bool service = code == "*";
  c.say(22, 0,
        fit(service ? "Upisivanje usluge"
                    : (boxed_ ? t852("Upisivanje nepostojećeg proizvoda") : "Upisivanje novog proizvoda"),
            78));
  Value v = Value::character(std::string(15, ' '));
  if (fm::editField(c, row, 4, fm::bindValue("M_SIF_PRO1", v), "@!", {routine, __LINE__, "M_SIF_PRO1"}).exitKey ==
          con::keys::kEsc ||
      trim(v.text()).empty()) {
    c.clear(row, 0, row, 79);
    hint();
    return false;
  }
  l.code = v.text();
  l.service = service;
  l.noStock = true;
  return true;
}

// A code with no card in the active warehouse beeps, or calls the hook, and clears the row.
bool LineEntry::cardLine(const std::string& code, int row, ReceiptLine& l) {
  tb::WorkArea* w = pl::activeWarehouse();
  if (!w || !pl::findProduct(code)) {
    if (hooks_ && hooks_->unknownCode) hooks_->unknownCode();
    else core::SIGNAL();
    con::console().clear(row, 0, row, 79);
    // Row 23 keeps the message (the hint row is redrawn) until a line is added.
    con::console().say(23, 3, fit(t852("Proizvod sa šifrom \"") + trim(code) + t852("\" ne postoji u skladištu."), 75));
    return false;
  }
  l = lineFromCard(*w);
  return true;
}

// The plain form's amount is quantity times price, with no discount or fee applied.
void LineEntry::MPR_GET(ReceiptLine& l) { l.amount = pl::gross(l.quantity, l.price); }

// Adds a line in this order: the receipt-size check, then the stock taken, then the line written.
// A failed write gives the stock back inside the same gate hold.
bool LineEntry::addLine(ReceiptLine& l, int row, bool warnNegative) {
  if (!lineFits(l, 0)) {
    con::console().clear(row, 0, row + 1, 79);
    return false;
  }
  {
    core::RunGateHold gate;  // the card and its line together, never half in a backup
    if (!takeStock(l, -l.quantity)) {
      con::console().clear(row, 0, row + 1, 79);
      return false;
    }
    if (!MPR_POH1(l)) {
      (void)takeStock(l, l.quantity);  // the goods stay on the card
      con::console().clear(row, 0, row + 1, 79);
      return false;
    }
  }
  // The stock warning comes after the gate is released, so its wait for a key happens outside the
  // hold. Row 23 is then cleared of cardLine's last message.
  if (warnNegative) warnStock(l, -l.quantity);
  con::console().clear(23, 0, 23, 79);
  lines_.push_back(l);
  cur_ = lines_.size() - 1;
  drawLine(cur_, true);
  drawTotals();
  return true;
}

// The code hook may rewrite the code and set the quantity; an emptied code adds nothing. Quantity
// defaults to 1.
void LineEntry::MAL_UN_UN2(std::optional<std::string> given) {
  const int row = newLineRow();
  const std::string code = given ? *given : readCode(row, "MAL_UN_UN2");
  if (code.empty()) return;
  std::string lookup = code;
  double quantity = 1;
  if (hooks_ && hooks_->code) hooks_->code(lookup, quantity);
  if (lookup.empty()) return;
  ReceiptLine l;
  if (isFreeCode(lookup) ? !freeLine(lookup, row, l, "MAL_UN_UN2") : !cardLine(lookup, row, l)) return;
  l.quantity = quantity;
  MPR_GET(l);
  // With askQuantity, the line is added without the negative-stock warning and its quantity is
  // edited at once. That edit is called with warnNegative false, so this path shows no warning at
  // all.
  if (!addLine(l, row, !s_.askQuantity)) return;
  if (s_.askQuantity) {
    changeQuantity(false);
    return;
  }
  // The cursor goes back past the last line, ready for the next code.
  cur_ = lines_.size();
  redraw();
}

// Adds a line in the boxed form. A free code gets the till's service VAT. A card code first passes
// MPR_MENU, where the cashier may step to another card. The quantity is proposed as 1.
void LineEntry::MAL_UN_UN3(std::optional<std::string> given) {
  con::Console& c = con::console();
  const int row = newLineRow();
  const std::string code = given ? *given : readCode(row, "MAL_UN_UN3");
  if (code.empty()) return;
  ReceiptLine l;
  const bool freeCode = isFreeCode(code);
  if (freeCode) {
    if (!freeLine(code, row, l, "MAL_UN_UN3")) return;
    l.vat = s_.serviceVat;
  } else {
    if (!cardLine(code, row, l)) return;
    if (!MPR_MENU(l, row)) {
      core::ZVUK();
      c.clear(row, 0, row + 1, 79);
      hint();
      return;
    }
  }
  l.quantity = 1;
  // The price is kept before editing, so levelling can compare the sold price with the card's.
  // Example: proposed 10.50 with a 0.50 fee gives a card price of 10.00.
  const double proposed = l.price;
  if (!MPR_GET7(l, proposed)) {
    c.clear(row, 0, row + 1, 79);
    hint();
    return;
  }
  if (!freeCode) offerLevelling(l, pl::toNumber(pl::cents(proposed) - pl::cents(l.packaging)));
  if (!addLine(l, row, true)) return;
  cur_ = lines_.size();
  redraw();
}

// Deleting a line returns its quantity to the card; recalling it takes the quantity again and must
// still fit the receipt. The record is deleted or recalled under the same gate hold. When that
// fails, the stock move is undone.
void LineEntry::toggleDelete() {
  ReceiptLine& l = lines_[cur_];
  const double delta = l.deleted ? -l.quantity : l.quantity;
  if (l.deleted && !lineFits(l, 0)) return;
  core::RunGateHold gate;  // the card and its line together, never half in a backup
  if (!takeStock(l, delta)) return;
  const bool ok = table_ && table_->goTo(l.recno).isOk() &&
                  (l.deleted ? table_->recall() : table_->remove()).isOk() && table_->commit().isOk();
  if (!ok) {
    (void)takeStock(l, -delta);  // the stock as the line still stands
    refuseLine(t852("Stavka nije promijenjena - račun je ostao kakav je bio."));
    redraw();
    return;
  }
  l.deleted = !l.deleted;
  redraw();
}

// Edits only the quantity. Esc or an unchanged value returns false, so no stock moves and nothing
// is written.
bool LineEntry::MPR_GET1(ReceiptLine& l, int row) {
  Value qty = Value::number(l.quantity);
  const int k = numberField(row, 43, fm::bindValue("M_KOLICINA", qty), s_.threeDecimals ? "999999.999" : "9999999.99",
                            {"MPR_GET1", __LINE__, "M_KOLICINA"})
                    .exitKey;
  if (k == con::keys::kEsc || qty.num() == l.quantity) return false;
  l.quantity = qty.num();
  l.amount = receiptLineAmount(l.quantity, l.price, l.packaging, l.discount);
  return true;
}

// Works on a copy. The card moves by old minus new quantity: 2 changed to 5 moves −3. The line on
// screen changes only once the write succeeds; otherwise the move is undone. The cursor always
// returns to add position.
void LineEntry::changeQuantity(bool warnNegative) {
  ReceiptLine& l = lines_[cur_];
  if (l.deleted) {
    core::ZVUK();
    return;
  }
  ReceiptLine changed = l;
  if (MPR_GET1(changed, rowOf(cur_)) && lineFits(changed, l.amount)) {
    const double old = l.quantity;
    bool moved = false;
    {
      core::RunGateHold gate;  // the card and its line together, never half in a backup
      if (takeStock(changed, old - changed.quantity)) {
        moved = MPR_POH1(changed);
        if (moved) l = changed;
        else (void)takeStock(changed, changed.quantity - old);
      }
    }
    if (moved && warnNegative) warnStock(l, old - l.quantity);
  }
  cur_ = lines_.size();
  redraw();
}

// Changes a line in the boxed form. The code is edited first; a new code must be on a card, and a
// line entered without a card cannot take one. The new card's line keeps the old quantity,
// discount and record number.
void LineEntry::changeLine() {
  con::Console& c = con::console();
  ReceiptLine old = lines_[cur_];
  if (old.deleted) {
    core::ZVUK();
    return;
  }
  const int row = rowOf(cur_);
  Value v = Value::character(fit(old.code, 15));
  if (fm::editField(c, row, 4, fm::bindValue("M_SIF_PRO1", v), "@K", {"MAL_UN_UN3", __LINE__, "M_SIF_PRO1"})
          .exitKey == con::keys::kEsc ||
      trim(v.text()).empty()) {
    redraw();
    return;
  }
  ReceiptLine l = old;
  if (trim(v.text()) != trim(old.code)) {
    tb::WorkArea* w = pl::activeWarehouse();
    if (old.noStock || !w || !pl::findProduct(trim(v.text()))) {
      core::SIGNAL();
      redraw();
      return;
    }
    l = lineFromCard(*w);
    l.quantity = old.quantity;
    l.discount = old.discount;
    l.recno = old.recno;
  }
  if (!MPR_GET7(l, l.price)) {
    redraw();
    return;
  }
  // The price of the line's card as it is now.
  if (tb::WorkArea* w = pl::activeWarehouse(); w && !l.noStock && pl::findProduct(trim(l.code)))
    offerLevelling(l, w->get("MALO_CIJ").num());
  // The old line's amount is passed as the one being replaced, so only the difference counts
  // toward the receipt limit.
  if (!lineFits(l, old.amount)) {
    redraw();
    return;
  }
  // The old quantity back to the old card, the new one from the new card.
  {
    core::RunGateHold gate;  // the cards and the line together, never half in a backup
    // Each failed step undoes the moves made before it, in reverse order.
    if (!takeStock(old, old.quantity)) {
      redraw();
      return;
    }
    if (!takeStock(l, -l.quantity)) {
      (void)takeStock(old, -old.quantity);
      redraw();
      return;
    }
    if (!MPR_POH1(l)) {
      (void)takeStock(l, l.quantity);
      (void)takeStock(old, -old.quantity);
      redraw();
      return;
    }
  }
  // The warning uses the new line's full quantity.
  warnStock(l, -l.quantity);
  lines_[cur_] = l;
  redraw();
}

// Flips the X field of the line's record, shown as "-" in column 0. Nothing happens in add mode or
// on deleted lines. When the write fails, the mark on screen stays as it was.
void LineEntry::toggleMark() {
  if (addMode() || lines_[cur_].deleted) {
    core::ZVUK();
    return;
  }
  ReceiptLine& l = lines_[cur_];
  const bool ok = table_ && table_->goTo(l.recno).isOk() &&
                  table_->replace("X", Value::character(l.marked ? " " : "X")).isOk() && table_->commit().isOk();
  if (ok) l.marked = !l.marked;
  else refuseLine(t852("Oznaka stavke nije upisana."));
  drawLine(cur_, true);
}

// Runs the receipt screen's key loop until Esc, or until a hook sets done_.
void LineEntry::run() {
  con::Console& c = con::console();
  auto& hot = c.hotKeys();
  redraw();
  for (;;) {
    // F6 is bound again before every key is read.
    hot.bind(con::keys::kF6, [this](con::HotKeyCall&) { F6_MAL_R1(s_, r_); });
    hint();
    if (addMode()) {
      keepVisible();
      c.say(rowOf(cur_), boxed_ ? 4 : 2, std::string(15, ' '));
      c.screen().setCursor(rowOf(cur_), boxed_ ? 4 : 2);
    }
    const int key = c.keyboard().read(std::nullopt, {boxed_ ? "MAL_UNB3" : "MAL_UNB2", __LINE__, ""}).key;
    const std::size_t n = lines_.size();
    // A key hook sees each key first; a key it handles skips the switch.
    if (hooks_ && hooks_->key && hooks_->key(key, *this)) {
      if (done_) return;
      continue;
    }
    // After reopen only the keys listed here are ignored, so new codes can still be entered.
    if (addOnly_ && (key == con::keys::kUp || key == con::keys::kPgUp || key == con::keys::kPgDn ||
                     key == con::keys::kHome || key == con::keys::kDel || key == con::keys::kF5 ||
                     key == con::keys::kCtrlQ || key == con::keys::kEnter))
      continue;
    switch (key) {
      case con::keys::kEsc:
        return;
      case con::keys::kUp:
        if (n == 0 || cur_ == 0) break;
        if (hooks_ && hooks_->upAllowed && !hooks_->upAllowed()) break;
        --cur_;
        redraw();
        break;
      case con::keys::kDown:
        // Down from the last line moves the cursor one past it, which returns to add mode.
        if (addMode()) break;
        ++cur_;
        redraw();
        break;
      case con::keys::kPgUp:
      case con::keys::kPgDn:
      case con::keys::kEnd: {
        const LineView at{top_, cur_};
        const std::optional<LineView> to = key == con::keys::kPgUp   ? pageUp(n, at, visible())
                                           : key == con::keys::kPgDn ? pageDown(n, at, visible())
                                                                     : pageEnd(n, visible());
        if (!to) {
          core::ZVUK();
          break;
        }
        top_ = to->top;
        cur_ = to->cur;
        redraw();
        break;
      }
      case con::keys::kHome:
        if (n == 0) { core::ZVUK(); break; }
        cur_ = 0;
        top_ = 0;
        redraw();
        break;
      case con::keys::kDel:
        if (addMode()) { core::ZVUK(); break; }
        toggleDelete();
        break;
      case con::keys::kF8:
        if (!companyRule(CompanyRule::NoDrawerKey, s_.company, s_.licence)) openDrawer(s_);
        break;
      case con::keys::kF9:
        toggleMark();
        break;
      case con::keys::kF5:
      case 17:  // Ctrl+Q
        // F5 and Ctrl+Q work only in the plain form while adding. They edit the last line. The
        // stock warning is skipped only for Ctrl+Q with askQuantity on.
        if (boxed_ || !addMode() || n == 0) { core::ZVUK(); break; }
        cur_ = n - 1;
        changeQuantity(!s_.askQuantity || key != 17);
        break;
      case con::keys::kEnter:
        if (addMode() || lines_[cur_].deleted) { core::ZVUK(); break; }
        if (boxed_) changeLine(); else changeQuantity(!s_.askQuantity);
        break;
      case con::keys::kF2:
      case con::keys::kF3:
      case con::keys::kF4:
      case con::keys::kCtrlF1 - 1:  // Ctrl+F2
      case con::keys::kCtrlF1 - 2:  // Ctrl+F3
        if (!addMode()) break;
        // The lookup whose key matches runs; a code it leaves in M_SIF_PRO1 becomes a new line.
        for (const partners::ProductLookup& l : partners::kProductLookups) {
          if (l.key != key) continue;
          core::setVarText("M_SIF_PRO1", std::string(15, ' '));
          partners::productLookup(l);
          const std::string code = trim(core::varText("M_SIF_PRO1"));
          if (!code.empty()) newLine(code);
          redraw();
        }
        break;
      default:
        if (!addMode()) {
          cur_ = n;
          redraw();
        }
        // Any other key is pushed back, so it becomes the first character of the code read for a
        // new line. F6 and non-positive keys only leave browse mode.
        if (key > 0 && key != con::keys::kF6) {
          c.keyboard().pushBack(key);
          newLine();
        }
        break;
    }
  }
}

namespace {

// A quantity typed on the quick card is a stock movement of its own kind:
// a STATIST row (so the quantity reconciliation keeps it) and the card's
// stock, both through the warehouse's steps under one posting journal.
constexpr const char* kQuickCardKind = "KAR";

// The context a quick card's run keeps: warehouse, code, quantity and the
// card's prices as the journal row carries them.
struct QuickMove {
  // The warehouse and product code of the card that was moved.
  std::string warehouse, code;
  // The quantity added, followed by the card's purchase, wholesale and retail prices as the
  // journal row carries them.
  double quantity = 0, purchase = 0, wholesale = 0, retail = 0;
  // The order here must match from(), which reads these six values after the journal's "KEY",
  // kind, number and date.
  std::vector<std::string> context() const {
    return {warehouse, code, std::to_string(quantity), std::to_string(purchase), std::to_string(wholesale),
            std::to_string(retail)};
  }
  // Rebuilds a movement from the journal's first record. Fewer than 10 fields, a missing "KEY" or
  // an unreadable number gives nullopt.
  static std::optional<QuickMove> from(const std::vector<std::string>& first) {
    // "KEY", kind, number, date, then the context.
    if (first.size() < 10 || first[0] != "KEY") return std::nullopt;
    try {
      return QuickMove{first[4], first[5], std::stod(first[6]), std::stod(first[7]), std::stod(first[8]),
                       std::stod(first[9])};
    } catch (...) {
      return std::nullopt;
    }
  }
};

// Writes a KAR row in STATIST with the quantity as incoming, then moves the card's stock, both as
// steps of one journalled run. The context is saved with the run, so a run cut off can be rebuilt
// by quickMoveOf.
core::PostingOutcome runQuickMove(const core::DocKey& key, const QuickMove& m) {
  core::RowFields row{{"DOK", Value::character(key.kind)},
                      {"BR_DOK", Value::number(double(key.number))},
                      {"DATUM", Value::date(key.date)},
                      {"SIF_PRO1", Value::character(m.code)},
                      {"SKLAD", Value::character(m.warehouse)},
                      {"ULAZ", Value::number(m.quantity)},
                      {"CIJENA", Value::number(m.retail)},
                      {"NAB_CIJ", Value::number(m.purchase)},
                      {"VEL_CIJ", Value::number(m.wholesale)},
                      {"MAL_CIJ", Value::number(m.retail)}};
  std::unique_ptr<core::RowsStep> journal = warehouse::journalStep({row}, true);
  journal->setWriteOnly();
  std::unique_ptr<core::PostingStep> stock = warehouse::stockStep(m.warehouse, m.code, m.quantity);
  core::StepRun how;
  how.remove = false;
  how.context = m.context();
  return core::runSteps(key.fileName(), key, {journal.get(), stock.get()}, how);
}

// The last number of the quick card's journal rows (0: none yet).
long lastQuickNumber() {
  // Returns −1 when the journal table cannot be opened, and 0 when it holds no KAR rows. Seeking
  // "KAR" on order 2 and reading on while DOK stays KAR gives the largest BR_DOK.
  core::SelectGuard keep;
  const core::CompanyTable& t = warehouse::journalTable();
  if (!core::ensureOpen(t, false, core::openWait())) return -1;
  tb::WorkArea& a = *core::areaOf(t.alias());
  (void)a.setOrder(2);
  long last = 0;
  for (tb::Status st = a.seek(Value::character(kQuickCardKind)); st.isOk() && !a.eof(); st = a.skip(1)) {
    if (trim(a.get("DOK").text()) != kQuickCardKind) break;
    last = std::max(last, long(a.get("BR_DOK").num()));
  }
  return last;
}

// The quick card's run `n` and its date, as its journal keeps them.
std::optional<std::pair<QuickMove, platform::DayNumber>> quickMoveOf(long n) {
  // Reads the run's saved records. The date comes back from the fourth field as a day number;
  // unreadable data gives nullopt.
  const auto records = core::PostingJournal::peek("DBFVAR", core::DocKey{kQuickCardKind, n, 0}.fileName());
  const std::optional<QuickMove> m = records.empty() ? std::nullopt : QuickMove::from(records.front());
  if (!m) return std::nullopt;
  try {
    return std::pair{*m, platform::DayNumber(std::stol(records.front()[3]))};
  } catch (...) {
    return std::nullopt;
  }
}

// Finishes the quick card's run `n` left behind: the code it moved, nullopt
// when it could not be finished.
std::optional<std::string> finishQuickMove(long n) {
  // Runs the movement again with its saved context and date. Returns the code only when the run
  // completes.
  const auto m = quickMoveOf(n);
  if (!m || !runQuickMove({kQuickCardKind, n, m->second}, m->first).complete) return std::nullopt;
  return m->first.code;
}

// Finishes a quick card's run left cut off (its number is the last one
// written or the next); false when one is left and could not be finished.
// The codes of the runs finished go to `finished`.
bool finishQuickMoves(long last, std::vector<std::string>* finished = nullptr) {
  // The run after the last numbered one is checked too, since a run can be cut off before its own
  // journal row is written.
  for (long n : {last, last + 1}) {
    if (n <= 0 || !core::PostingJournal::leftBehind("DBFVAR", core::DocKey{kQuickCardKind, n, 0}.fileName())) continue;
    const std::optional<std::string> code = finishQuickMove(n);
    if (!code) return false;
    if (finished) finished->push_back(*code);
  }
  return true;
}

}  // namespace

void registerQuickCardResume() {
  // Cut-off runs are found by the "KAR_" journal prefix. The outcome names the product code when
  // the run can be read, or the journal's name otherwise. The outcome is returned whether or not
  // the finish succeeds.
  const std::string prefix = std::string(kQuickCardKind) + "_";
  core::registerCutOffResume(prefix, "", [prefix](std::string_view, const std::string& name) {
    const long n = core::journalNumber(name, prefix);
    if (n <= 0) return core::ResumeOutcome{};
    const auto m = quickMoveOf(n);
    core::ResumeOutcome o{t852("količine artikla ") + (m ? m->first.code : name), {}};
    if (m) (void)finishQuickMove(n);
    return o;
  });
}

namespace {

// A quick card's run cut off (the station switched off inside it) is
// finished as the form opens, and row 24 says so.
void finishCutOffQuickMoves() {
  // Finishes left runs before the form opens and reports each code on row 24. A run that cannot be
  // finished is left for a later opening.
  const long last = lastQuickNumber();
  std::vector<std::string> finished;
  if (last < 0) return;
  (void)finishQuickMoves(last, &finished);
  for (const std::string& code : finished)
    warehouse::message24(core::finishedMessage(t852("količine artikla ") + code));
}

// Adds the quick card's quantity to the card `code` of the active
// warehouse, with its journal row. Row 24 tells what could not be done.
void addQuickQuantity(tb::WorkArea& cards, const std::string& code, double quantity) {
  // Leftover runs are finished first, and the last number is read again. The new run then takes
  // the next number, dated today.
  const std::optional<warehouse::Warehouse> w = warehouse::activeWarehouse();
  if (!w || !warehouse::seekCode(cards, code)) return;
  QuickMove m{w->name, code, quantity, cards.get("NAB_CIJ2").num(), cards.get("VELE_CIJ").num(),
              cards.get("MALO_CIJ").num()};
  long last = lastQuickNumber();
  core::PostingOutcome out;
  if (last >= 0 && finishQuickMoves(last)) {
    last = lastQuickNumber();
    if (last >= 0) out = runQuickMove({kQuickCardKind, last + 1, platform::dates::today()}, m);
  }
  // When no run completed, row 24 says whether part was written (naming the table that stopped it)
  // or nothing moved.
  if (out.complete) return;
  if (out.written) warehouse::message24(core::stoppedMessage(t852("količine artikla ") + code, out.failedTable, true), 3);
  else warehouse::message24(t852("Kartica ili dnevnik su zauzeti - količina nije dodana, unos ponovite kasnije."), 3);
}

// The packaging fee as KONTO keeps it: the trimmed text of the amount.
std::string feeText(double fee) { return trim(transform(fee, "999999999.99")); }

// A fee the card's KONTO cannot keep whole as text (a receipt line's
// AMBALAZA holds the same): the message, or "".
std::string feeRefusal(const tb::WorkArea& cards, double fee) {
  // KONTO's width limits the fee. A negative fee's limit uses one digit less, since the minus sign
  // takes a character. Example: with width 6, "123.45" fits and "1234.50" is refused.
  const int i = cards.fieldIndex("KONTO");
  const int width = i < 0 ? 0 : cards.table().fields()[std::size_t(i)].length;
  if (int(feeText(fee).size()) <= width) return {};
  return fee < 0 ? t852("Ambalaža je premala (najmanje -") + platform::numfmt::fieldLargest(width - 1, 2) + ") !"
                 : t852("Ambalaža je prevelika (najviše ") + platform::numfmt::fieldLargest(width, 2) + ") !";
}

}  // namespace

// The quick card form: code, name, VAT, retail price and a last field. Under the company rule the
// last field is a quantity added to the card through a KAR movement; otherwise it is the packaging
// fee kept in KONTO.
void MAL_UNUL(const TillSettings& s) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  const bool quantity = companyRule(CompanyRule::QuantityInCardForm, s.company, s.licence);
  if (quantity) finishCutOffQuickMoves();
  c.box(12, 10, 18, 69, con::kFrameDoubleFill);
  c.say(13, 11, t852("Šifra:  "));
  c.say(14, 11, "Naziv:  ");
  c.say(15, 11, "PDV (%):");
  c.say(16, 11, "Cijena: ");
  c.say(17, 11, quantity ? t852("Količina:") : "Ambal.: ");
  Value code = Value::character(std::string(15, ' '));
  if (fm::editField(c, 13, 25, fm::bindValue("M_SIF", code), "@!", {"MAL_UNUL", __LINE__, ""}).exitKey ==
          con::keys::kEsc ||
      trim(code.text()).empty())
    return;
  tb::WorkArea* w = pl::activeWarehouse();
  if (!w) return;
  (void)w->setOrder(1);
  const bool exists = warehouse::seekCode(*w, trim(code.text()));
  // The name as wide as the card holds it, so that nothing is cut by passing through.
  const int nameField = w->fieldIndex("NAZIV1");
  // The name field is as wide as the card's NAZIV1, or 40 when the card has no such field.
  const std::size_t nameWidth = nameField >= 0 ? std::size_t(w->table().fields()[std::size_t(nameField)].length) : 40;
  Value name = Value::character(exists ? fit(w->get("NAZIV1").text(), nameWidth) : std::string(nameWidth, ' '));
  // A new card takes its VAT from the POREZ variable. In quantity mode the last field starts at 0.
  Value vat = Value::number(exists ? w->get("POREZ").num() : core::var("POREZ").num());
  Value price = Value::number(exists ? w->get("MALO_CIJ").num() : 0);
  Value fee = Value::number(exists && !quantity ? warehouse::textValue(trim(w->get("KONTO").text())) : 0);
  const auto refuse = [](const std::string& m) {
    core::ZVUK();
    core::rowMessage(m);
    return false;
  };
  fm::Form f(c);
  const std::string cards = w->alias();
  f.add(14, 25, fm::storedIn(fm::bindValue("M_NAZ", name), cards, "NAZIV1"), "@!");
  tillDigits(f.add(15, 25, fm::storedIn(fm::bindValue("M_POR", vat), cards, "POREZ"), "99.99")).valid([&](const Value& v) {
    const std::string m = cardNumberRefusal(*w, "POREZ", v.num(), "PDV");
    return m.empty() || refuse(m);
  });
  tillDigits(f.add(16, 25, fm::storedIn(fm::bindValue("M_CIJ", price), cards, "MALO_CIJ"), "999999999.99"))
      .valid([&](const Value& v) {
        // A zero price is refused without a message.
        if (v.num() == 0) return false;
        const std::string m = cardNumberRefusal(*w, "MALO_CIJ", v.num(), "Cijena");
        return m.empty() || refuse(m);
      });
  // The packaging fee is kept as text in the card's account field.
  fm::Binding feeBinding = fm::bindValue("M_AMB", fee);
  if (!quantity) feeBinding = fm::storedIn(std::move(feeBinding), cards, "KONTO");
  tillDigits(f.add(17, 25, std::move(feeBinding), "999999999.99")).valid([&](const Value& v) {
    const std::string m = quantity ? cardNumberRefusal(*w, "SKL_KOL", v.num(), t852("Količina")) : feeRefusal(*w, v.num());
    return m.empty() || refuse(m);
  });
  if (f.run({"MAL_UNUL", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  core::clearRow(24);
  core::RowFields row = {{"NAZIV1", name}, {"POREZ", vat}, {"MALO_CIJ", price}};
  if (!quantity) row.push_back({"KONTO", Value::character(feeText(fee.num()))});
  // The row is checked before any record is added or locked.
  if (core::tooLarge(*w, row)) return;  // checked whole before the card is locked: no half card
  // The card is appended or locked in its own area: the form opens over a
  // receipt, whose line table is the one selected.
  core::SelectGuard keep;
  (void)tb::workAreas().select(w->number());
  if (!exists) {
    // A new card gets a blank record, and its code is written first.
    if (!core::ADD_REC()) return;
    row.insert(row.begin(), {"SIF_PRO1", Value::character(trim(code.text()))});
  } else if (!core::REC_LOCK()) {
    return;
  }
  const bool written = core::putRow(*w, row);
  if (!written && !exists) {
    // A refused write leaves no half card: the new row blank and deleted.
    for (const auto& [field, v] : row) (void)w->replace(field, Value());
    (void)w->remove();
  }
  (void)w->unlock();
  // Commit follows unlock. A failed commit or a refused write reports on row 24 and adds no
  // quantity.
  if (!w->commit().isOk() || !written) {
    warehouse::message24(t852("Kartica nije upisana - ništa nije promijenjeno ! (tipka)"));
    return;
  }
  // The quantity is added only after the card is written, and only when it is not zero.
  if (quantity && fee.num() != 0) addQuickQuantity(*w, trim(code.text()), fee.num());
}

}  // namespace zolt::retail
