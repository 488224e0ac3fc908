// line_sheet.cpp - the row loop of the calculation sheet on the screen.
#include "zolt/receipts/line_sheet.h"

#include <optional>

#include "zolt/core/money.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/core/live_rows.h"
#include "zolt/partners/lookups.h"
#include "zolt/receipts/lookups.h"
#include "zolt/warehouse/support.h"

namespace zolt::receipts {

namespace con = platform::console;
namespace keys = con::keys;
namespace fm = platform::forms;
namespace tb = platform::tables;
namespace nf = platform::numfmt;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// Row texts are typed and redrawn at kInputCol, and each row's evaluated result is drawn at
// kResultCol; the F2 price hint uses column 37, between the two.
constexpr int kInputCol = 20, kResultCol = 65;

// Cuts or fills with spaces to exactly n characters: "25.00%" padded to 15 gains nine spaces, and
// a 20-character text loses its last five.
std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// A rate as the sheet writes one it works out: eight decimals and "%".
std::string rateText(double v) { return pad(trim(nf::str(money::round(v, 8), 30, 8)) + "%", 15); }

// Runs one editing pass over a LineSheet. The texts live in the LineSheet and go back to the
// caller, while results_ keeps every row's evaluated value, indexed from row 1 through the helpers
// below.
class SheetRun {
 public:
  // Every result starts at zero, so a proposal or formula that reads a row not yet evaluated sees
  // 0.
  explicit SheetRun(LineSheet& s) : s_(s), def_(s.sheet->def()), results_(std::size_t(s.sheet->rows()), 0) {}

  // Proposals are made once, before the first pass, so choosing ISPRAVAK runs the rows again over
  // the texts as they stand. Only POHRANA-IZLAZ returns true; Esc in the rows, IZLAZ or Esc in the
  // menu clear the area and return false.
  bool run() {
    propose();
    for (;;) {
      if (!rows()) {
        clearArea();
        return false;
      }
      const int k = endMenu();
      if (k == 1) {
        clearArea();
        return true;
      }
      if (k != 2) {
        clearArea();
        return false;
      }
    }
  }

 private:
  LineSheet& s_;
  const SheetDef& def_;
  con::Console& c_ = con::console();
  std::vector<double> results_;
  std::string cardNab_, cardVel_, cardMal_;  // F2_PREN_NAB, F2_PREN_VEL, F2_PREN_MAL

  const SheetRow& row(int n) const { return s_.sheet->row(n); }
  std::string& text(int n) { return s_.texts[std::size_t(n - 1)]; }
  double result(int n) const { return results_[std::size_t(n - 1)]; }
  int screenRow(int n) const { return n + 2; }
  int lastRow() const { return s_.sheet->rows(); }
  // Trims and upper-cases the group text of row 3; rfind at position 0 tests only whether it
  // starts with "AMB". This decides whether the deposit row is offered.
  bool packagingGroup() { return core::upper(trim(text(3))).rfind("AMB", 0) == 0; }

  // The vector is resized to the row count first, so every text(n) is in range. A stored line
  // keeps its texts. A new line gets empty computed rows, blank inputs of each row's width, the
  // header's rate where asked, and a VAT of 25.00%.
  void propose() {
    s_.texts.resize(std::size_t(lastRow()));
    if (s_.exists) return;
    for (int n = 1; n <= lastRow(); ++n) {
      const SheetRow& r = row(n);
      if (r.input == Input::Computed) {
        text(n).clear();
        continue;
      }
      std::string t = std::string(std::size_t(r.width), ' ');
      if (r.proposal == Proposal::HeaderRate) t = headerRate(def_.kind, r.headerRate, s_.header);
      if (r.proposal == Proposal::Vat) t = pad("25.00%", 15);
      text(n) = t;
    }
  }

  // The proposals made whenever a row is reached.
  void proposeOnArrival(int n) {
    const SheetRow& r = row(n);
    const double q = result(def_.quantityRow);
    if (r.carried() && s_.line != 1 && !s_.exists && s_.carry && s_.carry->count(r.headerRate))
      text(n) = s_.carry->at(r.headerRate);
    // Row 5's result times the exchange rate, rounded to cents: 10.00 at a rate of 7.5 shows
    // 75.00.
    if (r.proposal == Proposal::KunaPrice) text(n) = nf::str(money::round2(result(5) * s_.exchangeRate), 15, 2);
    // With automatic prices and no shop, a non-blank card price wins. Otherwise, for a non-zero
    // quantity, the price comes from both purchase rows, the margin and the quantity. A zero
    // quantity leaves the text as it was.
    if (r.proposal == Proposal::Wholesale) {
      if (s_.autoPrices && !s_.shop && !trim(cardVel_).empty())
        text(n) = pad(cardVel_, 15);
      else if (q != 0)
        text(n) = sheetText(wholesaleFrom(result(def_.purchaseFrom) + result(def_.purchaseTo), result(def_.marginRow), q));
    }
    // Mirrors the wholesale case for shops, using the card's retail price; the fallback divides
    // the retail value row by the quantity, so 250 over 10 proposes 25.
    if (r.proposal == Proposal::Retail) {
      if (s_.autoPrices && s_.shop && !trim(cardMal_).empty())
        text(n) = pad(cardMal_, 15);
      else if (q != 0)
        text(n) = sheetText(result(def_.retailValueRow) / q);
    }
  }

  void show(int n) {
    c_.say(screenRow(n), kResultCol, shownResult(result(n)), "W+/N");
  }

  // Evaluates row n from its text; false after the bell or a message.
  bool evaluate(int n) {
    // Only the results of rows 1 to n-1 are passed, so a row's formula sees earlier rows but never
    // itself or later ones.
    const CompiledSheet::Result r = s_.sheet->evaluate(n, text(n), std::vector<double>(results_.begin(), results_.begin() + (n - 1)));
    // Refused rings only; Failed also puts the sheet's message on the message row. In both cases
    // the old result stays in results_ and on screen.
    if (r.status == CompiledSheet::Result::Refused) {
      core::ZVUK();
      return false;
    }
    if (r.status == CompiledSheet::Result::Failed) {
      core::ZVUK_UPOZ();
      core::rowMessage(t852(r.message));
      return false;
    }
    results_[std::size_t(n - 1)] = r.value;
    show(n);
    return true;
  }

  // XXX_SIF: the card of the code fills the code, name, group, unit, VAT
  // (domestic: and the deposit) and the prices F2 and the proposals offer.
  void lookUpCode() {
    // A blank code or a receipt without a stock-card alias does nothing. The card prices are
    // cleared before the search, so an unknown code leaves no price for F2 or the proposals.
    if (trim(text(1)).empty() || s_.cardsAlias.empty()) return;
    tb::WorkArea* cards = core::areaOf(s_.cardsAlias);
    cardNab_.clear();
    cardVel_.clear();
    cardMal_.clear();
    if (!cards || !warehouse::seekCode(*cards, trim(text(1))) || cards->isDeleted()) {
      fromEarlierLine();
      return;
    }
    text(1) = pad(cards->get("SIF_PRO1").text(), 15);
    text(2) = pad(cards->get("NAZIV1").text().substr(0, 39), 40);
    text(3) = pad(cards->get("GR_PR").text(), 10);
    text(4) = pad(cards->get("MJ_JED").text(), 3);
    // The rate with "%" is cut to six characters before padding to 15: "25.00%" fits, while a
    // seven-character text such as "100.00%" loses its last character.
    text(def_.vatRow) = pad(pad(trim(nf::str(cards->get("POREZ").num(), 6, 2)) + "%", 6), 15);
    if (def_.depositRow) text(def_.depositRow) = pad(trim(cards->get("KONTO").text()), 15);
    cardNab_ = pad(trim(nf::str(cards->get("NAB_CIJ").num(), 15, 2)), 15);
    cardVel_ = pad(trim(nf::str(cards->get("VELE_CIJ").num(), 15, 2)), 15);
    cardMal_ = pad(trim(nf::str(cards->get("MALO_CIJ").num(), 15, 2)), 15);
    s_.unitRatio = cards->get("DIO_MJ_JED").num();
    s_.secondUnit = pad(cards->get("MJ2").text(), 3);
    // Rows 1 to 4 are redrawn because the card's padded or cut texts may differ from what was
    // typed.
    for (int n = 1; n <= 4; ++n) c_.say(screenRow(n), kInputCol, text(n));
  }

  // A code with no card: the first line of any receipt with it gives the
  // name, group and unit; no price is proposed.
  void fromEarlierLine() {
    tb::WorkArea* lines = core::areaOf("ZAPIS");
    // The ratio and second unit are reset first, so those of the previous code do not stay when
    // nothing matches.
    s_.unitRatio = 0;
    s_.secondUnit = "   ";
    if (!lines) return;
    const std::string code = trim(text(1));
    std::uint32_t found = 0;
    (void)core::forEachLive(*lines, [&](const core::RowView& r) {
      if (r.text("SIF_PRO1") != code) return true;
      found = r.recno();
      return false;
    });
    if (!found) return;
    // The line table is moved to the matching row to read it, then put back on the record it stood
    // on.
    const std::uint32_t at = lines->recno();
    (void)lines->goTo(found);
    text(1) = pad(lines->get("SIF_PRO1").text(), 15);
    text(2) = pad(lines->get("NAZIV1").text().substr(0, 39), 40);
    // The group and unit come from the line's GP and MJ fields. The card prices stay cleared, so
    // nothing is proposed from them.
    text(3) = pad(lines->get("GP").text(), 10);
    text(4) = pad(lines->get("MJ").text(), 3);
    s_.unitRatio = lines->get("DIO_MJ_JED").num();
    s_.secondUnit = pad(lines->get("MJ2").text(), 3);
    (void)lines->goTo(at);
    for (int n = 1; n <= 4; ++n) c_.say(screenRow(n), kInputCol, text(n));
  }

  // F2 of row n: the product pick-lists of rows 1 and 2, the groups of row
  // 3, a card's price in a price row (with its hint); none elsewhere.
  con::HotKeyHandler f2Of(int n, Value& v, bool& backToCode) {
    // Each handler holds v, the field being edited, by reference. rows() binds the returned
    // handler only around that field's edit.
    if (n == 1)
      return [this, &v](con::HotKeyCall&) {
        if (const std::optional<std::string> code = F2_SIF_PRO(v.text())) {
          text(1) = pad(*code, 15);
          lookUpCode();
          v = Value::character(text(1));
        }
      };
    // A pick by name puts the code into row 1 and the name into the field, then ends the edit.
    // backToCode makes the loop start again at row 1 with the card's data filled in.
    if (n == 2)
      return [this, &v, &backToCode](con::HotKeyCall& call) {
        if (const std::optional<std::string> code = F2_NAZ_PRO(v.text())) {
          text(1) = pad(*code, 15);
          lookUpCode();
          v = Value::character(text(2));
          backToCode = call.endForm = true;  // the sheet goes back to row 1
        }
      };
    // Works through the UNOS variable; the field always takes the variable's text afterwards,
    // padded to 10.
    if (n == 3)
      return [&v](con::HotKeyCall&) {
        core::setVarText("UNOS", v.text());
        partners::F2_GRPR("UNOS");
        v = Value::character(pad(core::varText("UNOS"), 10));
      };
    // Other rows get a handler only when the kind's take-over table lists the row and the chosen
    // card price is not blank. An empty handler leaves F2 unbound.
    const PriceTakeOver* p = priceTakeOver(def_.kind, n);
    if (!p) return {};
    // 'N' selects the purchase price, 'V' the wholesale price, and any other letter the retail
    // price. The hint is drawn only for wholesale and retail.
    const std::string& price = p->price == 'N' ? cardNab_ : p->price == 'V' ? cardVel_ : cardMal_;
    if (trim(price).empty()) return {};
    if (p->price != 'N') c_.say(screenRow(n), 37, "<- F2 aktualna cijena", "W+/N");
    // The price is copied into the handler, so a later look-up does not change what this binding
    // inserts.
    return [&v, price](con::HotKeyCall&) { v = Value::character(pad(price, 15)); };
  }

  // The margin as the rate a typed wholesale price gives.
  void marginFromWholesale(double wholesale) {
    // Margin = (wholesale × quantity / purchase − 1) × 100. Purchase 80, quantity 10 and wholesale
    // 10 give 25, written as "25.00000000%". A zero purchase gives 0.
    const double p = result(def_.purchaseFrom) + result(def_.purchaseTo), q = result(def_.quantityRow);
    text(def_.marginRow) = rateText(p == 0 ? 0 : (wholesale * q / p - 1) * 100);
    c_.say(screenRow(def_.marginRow), kInputCol, text(def_.marginRow));
  }

  // A row typed: its effects on the rows it drives; false to edit it again.
  bool typed(int n) {
    // A non-blank VAT that isRate rejects gets a "%" appended before evaluation, so "25" becomes
    // "25%", padded to 15.
    if (n == def_.vatRow && !isRate(text(n)) && !trim(text(n)).empty())
      text(n) = pad(pad(trim(text(n)) + "%", 6), 15);
    if (!evaluate(n)) return false;
    const SheetRow& r = row(n);
    // The carried text is saved under the row's letter, for the next new line of the receipt.
    if (r.carried() && s_.carry) (*s_.carry)[r.headerRate] = text(n);
    if (n == def_.wholesaleRow && !trim(text(n)).empty()) {
      marginFromWholesale(result(n));
      evaluate(def_.marginRow);
    }
    if (n == def_.retailRow && !trim(text(n)).empty()) {
      const double q = result(def_.quantityRow), vat = nf::val(text(def_.vatRow).substr(0, 5));
      // Wholesale = retail / (1 + VAT/100), rounded to cents; the quantity cancels out. Retail 125
      // with VAT "25.00" gives 100.00.
      const double wholesale = q == 0 ? 0 : money::round2((result(n) * q / (1 + vat / 100)) / q);
      text(def_.wholesaleRow) = sheetText(wholesale);
      marginFromWholesale(wholesale);
      // The rows from the margin to the retail row are redrawn and evaluated in order, each seeing
      // the fresh results above it. A failure returns false, and the retail row is edited again.
      for (int m = def_.marginRow; m <= n; ++m) {
        c_.say(screenRow(m), kInputCol, text(m));
        if (!evaluate(m)) return false;
      }
    }
    if (def_.depositRow && n == def_.depositRow) {
      const double withDeposit = result(def_.retailRow) + result(n);
      c_.say(23, kInputCol, trim(nf::str(withDeposit, 15, 2)), "W+/N");
      c_.say(23, kResultCol, shownResult(withDeposit), "W+/N");
    }
    return true;
  }

  void depositLabels() {
    // A packaging group shows the labels on rows 22 and 23; any other group blanks both the labels
    // and their result cells.
    if (!def_.depositRow) return;
    if (packagingGroup()) {
      c_.say(22, 2, t852("Povr. naknada  :"), "W+/N");
      c_.say(23, 2, t852("Cijena s nakn. :"), "W+/N");
      return;
    }
    c_.say(22, 2, std::string(16, ' '));
    c_.say(23, 2, std::string(16, ' '));
    c_.say(22, kResultCol, std::string(14, ' '));
    c_.say(23, kResultCol, std::string(14, ' '));
  }

  // The second unit of measure beside the unit row (row 4, screen row 6):
  // "...jedinica mjere: " + unit + "/" + ratio.
  void showSecondUnit() {
    if (!s_.secondUnitEntry) return;
    c_.say(screenRow(4), 23, "...jedinica mjere: " + pad(s_.secondUnit, 3) + "/" + nf::str(s_.unitRatio, 7, 2));
  }

  // After the unit: the second unit and how many of it make one unit's
  // price (the card's DIO_MJ_JED). A negative ratio is refused with a
  // message and edited again; false on Esc (the sheet ends unwritten).
  bool editSecondUnit() {
    // The fields start from the current values, and these are written back only when the form is
    // not left with Esc.
    Value unit = Value::character(pad(s_.secondUnit, 3));
    Value ratio = Value::number(s_.unitRatio);
    bool refused = false;
    fm::Form f(c_);
    f.add(screenRow(4), 42, fm::bindValue("M_MJ2", unit));
    // A negative ratio rings, shows the message and keeps the cursor in the field. The flag lets
    // row 24 be cleared once the form ends.
    f.add(screenRow(4), 46, fm::bindValue("M_DIO_MJJED", ratio), "9999.99").valid([&refused](const Value& v) {
      if (v.num() >= 0) return true;
      core::ZVUK();
      core::rowMessage(t852("Omjer jedinica mjere ne može biti negativan."));
      refused = true;
      return false;
    });
    const fm::FormResult res = f.run({std::string(def_.name), 0, "M_DIO_MJJED"});
    if (refused) core::clearRow(24);
    if (res.exitKey == keys::kEsc) return false;
    s_.secondUnit = pad(unit.text(), 3);
    s_.unitRatio = ratio.num();
    showSecondUnit();
    return true;
  }

  // The row loop; false on Esc.
  bool rows() {
    // n moves by hand: forward after each row, back on Up, or to 1 after a pick by name.
    for (int n = 1; n <= lastRow();) {
      const SheetRow& r = row(n);
      // Computed rows are never edited, only evaluated on the way past; a failed one ends the
      // sheet as Esc does.
      if (r.input == Input::Computed) {
        if (!evaluate(n)) return false;
        ++n;
        continue;
      }
      // From row 4 on, the deposit labels and second unit are redrawn, since the group in row 3 or
      // a look-up may have changed them.
      if (n >= 4) {
        depositLabels();
        showSecondUnit();
      }
      if (def_.depositRow && n == def_.depositRow && !packagingGroup()) {
        ++n;
        continue;
      }
      proposeOnArrival(n);
      Value v = Value::character(pad(text(n), std::size_t(r.width)));
      bool backToCode = false;
      con::HotKeys& hot = c_.hotKeys();
      // The earlier F2 handler is kept and put back after the field, so the handler for this row,
      // which refers to v, never outlives the edit.
      const con::HotKeyHandler before = hot.handler(keys::kF2);
      if (con::HotKeyHandler f2 = f2Of(n, v, backToCode)) hot.bind(keys::kF2, std::move(f2));
      else hot.unbind(keys::kF2);
      const fm::FormResult res =
          fm::editField(c_, screenRow(n), kInputCol, fm::bindValue("UNOS", v), "@K!", {std::string(def_.name), 0, std::string(r.field)});
      if (before) hot.bind(keys::kF2, before);
      else hot.unbind(keys::kF2);
      // Rows past 15 may have shown the F2 price hint at column 37.
      if (n > 15) c_.say(screenRow(n), 37, std::string(21, ' '));
      // Esc leaves before the edited text is taken, so the row keeps its previous text.
      if (res.exitKey == keys::kEsc) return false;
      text(n) = v.text();
      if (backToCode) {
        c_.say(screenRow(n), kInputCol, text(n));
        n = 1;
        continue;
      }
      if (n == 1) lookUpCode();
      if (n == 4 && s_.secondUnitEntry && !editSecondUnit()) return false;
      // Text rows skip evaluation; any other row is evaluated with its effects, and a failure
      // repeats the same row. This runs before the Up check, so moving up still applies the
      // effects.
      if (r.input != Input::Text && !typed(n)) continue;  // the same row again
      // Up goes back past computed rows, but never above row 1; Up on row 1 moves on to row 2.
      if (res.exitKey == keys::kUp && n > 1) {
        --n;
        while (n > 1 && row(n).input == Input::Computed) --n;
        continue;
      }
      ++n;
    }
    return true;
  }

  // "POHRANA-IZLAZ" 1, "ISPRAVAK" 2, "IZLAZ" or Esc 0.
  int endMenu() {
    const bool import = def_.kind == ReceiptKind::Import;
    const std::string saved = c_.screen().save(24, 0, 24, 79);
    c_.say(24, 0, std::string(80, ' '));
    const std::vector<con::MenuItem> bar = con::rowMenu(
        24, {{import ? 37 : 22, "POHRANA-IZLAZ"}, {import ? 51 : 40, "ISPRAVAK"}, {import ? 60 : 53, "IZLAZ"}});
    const int k = con::menuChoose(c_, bar, 1, {std::string(def_.name), 0, ""});
    c_.screen().restore(24, 0, 24, 79, saved);
    // IZLAZ is folded into 0, so run() treats it like Esc.
    return k == 3 ? 0 : k;
  }

  void clearArea() {
    // Blanks from screen row 3 and the input column to column 78, down to row 24 for import
    // sheets; the labels left of column 20 stay.
    const int bottom = def_.kind == ReceiptKind::Import ? 24 : 23;
    c_.screen().fill(3, kInputCol, bottom, 78, ' ', c_.standardAttr());
  }
};

}  // namespace

bool editLineSheet(LineSheet& s) {
  // Without a compiled sheet nothing is shown and the line is not stored.
  if (!s.sheet) return false;
  return SheetRun(s).run();
}

}  // namespace zolt::receipts
