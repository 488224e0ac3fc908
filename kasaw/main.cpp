// main.cpp - kasaw, the cash-register program: the back office's modules,
// the program's own routines over them, then its own start.
#include "kasaw/forms.h"
#include "kasaw/start.h"
#include "zolt/core/kill_point.h"
#include "zolt/core/session.h"
#include "zolt/modules/backoffice.h"

int main() {
  return zolt::core::runOnTerminal("kasaw", [] {
    zolt::modules::registerBackOfficeModules();
    zolt::kasaw::registerTillProgram();
    zolt::kasaw::registerOwnForms();
    zolt::core::armKillPointFromEnvironment();
    return zolt::kasaw::MAIN();
  });
}
