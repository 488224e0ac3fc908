// labels.cpp - shelf labels and sticker labels of a goods receipt.
#include "zolt/receipts/labels.h"

#include <algorithm>
#include <cmath>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"
#include "zolt/kit/print_frame.h"
#include "zolt/receipts/entry.h"
#include "zolt/warehouse/price_glyphs.h"
#include "zolt/warehouse/support.h"

namespace zolt::receipts {

namespace con = platform::console;
namespace tb = platform::tables;
namespace ex = platform::expr;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// Formats a number through the expression engine's picture transform; callers trim the result
// before printing it.
std::string pic(double v, std::string_view picture) { return ex::transform(Value::number(v), picture); }

// The escape byte that starts the font sequence writeStickerLabels sends before any label text.
constexpr char kEsc = '\x1B';

// The receipt line's fields first, then those of the product's stock card
// (MALO_CIJ, VELE_CIJ ...), then the variables.
class LineAndCard : public ex::Resolver {
 public:
  // The card may be null; then only the line's fields and variables can be resolved.
  LineAndCard(const tb::WorkArea& line, const tb::WorkArea* card) : line_(line.resolver()), card_(card) {}
  // An unaliased name that the line lacks is looked up on the card, and its slot is tagged with
  // kCard so fieldValue knows which area to ask. For example, card slot 5 comes back as kCard|5.
  // An aliased name, or a missing card, keeps the line's answer, which may be -1.
  int fieldSlot(std::string_view alias, std::string_view name) const override {
    const int s = line_.fieldSlot(alias, name);
    if (s >= 0 || !alias.empty() || !card_) return s;
    const int c = card_->resolver().fieldSlot("", name);
    return c < 0 ? -1 : kCard | c;
  }
  // The tag bit is stripped before the card is asked. Line slots must therefore stay below bit 30.
  Value fieldValue(int slot) const override {
    return slot & kCard ? card_->resolver().fieldValue(slot & ~kCard) : line_.fieldValue(slot);
  }
  // Variables, arrays, record number, deleted and eof all come from the line; the card supplies
  // fields only.
  bool variable(std::string_view name, Value& out) const override { return line_.variable(name, out); }
  bool arrayElement(std::string_view name, int index, Value& out) const override {
    return line_.arrayElement(name, index, out);
  }
  double recno() const override { return line_.recno(); }
  bool deleted() const override { return line_.deleted(); }
  bool eof() const override { return line_.eof(); }

 private:
  // Bit 30 marks a card slot, so card slot numbers must stay below it.
  static constexpr int kCard = 1 << 30;
  const ex::Resolver& line_;
  const tb::WorkArea* card_;
};

// The stock cards of the receipt's warehouse, open under their alias while
// it lives (closed again when it opened them); no area when the register
// row, the warehouse or its table cannot be had.
class ReceiptCards {
 public:
  ReceiptCards(const KindTables& t, long number);
  // Only a table this object opened is closed; an area that was already open stays as it was.
  ~ReceiptCards() {
    if (opened_) core::closeTable(alias_);
  }
  ReceiptCards(const ReceiptCards&) = delete;
  ReceiptCards& operator=(const ReceiptCards&) = delete;
  // The area is looked up again on each call by its alias. It is null when the constructor stopped
  // before setting alias_.
  tb::WorkArea* area() const { return alias_.empty() ? nullptr : core::areaOf(alias_); }

 private:
  std::string alias_;
  bool opened_ = false;
};

// Takes SKLAD from the first live KLK_IMNK row whose BAZA_ZAP is the kind's lines table and whose
// RBR_KALK is `number`. With no match, name stays empty and findWarehouse decides. The register is
// released at the end of the inner block, before the stock cards are opened.
ReceiptCards::ReceiptCards(const KindTables& t, long number) {
  std::string name;
  {
    core::TableUse reg({"KLK_IMNK", {"klk_imnk"}});
    if (!reg.ok()) return;
    (void)core::forEachLive(*reg, [&](const core::RowView& r) {
      if (r.text("BAZA_ZAP") != t.lines || long(r.num("RBR_KALK")) != number) return true;
      name = r.text("SKLAD");
      return false;
    });
  }
  const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(name);
  if (!w) return;
  const std::string alias = core::upper(w->table());
  // A cards table that is already open is reused without taking ownership, so the destructor
  // leaves it open.
  if (!core::areaOf(alias)) {
    // When opening fails, alias_ stays empty, area() gives null and labels are evaluated without
    // card fields.
    if (!warehouse::openStockCards(w->table(), false, core::openWait())) return;
    opened_ = true;
  }
  alias_ = alias;
}

}  // namespace

void shelfLabels(PrintedReceipt& r, const ReceiptPrintOptions& o) {
  con::Console& c = con::console();
  const warehouse::GlyphBlocks blocks = warehouse::glyphBlocksFromSettings();
  const std::string number = std::to_string(r.number);
  // A domestic receipt adds the deposit and rounds to cents, so 10.00 + 0.50 gives 10.50. Other
  // kinds use PR_CIJ unchanged.
  const auto price = [&](const PrintedLine& l) {
    return r.kind == ReceiptKind::Domestic ? money::round2(l.v.proCij + l.v.ambalaza) : l.v.proCij;
  };
  // Each label takes four rows: name, price, an empty row, then the code row. After the ninth
  // label row reaches 36 (> 35), so the page is ejected, unless that was the last line.
  if (o.wMode) {
    const LabelCodes codes = labelCodes(o.labelFonts[0], o.labelFonts[1], o.labelFonts[2]);
    c.eject();
    int row = 0;
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
      const PrintedLine& l = r.lines[i];
      const double p = price(l);
      c.say(row, 0, codes.beforeName + trim(l.name));
      c.say(row + 1, 0, codes.beforePrice + trim(pic(p, "99999.99")) + codes.afterPrice + " kn");
      std::string code = t852("Šif: ") + trim(l.code) + " Mj: " + trim(l.unit) + " Kal: " + number;
      // The price per second unit is added only for a positive ratio, which avoids a division by
      // zero. For example, 12.00 with ratio 0.5 gives 24.00.
      if (l.unitRatio > 0) code += " kn/" + trim(l.unit2) + ":" + pic(money::round2(p / l.unitRatio), "9999.99");
      c.say(row + 3, 0, codes.codeLine + code);
      row += 4;
      if (row > 35 && i + 1 < r.lines.size()) {
        c.eject();
        row = 0;
      }
    }
    // The end row goes back in r.row for the caller.
    r.row = row;
    return;
  }
  // This layout continues below the receipt's own layout. Each label takes eight rows, and the
  // page is ejected before any label that would start past row 60.
  int row = r.row + 1;
  for (const PrintedLine& l : r.lines) {
    if (row > 60) {
      c.eject();
      row = 0;
    }
    // Control strings are sent for every label: NORMAL before the name and the glyph rows, USKI
    // before the code row.
    documents::sendControl("NORMAL");
    c.say(row, 0, trim(l.name));
    // The price is drawn as three glyph rows from the blocks read once above; " kn" follows the
    // last row.
    const warehouse::GlyphRows g = warehouse::priceGlyphs(price(l), blocks);
    c.say(row + 1, 0, g[0]);
    c.say(row + 2, 0, g[1]);
    c.say(row + 3, 0, g[2] + " kn");
    documents::sendControl("USKI");
    c.say(row + 4, 0, t852("Šif: ") + trim(l.code) + "  Mj: " + trim(l.unit) + "  Kalk: " + number);
    row += 8;
  }
  r.row = row;
}

// ---------------------------------------------------------------- sticker labels

StickerSettings readStickerSettings() {
  // The defaults (print false) are returned when SET_NALJ cannot be opened or has no live row.
  // Only the first live row is read.
  StickerSettings s;
  core::TableUse t({"SET_NALJ", {}});
  if (!t.ok()) return s;
  tb::WorkArea& a = *t;
  (void)a.goTop();
  while (!a.eof() && a.isDeleted()) (void)a.skip(1);
  if (a.eof()) return s;
  // A field that is absent reads as 0, so optional settings fall to the clamps below.
  const auto num = [&](const std::string& f) { return a.fieldIndex(f) >= 0 ? int(a.get(f).num()) : 0; };
  s.print = core::upper(trim(a.get("ISP_NALJ").text())) == "D";
  for (int i = 1; i <= 6; ++i) s.contents.push_back(trim(a.get("SADRZAJ" + std::to_string(i)).text()));
  s.textLength = std::max(num("DUZ_TEKST"), 0);
  s.font = num("VEL_FONT");
  // Columns and rows are at least 1; text length and all gaps are at least 0.
  s.columns = std::max(num("STUPACA"), 1);
  s.rows = std::max(num("REDOVA"), 1);
  // Gap fields are read from index 0 upward until the first missing number, so a hole in the
  // numbering ends the list.
  for (int i = 0; a.fieldIndex("RAZ_RED" + std::to_string(i)) >= 0; ++i) s.rowGaps.push_back(std::max(num("RAZ_RED" + std::to_string(i)), 0));
  for (int i = 0; a.fieldIndex("RAZ_STUP" + std::to_string(i)) >= 0; ++i)
    s.columnGaps.push_back(std::max(num("RAZ_STUP" + std::to_string(i)), 0));
  return s;
}

StickerResult stickerLabels(ReceiptKind kind, long number, bool posted, const StickerSettings& s) {
  StickerResult out;
  // Any failure drops every label gathered so far. The message names the setting by its 1-based
  // number.
  const auto fail = [&](int n, std::string_view why) {
    out.ok = false;
    out.labels.clear();
    out.message = "Naljepnice: postavka SADRZAJ" + std::to_string(n) + " nije ispravna (" + std::string(why) + ") !";
    return out;
  };
  std::vector<ex::Expression> contents;
  for (std::size_t i = 0; i < s.contents.size(); ++i) {
    // Every content is compiled before any table is opened, so a bad setting fails early. An empty
    // setting compiles as an empty text literal.
    contents.push_back(ex::Expression::compile(s.contents[i].empty() ? "''" : s.contents[i]));
    if (!contents.back().ok()) return fail(int(i + 1), contents.back().error());
  }
  const KindTables& t = tablesOf(kind);
  const std::string table = posted ? t.postedLines : t.lines;
  core::TableUse l({table, {}});
  if (!l.ok()) {
    out.ok = false;
    out.message = "Tablica " + table + " se ne može otvoriti !";
    return out;
  }
  // Opens the receipt warehouse's stock cards; with no area, card fields such as MALO_CIJ do not
  // resolve.
  const ReceiptCards cardTable(t, number);
  tb::WorkArea* cards = cardTable.area();
  const LineAndCard resolver(*l, cards);
  // The previous selection is restored when the function returns. Order 0 makes the scan visit
  // records in physical order.
  core::SelectGuard keep;
  (void)tb::workAreas().select(l->number());
  (void)l->setOrder(0);
  std::vector<std::pair<long, std::uint32_t>> order;  // line number, record
  for (tb::Status st = l->goTop(); st.isOk() && !l->eof(); st = l->skip(1))
    if (!l->isDeleted() && long(l->get("RBR_KALK").num()) == number)
      order.push_back({long(l->get("BR_STVK").num()), l->recno()});
  // The pairs sort by BR_STVK, with ties broken by record number.
  std::stable_sort(order.begin(), order.end());
  const std::size_t width = std::size_t(s.textLength);
  for (const auto& [line, recno] : order) {
    (void)l->goTo(recno);
    // The line is recomputed and published before its contents are evaluated against it.
    publish(recompute(kind, lineTexts(*l)), kind);
    // The card is positioned on the line's product code before the expressions read card fields.
    if (cards) (void)warehouse::seekCode(*cards, l->get("SIF_PRO1").text());
    StickerLabel label;
    for (std::size_t i = 0; i < contents.size(); ++i) {
      const Value v = contents[i].evaluate(resolver);
      if (v.isError()) return fail(int(i + 1), v.text());
      // A non-text result is refused. Texts are cut to DUZ_TEKST characters, so a length of 0
      // gives empty rows.
      if (!v.isText()) return fail(int(i + 1), "nije tekst");
      label.push_back(v.text().substr(0, width));
    }
    // One label is made per whole unit: 3.7 gives 3 labels, and a quantity below 1 gives none.
    const double q = textNumber(l->get("KOLICINA").text());
    for (long n = 0; n < long(std::floor(q)); ++n) out.labels.push_back(label);
  }
  const std::size_t cols = std::size_t(std::max(s.columns, 1));
  while (out.labels.size() % cols != 0) out.labels.push_back(StickerLabel(contents.size()));
  return out;
}

void writeStickerLabels(const std::vector<StickerLabel>& labels, const StickerSettings& s) {
  con::Console& c = con::console();
  c.out(std::string{kEsc, 'z', char(static_cast<unsigned char>(s.font))});
  // Labels print up to the last content that is set. With SADRZAJ1 and SADRZAJ3 set, 3 rows print
  // and the second is blank.
  std::size_t shown = 0;  // text rows: up to the last content that is set
  for (std::size_t i = 0; i < s.contents.size(); ++i)
    if (!s.contents[i].empty()) shown = i + 1;
  const std::size_t cols = std::size_t(std::max(s.columns, 1));
  const auto gap = [](const std::vector<int>& gaps, std::size_t i) { return i < gaps.size() ? gaps[i] : 0; };
  std::size_t next = 0;
  while (next < labels.size()) {
    // A page holds `rows` label rows of `cols` labels each; every page after the first starts with
    // an eject.
    if (next > 0) c.eject();
    // RAZ_RED0 is the top margin and RAZ_STUP0 the left margin. A missing gap counts as 0.
    int row = gap(s.rowGaps, 0);
    for (int labelRow = 1; labelRow <= s.rows && next < labels.size(); ++labelRow) {
      for (std::size_t text = 0; text < shown; ++text) {
        std::string line(std::size_t(gap(s.columnGaps, 0)), ' ');
        for (std::size_t col = 0; col < cols && next + col < labels.size(); ++col) {
          const StickerLabel& l = labels[next + col];
          std::string t = text < l.size() ? l[text] : std::string();
          // Each text is padded or cut to DUZ_TEKST so the columns line up; RAZ_STUP(col+1)
          // follows each column.
          t.resize(std::size_t(std::max(s.textLength, 0)), ' ');
          line += t + std::string(std::size_t(gap(s.columnGaps, col + 1)), ' ');
        }
        const std::string r = core::rtrim(line);
        // Trailing blanks are dropped. An all-blank line is not printed, but it still takes its
        // row.
        if (!r.empty()) c.say(row, 0, r);
        ++row;
      }
      next += cols;
      // RAZ_RED(labelRow) is the gap after each label row.
      row += gap(s.rowGaps, std::size_t(labelRow));
    }
  }
}

}  // namespace zolt::receipts
