// lists.cpp - ADR_LS and its lists, ADR_LSNP.
#include "zolt/partners/lists.h"

#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/operator_change.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/card.h"
#include "zolt/partners/files.h"

namespace zolt::partners {

namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;

namespace {

// Last printable row of a list page. The telephone and turnover lists eject once the next row
// passes it; the long list ejects once a whole block would pass it.
constexpr int kLastRow = 59;

std::string pic(double v, std::string_view picture) {
  return platform::expr::transform(Value::number(v), picture);
}
std::string field(tb::WorkArea& a, const char* name) { return a.get(name).text(); }
std::string trimmed(tb::WorkArea& a, const char* name) { return trim(a.get(name).text()); }
std::string dateOf(tb::WorkArea& a, const char* name) { return dates::dtoc(a.get(name).day()); }

// The rule character is the first character of the variable CRTA, or '-' when CRTA is empty.
char crta() {
  const std::string ch = varText("CRTA");
  return ch.empty() ? '-' : ch[0];
}
std::string rule(int n) { return std::string(std::size_t(n), crta()); }

// Writes the control string built from the text of the named variable, such as NORMAL or USKI, to
// the output.
void control(const char* setting) {
  con::Console& c = con::console();
  c.out(c.controlString(varText(setting)));
}

// Page and row live in the variables STR and A rather than in locals, so the heading routines and
// nextPage read the same counters that the list loops move.
int page() { return int(core::var("STR").num()); }
void setPage(int n) { core::setVar("STR", Value::number(n)); }
int row() { return int(core::var("A").num()); }
void setRow(int n) { core::setVar("A", Value::number(n)); }

// The heading every list shares; `company` is the text of row 0.
void listHeading(const std::string& company, std::string_view title) {
  con::Console& c = con::console();
  control("NORMAL");
  c.say(0, 1, company);
  c.say(1, 1, varText("MULICA"));
  c.say(2, 1, varText("MPBR") + " " + varText("MMJESTO"));
  const std::string t = t852(title);
  // Centres the title on 80 columns: a 20-character title starts at column 30.
  c.say(4, std::max(0, int(80 - t.size()) / 2), t);
  c.say(4, 68, "Stranica: " + std::to_string(page()));
}

// Every selected live partner from the current record to the end.
template <class Each>
void eachSelected(Each each) {
  // Works on whichever area is current and leaves it at end of file. ADR_LS selects the partner
  // area and goes to its top before it calls a list.
  tb::WorkArea& a = tb::workAreas().current();
  for (; !a.eof(); (void)a.skip(1)) {
    if (a.isDeleted() || !a.get("SELECT2").flag()) continue;
    each(a);
  }
}

// A form feed, the next page and its heading; the rows go on at `first`.
void nextPage(void (*heading)(), int first) {
  // Order matters: the page number is raised before the heading prints it, and the row counter is
  // reset only after the heading has used the upper rows.
  con::console().eject();
  setPage(page() + 1);
  heading();
  setRow(first);
}

// The place is cut to placeWidth characters and trimmed again before the street is appended; the
// default npos keeps it whole. Example: width 25 on "ZAGREB" with street "ILICA 1" gives "ZAGREB,
// ILICA 1".
std::string placeAndStreet(tb::WorkArea& a, std::size_t placeWidth = std::string::npos) {
  return trim(trimmed(a, "MJESTO").substr(0, placeWidth)) + ", " + trimmed(a, "ULICA");
}

// The label's rows at (row, col): title, company, the contact line, an empty
// row, street, country, postal code and place. Returns the rows it takes.
struct LabelText {
  std::string title, company, contact, street, place;
  std::string country, postal;  // blank for the test label, whose place line is whole
};

// The column is fixed at 10. Without the contact line a label takes five rows and with it six,
// because the empty row is counted as well.
int printLabel(int at, const LabelText& l, bool contact) {
  con::Console& c = con::console();
  const int col = 10;
  int r = at;
  c.say(r++, col, l.title);
  c.say(r++, col, l.company);
  if (contact) {
    c.say(r, col, "n/p  ");
    c.say(r++, col + 7, l.contact);
  }
  ++r;
  c.say(r++, col, l.street);
  // Blank country and postal code select the single-line form used by the test label. Otherwise
  // country, a dash, postal code and place share one row at columns 10, 15 and 21.
  if (l.country.empty() && l.postal.empty()) {
    c.say(r++, col, l.place);
  } else {
    c.say(r, col, l.country + "-");
    c.say(r, col + 5, l.postal);
    c.say(r++, col + 11, l.place);
  }
  return r - at;
}

// The row of the next label.
int labelStep(bool contact) { return int(core::var("POMAK").num()) + (contact ? 1 : 0); }

// One test label of asterisks as its own job.
bool testLabel(bool contact) {
  // Each test label is its own print job: PRIPREMA opens it and printDirect sends it. A failure in
  // either makes ADR_LSNP give up.
  if (!core::PRIPREMA()) return false;
  (void)printLabel(5, {t852("Poduzeće: "), t852("********** poduzeće **********"), "******* kontakt1 *******",
                       "******** ulica i br.  ********", t852("***** Drž., Pbr., Mjesto *****"), "", ""},
                   contact);
  return core::printDirect();
}

// Until the printer is ready: a tone, "mas_lst5" and a key. False after Esc.
bool waitForPrinter() {
  con::Console& c = con::console();
  // Loops until the printer reports ready; each pass saves and restores the screen around the
  // warning message.
  while (!core::printerReady()) {
    con::ScreenGuard screen(c);
    core::ZVUK_UPOZ();
    core::SM("mas_lst5");
    // A change of operator typed here waits for the printing to end.
    if (core::keyDuringWait(std::nullopt) == con::keys::kEsc) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- orders

bool turnoverOrder() {
  // The index expression sorts descending on the sum, so a partner with 500 customer and 300
  // supplier turnover (800) comes before one with 700.
  const std::string alias = activeAlias();
  return core::tempIndex(alias, "adr_prom", "-(KUPAC+DOBAV)");
}

bool partnerIndexes() {
  // When no area is open under the active alias there is nothing to restore, and false is
  // returned.
  tb::WorkArea* a = tb::workAreas().find(activeAlias());
  if (!a) return false;
  // SelectGuard brings back the area that was selected before, since indexes are opened on the
  // selected one.
  SelectGuard sel;
  (void)tb::workAreas().select(a->number());
  (void)a->closeIndexes();
  const PartnerFileNames names = partnerFileNames(activePartnerNumber());
  // Indexes open in the order partnerFileNames lists them. The first that fails stops the loop and
  // leaves the area with only the indexes opened before it.
  for (const std::string& ix : names.indexes)
    if (!core::openIndex(core::joinWin(textVar("DBFVAR"), ix))) return false;
  return a->setOrder(1).isOk();
}

// ---------------------------------------------------------------- headings

void ZAG_ADR1() {
  // Row 0 carries the company and its registration number. USKI then switches to the narrow pitch
  // that the 130-column rule below needs.
  listHeading(varText("FIRMA") + "  mat.br.: " + varText("MBRP"), "Telefonska lista ");
  control("USKI");
  con::Console& c = con::console();
  c.say(6, 10, t852("Šifra/Poduzeće"));
  c.say(6, 40, "Kontaktna osoba/Adresa");
  c.say(6, 90, "Telefon");
  c.say(6, 120, "Fax");
  c.say(7, 0, rule(130));
}

void ZAG_ADR2() {
  listHeading(varText("FIRMA"), "Lista partnera");
  con::console().say(6, 0, std::string(79, '*'));
  control("USKI");
}

void Z_A_PR() {
  listHeading(varText("FIRMA"), "Lista prometa");
  control("USKI");
  con::Console& c = con::console();
  c.say(6, 0,
        t852("Rbr.  Šifra    Poduzeće                                Adresa                                      "
             "Prom.dobav.   Prom.kupac"));
  c.say(7, 0, rule(132));
}

// ---------------------------------------------------------------- lists

void ADR_LSTL() {
  // Each partner takes two printed rows: code, contact, phone and fax, then company and address.
  con::Console& c = con::console();
  setPage(1);
  ZAG_ADR1();
  setRow(8);
  eachSelected([&](tb::WorkArea& a) {
    if (row() > kLastRow) nextPage(ZAG_ADR1, 8);
    const int r = row();
    c.say(r, 2, field(a, "SIFRA1"));
    c.say(r, 13, field(a, "KONTAKT1"));
    c.say(r, 85, field(a, "TELEFON"));
    c.say(r, 115, field(a, "FAX"));
    c.say(r + 1, 2, field(a, "PODUZECE"));
    c.say(r + 1, 40, field(a, "DRZAVA") + "-");
    c.say(r + 1, 44, field(a, "PBR"));
    c.say(r + 1, 50, placeAndStreet(a));
    setRow(r + 2);
  });
  control("NORMAL");
}

void ADR_LSOP() {
  con::Console& c = con::console();
  setPage(1);
  ZAG_ADR2();
  setRow(7);
  eachSelected([&](tb::WorkArea& a) {
    // A block takes eight rows (r to r+7). Starting at row 7, blocks begin at 7, 15, ... 47, and
    // the next one at 55 would end at 62, so six blocks fit on a page.
    if (row() + 7 > kLastRow) nextPage(ZAG_ADR2, 7);
    const int r = row();
    c.say(r, 2, t852("Šifra: "));
    c.say(r, 9, field(a, "SIFRA1"));
    c.say(r, 19, t852("Poduzeće: "));
    c.say(r, 29, field(a, "PODUZECE"));
    c.say(r, 60, t852("Šifra2: "));
    c.say(r, 68, field(a, "SIFRA2"));
    c.say(r, 79, "MB: ");
    c.say(r, 83, field(a, "MAT_BR"));
    c.say(r, 100, "Telefon: ");
    c.say(r, 110, field(a, "TELEFON"));
    c.say(r + 1, 2, "Kontakt osoba: ");
    c.say(r + 1, 17, field(a, "KONTAKT1"));
    c.say(r + 1, 50, "Kontakt osoba2: ");
    c.say(r + 1, 66, field(a, "KONTAKT2"));
    c.say(r + 1, 100, "Fax: ");
    c.say(r + 1, 110, field(a, "FAX"));
    c.say(r + 2, 99, t852("Žiro rač.: "));
    c.say(r + 2, 110, field(a, "ZIRO_RN1"));
    c.say(r + 3, 2, "Adresa: ");
    c.say(r + 3, 12, field(a, "DRZAVA"));
    c.say(r + 3, 16, "-");
    c.say(r + 3, 18, field(a, "PBR"));
    c.say(r + 3, 25, placeAndStreet(a));
    c.say(r + 4, 2, "Rabat (1,2): ");
    c.say(r + 4, 15, pic(a.get("RABAT").num(), "99.99"));
    c.say(r + 4, 20, "%");
    c.say(r + 4, 22, ";");
    c.say(r + 4, 24, pic(a.get("RABAT2").num(), "99.99"));
    c.say(r + 4, 29, "%");
    c.say(r + 4, 40, "Datum1: ");
    c.say(r + 4, 48, dateOf(a, "DATUM1"));
    c.say(r + 4, 60, "A: ");
    c.say(r + 4, 65, field(a, "SELA"));
    c.say(r + 4, 100, "Promet kupac: ");
    c.say(r + 4, 118, pic(a.get("KUPAC").num(), "999999999.99"));
    c.say(r + 5, 2, "Skonto dana: ");
    c.say(r + 5, 15, pic(a.get("SKONTODN").num(), "999"));
    c.say(r + 5, 22, "Netto: ");
    c.say(r + 5, 29, pic(a.get("NETTO").num(), "999"));
    c.say(r + 5, 40, "Datum2: ");
    c.say(r + 5, 48, dateOf(a, "DATUM2"));
    c.say(r + 5, 60, "B: ");
    c.say(r + 5, 65, field(a, "SELB"));
    c.say(r + 5, 100, t852("Promet dobavljač: "));
    c.say(r + 5, 118, pic(a.get("DOBAV").num(), "999999999.99"));
    c.say(r + 6, 2, "Skonto u %: ");
    c.say(r + 6, 15, pic(a.get("SKONTOPP").num(), "99.99"));
    c.say(r + 6, 40, "Datum3: ");
    c.say(r + 6, 48, dateOf(a, "DATUM3"));
    c.say(r + 6, 60, "C: ");
    c.say(r + 6, 65, field(a, "SELC"));
    c.say(r + 7, 1, rule(130));
    setRow(r + 8);
  });
  control("NORMAL");
}

void ADR_LSPR() {
  con::Console& c = con::console();
  setPage(1);
  Z_A_PR();
  setRow(8);
  // n numbers the partners across all pages; nextPage does not reset it.
  int n = 0;
  // Totals are summed in whole cents, so the printed total equals the sum of the printed
  // two-decimal amounts without any double drift.
  money::Cents supplier = 0, customer = 0;
  eachSelected([&](tb::WorkArea& a) {
    if (row() > kLastRow) nextPage(Z_A_PR, 8);
    const int r = row();
    c.say(r, 0, pic(++n, "9999"));
    c.say(r, 6, field(a, "SIFRA1"));
    c.say(r, 15, field(a, "PODUZECE"));
    c.say(r, 46, field(a, "DRZAVA") + "-");
    c.say(r, 50, field(a, "PBR"));
    c.say(r, 56, placeAndStreet(a, 25));
    c.say(r, 98, pic(a.get("DOBAV").num(), "999999999.99"));
    c.say(r, 111, pic(a.get("KUPAC").num(), "999999999.99"));
    supplier += money::cents(a.get("DOBAV").num());
    customer += money::cents(a.get("KUPAC").num());
    setRow(r + 1);
  });
  // The totals follow the last row directly, after a 28-character rule under both amount columns.
  const int r = row();
  c.say(r, 98, std::string(28, '-'));
  c.say(r + 1, 85, "UKUPNO: ");
  c.say(r + 1, 98, pic(money::toNumber(supplier), "999999999.99"));
  c.say(r + 1, 111, pic(money::toNumber(customer), "999999999.99"));
  control("NORMAL");
}

void ADR_LSKT() {
  con::Console& c = con::console();
  // One partner per page: a form feed comes before every card except the first, so no empty page
  // follows the last card.
  bool first = true;
  eachSelected([&](tb::WorkArea& a) {
    if (!first) c.eject();
    first = false;
    control("NORMAL");
    c.say(0, 1, varText("FIRMA"));
    c.say(1, 1, varText("MULICA"));
    c.say(2, 1, varText("MPBR"));
    c.say(2, 10, varText("MMJESTO"));
    c.say(4, 1, rule(78));
    c.say(5, 36, "ADRESAR");
    c.say(6, 1, rule(78));
    c.say(7, 1, t852("Šifra: ") + field(a, "SIFRA1"));
    c.say(7, 25, t852("Šifra2: ") + field(a, "SIFRA2"));
    c.say(7, 50, "Mat.br.: " + field(a, "MAT_BR"));
    c.say(8, 1, t852("Poduzeće: ") + field(a, "PODUZECE"));
    c.say(8, 50, "Tel.: " + field(a, "TELEFON"));
    c.say(9, 1, "Kont.osoba: " + field(a, "KONTAKT1"));
    c.say(9, 50, "Fax: " + field(a, "FAX"));
    c.say(10, 1, "Kont.osoba2: " + field(a, "KONTAKT2"));
    c.say(10, 50, t852("Ž.R.: ") + field(a, "ZIRO_RN1"));
    c.say(12, 1, "Ulica i br.: " + field(a, "ULICA"));
    c.say(13, 1, t852("Drž.,Pbr.,Mjesto: ") + field(a, "DRZAVA") + "-" + field(a, "PBR") + " " + field(a, "MJESTO"));
    c.say(15, 1, "Rabat 1,2: " + pic(a.get("RABAT").num(), "99.99") + ";" + pic(a.get("RABAT2").num(), "99.99"));
    c.say(15, 30, "Datum1: " + dateOf(a, "DATUM1"));
    c.say(15, 50, "A: " + field(a, "SELA"));
    c.say(16, 1, "Skonto dana: " + pic(a.get("SKONTODN").num(), "999"));
    c.say(16, 30, "Datum2: " + dateOf(a, "DATUM2"));
    c.say(16, 50, "B: " + field(a, "SELB"));
    c.say(17, 1, "Skonto u %: " + pic(a.get("SKONTOPP").num(), "99.99"));
    c.say(17, 30, "Datum3: " + dateOf(a, "DATUM3"));
    c.say(17, 50, "C: " + field(a, "SELC"));
    c.say(18, 1, "Netto: " + pic(a.get("NETTO").num(), "999"));
    c.say(19, 1, rule(78));
  });
}

// Asks first whether labels carry the contact line, then prints test labels until the operator
// accepts one. Only then are all selected partners printed in a single job.
void ADR_LSNP() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  core::SM("mas_lst3");
  const std::optional<bool> withContact =
      con::askYesNo(c, {.row = 22, .yesCol = 57, .noCol = 61, .yes = "DA", .no = "NE"}, {"ADR_LSNP", __LINE__, ""});
  if (!withContact) return;
  const bool contact = *withContact;
  for (;;) {
    if (!waitForPrinter()) return;
    if (!testLabel(contact)) return;
    core::SM("mas_lst7");
    // The acceptance question proposes NE, so accepting the proposal prints another test label; DA
    // leaves the loop.
    const std::optional<bool> k =
        con::askYesNo(c, {.row = 22, .yesCol = 60, .noCol = 65, .yesProposed = false, .yes = "DA", .no = "NE"},
                      {"ADR_LSNP", __LINE__, ""});
    if (!k) return;
    if (*k) break;
  }
  if (!core::PRIPREMA()) return;
  // Labels stack downwards from row 5. Each next label starts labelStep rows lower (POMAK, plus
  // one when the contact line is printed), whatever number of rows printLabel reports.
  int at = 5;
  eachSelected([&](tb::WorkArea& a) {
    (void)printLabel(at, {field(a, "NASLOV"), field(a, "PODUZECE"), field(a, "KONTAKT1"), field(a, "ULICA"),
                          trimmed(a, "MJESTO"), field(a, "DRZAVA"), field(a, "PBR")},
                     contact);
    at += labelStep(contact);
  });
  (void)core::printDirect();
}

void ADR_LS() {
  con::Console& c = con::console();
  platform::Variables::PrivateScope privates(platform::variables());
  SelectGuard sel;
  bool opened = false;
  // opened tells whether the partner table was opened here, which decides what leave undoes.
  if (!openActivePartners(&opened)) return;
  tb::WorkArea& a = tb::workAreas().current();
  bool ownOrder = false;
  // Every exit goes through leave. A table opened here is closed; otherwise, when the turnover
  // index was built, the card file's indexes are put back.
  auto leave = [&] {
    if (opened)
      core::closeTable(activeAlias());
    else if (ownOrder)
      (void)partnerIndexes();
  };
  con::ScreenGuard screen(c);
  core::SM("mas_lst1");
  const int list = con::menuChoose(
      c, con::columnMenu(14, 51, {"Tel. lista   ", t852("Opširna lista"), "Lista prometa", "Kartoteka    ", "Naljepnice   "}),
      1, {"ADR_LS", __LINE__, ""});
  // Choice 0 is Esc; choices 1 to 5 follow the menu: telephone, long, turnover, card, labels.
  if (list == 0) return leave();
  // The order box goes once the order is chosen: the output menu comes up over the screen below it.
  const std::string underOrder = c.screen().save(22, 0, 24, con::kScreenCols - 1);
  core::SM("mas_ls13");
  // Order 1 is by code, 2 by name (the proposed choice) and 3 by turnover. The first two are
  // passed straight to setOrder.
  const int order =
      con::menuChoose(c, con::rowMenu(23, {{36, t852("Šifri")}, {43, "Nazivu"}, {51, "Prometu"}}), 2, {"ADR_LS", __LINE__, ""});
  c.screen().restore(22, 0, 24, con::kScreenCols - 1, underOrder);
  if (order == 0) return leave();
  if (order == 3) {
    ownOrder = true;
    // Building adr_prom can fail, and then no list is printed.
    if (!turnoverOrder()) {
      rowMessage(t852("Indeks prometa se ne može napraviti."));
      return leave();
    }
  } else {
    (void)a.setOrder(order);
  }
  (void)tb::workAreas().select(a.number());
  (void)a.goTop();
  // Labels bypass PRIPREMA and POZOR2 here because ADR_LSNP opens its own print jobs.
  if (list == 5) {
    ADR_LSNP();
    return leave();
  }
  if (!core::PRIPREMA()) return leave();
  switch (list) {
    case 1: ADR_LSTL(); break;
    case 2: ADR_LSOP(); break;
    case 3: ADR_LSPR(); break;
    case 4: ADR_LSKT(); break;
    default: break;
  }
  core::POZOR2();
  leave();
}

}  // namespace zolt::partners
