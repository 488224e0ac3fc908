// count_station.cpp - a second station for the stocktaking tests:
//   count_station <work folder> <station folder> count <company name> <warehouse> <code> <quantity> <times>
//       counts `quantity` of the product `times` times cumulatively into the
//       company's count table, as the cumulative form does; prints "DONE".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zolt/core/company_tables.h"
#include "zolt/core/util.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/warehouse_documents/stocktaking.h"
#include "zolt/warehouse/support.h"

namespace core = zolt::core;
namespace wh = zolt::warehouse;

int main(int argc, char** argv) {
  if (argc != 9 || std::string(argv[3]) != "count") {
    std::fprintf(stderr, "usage: count_station <work> <station> count <company> <warehouse> <code> <qty> <times>\n");
    return 2;
  }
  zolt::partners::testing::StationConsole station;
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  core::setVarText("FIRMA", argv[4]);
  const std::optional<wh::Warehouse> w = wh::findWarehouse(argv[5]);
  if (!w || !wh::openCountTable(false, 5) || !wh::openStockCards(w->table(), false, 5, "CARDS")) return 1;
  zolt::platform::tables::WorkArea& cards = *core::areaOf("CARDS");
  if (!wh::seekCode(cards, argv[6])) return 1;
  for (int i = 0, n = std::atoi(argv[8]); i < n; ++i)
    if (!wh::recordCount(*core::areaOf("INVENT"), *w, cards, std::atof(argv[7]), true)) return 1;
  std::printf("DONE\n");
  return 0;
}
