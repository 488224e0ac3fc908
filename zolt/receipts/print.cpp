// print.cpp - goods receipts in print: the receipts of a range read and
// recomputed, each in its layout on the print frame, the VAT recapitulation
// and the shelf labels.
#include "zolt/receipts/print.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/kit/print_frame.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/labels.h"
#include "zolt/receipts/print_layouts.h"
#include "zolt/receipts/print_receipt.h"
#include "zolt/warehouse/price_glyphs.h"
#include "zolt/warehouse/support.h"

namespace zolt::receipts {

namespace con = platform::console;
namespace tb = platform::tables;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using platform::Value;

namespace {

std::string pic(double v, std::string_view picture) { return platform::expr::transform(Value::number(v), picture); }

const documents::DocumentKind& kindRow(ReceiptKind kind) { return *tablesOf(kind).row; }

std::string lower(std::string_view s) {
  std::string t(s);
  for (char& ch : t)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return t;
}

core::CompanyTable tableOf(const std::string& name) { return {name, {lower(name)}}; }

constexpr int kFirstLineRow = 16;
constexpr int kLastLineRow = 60;

// ---------------------------------------------------------------- values

double number(Col c, const PrintedLine& l) {
  // Maps a column to its number for one line, read from the recomputed line values. Columns not
  // stored are derived here. Example for NabCij: nabVr 100.00 at quantity 3 gives 33.33. Each
  // derived value is rounded to the cent, so the column totals add exactly the figures that were
  // printed.
  const LineValues& v = l.v;
  const double q = v.kolicina;
  switch (c) {
    case Col::Nr: return l.number;
    case Col::CjVal: return v.cjVal;
    case Col::CjKn: return v.cjKn;
    case Col::Qty: return q;
    case Col::VeleCij: return v.veleCij;
    case Col::ProCij: return v.proCij;
    // A zero quantity gives a purchase price of 0, not a division by zero.
    case Col::NabCij: return q == 0 ? 0 : money::round2(v.nabVr / q);
    case Col::Amb: return v.ambalaza;
    case Col::ProCijAmb: return money::round2(v.proCij + v.ambalaza);
    case Col::RabatP: return v.rabat.rate;
    case Col::CsScoP: return v.csSco.rate;
    case Col::OstCoP: return v.ostCo.rate;
    case Col::CarinaP: return v.carina.rate;
    case Col::TroTraP: return v.troTra.rate;
    case Col::TroOstP: return v.troOst.rate;
    case Col::MarzaP: return v.marza.rate;
    case Col::PorezP: return v.porezRate;
    case Col::IznKn: return v.iznKn;
    case Col::RabatI: return v.rabat.amount;
    case Col::CsScoI: return v.csSco.amount;
    case Col::OstCoI: return v.ostCo.amount;
    case Col::FakVr: return v.fakVr;
    case Col::CarinaI: return v.carina.amount;
    case Col::OstTro: return v.ostTro;
    case Col::UkTro: return v.ukTro;
    case Col::TroTraI: return v.troTra.amount;
    case Col::TroOstI: return v.troOst.amount;
    case Col::NabVr: return v.nabVr;
    case Col::MarzaI: return v.marza.amount;
    case Col::VeleVr: return money::round2(v.veleCij * q);
    case Col::PorezI: return v.iPorez;
    case Col::ProVr: return v.proVr;
    case Col::AmbVr: return money::round2(q * v.ambalaza);
    // The packaging value is rounded before it is added, so it equals the AmbVr column. Example:
    // proVr 50.00, quantity 3 and packaging 0.15 give 0.45, so 50.45.
    case Col::ProVrAmb: return money::round2(v.proVr + money::round2(q * v.ambalaza));
    // Code and Name are text. line() prints them itself, and 0 is only the fall-through.
    case Col::Code:
    case Col::Name: break;
  }
  return 0;
}

// ---------------------------------------------------------------- the layout writer

class LayoutWriter {
 public:
  // The print frame belongs to the document kind row of the receipt kind, which must exist because
  // the pointer is dereferenced.
  LayoutWriter(PrintedReceipt& r, int layout) : r_(r), layout_(layout), frame_(kindRow(r.kind)) {}

  void run() {
    const Variant& var = layoutVariant(layout_, variantOf());
    frame_.start(0);
    frame_.bottom = kLastLineRow;
    const int perRow = int(var.passes.front().rows.size());
    // One-row passes take (60 - 16 + 1) / 1 = 45 lines a page. Two-row passes take 45 / 2 = 22.
    // The row count of the first pass decides this for every pass.
    const std::size_t perPage = std::size_t((kLastLineRow - kFirstLineRow + 1) / perRow);
    const std::size_t n = r_.lines.size();
    bool first = true;
    // `first` makes an empty receipt still print one page with its head, headings and zero totals.
    for (std::size_t from = 0; first || from < n; from += perPage) {
      const std::size_t to = std::min(n, from + perPage);
      for (std::size_t p = 0; p < var.passes.size(); ++p) {
        if (first) head();
        else continuation();
        first = false;
        heading(var, var.passes[p]);
        frame_.row = kFirstLineRow;
        // Only the last pass adds a line to the per-rate sums, so a line printed in two passes is
        // counted once.
        for (std::size_t i = from; i < to; ++i) line(var.passes[p], r_.lines[i], p + 1 == var.passes.size());
        if (to == n) totals(var, var.passes[p]);
      }
      if (n == 0) break;
    }
    // The final row and page are handed back so that the recapitulation can continue below the
    // layout.
    r_.row = frame_.row;
    r_.page = frame_.page;
  }

 private:
  con::Console& c_ = con::console();
  PrintedReceipt& r_;
  int layout_;
  documents::PrintFrame frame_;

  // _1 for a retail warehouse or without RAZ_KLK; _2 wholesale, _3 material.
  int variantOf() const {
    // The result is the second index of layoutVariant. Layout 7 has one form. Any warehouse kind
    // other than 'V' or 'A' also falls back to 1.
    if (layout_ == 7 || r_.warehouseKind == 'M' || !r_.razKlk) return 1;
    return r_.warehouseKind == 'V' ? 2 : r_.warehouseKind == 'A' ? 3 : 1;
  }
  void say(int row, int col, const std::string& s) { c_.say(row, col, s); }

  // Example: receipt 42 with BR_PROD "3 " gives "KALKULACIJA/PRIMKA BR.: 42 za prod. br.: 3". A
  // blank point-of-sale number adds nothing.
  std::string title() const {
    std::string t = r_.kind == ReceiptKind::Import ? "UVOZNA KALKULACIJA/PRIMKA BR.: " : "KALKULACIJA/PRIMKA BR.: ";
    t += std::to_string(r_.number);
    if (!trim(r_.pos).empty()) t += " za prod. br.: " + trim(r_.pos);
    return t;
  }

  // The head is sent in NORMAL and ends by switching to USKI for the line area. The labels are
  // padded to one width so every value starts at column 24.
  void head() {
    const PrintedHeader& h = r_.header;
    documents::sendControl("NORMAL");
    say(0, 1, trim(core::varText("FIRMA")));
    say(1, 1, core::varText("MULICA"));
    say(2, 1, core::varText("MPBR"));
    say(2, 10, core::varText("MMJESTO"));
    say(4, 15, title());
    say(5, 65, "Str.: " + std::to_string(frame_.page));
    const bool codeAndName = layout_ == 6 || layout_ == 8;
    say(6, 2, t852(codeAndName ? "DOBAVLJAČ šifra/naziv:" : "DOBAVLJAČ:            ") + trim(h.supplierCode) + " - " +
                  h.supplierName);
    const auto dated = [&](int row, const char* label, const std::string& text, platform::DayNumber d) {
      say(row, 2, t852(label) + text);
      say(row, 50, "OD: " + dates::dtoc(d));
    };
    dated(7, "RAČUN:                ", h.invoice, h.invoiceDate);
    dated(8, "DOSTAVNICA BR.:       ", h.deliveryNote, h.deliveryDate);
    dated(9, "TRANSPORTNI DOK. BR.: ", h.transport, h.transportDate);
    say(10, 2, "DOPREMA:              " + h.delivery);
    say(11, 2, "DATUM: " + dates::dtoc(h.date));
    // layoutFor gives import receipts only layouts 1, 3 and 5, so every import prints its customs
    // document and rate here. The rate is shown with six decimals, then trimmed.
    if (r_.kind == ReceiptKind::Import && layout_ <= 6) {
      say(11, 21, "Broj UCD: " + h.customsDocument);
      say(11, 49, t852("Tečaj: ") + trim(pic(h.rate, "9999999.999999")));
    }
    documents::sendControl("USKI");
  }

  // A continuation page repeats only the title and page number, not the company or document block.
  void continuation() {
    frame_.newPage();
    documents::sendControl("NORMAL");
    say(4, 15, title());
    say(5, 65, "Str.: " + std::to_string(frame_.page));
    documents::sendControl("USKI");
  }

  // The headings fill rows 12-15, so the lines start at kFirstLineRow.
  void heading(const Variant& var, const Pass& p) {
    say(12, 0, std::string(std::size_t(var.width), '='));
    say(13, 0, t852(p.head1));
    say(14, 0, t852(p.head2));
    say(15, 0, std::string(std::size_t(var.width), '-'));
  }

  // The `after` text follows the formatted number. Example: 12.5 in "99.99" with "%" prints
  // "12.50%".
  void cell(int row, const Cell& c, double v) {
    if (c.blankZero && v == 0) return;
    std::string s = pic(v, c.picture);
    if (c.after) s += c.after;
    say(row, c.col, s);
  }

  // Each cell row of the pass becomes one printed row. A name is trimmed, then cut to the cell
  // width: name(20, 30) shows at most 30 characters.
  void line(const Pass& p, const PrintedLine& l, bool addsSums) {
    for (const std::vector<Cell>& cells : p.rows) {
      for (const Cell& c : cells) {
        if (c.value == Col::Code) say(frame_.row, c.col, l.code);
        else if (c.value == Col::Name) say(frame_.row, c.col, trim(l.name).substr(0, std::size_t(c.width)));
        else cell(frame_.row, c, number(c.value, l));
      }
      ++frame_.row;
    }
    if (addsSums) r_.sums.add(l.v);
  }

  // Counts the picture and suffix characters, so R5 with "%" is 6 wide. Text cells have no picture
  // and count 0.
  static int width(const Cell& c) {
    return int(std::string_view(c.picture ? c.picture : "").size() + std::string_view(c.after ? c.after : "").size());
  }

  // A rule of "*" and the totals of the amount columns at their columns; a
  // total marked low, or one that would overlap another, one row lower.
  void totals(const Variant& var, const Pass& p) {
    say(frame_.row++, 0, std::string(std::size_t(var.width), '*'));
    // The maps are keyed by column, so each totals row prints left to right.
    std::map<int, std::pair<const Cell*, money::Cents>> upper, lowerRow;
    for (const std::vector<Cell>& cells : p.rows)
      for (const Cell& c : cells) {
        if (!summed(c.value)) continue;
        money::Cents sum = 0;
        // Each sum runs over every line of the receipt, not only the last chunk. It adds the cent
        // value of each printed figure.
        for (const PrintedLine& l : r_.lines) sum += money::cents(number(c.value, l));
        // Two cells overlap when their spans [col, col + width) intersect. Example: a cell at 88
        // width 10 and another at 88 width 10 give 88 < 98 on both sides.
        const auto overlaps = [&](const auto& taken) {
          for (const auto& [col, t] : taken)
            if (c.col < col + width(*t.first) && col < c.col + width(c)) return true;
          return false;
        };
        // A cell is tested only against the upper totals row.
        auto& rowOf = c.lowTotal || overlaps(upper) ? lowerRow : upper;
        rowOf[c.col] = {&c, sum};
      }
    for (auto* totalsRow : {&upper, &lowerRow}) {
      // A totals row with no entries prints no blank row.
      if (totalsRow->empty()) continue;
      for (const auto& [col, t] : *totalsRow) cell(frame_.row, *t.first, money::toNumber(t.second));
      ++frame_.row;
    }
  }
};

// ---------------------------------------------------------------- reading a receipt

platform::DayNumber dayOf(const tb::WorkArea& a, const char* f) {
  // Header fields read through these may be absent from the table, giving day 0 or empty text.
  // TECAJ is read directly.
  return a.fieldIndex(f) >= 0 ? a.get(f).day() : 0;
}
std::string textOf(const tb::WorkArea& a, const char* f) {
  return a.fieldIndex(f) >= 0 ? a.get(f).text() : std::string();
}

}  // namespace

// The posted flag picks the posted or unposted tables of the kind. A table that cannot be opened
// returns TableUnavailable, with its name stored when `table` is given. The header is found by a
// linear scan for the first live row with the number. Without one, Missing is returned and no
// lines are read.
ReadResult readReceipt(PrintedReceipt& r, std::string* table) {
  const bool posted = r.posted;
  const KindTables& t = tablesOf(r.kind);
  const auto unavailable = [&](const std::string& name) {
    if (table) *table = name;
    return ReadResult::TableUnavailable;
  };
  core::TableUse h(tableOf(posted ? t.postedHeader : t.header));
  if (!h.ok()) return unavailable(posted ? t.postedHeader : t.header);
  (void)h->setOrder(0);  // a scan in record order: the lines are sorted below
  bool found = false;
  // The scan stops on the first failing status as well as at the end.
  for (tb::Status s = h->goTop(); s.isOk() && !h->eof(); s = h->skip(1)) {
    // RBR_KALK is compared after truncation to long.
    if (h->isDeleted() || long(h->get("RBR_KALK").num()) != r.number) continue;
    tb::WorkArea& a = *h;
    PrintedHeader& x = r.header;
    x.supplierCode = textOf(a, "SIF_DOB");
    x.supplierName = textOf(a, "DOBAV");
    x.invoice = textOf(a, "RACUN");
    x.invoiceDate = dayOf(a, "DAT_RAC");
    x.deliveryNote = textOf(a, "DOSTAVN");
    x.deliveryDate = dayOf(a, "DAT_DOS");
    x.transport = textOf(a, "TRANSP");
    x.transportDate = dayOf(a, "DAT_TRA");
    x.delivery = textOf(a, "DOPREMA");
    x.date = dayOf(a, "DATUM");
    x.customsDocument = textOf(a, "BR_UCD");
    x.rate = a.get("TECAJ").num();
    r.pos = textOf(a, "BR_PROD");
    found = true;
    break;
  }
  if (!found) return ReadResult::Missing;
  core::TableUse l(tableOf(posted ? t.postedLines : t.lines));
  if (!l.ok()) return unavailable(posted ? t.postedLines : t.lines);
  (void)l->setOrder(0);
  // Every line is recomputed by the shared recomputation with the receipt's warehouse kind and
  // RAZ_KLK, rather than printed from stored amounts.
  const MarginFor margin{true, r.warehouseKind, r.razKlk};
  for (tb::Status s = l->goTop(); s.isOk() && !l->eof(); s = l->skip(1)) {
    if (l->isDeleted() || long(l->get("RBR_KALK").num()) != r.number) continue;
    PrintedLine x;
    x.number = long(l->get("BR_STVK").num());
    x.code = l->get("SIF_PRO1").text();
    x.name = l->get("NAZIV1").text();
    x.unit = textOf(*l, "MJ");
    x.unit2 = textOf(*l, "MJ2");
    // The unit ratio is optional, and 0 when the field is absent.
    x.unitRatio = l->fieldIndex("DIO_MJ_JED") >= 0 ? l->get("DIO_MJ_JED").num() : 0;
    x.v = recompute(r.kind, lineTexts(*l), margin);
    r.lines.push_back(std::move(x));
  }
  // The lines are ordered by BR_STVK. Lines with equal numbers keep their record order.
  std::stable_sort(r.lines.begin(), r.lines.end(),
                   [](const PrintedLine& a, const PrintedLine& b) { return a.number < b.number; });
  return ReadResult::Read;
}

namespace {

// ---------------------------------------------------------------- recapitulation

// After the layout: from row 50, or on a new page from row 10 when the
// layout ended below row 53.
void recapitulation(PrintedReceipt& r) {
  // Example: a layout ending at row 40 starts the recapitulation at 50. Ending at 53 starts at 53.
  // Ending at 54 ejects and starts at 10.
  con::Console& c = con::console();
  int row = r.row;
  if (row > 53) {
    c.eject();
    row = 10;
  } else {
    row = std::max(row, 50);
  }
  c.say(row++, 0, t852("     STOPA PDV    NAB.VRIJ.         MARŽA    PROD.VRIJ.       IZN.PDV   VRIJ. S PDV"));
  c.say(row++, 0, std::string(83, '-'));
  // Gives five amounts, each as a space and a 13-character picture. The first space is dropped
  // where the text follows the rate.
  const auto values = [](const RateSums::Row& s) {
    std::string out;
    for (money::Cents v : {s.purchase, s.margin, s.selling, s.vat, s.retail})
      out += " " + pic(money::toNumber(v), "99 999 999.99");
    return out;
  };
  for (const RateSums::Row& s : r.sums.rows) {
    // 5, 13 and 25 % always; 0, 22 and 23 % when they hold anything, so the
    // total row is the sum of the rows shown.
    const bool always = s.rate == 5 || s.rate == 13 || s.rate == 25;
    if (!always && s.empty()) continue;
    // Example: rate 25 gives "25% " followed by the five amounts.
    c.say(row++, 10, pic(s.rate, "99") + "% " + values(s).substr(1));
  }
  c.say(row++, 0, std::string(83, '='));
  // The total row has four spaces where the rate stands, so its amounts line up under the rate
  // rows.
  c.say(row++, 10, "    " + values(r.sums.total()).substr(1));
  // The row is stored back so shelf labels continue after the recapitulation.
  r.row = row;
}

}  // namespace

// ---------------------------------------------------------------- per-rate sums

void RateSums::add(const LineValues& v) {
  // Rates are compared scaled to two decimals. A line goes to every row with its rate, and to none
  // if no row has it. The selling value is purchase plus margin in cents: 100.00 and 20.00 give
  // 120.00.
  for (Row& s : rows) {
    if (money::scaled(v.porezRate, 2) != money::scaled(s.rate, 2)) continue;
    const money::Cents nab = money::cents(v.nabVr), mar = money::cents(v.marza.amount);
    s.purchase += nab;
    s.margin += mar;
    s.selling += nab + mar;
    s.vat += money::cents(v.iPorez);
    s.retail += money::cents(v.proVr);
  }
}

// Adds every row, including those the recapitulation hides because they are empty.
RateSums::Row RateSums::total() const {
  Row t;
  for (const Row& s : rows) {
    t.purchase += s.purchase;
    t.margin += s.margin;
    t.selling += s.selling;
    t.vat += s.vat;
    t.retail += s.retail;
  }
  return t;
}

// ---------------------------------------------------------------- layouts

void KLK_ISP1(PrintedReceipt& r) { LayoutWriter(r, 1).run(); }
// Each entry point runs the writer with its own layout number. The variant is chosen inside from
// the warehouse kind.
void KLK_ISP2(PrintedReceipt& r) { LayoutWriter(r, 2).run(); }
void KLK_ISP3(PrintedReceipt& r) { LayoutWriter(r, 3).run(); }
void KLK_ISP4(PrintedReceipt& r) { LayoutWriter(r, 4).run(); }
void KLK_ISP5(PrintedReceipt& r) { LayoutWriter(r, 5).run(); }
void KLK_ISP6(PrintedReceipt& r) { LayoutWriter(r, 6).run(); }
void KLK_ISP7(PrintedReceipt& r) { LayoutWriter(r, 7).run(); }
void KLK_ISP8(PrintedReceipt& r) { LayoutWriter(r, 8).run(); }

// A setting outside the listed ones falls to the default layout of the kind. For example, import
// "4" gives 5, because imports have no layouts 7 or 8.
int layoutFor(ReceiptKind kind, char s) {
  if (kind == ReceiptKind::Import) return s == '2' ? 1 : s == '3' ? 3 : 5;
  return s == '2' ? 2 : s == '3' ? 4 : s == '4' ? 7 : s == '5' ? 8 : 6;
}

// An empty VR_KAL counts as "1", the default layout. Print mode "W" means POZ_BR, trimmed and
// upper-cased, begins with W. Shelf labels stay off here.
ReceiptPrintOptions printOptionsFromSettings() {
  ReceiptPrintOptions o;
  const std::string vrKal = trim(core::varText("VR_KAL"));
  o.layoutSetting = vrKal.empty() ? '1' : vrKal[0];
  o.razKlk = core::stationSettingValue("RAZ_KLK").flag();
  o.recapitulation = core::stationSettingValue("REK_K").flag();
  o.wMode = core::upper(trim(core::varText("POZ_BR"))).rfind('W', 0) == 0;
  for (int i = 0; i < 3; ++i) o.labelFonts[i] = int(core::stationSettingValue("F" + std::to_string(i + 1)).num());
  return o;
}

namespace {

void printReceipt(PrintedReceipt& r, const ReceiptPrintOptions& o) {
  static void (*const layouts[8])(PrintedReceipt&) = {KLK_ISP1, KLK_ISP2, KLK_ISP3, KLK_ISP4,
                                                       KLK_ISP5, KLK_ISP6, KLK_ISP7, KLK_ISP8};
  // layoutFor returns 1-8, so the index is always within the table.
  layouts[layoutFor(r.kind, o.layoutSetting) - 1](r);
  // The order matters: the recapitulation reads the row the layout ended on, and the labels follow
  // it.
  if (o.recapitulation) recapitulation(r);
  if (o.shelfLabels) shelfLabels(r, o);
}

}  // namespace

// Lists the live register rows of KLK_IMNK whose BAZA_ZAP names this kind's line table and whose
// number is in range. Each row carries its PREUZETA flag, which selects the posted tables. The
// receipts are then read and printed in number order. An unknown warehouse counts as 'M', which
// gives variant 1. A table that cannot be opened ends the run with the count printed so far. A
// missing header is skipped without a form feed.
int writeReceipts(ReceiptKind kind, long from, long to, const ReceiptPrintOptions& o, std::string* unavailable) {
  core::SelectGuard keep;
  const KindTables& t = tablesOf(kind);
  struct Listed {
    long number;
    bool posted;
    std::string warehouse;
  };
  std::vector<Listed> list;
  {
    // The register is in use only inside this block, before any receipt is read.
    core::TableUse reg({"KLK_IMNK", {"klk_imnk"}});
    if (!reg.ok()) {
      if (unavailable) *unavailable = "KLK_IMNK";
      return 0;
    }
    (void)core::forEachLive(*reg, [&](const core::RowView& row) {
      const long n = long(row.num("RBR_KALK"));
      if (row.text("BAZA_ZAP") == t.lines && n >= from && n <= to)
        list.push_back({n, row.flag("PREUZETA"), row.text("SKLAD")});
      return true;
    });
  }
  std::stable_sort(list.begin(), list.end(), [](const Listed& a, const Listed& b) { return a.number < b.number; });
  int printed = 0;
  for (const Listed& x : list) {
    PrintedReceipt r;
    r.kind = kind;
    r.number = x.number;
    r.posted = x.posted;
    r.razKlk = o.razKlk;
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(trim(x.warehouse));
    r.warehouseKind = w ? w->kind : 'M';
    const ReadResult read = readReceipt(r, unavailable);
    if (read == ReadResult::TableUnavailable) break;
    if (read == ReadResult::Missing) continue;
    // The eject comes before every printed receipt but the first, so no form feed trails the last
    // one.
    if (printed++ > 0) con::console().eject();
    printReceipt(r, o);
  }
  return printed;
}

}  // namespace zolt::receipts
