// note_print.cpp - the stock documents in print: one writer over the layout rows.
#include "zolt/stock_documents/note_print.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/output/report.h"
#include "zolt/core/output/words.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/print_layouts.h"
#include "zolt/stock_documents/saving.h"
#include "zolt/partners/common.h"
#include "zolt/kit/company_rules.h"
#include "zolt/kit/print_frame.h"
#include "zolt/kit/printed_text.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/lines/totals.h"

namespace zolt::documents {

namespace con = platform::console;
namespace dates = platform::dates;
namespace lines = partners::lines;
namespace tb = platform::tables;
using core::t852;
using core::trim;
using core::varText;
using money::Cents;
using platform::Value;

namespace {

// Formats a number with an expression picture through the platform's transform. The Cents overload
// converts to a plain number first.
std::string pic(double v, std::string_view picture) { return platform::expr::transform(Value::number(v), picture); }
std::string pic(Cents v, std::string_view picture) { return pic(money::toNumber(v), picture); }

// One saved line. Its record number in the line table is printed as the line's ordinal, with
// picture 999.
struct DocLine {
  std::uint32_t recno = 0;
  std::string code, code2, name, unit;
  // purchase and weight stay 0 when the line table lacks NABVR or TEZINA.
  double qty = 0, price = 0, discount = 0, vat = 0, purchase = 0, weight = 0;
};

struct Document {
  std::string kind;  // VRSTA: a write-off's "O", "K", "L"; an offer's "MPC"
  long number = 0;
  std::string numberText, partnerCode, delivery, order, text;
  std::string partnerName, contact, street, place, oib;
  bool partnerDiscount = false;  // the partner has a discount (MRABPOR)
  platform::DayNumber date = 0;
  int paymentDays = 0, cashDays = 0;
  double docDiscount = 0, cashDiscount = 0;
  std::array<std::string, 6> footer;
  std::vector<DocLine> lines;
  // Set by readDocument when any line has a non-zero discount. It picks the heading variant, the
  // discount column, the "Ukupni rabat" total and the "%" after the discount.
  bool indi = false;  // some line has a discount
};

// The header table is opened with its first index only, which readDocument and storeText both seek
// on by the number key.
core::CompanyTable headerTable(const DocumentKind& k) { return {std::string(k.header.name), {std::string(k.header.indexes[0])}}; }

// A field the kind's table may lack reads as blank or 0.
std::string textOf(const tb::WorkArea& a, std::string_view field) {
  // Checking fieldIndex first lets one reader serve kinds whose tables lack some fields.
  return a.fieldIndex(field) >= 0 ? a.get(field).text() : std::string();
}
double numOf(const tb::WorkArea& a, std::string_view field) { return a.fieldIndex(field) >= 0 ? a.get(field).num() : 0; }

// Returns false when the header table cannot be opened, when no live record carries the number, or
// when the line table cannot be had. A partner that cannot be found still returns true, with blank
// partner fields.
bool readDocument(const DocumentKind& k, long number, Document& d) {
  core::TableUse h(headerTable(k));
  if (!h.ok()) return false;
  (void)h->setOrder(1);
  (void)h->seek(Value::character(numberKey(k, number)));
  while (h->found() && !h->eof() && h->isDeleted()) (void)h->skip(1);
  if (!h->found() || h->eof() || long(h->get(k.numberField).num()) != number) return false;
  d.number = number;
  d.numberText = std::to_string(number);
  d.kind = core::upper(trim(textOf(*h, "VRSTA")));
  d.partnerCode = trim(textOf(*h, "SIF_STR"));
  d.delivery = textOf(*h, "DOSTAV");
  d.order = textOf(*h, "NARUD");
  d.text = textOf(*h, "TEKST");
  d.date = h->get(k.dateField).day();
  // NETTO is read as a count of days. totals() adds it to the date for the payment term.
  d.paymentDays = int(numOf(*h, "NETTO"));
  d.docDiscount = numOf(*h, "RABAT2");
  d.cashDiscount = numOf(*h, "SKTO_PP");
  d.cashDays = int(numOf(*h, "SKTO_DN"));
  // PODN1 to PODN6 fill footer[0] to footer[5].
  for (int i = 0; i < 6; ++i) d.footer[std::size_t(i)] = textOf(*h, "PODN" + std::to_string(i + 1));

  // The line table is opened here only when no work area has the upper-cased alias yet. Otherwise
  // the open area is read as it stands.
  const std::string alias = core::upper(documentLineTable(k, number));
  core::OpenedHere opened;
  if (!core::areaOf(alias) && !opened.ensure(core::CompanyTable{alias, {}}, core::openWait())) return false;
  tb::WorkArea& l = *core::areaOf(alias);
  for (tb::Status s = l.goTop(); s.isOk() && !l.eof(); s = l.skip(1)) {
    if (l.isDeleted()) continue;
    // SIF_PRO1, NAZIV1, MJ_JED, KOLICINA, CIJENA, RABAT and POREZ are read directly. SIF_PRO2,
    // NABVR and TEZINA go through the optional readers.
    DocLine x{l.recno(), l.get("SIF_PRO1").text(), textOf(l, "SIF_PRO2"), l.get("NAZIV1").text(), l.get("MJ_JED").text(),
              l.get("KOLICINA").num(), l.get("CIJENA").num(), l.get("RABAT").num(), l.get("POREZ").num(),
              numOf(l, "NABVR"), numOf(l, "TEZINA")};
    d.indi = d.indi || x.discount != 0;
    d.lines.push_back(std::move(x));
  }

  // Kinds without a partner stop here, and the partner fields stay empty.
  if (!k.partner) return true;
  // Which partner table is read depends on ADR_AKT.
  const core::CompanyTable ps = partners::partnerTable(varText("ADR_AKT"));
  core::TableUse p(ps);
  if (p.ok()) {
    (void)p->setOrder(1);
    (void)p->seek(Value::character(partners::padded(d.partnerCode, 8)));
    if (p->found() && !p->isDeleted()) {
      d.partnerName = trim(p->get("PODUZECE").text());
      d.contact = trim(p->get("KONTAKT1").text());
      d.street = trim(p->get("ULICA").text());
      // Built as "DRZAVA - PBR MJESTO", with each part trimmed.
      d.place = trim(p->get("DRZAVA").text()) + " - " + trim(p->get("PBR").text()) + " " + trim(p->get("MJESTO").text());
      d.oib = p->get("MAT_BR").text();
      // A non-zero RABAT on the partner switches the PerLineByPartner grand total to its
      // discounted form.
      d.partnerDiscount = numOf(*p, "RABAT") != 0;
    }
  }
  return true;
}

// The figures of the printed lines and the totals made of them.
struct Figures {
  Cents sum = 0;           // Ukupno: Σ ROUND(quantity × price, 2)
  Cents lineDiscount = 0;  // Σ ROUND(amount × discount, 2)
  Cents docDiscount = 0;   // on the total
  Cents base = 0;          // after both discounts
  Cents grand = 0;         // Sveukupno
  double weight = 0;       // Σ quantity × TEZINA
  lines::Breakdown vat;
};

// run() drives the print in a fixed order. It computes the figures, sets up the margin and
// heading, and prints the letterhead and the queued head. It then prints the lines with their page
// breaks, the totals when prices are shown, and the footer before publishing. Every say() writes
// at the frame's current row, which each step advances.
class Writer {
 public:
  Writer(PrintFrame& f, const Document& d, const LayoutRows& rows, PrintChoice choice)
      : fr_(f), d_(d), r_(rows), prices_(choice.prices || rows.bareHeading.empty()), secondCode_(choice.secondCode) {
    // Retail prices, with VAT included, are used only when the layout has a retail heading and the
    // document kind is "MPC".
    retail_ = !r_.retailHeading[0].empty() && d_.kind == "MPC";
    narrow_ = r_.narrowForCompany && companyRule(CompanyRule::NarrowAmounts);
  }

  void run() {
    figures();
    setUp();
    sendControl("NORMAL");
    fr_.letterhead();
    ++fr_.row;
    head();
    fr_.flushHead();
    if (r_.wide) sendControl("USKI");
    fr_.beginLines();
    // The lift raises the first line row, but never above the row after the print file's current
    // row.
    if (r_.lift != 0) fr_.row = std::max(fr_.row - r_.lift, c_.printFile().row() + 1);
    for (const DocLine& l : d_.lines) line(l);
    if (prices_) totals();
    footer();
    fr_.publish();
  }

 private:
  con::Console& c_ = con::console();
  PrintFrame& fr_;
  const Document& d_;
  const LayoutRows& r_;
  bool prices_, secondCode_;
  bool retail_ = false, narrow_ = false;
  Figures f_;

  int at(std::string_view field) const { return fr_.positions().number(field); }
  void say(int col, const std::string& s) { c_.say(fr_.row, col, s); }
  // Repeats the first character of CRTA, or '-' when CRTA is empty. A negative width gives an
  // empty string.
  std::string crta(int n) const {
    const std::string ch = varText("CRTA");
    return std::string(std::size_t(std::max(n, 0)), ch.empty() ? '-' : ch[0]);
  }
  int narrowed(int width) const { return narrow_ ? width - 2 : width; }
  // Labels go at UKUPNO_R for wide layouts or those flagged labelsAtTotalsColumn, and 10 columns
  // to its left otherwise.
  int lab() const { return r_.wide || r_.labelsAtTotalsColumn ? at("UKUPNO_R") : at("UKUPNO_R") - 10; }
  int amt() const { return r_.wide ? at("IZNOS2") : at("IZNOS"); }
  // The narrow picture is two characters shorter, matching the two columns that narrowed() takes
  // off the rules.
  std::string totalPicture() const { return narrow_ ? "999,999,999.99" : "9,999,999,999.99"; }

  // For example, a write-off of kind "K" with number 12 gives "Zapisnik o kalu br. 12". A blank
  // PON_ALT falls through to the kind's own title.
  std::string title() const {
    if (r_.titleByKind) {
      const char* word = d_.kind == "K" ? "Zapisnik o kalu br. " : d_.kind == "L" ? "Zapisnik o lomu br. " : "Otpis robe br. ";
      return t852(word) + d_.numberText;
    }
    if (r_.alternativeTitle) {
      const std::string alt = trim(core::stationSetting("PON_ALT"));
      if (!alt.empty()) return alt + " br. " + d_.numberText;
    }
    return t852(fr_.kind().entryTexts().title) + d_.numberText;
  }

  // The price a line prints: the purchase price of an order, with VAT for the retail kind.
  double basePrice(const DocLine& l) const { return fr_.kind().printsPurchase ? l.purchase : l.price; }
  // The price is rounded to cents before VAT is added, so a retail price is the rounded net price
  // raised by the rate.
  Cents shownPrice(const DocLine& l) const {
    const Cents p = money::cents(basePrice(l));
    return retail_ ? money::withRate(p, l.vat) : p;
  }
  Cents amount(const DocLine& l) const { return money::gross(l.qty, basePrice(l)); }
  Cents shownAmount(const DocLine& l) const { return retail_ ? money::withRate(amount(l), l.vat) : amount(l); }

  // The document discount is dropped when the layout's VAT mode is Line. For example, with
  // quantity 2, price 10.00, discount 10% and VAT 25%, the amount is 20.00 and the discount 2.00.
  // PerLine adds 18.00 with 25% on it, giving 22.50. PerLineByPartner for a partner without a
  // discount adds 20.00 + 5.00 - 2.00 = 23.00, taking VAT on the undiscounted amount.
  void figures() {
    const double doc = r_.vat == lines::Discounts::Line ? 0 : d_.docDiscount;
    for (const DocLine& l : d_.lines) {
      const Cents a = amount(l), off = money::percentOf(a, l.discount);
      f_.sum += a;
      f_.lineDiscount += off;
      f_.weight += l.qty * l.weight;
      lines::addLine(f_.vat, {l.qty, basePrice(l), l.discount, l.vat}, r_.vat, doc, 0);
      if (r_.grand == GrandTotal::PerLine || (r_.grand == GrandTotal::PerLineByPartner && d_.partnerDiscount))
        f_.grand += money::withRate(a - off, l.vat);
      else if (r_.grand == GrandTotal::PerLineByPartner)
        f_.grand += a + money::percentOf(a, l.vat) - off;
    }
    // The discount on the total is taken line by line, as the footer, the
    // stored total and the invoice taking the document over take it: the
    // amount without VAT is the sum of the rates' bases, the discount what
    // the lines lost to it.
    if (r_.docDiscount && doc != 0) f_.docDiscount = f_.sum - f_.lineDiscount - lines::baseOf(f_.vat);
    // Without the document-discount row, or with a zero document discount, docDiscount stays 0,
    // and the base is the sum less the line discounts.
    f_.base = f_.sum - f_.lineDiscount - f_.docDiscount;
    // BaseAndVat is worked out after the loop because it needs the finished base and the VAT
    // total.
    if (r_.grand == GrandTotal::BaseAndVat) f_.grand = f_.base + f_.vat.vat;
  }

  // The heading variant is 0 when some line has a discount and 1 otherwise. The continuation
  // carries the title and the control names that switch a wide layout back and forth around a page
  // break.
  void setUp() {
    fr_.start(prices_ ? r_.margin : r_.bareMargin);
    std::vector<std::string>& rows = fr_.heading.rows;
    if (!prices_) {
      fr_.heading.rule = crta(narrowed(r_.bareRule));
      rows = {t852(r_.bareHeading)};
    } else {
      fr_.heading.rule = crta(narrowed(r_.rule));
      const auto& first = retail_ ? r_.retailHeading : r_.heading;
      rows = {t852(first[d_.indi ? 0 : 1])};
      if (!r_.heading2.empty()) rows.push_back(t852(r_.heading2));
    }
    fr_.continued = {title(), r_.dashes, r_.wide ? "NORMAL" : "", r_.wide ? "USKI" : ""};
  }

  // Only the date and title rows are raised by the lift. The page number, partner block, delivery
  // and order rows stay at their table positions.
  void head() {
    const auto num = fr_.positions().place("FAK"), dat = fr_.positions().place("DAT");
    // The wide SIROKI control is left out only for layouts that ask for it, and only when the date
    // sits above the number.
    const bool plain = r_.plainTitleWhenDateFirst && dat.row < num.row;
    fr_.queue(dat.row - r_.lift, dat.col, control("NORMAL") + trim(varText("MMJESTO")) + ", " + dates::dtoc(d_.date));
    fr_.queue(num.row - r_.lift, num.col, (plain ? std::string() : control("SIROKI")) + title() + control("NORMAL2"));
    if (r_.pageNumber) {
      const auto str = fr_.positions().place("STR");
      fr_.queue(str.row, str.col, "Stranica: " + std::to_string(fr_.page));
    }
    if (r_.partnerBlock) {
      const auto adr = fr_.positions().place("ADR");
      fr_.queue(adr.row, adr.col, d_.partnerName);
      fr_.queue(adr.row + 1, adr.col, d_.contact);
      fr_.queue(adr.row + 2, adr.col, d_.street);
      fr_.queue(adr.row + 3, adr.col, d_.place);
      fr_.queue(adr.row + 4, adr.col + 13, "OIB: " + d_.oib);
    }
    if (r_.delivery) {
      const auto dos = fr_.positions().place("DOS");
      fr_.queue(dos.row, dos.col, "Dostava : " + d_.delivery);
    }
    if (r_.order) {
      const auto nar = fr_.positions().place("NAR");
      fr_.queue(nar.row, nar.col, t852("Narudžba: ") + d_.order);
    }
    if (r_.lift == 0) {
      fr_.queueHeading();
      return;
    }
    // The column heading on the rows above the first line, lifted with it.
    if (!fr_.positions().flag("NASLOV")) return;
    // For example, with REDP_POC at 20, a lift of 2 and two heading rows, the opening rule goes on
    // row 14, the headings on rows 15 and 16, the closing rule on row 17, and the first line on
    // row 18.
    int row = at("REDP_POC") - r_.lift - int(fr_.heading.rows.size() + 2);
    fr_.queue(row++, fr_.leftMargin, (r_.wide ? control("USKI") : std::string()) + fr_.heading.rule);
    for (const std::string& h : fr_.heading.rows) fr_.queue(row++, fr_.leftMargin, h);
    fr_.queue(row, fr_.leftMargin, fr_.heading.rule);
  }

  void line(const DocLine& l) {
    // The break comes breakEarly rows before the frame's bottom.
    if (fr_.row > fr_.bottom - r_.breakEarly) fr_.lineBreak(r_.continuationFirst);
    const int sifra = at("SIFRA");
    const std::string& code = secondCode_ ? l.code2 : l.code;
    say(at("RB"), pic(double(l.recno), "999"));
    say(sifra, code);
    // The bare layout places the name and quantity at fixed offsets from the code column, not from
    // the position table.
    if (!prices_) {
      say(sifra + 16, l.name);
      say(sifra + 57, r_.barePicture ? pic(l.qty, "9,999,999.99") : pic(l.qty, "999999999.99"));
      if (r_.bareUnit) say(sifra + 70, l.unit);
      ++fr_.row;
      return;
    }
    const std::string discount = pic(l.discount, "99.99");
    if (r_.shape == LineShape::OneRow) {
      // The name fills the gap between the code and the quantity column. For example, a
      // 4-character code at column 5 puts the name at column 10, and with KOLICINA at 40 the name
      // is cut to 29 characters.
      const int nameCol = sifra + int(code.size()) + 1;
      say(nameCol, trim(l.name).substr(0, std::size_t(std::max(0, at("KOLICINA") - nameCol - 1))));
      say(at("KOLICINA"), pic(l.qty, "9,999,999.99"));
      say(at("MJ_JED"), l.unit);
      say(at("CIJENA"), pic(shownPrice(l), r_.pricePicture));
      if (d_.indi) say(at("RABAT"), discount + "%");
      say(at("IZNOS"), pic(shownAmount(l), "9,999,999,999.99") + " kn");
      say(at("POREZ"), pic(l.vat, "99") + "%");
      ++fr_.row;
      return;
    }
    // The two-row shapes print the figures on the first row and the name on the second.
    say(at("KOLICINA"), pic(l.qty, "9,999,999.99"));
    say(at("MJ_JED"), l.unit);
    say(at("CIJENA"), pic(shownPrice(l), r_.pricePicture));
    if (d_.indi) say(at("RABAT"), discount);
    if (r_.shape == LineShape::CodeThenNameNoVat) {
      say(at("IZNOS"), pic(shownAmount(l), "9,999,999,999.99") + " kn");
    } else {
      // VAT is placed 7 columns past RABAT, even when no discount is printed there.
      say(at("RABAT") + 7, pic(l.vat, "99") + "%");
      say(at("IZNOS") + 3, pic(shownAmount(l), narrow_ ? " 999,999.99" : "99,999,999.99") + " kn");
    }
    ++fr_.row;
    say(sifra, r_.trimName ? trim(l.name) : l.name);
    ++fr_.row;
  }

  void total(const std::string& label, Cents value) {
    say(lab(), t852(label));
    say(amt(), pic(value, totalPicture()) + " kn");
    ++fr_.row;
  }
  void rule(int width) {
    say(lab(), crta(narrowed(width)));
    ++fr_.row;
  }
  void ukupno() { total(retail_ ? "Ukupno bez PDV-a: " : "Ukupno: ", f_.sum); }
  // One row is printed per VAT rate. The Porez style shows only the rate, while the PDV style also
  // shows the rate's base.
  void rates(const lines::Breakdown& b) {
    for (const lines::RateRow& rr : b.rows) {
      if (r_.vatAsPorez) {
        say(lab(), "Porez ");
        say(lab() + 7, pic(rr.rate, "999.99") + " %: ");
      } else {
        say(lab(), "PDV ");
        say(lab() + 4, pic(rr.rate, "999.99") + "% osn.: " + pic(rr.base, "999,999.99"));
      }
      say(amt(), pic(rr.vat, totalPicture()) + " kn");
      ++fr_.row;
    }
  }
  std::string baseLabel() const { return r_.wide ? "Uk.iznos bez poreza:" : "Uk.izn.bez poreza:"; }
  // Breaks only when the layout sets this limit and the row is past the limit measured from the
  // frame's bottom.
  void breakPast(const RowLimit& limit) {
    if (limit.any() && fr_.row > limit.row(fr_.bottom)) breakBefore(limit.ruleFirst);
  }

  void totals() {
    say(fr_.leftMargin, fr_.heading.rule);
    ++fr_.row;
    if (r_.wide) sendControl("NORMAL");
    ukupno();
    // A page break right after Ukupno can repeat the rule and Ukupno on the new page, when the
    // layout asks for that.
    if (r_.afterUkupno.any() && fr_.row > r_.afterUkupno.row(fr_.bottom)) {
      breakBefore(r_.afterUkupno.ruleFirst);
      if (r_.repeatUkupno) {
        say(fr_.leftMargin, fr_.heading.rule);
        ++fr_.row;
        ukupno();
      }
    }
    if (d_.indi) total("Ukupni rabat:-", f_.lineDiscount);
    if (f_.docDiscount != 0) total("Rabat na uk.iznos:-", f_.docDiscount);
    if (r_.base) {
      rule(r_.baseRule);
      total(baseLabel(), f_.base);
    }
    rates(f_.vat);
    rule(r_.totalRule);
    total("Sveukupno:", f_.grand);
    if (r_.ruleAfterTotal != 0) rule(r_.ruleAfterTotal);
    breakPast(r_.beforeWords);
    // One blank row comes before the words. When SLOV_FUN returns its too-large text, the row is
    // skipped but still counted.
    if (r_.words) {
      const std::string words = core::SLOV_FUN(money::toNumber(f_.grand));
      fr_.row += 1;
      if (words != "Preveliki broj !!!") say(fr_.leftMargin, "Slovima: " + words);
      ++fr_.row;
    }
    // The weight prints only when the layout has it, the weight is positive and the company rule
    // allows it.
    if (r_.weight && f_.weight > 0 && companyRule(CompanyRule::WeightTotal)) {
      say(fr_.leftMargin, t852("UKUPNA TEŽINA: ") + pic(f_.weight, "999 999") + " kg");
      ++fr_.row;
    }
    if (r_.paymentTerm && d_.paymentDays != 0) {
      say(fr_.leftMargin, t852("Rok plaćanja ") + dates::dtoc(d_.date + d_.paymentDays) + ".");
      ++fr_.row;
    }
    breakPast(r_.afterTerm);
    // The cash block prints only when the layout has one and the document's cash discount is
    // non-zero.
    if (r_.cashBlock && d_.cashDiscount != 0) {
      cashBlock();
      breakPast(r_.afterCash);
    }
  }

  // OPCIONALNO: the totals again after the cash discount, which the main
  // "Sveukupno" never includes.
  void cashBlock() {
    say(fr_.leftMargin + 2, "OPCIONALNO; Skonto u danima: " + std::to_string(d_.cashDays) + t852(", rok plaćanja: ") +
                                dates::dtoc(d_.date + d_.cashDays));
    ++fr_.row;
    say(fr_.leftMargin + 2, std::string(std::size_t(r_.cashRule), '-'));
    ++fr_.row;
    // Line by line too: the cash discount is what the rates' bases lose to it.
    lines::Breakdown after;
    for (const DocLine& l : d_.lines)
      lines::addLine(after, {l.qty, basePrice(l), l.discount, l.vat}, lines::Discounts::LineDocumentAndCash,
                     d_.docDiscount, d_.cashDiscount);
    // The cash discount is the difference between the base before and after it, as it is taken
    // line by line across the VAT rates.
    const Cents cash = f_.base - lines::baseOf(after);
    total("Ukupno: ", f_.base);
    total(std::string(r_.wide ? "Uk.skonto (" : "Uk.skonto(") + trim(pic(d_.cashDiscount, "999.99")) + "%):-", cash);
    rule(r_.baseRule);
    total(baseLabel(), f_.base - cash);
    rates(after);
    rule(r_.totalRule);
    // This total is the base less the cash discount, plus the VAT recomputed on the reduced bases.
    total("Sveukupno:", f_.base - cash + after.vat);
  }

  // A page break inside the totals: the continuation heading, no columns.
  void breakBefore(bool ruleFirst = false) {
    if (ruleFirst) say(fr_.leftMargin, fr_.heading.rule);
    fr_.newPage();
    fr_.row = fr_.continuation(fr_.continuationStart(r_.continuationFirst), false);
  }

  // The free text goes on a page of its own, after an eject.
  void footer() {
    fr_.row += r_.footerDown;
    sendControl("NORMAL");
    // Kinds without footer placeholders print their lines as typed.
    fr_.footerLines(d_.footer, d_.numberText, d_.partnerCode);
    if (!trim(d_.text).empty()) {
      c_.eject();
      std::string t = d_.text;
      // Each byte 0x8D followed by a newline becomes CR LF. The search starts again from the
      // beginning each time, and it ends because the replacement never contains the pair.
      for (std::size_t i; (i = t.find("\x8D\n")) != std::string::npos;) t.replace(i, 2, "\r\n");
      c_.out(t);
    }
  }
};

// Finds the live header record again and selects its work area, since storePrintedText takes no
// area. Its result is ignored.
void storeText(const DocumentKind& k, long number) {
  core::TableUse h(headerTable(k));
  if (!h.ok()) return;
  (void)h->setOrder(1);
  (void)h->seek(Value::character(numberKey(k, number)));
  while (h->found() && !h->eof() && h->isDeleted()) (void)h->skip(1);
  if (h->found() && !h->eof()) {
    (void)platform::tables::workAreas().select(h->number());
    (void)storePrintedText(k);
  }
}

// The layout's questions at row 22; nullopt never (Esc takes the first answer).
PrintChoice ask(const LayoutRows& rows) {
  con::Console& c = con::console();
  PrintChoice choice;
  // "bez cijena" is highlighted first, yet prices are dropped only when it is actually chosen.
  if (!rows.priceQuestion.empty()) {
    c.clear(22, 0, 22, 79);
    c.say(22, 1, t852(rows.priceQuestion), "W+/N");
    const int k = con::menuChoose(c, con::rowMenu(22, {{33, "sa cijenama"}, {45, "bez cijena"}}), 2,
                                  {"OTP_ISP", __LINE__, ""});
    choice.prices = k != 2;  // Esc means with prices
  }
  if (rows.codeQuestion) {
    c.clear(22, 0, 22, 79);
    c.say(22, 1, t852("Želite ispisati narudžbu korištenjem  "), "W+/N");
    const int k = con::menuChoose(c, con::rowMenu(22, {{43, t852("ŠIFRE 1")}, {53, t852("ŠIFRE 2")}}), 1,
                                  {"NAR_ISP", __LINE__, ""});
    choice.secondCode = k == 2;  // Esc means the first code
  }
  return choice;
}

}  // namespace

// The guard keeps the caller's selected area. The document is read before the frame opens, so a
// missing document gets the kind's reprint message.
bool writeDocument(const DocumentKind& k, long number, int layout, PrintChoice choice) {
  core::SelectGuard keep;
  const LayoutRows* rows = layoutRows(k.code, layout);
  Document d;
  if (!readDocument(k, number, d)) {
    core::rowMessage(t852(k.print.reprintMissing), 24);
    return false;
  }
  PrintFrame f(k);
  // With no layout rows, open is never called, and the "Nema ispisa" warning is shown. With rows
  // present, a failed open returns false without a message here.
  if (!rows || !f.open(layout)) {
    if (rows) return false;
    core::ZVUK_UPOZ();
    core::rowMessage(t852("Nema ispisa " + std::to_string(layout) + " - " + std::string(k.print.noun) + " nije ispisana !"), 24);
    return false;
  }
  // The frame is closed only after a full run.
  Writer(f, d, *rows, choice).run();
  f.close();
  return true;
}

bool writeNote(const DocumentKind& k, long number, int layout, bool withPrices) {
  return writeDocument(k, number, layout, {.prices = withPrices});
}

bool writeDeliveryNote(long number, int layout, bool withPrices) {
  return writeNote(*findKind("OTP"), number, layout, withPrices);
}

// For example, a setting of " 2" gives 2 only when the kind has at least two layouts. Any other
// value gives 1.
int printLayout(const DocumentKind& k) {
  return trim(varText(k.layoutSetting)) == "2" && k.print.layouts.size() >= 2 ? 2 : 1;
}

// The questions come before the print file is prepared. The printed text is stored only after a
// write that succeeded.
void printDocument(const DocumentKind& k, long number, int layout) {
  const LayoutRows* rows = layoutRows(k.code, layout);
  const PrintChoice choice = rows ? ask(*rows) : PrintChoice{};
  if (!core::PRIPREMA()) return;
  if (!writeDocument(k, number, layout, choice)) return;
  core::POZOR3();
  storeText(k, number);
}

void printNote(const DocumentKind& k, long number, int layout) { printDocument(k, number, layout); }

// No questions are asked, so the default choice prints with prices and the first code.
bool printForReprint(const DocumentKind& k, long number) {
  if (!core::PRIPREMA()) return false;
  const bool written = writeDocument(k, number, printLayout(k));
  core::closeReport();
  if (written) storeText(k, number);
  // Nobody routes this file: its text now lives in the header.
  std::error_code ec;
  // The error_code overload means a missing file or a failed removal neither throws nor changes
  // the result.
  std::filesystem::remove(platform::os::mapPathForOpen(varText("NAZIV")), ec);
  return written;
}

void printDeliveryNote(long number, int layout) { printDocument(*findKind("OTP"), number, layout); }

}  // namespace zolt::documents
