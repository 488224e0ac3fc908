// note_print.cpp - the delivery note in print.
#include "zolt/documents/note_print.h"

#include <algorithm>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/output/report.h"
#include "zolt/core/output/words.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/documents/saving.h"
#include "zolt/partners/common.h"
#include "zolt/partners/documents/print_frame.h"
#include "zolt/partners/documents/printed_text.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/partners/lines/totals.h"

namespace zolt::documents {

namespace con = platform::console;
namespace dates = platform::dates;
namespace lines = partners::lines;
namespace tb = platform::tables;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

// Formats a number through a picture string such as "9,999,999.99" by way of the expression
// transform, so every printed figure here shares one formatting path.
std::string pic(double v, std::string_view picture) { return platform::expr::transform(Value::number(v), picture); }

struct NoteLine {
  // Record number in the line table; it is printed as the line's ordinal (RB) with picture "999".
  std::uint32_t recno = 0;
  std::string code, name, unit;
  double qty = 0, price = 0, discount = 0, vat = 0;
};

// Everything one printed note needs, gathered by readNote before any output starts, so a failed
// read leaves the print file untouched.
struct Note {
  bool writeOff = false;
  std::string kind;  // VRSTA: a write-off's "O", "K", "L"
  long number = 0;
  std::string numberText, partnerCode, delivery, order, text;
  std::string partnerName, contact, street, place, oib;
  platform::DayNumber date = 0;
  int paymentDays = 0;
  double docDiscount = 0;
  std::array<std::string, 6> footer;
  std::vector<NoteLine> lines;
  // True when at least one line has a nonzero discount; it switches the Rabat column and the
  // "Ukupni rabat" total on.
  bool indi = false;
  lines::Breakdown vat;   // after line and document discount
  lines::Cents lineDiscount = 0;
};

// The header table under its name with only its first index, which setOrder(1) in readNote and
// storeText then selects.
core::CompanyTable headerTable(const DocumentKind& k) { return {std::string(k.header.name), {std::string(k.header.indexes[0])}}; }

// Fills `n` from the header record, the document's line table and, for notes with a partner, the
// partner record; it returns false when the header or line table cannot be opened or the number is
// not found.
bool readNote(const DocumentKind& k, long number, Note& n) {
  core::TableUse h(headerTable(k));
  if (!h.ok()) return false;
  (void)h->setOrder(1);
  (void)h->seek(Value::character(numberKey(k, number)));
  while (h->found() && !h->eof() && h->isDeleted()) (void)h->skip(1);
  // Rejects a miss, end of file, or a record whose number differs after skipping deleted ones.
  if (!h->found() || h->eof() || long(h->get(k.numberField).num()) != number) return false;
  n.number = number;
  n.numberText = std::to_string(number);
  // A kind without a partner is treated as a write-off, which selects its titles, layout shifts
  // and always-priced output.
  n.writeOff = !k.partner;
  n.kind = core::upper(trim(h->get("VRSTA").text()));
  n.partnerCode = trim(h->get("SIF_STR").text());
  n.delivery = h->get("DOSTAV").text();
  n.order = h->get("NARUD").text();
  n.text = h->get("TEKST").text();
  n.date = h->get(k.dateField).day();
  n.paymentDays = int(h->get("NETTO").num());
  n.docDiscount = h->get("RABAT2").num();
  for (int i = 0; i < 6; ++i) n.footer[std::size_t(i)] = h->get("PODN" + std::to_string(i + 1)).text();

  const std::string alias = core::upper(documentLineTable(k, number));
  core::OpenedHere opened;
  // The line table is opened here only when no work area under that alias is already open;
  // otherwise the open one is reused.
  if (!core::areaOf(alias) && !opened.ensure(core::CompanyTable{alias, {}}, core::openWait())) return false;
  tb::WorkArea& l = *core::areaOf(alias);
  for (tb::Status s = l.goTop(); s.isOk() && !l.eof(); s = l.skip(1)) {
    if (l.isDeleted()) continue;
    NoteLine x{l.recno(), l.get("SIF_PRO1").text(), l.get("NAZIV1").text(), l.get("MJ_JED").text(),
               l.get("KOLICINA").num(), l.get("CIJENA").num(), l.get("RABAT").num(), l.get("POREZ").num()};
    // One discounted line is enough to show the discount column for the whole note.
    n.indi = n.indi || x.discount != 0;
    n.lines.push_back(std::move(x));
  }
  // The VAT breakdown is taken over the whole line table with both line and document discounts
  // applied, so its per-rate bases already exclude both.
  n.vat = lines::computeBreakdown(l, lines::Discounts::LineAndDocument, n.docDiscount, 0);
  // A missing line-discount total counts as zero.
  n.lineDiscount = lines::IZR_RABAT(alias).value_or(0);

  // Write-offs stop here with the partner fields left empty.
  if (n.writeOff) return true;
  const core::CompanyTable ps = partners::partnerTable(varText("ADR_AKT"));
  core::TableUse p(ps);
  if (p.ok()) {
    (void)p->setOrder(1);
    (void)p->seek(Value::character(partners::padded(n.partnerCode, 8)));
    // A missing or deleted partner still yields a printable note, only with a blank address block.
    if (p->found() && !p->isDeleted()) {
      n.partnerName = trim(p->get("PODUZECE").text());
      n.contact = trim(p->get("KONTAKT1").text());
      n.street = trim(p->get("ULICA").text());
      // Builds "country - postcode place", e.g. "HR - 10000 Zagreb"; empty parts still leave the
      // separators.
      n.place = trim(p->get("DRZAVA").text()) + " - " + trim(p->get("PBR").text()) + " " + trim(p->get("MJESTO").text());
      n.oib = p->get("MAT_BR").text();
    }
  }
  return true;
}

// Lays out one note on the print frame: headings, lines, totals and footer, tracking the current
// row in fr_.row and the running amount in sum_.
class Writer {
 public:
  Writer(PrintFrame& f, const Note& n, int layout, bool prices) : fr_(f), n_(n), layout_(layout), prices_(prices) {}

  // The column heading is set up before the letterhead because head() and the continuation pages
  // read it; lines come after flushHead and beginLines, totals only when prices are shown, and
  // publish last.
  void run() {
    setUp();
    sendControl("NORMAL");
    fr_.letterhead();
    ++fr_.row;
    head();
    fr_.flushHead();
    if (layout_ == 2) sendControl("USKI");
    fr_.beginLines();
    // For a write-off the first line moves 6 rows up, but never above the row after the last one
    // already written to the print file.
    if (up() != 0) fr_.row = std::max(fr_.row - up(), c_.printFile().row() + 1);
    for (const NoteLine& l : n_.lines) line(l);
    if (prices_) totals();
    footer();
    fr_.publish();
  }

 private:
  con::Console& c_ = con::console();
  PrintFrame& fr_;
  const Note& n_;
  int layout_;
  bool prices_;
  // Sum of the per-line amounts, each rounded to cents before adding; totals() builds the
  // discounts and base from it.
  double sum_ = 0;

  // Column (or number) stored for a named field in the kit's position table.
  int at(std::string_view field) const { return fr_.positions().number(field); }
  void say(int col, const std::string& s) { c_.say(fr_.row, col, s); }
  // A rule of `n` copies of the first character of CRTA, or '-' when CRTA is empty; a negative `n`
  // gives an empty string.
  std::string crta(int n) const {
    const std::string ch = varText("CRTA");
    return std::string(std::size_t(std::max(n, 0)), ch.empty() ? '-' : ch[0]);
  }
  // Column of the total labels: UKUPNO_R in layout 2, 10 columns further left otherwise.
  int lab() const { return layout_ == 2 ? at("UKUPNO_R") : at("UKUPNO_R") - 10; }
  int amt() const { return layout_ == 2 ? at("IZNOS2") : at("IZNOS"); }
  std::string title() const {
    if (!n_.writeOff) return t852("Otpremnica br. ") + n_.numberText;
    // Kind "K" and "L" get their own titles; any other kind, including an empty one, gets the
    // generic write-off title.
    const char* word = n_.kind == "K" ? "Zapisnik o kalu br. " : n_.kind == "L" ? "Zapisnik o lomu br. " : "Otpis robe br. ";
    return t852(word) + n_.numberText;
  }
  // A write-off's title, date and first line stand 6 rows higher.
  int up() const { return n_.writeOff ? 6 : 0; }

  void setUp() {
    // Argument 1 is passed only for layout 1 without prices, 0 in every other case.
    fr_.start(layout_ == 1 && !prices_ ? 1 : 0);
    std::vector<std::string>& rows = fr_.heading.rows;
    // Five heading variants: layout 2 write-off, layout 2 note, layout 1 write-off, layout 1 with
    // prices, layout 1 without prices; each with or without the Rabat column where prices show.
    if (layout_ == 2 && n_.writeOff) {
      fr_.heading.rule = crta(132);
      rows = {n_.indi ? t852(" RB   Šifra          Naziv proizvoda                              Količina MJ       Cijena"
                             "        Rabat         Iznos       Porez")
                      : t852(" RB   Šifra          Naziv proizvoda                              Količina MJ       Cijena"
                             "                      Iznos       Porez")};
    } else if (layout_ == 2) {
      fr_.heading.rule = crta(132);
      rows = {n_.indi ? t852("RB   Šifra          Naziv proizvoda                              Količina  MJ      Cijena"
                             "    Rabat             Iznos        Porez")
                      : t852("RB   Šifra          Naziv proizvoda                              Količina  MJ      Cijena"
                             "                      Iznos        Porez")};
    } else if (n_.writeOff) {
      fr_.heading.rule = crta(79);
      rows = {n_.indi ? t852("RB. Šifra proizvoda    Količina    MJ     Cijena    Rabat  PDV       Iznos")
                      : t852("RB. Šifra proizvoda    Količina    MJ     Cijena           PDV       Iznos"),
              "    Naziv proizvoda"};
    } else if (prices_) {
      fr_.heading.rule = crta(79);
      rows = {n_.indi ? t852("RB.  Šifra proizvoda      Količina MJ       Cijena   Rabat  PDV        Iznos")
                      : t852("RB.  Šifra proizvoda      Količina MJ       Cijena          PDV        Iznos"),
              "     Naziv proizvoda"};
    } else {
      fr_.heading.rule = crta(79);
      rows = {t852("RB  Šifra proizvoda Naziv proizvoda                              Količina  MJ")};
    }
    // Continuation pages repeat the title; in layout 2 they also carry the NORMAL and USKI control
    // names.
    fr_.continued = {title(), std::size_t(n_.writeOff ? 44 : 29), layout_ == 2 ? "NORMAL" : "", layout_ == 2 ? "USKI" : ""};
  }

  void head() {
    const auto num = fr_.positions().place("FAK"), dat = fr_.positions().place("DAT");
    // The place comes from the MMJESTO variable and the date from the header.
    fr_.queue(dat.row - up(), dat.col, control("NORMAL") + trim(varText("MMJESTO")) + ", " + dates::dtoc(n_.date));
    fr_.queue(num.row - up(), num.col, control("SIROKI") + title() + control("NORMAL2"));
    if (n_.writeOff) {
      // The column heading on the rows above the first line, 6 rows higher too.
      if (!fr_.positions().flag("NASLOV")) return;
      // Starts far enough up that the heading rows plus two rules end just above the shifted first
      // line: with 2 heading rows r = REDP_POC - 6 - 4, and the closing rule lands on REDP_POC -
      // 7.
      int r = at("REDP_POC") - up() - int(fr_.heading.rows.size() + 2);
      fr_.queue(r++, fr_.leftMargin, (layout_ == 2 ? control("USKI") : std::string()) + fr_.heading.rule);
      for (const std::string& h : fr_.heading.rows) fr_.queue(r++, fr_.leftMargin, h);
      fr_.queue(r, fr_.leftMargin, fr_.heading.rule);
      return;
    }
    // A five-row address block, with the OIB line indented 13 columns.
    const auto adr = fr_.positions().place("ADR");
    fr_.queue(adr.row, adr.col, n_.partnerName);
    fr_.queue(adr.row + 1, adr.col, n_.contact);
    fr_.queue(adr.row + 2, adr.col, n_.street);
    fr_.queue(adr.row + 3, adr.col, n_.place);
    fr_.queue(adr.row + 4, adr.col + 13, "OIB: " + n_.oib);
    const auto dos = fr_.positions().place("DOS"), nar = fr_.positions().place("NAR");
    fr_.queue(dos.row, dos.col, "Dostava : " + n_.delivery);
    fr_.queue(nar.row, nar.col, t852("Narudžba: ") + n_.order);
    // Only a note with a partner queues the column heading here; a write-off placed its own above.
    fr_.queueHeading();
  }

  void line(const NoteLine& l) {
    // A write-off breaks 6 rows early; its continuation pages start at row 1.
    if (fr_.row > fr_.bottom - up()) fr_.lineBreak(n_.writeOff ? 1 : 0);
    const int sifra = at("SIFRA");
    // Amount per line is quantity times price rounded to cents, e.g. 3 x 1.335 = 4.005 gives 4.01
    // or 4.00 depending on round2; the discount is not applied here.
    const double amount = money::round2(l.qty * l.price);
    say(at("RB"), pic(l.recno, "999"));
    if (layout_ == 2) {
      say(sifra, l.code);
      const int nameCol = sifra + int(l.code.size()) + 1;
      // The name is cut to end one column before the quantity: with sifra 5, a 13-character code
      // puts the name at 19, and with KOLICINA at 62 it may use 42 characters.
      say(nameCol, trim(l.name).substr(0, std::size_t(std::max(0, at("KOLICINA") - nameCol - 1))));
      say(at("KOLICINA"), pic(l.qty, "9,999,999.99"));
      say(at("MJ_JED"), l.unit);
      say(at("CIJENA"), pic(l.price, "99999999.99"));
      if (n_.indi) say(at("RABAT"), pic(l.discount, "99.99") + "%");
      say(at("IZNOS"), pic(amount, "9,999,999,999.99") + " kn");
      say(at("POREZ"), pic(l.vat, "99") + "%");
      ++fr_.row;
    } else if (prices_) {
      say(sifra, l.code);
      say(at("KOLICINA"), pic(l.qty, "9,999,999.99"));
      say(at("MJ_JED"), l.unit);
      say(at("CIJENA"), pic(l.price, "99999999.99"));
      if (n_.indi) say(at("RABAT"), pic(l.discount, "99.99"));
      // The VAT rate sits 7 columns past the Rabat column even when no discount is printed.
      say(at("RABAT") + 7, pic(l.vat, "99") + "%");
      say(at("IZNOS") + 3, pic(amount, "99,999,999.99") + " kn");
      ++fr_.row;
      // Layout 1 with prices prints the name on a second row under the code.
      say(sifra, trim(l.name));
      ++fr_.row;
    } else {
      say(sifra, l.code);
      say(sifra + 16, l.name);
      say(sifra + 57, pic(l.qty, "9,999,999.99"));
      say(sifra + 70, l.unit);
      ++fr_.row;
    }
    // Added in every layout, but printed only when totals() runs.
    sum_ += amount;
  }

  void total(const std::string& label, double amount) {
    say(lab(), t852(label));
    say(amt(), pic(amount, "9,999,999,999.99") + " kn");
    ++fr_.row;
  }

  void totals() {
    say(fr_.leftMargin, fr_.heading.rule);
    ++fr_.row;
    if (layout_ == 2) sendControl("NORMAL");
    total("Ukupno: ", sum_);
    // In layout 2 a page past row 57 is broken before the discount totals.
    if (layout_ == 2 && fr_.row > 57) breakBefore();
    const double discount = lines::toNumber(n_.lineDiscount);
    if (n_.indi) total("Ukupni rabat:-", discount);
    double docDiscount = 0;
    if (n_.docDiscount != 0) {
      // Document discount applies to the sum already reduced by line discounts: sum 1000.00, line
      // discount 100.00 and 5% give 45.00, so the base becomes 855.00.
      docDiscount = money::round2((sum_ - discount) * n_.docDiscount / 100);
      total("Rabat na uk.iznos:-", docDiscount);
    }
    say(lab(), crta(layout_ == 2 ? (n_.writeOff ? 50 : 49) : n_.writeOff ? 49 : 48));
    ++fr_.row;
    const double base = money::round2(sum_ - discount - docDiscount);
    total(layout_ == 2 ? "Uk.iznos bez poreza:" : "Uk.izn.bez poreza:", base);
    // One row per VAT rate from the breakdown, showing rate, base and tax.
    for (const lines::RateRow& r : n_.vat.rows) {
      say(lab(), "PDV ");
      say(at("UKUPNO_R") - 6 + (layout_ == 2 ? 10 : 0),
          pic(r.rate, "999.99") + "% osn.: " + pic(lines::toNumber(r.base), "999,999.99"));
      say(amt(), pic(lines::toNumber(r.vat), "9,999,999,999.99") + " kn");
      ++fr_.row;
    }
    say(lab(), crta(layout_ == 2 ? 49 : 48));
    ++fr_.row;
    // Grand total is the base plus the breakdown's total VAT, rounded to cents.
    const double all = money::round2(base + lines::toNumber(n_.vat.vat));
    total("Sveukupno:", all);
    // Fewer than 3 rows left before the bottom moves the amount in words to a new page.
    if (fr_.bottom - fr_.row < 3) breakBefore();
    const std::string words = core::SLOV_FUN(all);
    fr_.row += 1;
    say(fr_.leftMargin, "Slovima: " + words);
    ++fr_.row;
    if (n_.paymentDays != 0 && !n_.writeOff) {
      // The due date is the document date plus the payment days, printed only for notes with a
      // partner and a nonzero term.
      say(fr_.leftMargin, t852("Rok plaćanja ") + dates::dtoc(n_.date + n_.paymentDays) + ".");
      ++fr_.row;
    }
  }

  // A page break inside the totals: the continuation heading, no columns.
  void breakBefore() {
    fr_.newPage();
    // The totals go on below the continuation heading, without the column rows.
    fr_.row = fr_.continuation(fr_.continuationStart(0), false);
  }

  void footer() {
    fr_.row += 2;
    sendControl("NORMAL");
    // A write-off's footer lines are printed as typed (the kit's kind row has no placeholders for it).
    fr_.footerLines(n_.footer, n_.numberText, n_.partnerCode);
    // Free text goes on its own page after an eject, and only when it has more than blanks.
    if (!trim(n_.text).empty()) {
      c_.eject();
      std::string t = n_.text;
      // Every two-byte sequence searched for is replaced by CR LF; each search restarts from the
      // beginning, which is enough because the replacement never contains the sequence.
      for (std::size_t i; (i = t.find("\x8D\n")) != std::string::npos;) t.replace(i, 2, "\r\n");
      c_.out(t);
    }
  }
};

}  // namespace

// Reads the note first, so a missing note only shows the kind's reprint message on row 24 and no
// frame is opened.
bool writeNote(const DocumentKind& k, long number, int layout, bool withPrices) {
  core::SelectGuard keep;
  Note n;
  if (!readNote(k, number, n)) {
    core::rowMessage(t852(k.print.reprintMissing), 24);
    return false;
  }
  PrintFrame f(k);
  if (!f.open(layout)) return false;
  // Layout 2 and write-offs always print prices, whatever `withPrices` says.
  Writer(f, n, layout, layout == 2 || withPrices || n.writeOff).run();
  f.close();
  return true;
}

bool writeDeliveryNote(long number, int layout, bool withPrices) {
  // Looks up the delivery-note kind "OTP" and dereferences it without a check.
  return writeNote(*findKind("OTP"), number, layout, withPrices);
}

namespace {

// Finds the header record again and selects its work area, because storePrintedText acts on the
// selected area.
void storeText(const DocumentKind& k, long number) {
  core::TableUse h(headerTable(k));
  if (!h.ok()) return;
  (void)h->setOrder(1);
  (void)h->seek(Value::character(numberKey(k, number)));
  while (h->found() && !h->eof() && h->isDeleted()) (void)h->skip(1);
  // Unlike readNote, the number is not rechecked here, so the record reached after skipping
  // deleted ones is used.
  if (h->found() && !h->eof()) {
    (void)platform::tables::workAreas().select(h->number());
    (void)storePrintedText(k);
  }
}

}  // namespace

void printNote(const DocumentKind& k, long number, int layout) {
  // Nothing is written when core::PRIPREMA() reports false, and the printed text is stored only
  // after a successful write.
  if (!core::PRIPREMA()) return;
  if (!writeNote(k, number, layout, true)) return;
  core::POZOR3();
  storeText(k, number);
}

void printDeliveryNote(long number, int layout) {
  con::Console& c = con::console();
  bool prices = true;
  // Only layout 1 asks about prices; any other layout prints with prices.
  if (layout == 1) {
    c.clear(22, 0, 22, 79);
    c.say(22, 1, t852("Želite li ispisati otpremnicu"), "W+/N");
    const int k = con::menuChoose(c, con::rowMenu(22, {{33, "sa cijenama"}, {45, "bez cijena"}}), 2,
                                  {"OTP_ISP", __LINE__, ""});
    // Choice 2 is "bez cijena"; every other result keeps prices.
    prices = k != 2;  // Esc means with prices
  }
  if (!core::PRIPREMA()) return;
  if (!writeDeliveryNote(number, layout, prices)) return;
  core::POZOR3();
  storeText(*findKind("OTP"), number);
}

}  // namespace zolt::documents
