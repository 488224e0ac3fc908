// day_tmux_test.cpp - one trading day of the demo company, end to end: the
// back office on the demo's working folder ("a") and on the station STANICA3
// ("c"), the till program on STANICA2 ("k"), each a process of its own under
// tmux; the fiscal double a child process, the print bridge the build's own.
// The day runs from the morning's goods receipt to the evening's VAT form;
// at the end the named reconciliation checks run over the company's books,
// and a few totals are checked against figures computed here.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/tests/demo_tmux.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/core/tests/run_command.h"
#include "zolt/retail/tests/child.h"

namespace {

namespace fs = std::filesystem;
using zolt::core::testing::runCommand;

std::int64_t cents(double v) { return std::llround(v * 100); }
// Cents as the tables and prints show them: "-9.58".
std::string amountText(std::int64_t c) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", c < 0 ? "-" : "", std::llabs(c) / 100, std::llabs(c) % 100);
  return text;
}
// The amounts (in cents) of the first line of a print's text that begins,
// after its indent, with `label`: those after the label, in order. An amount
// has two decimals and may be grouped by threes with single spaces.
std::vector<std::int64_t> amountsOn(const std::string& text, const std::string& label) {
  static const std::regex amount(R"((^|[^\d.])(-?)(\d{1,3}(?: \d{3})*|\d+)\.(\d\d)(?!\d))");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, label.size(), label) != 0) continue;
    std::vector<std::int64_t> found;
    const std::string rest = line.substr(at + label.size());
    for (auto m = std::sregex_iterator(rest.begin(), rest.end(), amount); m != std::sregex_iterator(); ++m) {
      std::string whole = (*m)[3];
      whole.erase(std::remove(whole.begin(), whole.end(), ' '), whole.end());
      const std::int64_t c = std::stoll(whole) * 100 + std::stoll((*m)[4]);
      found.push_back((*m)[2].length() ? -c : c);
    }
    return found;
  }
  return {};
}
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class TradingDay : public zolt::core::testing::DemoTmuxTest {
 protected:
  TradingDay() { pace_ = std::chrono::milliseconds(60); }
  void SetUp() override {
    prepare("day", true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(std::string(ZOLT_BINARY_DIR) + "/bin/tiskal")) << "the print bridge is needed";
    demo_ = dir_ / "demo";
    mapDrives({"C"});  // the hand-held terminal's folder C:\ZOLT_INV
    fs::create_directories(demo_ / "FISK");
    // The terminal import is offered to this company only (the main working folder's name).
    ASSERT_EQ(pyFile(demo_ / "KORISNIK.dbf", "t.open(dbf.READ_WRITE)\nfor r in t:\n  if r.naziv2.strip()=='JADRAN TRGOVINA':\n"
                                             "    dbf.write(r, naziv2='ZOO KUTA TRGOVINA')\nprint('ok')"),
              "ok");
    // A short fiscal wait at both tills, so a silent answer does not hold the day up.
    for (const fs::path& setup : {dbf2() / "SETUP.dbf", demo_ / "STANICA2" / "DBF2" / "SETUP.dbf"})
      ASSERT_EQ(pyFile(setup, "t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, fisk_cek=2)\nprint('ok')"), "ok");
  }
  void TearDown() override {
    fiscal_.reset();
    DemoTmuxTest::TearDown();
  }

  // ------------------------------------------------------------ the keyboard
  void on(const std::string& session) { s_ = session; }
  void downs(int n) {
    for (int i = 0; i < n; ++i) send("Down");
  }
  void enters(int n) {
    for (int i = 0; i < n; ++i) send("Enter");
  }
  bool waitGone(const std::string& text) {
    for (int i = 0; i < 5; ++i)
      if (waitFor(text, false)) return true;
    return false;
  }
  // Esc until `text` shows (at most `times`).
  bool escTo(const std::string& text, int times = 6) {
    for (int i = 0; i < times; ++i) {
      if (pane().find(text) != std::string::npos) return true;
      esc();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return waitFor(text);
  }
  // In a list of documents (one row each, its number first, the newest
  // last): the bar moved from the end up to the row of `number`.
  bool pick(int number) {
    send("C-NPage");  // the bottom
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string p = pane();
    std::vector<int> shown;
    for (std::size_t at = 0; at < p.size();) {
      const std::size_t end = p.find('\n', at);
      const std::string line = p.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? p.size() : end + 1;
      std::size_t b = 0;
      while (b < line.size() && (line[b] == ' ' || (line[b] & 0x80))) ++b;
      if (b < line.size() && std::isdigit(static_cast<unsigned char>(line[b]))) shown.push_back(std::atoi(line.c_str() + b));
    }
    for (std::size_t i = shown.size(); i-- > 0;)
      if (shown[i] == number) {
        for (std::size_t up = i + 1; up < shown.size(); ++up) send("Up");
        return true;
      }
    return false;
  }

  // ------------------------------------------------------------ the tables
  fs::path dbf2() const { return demo_ / "JADRAN" / "DBF2"; }
  // A python3-dbf script over table `file` (opened as `t`, its live rows `rows`).
  std::string pyFile(const fs::path& file, const std::string& body) {
    const fs::path script = dir_ / "q.py";
    std::ofstream(script) << "import dbf\nt=dbf.Table(r'" << file.string() << "', codepage='cp852')\n" << body << "\n";
    return trimmed(runCommand("/usr/bin/python3 " + script.string() + " 2>&1"));
  }
  std::string value(const std::string& table, const std::string& expression) { return trimmed(py(table, expression)); }
  double number(const std::string& table, const std::string& expression) {
    return std::atof(value(table, expression).c_str());
  }
  double stock(const std::string& cards, const std::string& code) {
    return number(cards, "[r.skl_kol for r in rows if r.sif_pro1.strip()=='" + code + "'][0]");
  }
  // The sum of a money column over the live rows that `where` keeps, in cents.
  std::int64_t sum(const std::string& table, const std::string& column, const std::string& where = "True") {
    return cents(number(table, "'%.2f' % sum((r." + column + " or 0) for r in rows if " + where + ")"));
  }

  // ------------------------------------------------------------ the programs
  // Starts the back office in `folder` as session `session`, logged in.
  void backOffice(const std::string& session, const fs::path& folder) {
    on(session);
    ASSERT_TRUE(tmux_->start(session, program_, folder.string()));
    // A station of one company goes straight to the login; the working
    // folder asks for the company first. Whichever comes, without waiting
    // out the other.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pane().find("Naziv korisnika") == std::string::npos && pane().find("P R I J A V A") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (pane().find("Naziv korisnika") != std::string::npos) send("Enter");
    ASSERT_TRUE(waitFor("P R I J A V A")) << pane();
    type("ANA");
    send("Enter");
    type("ana1");
    send("Enter");
    ASSERT_TRUE(waitLong("GLAVNI IZBORNIK")) << pane();
  }
  // Esc `n` times, each screen given its moment: the main menu shows its
  // items' boxes too, so the way back is counted, not read.
  void back(int n) {
    for (int i = 0; i < n; ++i) {
      esc();
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }

  // ---------------------------------------------------- the steps of the day

  // The morning's goods: a domestic receipt typed on the purchasing station
  // (its partner file the suppliers'), printed and taken over.
  void domesticReceipt();
  // The last open receipt of the kind taken over, the book written.
  void takeOverLast(bool import, const std::string& invoice);
  // An import receipt with forwarding, transport and customs spread over its
  // lines, taken over with the book of received invoices.
  void importReceipt();
  // A new wholesale price for one card with stock, taken over from the
  // levelling list of the warehouse menu.
  void priceLevelling();
  // Invoices at 25, 13, 5 and 0 % with line, document and cash discounts;
  // the first saved again with a line changed. Their numbers.
  void invoices();
  int invoice(const std::vector<std::array<std::string, 3>>& lines, const std::string& documentDiscount,
              const std::string& cashDiscount);
  void stornoLast();
  void partPayment(int number, const std::string& amount);
  // An offer that reserves, later deleted; a delivery note.
  void offerAndDeliveryNote();
  void stockDocument(int item, const std::vector<std::array<std::string, 2>>& lines, int* number = nullptr,
                     int direction = -1);
  // A customer's return into the wholesale warehouse.
  void customerReturn();
  double reserved(const std::string& code);
  void deliveryNoteIntoInvoice();
  void transfer();
  // Till receipts at the back office: cash, card, cheque, a business
  // customer, and one whose fiscalisation fails and is done later.
  void tillReceipts();
  void tillReceipt(const std::vector<std::string>& codes, int kind, bool business = false);
  void kasawReceipts();
  std::string malo(const fs::path& station, const std::string& expression);
  void settle();
  void dayEnd();
  // The hand-held terminal's counts imported, their differences listed and taken over.
  void stocktaking();
  // The month's book of issued invoices and its VAT return, to PDF.
  void vatPrints();
  // The figures of the book from `first` to `today` and of the return from
  // `first` to `last` (ddmmyy), computed here from KIR and KUR, in cents.
  std::map<std::string, std::int64_t> vatFigures(const std::string& first, const std::string& today,
                                                 const std::string& last);

  fs::path demo_;
  std::unique_ptr<zolt::retail::testing::Child> fiscal_;
  std::vector<int> invoices_;
  int storno_ = 0;
  int deliveryNote_ = 0;
  // The takings the tills were given, in cents, as computed here; booked
  // once the day-end has taken them over.
  std::int64_t takings_ = 0;
  std::int64_t booked_ = 0;
};

// ------------------------------------------------------------------ receipts

// "Preuzimanje" of the kind's last open receipt, the one of supplier invoice
// `invoice`: no currency prices, no levelling, the book; "DA".
void TradingDay::takeOverLast(bool import, const std::string& invoice) {
  send("Home");
  downs(2);
  send("Enter");
  ASSERT_TRUE(waitFor("Inozemna kalkulac.")) << pane();
  if (import) send("Up");
  send("Enter");
  send("Right");
  send("Enter");
  send("Right");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("PREUZIMANJE KALKULACIJE")) << pane();
  ASSERT_TRUE(waitFor(invoice)) << pane();
  send("End");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitGone(invoice)) << pane();
  back(1);
  ASSERT_TRUE(waitFor("Storniranje")) << pane();
  back(1);
}

void TradingDay::domesticReceipt() {
  on("c");
  const double before = stock("skl_1.dbf", "1004");
  const std::string number = value("KLK_RBR.dbf", "int(rows[0].rbr_kalk2) + 1");
  // Adresar -> "Promjena adres.dat." -> DOBAVLJAČI.
  send("Enter");
  ASSERT_TRUE(waitFor("Promjena adres.dat.")) << pane();
  downs(4);
  send("Enter");
  ASSERT_TRUE(waitFor("DOBAVLJAČI")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Promjena adres.dat.")) << pane();
  back(1);

  // Kalkulacije -> Upis-ispravak: domestic, supplier 5, invoice "DAN-1";
  // 20 × 1004 at 0.75 less 5 %, margin 20 %.
  downs(2);
  send("Enter");
  ASSERT_TRUE(waitFor("Upis-ispravak")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Domaća kalkulacija")) << pane();
  enters(4);
  type("5");
  send("Enter");
  ASSERT_TRUE(waitFor("Podravka")) << pane();
  send("Enter");
  type("DAN-1");
  enters(15);
  send("Enter");  // the line number proposed
  type("1004");
  enters(4);
  type("0.75");
  send("Enter");
  type("20");
  send("Enter");
  type("5%");
  enters(4);  // discount; cash discount, transport, other costs
  type("20%");
  enters(4);  // margin; wholesale, VAT, retail
  ASSERT_TRUE(waitFor("POHRANA-IZLAZ")) << pane();
  send("Enter");
  esc();
  ASSERT_TRUE(waitFor("Preuzimanje")) << pane();

  takeOverLast(false, "DAN-1");
  if (HasFatalFailure()) return;
  EXPECT_DOUBLE_EQ(stock("skl_1.dbf", "1004"), before + 20);
  // 20 × 0.75 − 5 % = 14.25 at 25 %: VAT 3.56, the book's row 17.81.
  EXPECT_EQ(value("KUR.dbf", "['%.2f %.2f %.2f' % (r.uk_iznos, r.osn_25, r.por_25_m) for r in rows if r.kalkulac and "
                             "int(r.rbr_kalk)==" + number + " and r.br_ufa.strip()=='DAN-1']"),
            "['17.81 14.25 3.56']");
}

std::string amount(std::int64_t c) {
  char out[32];
  std::snprintf(out, sizeof out, "%s%lld.%02lld", c < 0 ? "-" : "", std::llabs(c) / 100, std::llabs(c) % 100);
  return out;
}

void TradingDay::importReceipt() {
  on("c");
  // Supplier 206 (a third country) invoices 1.10 × 40 of 5003 and 9.50 × 6
  // of 6003 at the rate 7.5345; forwarding, transport and customs come on top.
  struct Line {
    std::string code;
    double price;  // in the currency
    int qty;
    double stock = 0, average = 0, vat = 0;  // the card before
  };
  std::vector<Line> lines = {{"5003", 1.10, 40}, {"6003", 9.50, 6}};
  const double rate = 7.5345;
  const std::int64_t forwarding = 3800, transport = 5700, customs = 7611;
  for (Line& l : lines) {
    const std::string card = "[r for r in rows if r.sif_pro1.strip()=='" + l.code + "'][0]";
    l.stock = stock("skl_1.dbf", l.code);
    l.average = number("skl_1.dbf", card + ".nab_cij2");
    l.vat = number("skl_1.dbf", card + ".porez");
  }
  const std::string receipt = value("KLK_RBR.dbf", "int(rows[0].rbr_kalk1) + 1");
  // Each line's invoice value in kuna; the header's value is their sum.
  std::vector<std::int64_t> values;
  std::int64_t invoice = 0, currency = 0;
  for (const Line& l : lines) {
    values.push_back(cents(l.price * rate) * l.qty);
    invoice += values.back();
    currency += cents(l.price) * l.qty;
  }
  char today[8];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%d%m%y", std::localtime(&now));

  // Kalkulacije -> Upis-ispravak -> "Inozemna kalkulac.".
  send("Home");
  downs(2);
  send("Enter");
  ASSERT_TRUE(waitFor("Upis-ispravak")) << pane();
  send("Home");
  send("Enter");
  ASSERT_TRUE(waitFor("Inozemna kalkulac.")) << pane();
  send("Up");
  send("Enter");
  ASSERT_TRUE(waitFor("Broj:")) << pane();
  enters(3);  // the number, date and warehouse proposed
  type("206");
  send("Enter");
  ASSERT_TRUE(waitFor("Sarajevo")) << pane();
  send("Enter");  // the name
  type("UV-1");
  enters(2);  // the invoice number; R1
  type(today);
  enters(8);  // the invoice date; due date, VAT date, delivery and transport papers, terms
  ASSERT_TRUE(waitFor("TROŠKOVI UVOZNE KALKULACIJE")) << pane();
  type("UCD-1");
  send("Enter");
  field("7.5345");
  field(amount(currency));  // the invoice's value in the currency
  field(amount(invoice));   // in kuna: the lines' own
  enters(3);                // discount, cash discount, customs-office costs
  field(amount(forwarding));
  send("Enter");  // currency costs
  field(amount(transport));
  field(amount(customs));
  ASSERT_TRUE(waitFor("Stavka:")) << pane();
  for (const Line& l : lines) {
    send("Enter");  // the line number proposed
    type(l.code);
    enters(4);  // code; name, group, unit
    char price[16];
    std::snprintf(price, sizeof price, "%.2f", l.price);
    type(price);
    enters(2);  // the kuna price proposed
    type(std::to_string(l.qty));
    enters(8);  // quantity; the costs as the header's rates
    type("20%");
    enters(4);  // margin; wholesale, VAT, retail
    ASSERT_TRUE(waitFor("POHRANA-IZLAZ")) << pane();
    send("Enter");
  }
  esc();
  ASSERT_TRUE(waitFor("Preuzimanje")) << pane();

  takeOverLast(true, "UV-1");
  if (HasFatalFailure()) return;

  // The costs go to the lines by the header's rates (6 decimals) of the
  // customs base; the landed price per piece is (value + costs) / quantity.
  const auto percent = [&](std::int64_t cost) { return std::round(double(cost) / double(invoice) * 100 * 1e6) / 1e6; };
  std::map<int, std::pair<std::int64_t, std::int64_t>> byRate;  // VAT rate: base, VAT
  std::int64_t duty = 0, dutyVat = 0, vat = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const double base = double(values[i]) / 100;
    const double costs = base * percent(forwarding) / 100 + base * percent(transport) / 100 + base * percent(customs) / 100;
    const std::int64_t landed = cents((base + costs) / l.qty);
    const std::int64_t average = cents((l.average * l.stock + double(landed) / 100 * l.qty) / (l.stock + l.qty));
    const std::string card = "[r for r in rows if r.sif_pro1.strip()=='" + l.code + "'][0]";
    EXPECT_DOUBLE_EQ(stock("skl_1.dbf", l.code), l.stock + l.qty) << l.code;
    EXPECT_EQ(value("skl_1.dbf", "'%.2f %.2f %.2f' % (" + card + ".nab_cij, " + card + ".zav_tr, " + card + ".nab_cij2)"),
              amount(cents(l.price * rate)) + " " + amount(cents(costs / l.qty)) + " " + amount(average))
        << l.code;
    EXPECT_EQ(value("STATIST.dbf", "['%.2f %.2f' % (r.ulaz, r.nab_cij) for r in rows if r.dok.strip()=='KAL' and "
                                   "int(r.br_dok or 0)==" + receipt + " and r.sif_pro1.strip()=='" + l.code + "']"),
              "['" + amount(l.qty * 100) + " " + amount(landed) + "']")
        << l.code;
    const std::int64_t lineDuty = cents(base * percent(customs) / 100);
    duty += lineDuty;
    dutyVat += cents(double(lineDuty) / 100 * l.vat / 100);
    const std::int64_t lineVat = cents(base * l.vat / 100);
    byRate[int(l.vat)].first += values[i];
    byRate[int(l.vat)].second += lineVat;
    vat += lineVat;
  }
  // The book of received invoices: a third country's ("V") invoice, its
  // bases and VAT by rate; the customs declaration in the tax book.
  EXPECT_EQ(value("KUR.dbf", "['%s %.2f %.2f %.2f %.2f %.2f' % (r.vrsta, r.uk_iznos, r.osn_10, r.por_10_m, r.osn_25, "
                             "r.por_25_m) for r in rows if r.kalkulac and int(r.rbr_kalk)==" + receipt +
                                 " and r.br_ufa.strip()=='UV-1']"),
            "['V " + amount(invoice) + " " + amount(byRate[13].first) + " " + amount(byRate[13].second) + " " +
                amount(byRate[25].first) + " " + amount(byRate[25].second) + "']");
  EXPECT_EQ(value("POREZ.dbf", "['%.2f %.2f' % (r.iznos, r.porez or 0) for r in rows if r.dok.strip()=='CARINA' and "
                               "r.br_dok.strip()=='" + receipt + "']"),
            "['" + amount(invoice + duty) + " " + amount(vat + dutyVat) + "']");
}

void TradingDay::priceLevelling() {
  on("c");
  // 4004 in the wholesale warehouse: its wholesale price becomes 7.20.
  const std::string code = "4004", card = "[r for r in rows if r.sif_pro1.strip()=='4004'][0]";
  const double onStock = stock("skl_1.dbf", code), vat = number("skl_1.dbf", card + ".porez");
  const std::int64_t before = cents(number("skl_1.dbf", card + ".vele_cij")), after = 720;
  ASSERT_GT(onStock, 0);
  ASSERT_NE(before, after);
  const std::string levelled0 = value("NIVEL.dbf", "len(rows)");

  send("Home");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  ASSERT_NE(pane().find("VELEPROD"), std::string::npos) << pane();
  downs(4);
  send("Enter");  // "Nivelacija cijena"
  ASSERT_TRUE(waitFor("Unos nivelacije")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Po fiksnoj stopi")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Novi unos")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Postotak")) << pane();
  send("Enter");  // 0 %: the selected cards listed at their prices
  ASSERT_TRUE(waitFor("unos novih cijena")) << pane();
  // The list is the station's work table, in its own order.
  const std::string row = pyFile(demo_ / "STANICA3" / "DBF2" / "niv1.dbf",
                                 "t.open(dbf.READ_ONLY)\nc=[r.sif_pro1.strip() for r in t if not dbf.is_deleted(r)]\n"
                                 "print(c.index('" + code + "') if '" + code + "' in c else -1)");
  ASSERT_GE(std::atoi(row.c_str()), 0) << row;
  downs(std::atoi(row.c_str()));
  for (int i = 0; i < 3; ++i) send("Right");  // "Nova cij."
  send("Enter");
  field(amount(after));
  ASSERT_TRUE(waitFor(amount(after))) << pane();
  esc();
  ASSERT_TRUE(waitGone("unos novih cijena")) << pane();
  send("Enter");  // the bar stays on "Nivelacija cijena"
  ASSERT_TRUE(waitFor("Preuzimanje niv.cijena")) << pane();
  send("End");
  send("Enter");
  ASSERT_TRUE(waitGone("Preuzimanje niv.cijena")) << pane();
  back(1);

  // The card's wholesale price and its retail twin; one record of the
  // change, and the journal's pair: out at the old price, in at the new,
  // worth stock × difference.
  EXPECT_EQ(value("skl_1.dbf", "'%.2f %.2f' % (" + card + ".vele_cij, " + card + ".malo_cij)"),
            amount(after) + " " + amount(cents(double(after) / 100 * (1 + vat / 100))));
  EXPECT_EQ(value("NIVEL.dbf", "len(rows)"), std::to_string(std::stoi(levelled0) + 1));
  const std::string evid = value("NIVEL.dbf", "int(rows[-1].br_evid)");
  EXPECT_EQ(value("NIVEL.dbf", "['%s %.2f %.2f %.2f %s' % (r.sif_pro1.strip(), r.kolicina, r.s_cij, r.n_cij, r.status) "
                               "for r in rows[-1:]]"),
            "['" + code + " " + amount(cents(onStock)) + " " + amount(before) + " " + amount(after) + " P']");
  EXPECT_EQ(sum("STATIST.dbf", "ulaz * r.cijena",
                "r.dok.strip()=='NIV' and int(r.br_dok or 0)==" + evid + " and r.sif_pro1.strip()=='" + code + "'"),
            std::llround(onStock * double(after - before)));
}

// ------------------------------------------------------------------ invoices

int TradingDay::invoice(const std::vector<std::array<std::string, 3>>& lines, const std::string& documentDiscount,
                        const std::string& cashDiscount) {
  EXPECT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  const int number = proposed("Broj fakture:");
  newInvoiceHeader();
  for (const auto& [code, qty, discount] : lines) {
    typeLine(code, qty, discount);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  esc();
  newInvoiceFooter(documentDiscount, cashDiscount);
  send("PgDn");
  EXPECT_TRUE(waitLong(">PDF")) << pane();
  esc();
  EXPECT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  return number;
}

void TradingDay::invoices() {
  on("a");
  downs(3);
  send("Enter");  // "Fakture"
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();
  send("Enter");
  const int first = invoice({{"1001", "3", "10"}, {"1002", "2", "0"}, {"1003", "10", "5"}}, "3", "2");
  if (HasFailure()) return;
  invoices_.push_back(first);
  invoices_.push_back(invoice({{"6002", "10", "0"}, {"1005", "2", "0"}}, "0", "0"));
  invoices_.push_back(invoice({{"1006", "4", "0"}}, "5", "0"));
  invoices_.push_back(invoice({{"1010", "2", "0"}}, "0", "0"));  // reversed below
  if (HasFailure()) return;

  // The first again: its 1003 line becomes 12.
  send("C-y");
  type(std::to_string(first));
  send("Enter");
  ASSERT_TRUE(waitFor("već postoji")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("partnera")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("VELEPRODAJNA FAKTURA !")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Vrsta fakture:")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("mijenjanje podataka")) << pane();
  downs(2);
  send("Enter");  // the third line
  send("Enter");  // its code
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("D");
  send("Enter");
  field("12");
  enters(2);
  ASSERT_TRUE(waitFor("ispravno")) << pane();
  send("D");
  ASSERT_TRUE(waitFor("ispravno", false)) << pane();
  esc();
  ASSERT_TRUE(waitFor("Casa sconto")) << pane();
  enters(3);
  ASSERT_TRUE(waitFor("Sveukupno:")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitLong(">PDF")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();
  EXPECT_EQ(value("STATIST.dbf", "sorted((r.sif_pro1.strip(), float(r.izlaz)) for r in rows if r.dok.strip()=='FAK' and "
                                 "int(r.br_dok)==" + std::to_string(first) + ")"),
            "[('1001', 3.0), ('1002', 2.0), ('1003', 12.0)]");
  // The 0 % invoice: 10 × 0.86 and 2 × 3.24 with 25 % VAT = 8.60 + 8.10.
  EXPECT_EQ(value("FAKTURE.dbf", "['%.2f' % r.uk_iznos for r in rows if int(r.br_fak)==" + std::to_string(invoices_[1]) + "]"),
            "['16.70']");
}

void TradingDay::stornoLast() {
  on("a");
  storno_ = invoices_.back();
  invoices_.pop_back();
  // "Storniranje": the list of posted invoices, the newest last.
  send("Home");
  downs(7);
  send("Enter");
  ASSERT_TRUE(waitFor("ENTER - storniranje fakture")) << pane();
  ASSERT_TRUE(pick(storno_)) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("stornirati")) << pane();
  send("Left");
  send("Enter");  // "Da"
  ASSERT_TRUE(waitLong("Unos fakture")) << pane();
  EXPECT_EQ(value("STATIST.dbf", "sum(float(r.izlaz or 0) for r in rows if r.dok.strip() in ('FAK','S.F') and "
                                 "int(r.br_dok or 0)==" + std::to_string(storno_) + " and r.sif_pro1.strip()=='1010')"),
            "0.0");
}

void TradingDay::partPayment(int number, const std::string& amount) {
  on("a");
  send("Home");
  downs(5);
  send("Enter");  // "Uplate"
  ASSERT_TRUE(waitFor("Unos uplate")) << pane();
  send("Enter");
  field(std::to_string(number));
  field(std::to_string(number));
  enters(4);
  ASSERT_TRUE(waitFor("ENTER - evidencija uplate")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("uplatu za ovu fakturu")) << pane();
  send("Enter");  // "Da"
  ASSERT_TRUE(waitFor("Napomena")) << pane();
  send("Enter");
  field(amount);
  send("Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(waitFor("ENTER - evidencija uplate")) << pane();
  back(1);
  esc();
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();
  EXPECT_EQ(value("KIR.dbf", "['%.2f' % r.plac_izn for r in rows if r.br_ifa.strip()=='" + std::to_string(number) + "']"),
            "['" + amount + "']");
}

// ------------------------------------------------------------ stock documents

// "Dokumenti" -> the kind at `item` -> its entry: a new document of `lines`
// (code, quantity) for buyer 1, saved with the footer as proposed. Its number.
// A kind that first asks its direction (returns) is given the row of the one.
void TradingDay::stockDocument(int item, const std::vector<std::array<std::string, 2>>& lines, int* number,
                               int direction) {
  send("Home");
  downs(4);
  send("Enter");  // "Dokumenti"
  ASSERT_TRUE(waitFor("Otpremnice")) << pane();
  downs(item);
  send("Enter");
  if (direction >= 0) {
    ASSERT_TRUE(waitFor("Ulazne povratnice")) << pane();
    downs(direction);
    send("Enter");
    ASSERT_TRUE(waitFor("Unos povratnice")) << pane();
  }
  send("Enter");  // its entry, the first item
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();
  const std::string p = pane();
  const auto label = p.find("Broj ");
  ASSERT_NE(label, std::string::npos) << p;
  if (number) *number = std::atoi(p.c_str() + p.find(':', label) + 1);
  send("Enter");
  // The buyer (documents without one go on to their date), then the kind's notice.
  for (int i = 0; i < 6 && pane().find("Datum:") == std::string::npos; ++i) {
    if (pane().find("partnera") != std::string::npos) {
      type("1");
      send("Enter");
      ASSERT_TRUE(waitFor("Prekid")) << pane();
    }
    send("Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  ASSERT_TRUE(waitFor("Datum:")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("Pretraž.")) << pane();
  for (const auto& [code, qty] : lines) {
    ASSERT_NO_FATAL_FAILURE(typeLine(code, qty));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  esc();
  if (!waitFor("Sveukupno")) esc();
  ASSERT_TRUE(waitFor("Sveukupno")) << pane();
  // The footer box as proposed (its fields differ by kind), no footer code.
  for (int i = 0; i < 8 && pane().find("PODNOŽJE") == std::string::npos; ++i) send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
  send("PgDn");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Prints after the save: an output menu (or the price question) first.
  for (int i = 0; i < 4; ++i) {
    const std::string q = pane();
    if (q.find(">PDF") == std::string::npos && q.find("cijen") == std::string::npos &&
        q.find("Unesite ili potvrdite broj") != std::string::npos)
      break;
    esc();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();
  esc();
  back(1);  // the kind's menu; "Dokumenti" goes back by itself
}

double TradingDay::reserved(const std::string& code) {
  return number("skl_1.dbf", "[r.rez_kol or 0 for r in rows if r.sif_pro1.strip()=='" + code + "'][0]");
}

void TradingDay::offerAndDeliveryNote() {
  on("a");
  back(1);  // the invoices' menu
  const double reserved0 = reserved("1001"), ordered0 = number("skl_1.dbf", "[r.nar_kol or 0 for r in rows if r.sif_pro1.strip()=='1007'][0]");
  // An offer of 4 × 1001 reserves them.
  int offer = 0;
  stockDocument(3, {{"1001", "4"}}, &offer);
  if (HasFatalFailure()) return;
  EXPECT_DOUBLE_EQ(reserved("1001"), reserved0 + 4);
  // An order of 30 × 1007.
  stockDocument(4, {{"1007", "30"}});
  if (HasFatalFailure()) return;
  EXPECT_DOUBLE_EQ(number("skl_1.dbf", "[r.nar_kol or 0 for r in rows if r.sif_pro1.strip()=='1007'][0]"), ordered0 + 30);
  // A delivery note of 2 × 1003 and 1 × 1004, taken over into an invoice later.
  stockDocument(0, {{"1003", "2"}, {"1004", "1"}}, &deliveryNote_);
  if (HasFatalFailure()) return;
  ASSERT_GT(deliveryNote_, 0);
  // A write-off of 2 × 1009.
  const double s1009 = stock("skl_1.dbf", "1009");
  stockDocument(5, {{"1009", "2"}});
  if (HasFatalFailure()) return;
  EXPECT_DOUBLE_EQ(stock("skl_1.dbf", "1009"), s1009 - 2);

  // The offer deleted through its menu's "Storniranje": the reservation back.
  send("Home");
  downs(4);
  send("Enter");
  ASSERT_TRUE(waitFor("Otpremnice")) << pane();
  downs(3);
  send("Enter");
  ASSERT_TRUE(waitFor("Storniranje")) << pane();
  downs(4);
  send("Enter");
  ASSERT_TRUE(waitFor("brisanje dokumenta")) << pane();
  ASSERT_TRUE(pick(offer)) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("obrisati")) << pane();
  send("Left");
  send("Enter");
  ASSERT_TRUE(waitFor("obrisati", false)) << pane();
  EXPECT_DOUBLE_EQ(reserved("1001"), reserved0);
  back(2);  // the list, the offers' menu
}

// A customer brings back 3 × 2002: an incoming return raises the stock and
// books the return negative in the tax book.
void TradingDay::customerReturn() {
  on("a");
  const std::string card = "[r for r in rows if r.sif_pro1.strip()=='2002'][0]";
  const double before = stock("skl_1.dbf", "2002");
  const std::int64_t price = cents(number("skl_1.dbf", card + ".vele_cij"));
  const double vat = number("skl_1.dbf", card + ".porez");
  int returned = 0;
  stockDocument(2, {{"2002", "3"}}, &returned, 1);  // "Ulazne povratnice"
  if (HasFatalFailure()) return;
  ASSERT_GT(returned, 0);
  EXPECT_DOUBLE_EQ(stock("skl_1.dbf", "2002"), before + 3);
  const std::string n = std::to_string(returned);
  EXPECT_EQ(value("STATIST.dbf", "[(float(r.izlaz), float(r.ulaz or 0)) for r in rows if r.dok.strip()=='POV' and "
                                 "int(r.br_dok or 0)==" + n + "]"),
            "[(-3.0, 0.0)]");
  const std::int64_t net = 3 * price, tax = cents(double(net) / 100 * vat / 100);
  EXPECT_EQ(value("POREZ.dbf", "['%.2f %.2f %s' % (r.iznos, r.porez, r.vrsta) for r in rows if r.dok.strip()=='POVRAT' "
                               "and r.br_dok.strip()=='" + n + "']"),
            "['" + amount(-net) + " " + amount(-tax) + " I']");
}

void TradingDay::deliveryNoteIntoInvoice() {
  on("a");
  send("Home");
  downs(3);
  send("Enter");  // "Fakture"
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();

  send("Home");
  downs(8);
  send("Enter");  // "Preuzimanje dok."
  ASSERT_TRUE(waitFor("FAKTURA !")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Predračuna")) << pane();
  send("Enter");  // "Otpremnice"
  ASSERT_TRUE(waitFor("RETURN - preuzimanje otpremnice")) << pane();
  ASSERT_TRUE(pick(deliveryNote_)) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("preuzeti ovu otpremnicu")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite broj fakture")) << pane();
  const int number = proposed("Broj fakture:");
  send("Enter");
  ASSERT_TRUE(waitFor("podnožja")) << pane();
  send("Enter");
  ASSERT_TRUE(waitLong("naziv partnera")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("VELEPRODAJNA FAKTURA !")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Vrsta fakture:")) << pane();
  enters(5);
  ASSERT_TRUE(waitFor("Ana Mornar")) << pane();
  send("Enter");
  send("PgDn");
  ASSERT_TRUE(waitFor("1004")) << pane();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  esc();
  ASSERT_TRUE(waitLong("Sveukupno:")) << pane();
  enters(4);
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
  send("PgDn");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int i = 0; i < 4 && pane().find("Predračuna") == std::string::npos; ++i) {
    esc();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  ASSERT_TRUE(waitFor("Predračuna")) << pane();
  back(2);  // the kinds, the invoices' menu
  const std::string n = value("FAKTURE.dbf", "max(int(r.br_fak) for r in rows)");
  ASSERT_EQ(std::atoi(n.c_str()), number > 0 ? number : std::atoi(n.c_str()));
  invoices_.push_back(std::atoi(n.c_str()));
  EXPECT_EQ(value("OTPREM.dbf", "[r.preu for r in rows if int(r.br_otp)==" + std::to_string(deliveryNote_) + "]"),
            "[True]");
}

void TradingDay::transfer() {
  on("c");
  struct Line {
    const char* code;
    int qty;
    double source, target;
  } lines[] = {{"1003", 5, 0, 0}, {"1006", 4, 0, 0}};
  for (Line& l : lines) {
    l.source = stock("skl_1.dbf", l.code);
    l.target = stock("skl_3.dbf", l.code);
  }

  send("Home");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  send("M");  // "Međusklad.prijenos"
  ASSERT_TRUE(waitFor("Unos/ispravak")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Novi unos")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Iz skladi")) << pane();
  send("Enter");  // from the active warehouse
  send("Down");   // into the shop
  send("Enter");
  ASSERT_TRUE(waitFor("Broj me")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Ukupni iznos")) << pane();
  for (const Line& l : lines) {
    type(l.code);
    send("Enter");
    ASSERT_TRUE(waitFor("Prekid")) << pane();
    send("Enter");
    send("Enter");
    type(std::to_string(l.qty));
    enters(4);
    ASSERT_TRUE(waitFor("ispravno uneseni")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("ENTER - mijenjanje")) << pane();
  }
  esc();
  ASSERT_TRUE(waitFor("Sveukupno")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("ispisati me")) << pane();
  send("N");
  ASSERT_TRUE(waitFor("kalkulaciju")) << pane();
  send("N");
  ASSERT_TRUE(waitFor("Preuzimanje me")) << pane();
  send("Down");
  send("Enter");  // "Preuzimanje međusklad."
  ASSERT_TRUE(waitFor("Iz skladi")) << pane();
  enters(2);
  ASSERT_TRUE(waitLong("Popis me")) << pane();
  back(2);
  for (const Line& l : lines) {
    EXPECT_DOUBLE_EQ(stock("skl_1.dbf", l.code), l.source - l.qty) << l.code;
    EXPECT_DOUBLE_EQ(stock("skl_3.dbf", l.code), l.target + l.qty) << l.code;
  }
}

// ---------------------------------------------------------------------- tills

void TradingDay::tillReceipt(const std::vector<std::string>& codes, int kind, bool business) {
  ASSERT_TRUE(waitFor("Potvrdite Enterom")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Prodav.:")) << pane();
  for (const std::string& code : codes) {
    type(code);
    send("Enter");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  esc();
  ASSERT_TRUE(waitFor("Vjernosni klub?")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Gotovina")) << pane();
  if (business) {
    send("F6");  // a business customer's receipt: the partner is asked once paid
    ASSERT_TRUE(waitFor("R1 račun")) << pane();
  }
  downs(kind);
  send("Enter");
  ASSERT_TRUE(waitFor("Rabat %:")) << pane();  // the kind's discount as proposed
  send("Enter");
  ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
  send("Enter");
  if (kind == 0) {
    ASSERT_TRUE(waitFor("Za vratiti:")) << pane();
    send("Enter");
  }
  if (business) {
    ASSERT_TRUE(waitFor("Šifra ili naziv partnera")) << pane();
    type("1");
    send("Enter");
    ASSERT_TRUE(waitFor("Prekid")) << pane();
    send("Enter");  // "Da"
  }
}

std::string TradingDay::malo(const fs::path& station, const std::string& expression) {
  return pyFile(station / "MALO.dbf", "t.open(dbf.READ_ONLY)\nrows=[r for r in t if not dbf.is_deleted(r)]\nprint(" +
                                          expression + ")");
}

void TradingDay::tillReceipts() {
  on("a");

  send("M");  // "Maloprodaja"
  ASSERT_TRUE(waitFor("BLAGAJNA")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
  type("01");
  send("Enter");
  // The shop's retail prices: 3003 2.20, 1002 15.85, 1005 4.05, 4002 1.13 and
  // its returnable packaging 0.07, 1013 3.32.
  struct Sale {
    std::vector<std::string> codes;
    int kind;  // 0 cash, 1 card, 2 cheque
    bool business;
    std::int64_t total;
  };
  const Sale sales[] = {{{"3003", "1002"}, 0, false, 1805},
                        {{"1005"}, 1, false, 405},
                        {{"4002"}, 2, false, 113 + 7},
                        {{"1013"}, 0, false, 332},
                        {{"4002"}, 0, true, 113 + 7}};
  for (const Sale& s : sales) {
    tillReceipt(s.codes, s.kind, s.business);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitLong("Izmjene")) << pane();  // fiscalised: the receipt's output menu
    esc();
    takings_ += s.total;
  }
  // The double stays silent: the till gives up and says so; fiscalised later.
  tillReceipt({"3003"}, 0);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitLong("FISKALIZACIJA RAČUNA NIJE USPJELA!")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Izmjene")) << pane();
  esc();
  takings_ += 220;
  ASSERT_TRUE(waitFor("Potvrdite Enterom")) << pane();
  EXPECT_EQ(malo(dbf2(), "len(rows)"), "6");
  EXPECT_EQ(malo(dbf2(), "repr(rows[-1].jir.strip())"), "''");
  EXPECT_EQ(malo(dbf2(), "['%.2f %.2f %.2f' % (r.izn_cash or 0, r.izn_card or 0, r.izn_cek or 0) for r in rows]"),
            "['18.05 0.00 0.00', '0.00 4.05 0.00', '0.00 0.00 1.20', '3.32 0.00 0.00', '1.20 0.00 0.00', "
            "'2.20 0.00 0.00']");
  EXPECT_EQ(malo(dbf2(), "[(r.r1, r.sif_str.strip()) for r in rows if r.r1]"), "[(True, '1')]");
  esc();
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  send("Up");
  send("Up");
  send("Enter");
  for (int i = 0; i < 50 && malo(dbf2(), "len(rows[-1].jir.strip())") != "36"; ++i) ::usleep(100000);
  EXPECT_EQ(malo(dbf2(), "len(rows[-1].jir.strip())"), "36") << pane();
}

void TradingDay::kasawReceipts() {
  on("k");
  ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
  type("01");
  send("Enter");
  ASSERT_TRUE(waitFor("Blag.račun br.")) << pane();
  struct Sale {
    std::vector<std::string> codes;
    int kind;
    std::int64_t total;
  } sales[] = {{{"3003", "1002"}, 0, 1805}, {{"1005", "1005"}, 1, 810}};
  for (const Sale& s : sales) {
    for (const std::string& code : s.codes) {
      type(code);
      send("Enter");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    esc();
    ASSERT_TRUE(waitFor("Vjernosni klub?")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Gotovina")) << pane();
    downs(s.kind);
    send("Enter");
    ASSERT_TRUE(waitFor("Rabat %:")) << pane();  // the kind's discount as proposed
    send("Enter");
    ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
    send("Enter");
    if (s.kind == 0) {
      ASSERT_TRUE(waitFor("Za vratiti:")) << pane();
      send("Enter");
    }
    ASSERT_TRUE(waitLong("Blag.račun br.")) << pane();
    takings_ += s.total;
  }
  const fs::path station = demo_ / "STANICA2" / "DBF2";
  for (int i = 0; i < 50 && malo(station, "len(rows)") != "2"; ++i) ::usleep(100000);
  EXPECT_EQ(malo(station, "['%.2f %.2f %d' % (r.izn_cash or 0, r.izn_card or 0, len(r.jir.strip())) for r in rows]"),
            "['18.05 0.00 36', '0.00 8.10 36']");
  send("F10");
  ASSERT_TRUE(waitFor("Obračun utrška")) << pane();
}

// The day-end at a till's menu: the date and the receipts as proposed.
void TradingDay::settle() {
  send("Home");
  downs(3);
  send("Enter");  // "Obračun utrška"
  ASSERT_TRUE(waitFor("Od računa br.:")) << pane();
  enters(3);
  // The settlement's print may offer its output menu first.
  for (int i = 0; i < 25 && pane().find("Novo stanje blagajne") == std::string::npos; ++i) {
    if (pane().find(">PDF") != std::string::npos) esc();
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ASSERT_TRUE(waitFor("Novo stanje blagajne")) << pane();
  send("Enter");
  for (int i = 0; i < 5 && !waitFor("Naknadna fiskaliz."); ++i) esc();  // a print's output menu
  ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
}

void TradingDay::dayEnd() {
  on("k");
  settle();
  if (HasFatalFailure()) return;
  EXPECT_EQ(malo(demo_ / "STANICA2" / "DBF2", "len(rows)"), "0") << "the day-end took the receipts over";
  downs(3);
  send("Enter");  // "Kraj", below "Prijenos i primka"
  EXPECT_TRUE(tmux_->waitEnded("k")) << pane();
  on("a");
  settle();
  if (HasFatalFailure()) return;
  EXPECT_EQ(malo(dbf2(), "len(rows)"), "0") << "the day-end took the receipts over";
  booked_ = takings_;
  // Out of the till's menu (only "Kraj" leaves it), then the retail menu.
  send("Home");
  downs(5);
  send("Enter");  // "Kraj"
  ASSERT_TRUE(waitGone("B L A G A J N A")) << pane();
  back(1);
}

void TradingDay::stocktaking() {
  on("a");
  send("Home");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  ASSERT_NE(pane().find("VELEPROD"), std::string::npos) << pane();
  // The terminal counted 1001 one short and 1014 two over. A wholesale
  // warehouse values a difference at the card's wholesale price.
  struct Count {
    const char* code;
    int difference;
    double stock = 0;
    std::int64_t value = 0;  // cents
  } counts[] = {{"1001", -1}, {"1014", 2}};
  std::int64_t surplus = 0, shortage = 0;
  for (Count& c : counts) {
    c.stock = stock("skl_1.dbf", c.code);
    const double price =
        number("skl_1.dbf", "[r.vele_cij for r in rows if r.sif_pro1.strip()=='" + std::string(c.code) + "'][0]");
    c.value = cents(price * c.difference);
    (c.value > 0 ? surplus : shortage) += c.value;
  }
  const fs::path file = dir_ / "C" / "ZOLT_INV" / "INV_DOWN.TXT";
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary);
    for (const Count& c : counts) out << c.code << ';' << int(c.stock) + c.difference << "\r\n";
  }
  // "Inventura": the menu opens on its first item.
  const auto toStocktaking = [&](int item) {
    send("Home");
    downs(3);
    send("Enter");
    if (!waitFor("INVENTURA")) return false;
    downs(item - 1);
    send("Enter");
    return true;
  };
  ASSERT_TRUE(toStocktaking(5)) << pane();  // "Prijenos iz terminala"
  ASSERT_TRUE(waitFor("PRIJENOS PODATAKA IZ TERMINALA")) << pane();
  send("Left");
  send("Enter");
  ASSERT_TRUE(waitFor("PRIJENOS ISPRAVAN I ZAVRŠEN!")) << pane();
  ASSERT_TRUE(waitGone("PRIJENOS ISPRAVAN")) << pane();
  EXPECT_FALSE(fs::exists(file)) << "the terminal file is moved aside once read";

  // "Lista razlika" to PDF: each difference at the card's price, the surplus and the shortage.
  ASSERT_TRUE(toStocktaking(3)) << pane();
  ASSERT_TRUE(waitLong(">PDF")) << pane();
  const fs::path list = toPdf("razlike");
  ASSERT_FALSE(list.empty()) << pane();
  const std::string listText = pdfText(list);
  for (const Count& c : counts) {
    const std::vector<std::int64_t> row = amountsOn(listText, std::string(c.code) + " ");
    ASSERT_GE(row.size(), 6u) << listText;
    EXPECT_EQ(row[2], c.difference * 100) << c.code;
    EXPECT_EQ(row[4], c.value) << c.code;
  }
  EXPECT_EQ(amountsOn(listText, "UKUPNO VIŠAK:"), std::vector<std::int64_t>{surplus}) << listText;
  EXPECT_EQ(amountsOn(listText, "UKUPNO MANJAK:"), std::vector<std::int64_t>{shortage}) << listText;
  EXPECT_EQ(amountsOn(listText, "RAZLIKA VRIJEDNOSTI"), std::vector<std::int64_t>{surplus + shortage}) << listText;
  esc();
  ASSERT_TRUE(waitGone(">PDF")) << pane();

  // "Preuzimanje inv.kol.": "DA".
  ASSERT_TRUE(toStocktaking(4)) << pane();
  ASSERT_TRUE(waitFor("PREUZIMANJE INVENTURNIH")) << pane();
  send("Left");
  send("Enter");
  ASSERT_TRUE(waitFor("(2 proizvoda, 2 razlika)")) << pane();
  ASSERT_TRUE(waitGone("preuzete")) << pane();
  for (const Count& c : counts) {
    const std::string code = c.code;
    EXPECT_DOUBLE_EQ(stock("skl_1.dbf", code), c.stock + c.difference) << code;
    // The journal's "INV" row of today: the difference and its value at the card's price.
    EXPECT_EQ(value("STATIST.dbf", "['%.3f %.2f' % (r.ulaz, r.ulaz * r.cijena) for r in rows if r.dok=='INV' and "
                                   "r.sif_pro1.strip()=='" + code + "' and r.datum==__import__('datetime').date.today()]"),
              "['" + std::to_string(c.difference) + ".000 " + amountText(c.value) + "']")
        << code;
    EXPECT_EQ(value("INVENTUR.dbf", "['%.3f %.3f %s' % (r.s_kolic, r.n_kolic, r.sklad.strip()) for r in rows if "
                                    "r.sif_pro1.strip()=='" + code + "']"),
              "['" + std::to_string(int(c.stock)) + ".000 " + std::to_string(int(c.stock) + c.difference) + ".000 skl_1']")
        << code;
  }
  back(1);
}

std::map<std::string, std::int64_t> TradingDay::vatFigures(const std::string& first, const std::string& today,
                                                           const std::string& last) {
  const fs::path script = dir_ / "vat.py";
  std::ofstream(script) << R"(import dbf, sys, datetime
from decimal import Decimal as D
day = lambda t: datetime.datetime.strptime(t, '%d%m%y').date()
lo, today, hi = day(sys.argv[2]), day(sys.argv[3]), day(sys.argv[4])
def live(name):
    t = dbf.Table(sys.argv[1] + '/' + name, codepage='cp852'); t.open(dbf.READ_ONLY)
    return [r for r in t if not dbf.is_deleted(r)]
def c(v): return D(str(v or 0))
# VAT falls due on the invoice's date, or on a cash-basis row's full payment.
def due(r):
    if (r.r1_r2 or '').strip() == '2':
        return bool(r.placeno) and r.dat_plac is not None and lo <= r.dat_plac <= hi
    return r.datum is not None and lo <= r.datum <= hi
f = {}
def add(k, v): f[k] = f.get(k, D(0)) + v
rates = (('o_5_osn', 'o_5_por'), ('o_10_osn', 'o_10_por'), ('o_25_osn', 'o_25_por'))
for r in live('KIR.dbf'):
    if r.datum is not None and lo <= r.datum <= today:
        add('book', c(r.uk_iznos))
        for i, (o, p) in enumerate(rates):
            add('book%do' % i, c(r[o])); add('book%dp' % i, c(r[p]))
    if not due(r): continue
    k = r.neop_vr.strip()
    if k.isdigit() and 7 <= int(k) <= 16:
        add('I', c(r.neoporeziv))
        continue
    for i, (o, p) in enumerate(rates):
        add('II%do' % (i + 1), c(r[o])); add('II%dp' % (i + 1), c(r[p]))
        add('IIo', c(r[o])); add('IIp', c(r[p]))
for r in live('KUR.dbf'):
    k = r.vrsta.strip().upper()
    if k not in ('R', 'E', 'U', 'V', 'P', 'T') or not due(r): continue
    o = c(r.osn_5) + c(r.osn_10) + c(r.osn_25)
    p = c(r.por_5_m) + c(r.por_10_m) + c(r.por_25_m)
    add('IIIo', o); add('IIIp', p)
    if k == 'R':
        add('III1o', o); add('III1p', p)
    else:
        add('IIo', o); add('IIp', p)
f['IV'] = f.get('IIp', D(0)) - f.get('IIIp', D(0))
for k, v in sorted(f.items()): print(k, int((v * 100).to_integral_value()))
)";
  std::map<std::string, std::int64_t> figures;
  std::istringstream out(runCommand("/usr/bin/python3 " + script.string() + " " + dbf().string() + " " + first + " " +
                                    today + " " + last + " 2>&1"));
  std::string name;
  for (std::int64_t v; out >> name >> v;) figures[name] = v;
  return figures;
}

void TradingDay::vatPrints() {
  on("a");
  char first[16], today[16], last[16];
  const std::time_t now = std::time(nullptr);
  const std::tm tm = *std::localtime(&now);
  std::strftime(first, sizeof first, "01%m%y", &tm);
  std::strftime(today, sizeof today, "%d%m%y", &tm);
  std::tm end = tm;
  end.tm_mon += 1;
  end.tm_mday = 0;  // the month's last day
  std::mktime(&end);
  std::strftime(last, sizeof last, "%d%m%y", &end);
  std::map<std::string, std::int64_t> f = vatFigures(first, today, last);
  ASSERT_NE(f["book"], 0) << "the month has its invoices and takings";

  // "Fakture" -> "Knjiga izl. rač." -> "Pregled/ispis": every number, from
  // the month's first day to today, to PDF.
  send("Home");
  downs(3);
  send("Enter");
  ASSERT_TRUE(waitFor("Knjiga izl. rač.")) << pane();
  send("Home");
  downs(6);
  send("Enter");
  ASSERT_TRUE(waitFor("Pregled/ispis")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("RASPON ISPISA")) << pane();
  enters(2);
  field(first);
  enters(2);
  ASSERT_TRUE(waitLong(">PDF")) << pane();
  const fs::path book = toPdf("knjiga");
  ASSERT_FALSE(book.empty()) << pane();
  const std::string bookText = pdfText(book);
  EXPECT_NE(bookText.find("KNJIGA IZDANIH (IZLAZNIH) RAČUNA"), std::string::npos) << bookText;
  const std::vector<std::int64_t> total = amountsOn(bookText, "UKUPNO");
  ASSERT_FALSE(total.empty()) << bookText;
  EXPECT_EQ(total[0], f["book"]) << bookText;
  EXPECT_EQ(amountsOn(bookText, "UKUP:"), (std::vector<std::int64_t>{f["book0o"], f["book0p"], f["book1o"], f["book1p"],
                                                                     f["book2o"], f["book2p"]}))
      << bookText;
  back(3);  // the output menu, the book's menu, the invoices' menu

  // "Porez EU" -> "Obrazac PDV" -> "Generiranje obrasca PDV" for the month.
  const std::string rows0 = value("PDVEU.dbf", "len(rows)");
  send("Home");
  downs(6);
  send("Enter");
  ASSERT_TRUE(waitFor("POREZ EU")) << pane();
  downs(2);
  send("Enter");
  ASSERT_TRUE(waitFor("Generiranje obrasca PDV")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("RAZDOBLJE ZA OBRAZAC")) << pane();
  field(first);
  field(last);
  ASSERT_TRUE(waitLong("ZAKLJUČAK")) << pane();
  EXPECT_NE(pane().find(amountText(f["IV"])), std::string::npos) << amountText(f["IV"]) << "\n" << pane();
  send("Enter");  // nothing carried from the return before
  ASSERT_TRUE(waitLong(">PDF")) << pane();
  const fs::path form = toPdf("pdv");
  ASSERT_FALSE(form.empty()) << pane();
  const std::string formText = pdfText(form);
  EXPECT_NE(formText.find("PRIJAVA POREZA NA DODANU VRIJEDNOST"), std::string::npos) << formText;
  using Amounts = std::vector<std::int64_t>;
  const struct {
    const char* line;
    Amounts amounts;
  } lines[] = {
      {"I OSLOBOĐENE - UKUPNO", {f["I"]}},
      {"II. OPOREZIVE TRANSAKCIJE - UKUPNO", {f["IIo"], f["IIp"]}},
      {"1. ISPORUKE DOBARA I USLUGA U RH PO STOPI 5%", {f["II1o"], f["II1p"]}},
      {"2. ISPORUKE DOBARA I USLUGA U RH PO STOPI 13%", {f["II2o"], f["II2p"]}},
      {"3. ISPORUKE DOBARA I USLUGA U RH PO STOPI 25%", {f["II3o"], f["II3p"]}},
      {"III. OBRAČUNANI PRETPOREZ - UKUPNO", {f["IIIo"], f["IIIp"]}},
      {"1. PRETPOREZ OD PRIMLJENIH ISPORUKA U TUZEMSTVU", {f["III1o"], f["III1p"]}},
      {f["IV"] >= 0 ? "IV. POREZNA OBVEZA U OBRAČUNSKOM RAZDOBLJU: ZA UPLATU"
                    : "IV. POREZNA OBVEZA U OBRAČUNSKOM RAZDOBLJU: ZA POVRAT",
       {std::llabs(f["IV"])}},
  };
  for (const auto& l : lines) EXPECT_EQ(amountsOn(formText, l.line), l.amounts) << l.line << "\n" << formText;
  back(3);  // the output menu, the forms' menu, the VAT menu
  EXPECT_EQ(value("PDVEU.dbf", "len(rows)"), std::to_string(std::stoi(rows0) + 1));
}

TEST_F(TradingDay, FromTheMorningsGoodsToTheDayEndReconciled) {
  if (IsSkipped() || HasFatalFailure()) return;
  const auto start = std::chrono::steady_clock::now();
  const auto done = [&] {
    std::printf("  step done at %.0f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return HasFatalFailure();
  };
  // Fiscal answers in the order the tills ask: the fifth stays unanswered.
  // Its log goes on from the demo's own, so the days before are in it too.
  fiscal_ = std::make_unique<zolt::retail::testing::Child>(demo_ / "FISK", demo_ / "FISK" / "log",
                                                           std::vector<std::string>{"ok", "ok", "ok", "ok", "ok", "silent", "ok"});
  const std::int64_t book0 = sum("KIR.dbf", "uk_iznos");

  // Opening: the demo's stock. Both back-office stations start.
  backOffice("a", demo_);
  if (done()) return;
  backOffice("c", demo_ / "STANICA3");
  if (done()) return;
  // The till of the second station opens too, for the day.
  on("k");
  ASSERT_TRUE(tmux_->start("k", std::string(ZOLT_BINARY_DIR) + "/bin/kasaw", (demo_ / "STANICA2").string()));
  ASSERT_TRUE(waitFor("P R I J A V A")) << pane();
  type("ANA");
  send("Enter");
  type("ana1");
  send("Enter");
  ASSERT_TRUE(waitFor("Unos blag. računa")) << pane();

  domesticReceipt();
  if (done()) return;
  importReceipt();
  if (done()) return;
  priceLevelling();
  if (done()) return;
  invoices();
  if (done()) return;
  stornoLast();
  if (done()) return;
  partPayment(invoices_[0], "20.00");
  if (done()) return;
  partPayment(invoices_[1], "5.50");
  if (done()) return;
  offerAndDeliveryNote();
  if (done()) return;
  customerReturn();
  if (done()) return;
  deliveryNoteIntoInvoice();
  if (done()) return;
  transfer();
  if (done()) return;
  tillReceipts();
  if (done()) return;
  kasawReceipts();
  if (done()) return;
  dayEnd();
  if (done()) return;
  stocktaking();
  if (done()) return;
  vatPrints();
  if (done()) return;

  // The day's book: the invoices standing and the takings, to the cent.
  std::int64_t invoiced = 0;
  for (int n : invoices_) invoiced += sum("FAKTURE.dbf", "uk_iznos", "int(r.br_fak)==" + std::to_string(n));
  EXPECT_EQ(sum("KIR.dbf", "uk_iznos") - book0, invoiced + booked_);

  zolt::reconcile::Company company = zolt::reconcile::Company::withStation(dbf(), dbf2());
  company.fiscalLog = demo_ / "FISK" / "log";  // what the double fiscalised, for the receipts to be compared with
  for (const zolt::reconcile::Mismatch& m : zolt::reconcile::runAll(company)) {
    if (zolt::reconcile::knownDemoFault(m)) continue;
    ADD_FAILURE() << m;
  }
}

}  // namespace
