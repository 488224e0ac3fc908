// documents_station.cpp - a second station of the stock-document tests: a
// real process on the company folder with a station folder of its own (no
// terminal; real time). Prints what it did on standard output.
//
//   documents_station <work folder> <station folder> edit <kind> <n> <code> <quantity>
//       reopens document n as the entry does (its line table held, what it
//       reserves held in its journal), changes the quantity of the line of
//       `code` ("EDITING") and stays there until killed
//   documents_station <work folder> <station folder> save <kind> <n> <code> <quantity>
//       enters document n of one line of `code` in VELEPROD ("TYPED"), waits
//       for a file "go" in the work folder, saves it ("SAVED n", or
//       "FAILED <what>")
//   documents_station <work folder> <station folder> number <kind> <code> <quantity>
//       proposes a number from the counter ("PROPOSED n"), waits for "go",
//       confirms it (a number taken meanwhile gives the next proposal,
//       confirmed at once), then enters and saves the document of one line
//       ("SAVED n")
//   documents_station <work folder> <station folder> open <ms> <table>...
//       holds company tables open shared, as a reader has them ("OPEN", then
//       "FREE")
//   documents_station <work folder> <station folder> hold <table> <ms>
//       holds a company table exclusively ("HELD", then "FREE")
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/saving.h"
#include "zolt/kit/counter.h"
#include "zolt/kit/footer.h"
#include "zolt/kit/line_table.h"
#include "zolt/kit/posting.h"
#include "zolt/partners/tests/station_setup.h"

namespace tb = zolt::platform::tables;
namespace core = zolt::core;
namespace docs = zolt::documents;
using zolt::platform::Value;

namespace {

void say(const std::string& s) {
  std::printf("%s\n", s.c_str());
  std::fflush(stdout);
}
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void waitForGo() {
  while (!std::filesystem::exists("go")) sleepMs(2);
}

int usage() {
  std::fprintf(stderr, "usage: documents_station <work folder> <station folder> edit|save|number|open|hold ...\n");
  return 2;
}

const docs::DocumentKind* kindOf(const std::string& code) { return docs::findKind(code); }

// Document n of one line of `code` in VELEPROD, its line table open; the header.
std::optional<docs::StockHeader> typed(const docs::DocumentKind& k, long n, const std::string& code, double qty) {
  if (!docs::openLineTable(k, n, false)) return std::nullopt;
  const std::string alias = core::upper(docs::lineTableName(k, n));
  tb::WorkArea& a = *core::areaOf(alias);
  if (!a.appendBlank().isOk()) return std::nullopt;
  (void)a.replace("SIF_PRO1", Value::character(code));
  (void)a.replace("NAZIV1", Value::character("Artikl " + code));
  (void)a.replace("KOLICINA", Value::number(qty));
  (void)a.replace("CIJENA", Value::number(10));
  (void)a.replace("POREZ", Value::number(25));
  (void)a.replace("IZNOS", Value::number(12.5 * qty));
  (void)a.replace("SKLAD", Value::character("VELEPROD"));
  (void)a.commit();
  docs::StockHeader h;
  h.kind = &k;
  h.number = n;
  if (k.partner) {
    h.partnerFile = "adr_1";
    h.partnerCode = "1";
  }
  h.vrsta = "   ";
  h.date = zolt::platform::dates::fromYmd(2026, 3, 2);
  h.warehouseKind = 'V';
  const std::optional<docs::Totals> t = docs::footerTotals(k, alias, 0, 0);
  if (!t) return std::nullopt;
  h.zbroj = t->zbroj;
  h.iznRab = t->iznRab;
  h.iznPor = t->iznPor;
  h.porez = t->porez;
  h.total = t->total;
  return h;
}

int save(const docs::DocumentKind& k, const docs::StockHeader& h) {
  const std::string alias = core::upper(docs::lineTableName(k, h.number));
  const docs::SaveResult r = docs::saveDocument(h, alias);
  core::closeTable(alias);
  say(r.complete ? "SAVED " + std::to_string(h.number) : "FAILED " + r.failedTable);
  return r.complete ? 0 : 1;
}

int edit(const docs::DocumentKind& k, long n, const std::string& code, double qty) {
  if (!docs::openLineTable(k, n, true)) return 1;
  tb::WorkArea& a = *core::areaOf(core::upper(docs::lineTableName(k, n)));
  if (!docs::holdReservations(k, n, a)) return 1;
  for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip(1))
    if (core::trim(a.get("SIF_PRO1").text()) == code) (void)a.replace("KOLICINA", Value::number(qty));
  (void)a.commit();
  say("EDITING");
  for (;;) sleepMs(1000);
}

int number(const docs::DocumentKind& k, const std::string& code, double qty) {
  const docs::Counter counter{std::string(k.counter.table), std::string(k.counter.field)};
  std::optional<int> seen = docs::readCounter(counter);
  if (!seen) return 1;
  say("PROPOSED " + std::to_string(*seen + 1));
  waitForGo();
  for (int tries = 0; tries < 100; ++tries) {
    const docs::ClaimResult r = docs::claimNumber(counter, *seen + 1, *seen);
    if (r.claim == docs::Claim::Raised) {
      const std::optional<docs::StockHeader> h = typed(k, *seen + 1, code, qty);
      return h ? save(k, *h) : 1;
    }
    if (r.claim != docs::Claim::Taken) return 1;
    seen = r.counter;
  }
  return 1;
}

int open(int ms, const std::vector<std::string>& tables, bool exclusive) {
  for (const std::string& t : tables)
    if (!core::ensureOpen(core::CompanyTable{t, {}}, exclusive, 0)) return 1;
  say(exclusive ? "HELD" : "OPEN");
  sleepMs(ms);
  say("FREE");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage();
  const std::string mode = argv[3];
  zolt::partners::testing::StationConsole station;
  zolt::partners::testing::setUpStation(argv[1], argv[2]);
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  core::setOpenWait(3);
  if (mode == "open") return open(std::atoi(argv[4]), std::vector<std::string>(argv + 5, argv + argc), false);
  if (mode == "hold" && argc == 6) return open(std::atoi(argv[5]), {argv[4]}, true);
  const docs::DocumentKind* k = kindOf(argv[4]);
  if (!k) return usage();
  if (mode == "edit" && argc == 8) return edit(*k, std::atol(argv[5]), argv[6], std::atof(argv[7]));
  if (mode == "save" && argc == 8) {
    const std::optional<docs::StockHeader> h = typed(*k, std::atol(argv[5]), argv[6], std::atof(argv[7]));
    if (!h) return 1;
    say("TYPED");
    waitForGo();
    return save(*k, *h);
  }
  if (mode == "number" && argc == 7) return number(*k, argv[5], std::atof(argv[6]));
  return usage();
}
