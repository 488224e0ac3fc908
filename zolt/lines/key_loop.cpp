/*
 * Runs the document line screen. drawLineScreen paints the frame, and runKeyLoop reads keys and
 * hands them either to the walking routines (S_GORE, S_DOLE, PG_UP, PG_DN, HOME, NA_KRAJ) or to
 * the line operations (UN_DOK2 for a new line, PROM for a change, BRIS for delete or restore).
 * Each line takes two screen rows from row 5 down, and ctx.red is the top row of the current one.
 * ctx.mDod chooses the mode: in append mode, typing starts a new line below the last; in walking
 * mode, the line table's current record is the highlighted line. The operations fill the forms
 * here and leave stock and totals to storeNewLine, storeChangedLine and toggleDeleted, with row 22
 * used for questions, hints and warnings.
 */
#include "zolt/lines/key_loop.h"

#include "zolt/core/modules.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/partners/lookups.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/rules.h"

namespace zolt::partners::lines {

using core::t852;
namespace keys = con::keys;

namespace {

// Top screen row of the first shown line; rows 5 to 18 hold seven two-row lines.
constexpr int kFirstRow = 5;
// The Ctrl+F2 and Ctrl+F3 key codes sit just below Ctrl+F1's, so they are derived from it.
constexpr int kCtrlF2 = keys::kCtrlF1 - 1;
constexpr int kCtrlF3 = keys::kCtrlF1 - 2;
constexpr const char* kInverse = "N/W";
// Pictures for the line columns: quantity at column 20, price at 33, discount and VAT at 49,
// amount at 56.
constexpr const char* kQty = "999999999.99";
constexpr const char* kPrice = "9999999999.99";
constexpr const char* kPercent = "999.99";
constexpr const char* kAmount = "999,999,999,999.99";

con::Console& console() { return con::console(); }
tb::WorkArea* lineTable(const Context& ctx) { return tb::workAreas().find(ctx.dBaza); }

void errorTone() { core::ZVUK_UPOZ(); }
void secondTone() { core::SIGNAL(); }

std::string fmt(double v, std::string_view picture) { return platform::expr::transform(Value::number(v), picture); }

// The running total is shown at row 1, column 60, after the "Ukupni iznos" label.
void showTotal(const Context& ctx) { console().say(1, 60, fmt(toNumber(ctx.mZbroj), "9999999999999999.99")); }

void showWarehouse(std::string_view name) {
  console().say(1, 1, t852("Skladište: "));
  // The name is padded to 10 so that a shorter name fully covers a longer one shown before it.
  console().say(1, 12, padded(name, 10), kInverse);
}

void hint(const std::string& text) {
  // Only columns 3 to 78 are cleared, so anything outside them on row 22 stays.
  console().clear(22, 3, 22, 78);
  console().say(22, 3, text);
}

void cursor(bool on) {
  console().screen().setCursorShape(on ? con::CursorShape::Normal : con::CursorShape::None);
}

// A question on row 22 with its answers; the chosen answer's number, 0 on Esc.
int ask(std::string_view question, std::initializer_list<std::pair<int, std::string_view>> answers, int initial,
        int line) {
  con::Console& c = console();
  c.clear(22, 0, 22, 79);
  c.say(22, 3, question);
  // The help context passed to the menu names UN_DOK2 and the caller's line, whichever routine
  // asks.
  const int k = con::menuChoose(c, con::rowMenu(22, answers), initial, {"UN_DOK2", line, ""});
  c.clear(22, 0, 22, 79);
  return k;
}

// "Da"/"Ne" on row 22 after the question, "Da" proposed; true for "Da".
bool askCorrect(std::string_view question, int line) {
  con::Console& c = console();
  c.clear(22, 0, 22, 79);
  c.say(22, 3, question);
  const bool yes = con::askYesNo(c, {.row = 22, .yesCol = 50, .noCol = 55}, {"UN_DOK2", line, ""}).value_or(false);
  c.clear(22, 0, 22, 79);
  return yes;
}

// A message on row 22 until a key, with the cursor hidden.
void warn(std::string_view text) {
  con::Console& c = console();
  // The cursor shape is saved and put back, so a warning given in either mode leaves the cursor as
  // it found it.
  const con::CursorShape shape = c.screen().cursorShape();
  cursor(false);
  c.clear(22, 3, 22, 78);
  c.say(22, 3, text);
  c.keyboard().wait(std::nullopt);
  c.clear(22, 3, 22, 78);
  c.screen().setCursorShape(shape);
}

void stockWarnings(const Line& l) {
  // Services and lines outside the stock file have no card quantity to warn about.
  if (l.outsideStock() || l.usluga) return;
  switch (stockWarning(l.sifPro1)) {
    case Warning::Negative:
      errorTone();
      warn(t852("Količina na skladištu negativna!"));
      break;
    case Warning::BelowSignal:
      secondTone();
      warn(t852("Količina ispod signalne količine!"));
      break;
    case Warning::None:
      break;
  }
}

// The code field at (row, 5) on the variable M_SIF_PRO1; the trimmed code,
// or nullopt when left with Esc. `ctrlKeys`: Ctrl+F2 and Ctrl+F3 bound too.
std::optional<std::string> askCode(const Context& ctx, std::string_view picture, bool ctrlKeys, int line) {
  con::Console& c = console();
  // The product lookup keys are bound for the whole field edit. Ctrl+F2 and Ctrl+F3 are then taken
  // off again when the caller did not ask for them, and every lookup key is unbound after the
  // edit.
  bindProductKeys();
  if (!ctrlKeys) {
    c.hotKeys().unbind(kCtrlF2);
    c.hotKeys().unbind(kCtrlF3);
  }
  fm::FormResult r = fm::editField(c, ctx.red, 5, fm::bindVariable("M_SIF_PRO1"), picture, {"UN_DOK2", line, "M_SIF_PRO1"});
  unbindProductKeys();
  // Only Esc counts as leaving. Any other exit key returns the trimmed text, which may be empty.
  if (r.exitKey == keys::kEsc) return std::nullopt;
  return core::trim(core::varText("M_SIF_PRO1"));
}

// A non-empty code, asked until typed or Esc.
std::optional<std::string> askNonEmptyCode(const Context& ctx, std::string_view preset) {
  // The preset is padded to the field's 15 characters, so a lookup's chosen code shows as the
  // field's starting text.
  core::setVarText("M_SIF_PRO1", padded(preset, 15));
  for (;;) {
    console().say(ctx.red, 5, std::string(15, ' '), kInverse);
    std::optional<std::string> code = askCode(ctx, "", true, __LINE__);
    // An empty code loops: the variable is blanked and the field is asked again, so only Esc or a
    // typed code ends the loop.
    if (!code || !code->empty()) return code;
    core::setVarText("M_SIF_PRO1", std::string(15, ' '));
  }
}

// The levelling offer after a line form; `cardPrice`/`cardVat` of the card
// the line was taken from.
void offerLevelling(const Context& ctx, const Line& l, double cardPrice, double cardVat, bool change) {
  const Levelling v = levellingFor(ctx, l, cardPrice, cardVat, change);
  if (!v.offered) return;
  // The third answer "Kol." is proposed first. Esc gives 0, which, like "Ne" (2), passes nothing
  // to the levelling.
  const int k =
      ask(t852("Želite nivelirati cijene na skladištu ? "), {{50, "Da"}, {55, "Ne"}, {60, "Kol."}}, 3, __LINE__);
  // Even a "Da" or "Kol." answer does nothing when levellingFor allows the question but not the
  // call, which is the case on a material warehouse.
  if (!v.call || (k != 1 && k != 3)) return;
  warehouse::PriceChange ch;
  ch.code = core::trim(l.sifPro1);
  ch.newPrice = v.price;
  ch.kind = v.kind == "M" ? 'M' : 'V';
  ch.date = v.date;
  ch.quantity = l.kolicina;
  // "Da" calls SKL_NVII. "Kol." calls SKL_NVI3, which receives the line's quantity as well. The
  // results of both are ignored.
  if (k == 1)
    (void)warehouse::SKL_NVII(ch);
  else
    (void)warehouse::SKL_NVI3(ch);
}

// Clears both rows of the current line.
void clearLineRows(const Context& ctx) { console().clear(ctx.red, 0, ctx.red + 1, 79); }

// The current row of the line table into ctx.line, drawn highlighted.
void highlightCurrent(Context& ctx) {
  ctx.line = DOK_REV1(ctx);
  DOK_PR_RED(ctx, true, true);
}

// Append mode on the row below the last line.
void enterAppend(Context& ctx) {
  ctx.mDod = true;
  ctx.line = DOK_IN1(ctx);
  // A new line belongs to the active warehouse, whose name SKL_NAZ holds.
  ctx.line.sklad = core::varText("SKL_NAZ");
}

}  // namespace

void drawLineScreen(Context& ctx, std::string_view title) {
  con::Console& c = console();
  core::SM("FAK_UN");
  c.clear(0, 0, 0, 79);
  core::SREDINA(title, 0);
  c.say(1, 45, "Ukupni iznos: ");
  showTotal(ctx);
  c.say(3, 0, t852("Rbr. Šifra/Naziv      Količina         Cijena  Rabat%/PDV%        Iznos"));
  showWarehouse(core::varText("SKL_NAZ"));
  // The hint texts are filled in only when the caller left them empty, and poruka3 gets a default
  // only for invoices.
  if (ctx.poruka1.empty()) ctx.poruka1 = t852("Pretraž.:(Ctrl+F2=kol>0) (*DIO) F2-naziv, F3-šifra1, F4-šifra2");
  if (ctx.poruka2.empty())
    ctx.poruka2 = "ENTER - mijenjanje podataka, " + std::string("\x18 \x19") + " PgUp PgDn Home End Esc" +
                  std::string(7, ' ');
  if (ctx.poruka3.empty() && ctx.kind == DocKind::Invoice) ctx.poruka3 = "Upis proizvoda...";
}

void DOK_PR_RED(Context& ctx, bool highlight, bool withName) {
  con::Console& c = console();
  const Line& l = ctx.line;
  const int r = ctx.red;
  // Only the editable columns (code, quantity, price, discount, amount, name) take the inverse
  // colour; the markers and flags stay plain.
  const std::string colour = highlight ? kInverse : "";
  auto put = [&](int row, int col, const std::string& text) {
    if (colour.empty())
      c.say(row, col, text);
    else
      c.say(row, col, text, colour);
  };
  // Column 0 marks a deleted line with "*", column 1 shows the number, and column 4 shows an arrow
  // on the highlighted line.
  c.say(r, 0, l.stvkObr ? "*" : " ");
  c.say(r, 1, padded(std::to_string(l.rbrStvk) + ".", 3));
  c.say(r, 4, highlight ? "\x1A" : " ");
  put(r, 5, padded(l.sifPro1, 15));
  put(r, 20, fmt(l.kolicina, kQty));
  put(r, 33, fmt(l.cijena, kPrice));
  // An "A" at column 47 flags a line carrying a packaging fee.
  c.say(r, 47, l.ambalaza != 0 ? "A" : " ");
  put(r, 49, fmt(l.rabat, kPercent));
  put(r, 56, fmt(toNumber(l.iznos), kAmount));
  if (withName) {
    c.say(r + 1, 5, "\xC0\x1A");
    put(r + 1, 7, padded(l.naziv1, 40));
    c.say(r + 1, 49, fmt(l.prz, kPercent));
  }
  // Drawing a line also shows its warehouse on row 1, so the header follows the line on screen.
  showWarehouse(l.sklad);
}

void DOK_STR(Context& ctx) {
  con::Console& c = console();
  tb::WorkArea* a = lineTable(ctx);
  c.clear(kFirstRow, 0, 20, 79);
  ctx.red = kFirstRow;
  if (!a || a->recordCount() == 0) return;
  // At end of file, the table first goes to the last line, so the page starts there and shows at
  // least that line.
  if (a->eof()) (void)a->goBottom();
  std::uint32_t last = 0;
  // Draws up to seven lines, two rows apart, from the current record. For a full page, rows 5, 7,
  // …, 17 are used, and ctx.red ends at 19.
  for (int i = 0; i < 7 && !a->eof(); ++i, (void)a->skip(1)) {
    ctx.line = DOK_REV1(ctx);
    DOK_PR_RED(ctx, false, true);
    last = a->recno();
    ctx.red += 2;
  }
  (void)a->goTo(last);
  ctx.red -= 2;
  highlightCurrent(ctx);
}

namespace {

// The line table for HOME and End: walking mode on, PORUKA2 shown; nullptr
// (with the tone) when the document has no lines.
tb::WorkArea* startWalking(Context& ctx) {
  tb::WorkArea* a = lineTable(ctx);
  if (!a || a->recordCount() == 0) {
    errorTone();
    return nullptr;
  }
  // Leaving append mode clears the half-typed new line's rows before walking starts.
  if (ctx.mDod) clearLineRows(ctx);
  ctx.mDod = false;
  cursor(false);
  hint(ctx.poruka2);
  return a;
}

// The first page drawn, its first line highlighted at row 5.
void firstPage(Context& ctx, tb::WorkArea& a) {
  (void)a.goTop();
  // DOK_STR leaves the page's last line highlighted, so it is redrawn plain before the first line
  // at row 5 takes the highlight.
  DOK_STR(ctx);
  DOK_PR_RED(ctx, false, true);
  (void)a.goTop();
  ctx.red = kFirstRow;
  highlightCurrent(ctx);
}

}  // namespace

void HOME(Context& ctx) {
  if (tb::WorkArea* a = startWalking(ctx)) firstPage(ctx, *a);
}

void NA_KRAJ(Context& ctx) {
  tb::WorkArea* a = startWalking(ctx);
  if (!a) return;
  (void)a->goBottom();
  (void)a->skip(-6);
  if (a->bof()) (void)a->goBottom();
  DOK_STR(ctx);
}

void PG_DN(Context& ctx) {
  tb::WorkArea* a = lineTable(ctx);
  if (!a || ctx.mDod || a->eof()) {
    errorTone();
    return;
  }
  const std::uint32_t at = a->recno();
  int following = 0;
  while (following < 8 && (void(a->skip(1)), !a->eof())) ++following;
  (void)a->goTo(at);
  if (following <= 7) {
    errorTone();
    return;
  }
  (void)a->skip(7);
  DOK_STR(ctx);
}

void PG_UP(Context& ctx) {
  tb::WorkArea* a = lineTable(ctx);
  if (!a || a->recordCount() == 0) {
    errorTone();
    return;
  }
  if (ctx.mDod) {
    clearLineRows(ctx);
    ctx.mDod = false;
    (void)a->goBottom();
    // Leaving append mode highlights the last line one line (two rows) above the new line's row,
    // never above row 5.
    ctx.red = std::max(kFirstRow, ctx.red - 2);
    highlightCurrent(ctx);
  }
  cursor(false);
  hint(ctx.poruka2);
  // A record number below 7 refuses the page up with the tone. Otherwise the page starts 12
  // records back: from record 20, the page starts at 8; a skip past the top starts at the first
  // line.
  if (a->recno() < 7) {
    errorTone();
    return;
  }
  (void)a->skip(-12);
  if (a->bof()) (void)a->goTop();
  DOK_STR(ctx);
}

void S_DOLE(Context& ctx) {
  tb::WorkArea* a = lineTable(ctx);
  if (!a || ctx.mDod) return;
  DOK_PR_RED(ctx, false, true);
  (void)a->skip(1);
  ctx.red += 2;
  // Past row 18, rows 5 to 18 scroll up by two, and the new current line takes the last pair of
  // rows.
  if (ctx.red > 18) {
    console().screen().scroll(kFirstRow, 0, 18, 79, 2, console().standardAttr());
    ctx.red -= 2;
  }
  // Stepping past the last line enters append mode on the row below it, with the cursor shown for
  // typing.
  if (a->eof()) {
    (void)a->goBottom();
    enterAppend(ctx);
    showWarehouse(ctx.line.sklad);
    cursor(true);
    return;
  }
  highlightCurrent(ctx);
}

void S_GORE(Context& ctx) {
  tb::WorkArea* a = lineTable(ctx);
  if (!a) return;
  hint(ctx.poruka2);
  if (ctx.mDod) {
    // Without lines, append mode is kept and nothing moves.
    if (a->recordCount() == 0) return;
    clearLineRows(ctx);
    ctx.mDod = false;
    cursor(false);
    (void)a->goBottom();
  } else {
    (void)a->skip(-1);
    // On the first line, the step is undone and nothing else changes.
    if (a->bof()) {
      (void)a->goTop();
      return;
    }
    (void)a->skip(1);
    ctx.line = DOK_REV1(ctx);
    DOK_PR_RED(ctx, false, true);
    (void)a->skip(-1);
  }
  ctx.red -= 2;
  // Above row 5, rows 5 to 18 scroll down by two, and the current line stays at row 5.
  if (ctx.red < kFirstRow) {
    console().screen().scroll(kFirstRow, 0, 18, 79, -2, console().standardAttr());
    ctx.red = kFirstRow;
  }
  highlightCurrent(ctx);
}

void DOK_MENU(Context& ctx) {
  con::Console& c = console();
  // Starts true; only the "Prekid" or Esc branch sets it false, which callers read as abandoning
  // the line.
  ctx.menuKon = true;
  tb::WorkArea* w = activeWarehouse();
  for (;;) {
    c.clear(22, 0, 22, 79);
    const int k = con::menuChoose(c, con::rowMenu(22, {{15, "Da"}, {25, "-"}, {34, "+"}, {43, "Info"}, {55, "Prekid"}}),
                                  1, {"DOK_MENU", __LINE__, ""});
    c.clear(22, 0, 22, 79);
    switch (k) {
      case 1:
        return;
      case 2:
      case 3: {
        if (!w) return;
        (void)w->skip(k == 2 ? -1 : 1);
        // At either end of the warehouse the card stays on the last one, the tone sounds, and the
        // bar returns with the line as it stands, still accepted.
        if (w->bof() || w->eof()) {
          if (w->eof()) (void)w->skip(-1);
          errorTone();
          return;
        }
        // "-" and "+" replace the product values with the neighbouring card's, keeping the
        // quantity, discount and number, and the bar is offered again.
        ctx.line = lineFromCard(ctx, *w, ctx.line);
        DOK_PR_RED(ctx, true, true);
        break;
      }
      case 4: {
        con::ScreenGuard keep(c);
        PP_INFO();
        break;
      }
      default: {  // "Prekid", or Esc
        // The line is emptied but keeps its number. "Prekid" shows the active warehouse again with
        // the error tone; Esc gives the second tone.
        const std::uint32_t number = ctx.line.rbrStvk;
        ctx.line = DOK_IN1(ctx);
        ctx.line.rbrStvk = number;
        clearLineRows(ctx);
        if (k == 5) {
          showWarehouse(core::varText("SKL_NAZ"));
          errorTone();
        } else {
          secondTone();
        }
        ctx.menuKon = false;
        return;
      }
    }
  }
}

void PR_KONTO() {}

bool DOK_GET(Context& ctx) {
  con::Console& c = console();
  Line& l = ctx.line;
  Value name = Value::character(padded(l.naziv1, 40));
  // The form works on copies of the line values, with widths matching the pictures, and copies
  // them back after every run.
  Value qty = Value::number(l.kolicina, 12, 2), price = Value::number(l.cijena, 13, 2),
        discount = Value::number(l.rabat, 6, 2);
  c.say(ctx.red + 1, 49, fmt(l.prz, kPercent));
  c.hotKeys().bind(keys::kF9, [](con::HotKeyCall&) { PR_KONTO(); });
  fm::FormResult r;
  for (;;) {
    hint(ctx.poruka3);
    fm::Form f(c);
    f.add(ctx.red + 1, 7, fm::bindValue("M_NAZIV1", name));
    f.add(ctx.red, 20, fm::bindValue("M_KOLICINA", qty), kQty);
    f.add(ctx.red, 33, fm::bindValue("M_CIJENA", price), kPrice);
    // A discount the line table cannot hold (100 % and over) is refused here.
    f.add(ctx.red, 49, fm::bindValue("M_RABAT", discount), kPercent).valid([&ctx](const Value& v) {
      const std::string m = discountMessage(ctx, v.num());
      if (m.empty()) return true;
      errorTone();
      warn(m);
      hint(ctx.poruka3);
      return false;
    });
    r = f.run({"DOK_GET", __LINE__, ""});
    l.naziv1 = name.text();
    l.kolicina = qty.num();
    l.cijena = price.num();
    // The values are copied back before the Esc test, so an Esc still keeps what was typed.
    l.rabat = discount.num();
    // Esc leaves whatever a field holds: a line that does not fit is then
    // refused when it is stored, never written.
    if (r.exitKey == keys::kEsc) break;
    const std::string tooBig = tooBigMessage(ctx, l);
    // A line that fits ends the loop. One that does not shows its message and runs the form again
    // on the same values.
    if (tooBig.empty()) break;
    errorTone();
    warn(tooBig);
  }
  c.hotKeys().unbind(keys::kF9);
  c.clear(22, 0, 22, 79);
  // The amount is computed once the form is left, whether by Esc or not, and shown inverse at
  // column 56.
  l.iznos = l.amount();
  c.say(ctx.red, 56, fmt(toNumber(l.iznos), kAmount), kInverse);
  return r.exitKey != keys::kEsc;
}

void UN_DOK(Context& ctx) {
  if (!ctx.mDod) return;
  cursor(true);
  ctx.line = DOK_IN1(ctx);
  // A printable key that started the line is pushed back, so it becomes the code field's first
  // character.
  if (ctx.ti >= 32 && ctx.ti < 256) console().keyboard().pushBack(ctx.ti);
  UN_DOK2(ctx);
}

void UN_DOK2(Context& ctx) {
  con::Console& c = console();
  tb::WorkArea* a = lineTable(ctx);
  if (!a) return;
  Line& l = ctx.line;
  // The number shown for a new line assumes it becomes the table's next record.
  const std::uint32_t shown = a->recordCount() + 1;
  auto abandon = [&] {
    clearLineRows(ctx);
    ctx.line = DOK_IN1(ctx);
    ctx.line.sklad = core::varText("SKL_NAZ");
    c.clear(22, 0, 22, 79);
  };

  std::optional<std::string> code = askNonEmptyCode(ctx, l.sifPro1);
  if (!code) return abandon();
  double cardPrice = 0, cardVat = 0;
  const double rabat = l.rabat;
  // The code "!" starts a line outside the stock file. It asks a second code, keeps the discount
  // typed so far, and takes its account and VAT from the KNT_USL and PRZ_USL settings. It skips
  // the confirmation bar and the levelling.
  if (*code == "!") {
    errorTone();
    hint(t852("Upisivanje nepostojećeg proizvoda ili usluge"));
    code = askNonEmptyCode(ctx, "");
    if (!code) return abandon();
    l = DOK_IN1(ctx);
    l.rabat = rabat;
    l.sifPro1 = *code;
    l.sklad = std::string(kOutsideStock);
    l.konto = core::varText("KNT_USL");
    l.prz = lineVatRate(ctx.kind, core::var("PRZ_USL").num(), ctx.mVr3);
    ctx.noviPr = true;
    l.rbrStvk = shown;
    DOK_PR_RED(ctx, true, true);
  } else {
    tb::WorkArea* w = activeWarehouse();
    // A code that matches no card by code or EAN abandons the line with the tone.
    if (!w || !findProduct(*code)) {
      errorTone();
      return abandon();
    }
    ctx.noviPr = false;
    l = lineFromCard(ctx, *w, l);
    l.rbrStvk = shown;
    DOK_PR_RED(ctx, true, true);
    DOK_MENU(ctx);
    if (!ctx.menuKon) {
      c.clear(ctx.red, 0, ctx.red, 4);
      return abandon();
    }
    // The card's price and VAT are read here, after the confirmation bar, so "-" and "+" make them
    // the chosen card's.
    cardPrice = w->get("VELE_CIJ").num();
    cardVat = w->get("POREZ").num();
  }
  (void)DOK_GET(ctx);
  if (!askCorrect(t852("Da li su podaci ispravno uneseni? "), __LINE__)) return abandon();
  if (!l.outsideStock()) offerLevelling(ctx, l, cardPrice, cardVat, false);
  // A failed store abandons the line; storeNewLine has already put row 22's reason and moved back
  // any stock.
  if (!storeNewLine(ctx, l)) return abandon();
  showTotal(ctx);
  stockWarnings(l);
  DOK_PR_RED(ctx, false, true);
  ctx.line = DOK_IN1(ctx);
  ctx.line.sklad = core::varText("SKL_NAZ");
  ctx.red += 2;
  c.clear(22, 0, 22, 79);
  // Past row 19, rows 5 to 20 scroll up by two, so the next new line stays on screen.
  if (ctx.red > 19) {
    c.screen().scroll(kFirstRow, 0, 20, 79, 2, c.standardAttr());
    ctx.red -= 2;
  }
}

void PROM(Context& ctx) {
  con::Console& c = console();
  tb::WorkArea* a = lineTable(ctx);
  if (!a || ctx.mDod || a->eof()) return;
  ctx.line = DOK_REV1(ctx);
  // A line marked deleted cannot be changed; only the second tone sounds.
  if (ctx.line.stvkObr) {
    secondTone();
    return;
  }
  const Line before = ctx.line;
  // A stock line is edited under its own warehouse. If that warehouse cannot be made active,
  // nothing happens.
  if (!before.outsideStock() && !PROM_SKL(before.sklad)) return;
  showWarehouse(before.outsideStock() ? before.sklad : core::varText("SKL_NAZ"));
  // The whole screen is saved, so every way out restores it and highlights the line again at its
  // record.
  const std::string screen = c.screen().saveAll();
  auto giveUp = [&] {
    (void)c.screen().restoreAll(screen);
    (void)a->goTo(before.rbrStvk);
    highlightCurrent(ctx);
  };

  core::setVarText("M_SIF_PRO1", padded(before.sifPro1, 15));
  // The code is edited with the "@K" picture and without the Ctrl lookups.
  const std::optional<std::string> code = askCode(ctx, "@K", false, __LINE__);
  if (!code) return giveUp();
  tb::WorkArea* w = activeWarehouse();
  if (!w) return giveUp();
  (void)w->setOrder(1);
  (void)w->seek(Value::character(padded(*code, 15)), true);
  if (w->eof()) {
    errorTone();
    return giveUp();
  }
  const double tezina = ctx.mTezina;
  // lineFromCard keeps the quantity, discount and number of the old line. The packaging fee and
  // the offer weight are restored after it, so a change keeps the old ones.
  Line l = lineFromCard(ctx, *w, before);
  l.ambalaza = before.ambalaza;
  ctx.mTezina = tezina;
  ctx.line = l;
  DOK_PR_RED(ctx, true, true);
  DOK_MENU(ctx);
  if (!ctx.menuKon) return giveUp();
  const double cardPrice = w->get("VELE_CIJ").num(), cardVat = w->get("POREZ").num();
  (void)DOK_GET(ctx);
  if (!askCorrect(t852("Jesu li su podaci ispravno uneseni?"), __LINE__)) return giveUp();
  // For a changed line, the levelling is offered with `change` set; levellingFor then makes the
  // offer for every price kind but "N".
  offerLevelling(ctx, ctx.line, cardPrice, cardVat, true);
  Line after = ctx.line;
  if (!storeChangedLine(ctx, before, after)) return giveUp();
  // Stock warnings follow only when the price kind moves stock.
  if (ctx.movesStock()) stockWarnings(after);
  (void)c.screen().restoreAll(screen);
  (void)a->goTo(after.rbrStvk);
  highlightCurrent(ctx);
  showTotal(ctx);
}

void BRIS(Context& ctx) {
  tb::WorkArea* a = lineTable(ctx);
  if (!a || ctx.mDod || a->eof()) {
    secondTone();
    return;
  }
  // toggleDeleted marks or restores the current row and changes the total; on failure, the line
  // and the screen are left as they were.
  if (!toggleDeleted(ctx)) return;
  highlightCurrent(ctx);
  showTotal(ctx);
}

void PP_INFO() {
  con::Console& c = console();
  tb::WorkArea* w = activeWarehouse();
  core::SM("sklad");
  c.say(0, 55, core::varText("SKL_NAZ"));
  // Only the warehouse name and the frame are shown when no warehouse is open or its card pointer
  // is at end of file.
  if (w && !w->eof()) {
    auto text = [&](const char* f) { return w->get(f).text(); };
    auto num = [&](const char* f, std::string_view pic) { return fmt(w->get(f).num(), pic); };
    auto date = [&](const char* f) { return platform::expr::transform(w->get(f), ""); };
    const std::string n12 = "999999999.99", n14 = "99999999999.99", n15 = "999999999999.99", b10 = "9999999.99";
    c.say(2, 14, text("SIF_PRO1"));
    c.say(2, 69, text("MJ_JED"));
    c.say(3, 14, text("NAZIV1"));
    c.say(3, 69, num("DIO_MJ_JED", "9999.99"));
    c.say(4, 14, text("NAZIV2"));
    c.say(4, 69, text("GR_PR"));
    c.say(5, 14, text("OPIS"));
    c.say(5, 69, num("POREZ", "99.99"));
    c.say(6, 14, text("OPIS2"));
    c.say(6, 69, text("KONTO"));
    c.say(7, 8, text("EAN"));
    c.say(7, 31, text("SIF_PRO2"));
    c.say(7, 56, text("SELEKT"));
    c.say(7, 71, core::trim(text("SELECT6")));
    c.say(9, 15, num("SKL_KOL", n12));
    c.say(9, 40, num("NAR_KOL", n12));
    c.say(9, 65, num("REZ_KOL", n12));
    c.say(10, 15, num("SKL2_KOL", n12));
    c.say(10, 40, num("SIG_KOL", n12));
    c.say(10, 65, num("NAB_KOL", n12));
    c.say(11, 15, text("DOBAVLJ"));
    c.say(11, 62, text("M_SKL"));
    c.say(12, 15, date("DAT_ULA"));
    c.say(12, 39, date("DAT_IZL"));
    c.say(12, 60, date("DAT_INV"));
    c.say(14, 7, date("DAT_CIJ"));
    const std::string level = core::trim(core::varText("PRIORITY"));
    // The purchase rows are hidden when the company rule PurchaseRowsByLevel applies and the
    // user's PRIORITY is neither "1" nor "2".
    if (!warehouse::companyRule(warehouse::CompanyRule::PurchaseRowsByLevel) || level == "1" || level == "2") {
      c.say(16, 27, num("NAB_CIJ", n14));
      c.say(16, 47, num("B_NAB", b10));
      c.say(16, 62, num("N_NAB", n14));
      c.say(17, 29, num("ZAV_TR", n12));
      c.say(17, 47, num("B_ZAV", b10));
      c.say(17, 64, num("N_ZAV", n12));
      c.say(18, 27, num("NAB_CIJ2", n14));
      c.say(18, 47, num("B_NAB2", b10));
      c.say(18, 62, num("N_NAB2", n14));
      const double vele = w->get("VELE_CIJ").num(), nab = w->get("NAB_CIJ2").num();
      c.say(19, 27, fmt(vele - nab, n14));
      // The margin is computed on the second purchase price: 125 over 100 gives 25.00%. A zero
      // purchase price gives −100, and so does a zero sale price; −100 leaves the cell blank.
      const double margin = nab != 0 ? (vele / nab - 1) * 100 : -100;
      c.say(19, 42, margin == -100 ? std::string(8, ' ') : fmt(margin, "9999.99") + "%");
    }
    c.say(20, 26, num("VELE_CIJ", n15));
    c.say(20, 47, num("B_VELE", b10));
    c.say(20, 61, num("N_VELE", n15));
    c.say(21, 26, num("MALO_CIJ", n15));
    c.say(21, 47, num("B_MALO", b10));
    c.say(21, 61, num("N_MALO", n15));
    // For a product group starting with "AMB", the text of KONTO, read as a number, is added to
    // the retail price and shown as the price with the return fee. Other groups clear that part of
    // row 22.
    if (core::upper(core::trim(text("GR_PR"))).compare(0, 3, "AMB") == 0) {
      c.say(22, 2, "Cijena s povr. naknadom.", "W+/N");
      const std::string konto = core::trim(text("KONTO"));
      c.say(22, 26, fmt(w->get("MALO_CIJ").num() + std::strtod(konto.c_str(), nullptr), n15));
    } else {
      c.clear(22, 2, 22, 45);
    }
  }
  const con::CursorShape shape = c.screen().cursorShape();
  cursor(false);
  c.keyboard().wait(std::nullopt);
  c.screen().setCursorShape(shape);
}

void runKeyLoop(Context& ctx) {
  con::Console& c = console();
  tb::WorkArea* a = lineTable(ctx);
  if (!a) return;
  // Start mode: with lines, walking from the first page; without lines, an empty walk for
  // read-only documents, else append mode at row 5.
  if (a->recordCount() > 0) {
    ctx.mDod = false;
    firstPage(ctx, *a);
  } else if (ctx.readOnly) {
    ctx.mDod = false;
    ctx.red = kFirstRow;
  } else {
    ctx.red = kFirstRow;
    enterAppend(ctx);
  }
  for (;;) {
    if (ctx.mDod) {
      hint(ctx.poruka1);
      c.say(ctx.red, 5, std::string(15, ' '), kInverse);
      c.screen().setCursor(ctx.red, 5);
      cursor(true);
    } else {
      hint(ctx.poruka2);
      cursor(false);
    }
    ctx.ti = c.keyboard().wait(std::nullopt);
    // Lines shown only: walking and Esc, nothing that changes a line or stock.
    if (ctx.readOnly && ctx.ti != keys::kEsc && ctx.ti != keys::kUp && ctx.ti != keys::kDown &&
        ctx.ti != keys::kPgUp && ctx.ti != keys::kPgDn && ctx.ti != keys::kHome && ctx.ti != keys::kEnd)
      continue;
    // A read-only document without lines ignores every key but Esc.
    if (ctx.readOnly && a->recordCount() == 0 && ctx.ti != keys::kEsc) continue;
    switch (ctx.ti) {
      case keys::kEsc:
        cursor(true);
        return;
      case keys::kUp:
        S_GORE(ctx);
        break;
      case keys::kDown:
        S_DOLE(ctx);
        break;
      case keys::kLeft:
      case keys::kRight:
        break;
      case keys::kPgUp:
        PG_UP(ctx);
        break;
      case keys::kPgDn:
        PG_DN(ctx);
        break;
      case keys::kHome:
        HOME(ctx);
        break;
      case keys::kEnd:
        NA_KRAJ(ctx);
        break;
      case keys::kDel:
        BRIS(ctx);
        break;
      case keys::kEnter:
        // Enter changes the highlighted line only in walking mode; in append mode it does nothing.
        if (!ctx.mDod) PROM(ctx);
        break;
      case keys::kAltS:
        SKL_FJA();
        showWarehouse(core::varText("SKL_NAZ"));
        // After SKL_FJA changes the warehouse, a line being typed takes the new warehouse.
        if (ctx.mDod) ctx.line.sklad = core::varText("SKL_NAZ");
        break;
      case keys::kF2:
      case keys::kF3:
      case keys::kF4:
      case kCtrlF2:
      case kCtrlF3: {
        // The lookup keys work only in append mode. They empty the line and run the lookup bound
        // to the key; a chosen code starts the new line with that code as the field's preset.
        if (!ctx.mDod) break;
        ctx.line = DOK_IN1(ctx);
        core::setVarText("M_SIF_PRO1", std::string(15, ' '));
        for (const ProductLookup& l : kProductLookups)
          if (l.key == ctx.ti) productLookup(l, "M_SIF_PRO1");
        const std::string chosen = core::trim(core::varText("M_SIF_PRO1"));
        if (!chosen.empty()) {
          ctx.line.sifPro1 = chosen;
          UN_DOK2(ctx);
        }
        break;
      }
      default:
        // Any other key starts a new line in append mode only, as UN_DOK ignores it while walking.
        UN_DOK(ctx);
        break;
    }
  }
}

// Makes PP_INFO callable by its name "PP_INFO" through the routine register.
void registerLineRoutines() { core::registerRoutine("PP_INFO", [] { PP_INFO(); }); }

}  // namespace zolt::partners::lines
