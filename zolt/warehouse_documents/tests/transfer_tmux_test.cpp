// transfer_tmux_test.cpp - end to end: zolt23w under tmux in a copy of the
// demo company enters a transfer of two lines from the wholesale warehouse
// into the shop ("Međusklad.prijenos" → "Unos/ispravak međusklad.") and
// takes it over; both cards of each line, the "MSP" journal rows, the
// archive MSKLAD, the headers and the shop's trade-book row are read back
// with python3-dbf and checked against figures computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "zolt/core/tests/demo_tmux.h"

namespace {

class TransferTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override { prepare("msp"); }
  // A card's stock and purchase price, "stock price".
  std::pair<double, double> card(const std::string& table, const std::string& code) {
    double stock = 0, price = 0;
    const std::string out =
        py(table, "[(r.skl_kol, r.nab_cij2) for r in rows if r.sif_pro1.strip()=='" + code + "'][0]");
    (void)std::sscanf(out.c_str(), "(%lf, %lf)", &stock, &price);
    return {stock, price};
  }
  static double round2(double v) { return std::round(v * 100 + (v >= 0 ? 1e-7 : -1e-7)) / 100; }
};

TEST_F(TransferTmux, TwoLinesIntoTheShopTakenOver) {
  if (IsSkipped()) return;
  struct Line {
    const char* code;
    double qty;
    std::pair<double, double> source, target;
  } lines[] = {{"1003", 5, {}, {}}, {"1006", 4, {}, {}}};
  for (Line& l : lines) {
    l.source = card("skl_1.dbf", l.code);
    l.target = card("skl_3.dbf", l.code);
  }
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  send("M");  // "Međusklad.prijenos"
  ASSERT_TRUE(waitFor("Unos/ispravak")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Novi unos")) << pane();
  send("Enter");  // "Novi unos"
  ASSERT_TRUE(waitFor("Iz skladi")) << pane();
  send("Enter");  // the source: the active warehouse
  send("Down");   // the target after VP-SPLIT: the shop
  send("Enter");
  ASSERT_TRUE(waitFor("Broj me")) << pane();
  EXPECT_NE(pane().find("00002"), std::string::npos) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Ukupni iznos")) << pane();
  for (const Line& l : lines) {
    type(l.code);
    send("Enter");
    ASSERT_TRUE(waitFor("Prekid")) << pane();
    send("Enter");  // "Da"
    send("Enter");  // the name as it is
    type(std::to_string(int(l.qty)));
    send("Enter");
    send("Enter");  // the purchase price as the card's
    send("Enter");  // margin 0: the card's retail price
    send("Enter");
    ASSERT_TRUE(waitFor("ispravno uneseni")) << pane();
    send("Enter");  // "Da"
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
  send("Enter");  // the header's source
  send("Enter");  // the header's target
  ASSERT_TRUE(waitFor("Popis me")) << pane();  // back in the menu
  esc();

  // Both cards of each line; the shop's purchase price the average.
  double value = 0;
  for (const Line& l : lines) {
    SCOPED_TRACE(l.code);
    const auto source = card("skl_1.dbf", l.code), target = card("skl_3.dbf", l.code);
    EXPECT_DOUBLE_EQ(source.first, l.source.first - l.qty);
    EXPECT_DOUBLE_EQ(target.first, l.target.first + l.qty);
    // A target without stock (none, or sold below zero) takes the source's price.
    const double average = l.target.first <= 0 || l.target.second <= 0
                               ? l.source.second
                               : round2((l.target.second * l.target.first + l.source.second * l.qty) / (l.target.first + l.qty));
    EXPECT_DOUBLE_EQ(target.second, average);
    const std::string retail = py("skl_1.dbf", "[r.malo_cij for r in rows if r.sif_pro1.strip()=='" + std::string(l.code) + "'][0]");
    value += round2(l.qty * std::stod(retail));
    const std::string msp = py("STATIST.dbf", "sorted((r.sklad.strip(), r.ulaz or 0, r.izlaz or 0) for r in rows if "
                                              "r.dok=='MSP' and r.br_dok==2 and r.sif_pro1.strip()=='" + std::string(l.code) + "')");
    char want[128];
    std::snprintf(want, sizeof want, "[('TRGOVINA', %.1f, 0), ('VELEPROD', 0, %.1f)]", l.qty, l.qty);
    EXPECT_EQ(msp, std::string(want) + "\n");
  }
  EXPECT_EQ(py("MSKLAD.dbf", "[(r.rbr, r.sif_pro1.strip(), r.kolicina, r.izv_skl.strip(), r.cilj_skl.strip()) for r in rows "
                             "if r.rbr==2]"),
            "[(2, '1003', 5.0, 'VELEPROD', 'TRGOVINA'), (2, '1006', 4.0, 'VELEPROD', 'TRGOVINA')]\n");
  char total[32];
  std::snprintf(total, sizeof total, "%.2f", value);
  EXPECT_EQ(py("MED_SKL.dbf", "[(r.br_med, r.status, '%.2f' % (r.uk_iznos or 0)) for r in rows if r.br_med in ('00002','00003')]"),
            "[('00002', 'P', '" + std::string(total) + "'), ('00003', ' ', '0.00')]\n");
  EXPECT_EQ(py("TRGOVAC.dbf", "[('%.2f' % r.nab_izn, r.br_prod.strip()) for r in rows if r.br_dok.strip()=='00002']"),
            "[('" + std::string(total) + "', '1')]\n");
}

}  // namespace
