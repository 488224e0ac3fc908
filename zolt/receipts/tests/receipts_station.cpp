// receipts_station.cpp - a second station of the goods-receipt tests: a real
// process on the company folder with a station folder of its own (no
// terminal; real time). Prints what it did on standard output.
//
//   receipts_station <work folder> <station folder> number <ms>
//       "Upis-ispravak" of a new domestic receipt: the number proposed, the
//       prompt kept open ("PROPOSED") for ms, then confirmed and the header
//       left with Esc; a number taken meanwhile is refused ("REFUSED") and
//       the entry is made again ("GOT n" with the number of the register's
//       new row)
//   receipts_station <work folder> <station folder> open <ms>
//       "Upis-ispravak" of the domestic receipt the counter proposes (one
//       that exists: the test made its rows), kept open at its header
//       ("OPEN") for ms, then left with Esc ("CLOSED")
//   receipts_station <work folder> <station folder> take <1|2> <n> [<ms>]
//       waits ms (or for "release"), then takes receipt n of the kind over
//       ("DONE", or "NOT DONE <row-24 text>")
// Each wait ends early when a file "release" appears in the work folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/tone.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/take_over.h"
#include "zolt/warehouse/support.h"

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

// The keys of a user: each a key, or a step run before the key is given
// (a message, a wait); Esc once the script is spent. Timed waits pass.
class ScriptBackend final : public con::Backend {
 public:
  struct Step {
    int key;
    std::function<void()> before;
  };
  std::deque<Step> script;
  void present(const con::Screen&) override {}
  int readKey(con::TimePoint deadline) override {
    if (deadline != con::TimePoint::max()) {
      sleepMs(5);
      return 0;
    }
    if (script.empty()) return con::keys::kEsc;
    Step s = script.front();
    script.pop_front();
    if (s.before) s.before();
    return s.key;
  }
};

// The live domestic register numbers.
std::vector<long> domesticNumbers() {
  std::vector<long> out;
  core::OpenedHere opened;
  if (!opened.ensure({"KLK_IMNK", {"klk_imnk"}})) return out;
  (void)core::forEachLive(*core::areaOf("KLK_IMNK"), [&](const core::RowView& r) {
    if (core::trim(r.text("BAZA_ZAP")) == "KALK_02") out.push_back(long(r.num("RBR_KALK")));
    return true;
  });
  return out;
}

int number(ScriptBackend& b, int ms) {
  for (int tries = 0; tries < 5; ++tries) {
    // The kind (domestic, the menu's default), the number as proposed; the
    // register as it was when the number is confirmed.
    // The register while the entry stands at its date (a number left there
    // unsaved goes again with the entry).
    std::vector<long> before, during;
    b.script = {{con::keys::kEnter, {}},
                {con::keys::kEnter, [&] {
                   if (tries == 0) {
                     say("PROPOSED");
                     waitForRelease(ms);
                   }
                   before = domesticNumbers();
                 }},
                {con::keys::kEsc, [&] { during = domesticNumbers(); }}};
    rc::KAL_ULAZ();
    for (long n : during)
      if (std::find(before.begin(), before.end(), n) == before.end()) {
        say("GOT " + std::to_string(n));
        return 0;
      }
    say("REFUSED");
  }
  return 1;
}

int open(ScriptBackend& b, int ms) {
  b.script = {{con::keys::kEnter, {}},
              {con::keys::kEnter, {}},
              {con::keys::kEsc, [&] {
                 say("OPEN");
                 waitForRelease(ms);
               }}};
  rc::KAL_ULAZ();
  say("CLOSED");
  return 0;
}

int take(con::Console& c, int kind, long n, int ms) {
  waitForRelease(ms);
  const rc::TakeOverOutcome r = rc::takeOver(kind == 1 ? rc::ReceiptKind::Import : rc::ReceiptKind::Domestic, n);
  say(r.done ? "DONE" : "NOT DONE " + r.message + " " + core::trim(c.screen().rowText(24)));
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: receipts_station <work folder> <station folder> number|open|take ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[3];
  ScriptBackend backend;
  con::SystemClock clock;
  con::SilentTones tones;
  con::Console console{backend, clock, tones};
  con::ConsoleScope scope{console};
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  core::setVarText("ADR_AKT", "adr_2");
  if (const auto w = zolt::warehouse::findWarehouse("VELEPROD")) zolt::warehouse::setActiveWarehouse(*w);
  if (mode == "number" && argc == 5) return number(backend, std::atoi(argv[4]));
  if (mode == "open" && argc == 5) return open(backend, std::atoi(argv[4]));
  if (mode == "take" && (argc == 6 || argc == 7))
    return take(console, std::atoi(argv[4]), std::atol(argv[5]), argc == 7 ? std::atoi(argv[6]) : 0);
  return usage();
}
