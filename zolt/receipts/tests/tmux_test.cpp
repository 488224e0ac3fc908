// tmux_test.cpp - end to end: zolt23w under tmux on a copy of the demo, the
// suppliers' file made the active one, a domestic receipt of two lines into
// the shop typed through its header and calculation sheet, printed to PDF
// through the real print bridge, taken over with the prices levelled and
// reversed; the cards, journal, books, trade book, ledger, supplier and
// register read back with python3-dbf after each step.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "zolt/core/money.h"
#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;

class ReceiptsTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    s_ = "r";
    prepare("receipts", true);
  }
  std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  // A figure of the demo's tables: the python3-dbf expression's printed value.
  std::string value(const std::string& table, const std::string& expression) { return trimmed(py(table, expression)); }
  // A field of a card of the shop TRGOVINA.
  std::string card(const std::string& code, const std::string& field = "skl_kol") {
    return value("skl_3.dbf", "[float(r." + field + ") for r in rows if r.sif_pro1.strip()=='" + code + "'][0]");
  }
  // Rows marked deleted and left unpacked.
  std::string deletedRows(const std::string& table) { return value(table, "len([r for r in t if dbf.is_deleted(r)])"); }
  std::string supplierBalance() {
    return value("adr_2.dbf", "'%.2f' % [float(r.dobav) for r in rows if r.sifra1.strip()=='5'][0]");
  }
};

TEST_F(ReceiptsTmux, DomesticReceiptTypedTakenOverAndReversed) {
  if (IsSkipped()) return;
  const std::string stock1004 = card("1004"), stock1005 = card("1005"), balance = supplierBalance();
  const double retail1004 = std::stod(card("1004", "malo_cij")), retail1005 = std::stod(card("1005", "malo_cij"));
  const std::string number = value("KLK_RBR.dbf", "int(rows[0].rbr_kalk2) + 1");
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();

  // Adresar -> "Promjena adres.dat." -> DOBAVLJAČI, the first in name order.
  send("Enter");
  ASSERT_TRUE(waitFor("Promjena adres.dat.")) << pane();
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("DOBAVLJAČI")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Promjena adres.dat.")) << pane();
  esc();
  ASSERT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();

  // Kalkulacije -> Upis-ispravak: domestic, the number proposed, date as
  // proposed, the shop TRGOVINA, supplier 5, invoice "E2E-1".
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Upis-ispravak")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Domaća kalkulacija")) << pane();
  send("Enter");
  send("Enter");
  send("Enter");
  send("C-y");
  type("TRGOVINA");
  send("Enter");
  type("5");
  send("Enter");
  ASSERT_TRUE(waitFor("Podravka")) << pane();
  send("Enter");
  type("E2E-1");
  for (int i = 0; i < 10; ++i) send("Enter");
  for (int i = 0; i < 5; ++i) send("Enter");
  // Line 1: 20 × 1004 at 0.75, margin 20 %, sold at 1.20; line 2: 12 × 1005
  // at 2.30 with 5 % discount, margin 20 %, sold at 3.50; the wholesale
  // price and 25 % VAT as proposed.
  struct Typed {
    const char* code;
    const char* price;
    const char* quantity;
    const char* discount;
    const char* retail;
  };
  for (const Typed& l : {Typed{"1004", "0.75", "20", "", "1.20"}, Typed{"1005", "2.30", "12", "5%", "3.50"}}) {
    send("Enter");  // the line number proposed
    type(l.code);
    send("Enter");
    send("Enter");
    send("Enter");
    send("Enter");
    type(l.price);
    send("Enter");
    type(l.quantity);
    send("Enter");
    if (*l.discount) type(l.discount);
    send("Enter");
    send("Enter");  // cash discount
    send("Enter");  // transport
    send("Enter");  // other costs
    type("20%");
    send("Enter");
    send("Enter");  // wholesale
    send("Enter");  // VAT
    send("C-y");
    type(l.retail);
    send("Enter");
    ASSERT_TRUE(waitFor("POHRANA-IZLAZ")) << pane();
    send("Enter");
  }
  esc();
  ASSERT_TRUE(waitFor("Preuzimanje")) << pane();
  EXPECT_EQ(value("KALK_02.dbf", "len([r for r in rows if int(r.rbr_kalk)==" + number + "])"), "2");

  // Ispis: domestic, no shelf labels, the range from and to this receipt
  // (the highest), then ">PDF" through the real print bridge.
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Domaća kalkulacija")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("etiketa za police")) << pane();
  send("Enter");
  if (!waitFor("Prikaz")) {
    send("Enter");  // the range form, when the settings ask for one
    send("Enter");
  }
  const fs::path pdf = toPdf("kalkulacija");
  ASSERT_FALSE(pdf.empty()) << pane();
  const std::string printed = pdfText(pdf);
  EXPECT_NE(printed.find("E2E-1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Podravka"), std::string::npos) << printed;
  esc();
  ASSERT_TRUE(waitFor("Preuzimanje")) << pane();

  // Preuzimanje: domestic; no currency prices, the prices levelled, the
  // book; the receipt is the last open one; "DA".
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Domaća kalkulacija")) << pane();
  send("Enter");
  send("Right");
  send("Enter");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("PREUZIMANJE KALKULACIJE")) << pane();
  ASSERT_TRUE(waitFor("E2E-1")) << pane();
  for (int i = 0; i < 2; ++i) send("Down");  // open: 5, 8 and this one
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("E2E-1", false)) << pane();
  esc();
  ASSERT_TRUE(waitFor("Storniranje")) << pane();

  // Invoice 20 × 0.75 = 15.00 and 27.60 − 1.38 = 26.22: 41.22 at 25 %, VAT
  // 3.75 + 6.56 = 10.31, the book's row 51.53.
  const std::string n = number;
  EXPECT_EQ(value("KLK_IMNK.dbf", "[r.preuzeta for r in rows if r.baza_zap.strip()=='KALK_02' and int(r.rbr_kalk)==" + n + "][0]"), "True");
  EXPECT_DOUBLE_EQ(std::stod(card("1004")), std::stod(stock1004) + 20);
  EXPECT_DOUBLE_EQ(std::stod(card("1005")), std::stod(stock1005) + 12);
  EXPECT_EQ(value("STATIST.dbf", "sorted((r.sif_pro1.strip(), float(r.ulaz)) for r in rows if r.dok.strip()=='KAL' and int(r.br_dok or 0)==" + n + " and r.sklad.strip()=='TRGOVINA')"),
            "[('1004', 20.0), ('1005', 12.0)]");
  EXPECT_EQ(value("KUR.dbf", "['%.2f %.2f %.2f %s' % (r.uk_iznos, r.osn_25, r.por_25_m, r.vrsta) for r in rows if r.kalkulac and int(r.rbr_kalk)==" + n + " and r.br_ufa.strip()=='E2E-1']"),
            "['51.53 41.22 10.31 R']");
  EXPECT_EQ(value("POREZ.dbf", "['%.2f %.2f' % (r.iznos, r.porez) for r in rows if r.dok.strip()=='KALKULAC.' and r.br_dok.strip()=='" + n + "' and r.vrsta2=='KD']"),
            "['41.22 10.31']");
  EXPECT_EQ(value("A_ANLT.dbf", "['%.2f' % r.dobav for r in rows if r.dok.strip()=='KAL' and r.br_dok.strip()=='" + n + "' and r.sifra1.strip()=='5']"),
            "['41.22']");
  EXPECT_DOUBLE_EQ(std::stod(supplierBalance()), std::stod(balance) + 51.53);
  // The shop's trade book: the receipt at retail, 20 × 1.20 + 12 × 3.50 =
  // 66.00, and the levelling of the stock before it to the new prices, each
  // row under a trade number of its own.
  const zolt::money::Cents levelling = zolt::money::cents(std::stod(stock1004) * (1.20 - retail1004)) +
                                       zolt::money::cents(std::stod(stock1005) * (3.50 - retail1005));
  ASSERT_NE(levelling, 0);
  char levelled[32];
  std::snprintf(levelled, sizeof levelled, "%.2f", double(levelling) / 100);
  const std::string tradeRows = "[(r.opis.strip(), '%.2f' % r.nab_izn, r.br_dok.strip(), r.br_prod.strip()) for r in rows if r.br_kalk.strip()=='" + n + "']";
  EXPECT_EQ(value("TRGOVAC.dbf", tradeRows),
            "[('Podravka d.d.', '66.00', 'E2E-1', '1'), ('Nivelac. cijena - klk." + n + "', '" + levelled + "', '', '1')]");
  // Every numbered trade row of a goods receipt has a number no other row has.
  const std::string numbersApart =
      "[r.rb for r in rows if r.br_kalk.strip() and (not r.rb or [x.rb for x in rows].count(r.rb) != 1)]";
  EXPECT_EQ(value("TRGOVAC.dbf", numbersApart), "[]");

  // Storniranje: domestic, the book; the receipt is the last taken-over one;
  // "DA"; the new number proposed.
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Domaća kalkulacija")) << pane();
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("STORNIRANJE KALKULACIJE")) << pane();
  ASSERT_TRUE(waitFor("E2E-1")) << pane();
  send("End");
  send("Enter");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("E2E-1", false)) << pane();
  esc();
  ASSERT_TRUE(waitFor("Storniranje")) << pane();
  esc();
  ASSERT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();

  // Everything back; the receipt open again under the next number.
  EXPECT_DOUBLE_EQ(std::stod(card("1004")), std::stod(stock1004));
  EXPECT_DOUBLE_EQ(std::stod(card("1005")), std::stod(stock1005));
  EXPECT_EQ(value("STATIST.dbf", "sorted((r.dok.strip(), r.sif_pro1.strip(), float(r.ulaz)) for r in rows if int(r.br_dok or 0)==" + n + " and r.sklad.strip()=='TRGOVINA' and r.dok.strip() in ('KAL','S.K'))"),
            "[('KAL', '1004', 20.0), ('KAL', '1005', 12.0), ('S.K', '1004', -20.0), ('S.K', '1005', -12.0)]");
  EXPECT_EQ(value("KUR.dbf", "['%.2f' % r.uk_iznos for r in rows if r.kalkulac and int(r.rbr_kalk)==" + n + " and r.br_ufa.strip()=='E2E-1']"),
            "['51.53', '-51.53']");
  EXPECT_EQ(value("POREZ.dbf", "len([r for r in rows if r.dok.strip()=='KALKULAC.' and r.br_dok.strip()=='" + n + "' and r.vrsta2=='KD'])"), "0");
  EXPECT_EQ(value("A_ANLT.dbf", "len([r for r in rows if r.dok.strip()=='KAL' and r.br_dok.strip()=='" + n + "' and r.sifra1.strip()=='5'])"), "0");
  EXPECT_EQ(supplierBalance(), balance);
  EXPECT_EQ(value("KLK_IMNK.dbf", "sorted((int(r.rbr_kalk), r.preuzeta) for r in rows if r.br_rac.strip()=='E2E-1')"),
            "[(" + std::to_string(std::stol(n) + 1) + ", False)]");
  // The trade book keeps the receipt's row and the levelling and gets the
  // receipt's reversing twin; the register and the posted tables keep no
  // deleted rows of it.
  EXPECT_EQ(value("TRGOVAC.dbf", tradeRows),
            "[('Podravka d.d.', '66.00', 'E2E-1', '1'), ('Nivelac. cijena - klk." + n + "', '" + levelled +
                "', '', '1'), ('Podravka d.d.', '-66.00', 'E2E-1', '1')]");
  EXPECT_EQ(value("TRGOVAC.dbf", numbersApart), "[]");
  for (const char* table : {"KLK_IMNK.dbf", "KAZG_02P.dbf", "KALK_02P.dbf"}) EXPECT_EQ(deletedRows(table), "0") << table;
}

}  // namespace
