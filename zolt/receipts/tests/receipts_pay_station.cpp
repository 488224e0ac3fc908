// receipts_pay_station.cpp - a second station of the supplier-payment tests:
// a real process on the company folder with a station folder of its own (no
// terminal; real time). Prints what it did on standard output.
//
//   receipts_pay_station <work folder> <station folder> pay <invoice> <amount> <times> <yyyymmdd>
//       opens the payment menu's tables ("OPEN"), then enters `times`
//       payments of `amount` on the KUR row of supplier invoice <invoice>
//       ("DONE")
//   receipts_pay_station <work folder> <station folder> menu <ms>
//       runs the payments menu; when it first waits for a key it says
//       "OPEN", stays there for ms (or until a file "release" appears in the
//       work folder), then leaves with Esc ("DONE")
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/receipts/payments.h"

namespace con = zolt::platform::console;
namespace tb = zolt::platform::tables;
namespace core = zolt::core;
namespace rc = zolt::receipts;

namespace {

void say(const std::string& s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void waitForRelease(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !std::filesystem::exists("release")) sleepMs(10);
}

int usage() {
  std::fprintf(stderr, "usage: receipts_pay_station <work folder> <station folder> pay|menu ...\n");
  return 2;
}

int pay(const std::string& invoice, double amount, int times, const std::string& ymd) {
  if (!rc::openPaymentTables()) return 1;
  say("OPEN");
  const zolt::platform::DayNumber on = zolt::platform::dates::stod(ymd);
  for (int i = 0; i < times; ++i) {
    tb::WorkArea& k = *core::areaOf("KUR");
    (void)k.goTop();
    while (!k.eof() && (k.isDeleted() || core::trim(k.get("BR_UFA").text()) != invoice)) (void)k.skip(1);
    if (k.eof()) return 1;
    if (const std::string why = rc::recordPayment(zolt::money::cents(amount), on, "B"); !why.empty()) {
      std::fprintf(stderr, "refused: %s\n", why.c_str());
      return 1;
    }
  }
  rc::closePaymentTables();
  say("DONE");
  return 0;
}

// The first key asked without a time limit is announced and given as Esc
// after `holdMs`; later ones are Esc at once.
class MenuBackend final : public con::Backend {
 public:
  explicit MenuBackend(int holdMs) : holdMs_(holdMs) {}
  void present(const con::Screen&) override {}
  int readKey(con::TimePoint deadline) override {
    if (deadline != con::TimePoint::max()) {
      sleepMs(5);
      return 0;
    }
    if (!announced_) {
      announced_ = true;
      say("OPEN");
      waitForRelease(holdMs_);
    }
    return con::keys::kEsc;
  }

 private:
  int holdMs_;
  bool announced_ = false;
};

int menu(int ms, zolt::partners::testing::StationConsole& station) {
  MenuBackend backend(ms);
  con::Console console(backend, station.clock, station.tones);
  con::ConsoleScope scope(console);
  rc::KAL_UPL();
  say("DONE");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[3];
  zolt::partners::testing::StationConsole station;
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  core::setVarText("ADR_AKT", "adr_1");
  if (mode == "pay" && argc == 8) return pay(argv[4], std::atof(argv[5]), std::atoi(argv[6]), argv[7]);
  if (mode == "menu" && argc == 5) return menu(std::atoi(argv[4]), station);
  return usage();
}
