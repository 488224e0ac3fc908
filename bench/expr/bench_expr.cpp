// bench_expr.cpp - evaluations per second of the index key
// DTOS(DATUM)+STR(BR_DOK,6)+SIF_PRO1 against a record of three fields
// (DATUM date, BR_DOK N(6), SIF_PRO1 C(10)); also the compile cost and a
// filter condition for comparison.
#include <benchmark/benchmark.h>

#include <string_view>

#include "bench/bench_main.h"
#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/values/dates.h"

namespace {

using zolt::platform::Value;
namespace ex = zolt::platform::expr;

// Resolves the three unqualified field names to slots 0, 1 and 2 and answers each slot with the
// current record's value; next() moves every benchmark on to the following record, so each
// evaluation sees fresh data.
class RecordResolver : public ex::Resolver {
 public:
  int fieldSlot(std::string_view alias, std::string_view name) const override {
    // Any name with an alias gets -1, the same answer as an unknown field name.
    if (!alias.empty()) return -1;
    if (name == "DATUM") return 0;
    if (name == "BR_DOK") return 1;
    if (name == "SIF_PRO1") return 2;
    return -1;
  }
  // The default case serves slot 2 and any other slot, so SIF_PRO1 is the same ten-character
  // padded text for every record.
  Value fieldValue(int slot) const override {
    switch (slot) {
      case 0: return Value::date(day_);
      // Width 6 with no decimals, matching BR_DOK N(6) that STR(BR_DOK,6) formats.
      case 1: return Value::number(brDok_, 6, 0);
      default: return Value::character("A100      ");
    }
  }
  void next() {  // the next record
    ++brDok_;
    // The day cycles through 365 days from the base: brDok_ 2 gives base + 2, and 365 brings it
    // back to the base.
    day_ = base_ + static_cast<int>(brDok_) % 365;
  }

 private:
  zolt::platform::DayNumber base_ = zolt::platform::dates::fromYmd(2024, 1, 1);
  zolt::platform::DayNumber day_ = base_;
  double brDok_ = 1;
};

void BM_IndexKey(benchmark::State& state) {
  // Compiled once, outside the loop, so only evaluation and next() are timed.
  const ex::Expression key = ex::Expression::compile("DTOS(DATUM)+STR(BR_DOK,6)+SIF_PRO1");
  RecordResolver record;
  for (auto _ : state) {
    record.next();
    Value v = key.evaluate(record);
    benchmark::DoNotOptimize(v);
  }
  // Items per second is then evaluations per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexKey);

// The three parts of the key alone, to see where the time goes.
void BM_KeyPart(benchmark::State& state) {
  // state.range(0) comes from DenseRange(0, 2), so it indexes only these three entries.
  static const char* const parts[] = {"DTOS(DATUM)", "STR(BR_DOK,6)", "SIF_PRO1"};
  const ex::Expression part = ex::Expression::compile(parts[state.range(0)]);
  state.SetLabel(parts[state.range(0)]);
  RecordResolver record;
  for (auto _ : state) {
    record.next();
    Value v = part.evaluate(record);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyPart)->DenseRange(0, 2);

void BM_Filter(benchmark::State& state) {
  // Runs on the same record stream as the key, so its time compares directly with BM_IndexKey.
  const ex::Expression filter = ex::Expression::compile("BR_DOK > 100 .AND. SIF_PRO1 = 'A1' .AND. YEAR(DATUM) = 2024");
  RecordResolver record;
  for (auto _ : state) {
    record.next();
    Value v = filter.evaluate(record);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Filter);

void BM_Compile(benchmark::State& state) {
  for (auto _ : state) {
    // The compile sits inside the loop here, so its whole cost is measured; DoNotOptimize keeps
    // the result from being dropped.
    ex::Expression e = ex::Expression::compile("DTOS(DATUM)+STR(BR_DOK,6)+SIF_PRO1");
    benchmark::DoNotOptimize(e);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Compile);

}  // namespace

ZOLT_BENCHMARK_MAIN();
