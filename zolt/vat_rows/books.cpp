// books.cpp - the book descriptions and the pieces every writer of a book
// row shares.
#include "zolt/vat_rows/books.h"

#include "zolt/vat_rows/book_rows.h"

#include <cctype>
#include <functional>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/util.h"

namespace zolt::vat {

namespace tb = platform::tables;
namespace con = platform::console;
using core::t852;
using core::trim;
using platform::Value;

namespace {

Book makeIssuedBook() {
  Book b;
  b.name = "KIR";
  b.caption = "Knjiga izlaznih računa";
  b.table = {"kir", {"kir", "kir2"}};
  // Rows are ranked by date, then by number left-padded with zeros to 20 characters, so within a
  // day "9" (nineteen zeros then 9) sorts before "10" (eighteen zeros then 10).
  b.order = {"DBF2VAR", "kIr_POM", "DTOS(DATUM)+PADL(TRIM(BR_IFA),20,'0')"};
  b.number = "BR_IFA";
  b.kind = "NEOP_VR";
  b.partner = "SIF_KUP";
  b.partnerText = "KUPAC";
  b.registration = "MB_KUPAC";
  b.kinds = {
      {"00", "- oporezivi rač. - tuzemni          ", "  '00' - za oporezive račune - tuzemstvo"},
      {"7", "- tuzemni prijenos porezne obveze   ", "  '7'  - tuzemni prijenos porezne obveze", "NEOPOREZIVO:", true, false, {}, {{1, 1}}},
      {"8", "- ispor.dob. u drugim drž. članicama", "  '8'  - isporuka dobara u drugim drž. članicama", {}, true, false, {}, {{1, 2}}, EuSupply::Goods},
      {"9", "- isporuka dobara unutar EU         ", "  '9'  - isporuka dobara unutar EU", {}, true, false, {}, {{1, 3}}, EuSupply::Goods},
      {"10", "- obavljene usluge unutar EU        ", "  '10' - obavljene usluge unutar EU", {}, true, false, {}, {{1, 4}}, EuSupply::Services},
      {"11", "- obav. usl. osobama bez sjed. u RH ", "  '11' - obav. usl. osobama bez sjedišta u RH", {}, true, false, {}, {{1, 5}}, EuSupply::Goods},
      {"12", "- sast.i post.dob. u dr.drž. članici", "  '12' - sast.i post.dobara u drugoj drž. članici", {}, true, false, {}, {{1, 6}}, EuSupply::Goods},
      {"13", "- isporuke NPS u EU                 ", "  '13' - isporuke NPS u EU", {}, true, false, {}, {{1, 7}}, EuSupply::Goods},
      {"14", "- u tuzemstvu                       ", "  '14' - u tuzemstvu", {}, true, false, {}, {{1, 8}}},
      {"15", "- izvozne isporuke                  ", "  '15' - izvozne isporuke", {}, true, false, {}, {{1, 9}}},
      {"16", "- ostala oslobođenja                ", "  '16' - ostala oslobođenja", {}, true, false, {}, {{1, 10}}},
  };
  // The window that showKindHelp draws: its frame, its fixed heading lines, and where the kinds'
  // help lines start.
  b.help = {4,
            12,
            23,
            70,
            con::kFrameDouble,
            {{5, 15, "  VRSTE IZLAZNIH RAČUNA"},
             {6, 15, "  za knjigu izl. računa"},
             {7, 15, "─────────────────────────────────────────────────────"}},
            8,
            15};
  // The middle rate's columns kept their old name when it became 13 %.
  b.rates = {{500, "O_5_OSN", "O_5_POR"},
             {1300, "O_10_OSN", "O_10_POR"},
             {2200, "O_22_OSN", "O_22_POR", {}, false},
             {2300, "O_23_OSN", "O_23_POR", {}, false},
             {2500, "O_25_OSN", "O_25_POR"}};
  // rateColumnAmounts sums the bases of every 0 % rate into this column.
  b.zeroBase = "NULA_OSN";
  // Every taxable row: section II, lines 1-3 by rate.
  b.otherKindsInReturn = {{2, 1, {500}}, {2, 2, {1300}}, {2, 3, {2500}}};
  b.euFromNonTaxable = true;
  b.numberedFrom = platform::dates::fromYmd(2013, 7, 1);
  // The payments of KIR: their table and the fields that hold number, partner code and partner
  // text. They are ordered by number, zero-padded to 15 characters, then by date.
  b.payments = {{"KIR_UPL", {"KIR_UPL"}}, "BR_IFA", "SIF_KUP", "KUPAC",
                {"DBF2VAR", "kIr_POM", "PADL(ALLTRIM(BR_IFA),15,'0')+DTOS(DATUM)"}};
  // A picture of 15 characters, shared by the registration and VAT number fields.
  const std::string_view x15 = "XXXXXXXXXXXXXXX";
  b.editor.screen = "kIr_azEU";
  b.editor.findPrompt = "Unesite broj izlaznog računa: ";
  b.editor.newRowKind = "A ";
  b.editor.fields = {
      {"NEOP_VR", 3, 29, "!!", Role::Kind},
      {"BR_IFA", 4, 29, x15, Role::Text},
      {"R1_R2", 4, 59, "X", Role::R1R2},
      {"DATUM", 5, 29, "@D", Role::Date},
      {"VALUTA", 5, 55, "@D", Role::Date},
      {"SIF_KUP", 6, 29, "XXXXXXXX", Role::Partner},
      {"KUPAC", 7, 29, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", Role::Text},
      {"MB_KUPAC", 8, 29, x15, Role::Text},
      {"PDV_BROJ", 8, 46, x15, Role::Text, {}, 0, 44, "/ "},
      {"UK_IZNOS", 9, 29, {}, Role::Amount},
      {"NEOPOREZIV", 11, 29, {}, Role::NonTaxable, "Rubrika Knjige IRA: ", 9},
      {"NPOR_UK", 13, 29, {}, Role::Amount, "Ambalažna naknada: ", 10},
  };
  // Base and VAT of each printed rate on rows of their own from row 16.
  int row = 16;
  // Each printed rate gets two consecutive rows. With the rates above, 5 % uses rows 16/17, 13 %
  // uses 18/19 and 25 % uses 20/21; 22 % and 23 % are skipped.
  for (const RateColumn& c : b.rates)
    if (c.printed) {
      b.editor.fields.push_back({c.base, row++, 29, {}, Role::Amount});
      b.editor.fields.push_back({c.vat, row++, 29, {}, Role::Amount});
    }
  b.formName = "Obrazac I-RA";
  b.title = "KNJIGA IZDANIH (IZLAZNIH) RAČUNA";
  b.analyticTitle = "ANALITIKA KNJIGE IZDANIH (IZLAZNIH) RAČUNA";
  return b;
}

Book makeReceivedBook() {
  // The rates of the return's sums.
  const std::vector<std::int64_t> kReturnRates = {500, 1300, 2500};
  Book b;
  b.name = "KUR";
  b.caption = "Knjiga ulaznih računa";
  b.table = {"kur", {"kur"}};
  b.order = {"DBF2VAR", "kur_POM", "DTOS(DATUM)+PADL(TRIM(BR_UFA),20,'0')"};
  b.number = "BR_UFA";
  b.kind = "VRSTA";
  b.partner = "SIF_DOBAV";
  b.partnerText = "DOBAV";
  b.registration = "MB_DOBAV";
  // Kinds are letters here, so kindIndex compares the upper-cased, trimmed text and not a number.
  b.numberedKinds = false;
  // Blank and "A" are kinds without a text; "C" (the customs row of an
  // import's storno) is in no print, number or sum.
  b.kinds = {
      {"R", "- Redovni Domaći URA    ", "'R' - ZA REDOVNE DOM.RAČUNE", {}, false, false, {}, {{3, 1, kReturnRates}}},
      {"E", "- Stjecanje dobara iz EU", "'E' - STJECANJE DOBARA IZ EU", {}, false, false, "- Stjec. dobara iz EU   ",
       {{2, 5, {500}}, {2, 6, {1300}}, {2, 7, {2500}}, {3, 3, kReturnRates}}, EuSupply::Goods},
      {"U", "- primlj.usluge iz EU   ", "'U' - PRIMLJ. USLUGE IZ EU", {}, false, false, {},
       {{2, 8, {500}}, {2, 9, {1300}}, {2, 10, {2500}}, {3, 4, kReturnRates}}, EuSupply::Services},
      {"V", "- PDV plać. pri uvozu   ", "'V' - PDV PLAĆEN PRI UVOZU", {}, false, false, {},
       {{3, 6, kReturnRates}, {2, 14, kReturnRates}}},
      {"P", "-Prim.od obv.bez sj.u RH", "'P' - PRIM.BEZ SJ. U RH ", {}, false, false, {},
       {{3, 5, kReturnRates}, {2, 11, {500, 1300}}, {2, 12, {2500}}}},
      {"T", "- Tuzem.prij.por.obv.   ", "'T' - TUZ.PRIJENOS POR.OBV", {}, false, false, {},
       {{2, 4, kReturnRates}, {3, 2, kReturnRates}}},
      {"", "", ""},
      {"A", "", ""},
      {"C", "", "", {}, false, true},
  };
  b.help = {7, 23, 16, 56, con::kFrameDouble,
            {{8, 30, "VRSTE ULAZNIH RAČUNA"}, {9, 24, "────────────────────────────────"}}, 10, 25};
  // Unlike KIR, each rate has a second VAT column (the _N one), filled from vatNotDeductible. The
  // 22 % and 23 % rates are again not printed.
  b.rates = {{500, "OSN_5", "POR_5_M", "POR_5_N"},
             {1300, "OSN_10", "POR_10_M", "POR_10_N"},
             {2200, "OSN_22", "POR_22_M", "POR_22_N", false},
             {2300, "OSN_23", "POR_23_M", "POR_23_N", false},
             {2500, "OSN_25", "POR_25_M", "POR_25_N"}};
  b.zeroBase = "OSN_0";
  b.numberedFrom = platform::dates::fromYmd(2013, 7, 1);
  // The payment table's partner text field is DOBAVLJAC, not the book's DOBAV, and its number is
  // padded to 20 characters, not 15 as in KIR.
  b.payments = {{"KUR_UPL", {"kUR_UPL"}}, "BR_UFA", "SIF_DOBAV", "DOBAVLJAC",
                {"DBF2VAR", "kur_POM", "PADL(ALLTRIM(BR_UFA),20,'0')+DTOS(DATUM)"}};
  const std::string_view x15 = "XXXXXXXXXXXXXXX";
  b.editor.screen = "kur_azEU";
  b.editor.findPrompt = "Unesite broj ulaznog računa: ";
  b.editor.pickWidth = 45;
  b.editor.deletedMark = {2, 68};
  b.editor.paidFlag = {19, 69};
  b.editor.paidOn = {20, 69};
  b.editor.amountKey = true;
  // A row whose total is zero is not appended from this editor.
  b.editor.zeroTotalAppended = false;
  b.editor.routines = {.editor = "KUR_AZEU",
                       .form = "KA_GETEU",
                       .find = "KA_NADIEU",
                       .partnerList = "F2_ADR_KUR",
                       .first = "CTRL_PRVIEU",
                       .last = "CTRL_ZADEU",
                       .kindHelp = "EU_VR_URA",
                       .rangeKindHelp = "F2_VR_UEU",
                       .amountKey = "F2_KUR_IZEU",
                       .partnerCheck = "PROV_A_KUR",
                       .newPartner = "F3_ADR_KUR",
                       .init = "KA_INITEU",
                       .load = "KA_REVEU",
                       .store = "KA_POHEU",
                       .show = "KA_PRIKEU"};
  // KUR lists its rate fields one by one, so the 22 % and 23 % columns have no input rows here
  // either.
  b.editor.fields = {
      {"VRSTA", 3, 29, "!", Role::Kind},
      {"R1_R2", 3, 76, "X", Role::R1R2},
      {"BR_UFA", 4, 29, "XXXXXXXXXXXXXXXXXXXX", Role::Text},
      {"DATUM", 5, 29, "@D", Role::Date},
      {"VALUTA", 5, 61, "@D", Role::Date},
      {"SIF_DOBAV", 6, 29, "XXXXXXXX", Role::Partner},
      {"DOBAV", 7, 29, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", Role::Text},
      {"MB_DOBAV", 8, 29, x15, Role::Text},
      {"PDV_BROJ", 8, 46, x15, Role::Text, {}, 0, 44, "/ "},
      {"UK_IZNOS", 9, 29, {}, Role::Amount},
      {"NEOPOREZIV", 10, 29, {}, Role::Amount},
      {"OSN_5", 12, 29, {}, Role::Amount},
      {"OSN_10", 13, 29, {}, Role::Amount},
      {"OSN_25", 14, 29, {}, Role::Amount},
      {"POR_5_M", 16, 29, {}, Role::Amount},
      {"POR_5_N", 17, 29, {}, Role::Amount},
      {"POR_10_M", 18, 29, {}, Role::Amount},
      {"POR_10_N", 19, 29, {}, Role::Amount},
      {"POR_25_M", 20, 29, {}, Role::Amount},
      {"POR_25_N", 21, 29, {}, Role::Amount},
  };
  b.form = Book::Form::Received;
  b.formName = "Obrazac U-RA";
  b.title = "KNJIGA PRIMLJENIH (ULAZNIH) RAČUNA";
  b.analyticTitle = "ANALITIKA KNJIGE PRIMLJENIH (ULAZNIH) RAČUNA";
  b.kindTitles = {{"D", "KNJIGA PRIMLJENIH (ULAZNIH) RAČUNA - DOMAĆI RAČUNI"},
                  {"E", "KNJIGA PRIMLJENIH (ULAZNIH) RAČUNA - STJECANJE IZ EU"},
                  {"U", "KNJIGA PRIMLJENIH (ULAZNIH) RAČUNA - ZA UVEZENA DOBRA I USLUGE"},
                  {"P", "KNJIGA PRIMLJENIH (ULAZNIH) RAČUNA - POR.OBV BEZ SJEDIŠTA U RH"}};
  // Rows from a goods receipt are told apart by KALKULAC and carry the receipt's number in
  // RBR_KALK (see ReceiptBookStep).
  b.fromDocument = "KALKULAC";
  b.documentNumber = "RBR_KALK";
  b.documentLabel = "KALKULACIJA: ";
  return b;
}

// An empty field name reads as 0 without touching the row. A book without a given column, such as
// KIR with no non-deductible VAT, therefore sums cleanly.
Cents centsOf(const tb::WorkArea& row, std::string_view field) {
  return field.empty() ? 0 : money::cents(row.get(field).num());
}

}  // namespace

// Function-local statics are built on first use, and their initialisation is thread-safe by the
// language rules. The returned reference stays valid for the rest of the run.
const core::CompanyTable& returnTable() {
  static const core::CompanyTable t{"PDVEU", {"pdvEU"}};
  return t;
}

const core::CompanyTable& taxBook() {
  static const core::CompanyTable t{"POREZ", {"porez", "porezx"}};
  return t;
}

// Built once by makeIssuedBook. Pointers into its kinds and rates, as returned by findKind and
// columnOfRate, stay valid for the program's lifetime.
const Book& issuedBook() {
  static const Book b = makeIssuedBook();
  return b;
}

const Book& receivedBook() {
  static const Book b = makeReceivedBook();
  return b;
}

// ---------------------------------------------------------------- kinds

int kindNumber(std::string_view kind) {
  // At most 9 digits keeps std::stoi within int. For example, " 7 " gives 7 and "00" gives 0,
  // while "", "7a" and any 10-digit text give -1.
  const std::string t = trim(kind);
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(t);
}

int kindIndex(const Book& b, std::string_view value) {
  // For numbered books the comparison is by value, so "0", "00" and " 000" all find kind "00", and
  // a blank or non-numeric value finds nothing. For lettered books "r" finds "R" and blank finds
  // the blank kind.
  const int number = b.numberedKinds ? kindNumber(value) : 0;
  if (b.numberedKinds && number < 0) return -1;
  const std::string text = core::upper(trim(value));
  for (std::size_t i = 0; i < b.kinds.size(); ++i)
    if (b.numberedKinds ? kindNumber(b.kinds[i].code) == number : b.kinds[i].code == text) return int(i);
  return -1;
}

const Kind* findKind(const Book& b, std::string_view value) {
  const int i = kindIndex(b, value);
  // Returns nullptr when kindIndex finds no kind.
  return i < 0 ? nullptr : &b.kinds[std::size_t(i)];
}

std::string kindLabel(const Book& b, std::string_view value) {
  const Kind* k = findKind(b, value);
  // An unknown kind gives an empty label.
  return k ? t852(k->label) : std::string();
}

// Always the issued book's kinds, whichever book is in use.
const std::vector<Kind>& bookKinds() { return issuedBook().kinds; }

std::string bookKindText(std::string_view value) {
  const Kind* k = findKind(issuedBook(), value);
  if (!k) return {};
  std::string_view name = k->label;
  while (!name.empty() && (name.front() == '-' || name.front() == ' ')) name.remove_prefix(1);
  return t852(core::rtrim(name));
}

void showKindHelp(const Book& b, bool inRanges) {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  const KindHelp& h = b.help;
  // Help opened from the range entry is one row taller at the bottom.
  const int bottom = h.bottom + (inRanges ? 1 : 0);
  c.box(h.top, h.left, bottom, h.right, h.frame, "W+/N");
  c.clear(h.top + 1, h.left + 1, bottom - 1, h.right - 1);
  for (const KindHelp::Line& l : h.heading) c.say(l.row, l.col, t852(l.text), "W+/N");
  int row = h.firstRow;
  // Kinds with no help text, such as KUR's blank, "A" and "C", are left out. A helpHeading, like
  // KIR's "NEOPOREZIVO:" before kind 7, takes a row of its own, one row above its kind's line.
  for (const Kind& k : b.kinds) {
    if (k.help.empty()) continue;
    if (!k.helpHeading.empty()) c.say(row++, h.col, t852(k.helpHeading), "W+/N");
    c.say(row++, h.col, t852(k.help), "W+/N");
  }
  (void)c.keyboard().waitSeconds(0);
}

void F3_VR_IRA() { showKindHelp(issuedBook()); }

// ---------------------------------------------------------------- rate columns

const std::vector<RateColumn>& rateColumns() { return issuedBook().rates; }

// Matching is by the scaled value, so only exact rates are found: 25.0 gives 2500 and the O_25_
// columns. A 0 % rate, or one not in the list, gives nullptr.
const RateColumn* columnOfRate(const Book& b, double percent) {
  const std::int64_t rate = money::scaled(percent, 2);
  for (const RateColumn& c : b.rates)
    if (c.rate == rate) return &c;
  return nullptr;
}

const RateColumn* columnOfRate(double percent) { return columnOfRate(issuedBook(), percent); }

// The result holds every column of the book, including those summed to 0, so writing it clears
// amounts a row held before. For example, with KIR, rows {25 %, 10000, 2500}, {25 %, 2000, 500}
// and {0 %, base 300} give O_25_OSN 12000, O_25_POR 3000, NULA_OSN 300 and zero elsewhere. A rate
// with no column is dropped.
std::vector<std::pair<std::string, Cents>> rateColumnAmounts(const Book& b, const std::vector<RateAmount>& rows) {
  std::vector<BookSums::Rate> sums(b.rates.size());
  Cents zero = 0;
  for (const RateAmount& r : rows) {
    if (money::scaled(r.rate, 2) == 0) {
      zero += r.base;
      continue;
    }
    if (const RateColumn* c = columnOfRate(b, r.rate)) {
      BookSums::Rate& s = sums[std::size_t(c - b.rates.data())];
      s.base += r.base;
      s.vat += r.vat;
      s.vatNotDeductible += r.vatNotDeductible;
    }
  }
  std::vector<std::pair<std::string, Cents>> out;
  for (std::size_t i = 0; i < b.rates.size(); ++i) {
    const RateColumn& c = b.rates[i];
    out.emplace_back(std::string(c.base), sums[i].base);
    out.emplace_back(std::string(c.vat), sums[i].vat);
    if (!c.vatNotDeductible.empty()) out.emplace_back(std::string(c.vatNotDeductible), sums[i].vatNotDeductible);
  }
  if (!b.zeroBase.empty()) out.emplace_back(std::string(b.zeroBase), zero);
  return out;
}

// Fields the open table lacks are skipped. Because replace runs before "&& ok", every field is
// still written after a failure, and the result is false if any replace failed.
bool putRateColumns(tb::WorkArea& area, const Book& b, const std::vector<RateAmount>& rows) {
  bool ok = true;
  for (const auto& [field, amount] : rateColumnAmounts(b, rows))
    if (area.fieldIndex(field) >= 0) ok = area.replace(field, Value::number(money::toNumber(amount))).isOk() && ok;
  return ok;
}

// ---------------------------------------------------------------- payments

std::vector<std::pair<std::string, Value>> paymentRow(const Book& b, std::string_view number, std::string_view partner,
                                                      std::string_view partnerText, DayNumber invoiceDate,
                                                      Cents amount, DayNumber paidOn) {
  // The number, partner and partner text field names come from the book's payment table. The
  // invoice date, amount and payment date go into the fixed fields DAT_RAC, UPL_IZN and DAT_UPL.
  const PaymentTable& p = b.payments;
  return {{std::string(p.number), Value::character(std::string(number))},
          {std::string(p.partner), Value::character(std::string(partner))},
          {std::string(p.partnerText), Value::character(std::string(partnerText))},
          {"DAT_RAC", Value::date(invoiceDate)},
          {"UPL_IZN", Value::number(money::toNumber(amount))},
          {"DAT_UPL", Value::date(paidOn)}};
}

// ---------------------------------------------------------------- takings of the till

Cents TakingsRow::total() const {
  // The packaging fee plus the base and VAT of every rate. For example, packaging 50 with {base
  // 1000, VAT 250} gives 1300.
  Cents t = packaging;
  for (const RateAmount& r : rates) t += r.base + r.vat;
  return t;
}

// The till's takings become a KIR row of kind "00": VRSTA "R", VRST_DOK "B", due on its own date,
// and fully paid that day (paid equals total, flag set, paid date equals date). The partner fields
// are written only when a partner code is given.
std::vector<std::pair<std::string, Value>> takingsRow(const Book& b, const TakingsRow& t) {
  // Written 15 wide with 2 decimals. The same value fills both the total and the paid amount.
  const Value total = Value::number(money::toNumber(t.total()), 15, 2);
  std::vector<std::pair<std::string, Value>> f{{"VRSTA", Value::character("R")},
                                               {std::string(b.kind), Value::character("00")},
                                               {std::string(b.number), Value::character(t.number)},
                                               {std::string(b.partnerText), Value::character(t.partnerText)},
                                               {std::string(b.date), Value::date(t.date)},
                                               {std::string(b.dueDate), Value::date(t.date)},
                                               {std::string(b.total), total},
                                               {std::string(b.paid), total},
                                               {"NPOR_UK", Value::number(money::toNumber(t.packaging), 15, 2)},
                                               {"VRST_DOK", Value::character("B")},
                                               {std::string(b.paidFlag), Value::logical(true)},
                                               {std::string(b.paidOn), Value::date(t.date)}};
  for (const auto& [field, amount] : rateColumnAmounts(b, t.rates))
    f.emplace_back(field, Value::number(money::toNumber(amount), 15, 2));
  if (!t.partner.empty()) {
    f.emplace_back(std::string(b.partner), Value::character(t.partner));
    f.emplace_back(std::string(b.partnerFile), Value::character(t.partnerFile));
    f.emplace_back(std::string(b.registration), Value::character(t.registration));
    f.emplace_back(std::string(b.basis), Value::character(t.basis));
  }
  return f;
}

void appendTakings(core::PostingJournal& j, const std::string& key, const Book& b, const TakingsRow& t) {
  const std::string number = trim(t.number), partnerText = trim(t.partnerText);
  // A row counts as this run's own when its trimmed number and partner text match and its date
  // equals the takings' date. This is how a resumed run finds an append it already made.
  const auto same = [&](const tb::WorkArea& a, std::string_view number_, std::string_view text_, std::string_view date_) {
    return trim(a.get(number_).text()) == number && trim(a.get(text_).text()) == partnerText &&
           a.get(date_).day() == t.date;
  };
  const PaymentTable& p = b.payments;
  tb::WorkArea* pays = core::areaOf(p.table.alias());
  tb::WorkArea* book = core::areaOf(b.table.alias());
  // Both tables must already be open in the company's work areas; otherwise the step stops, naming
  // the missing table.
  if (!pays) throw core::StepStopped{p.table.name};
  if (!book) throw core::StepStopped{b.table.name};
  // The payment row goes in first, then the book row. Each has its own journal key, derived from
  // `key`, so a run cut off between them resumes at the second.
  appendPaymentRow(j, key + "/kirupl", b, *pays,
                   paymentRow(b, t.number, t.partner, t.partnerText, t.date, t.total(), t.date),
                   [&](tb::WorkArea& a) { return same(a, p.number, p.partnerText, "DAT_RAC"); });
  appendBookRow(j, key + "/kir", b, *book, takingsRow(b, t),
                [&](tb::WorkArea& a) { return same(a, b.number, b.partnerText, b.date); });
}

// ---------------------------------------------------------------- sums

void BookSums::add(const BookSums& o) {
  // Adds field by field; each kind and rate slot of `o` is added into the same slot here.
  total += o.total;
  nonTaxable += o.nonTaxable;
  for (std::size_t i = 0; i < byKind.size(); ++i) byKind[i] += o.byKind[i];
  for (std::size_t i = 0; i < byRate.size(); ++i) {
    byRate[i].base += o.byRate[i].base;
    byRate[i].vat += o.byRate[i].vat;
    byRate[i].vatNotDeductible += o.byRate[i].vatNotDeductible;
  }
}

// Reads one book row into sums.
BookSums sumsOf(const Book& b, const tb::WorkArea& row) {
  BookSums s;
  s.total = centsOf(row, b.total);
  s.nonTaxable = centsOf(row, b.nonTaxable);
  // Only exempt kinds get a byKind slot, taken from the row's non-taxable amount. Kinds at or
  // beyond kKinds, and rates beyond kRates, are not counted.
  const int kind = kindIndex(b, row.get(b.kind).text());
  if (kind >= 0 && std::size_t(kind) < BookSums::kKinds && b.kinds[std::size_t(kind)].exempt)
    s.byKind[std::size_t(kind)] = centsOf(row, b.nonTaxable);
  for (std::size_t i = 0; i < b.rates.size() && i < BookSums::kRates; ++i) {
    s.byRate[i].base = centsOf(row, b.rates[i].base);
    s.byRate[i].vat = centsOf(row, b.rates[i].vat);
    s.byRate[i].vatNotDeductible = centsOf(row, b.rates[i].vatNotDeductible);
  }
  return s;
}

// Examples: "9" becomes nineteen zeros then 9; "10/1" becomes 18 zeros then "10/1". A number with
// no leading digit gets 20 zeros in front, and a run of 20 or more digits is left unpadded.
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

}  // namespace zolt::vat
