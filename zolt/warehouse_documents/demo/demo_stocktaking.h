// demo_stocktaking.h - the demo company's past stocktaking of the wholesale
// warehouse, for the build-time demo program.
#pragma once

namespace zolt::warehouse::demo {

// Counts a few cards of the wholesale warehouse "VELEPROD" (two of them
// differing from their stock) and takes the counts over through the real
// take-over on a day of this year before today: cards, "INV" journal rows and
// the archive INVENTUR. The active warehouse and the day come back as they
// were. False (told on stderr) when the take-over could not run.
bool recordDemoStocktaking();

}  // namespace zolt::warehouse::demo
