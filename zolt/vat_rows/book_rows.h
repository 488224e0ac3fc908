// book_rows.h - the one writer of a VAT book's rows and of its payments.
//
// Every row of a book and of its payment table is written here: a
// document's row (posted, rewritten in place by a posting again, removed by
// a storno or deletion), rows a day-end appends, the rows a goods receipt's
// take-over and storno append to the book of received invoices, a payment
// with the book row's paid state, the paid state rebuilt from the payments,
// and a row's amounts changed by a later confirmation (the cash discount).
// Writes that touch two tables run under the posting journal, so a run cut
// off between them is finished by the next one and nothing counts twice.
//
// A payment's journal is "<payment table>_<book row>" in DBFVAR: its first
// record ("PAY") holds the payment, then the paid amount (a running total,
// with the figures before and after) and the payment row's append. Every
// payment, the payment menu's opening and the reconciliation finish the
// payments other runs left cut off first.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/posting_steps.h"
#include "zolt/vat_rows/books.h"

namespace zolt::vat {

// ---------------------------------------------------------------- a document's row

// The live row of document `number` (trimmed, exactly) dated in the year of
// `date`; 0 when none. The book's first index (its number) is used.
std::uint32_t findDocumentRow(const Book& b, platform::tables::WorkArea& book, std::string_view number,
                              DayNumber date);

// A document's book row as a posting step, found by the key's number in the
// year of its date. With a row set, the write puts it in place of the row of
// the earlier date's year (or of the key's), else appends it; without one the
// step removes the key's row (storno, deletion) and packs the book when it
// can be had for a moment.
class DocumentRowStep : public core::PostingStep {
 public:
  explicit DocumentRowStep(const Book& b) : book_(b) {}
  void setRow(core::RowFields row, DayNumber earlierDate);
  std::string table() const override { return std::string(book_.name); }
  bool open() override;
  core::AmountCheck checkAmounts() override { return writes_ ? core::tooLarge(area(), row_) : std::nullopt; }
  void remove(core::PostingJournal& j, const core::DocKey& key) override;
  void write(core::PostingJournal& j, const core::DocKey& key) override;

 private:
  platform::tables::WorkArea& area();
  const Book& book_;
  core::RowFields row_;
  DayNumber earlierDate_ = 0;
  bool writes_ = false;
  core::OpenedHere opened_;
};

// Appends one row to the book (or to its payment table) under the journal
// key `opKey`; a resumed run finds it again by `mine` among the rows after
// the count it recorded. Under the caller's file lock the lock is kept (rows
// numbered in a run). Throws core::StepStopped when the append is given up.
void appendBookRow(core::PostingJournal& j, const std::string& opKey, const Book& b,
                   platform::tables::WorkArea& book, const core::RowFields& row,
                   const std::function<bool(platform::tables::WorkArea&)>& mine);
void appendPaymentRow(core::PostingJournal& j, const std::string& opKey, const Book& b,
                      platform::tables::WorkArea& payments, const core::RowFields& row,
                      const std::function<bool(platform::tables::WorkArea&)>& mine);

// A document's amounts changed after its posting (the cash discount
// confirmed): the total, the rate columns (or the non-taxable amount of a
// row without VAT) and the paid state worked out again against the new
// total, with the date of the payment that completed it. The book and the
// payments are opened here when they are not; a row given up at its lock
// throws core::StepStopped. No row of the number and year: nothing changes.
struct RowAmounts {
  Cents total = 0;
  bool taxable = true;
  std::vector<RateAmount> rates;  // taxable
  Cents nonTaxable = 0;           // not taxable: total less VAT (the row's packaging fee is taken off)
};
void changeDocumentAmounts(const Book& b, std::string_view number, std::string_view partner, DayNumber date,
                           const RowAmounts& amounts);

// ---------------------------------------------------------------- a goods receipt's rows

// The KUR rows of a goods receipt's take-over or storno (KALKULAC set,
// RBR_KALK the receipt's number; a storno's `reversing` rows negative):
// only appended, never removed. They go in under the book's file lock, each
// with RBR the last live row's + 1 (a cut-off run's own rows and a row it
// left blank not counted), through appendBookRow.
class ReceiptBookStep : public core::PostingStep {
 public:
  ReceiptBookStep(std::vector<core::RowFields> rows, bool reversing) : rows_(std::move(rows)), reversing_(reversing) {}
  std::string table() const override;
  bool open() override;
  // The rows' amounts, and the book's numbers the rows would take.
  core::AmountCheck checkAmounts() override;
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal& j, const core::DocKey& key) override;
  // A row of the receipt `key` of this step's side (take-over or storno).
  bool mine(platform::tables::WorkArea& a, const core::DocKey& key) const;
  // Of those, only the rows `owns` accepts (the receipt's kind, as VRSTA tells it).
  void narrow(std::function<bool(platform::tables::WorkArea&)> owns) { owns_ = std::move(owns); }

 private:
  platform::tables::WorkArea& area();
  double lastNumber(platform::tables::WorkArea& k, const core::DocKey& key) const;
  std::vector<core::RowFields> rows_;
  bool reversing_ = false;
  std::function<bool(platform::tables::WorkArea&)> owns_;
  core::OpenedHere opened_;
};
std::unique_ptr<ReceiptBookStep> receiptBookStep(std::vector<core::RowFields> rows, bool reversing = false);

// ---------------------------------------------------------------- payments

struct Payment {
  std::string number, partner, partnerText;  // as the book row holds them
  DayNumber invoiceDate = 0;
  Cents amount = 0;
  DayNumber paidOn = 0;
  std::string note;  // NAPOMENA
};

enum class PaymentResult {
  Done,
  RowBusy,     // the row's lock given up, or another station's payment of it runs
  Negative,    // a negative amount
  OverOpen,    // more than the row's open amount (as read under the lock)
  NotWritten,  // the payment row's append given up: the journal stays, the next payment finishes it
};
struct PaymentOutcome {
  PaymentResult result = PaymentResult::Done;
  Cents open = 0;  // the row's open amount under the lock (OverOpen)
};

// The payment of the current row of `book`: under the row's lock, read again
// there, the paid amount grows by the amount (refused below 0 or above the
// open amount), the paid flag and date follow, and the payment row is
// appended. A payment of 0 changes nothing. Payments other runs left cut off
// are finished first.
PaymentOutcome addPayment(const Book& b, platform::tables::WorkArea& book, platform::tables::WorkArea& payments,
                          Cents amount, DayNumber paidOn, std::string_view note);

// Finishes the payments of the book that runs left cut off; how many.
int finishCutOffPayments(const Book& b, platform::tables::WorkArea& book, platform::tables::WorkArea& payments);
// Registers the same finish for the sweep at the company's opening, one
// journal at a time ("KIR_UPL_<row>", "KUR_UPL_<row>").
void registerPaymentResumes();

// Whether a live payment names the document (number, partner code, its date).
bool hasPayments(const Book& b, platform::tables::WorkArea& payments, std::string_view number,
                 std::string_view partner, DayNumber invoiceDate);

// The live payments of the book, in record order.
void forEachPayment(const Book& b, platform::tables::WorkArea& payments,
                    const std::function<void(const Payment&)>& each);

// Corrects the amount and note of payment row `recno` under its lock (the
// book row follows at the next rebuild of the paid state). False when the
// row is not live or cannot be locked or written.
bool correctPayment(const Book& b, platform::tables::WorkArea& payments, std::uint32_t recno, Cents amount,
                    std::string_view note);

// The payments' correction: the generic table browser (rows 1-23, columns
// 1-78) over the payment rows `payments` shows (its filter set by the
// caller), with editing and deletion marks allowed; the rows marked deleted
// go when the table can be had exclusively within `packWait` seconds.
void editPayments(const Book& b, platform::tables::WorkArea& payments, double packWait);

// Rebuilds the paid amount, flag and date of every live book row from the
// payments (both tables held exclusively by the caller): a payment of
// exactly a row's total settles that row first; the others add up on the
// first unpaid row of their number, partner and date, in the order paid.
void rebuildPaidState(const Book& b, platform::tables::WorkArea& book, platform::tables::WorkArea& payments);

// ---------------------------------------------------------------- the payment screens' tables

// Makes `order` (a temporary index in its station folder) the controlling
// order of the open book `area`; the book's own indexes follow when
// `withIndexes`. False when it cannot be built.
bool orderBook(platform::tables::WorkArea& area, const Book& b, const BookOrder& order, bool withIndexes);

// The book and its payment table as the payment screens have them, both
// shared, so several stations enter payments at once: the payments with
// their index, the book in its payment order and then its own indexes. An
// open refused (another station's hold, a damaged file) is told on row 24;
// false then, with neither left open.
bool openPaymentTables(const Book& b);
void closePaymentTables(const Book& b);

// The reconciliation of the paid state: the book and its payments held
// exclusively for this run only, the payments cut off finished, the paid
// state rebuilt; both are opened shared again afterwards. False, with
// nothing changed, when another station has either of them open.
bool reconcilePayments(const Book& b);

// Why an amount is refused as a payment of a row with `open` left to pay
// (code page 852); "" when it is taken.
std::string paymentRefusal(Cents amount, Cents open);

// Packs the payment table after rows were marked deleted (corrections), when
// it can be had exclusively within `wait` seconds.
bool packPayments(const Book& b, double wait);

}  // namespace zolt::vat
