// demo_retail.cpp - zolt-demo-retail <demo folder> <fiskproba>: sells the
// shop's last three days at the till with the till's own routines, headless:
// each line from its stock card (the card loses the quantity at once), the
// payment parts, the saving with its fiscalisation (the fiscal double answers
// in the demo's fiscal folder, installed there as "TALMO.EXE"), and each day
// settled by "Obračun utrška" (MAL_KONT) on that day. The archives, the books
// and the cards then agree, and today's station folder holds no receipt.
//
// Before those three days come up to fifteen more days of the business year
// (every fourth day back, never before 1 January), five receipts a day by the
// three salespersons over the shop's groups: cash with the kind's discount,
// cards of every kind (the card amount entered as at the till, CARD_REP),
// cheques (entered as at the till, CEK) until the year holds 45, transfers and
// other payments; a delivery service (no purchase price) and the marked
// newspapers now and then. The books that no routine writes get a few rows
// here: two of those receipts as cancelled (STORNO lines, STBLR), the tariff
// numbers (TARIFE) and the old recapitulation rows (MALO_REK).
//
// A few receipts go to the loyalty club's members. Only the licensee's
// payment screen writes the member's code into the lines, so for those
// receipts alone the till's licence is set to the licensee's name
// ("ZELENA KRUSKA d.o.o.") and the receipt is paid through the payment
// screen itself (MAL_UNBX) with the member's code and discount; the licence
// goes back to the company's own at once.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/modules.h"
#include "zolt/core/money.h"
#include "zolt/core/demo_session.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/session.h"
#include "zolt/core/util.h"
#include "zolt/lines/editor.h"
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
  int card = 0;              // card payments: the card kind, from 0 in CARD's order
  const char* member = "";   // a loyalty member (VJER_CL.SIFRA): paid in cash through the payment screen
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

// The club members' purchases, on earlier days of the year.
const std::vector<DemoReceipt>& memberReceipts() {
  static const std::vector<DemoReceipt> v = {
      {12, "09:15:30", "02", 'G', {{"1002", 2}, {"4005", 1}}, 0, "", "", 0, "3850000000011"},
      {8, "17:42:11", "01", 'G', {{"3001", 1}, {"2002", 1}, {"1010", 2}}, 0, "", "", 0, "3850000000028"},
      {8, "18:03:52", "03", 'G', {{"1003", 1}, {"6002", 2}}, 0, "", "", 0, "3850000000035"},
      {4, "11:27:45", "02", 'G', {{"1004", 1}, {"1012", 2}}, 0, "", "", 0, "3850000000011"},
  };
  return v;
}

// The earlier days: day k (from 0) is 4 + 4k days back; receipt r of the
// day pays by cheque, card, cheque, cash/transfer/other, cheque.
std::vector<DemoReceipt> earlierReceipts() {
  static const char* const codes[] = {"1003", "1004", "1010", "1011", "1012", "1013", "1014", "2002",
                                      "3001", "4003", "4006", "5001", "6002", "6002", "6001", "5002"};
  static const char* const times[] = {"08:21:10", "10:02:45", "12:37:03", "15:14:29", "18:48:51"};
  static const char* const people[] = {"01", "02", "03"};
  std::vector<DemoReceipt> out;
  for (int k = 14; k >= 0; --k) {
    for (int r = 0; r < 5; ++r) {
      DemoReceipt d{4 + 4 * k, times[r], people[(k + r) % 3], 'C', {}};
      if (r == 1) {
        d.kind = 'K';
        d.card = (k + r) % 4;
      } else if (r == 3) {
        d.kind = "GTO"[k % 3];
        if (d.kind == 'G') d.discount = 5;
      }
      const int lines = 2 + (k + r) % 3;
      for (int j = 0; j < lines; ++j) {
        const char* code = codes[(k * 7 + r * 3 + j * 5) % 16];
        d.lines.push_back({code, std::string(code) == "5001" ? 1.25 : 1});
      }
      out.push_back(std::move(d));
    }
  }
  return out;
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

// The cheques of `year` already entered.
int chequesOfYear(int year) {
  if (!zolt::core::openTable("DBFVAR", "CEK", "DEMO_CEK", false, 5)) return 0;
  tb::WorkArea& a = *tb::workAreas().find("DEMO_CEK");
  int n = 0;
  for (std::uint32_t r = 1; r <= a.recordCount(); ++r)
    if (a.goTo(r).isOk() && !a.isDeleted() && zolt::platform::dates::toYmd(a.get("DAT_CEK").day()).year == year) ++n;
  zolt::core::closeTable("DEMO_CEK");
  return n;
}

// Appends one row of `values` (field, value) to the open area.
bool appendRow(tb::WorkArea& a, const std::vector<std::pair<const char*, Value>>& values) {
  if (!a.appendBlank().isOk()) return false;
  for (const auto& [f, v] : values)
    if (!a.replace(f, v).isOk()) return false;
  return true;
}

// The books without a writer, once: the first two receipts of the year as
// cancelled (their archive lines copied to STORNO, a STBLR row each), the
// tariff numbers and the first four receipts as old recapitulation rows.
bool writeUnwrittenBooks(int year) {
  using zolt::core::openTable;
  const auto close = [] { (void)tb::workAreas().closeAll(); };
  if (!openTable("DBFVAR", "STORNO", "STORNO", true, 5, {"STORNO"}) || !openTable("DBFVAR", "STBLR", "STBLR", true, 5) ||
      !openTable("DBFVAR", "TARIFE", "TARIFE", true, 5, {"tarife"}) ||
      !openTable("DBFVAR", "MALO_REK", "MALO_REK", true, 5, {"malo_rek"}) ||
      !openTable("DBFVAR", "MALO_P", "DEMO_HDR", false, 5) || !openTable("DBFVAR", "MALOPROD", "DEMO_ARCH", false, 5)) {
    close();
    return false;
  }
  auto& wa = tb::workAreas();
  tb::WorkArea &storno = *wa.find("STORNO"), &stblr = *wa.find("STBLR"), &tariffs = *wa.find("TARIFE"),
               &recap = *wa.find("MALO_REK"), &hdr = *wa.find("DEMO_HDR"), &arch = *wa.find("DEMO_ARCH");
  bool ok = true;
  if (storno.recordCount() == 0 && tariffs.recordCount() == 0 && recap.recordCount() == 0) {
    const struct {
      const char* number;
      double rate1, rate2;
    } rates[] = {{"1", 22, 0}, {"2", 10, 0}, {"3", 0, 3}, {"4", 22, 3}};
    for (const auto& t : rates)
      ok = ok && appendRow(tariffs, {{"TAR_BR", Value::character(t.number)}, {"STOPA1", Value::number(t.rate1)},
                                     {"STOPA2", Value::number(t.rate2)}});
    int taken = 0;
    for (std::uint32_t h = 1; h <= hdr.recordCount() && taken < 4 && ok; ++h) {
      if (!hdr.goTo(h).isOk() || hdr.isDeleted()) continue;
      const zolt::platform::DayNumber date = hdr.get("DATUM").day();
      if (zolt::platform::dates::toYmd(date).year != year) continue;
      const std::string number = hdr.get("BR_MALO").text();
      double amount = 0;
      for (std::uint32_t n = 1; n <= arch.recordCount() && ok; ++n) {
        if (!arch.goTo(n).isOk() || arch.isDeleted() || arch.get("BR_MALO").text() != number) continue;
        amount += arch.get("IZNOS").num();
        if (taken >= 2) continue;
        ok = storno.appendBlank().isOk();
        for (const auto& f : storno.table().fields())
          if (ok && arch.fieldIndex(f.name) >= 0) ok = storno.replace(f.name, arch.get(f.name)).isOk();
      }
      amount = zolt::money::round2(amount);
      if (taken < 2)
        ok = ok && appendRow(stblr, {{"DATUM", Value::date(date)}, {"BR_MALO", Value::character(number)},
                                     {"VRIJEME", hdr.get("VRIJEME")}, {"IZNOS", Value::number(amount)}});
      ok = ok && appendRow(recap, {{"BR_MALO", Value::character(number)}, {"DATUM", Value::date(date)},
                                   {"IZNOS", Value::number(amount)},
                                   {"TAR_BR", Value::character(std::to_string(taken + 1))},
                                   {"VELE", Value::number(zolt::money::round2(amount * 0.8))},
                                   {"NAB2", Value::number(zolt::money::round2(amount * 0.6))},
                                   {"PRODAV", Value::character("01")}, {"X", Value::character(taken == 3 ? "X" : " ")}});
      ++taken;
    }
  }
  close();
  return ok;
}

// The receipt saved and fiscalised.
bool saved(retail::TillSettings& s, retail::Receipt& r) {
  if (retail::MAL_POH(s, r) && zolt::core::trim(r.jir).size() == 36) return true;
  fail("receipt " + r.number + " was not saved and fiscalised");
  return false;
}

// A member's receipt paid in cash on the payment screen, as the licensee's
// cashier pays it: the member's code, the member's own discount, cash, the
// amount tendered as proposed. The licence is the licensee's for this
// payment only.
bool payAsMember(retail::TillSettings& s, retail::Receipt& r, const std::string& member,
                 zolt::platform::console::TestKit& kit) {
  if (s.amountDiscount) kit.keys("Enter");  // no amount discount
  kit.type(member).keys("Enter Enter");      // the member, its own discount
  kit.keys("Enter");                         // "Gotovina"
  if (s.discounts) kit.keys("Enter");        // the kind's discount as proposed
  kit.keys("Enter Enter");                   // the amount tendered; the closing key
  const std::string licence = s.licence;
  s.licence = "ZELENA KRUSKA d.o.o.";
  const retail::PaymentOutcome paid = retail::MAL_UNBX(s, r);
  s.licence = licence;
  if (paid != retail::PaymentOutcome::Paid || !kit.scriptDone() || r.loyaltyCode.empty()) {
    fail("the member's receipt " + r.number + " was not paid on the payment screen");
    return false;
  }
  return true;
}

// One receipt sold, paid, saved and fiscalised; false when something failed.
bool sell(retail::TillSettings& s, const DemoReceipt& d, zolt::platform::DayNumber day,
          zolt::platform::console::TestKit& kit) {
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
  if (*d.member) {
    r.quantity = retail::quantitySum(lines);
    const bool paid = payAsMember(s, r, d.member, kit);
    zolt::core::closeTable(r.lineAlias);
    return paid && saved(s, r);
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
  r.shown.part(d.kind) = r.total;
  // Cheques and card amounts are entered as at the till.
  if (d.kind == 'C') {
    char serial[16];
    std::snprintf(serial, sizeof serial, "CK%s", r.number.c_str());
    kit.type(serial).keys("Enter Enter");  // the serial number, the date as proposed
    kit.type("2402006-1100").keys("Enter Enter");  // the account, the amount owed
    retail::MAL_CEK(r);
    if (!kit.scriptDone() || r.paid.cheque != r.total) return false;
  } else if (d.kind == 'K') {
    for (int i = 0; i < d.card; ++i) kit.keys("Down");
    kit.keys("Enter Enter");
    retail::MAL_CARD(r);
    if (!kit.scriptDone()) return false;
  }
  r.paid = retail::paymentParts(d.kind, r.total, r.paid.cheque);
  if (*d.partner) {
    r.business = true;
    r.partnerCode = d.partner;
  }
  const bool ok = saved(s, r);
  zolt::core::closeTable(r.lineAlias);
  return ok;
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
  // Its log stays where the double keeps it when started in that folder: the
  // demo's reconciliation reads what was fiscalised there.
  const fs::path log = fiscal / "log";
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
    std::vector<DemoReceipt> receipts = earlierReceipts();
    // Cheques until the year holds 45; the rest of those receipts in cash.
    int cheques = chequesOfYear(year);
    for (DemoReceipt& d : receipts) {
      if (d.kind != 'C') continue;
      if (cheques < 45 && zolt::platform::dates::toYmd(buildDay - d.daysBack).year == year) ++cheques;
      else d.kind = 'G';
    }
    receipts.insert(receipts.end(), demoReceipts().begin(), demoReceipts().end());
    receipts.insert(receipts.end(), memberReceipts().begin(), memberReceipts().end());
    // Day by day, each day in the order of the clock.
    std::stable_sort(receipts.begin(), receipts.end(), [](const DemoReceipt& a, const DemoReceipt& b) {
      return a.daysBack != b.daysBack ? a.daysBack > b.daysBack : std::string(a.time) < b.time;
    });
    for (std::size_t i = 0; i < receipts.size() && status == 0; ++i) {
      const DemoReceipt& d = receipts[i];
      const zolt::platform::DayNumber day = buildDay - d.daysBack;
      // Only days of this business year.
      if (zolt::platform::dates::toYmd(day).year != year) continue;
      zolt::platform::dates::setToday(day);
      zolt::warehouse::setActiveWarehouse(*shop);
      if (!zolt::warehouse::openStockCards(zolt::core::varText("SKL_AKT"))) status = 1;
      if (status == 0 && !sell(s, d, day, kit)) status = 1;
      previousDay = d.daysBack;
      const bool lastOfDay = i + 1 == receipts.size() || receipts[i + 1].daysBack != previousDay;
      if (status == 0 && lastOfDay && !settle(s, kit)) {
        fail("the day-end of " + zolt::platform::dates::dtoc(day) + " did not finish");
        status = 1;
      }
      (void)tb::workAreas().closeAll();
    }
  }
  // The local copy of the last request is not a receipt the newcomer left.
  fs::remove(zolt::platform::os::mapPathForOpen(zolt::core::joinWin(s.stationFolder, "REQUEST.TXT")), ec);
  zolt::platform::dates::setToday(0);
  (void)tb::workAreas().closeAll();
  if (status == 0 && !writeUnwrittenBooks(zolt::platform::dates::toYmd(zolt::platform::dates::today()).year)) {
    fail("the cancelled receipts and the tariff rows could not be written");
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  return zolt::core::demo::runInDemoCompany(
      argc, argv, "zolt-demo-retail", {"fiskproba"},
      [](const std::vector<fs::path>& paths, zolt::platform::console::TestKit& kit) { return run(paths[0], kit); });
}
