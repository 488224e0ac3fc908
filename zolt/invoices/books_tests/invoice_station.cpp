// invoice_station.cpp - a second station of the invoice books' two-station
// tests: a real process on the company folder with a station folder of its
// own (no terminal; real time), started by LinesTest::startStation.
//
//   invoice_station <work folder> <station folder> pay <invoice n> <amount> <times> <yyyymmdd>
//       opens the payment menu's tables (prints "OPEN"), then enters `times`
//       payments of `amount` on the invoice's book row; prints "DONE"
//   invoice_station <work folder> <station folder> in storno|uplate <ms>
//       runs "Storniranje" or "Uplate"; when it first waits for a key it
//       prints "OPEN", stays there for ms, then leaves with Esc; "DONE"
//   invoice_station <work folder> <station folder> hold <table> E|S <ms>
//       opens a table of the company exclusively (E, as the invoice entry
//       has its line table) or shared (S); prints "LOCKED", then "FREE"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/tone.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/invoices/payments.h"
#include "zolt/invoices/storno.h"
#include "zolt/invoices/tables.h"
#include "zolt/partners/tests/station_setup.h"

namespace con = zolt::platform::console;
namespace tb = zolt::platform::tables;
namespace core = zolt::core;
namespace inv = zolt::invoices;
using zolt::platform::Value;

namespace {

// Waits pass in real time. The first key asked without a time limit is
// announced and given as Esc after `holdMs`; later ones are Esc at once.
class Station final : public con::Backend {
 public:
  explicit Station(int holdMs) : holdMs_(holdMs) {}
  void present(const con::Screen&) override {}
  int readKey(con::TimePoint deadline) override {
    if (deadline != con::TimePoint::max()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 0;
    }
    if (!announced_) {
      announced_ = true;
      std::printf("OPEN\n");
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_));
    }
    return con::keys::kEsc;
  }

 private:
  int holdMs_;
  bool announced_ = false;
};

int usage() {
  std::fprintf(stderr, "usage: invoice_station <work folder> <station folder> pay|in|hold ...\n");
  return 2;
}

int pay(int n, double amount, int times, const std::string& ymd) {
  if (!inv::openPaymentTables()) return 1;
  std::printf("OPEN\n");
  std::fflush(stdout);
  const zolt::platform::DayNumber on = zolt::platform::dates::stod(ymd);
  for (int i = 0; i < times; ++i) {
    tb::WorkArea& k = *inv::areaOf("KIR");
    (void)k.goTop();
    while (!k.eof() && (k.isDeleted() || core::trim(k.get("BR_IFA").text()) != std::to_string(n))) (void)k.skip(1);
    if (k.eof()) return 1;
    if (const std::string why = inv::recordPayment(amount, on, "B"); !why.empty()) {
      std::fprintf(stderr, "refused: %s\n", why.c_str());
      return 1;
    }
  }
  inv::closePaymentTables();
  std::printf("DONE\n");
  return 0;
}

int hold(const std::string& table, bool exclusive, int ms) {
  tb::WorkAreas s;
  const std::string path = core::tableFile(core::joinWin(core::varText("DBFVAR"), table));
  tb::UseOptions o;
  o.alias = "HELD";
  o.share = exclusive ? tb::lock::Share::Exclusive : tb::lock::Share::Shared;
  if (!s.use(path, o).isOk()) return 1;
  std::printf("LOCKED\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  (void)s.closeAll();
  std::printf("FREE\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[3];
  Station backend(mode == "in" && argc == 6 ? std::atoi(argv[5]) : 0);
  zolt::partners::testing::StationConsole console(backend);
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  core::setVarText("ADR_AKT", "adr_1");
  if (mode == "pay" && argc == 8) return pay(std::atoi(argv[4]), std::atof(argv[5]), std::atoi(argv[6]), argv[7]);
  if (mode == "hold" && argc == 7) return hold(argv[4], std::string(argv[5]) == "E", std::atoi(argv[6]));
  if (mode == "in" && argc == 6) {
    if (std::string(argv[4]) == "storno") inv::FAK_BRIS();
    else if (std::string(argv[4]) == "uplate") inv::FAK_UPLA();
    else return usage();
    std::printf("DONE\n");
    return 0;
  }
  return usage();
}
