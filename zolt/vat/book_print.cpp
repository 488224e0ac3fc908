// book_print.cpp - a book over its description: open in book order,
// renumbering, the carry-over, the ranges, and the printed book in the two
// parts of every page of the issued-invoice form.
#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/vat/book.h"
#include "zolt/vat_rows/book_rows.h"

namespace zolt::vat {

namespace con = platform::console;
namespace tb = platform::tables;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

constexpr int kLastLine = 55;
// Up to ten non-taxable kinds, placed 11 columns apart from column 22.
constexpr int kExemptCol[10] = {22, 33, 44, 55, 66, 77, 88, 99, 110, 121};
// Base and VAT columns in pairs for at most three printed rates. A rate's base is at index 2i and
// its VAT at 2i+1.
constexpr int kTaxableCol[6] = {50, 61, 72, 83, 94, 105};

// Cents go through the money picture. The double overload is used for the row numbers and goes
// through the expression transform.
std::string pic(Cents v, std::string_view picture) { return money::inPicture(v, picture); }
std::string pic(double v, std::string_view picture) {
  return platform::expr::transform(Value::number(v), picture);
}

// A heading line in CP852, converted once: every page prints them again.
const std::string& headingLine(const char* utf8) {
  // The cache is keyed by the pointer, not by the text. Callers must pass literals with static
  // storage so that the same heading finds its entry again.
  static std::map<const char*, std::string> converted;
  auto it = converted.find(utf8);
  if (it == converted.end()) it = converted.emplace(utf8, t852(utf8)).first;
  return it->second;
}

// One row of the book as printed.
struct BookRow {
  double rbr = 0;
  bool paid = false;
  std::string number, customer, idNumber;
  DayNumber date = 0, paidOn = 0;
  BookSums sums;
};

BookRow rowOf(const Book& b, tb::WorkArea& k) {
  const bool received = b.form == Book::Form::Received;
  BookRow r;
  // The row number is read as a double because num() returns one. It is printed through the double
  // overload of pic.
  r.rbr = k.get(b.rowNumber).num();
  r.paid = k.get(b.paidFlag).flag();
  // The number is cut to 20 characters for the received book and 15 for the issued one, to fit
  // their columns.
  r.number = k.get(b.number).text().substr(0, received ? 20 : 15);
  r.date = k.get(b.date).day();
  r.paidOn = k.get(b.paidOn).day();
  r.customer = k.get(b.partnerText).text();
  if (received) r.customer = r.customer.substr(0, 40);
  const std::string mb = trim(k.get(b.registration).text());
  // The registration number is used when present. Only the issued book falls back to the VAT
  // number when it is empty, and either is cut to 13 characters.
  r.idNumber = (mb.empty() && !received ? trim(k.get(b.vatNumber).text()) : mb).substr(0, 13);
  r.sums = sumsOf(b, k);
  return r;
}

// A row of a hidden kind is in no print, number or sum.
bool hidden(const Book& b, tb::WorkArea& k) {
  const Kind* kind = findKind(b, k.get(b.kind).text());
  // A kind that findKind does not find counts as shown.
  return kind && kind->hidden;
}

class BookWriter {
 public:
  // Exempt kinds are taken in book order until all ten columns are used. Printed rates are taken
  // while fewer than three are chosen, so at most three pairs fill the six taxable columns.
  BookWriter(const Book& b, const BookPrint& p) : b_(b), p_(p), rule_(std::string(134, crtaChar())) {
    for (std::size_t i = 0; i < b.kinds.size() && i < BookSums::kKinds; ++i)
      if (b.kinds[i].exempt && exempt_.size() < std::size(kExemptCol)) exempt_.push_back(i);
    for (std::size_t i = 0; i < b.rates.size() && i < BookSums::kRates; ++i)
      if (b.rates[i].printed && 2 * taxable_.size() < std::size(kTaxableCol)) taxable_.push_back(i);
  }

  // Each part-1 page is followed, after an eject, by the taxable part for the same rows, so the
  // two parts come out interleaved page by page.
  void run(const std::vector<BookRow>& rows) {
    std::size_t pageStart = 0;
    pageHeader();
    part1Heading();
    carryLine(true);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (line_ > kLastLine) {
        pageSums("UK.STR.:", page1_);
        page1_ = {};
        c_.eject();
        // Rows from pageStart up to, but not including, i are the ones just printed on this part-1
        // page, and they go into its second part.
        taxablePass(rows, pageStart, i, false);
        pageStart = i;
        ++page_;
        pageHeader();
        part1Heading();
      }
      part1Row(rows[i]);
    }
    pageSums("UK.STR.:", page1_);
    say(0, rule_);
    // UKUPNO holds only the rows of the range. SVEUKUPNO adds the carry from before the range.
    sumsLine("UKUPNO", range_);
    say(0, rule_);
    BookSums all = range_;
    all.add(p_.carry);
    sumsLine("SVEUKUPNO", all);
    c_.eject();
    taxablePass(rows, pageStart, rows.size(), true);
  }

 private:
  con::Console& c_ = con::console();
  const Book& b_;
  const BookPrint& p_;
  std::vector<std::size_t> exempt_;   // the kinds of the non-taxable columns, in column order
  std::vector<std::size_t> taxable_;  // the printed rate columns, in column order
  std::string rule_;
  int line_ = 0, page_ = 1;
  // The carry line of the second part is printed only on the first second-part page.
  bool firstSecondPass_ = true;
  BookSums page1_, range_;

  // The first character of CRTA draws the 134-character rule, with '-' when CRTA is empty.
  static char crtaChar() {
    const std::string ch = varText("CRTA");
    return ch.empty() ? '-' : ch[0];
  }
  void say(int col, const std::string& text) { c_.say(line_, col, text); }
  void next() { ++line_; }
  // The printer control string configured under the named setting is sent before the text that
  // follows.
  void control(const char* setting) { c_.out(c_.controlString(varText(setting))); }

  void pageHeader() {
    line_ = 0;
    control("NORMAL");
    c_.say(0, 1, t852("Porezni obveznik: ") + varText("FIRMA"));
    c_.say(0, 65, std::string(b_.formName));
    c_.say(1, 1, "Adresa: " + varText("MULICA"));
    c_.say(2, 1, std::string(8, ' ') + varText("MPBR") + " " + varText("MMJESTO"));
    c_.say(3, 1, t852("Šifra djelatnosti: ") + varText("MSIFD"));
    c_.say(4, 1, "PDV id. broj/OIB: " + varText("MBRP"));
    const std::string t = t852(p_.analytic ? b_.analyticTitle : b_.title);
    c_.say(6, int(80 - t.size()) / 2, t);
    c_.say(8, 1, "Od datuma: " + dates::dtoc(p_.dateFrom) + " do: " + dates::dtoc(p_.dateTo));
    c_.say(8, 60, "Stranica: " + std::to_string(page_));
    control("USKI");
    line_ = 10;
  }

  void lines(std::initializer_list<const char*> texts) {
    for (const char* t : texts) {
      say(0, headingLine(t));
      next();
    }
  }

  void part1Heading() {
    say(0, rule_);
    next();
    lines({"                  RAČUN          ==== KUPAC (PRIMATELJ DOBRA ILI USLUGE) ====      PDV ID.                                 ",
           " RBR      BROJ            DATUM       NAZIV - IME I PREZIME I SJEDIŠTE/            BROJ/                                   ",
           "        ------------------------ PREBIVALIŠTE ILI UOBIČAJENO BORAVIŠTE             OIB                                     ",
           "  1          2            3                                 4                           5                                  "});
    say(0, std::string(134, '='));
    next();
    lines({"                      ----------------------------- NE PODLIJEŽE OPOREZIVANJU I OSLOBOĐENO PDV-A -------------------------------------",
           "                IZNOS TUZ.PRIJ.  ISP.DOB U  ISP.DOBARA OBAV.USL. OB.USL.OSO. SAST.I POS   ISPORUKE       U       IZVOZNE    OSTALA   ",
           "             S PDV-OM POR.OBVEZE DR.ZEM.ČL. UNUTAR EU  UNUTAR EU BEZ SJ.U RH DOB.U DRUG.  NPS U EU  TUZEMSTVU   ISPORUKE   OSLOBOĐ. ",
           "                  6          7          8          9         10         11         12         13         14         15         16"});
    say(0, rule_);
    next();
  }

  void exemptColumns(const BookSums& s) {
    // The i-th exempt kind goes to the i-th column. A kind that is not exempt has no column even
    // if it has sums.
    for (std::size_t i = 0; i < exempt_.size(); ++i) say(kExemptCol[i], pic(s.byKind[exempt_[i]], "9999999.99"));
  }

  void carryLine(bool part1) {
    if (part1) {
      say(0, "Prijen.:");
      say(10, pic(p_.carry.total, "99999999.99"));
      exemptColumns(p_.carry);
    } else {
      say(0, "Prij:");
      taxableColumns(p_.carry);
    }
    next();
    say(0, rule_);
    next();
  }

  // A row takes two lines, identification first and amounts second. It is added to both the page
  // sums and the range sums.
  void part1Row(const BookRow& r) {
    say(0, pic(r.rbr, "99999"));
    if (r.paid) say(6, "*");
    say(8, r.number);
    say(24, dates::dtoc(r.date));
    say(33, r.customer);
    say(83, r.idNumber);
    next();
    say(10, pic(r.sums.total, "99999999.99"));
    exemptColumns(r.sums);
    next();
    page1_.add(r.sums);
    range_.add(r.sums);
  }

  void sumsLine(const char* label, const BookSums& s) {
    say(0, label);
    say(10, pic(s.total, "99999999.99"));
    exemptColumns(s);
    next();
  }
  void pageSums(const char* label, const BookSums& s) {
    say(0, rule_);
    next();
    sumsLine(label, s);
  }

  // ---- second pass: the taxable columns of the rows of one page
  void taxableColumns(const BookSums& s) {
    for (std::size_t i = 0; i < taxable_.size(); ++i) {
      const BookSums::Rate& r = s.byRate[taxable_[i]];
      say(kTaxableCol[2 * i], pic(r.base, "9999999.99"));
      say(kTaxableCol[2 * i + 1], pic(r.vat, "9999999.99"));
    }
  }
  void taxableLine(const char* label, const BookSums& s) {
    say(0, label);
    taxableColumns(s);
    next();
  }

  void taxablePass(const std::vector<BookRow>& rows, std::size_t from, std::size_t to, bool last) {
    control("USKI");
    line_ = 10;
    say(0, rule_);
    next();
    lines({"                  RAČUN          KUPAC (PRIMATELJ", " RBR      BROJ            DATUM  DOBRA ILI",
           "        ------------------------ USLUGE", "  1          2            3      4           "});
    say(0, std::string(134, '='));
    next();
    lines({"                                                     ------------------------------- OPOREZIVO ---------------------------------------",
           "                                                     ------- 5% -------   ------- 13% --------  ------- 25% -------- ",
           "                                                     OSNOVICA     POREZ   OSNOVICA       POREZ  OSNOVICA       POREZ ",
           "                                                         17         18        19          20        21          22 "});
    say(0, rule_);
    next();
    if (firstSecondPass_) carryLine(false);
    firstSecondPass_ = false;
    // page restarts for every pass. taxableRange_ is a member and keeps growing across passes up
    // to the final UKUP line.
    BookSums page;
    for (std::size_t i = from; i < to; ++i) {
      const BookRow& r = rows[i];
      say(0, pic(r.rbr, "99999"));
      say(8, r.number);
      say(24, dates::dtoc(r.date));
      say(33, r.customer.substr(0, 20));
      next();
      taxableColumns(r.sums);
      next();
      page.add(r.sums);
      taxableRange_.add(r.sums);
    }
    say(0, rule_);
    next();
    // A page that is not the last one ends with its own sum and an eject. Only the last one also
    // prints the range and grand totals.
    if (!last) {
      taxableLine("STR", page);
      c_.eject();
      return;
    }
    taxableLine("STR.:", page);
    say(0, rule_);
    next();
    taxableLine("UKUP:", taxableRange_);
    say(0, rule_);
    next();
    BookSums all = taxableRange_;
    all.add(p_.carry);
    taxableLine("SVEUK.", all);
  }
  // Sum of every row printed so far in all second parts, without the carry.
  BookSums taxableRange_;
};


// The received-invoice form ("Obrazac U-RA"): part 1 the rows with the 5 %
// and 13 % bases, part 2 the 25 % base, the total, the input VAT and its
// deductible and non-deductible parts per rate; after the last row of a
// month its sums and the sums since the start of the range. Both parts take
// the same lines per row and per month, so a part-2 page holds the rows of
// its part-1 page.
class ReceivedWriter {
 public:
  // The rate with value 500 goes to r5_, 1300 to r13_ and 2500 to r25_. When a value repeats, the
  // later index wins, and the defaults stay for any value that is not found.
  ReceivedWriter(const Book& b, const BookPrint& p) : b_(b), p_(p), rule_(std::string(134, crtaChar())) {
    for (std::size_t i = 0; i < b.rates.size() && i < BookSums::kRates; ++i) {
      const std::int64_t r = b.rates[i].rate;
      if (r == 500) r5_ = i;
      if (r == 1300) r13_ = i;
      if (r == 2500) r25_ = i;
    }
  }

  void run(const std::vector<BookRow>& rows) {
    // rows_ is used by monthEnds and part2 and points at rows only while run is executing.
    rows_ = &rows;
    std::size_t pageStart = 0;
    pageHeader();
    part1Heading();
    say(0, "Prijenos:");
    bases(p_.carry);
    next();
    rule();
    BookSums page, month, range;
    // A row takes one line here. At each month end it also gets a dash line, the month sums and
    // the cumulative sums.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (line_ > kLastLine) {
        rule();
        say(0, "UKUPNO ZA STRANICU:");
        bases(page);
        next();
        page = {};
        c_.eject();
        part2(pageStart, i, false);
        pageStart = i;
        ++page_;
        pageHeader();
        part1Heading();
      }
      const BookRow& r = rows[i];
      say(0, pic(r.rbr, "99999"));
      if (r.paid) say(6, "*");
      say(8, r.number);
      say(30, dates::dtoc(r.date));
      if (r.paid) say(41, dates::dtoc(r.paidOn));
      say(51, r.customer);
      say(93, r.idNumber);
      bases(r.sums);
      next();
      page.add(r.sums);
      month.add(r.sums);
      range.add(r.sums);
      // When a month ends, the cumulative figure is the range sums plus the carry.
      if (!monthEnds(i)) continue;
      dashes(51);
      say(51, "Ukupno od    " + monthFrom(r.date) + " do " + monthTo(r.date));
      bases(month);
      next();
      BookSums cumulative = range;
      cumulative.add(p_.carry);
      // The cumulative line starts on 01.01 of the range's starting year. Its end is the range end
      // after the last row, otherwise the month's last day.
      say(51, "Kumulativ od 01.01." + std::to_string(dates::toYmd(p_.dateFrom).year) + " do " +
                  (i + 1 == rows.size() ? dates::dtoc(p_.dateTo) : monthTo(r.date)));
      bases(cumulative);
      next();
      // The closing dash line is left out after the last row, where the page rule follows instead.
      if (i + 1 < rows.size()) dashes(51);
      month = {};
    }
    // The last page's sums, the range total and the total with the carry end part 1, and then the
    // final part 2 follows.
    rule();
    say(0, "UKUPNO ZA STRANICU:");
    bases(page);
    next();
    rule();
    say(0, "UKUPNO");
    bases(range);
    next();
    rule();
    BookSums all = range;
    all.add(p_.carry);
    say(0, "SVEUKUPNO");
    bases(all);
    next();
    c_.eject();
    part2(pageStart, rows.size(), true);
  }

 private:
  con::Console& c_ = con::console();
  const Book& b_;
  const BookPrint& p_;
  const std::vector<BookRow>* rows_ = nullptr;
  // Defaults used when the book has no rate with the matching value.
  std::size_t r5_ = 0, r13_ = 1, r25_ = 4;  // the printed rates' columns
  std::string rule_;
  int line_ = 0, page_ = 1;
  bool firstPart2_ = true;
  // Sum of every row printed so far in the second parts. It holds no carry, unlike part 1's
  // cumulative line.
  BookSums part2Range_;

  static char crtaChar() {
    const std::string ch = varText("CRTA");
    return ch.empty() ? '-' : ch[0];
  }
  void say(int col, const std::string& text) { c_.say(line_, col, text); }
  void next() { ++line_; }
  void rule() {
    say(0, rule_);
    next();
  }
  void dashes(int blanks) {
    // blanks must not exceed 134, or the size of the dash string wraps around.
    say(0, std::string(std::size_t(blanks), ' ') + std::string(134 - std::size_t(blanks), '-'));
    next();
  }
  void control(const char* setting) { c_.out(c_.controlString(varText(setting))); }
  void lines(std::initializer_list<const char*> texts) {
    for (const char* t : texts) {
      say(0, headingLine(t));
      next();
    }
  }

  // A month ends at the last row or where the next row's year or month differs. Months are grouped
  // correctly only when rows come in date order.
  bool monthEnds(std::size_t i) const {
    const auto& rows = *rows_;
    if (i + 1 == rows.size()) return true;
    const dates::Ymd a = dates::toYmd(rows[i].date), n = dates::toYmd(rows[i + 1].date);
    return a.year != n.year || a.month != n.month;
  }
  // "Od" of a month: the range's first day in its own month, else the 1st.
  std::string monthFrom(DayNumber d) const {
    const dates::Ymd m = dates::toYmd(d), from = dates::toYmd(p_.dateFrom);
    if (m.year == from.year && m.month == from.month) return dates::dtoc(p_.dateFrom);
    return "01." + std::to_string(m.month) + "." + std::to_string(from.year);
  }
  // The month's last day, as "31.1.2026".
  static std::string monthTo(DayNumber d) {
    const dates::Ymd m = dates::toYmd(d);
    const dates::Ymd next = m.month == 12 ? dates::Ymd{m.year + 1, 1, 1} : dates::Ymd{m.year, m.month + 1, 1};
    const int last = dates::toYmd(dates::fromYmd(next.year, next.month, 1) - 1).day;
    return std::to_string(last) + "." + std::to_string(m.month) + "." + std::to_string(m.year);
  }

  void pageHeader() {
    line_ = 0;
    control("NORMAL");
    c_.say(0, 1, t852("Porezni obveznik: ") + varText("FIRMA"));
    c_.say(0, 65, std::string(b_.formName));
    c_.say(1, 1, "Adresa: " + varText("MULICA"));
    c_.say(2, 1, std::string(8, ' ') + varText("MPBR") + " " + varText("MMJESTO"));
    c_.say(3, 1, t852("Šifra djelatnosti: ") + varText("MSIFD"));
    c_.say(4, 1, "PDV broj/OIB: " + varText("MBRP"));
    // Outside the analytic book, a title listed for the chosen kind replaces the book's title. The
    // match uses the upper-cased, trimmed kind.
    std::string_view title = p_.analytic ? b_.analyticTitle : b_.title;
    if (!p_.analytic)
      for (const auto& [kind, t] : b_.kindTitles)
        if (kind == core::upper(trim(p_.kind))) title = t;
    const std::string t = t852(title);
    // The column is kept at 0 or more when the title is wider than 80 characters.
    c_.say(6, std::max(0, int(80 - t.size()) / 2), t);
    c_.say(8, 1, "Od datuma: " + dates::dtoc(p_.dateFrom) + " do: " + dates::dtoc(p_.dateTo));
    c_.say(8, 60, "Stranica: " + std::to_string(page_));
    control("USKI");
    line_ = 10;
  }

  void part1Heading() {
    rule();
    lines({"        ============ RAČUN ===========             ==== DOBAVLJAČ (ISPORUČITELJ DOBARA ILI USLUGA) ====    == POREZNA OSNOVICA == ",
           "   RBR       BROJ              DATUM      DATUM    NAZIV - IME I PREZIME I SJEDIŠTE/        PDV BROJ/        PO STOPI   PO STOPI  ",
           "        ------------------------------  PLAĆANJA   PREBIVALIŠTE ILI UOBIČAJENO BORAVIŠTE       OIB                5%       13%  ",
           "    1          2                 3                                 4                            5                 6          7    "});
    rule();
  }

  // Part 1 shows only the bases of the first two printed rates, at columns 107 and 118.
  void bases(const BookSums& s) {
    say(107, pic(s.byRate[r5_].base, "9999999.99"));
    say(118, pic(s.byRate[r13_].base, "9999999.99"));
  }

  // The input VAT of the three printed rates, deductible or not.
  Cents inputVat(const BookSums& s) const {
    Cents v = 0;
    // Deductible and non-deductible input VAT of all three printed rates are added together.
    for (std::size_t i : {r5_, r13_, r25_}) v += s.byRate[i].vat + s.byRate[i].vatNotDeductible;
    return v;
  }

  // On row lines the non-taxable amount appears only when it is not zero. Sum lines always print
  // it.
  void part2Columns(const BookSums& s, bool nonTaxableAlways) {
    say(8, pic(s.byRate[r25_].base, "99999999.99"));
    say(21, pic(s.total, "99999999.99"));
    say(34, pic(inputVat(s), "99999999.99"));
    say(47, pic(s.byRate[r5_].vat, "9999999.99"));
    say(60, pic(s.byRate[r5_].vatNotDeductible, "9999999.99"));
    say(70, pic(s.byRate[r13_].vat, "9999999.99"));
    say(82, pic(s.byRate[r13_].vatNotDeductible, "9999999.99"));
    say(94, pic(s.byRate[r25_].vat, "99999999.99"));
    say(106, pic(s.byRate[r25_].vatNotDeductible, "99999999.99"));
    if (nonTaxableAlways || s.nonTaxable != 0) say(118, pic(s.nonTaxable, "99999999.99"));
  }
  void part2Line(const char* label, const BookSums& s) {
    say(0, label);
    part2Columns(s, true);
    next();
  }

  // The second part follows the same pattern as in BookWriter. At each month end, two unlabelled
  // lines follow: the month sums and part2Range_.
  void part2(std::size_t from, std::size_t to, bool last) {
    control("USKI");
    line_ = 10;
    rule();
    lines({"        ==POR.OSN.==  UK. IZNOS  ==PRETPOREZ=== ===5%====    ===5%====  ===13%===  ===13%===    ===25%===   ===25%===",
           "   RBR     PO STOPI      RAČUNA                   MOŽE        NE MOŽE      MOŽE      NE MOŽE      MOŽE        NE MOŽE",
           "             25%       S PDV-om   U K U P N O   SE ODBITI    SE ODBITI  SE ODBITI  SE ODBITI    SE ODBITI   SE ODBITI  NEOPOREZIVO",
           "               8            9           10          11           12         13          14          15          16   "});
    rule();
    // The carry line appears only on the first part-2 page.
    if (firstPart2_) {
      part2Line("Prijen:", p_.carry);
      rule();
    }
    firstPart2_ = false;
    const auto& rows = *rows_;
    BookSums page, month;
    for (std::size_t i = from; i < to; ++i) {
      const BookRow& r = rows[i];
      say(0, pic(r.rbr, "99999"));
      if (r.paid) say(6, "*");
      part2Columns(r.sums, false);
      next();
      page.add(r.sums);
      month.add(r.sums);
      part2Range_.add(r.sums);
      if (!monthEnds(i)) continue;
      dashes(8);
      part2Columns(month, true);
      next();
      part2Columns(part2Range_, true);
      next();
      if (i + 1 < rows.size()) dashes(8);
      month = {};
    }
    rule();
    if (!last) {
      part2Line("STRAN.:", page);
      c_.eject();
      return;
    }
    part2Line("STRAN.:", page);
    rule();
    part2Line("UKUPNO", part2Range_);
    rule();
    BookSums all = part2Range_;
    all.add(p_.carry);
    part2Line("SVEUKUP.", all);
  }
};
}  // namespace

// Work area 0 is selected before NET_USE. The mode is "E" for exclusive and "S" for shared.
bool openBook(bool exclusive, bool allIndexes, const Book& b) {
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(0);
  const std::string folder = varText(b.table.folder);
  if (!core::NET_USE(core::joinWin(folder, b.table.name), exclusive ? "E" : "S", 10)) return false;
  tb::WorkArea& k = wa.current();
  // When the book cannot be ordered, the area just opened is closed, a warning sounds and the
  // book's caption is shown with the message, before false is returned.
  if (!orderBook(k, b, b.order, allIndexes)) {
    (void)wa.close(k.number());
    core::ZVUK_UPOZ();
    partners::rowMessage(t852(std::string(b.caption) + " se ne može urediti (indeks) !"));
    return false;
  }
  (void)k.setOrder(1);
  return true;
}

namespace {

// A live row of a shown kind dated in business year `year`.
bool ofYear(const Book& b, tb::WorkArea& k, DayNumber d, const std::string& year) {
  // The year is compared as text against the trimmed argument, so " 2024 " matches a row of that
  // year.
  return !k.isDeleted() && !hidden(b, k) && std::to_string(dates::toYmd(d).year) == trim(year);
}

}  // namespace

// Rows of the year on or after numberedFrom are numbered from 1 in the current order. Other rows
// keep their numbers, and only numbers that differ are written.
void renumberBook(tb::WorkArea& area, const std::string& year, const Book& b) {
  partners::SelectGuard keep;
  (void)tb::workAreas().select(area.number());
  double rbr = 0;
  for (tb::Status s = area.goTop(); s.isOk() && !area.eof(); s = area.skip(1)) {
    const DayNumber d = area.get(b.date).day();
    if (d < b.numberedFrom || !ofYear(b, area, d, year)) continue;
    ++rbr;
    if (area.get(b.rowNumber).num() == rbr) continue;
    // If the lock fails, the row keeps its old number but the count still advances, so later rows
    // keep their proper positions.
    if (!core::REC_LOCK()) continue;
    (void)area.replace(b.rowNumber, Value::number(rbr));
    (void)area.unlock();
  }
  (void)area.commit();
}

// This sums the year's shown, live rows dated before `before`. An empty keep accepts every such
// row.
BookSums carryOver(tb::WorkArea& area, const std::string& year, DayNumber before, const Book& b,
                   const std::function<bool(tb::WorkArea&)>& keep) {
  BookSums s;
  for (tb::Status st = area.goTop(); st.isOk() && !area.eof(); st = area.skip(1)) {
    const DayNumber d = area.get(b.date).day();
    if (d < before && ofYear(b, area, d, year) && (!keep || keep(area))) s.add(sumsOf(b, area));
  }
  return s;
}

bool inRange(tb::WorkArea& k, const BookRange& r, bool skipDeleted, const Book& b) {
  // The deleted test can be turned off, which the edit filter does.
  if (skipDeleted && k.isDeleted()) return false;
  if (hidden(b, k)) return false;
  if (r.onlyPaid && !k.get(b.paidFlag).flag()) return false;
  if (r.kind.size() == 1 && std::string_view("VURPTE").find(r.kind[0]) != std::string_view::npos &&
      core::upper(trim(k.get(b.kind).text())) != r.kind)
    return false;
  // The numbers are compared by their orderNumber forms whenever either bound is given.
  if (!r.numberFrom.empty() || !r.numberTo.empty()) {
    const std::string n = orderNumber(k.get(b.number).text());
    if (n < orderNumber(r.numberFrom) || n > orderNumber(r.numberTo)) return false;
  }
  const DayNumber d = k.get(b.date).day();
  // Both date bounds are inclusive.
  return d >= r.dateFrom && d <= r.dateTo;
}

bool inAnalytic(tb::WorkArea& k, DayNumber from, DayNumber to, bool cashBasis, const Book& b) {
  if (k.isDeleted() || hidden(b, k)) return false;
  const DayNumber d = k.get(b.date).day(), paidOn = k.get(b.paidOn).day();
  const bool paidInPeriod = k.get(b.paidFlag).flag() && paidOn >= from && paidOn <= to;
  // On a cash basis only rows paid within the period count. Otherwise rows whose basis is "2"
  // count by payment and all others count by invoice date.
  if (cashBasis) return paidInPeriod;
  if (trim(k.get(b.basis).text()) != "2") return d >= from && d <= to;
  return paidInPeriod;
}

namespace {

void writeRows(const std::vector<BookRow>& rows, const BookPrint& p, const Book& b) {
  if (b.form == Book::Form::Received)
    ReceivedWriter(b, p).run(rows);
  else
    BookWriter(b, p).run(rows);
}

}  // namespace

// Rows are collected with keep but are neither renumbered nor given a carry. p is printed as
// passed.
void writeBook(tb::WorkArea& area, const std::function<bool(tb::WorkArea&)>& keep, const BookPrint& p,
               const Book& b) {
  std::vector<BookRow> rows;
  for (tb::Status s = area.goTop(); s.isOk() && !area.eof(); s = area.skip(1))
    if (!area.isDeleted() && !hidden(b, area) && keep(area)) rows.push_back(rowOf(b, area));
  writeRows(rows, p, b);
}

// One pass numbers the rows, sums the carry and collects the rows to print. p is a copy, so the
// carry set here never reaches the caller.
bool printBookRows(tb::WorkArea& area, const BookPass& pass, BookPrint p, const Book& b,
                   const std::function<bool()>& beforeWriting) {
  partners::SelectGuard keepSelected;
  (void)tb::workAreas().select(area.number());
  const std::string year = trim(pass.year);
  std::vector<BookRow> rows;
  BookSums carry;
  double rbr = 0;
  for (tb::Status s = area.goTop(); s.isOk() && !area.eof(); s = area.skip(1)) {
    if (area.isDeleted() || hidden(b, area)) continue;  // neither numbered, carried nor printed
    const DayNumber d = area.get(b.date).day();
    const bool ofTheYear = std::to_string(dates::toYmd(d).year) == year;
    // The numbering of renumberBook, row by row under its record lock.
    if (ofTheYear && d >= b.numberedFrom) {
      ++rbr;
      if (area.get(b.rowNumber).num() != rbr && core::REC_LOCK()) {
        (void)area.replace(b.rowNumber, Value::number(rbr));
        (void)area.unlock();
      }
    }
    // The carry takes the year's rows dated before the range, narrowed by carryKeep when one is
    // set.
    if (pass.carryOver && ofTheYear && d < p.dateFrom && (!pass.carryKeep || pass.carryKeep(area)))
      carry.add(sumsOf(b, area));
    if (pass.keep(area)) rows.push_back(rowOf(b, area));
  }
  (void)area.commit();
  if (pass.carryOver) p.carry = carry;
  // If beforeWriting refuses, the numbering has already been committed and only the printing is
  // skipped.
  if (beforeWriting && !beforeWriting()) return false;
  writeRows(rows, p, b);
  return true;
}

}  // namespace zolt::vat
