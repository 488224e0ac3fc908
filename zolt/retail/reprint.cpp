// reprint.cpp - MAL_ISIZ / DBED_MAL, MAL_STAN, ISP_UTR and ISP_Y.
#include "zolt/retail/reprint.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/output/letters.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/retail/common.h"
#include "zolt/retail/layouts.h"
#include "zolt/retail/print.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/seam.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace fm = platform::forms;
namespace os = platform::os;
namespace pl = partners::lines;
using core::t852;
using core::trim;
using platform::Value;

namespace {
// Reads a header field's number as cents and a text field trimmed, from the current row.
Cents centsOf(const tb::WorkArea& a, std::string_view f) { return pl::cents(a.get(f).num()); }
std::string textOf(const tb::WorkArea& a, std::string_view f) { return trim(a.get(f).text()); }
// A blank setting name gives an empty string instead of a console control string.
std::string control(std::string_view e) { return trim(e).empty() ? "" : con::console().controlString(e); }
}  // namespace

// Builds a Receipt from the current MALO row; the caller must have positioned it. The total is the
// sum of the five payment fields without subtracting VRACENO, unlike headerAmount.
Receipt receiptFromHeader(const tb::WorkArea& m) {
  Receipt r;
  r.number = textOf(m, "BR_MALO");
  r.lineAlias = lineAlias(r.number);
  r.date = m.get("DATUM").day();
  r.time = textOf(m, "VRIJEME");
  r.salesperson = textOf(m, "BLAGAJNIK");
  r.salespersonOib = textOf(m, "BLAG_OIB");
  r.business = m.get("R1").flag();
  r.partnerCode = textOf(m, "SIF_STR");
  r.paid = {centsOf(m, "IZN_CASH"), centsOf(m, "IZN_CEK"), centsOf(m, "IZN_CARD"), centsOf(m, "IZN_TRANS"),
            centsOf(m, "IZN_OST")};
  r.total = r.paid.sum();
  const std::string kind = textOf(m, "NAC_PLAC");
  // The payment kind is the first character of NAC_PLAC, or a space when that field is blank.
  r.paymentKind = kind.empty() ? ' ' : kind[0];
  r.paperNumber = textOf(m, "PARAGON");
  r.jir = textOf(m, "JIR");
  r.zki = textOf(m, "ZKI");
  r.uuid = textOf(m, "UUID");
  r.fiscalPremises = textOf(m, "FISK_PROST");
  r.fiscalTill = textOf(m, "FISK_NAPL");
  r.customer = std::string(60, ' ');
  return r;
}

// The five payments less the change: cash 50.00 plus card 20.00 less change 5.00 gives 6500 cents.
Cents headerAmount(const tb::WorkArea& m) {
  return centsOf(m, "IZN_CASH") + centsOf(m, "IZN_CEK") + centsOf(m, "IZN_CARD") + centsOf(m, "IZN_TRANS") +
         centsOf(m, "IZN_OST") - centsOf(m, "VRACENO");
}

// Handles one key of the saved-receipt list: 0 tells the list to close, 1 to stay and redraw.
int DBED_MAL(const TillSettings& s, int key) {
  con::Console& c = con::console();
  tb::WorkArea* m = area("MALO");
  switch (key) {
    case con::keys::kEsc:
      return 0;
    case con::keys::kEnter: {
      // Enter on an empty or exhausted table does nothing but keep the list open.
      if (!m || m->eof()) return 1;
      c.say(22, 3, fit(t852("Želite ispisati ovaj blag.rač.? "), 75));
      // No answer, as well as "no", skips the print.
      if (con::askYesNo(c, {.row = 22, .yesCol = 50, .noCol = 55}, {"DBED_MAL", __LINE__, ""}).value_or(false)) {
        Receipt r = receiptFromHeader(*m);
        MAL_ISPP(s, r, true);
      }
      return 1;
    }
    // F5 prints the BR of each live PAMTI row, one per line from row 2, when PRIPREMA succeeds.
    case con::keys::kF5: {
      tb::WorkArea* p = area("PAMTI");
      if (!p || !core::PRIPREMA()) return 1;
      int row = 2;
      for (tb::Status st = p->goTop(); st.isOk() && !p->eof(); st = p->skip())
        if (!p->isDeleted()) c.say(row++, 3, p->get("BR").text());
      endList();
      return 1;
    }
    // F10 empties PAMTI of every row.
    case con::keys::kF10: {
      tb::WorkArea* p = area("PAMTI");
      if (p) (void)p->zap();
      return 1;
    }
    case con::keys::kTab: {
      // The guard restores the list's screen after ISP_Y has used it.
      con::ScreenGuard guard(c);
      ISP_Y(s);
      return 1;
    }
    case con::keys::kAltS:
      // A saved (and fiscalised) receipt is never rewritten, not even by the maker's login.
      core::ZVUK();
      con::alertBox(c, t852("SPREMLJENI RAČUN SE NE MOŽE MIJENJATI !"));
      return 1;
    default:
      return 1;
  }
}

void MAL_ISIZ(const TillSettings& s) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::setVarText("SM_PRIK", core::joinWin(core::varText("MEMVAR"), "mal_isprc"));
  // PAMTI is opened first; when MALO then fails, PAMTI is closed again so nothing stays open.
  if (!core::openTable("DBF2VAR", "PAMTI", "PAMTI", true, 5, {"pamti"})) return;
  if (!core::openTable("DBF2VAR", "MALO", "MALO", true, 5, {"malo"})) {
    zolt::core::closeTable("PAMTI");
    return;
  }
  tb::WorkArea& m = *area("MALO");
  c.box(1, 1, 20, 78, con::kFrameDoubleFill);
  c.box(21, 1, 23, 79, con::kFrameDoubleFill);
  const std::string hint = t852("RETURN-ispis bl.rač., (Esc)-izlaz, F5-ispis označ.rač., F10-bris.ozn.");
  c.say(22, 3, hint);
  // Nine columns in the box's 76: number, date, the amount and the five parts.
  auto right = [](std::string_view t, std::size_t w) {
    std::string x(t.substr(0, std::min(t.size(), w)));
    return std::string(w - x.size(), ' ') + x;
  };
  c.say(2, 2, fit(t852("Br.bl.rač"), 9) + fit("Datum", 8) + " " + right("Iznos", 9) + " " + right("Gotovina", 9) + " " +
                  right(t852("Ček"), 9) + " " + right("Kred.kart", 9) + " " + right(t852("Trans.rač"), 9) + " " +
                  right("Ostalo", 8));
  c.say(3, 2, std::string(76, '\xCD'));
  // Record numbers of the live headers in index order; list position i (from 1) maps to recs[i -
  // 1].
  std::vector<std::uint32_t> recs;
  auto reload = [&] {
    recs.clear();
    (void)m.setOrder(1);
    for (tb::Status st = m.goTop(); st.isOk() && !m.eof(); st = m.skip())
      if (!m.isDeleted()) recs.push_back(m.recno());
  };
  reload();
  con::ListSource src;
  src.count = [&] { return int(recs.size()); };
  // Drawing a row moves MALO to that record, so the handler repositions it to the current row
  // before acting.
  src.item = [&](int i) {
    (void)m.goTo(recs[std::size_t(i - 1)]);
    return fit(textOf(m, "BR_MALO"), 9) + fit(platform::dates::dtoc(m.get("DATUM").day()), 8) + " " +
           money(headerAmount(m), "999999.99") + " " + money(centsOf(m, "IZN_CASH"), "999999.99") + " " +
           money(centsOf(m, "IZN_CEK"), "999999.99") + " " + money(centsOf(m, "IZN_CARD"), "999999.99") + " " +
           money(centsOf(m, "IZN_TRANS"), "999999.99") + " " + money(centsOf(m, "IZN_OST"), "99999.99");
  };
  const auto handler = [&](con::ListEvent& e) {
    // DBED_MAL reads whichever row MALO stands on, so it must be the highlighted one.
    if (e.current >= 1 && e.current <= int(recs.size())) (void)m.goTo(recs[std::size_t(e.current - 1)]);
    const int go = DBED_MAL(s, e.key);
    // Enter writes its question over row 22, so the key hint is written back after every key.
    c.say(22, 3, fit(hint, 75));
    return go == 0 ? con::ListAction::Leave : con::ListAction::Redraw;
  };
  // With no saved headers a message shows for two seconds instead of the list.
  if (!recs.empty()) {
    (void)con::listChoice(c, 4, 2, 19, 77, src, 1, handler, {"MAL_ISIZ", __LINE__, ""});
  } else {
    core::rowMessage(t852("Nema spremljenih računa."));
    (void)c.keyboard().waitSeconds(2);
  }
  m.clearFilter();
  zolt::core::closeTable("MALO");
  zolt::core::closeTable("PAMTI");
}

// Builds the takings print as text lines. `at` pads a line to `col` and replaces everything from
// there on: at("abc", 5, "X") gives "abc  X".
std::vector<std::string> takingsLines(const TillSettings& s, const Takings& t, bool direct,
                                      const std::string& condensed, const std::string& normal) {
  std::vector<std::string> out;
  auto at = [](std::string line, int col, const std::string& text) {
    if (int(line.size()) < col) line.resize(std::size_t(col), ' ');
    return line.substr(0, std::size_t(col)) + text;
  };
  const std::string rule(40, '-');
  // The condensed control string leads the title line, so the whole report follows in that
  // setting.
  out.push_back(condensed + std::string(12, ' ') + t.title);
  out.emplace_back();
  out.push_back(" Datum: " + platform::dates::dtoc(t.date));
  out.push_back(t852(" Od bl.rač.: ") + t.first + " do: " + t.last);
  out.push_back(rule);
  out.push_back("Izn.bez PDV  PDV%  Izn.PDV    Izn. s PDV");
  out.push_back(rule);
  Cents base = 0, vat = 0, gross = 0;
  for (const VatRateRow& r : t.vat.rates) {
    std::string l = money(r.base, "9999999.99");
    // Rates are held in hundredths: 2500 prints as 25.00.
    l = at(l, 12, transform(double(r.rate) / 100, "99.99"));
    l = at(l, 19, money(r.vat, "99999.99"));
    l = at(l, 29, money(r.gross, "9999999.99"));
    out.push_back(l);
    out.push_back(rule);
    base += r.base;
    vat += r.vat;
    gross += r.gross;
  }
  out.push_back(direct ? core::CZS("Ukupno: ") : std::string("Ukupno: "));
  out.push_back(at(at(money(base, "9999999.99"), 19, money(vat, "99999.99")), 29, money(gross, "9999999.99")));
  out.push_back(rule);
  // The packaging fee is added to the gross after the "Ukupno" line, so only "SVEUKUPNI PROMET"
  // includes it.
  if (t.vat.packaging() != 0) {
    out.push_back(at(t852("Povratna ambalažna naknada: "), 29, money(t.vat.packaging(), "9999999.99")));
    out.push_back(rule);
    gross += t.vat.packaging();
  }
  out.push_back(at("SVEUKUPNI PROMET: ", 29, money(gross, "9999999.99")));
  out.push_back(std::string(40, '='));
  // Services are shown for information only and are not added to any total.
  if (t.services != 0) {
    out.push_back(at(t852("(naplaćene usluge) "), 29, money(t.services, "9999999.99")));
    out.push_back(rule);
  }
  out.emplace_back();
  out.push_back(at("Saldo blagajne: ", 29, money(s.openingBalance, "9999999.99")));
  out.emplace_back();
  out.push_back(at("Ukupno gotovina:", 29, money(t.cash, "9999999.99")));
  out.push_back(at(t852("Ukupno ček:"), 29, money(t.cheque, "9999999.99")));
  out.push_back(at("Ukupno kred.kart.:", 29, money(t.card, "9999999.99")));
  out.push_back(at(t852("Ukupno trans.rač.:"), 29, money(t.transfer, "9999999.99")));
  out.push_back(at("Ukupno ostalo:", 29, money(t.other, "9999999.99")));
  out.push_back(rule);
  // The grand total adds the till's opening balance to the turnover: 500.00 turnover with 100.00
  // opening balance gives 600.00.
  out.push_back(at("Sveukupno: ", 29, money(gross + s.openingBalance, "9999999.99")));
  for (int i = 0; i < 5; ++i) out.emplace_back();
  out.push_back(normal);
  return out;
}

// Builds takings from the memory variables and the VAT rows of POREZ2; when POREZ2 cannot be
// opened the takings come back without VAT rows.
Takings takingsFromVariables() {
  Takings t;
  t.title = core::varText("NASLOV");
  t.date = core::var("M_DAT").day();
  t.first = core::varText("F_PRVI");
  t.last = core::varText("F_ZADNJI");
  t.cash = pl::cents(core::var("TRG_CASH").num());
  t.cheque = pl::cents(core::var("TRG_CEK").num());
  t.card = pl::cents(core::var("TRG_CARD").num());
  t.transfer = pl::cents(core::var("TRG_TRANS").num());
  t.other = pl::cents(core::var("TRG_OST").num());
  t.services = pl::cents(core::var("UK_IZN_USL").num());
  // POREZ2 as the breakdown wrote it: rate rows (base and VAT), fee rows (no base).
  core::SelectGuard keep;
  if (!core::openTable("DBF2VAR", "porez2", "UTR_POR2", false, 5)) return t;
  tb::WorkArea& p = *area("UTR_POR2");
  for (tb::Status st = p.goTop(); st.isOk() && !p.eof(); st = p.skip()) {
    if (p.isDeleted()) continue;
    const Cents posto = pl::cents(p.get("POSTO").num()), base = pl::cents(p.get("OSNOVICA").num()),
                tax = pl::cents(p.get("PORIZN").num());
    // A row with no base, some tax and POSTO below 1.00 (100 in hundredths) is a fee; every other
    // row is a rate row whose gross is base plus tax, e.g. POSTO 25, base 100.00, tax 25.00 gives
    // rate 2500 and gross 12500.
    if (base == 0 && tax != 0 && posto < 100) {
      t.vat.fees.push_back({posto, tax});
    } else {
      t.vat.rates.push_back({posto * 1, base + tax, base, tax});
    }
  }
  zolt::core::closeTable("UTR_POR2");
  return t;
}

// Layouts 2, 4, 5 and 6 print straight to the till printer with its own controls; the others
// become a report led by the three header lines.
std::vector<std::string> takingsPrint(const TillSettings& s, const Takings& t) {
  const int layout = s.layout;
  const bool direct = layout == 2 || layout == 4 || layout == 5 || layout == 6;
  if (!direct) {
    const std::string normal = control(core::varText("NORMAL"));
    std::vector<std::string> lines;
    // Only the first header line carries the NORMAL control.
    for (int i = 0; i < 3; ++i) lines.push_back((i == 0 ? normal : "") + s.header[i]);
    for (const std::string& l : takingsLines(s, t, false, control(core::varText("USKI")), normal)) lines.push_back(l);
    return lines;
  }
  std::vector<std::string> lines = takingsLines(s, t, true, control(s.condensed), control(s.normal));
  // Layouts 5 and 6 end with MAL_ZAG2's lines; the other direct layouts end with the cut control
  // when one is set.
  if (layout == 5 || layout == 6) {
    PrintInput in{s, Receipt{}, {}, std::nullopt, tillControls(s), s.rule, true};
    for (const std::string& h : MAL_ZAG2(in)) lines.push_back(h);
  } else if (!trim(s.cut).empty()) {
    lines.push_back(control(s.cut));
  }
  return lines;
}

// A direct layout goes to printDirect; otherwise the lines are written only after PRIPREMA
// succeeds, then endList closes the output.
void ISP_UTR(const TillSettings& s, const Takings& t) {
  const bool direct = s.layout == 2 || s.layout == 4 || s.layout == 5 || s.layout == 6;
  const std::vector<std::string> lines = takingsPrint(s, t);
  if (direct) {
    printDirect(s, lines);
    return;
  }
  if (!core::PRIPREMA()) return;
  writeReport(lines, 0);
  endList();
}

// Walks every number from first to last, skipping ones without a live header or whose line table
// cannot be opened. First and last hold the fiscal numbers of the first and last receipt found.
Takings tillState(const TillSettings& s, long first, long last) {
  Takings t;
  t.title = "STANJE BLAGAJNE";
  t.date = platform::dates::today();
  tb::WorkArea* m = area("MALO");
  if (!m) return t;
  Cents running = 0;
  std::vector<VatLine> all;
  auto numberOf = [&](long n) {
    std::string d = std::to_string(n);
    // Pads to seven digits: 42 becomes "0000042"; longer numbers stay as they are.
    return std::string(d.size() < 7 ? 7 - d.size() : 0, '0') + d;
  };
  bool firstSeen = false;
  for (long n = first; n <= last; ++n) {
    const std::string number = numberOf(n);
    (void)m->setOrder(1);
    if (!(m->seek(Value::character(number)).isOk() && m->found()) || m->isDeleted()) continue;
    // The line table is opened without creating it and closed as soon as its lines are read.
    if (!openLineTable(s, number, false)) continue;
    std::vector<ReceiptLine> lines = readLines(*area(lineAlias(number)));
    zolt::core::closeTable(lineAlias(number));
    const Receipt r = receiptFromHeader(*m);
    const std::string fiscal = fiscalNumber(number, r.fiscalPremises, r.fiscalTill, s.separator);
    if (!firstSeen) t.first = fiscal;
    firstSeen = true;
    t.last = fiscal;
    for (const ReceiptLine& l : lines) {
      if (l.deleted) continue;
      all.push_back({l.amount, l.quantity, pl::cents(l.packaging), money::scaled(l.vat, 2), l.service});
      running += l.amount;
    }
    t.cheque += r.paid.cheque;
    t.card += r.paid.card;
    t.transfer += r.paid.transfer;
    t.other += r.paid.other;
  }
  // One VAT breakdown over the lines of all receipts together, not receipt by receipt.
  t.vat = receiptVat(all);
  t.cash = running - t.cheque - t.card - t.transfer - t.other;
  return t;
}

void MAL_STAN(const TillSettings& s) {
  con::Console& c = con::console();
  tb::WorkAreas& wa = tb::workAreas();
  if (!core::openTable("DBF2VAR", "MALO", "MALO", true, 5, {"malo"})) {
    (void)wa.closeAll();
    return;
  }
  tb::WorkArea& m = *area("MALO");
  (void)m.setOrder(1);
  long first = 0, last = 0;
  // The defaults are the lowest and highest numbers by index; an empty table leaves both at 0.
  if (m.goTop().isOk() && !m.eof()) first = std::atol(textOf(m, "BR_MALO").c_str());
  if (m.goBottom().isOk() && !m.eof()) last = std::atol(textOf(m, "BR_MALO").c_str());
  core::SM("mal_kon1");
  c.say(10, 9, fit(std::string(22, ' ') + "STANJE BLAGAJNE", 66), "W+/B");
  Value from = Value::number(first), to = Value::number(last);
  fm::Form f(c);
  f.add(14, 52, fm::bindValue("M_OD", from), "9999999");
  // The upper number must not be below the lower one.
  f.add(14, 68, fm::bindValue("M_DO", to), "9999999").valid([&](const Value& v) { return v.num() >= from.num(); });
  if (f.run({"MAL_STAN", __LINE__, ""}).exitKey == con::keys::kEsc) {
    (void)wa.closeAll();
    return;
  }
  const Takings t = tillState(s, long(from.num()), long(to.num()));
  ISP_UTR(s, t);
  (void)wa.closeAll();
}

void ISP_Y(const TillSettings& s) {
  (void)s;
  con::Console& c = con::console();
  core::SM("mal_y1");
  // The range starts at MDATP when it holds a date, otherwise today.
  Value from = core::var("MDATP").isDate() ? core::var("MDATP") : Value::date(platform::dates::today());
  Value to = Value::date(platform::dates::today());
  fm::Form f(c);
  f.add(23, 32, fm::bindValue("M_OD", from));
  f.add(23, 46, fm::bindValue("M_DO", to)).valid([&](const Value& v) { return v.day() >= from.day(); });
  if (f.run({"ISP_Y", __LINE__, ""}).exitKey == con::keys::kEsc) return;
  core::SelectGuard keep;
  if (!core::openTable("DBFVAR", "MALO_X", "MALO_X", false, 5, {"malo_x2", "malo_x"})) return;
  tb::WorkArea& x = *area("MALO_X");
  (void)x.setOrder(1);
  std::vector<std::uint32_t> recs;
  bool firstFound = false;
  // Collects live rows dated within the range in index order; firstFound is set only when some row
  // is dated exactly the first day, and without one nothing is printed.
  for (tb::Status st = x.goTop(); st.isOk() && !x.eof(); st = x.skip()) {
    if (x.isDeleted()) continue;
    const platform::DayNumber d = x.get("DATUM").day();
    if (d == from.day()) firstFound = true;
    if (d >= from.day() && d <= to.day()) recs.push_back(x.recno());
  }
  std::vector<GoodsRow> rows;
  for (std::uint32_t rec : recs) {
    (void)x.goTo(rec);
    rows.push_back({x.get("SIF_PRO1").text(), x.get("NAZIV1").text(), x.get("KOLICINA").num()});
  }
  // MALO_X is closed before printing, since the rows were copied out first.
  zolt::core::closeTable("MALO_X");
  if (!firstFound || !core::PRIPREMA()) return;
  writeGoodsList(rows, from.day(), to.day());
  endList();
}

// Writes to the console's print output; rows 3 to 59 hold goods, 57 per page, with a rule below
// the last before each eject.
void writeGoodsList(const std::vector<GoodsRow>& rows, platform::DayNumber from, platform::DayNumber to) {
  con::Console& c = con::console();
  auto head = [&] {
    c.say(0, 10, "Popis robe   od: " + platform::dates::dtoc(from) + " do: " + platform::dates::dtoc(to));
    c.say(1, 0, std::string(70, '-'));
  };
  head();
  int row = 3;
  for (const GoodsRow& g : rows) {
    c.say(row, 1, g.code);
    c.say(row, 18, fit(g.name, 40));
    // Quantities print with three decimals.
    c.say(row, 58, transform(g.quantity, "999999.999"));
    if (++row > 59) {
      c.say(row, 0, std::string(70, '-'));
      c.eject();
      head();
      row = 3;
    }
  }
}

}  // namespace zolt::retail
