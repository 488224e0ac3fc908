// lines_station.cpp - a second station of the line editor's two-station
// tests: a real process on the company folder with a station folder of its
// own (no terminal; real time).
//
//   lines_station <work folder> <station folder> hold <warehouse n> <code> <ms>
//       locks the card, prints "LOCKED", holds it for ms, prints "FREE"
//   lines_station <work folder> <station folder> sell <warehouse> <code> <lines> <document n>
//       sells the product line by line (quantity 1) on invoice lines FA_<n>,
//       each card change under its record lock; prints "DONE"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/tone.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/partners/common.h"
#include "zolt/lines/editor.h"

namespace con = zolt::platform::console;
namespace tb = zolt::platform::tables;
namespace core = zolt::core;
using zolt::platform::Value;
using namespace zolt::partners::lines;

namespace {

int usage() {
  std::fprintf(stderr, "usage: lines_station <work folder> <station folder> hold|sell ...\n");
  return 2;
}

int hold(int n, const std::string& code, int ms) {
  const std::string win = core::joinWin(core::varText("DBFVAR"), "skl_" + std::to_string(n));
  if (!zolt::core::openTable(
          zolt::partners::tableAt(win, "skl", {core::joinWin(core::varText("DBFVAR"), "s_s1_" + std::to_string(n))})))
    return 1;
  tb::WorkArea& a = tb::workAreas().current();
  (void)a.seek(Value::character(zolt::partners::padded(code, 15)));
  if (!a.found() || !a.lockRecord().isOk()) return 1;
  std::printf("LOCKED\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  (void)a.unlock();
  std::printf("FREE\n");
  std::fflush(stdout);
  return 0;
}

int sell(const std::string& warehouse, const std::string& code, int lines, int document) {
  if (!PROM_SKL(warehouse)) return 1;
  Context ctx;
  ctx.kind = DocKind::Invoice;
  ctx.dBaza = "FA_" + std::to_string(document);
  const std::string win = core::joinWin(core::varText("DBFVAR"), ctx.dBaza);
  if (!tb::DbfTable::create(core::tableFile(win), lineFields(ctx.kind), true).isOk()) return 1;
  if (!zolt::core::openTable(zolt::partners::tableAt(win, ctx.dBaza, {}, true))) return 1;
  for (int i = 0; i < lines; ++i) {
    if (!findProduct(code)) return 1;
    Line l = lineFromCard(ctx, *activeWarehouse(), DOK_IN1(ctx));
    if (!storeNewLine(ctx, l)) return 1;
  }
  std::printf("DONE\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[3];
  zolt::partners::testing::StationConsole station;
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  if (mode == "hold" && argc == 7) return hold(std::atoi(argv[4]), argv[5], std::atoi(argv[6]));
  if (mode == "sell" && argc == 8) return sell(argv[4], argv[5], std::atoi(argv[6]), std::atoi(argv[7]));
  return usage();
}
