// demo_documents.cpp - zolt-demo-documents <demo folder>: enters the demo
// company's stock documents of the business year with the documents'
// routines themselves, headless: the number claimed from DOK_RBR, each line
// through the line editor's store (the cards move where the kind's editor
// moves them), the footer's totals, the footer text of the kind's code, and
// the save into the journal, archive, books and reservations, then the
// print that keeps each document's text for reprints.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/demo_session.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/note_print.h"
#include "zolt/stock_documents/saving.h"
#include "zolt/kit/counter.h"
#include "zolt/kit/footer.h"
#include "zolt/kit/line_table.h"
#include "zolt/lines/editor.h"
#include "zolt/document_kinds/kinds.h"
#include "zolt/warehouse/support.h"

namespace tb = zolt::platform::tables;
namespace lines = zolt::partners::lines;
namespace docs = zolt::documents;
namespace core = zolt::core;
using zolt::platform::Value;

namespace {

struct DemoLine {
  const char* code;
  double qty;
  double discount = 0;
};

struct DemoDocument {
  const char* kind;
  int month, day;
  const char* partner;  // "" for a write-off
  std::vector<DemoLine> lines;
  const char* footer;
  const char* warehouse = "VELEPROD";
  const char* vrsta = "   ";
  double docDiscount = 0, cashDiscount = 0;
  int direction = -1;  // a return: +1 brought back by a customer, -1 sent back to a supplier
};

// The year's stock documents: delivery notes (one from the shop), issue
// slips of the material store, returns both ways, a write-off of each kind,
// orders and offers (one in retail prices "MPC", one with a cash discount).
const std::vector<DemoDocument>& demoDocuments() {
  static const std::vector<DemoDocument> v = {
      {"OTP", 1, 12, "1", {{"1001", 2}, {"1002", 3, 5}}, "05", "VELEPROD", "   ", 2, 2},
      {"OTP", 2, 10, "8", {{"1003", 2}, {"1004", 3}}, "05", "TRGOVINA"},
      {"OTP", 3, 9, "4", {{"1005", 2}, {"6001", 1}}, "05"},
      {"IZD", 1, 20, "2", {{"M001", 5}, {"M002", 2}}, "06", "MATERIJAL"},
      {"IZD", 3, 4, "2", {{"M003", 4}}, "06", "MATERIJAL"},
      {"POV", 2, 5, "1", {{"1001", 1}}, "07", "VELEPROD", "   ", 0, 0, +1},
      {"POV", 3, 12, "3", {{"1002", 1}}, "07", "VELEPROD", "   ", 0, 0, -1},
      {"OKL", 1, 30, "", {{"1003", 1}}, "08", "VELEPROD", "O  "},
      {"OKL", 2, 27, "", {{"1006", 1}}, "08", "VELEPROD", "K  "},
      {"OKL", 3, 16, "", {{"1007", 1}}, "08", "VELEPROD", "L  "},
      {"NAR", 2, 2, "3", {{"1008", 10}, {"6001", 1}}, "09"},
      {"NAR", 3, 18, "5", {{"1009", 6}}, "09"},
      {"PRE", 2, 24, "6", {{"1010", 4}, {"1011", 2}}, "10", "VELEPROD", "MPC"},
      {"PRE", 3, 23, "2", {{"1012", 1}, {"6001", 1}}, "10", "VELEPROD", "   ", 3, 2},
  };
  return v;
}

// The footer lines of code `code` (PODNOZ), as the entry takes them.
std::array<std::string, 6> footerLines(const char* code) {
  std::array<std::string, 6> out;
  core::OpenedHere opened;
  if (!opened.ensure(core::CompanyTable{"podnoz", {"podnoz"}})) return out;
  tb::WorkArea& p = *core::areaOf("PODNOZ");
  (void)p.seek(Value::character(code));
  if (p.found())
    for (int i = 0; i < 6; ++i) out[std::size_t(i)] = p.get("POD" + std::to_string(i + 1)).text();
  return out;
}

std::string say(const docs::DocumentKind& k, long n, const std::string& what) {
  return std::string(k.code) + " " + std::to_string(n) + ": " + what;
}

// Partner `code`'s discount on the total (RABAT2 of KUPCI), which an order
// takes as the desk's entry does (its footer has no field for it).
double partnerDocumentDiscount(const std::string& code) {
  core::OpenedHere opened;
  const core::CompanyTable partners{"adr_1", {"a_s1_1"}};
  if (!opened.ensure(partners)) return 0;
  tb::WorkArea& p = *core::areaOf(partners.alias());
  std::string key = code;
  key.resize(8, ' ');
  (void)p.seek(Value::character(key));
  return p.found() && !p.isDeleted() ? p.get("RABAT2").num() : 0;
}

// One document numbered from the counter, typed and saved; "" or what stopped it.
std::string enter(const DemoDocument& d, int year) {
  const docs::DocumentKind* found = docs::findKind(d.kind);
  if (!found) return std::string(d.kind) + ": no such kind";
  const docs::DocumentKind& k = *found;
  const std::optional<zolt::warehouse::Warehouse> w = zolt::warehouse::findWarehouse(d.warehouse);
  if (!w || !lines::PROM_SKL(d.warehouse)) return std::string(d.warehouse) + " not available";
  core::setVarText("VRSKL", std::string(1, w->kind));
  const docs::Counter counter{std::string(k.counter.table), std::string(k.counter.field)};
  const std::optional<int> seen = docs::readCounter(counter);
  if (!seen) return "DOK_RBR not available";
  const long n = *seen + 1;
  if (docs::claimNumber(counter, int(n), *seen).claim != docs::Claim::Raised) return say(k, n, "number not claimed");
  docs::StockHeader h;
  h.kind = &k;
  h.number = n;
  if (k.partner) {
    h.partnerFile = "adr_1";
    h.partnerCode = d.partner;
  }
  h.vrsta = d.vrsta;
  h.date = zolt::platform::dates::fromYmd(year, d.month, d.day);
  h.narud = std::string(20, ' ');
  h.dostav = std::string(20, ' ');
  h.netto = k.partner ? 15 : 0;
  h.ukRab = k.reserved == docs::Reserved::Ordered ? partnerDocumentDiscount(d.partner) : d.docDiscount;
  h.sktoPp = d.cashDiscount;
  h.sktoDn = d.cashDiscount > 0 ? 8 : 0;
  h.warehouseKind = w->kind;
  h.mbrprod = w->kind == 'M' ? w->pos : std::string();
  h.direction = d.direction;
  h.podn = footerLines(d.footer);
  zolt::platform::dates::setToday(h.date);
  if (!docs::openLineTable(k, n, false)) return say(k, n, "line table not available");
  const std::string alias = core::upper(docs::lineTableName(k, n));
  core::setVarText("D_BAZA", alias);
  lines::Context ctx;
  ctx.kind = *k.lineKind;
  ctx.dBaza = alias;
  ctx.vrskl = std::string(1, h.warehouseKind);
  ctx.vrCij = lines::priceKind(*k.lineKind, ctx.vrskl);
  ctx.povr = h.direction > 0 && k.movement == docs::Movement::ByDirection;
  ctx.date = h.date;
  for (const DemoLine& dl : d.lines) {
    if (!lines::findProduct(dl.code)) return say(k, n, std::string("card ") + dl.code + " not found");
    lines::Line l = lines::lineFromCard(ctx, *lines::activeWarehouse(), lines::DOK_IN1(ctx));
    l.kolicina = dl.qty;
    l.rabat = dl.discount;
    l.iznos = l.amount();
    if (!lines::storeNewLine(ctx, l)) return say(k, n, std::string("line ") + dl.code + " not stored");
  }
  const std::optional<docs::Totals> t = docs::footerTotals(k, alias, h.ukRab, h.sktoPp);
  if (!t) return say(k, n, "no totals");
  h.zbroj = t->zbroj;
  h.iznRab = t->iznRab;
  h.iznPor = t->iznPor;
  h.porez = t->porez;
  h.total = t->total;
  const docs::SaveResult r = docs::saveDocument(h, alias);
  core::closeTable(alias);
  if (!r.complete) return say(k, n, r.failedTable + " not available");
  // Printed as at the desk after saving, so that a reprint finds its text.
  return docs::printForReprint(k, n) ? std::string() : say(k, n, "not printed");
}

int run() {
  const zolt::platform::DayNumber buildDay = zolt::platform::dates::today();
  const int year = zolt::platform::dates::toYmd(buildDay).year;
  for (const DemoDocument& d : demoDocuments()) {
    if (zolt::platform::dates::fromYmd(year, d.month, d.day) >= buildDay) continue;
    if (const std::string why = enter(d, year); !why.empty()) {
      std::fprintf(stderr, "zolt-demo-documents: %s\n", why.c_str());
      return 1;
    }
  }
  zolt::platform::dates::setToday(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return core::demo::runInDemoCompany(argc, argv, "zolt-demo-documents", {}, [](const auto&, auto&) { return run(); });
}
