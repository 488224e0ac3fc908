// invoice_station.cpp - a second station of the invoice tests: a real
// process on the company folder with a station folder of its own (no
// terminal; real time). Prints what it did on standard output.
//
//   invoice_station <work folder> <station folder> number <ms>
//       proposes a number from the counter ("PROPOSED n"), keeps its prompt
//       open for ms, then confirms; a number taken meanwhile gives the next
//       proposal, confirmed at once ("GOT n")
//   invoice_station <work folder> <station folder> post <n> <code> <lines>
//       enters invoice n for partner 1 of KUPCI on VELEPROD, `lines` lines of
//       one piece of `code` through the line editor ("LINES"), and posts it
//       ("POSTED n", or "FAILED <table>")
//   invoice_station <work folder> <station folder> loop <first n> <count> <code> <lines>
//       posts invoices first n, first n + 1 ... one after another as "post"
//       does ("POSTED n" each), until `count` or a file "release", then "DONE"
//   invoice_station <work folder> <station folder> type <n> <code> <lines> <ms>
//       types new invoice n as "post" does ("LINES"), then keeps it open
//       unsaved for ms ("LEFT" after)
//   invoice_station <work folder> <station folder> giveback
//       gives back the stock of invoices left unsaved, as the number entry
//       does ("GIVEN <row-24 text>", or "NOTHING")
//   invoice_station <work folder> <station folder> edit <n> <ms>
//       opens invoice n's line table as the entry does ("OPEN"), keeps it
//       ("CLOSED" after); "REFUSED" when it cannot be had
//   invoice_station <work folder> <station folder> hold <table> <ms>
//       holds a company table exclusively, as the book's editor holds KIR
//       ("HELD", then "FREE")
//   invoice_station <work folder> <station folder> open <table> <ms>
//       the same with the table open shared, as a reader has it
//   invoice_station <work folder> <station folder> pay <invoice n> <amount> <times> <yyyymmdd>
//       opens the payment menu's tables ("OPEN"), then enters `times`
//       payments of `amount` on the invoice's book row ("DONE")
//   invoice_station <work folder> <station folder> in storno|uplate <ms>
//       runs "Storniranje" or "Uplate"; when it first waits for a key it
//       says "OPEN", stays there for ms, then leaves with Esc ("DONE")
//   invoice_station <work folder> <station folder> repost <n> <code> <lines>
//       opens posted invoice n, adds `lines` lines of one piece of `code` and
//       posts it again ("POSTED n")
//   invoice_station <work folder> <station folder> finish <n>
//       finishes a cut-off posting or storno of invoice n as the number
//       entry does ("FINISHED <row-24 text>", or "NOTHING")
//   invoice_station <work folder> <station folder> storno <n>
//       the storno of invoice n from the storno list ("STORNO DONE", or
//       "STORNO FAILED <why>")
// Each keeps what it holds for ms, or until a file "release" appears in the
// work folder. With ZOLT_KILL_AT=k in the environment the process kills
// itself (SIGKILL) at the k-th write of a posting journal; with ZOLT_POINTS
// set it prints each such write ("POINT <key>"); with ZOLT_PAUSE_MS=ms a
// posting stands still ms after each of its writes (between two tables).
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/tone.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/invoices/books_common.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/numbers.h"
#include "zolt/invoices/payments.h"
#include "zolt/invoices/posting.h"
#include "zolt/invoices/storno.h"
#include "zolt/invoices/tables.h"
#include "zolt/partners/common.h"
#include "zolt/kit/line_table.h"
#include "zolt/lines/editor.h"
#include "zolt/partners/tests/station_setup.h"
#include "zolt/warehouse/support.h"

namespace con = zolt::platform::console;
namespace tb = zolt::platform::tables;
namespace core = zolt::core;
namespace inv = zolt::invoices;
namespace lines = zolt::partners::lines;

namespace {

void say(const std::string& s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// Up to ms, or until the test puts a file "release" in the work folder.
void waitForRelease(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !std::filesystem::exists("release")) sleepMs(10);
}

int usage() {
  std::fprintf(stderr, "usage: invoice_station <work folder> <station folder> number|post|edit|hold|open|pay|in ...\n");
  return 2;
}

int number(int ms) {
  std::optional<int> seen = inv::readCounter();
  if (!seen) return 1;
  say("PROPOSED " + std::to_string(*seen + 1));
  sleepMs(ms);
  for (int tries = 0; tries < 100; ++tries) {
    const inv::ClaimResult r = inv::claimNumber(*seen + 1, *seen);
    if (r.claim == inv::Claim::Raised) {
      say("GOT " + std::to_string(*seen + 1));
      return 0;
    }
    if (r.claim != inv::Claim::Taken) return 1;
    seen = r.counter;
  }
  return 1;
}

inv::Invoice invoiceHeader(int n) {
  inv::Invoice in;
  in.number = n;
  in.partnerFile = "adr_1";
  in.partnerCode = "1";
  in.vrsta = "   ";
  in.vr3 = "00";
  in.datFak = zolt::platform::dates::fromYmd(2026, 3, 2);
  in.datOtp = in.datFak;
  in.vriFak = "10:15";
  in.netto = 15;
  in.operater = "Ana";
  in.r1r2 = "1";
  in.vrskl = "V";
  in.lineAlias = core::upper(inv::lineTableName(n));
  return in;
}

// Types `count` lines of one piece of `code` into new invoice n ("LINES"),
// then keeps the entry open for ms (the test kills it there) without saving.
int type(int n, const std::string& code, int count, int ms) {
  const std::optional<zolt::warehouse::Warehouse> w = zolt::warehouse::findWarehouse("VELEPROD");
  if (!w) return 1;
  zolt::warehouse::setActiveWarehouse(*w);
  if (!inv::FAK_BAZE()) return 1;
  inv::Invoice in = invoiceHeader(n);
  if (!inv::openLineTable(in)) {
    say("REFUSED");
    return 1;
  }
  lines::Context ctx = inv::lineContext(in);
  for (int i = 0; i < count; ++i) {
    if (!lines::findProduct(code)) return 1;
    lines::Line l = lines::lineFromCard(ctx, *lines::activeWarehouse(), lines::DOK_IN1(ctx));
    if (!lines::storeNewLine(ctx, l)) return 1;
  }
  say("LINES");
  waitForRelease(ms);
  inv::closeTable(in.lineAlias);
  say("LEFT");
  return 0;
}

// Gives back the stock of invoices left unsaved, as the number entry does
// ("GIVEN <row-24 text>", or "NOTHING").
int giveBack() {
  const std::optional<zolt::warehouse::Warehouse> w = zolt::warehouse::findWarehouse("VELEPROD");
  if (!w) return 1;
  zolt::warehouse::setActiveWarehouse(*w);
  if (!inv::FAK_BAZE()) return 1;
  const std::string given = zolt::documents::giveBackAbandoned(inv::invoiceKind());
  say(given.empty() ? "NOTHING" : "GIVEN " + given);
  return 0;
}

int post(int n, const std::string& code, int count, bool existing = false) {
  const std::optional<zolt::warehouse::Warehouse> w = zolt::warehouse::findWarehouse("VELEPROD");
  if (!w) return 1;
  zolt::warehouse::setActiveWarehouse(*w);
  if (!inv::FAK_BAZE()) return 1;
  inv::Invoice in = invoiceHeader(n);
  in.existing = existing;
  if (!inv::openLineTable(in)) {
    say("REFUSED");
    return 1;
  }
  lines::Context ctx = inv::lineContext(in);
  for (int i = 0; i < count; ++i) {
    if (!lines::findProduct(code)) return 1;
    lines::Line l = lines::lineFromCard(ctx, *lines::activeWarehouse(), lines::DOK_IN1(ctx));
    if (!lines::storeNewLine(ctx, l)) return 1;
  }
  say("LINES");
  const std::optional<inv::Totals> t = inv::footerTotals(in.lineAlias, 0, 0);
  if (!t) return 1;
  in.totals = *t;
  const inv::PostingResult r = inv::FAK_POH(in);
  inv::closeTable(in.lineAlias);
  say(r.complete ? "POSTED " + std::to_string(n) : "FAILED " + r.failedTable);
  return r.complete ? 0 : 1;
}

int edit(int n, int ms) {
  inv::Invoice in = invoiceHeader(n);
  in.existing = true;
  if (!inv::openLineTable(in)) {
    say("REFUSED");
    return 1;
  }
  say("OPEN");
  waitForRelease(ms);
  inv::closeTable(in.lineAlias);
  say("CLOSED");
  return 0;
}

int hold(const std::string& table, int ms, bool exclusive = true) {
  const std::string win = core::joinWin(core::varText("DBFVAR"), table);
  if (!zolt::core::openTable(zolt::partners::tableAt(win, "HELD", {}, exclusive))) return 1;
  say("HELD");
  waitForRelease(ms);
  zolt::core::closeTable("HELD");
  say("FREE");
  return 0;
}

int pay(int n, double amount, int times, const std::string& ymd) {
  if (!inv::openPaymentTables()) return 1;
  say("OPEN");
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

int in(const std::string& routine, int ms, zolt::partners::testing::StationConsole& station) {
  MenuBackend backend(ms);
  con::Console console(backend, station.clock, station.tones);
  con::ConsoleScope scope(console);
  if (routine == "storno") inv::FAK_BRIS();
  else if (routine == "uplate") inv::FAK_UPLA();
  else return usage();
  say("DONE");
  return 0;
}

int finish(int n) {
  const std::optional<zolt::warehouse::Warehouse> w = zolt::warehouse::findWarehouse("VELEPROD");
  if (!w) return 1;
  zolt::warehouse::setActiveWarehouse(*w);
  if (!inv::FAK_BAZE()) return 1;
  const std::string done = inv::finishCutOffPosting(n);
  say(done.empty() ? "NOTHING" : "FINISHED " + zolt::platform::cp::cp852ToUtf8(done));
  return 0;
}

int storno(int n) {
  inv::TableUse headers(inv::headerTable());
  if (!headers.ok()) return 1;
  tb::WorkArea& h = *headers;
  (void)h.setOrder(1);
  const std::string key = std::to_string(n);
  (void)h.seek(zolt::platform::Value::character(std::string(8 - key.size(), ' ') + key));
  while (h.found() && !h.eof() && h.isDeleted()) (void)h.skip(1);
  if (!h.found() || h.eof()) {
    say("STORNO FAILED no header");
    return 1;
  }
  std::string why;
  const inv::StornoOutcome o = inv::stornoInvoice(h, &why);
  say(o == inv::StornoOutcome::Done ? "STORNO DONE" : "STORNO FAILED " + zolt::platform::cp::cp852ToUtf8(why));
  return o == inv::StornoOutcome::Done ? 0 : 1;
}

// The test's kill points: each journalled write of a posting is a place a
// station may die.
void killPoints() {
  const char* at = std::getenv("ZOLT_KILL_AT");
  const bool print = std::getenv("ZOLT_POINTS") != nullptr;
  const char* pause = std::getenv("ZOLT_PAUSE_MS");
  if (!at && !print && !pause) return;
  static int count = 0;
  static const int stop = at ? std::atoi(at) : 0;
  static const int pauseMs = pause ? std::atoi(pause) : 0;
  core::setPostingHook([print](const std::string& key) {
    if (print) say("POINT " + key);
    if (++count == stop) ::raise(SIGKILL);
    if (pauseMs > 0 && !key.empty() && key[0] == '-') sleepMs(pauseMs);
  });
}

int loop(int first, int count, const std::string& code, int lines) {
  for (int n = first; n < first + count && !std::filesystem::exists("release"); ++n)
    if (post(n, code, lines) != 0) return 1;
  say("DONE");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[3];
  zolt::partners::testing::StationConsole station;
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  core::setVarText("R1_R2", "1");
  core::setVarText("ADR_AKT", "adr_1");
  core::setVarText("VRSKL", "V");
  killPoints();
  if (mode == "number" && argc == 5) return number(std::atoi(argv[4]));
  if (mode == "repost" && argc == 7) return post(std::atoi(argv[4]), argv[5], std::atoi(argv[6]), true);
  if (mode == "finish" && argc == 5) return finish(std::atoi(argv[4]));
  if (mode == "storno" && argc == 5) return storno(std::atoi(argv[4]));
  if (mode == "type" && argc == 8) return type(std::atoi(argv[4]), argv[5], std::atoi(argv[6]), std::atoi(argv[7]));
  if (mode == "giveback" && argc == 4) return giveBack();
  if (mode == "post" && argc == 7) return post(std::atoi(argv[4]), argv[5], std::atoi(argv[6]));
  if (mode == "loop" && argc == 8) return loop(std::atoi(argv[4]), std::atoi(argv[5]), argv[6], std::atoi(argv[7]));
  if (mode == "edit" && argc == 6) return edit(std::atoi(argv[4]), std::atoi(argv[5]));
  if (mode == "hold" && argc == 6) return hold(argv[4], std::atoi(argv[5]));
  if (mode == "open" && argc == 6) return hold(argv[4], std::atoi(argv[5]), false);
  if (mode == "pay" && argc == 8) return pay(std::atoi(argv[4]), std::atof(argv[5]), std::atoi(argv[6]), argv[7]);
  if (mode == "in" && argc == 6) return in(argv[4], std::atoi(argv[5]), station);
  return usage();
}
