// demo_faults.cpp - the faults of today's postings that the checks find in
// the demo company the build makes.
#include <algorithm>
#include <string>
#include <vector>

#include "zolt/system_tests/reconcile/reconcile.h"

namespace zolt::reconcile {

namespace {

struct KnownFault {
  const char* check;
  const char* kind;
  std::vector<std::string> numbers;
  const char* fault;
};

// None today: add a row while a fault of the postings is known and not yet mended.
const std::vector<KnownFault> kKnownFaults = {};

}  // namespace

const char* knownDemoFault(const Mismatch& m) {
  for (const KnownFault& k : kKnownFaults)
    if (m.check == k.check && m.kind == k.kind && std::find(k.numbers.begin(), k.numbers.end(), m.number) != k.numbers.end())
      return k.fault;
  return nullptr;
}

}  // namespace zolt::reconcile
