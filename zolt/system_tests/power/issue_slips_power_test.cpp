// An issue slip's save with the power failing at a seeded write, and with
// the disk full from a write on: the next open of the slip finishes the
// cut-off save (or names it, and it is saved again), the slip is wholly
// posted or not at all, and the books agree.
//
// ZOLT_POWER_SEEDS=3,17 replays seeds; ZOLT_POWER_SEEDS_COUNT=300 runs many;
// ZOLT_POWER_ALL_WRITES=1 fills the disk from every write.
#include "stock_document_power.h"

namespace zolt::documents::testing {
namespace {

// A slip of the material warehouse: its header, journal and archive rows.
const std::vector<Where> kMaterial = {{"material", "MATERIJAL", 4, 'A', false, false}};

class IssueSlipPower : public StockDocumentPower {};

TEST_F(IssueSlipPower, SaveSurvivesAPowerCutAtAnyWrite) {
  powerCuts(*findKind("IZD"), kMaterial, {Step::Save}, 100, 8);
}

TEST_F(IssueSlipPower, SaveWithTheDiskFullFromAnyWrite) { fullDisk(*findKind("IZD"), kMaterial, {Step::Save}, 300); }

}  // namespace
}  // namespace zolt::documents::testing
