// footer.cpp - the footer box, the footer texts and the additional text of a
// document of any kind.
#include "zolt/kit/footer.h"

#include <algorithm>
#include <cctype>

#include "zolt/core/company_tables.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/forms/text_editor.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/document_kinds/amounts.h"
#include "zolt/lines/editor.h"
#include "zolt/lines/totals.h"

namespace zolt::documents {

namespace con = platform::console;
namespace fm = platform::forms;
namespace keys = con::keys;
namespace lines = partners::lines;
namespace tb = platform::tables;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// Turns the UTF-8 text into CP852 before it is printed, so the accented labels in this file show
// on the console.
void say(int row, int col, std::string_view utf8) { con::console().say(row, col, t852(utf8)); }

// The kind's line routine, where its forms ask for help.
std::string routineOf(const DocumentKind& kind) {
  // A kind with a line kind asks for help under its line rules' routine; any other kind uses its
  // own code.
  return kind.lineKind ? std::string(lines::rules(*kind.lineKind).routine) : std::string(kind.code);
}

// The cents are turned into a number with money::toNumber before they are stored in the variable.
void setAmount(const char* variable, Cents c) { core::setVar(variable, Value::number(money::toNumber(c))); }

}  // namespace

std::string discountMessage(const DocumentKind& kind, std::string_view field, double percent) {
  // A kind with no header has no discount field to measure against, so every percent passes.
  if (kind.header.empty()) return {};
  const core::AmountCheck c = core::tooLarge(kind.header.name, field, percent);
  if (!c) return {};
  const std::string name = field == "SKTO_PP" ? "Casa sconto" : "Rabat";
  // A negative value reads "najmanje -" and a positive one "najviše ", each followed by the
  // largest value core::largestShown gives for the check.
  const std::string limit = (c->negative ? "najmanje -" : "najviše ") + core::largestShown(*c) + " %";
  return t852(name + " je " + (c->negative ? "premalen" : "prevelik") + " (" + limit + ") !");
}

std::optional<Totals> footerTotals(const DocumentKind& kind, std::string_view lineAlias, double docDiscount,
                                   double cashDiscount) {
  const bool withDocument = kind.totals == TotalsVariant::LineAndDocument;
  // Only the LineAndDocument and LineOnly variants get totals here.
  if (!withDocument && kind.totals != TotalsVariant::LineOnly) return std::nullopt;
  tb::WorkArea* t = core::areaOf(lineAlias);
  if (!t) return std::nullopt;
  // In LineOnly both discounts count as zero, so a percent passed in cannot change its totals.
  if (!withDocument) docDiscount = cashDiscount = 0;
  Totals r;
  r.zbroj = lines::ZBR_REK(lineAlias).value_or(0);
  r.iznRab = lines::IZR_RABAT(lineAlias).value_or(0);
  r.iznPor = lines::computeBreakdown(*t, lines::Discounts::Line, docDiscount, cashDiscount).vat;
  // Worked example: zbroj 12500, iznPor 2500 and iznRab 1000 give ukIznos 11000 and pkIzn 10000.
  r.ukIznos = r.zbroj - r.iznPor + r.iznRab;
  r.pkIzn = r.ukIznos - r.iznRab;
  // The document discount is taken line by line, as the VAT bases are:
  // X_RAB is the sum of the lines' discounts, so the net amount is the sum
  // of the bases and bases + VAT + packaging make the total to the cent.
  const lines::Breakdown b =
      lines::computeBreakdown(*t, withDocument ? lines::Discounts::LineAndDocument : lines::Discounts::Line,
                              docDiscount, cashDiscount);
  // Continuing the example: with bases of 9000 after the document discount, rab is 10000 - 9000 =
  // 1000.
  r.rab = r.pkIzn - lines::baseOf(b);
  // So is the cash discount, the amount shown being the sum of the bases
  // its VAT is computed on (as printed and, once confirmed at payment, booked).
  const lines::Breakdown cash =
      lines::computeBreakdown(*t, lines::Discounts::LineDocumentAndCash, docDiscount, cashDiscount);
  // With no cash discount the amount is zero. Otherwise, bases of 9000 and then 8820 after the
  // cash discount give skto 180.
  r.skto = cashDiscount == 0 ? 0 : lines::baseOf(b) - lines::baseOf(cash);
  r.porezShown = cash.vat;
  r.ambalaza = kind.packagingInTotal ? lines::IZR_AMB(lineAlias).value_or(0) : 0;
  // The box's figure takes off the cash discount and adds the VAT computed after it.
  r.shown = r.pkIzn - r.rab - r.skto + r.porezShown + r.ambalaza;
  r.porez = b.vat;
  // The stored total leaves out the cash discount and uses the VAT without it.
  r.total = r.pkIzn - r.rab + r.porez + r.ambalaza;
  // A total too large for the books is refused by the footer and the
  // posting; its breakdown (no narrower) is not written.
  if (totalMessage(kind, r.total).empty() && !lines::writePorez2(b)) return std::nullopt;
  // The variables are set only when POREZ2 was written or the total was refused.
  setAmount("M_ZBROJ", r.zbroj);
  setAmount("M_IZNRAB", r.iznRab);
  setAmount("M_IZNPOR", r.iznPor);
  setAmount("X_RAB", r.rab);
  setAmount("X_SKTO", r.skto);
  setAmount("X_POREZ", r.porez);
  setAmount("X_AMBALAZA", r.ambalaza);
  setAmount("K_IZNOS", r.total);
  return r;
}

namespace {

// The box of a kind with document and cash discount: the three fields typed,
// then the amounts they give.
bool discountBox(const DocumentKind& kind, std::string_view lineAlias, Footer& f) {
  con::Console& c = con::console();
  // The guard puts the screen back on every return, including both early false returns.
  con::ScreenGuard guard(c);
  c.box(13, 2, 24, 77, con::kFrameDouble);
  c.clear(14, 3, 23, 76);
  const auto amount = [&](int row, Cents v) {
    c.say(row, 62, platform::expr::transform(Value::number(money::toNumber(v)), "999,999,999.99"));
  };
  // The first totals use the discounts the footer came in with, so the box shows its sums before
  // anything is typed.
  std::optional<Totals> t = footerTotals(kind, lineAlias, f.docDiscount, f.cashDiscount);
  if (!t) return false;
  say(14, 5, "Zbroj :  ");
  amount(14, t->ukIznos);
  say(15, 5, "Rabat: - ");
  amount(15, t->iznRab);
  c.say(16, 5, std::string(72, '_'));
  say(17, 5, "Ukupno: ");
  amount(17, t->ukIznos - t->iznRab);
  say(18, 5, "Rabat (%): ");
  say(19, 5, "Casa sconto (%): ");
  say(19, 31, "Cs.scnt (dani): ");
  say(20, 5, "Porez  : ");
  if (kind.packagingInTotal) say(21, 5, "Ambalažna naknada: ");
  c.say(22, 5, std::string(72, '_'));
  say(23, 5, "Sveukupno:");
  // The fields start from the footer's values, so a reopened document shows its stored discounts.
  Value ukRab = Value::number(f.docDiscount);
  Value sktoPp = Value::number(f.cashDiscount);
  Value sktoDn = Value::number(f.cashDays);
  const std::string routine = routineOf(kind);
  fm::Form form(c);
  // A discount its header field cannot hold (100 % and over) is refused at
  // the field; row 24 says why until a key, the box's frame then put back.
  const auto fits = [&](std::string_view field) {
    // The validator saves the whole screen, beeps and writes the message on row 24. It waits for
    // any key, restores the screen and returns false, which keeps the cursor in the field.
    return [&c, &kind, field](const Value& v) {
      const std::string m = discountMessage(kind, field, v.num());
      if (m.empty()) return true;
      const std::string frame = c.screen().saveAll();
      core::ZVUK_UPOZ();
      core::rowMessage(m);
      (void)c.keyboard().wait(std::nullopt);
      (void)c.screen().restoreAll(frame);
      return false;
    };
  };
  const std::string header(kind.header.name);
  form.add(18, 23, fm::storedIn(fm::bindValue("UK_RAB", ukRab), header, "RABAT2"), "999.99").valid(fits("RABAT2"));
  form.add(19, 23, fm::storedIn(fm::bindValue("M_SKTOPP", sktoPp), header, "SKTO_PP"), "999.99")
      .valid(fits("SKTO_PP"));
  // The days field has no check; only the two percent fields go through fits.
  form.add(19, 47, fm::storedIn(fm::bindValue("M_SKTODN", sktoDn), header, "SKTO_DN"), "999");
  if (kind.discountFields == DiscountFields::Edited) {
    (void)form.run({routine, __LINE__, ""});
    // Left with Esc after a refusal: the discount it had before the box.
    if (!discountMessage(kind, "RABAT2", ukRab.num()).empty()) ukRab = Value::number(f.docDiscount);
    // This is the same check for the cash discount: a refused value falls back to the one the
    // footer came in with.
    if (!discountMessage(kind, "SKTO_PP", sktoPp.num()).empty()) sktoPp = Value::number(f.cashDiscount);
    // The fields are printed again so the screen shows any value that was put back.
    c.say(18, 23, platform::expr::transform(ukRab, "999.99"));
    c.say(19, 23, platform::expr::transform(sktoPp, "999.99"));
  } else {
    // Shown, not typed (write-offs).
    c.say(18, 23, platform::expr::transform(ukRab, "999.99"));
    c.say(19, 23, platform::expr::transform(sktoPp, "999.99"));
    c.say(19, 47, platform::expr::transform(sktoDn, "999"));
  }
  // In the shown-only branch these are the footer's own values again.
  f.docDiscount = ukRab.num();
  f.cashDiscount = sktoPp.num();
  f.cashDays = int(sktoDn.num());
  // The totals are computed again with the final discounts; this rewrites POREZ2 and the
  // variables.
  t = footerTotals(kind, lineAlias, f.docDiscount, f.cashDiscount);
  if (!t) return false;
  amount(18, t->rab);
  amount(19, t->skto);
  amount(20, t->porezShown);
  if (kind.packagingInTotal) amount(21, t->ambalaza);
  amount(23, t->shown);
  f.totals = *t;
  (void)c.keyboard().waitSeconds(0);
  return true;
}

// The box of a kind with line discounts only: nothing is typed.
bool lineBox(const DocumentKind& kind, std::string_view lineAlias, Footer& f) {
  con::Console& c = con::console();
  // The totals come before the guard and the box, so a failure leaves the screen untouched.
  const std::optional<Totals> t = footerTotals(kind, lineAlias, 0, 0);
  if (!t) return false;
  con::ScreenGuard guard(c);
  c.box(14, 10, 20, 69, con::kFrameDouble);
  c.clear(15, 11, 19, 68);
  const auto row = [&](int r, std::string_view label, Cents v) {
    say(r, 15, label);
    // The line box prints its amounts at column 25 with a wider picture than the discount box.
    c.say(r, 25, platform::expr::transform(Value::number(money::toNumber(v)), "9999999999999999.99"));
  };
  row(15, "Zbroj: ", t->ukIznos);
  row(16, "Rabat: ", t->iznRab);
  row(17, "Porez: ", t->porez);
  c.say(18, 15, std::string(50, '_'));
  row(19, "Sveukupno: ", t->total);
  // An order keeps its partner's discount on the total for its lines' values.
  if (!kind.linesTakeDocumentDiscount()) f.docDiscount = 0;
  // A line-only kind never keeps a cash discount.
  f.cashDiscount = 0;
  f.totals = *t;
  (void)c.keyboard().waitSeconds(0);
  return true;
}

}  // namespace

bool footerBox(const DocumentKind& kind, std::string_view lineAlias, Footer& footer) {
  // Only LineAndDocument gets the box where discounts are typed; every other variant goes to the
  // line box.
  if (kind.totals == TotalsVariant::LineAndDocument) return discountBox(kind, lineAlias, footer);
  return lineBox(kind, lineAlias, footer);
}

std::array<std::string, 6> footerByCode(const DocumentKind& kind, const std::string& routine) {
  con::Console& c = con::console();
  std::array<std::string, 6> found;
  // The six lines start as 78 blanks, so the result is whole even when no code is asked.
  for (std::string& p : found) p = std::string(78, ' ');
  core::OpenedHere opened;
  std::string table(kind.footerTable);
  std::transform(table.begin(), table.end(), table.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  // With no footer table, or one that cannot be opened, the six blank lines come back and nothing
  // is asked.
  if (table.empty() || !opened.ensure(core::CompanyTable{table, {table}}, core::openWait())) return found;
  c.clear(22, 0, 22, 79);
  say(22, 1, "Unesite šifru podnožja (F2=pomoć): ");
  // The code variable starts as two spaces, the width of a code.
  core::setVar("M_PODN", Value::character("  "));
  partners::KeySuspend previous{keys::kF2};
  c.hotKeys().bind(keys::kF2, [](con::HotKeyCall&) {
    // READVAR names the variable the F2_PODN routine fills.
    core::setVarText("READVAR", "M_PODN");
    core::runRoutine("F2_PODN");
  });
  (void)fm::editField(c, 22, 37, fm::bindVariable("M_PODN"), "", {routine.empty() ? routineOf(kind) : routine, __LINE__, "M_PODN"});
  // F2 is bound only while the code field is edited.
  c.hotKeys().unbind(keys::kF2);
  // The code is trimmed and then padded to two characters for the seek on index order 1.
  const std::string code = partners::padded(trim(core::varText("M_PODN")), 2);
  // The table is looked up under its upper-case name, the lower-case one having been used to open
  // it.
  tb::WorkArea& p = *core::areaOf(core::upper(table));
  (void)p.setOrder(1);
  (void)p.seek(Value::character(code));
  // A blank code finds nothing, even if the table holds a row with a blank key.
  if (p.found() && !p.isDeleted() && !trim(code).empty())
    for (int i = 0; i < 6; ++i) found[std::size_t(i)] = partners::padded(p.get("POD" + std::to_string(i + 1)).text(), 78);
  return found;
}

void footerTexts(const DocumentKind& kind, bool existing, Footer& footer) {
  con::Console& c = con::console();
  const std::string routine = routineOf(kind);
  // Only a new document is asked for a code; a reopened one keeps its stored lines.
  if (!existing) footer.lines = footerByCode(kind, routine);
  con::ScreenGuard guard(c);
  if (!kind.footerScreen.empty()) core::SM(std::string(kind.footerScreen));
  std::array<Value, 6> v;
  fm::Form f(c);
  for (std::size_t i = 0; i < 6; ++i) {
    // Each line is padded to 78 so its field spans the whole row.
    v[i] = Value::character(partners::padded(footer.lines[i], 78));
    const std::string name =
        kind.footerVars[i].empty() ? "PODN" + std::to_string(i + 1) : std::string(kind.footerVars[i]);
    // The six lines are edited on rows 18 to 23.
    f.add(18 + int(i), 1, fm::bindValue(name, v[i]));
  }
  (void)f.run({routine, __LINE__, ""});
  // The form's result is not checked: the lines take whatever the values hold once it ends.
  for (std::size_t i = 0; i < 6; ++i) footer.lines[i] = v[i].text();
  c.clear(22, 0, 22, 79);
}

void additionalText(const DocumentKind& kind, Footer& footer) {
  con::Console& c = con::console();
  // The station setting is compared after trimming, so a padded "D" still counts.
  if (trim(core::stationSetting("UN_SPEC_FA")) != "D") return;
  const std::string routine = routineOf(kind);
  c.clear(22, 0, 22, 79);
  // The kind's own question replaces the standard one when it is set.
  say(22, 3, kind.freeTextQuestion.empty() ? "Želite upisati dodatni tekst? (specifikac.) " : kind.freeTextQuestion);
  const bool wanted =
      con::askYesNo(c, {.row = 22, .yesCol = 50, .noCol = 55, .yesProposed = false}, {routine, __LINE__, ""})
          .value_or(false);
  c.clear(22, 0, 22, 79);
  if (!wanted) return;
  con::ScreenGuard guard(c);
  c.box(10, 0, 20, 79, con::kFrameDouble);
  say(22, 3, "F9 = pohrani i završi, F10 ili ESC = završi bez pohranjivanja ");
  // The editor starts from the text the footer already holds.
  fm::TextEditor ed(c, 11, 1, 19, 78, footer.text);
  ed.setHook(lines::MEM_FUN);
  const fm::EditorResult r = ed.run({routine, __LINE__, "M_TEKST"});
  // A text left without saving keeps the footer's previous text.
  if (r.saved) footer.text = r.text;
}

}  // namespace zolt::documents
