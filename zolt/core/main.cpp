// main.cpp - zolt23w, the back-office program: the real terminal, then MAIN.
// Every way out restores the terminal; the single-instance file is released
// by MAIN, or by the end of the process on a fatal error.
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "zolt/core/file_faults.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/terminal.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/session.h"
#ifdef ZOLT_HAVE_OUTPUT
#include "zolt/core/output/routines.h"
#endif
#ifdef ZOLT_HAVE_WAREHOUSE
#include "zolt/warehouse/menu.h"
#endif
#ifdef ZOLT_HAVE_SERVICE
#include "zolt/service/service.h"
#endif
#ifdef ZOLT_HAVE_PARTNERS
#include "zolt/partners/routines.h"
#endif
#ifdef ZOLT_HAVE_RETAIL
#include "zolt/retail/menu.h"
#endif

namespace con = zolt::platform::console;

namespace {

// The routines of the module libraries, called by name from menus and hot keys.
void registerModuleRoutines() {
#ifdef ZOLT_HAVE_OUTPUT
  zolt::core::registerOutputRoutines();
#endif
#ifdef ZOLT_HAVE_WAREHOUSE
  zolt::warehouse::registerWarehouseRoutines();
#endif
#ifdef ZOLT_HAVE_SERVICE
  zolt::service::registerServiceRoutines();
#endif
#ifdef ZOLT_HAVE_PARTNERS
  zolt::partners::registerPartnerRoutines();
#endif
#ifdef ZOLT_HAVE_RETAIL
  zolt::retail::registerRetailRoutines();
#endif
}

}  // namespace

int main() {
  try {
    con::SystemClock clock;
    auto terminal = con::TerminalBackend::open(clock);
    con::BellTones tones([&] { terminal->bell(); },
                         [&] { return std::chrono::duration<double>(clock.now().time_since_epoch()).count(); },
                         [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
    con::Console console(*terminal, clock, tones);
    con::ConsoleScope scope(console);
    zolt::platform::tables::setTerminalRestoreHook([] { con::restoreTerminal(); });
    // Missing and damaged files are told on screen in Croatian; the routine
    // that met one gives up its step.
    zolt::core::installFaultHandler();
    registerModuleRoutines();
    int status = zolt::core::MAIN();
    con::restoreTerminal();
    return status;
  } catch (const std::exception& e) {
    con::restoreTerminal();
    std::fprintf(stderr, "zolt23w: %s\n", e.what());
    return 1;
  }
}
