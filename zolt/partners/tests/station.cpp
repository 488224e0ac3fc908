// station.cpp - one workstation of the two-station tests: a real process that
// runs the partner routines on a company folder with its own station folder,
// answering the screens like a user (no terminal; real time).
//
//   partners_station <work folder> <station folder> codes <n>
//       enters n new cards, each code asked with "?"; a refused code is
//       asked again with "?"; PgDn leaves the card form
//   partners_station <work folder> <station folder> hold <code> <ms>
//       locks the card, prints "LOCKED", holds it for ms, prints "FREE"
//   partners_station <work folder> <station folder> change <code> <contact>
//       changes the card's first contact; prints "WAIT <row 24>" once when it
//       had to wait, then "DONE"
//   partners_station <work folder> <station folder> newfile <name>
//       a new partner file ("Promjena adres.dat.", F10); prints its alias
//   partners_station <work folder> <station folder> vatreturns <n>
//       generates the VAT return of 2026 n times ("Generiranje obrasca
//       PDV": the period, V left 0, the output menu left); prints "RETURNS n"
//   partners_station <work folder> <station folder> reports <code> <n>
//       n times the partner's turnover card (the whole period) and the
//       turnover list in turnover order; prints "CARD <file>" and
//       "LIST <file>" with each print file's name, "BAD <file>" when a
//       print lacks its totals
//   partners_station <work folder> <station folder> slowchange <code> <contact> <ms>
//       locks the card, prints "LOCKED", changes its first contact after
//       ms and stores it; prints "DONE"
//   partners_station <work folder> <station folder> reconcile
//       the turnover reconciliation; "WAIT <row 24>" once when it had to
//       wait, then "DONE"
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/tone.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/util.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/partners/card.h"
#include "zolt/partners/card_reports.h"
#include "zolt/partners/lists.h"
#include "zolt/partners/files.h"
#include "zolt/vat/forms.h"

namespace con = zolt::platform::console;
namespace tb = zolt::platform::tables;
namespace keys = con::keys;
using zolt::platform::Value;

namespace {

// Answers the screens: at the code prompt "?" then Enter, after a refused
// code "?" again, Esc in the card form; a scripted list of keys first.
class Station final : public con::Backend {
 public:
  void present(const con::Screen& s) override {
    screen_ = &s;
    const std::string row = s.rowText(24);
    if (!waited_ && row.find("NETKO JE ZAUZEO") != std::string::npos) {
      waited_ = true;
      std::printf("WAIT %s\n", row.c_str());
      std::fflush(stdout);
    }
  }
  int readKey(con::TimePoint deadline) override {
    if (deadline != con::TimePoint::max()) {
      // A poll inside a wait for a lock: let real time pass.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 0;
    }
    if (!script_.empty()) {
      const int k = script_.front();
      script_.erase(script_.begin());
      return k;
    }
    const con::Screen& s = *screen_;
    if (s.rowText(23).find("postoji") != std::string::npos) {
      again_ = true;
      return keys::kEnter;
    }
    if (s.cursorRow() == 3 && s.cursorCol() >= 14 && s.cursorCol() <= 22) {
      std::string field;
      for (int c = 14; c < 22; ++c) field += char(s.cell(3, c).ch);
      field = zolt::core::trim(field);
      if (field.empty() || again_) {
        again_ = false;
        script_.push_back(keys::kEnter);
        return '?';
      }
      return keys::kEnter;
    }
    // The card form: PgDn stores it (an Esc would also give up a lock wait).
    return keys::kPgDn;
  }
  std::vector<int> script_;

 private:
  const con::Screen* screen_ = nullptr;
  bool waited_ = false;
  bool again_ = false;
};

int usage() {
  std::fprintf(stderr, "usage: partners_station <work folder> <station folder> codes|hold|change|newfile|vatreturns|reports|slowchange|reconcile ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[3];
  con::SystemClock clock;
  Station backend;
  con::SilentTones tones;
  con::Console console(backend, clock, tones);
  con::ConsoleScope scope(console);
  backend.present(console.screen());
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  zolt::partners::setActivePartnerFile("KUPCI", 1);
  if (!zolt::partners::openActivePartners()) return 1;
  tb::WorkArea& p = tb::workAreas().current();
  auto seekCode = [&](const char* code) {
    (void)p.setOrder(1);
    (void)p.seek(Value::character(zolt::partners::padded(code, 8)));
    return p.found();
  };

  if (mode == "codes" && argc == 5) {
    for (int i = 0, n = std::atoi(argv[4]); i < n; ++i) {
      (void)tb::workAreas().select(p.number());
      zolt::partners::ADR_INIT();
      if (!zolt::partners::ADR_UPUN(true)) {
        std::fprintf(stderr, "card entry failed: %s\n", console.screen().dump().c_str());
        return 1;
      }
      if (!zolt::partners::storeNewCard(true)) {
        std::fprintf(stderr, "store failed: %s\n", console.screen().dump().c_str());
        return 1;
      }
      std::printf("%s\n", zolt::core::trim(zolt::core::varText("M_SIFRA1")).c_str());
    }
  } else if (mode == "hold" && argc == 6) {
    if (!seekCode(argv[4]) || !p.lockRecord().isOk()) return 1;
    std::printf("LOCKED\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[5])));
    (void)p.unlock();
    std::printf("FREE\n");
  } else if (mode == "change" && argc == 6) {
    if (!seekCode(argv[4])) return 1;
    zolt::partners::ADR_REV();
    zolt::core::setVarText("M_KONT1", argv[5]);
    if (!zolt::partners::ADR_POH()) return 1;
    std::printf("DONE\n");
  } else if (mode == "newfile" && argc == 5) {
    backend.script_.push_back(keys::kF10);
    for (const char* c = argv[4]; *c; ++c) backend.script_.push_back(static_cast<unsigned char>(*c));
    backend.script_.push_back(keys::kEnter);
    zolt::partners::ADR_PROM();
    std::printf("%s\n", zolt::core::varText("ADR_AKT").c_str());
  } else if (mode == "vatreturns" && argc == 5) {
    namespace dates = zolt::platform::dates;
    zolt::core::setVar("MDATP", Value::date(dates::fromYmd(2026, 1, 1)));
    dates::setToday(dates::fromYmd(2026, 12, 31));
    const int n = std::atoi(argv[4]);
    for (int i = 0; i < n; ++i) {
      for (int k : {keys::kEnter, keys::kEnter, keys::kEnter, keys::kEsc}) backend.script_.push_back(k);
      zolt::vat::PDV_GENEU();
      if (!backend.script_.empty()) {
        std::fprintf(stderr, "return %d stopped: %s\n", i + 1, console.screen().dump().c_str());
        return 1;
      }
    }
    std::printf("RETURNS %d\n", n);
  } else if (mode == "reports" && argc == 6) {
    // Each print file's totals line read back at once: the other station
    // writes its own numbers in the same working folder.
    auto report = [&](const char* tag) {
      std::ifstream in(zolt::core::varText("NAZIV"), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::printf("%s %s\n", text.find("UKUPNO") == std::string::npos ? "BAD" : tag,
                  zolt::core::varText("NAZIV").c_str());
      std::fflush(stdout);
    };
    zolt::core::setVarText("NAZIV", "");
    for (int i = 0, n = std::atoi(argv[5]); i < n; ++i) {
      zolt::core::setVarText("M_SIFRA1", argv[4]);
      zolt::core::setVar("M_DAT_OD", Value::date(0));
      zolt::core::setVar("M_DAT_DO", Value::date(0));
      backend.script_ = {keys::kEsc};
      zolt::partners::ADR_ANLT();
      report("CARD");
      backend.script_ = {keys::kDown, keys::kDown, keys::kEnter, keys::kRight, keys::kEnter, keys::kEsc};
      zolt::partners::ADR_LS();
      report("LIST");
    }
  } else if (mode == "slowchange" && argc == 7) {
    if (!seekCode(argv[4])) return 1;
    zolt::partners::ADR_REV();
    if (!p.lockRecord().isOk()) return 1;
    std::printf("LOCKED\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[6])));
    zolt::core::setVarText("M_KONT1", argv[5]);
    if (!zolt::partners::ADR_POH()) return 1;
    std::printf("DONE\n");
  } else if (mode == "reconcile" && argc == 4) {
    zolt::core::setVarText("SET_GODINA", "2026");
    if (!zolt::partners::ADR_USKLAD()) return 1;
    std::printf("DONE\n");
  } else {
    return usage();
  }
  std::fflush(stdout);
  (void)tb::workAreas().closeAll();
  return 0;
}
