// main.cpp - kasaw, the cash-register program: the back office's modules,
// the program's own routines over them, then its own start.
#include "kasaw/start.h"
#include "zolt/core/session.h"
#include "zolt/modules/backoffice.h"

int main() {
  return zolt::core::runOnTerminal("kasaw", [] {
    zolt::modules::registerBackOfficeModules();
    zolt::kasaw::registerTillProgram();
    return zolt::kasaw::MAIN();
  });
}
