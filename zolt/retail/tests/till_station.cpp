// till_station.cpp - a till station as a process of its own, for the tests
// that kill a station or run two at once (real time, no terminal).
//
//   till_station <work folder> <station folder> <till n> <fiscal folder> sell "<script>"
//       the receipt loop of salesperson 01 (MAL_UNB1) on the scripted keys
//   till_station ... fiscalise
//       "Naknadna fiskaliz." (NAK_FISK)
//   till_station ... settle <first> <last> [gate file]
//       the day-end settlement of the receipt range, without its screens,
//       once the gate file exists
//   till_station ... routine <name> "<script>"
//       a routine of the retail menu by name on the scripted keys
//   till_station ... takings <shop> <first> <last> <cash> [gate file]
//       manual takings of cash (whole cents) at 25 %, posted once the gate exists
//   till_station ... renumber <shop> <times> [gate file]
//       the trade book renumbered as its print does, `times` times
//   till_station ... hold <table> [index ...]
//       the company table kept open shared; "HELD" printed, then the
//       station stays until it is killed
//
// Script items are separated by blanks: a key name (Enter, Esc, F10 ...),
// "=text" typed, "@label" printed on standard output when the program next
// asks for a key, "@@label" printed and then the station stays there until
// it is killed, "?file" waits until that file exists (a gate that lets two
// stations go on at the same moment). Timed waits (lock waits, messages) pass in real time and
// take no key. "DONE" is printed when the work ended; a script that ran out
// prints the screen and ends with status 4.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>

#include "zolt/core/install_settings.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/tone.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/partners/files.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/saving.h"
#include "zolt/retail/settlement.h"
#include "zolt/retail/takings.h"
#include "zolt/retail/trade_book.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/modules.h"
#include "zolt/warehouse/support.h"

namespace con = zolt::platform::console;
namespace core = zolt::core;
namespace retail = zolt::retail;

namespace {

struct ScriptEnded {};

class ScriptedStation final : public con::Backend {
 public:
  explicit ScriptedStation(const std::string& script) {
    std::size_t i = 0;
    while (i < script.size()) {
      std::size_t end = script.find(' ', i);
      if (end == std::string::npos) end = script.size();
      if (end > i) items_.push_back(script.substr(i, end - i));
      i = end + 1;
    }
  }
  void present(const con::Screen&) override {}
  int readKey(con::TimePoint deadline) override {
    if (deadline != con::TimePoint::max()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 0;
    }
    for (;;) {
      if (!pending_.empty()) {
        int k = pending_.front();
        pending_.pop_front();
        return k;
      }
      if (items_.empty()) throw ScriptEnded{};
      std::string item = items_.front();
      items_.pop_front();
      if (item.rfind("@@", 0) == 0) {
        say(item.substr(2));
        for (;;) ::pause();
      } else if (item[0] == '@') {
        say(item.substr(1));
      } else if (item[0] == '?') {
        while (!std::filesystem::exists(item.substr(1))) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else if (item[0] == '=') {
        for (char b : zolt::platform::cp::utf8ToCp852(item.substr(1))) pending_.push_back(static_cast<std::uint8_t>(b));
      } else if (int code = con::keys::parseName(item)) {
        pending_.push_back(code);
      } else {
        std::fprintf(stderr, "till_station: unknown key %s\n", item.c_str());
        throw ScriptEnded{};
      }
    }
  }

 private:
  static void say(const std::string& label) {
    std::printf("%s\n", label.c_str());
    std::fflush(stdout);
  }
  std::deque<std::string> items_;
  std::deque<int> pending_;
};

int usage() {
  std::fprintf(stderr, "usage: till_station <work> <station> <till n> <fiscal folder> sell SCRIPT|fiscalise|settle FIRST LAST [GATE]\n");
  return 2;
}

bool setUpTill(retail::TillSettings& s, const std::string& till, const std::string& fiscalFolder) {
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  core::setVarText("PRIORITY", "1");
  core::setVarText("MSKLAD", "TRGOVINA");
  core::setVarText("BR_NET", till);
  core::setVarText("MALISP", "0");  // no print: the tests read the tables
  zolt::platform::dates::setToday(zolt::platform::dates::fromYmd(2026, 3, 2));
  zolt::partners::setActivePartnerFile("KUPCI", 1);
  auto shop = zolt::warehouse::findWarehouse("TRGOVINA");
  if (!shop) return false;
  zolt::warehouse::setActiveWarehouse(*shop);
  if (!retail::loadTillSettings(s)) return false;
  s.tillNumber = till;
  s.fiscalFolder = fiscalFolder;
  s.fiscalWait = 5;
  return true;
}

int settle(const retail::TillSettings& s, long first, long last) {
  retail::SettlementSetup setup;
  if (!retail::openDayTables(setup.cards, setup.partners)) return 1;
  setup.date = zolt::platform::dates::today();
  setup.first = first;
  setup.last = last;
  setup.tillNumber = s.tillNumber;
  setup.premises = s.premises;
  setup.separator = s.separator;
  auto shop = zolt::warehouse::activeWarehouse();
  if (!shop) return 1;
  setup.shop = shop->pos;
  setup.warehouse = shop->name;
  const auto r = retail::settleReceipts(setup);
  (void)zolt::platform::tables::workAreas().closeAll();
  return r.completed ? 0 : 1;
}

void waitFor(const char* gate) {
  while (gate && !std::filesystem::exists(gate)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int takings(char** argv, int argc) {
  retail::ManualTakings t;
  t.date = zolt::platform::dates::today();
  t.shop = argv[6];
  t.first = argv[7];
  t.last = argv[8];
  t.cash = t.gross25 = std::atoll(argv[9]);
  waitFor(argc == 11 ? argv[10] : nullptr);
  return retail::postManualTakings(t).complete ? 0 : 1;
}

int renumber(char** argv, int argc) {
  if (!core::openTable("DBFVAR", "TRGOVAC", "TRGOVAC", false, 5, {"trgovac"})) return 1;
  waitFor(argc == 9 ? argv[8] : nullptr);
  for (int i = std::atoi(argv[7]); i > 0; --i)
    if (retail::renumberTradeBook(argv[6]) < 0) return 1;
  (void)zolt::platform::tables::workAreas().closeAll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return usage();
  const std::string mode = argv[5];
  ScriptedStation backend(mode == "sell" && argc == 7 ? argv[6] : mode == "routine" && argc == 8 ? argv[7] : "");
  con::SystemClock clock;
  con::SilentTones tones;
  con::Console console(backend, clock, tones);
  con::ConsoleScope scope(console);
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  core::install::setFileForTesting(std::filesystem::path(ZOLT_BINARY_DIR) / "data" / "test-install" /
                                   core::install::kFileName);
  retail::TillSettings s;
  if (!setUpTill(s, argv[3], argv[4])) {
    std::fprintf(stderr, "till_station: the till settings cannot be loaded\n");
    return 1;
  }
  int status = 0;
  try {
    if (mode == "sell" && argc == 7) {
      retail::MAL_UNB1(s, {"01", "Ana Mornar", "69123456782"});
    } else if (mode == "fiscalise") {
      retail::NAK_FISK(s);
    } else if (mode == "routine" && argc == 8) {
      retail::registerRetailRoutines();
      core::runRoutine(argv[6]);
    } else if (mode == "takings" && (argc == 10 || argc == 11)) {
      status = takings(argv, argc);
    } else if (mode == "renumber" && (argc == 8 || argc == 9)) {
      status = renumber(argv, argc);
    } else if (mode == "hold" && argc >= 7) {
      if (!core::openTable("DBFVAR", argv[6], argv[6], false, 5, {})) return 1;
      for (int i = 7; i < argc; ++i) (void)core::openIndex(core::joinWin(core::varText("DBFVAR"), argv[i]));
      std::printf("HELD\n");
      std::fflush(stdout);
      for (;;) ::pause();
    } else if (mode == "settle" && (argc == 8 || argc == 9)) {
      while (argc == 9 && !std::filesystem::exists(argv[8])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      status = settle(s, std::atol(argv[6]), std::atol(argv[7]));
    } else {
      return usage();
    }
  } catch (const ScriptEnded&) {
    std::printf("SCRIPT ENDED\n%s\n", console.screen().dump().c_str());
    return 4;
  }
  std::printf("DONE\n");
  return status;
}
