// year_trading.h - the documents of the benchmark's year, entered headless
// through the system's own routines as the demo programs enter theirs:
// invoices line by line through the line editor's store (the cards move)
// and posted by FAK_POH; goods receipts numbered through their counter and
// taken over; till receipts sold from the shop's cards, saved and fiscalised
// by MAL_POH, each day settled by MAL_KONT. The fiscal answers come
// in-process: the exchange's wait answers each request with the fiscal
// double's answer as it pauses.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/retail/till.h"
#include "zolt/warehouse/support.h"

namespace zolt::bench::year {

using platform::DayNumber;

// Invoice `number` of the year's `seq`-th invoice, dated `day`; false after
// a message on stderr.
bool postInvoice(int number, long seq, DayNumber day);
// Postings saved again after a refusal (a table another station held).
long repeatedPostings();
// The `seq`-th goods receipt, entered and taken over on `day` (into the
// wholesale warehouse, the book of received invoices written).
bool postReceipt(long seq, DayNumber day);

// The shop's till: settings from SETUP, the fiscal answers in-process.
class Till {
 public:
  explicit Till(platform::console::TestKit& kit);
  ~Till();
  Till(const Till&) = delete;
  Till& operator=(const Till&) = delete;
  bool ready() const { return ready_; }
  // The `seq`-th till receipt, sold on `day`, saved and fiscalised.
  bool sell(long seq, DayNumber day);
  // "Obračun utrška" of the day, answered as a cashier does; true when the
  // station holds no receipt afterwards.
  bool settle();
  long fiscalised() const;

 private:
  struct Answering;
  bool openLoopTables();
  platform::console::TestKit& kit_;
  retail::TillSettings settings_;
  std::optional<warehouse::Warehouse> shop_;
  std::unique_ptr<Answering> answering_;
  bool ready_ = false;
};

}  // namespace zolt::bench::year
