// shop_receipt_station.cpp - a second till for the shop goods receipt tests:
//   shop_receipt_station <work folder> <station folder> save <warehouse> <seen> <code> <price>
//       saves an open receipt of one item under the number after `seen`, as
//       MAL_ULAZ does, and prints "SAVED <number>".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kasaw/shop_receipt.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/warehouse/support.h"

namespace core = zolt::core;
namespace rc = zolt::receipts;

int main(int argc, char** argv) {
  if (argc != 8 || std::string(argv[3]) != "save") {
    std::fprintf(stderr, "usage: shop_receipt_station <work> <station> save <warehouse> <seen> <code> <price>\n");
    return 2;
  }
  zolt::partners::testing::StationConsole station;
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  const std::optional<zolt::warehouse::Warehouse> w = zolt::warehouse::findWarehouse(argv[4]);
  if (!w) return 1;
  zolt::warehouse::setActiveWarehouse(*w);
  const int seen = std::atoi(argv[5]);
  rc::OpenReceipt r;
  r.number = seen + 1;
  r.supplier = std::string("STANICA ") + argv[2];
  r.date = zolt::platform::dates::today();
  r.warehouse = w->name;
  r.shop = w->pos;
  r.lines.push_back({1, argv[6], "STAVKA", 25, std::atof(argv[7])});
  if (!zolt::kasaw::addMissingCards(r.lines)) return 1;
  const rc::OpenSave s = rc::saveOpenReceipt(r, seen);
  if (s.result != rc::OpenSave::Result::Saved) return 1;
  std::printf("SAVED %ld\n", s.number);
  return 0;
}
