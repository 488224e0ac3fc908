// demo_retail.cpp - zolt-demo-retail <demo folder> <fiskproba>: sells the
// shop's last three days at the till with the till's own routines, headless:
// each line from its stock card (the card loses the quantity at once), the
// payment parts, the saving with its fiscalisation (the fiscal double answers
// in the demo's fiscal folder, installed there as "TALMO.EXE"), and each day
// settled by "Obračun utrška" (MAL_KONT) on that day. The archives, the books
// and the cards then agree, and today's station folder holds no receipt.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/modules.h"
#include "zolt/core/demo_session.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/session.h"
#include "zolt/core/util.h"
#include "zolt/partners/lines/editor.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/payment.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/saving.h"
#include "zolt/retail/settlement.h"
#include "zolt/warehouse/support.h"

extern char** environ;

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
namespace pl = zolt::partners::lines;
namespace retail = zolt::retail;
using zolt::platform::Value;

namespace {

struct Sold {
  const char* code;
  double qty;
};

struct DemoReceipt {
  int daysBack;  // 3: three days before the build day
  const char* time;
  const char* salesperson;  // PRODAV.SIFRA
  char kind;
  std::vector<Sold> lines;
  double discount = 0;       // the payment kind's discount, percent
  const char* partner = "";  // a business customer (adr_1)
  const char* paper = "";    // a hand-written paper receipt's number
};

// Goods with and without the bottle fee, at 25, 13, 5 and 0 %, a product by
// weight, the marked newspapers, a business customer, a cash discount.
const std::vector<DemoReceipt>& demoReceipts() {
  static const std::vector<DemoReceipt> v = {
      {3, "08:12:40", "01", 'G', {{"1002", 1}, {"4005", 2}, {"1010", 3}}},
      {3, "09:47:05", "01", 'K', {{"5001", 1.5}, {"1009", 2}, {"5002", 1}}},
      {3, "17:20:31", "02", 'G', {{"3001", 1}, {"2002", 2}}, 5},
      {2, "08:05:12", "02", 'G', {{"4002", 6}, {"1013", 2}}},
      {2, "11:31:54", "03", 'T', {{"2001", 1}, {"3003", 2}}, 0, "1"},
      {2, "16:02:18", "03", 'G', {{"1005", 2}, {"1004", 1}, {"6002", 3}}, 0, "", "P-0217"},
      {1, "08:40:03", "01", 'K', {{"4004", 1}, {"1012", 1}}},
      {1, "12:15:47", "02", 'G', {{"1003", 2}, {"1006", 3}, {"1007", 1}, {"4001", 2}}},
      {1, "18:55:09", "01", 'G', {{"2003", 1}, {"1011", 4}, {"5002", 2}}},
  };
  return v;
}

void fail(const std::string& what) { std::fprintf(stderr, "zolt-demo-retail: %s\n", what.c_str()); }

// The fiscal double on the demo's fiscal folder, ended by its process id.
class FiscalDouble {
 public:
  FiscalDouble(const fs::path& program, const fs::path& folder, const fs::path& log) {
    std::vector<std::string> args{program.string(), "--watch", folder.string(), "--log", log.string(), "ok"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // Ready once its log folder is there.
    for (int i = 0; i < 400 && pid_ > 0 && !fs::exists(log / "fiskproba.log"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~FiscalDouble() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  FiscalDouble(const FiscalDouble&) = delete;
  FiscalDouble& operator=(const FiscalDouble&) = delete;
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

std::optional<retail::Salesperson> salesperson(const std::string& code) {
  if (!zolt::core::openTable("DBFVAR", "PRODAV", "DEMO_PROD", false, 5, {"prodav"})) return std::nullopt;
  tb::WorkArea& a = *tb::workAreas().find("DEMO_PROD");
  std::optional<retail::Salesperson> out;
  if (a.seek(Value::character(code)).isOk() && a.found())
    out = retail::Salesperson{code, zolt::core::trim(a.get("IME").text()), zolt::core::trim(a.get("OIB").text())};
  zolt::core::closeTable("DEMO_PROD");
  return out;
}

std::string counterValue() {
  if (!zolt::core::openTable("DBF2VAR", "MAL_RBR", "DEMO_RBR", false, 5)) return "0";
  tb::WorkArea& a = *tb::workAreas().find("DEMO_RBR");
  (void)a.goTop();
  const std::string v = a.eof() ? "0" : a.get("BR").text();
  zolt::core::closeTable("DEMO_RBR");
  return v;
}

// One receipt sold, paid, saved and fiscalised; false when something failed.
bool sell(retail::TillSettings& s, const DemoReceipt& d, zolt::platform::DayNumber day) {
  const std::optional<retail::Salesperson> who = salesperson(d.salesperson);
  if (!who || !retail::salespersonValid(*who)) {
    fail(std::string("salesperson ") + d.salesperson + " cannot sell");
    return false;
  }
  retail::Receipt r;
  {
    // The number as the receipt loop proposes it (MALO open for the check).
    if (!zolt::core::openTable("DBF2VAR", "MALO", "MALO", true, 5, {"malo"})) return false;
    r.number = retail::nextReceiptNumber(s, counterValue());
    zolt::core::closeTable("MALO");
  }
  r.lineAlias = retail::lineAlias(r.number);
  r.date = day;
  r.time = d.time;
  r.salesperson = who->name;
  r.salespersonOib = who->oib;
  r.salespersonCode = who->code;
  r.fiscalPremises = s.premises;
  r.fiscalTill = s.tillNumber;
  r.customer = std::string(60, ' ');
  r.paperNumber = d.paper;
  if (!retail::openLineTable(s, r.number, true)) return false;
  tb::WorkArea& table = *tb::workAreas().find(r.lineAlias);
  tb::WorkArea* cards = pl::activeWarehouse();
  std::vector<retail::ReceiptLine> lines;
  for (const Sold& sold : d.lines) {
    if (!cards || !pl::findProduct(sold.code)) {
      fail(std::string("no card ") + sold.code);
      return false;
    }
    retail::ReceiptLine l = retail::lineFromCard(*cards);
    l.quantity = sold.qty;
    l.amount = pl::gross(l.quantity, l.price);
    l.time = d.time;
    l.salesperson = who->name;
    if (l.movesStock() && pl::moveCard(l.code, -l.quantity) != pl::Move::Done) return false;
    if (!retail::writeLine(table, l)) return false;
    lines.push_back(l);
  }
  if (d.discount != 0) {
    (void)retail::applyPercent(lines, d.discount);
    for (retail::ReceiptLine& l : lines)
      if (!retail::writeLine(table, l)) return false;
    r.discountPercent = d.discount;
  }
  r.lineSum = r.total = r.toPay = retail::lineSum(lines);
  r.quantity = retail::quantitySum(lines);
  r.paymentKind = d.kind;
  r.paid = retail::paymentParts(d.kind, r.total, 0);
  r.shown.part(d.kind) = r.total;
  if (*d.partner) {
    r.business = true;
    r.partnerCode = d.partner;
  }
  const bool saved = retail::MAL_POH(s, r);
  zolt::core::closeTable(r.lineAlias);
  if (!saved || zolt::core::trim(r.jir).size() != 36) {
    fail("receipt " + r.number + " was not saved and fiscalised");
    return false;
  }
  return true;
}

// "Obračun utrška" of the day: the date, the range and the cash balance
// answered as a cashier would (Enter on the proposed values, Esc on the
// balance). The takings report is not printed at build time.
bool settle(retail::TillSettings& s, zolt::platform::console::TestKit& kit) {
  (void)tb::workAreas().closeAll();
  kit.keys("Enter Enter Enter Esc");
  retail::MAL_KONT(s);
  if (!kit.scriptDone()) return false;
  if (!zolt::core::openTable("DBF2VAR", "MALO", "DEMO_MALO", true, 5)) return false;
  tb::WorkArea& m = *tb::workAreas().find("DEMO_MALO");
  bool empty = true;
  for (std::uint32_t n = 1; n <= m.recordCount(); ++n)
    if (m.goTo(n).isOk() && !m.isDeleted()) empty = false;
  zolt::core::closeTable("DEMO_MALO");
  return empty;
}

int run(const fs::path& program, zolt::platform::console::TestKit& kit) {
  std::error_code ec;
  retail::registerRetailRoutines();
  zolt::core::registerRoutine("ISP_UTR", [] {});
  retail::TillSettings& s = retail::currentTill();
  if (!retail::loadTillSettings(s)) return 1;
  const std::optional<zolt::warehouse::Warehouse> shop = zolt::warehouse::findWarehouse(s.warehouse);
  if (!shop) {
    fail("no retail warehouse " + s.warehouse);
    return 1;
  }

  // The fiscal program of the demo's fiscal folder, answering at once.
  const fs::path fiscal = zolt::platform::os::mapPathForOpen(zolt::core::trim(s.fiscalFolder));
  fs::create_directories(fiscal, ec);
  fs::copy_file(program, fiscal / "TALMO.EXE", fs::copy_options::overwrite_existing, ec);
  const fs::path log = fs::temp_directory_path() / ("zolt-demo-retail-" + std::to_string(::getpid()));
  int status = 0;
  {
    FiscalDouble answering(program, fiscal, log);
    if (!answering.running()) {
      fail("the fiscal double did not start");
      return 1;
    }
    const zolt::platform::DayNumber buildDay = zolt::platform::dates::today();
    const int year = zolt::platform::dates::toYmd(buildDay).year;
    int previousDay = -1;
    for (std::size_t i = 0; i < demoReceipts().size() && status == 0; ++i) {
      const DemoReceipt& d = demoReceipts()[i];
      const zolt::platform::DayNumber day = buildDay - d.daysBack;
      // Only days of this business year.
      if (zolt::platform::dates::toYmd(day).year != year) continue;
      zolt::platform::dates::setToday(day);
      zolt::warehouse::setActiveWarehouse(*shop);
      if (!zolt::warehouse::openStockCards(zolt::core::varText("SKL_AKT"))) status = 1;
      if (status == 0 && !sell(s, d, day)) status = 1;
      previousDay = d.daysBack;
      const bool lastOfDay = i + 1 == demoReceipts().size() || demoReceipts()[i + 1].daysBack != previousDay;
      if (status == 0 && lastOfDay && !settle(s, kit)) {
        fail("the day-end of " + zolt::platform::dates::dtoc(day) + " did not finish");
        status = 1;
      }
      (void)tb::workAreas().closeAll();
    }
  }
  fs::remove_all(log, ec);
  // The local copy of the last request is not a receipt the newcomer left.
  fs::remove(zolt::platform::os::mapPathForOpen(zolt::core::joinWin(s.stationFolder, "REQUEST.TXT")), ec);
  zolt::platform::dates::setToday(0);
  (void)tb::workAreas().closeAll();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  return zolt::core::demo::runInDemoCompany(
      argc, argv, "zolt-demo-retail", {"fiskproba"},
      [](const std::vector<fs::path>& paths, zolt::platform::console::TestKit& kit) { return run(paths[0], kit); });
}
