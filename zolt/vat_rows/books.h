// books.h - the VAT books as data: one description per book, and what every
// writer of a book row shares (kinds, the rate-to-column map, the payment
// row, the sums of a row).
//
// A book is a company table of one row per document: the book of issued
// invoices (KIR) is the first description; the book of received invoices
// (KUR) is the same shape with its own fields, kinds and columns. The
// routines of the book (open in book order, renumbering, carry-over, print,
// the record editor) work from the description, and the writers of book
// rows take the kinds, the rate columns and the payment row from here.
//
// Texts are UTF-8 here and go through core::t852 where they are shown.
// Amounts are whole cents (money::Cents); a row's amounts are read at their
// decimal value.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/money.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::vat {

using money::Cents;
using money::paidInFull;
using platform::DayNumber;

// ---------------------------------------------------------------- the description

// A line of the VAT return that a book row fills. Section 1: the row's
// non-taxable amount. Sections 2 and 3: the bases and VAT of the rates
// listed (hundredths of a per cent, read through the book's rate columns)
// summed into the line; section 2 takes the whole VAT (deductible and not),
// section 3 the deductible input VAT only.
struct ReturnLine {
  int section;
  int line;
  std::vector<std::int64_t> rates = {};
};

// Where a kind's rows go in the statements of EU supplies (ZP) and
// acquisitions (PDV-S).
enum class EuSupply { None, Goods, Services };

// A book kind, the value of the book's kind field.
struct Kind {
  std::string_view code;         // as the help shows it: "00", "7" ... ("R", "E" ...)
  std::string_view label;        // beside the kind field, at its full width
  std::string_view help;         // its line in the help box
  std::string_view helpHeading;  // a line of the help box above its line ("" none)
  bool exempt = false;           // its non-taxable amount has a printed column of its own
  bool hidden = false;           // left out of every print, numbering and sum
  std::string_view shown;        // beside the field on the display, when not the label
  std::vector<ReturnLine> inReturn = {};  // the return's lines of its rows (none: the book's others)
  EuSupply euSupply = EuSupply::None;
};

// The base and VAT columns of one VAT rate.
struct RateColumn {
  std::int64_t rate;                    // hundredths of a per cent: 13 % is 1300
  std::string_view base, vat;           // VAT (the deductible input VAT of a received invoice)
  std::string_view vatNotDeductible;    // input VAT that may not be deducted ("" none)
  bool printed = true;                  // former rates are kept, not printed
};

// The help box of the kinds: its frame, its heading lines and where the
// kinds' lines start (one row each, a kind's heading line above its own).
struct KindHelp {
  int top, left, bottom, right;
  std::string_view frame;
  struct Line {
    int row, col;
    std::string_view text;
  };
  std::vector<Line> heading;
  int firstRow, col;
};

// The order every print and the editor read the book in: a temporary index
// built in the folder of `folderVar`, the controlling order while it is open.
struct BookOrder {
  std::string folderVar;  // "DBF2VAR": each station its own
  std::string file;
  std::string key;
};

// The payments of a book's rows, one row per payment entered.
struct PaymentTable {
  core::CompanyTable table;
  std::string_view number, partner, partnerText;  // as the book row's number, code, partner text
  // DAT_RAC (the invoice date), UPL_IZN (amount) and DAT_UPL (payment date) in both books.
  // The order of the book in the payment screens (by number, then date).
  BookOrder bookOrder;
};

// What the record editor of the book is made of.
enum class Role {
  Kind,        // validated against the kinds (F2 their help), its label shown beside it
  Text,        // number, partner text, registration and VAT numbers
  R1R2,        // "1" or "2"
  Date,
  Partner,     // the partner code: looked up, F2 pick list, F3 new partner
  Amount,
  NonTaxable,  // an amount; the display names the kind's column on the row below
};
struct Place {
  int row, col;
};
struct FormField {
  std::string_view field;
  int row, col;
  std::string_view picture;  // "" the editor's amount picture
  Role role;
  // A label at (row, labelCol): always in the form; on the display only
  // beside an amount that is not 0. A non-taxable amount's label is on the
  // row below, on the display only, before the kind's number and label.
  std::string_view label = {};
  int labelCol = 0;
  // The display's place and a text before the value, when not the form's.
  int shownCol = -1;
  std::string_view shownPrefix = {};
};
struct EditorForm {
  std::string_view screen;        // screen image
  std::string_view findPrompt;    // "Nađi", row 23, column 10; its entry at column 42
  std::vector<FormField> fields;  // in entry order
  std::string_view amountPicture = "999,999,999,999.99";
  std::string_view newRowKind;    // VRST_DOK of a row entered here ("" none)
  std::size_t lookupWidth = 45, pickWidth = 40;  // the partner text as the look-up and the pick list fill it
  Place deletedMark{1, 68}, paidAmount{14, 57}, openAmount{16, 57}, paidFlag{19, 68}, paidOn{20, 68};
  Place documentAt{4, 50};  // the document a row comes from (Book::fromDocument)
  bool amountKey = false;    // F2 in a base or VAT field: the amount from the total at its rate
  bool zeroTotalAppended = true;  // "Unos" and "Udvostuči" append a row whose total is 0
  // The book's names of the editor's routines: where the bar, the form, the
  // search and the partner list wait for keys (the help and the key script
  // go by these names), and the names of its keys' routines.
  struct Routines {
    std::string_view editor = "KIR_AZEU", form = "KIR_GETEU", find = "KIR_NADEU", partnerList = "F2_ADR_KIR";
    std::string_view first = "CTR_PRVEU", last = "CTR_ZADEU";               // Ctrl+Home, Ctrl+End
    std::string_view kindHelp = "F3_VR_IRA", rangeKindHelp = "F3_VR_IRA";  // F2 / F3 in the form and the ranges
    std::string_view amountKey;                                             // F2 in an amount field ("" none)
    std::string_view partnerCheck = "PROV_A_KIR", newPartner = "F3_ADR_KIR";
    std::string_view init = "KIR_INITEU", load = "KIR_REVEU", store = "KIR_POHEU", show = "KIR_PRIKEU";
  } routines;
};

struct Book {
  std::string_view name;       // "KIR"
  std::string_view caption;    // "Knjiga izlaznih računa", in messages
  core::CompanyTable table;    // with its indexes ("kir" on the number, "kir2" on the date)
  BookOrder order;
  // Fields.
  std::string_view number, date = "DATUM", dueDate = "VALUTA", kind;
  std::string_view partner, partnerText, registration, vatNumber = "PDV_BROJ", partnerFile = "ADR";
  std::string_view total = "UK_IZNOS", paid = "PLAC_IZN", paidFlag = "PLACENO", paidOn = "DAT_PLAC";
  std::string_view nonTaxable = "NEOPOREZIV", basis = "R1_R2", rowNumber = "RBR";
  // The refundable packaging fee: booked here only, never also as non-taxable.
  std::string_view packaging = "NPOR_UK";
  // Kinds: compared by number ("00" is 0) or as upper-cased text.
  bool numberedKinds = true;
  std::vector<Kind> kinds;
  KindHelp help;
  // VAT rates in ascending order, and the base of the rows at 0 %.
  std::vector<RateColumn> rates;
  std::string_view zeroBase;
  // The return's lines of rows whose kind names none of its own.
  std::vector<ReturnLine> otherKindsInReturn;
  // The amount of a row in the EU statements: the non-taxable amount (KIR),
  // else the bases of the return's rates (KUR).
  bool euFromNonTaxable = false;
  // Rows dated before this day keep the number they have.
  DayNumber numberedFrom = 0;
  PaymentTable payments;
  EditorForm editor;
  // The printed book: its form (the columns of its two parts) and titles.
  enum class Form { Issued /* "Obrazac I-RA" */, Received /* "Obrazac U-RA" */ };
  Form form = Form::Issued;
  std::string_view formName, title, analyticTitle;
  // Titles by the kind asked for the print ("D" domestic ...), else `title`.
  std::vector<std::pair<std::string_view, std::string_view>> kindTitles;
  // A row a document's posting wrote: its flag and the document's number
  // ("" none), shown by the editor as "- <documentLabel>" + number.
  std::string_view fromDocument, documentNumber, documentLabel;
};

// The VAT returns' table and the tax book.
const core::CompanyTable& returnTable();  // PDVEU, "pdvEU" on DATUM
const core::CompanyTable& taxBook();      // POREZ, "porez" on DATUM, "porezx" on DOK + BR_DOK

// The book of issued invoices, KIR.
const Book& issuedBook();
// The book of received invoices, KUR.
const Book& receivedBook();

// ---------------------------------------------------------------- kinds

// The book kind's number ("00" -> 0, "7" -> 7); -1 when blank or not a number.
int kindNumber(std::string_view kind);
// The kind a field value names; nullptr for none.
const Kind* findKind(const Book& b, std::string_view value);
// Its position in the book's kinds (the slot of its sums); -1 for none.
int kindIndex(const Book& b, std::string_view value);
// The label beside the kind field in code page 852; "" for no kind.
std::string kindLabel(const Book& b, std::string_view value);
// The kinds of KIR and the name of one ("izvozne isporuke", code page 852;
// "" for a value that is no kind).
const std::vector<Kind>& bookKinds();
std::string bookKindText(std::string_view value);
// The kind help box of the book until a key (the invoice header's F3, the
// editor's F2 and a wrong kind); F3_VR_IRA is that of KIR. In the ranges of
// the book's menu (`inRanges`) the box is one row taller.
void showKindHelp(const Book& b, bool inRanges = false);
void F3_VR_IRA();

// ---------------------------------------------------------------- rate columns

// The rate columns of KIR.
const std::vector<RateColumn>& rateColumns();
// The columns of a VAT rate in per cent; nullptr for a rate without columns
// (0 % goes into the book's zero base).
const RateColumn* columnOfRate(const Book& b, double percent);
const RateColumn* columnOfRate(double percent);

// One rate of a document's VAT breakdown.
struct RateAmount {
  double rate = 0;  // per cent
  Cents base = 0, vat = 0;
  Cents vatNotDeductible = 0;  // received invoices only
};
// Every rate column of the book and its zero base, each with the sum of the
// breakdown's rows at its rate (0 when none), in the book's column order:
// writing them all replaces what a row held before. Rows at a rate without
// columns count in none.
std::vector<std::pair<std::string, Cents>> rateColumnAmounts(const Book& b, const std::vector<RateAmount>& rows);
// The same written into the current row of `area` (locked by the caller);
// a column the table lacks is left out.
bool putRateColumns(platform::tables::WorkArea& area, const Book& b, const std::vector<RateAmount>& rows);

// ---------------------------------------------------------------- payments

// The fields of a payment row of the book's payment table.
std::vector<std::pair<std::string, platform::Value>> paymentRow(const Book& b, std::string_view number,
                                                                 std::string_view partner, std::string_view partnerText,
                                                                 DayNumber invoiceDate, Cents amount, DayNumber paidOn);

// ---------------------------------------------------------------- takings of the till

// A till's takings as a row of the book of issued invoices, paid in full on
// their day: a business customer's receipt, or the day's other receipts
// (partner text "BLAGAJNA", no partner).
struct TakingsRow {
  std::string number;       // the receipt's fiscal number, or the day's first-last range
  std::string partnerText;  // the book's partner text
  std::string partner, partnerFile, registration, basis;  // a business customer's code, file, MB, R1/R2
  DayNumber date = 0;
  Cents packaging = 0;
  std::vector<RateAmount> rates;  // at 0 % the base is the gross
  Cents total() const;            // bases, VAT and packaging
};
// The book row of the takings (kind "00", document kind "B").
std::vector<std::pair<std::string, platform::Value>> takingsRow(const Book& b, const TakingsRow& t);
// Appends the takings' payment row and book row, under the journal keys
// `key` + "/kirupl" and `key` + "/kir", each found again after a cut by its
// number, partner text and date among the rows appended since its begin.
// The book and its payment table must be open under their aliases. Throws
// core::StepStopped naming the table when an append is refused.
void appendTakings(core::PostingJournal& j, const std::string& key, const Book& b, const TakingsRow& t);

// ---------------------------------------------------------------- sums

// Sums of book rows in whole cents: the total, the non-taxable amount per
// kind (by the kind's position) and base and VAT per rate column (by the
// column's position).
struct BookSums {
  static constexpr std::size_t kKinds = 16, kRates = 8;
  struct Rate {
    Cents base = 0, vat = 0, vatNotDeductible = 0;
  };
  Cents total = 0;
  Cents nonTaxable = 0;  // of every kind
  std::array<Cents, kKinds> byKind{};
  std::array<Rate, kRates> byRate{};
  void add(const BookSums& o);
};
// The sums of the current row (the non-taxable amount in its kind's slot
// only for an exempt kind).
BookSums sumsOf(const Book& b, const platform::tables::WorkArea& row);

// The invoice number as the book orders it: trimmed, the leading digits
// right-aligned to 20 with "0", the rest after them.
std::string orderNumber(std::string_view number);

}  // namespace zolt::vat
