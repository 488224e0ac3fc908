// print_layouts.cpp - the layout rows of every stock-document print.
#include "zolt/stock_documents/print_layouts.h"

#include <vector>

namespace zolt::documents {

using partners::lines::Discounts;

namespace {

// Index 0 is the first heading row with the discount column ("Rabat") and index 1 is the row
// without it. Delivery-note layout 1 and orders share these rows.
constexpr std::string_view kNoteHeading[] = {
    "RB.  Šifra proizvoda      Količina MJ       Cijena   Rabat  PDV        Iznos",
    "RB.  Šifra proizvoda      Količina MJ       Cijena          PDV        Iznos"};
// The one-row heading used for printing without prices, shared by delivery-note layout 1, issue
// slips and orders. Returns set their own heading without the unit column.
constexpr std::string_view kBareHeading =
    "RB  Šifra proizvoda Naziv proizvoda                              Količina  MJ";

// Each row starts from the LayoutRows defaults and sets only what differs. A row copied from
// another (okl2, pre2) inherits every field, so a field that layout 2 must not keep has to be
// reset, as `heading2 = {}` does. layoutRows returns the first matching kind/layout pair, so a
// repeated pair would never be reached.
std::vector<LayoutRows> makeRows() {
  std::vector<LayoutRows> rows;

  LayoutRows otp1;
  otp1.kind = "OTP";
  otp1.heading = {kNoteHeading[0], kNoteHeading[1]};
  otp1.heading2 = "     Naziv proizvoda";
  otp1.bareHeading = kBareHeading;
  otp1.bareMargin = 1;
  otp1.priceQuestion = "Želite li ispisati otpremnicu";
  otp1.narrowForCompany = true;
  // RowLimit::row(bottom) gives bottom − 3 here. For a last line row of 60, the break before the
  // amount in words is taken past row 57.
  otp1.beforeWords = {.fromBottom = 3};
  rows.push_back(otp1);

  LayoutRows otp2;
  otp2.kind = "OTP";
  otp2.layout = 2;
  otp2.wide = true;
  otp2.heading = {"RB   Šifra          Naziv proizvoda                              Količina  MJ      Cijena"
                  "    Rabat             Iznos        Porez",
                  "RB   Šifra          Naziv proizvoda                              Količina  MJ      Cijena"
                  "                      Iznos        Porez"};
  // The 132-column rule matches the wide (condensed) width set above.
  otp2.rule = 132;
  otp2.shape = LineShape::OneRow;
  otp2.baseRule = otp2.totalRule = 49;
  // A fixedRow above 0 wins in RowLimit::row, so the totals break at row 57 whatever the bottom
  // row is.
  otp2.afterUkupno = {.fixedRow = 57};
  otp2.beforeWords = {.fromBottom = 3};
  rows.push_back(otp2);

  // Write-offs: the delivery notes' position tables, no partner, the title by kind.
  LayoutRows okl1;
  okl1.kind = "OKL";
  okl1.heading = {"RB. Šifra proizvoda    Količina    MJ     Cijena    Rabat  PDV       Iznos",
                  "RB. Šifra proizvoda    Količina    MJ     Cijena           PDV       Iznos"};
  okl1.heading2 = "    Naziv proizvoda";
  // Write-offs print no partner, delivery or order head items.
  okl1.partnerBlock = okl1.delivery = okl1.order = false;
  okl1.titleByKind = true;
  okl1.lift = okl1.breakEarly = 6;
  okl1.continuationFirst = 1;
  okl1.dashes = 44;
  okl1.paymentTerm = false;
  okl1.baseRule = 49;
  okl1.beforeWords = {.fromBottom = 3};
  rows.push_back(okl1);

  // This copy keeps layout 1's head items, lift, early break, dashes, payment term and
  // beforeWords. Only the width, headings, rules and the line shape change below.
  LayoutRows okl2 = okl1;
  okl2.layout = 2;
  okl2.wide = true;
  okl2.heading = {" RB   Šifra          Naziv proizvoda                              Količina MJ       Cijena"
                  "        Rabat         Iznos       Porez",
                  " RB   Šifra          Naziv proizvoda                              Količina MJ       Cijena"
                  "                      Iznos       Porez"};
  // OneRow prints the name on the code's own row, so the second heading row inherited from okl1 is
  // cleared.
  okl2.heading2 = {};
  okl2.rule = 132;
  okl2.shape = LineShape::OneRow;
  // Unlike the other wide layouts, the base rule and the total rule differ here (50 and 49).
  okl2.baseRule = 50;
  okl2.totalRule = 49;
  okl2.afterUkupno = {.fixedRow = 57};
  rows.push_back(okl2);

  LayoutRows izd;
  izd.kind = "IZD";
  izd.heading = {"RB.  Šifra proizvoda      Količina  MJ      Cijena   Rabat              Iznos",
                 "RB.  Šifra proizvoda      Količina  MJ      Cijena                      Iznos"};
  izd.heading2 = "     Naziv proizvoda";
  izd.bareHeading = kBareHeading;
  izd.priceQuestion = "Želite li ispisati izdatnicu";
  izd.pageNumber = true;
  izd.continuationFirst = 1;
  // This shape drops the VAT column, which matches the headings above, since they have no "PDV".
  izd.shape = LineShape::CodeThenNameNoVat;
  izd.trimName = false;
  izd.vat = Discounts::Line;
  izd.labelsAtTotalsColumn = true;
  // The chained assignment turns all four totals items off at once.
  izd.docDiscount = izd.base = izd.words = izd.paymentTerm = false;
  izd.vatAsPorez = true;
  izd.totalRule = 38;
  // When the totals pass bottom − 5, they continue on a new page, and repeatUkupno prints "Ukupno"
  // again there.
  izd.afterUkupno = {.fromBottom = 5};
  izd.repeatUkupno = true;
  izd.grand = GrandTotal::PerLineByPartner;
  izd.footerDown = 3;
  rows.push_back(izd);

  LayoutRows pov;
  pov.kind = "POV";
  pov.heading = {"RB. Šifra proizvoda     Količina   MJ     Cijena    Rabat  PDV        Iznos",
                 "RB. Šifra proizvoda     Količina   MJ     Cijena           PDV        Iznos"};
  pov.heading2 = "    Naziv proizvoda";
  pov.margin = 1;
  pov.rule = 78;
  // This heading has no "MJ" column, to match bareUnit = false below.
  pov.bareHeading = "RB  Šifra proizvoda Naziv proizvoda                              Količina";
  pov.bareMargin = 1;
  pov.bareRule = 75;
  // Without the prices, a return's quantity is printed as a plain number and no unit follows it.
  pov.bareUnit = pov.barePicture = false;
  pov.priceQuestion = "Želite li ispisati povratnicu";
  pov.pageNumber = true;
  pov.breakEarly = 6;
  pov.continuationFirst = 1;
  pov.dashes = 31;
  pov.vat = Discounts::Line;
  pov.docDiscount = pov.base = pov.words = pov.paymentTerm = false;
  pov.grand = GrandTotal::PerLine;
  pov.footerDown = 3;
  rows.push_back(pov);

  // Orders print purchase prices (NABVR), either product code.
  LayoutRows nar;
  nar.kind = "NAR";
  nar.heading = {kNoteHeading[0], kNoteHeading[1]};
  nar.heading2 = "     Naziv proizvoda";
  nar.bareHeading = kBareHeading;
  nar.priceQuestion = "Želite ispisati narudžbu";
  // Orders ask which product code is printed, besides asking whether to print.
  nar.codeQuestion = true;
  nar.pageNumber = true;
  nar.order = false;
  nar.continuationFirst = 1;
  nar.narrowForCompany = true;
  nar.vat = Discounts::Line;
  nar.docDiscount = nar.base = nar.words = nar.paymentTerm = false;
  nar.totalRule = 49;
  nar.afterUkupno = {.fromBottom = 6};
  nar.repeatUkupno = true;
  nar.beforeWords = {.fromBottom = 3};
  nar.grand = GrandTotal::PerLine;
  nar.footerDown = 3;
  rows.push_back(nar);

  LayoutRows pre1;
  pre1.kind = "PRE";
  // okl1 is still in scope, so its two heading views are copied. Offers and write-offs share the
  // wholesale heading.
  pre1.heading = okl1.heading;
  pre1.retailHeading = {"RB. Šifra proizvoda    Količina    MJ      MPC      Rabat  PDV      MP Iznos",
                        "RB. Šifra proizvoda    Količina    MJ       MPC            PDV      MP Iznos"};
  pre1.heading2 = "    Naziv proizvoda";
  pre1.margin = 1;
  pre1.rule = 78;
  pre1.pageNumber = true;
  pre1.plainTitleWhenDateFirst = true;
  pre1.alternativeTitle = true;
  pre1.continuationFirst = 1;
  pre1.cashBlock = pre1.weight = true;
  pre1.baseRule = pre1.totalRule = pre1.ruleAfterTotal = 49;
  // Designated initialisation leaves fixedRow at 0. The break therefore comes at bottom − 5, with
  // the rule closing the page before the form feed.
  pre1.afterUkupno = {.fromBottom = 5, .ruleFirst = true};
  pre1.repeatUkupno = true;
  pre1.afterTerm = {.fromBottom = 3};
  // fromBottom 0 still counts as a limit, because any() tests fromBottom >= 0. row(bottom) is then
  // the last line row itself.
  pre1.afterCash = {.fromBottom = 0, .ruleFirst = true};
  pre1.footerDown = 1;
  rows.push_back(pre1);

  // This copy also inherits the cash block, weight, alternative title, repeated "Ukupno" and
  // footerDown 1.
  LayoutRows pre2 = pre1;
  pre2.layout = 2;
  pre2.wide = true;
  pre2.heading = {"RB   Šifra          Naziv proizvoda                              Količina  MJ        Cijena"
                  "      Rabat           Iznos    Porez",
                  "RB   Šifra          Naziv proizvoda                              Količina  MJ        Cijena"
                  "                      Iznos    Porez"};
  pre2.retailHeading = {"RB   Šifra          Naziv proizvoda                              Količina  MJ         MPC"
                        "        Rabat        MP Iznos    Porez",
                        "RB   Šifra          Naziv proizvoda                              Količina  MJ         MPC"
                        "                     MP Iznos    Porez"};
  pre2.heading2 = {};
  pre2.rule = 132;
  pre2.plainTitleWhenDateFirst = false;
  pre2.shape = LineShape::OneRow;
  // This picture is one digit wider than the default "99999999.99".
  pre2.pricePicture = "999999999.99";
  pre2.baseRule = pre2.totalRule = pre2.ruleAfterTotal = 50;
  // Assigning a whole RowLimit resets its other fields to their defaults. So pre1's ruleFirst does
  // not carry over here, nor for afterCash below.
  pre2.afterUkupno = {.fromBottom = 8};
  pre2.afterCash = {.fixedRow = 55};
  pre2.afterTerm = {.fixedRow = 53};
  pre2.cashRule = 77;
  rows.push_back(pre2);

  return rows;
}

}  // namespace

// The table is built on the first call as a function-local static. The returned pointer points
// into it and stays valid for the rest of the program. The scan is linear. Kinds with a single row
// (IZD, POV, NAR) give nullptr for layout 2.
const LayoutRows* layoutRows(std::string_view kind, int layout) {
  static const std::vector<LayoutRows> rows = makeRows();
  for (const LayoutRows& r : rows)
    if (r.kind == kind && r.layout == layout) return &r;
  return nullptr;
}

}  // namespace zolt::documents
