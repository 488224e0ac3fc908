// levelling_menu.cpp - "Nivelacija cijena": SKL_RENI, SKL_NIVI, SKL_NIVP and
// the price-change report SKL_NIVL.
#include <algorithm>

#include "zolt/core/net.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/levelling.h"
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

// Formats `v` through a picture such as "999999999.99" with the platform's transform; the report's
// amount columns go through it, while the evidence numbers use numfmt::str instead.
std::string pic(double v, std::string_view picture) { return platform::expr::transform(Value::number(v), picture); }

}  // namespace

// Fills niv1 from the active warehouse's cards whose SELECT2 flag is set, starting from VELE_CIJ
// for a wholesale warehouse and MALO_CIJ otherwise. FixedRate raises the old price by `percent`,
// so 12.50 at 10 becomes round2(13.75) = 13.75. ExchangeRate takes the new price already kept on
// the card (N_VELE or N_MALO). Returns false when there is no active warehouse, a table cannot be
// opened, or a new price is too large; in that last case niv1 is left empty.
bool prepareLevelling(PrepareMode mode, double percent) {
  AreaGuard keep;
  tb::WorkAreas& wa = tb::workAreas();
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w) return false;
  const bool wholesale = w->kind == 'V';
  // Tables this function opens itself are the only ones it closes at each exit; SKL_NIVI has niv1
  // open before calling, so there niv1 stays open for the browse.
  const bool niv1Open = wa.find("niv1") != nullptr;
  if (!niv1Open && !core::openTable("DBF2VAR", "niv1", "niv1", true, 10, {})) return false;
  if (!openStockCards(w->table(), false, 10, "SKL_NIV")) {
    if (!niv1Open) core::closeTable("niv1");
    return false;
  }
  tb::WorkArea& n = *wa.find("niv1");
  tb::WorkArea& cards = *wa.find("SKL_NIV");
  (void)n.zap();
  const DayNumber today = platform::dates::today();
  for (tb::Status s = cards.goTop(); s.isOk() && !cards.eof(); s = cards.skip(1)) {
    if (cards.isDeleted() || !cards.get("SELECT2").flag()) continue;
    const double old = cards.get(wholesale ? "VELE_CIJ" : "MALO_CIJ").num();
    double next;
    if (mode == PrepareMode::FixedRate) {
      next = round2(old * (1 + percent / 100));
    } else {
      next = round2(cards.get(wholesale ? "N_VELE" : "N_MALO").num());
      // A zero card price means no new price was set, and an unchanged price levels nothing, so
      // neither gets a row.
      if (next == 0 || next == round2(old)) continue;
    }
    const core::RowFields row = {{"SIF_PRO1", cards.get("SIF_PRO1")}, {"NAZIV1", cards.get("NAZIV1")},
                                 {"S_CIJ", Value::number(old)},        {"N_CIJ", Value::number(next)},
                                 {"KOLICINA", cards.get("SKL_KOL")},   {"POREZ", cards.get("POREZ")},
                                 {"DATUM", Value::date(today)}};
    // A new price its field cannot hold prepares nothing: no row would
    // level a card to a blank price.
    if (const core::AmountCheck big = core::tooLarge(n, row)) {
      (void)n.zap();
      core::ZVUK_UPOZ();
      message24(t852("Nova cijena proizvoda ") + trim(cards.get("SIF_PRO1").text()) + t852(" je prevelika (najviše ") +
                core::largestShown(*big) + ") !");
      core::closeTable("SKL_NIV");
      if (!niv1Open) core::closeTable("niv1");
      return false;
    }
    // A failed append or write ends the loop, but the rows already written are still committed and
    // the function returns true.
    if (!n.appendBlank().isOk() || !core::putRow(n, row)) break;
  }
  (void)n.commit();
  core::closeTable("SKL_NIV");
  if (!niv1Open) core::closeTable("niv1");
  return true;
}

// Rate choice 1 ("Prema tečaju") prepares from the card's stored new prices, and choice 2 asks for
// a percentage. Start choice 1 continues the existing niv1; choice 2 prepares a new one, asking
// for confirmation first when niv1 holds rows. Esc or a zero choice closes all work areas without
// changing niv1.
void SKL_NIVI() {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  if (!core::openTable("DBF2VAR", "niv1", "niv1", true, 10, {})) return;
  tb::WorkArea& n = *wa.find("niv1");
  const bool empty = n.recordCount() == 0;
  core::SM("skl_rn3");
  const int how = con::menuChoose(c, con::rowMenu(22, {{45, t852("Prema tečaju")}, {61, "Po fiksnoj stopi"}}), 2,
                                  {"SKL_NIVI", __LINE__, ""});
  if (how == 0) return (void)wa.closeAll();
  core::SM("skl_inv5");
  // The proposed choice is "Novi unos" when niv1 is empty and "Nastavak unosa" otherwise.
  const int start = con::menuChoose(c, con::rowMenu(23, {{40, "Nastavak unosa"}, {61, "Novi unos"}}), empty ? 2 : 1,
                                    {"SKL_NIVI", __LINE__, ""});
  if (start == 0) return (void)wa.closeAll();
  if (start == 2 && !empty) {
    core::SM("skl_inv6");
    if (!con::askYesNo(c, {.row = 23, .yesCol = 69, .noCol = 73, .yesProposed = true, .yes = "DA", .no = "NE"},
                       {"SKL_NIVI", __LINE__, ""})
             .value_or(false))
      return (void)wa.closeAll();
  }
  double percent = 0;
  if (how == 2) {
    core::SM("skl_rn5");
    // Width 6 with 2 decimals matches the "999.99" picture, so the percentage is entered in that
    // range.
    Value p = Value::number(0, 6, 2);
    fm::FormResult r = fm::editField(c, 22, 60, fm::bindValue("M_POSTO", p), "999.99", {"SKL_NIVI", __LINE__, ""});
    if (r.exitKey == con::keys::kEsc) return (void)wa.closeAll();
    percent = p.num();
  }
  if (start == 2) {
    core::CEKAJ();
    (void)prepareLevelling(how == 2 ? PrepareMode::FixedRate : PrepareMode::ExchangeRate, percent);
  }
  (void)wa.select(n.number());
  (void)n.goTop();
  // Only the exchange-rate path gives up on an empty list; in fixed-rate mode the browse still
  // opens, so rows can be appended by hand.
  if (how == 1 && n.recordCount() == 0) {
    core::ZVUK();
    return (void)wa.closeAll();
  }
  core::SM("SKL_NIU");
  core::DbBrowseOptions o;
  o.fields = {"SIF_PRO1", "NAZIV1", "S_CIJ", "N_CIJ", "POREZ", "DATUM", "KOLICINA"};
  o.headings = {t852("Šifra"), "Naziv proizvoda", how == 2 ? "Stara cij" : "Stara cij.", "Nova cij.", "PDV", "Datum",
                t852("Količina")};
  // Rows deleted in the browse are only marked; the pack that follows removes them from niv1.
  o.edit = o.append = o.del = true;
  (void)core::DBBROWSE(1, 1, 23, 78, o);
  (void)wa.select(n.number());
  (void)n.pack();
  (void)wa.closeAll();
}

namespace {

// Row 24 after a take-over that did not complete.
void tellStopped(const core::PostingOutcome& o) {
  core::ZVUK();
  message24(levellingStoppedMessage(o));
}

}  // namespace

// Lists refused codes after the stop or finish message, joined with ", " and cut to 40 characters,
// so with many refusals only the first few codes show.
void SKL_NIVP() {
  std::vector<std::string> refused;
  core::CEKAJ();
  core::PostingOutcome o;
  const bool ok = takeOverLevelling(&refused, &o);
  if (!ok) tellStopped(o);
  else if (o.finishedCutOff) message24(levellingFinishedMessage(), 3);
  if (!refused.empty()) {
    std::string list;
    for (const std::string& code : refused) list += (list.empty() ? "" : ", ") + code;
    core::ZVUK();
    message24(t852("Nisu preuzete (nema kartice ili negativna cijena): ") + list.substr(0, 40) + t852(" (tipka)"));
  }
  (void)tb::workAreas().closeAll();
}

// ----------------------------------------------------------------- report

namespace {

// One "P" record of NIVEL as the report prints it; `evid` is the report's running number for the
// record, which may differ from the stored BR_EVID when the relock failed.
struct ReportLine {
  std::string code, name, unit;
  int evid;
  DayNumber date;
  double qty, oldP, newP, vat;
};

// Each printed page of up to 49 change lines (rows 10 to 58) is followed by a tax page for the
// same lines. The three totals are never reset, so each footer shows the running total up to that
// page rather than the page's own sum.
class LevellingReport {
 public:
  LevellingReport(bool retail, const std::string& warehouse) : retail_(retail), warehouse_(warehouse) {}

  void run(const std::vector<ReportLine>& lines) {
    std::size_t i = 0;
    // The do-while prints at least one page, so an empty selection still gives a heading and zero
    // totals.
    do {
      head();
      int row = 10;
      const std::size_t first = i;
      for (; i < lines.size() && row <= 58; ++i, ++row) line(lines[i], row);
      if (i < lines.size()) {
        c_.say(row, 0, std::string(130, '='));
        c_.say(row + 1, 114, pic(total_, "999999999.99"));
        c_.eject();
        taxPage(lines, first, i, false);
      } else {
        c_.say(row, 0, std::string(130, '='));
        c_.say(row + 1, 113, pic(total_, "999999999.99"));
        c_.eject();
        taxPage(lines, first, i, true);
      }
    } while (i < lines.size());
  }

 private:
  // `setting` names a variable whose text is the printer's control string, as with "NORMAL" and
  // "USKI".
  void control(const char* setting) { c_.out(c_.controlString(varText(setting))); }

  void head() {
    ++page_;
    control("NORMAL");
    c_.say(0, 1, varText("FIRMA"));
    c_.say(0, 65, "Stranica: " + std::to_string(page_));
    c_.say(1, 1, trim(varText("MULICA")));
    c_.say(2, 1, trim(varText("MPBR")) + " " + trim(varText("MMJESTO")));
    c_.say(4, 10, t852("Zapisnik o promjeni cijena na skladištu ") + warehouse_ + ", " + platform::dates::dtoc(platform::dates::today()));
    control("USKI");
    c_.say(7, 0, t852(" Šifra              Naziv             Br.           Mj.                  Stara        Nova      "
                      "Razlika   Razlika       Iznos"));
    c_.say(8, 0, t852("proizvoda         proizvoda          evid.   Datum  jed.   Količina     cijena       cijena     u "
                      "cijeni   u %         razlike"));
    c_.say(9, 0, rule());
  }

  // The rule uses the first character of CRTA repeated 130 times, and '-' when CRTA is empty.
  std::string rule() const {
    std::string line = varText("CRTA");
    return std::string(130, line.empty() ? '-' : line[0]);
  }

  // Old 10.00, new 12.50 and quantity 4 print a difference of 2.50, 25.00 % and a value of 10.00;
  // an old price of zero prints 0 % to avoid dividing by zero.
  void line(const ReportLine& l, int row) {
    const double diff = l.newP - l.oldP;
    const double value = round2(diff * l.qty);
    c_.say(row, 0, l.code);
    c_.say(row, 16, l.name.substr(0, std::min<std::size_t>(19, l.name.size())));
    c_.say(row, 36, platform::numfmt::str(l.evid, 6));
    c_.say(row, 43, platform::dates::dtoc(l.date));
    c_.say(row, 52, l.unit);
    c_.say(row, 56, pic(l.qty, "999999999.99"));
    c_.say(row, 69, pic(l.oldP, "999999999.99"));
    c_.say(row, 82, pic(l.newP, "999999999.99"));
    c_.say(row, 95, pic(diff, "999999.99"));
    c_.say(row, 106, pic(l.oldP == 0 ? 0.0 : round2(diff / l.oldP * 100), "9999.99"));
    c_.say(row, 114, pic(value, "999999999.99"));
    total_ += value;
  }

  // Retail prices include VAT, so the VAT is taken out of the value: 12.50 at 25 % gives 12.50 -
  // 10.00 = 2.50 VAT and 10.00 net. Wholesale prices exclude it, so 10.00 at 25 % adds 2.50 VAT on
  // a net of 10.00.
  void taxPage(const std::vector<ReportLine>& lines, std::size_t from, std::size_t to, bool last) {
    control("USKI");
    c_.say(7, 0, t852("         Šifra              Br.   Porez          Iznos razlike       Iznos razlike    Ukupna "
                      "razlika vr."));
    c_.say(8, 0, t852("       proizvoda          evid.   u %                    PDV-a      vrijed.bez PDV    s "
                      "uključenim PDV-om"));
    c_.say(9, 0, rule());
    int row = 10;
    for (std::size_t i = from; i < to; ++i, ++row) {
      const ReportLine& l = lines[i];
      const double value = round2((l.newP - l.oldP) * l.qty);
      double vatPart, net;
      if (retail_) {
        vatPart = round2(value - value / (1 + l.vat / 100));
        net = round2(value - vatPart);
      } else {
        vatPart = round2(value * round2(l.vat / 100));
        net = value;
      }
      c_.say(row, 10, l.code);
      c_.say(row, 25, platform::numfmt::str(l.evid, 6));
      c_.say(row, 34, pic(l.vat, "99.99"));
      c_.say(row, 50, pic(vatPart, "999999999.99"));
      c_.say(row, 70, pic(net, "999999999.99"));
      c_.say(row, 84, pic(round2(vatPart + net), "999999999.99"));
      vatTotal_ += vatPart;
      netTotal_ += net;
    }
    c_.say(row, 0, std::string(130, '='));
    c_.say(row + 1, 50, pic(vatTotal_, "999999999.99"));
    c_.say(row + 1, 70, pic(netTotal_, "999999999.99"));
    c_.say(row + 1, 84, pic(round2(vatTotal_ + netTotal_), "999999999.99"));
    if (!last) c_.eject();
  }

  con::Console& c_ = con::console();
  bool retail_;
  std::string warehouse_;
  int page_ = 0;
  // Running totals for the whole report, shared by the change pages and the tax pages.
  double total_ = 0, vatTotal_ = 0, netTotal_ = 0;
};

}  // namespace

// Reads NIVEL in the order of its first index and counts the active warehouse's undeleted records
// as it goes, rewriting BR_EVID where it differs from that count, so the report also renumbers the
// table. Records not in status "P" are counted but not printed. The code range uses trimmed text
// comparison and the date range treats 0 as open. NIVEL is closed only when this function opened
// it.
void writeLevellingReport(const LevellingReportRange& range) {
  AreaGuard keep;
  tb::WorkAreas& wa = tb::workAreas();
  const std::optional<Warehouse> w = activeWarehouse();
  if (!w) return;
  const bool opened = wa.find("NIVEL") == nullptr;
  if (opened && !core::openTable("DBFVAR", "NIVEL", "NIVEL", false, 10, {"niv_dat"})) return;
  tb::WorkArea& n = *wa.find("NIVEL");
  (void)wa.select(n.number());
  (void)n.setOrder(1);
  std::vector<ReportLine> lines;
  int evid = 0;
  for (tb::Status s = n.goTop(); s.isOk() && !n.eof(); s = n.skip(1)) {
    if (n.isDeleted() || trim(n.get("SKLAD").text()) != w->name) continue;
    ++evid;
    // When the record lock cannot be had, the stored number stays as it was but the line still
    // prints the counted one.
    if (int(n.get("BR_EVID").num()) != evid && core::REC_LOCK(0)) {
      (void)n.replace("BR_EVID", Value::number(evid));
      (void)n.unlock();
    }
    if (trim(n.get("STATUS").text()) != "P") continue;
    const std::string code = trim(n.get("SIF_PRO1").text());
    if (!range.fromCode.empty() && code < trim(range.fromCode)) continue;
    if (!range.toCode.empty() && code > trim(range.toCode)) continue;
    const DayNumber d = n.get("DATUM").day();
    if ((range.fromDate && d < range.fromDate) || (range.toDate && d > range.toDate)) continue;
    const double oldP = n.get("S_CIJ").num(), newP = n.get("N_CIJ").num();
    // A blank sign keeps every change, and an unchanged price passes both '+' and '-'.
    if (range.sign == '+' && newP < oldP) continue;
    if (range.sign == '-' && newP > oldP) continue;
    lines.push_back({code, n.get("NAZIV1").text(), n.get("JED_MJ").text(), evid, d, n.get("KOLICINA").num(), oldP, newP,
                     n.get("POREZ").num()});
  }
  if (opened) core::closeTable("NIVEL");
  LevellingReport(w->kind == 'M', w->name).run(lines);
}

void SKL_NIVL(const LevellingReportRange& range) {
  // Nothing is written unless core::PRIPREMA returns true; core::POZOR2 follows the report.
  if (!core::PRIPREMA()) return;
  writeLevellingReport(range);
  core::POZOR2();
}

namespace {

// "Ispis nivelacije": the ranges of screen "skl_ni7".
void printLevelling() {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  // The code range proposes the first and last SIF_PRO1 of the warehouse's cards, and 15 blanks
  // when they cannot be opened or are empty.
  std::string first(15, ' '), last(15, ' ');
  if (openStockCards(varText("SKL_AKT"), false, 10, "SKL_NIVL")) {
    tb::WorkArea& a = *wa.find("SKL_NIVL");
    if (a.goTop().isOk() && !a.eof()) first = a.get("SIF_PRO1").text();
    if (a.goBottom().isOk() && !a.eof()) last = a.get("SIF_PRO1").text();
    core::closeTable("SKL_NIVL");
  }
  core::SM("skl_ni7");
  Value from = Value::character(first), to = Value::character(last);
  // The start date proposes MDATP when that variable holds a date and today otherwise; the end
  // date proposes today.
  Value d1 = core::var("MDATP").isDate() ? core::var("MDATP") : Value::date(platform::dates::today());
  Value d2 = Value::date(platform::dates::today());
  Value sign = Value::character(" ");
  fm::Form f(c);
  f.add(22, 44, fm::bindValue("M_OD", from), "@!");
  // The end code is refused when, trimmed, it sorts before the start code; the end date likewise
  // may not precede the start date.
  f.add(22, 64, fm::bindValue("M_DO", to), "@!").valid([&](const Value& v) { return trim(v.text()) >= trim(from.text()); });
  f.add(23, 44, fm::bindValue("M_DATOD", d1));
  f.add(23, 60, fm::bindValue("M_DATDO", d2)).valid([&](const Value& v) { return v.day() >= d1.day(); });
  f.add(23, 77, fm::bindValue("M_ZNAK", sign));
  if (f.run({"SKL_RENI", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  // An empty sign field becomes ' ', which keeps rises and falls alike.
  SKL_NIVL({trim(from.text()), trim(to.text()), d1.day(), d2.day(), sign.text().empty() ? ' ' : sign.text()[0]});
}

// "Ažuriranje": NIVEL shared, rows of the active warehouse edited under
// record locks; the pack only when the table can be had exclusively.
void correctLevelling() {
  tb::WorkAreas& wa = tb::workAreas();
  // Nothing is edited unless core::UP_MREZ returns true.
  if (!core::UP_MREZ()) return;
  if (!core::openTable("DBFVAR", "NIVEL", "NIVEL", false, 10, {"niv_dat"})) return;
  tb::WorkArea& n = *wa.find("NIVEL");
  const std::string name = varText("SKL_NAZ");
  // Rows are matched to the warehouse by the trimmed SKL_NAZ variable, while the report matches
  // them by the active warehouse's name.
  n.setFilter([name](tb::WorkArea& a) { return trim(a.get("SKLAD").text()) == trim(name); });
  (void)n.goTop();
  core::DbBrowseOptions o;
  o.edit = o.del = true;
  (void)core::DBBROWSE(1, 0, 23, 79, o);
  core::closeTable("NIVEL");
  (void)wa.select(0);
  tb::UseOptions opt;
  opt.alias = "NIVEL";
  opt.share = tb::lock::Share::Exclusive;
  // The exclusive open fails while another station has NIVEL open; the niv_dat index is opened
  // before the pack so that the pack runs with it open.
  if (wa.use(core::tableFile(core::joinWin(varText("DBFVAR"), "NIVEL")), opt).isOk()) {
    (void)core::openIndex(core::joinWin(varText("DBFVAR"), "niv_dat"));
    (void)wa.current().pack();
  } else {
    message24(t852("NIVEL je otvoren na drugoj stanici - sažimanje će se napraviti idući put. (tipka)"), 3);
  }
  core::closeTable("NIVEL");
}

}  // namespace

// Each menu choice runs its function, and all work areas are closed afterwards whatever was
// chosen.
void SKL_RENI() {
  con::Console& c = con::console();
  // A take-over cut off earlier is finished first, as it began.
  if (levellingLeftCutOff()) {
    core::CEKAJ();
    core::PostingOutcome o;
    const bool ok = takeOverLevelling(nullptr, &o);
    (void)tb::workAreas().closeAll();
    // When the cut-off take-over cannot be finished, the menu is not shown at all.
    if (!ok) {
      tellStopped(o);
      return;
    }
    message24(levellingFinishedMessage(), 3);
  }
  core::SM("skl_rn1");
  const int k = con::menuChoose(c,
                                con::columnMenu(12, 52, {"Unos nivelacije cijena", t852("Ažuriranje            "),
                                                         "Ispis nivelacije      ", "Preuzimanje niv.cijena"}),
                                1, {"SKL_RENI", __LINE__, ""});
  switch (k) {
    case 1:
      SKL_NIVI();
      break;
    case 2:
      correctLevelling();
      break;
    case 3:
      printLevelling();
      break;
    case 4:
      // Shows screen "skl_rn7" before the take-over begins.
      core::SM("skl_rn7");
      SKL_NIVP();
      break;
    default:
      break;
  }
  (void)tb::workAreas().closeAll();
}

}  // namespace zolt::warehouse
