// takeover_station.cpp - a second station of the take-over tests: a real
// process on the company folder with a station folder of its own (no
// terminal; real time). Prints what it did on standard output.
//
//   takeover_station <work folder> <station folder> list <O|I|P> <n> <invoice>
//       reads the source headers as the take-over list shows them ("SHOWN n"
//       when n is listed), waits for a file "release" in the work folder,
//       then takes n over as invoice `invoice` ("CREATED", or "REFUSED <text>")
//   takeover_station <work folder> <station folder> delete <O|I|P> <n>
//       waits for "release", then deletes or reverses n as the storno list
//       does ("DONE", or "REFUSED <text>")
//   takeover_station <work folder> <station folder> open <O|I|P> <n>
//       opens n in its own entry, which first finishes any run of it left
//       cut off ("OPENED" and the row-24 text)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <array>
#include <optional>
#include <string>
#include <thread>

#include "zolt/core/live_rows.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/saving.h"
#include "zolt/invoices/take_over.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/warehouse/support.h"

namespace core = zolt::core;
namespace inv = zolt::invoices;
namespace tb = zolt::platform::tables;

namespace {

void say(const std::string& s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}

void waitForRelease() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end && !std::filesystem::exists("release"))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string utf8(const std::string& cp852) { return zolt::platform::cp::cp852ToUtf8(cp852); }

int list(char kind, int n, int invoice) {
  const zolt::documents::DocumentKind& k = inv::sourceKind(kind);
  {
    core::TableUse headers(k.header.table());
    if (!headers.ok()) return 1;
    bool shown = false;
    core::forEachLive(*headers, [&](const core::RowView& h) {
      const std::string s = h.text("STATUS");
      if (long(h.num(k.numberField)) == n && (s == "P" || s == "p") && !h.flag("PREU")) shown = true;
      return true;
    });
    if (!shown) return 1;
    say("SHOWN " + std::to_string(n));
  }
  waitForRelease();
  std::array<std::string, 6> footer;
  for (std::string& f : footer) f = std::string(78, ' ');
  const inv::TakeOverOutcome o = inv::createFromSource({kind, n}, invoice, footer);
  say(o.result == inv::TakeOverResult::Created ? "CREATED" : "REFUSED " + utf8(o.message));
  return 0;
}

int remove(char kind, int n) {
  waitForRelease();
  const zolt::documents::SaveResult r = zolt::documents::stornoDocument(inv::sourceKind(kind), n);
  say(r.complete ? "DONE" : "REFUSED " + utf8(r.failedTable));
  return 0;
}

int open(char kind, int n) {
  inv::registerTakeOverRoutines();
  say("OPENED " + utf8(zolt::documents::finishCutOff(inv::sourceKind(kind), n)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string mode = argv[3];
  zolt::partners::testing::StationConsole station;
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  core::setVarText("R1_R2", "1");
  core::setVarText("ADR_AKT", "adr_1");
  core::setVarText("VRSKL", "V");
  if (const std::optional<zolt::warehouse::Warehouse> w = zolt::warehouse::findWarehouse("VELEPROD"))
    zolt::warehouse::setActiveWarehouse(*w);
  if (mode == "list" && argc == 7) return list(argv[4][0], std::atoi(argv[5]), std::atoi(argv[6]));
  if (mode == "delete" && argc == 6) return remove(argv[4][0], std::atoi(argv[5]));
  if (mode == "open" && argc == 6) return open(argv[4][0], std::atoi(argv[5]));
  return 2;
}
