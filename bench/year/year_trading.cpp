// year_trading.cpp - the year's documents through the system's routines.
#include "bench/year/year_trading.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/year/year_company.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/posting.h"
#include "zolt/invoices/tables.h"
#include "zolt/kit/counter.h"
#include "zolt/lines/editor.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/take_over.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/fiscal/exchange.h"
#include "zolt/retail/fiscal/request.h"
#include "zolt/retail/fiskproba/answers.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/payment.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/saving.h"
#include "zolt/retail/settlement.h"
#include "zolt/warehouse/support.h"

namespace zolt::bench::year {

namespace fs = std::filesystem;
namespace tb = platform::tables;
namespace lines = partners::lines;
namespace inv = invoices;
using platform::Value;

namespace {

// A small deterministic spread of products, quantities and partners.
unsigned mix(long seq, unsigned salt) {
  // A deterministic hash of seq and salt. Each salt draws a separate value for the same document:
  // partner, line count, each product and each quantity. Rerunning with the same seq repeats the
  // same choices.
  unsigned x = unsigned(seq) * 2654435761u ^ salt * 40503u;
  x ^= x >> 15;
  x *= 2246822519u;
  return x ^ (x >> 13);
}

// Counts, over the whole process, the postings saved again; repeatedPostings returns it.
long g_repeated = 0;

// Prints the reason and returns false, so callers can write `return fail(...)` or `ok ||
// fail(...)`.
bool fail(const std::string& what) {
  std::fprintf(stderr, "bench_year: %s\n", what.c_str());
  return false;
}

// Fields the layout lacks are skipped. Every present field is replaced even after an earlier one
// failed. The commit runs in every case, and both the commit and all replaces must succeed for
// true.
bool append(tb::WorkArea& a, const std::map<std::string, Value>& fields) {
  if (!a.appendBlank().isOk()) return false;
  bool ok = true;
  for (const auto& [f, v] : fields)
    if (a.fieldIndex(f) >= 0) ok = a.replace(f, v).isOk() && ok;
  return a.commit().isOk() && ok;
}

// Lowers ASCII A-Z only; other bytes are left as they are. It turns table names into the
// lower-case file names the openings use.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The wholesale warehouse, looked up once: the year adds none.
const std::optional<warehouse::Warehouse>& wholesale() {
  // A function-local static: the first call's lookup, found or not, is kept for the rest of the
  // process.
  static const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(kWholesale);
  return w;
}

}  // namespace

// ---------------------------------------------------------------- invoices

long repeatedPostings() { return g_repeated; }

bool postInvoice(int number, long seq, DayNumber day) {
  const std::optional<warehouse::Warehouse>& w = wholesale();
  if (!w) return fail("no wholesale warehouse");
  // The wholesale warehouse is made active before the tables open; lines::activeWarehouse below
  // gives its cards.
  warehouse::setActiveWarehouse(*w);
  // The tables stay open from one invoice to the next, as in the entry's
  // loop; the day's other documents close them.
  if (!tb::workAreas().find(inv::headerTable().alias()) && !inv::FAK_BAZE())
    return fail("the invoice tables did not open");
  // The shared current invoice is reset to its defaults and filled; FAK_POH posts this same
  // object.
  inv::Invoice& in = inv::current();
  in = inv::Invoice{};
  in.number = number;
  in.partnerFile = "adr_1";
  in.partnerCode = customerCode(int(mix(seq, 1) % kCustomers));
  in.vrsta = "   ";
  in.vr3 = "00";
  in.datFak = day;
  in.datOtp = day;
  in.vriFak = "09:30";
  in.operater = "Ana Mornar";
  in.nacPlac = core::t852("Transakcijski račun");
  in.netto = 15;
  // ukRab is 3 when seq is a multiple of 7. sktoPp is 2, and sktoDn 8, when seq is a multiple of
  // 11. seq 77 gets both.
  in.ukRab = seq % 7 == 0 ? 3 : 0;
  in.sktoPp = seq % 11 == 0 ? 2 : 0;
  in.sktoDn = in.sktoPp > 0 ? 8 : 0;
  in.r1r2 = core::varText("R1_R2");
  in.vrskl = std::string(1, w->kind);
  in.valuta = " kn";
  in.tecaj = 1;
  in.lineAlias = core::upper(inv::lineTableName(number));
  // Today is set to the invoice's day for the opening, line and posting routines that follow.
  platform::dates::setToday(day);
  if (!inv::openLineTable(in)) return fail("invoice " + std::to_string(number) + ": no line table");
  lines::Context ctx = inv::lineContext(in);
  // One to eight lines. Products are drawn independently, so one invoice may repeat a product.
  const int count = 1 + int(mix(seq, 2) % 8);
  for (int i = 0; i < count; ++i) {
    const std::string code = productCode(int(mix(seq, 10 + unsigned(i)) % kProducts));
    if (!lines::findProduct(code)) return fail("no card " + code);
    lines::Line l = lines::lineFromCard(ctx, *lines::activeWarehouse(), lines::DOK_IN1(ctx));
    l.kolicina = 1 + mix(seq, 30 + unsigned(i)) % 10;
    l.rabat = i % 4 == 1 ? 5 : 0;
    // The amount is recomputed after quantity and discount are set; the line taken from the card
    // knows neither.
    l.iznos = l.amount();
    if (!lines::storeNewLine(ctx, l)) return fail("invoice " + std::to_string(number) + ": line not stored");
  }
  // Totals are summed over the stored lines with the invoice-level discounts applied.
  const std::optional<inv::Totals> t = inv::footerTotals(in.lineAlias, in.ukRab, in.sktoPp);
  if (!t) return fail("invoice " + std::to_string(number) + ": no totals");
  in.totals = *t;
  // A posting refused because a table could not be had (another station
  // held it) is saved again, as the user told so would: counted and said.
  inv::PostingResult r = inv::FAK_POH(in);
  // At most five repeats, 100 ms apart, so six attempts in all. Each repeat is counted and
  // reported.
  for (int again = 0; !r.complete && again < 5; ++again) {
    std::fprintf(stderr, "bench_year: invoice %d: %s not available; saved again\n", number, r.failedTable.c_str());
    ++g_repeated;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r = inv::FAK_POH(in);
  }
  // The line table is closed whether or not the posting completed.
  inv::closeTable(in.lineAlias);
  if (!r.complete) return fail("invoice " + std::to_string(number) + ": " + r.failedTable + " not available");
  return true;
}

// ---------------------------------------------------------------- goods receipts

bool postReceipt(long seq, DayNumber day) {
  using namespace receipts;
  const ReceiptKind kind = ReceiptKind::Domestic;
  const KindTables& t = tablesOf(kind);
  const std::optional<warehouse::Warehouse>& w = wholesale();
  if (!w) return fail("no wholesale warehouse");
  warehouse::setActiveWarehouse(*w);
  core::setVarText("ADR_AKT", "adr_2");
  platform::dates::setToday(day);
  const std::string supplier = supplierCode(int(mix(seq, 3) % kSuppliers));
  // The supplier's invoice number derives from seq, for example seq 0 gives "UR-1".
  const std::string invoiceNo = "UR-" + std::to_string(seq + 1);
  long number = 0;
  {
    // The block bounds the OpenedHere, so it ends before takeOver runs below.
    core::OpenedHere opened;
    const core::CompanyTable header{t.header, {lower(t.header)}}, lineTable{t.lines, {lower(t.lines)}};
    if (!opened.ensure({"KLK_IMNK", {"klk_imnk"}}) || !opened.ensure(header) || !opened.ensure(lineTable))
      return fail("the receipt tables did not open");
    tb::WorkArea& reg = *core::areaOf("KLK_IMNK");
    const documents::Counter counter{"KLK_RBR", t.counterField};
    // The number is the counter plus one. claimNumber runs the lambda, which appends the register
    // row only when findRegisterRow returns 0 for that number. Any claim outcome other than Raised
    // stops the receipt.
    const std::optional<int> seen = documents::readCounter(counter);
    if (!seen) return fail("no receipt counter");
    number = *seen + 1;
    const std::string name = "Dobavljač " + supplier + " d.o.o.";
    const std::map<std::string, Value> regRow = {
        {"RBR_KALK", Value::number(double(number))}, {"BAZA_ZAP", Value::character(t.lines)},
        {"PREUZETA", Value::logical(false)},        {"SKLAD", Value::character(w->name)},
        {"SIF_DOB", Value::character(supplier)},     {"DOBAV", Value::character(core::t852(name))},
        {"DAT_KALK", Value::date(day)},              {"BR_RAC", Value::character(invoiceNo)},
        {"DAT_RAC", Value::date(day)},               {"R1_R2", Value::character("1")}};
    const documents::ClaimResult claim = documents::claimNumber(counter, int(number), *seen, [&] {
      return findRegisterRow(reg, t, number) == 0 && append(reg, regRow);
    });
    if (claim.claim != documents::Claim::Raised) return fail("receipt number not claimed");
    // The supplier code is padded with spaces to 8 characters: "S12" becomes "S12" followed by
    // five spaces.
    std::string code = supplier;
    code.resize(8, ' ');
    if (!append(*core::areaOf(header.alias()),
                {{"RBR_KALK", Value::number(double(number))}, {"SIF_DOB", Value::character(code)},
                 {"DOBAV", Value::character(core::t852(name))}, {"VR_DRZ", Value::character("1")},
                 {"RACUN", Value::character(invoiceNo)}, {"R1_R2", Value::character("1")},
                 {"DAT_RAC", Value::date(day)}, {"VALUTA", Value::date(day + 30)}, {"DATUM", Value::date(day)}}))
      return fail("receipt header not written");
    // Two to thirteen lines. The price uses the card's cost formula, so product 11 gives "1.70".
    // The rate is text such as "13.00%". The quantity runs from 20 to 219. The discount "2%" is on
    // every line whose i is not a multiple of 3.
    const int count = 2 + int(mix(seq, 4) % 12);
    for (int i = 0; i < count; ++i) {
      const int p = int(mix(seq, 40 + unsigned(i)) % kProducts);
      char price[16], rate[16];
      std::snprintf(price, sizeof price, "%.2f", 1 + (p * 37 % 400) / 10.0);
      std::snprintf(rate, sizeof rate, "%.2f%%", rateOf(p));
      if (!append(*core::areaOf(lineTable.alias()),
                  {{"RBR_KALK", Value::number(double(number))},
                   {"BR_STVK", Value::number(i + 1)},
                   {"SIF_PRO1", Value::character(productCode(p))},
                   {"NAZIV1", Value::character("Artikl " + productCode(p))},
                   {"GP", Value::character("ROBA")},
                   {"MJ", Value::character("KOM")},
                   {"CJ_KN", Value::character(price)},
                   {"KOLICINA", Value::character(std::to_string(20 + mix(seq, 60 + unsigned(i)) % 200))},
                   {"RABAT", Value::character(i % 3 ? "2%" : "")},
                   {"MARZA", Value::character("25%")},
                   {"POREZ", Value::character(rate)},
                   {"DIO_MJ_JED", Value::number(0)},
                   {"MJ2", Value::character("   ")}}))
        return fail("receipt line not written");
    }
  }
  // Only the received book is chosen; the other choices keep their defaults.
  TakeOverChoices c;
  c.receivedBook = true;
  const TakeOverOutcome r = takeOver(kind, number, c);
  core::setVarText("ADR_AKT", "adr_1");
  if (!r.done) return fail("receipt " + std::to_string(number) + ": " + r.message);
  return true;
}

// ---------------------------------------------------------------- the till

// The fiscal double's answers given as the exchange pauses: a request in
// the folder is taken away and answered with fresh codes.
struct Till::Answering {
  // The folder where requests appear and responses are written.
  fs::path folder;
  retail::fiscal::FakeWaiter waiter;
  // Requests taken so far, including those answered with something other than Ok.
  long requests = 0;
  // Seeded from random_device, so the codes differ from run to run, unlike the choices made by
  // mix.
  std::mt19937_64 rng{std::random_device{}()};
  explicit Answering(fs::path f) : folder(std::move(f)) {
    // Every pause of the fiscal exchange calls answer. The waiter is registered for this object's
    // lifetime and cleared by the destructor.
    waiter.onSleep = [this] { answer(); };
    retail::setFiscalWaiter(&waiter);
  }
  ~Answering() { retail::setFiscalWaiter(nullptr); }
  void answer() {
    const fs::path request = folder / std::string(retail::fiscal::kRequestName);
    std::error_code ec;
    // With no request present nothing happens. The request is removed before answering, so each
    // one is answered once.
    if (!fs::exists(request, ec)) return;
    fs::remove(request, ec);
    // The answer is chosen by the request's running count. An answer that is not Ok leaves no
    // response file.
    const retail::fiskproba::Answer a = retail::fiskproba::answerFor({}, std::size_t(requests++));
    if (a.kind != retail::fiskproba::Answer::Kind::Ok) return;
    // Fresh codes every time, as the double gives them: a code seen before
    // is refused by the till.
    auto hex = [this](int n) {
      std::string t;
      for (int i = 0; i < n; ++i) t += "0123456789abcdef"[rng() % 16];
      return t;
    };
    // Each uuid is 8-4-4-4-12 hex digits with a '4' and an 'a' in fixed places: 36 characters, the
    // length sell requires of the till's code.
    auto uuid = [&] { return hex(8) + "-" + hex(4) + "-4" + hex(3) + "-a" + hex(3) + "-" + hex(12); };
    const retail::fiscal::Codes codes{uuid(), uuid(), hex(32)};
    std::ofstream out(folder / std::string(retail::fiscal::kResponseName), std::ios::binary);
    out << retail::fiscal::formatResponse(codes);
  }
};

// When the till settings cannot be loaded, the constructor returns before ready_ is set, and no
// folder or answering is made.
Till::Till(platform::console::TestKit& kit) : kit_(kit) {
  retail::registerRetailRoutines();
  core::registerRoutine("ISP_UTR", [] {});
  if (!retail::loadTillSettings(settings_)) return;
  shop_ = warehouse::findWarehouse(settings_.warehouse);
  const fs::path folder = platform::os::mapPathForOpen(core::trim(settings_.fiscalFolder));
  fs::create_directories(folder);
  // The day-end looks for the fiscal program in its folder.
  std::ofstream(folder / "TALMO.EXE").put('\n');
  // Made after the fiscal folder exists; from here on the till's exchange is answered from that
  // folder.
  answering_ = std::make_unique<Answering>(folder);
  ready_ = true;
}

Till::~Till() = default;

// Zero when the constructor stopped before answering was made.
long Till::fiscalised() const { return answering_ ? answering_->requests : 0; }

// The receipt loop's tables, opened at the day's first receipt as the till
// opens them once for its loop, and kept until the day-end.
bool Till::openLoopTables() {
  tb::WorkAreas& wa = tb::workAreas();
  // When all three tables are already open they are reused, which keeps 2,000 sales from reopening
  // them each time.
  if (wa.find("MAL_RBR") && wa.find("MALO") && wa.find(shop_->table())) return true;
  // As the receipt loop opens them (the archive MALO_P among them, shared).
  return retail::openReceiptLoopTables() || fail("the receipt loop's tables did not open");
}

// Sells one receipt of seq on day: it picks the next number, writes its lines and moves the cards,
// then saves it through MAL_POH.
bool Till::sell(long seq, DayNumber day) {
  platform::dates::setToday(day);
  if (!shop_) return fail("no shop " + settings_.warehouse);
  warehouse::setActiveWarehouse(*shop_);
  if (!openLoopTables()) return false;
  (void)tb::workAreas().select(shop_->table());
  retail::Receipt r;
  {
    tb::WorkArea& c = *tb::workAreas().find("MAL_RBR");
    (void)c.goTop();
    // The next number comes from the counter table's first row, or from "0" when that table is
    // empty.
    r.number = retail::nextReceiptNumber(settings_, c.eof() ? "0" : c.get("BR").text());
  }
  const char* const names[] = {"Ana Mornar", "Marko Perić"};
  const char* const oibs[] = {"69123456782", "28472910353"};
  r.lineAlias = retail::lineAlias(r.number);
  r.date = day;
  char time[16];
  // Hour 8 to 19, minute seq % 60, second (seq * 7) % 60. seq 1000005 gives "17:45:15".
  std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", 8 + seq % 12, seq % 60, (seq * 7) % 60);
  r.time = time;
  // The salesperson alternates with seq's parity; name, OIB and code use the same index.
  r.salesperson = core::t852(names[seq % 2]);
  r.salespersonOib = oibs[seq % 2];
  r.salespersonCode = seq % 2 ? "02" : "01";
  r.fiscalPremises = settings_.premises;
  r.fiscalTill = settings_.tillNumber;
  r.customer = std::string(60, ' ');
  if (!retail::openLineTable(settings_, r.number, true)) return fail("receipt " + r.number + ": no line table");
  tb::WorkArea& table = *tb::workAreas().find(r.lineAlias);
  tb::WorkArea* cards = lines::activeWarehouse();
  std::vector<retail::ReceiptLine> sold;
  // One to five lines, each of quantity 1 to 3.
  const int count = 1 + int(mix(seq, 5) % 5);
  for (int i = 0; i < count; ++i) {
    const std::string code = productCode(int(mix(seq, 70 + unsigned(i)) % kProducts));
    if (!cards || !lines::findProduct(code)) return fail("no card " + code);
    retail::ReceiptLine l = retail::lineFromCard(*cards);
    l.quantity = 1 + mix(seq, 80 + unsigned(i)) % 3;
    l.amount = lines::gross(l.quantity, l.price);
    l.time = r.time;
    l.salesperson = r.salesperson;
    // Lines that move stock take their quantity off the card before the line is written.
    if (l.movesStock() && lines::moveCard(l.code, -l.quantity) != lines::Move::Done) return fail("card not moved");
    if (!retail::writeLine(table, l)) return fail("receipt line not written");
    sold.push_back(l);
  }
  // One cash payment of kind 'G' covers the whole total.
  r.lineSum = r.total = r.toPay = retail::lineSum(sold);
  r.quantity = retail::quantitySum(sold);
  r.paymentKind = 'G';
  r.shown.part('G') = r.total;
  r.paid = retail::paymentParts('G', r.total, 0);
  const bool saved = retail::MAL_POH(settings_, r);
  core::closeTable(r.lineAlias);
  // Success needs both the save and a jir of 36 characters after trimming.
  if (!saved || core::trim(r.jir).size() != 36) return fail("receipt " + r.number + " was not saved and fiscalised");
  return true;
}

bool Till::settle() {
  (void)tb::workAreas().closeAll();
  if (!shop_) return fail("no shop " + settings_.warehouse);
  warehouse::setActiveWarehouse(*shop_);
  // The cashier's answers, given to the day-end's prompts only: a wait for
  // another station's lock takes none of them.
  kit_.answers("Enter Enter Enter Esc");
  retail::MAL_KONT(settings_);
  // scriptDone holds only when every scripted answer was taken, so a different or extra prompt
  // fails the settlement.
  if (!kit_.scriptDone()) return fail("the day-end asked something else: " + kit_.dump());
  // MALO is reopened under an alias of its own. Rows still there and not deleted mean receipts the
  // day-end left behind.
  if (!core::openTable("DBF2VAR", "MALO", "YEAR_MALO", true, 5)) return false;
  tb::WorkArea& m = *tb::workAreas().find("YEAR_MALO");
  bool empty = true;
  for (std::uint32_t n = 1; n <= m.recordCount(); ++n)
    if (m.goTo(n).isOk() && !m.isDeleted()) empty = false;
  core::closeTable("YEAR_MALO");
  // The wholesale warehouse is made active again, whatever the outcome.
  warehouse::setActiveWarehouse(*wholesale());
  return empty || fail("receipts left at the station after the day-end\n" + kit_.dump());
}

}  // namespace zolt::bench::year
