// book_print.cpp - the book of issued invoices in print: renumbering, the
// carry-over, the ranges, and the two parts of every page.
#include <cctype>
#include <cmath>
#include <vector>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"
#include "zolt/vat/book.h"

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
constexpr int kExemptCol[10] = {22, 33, 44, 55, 66, 77, 88, 99, 110, 121};
constexpr int kTaxableCol[6] = {50, 61, 72, 83, 94, 105};
constexpr const char* kTaxableFields[6] = {"O_5_OSN", "O_5_POR", "O_10_OSN", "O_10_POR", "O_25_OSN", "O_25_POR"};

std::string pic(double v, std::string_view picture) {
  return platform::expr::transform(Value::number(v), picture);
}

long long cents(double v) { return std::llround(v * 100); }

// One row of the book as printed.
struct BookRow {
  double rbr = 0;
  bool paid = false;
  std::string number, customer, idNumber;
  DayNumber date = 0;
  BookSums sums;
};

BookSums sumsOf(tb::WorkArea& k) {
  BookSums s;
  s.total = k.get("UK_IZNOS").num();
  const int kind = kindNumber(k.get("NEOP_VR").text());
  if (kind >= 7 && kind <= 16) s.exempt[std::size_t(kind - 7)] = k.get("NEOPOREZIV").num();
  for (int i = 0; i < 6; ++i) s.taxable[std::size_t(i)] = k.get(kTaxableFields[i]).num();
  return s;
}

BookRow rowOf(tb::WorkArea& k) {
  BookRow r;
  r.rbr = k.get("RBR").num();
  r.paid = k.get("PLACENO").flag();
  r.number = k.get("BR_IFA").text().substr(0, 15);
  r.date = k.get("DATUM").day();
  r.customer = k.get("KUPAC").text();
  const std::string mb = trim(k.get("MB_KUPAC").text());
  r.idNumber = (mb.empty() ? trim(k.get("PDV_BROJ").text()) : mb).substr(0, 13);
  r.sums = sumsOf(k);
  return r;
}

class BookWriter {
 public:
  BookWriter(const BookPrint& p) : p_(p), rule_(std::string(134, crtaChar())) {}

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
  const BookPrint& p_;
  std::string rule_;
  int line_ = 0, page_ = 1;
  bool firstSecondPass_ = true;
  BookSums page1_, range_;

  static char crtaChar() {
    const std::string ch = varText("CRTA");
    return ch.empty() ? '-' : ch[0];
  }
  void say(int col, const std::string& text) { c_.say(line_, col, text); }
  void next() { ++line_; }
  void control(const char* setting) { c_.out(c_.controlString(varText(setting))); }

  void pageHeader() {
    line_ = 0;
    control("NORMAL");
    c_.say(0, 1, t852("Porezni obveznik: ") + varText("FIRMA"));
    c_.say(0, 65, "Obrazac I-RA");
    c_.say(1, 1, "Adresa: " + varText("MULICA"));
    c_.say(2, 1, std::string(8, ' ') + varText("MPBR") + " " + varText("MMJESTO"));
    c_.say(3, 1, t852("Šifra djelatnosti: ") + varText("MSIFD"));
    c_.say(4, 1, "PDV id. broj/OIB: " + varText("MBRP"));
    const std::string title =
        p_.analytic ? "ANALITIKA KNJIGE IZDANIH (IZLAZNIH) RAČUNA" : "KNJIGA IZDANIH (IZLAZNIH) RAČUNA";
    const std::string t = t852(title);
    c_.say(6, int(80 - t.size()) / 2, t);
    c_.say(8, 1, "Od datuma: " + dates::dtoc(p_.dateFrom) + " do: " + dates::dtoc(p_.dateTo));
    c_.say(8, 60, "Stranica: " + std::to_string(page_));
    control("USKI");
    line_ = 10;
  }

  void lines(std::initializer_list<const char*> texts) {
    for (const char* t : texts) {
      say(0, t852(t));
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
    for (int i = 0; i < 10; ++i) say(kExemptCol[i], pic(s.exempt[std::size_t(i)], "9999999.99"));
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
    for (int i = 0; i < 6; ++i) say(kTaxableCol[i], pic(s.taxable[std::size_t(i)], "9999999.99"));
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
  BookSums taxableRange_;
};

}  // namespace

void BookSums::add(const BookSums& o) {
  total += o.total;
  for (std::size_t i = 0; i < exempt.size(); ++i) exempt[i] += o.exempt[i];
  for (std::size_t i = 0; i < taxable.size(); ++i) taxable[i] += o.taxable[i];
}

int kindNumber(std::string_view kind) {
  const std::string t = trim(kind);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(t);
}

std::string kindText(int kind) {
  static const char* const texts[] = {
      "- tuzemni prijenos porezne obveze   ", "- ispor.dob. u drugim drž. članicama", "- isporuka dobara unutar EU         ",
      "- obavljene usluge unutar EU        ", "- obav. usl. osobama bez sjed. u RH ", "- sast.i post.dob. u dr.drž. članici",
      "- isporuke NPS u EU                 ", "- u tuzemstvu                       ", "- izvozne isporuke                  ",
      "- ostala oslobođenja                "};
  if (kind == 0) return t852("- oporezivi rač. - tuzemni          ");
  if (kind >= 7 && kind <= 16) return t852(texts[kind - 7]);
  return {};
}

bool paidInFull(double paid, double total) { return cents(paid) >= cents(total); }

std::string orderNumber(std::string_view number) {
  // The leading digits right-aligned ("9" before "10"); what follows them
  // stays, so a fiscal number or the till's range of them ("1/1/1-3/1/1")
  // ranks by its first number.
  const std::string t = trim(number);
  std::size_t digits = 0;
  while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits]))) ++digits;
  std::string head = t.substr(0, digits);
  if (head.size() < 20) head.insert(0, 20 - head.size(), '0');
  return head + t.substr(digits);
}

bool openBook(bool exclusive, bool allIndexes) {
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(0);
  const std::string dbf = varText("DBFVAR");
  if (!core::NET_USE(core::joinWin(dbf, "kir"), exclusive ? "E" : "S", 10)) return false;
  tb::WorkArea& k = wa.current();
  const std::string temp = core::indexFile(core::joinWin(varText("DBF2VAR"), "kIr_POM"));
  if (!k.createIndex(temp, "DTOS(DATUM)+PADL(TRIM(BR_IFA),20,'0')").isOk() ||
      (allIndexes && (!core::openIndex(core::joinWin(dbf, "kir")) || !core::openIndex(core::joinWin(dbf, "kir2"))))) {
    (void)wa.close(k.number());
    core::ZVUK_UPOZ();
    partners::rowMessage(t852("Knjiga izlaznih računa se ne može urediti (indeks) !"));
    return false;
  }
  (void)k.setOrder(1);
  return true;
}

void renumberBook(tb::WorkArea& kir, const std::string& year) {
  partners::SelectGuard keep;
  (void)tb::workAreas().select(kir.number());
  const DayNumber start = dates::fromYmd(2013, 7, 1);
  double rbr = 0;
  for (tb::Status s = kir.goTop(); s.isOk() && !kir.eof(); s = kir.skip(1)) {
    if (kir.isDeleted()) continue;
    const DayNumber d = kir.get("DATUM").day();
    if (d < start || std::to_string(dates::toYmd(d).year) != trim(year)) continue;
    ++rbr;
    if (kir.get("RBR").num() == rbr) continue;
    if (!core::REC_LOCK()) continue;
    (void)kir.replace("RBR", Value::number(rbr));
    (void)kir.unlock();
  }
  (void)kir.commit();
}

BookSums carryOver(tb::WorkArea& kir, const std::string& year, DayNumber before) {
  BookSums s;
  for (tb::Status st = kir.goTop(); st.isOk() && !kir.eof(); st = kir.skip(1)) {
    if (kir.isDeleted()) continue;
    const DayNumber d = kir.get("DATUM").day();
    if (d >= before || std::to_string(dates::toYmd(d).year) != trim(year)) continue;
    s.add(sumsOf(kir));
  }
  return s;
}

bool inRange(tb::WorkArea& k, const BookRange& r, bool skipDeleted) {
  if (skipDeleted && k.isDeleted()) return false;
  if (r.onlyPaid && !k.get("PLACENO").flag()) return false;
  const std::string n = orderNumber(k.get("BR_IFA").text());
  if (n < orderNumber(r.numberFrom) || n > orderNumber(r.numberTo)) return false;
  const DayNumber d = k.get("DATUM").day();
  return d >= r.dateFrom && d <= r.dateTo;
}

bool inAnalytic(tb::WorkArea& k, DayNumber from, DayNumber to, bool cashBasis) {
  if (k.isDeleted()) return false;
  const DayNumber d = k.get("DATUM").day(), paidOn = k.get("DAT_PLAC").day();
  const bool paidInPeriod = k.get("PLACENO").flag() && paidOn >= from && paidOn <= to;
  if (cashBasis) return paidInPeriod;
  if (trim(k.get("R1_R2").text()) != "2") return d >= from && d <= to;
  return paidInPeriod;
}

void writeBook(tb::WorkArea& kir, const std::function<bool(tb::WorkArea&)>& keep, const BookPrint& p) {
  std::vector<BookRow> rows;
  for (tb::Status s = kir.goTop(); s.isOk() && !kir.eof(); s = kir.skip(1))
    if (!kir.isDeleted() && keep(kir)) rows.push_back(rowOf(kir));
  BookWriter(p).run(rows);
}

}  // namespace zolt::vat
