// payments_test.cpp - supplier payments against the book of received
// invoices: payments as a table of cases to the cent, refused amounts that
// change nothing, the reconciliation (twice the same book), two stations at
// once, the payment lists and the input-VAT letter as golden prints.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/receipts/payments.h"

namespace zolt::receipts::testing {
namespace {

using namespace zolt::partners::testing;
using platform::dates::fromYmd;
using Row = std::vector<std::pair<std::string, Value>>;

std::string golden(const std::string& name) {
  return std::string(ZOLT_SOURCE_DIR) + "/zolt/receipts/tests/golden/" + name;
}

class SupplierPayments : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    core::setVarText("ADR_AKT", "adr_1");
    core::setOpenWait(0.2);
    core::setPackWait(0.2);
    core::setVarText("FIRMA", "JADRAN TRGOVINA d.o.o.");
    core::setVarText("MULICA", "Obala 12");
    core::setVarText("MPBR", "21000");
    core::setVarText("MMJESTO", "Split");
    core::setVarText("MBRP", "1234567");
    core::setVarText("CRTA", "-");
    core::setVar("POREZ", Value::number(25));
    for (const char* t : {"KUR", "KUR_UPL"}) put(t, {});
  }

  // Table `name` of DBFVAR made anew with its indexes and these rows
  // ("DELETED" true marks a row deleted).
  void put(const std::string& name, const std::vector<Row>& rows) {
    const auto def = core::tabledefs::find(name);
    ASSERT_TRUE(def) << name;
    const fs::path path = dbf() / (def->name + ".dbf");
    for (const auto& p : core::tabledefs::indexPaths(*def, path)) fs::remove(p);
    fs::remove(path);
    ASSERT_TRUE(core::tabledefs::create(*def, path).isOk()) << name;
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(path.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    tb::WorkArea& a = s.current();
    for (const auto& p : core::tabledefs::indexPaths(*def, path)) ASSERT_TRUE(a.openIndex(p.string()).isOk());
    for (const Row& r : rows) {
      ASSERT_TRUE(a.appendBlank().isOk());
      for (const auto& [f, v] : r) {
        if (f == "DELETED") {
          if (v.flag()) {
            ASSERT_TRUE(a.remove().isOk());
          }
          continue;
        }
        ASSERT_TRUE(a.replace(f, v).isOk()) << f;
      }
    }
    ASSERT_TRUE(s.closeAll().isOk());
  }

  static Row invoice(const std::string& number, double total, const std::string& kind = "R",
                     const std::string& supplier = "1") {
    return {{"VRSTA", Value::character(kind)},         {"R1_R2", Value::character("1")},
            {"BR_UFA", Value::character(number)},      {"DATUM", Value::date(fromYmd(2026, 2, 10))},
            {"VALUTA", Value::date(fromYmd(2026, 3, 12))}, {"SIF_DOBAV", Value::character(supplier)},
            {"DOBAV", Value::character(cp("Dobavljač ") + supplier)}, {"UK_IZNOS", Value::number(total)}};
  }
  static Row payment(const std::string& number, double amount, platform::DayNumber on, const std::string& supplier = "1") {
    return {{"BR_UFA", Value::character(number)},         {"SIF_DOBAV", Value::character(supplier)},
            {"DOBAVLJAC", Value::character(cp("Dobavljač"))}, {"DAT_RAC", Value::date(fromYmd(2026, 2, 10))},
            {"UPL_IZN", Value::number(amount)},           {"DAT_UPL", Value::date(on)}};
  }

  struct State {
    std::int64_t paid;
    bool full;
    platform::DayNumber on;
  };
  // The paid state of the live KUR row of invoice `number`.
  State state(const std::string& number) {
    tb::WorkAreas s;
    State out{-1, false, 0};
    EXPECT_TRUE(s.use((dbf() / "KUR.dbf").string()).isOk());
    (void)core::forEachLive(s.current(), [&](const core::RowView& r) {
      if (r.text("BR_UFA") != number) return true;
      out = {money::cents(r.num("PLAC_IZN")), r.flag("PLACENO"), r.day("DAT_PLAC")};
      return false;
    });
    return out;
  }
  std::size_t paymentRows() {
    tb::WorkAreas s;
    std::size_t n = 0;
    EXPECT_TRUE(s.use((dbf() / "KUR_UPL.dbf").string()).isOk());
    (void)core::forEachLive(s.current(), [&](const core::RowView&) { return ++n > 0; });
    return n;
  }
  // Stands the menu's KUR area on the live row of invoice `number`.
  void onRow(const std::string& number) {
    tb::WorkArea& k = *core::areaOf("KUR");
    for ((void)k.goTop(); !k.eof(); (void)k.skip(1))
      if (!k.isDeleted() && core::trim(k.get("BR_UFA").text()) == number) return;
    ADD_FAILURE() << "no book row " << number;
  }
  std::string printed(const std::function<void()>& write) {
    auto& c = platform::console::console();
    c.printFile().openMemory();
    c.routing().screenOut = false;
    c.routing().positionedToPrinter = true;
    c.routing().lineToPrinter = true;
    c.printFile().setPosition(0, 0);
    write();
    const std::string out = c.printFile().memory();
    c.routing() = {};
    return utf8(out);
  }
};

platform::DayNumber march(int d) { return fromYmd(2026, 3, d); }

// Payments one after another, each followed by the row's paid state; the
// reconciliation then rebuilds the same state from the payment rows.
TEST_F(SupplierPayments, PaymentsAsATable) {
  put("KUR", {invoice("101", 100.00), invoice("102", 100.00), invoice("103", 100.30)});
  ASSERT_TRUE(openPaymentTables());
  struct Case {
    const char* invoice;
    std::int64_t amount;
    platform::DayNumber on;
    State want;
    std::size_t paymentRows;
  };
  const Case cases[] = {
      {"101", 10000, march(1), {10000, true, march(1)}, 1},   // the open amount: paid with its date
      {"102", 4000, march(1), {4000, false, 0}, 2},           // less: open, no payment date
      {"103", 3343, march(1), {3343, false, 0}, 3},
      {"103", 3343, march(2), {6686, false, 0}, 4},
      {"103", 3344, march(3), {10030, true, march(3)}, 5},    // 33.43 + 33.43 + 33.44 = 100.30 to the cent
      {"102", 0, march(4), {4000, false, 0}, 5},              // 0 changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.invoice) + " " + std::to_string(c.amount));
    onRow(c.invoice);
    EXPECT_EQ(recordPayment(c.amount, c.on, "izvod"), "");
    const State s = state(c.invoice);
    EXPECT_EQ(s.paid, c.want.paid);
    EXPECT_EQ(s.full, c.want.full);
    EXPECT_EQ(s.on, c.want.on);
    EXPECT_EQ(paymentRows(), c.paymentRows);
  }
  ASSERT_TRUE(reconcilePayments());
  EXPECT_TRUE(core::areaOf("KUR") && core::areaOf("KUR_UPL")) << "the menu's tables are open again";
  for (const Case& c : {cases[0], cases[1], cases[4]}) {
    const State s = state(c.invoice);
    EXPECT_EQ(s.paid, c.want.paid) << c.invoice;
    EXPECT_EQ(s.full, c.want.full) << c.invoice;
    EXPECT_EQ(s.on, c.want.on) << c.invoice;
  }
}

// The reconciliation over a table of book rows and payments: exact and
// partial payments, a payment matching no row, a deleted payment, and a
// customs row ("C") cleared like any other; run twice, the same book.
TEST_F(SupplierPayments, ReconciliationRebuildsThePaidStateAndTwiceGivesTheSameBook) {
  Row stale = invoice("204", 40.00);
  stale.push_back({"PLAC_IZN", Value::number(40)});
  stale.push_back({"PLACENO", Value::logical(true)});
  stale.push_back({"DAT_PLAC", Value::date(march(1))});
  Row customs = invoice("205", 12.50, "C");
  customs.push_back({"PLAC_IZN", Value::number(12.5)});
  customs.push_back({"PLACENO", Value::logical(true)});
  put("KUR", {invoice("201", 250.00), invoice("202", 100.30), invoice("203", 99.99), stale, customs});
  Row deleted = payment("204", 40.00, march(2));
  deleted.push_back({"DELETED", Value::logical(true)});
  put("KUR_UPL", {payment("201", 250.00, march(5)), payment("202", 33.43, march(3)), payment("202", 33.44, march(9)),
                  payment("202", 33.43, march(6)), payment("203", 99.99, march(4), "7"), payment("999", 10.00, march(4)),
                  deleted});
  ASSERT_TRUE(openPaymentTables());
  ASSERT_TRUE(reconcilePayments());
  struct Want {
    const char* invoice;
    State state;
  };
  for (const Want& w : {Want{"201", {25000, true, march(5)}},   // one exact payment
                        Want{"202", {10030, true, march(9)}},   // three parts, the last one's date
                        Want{"203", {0, false, 0}},             // another supplier's payment does not count
                        Want{"204", {0, false, 0}},             // its payment is deleted
                        Want{"205", {0, false, 0}}}) {          // the whole book, customs rows too
    const State s = state(w.invoice);
    EXPECT_EQ(s.paid, w.state.paid) << w.invoice;
    EXPECT_EQ(s.full, w.state.full) << w.invoice;
    EXPECT_EQ(s.on, w.state.on) << w.invoice;
  }
  closePaymentTables();
  const std::string once = fileBytes(dbf() / "KUR.dbf");
  ASSERT_TRUE(openPaymentTables());
  ASSERT_TRUE(reconcilePayments());
  closePaymentTables();
  EXPECT_EQ(fileBytes(dbf() / "KUR.dbf"), once);
}

// Below 0 or above the open amount (read under the row's lock): refused
// with the reason, and neither table changes.
TEST_F(SupplierPayments, BadAmountsAreRefusedWithTheirMessageAndChangeNothing) {
  put("KUR", {invoice("301", 100.00)});
  ASSERT_TRUE(openPaymentTables());
  onRow("301");
  ASSERT_EQ(recordPayment(4000, march(1), ""), "");
  closePaymentTables();
  const std::string book = fileBytes(dbf() / "KUR.dbf"), pays = fileBytes(dbf() / "KUR_UPL.dbf");
  ASSERT_TRUE(openPaymentTables());
  struct Case {
    std::int64_t amount;
    const char* says;
  };
  for (const Case& c : {Case{-1, "Iznos uplate ne može biti negativan !"},
                        Case{6001, "Iznos uplate je veći od neplaćenog iznosa        60.00 !"},
                        Case{10000, "veći od neplaćenog"}}) {
    onRow("301");
    EXPECT_NE(utf8(recordPayment(c.amount, march(2), "")).find(c.says), std::string::npos) << c.amount;
  }
  closePaymentTables();
  EXPECT_EQ(fileBytes(dbf() / "KUR.dbf"), book);
  EXPECT_EQ(fileBytes(dbf() / "KUR_UPL.dbf"), pays);
}

// The entry screen: an amount above the open one gets its message on row
// 24 and the field again; the open amount to the cent is then taken.
TEST_F(SupplierPayments, TheEntryScreenRefusesTooMuchAndTakesTheOpenAmount) {
  put("KUR", {invoice("401", 100.30)});
  // Menu item 1, the range form as proposed, Enter on the row, "Da".
  kit().keys("Enter").keys("Enter Enter Enter Enter Enter Enter").keys("Enter").keys("Enter");
  kit().expectRowContains(14, "100.30");
  // The amount's last decimal leaves the field as Enter does; refused, the
  // cursor is back at its start.
  kit().type("100.31");
  kit().expectRowContains(24, "Iznos uplate je veći od neplaćenog iznosa       100.30 !");
  kit().keys("Enter Ctrl+Y").type("100.30").keys("Enter Enter");
  kit().expectRowContains(22, "ENTER - Evidencija plaćanja računa");
  kit().keys("Esc Esc");
  KAL_UPL();
  expectScriptClean();
  const State s = state("401");
  EXPECT_EQ(s.paid, 10030);
  EXPECT_TRUE(s.full);
  EXPECT_EQ(s.on, fromYmd(2026, 3, 2)) << "today, as proposed";
  EXPECT_EQ(paymentRows(), 1u);
}

class TwoStations : public SupplierPayments {
 protected:
  void SetUp() override {
    SupplierPayments::SetUp();
    kit().backend().setIdleLimit(std::chrono::hours(24 * 365));
  }
  std::unique_ptr<Process> station(std::vector<std::string> args) {
    return startStationProgram(dir_, "receipts_pay_station", std::move(args));
  }
};

// Each station pays fifty times 10.00 on its own invoice at the same time:
// every payment is in KUR_UPL, and each row holds its own fifty.
TEST_F(TwoStations, BothEnterPaymentsAtOnce) {
  put("KUR", {invoice("501", 1000.00), invoice("502", 1000.00, "R", "2")});
  ASSERT_TRUE(openPaymentTables());
  auto other = station({"pay", "502", "10", "50", "20260310"});
  ASSERT_TRUE(other->readUntil("OPEN")) << other->output();
  for (int i = 0; i < 50; ++i) {
    onRow("501");
    ASSERT_EQ(recordPayment(1000, march(9), "A"), "");
  }
  EXPECT_EQ(other->finish(), 0) << other->output();
  EXPECT_NE(other->output().find("DONE"), std::string::npos);
  closePaymentTables();
  for (const char* n : {"501", "502"}) {
    EXPECT_EQ(state(n).paid, 50000) << n;
    EXPECT_FALSE(state(n).full) << n;
  }
  EXPECT_EQ(paymentRows(), 100u);
}

// Another station in the payments menu: the reconciliation changes nothing
// and says so; once it has left, the reconciliation runs.
TEST_F(TwoStations, TheReconciliationWaitsForNoOneAndChangesNothingWhileTheMenuIsOpenElsewhere) {
  put("KUR", {invoice("601", 100.00)});
  put("KUR_UPL", {payment("601", 100.00, march(1))});
  auto other = station({"menu", "30000"});
  ASSERT_TRUE(other->readUntil("OPEN")) << other->output();
  const std::string book = fileBytes(dbf() / "KUR.dbf");
  ASSERT_TRUE(openPaymentTables());
  // Wider than its row: begun on row 23, ended on row 24.
  kit().expectRowContains(23, "Knjiga URA ili plaćanja su otvorena na drugoj stanici - usklada nije")
      .expectRowContains(24, "napravljena.")
      .keys("Enter");
  KAL_UPUS();
  expectScriptClean();
  EXPECT_TRUE(core::areaOf("KUR") && core::areaOf("KUR_UPL")) << "the menu's tables stay open";
  closePaymentTables();
  EXPECT_EQ(fileBytes(dbf() / "KUR.dbf"), book);
  EXPECT_FALSE(state("601").full);
  { std::ofstream(dir_ / "release") << "x"; }
  EXPECT_EQ(other->finish(), 0) << other->output();
  ASSERT_TRUE(openPaymentTables());
  EXPECT_TRUE(reconcilePayments());
  closePaymentTables();
  EXPECT_TRUE(state("601").full);
}

// The two lists: a row paid in parts, one paid in part, one open of another
// supplier, and a customs row that is in neither; each total the sum of the
// rows printed.
TEST_F(SupplierPayments, ThePaymentListsGolden) {
  Row fromReceipt = invoice("R-2026/15", 1250.00);
  fromReceipt.push_back({"KALKULAC", Value::logical(true)});
  fromReceipt.push_back({"RBR_KALK", Value::number(907)});
  put("KUR", {fromReceipt, invoice("702", 99.99), invoice("703", 45.00, "R", "2"), invoice("704", 500.00, "C")});
  ASSERT_TRUE(openPaymentTables());
  for (const auto& [n, amount, day, note] : {std::tuple{"R-2026/15", 100000, 5, "izvod 12"},
                                             std::tuple{"R-2026/15", 25000, 12, "izvod 15"},
                                             std::tuple{"702", 5000, 9, ""}}) {
    onRow(n);
    ASSERT_EQ(recordPayment(amount, march(day), note), "");
  }
  const PaymentRanges r = defaultPaymentRanges();
  const std::string recap = printed([&] { writePaymentRecap(r); });
  EXPECT_EQ(platform::console::compareWithGolden(recap, golden("placanja_rekapitulacija.txt")), "");
  const std::string analytic = printed([&] { writePaymentAnalytic(r); });
  EXPECT_EQ(platform::console::compareWithGolden(analytic, golden("placanja_analitika.txt")), "");
  for (const std::string* out : {&recap, &analytic}) {
    EXPECT_EQ(out->find("704"), std::string::npos) << "no customs row";
    const std::size_t at = out->rfind("UKUPNO:");
    ASSERT_NE(at, std::string::npos);
    const std::string line = out->substr(at, out->find('\n', at) - at);
    // 1250.00 + 99.99 + 45.00; paid 1250.00 + 50.00; open 49.99 + 45.00.
    for (const char* total : {"1394.99", "1300.00", "94.99"}) {
      std::string spaced = total;  // the analytic's picture groups thousands with a blank
      if (spaced.size() > 6) spaced.insert(spaced.size() - 6, " ");
      EXPECT_TRUE(line.find(total) != std::string::npos || line.find(spaced) != std::string::npos) << total << " in " << line;
    }
  }
}

// The input VAT of a difference with VAT, to the cent.
TEST(InputVat, OfADifferenceWithVat) {
  struct Case {
    Cents difference;
    double rate;
    Cents vat;
  };
  for (const Case& c : {Case{2346, 25, 469}, Case{11300, 13, 1300}, Case{1000, 13, 115}, Case{105, 5, 5},
                        Case{0, 25, 0}, Case{-2346, 25, -469}})
    EXPECT_EQ(inputVatIn(c.difference, c.rate), c.vat) << c.difference << " at " << c.rate;
}

// The letter of a receipt with a cash discount of 23.46 at 25 %.
TEST_F(SupplierPayments, TheInputVatLetterGolden) {
  core::setVarText("ADR_AKT", "adr_1");
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "KLK_IMNK.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
  tb::WorkArea& reg = s.current();
  ASSERT_TRUE(reg.appendBlank().isOk());
  (void)reg.replace("RBR_KALK", Value::number(907));
  (void)reg.replace("SIF_DOB", Value::character("1"));
  (void)reg.replace("BR_RAC", Value::character("R-2026/15"));
  (void)reg.replace("SCTO", Value::number(23.46));
  const Cents vat = inputVatIn(money::cents(reg.get("SCTO").num()), core::var("POREZ").num());
  EXPECT_EQ(vat, 469);
  const std::string letter = printed([&] { writeLetter(reg, 2346, vat); });
  EXPECT_EQ(platform::console::compareWithGolden(letter, golden("obavijest_pretporez.txt")), "");
  EXPECT_NE(letter.find("ukupnom iznosu od 23.46 kn."), std::string::npos) << letter;
  EXPECT_NE(letter.find("ukupni iznos od 4.69 kn."), std::string::npos) << letter;
  (void)s.closeAll();
}

// The letter from its menu item: printed once with the proposed figures and
// remembered; a second letter for the receipt asks first, and Esc there
// prints nothing.
TEST_F(SupplierPayments, ASecondLetterForAReceiptAsksFirst) {
  put("KLK_IMNK", {{{"RBR_KALK", Value::number(907)}, {"BAZA_ZAP", Value::character("KALK_02")},
                    {"PREUZETA", Value::logical(true)}, {"SIF_DOB", Value::character("1")},
                    {"DOBAV", Value::character("Konzum Dalmacija d.o.o.")}, {"BR_RAC", Value::character("R-2026/15")},
                    {"DAT_KALK", Value::date(march(2))}, {"DAT_RAC", Value::date(fromYmd(2026, 2, 27))},
                    {"RAC_IZN", Value::number(1234.56)}, {"SCTO", Value::number(23.46)}}});
  // Domestic receipts, Enter on the receipt, "Da", the two figures as proposed.
  kit().keys("Enter Enter Enter");
  kit().expectRowContains(22, "23.46").expectRowContains(22, "4.69");
  kit().keys("Enter Enter");
  kit().keys("Esc");  // the output menu
  // Again: the warning, and Esc goes back to the list.
  kit().keys("Enter Enter");
  kit().expectRowContains(24, "Pažnja! Za ovaj račun već je ispisana obavijest.");
  kit().keys("Esc Esc");
  OBISPP();
  expectScriptClean();
  const std::string printedFile = core::varText("NAZIV");
  EXPECT_NE(utf8(fileBytes(printedFile)).find("ukupni iznos od 4.69 kn."), std::string::npos) << printedFile;
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "KLK_IMNK.dbf").string()).isOk());
  EXPECT_TRUE(s.current().get("OIPP").flag());
}

}  // namespace
}  // namespace zolt::receipts::testing
