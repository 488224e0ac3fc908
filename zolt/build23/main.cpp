// main.cpp - zolt23w, the back-office program: the real terminal, then MAIN.
// Every way out restores the terminal; the single-instance file is released
// by MAIN, or by the end of the process on a fatal error.

#include "zolt/core/kill_point.h"
#include "zolt/core/session.h"
#include "zolt/modules/backoffice.h"

int main() {
  return zolt::core::runOnTerminal("zolt23w", [] {
    zolt::modules::registerBackOfficeModules();
    zolt::core::armKillPointFromEnvironment();
    return zolt::core::MAIN();
  });
}
