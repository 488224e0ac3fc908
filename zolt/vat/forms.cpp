// forms.cpp - the VAT menu, the forms menu, the period entry, the return's
// generation and the two statements; the tax payment entry.
#include "zolt/vat/forms.h"

#include "zolt/core/company_tables.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/vat/book.h"

namespace zolt::vat {

namespace con = platform::console;
namespace tb = platform::tables;
namespace fm = platform::forms;
namespace keys = con::keys;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

// The return PDV_GENEU computed last (ISP_PDVEU prints it) and the
// period of the last statement (its header routines name the month).
VatReturn& lastReturn() {
  // One return shared by every call: PDV_GENEU stores a copy here only after its row is appended,
  // and ISP_PDVEU prints whatever is stored, which is a default-constructed VatReturn if no return
  // was generated yet.
  static VatReturn r;
  return r;
}
// Stays 0 until printStatement has asked for a period, so ZP_ZAG or PDVS_ZAG run before any
// statement pass day 0 to the header.
DayNumber& lastStatementEnd() {
  static DayNumber d = 0;
  return d;
}

// Every entry routine calls this first and on each way out, so a form never finds tables or
// indexes left open by another.
void closeAll() { (void)tb::workAreas().closeAll(); }

// A table that could not be read to its end (or written), named as a failed open names it.
void tellUnreadable(std::string_view table) {
  // The DBFVAR folder joined with the table's name is passed as both the path and the shown name.
  const std::string path = core::joinWin(varText("DBFVAR"), table);
  core::tellDamaged({core::OpenFault::DamagedTable, path, path});
}

// The period entry "pdv5": false on Esc. A date to before the date from is
// refused (the cursor stays).
bool askPeriod(DayNumber& from, DayNumber& to, const char* site) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  core::SM("pdv5");
  Value f = Value::date(from), t = Value::date(to);
  fm::Form form(c);
  form.add(23, 54, fm::bindValue("M_DAT_OD", f), "@D").required();
  // The check reads the from field through the captured reference, so it compares with the date as
  // currently edited; equal dates pass.
  form.add(23, 68, fm::bindValue("M_DAT_DO", t), "@D").required().valid([&f](const Value& v) {
    return v.day() >= f.day();
  });
  // On Esc the caller's from and to stay as they were; only another exit key copies both dates
  // back.
  if (form.run({site, 0, ""}).exitKey == keys::kEsc) return false;
  from = f.day();
  to = t.day();
  return true;
}

// MDATP when it holds a non-zero date, otherwise 1 January of today's year.
DayNumber yearStart() {
  const Value v = core::var("MDATP");
  if (v.isDate() && v.day() != 0) return v.day();
  return dates::fromYmd(dates::toYmd(dates::today()).year, 1, 1);
}

// Opens a table of DBFVAR for a form; false after the message naming it.
bool openForForm(std::string_view name, std::string_view alias, std::initializer_list<std::string_view> indexes) {
  // The opened area is found later by its alias through core::areaOf; here only success is
  // reported.
  return core::openTable("DBFVAR", name, alias, false, core::openWait(), indexes) != nullptr;
}

// "PDV_ZAK": IV and VI shown, V entered (Esc keeps it 0).
void askPreviousBalance(VatReturn& r) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  core::SM("PDV_ZAK");
  constexpr std::string_view kPic = "9999999.99";
  // Amounts are kept in cents and shown as numbers through the picture, in column 60 of the given
  // row.
  const auto show = [&](int row, Cents v) {
    c.say(row, 60, platform::expr::transform(Value::number(money::toNumber(v)), kPic));
  };
  show(11, r.iv());
  show(13, r.vi());
  Value v = Value::number(0.0, 10, 2);
  fm::Form f(c);
  // Each accepted V is stored at once and VI on row 13 is redrawn from it; returning true means
  // any value is accepted.
  f.add(12, 60, fm::bindValue("M_V", v), std::string(kPic)).valid([&](const Value& x) {
    r.v = money::cents(x.num());
    show(13, r.vi());
    return true;
  });
  // Esc discards whatever the check stored and leaves V at 0; otherwise the final field value is
  // taken.
  if (f.run({"PDV_GENEU", 0, ""}).exitKey == keys::kEsc) r.v = 0;
  else r.v = money::cents(v.num());
}

// The statement over one book: the partners with VAT numbers of the active
// partner file, the book's sums, the print.
void printStatement(const Book& b, bool zpForm) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  // Closed first so the book opens with only its first index.
  closeAll();
  // The partner file is the one named by the trimmed ADR_AKT variable.
  const core::CompanyTable partnerFile = partners::partnerTable(trim(varText("ADR_AKT")));
  if (!openForForm(b.table.name, b.table.alias(), {b.table.indexes.front()})) return closeAll();
  tb::WorkArea* book = core::areaOf(b.table.alias());
  tb::WorkArea* adr = core::openTable("DBFVAR", partnerFile.name, partnerFile.alias(), false, core::openWait());
  if (!adr) return closeAll();
  const DayNumber today = dates::today();
  // ZP defaults to the year so far, PDV-S to today alone; both end today.
  DayNumber from = zpForm ? yearStart() : today, to = today;
  if (!askPeriod(from, to, zpForm ? "ZP_ISP" : "PDVS_ISP")) return closeAll();
  std::vector<EuPartner> list;
  // A read of either table that stops early names that table and ends the statement without
  // printing.
  if (!euPartners(*adr, list)) {
    tellUnreadable(partnerFile.name);
    return closeAll();
  }
  if (!addEuSupplies(list, b, *book, from, to)) {
    tellUnreadable(b.table.name);
    return closeAll();
  }
  // Tables are closed before printing; the print works only from the collected list.
  closeAll();
  // Set before PRIPREMA, so a cancelled print still leaves the headers naming this period.
  lastStatementEnd() = to;
  if (!core::PRIPREMA()) return;
  const FormCompany co = formCompany();
  if (zpForm) writeZp(list, to, co);
  else writePdvs(list, to, co);
  core::POZOR3();
}

}  // namespace

// Field names follow section and position, so r.iiVat[3] fills II3P and r.iiiBase[6] fills III6O;
// arrays are read from index 1, and their index 0 is never used.
std::vector<std::pair<std::string, Value>> returnRow(const VatReturn& r, DayNumber day) {
  std::vector<std::pair<std::string, Value>> f;
  const auto amount = [&](std::string name, Cents v) { f.emplace_back(std::move(name), Value::number(money::toNumber(v), 12, 2)); };
  for (std::size_t n = 1; n <= 10; ++n) amount("I" + std::to_string(n), r.i[n]);
  for (std::size_t n = 1; n <= 14; ++n) amount("II" + std::to_string(n) + "O", r.iiBase[n]);
  for (std::size_t n = 1; n <= 14; ++n) amount("II" + std::to_string(n) + "P", r.iiVat[n]);
  for (std::size_t n = 1; n <= 6; ++n) amount("III" + std::to_string(n) + "O", r.iiiBase[n]);
  for (std::size_t n = 1; n <= 7; ++n) amount("III" + std::to_string(n) + "P", r.iiiVat[n]);
  amount("IV", r.iv());
  amount("V", r.v);
  amount("VI", r.vi());
  f.emplace_back("DATUM", Value::date(day));
  f.emplace_back("DAT_OD", Value::date(r.from));
  f.emplace_back("DAT_DO", Value::date(r.to));
  return f;
}

bool appendReturn(tb::WorkArea& pdveu, const VatReturn& r, DayNumber day) {
  const auto row = returnRow(r, day);
  // The size check runs before appending, so a too-large amount leaves the table untouched and
  // returns false after the message.
  if (const core::AmountCheck big = core::tooLarge(pdveu, row)) {
    core::SIGNAL2();
    core::rowMessage(core::tooLargeMessage("prijave", *big));
    (void)con::console().keyboard().waitSeconds(0);
    core::clearRow(24);
    return false;
  }
  // The guard restores the previously selected area on each return below.
  core::SelectGuard keep;
  (void)tb::workAreas().select(pdveu.number());
  // Another station's append lock is waited for; a file that refuses the
  // row is named.
  if (const tb::Status first = pdveu.appendBlank(); !first.isOk()) {
    if (!first.isConflict()) {
      tellUnreadable(returnTable().name);
      return false;
    }
    // When ADD_REC also fails, false is returned without naming the table.
    if (!core::ADD_REC()) return false;
  }
  core::fillRow(pdveu, row);
  // The row is unlocked whether or not the commit succeeded.
  const bool ok = pdveu.commit().isOk();
  (void)pdveu.unlock();
  if (!ok) tellUnreadable(returnTable().name);  // written only in part: named, nothing printed
  return ok;
}

void POR_GLEU() {
  con::Console& c = con::console();
  int choice = 1;
  // choice keeps the last item, so the menu reopens on it; 0 from the menu ends the loop.
  for (;;) {
    con::ScreenGuard screen(c);
    core::SM("mas_por1");
    const int k = con::menuChoose(
        c, con::columnMenu(14, 24, {t852("Knjiga ul. računa "), t852("Knjiga izl. računa"), "Obrazac PDV       "}),
        choice, {"POR_GLEU", 0, ""});
    if (k == 0) return;
    choice = k;
    con::ScreenGuard item(c);
    // Item 1 runs KAL_KUEU, item 2 FAK_KIEU, item 3 POR_PDEU, each by its registered name.
    core::runRoutine(k == 1 ? "KAL_KUEU" : k == 2 ? "FAK_KIEU" : "POR_PDEU");
  }
}

void POR_PDEU() {
  con::Console& c = con::console();
  int choice = 1;
  for (;;) {
    con::ScreenGuard screen(c);
    core::SM("pdv3");
    // Item 1 generates the return; items 2 and 3 print the statements, each reopening this menu
    // afterwards.
    const int k = con::menuChoose(
        c, con::columnMenu(16, 47, {"Generiranje obrasca PDV", "Ispis obrasca PDV-S", "Ispis obrasca ZP"}), choice,
        {"POR_PDEU", 0, ""});
    if (k == 0) return;
    choice = k;
    if (k == 1) PDV_GENEU();
    else if (k == 2) PDVS_ISP();
    else ZP_ISP();
  }
}

void PDV_GENEU() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  closeAll();
  const Book& kur = receivedBook();
  const Book& kir = issuedBook();
  // KUR opens with its first index, KIR with its second index followed by its first, and the
  // return table with its first; any failed open closes all.
  if (!openForForm(kur.table.name, kur.table.alias(), {kur.table.indexes[0]}) ||
      !openForForm(kir.table.name, kir.table.alias(), {kir.table.indexes[1], kir.table.indexes[0]}) ||
      !openForForm(returnTable().name, returnTable().alias(), {returnTable().indexes.front()}))
    return closeAll();
  VatReturn r;
  r.from = yearStart();
  r.to = dates::today();
  if (!askPeriod(r.from, r.to, "PDV_GENEU")) return closeAll();
  // The PONAPLATI flag goes into the period together with the dates.
  const ReturnPeriod period{r.from, r.to, core::varFlag("PONAPLATI")};
  std::size_t rows = 0;
  // Both books add into the same return, KUR first; rows counts what was added.
  for (const Book* b : {&kur, &kir})
    if (!addBook(r, *b, *core::areaOf(b->table.alias()), period, &rows)) {
      tellUnreadable(b->table.name);
      return closeAll();
    }
  // With nothing in the period only Enter continues, giving an empty return; any other key
  // abandons it.
  if (rows == 0) {
    core::ZVUK_UPOZ();
    core::clearRow(24);
    c.say(24, 3, "NEMA PODATAKA ZA ZADANO RAZDOBLJE ! - Enter za izradu praznog obrasca", "W+/N");
    const int k = c.keyboard().waitSeconds(0);
    core::clearRow(24);
    if (k != keys::kEnter) return closeAll();
  }
  askPreviousBalance(r);
  // The row is dated today, not by the period.
  if (!appendReturn(*core::areaOf(returnTable().alias()), r, dates::today())) return closeAll();
  closeAll();
  // Only a return whose row was appended becomes the one ISP_PDVEU prints.
  lastReturn() = r;
  ISP_PDVEU();
}

void ISP_PDVEU() {
  // If PRIPREMA declines, nothing is written and POZOR3 is not called.
  if (!core::PRIPREMA()) return;
  writeReturn(lastReturn(), formCompany());
  core::POZOR3();
}

// ZP runs over the issued book with a period defaulting to the year start; PDV-S runs over the
// received book with a default of today.
void ZP_ISP() { printStatement(issuedBook(), true); }
void PDVS_ISP() { printStatement(receivedBook(), false); }

// The headers alone into the open print file, for the period printed last.
void ZP_ZAG() { writeStatementHeader(true, lastStatementEnd(), formCompany()); }
// The boolean picks which header is written; both use the period stored by the last statement.
void PDVS_ZAG() { writeStatementHeader(false, lastStatementEnd(), formCompany()); }

// Enters one tax payment: date, amount and rate, the rate taken by default from POREZ.
void POR_UNO() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  closeAll();
  const core::CompanyTable& t = taxBook();
  if (!openForForm(t.name, t.alias(), {t.indexes[0], t.indexes[1]})) return closeAll();
  tb::WorkArea& book = *core::areaOf(t.alias());
  core::SM("por_upl2");
  Value day = Value::date(dates::today()), amount = Value::number(0.0, 13, 2);
  Value rate = Value::number(core::var("POREZ").num(), 5, 2);
  fm::Form f(c);
  f.add(15, 51, fm::bindValue("M_DATUM", day), "@D").required();
  f.add(16, 61, fm::bindValue("M_IZNOS", amount), "9999999999.99");
  f.add(17, 61, fm::bindValue("M_POREZ", rate), "99.99");
  // Esc writes nothing.
  if (f.run({"POR_UNO", 0, ""}).exitKey == keys::kEsc) return closeAll();
  if (core::ADD_REC()) {
    // The amount passes through cents, so it is rounded to two decimals before being stored.
    core::fillRow(book, {{"DATUM", Value::date(day.day())},
                         {"VRSTA", Value::character("P")},
                         {"IZNOS", Value::number(money::toNumber(money::cents(amount.num())), 15, 2)},
                         {"POREZ", Value::number(rate.num(), 15, 2)},
                         {"VRSTA2", Value::character("UP")}});
    (void)book.commit();
    (void)book.unlock();
  }
  // When ADD_REC fails nothing is written and the tables are simply closed.
  closeAll();
}

// Nine routines become reachable by name, as runRoutine in POR_GLEU reaches POR_PDEU.
void registerFormRoutines() {
  core::registerRoutine("POR_GLEU", POR_GLEU);
  core::registerRoutine("POR_PDEU", POR_PDEU);
  core::registerRoutine("PDV_GENEU", PDV_GENEU);
  core::registerRoutine("ISP_PDVEU", ISP_PDVEU);
  core::registerRoutine("ZP_ISP", ZP_ISP);
  core::registerRoutine("ZP_ZAG", ZP_ZAG);
  core::registerRoutine("PDVS_ISP", PDVS_ISP);
  core::registerRoutine("PDVS_ZAG", PDVS_ZAG);
  core::registerRoutine("POR_UNO", POR_UNO);
}

}  // namespace zolt::vat
