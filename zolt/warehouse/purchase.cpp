// purchase.cpp - the purchase-price reconciliation (SKL_USK_NAB).
#include "zolt/warehouse/journal.h"

#include "zolt/core/util.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace {
std::function<bool(int)> g_phaseHook;
}

void setPhaseHook(std::function<bool(int)> hook) { g_phaseHook = std::move(hook); }

bool reconcilePurchasePrices() { return false; }

void SKL_USK_NAB() {
  if (!reconcilePurchasePrices()) message24(core::t852("Usklada nabavnih cijena nije napravljena. (tipka)"));
}

}  // namespace zolt::warehouse
