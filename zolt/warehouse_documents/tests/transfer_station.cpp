// transfer_station.cpp - a second station of the transfer tests: a real
// process on the company folder with a station folder of its own.
//
//   transfer_station <work folder> <station folder> hold <ms>
//       locks the open transfer's header as entry and take-over do, prints
//       "HELD", holds it for ms, prints "FREE"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "zolt/partners/tests/station_setup.h"
#include "zolt/warehouse_documents/transfer.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  zolt::partners::testing::StationConsole console;
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  const std::string what = argv[3];
  if (what == "hold" && argc == 5) {
    zolt::warehouse::TransferHeaderLock lock(false, 5);
    if (!lock.ok()) return 1;
    std::printf("HELD %s\n", lock.header().number.c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[4])));
    std::printf("FREE\n");
    std::fflush(stdout);
    return 0;
  }
  return 2;
}
