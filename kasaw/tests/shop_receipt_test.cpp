// shop_receipt_test.cpp - the shop goods receipt typed at the till: a new one
// writes the register row, header, lines and the missing cards under the
// counter's number; an open one is loaded and updated; a taken-over one is
// refused; two tills saving at once get different numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "kasaw/shop_receipt.h"
#include "kasaw/tests/kasaw_fixture.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/kit/counter.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::kasaw {
namespace {

namespace fs = std::filesystem;
namespace tb = platform::tables;

// Fixture for the till's shop goods receipt (MAL_ULAZ) on the Kasaw demo. Its helpers read the
// receipt counter, pick out one receipt's rows from a table, and read a table file's raw bytes so
// a refused save can be shown to have left it untouched.
class ShopReceiptTest : public testing::KasawDemoTest {
 protected:
  void SetUp() override {
    KasawDemoTest::SetUp();
    // POREZ is set to 25 after the base setup on every run, so each test starts from the same
    // value.
    core::setVar("POREZ", Value::number(25, 5, 2));
  }
  int counter() {
    // The counter is the last receipt number given out. A test takes it as `seen` and expects a
    // new receipt to get seen + 1. When it cannot be read, the EXPECT fails and -1 is returned.
    const std::optional<int> c = documents::readCounter({"KLK_RBR", "RBR_KALK2"});
    EXPECT_TRUE(c);
    return c.value_or(-1);
  }
  // The rows of a table that belong to goods receipt `n` (the register's of the domestic kind).
  std::vector<Row> of(const std::string& table, long n) {
    std::vector<Row> out;
    // The number field is cut to a whole `long` before comparing. In the register, rows of any
    // other BAZA_ZAP kind with the same number are skipped.
    for (Row& r : rows(table))
      if (long(r.at("RBR_KALK").num()) == n && (table != "KLK_IMNK" || core::trim(r.at("BAZA_ZAP").text()) == "KALK_02"))
        out.push_back(r);
    return out;
  }
  // Trims the field and turns it into UTF-8, so it compares directly with literals such as
  // "DOBAVLJAČ D.O.O.".
  std::string text(const Row& r, const char* f) { return core::testing::utf8(core::trim(r.at(f).text())); }
  // Reads the whole file in binary. Equal byte strings before and after prove that nothing was
  // written.
  std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dbf(const char* name) { return dir_ / "JADRAN" / "DBF" / name; }
};

TEST_F(ShopReceiptTest, ANewReceiptIsWrittenOpenWithItsMissingCards) {
  const int seen = counter();
  const long n = seen + 1;
  ASSERT_TRUE(of("KLK_IMNK", n).empty());
  kit().keys("Enter").type("DOBAVLJAČ D.O.O.").keys("Enter");
  // The four Enters keep the values the card proposes for the known item 1001.
  kit().keys("Enter").type("1001").keys("Enter Enter Enter Enter");        // item 1: the card's values
  kit().keys("Enter").type("NOVI1").keys("Enter").type("NOVI PROIZVOD");  // item 2: a new product
  // A VAT the new card's POREZ cannot keep (no decimals) is refused at the field.
  kit().keys("Enter Ctrl+Y").type("13.5").keys("Enter");
  kit().expectRowContains(24, "PDV kartice se upisuje bez decimala !");
  kit().keys("Ctrl+Y").type("13").keys("Enter Ctrl+Y").type("3.5").keys("Enter");
  kit().expectRowContains(6, "3").keys("Esc Enter");  // the next item number proposed; "DA"
  // If the key script runs out inside MAL_ULAZ, the kit's recorded check failures are reported
  // before the test fails.
  try {
    MAL_ULAZ();
  } catch (const platform::console::ScriptExhausted&) {
    for (const auto& f : kit().report()) ADD_FAILURE() << f;
    FAIL() << "the script ended inside MAL_ULAZ";
  }
  expectScriptClean();

  // For example, with seen = 40 the new receipt is 41 and the counter must now read 41.
  EXPECT_EQ(counter(), n);
  const std::vector<Row> reg = of("KLK_IMNK", n);
  ASSERT_EQ(reg.size(), 1u);
  // PREUZETA false means the receipt is saved open, not taken over.
  EXPECT_FALSE(reg[0].at("PREUZETA").flag());
  EXPECT_EQ(text(reg[0], "SKLAD"), "TRGOVINA");
  EXPECT_EQ(reg[0].at("DAT_KALK").day(), platform::dates::today());
  const std::vector<Row> head = of("KAZG_02", n);
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(text(head[0], "DOBAV"), "DOBAVLJAČ D.O.O.");
  EXPECT_EQ(text(head[0], "BR_PROD"), "1");
  EXPECT_EQ(head[0].at("DATUM").day(), platform::dates::today());
  const Row known = card("skl_3", "1001");
  const std::vector<Row> lines = of("KALK_02", n);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(text(lines[0], "SIF_PRO1"), "1001");
  // The expected price is the card's retail price formatted to width 15 with 2 decimals, then
  // trimmed to match the stored text.
  EXPECT_EQ(text(lines[0], "PR_CIJ"), core::trim(platform::numfmt::str(known.at("MALO_CIJ").num(), 15, 2)));
  // The tax rate is stored as text: the card's POREZ at width 5 with 2 decimals, followed by "%".
  EXPECT_EQ(text(lines[0], "POREZ"), platform::numfmt::str(known.at("POREZ").num(), 5, 2) + "%");
  EXPECT_EQ(text(lines[1], "SIF_PRO1"), "NOVI1");
  EXPECT_EQ(text(lines[1], "NAZIV1"), "NOVI PROIZVOD");
  EXPECT_EQ(text(lines[1], "PR_CIJ"), "3.50");
  EXPECT_EQ(text(lines[1], "POREZ"), "13.00%");
  const Row made = card("skl_3", "NOVI1");
  EXPECT_EQ(text(made, "NAZIV1"), "NOVI PROIZVOD");
  EXPECT_DOUBLE_EQ(made.at("MALO_CIJ").num(), 3.5);
  EXPECT_DOUBLE_EQ(made.at("POREZ").num(), 13);
  EXPECT_DOUBLE_EQ(made.at("SKL_KOL").num(), 0) << "the stock comes with the take-over";
}

// The receipt is saved directly as receipt seen + 1. The script then brings it up by number, so
// MAL_ULAZ loads it instead of starting a new one.
TEST_F(ShopReceiptTest, AnOpenReceiptIsLoadedAndUpdated) {
  const int seen = counter();
  receipts::OpenReceipt r;
  r.number = seen + 1;
  r.supplier = "PRVI";
  r.date = platform::dates::today();
  r.warehouse = "TRGOVINA";
  r.shop = "1";
  r.lines = {{1, "1001", "JEDAN", 25, 11.98}, {2, "1002", "DVA", 13, 15.85}};
  ASSERT_EQ(receipts::saveOpenReceipt(r, seen).result, receipts::OpenSave::Result::Saved);
  const long n = r.number;

  kit().keys("Ctrl+Y").type(std::to_string(n)).keys("Enter");
  kit().expectRowContains(3, "PRVI").keys("Enter");
  kit().keys("Enter Enter Enter Enter Ctrl+Y").type("12.5").keys("Enter");  // item 1: a new price
  kit().keys("Esc Enter");
  MAL_ULAZ();
  expectScriptClean();

  EXPECT_EQ(counter(), int(n)) << "an open receipt takes no new number";
  EXPECT_EQ(of("KLK_IMNK", n).size(), 1u);
  EXPECT_EQ(of("KAZG_02", n).size(), 1u);
  const std::vector<Row> lines = of("KALK_02", n);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(text(lines[0], "PR_CIJ"), "12.50");
  // Only item 1's price was retyped, so its 25 rate is kept.
  EXPECT_EQ(text(lines[0], "POREZ"), "25.00%");
  EXPECT_EQ(text(lines[1], "SIF_PRO1"), "1002");
  EXPECT_EQ(text(lines[1], "PR_CIJ"), "15.85");
  EXPECT_EQ(text(lines[1], "POREZ"), "13.00%");
}

TEST_F(ShopReceiptTest, ATakenOverReceiptIsRefused) {
  const int seen = counter();
  receipts::OpenReceipt r;
  r.number = seen + 1;
  r.supplier = "PRVI";
  r.date = platform::dates::today();
  r.warehouse = "TRGOVINA";
  r.lines = {{1, "1001", "JEDAN", 25, 11.98}};
  ASSERT_EQ(receipts::saveOpenReceipt(r, seen).result, receipts::OpenSave::Result::Saved);
  {
    core::SelectGuard keep;
    core::OpenedHere opened;
    ASSERT_TRUE(opened.ensure({"KLK_IMNK", {"klk_imnk"}}));
    tb::WorkArea& reg = *core::areaOf("KLK_IMNK");
    (void)core::forEachLive(reg, [&](const core::RowView& x) {
      if (long(x.num("RBR_KALK")) != r.number || core::trim(x.text("BAZA_ZAP")) != "KALK_02") return true;
      (void)reg.goTo(x.recno());
      (void)tb::workAreas().select(reg.number());
      // The record lock must be held before the flag is replaced.
      EXPECT_TRUE(core::REC_LOCK());
      (void)reg.replace("PREUZETA", Value::logical(true));
      (void)reg.unlock();
      (void)reg.commit();
      return false;
    });
  }
  // Snapshots of the line and header files taken before the refused load.
  const std::string lines = bytesOf(dbf("KALK_02.dbf")), head = bytesOf(dbf("KAZG_02.dbf"));
  kit().keys("Ctrl+Y").type(std::to_string(r.number)).keys("Enter");
  kit().expectRowContains(24, "Kalkulacija je već preuzeta !").keys("Enter");
  MAL_ULAZ();
  expectScriptClean();
  EXPECT_EQ(bytesOf(dbf("KALK_02.dbf")), lines);
  EXPECT_EQ(bytesOf(dbf("KAZG_02.dbf")), head);
  // Taken over between loading and saving: the save refuses it too.
  r.lines[0].price = 99;
  // Marked as loaded, the save updates an existing receipt. It then finds PREUZETA set and returns
  // TakenOver without writing.
  r.loaded = true;
  EXPECT_EQ(receipts::saveOpenReceipt(r, seen).result, receipts::OpenSave::Result::TakenOver);
  EXPECT_EQ(bytesOf(dbf("KALK_02.dbf")), lines);
}

// Two station processes save at the same time, both starting from the same `seen`.
TEST_F(ShopReceiptTest, TwoTillsSavingAtOnceGetDifferentNumbers) {
  const int seen = counter();
  const fs::path second = dir_ / "JADRAN" / "DBF2C";
  // Each process works from its own copy of the station folder.
  fs::copy(dir_ / "JADRAN" / "DBF2", second, fs::copy_options::recursive);
  const std::string program = std::string(ZOLT_BINARY_DIR) + "/bin/shop_receipt_station";
  partners::testing::Process a({program, dir_.string(), "JADRAN\\DBF2", "save", "TRGOVINA", std::to_string(seen),
                                "NOVA-A", "1.10"});
  partners::testing::Process b({program, dir_.string(), "JADRAN\\DBF2C", "save", "TRGOVINA", std::to_string(seen),
                                "NOVA-B", "2.20"});
  ASSERT_EQ(a.finish(), 0) << a.output();
  ASSERT_EQ(b.finish(), 0) << b.output();
  // Each process prints "SAVED <number>", so the number is parsed from the text after the first
  // space.
  const long na = std::atol(a.output().substr(a.output().find(' ') + 1).c_str());
  const long nb = std::atol(b.output().substr(b.output().find(' ') + 1).c_str());
  // Either process may get either number. With seen = 40 the pair must be {41, 42}, never the same
  // number twice.
  EXPECT_EQ(std::set<long>({na, nb}), std::set<long>({seen + 1, seen + 2}));
  EXPECT_EQ(counter(), seen + 2);
  for (const auto& [n, code] : {std::pair{na, "NOVA-A"}, std::pair{nb, "NOVA-B"}}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(of("KLK_IMNK", n).size(), 1u);
    const std::vector<Row> lines = of("KALK_02", n);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(text(lines[0], "SIF_PRO1"), code);
    // Each process also created the card for its new code.
    EXPECT_EQ(text(card("skl_3", code), "SIF_PRO1"), code);
  }
}

}  // namespace
}  // namespace zolt::kasaw
