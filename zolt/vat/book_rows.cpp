// book_rows.cpp - KUR rows of a goods receipt's posting.
#include "zolt/vat/book_rows.h"

#include "zolt/core/net.h"
#include "zolt/core/util.h"
#include "zolt/vat/books.h"

namespace zolt::vat {

namespace tb = platform::tables;
using platform::Value;

namespace {

class ReceiptBookStep : public core::RowsStep {
 public:
  using RowsStep::RowsStep;
  void write(core::PostingJournal& j, const core::DocKey& key) override {
    tb::WorkArea& k = area();
    core::SelectGuard keep;
    (void)tb::workAreas().select(k.number());
    const bool locked = !j.isDone(table_.name + "/add");
    if (locked) {
      if (!core::FIL_LOCK()) throw core::StepStopped{table_.name};
      // The book's next number: the last live row's RBR + 1 (a cut-off
      // run's own rows and a row it could not fill do not count).
      double last = 0;
      for (std::uint32_t n = k.recordCount(); n >= 1; --n) {
        (void)k.goTo(n);
        if (k.isDeleted() || matches_(k, key) || core::trim(k.get("BR_UFA").text()).empty()) continue;
        last = k.get("RBR").num();
        break;
      }
      for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].emplace_back("RBR", Value::number(last + 1 + double(i)));
    }
    try {
      RowsStep::write(j, key);
    } catch (...) {
      (void)k.unlock();
      throw;
    }
    if (tb::WorkArea* a = core::areaOf(table_.alias())) (void)a->unlock();
  }
};

}  // namespace

std::unique_ptr<core::RowsStep> receiptBookStep(std::vector<core::RowFields> rows, bool reversing) {
  auto matches = [reversing](tb::WorkArea& a, const core::DocKey& key) {
    return a.get("KALKULAC").flag() && long(a.get("RBR_KALK").num()) == key.number &&
           (a.get("UK_IZNOS").num() < 0) == reversing;
  };
  auto step = std::make_unique<ReceiptBookStep>(receivedBook().table, matches, core::RowsStep::Finder{}, std::move(rows));
  step->setWriteOnly();
  return step;
}

}  // namespace zolt::vat
