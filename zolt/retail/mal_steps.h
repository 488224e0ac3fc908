// mal_steps.h - the day-end and the manual daily takings as runs of the
// document kind "MAL": each table owner's write a step of the run, all run
// by the kit under the one posting journal.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zolt/core/posting_steps.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/vat_rows/books.h"

namespace zolt::retail {

// The kind of both runs.
const documents::DocumentKind& dayKind();

// A table owner's write as a step: `write` makes its writes repeatable
// through the journal it is given (ops, appends found again, running
// totals); `open` finds what it needs before the first write of the run,
// `check` the first amount its field cannot hold.
class OwnerStep : public core::PostingStep {
 public:
  using Write = std::function<void(core::PostingJournal&)>;
  OwnerStep(std::string table, Write write, std::function<bool()> open = {},
            std::function<core::AmountCheck()> check = {})
      : table_(std::move(table)), write_(std::move(write)), open_(std::move(open)), check_(std::move(check)) {}
  std::string table() const override { return table_; }
  bool open() override { return !open_ || open_(); }
  core::AmountCheck checkAmounts() override { return check_ ? check_() : std::nullopt; }
  void remove(core::PostingJournal&, const core::DocKey&) override {}
  void write(core::PostingJournal& j, const core::DocKey&) override { write_(j); }

 private:
  std::string table_;
  Write write_;
  std::function<bool()> open_;
  std::function<core::AmountCheck()> check_;
};

// The steps owning a row of the takings in the book of issued invoices and
// in its payments, as the kind's books say: its payment row (KIR_UPL, the
// kind writing kIssuedPayments) under the journal key `key` + "/kirupl",
// then its book row (KIR, kIssuedBook) under `key` + "/kir"; each found
// again after a cut by its number, partner text and date among the rows
// appended since its begin. `row` is asked when the step writes (nothing
// is written when `skip` says so then); the book and its payments must be
// open under their aliases.
void addTakingsSteps(std::vector<std::unique_ptr<core::PostingStep>>& steps, const std::string& key,
                     std::function<vat::TakingsRow()> row, std::function<bool()> skip = {});

}  // namespace zolt::retail
