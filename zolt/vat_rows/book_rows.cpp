// book_rows.cpp - the writer of book rows and payments (see book_rows.h).
#include "zolt/vat_rows/book_rows.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/output/dbbrowse.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::vat {

namespace tb = platform::tables;
using core::trim;
using platform::Value;

namespace {

int yearOf(DayNumber d) { return platform::dates::toYmd(d).year; }

// Makes `a` current and locks its current record (waiting until Esc).
bool lockCurrent(tb::WorkArea& a) {
  (void)tb::workAreas().select(a.number());
  return core::REC_LOCK();
}

}  // namespace

// ---------------------------------------------------------------- a document's row

std::uint32_t findDocumentRow(const Book& b, tb::WorkArea& book, std::string_view number, DayNumber date) {
  const std::string key = trim(number);
  const int year = yearOf(date);
  const int order = book.order();
  std::uint32_t found = 0;
  (void)book.setOrder(1);
  for (tb::Status s = book.seek(Value::character(key)); s.isOk() && !book.eof(); s = book.skip(1)) {
    const std::string n = trim(book.get(b.number).text());
    if (n.rfind(key, 0) != 0) break;
    if (n != key || book.isDeleted()) continue;
    if (yearOf(book.get(b.date).day()) == year) {
      found = book.recno();
      break;
    }
  }
  (void)book.setOrder(order);
  return found;
}

void DocumentRowStep::setRow(core::RowFields row, DayNumber earlierDate) {
  row_ = std::move(row);
  earlierDate_ = earlierDate;
  writes_ = true;
}

bool DocumentRowStep::open() { return opened_.ensure(book_.table, core::openWait()); }

tb::WorkArea& DocumentRowStep::area() {
  tb::WorkArea* a = core::areaOf(book_.table.alias());
  if (!a) throw core::StepStopped{std::string(book_.name)};
  return *a;
}

void DocumentRowStep::remove(core::PostingJournal& j, const core::DocKey& key) {
  if (writes_) return;  // a posting again rewrites its row in place
  const std::string op = std::string(book_.name) + "/rm";
  const bool before = j.isDone(op);
  bool removed = false;
  j.op(
      op, [&] { return std::to_string(findDocumentRow(book_, area(), std::to_string(key.number), key.date)); },
      [](const std::string&) { return false; },
      [&](const std::string& info) {
        const std::uint32_t n = std::uint32_t(std::strtoul(info.c_str(), nullptr, 10));
        tb::WorkArea& k = area();
        if (!n || !k.goTo(n).isOk() || k.isDeleted()) return;
        if (!lockCurrent(k)) throw core::StepStopped{std::string(book_.name)};
        const bool gone = k.remove().isOk();
        if (!k.unlock().isOk() || !gone || !k.writeOut().isOk()) throw core::StepStopped{std::string(book_.name)};
        removed = true;
      });
  j.flush();
  if (!before && removed && !core::packTable(book_.table, core::packWait()))
    throw core::StepStopped{std::string(book_.name)};
}

void DocumentRowStep::write(core::PostingJournal& j, const core::DocKey& key) {
  if (!writes_) return;
  bool resumed = false;
  j.op(
      std::string(book_.name) + "/w",
      [&] {
        tb::WorkArea& k = area();
        if (!k.isFileLocked()) (void)k.table().recount();
        return std::to_string(k.table().recordCount());
      },
      [&](const std::string&) {
        resumed = true;
        return false;
      },
      [&](const std::string& info) {
        tb::WorkArea& k = area();
        // A row the cut-off run took and left blank goes first.
        if (resumed && !info.empty() && !core::removeBlankAppends(k, std::uint32_t(std::strtoul(info.c_str(), nullptr, 10))))
          throw core::StepStopped{std::string(book_.name)};
        const std::string number = std::to_string(key.number);
        std::uint32_t row = earlierDate_ ? findDocumentRow(book_, k, number, earlierDate_) : 0;
        if (!row) row = findDocumentRow(book_, k, number, key.date);
        (void)tb::workAreas().select(k.number());
        if (row) {
          (void)k.goTo(row);
          if (!core::REC_LOCK()) throw core::StepStopped{std::string(book_.name)};
        } else if (!core::ADD_REC()) {
          throw core::StepStopped{std::string(book_.name)};
        }
        core::fillRow(k, row_);
        if (!k.unlock().isOk()) throw core::StepStopped{std::string(book_.name)};
        if (!k.table().shared()) {
          (void)k.table().writePending();
          (void)k.table().writeHeader();
          for (int i = 0; i < k.indexCount(); ++i) (void)k.index(i).flush();
        }
      });
}

namespace {

// One row appended under the journal: a resume finds it among the rows
// after the count the begin recorded, so an equal row written earlier is
// never taken for it.
void appendOne(core::PostingJournal& j, const std::string& opKey, const std::string& table, tb::WorkArea& a,
               const core::RowFields& row, const std::function<bool(tb::WorkArea&)>& mine) {
  j.appendOp(opKey, a, mine, [&] {
    core::SelectGuard keep;
    (void)tb::workAreas().select(a.number());
    const bool held = a.isFileLocked();  // the caller's lock outlives the row
    if (!core::ADD_REC()) throw core::StepStopped{table};
    core::fillRow(a, row);
    if (!(held || a.unlock().isOk()) || !a.writeOut().isOk()) throw core::StepStopped{table};
  });
}

}  // namespace

void appendBookRow(core::PostingJournal& j, const std::string& opKey, const Book& b, tb::WorkArea& book,
                   const core::RowFields& row, const std::function<bool(tb::WorkArea&)>& mine) {
  appendOne(j, opKey, std::string(b.name), book, row, mine);
}

void appendPaymentRow(core::PostingJournal& j, const std::string& opKey, const Book& b, tb::WorkArea& payments,
                      const core::RowFields& row, const std::function<bool(tb::WorkArea&)>& mine) {
  appendOne(j, opKey, b.payments.table.name, payments, row, mine);
}

// ---------------------------------------------------------------- a goods receipt's rows

std::string ReceiptBookStep::table() const { return std::string(receivedBook().name); }

bool ReceiptBookStep::open() { return opened_.ensure(receivedBook().table, core::openWait()); }

tb::WorkArea& ReceiptBookStep::area() {
  tb::WorkArea* a = core::areaOf(receivedBook().table.alias());
  if (!a) throw core::StepStopped{table()};
  return *a;
}

bool ReceiptBookStep::mine(tb::WorkArea& a, const core::DocKey& key) const {
  return a.get("KALKULAC").flag() && long(a.get("RBR_KALK").num()) == key.number &&
         (a.get("UK_IZNOS").num() < 0) == reversing_ && (!owns_ || owns_(a));
}

double ReceiptBookStep::lastNumber(tb::WorkArea& k, const core::DocKey& key) const {
  const Book& b = receivedBook();
  const int order = k.order();
  (void)k.setOrder(0);
  if (!k.isFileLocked()) (void)k.table().recount();
  double last = 0;
  for (std::uint32_t n = k.table().recordCount(); n >= 1; --n) {
    if (!k.goTo(n).isOk()) break;
    if (k.isDeleted() || mine(k, key) || trim(k.get(b.number).text()).empty()) continue;
    last = k.get("RBR").num();
    break;
  }
  (void)k.setOrder(order);
  return last;
}

core::AmountCheck ReceiptBookStep::checkAmounts() {
  tb::WorkArea& k = area();
  for (const core::RowFields& r : rows_)
    if (core::AmountCheck c = core::tooLarge(k, r)) return c;
  if (rows_.empty()) return std::nullopt;
  return core::tooLarge(k, "RBR", lastNumber(k, core::DocKey{}) + double(rows_.size()));
}

void ReceiptBookStep::write(core::PostingJournal& j, const core::DocKey& key) {
  const Book& b = receivedBook();
  const auto opKey = [&](std::size_t i) { return std::string(b.name) + "/add" + std::to_string(i); };
  std::size_t left = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) left += j.isDone(opKey(i)) ? 0 : 1;
  if (!left) return;
  tb::WorkArea& k = area();
  core::SelectGuard keep;
  (void)tb::workAreas().select(k.number());
  if (!core::FIL_LOCK()) throw core::StepStopped{table()};
  struct Unlock {
    tb::WorkArea& k;
    ~Unlock() { (void)k.unlock(); }
  } unlock{k};
  // Numbered under the lock; the rows a cut-off run appended keep theirs.
  const double last = lastNumber(k, key);
  // A resumed run whose journal lost the records of its appends (a power
  // cut keeps the rows and loses them) counts its rows: every take-over of
  // the receipt but this one has its storno, so the rows of this run are
  // the receipt's rows of its sign beyond those of the other sign.
  std::size_t appended = 0;
  if (j.resumed()) {
    std::size_t same = 0, other = 0;
    (void)k.table().recount();
    for (std::uint32_t n = 1; n <= k.table().recordCount(); ++n) {
      if (!k.goTo(n).isOk() || k.isDeleted() || !k.get("KALKULAC").flag() ||
          long(k.get("RBR_KALK").num()) != key.number || (owns_ && !owns_(k)))
        continue;
      ++((k.get("UK_IZNOS").num() < 0) == reversing_ ? same : other);
    }
    const std::size_t before = reversing_ ? other - std::min(other, rows_.size()) : other;
    appended = same > before ? same - before : 0;
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!j.isBegun(opKey(i)) && !j.isDone(opKey(i)) && i < appended) {
      j.markDone(opKey(i));  // its row is there; its record was lost
      continue;
    }
    core::RowFields row = rows_[i];
    row.emplace_back("RBR", Value::number(last + 1 + double(i)));
    appendBookRow(j, opKey(i), b, k, row, [&](tb::WorkArea& a) { return mine(a, key); });
  }
}

std::unique_ptr<ReceiptBookStep> receiptBookStep(std::vector<core::RowFields> rows, bool reversing) {
  return std::make_unique<ReceiptBookStep>(std::move(rows), reversing);
}

namespace {

// The date of the payment that brought the payments of a document up to
// `total` (0 while they do not reach it).
DayNumber completedOn(const Book& b, tb::WorkArea& payments, std::string_view number, std::string_view partner,
                      DayNumber date, Cents total) {
  std::vector<std::pair<DayNumber, Cents>> rows;
  forEachPayment(b, payments, [&](const Payment& p) {
    if (p.number == trim(number) && p.partner == trim(partner) && p.invoiceDate == date)
      rows.emplace_back(p.paidOn, p.amount);
  });
  std::stable_sort(rows.begin(), rows.end(), [](auto& x, auto& y) { return x.first < y.first; });
  Cents sum = 0;
  for (const auto& [on, amount] : rows) {
    sum += amount;
    if (paidInFull(sum, total)) return on;
  }
  return 0;
}

}  // namespace

void changeDocumentAmounts(const Book& b, std::string_view number, std::string_view partner, DayNumber date,
                           const RowAmounts& amounts) {
  core::OpenedHere opened;
  if (!opened.ensure(b.table, core::openWait())) throw core::StepStopped{std::string(b.name)};
  tb::WorkArea& bk = *core::areaOf(b.table.alias());
  const std::uint32_t row = findDocumentRow(b, bk, number, date);
  if (!row || !bk.goTo(row).isOk()) return;
  if (!lockCurrent(bk)) throw core::StepStopped{std::string(b.name)};
  (void)bk.replace(b.total, Value::number(money::toNumber(amounts.total)));
  if (amounts.taxable)
    (void)putRateColumns(bk, b, amounts.rates);
  else
    (void)bk.replace(b.nonTaxable,
                     Value::number(money::toNumber(amounts.nonTaxable - money::cents(bk.get(b.packaging).num()))));
  const bool paid = paidInFull(money::cents(bk.get(b.paid).num()), amounts.total);
  DayNumber completed = 0;
  if (paid) {
    core::OpenedHere pays;
    if (pays.ensure(b.payments.table, core::openWait()))
      completed = completedOn(b, *core::areaOf(b.payments.table.alias()), number, partner, date, amounts.total);
  }
  (void)bk.replace(b.paidFlag, Value::logical(paid));
  (void)bk.replace(b.paidOn, Value::date(paid ? completed : 0));
  (void)bk.unlock();
  (void)bk.commit();
}

// ---------------------------------------------------------------- payments

namespace {

std::string journalPrefix(const Book& b) { return core::upper(b.payments.table.name) + "_"; }

// The payment as its journal's first record, with the book row's record and
// the payment table's row count before the payment: that record is on the
// disk before anything is written, so a resume finds the payment's row
// among the rows after the count even when the append's own begin record
// was lost with a power cut.
std::vector<std::string> paymentRecord(const Payment& p, std::uint32_t recno, std::uint32_t paymentRows) {
  return {"PAY",
          p.number,
          p.partner,
          p.partnerText,
          std::to_string(p.invoiceDate),
          std::to_string(p.amount),
          std::to_string(p.paidOn),
          p.note,
          std::to_string(recno),
          std::to_string(paymentRows)};
}

// A journal of an earlier version holds no row count: -1 then.
bool paymentOfRecord(const std::vector<std::string>& r, Payment& p, std::uint32_t& recno, long& paymentRows) {
  if ((r.size() != 9 && r.size() != 10) || r[0] != "PAY") return false;
  paymentRows = r.size() == 10 ? std::atol(r[9].c_str()) : -1;
  p.number = r[1];
  p.partner = r[2];
  p.partnerText = r[3];
  p.invoiceDate = DayNumber(std::atol(r[4].c_str()));
  p.amount = std::atoll(r[5].c_str());
  p.paidOn = DayNumber(std::atol(r[6].c_str()));
  p.note = r[7];
  recno = std::uint32_t(std::strtoul(r[8].c_str(), nullptr, 10));
  return true;
}

bool rowOfPayment(const Book& b, tb::WorkArea& book, const Payment& p) {
  return !book.isDeleted() && trim(book.get(b.number).text()) == trim(p.number) &&
         trim(book.get(b.partner).text()) == trim(p.partner) && book.get(b.date).day() == p.invoiceDate;
}

// The book row a payment names: its record when it still holds it, else
// found by number, partner and date (the book was packed since).
bool findPaymentRow(const Book& b, tb::WorkArea& book, const Payment& p, std::uint32_t recno) {
  if (recno && book.goTo(recno).isOk() && !book.eof() && rowOfPayment(b, book, p)) return true;
  std::uint32_t found = 0;
  core::forEachLive(book, [&](const core::RowView& r) {
    if (r.text(b.number) == trim(p.number) && r.text(b.partner) == trim(p.partner) &&
        r.day(b.date) == p.invoiceDate)
      found = r.recno();
    return found == 0;
  });
  return found && book.goTo(found).isOk();
}

// The two writes of a payment under its journal: the paid amount (a running
// total) with flag and date, then the payment row. A resume whose journal
// holds no begin of the row's append looks for the row after the count the
// first record holds (`paymentRows`, -1: unknown) before it appends it.
void runPayment(const Book& b, core::PostingJournal& j, tb::WorkArea& book, tb::WorkArea& payments,
                const Payment& p, long paymentRows = -1) {
  const std::string total(b.total), paidFlag(b.paidFlag), paidOn(b.paidOn);
  const bool applied = core::applyTotal(
      &j, std::string(b.name) + "/paid", book, b.paid, money::toNumber(p.amount), [&](tb::WorkArea& a) {
        const bool full = paidInFull(a.get(b.paid).num(), a.get(total).num());
        (void)a.replace(paidFlag, Value::logical(full));
        (void)a.replace(paidOn, Value::date(full ? p.paidOn : 0));
      });
  if (!applied) throw core::StepStopped{std::string(b.name)};
  (void)book.commit();
  if (p.amount == 0) return;
  core::RowFields row = paymentRow(b, p.number, p.partner, p.partnerText, p.invoiceDate, p.amount, p.paidOn);
  row.emplace_back("NAPOMENA", Value::character(p.note));
  const auto mine = [&](tb::WorkArea& a) {
    return trim(a.get(b.payments.number).text()) == trim(p.number) &&
           trim(a.get(b.payments.partner).text()) == trim(p.partner) && a.get("DAT_RAC").day() == p.invoiceDate &&
           money::cents(a.get("UPL_IZN").num()) == p.amount && a.get("DAT_UPL").day() == p.paidOn;
  };
  const std::string add = b.payments.table.name + "/add";
  if (j.resumed() && paymentRows >= 0 && !j.isBegun(add) && !j.isDone(add)) {
    bool blocked = false;
    if (core::appendedAfter(payments, std::uint32_t(paymentRows), mine, blocked)) {
      j.markDone(add);
      return;
    }
    if (blocked) throw core::StepStopped{b.payments.table.name};
  }
  appendPaymentRow(j, add, b, payments, row, mine);
}

// Finishes the cut-off payment whose journal `j` now holds; false when it
// stopped again (the journal stays).
bool resumePayment(const Book& b, core::PostingJournal& j, tb::WorkArea& book, tb::WorkArea& payments) {
  Payment p;
  std::uint32_t recno = 0;
  long paymentRows = -1;
  const auto& records = j.records();
  const auto r = std::find_if(records.begin(), records.end(), [&](const std::vector<std::string>& x) {
    return paymentOfRecord(x, p, recno, paymentRows);
  });
  if (r == records.end() || !findPaymentRow(b, book, p, recno)) {
    // Cut off before its record, or its row is gone: nothing to finish.
    j.finish();
    return true;
  }
  try {
    runPayment(b, j, book, payments, p, paymentRows);
  } catch (const core::StepStopped&) {
    j.close();
    return false;
  } catch (const core::PostingStopped&) {
    j.close();
    return false;
  }
  j.finish();
  return true;
}

}  // namespace

namespace {

// Finishes the payment run of journal `name` left behind; false when there
// was none to finish (a journal emptied by a run with nothing to do goes).
bool finishPaymentRun(const Book& b, const std::string& name, tb::WorkArea& book, tb::WorkArea& payments) {
  core::PostingJournal j;
  if (j.open("DBFVAR", name) != core::PostingJournal::Open::Resumed) {
    if (j.isOpen()) j.finish();
    return false;
  }
  return resumePayment(b, j, book, payments);
}

}  // namespace

void registerPaymentResumes() {
  for (const Book* b : {&issuedBook(), &receivedBook()}) {
    const std::string prefix = journalPrefix(*b);
    core::registerCutOffResume(prefix, "", [b, prefix](std::string_view, const std::string& name) {
      const long row = core::journalNumber(name, prefix);
      if (row <= 0) return core::ResumeOutcome{};
      core::ResumeOutcome o{core::t852("uplate uz redak ") + std::to_string(row) + core::t852(" knjige ") +
                                std::string(b->name),
                            {}};
      core::SelectGuard keep;
      if (!openPaymentTables(*b)) return o;
      (void)finishPaymentRun(*b, name, *core::areaOf(b->table.alias()), *core::areaOf(b->payments.table.alias()));
      closePaymentTables(*b);
      return o;
    });
  }
}

int finishCutOffPayments(const Book& b, tb::WorkArea& book, tb::WorkArea& payments) {
  std::error_code ec;
  const std::string folder = platform::os::mapPathForOpen(core::varText("DBFVAR"));
  const std::string prefix = journalPrefix(b);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    const std::string up = core::upper(file);
    if (up.size() > prefix.size() + 4 && up.rfind(prefix, 0) == 0 && up.substr(up.size() - 4) == ".JRN")
      names.push_back(file.substr(0, file.size() - 4));
  }
  const std::uint32_t at = book.eof() ? 0 : book.recno();
  int finished = 0;
  for (const std::string& name : names)
    if (core::PostingJournal::leftBehind("DBFVAR", name) && finishPaymentRun(b, name, book, payments)) ++finished;
  if (at) (void)book.goTo(at);
  return finished;
}

PaymentOutcome addPayment(const Book& b, tb::WorkArea& book, tb::WorkArea& payments, Cents amount, DayNumber paidOn,
                          std::string_view note) {
  PaymentOutcome out;
  if (book.eof()) return {PaymentResult::RowBusy, 0};
  if (amount == 0) return out;
  const std::uint32_t recno = book.recno();
  (void)finishCutOffPayments(b, book, payments);
  (void)book.goTo(recno);
  core::SelectGuard keep;
  core::PostingJournal j;
  const std::string name = journalPrefix(b) + std::to_string(recno);
  switch (j.open("DBFVAR", name)) {
    case core::PostingJournal::Open::Busy:
      return {PaymentResult::RowBusy, 0};
    case core::PostingJournal::Open::Failed:
      return {PaymentResult::NotWritten, 0};
    case core::PostingJournal::Open::Resumed:
      // Left between the finishing above and now: finished first.
      if (!resumePayment(b, j, book, payments)) return {PaymentResult::NotWritten, 0};
      (void)book.goTo(recno);
      if (j.open("DBFVAR", name) != core::PostingJournal::Open::Fresh) return {PaymentResult::RowBusy, 0};
      break;
    default:
      break;
  }
  if (!lockCurrent(book)) {
    j.finish();
    return {PaymentResult::RowBusy, 0};
  }
  // Read again under the lock: another station may have paid meanwhile.
  (void)book.goTo(recno);
  const Cents open = money::cents(book.get(b.total).num()) - money::cents(book.get(b.paid).num());
  if (amount < 0 || amount > open) {
    (void)book.unlock();
    j.finish();
    return {amount < 0 ? PaymentResult::Negative : PaymentResult::OverOpen, open};
  }
  Payment p{trim(book.get(b.number).text()), trim(book.get(b.partner).text()), book.get(b.partnerText).text(),
            book.get(b.date).day(), amount, paidOn, std::string(note)};
  try {
    (void)payments.table().recount();
    j.record(paymentRecord(p, recno, payments.table().recordCount()));
    runPayment(b, j, book, payments, p);
  } catch (const core::StepStopped&) {
    (void)book.unlock();
    j.close();
    return {PaymentResult::NotWritten, 0};
  } catch (const core::PostingStopped&) {
    (void)book.unlock();
    j.close();
    return {PaymentResult::NotWritten, 0};
  }
  j.finish();
  return out;
}

bool hasPayments(const Book& b, tb::WorkArea& payments, std::string_view number, std::string_view partner,
                 DayNumber invoiceDate) {
  bool found = false;
  core::forEachLive(payments, [&](const core::RowView& r) {
    found = r.text(b.payments.number) == trim(number) && r.text(b.payments.partner) == trim(partner) &&
            r.day("DAT_RAC") == invoiceDate;
    return !found;
  });
  return found;
}

void forEachPayment(const Book& b, tb::WorkArea& payments, const std::function<void(const Payment&)>& each) {
  core::forEachLive(payments, [&](const core::RowView& r) {
    each(Payment{r.text(b.payments.number), r.text(b.payments.partner), r.get(b.payments.partnerText).text(),
                 r.day("DAT_RAC"), money::cents(r.num("UPL_IZN")), r.day("DAT_UPL"), r.text("NAPOMENA")});
    return true;
  });
}

bool correctPayment(const Book&, tb::WorkArea& payments, std::uint32_t recno, Cents amount, std::string_view note) {
  if (!payments.goTo(recno).isOk() || payments.eof() || payments.isDeleted()) return false;
  if (!payments.lockRecord().isOk()) return false;
  (void)payments.replace("UPL_IZN", Value::number(money::toNumber(amount)));
  (void)payments.replace("NAPOMENA", Value::character(std::string(note)));
  return payments.unlock().isOk() && payments.commit().isOk();
}

// ---------------------------------------------------------------- reconciliation

namespace {

struct RowState {
  std::uint32_t recno;
  std::string partner, number;
  DayNumber date;
  Cents total;
  bool paid = false;
  Cents paidCents = 0;
  DayNumber paidOn = 0;
  // as read, to write back only what changed
  bool wasPaid;
  Cents wasCents;
  DayNumber wasOn;
};

struct PaymentRow {
  std::string partner, number;
  DayNumber date, paidOn;
  Cents amount;
};

using Key = std::tuple<std::string, std::string, DayNumber>;

}  // namespace

void rebuildPaidState(const Book& b, tb::WorkArea& book, tb::WorkArea& payments) {
  std::vector<RowState> rows;
  std::vector<PaymentRow> pays;
  rows.reserve(book.recordCount());
  core::forEachLive(book, [&](const core::RowView& r) {
    RowState s{r.recno(), r.text(b.partner), r.text(b.number), r.day(b.date), money::cents(r.num(b.total))};
    s.wasPaid = r.flag(b.paidFlag);
    s.wasCents = money::cents(r.num(b.paid));
    s.wasOn = r.day(b.paidOn);
    rows.push_back(std::move(s));
    return true;
  });
  forEachPayment(b, payments, [&](const Payment& p) {
    pays.push_back({p.partner, p.number, p.invoiceDate, p.paidOn, p.amount});
  });
  // Payments in the order they were made, so a row completed by several
  // payments gets the date of the one that completed it.
  std::stable_sort(pays.begin(), pays.end(), [](const PaymentRow& x, const PaymentRow& y) { return x.paidOn < y.paidOn; });

  // First pass: a payment of exactly a row's total settles that row.
  std::map<std::tuple<std::string, std::string, DayNumber, Cents>, std::vector<std::size_t>> exact;
  std::map<Key, std::vector<std::size_t>> byKey;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    exact[{rows[i].partner, rows[i].number, rows[i].date, rows[i].total}].push_back(i);
    byKey[{rows[i].partner, rows[i].number, rows[i].date}].push_back(i);
  }
  std::vector<bool> used(pays.size(), false);
  for (std::size_t p = 0; p < pays.size(); ++p) {
    auto it = exact.find({pays[p].partner, pays[p].number, pays[p].date, pays[p].amount});
    if (it == exact.end()) continue;
    for (std::size_t i : it->second) {
      if (rows[i].paid) continue;
      rows[i].paid = true;
      rows[i].paidCents = pays[p].amount;
      rows[i].paidOn = pays[p].paidOn;
      used[p] = true;
      break;
    }
  }
  // Second pass: the other payments add up on the first unpaid row of their
  // document.
  for (std::size_t p = 0; p < pays.size(); ++p) {
    if (used[p]) continue;
    auto it = byKey.find({pays[p].partner, pays[p].number, pays[p].date});
    if (it == byKey.end()) continue;
    for (std::size_t i : it->second) {
      RowState& s = rows[i];
      if (s.paid) continue;
      if (pays[p].amount == s.total) break;
      s.paidCents += pays[p].amount;
      if (s.paidCents >= s.total) {
        s.paid = true;
        s.paidOn = pays[p].paidOn;
      }
      break;
    }
  }
  for (const RowState& s : rows) {
    if (s.paid == s.wasPaid && s.paidCents == s.wasCents && s.paidOn == s.wasOn) continue;
    (void)book.goTo(s.recno);
    (void)book.replace(b.paidFlag, Value::logical(s.paid));
    (void)book.replace(b.paid, Value::number(money::toNumber(s.paidCents)));
    (void)book.replace(b.paidOn, Value::date(s.paidOn));
  }
  (void)book.commit();
}

// ---------------------------------------------------------------- the payment screens' tables

bool orderBook(tb::WorkArea& area, const Book& b, const BookOrder& order, bool withIndexes) {
  core::SelectGuard keep;
  (void)tb::workAreas().select(area.number());
  (void)area.closeIndexes();
  if (!area.createIndex(core::indexFile(core::joinWin(core::varText(order.folderVar), order.file)), order.key).isOk())
    return false;
  const std::string folder = core::varText(b.table.folder);
  for (std::size_t i = 0; withIndexes && i < b.table.indexes.size(); ++i)
    if (!core::openIndex(core::joinWin(folder, b.table.indexes[i]))) return false;
  (void)area.setOrder(1);
  return true;
}

namespace {

core::TableOpen sharedOpen(const core::CompanyTable& t, bool withIndexes) {
  const std::string folder = core::varText(t.folder);
  core::TableOpen o{core::joinWin(folder, t.name), t.alias(), {}, false, 10};
  for (std::size_t i = 0; withIndexes && i < t.indexes.size(); ++i) o.indexes.push_back(core::joinWin(folder, t.indexes[i]));
  return o;
}

// The station's payment order of the book could not be written (a full
// disk): told on row 24 with the file's name, as a refused open is.
void tellOrderNotWritten(const BookOrder& order) {
  core::SIGNAL2();
  (void)core::rowMessageUntilKey(core::t852("Datoteka ") + core::upper(order.file) +
                                 core::t852(" se ne može zapisati - uplate nisu otvorene ! (tipka)"));
}

}  // namespace

bool openPaymentTables(const Book& b) {
  if (!core::openTable(sharedOpen(b.payments.table, true))) return false;
  tb::WorkArea* book = core::openTable(sharedOpen(b.table, false));
  if (!book) {
    closePaymentTables(b);
    return false;
  }
  if (!orderBook(*book, b, b.payments.bookOrder, true)) {
    closePaymentTables(b);
    tellOrderNotWritten(b.payments.bookOrder);
    return false;
  }
  return true;
}

void closePaymentTables(const Book& b) {
  core::closeTable(b.table.alias());
  core::closeTable(b.payments.table.alias());
}

bool reconcilePayments(const Book& b) {
  closePaymentTables(b);
  // Both for this run alone: another station in the payment screens, or
  // posting into the book, keeps them, and then nothing changes.
  const bool ok = core::ensureOpen(b.table, true, 1) && core::ensureOpen(b.payments.table, true, 1);
  if (ok) {
    tb::WorkArea& book = *core::areaOf(b.table.alias());
    tb::WorkArea& payments = *core::areaOf(b.payments.table.alias());
    (void)finishCutOffPayments(b, book, payments);
    rebuildPaidState(b, book, payments);
  }
  closePaymentTables(b);
  (void)openPaymentTables(b);
  return ok;
}

std::string paymentRefusal(Cents amount, Cents open) {
  if (amount < 0) return core::t852("Iznos uplate ne može biti negativan !");
  if (amount > open)
    return core::t852("Iznos uplate je veći od neplaćenog iznosa ") +
           platform::expr::transform(Value::number(money::toNumber(open)), "999999999.99") + " !";
  return {};
}

bool packPayments(const Book& b, double wait) { return core::packTable(b.payments.table, wait); }

void editPayments(const Book& b, tb::WorkArea& payments, double packWait) {
  core::DbBrowseOptions o;
  o.aliases = {};
  o.edit = o.del = true;
  {
    core::SelectGuard keep;
    (void)tb::workAreas().select(payments.number());
    (void)core::DBBROWSE(1, 1, 23, 78, o);
  }
  payments.clearFilter();
  (void)packPayments(b, packWait);
}

}  // namespace zolt::vat
