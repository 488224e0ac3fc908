/*
 * Turns an archived retail receipt, or the current one being cancelled, into printable text lines.
 * readArchivedReceipt fills a Receipt and its ReceiptLines from the MALO_P (or MALO) header table
 * and the MALOPROD line table. A PrintInput carrying them goes to MAL_ST3 (69-column report form),
 * MAL_ST4 (40-column receipt printer) or MAL_ISPS (cancellation). Each one sums Figures over the
 * non-deleted lines and writes a head through its page-head routine. It then writes one row per
 * line, the totals and the footer into a Page whose take() returns the lines. Between sections,
 * the condensed and normal controls from in.controls switch the print mode.
 */
#include "zolt/retail/archive_prints.h"

#include <cmath>

#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/retail/common.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/reprint.h"

namespace zolt::retail {
namespace pl = partners::lines;
namespace tb = platform::tables;
using core::t852;
using core::trim;

namespace {


// Repeats the first character of ch n times, or '-' when ch is empty; e.g. rule("=", 40) gives
// forty '=' characters.
std::string rule(const std::string& ch, int n) { return std::string(std::size_t(n), ch.empty() ? '-' : ch[0]); }

// The figures of the archive forms: the gross from each line's ROUND(K ×
// C, 2), the amount to pay from the archived line amounts (what was paid),
// the discount between them; net prices from the price without the
// packaging fee.
struct Figures {
  Cents gross = 0, discount = 0, toPay = 0;
  // net and netDiscount are used only on business receipts; netDiscount applies each line's
  // discount percent to that line's own net amount.
  Cents net = 0, netDiscount = 0;
  // Set when any non-deleted line has a nonzero discount; MAL_ST3 and MAL_ST4 use it to add the
  // Rabat column and the discount totals.
  bool anyDiscount = false;
};
Cents netUnit(const ReceiptLine& l) {
  // The packaging fee comes off in cents before baseFromGross removes VAT; e.g. price 12.50 with
  // packaging 0.50 at 25 % works from 12.00 gross, about 9.60 net.
  return money::baseFromGross(money::cents(l.price) - money::cents(l.packaging), l.vat);
}
// The unit is already in cents when it is multiplied, so the line's net follows the rounded unit
// price.
Cents netAmount(const ReceiptLine& l) { return money::times(netUnit(l), l.quantity); }
Figures figures(const std::vector<ReceiptLine>& lines) {
  Figures f;
  for (const auto& l : lines) {
    // Deleted lines add nothing, and the printing loops skip them too, so the rows add up to these
    // sums.
    if (l.deleted) continue;
    f.gross += pl::gross(l.quantity, l.price);
    f.toPay += l.amount;
    f.net += netAmount(l);
    f.netDiscount += pl::percentOf(netAmount(l), l.discount);
    f.anyDiscount = f.anyDiscount || l.discount != 0;
  }
  // The discount is derived rather than summed, so any gap between gross and what was paid shows
  // as discount; e.g. gross 100.00 and paid 95.00 give 5.00.
  f.discount = f.gross - f.toPay;
  return f;
}

std::string fiscalNo(const PrintInput& in) {
  return fiscalNumber(in.receipt.number, in.receipt.fiscalPremises, in.receipt.fiscalTill, in.settings.separator);
}
// Keeps the hh:mm part of a time text; shorter texts pass through whole.
std::string time5(const std::string& t) { return t.substr(0, std::min<std::size_t>(5, t.size())); }

void customerBlock(Page& p, const Customer& c, int col, int indent) {
  // In the report form (col 0) the title gets a leading space; the OIB line always starts at
  // column 0, whatever the indent.
  p.line(col, col == 0 ? " ****KUPAC****" : "****KUPAC****");
  p.line(indent, c.name);
  // The contact line prints only when it is not blank; the street and place lines print even when
  // empty.
  if (!trim(c.contact).empty()) p.line(indent, c.contact);
  p.line(indent, c.street);
  p.line(indent, trim(c.country) + " - " + trim(c.postcode) + " " + trim(c.place));
  p.line(0, "OIB: " + c.oib);
  p.next();
}

}  // namespace

std::string formText(const Receipt& r, bool paymentBasis) {
  // A nonzero cheque amount wins over a card amount; when both are zero the text reads cash.
  const char* how = r.paid.cheque != 0 ? "čekom" : r.paid.card != 0 ? "karticom" : "gotovinom";
  return t852(std::string("- ") + (paymentBasis ? "R2" : "R1") + " obrazac (plaćen " + how + ") -");
}

std::vector<std::string> MAL_ST3(const PrintInput& in) {
  const Receipt& r = in.receipt;
  const bool business = r.business;
  const Figures f = figures(in.lines);
  const std::string ru = rule(in.rule, 69);
  // Business rows show net prices, hence "Vel.cij". The Rabat(%) column exists only when some line
  // has a discount, matching the row loop's put at column 48.
  const char* heading =
      business ? (f.anyDiscount ? " Šifra         Naziv       Količina    Vel.cij  Rabat(%)  Iznos    "
                                : " Šifra         Naziv       Količina      Vel.cij          Iznos    ")
               : (f.anyDiscount ? " Šifra         Naziv       Količina     Cijena  Rabat(%)  Iznos    "
                                : " Šifra         Naziv       Količina      Cijena          Iznos    ");
  const std::string date = platform::dates::dtoc(r.date);
  Page p;
  for (const std::string& h : MAL_ZAG(in)) p.line(0, h);
  p.next();
  p.ctl(in.controls.condensed);
  MAL_ISPN3(p, in, ru, t852(heading));
  p.next();
  p.ctl(in.controls.condensed);
  for (const ReceiptLine& l : in.lines) {
    if (l.deleted) continue;
    p.put(0, fit(trim(l.code), 15));
    p.put(15, fit(trim(l.name), 14));
    p.put(30, transform(l.quantity, "99999.99"));
    // Business rows show the net unit price and net amount; other rows show the price and
    // ROUND(quantity × price, 2). The rows therefore add up to f.net or f.gross.
    p.put(39, transform(business ? pl::toNumber(netUnit(l)) : l.price, "99999.99"));
    if (f.anyDiscount) p.put(48, transform(l.discount, "99.99"));
    p.line(54, money(business ? netAmount(l) : pl::gross(l.quantity, l.price), "999,999.99"));
  }
  p.line(0, ru);
  p.ctl(in.controls.normal);
  auto total = [&](const char* label, Cents c) {
    p.put(5, t852(label));
    p.line(26, money(c, "9,999,999,999.99") + " kn");
  };
  // Business totals run from net, through the discount, to the paid total with VAT. Other receipts
  // show the discount and the paid total only when some line has one; otherwise the single total
  // is f.gross.
  if (business) {
    total("Ukupno bez PDV-a:    ", f.net);
    if (f.anyDiscount) {
      total("Rabat:               ", f.netDiscount);
      total("Sveukupno bez PDV-a: ", f.net - f.netDiscount);
    }
    total("Sveukupno s PDV-om:  ", f.toPay);
  } else {
    p.next();
    total("Ukupno s PDV-om: ", f.gross);
    if (f.anyDiscount) {
      total("Rabat:  ", f.discount);
      total("Sveukupno: ", f.toPay);
    }
  }
  p.ctl(in.controls.condensed);
  // Two blank lines separate the totals from the MAL_PODN footer.
  p.next(2);
  MAL_PODN(p, in, ru, 0);
  return p.take();
}

std::vector<std::string> MAL_ST4(const PrintInput& in) {
  const Receipt& r = in.receipt;
  const bool business = r.business;
  const Figures f = figures(in.lines);
  // Each line takes two rows on 40 columns: the code, quantity and price, then the name and
  // amount.
  const std::string ru = rule(in.rule, 40);
  const std::string date = platform::dates::dtoc(r.date);
  Page p;
  for (const std::string& h : MAL_ZAG2(in)) p.line(0, h);
  p.ctl(in.controls.condensed);
  p.line(0, ru);
  MAL_ISPN4(p, in, ru);
  for (const ReceiptLine& l : in.lines) {
    if (l.deleted) continue;
    p.put(0, fit(trim(l.code), 15));
    p.put(16, transform(l.quantity, "99999.99"));
    p.line(25, transform(business ? pl::toNumber(netUnit(l)) : l.price, "99999.99"));
    p.put(0, fit(trim(l.name), 25));
    p.line(30, money(business ? netAmount(l) : pl::gross(l.quantity, l.price), "9999999.99"));
  }
  p.line(0, ru);
  p.ctl(in.controls.normal);
  auto total = [&](const char* label, Cents c, const char* picture = "9999999.99") {
    p.put(0, label);
    p.line(13, money(c, picture));
  };
  if (business) {
    total("Ukupno", f.net);
    if (f.anyDiscount) {
      // Discounts print negated under a picture with a leading minus; e.g. a discount of 3.40
      // appears as -3.40.
      total("Rabat ", -f.netDiscount, "-999999.99");
      total("Sveukupno", f.net - f.netDiscount);
    }
    total("Uk. s PDV-om", f.toPay);
  } else {
    if (f.anyDiscount) {
      total("Zbroj: ", f.gross);
      total("Rabat: ", -f.discount, "-999999.99");
    }
    total("Ukupno: ", f.toPay);
  }
  p.ctl(in.controls.condensed);
  p.next();
  MAL_POD2(p, in, ru);
  // ESC @ resets the printer just before the cut control on the last line.
  p.line(0, "\x1b@" + in.controls.cut);
  return p.take();
}

std::vector<std::string> MAL_ISPS(const PrintInput& original, const std::string& now) {
  // Everything is printed positive, the VAT footer too.
  PrintInput in = original;
  for (ReceiptLine& l : in.lines) {
    l.quantity = std::fabs(l.quantity);
    l.price = std::fabs(l.price);
    l.amount = std::llabs(l.amount);
  }
  const Receipt& r = in.receipt;
  const Figures f = figures(in.lines);
  const std::string ru = rule(in.rule, 40);
  // The operator is the first line's salesperson, deleted or not; the receipt's salesperson is
  // used only when there are no lines.
  const std::string who = in.lines.empty() ? r.salesperson : trim(in.lines.front().salesperson);
  Page p;
  MAL_ZAGS(p, in);
  p.ctl(in.controls.condensed);
  p.line(0, ru);
  p.next();
  MAL_ISPNS(p, in, ru, now, who);
  p.next();
  p.ctl(in.controls.condensed);
  for (const ReceiptLine& l : in.lines) {
    if (l.deleted) continue;
    p.put(0, fit(trim(l.code), 15));
    p.put(16, transform(l.quantity, "99999.99"));
    p.line(25, transform(l.price, "99999.99"));
    p.put(0, recode(in.settings, fit(trim(l.name), 25)));
    p.line(30, money(pl::gross(l.quantity, l.price), "9999999.99"));
  }
  p.line(0, ru);
  p.ctl(in.controls.normal);
  // Figures are taken after the absolute values. Only a positive discount adds the Zbroj and Rabat
  // rows, while Ukupno prints gross minus the discount either way.
  const Cents gross = f.gross, disc = f.discount;
  if (disc > 0) {
    p.put(0, "Zbroj: ");
    p.line(8, money(gross, "9999999.99"));
    p.put(0, "Rabat:");
    p.line(8, money(-disc, "-999999.99"));
  }
  p.put(0, "Ukupno: ");
  p.line(8, money(gross - disc, "9999999.99"));
  p.next(2);
  MAL_POD2(p, in, ru);
  // Layout 1 gets no cut; other layouts add the cut control only when one is configured.
  if (in.settings.layout != 1 && !in.controls.cut.empty()) p.line(0, in.controls.cut);
  return p.take();
}

void MAL_ISPN3(Page& p, const PrintInput& in, const std::string& rule, const std::string& heading) {
  const Receipt& r = in.receipt;
  const std::string date = platform::dates::dtoc(r.date);
  // The customer block prints only when a customer is supplied. The invoice line carries the form
  // text and hh:mm, whereas plain receipts print the full time text.
  if (r.business) {
    if (in.customer) customerBlock(p, *in.customer, 0, 1);
    p.line(0, t852("Račun br. ") + fiscalNo(in) + " " + formText(r, in.settings.paymentBasis) + "od " + date + " " +
                  time5(r.time));
  } else {
    p.line(0, t852("Blagajnički račun br. ") + fiscalNo(in) + "  od " + date + " u " + r.time);
  }
  p.line(0, "Blagajna: " + r.salesperson);
  p.line(0, rule);
  p.line(0, heading);
  p.line(0, rule);
}

void MAL_ISPN4(Page& p, const PrintInput& in, const std::string& rule) {
  const Receipt& r = in.receipt;
  if (r.business) {
    if (in.customer) customerBlock(p, *in.customer, 1, 1);
    p.line(0, t852("Račun br. ") + fiscalNo(in) + "  ");
    // On 40 columns the form text gets its own line, passed through recode with the till settings.
    p.line(0, recode(in.settings, formText(r, in.settings.paymentBasis)));
  } else {
    p.line(0, t852("Blag. račun br. ") + fiscalNo(in));
  }
  p.line(0, "Datum: " + platform::dates::dtoc(r.date) + ",  " + r.time);
  p.line(0, "Blagajna: " + r.salesperson);
  p.line(0, rule);
  p.line(0, t852(r.business ? "Šifra             Kol.    Vel.cij." : "Šifra           Količina  Cijena "));
  p.line(0, "Naziv                             Ukupno");
  p.line(0, rule);
}

void MAL_ZAGS(Page& p, const PrintInput& in) {
  // Sets normal mode for the title; MAL_ISPNS switches to condensed right after.
  p.ctl(in.controls.normal);
  p.next();
  p.line(0, "S T O R N O");
}

void MAL_ISPNS(Page& p, const PrintInput& in, const std::string& rule, const std::string& now,
               const std::string& salesperson) {
  const TillSettings& s = in.settings;
  p.ctl(in.controls.condensed);
  // The title carries the plain receipt number, not the fiscal number used on the archive forms.
  p.line(0, recode(s, t852("S T O R N O   BLAG. RAČUNA br. ")) + in.receipt.number);
  // The archived date is paired with the time passed in as now, not with the receipt's own time.
  p.line(0, "Datum: " + platform::dates::dtoc(in.receipt.date) + ",  " + now);
  p.line(0, "Operater: " + recode(s, salesperson));
  p.line(0, rule);
  p.line(0, recode(s, t852("Šifra          Količina  Cijena ")));
  p.line(0, "Naziv                             Ukupno");
  p.line(0, rule);
}

bool readArchivedReceipt(const std::string& number, Receipt& receipt, std::vector<ReceiptLine>& lines) {
  // MALO_P is preferred as the header table; MALO is used only when no MALO_P area exists. Without
  // a header area or MALOPROD, nothing is read.
  tb::WorkArea* hdr = area("MALO_P");
  if (!hdr) hdr = area("MALO");
  tb::WorkArea* arch = area("MALOPROD");
  if (!hdr || !arch) return false;
  bool found = false;
  // Scans by record number, skipping unreadable and deleted records, and stops at the first header
  // whose trimmed BR_MALO equals number. number is compared untrimmed, so it must already be
  // trimmed to match.
  for (std::uint32_t n = 1; n <= hdr->recordCount() && !found; ++n) {
    if (!hdr->goTo(n).isOk() || hdr->isDeleted()) continue;
    if (trim(hdr->get("BR_MALO").text()) == number) {
      receipt = receiptFromHeader(*hdr);
      found = true;
    }
  }
  // lines is cleared only once a header is found; on false, both outputs are left as they were.
  if (!found) return false;
  lines.clear();
  // Every non-deleted MALOPROD record with the same BR_MALO is appended in record order.
  for (std::uint32_t n = 1; n <= arch->recordCount(); ++n) {
    if (!arch->goTo(n).isOk() || arch->isDeleted() || trim(arch->get("BR_MALO").text()) != number) continue;
    ReceiptLine l;
    l.code = arch->get("SIF_PRO1").text();
    l.name = arch->get("NAZIV1").text();
    l.quantity = arch->get("KOLICINA").num();
    l.price = arch->get("CIJENA").num();
    l.packaging = arch->get("AMBALAZA").num();
    l.discount = arch->get("RABAT").num();
    l.vat = arch->get("POREZ").num();
    // Only IZNOS is converted to cents; the other numeric fields stay doubles.
    l.amount = pl::cents(arch->get("IZNOS").num());
    l.salesperson = arch->get("BLAGAJNIK").text();
    // marked is true only for an X once trimmed.
    l.marked = trim(arch->get("X").text()) == "X";
    lines.push_back(l);
  }
  return true;
}

}  // namespace zolt::retail
