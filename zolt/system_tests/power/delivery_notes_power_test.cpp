// A delivery note's save and its save again with the power failing at a
// seeded write, and with the disk full from a write on: the next open of
// the note finishes the cut-off run (or names it, and it is saved again),
// the note is wholly posted or not at all, and the books agree.
//
// ZOLT_POWER_SEEDS=3,17 replays seeds; ZOLT_POWER_SEEDS_COUNT=300 runs many;
// ZOLT_POWER_ALL_WRITES=1 fills the disk from every write.
#include "stock_document_power.h"

namespace zolt::documents::testing {
namespace {

// A wholesale note writes its header, journal and archive rows; a retail
// warehouse's note the trade book's and the tax book's rows too.
const std::vector<Where> kWhere = {{"wholesale", "VELEPROD", 1, 'V', false, false},
                                   {"retail", "TRGOVINA", 3, 'M', true, true}};

class DeliveryNotePower : public StockDocumentPower {};

TEST_F(DeliveryNotePower, SaveAndSaveAgainSurviveAPowerCutAtAnyWrite) {
  powerCuts(*findKind("OTP"), kWhere, {Step::Save, Step::SaveAgain}, 100, 3);
}

TEST_F(DeliveryNotePower, SaveAndSaveAgainWithTheDiskFullFromAnyWrite) {
  fullDisk(*findKind("OTP"), kWhere, {Step::Save, Step::SaveAgain}, 300);
}

}  // namespace
}  // namespace zolt::documents::testing
