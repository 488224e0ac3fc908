// demo_faults.cpp - the faults of today's postings that the checks find in
// the demo company the build makes.
#include <algorithm>
#include <string>
#include <vector>

#include "zolt/core/tests/reconcile/reconcile.h"

namespace zolt::reconcile {

namespace {

// One known fault of the demo data. A mismatch belongs to it when its check and kind equal these
// fields and its number is one of `numbers`; `fault` is the explanation returned for it.
struct KnownFault {
  const char* check;
  const char* kind;
  std::vector<std::string> numbers;
  const char* fault;
};

const KnownFault kKnownFaults[] = {
    {"book columns", "KIR", {"6", "16"},
     "KIR rows whose columns do not add up to their total: the invoice total takes the document discount once on "
     "the whole amount while the book's bases take it line by line (demo invoice 6: 81.86 in the columns, 81.85 "
     "in UK_IZNOS), and an export invoice books its packaging fee in NEOPOREZIV and again in NPOR_UK (demo "
     "invoice 16: 163.20 against 162.36)"},
};

}  // namespace

// Scans the table in order and returns the explanation of the first entry whose check, kind and
// number all equal the mismatch's. Returns nullptr when none does, for example for a KIR row
// numbered other than 6 or 16.
const char* knownDemoFault(const Mismatch& m) {
  for (const KnownFault& k : kKnownFaults)
    if (m.check == k.check && m.kind == k.kind && std::find(k.numbers.begin(), k.numbers.end(), m.number) != k.numbers.end())
      return k.fault;
  return nullptr;
}

}  // namespace zolt::reconcile
