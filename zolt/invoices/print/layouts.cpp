// layouts.cpp - the three invoice layouts: what they read before the print
// file is opened, the lines with their page breaks, the totals with the VAT
// recapitulation, the cash-discount terms and the footer.
#include <algorithm>

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/output/words.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/invoices/company_rules.h"
#include "zolt/kit/company_rules.h"
#include "zolt/invoices/print/invoice_print.h"
#include "zolt/invoices/print/job.h"
#include "zolt/partners/common.h"
#include "zolt/partners/files.h"
#include "zolt/lines/totals.h"

namespace zolt::invoices::print {

namespace con = platform::console;
namespace tb = platform::tables;
namespace dates = platform::dates;
namespace lines = partners::lines;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

int num(tb::WorkArea& a, const char* field) { return int(a.get(field).num()); }
std::string text(tb::WorkArea& a, const char* field) { return a.get(field).text(); }

// The selection is restored by the guard on return. If the partner table had to be opened here it
// is closed again; if the code is not found, the partner block stays empty and the head prints
// blank partner rows.
void readPartner(Job& j) {
  bool opened = false;
  partners::SelectGuard keep;
  if (!partners::openActivePartners(&opened)) return;
  tb::WorkArea& a = tb::workAreas().current();
  (void)a.setOrder(1);
  (void)a.seek(Value::character(partners::padded(j.partnerCode, 8)));
  if (a.found()) {
    PartnerBlock& p = j.partner;
    p = {trim(text(a, "PODUZECE")), trim(text(a, "KONTAKT1")), trim(text(a, "ULICA")), trim(text(a, "DRZAVA")),
         trim(text(a, "PBR")), trim(text(a, "MJESTO")), text(a, "MAT_BR"), text(a, "MAT_BR2")};
  }
  if (opened) (void)tb::workAreas().close(a.number());
}

// The invoice, its partner and its lines, from the open FAKTURE record and D_BAZA.
bool readInvoice(Job& j) {
  tb::WorkAreas& wa = tb::workAreas();
  tb::WorkArea* h = wa.find("FAKTURE");
  tb::WorkArea* l = wa.find(varText("D_BAZA"));
  // The print needs FAKTURE positioned on a record and the line table named by D_BAZA to be open.
  // Otherwise the routine sounds a warning, shows a message on row 24 and returns false before
  // anything is read.
  if (!h || h->eof() || !l) {
    core::ZVUK_UPOZ();
    partners::rowMessage(t852("Faktura ili njezine stavke nisu otvorene - faktura nije ispisana !"));
    return false;
  }
  // The number goes through an 8-wide, zero-decimal format and is then trimmed, so 123 becomes
  // "123".
  j.number = trim(platform::numfmt::str(h->get("BR_FAK").num(), 8, 0));
  j.partnerCode = text(*h, "SIF_STR");
  j.kind = text(*h, "VRSTA");
  j.vrsta2 = trim(text(*h, "VRSTA2"));
  j.r1r2 = trim(text(*h, "R1_R2"));
  j.payment = text(*h, "NAC_PLAC");
  j.operatorName = text(*h, "OPERATER");
  j.deliveryNote = text(*h, "BR_OTP");
  j.deliveryDate = h->get("DAT_OTP").day();
  j.order = text(*h, "NARUD");
  j.delivery = text(*h, "DOSTAV");
  j.date = h->get("DAT_FAK").day();
  j.paymentDays = num(*h, "NETTO");
  j.cashDays = num(*h, "SKTO_DN");
  j.cashPercent = h->get("SKTO_PP").num();
  j.docDiscount = h->get("RABAT2").num();
  j.text = h->get("TEKST").text();
  for (int i = 0; i < 6; ++i) j.footer[i] = text(*h, ("PODN" + std::to_string(i + 1)).c_str());
  // Currency and rate as a reopened invoice has them.
  std::string cur = trim(text(*h, "X3")).substr(0, 3);
  cur = trim(cur);
  j.currency = cur.empty() ? " kn" : std::string(3 - cur.size(), ' ') + cur;
  const double x4 = h->get("X4").num();
  // X4 stores the rate multiplied by 1000, and 0 means no conversion. For example an X4 of 7534.5
  // gives a rate of 7.5345.
  j.rate = x4 == 0 ? 1 : x4 / 1000;
  j.foreign = j.vrsta2 == "I" || j.vrsta2 == "E";
  // The retail columns need both the company rule and an invoice kind that starts with "MAL" in
  // any letter case.
  j.retailColumns = companyRule(CompanyRule::RetailPriceColumns, j.firma) && core::upper(trim(j.kind)).rfind("MAL", 0) == 0;

  j.lines.clear();
  // Rows marked deleted are skipped. The loop also stops when a skip reports a failing status, so
  // a read error truncates the lines rather than aborting the print.
  for (tb::Status s = l->goTop(); s.isOk() && !l->eof(); s = l->skip(1)) {
    if (l->isDeleted()) continue;
    // MJ_JED is read only when the line table has that field; older line tables print an empty
    // unit.
    PrintLine p{l->recno(), text(*l, "SIF_PRO1"), text(*l, "NAZIV1"), l->fieldIndex("MJ_JED") >= 0 ? text(*l, "MJ_JED") : "",
                l->get("KOLICINA").num(), l->get("CIJENA").num(), l->get("RABAT").num(), l->get("POREZ").num(),
                l->get("AMBALAZA").num()};
    // INDI becomes true as soon as any printed line has a nonzero discount. It decides whether the
    // discount columns and the "Ukupni rabat" row appear.
    j.indi = j.indi || p.discount != 0;
    j.lines.push_back(std::move(p));
  }
  readPartner(j);
  return true;
}

struct Figures {
  lines::Breakdown afterDocument;  // IZR_POR3
  lines::Breakdown afterCash;      // IZR_POR2
  lines::Cents lineDiscount = 0, packaging = 0;
};

bool computeFigures(const Job& j, Figures& f) {
  const std::string alias = varText("D_BAZA");
  // The document discount and the cash-discount percent are stored in UK_RAB and M_SKTOPP before
  // the line totals below are computed from the line table.
  core::setVar("UK_RAB", Value::number(j.docDiscount));
  core::setVar("M_SKTOPP", Value::number(j.cashPercent));
  auto disc = lines::IZR_RABAT(alias);
  auto amb = lines::IZR_AMB(alias);
  auto por3 = lines::IZR_POR3(alias);
  if (!disc || !amb || !por3) return false;
  f.lineDiscount = *disc;
  f.packaging = *amb;
  f.afterDocument = *por3;
  // The figures after the cash discount are computed only when a cash percent is set. Otherwise
  // they stay empty, and cashTerms, the only reader, is not called.
  if (j.cashPercent != 0) {
    auto por2 = lines::IZR_POR2(alias);
    if (!por2) return false;
    f.afterCash = *por2;
  }
  return true;
}

// Everything a layout reads before the print file is opened; false (after
// a message) when the print cannot be made.
bool prepare(Job& j, Figures& f, int layout) {
  // The frame (positions and letterhead) is opened before the invoice is read. Any later failure
  // closes it again, so a false return leaves nothing open.
  j.layout = layout;
  j.firma = varText("FIRMA");
  j.otpRac = core::varFlag("OTP_RAC");
  j.fisk = fiscalSuffix();
  if (!j.frame.open(layout)) return false;
  if (!readInvoice(j) || !computeFigures(j, f)) {
    j.frame.close();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- writing

class Writer {
 public:
  Writer(Job& j, const Figures& f) : j_(j), f_(f) {}

  // The order matters. setUp fixes the rule, the column heading and the amount columns that every
  // later row uses. The head items are queued and then flushed in row order before the lines
  // start, and the session variables are set last, once the sums are final.
  void run() {
    setUp();
    documents::sendControl("NORMAL");
    fr_.letterhead();
    ++fr_.row;
    head();
    fr_.flushHead();
    fr_.beginLines();
    for (const PrintLine& l : j_.lines) line(l);
    totals();
    setVariables();
  }

 private:
  con::Console& c_ = con::console();
  Job& j_;
  PrintFrame& fr_ = j_.frame;
  const Figures& f_;
  // lab_ and amt_ are the label and amount columns of the totals. sum_ accumulates the printed
  // line amounts. lastTotal_ is the last grand total printed, which is repeated after a late page
  // break.
  int lab_ = 0, amt_ = 0;
  double sum_ = 0, lastTotal_ = 0;
  std::string amtPic_;

  // A column (or any field) of the position table.
  int at(std::string_view field) const { return fr_.positions().number(field); }
  documents::Positions::Place place(std::string_view item) const { return fr_.positions().place(item); }
  void say(int col, const std::string& s) { c_.say(fr_.row, col, s); }
  bool narrow() const { return j_.layout == 1 && documents::companyRule(documents::CompanyRule::NarrowAmounts, j_.firma); }
  bool sevant() const { return j_.layout == 2 && companyRule(CompanyRule::SevantHead, j_.firma); }
  // Uses the first character of CRTA, or '-' when CRTA is empty; a negative length gives an empty
  // rule.
  std::string crta(int n) const {
    const std::string ch = varText("CRTA");
    return std::string(std::size_t(std::max(n, 0)), ch.empty() ? '-' : ch[0]);
  }
  const std::string& rule() const { return fr_.heading.rule; }
  // Export and EU invoices print prices in their currency (layout 3 never converts).
  double rate() const { return j_.foreign && j_.layout != 3 ? j_.rate : 1.0; }
  // Layout 3 prints no currency after its amounts; its labels carry "kn" instead (see label()).
  std::string cur() const { return j_.layout == 3 ? std::string() : j_.amountCurrency(); }

  void setUp() {
    fr_.start(j_.layout == 2 ? 1 : 0);
    const std::string& f = j_.firma;
    std::string& ruleText = fr_.heading.rule;
    std::vector<std::string>& rows = fr_.heading.rows;
    switch (j_.layout) {
      case 1:
        // Layout 1 uses a 77-character rule for companies of the narrow-amounts rule and 79
        // otherwise.
        ruleText = crta(narrow() ? 77 : 79);
        if (j_.retailColumns) {
          rows = {j_.indi ? t852("RB. Šifra proizvoda    Količina    MJ     Cijena   Rabat             Iznos")
                          : t852("RB. Šifra proizvoda    Količina    MJ     Cijena                     Iznos"),
                  "    Naziv proizvoda                      maloprod.                 s PDV-om"};
        } else {
          rows = {j_.indi ? t852("RB.  Šifra proizvoda      Količina  MJ     Cijena   Rabat%  PDV%      Iznos")
                          : t852("RB.  Šifra proizvoda      Količina  MJ     Cijena           PDV%      Iznos"),
                  companyRule(CompanyRule::BarCodeHeading, f) ? "     Naziv i bar code" : "     Naziv proizvoda"};
        }
        // Layout 1's totals align with the lines' IZNOS column. Layouts 2 and 3 read a separate
        // IZNOS2 column from their position table.
        amt_ = at("IZNOS");
        amtPic_ = narrow() ? " 99,999,999.99 " : " 999,999,999.99 ";
        break;
      case 2:
        ruleText = crta(companyRule(CompanyRule::RuleOf131, f) ? 131 : 132);
        if (sevant())
          rows = {t852(" RB       Šifra          Naziv proizvoda                        Količina   MJ    Cijena"
                       "                      Iznos  ")};
        else if (companyRule(CompanyRule::BarCodeHeading, f))
          rows = {j_.indi ? t852("RB       Šifra          Naziv i bar code proizvoda             Količina   MJ    "
                                 "Cijena      Rabat           Iznos        Porez")
                          : t852("RB       Šifra          Naziv i bar code proizvoda             Količina   MJ    "
                                 "Cijena                      Iznos        Porez")};
        else if (j_.retailColumns)
          rows = {t852(" RB       Šifra          Naziv proizvoda                        Količina   MJ    "
                       "Cijena-maloprod.         Iznos s PDV-om        ")};
        else
          rows = {j_.indi ? t852("RB   Šifra          Naziv proizvoda                              Količina  MJ"
                                 "       Cijena   Rabat            Iznos          PDV")
                          : t852("RB   Šifra          Naziv proizvoda                              Količina  MJ"
                                 "       Cijena                    Iznos          PDV")};
        amt_ = at("IZNOS2");
        amtPic_ = " 999,999,999.99 ";
        break;
      default:
        ruleText = crta(79);
        rows = {j_.indi ? t852("RB  Šifra   Naziv proizvoda           Količina  MJ    Cijena  Rabat       Iznos")
                        : t852("RB  Šifra   Naziv proizvoda           Količina  MJ    Cijena              Iznos")};
        amt_ = at("IZNOS2");
        amtPic_ = "9,999,999.99";
        break;
    }
    // Labels of the totals start ten columns to the left of UKUPNO_R.
    lab_ = at("UKUPNO_R") - 10;
    // Continuation pages repeat the number; layout 2 prints it in normal
    // pitch and goes back to condensed.
    fr_.continued = {j_.numberTitle() + "  ", std::size_t(j_.otpRac ? 43 : 24), j_.layout == 2 ? "NORMAL" : "",
                     j_.layout == 2 ? "USKI" : ""};
  }

  void head() {
    const std::string& f = j_.firma;
    // A company of the no-form rule, or a layout 2 print under the RQT head, gets no "Obrazac: R2"
    // line.
    const bool noForm = companyRule(CompanyRule::NoFormLine, f) ||
                        (j_.layout == 2 && companyRule(CompanyRule::RqtHead, f));
    queuePartnerBlock(j_, !noForm);
    if (j_.layout == 1) {
      FAK_ISPPN(j_);
    } else if (j_.layout == 3) {
      FAK_ISPN3(j_);
    } else {
      const auto adr = place("ADR");
      // The RQT head places the number one row above STR, 14 columns to its right, and puts the
      // date and the place 52 columns right of ADR on rows 1 and 5 below it. FAK_ISPN2 then adds
      // only the heading.
      if (companyRule(CompanyRule::RqtHead, f)) {
        const auto str = place("STR");
        fr_.queue(str.row - 1, str.col + 14, control("SIROKI") + j_.numberTitle() + control("NORMAL2"));
        fr_.queue(adr.row + 1, adr.col + 52, dates::dtoc(j_.date));
        fr_.queue(adr.row + 5, adr.col + 52, trim(varText("MMJESTO")));
      }
      // The Sevant head prints the R1 title, the partner name, the place and date, and two fixed
      // text rows at column 0, starting at the ADR row.
      if (sevant()) {
        fr_.queue(adr.row, 0,
                  control("SIROKI") + t852("Račun-otpremnica R1 br. ") + j_.number + j_.fisk + control("NORMAL2") +
                      "  " + j_.partner.name);
        fr_.queue(adr.row + 2, 0, trim(varText("MMJESTO")) + ", " + dates::dtoc(j_.date) + ".");
        fr_.queue(adr.row + 3, 0, t852("Datum računa = datum otpreme"));
        fr_.queue(adr.row + 4, 0, "Paritet: fco Lukovani");
      }
      if (companyRule(CompanyRule::NetNumberHead, f)) FAK_AUTOT(j_);
      else FAK_ISPN2(j_);
    }
  }

  // A break before the totals: the continuation heading from row 1 (9
  // without letterhead), the rule, and `again` (a label and its amount). No
  // line follows, so the lines' column heading is left out: a page of the
  // totals or the footer alone never shows an empty table of lines.
  void totalsBreak(const std::string& label, double amount) {
    fr_.newPage();
    const int start = fr_.continuationStart(1);
    fr_.row = fr_.continuation(start, false);
    if (j_.layout == 2) fr_.row = std::max(fr_.row, start + 6);
    say(fr_.leftMargin, rule());
    ++fr_.row;
    if (!label.empty()) total(label, amount);
  }

  void line(const PrintLine& l) {
    // A page is broken only when the row is already past the bottom, so the last line of a page
    // may sit on the bottom row itself.
    if (fr_.row > fr_.bottom) fr_.lineBreak();
    const int rb = at("RB"), sifra = at("SIFRA"), kolicina = at("KOLICINA"), mjJed = at("MJ_JED"),
              cijena = at("CIJENA"), rabat = at("RABAT"), iznos = at("IZNOS");
    // Foreign prices are converted and rounded before the amount is taken. For example a price of
    // 75.35 at a rate of 7.5345 gives 10.00; three pieces then give 30.00, and at 25% VAT the
    // with-VAT amount is 37.50.
    const double price = rate() == 1 ? l.price : round2(l.price / rate());
    const double amount = round2(l.qty * price);
    const double withVat = round2(amount * (1 + l.vat / 100));
    const double retailPrice = round2(price * (1 + l.vat / 100));
    const std::string vat = pic(l.vat, "99") + "%";
    say(rb, pic(l.recno, "999"));
    // Layout 3 never converts. It cuts the code to 8 characters and the name to 23, places the
    // name 9 columns after the code, and adds each line's rounded qty × price to the sum.
    if (j_.layout == 3) {
      say(sifra, l.code.substr(0, 8));
      say(sifra + 9, trim(l.name).substr(0, 23));
      say(kolicina, pic(l.qty, "999999.99"));
      say(mjJed, l.unit);
      say(cijena, pic(l.price, "999999.99"));
      if (j_.indi) say(rabat, pic(l.discount, "99.99") + "%");
      say(iznos, pic(round2(l.qty * l.price), "9,999,999.99"));
      sum_ += round2(l.qty * l.price);
      ++fr_.row;
      return;
    }
    if (j_.layout == 2) {
      say(sifra, l.code);
      // In layout 2 the name starts one column after the code and is cut to end one column before
      // the quantity. With the code at 5, a 6-character code and the quantity at 60, the name
      // starts at 12 and keeps at most 47 characters.
      const int nameCol = sifra + int(l.code.size()) + 1;
      say(nameCol, trim(l.name).substr(0, std::size_t(std::max(0, kolicina - nameCol - 1))));
      say(kolicina, pic(l.qty, "9,999,999.99"));
      say(mjJed, l.unit);
      say(cijena, pic(j_.retailColumns ? retailPrice : price, j_.retailColumns ? "9,999,999,999.99" : "999999999.99"));
      if (j_.indi) say(rabat, pic(l.discount, "99.99") + "%");
      // A line carrying a packaging fee is marked with " A" after its amount.
      say(iznos, (j_.retailColumns ? pic(withVat, "9,999,999,999.99") : pic(amount, " 999,999,999.99 ")) + cur() +
                       (l.packaging != 0 ? " A" : ""));
      // The Sevant head and the retail columns have no VAT column.
      if (!sevant() && !j_.retailColumns) say(at("POREZ"), vat);
      sum_ += amount;
      ++fr_.row;
      return;
    }
    // Layout 1 takes two rows per line: the figures on the first, and the name under the code
    // column on the second.
    say(sifra, l.code);
    say(kolicina, pic(l.qty, "9,999,999.99"));
    say(mjJed, l.unit);
    say(cijena, pic(j_.retailColumns ? retailPrice : price, "9999999.99 "));
    if (j_.indi) say(rabat, pic(l.discount, "99.99") + "%");
    if (j_.retailColumns) {
      say(iznos + 3, pic(withVat, "9,999,999.99 ") + cur());
    } else {
      // The VAT percent sits seven columns right of the RABAT column, followed by "A" when the
      // line carries packaging.
      say(rabat + 7, vat + (l.packaging != 0 ? "A" : ""));
      say(iznos + 4, pic(amount, narrow() ? " 99,999.99 " : " 999,999.99 ") + cur());
    }
    ++fr_.row;
    say(sifra, trim(l.name));
    ++fr_.row;
    sum_ += amount;
  }

  std::string label(const std::string& l) const {
    if (j_.layout != 3) return l;
    if (l == "Ukupno: ") return "Ukupno: kn";
    if (l == "Ukupni rabat: ") return "Ukupni rabat:     kn";
    if (l == "Sveukupno:") return "Sveukupno: kn";
    return l;
  }
  void total(const std::string& l, double amount) {
    say(lab_, t852(label(l)));
    say(amt_, pic(amount, amtPic_) + cur());
    ++fr_.row;
  }
  void ruleRow() {
    say(fr_.leftMargin, rule());
    ++fr_.row;
  }
  // Rows left before the bottom. It becomes negative once the row has passed the bottom.
  int left() const { return fr_.bottom - fr_.row; }

  void rateRows(const lines::Breakdown& b, bool converted) {
    for (const lines::RateRow& r : b.rows) {
      const double base = converted ? round2(lines::toNumber(r.base) / rate()) : lines::toNumber(r.base);
      // Bases are converted whenever `converted` is set, but the VAT amounts only in layout 2. In
      // layout 1 the VAT amounts stay as computed.
      const double vatAmount = j_.layout == 2 && converted ? round2(lines::toNumber(r.vat) / rate()) : lines::toNumber(r.vat);
      vatRow(r.rate, base, vatAmount);
    }
  }
  void vatRow(double percent, double base, double vatAmount) {
    say(lab_, "PDV ");
    say(at("UKUPNO_R") - 6, pic(percent, "999.99") + "% osn.: " + pic(base, "999,999.99"));
    say(amt_, pic(vatAmount, amtPic_) + cur());
    ++fr_.row;
  }

  void totals() {
    const int narrowRule = j_.layout == 2 ? 50 : narrow() ? 48 : 49;
    // Layout 2 checks for room before "Ukupno" and breaks without a label. The other layouts print
    // "Ukupno" first and, with fewer than 6 rows left, break and repeat it on the new page.
    if (j_.layout == 2) {
      ruleRow();
      if (left() < 5) totalsBreak({}, 0);
      total("Ukupno: ", sum_);
    } else {
      ruleRow();
      total("Ukupno: ", sum_);
      if (left() < 6) totalsBreak("Ukupno: ", sum_);
    }
    const double lineDiscount = round2(lines::toNumber(f_.lineDiscount) / rate());
    if (j_.indi) total("Ukupni rabat: ", lineDiscount);
    // The document discount is taken line by line (as the footer and the
    // books take it): the amount without VAT is the sum of the bases below.
    const double base = j_.docDiscount != 0 ? round2(lines::toNumber(lines::baseOf(f_.afterDocument)) / rate())
                                            : round2(sum_ - lineDiscount);
    if (j_.docDiscount != 0) {
      say(lab_, "Rabat na uk.iznos:     " + pic(j_.docDiscount, "99.99") + "%");
      say(amt_, pic(round2(sum_ - lineDiscount - base), amtPic_) + cur());
      ++fr_.row;
    }
    // The Sevant head skips the short rule and the amount without VAT.
    if (!sevant()) {
      say(lab_, crta(narrowRule));
      ++fr_.row;
      total("Uk.iznos bez poreza:", base);
    }
    double sveukupno = base;
    // Foreign invoices print one 0% row on the base and carry no VAT into the grand total.
    if (j_.foreign) {
      vatRow(0, base, 0);
    } else {
      rateRows(f_.afterDocument, true);
      sveukupno = base + lines::toNumber(f_.afterDocument.vat);
    }
    const double packaging = lines::toNumber(f_.packaging);
    if (packaging != 0) {
      total("Ambalažna naknada:", packaging);
      sveukupno += packaging;
    }
    // The grand total is rounded once, after the VAT and the packaging fee are added.
    sveukupno = round2(sveukupno);
    ruleRow();
    total("Sveukupno:", sveukupno);
    lastTotal_ = sveukupno;
    ruleRow();
    words(sveukupno);
    // R2 invoices add the cash-basis VAT note.
    if (j_.r1r2 == "2") {
      say(fr_.leftMargin, t852("-obračun prema naplaćenim naknadama"));
      ++fr_.row;
    }
    // The due date is the invoice date plus NETTO days, using day-number arithmetic.
    say(fr_.leftMargin, t852("Datum dospijeća: ") + dates::dtoc(j_.date + j_.paymentDays) + ".");
    ++fr_.row;
    // The payment reference row joins the number, the fiscal suffix, "-" and the partner code. It
    // starts two rows lower, at column 1, not at the left margin.
    if (j_.layout == 2 && companyRule(CompanyRule::PaymentReference, j_.firma)) {
      fr_.row += 2;
      c_.say(fr_.row, 1, "Kod uplate koristite poziv na broj: " + j_.number + j_.fisk + "-" + trim(j_.partnerCode));
      ++fr_.row;
    }
    // The page is broken when fewer than 4 rows remain for the cash terms, and again when fewer
    // than 3 remain for the footer. The break repeats lastTotal_, which is the cash-term total
    // when those terms were printed.
    if (left() < 4) totalsBreak("Sveukupno:", sveukupno);
    if (j_.cashPercent != 0) cashTerms(base, packaging);
    if (left() < 3) totalsBreak("Sveukupno:", lastTotal_);
    fr_.row += 2;
    FAK_PODN(j_);
    // The free text TEKST prints on a page of its own. Each two-byte sequence "\x8D\n" is replaced
    // by CRLF before it is sent.
    if (!trim(j_.text).empty()) {
      c_.eject();
      std::string t = j_.text;
      for (std::size_t at; (at = t.find("\x8D\n")) != std::string::npos;) t.replace(at, 2, "\r\n");
      c_.out(t);
    }
  }

  void words(double amount) {
    if (j_.layout == 2 && sevant()) return;
    const std::string w = core::SLOV_FUN(amount);
    // No words row is printed when SLOV_FUN reports the number as too large, or returns only
    // asterisks; an empty result is skipped as well.
    if (w == "Preveliki broj !!!" || w.find_first_not_of('*') == std::string::npos) return;
    fr_.row += 2;
    // Layouts 1 and 2 print words for amounts in kuna only.
    if (j_.layout == 3 || trim(j_.currency) == "kn") say(fr_.leftMargin, "Slovima: " + w);
    ++fr_.row;
  }

  // The optional cash-discount terms; the total is the reduced amount, its
  // VAT and the packaging fee. The reduced amount is the sum of the bases of
  // the VAT rows below it (each line discounted and rounded), so the block
  // adds up; the cash discount is what it takes off the amount above.
  void cashTerms(double base, double packaging) {
    const std::string percent = trim(pic(j_.cashPercent, "99.99"));
    c_.say(fr_.row, 3,
           t852("OPCIONALNO; Skonto u danima: ") + std::to_string(j_.cashDays) + t852(", rok plaćanja: ") +
               dates::dtoc(j_.date + j_.cashDays));
    ++fr_.row;
    say(fr_.leftMargin, std::string(j_.layout == 2 ? 77 : 76, '-'));
    ++fr_.row;
    total("Ukupno: ", base);
    // Foreign invoices take the percent off the base directly: a base of 1000 at 2% gives 20 and a
    // reduced amount of 980. Domestic invoices use the sum of the bases computed after the cash
    // discount.
    const double reduced = j_.foreign ? round2(base - round2(base * j_.cashPercent / 100))
                                      : lines::toNumber(lines::baseOf(f_.afterCash));
    const double cash = round2(base - reduced);
    say(lab_, "Uk.skonto (" + percent + (j_.layout == 3 ? "%):kn -" : "%):-"));
    say(amt_, pic(cash, amtPic_) + cur());
    ++fr_.row;
    ruleRow();
    total("Uk.iznos bez poreza:", reduced);
    const double vat = j_.foreign ? 0 : lines::toNumber(f_.afterCash.vat);
    if (!j_.foreign) rateRows(f_.afterCash, false);
    if (packaging != 0) total("Ambalažna naknada:", packaging);
    ruleRow();
    double all = round2(reduced + vat + packaging);
    if (j_.layout == 2 && j_.foreign) all = round2(all / j_.rate);
    total("Sveukupno:", all);
    lastTotal_ = all;
    // X_POREZ receives the VAT after the cash discount; it is 0 for foreign invoices.
    core::setVar("X_POREZ", Value::number(vat));
  }

  // Runs after the totals, so M_ZBROJ2 holds the full line sum. MJ_POREZ holds the VAT after the
  // document discount, and M_FAK_TECAJ the rate as read from X4.
  void setVariables() {
    fr_.publish();
    core::setVarText("M_VALUTA", j_.currency);
    core::setVar("M_FAK_TECAJ", Value::number(j_.rate));
    core::setVar("INDI", Value::logical(j_.indi));
    core::setVar("MJ_POREZ", Value::number(lines::toNumber(f_.afterDocument.vat)));
    core::setVar("M_ZBROJ2", Value::number(sum_));
    core::setVar("X_AMBALAZA", Value::number(lines::toNumber(f_.packaging)));
  }
};

// The invoice in `layout` into a new numbered print file, left open; the
// line table and "zagx" closed. False when nothing was printed.
bool printIntoNewFile(int layout) {
  // The print file is opened by PRIPREMA only after everything has been read and computed, so a
  // failed read leaves no empty file. On success the file is left open for the caller to close.
  Job j;
  Figures f;
  partners::SelectGuard keep;
  if (!prepare(j, f, layout)) return false;
  if (!core::PRIPREMA()) {
    j.frame.close();
    return false;
  }
  Writer(j, f).run();
  const std::string alias = varText("D_BAZA");
  // D_BAZA is read again after the print and its table is closed when the name is not empty.
  if (!alias.empty()) zolt::core::closeTable(alias);
  j.frame.close();
  return true;
}

void printLayout(int layout) {
  // When nothing was printed, POZOR3 is not called and IZGLED is not touched. The result of
  // storing the text is ignored.
  if (!printIntoNewFile(layout)) return;
  core::POZOR3();
  (void)storePrintedText();
}

int layoutSetting() {
  const std::string v = trim(varText("VR_FAK"));
  // Any value other than "2" or "3", an empty one included, selects layout 1.
  return v == "2" ? 2 : v == "3" ? 3 : 1;
}

}  // namespace

// Writes into the print file the caller has already opened. Unlike printIntoNewFile, it leaves the
// line table open.
bool writeInvoice(int layout) {
  Job j;
  Figures f;
  partners::SelectGuard keep;
  if (!prepare(j, f, layout)) return false;
  Writer(j, f).run();
  j.frame.close();
  return true;
}

bool printWithoutMenu() {
  if (!printIntoNewFile(layoutSetting())) return false;
  con::Console& c = con::console();
  // A page is ejected only when EJECT_KR is set. The routing is cleared before the print file is
  // closed, and a failed close stores no text.
  if (core::varFlag("EJECT_KR")) c.eject();
  c.routing() = {};
  if (!c.closePrintFile()) return false;
  return storePrintedText();
}

void FAK_ISP1() { printLayout(1); }
void FAK_ISP2() { printLayout(2); }
void FAK_ISP3() { printLayout(3); }

void printByLayoutSetting() { printLayout(layoutSetting()); }

}  // namespace zolt::invoices::print
