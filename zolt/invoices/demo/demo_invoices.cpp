// demo_invoices.cpp - zolt-demo-invoices <demo folder>: enters the demo
// company's invoices of the business year with the invoice routines
// themselves, headless: each line through the line editor's store (the
// stock cards move), the footer's totals, the posting into the journal,
// archive, ledger, book and trade book, and the print with its stored text
// when the print layouts are built. The counter keeps the last number.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "zolt/core/demo_session.h"
#include "zolt/core/modules.h"
#include "zolt/core/output/report.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/numbers.h"
#include "zolt/invoices/posting.h"
#include "zolt/invoices/tables.h"
#include "zolt/lines/editor.h"
#include "zolt/warehouse/support.h"
#include "zolt/invoices/print/invoice_print.h"

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace lines = zolt::partners::lines;
namespace inv = zolt::invoices;
using zolt::platform::Value;

namespace {

struct DemoLine {
  const char* code;
  double qty;
  double discount = 0;
};

struct DemoInvoice {
  int month, day;
  const char* partner;
  std::vector<DemoLine> lines;
  double docDiscount = 0, cashDiscount = 0;
  const char* bookKind = "00";
  const char* warehouse = "VELEPROD";
  const char* currency = " kn";
  double rate = 1;
  const char* footer = "01";
  const char* kind2 = " ";  // "I": an export invoice, listed in the export book in its currency
  const char* r1r2 = "";    // "2": VAT on the payment basis ("": the setting's)
};

// The year's invoices: three rates, line and document discounts, cash
// discounts, packaging, a service, exports in two currencies, an EU buyer,
// a retail sale.
const std::vector<DemoInvoice>& demoInvoices() {
  static const std::vector<DemoInvoice> v = {
      {1, 8, "1", {{"1001", 4}, {"1002", 6, 5}, {"1003", 10}}, 3, 2},
      {1, 19, "4", {{"1005", 6}, {"1010", 20, 10}, {"4002", 12}, {"6001", 2}}},
      {2, 3, "5", {{"1013", 3}, {"4004", 6}, {"1001", 2}}, 5},
      {2, 17, "2", {{"1011", 12, 2.5}, {"1014", 10}}},
      {3, 2, "3", {{"2001", 4}, {"2002", 5}, {"2003", 10, 15}}, 0, 2},
      {3, 20, "1", {{"3001", 3}, {"3002", 6}, {"3003", 12}, {"3004", 8}}, 3},
      {4, 7, "6", {{"1006", 20}, {"1007", 10}, {"1008", 5}, {"1009", 15}}},
      {4, 22, "4", {{"4001", 2}, {"4003", 3}, {"1012", 1}}, 2, 3},
      {5, 5, "5", {{"5002", 2}, {"5003", 6}, {"1004", 6}}},
      {5, 26, "2", {{"1001", 2, 5}, {"1013", 2}}, 0, 2},
      {6, 9, "3", {{"2002", 4, 10}, {"3001", 2}}},
      {6, 30, "1", {{"1005", 6}, {"1010", 24, 12}, {"4002", 6}, {"4004", 6}}, 4, 2},
      {7, 14, "7", {{"1003", 8}, {"1004", 6}, {"1014", 8}}},
      {7, 28, "30", {{"1001", 3}, {"1013", 2}}, 0, 0, "9", "VELEPROD", "EUR", 1, "03"},
      {8, 4, "4", {{"5001", 1}, {"5002", 3, 5}}, 0, 2},
      {8, 18, "40", {{"1002", 6}, {"4004", 12}}, 2, 0, "15", "VELEPROD", "EUR", 7.5345, "04", "I"},
      {8, 25, "8", {{"1002", 2}, {"1005", 3, 8}, {"6001", 1}}, 0, 0, "00", "TRGOVINA"},
      {9, 15, "6", {{"1008", 5}, {"1009", 20}, {"1006", 15}}, 2},
      {10, 6, "5", {{"4001", 1}, {"4003", 4}, {"1011", 12}}},
      {11, 3, "1", {{"1002", 4}, {"1013", 2, 3}, {"3002", 6}}, 3, 2},
      {11, 24, "42", {{"1001", 6}, {"3001", 4}}, 0, 0, "15", "VELEPROD", "CHF", 7.902, "04", "I"},
      // Services to an EU buyer (kind 10) and to one without a seat here (kind 11).
      {12, 1, "30", {{"6001", 2}}, 0, 0, "10", "VELEPROD", "EUR", 1, "03"},
      {12, 2, "31", {{"6001", 1}, {"1013", 2}}, 0, 0, "11", "VELEPROD", "EUR", 1, "03"},
      // VAT on the payment basis: paid, paid in part, unpaid (zolt-demo-payments).
      {12, 3, "2", {{"1011", 6}, {"1014", 4}}, 0, 0, "00", "VELEPROD", " kn", 1, "01", " ", "2"},
      {12, 4, "5", {{"4001", 1}, {"1001", 2}}, 0, 0, "00", "VELEPROD", " kn", 1, "01", " ", "2"},
      {12, 7, "6", {{"1006", 4}, {"1008", 2}}, 0, 0, "00", "VELEPROD", " kn", 1, "01", " ", "2"},
  };
  return v;
}

std::string ymd(int y, int m, int d) {
  char b[11];
  std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
  return b;
}

void activate(const zolt::warehouse::Warehouse& w) { zolt::warehouse::setActiveWarehouse(w); }

// One invoice entered and posted; false when something could not be had.
bool enter(int number, const DemoInvoice& d, int year) {
  const std::optional<zolt::warehouse::Warehouse> w = zolt::warehouse::findWarehouse(d.warehouse);
  if (!w) return false;
  activate(*w);
  if (!inv::FAK_BAZE()) return false;
  inv::Invoice& in = inv::current();
  in = inv::Invoice{};
  in.number = number;
  in.partnerFile = "adr_1";
  in.partnerCode = d.partner;
  in.vrsta = "   ";
  in.vr3 = d.bookKind;
  in.datFak = zolt::platform::dates::stod(ymd(year, d.month, d.day));
  in.datOtp = in.datFak;
  in.vriFak = "09:30";
  in.operater = "Ana Mornar";  // a seller of PRODAV, so a reopened invoice keeps it
  in.nacPlac = zolt::core::t852("Transakcijski račun");
  in.netto = 15;
  in.ukRab = d.docDiscount;
  in.sktoPp = d.cashDiscount;
  in.sktoDn = d.cashDiscount > 0 ? 8 : 0;
  in.r1r2 = *d.r1r2 ? std::string(d.r1r2) : zolt::core::varText("R1_R2");
  in.vrskl = std::string(1, w->kind);
  in.mbrprod = w->kind == 'M' ? w->pos : std::string();
  in.vr2 = d.kind2;
  in.valuta = d.currency;
  in.tecaj = d.rate;
  in.lineAlias = zolt::core::upper(inv::lineTableName(number));
  zolt::platform::dates::setToday(in.datFak);
  if (!inv::openLineTable(in)) return false;
  lines::Context ctx = inv::lineContext(in);
  for (const DemoLine& dl : d.lines) {
    if (!lines::findProduct(dl.code)) return false;
    lines::Line l = lines::lineFromCard(ctx, *lines::activeWarehouse(), lines::DOK_IN1(ctx));
    l.kolicina = dl.qty;
    l.rabat = dl.discount;
    l.iznos = l.amount();
    if (!lines::storeNewLine(ctx, l)) return false;
  }
  const std::optional<inv::Totals> t = inv::footerTotals(in.lineAlias, in.ukRab, in.sktoPp);
  if (!t) return false;
  in.totals = *t;
  // The footer text of the code, as the entry takes it.
  {
    inv::OpenedHere opened;
    if (opened.ensure(inv::CompanyTable{"podnoz", {"podnoz"}})) {
      tb::WorkArea& p = *inv::areaOf("PODNOZ");
      (void)p.seek(Value::character(d.footer));
      if (p.found())
        for (int i = 0; i < 6; ++i) in.podn[std::size_t(i)] = p.get("POD" + std::to_string(i + 1)).text();
    }
  }
  // The book row takes its basis from the setting R1_R2.
  const std::string setting = zolt::core::varText("R1_R2");
  zolt::core::setVarText("R1_R2", in.r1r2);
  const inv::PostingResult r = inv::FAK_POH(in);
  zolt::core::setVarText("R1_R2", setting);
  if (!r.complete) {
    std::fprintf(stderr, "zolt-demo-invoices: invoice %d: %s not available\n", number, r.failedTable.c_str());
    return false;
  }
  // The print of layout 1 into a numbered print file, kept in IZGLED.
  {
    tb::WorkArea& h = *inv::areaOf("FAKTURE");
    (void)h.setOrder(1);
    (void)h.seek(Value::character(std::string(8 - std::to_string(number).size(), ' ') + std::to_string(number)));
    (void)tb::workAreas().select(h.number());
    zolt::core::setVarText("D_BAZA", in.lineAlias);
    if (!zolt::core::PRIPREMA()) return false;
    const bool printed = zolt::invoices::print::writeInvoice(1);
    zolt::platform::console::Console& c = zolt::platform::console::console();
    c.routing().screenOut = true;
    (void)c.closePrintFile();
    c.routing().positionedToPrinter = false;
    c.routing().lineToPrinter = false;
    if (!printed || !zolt::invoices::print::storePrintedText()) return false;
    // The text is kept in IZGLED; the print file itself is not needed.
    std::error_code ec;
    fs::remove(zolt::platform::os::mapPathForOpen(zolt::core::varText("NAZIV")), ec);
  }
  inv::closeTable(in.lineAlias);
  return true;
}

}  // namespace

// The report counter NAZ of the station's "naz_dok".
static std::optional<double> reportCounter() {
  inv::OpenedHere opened;
  if (!opened.ensure(inv::CompanyTable{"naz_dok", {}, "DBF2VAR"})) return std::nullopt;
  tb::WorkArea& a = *inv::areaOf("NAZ_DOK");
  (void)a.goTop();
  return a.eof() ? std::nullopt : std::optional<double>(a.get("NAZ").num());
}
static void setReportCounter(double value) {
  inv::OpenedHere opened;
  if (!opened.ensure(inv::CompanyTable{"naz_dok", {}, "DBF2VAR"})) return;
  tb::WorkArea& a = *inv::areaOf("NAZ_DOK");
  (void)a.goTop();
  if (a.eof() || !a.lockRecord().isOk()) return;
  (void)a.replace("NAZ", Value::number(value));
  (void)a.unlock();
}

int run() {
  zolt::invoices::print::registerInvoicePrintRoutines();
  // The print files are removed once their text is kept, so the report
  // counter goes back to where it was: the demo's first report is number 1.
  const std::optional<double> reports = reportCounter();
  const zolt::platform::DayNumber buildDay = zolt::platform::dates::today();
  const int year = zolt::platform::dates::toYmd(buildDay).year;
  int number = 0;
  for (const DemoInvoice& d : demoInvoices()) {
    const zolt::platform::DayNumber day = zolt::platform::dates::stod(ymd(year, d.month, d.day));
    if (day >= buildDay) break;
    ++number;
    if (!enter(number, d, year)) {
      std::fprintf(stderr, "zolt-demo-invoices: invoice %d could not be entered\n", number);
      return 1;
    }
  }
  zolt::platform::dates::setToday(0);
  if (reports) setReportCounter(*reports);
  if (number > 0 && inv::claimNumber(number, 0).claim == inv::Claim::Failed) return 1;
  return 0;
}

int main(int argc, char** argv) {
  return zolt::core::demo::runInDemoCompany(argc, argv, "zolt-demo-invoices", {}, [](const auto&, auto&) { return run(); });
}
