// station_setup.h - what a station process of the two-station tests sets up
// before its work: the working folder, the company's folders with a station
// folder of its own, stored expressions reading variables by name, and
// run-time errors told on stderr.
#pragma once
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/tone.h"

#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"

namespace zolt::partners::testing {

// The console of a station process without a terminal: waits pass in real
// time; a key asked without a time limit is Enter.
class EnterBackend final : public platform::console::Backend {
 public:
  void present(const platform::console::Screen&) override {}
  int readKey(platform::console::TimePoint deadline) override {
    if (deadline != platform::console::TimePoint::max()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 0;
    }
    return platform::console::keys::kEnter;
  }
};
struct StationConsole {
  EnterBackend backend;
  platform::console::SystemClock clock;
  platform::console::SilentTones tones;
  platform::console::Console console{backend, clock, tones};
  platform::console::ConsoleScope scope{console};
};

inline void setUpStation(const char* workFolder, const char* stationFolder) {
  namespace tb = platform::tables;
  std::filesystem::current_path(workFolder);
  tb::workAreas().setVariableLookup(platform::expr::lookupVariable);
  tb::setRuntimeErrorHandler([](const tb::Status& s) { std::fprintf(stderr, "error: %s\n", s.message().c_str()); });
  core::setVarText("MEMVAR", "MEM");
  core::setVarText("DBFVAR", "JADRAN\\DBF");
  core::setVarText("DBF2VAR", stationFolder);
}

}  // namespace zolt::partners::testing
