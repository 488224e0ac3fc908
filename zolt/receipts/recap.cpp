// recap.cpp - KAL_REK, KLK_IRK1 / KLK_IRK2 and their heads.
#include "zolt/receipts/recap.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/print_frame.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/partners/lookups.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/take_over.h"
#include "zolt/warehouse/support.h"

namespace zolt::receipts {

namespace tb = platform::tables;
namespace con = platform::console;
namespace keys = con::keys;
namespace fm = platform::forms;
namespace nf = platform::numfmt;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using money::Cents;
using platform::Value;

// Adds every field, so the sums of a receipt's lines build up per receipt and the receipts' sums
// build up into the grand total.
RecapSums& RecapSums::operator+=(const RecapSums& o) {
  amount += o.amount;
  discount += o.discount;
  cashDiscount += o.cashDiscount;
  invoice += o.invoice;
  customsOrTransport += o.customsOrTransport;
  otherCosts += o.otherCosts;
  costs += o.costs;
  purchase += o.purchase;
  margin += o.margin;
  vat += o.vat;
  selling += o.selling;
  return *this;
}

namespace {

// The posted lines live in the archive table of the kind's line table, which is the table
// sumsByReceipt opens.
core::CompanyTable postedLinesTable(const KindTables& t) { return t.row->archive.table(); }
const core::CompanyTable& registerTable() {
  // A function-local static, built on first use and shared by every caller.
  static const core::CompanyTable t{"KLK_IMNK", {"klk_imnk"}};
  return t;
}

// Converts one recomputed line to cents. Import receipts fill the customs and other-costs columns
// from customs and ostTro; domestic receipts fill them from transport and troOst amounts, so one
// recap layout serves both kinds.
RecapSums sumsOf(ReceiptKind kind, const LineValues& v) {
  using money::cents;
  const bool import = kind == ReceiptKind::Import;
  RecapSums s;
  s.amount = cents(v.iznKn);
  s.discount = cents(v.rabat.amount);
  s.cashDiscount = cents(v.csSco.amount);
  s.invoice = cents(v.fakVr);
  s.customsOrTransport = cents(import ? v.carina.amount : v.troTra.amount);
  s.otherCosts = cents(import ? v.ostTro : v.troOst.amount);
  s.costs = cents(v.ukTro);
  s.purchase = cents(v.nabVr);
  s.margin = cents(v.marza.amount);
  s.vat = cents(v.iPorez);
  s.selling = cents(v.proVr);
  return s;
}

// The sums of every receipt of the kind that has posted lines, by number.
std::map<long, RecapSums> sumsByReceipt(ReceiptKind kind) {
  std::map<long, RecapSums> out;
  const KindTables& t = tablesOf(kind);
  core::OpenedHere opened;
  // If the posted lines table cannot be opened, the result is an empty map, and every receipt then
  // counts as having no lines.
  if (!opened.ensure(postedLinesTable(t), core::openWait())) return out;
  tb::WorkArea& l = *core::areaOf(t.postedLines);
  // Record numbers are collected in one pass and then visited with goTo, so recompute and
  // lineTexts run outside the forEachLive walk; a record that goTo cannot reach is skipped.
  std::vector<std::uint32_t> rows;
  (void)core::forEachLive(l, [&](const core::RowView& r) {
    rows.push_back(r.recno());
    return true;
  });
  for (std::uint32_t n : rows) {
    if (!l.goTo(n).isOk()) continue;
    // Lines add up under their RBR_KALK, and the map orders receipts by number. For example, two
    // lines of receipt 7 with purchase values 10.00 and 5.50 give out[7].purchase of 1550 cents.
    out[long(l.get("RBR_KALK").num())] += sumsOf(kind, recompute(kind, lineTexts(l)));
  }
  return out;
}

std::string amount(Cents c, std::string_view picture) {
  // Cents go back to a number before the picture formats them, so the picture decides the width
  // and the two decimals.
  return platform::expr::transform(Value::number(money::toNumber(c)), picture);
}

struct Listed {
  long number;
  std::string supplierCode, supplierName;
};

// The taken-over receipts of the kind within the ranges, in number order.
std::vector<Listed> receiptsIn(const RecapRanges& r) {
  std::vector<Listed> out;
  const KindTables& t = tablesOf(r.kind);
  core::OpenedHere opened;
  if (!opened.ensure(registerTable(), core::openWait())) return out;
  const std::string warehouse = trim(r.warehouse), from = trim(r.supplierFrom), to = trim(r.supplierTo);
  (void)core::forEachLive(*core::areaOf("KLK_IMNK"), [&](const core::RowView& x) {
    // Only rows of this kind's line table that are taken over (PREUZETA) qualify.
    if (x.text("BAZA_ZAP") != t.lines || !x.flag("PREUZETA")) return true;
    const long n = long(x.num("RBR_KALK"));
    const platform::DayNumber d = x.day("DAT_KALK");
    const std::string code = x.text("SIF_DOB");
    // Number and date bounds are inclusive at both ends.
    if (n < r.numberFrom || n > r.numberTo || d < r.dateFrom || d > r.dateTo) return true;
    if (!supplierInRecap(code, from, to)) return true;
    // An empty warehouse bound admits every warehouse; otherwise the match ignores case.
    if (!warehouse.empty() && core::upper(x.text("SKLAD")) != core::upper(warehouse)) return true;
    out.push_back({n, code, x.get("DOBAV").text()});
    return true;
  });
  std::stable_sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.number < b.number; });
  return out;
}

class RecapPrint {
 public:
  // Only a reference to the ranges is kept, so they must outlive the object; writeRecap uses it
  // within a single call.
  explicit RecapPrint(const RecapRanges& r) : r_(r), import_(r.kind == ReceiptKind::Import) {}

  void write() {
    // The register filter and the per-receipt sums are built separately and joined by number in
    // the loop.
    const std::vector<Listed> receipts = receiptsIn(r_);
    const std::map<long, RecapSums> sums = sumsByReceipt(r_.kind);
    head();
    RecapSums grand;
    for (const Listed& x : receipts) {
      const auto it = sums.find(x.number);
      if (it == sums.end()) continue;  // a receipt without lines prints nothing
      // The page check comes before each two-row block, so a receipt's two rows never split across
      // pages.
      if (row_ > 60) newPage();
      c_.say(row_, 0, nf::str(double(x.number), 8, 0));
      c_.say(row_, 9, x.supplierCode);
      amounts(it->second, x.supplierName);
      row_ += 2;
      grand += it->second;
    }
    if (row_ > 60) newPage();
    // The rule and the SVEUKUPNO rows follow the last receipt, after a page break if row_ is past
    // 60.
    c_.say(row_, 0, std::string(133, '*'));
    ++row_;
    c_.say(row_, 9, "SVEUKUPNO: ");
    amounts(grand, "");
    // Returns the printer from the narrow mode that head switches on for the columns.
    documents::sendControl("NORMAL");
  }

 private:
  const RecapRanges& r_;
  bool import_;
  con::Console& c_ = con::console();
  // head sets row_ to 12 on each page; page_ counts from 1 and appears in the heading.
  int row_ = 0, page_ = 1;

  // The amounts of a receipt or the grand total on rows row_ and row_ + 1,
  // `name` at the start of the second (the printer writes row by row).
  void amounts(const RecapSums& s, const std::string& name) {
    constexpr std::string_view p = "999999999.99";
    c_.say(row_, 40, amount(s.amount, p));
    c_.say(row_, 53, amount(s.discount, p));
    c_.say(row_, 66, amount(s.invoice, p));
    c_.say(row_, 79, amount(s.customsOrTransport, p));
    c_.say(row_, 92, amount(s.costs, p));
    c_.say(row_, 105, amount(s.margin, p));
    // Domestic selling values get two more integer digits than the other columns.
    c_.say(row_, 118, amount(s.selling, import_ ? p : "99999999999.99"));
    // Only receipts pass a supplier name; the grand total passes an empty one and leaves that spot
    // blank.
    if (!name.empty()) c_.say(row_ + 1, 9, name);
    c_.say(row_ + 1, 53, amount(s.cashDiscount, p));
    c_.say(row_ + 1, 79, amount(s.otherCosts, p));
    c_.say(row_ + 1, 92, amount(s.purchase, p));
    c_.say(row_ + 1, 105, amount(s.vat, p));
  }

  void newPage() {
    // Each new page ejects, counts up and reprints the heading, which also resets row_.
    c_.eject();
    ++page_;
    head();
  }

  // IRK1_ZAG / IRK2_ZAG.
  void head() {
    documents::sendControl("NORMAL");
    // Row by row: the printer never moves up.
    c_.say(0, 1, core::varText("FIRMA"));
    // The page number goes on row 0 for domestic recaps and on row 4 for import recaps.
    if (!import_) c_.say(0, 65, "Stranica: " + std::to_string(page_));
    c_.say(1, 1, trim(core::varText("MULICA")));
    const std::string postal = trim(core::varText("MPBR")), place = trim(core::varText("MMJESTO"));
    if (import_) {
      c_.say(2, 1, postal);
      c_.say(2, 10, place);
    } else {
      c_.say(2, 1, postal + " " + place);
    }
    c_.say(4, 20, import_ ? "Rekapitulacija uvoznih kalkulacija" : "Rekapitulacija kalkulacija");
    if (import_) c_.say(4, 65, "Str.: " + std::to_string(page_));
    c_.say(5, 10, "Od kalkulacije br.: ");
    c_.say(5, 30, nf::str(double(r_.numberFrom), 8, 0));
    c_.say(5, 39, "do kalkulacije br.: ");
    c_.say(5, 59, nf::str(double(r_.numberTo), 8, 0));
    c_.say(6, 10, "Datum od:           " + dates::dtoc(r_.dateFrom) + " do: " + dates::dtoc(r_.dateTo));
    c_.say(7, 10, t852("Šifra dob. od:      ") + partners::padded(r_.supplierFrom, 8) + " do: " + partners::padded(r_.supplierTo, 8));
    // Narrow mode is switched on before the 134-character rules and column headings, and write
    // switches it off at the end.
    documents::sendControl("USKI");
    c_.say(8, 0, std::string(134, '='));
    c_.say(9, 0,
           t852(import_ ? "     Rbr  Šifra dobavljača               Iznos u kn      Rabat         Fakt.       Carina       "
                          "Uk.troš.     Marža          Prod. "
                        : "     Rbr  Šifra dobavljača               Iznos u kn      Rabat         Fakt.    Troš.transp.    "
                          "Uk.troš.     Marža          Prod. "));
    c_.say(10, 0,
           t852("    kalk. Naziv dobavljača                            Casa sconto   vrijednost  Ostali troš.  Nab.vrijed.    "
                "Porez         vrijed."));
    c_.say(11, 0, std::string(134, '-'));
    // The receipt rows start below the heading and rule on row 12.
    row_ = 12;
  }
};

// The last code of the active partner file in the order the supplier range
// compares codes (as text, trimmed), not the last one stored: a file whose
// last row is "206" also holds "5" and "7", which sort after it.
std::string lastPartnerCode() {
  std::string code;
  const core::CompanyTable pt = partners::partnerTable(trim(core::varText("ADR_AKT")));
  core::OpenedHere opened;
  if (!opened.ensure(pt, core::openWait())) return code;
  (void)core::forEachLive(*core::areaOf(pt.alias()), [&](const core::RowView& r) {
    // The largest code wins by plain text comparison, and the result is empty when the partner
    // file cannot be opened.
    code = std::max(code, r.text("SIFRA1"));
    return true;
  });
  return code;
}

}  // namespace

bool supplierInRecap(const std::string& code, const std::string& from, const std::string& to) {
  const std::string c = trim(code), f = trim(from), t = trim(to);
  // An empty bound admits every code. Comparison is on trimmed text, so with from "10" and an
  // empty to, code "5" passes because "5" >= "10" as text.
  return (f.empty() || c >= f) && (t.empty() || c <= t);
}

std::optional<RecapSums> receiptSums(ReceiptKind kind, long number) {
  // Every posted line of the kind is recomputed just to find this receipt; the result is nullopt
  // when it has no posted lines.
  const std::map<long, RecapSums> all = sumsByReceipt(kind);
  const auto it = all.find(number);
  if (it == all.end()) return std::nullopt;
  return it->second;
}

RecapRanges defaultRecapRanges(ReceiptKind kind) {
  RecapRanges r;
  r.kind = kind;
  const KindTables& t = tablesOf(kind);
  core::OpenedHere opened;
  // The supplier upper bound starts at the partner file's last code and is raised below by any
  // receipt supplier that sorts higher.
  r.supplierTo = lastPartnerCode();
  if (opened.ensure(registerTable(), core::openWait())) {
    std::vector<long> numbers;
    (void)core::forEachLive(*core::areaOf("KLK_IMNK"), [&](const core::RowView& x) {
      if (x.text("BAZA_ZAP") != t.lines || !x.flag("PREUZETA")) return true;
      numbers.push_back(long(x.num("RBR_KALK")));
      // A supplier no longer in the partner file is still one of the receipts.
      r.supplierTo = std::max(r.supplierTo, x.text("SIF_DOB"));
      return true;
    });
    // Without taken-over receipts the number bounds keep the defaults of RecapRanges.
    if (!numbers.empty()) {
      r.numberFrom = *std::min_element(numbers.begin(), numbers.end());
      r.numberTo = *std::max_element(numbers.begin(), numbers.end());
    }
  }
  // Dates default to the period from the start of the year to today.
  r.dateFrom = documents::yearStart().day();
  r.dateTo = dates::today();
  return r;
}

void writeRecap(const RecapRanges& r) { RecapPrint(r).write(); }

void BIR_SKL_REK() { partners::BIR_SKL("M_ZA_SKLAD"); }

void KAL_KONT() {}

namespace {

// A bound pair out of order: the message and the field again.
bool boundOk(bool ok) {
  // The warning is shown only on failure; the returned flag goes to the form's field check, so
  // false keeps the cursor in the field.
  if (!ok) {
    core::ZVUK_UPOZ();
    warehouse::message24(t852("Gornja granica je manja od donje !"), 0);
  }
  return ok;
}

// "kal_rek1": the ranges; false on Esc.
bool recapForm(RecapRanges& r) {
  con::Console& c = con::console();
  core::SM("kal_rek1");
  Value numFrom = Value::number(double(r.numberFrom)), numTo = Value::number(double(r.numberTo));
  Value dateFrom = Value::date(r.dateFrom), dateTo = Value::date(r.dateTo);
  Value supFrom = Value::character(partners::padded(r.supplierFrom, 8)), supTo = Value::character(partners::padded(r.supplierTo, 8));
  Value warehouse = Value::character(partners::padded(r.warehouse, 10));
  con::HotKeys& hk = c.hotKeys();
  // The F2 handler in force before the form is saved; Restore's destructor puts it back, or
  // unbinds F2 if there was none, on every return including Esc.
  const con::HotKeyHandler savedF2 = hk.handler(keys::kF2);
  struct Restore {
    con::HotKeys& hk;
    const con::HotKeyHandler& saved;
    ~Restore() {
      if (saved) hk.bind(keys::kF2, saved);
      else hk.unbind(keys::kF2);
    }
  } restore{hk, savedF2};
  fm::Form f(c);
  f.add(14, 57, documents::rangeVar("M_RBR_OD", numFrom), "99999999");
  f.add(14, 70, documents::rangeVar("M_RBR_DO", numTo), "99999999").valid([&](const Value& v) { return boundOk(v.num() >= numFrom.num()); });
  f.add(15, 57, documents::rangeVar("M_DAT_OD", dateFrom), "@D");
  f.add(15, 70, documents::rangeVar("M_DAT_DO", dateTo), "@D").valid([&](const Value& v) { return boundOk(v.day() >= dateFrom.day()); });
  f.add(16, 57, documents::rangeVar("M_DOB_OD", supFrom), "@!");
  // An empty "to" is no upper bound.
  f.add(16, 70, documents::rangeVar("M_DOB_DO", supTo), "@!").valid([&](const Value& v) {
    // With an empty "from", any code passes, because every string compares >= "".
    return boundOk(trim(v.text()).empty() || trim(v.text()) >= trim(supFrom.text()));
  });
  f.add(17, 57, documents::rangeVar("M_ZA_SKLAD", warehouse), "@!");
  // F2 on the warehouse field opens the warehouse choice into M_ZA_SKLAD; on any other field it
  // opens the partner pick list for that field's variable.
  hk.bind(keys::kF2, [](con::HotKeyCall& call) {
    if (core::upper(call.site.variable) == "M_ZA_SKLAD") BIR_SKL_REK();
    else partners::rangePickList(call.site.variable);
  });
  // Esc returns false with r unchanged, so nothing typed in the form reaches the caller.
  if (f.run({"KAL_REK", 0, ""}).exitKey == keys::kEsc) return false;
  r.numberFrom = long(numFrom.num());
  r.numberTo = long(numTo.num());
  r.dateFrom = dateFrom.day();
  r.dateTo = dateTo.day();
  // Codes and warehouse are stored trimmed, which is how receiptsIn and supplierInRecap compare
  // them.
  r.supplierFrom = trim(supFrom.text());
  r.supplierTo = trim(supTo.text());
  r.warehouse = trim(warehouse.text());
  return true;
}

}  // namespace

void KAL_REK() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  (void)tb::workAreas().closeAll();
  // Its destructor closes every work area on each return path, matching the closeAll at entry.
  struct CloseAll {
    ~CloseAll() { (void)tb::workAreas().closeAll(); }
  } closeAll;
  core::SM("kal_ul1");
  const int k = con::menuChoose(c, con::columnMenu(9, 49, {"Inozemna kalkulac.", t852("Domaća kalkulacija")}), 2,
                                {"KAL_REK", 0, ""});
  if (k == 0) return;
  const ReceiptKind kind = k == 1 ? ReceiptKind::Import : ReceiptKind::Domestic;
  // When receiptsOf for this kind, called with true, returns nothing, a message appears and no
  // form or print follows.
  if (receiptsOf(tablesOf(kind), true).empty()) {
    core::SIGNAL();
    core::SM("kal_prx2");
    (void)c.keyboard().waitSeconds(0);
    return;
  }
  RecapRanges r = defaultRecapRanges(kind);
  if (!recapForm(r)) return;
  // PRIPREMA returning false stops the recap before anything is written.
  if (!core::PRIPREMA()) return;
  writeRecap(r);
  core::POZOR2();
}

}  // namespace zolt::receipts
