// forms.cpp - the cash-register program's forms over the shared ones.
#include "kasaw/forms.h"
#include "kasaw/receipt_loop.h"

#include <functional>

#include "zolt/core/modules.h"
#include "zolt/core/output/letters.h"
#include "zolt/core/output/till_output.h"
#include "zolt/retail/print.h"
#include "zolt/retail/seam.h"

namespace zolt::kasaw {

// Binds each shared name to this program's routine through the typed seam; main runs it after the
// back office's modules, so these bindings are the ones left in place.
void registerOwnForms() {
  using namespace retail;
  core::registerFunction<ListEndForm>("POZOR", core::till::POZOR);
  core::registerFunction<ListEndForm>("POZOR2", core::till::POZOR2);
  core::registerFunction<DocumentEndForm>("POZOR3", core::till::POZOR3);
  core::registerRoutine("PISAC", [] { core::till::PISAC(); });
  // CONV_MAL is bound to the CZS conversion, wrapped in a std::function<bool()> to fit the bool
  // form.
  core::registerFunction<bool>("CONV_MAL", std::function<bool()>(core::CONV_MAL_CZS));
  core::registerFunction<DrawerForm>("OTV_LAD", openDrawerThroughBridge);
  core::registerFunction<AlarmForm>("TILL_ALARM", alarm);
}

}  // namespace zolt::kasaw
