// layouts.cpp - MAL_ISP ... MAL_ISP8 with their headers (MAL_ZAG, MAL_ZAG2),
// page heads (MAL_ISPPN, MAL7_ISPPN, MAL_ISPNN, MAL_ISPXX) and footers
// (MAL_PODN, MAL_POD2, MAL_POD22), as lines of text.
#include "zolt/retail/layouts.h"

#include <cmath>

#include "zolt/core/output/letters.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/retail/common.h"
#include "zolt/retail/rules.h"

namespace zolt::retail {

namespace pl = partners::lines;
using core::t852;
using core::trim;
using core::rtrim;

// A code page whose upper-cased name starts with "WIN" passes the text unchanged; any other name
// sends it through core::CZS with that code page.
std::string recode(const TillSettings& s, std::string_view text) {
  if (core::upper(s.codePage).rfind("WIN", 0) == 0) return std::string(text);
  return core::CZS(text, s.codePage);
}

// Labels with letters such as č go through t852. An unknown kind gives an empty string, so the
// payment row ends after its label.
std::string kindText(char kind) {
  switch (kind) {
    case kCash: return "gotovina";
    case kCard: return "kartica";
    case kCheque: return t852("ček");
    case kTransfer: return t852("transakcijski račun");
    case kOther: return "ostalo";
    default: return "";
  }
}

namespace {


// Only the first character of ch repeats, "-" when ch is empty, and n of 0 or less gives an empty
// string: ("=*", 3) gives "===".
std::string repeat(const std::string& ch, int n) {
  std::string out;
  const std::string c = ch.empty() ? "-" : ch.substr(0, 1);
  for (int i = 0; i < n; ++i) out += c;
  return out;
}

std::string fiscalNo(const PrintInput& in) {
  return fiscalNumber(in.receipt.number, in.receipt.fiscalPremises, in.receipt.fiscalTill, in.settings.separator);
}

// Takes "hh:mm" from "hh:mm:ss"; a time shorter than five characters is returned whole.
std::string time5(const Receipt& r) { return r.time.substr(0, std::min<std::size_t>(5, r.time.size())); }

struct Sums {
  Cents gross = 0, discount = 0;
  bool anyDiscount = false;
};
// Deleted lines are skipped. anyDiscount turns on for any non-zero discount field, and it alone
// decides whether discount columns and subtotals are printed.
Sums sums(const std::vector<ReceiptLine>& lines) {
  Sums s;
  for (const ReceiptLine& l : lines) {
    if (l.deleted) continue;
    const Cents g = pl::gross(l.quantity, l.price);
    s.gross += g;
    s.discount += goodsDiscount(l.quantity, l.price, l.packaging, l.discount);
    if (l.discount != 0) s.anyDiscount = true;
  }
  return s;
}

// The report page head: after an empty row (and for 1, 3 the condensed
// string) the customer block or the plain title, then rule, heading, rule.
void reportPageHead(Page& p, const PrintInput& in, const std::string& rule, const std::string& heading, bool seven) {
  // Layouts 7 and 8 shift every row one column right.
  const int m = seven ? 1 : 0;
  const Receipt& r = in.receipt;
  p.next();
  // Layouts 7 and 8 send no condensed control here.
  if (!seven) p.ctl(in.controls.condensed);
  const std::string date = platform::dates::dtoc(r.date);
  // The customer block needs both a business receipt and a customer record; otherwise the
  // cash-receipt title is printed, followed by the free-text customer name when one is set.
  if (r.business && in.customer) {
    const Customer& c = *in.customer;
    p.line(m, " ****KUPAC****");
    p.line(m + 1, c.name);
    if (!trim(c.contact).empty()) p.line(m + 1, c.contact);
    p.line(m + 1, c.street);
    p.line(m + 1, trim(c.country) + " - " + trim(c.postcode) + " " + trim(c.place));
    p.line(m + 1, "OIB: " + c.oib);
    p.next();
    std::string t = t852("Račun br. ") + fiscalNo(in) + " ";
    if (in.settings.paymentBasis) t += "- R2 obrazac -";
    // Layouts 7 and 8 join date and time with " u ", the others with one blank.
    t += "od " + date + (seven ? " u " : " ") + time5(r);
    p.line(m, t);
    p.line(m, "Operater: " + r.salesperson);
  } else {
    // For layouts 7 and 8 the title starts at column 6 and an empty row follows it.
    p.line(seven ? m + 5 : m, t852("Blagajnički račun br. ") + fiscalNo(in) + "  od " + date + " u " + time5(r));
    if (seven) p.next();
    p.line(m, "Operater: " + r.salesperson);
    if (!trim(r.customer).empty()) {
      p.put(m, "Kupac: ");
      // The name column is 7 for layouts 1 and 3, but m + 7, that is 8, for layouts 7 and 8.
      p.line(seven ? m + 7 : 7, trim(r.customer));
    }
  }
  p.line(m, rule);
  p.line(m, heading);
  p.line(m, rule);
}

// Layouts 1, 3, 7, 8.
struct ReportForm {
  // width is the rule's length in characters; margin is the column offset of the item rows and the
  // footer rules.
  int width, margin;
  // withDiscount is the heading used when any line carries a discount; without is used otherwise.
  const char* withDiscount;
  const char* without;
};

std::vector<std::string> reportLayout(int layout, const PrintInput& in) {
  static const ReportForm forms[] = {
      {78, 0, "Šifra           Naziv             Količina     Cijena  Rabat(%)  Iznos",
       "Šifra           Naziv             Količina     Cijena            Iznos"},
      {69, 0, "Šifra          Naziv          Količina   Cijena Rabat(%)  Iznos",
       "Šifra          Naziv          Količina   Cijena           Iznos"},
      {78, 1, "Šifra           Naziv             Količina     Cijena  Rab(%)      Iznos",
       "Šifra           Naziv             Količina     Cijena              Iznos"},
      {78, 1, "Šifra/Naziv                       Količina     Cijena Rabat(%)     Iznos",
       "Šifra/Naziv                       Količina     Cijena              Iznos"},
  };
  // Layout 1 takes form 0, layout 3 form 1, layout 7 form 2, and any other layout takes form 3,
  // the one written for layout 8.
  const ReportForm& f = forms[layout == 1 ? 0 : layout == 3 ? 1 : layout == 7 ? 2 : 3];
  const bool seven = layout == 7 || layout == 8;
  const int m = f.margin;
  const Sums sm = sums(in.lines);
  const std::string rule = repeat(in.rule, f.width);
  // The heading follows anyDiscount, so it matches the discount column printed on each row.
  const std::string heading = t852(sm.anyDiscount ? f.withDiscount : f.without);
  Page p;
  // Header (MAL_ZAG).
  for (const std::string& h : MAL_ZAG(in)) p.line(0, h);  // control bytes lead the first row
  if (seven)
    MAL7_ISPPN(p, in, rule, heading);
  else
    MAL_ISPPN(p, in, rule, heading);
  // Lines.
  if (!seven) p.ctl(in.controls.condensed);
  for (const ReceiptLine& l : in.lines) {
    if (l.deleted) continue;
    const Cents g = pl::gross(l.quantity, l.price);
    // Layout 3 uses its own fixed columns and narrower fields, ignoring the margin, to fit its
    // 69-character rule.
    if (layout == 3) {
      p.put(0, fit(l.code, 15));
      p.put(15, fit(trim(l.name), 14));
      p.put(30, transform(l.quantity, "99999.99"));
      p.put(39, transform(l.price, "99999.99"));
      if (sm.anyDiscount) p.put(48, transform(l.discount, "99.99"));
      p.line(54, money(g, "999,999.99"));
    } else {
      p.put(m, fit(l.code, 15));
      // Layout 8 leaves the name out of the item row and prints it on a row of its own at column
      // 2.
      if (layout != 8) p.put(m + 16, fit(trim(l.name), 15));
      p.put(m + 32, transform(l.quantity, "999,999.99"));
      p.put(m + 43, transform(l.price, "999,999.99"));
      if (sm.anyDiscount) p.put(m + 54, transform(l.discount, "99.99"));
      p.line(m + 60, money(g, "9,999,999.99"));
      if (layout == 8) p.line(2, trim(l.name));
    }
  }
  p.line(m, rule);
  // Totals.
  if (layout == 1) {
    p.ctl(in.controls.normal);
    p.next();
    p.put(5, "Ukupno s PDV-om: ");
    p.line(26, money(sm.gross, "9,999,999,999.99") + " kn");
    if (sm.anyDiscount) {
      p.put(5, "Rabat:  ");
      p.line(26, money(sm.discount, "9,999,999,999.99") + " kn");
      p.put(5, "Sveukupno: ");
      p.line(26, money(sm.gross - sm.discount, "9,999,999,999.99") + " kn");
    }
    p.ctl(in.controls.condensed);
  } else if (layout == 3) {
    p.put(12, "Ukupno kn: ");
    p.line(23, money(sm.gross, "9,999,999,999.99"));
    if (sm.anyDiscount) {
      p.put(12, "Rabat kn:  ");
      p.line(23, money(sm.discount, "9,999,999,999.99"));
      p.put(12, "Sveukupno kn: ");
      p.line(23, money(sm.gross - sm.discount, "9,999,999,999.99"));
    }
    // Layout 3 sends the condensed control again after its totals; layouts 7 and 8 change no
    // control.
    p.ctl(in.controls.condensed);
  } else {
    p.put(42, "Ukupno kn:");
    p.line(61, money(sm.gross, "9,999,999.99"));
    if (sm.anyDiscount) {
      p.put(42, "Rabat kn:");
      p.line(61, money(sm.discount, "9,999,999.99"));
      p.put(42, "Sveukupno kn:");
      p.line(61, money(sm.gross - sm.discount, "9,999,999.99"));
    }
  }
  // Two empty rows separate the totals from the footer, whose rules use the form's margin.
  p.next(2);
  MAL_PODN(p, in, rule, m);
  return p.take();
}

// The receipt-printer page head: the condensed string, a rule, the
// customer block or the plain title, rule, headings, rule. Layout 6 puts its
// customer mark at column 0 and two blanks before the time.
void directPageHead(Page& p, const PrintInput& in, const std::string& rule, const std::vector<std::string>& headings,
                    bool six) {
  const Receipt& r = in.receipt;
  const TillSettings& s = in.settings;
  auto rc = [&](std::string_view t) { return recode(s, t); };
  p.ctl(in.controls.condensed);
  p.ctl(in.controls.condensed);
  p.line(0, rule);
  const std::string date = platform::dates::dtoc(r.date);
  if (r.business && in.customer) {
    const Customer& c = *in.customer;
    // Only layout 6 starts the customer mark at column 0 with a leading blank.
    p.line(six ? 0 : 1, six ? " ****KUPAC****" : "****KUPAC****");
    p.line(1, rc(c.name));
    if (!trim(c.contact).empty()) p.line(1, rc(c.contact));
    p.line(1, rc(c.street));
    p.line(1, rc(trim(c.country) + " - " + trim(c.postcode) + " " + trim(c.place)));
    // The tax number is printed without recoding, unlike the address rows above it.
    p.line(0, "OIB: " + c.oib);
    p.next();
    p.line(0, rc(t852("Račun br. ")) + fiscalNo(in) + "  ");
    if (s.paymentBasis) p.line(0, "- R2 obrazac -");
    p.line(0, "Datum: " + date + (six ? ", u  " : ", u ") + time5(r));
    p.line(0, "Operater: " + rc(r.salesperson));
  } else {
    p.line(0, rc(t852("Blag. račun br. ")) + fiscalNo(in));
    p.line(0, "Datum: " + date + ", u " + time5(r));
    p.line(0, "Operater: " + rc(r.salesperson));
    if (!trim(r.customer).empty()) {
      p.put(0, "Kupac: ");
      p.line(7, rc(trim(r.customer)));
    }
  }
  p.line(0, rule);
  for (const std::string& h : headings) p.line(0, h);
  p.line(0, rule);
}

// The receipt-printer footer, up to the feed rows; MAL_POD22 re-codes the
// payment texts, MAL_POD2 writes them as they are.
void directFooter(Page& p, const PrintInput& in, const std::string& rule, bool recodeKinds) {
  const Receipt& r = in.receipt;
  const TillSettings& s = in.settings;
  auto rc = [&](std::string_view t) { return recode(s, t); };
  // Prints one VAT row per rate from receiptVatOf; the rate is stored times 100, so 2500 prints as
  // 25.00.
  const ReceiptVat v = receiptVatOf(in.lines);
  p.line(0, rule);
  for (const VatRateRow& row : v.rates) {
    p.put(0, "PDV ");
    p.line(4, transform(double(row.rate) / 100, "99.99") + "%  osn.: " + money(row.base, "99999.99") + " izn:" +
                  money(row.vat, "99,999.99"));
  }
  // The packaging row appears only for a non-zero fee.
  if (v.packaging() != 0) p.line(0, rc(t852("Povratna amb. naknada      izn:")) + money(v.packaging(), "99,999.99"));
  p.line(0, rule);
  // The label is always recoded; recodeKinds decides only for the payment-kind text and the
  // payment-basis row.
  p.line(0, rc(t852("Način plaćanja: ")) + (recodeKinds ? rc(kindText(r.paymentKind)) : kindText(r.paymentKind)));
  if (r.business && s.paymentBasis) {
    const std::string t = t852("Obračun prema naplaćenim naknadama");
    p.line(0, recodeKinds ? rc(t) : t);
  }
  p.next();
  p.line(0, "JIR:" + r.jir);
  p.line(0, "ZKI:" + r.zki);
  if (!trim(r.paperNumber).empty()) p.line(0, "Paragon: " + r.paperNumber);
  p.next();
  p.ctl(in.controls.condensed);
  for (const std::string& f : s.footer) p.line(0, rtrim(rc(f)));
  // A negative feedRows setting feeds no rows at all.
  p.next(std::max(0, s.feedRows));
}

// Layouts 2, 4, 5, 6.
std::vector<std::string> receiptPrinterLayout(int layout, const PrintInput& in) {
  const TillSettings& s = in.settings;
  const Sums sm = sums(in.lines);
  // The narrow form needs both layout 6 and the company rule for this company and licence.
  const bool narrow = layout == 6 && companyRule(CompanyRule::NarrowLayout6, s.company, s.licence);
  // The rule is 35 characters for the narrow layout 6 and 40 otherwise.
  const std::string rule = repeat(in.rule, narrow ? 35 : 40);
  auto rc = [&](std::string_view t) { return recode(s, t); };
  Page p;
  // Layouts 2 and 4 print the header first; layouts 5 and 6 print it at the very end, after the
  // feed rows and the cut.
  if (layout == 2 || layout == 4)
    for (const std::string& h : MAL_ZAG2(in)) p.line(0, h);
  std::vector<std::string> headings;
  // Layout 6's heading is not recoded; the headings of the other layouts are.
  if (layout == 2)
    headings = {rc(t852("Šifra          Količina  Cijena ")), rc("Naziv                          Ukupno kn")};
  else if (layout == 6)
    headings = {t852("Naziv              Kol.   Cijena Ukup.kn")};
  else
    headings = {rc("Naziv robe "), rc(t852("          Količina    Cijena    Ukup.kn"))};
  if (layout == 6)
    MAL_ISPXX(p, in, rule, headings);
  else
    MAL_ISPNN(p, in, rule, headings);
  for (const ReceiptLine& l : in.lines) {
    if (l.deleted) continue;
    const Cents g = pl::gross(l.quantity, l.price);
    // Layout 2 takes two rows per item: code, quantity and price on the first, name and gross on
    // the second.
    if (layout == 2) {
      p.put(0, fit(l.code, 15));
      p.put(16, transform(l.quantity, "99999.99"));
      p.line(25, transform(l.price, "99999.99"));
      p.put(0, rc(fit(trim(l.name), 15)));
      p.line(30, money(g, "9999999.99"));
    } else if (layout == 6) {
      // A third decimal shows when quantity × 1000, rounded, is no multiple of 10. For example,
      // 1.235 gives 1235 and the picture "999.999", while 1.23 gives 1230 and "999.99".
      const bool third = std::llround(l.quantity * 1000) % 10 != 0;
      p.put(0, rc(fit(trim(l.name), 15)));
      p.put(17, transform(l.quantity, third ? "999.999" : "999.99"));
      p.put(25, transform(l.price, "9999.99"));
      p.line(33, money(g, "9999.99"));
    } else {
      p.line(0, rc(fit(trim(l.name), 27)));
      p.put(10, transform(l.quantity, "99999.99"));
      p.put(20, transform(l.price, "99999.99"));
      p.line(30, money(g, "9999999.99"));
    }
  }
  p.line(0, rule);
  // pay is the final total that every layout prints.
  const Cents pay = sm.gross - sm.discount;
  if (layout == 2 || layout == 4) {
    p.ctl(in.controls.normal);
    if (layout == 2) p.next();
    if (sm.anyDiscount) {
      p.put(0, layout == 2 ? "Zbroj:  " : "Zbroj kn: ");
      p.line(13, money(sm.gross, "9999999.99"));
      p.put(0, layout == 2 ? "Rabat:  " : "Rabat kn: ");
      // Layout 2 prints the discount as a positive amount; layout 4 prints it as a negative one
      // through the "-999999.99" picture.
      p.line(13, money(layout == 2 ? sm.discount : -sm.discount, layout == 2 ? "9999999.99" : "-999999.99"));
    }
    p.put(0, "Ukupno kn: ");
    p.line(13, money(pay, "9999999.99"));
    p.ctl(in.controls.condensed);
  } else if (layout == 5) {
    if (sm.anyDiscount) {
      p.put(18, "Zbroj kn:");
      p.line(30, money(sm.gross, "9999999.99"));
      p.put(18, "Rabat kn:");
      p.line(30, money(sm.discount, "9999999.99"));
    }
    p.put(18, "Ukupno kn:");
    p.line(30, money(pay, "9999999.99"));
  } else {
    if (sm.anyDiscount) {
      p.put(7, "Zbroj kn: ");
      p.line(32, money(sm.gross, "99999.99"));
      p.put(7, "Rabat kn: ");
      p.line(32, money(-sm.discount, "-9999.99"));
    }
    // "UKUPNO ZA PLATITI: " from column 7 ends at column 25, so an eight-character amount at 27
    // ends at 34, inside the 35-column rule. The wider label's amount at 32 ends at column 39 of
    // 40.
    if (narrow) {
      p.put(7, "UKUPNO ZA PLATITI: ");
      p.line(27, money(pay, "99999.99"));
    } else {
      p.put(7, "UKUPNO ZA PLATITI kn: ");
      p.line(32, money(pay, "99999.99"));
    }
  }
  // Layouts 5 and 6 recode the payment texts in the footer; layouts 2 and 4 write them as they
  // are.
  if (layout == 5 || layout == 6)
    MAL_POD22(p, in, rule);
  else
    MAL_POD2(p, in, rule);
  if (layout == 2 || layout == 4) {
    if (!in.controls.cut.empty()) p.line(0, in.controls.cut);
  } else {
    // Layouts 5 and 6 feed eight rows before the cut; layouts 2 and 4 cut straight after the
    // footer.
    p.next(8);
    if (!in.controls.cut.empty()) p.line(0, in.controls.cut);
    for (const std::string& h : MAL_ZAG2(in)) p.line(0, h);
  }
  return p.take();
}

}  // namespace

std::vector<std::string> MAL_ZAG(const PrintInput& in) {
  std::vector<std::string> out;
  // Reads header[0] to header[2]; only the first row carries the normal control in front.
  for (int i = 0; i < 3; ++i) out.push_back((i == 0 ? in.controls.normal : "") + in.settings.header[i]);
  return out;
}

std::vector<std::string> MAL_ZAG2(const PrintInput& in) {
  const TillSettings& s = in.settings;
  // Unlike MAL_ZAG, the rows are recoded and right-trimmed, the first led by the wide control and
  // the second by normal2.
  return {in.controls.wide + rtrim(recode(s, s.header[0])), in.controls.normal2 + rtrim(recode(s, s.header[1])),
          rtrim(recode(s, s.header[2]))};
}

void MAL_ISPPN(Page& p, const PrintInput& in, const std::string& rule, const std::string& heading) {
  reportPageHead(p, in, rule, heading, false);
}
void MAL7_ISPPN(Page& p, const PrintInput& in, const std::string& rule, const std::string& heading) {
  reportPageHead(p, in, rule, heading, true);
}
void MAL_ISPNN(Page& p, const PrintInput& in, const std::string& rule, const std::vector<std::string>& headings) {
  directPageHead(p, in, rule, headings, false);
}
void MAL_ISPXX(Page& p, const PrintInput& in, const std::string& rule, const std::vector<std::string>& headings) {
  directPageHead(p, in, rule, headings, true);
}

// Unlike directFooter, the VAT rows sit at column 10, only the rules use the margin, and the
// payment and footer texts are not recoded.
void MAL_PODN(Page& p, const PrintInput& in, const std::string& rule, int margin) {
  const Receipt& r = in.receipt;
  const ReceiptVat v = receiptVatOf(in.lines);
  p.line(margin, rule);
  for (const VatRateRow& row : v.rates) {
    p.line(10, "PDV " + transform(double(row.rate) / 100, "99.99") + "% - osnovica: " + money(row.base, "99,999.99") +
                   " kn,  iznos: " + money(row.vat, "999,999.99") + " kn");
  }
  if (v.packaging() != 0)
    p.line(10, t852("Povratna ambalažna naknada            iznos: ") + money(v.packaging(), "999,999.99") + " kn");
  p.line(margin, rule);
  p.ctl(in.controls.normal);
  p.line(1, t852("Način plaćanja: ") + kindText(r.paymentKind));
  if (r.business && in.settings.paymentBasis) p.line(1, t852("Obračun prema naplaćenim naknadama"));
  p.next();
  p.line(1, "JIR:" + r.jir);
  p.line(1, "ZKI:" + r.zki);
  if (!trim(r.paperNumber).empty()) p.line(1, "Paragon: " + r.paperNumber);
  p.next();
  for (const std::string& f : in.settings.footer) p.line(0, f);
}
void MAL_POD2(Page& p, const PrintInput& in, const std::string& rule) { directFooter(p, in, rule, false); }
void MAL_POD22(Page& p, const PrintInput& in, const std::string& rule) { directFooter(p, in, rule, true); }

// Layouts 1, 3, 7 and 8 are the report forms; layouts 2, 4, 5 and 6 go to the receipt printer.
std::vector<std::string> MAL_ISP(const PrintInput& in) { return reportLayout(1, in); }
std::vector<std::string> MAL_ISP2(const PrintInput& in) { return receiptPrinterLayout(2, in); }
std::vector<std::string> MAL_ISP3(const PrintInput& in) { return reportLayout(3, in); }
std::vector<std::string> MAL_ISP4(const PrintInput& in) { return receiptPrinterLayout(4, in); }
std::vector<std::string> MAL_ISP5(const PrintInput& in) { return receiptPrinterLayout(5, in); }
std::vector<std::string> MAL_ISP6(const PrintInput& in) { return receiptPrinterLayout(6, in); }
std::vector<std::string> MAL_ISP7(const PrintInput& in) { return reportLayout(7, in); }
std::vector<std::string> MAL_ISP8(const PrintInput& in) { return reportLayout(8, in); }

std::vector<std::string> receiptLayout(int layout, const PrintInput& in) {
  using Layout = std::vector<std::string> (*)(const PrintInput&);
  static constexpr Layout layouts[] = {MAL_ISP, MAL_ISP2, MAL_ISP3, MAL_ISP4, MAL_ISP5, MAL_ISP6, MAL_ISP7, MAL_ISP8};
  // Any layout outside 1 to 8 gives an empty list of lines; layout 3, for example, calls
  // layouts[2].
  return layout >= 1 && layout <= 8 ? layouts[layout - 1](in) : std::vector<std::string>{};
}

}  // namespace zolt::retail
