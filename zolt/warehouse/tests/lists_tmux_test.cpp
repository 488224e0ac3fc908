// lists_tmux_test.cpp - end to end: zolt23w under tmux in a copy of the demo
// company prints "Skladište" -> "Liste" -> "Stanje skladišta" to PDF through
// the real print bridge; the grand total read from the PDF is the one
// python3-dbf computes from the warehouse's selected cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "zolt/core/tests/demo_tmux.h"

namespace {

class WarehouseListsTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override { prepare("skl-lists", true); }
};

TEST_F(WarehouseListsTmux, StockListToPdfAddsUpToTheCards) {
  if (IsSkipped()) return;
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  send("Down");
  send("Down");
  send("Enter");  // "Liste"
  ASSERT_TRUE(waitFor("Stanje skladišta")) << pane();
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Bez gr.pr.")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Nazivu")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Nabavne")) << pane();
  send("Enter");  // " s PDV  "
  const std::filesystem::path pdf = toPdf("stanje");
  ASSERT_FALSE(pdf.empty()) << pane();
  esc();
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("Stanje skladišta za skladište VELEPROD"), std::string::npos) << text;
  const std::size_t at = text.find("SVEUKUPNO:");
  ASSERT_NE(at, std::string::npos) << text;
  std::string printed = text.substr(at + 10, text.find('\n', at) - at - 10);
  printed.erase(std::remove_if(printed.begin(), printed.end(), [](char c) { return c == ' ' || c == ','; }),
                printed.end());
  // Selected cards (deleted ones too, as the lists show them), services left
  // out; the retail price with the deposit of an "AMB" card; each value
  // rounded to the cent, half away from zero.
  const std::string expected = py(
      "skl_1.dbf",
      "'%.2f' % sum((D(str(round(r.malo_cij + (float(r.konto.strip() or 0) if r.gr_pr.strip()=='AMB' else 0), 2))) * "
      "D(str(r.skl_kol))).quantize(D('0.01'), rounding='ROUND_HALF_UP') for r in t if r.select2 and "
      "r.m_skl.strip().upper()!='USLUGA') if (D:=__import__('decimal').Decimal) else 0");
  EXPECT_EQ(printed + "\n", expected) << text;
}

}  // namespace
