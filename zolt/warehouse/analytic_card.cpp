// analytic_card.cpp - SKL_KTST, SKL_KTS0, SKL_KTS3, SKL_KTS1, SKL_KTS2, ZAG_STAT.
#include "zolt/warehouse/analytic_card.h"

#include <algorithm>

#include "zolt/core/company_tables.h"
#include "zolt/core/money.h"
#include "zolt/core/net.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
using core::t852;
using core::trim;
using core::varText;
using platform::DayNumber;
using platform::Value;

namespace {

// Rows 0 to 11 hold the page head that ZAG_STAT prints, so each page of SKL_KTS1 carries rows 12
// to 59, which is 48 movement lines.
constexpr int kFirstRow = 12, kLastRow = 59;

// Formats a number through the picture transform, for example "999999999.99" for the quantity and
// value columns.
std::string pic(double v, std::string_view picture) { return platform::expr::transform(Value::number(v), picture); }

// The rule character is the first character of variable CRTA. When CRTA is empty it falls back to
// '-'.
std::string ruleOf(std::size_t n) {
  const std::string line = varText("CRTA");
  return std::string(n, line.empty() ? '-' : line[0]);
}

// Sends the console's control string for the text of the named variable. ZAG_STAT switches from
// NORMAL to USKI before it prints the column heads.
void control(const char* setting) {
  con::Console& c = con::console();
  c.out(c.controlString(varText(setting)));
}

// The period and the choice of row 24; false after Esc.
bool askPeriod(Value& from, Value& to) {
  // Row 24 is cleared before and after the prompt, so the row is free again on both OK and Esc.
  con::Console& c = con::console();
  c.clear(24, 0, 24, 79);
  c.say(24, 20, "Unesite datum od: ");
  c.say(24, 47, "do: ");
  fm::Form f(c);
  f.add(24, 38, fm::bindValue("M_DATOD", from));
  // An empty date on either side (day 0) is always accepted. Otherwise the end must not come
  // before the start: from day 100 with to day 99 is refused.
  f.add(24, 51, fm::bindValue("M_DATDO", to)).valid([&](const Value& v) {
    return from.day() == 0 || v.day() == 0 || v.day() >= from.day();
  });
  const bool ok = f.run({"SKL_KTST", __LINE__, ""}).exitKey != con::keys::kEsc;
  c.clear(24, 0, 24, 79);
  return ok;
}

// The price kind on screen "skl_ls95", proposed from the warehouse kind.
char askPriceKind(char warehouseKind) {
  con::Console& c = con::console();
  static const char kinds[] = {'A', 'V', 'M'};
  // The menu position is proposed from the warehouse kind. 'A' proposes 1 and 'V' proposes 2; any
  // other kind proposes 3, the price with VAT.
  const int proposed = warehouseKind == 'A' ? 1 : warehouseKind == 'V' ? 2 : 3;
  core::SM("skl_ls95");
  const int k = con::menuChoose(c, con::rowMenu(23, {{32, "Nabavne"}, {43, "bez PDV "}, {53, " s PDV  "}}), proposed,
                                {"SKL_KTST", __LINE__, ""});
  // Choice 0 (the menu left) gives '\0', which SKL_KTST takes as a cancel. Choices 1 to 3 index
  // the kinds.
  return k == 0 ? '\0' : kinds[k - 1];
}

}  // namespace

// 'A' and 'V' return the stored price as it is, and SKL_KTS1 rounds it. Every other kind returns
// the retail price plus the deposit, rounded to cents.
double analyticPrice(const Movement& m, char priceKind) {
  switch (priceKind) {
    case 'A':
      return m.nab;
    case 'V':
      return m.vel;
    default:
      return round2(m.mal + m.deposit);
  }
}

bool SKL_KTS0(MovementCollector& collector, const AnalyticCard& card) {
  return collector.collect(card.warehouse, card.code);
}

// Appends this code's till sales as BLG rows after the journal rows already collected. It does
// nothing once the collector has failed.
bool SKL_KTS3(MovementCollector& collector, const AnalyticCard& card, const std::string& cardTable) {
  if (!collector.ok()) return false;
  tb::WorkArea* m = core::openTable("DBFVAR", "MALOPROD", "MAL_KTS", false, 10, {"malo_sif"});
  if (!m) return false;
  tb::WorkArea& pom = collector.statPom();
  // The code is padded to 15 characters so that it matches the SIF_PRO1 key for both the seek and
  // the comparison that ends the scan.
  std::string code(card.code);
  code.resize(15, ' ');
  bool ok = true;
  for (tb::Status s = m->seek(Value::character(code)); ok && s.isOk() && m->found() && !m->eof(); s = m->skip(1)) {
    // The scan stops at the first record of another code, so only the run of records the seek
    // landed on is read.
    if (m->get("SIF_PRO1").text() != code) break;
    if (m->isDeleted()) continue;
    const double listed = m->get("CIJENA").num();
    // The net price is the listed price less the part that RABAT takes of it, rounded to cents.
    const double price = round2(listed - money::toNumber(money::partOf(listed, m->get("RABAT").num())));
    const double deposit = m->get("AMBALAZA").num();
    // Once an append or replace fails, ok stays false: the remaining replaces are skipped, the
    // loop ends and the commit never runs.
    ok = pom.appendBlank().isOk();
    for (const auto& [field, value] : std::initializer_list<std::pair<const char*, Value>>{
             {"SIF_PRO1", m->get("SIF_PRO1")},
             {"DATUM", m->get("DATUM")},
             {"DOK", Value::character("BLG")},
             {"BR_DOK", Value::number(textValue(m->get("BR_MALO").text()))},
             {"IZLAZ", m->get("KOLICINA")},
             {"SKLAD", Value::character(cardTable)},
             {"CIJENA", Value::number(price)},
             {"MAL_CIJ", Value::number(round2(price - deposit))},
             {"NAB_CIJ", m->get("NABVR")},
             {"VEL_CIJ", m->get("VELVR")},
             {"AMBALAZA", Value::number(deposit)}})
      ok = ok && pom.replace(field, value).isOk();
  }
  // MALOPROD is closed whether or not the copy succeeded. The stat_pom rows are committed only
  // when every write went through.
  core::closeTable("MAL_KTS");
  return ok && pom.commit().isOk();
}

void ZAG_STAT(const AnalyticCard& card, int page) {
  con::Console& c = con::console();
  control("NORMAL");
  c.say(0, 1, varText("FIRMA"));
  c.say(1, 1, trim(varText("MULICA")));
  c.say(2, 1, trim(varText("MPBR")));
  c.say(2, 10, trim(varText("MMJESTO")));
  c.say(4, 22, "Analitika ulaza/izlaza za proizvod");
  c.say(5, 15, card.name + ", " + platform::dates::dtoc(platform::dates::today()));
  c.say(6, 2, t852("Skladište: ") + card.warehouse);
  c.say(7, 2, t852("Šifra: ") + card.code);
  c.say(8, 2, "Jed.mjere: " + card.unit);
  c.say(8, 65, "Strana: " + std::to_string(page));
  // The 80-character rule is printed before the switch to USKI. The 132-character rule after the
  // heads matches the wide layout of the columns.
  c.say(9, 0, ruleOf(80));
  control("USKI");
  c.say(10, 0,
        t852(" Datum   Dok.   Br.dok.          Poduzeće                  Ulaz        Izlaz        Stanje      Cijena"
             "     Vr.ulaza     Vr.izlaza"));
  c.say(11, 0, ruleOf(132));
}

void SKL_KTS1(const AnalyticCard& card, const std::vector<Movement>& rows) {
  con::Console& c = con::console();
  int page = 1, row = kFirstRow;
  ZAG_STAT(card, page);
  // Totals are sums of the printed (rounded) figures.
  double balance = 0, in = 0, out = 0, valueIn = 0, valueOut = 0;
  for (const Movement& m : rows) {
    // A bound of 0 is open on that side. Rows outside the period are skipped and neither printed
    // nor counted.
    if ((card.from && m.date < card.from) || (card.to && m.date > card.to)) continue;
    // Once row 59 is used, the page is ejected and the head printed again with the next page
    // number. Counting restarts at row 12.
    if (row > kLastRow) {
      c.eject();
      ZAG_STAT(card, ++page);
      row = kFirstRow;
    }
    const double price = round2(analyticPrice(m, card.priceKind));
    const double vIn = round2(price * m.in), vOut = round2(price * m.out);
    // The balance is rounded at every step, from rounded quantities. With in 5, out 2 and price
    // 3.10: balance +3.00, value in 15.50, value out 6.20.
    balance = round2(balance + round2(m.in) - round2(m.out));
    in += round2(m.in);
    out += round2(m.out);
    valueIn += vIn;
    valueOut += vOut;
    // The document number is padded to 8 characters, and the partner is cut to 30 characters so it
    // stays clear of the Ulaz column at 55.
    std::string number = std::to_string(m.number);
    number.resize(8, ' ');
    c.say(row, 0, platform::dates::dtoc(m.date));
    c.say(row, 10, m.dok);
    c.say(row, 15, number);
    c.say(row, 24, m.partner.substr(0, std::min<std::size_t>(30, m.partner.size())));
    c.say(row, 55, pic(m.in, "999999999.99"));
    c.say(row, 68, pic(m.out, "999999999.99"));
    c.say(row, 81, pic(balance, "999999999.99"));
    c.say(row, 94, pic(price, "9999999.99"));
    c.say(row, 105, pic(vIn, "999999999.99"));
    c.say(row, 118, pic(vOut, "999999999.99"));
    ++row;
  }
  c.say(row, 52, std::string(79, '-'));
  // The totals are sums of values already rounded, and they are rounded once more because
  // floating-point sums can drift.
  c.say(row + 1, 55, pic(round2(in), "999999999.99"));
  c.say(row + 1, 68, pic(round2(out), "999999999.99"));
  c.say(row + 1, 105, pic(round2(valueIn), "999999999.99"));
  c.say(row + 1, 118, pic(round2(valueOut), "999999999.99"));
}

bool SKL_KTS2(const AnalyticCard& card) {
  AreaGuard keep;
  // The journal is opened under the alias STAT_KOR together with its statist and statist2 indexes.
  tb::WorkArea* j = core::openTable("DBFVAR", journalTable().name, "STAT_KOR", true, core::openWait(),
                                    {"statist", "statist2"});
  if (!j) return false;
  // The date order controls the browse; the journal's own indexes follow every change.
  if (!j->createIndex(core::indexFile(core::joinWin(varText("DBFVAR"), "st_POM")), "DATUM").isOk() ||
      !j->setOrder(j->indexCount()).isOk()) {
    core::closeTable("STAT_KOR");
    return false;
  }
  const std::string warehouse = card.warehouse, code = card.code;
  // The filter captures copies of the warehouse and code, and compares them with trimmed fields.
  j->setFilter([warehouse, code](tb::WorkArea& a) {
    return trim(a.get("SKLAD").text()) == warehouse && trim(a.get("SIF_PRO1").text()) == code;
  });
  (void)j->goTop();
  (void)tb::workAreas().select(j->number());
  // The browse runs only when the file lock is obtained. Without it the journal is closed
  // unchanged and true is still returned.
  if (core::FIL_LOCK(0)) {
    core::DbBrowseOptions o;
    o.edit = o.del = true;
    (void)core::DBBROWSE(1, 0, 23, 79, o);
    (void)tb::workAreas().select(j->number());
    // The filter is cleared before the pack, so the pack works on the whole journal and not only
    // on this product's rows.
    j->clearFilter();
    (void)j->pack();
  }
  core::closeTable("STAT_KOR");
  return true;
}

bool SKL_KTST() {
  AreaGuard keep;
  con::Console& c = con::console();
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w) return false;
  // The card table may already be open. If it is not, it is opened just to read the current card
  // and closed straight after.
  const std::string table = varText("SKL_AKT");
  tb::WorkArea* cards = core::areaOf(table);
  bool opened = false;
  if (!cards) {
    if (!openStockCards(table)) return false;
    cards = core::areaOf(table);
    opened = true;
  }
  AnalyticCard card;
  card.warehouse = w->name;
  // At end of file the code stays empty, and the routine ends without asking anything.
  if (!cards->eof()) {
    card.code = trim(cards->get("SIF_PRO1").text());
    card.name = trim(cards->get("NAZIV1").text());
    card.unit = trim(cards->get("MJ_JED").text());
  }
  if (opened) core::closeTable(table);
  if (card.code.empty()) return true;

  // The proposed period runs from open (day 0) to today.
  Value from = Value::date(0), to = Value::date(platform::dates::today());
  if (!askPeriod(from, to)) return true;
  card.from = from.day();
  card.to = to.day();
  const int what = con::menuChoose(c, con::rowMenu(24, {{22, t852("Ažuriranje")}, {36, "Pregled i ispis"}}), 2,
                                   {"SKL_KTST", __LINE__, ""});
  c.clear(24, 0, 24, 79);
  if (what == 0) return true;
  // Choice 1 opens the journal for correction, and only when UP_MREZ allows it. Choice 2 goes on
  // to the printed card.
  if (what == 1) {
    if (core::UP_MREZ()) (void)SKL_KTS2(card);
    return true;
  }
  card.priceKind = askPriceKind(w->kind);
  if (!card.priceKind) return true;
  bool tillSales = false;
  // The till-sales question is asked only for the warehouse named in MSKLAD. For any other
  // warehouse the till sales stay out.
  if (trim(varText("MSKLAD")) == w->name) {
    const int k = con::menuChoose(c, con::rowMenu(24, {{22, "Bez prom. blagajne"}, {42, "S prometom blag."}}), 2,
                                  {"SKL_KTST", __LINE__, ""});
    c.clear(24, 0, 24, 79);
    if (k == 0) return true;
    tillSales = k == 2;
  }
  std::vector<Movement> rows;
  {
    core::CEKAJ();
    // The collector lives only inside this block, so the rows are copied out before it is
    // destroyed. A failed collection ends the routine quietly.
    MovementCollector collector;
    if (!SKL_KTS0(collector, card) || (tillSales && !SKL_KTS3(collector, card, table))) return true;
    rows = collector.rows();
  }
  // Printing starts only after PRIPREMA has prepared the output. POZOR2 follows the last page.
  if (!core::PRIPREMA()) return true;
  SKL_KTS1(card, rows);
  core::POZOR2();
  return true;
}

}  // namespace zolt::warehouse
