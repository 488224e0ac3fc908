// receipt_loop_test.cpp - the till's own keys of line entry, headless on a
// copy of the test demo: F10 and Alt+P on an empty receipt and on one with
// lines, the previous receipt fiscalised or not, and what each leaves in
// MALO, the line tables and the counter.
#include <gtest/gtest.h>

#include <filesystem>

#include "kasaw/codes.h"
#include "kasaw/receipt_loop.h"
#include "kasaw/tests/kasaw_fixture.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/seam.h"
#include "zolt/warehouse/support.h"

namespace zolt::kasaw {
namespace {

namespace tb = platform::tables;
using platform::Value;
using retail::Receipt;

class ReceiptLoopTest : public testing::KasawDemoTest {
 protected:
  void SetUp() override {
    KasawDemoTest::SetUp();
    core::setVarText("MSKLAD", "TRGOVINA");
    ASSERT_TRUE(retail::loadTillSettings(s_));
    // The tables the receipt loop holds open.
    ASSERT_TRUE(core::openTable("DBF2VAR", "MALO", "MALO", true, 1, {"malo"}));
    ASSERT_TRUE(core::openTable("DBF2VAR", "MAL_RBR", "MAL_RBR", false, 1));
    ASSERT_TRUE(warehouse::openStockCards(core::varText("SKL_AKT")));
    tb::WorkArea& m = *tb::workAreas().find("MALO");
    ASSERT_TRUE(m.zap().isOk());
  }
  // A saved receipt's header (with a JIR when `fiscalised`) and its line table.
  void saved(const std::string& number, bool fiscalised) {
    tb::WorkArea& m = *tb::workAreas().find("MALO");
    ASSERT_TRUE(m.appendBlank().isOk());
    (void)m.replace("BR_MALO", Value::character(number));
    (void)m.replace("IZN_CASH", Value::number(2.2));
    if (fiscalised) (void)m.replace("JIR", Value::character("0b1e2c3d-0000-4000-8000-000000000001"));
    (void)m.commit();
    {
      core::SelectGuard keep;
      ASSERT_TRUE(retail::openLineTable(s_, number, true));
      tb::WorkArea& a = *tb::workAreas().find(retail::lineAlias(number));
      retail::ReceiptLine l;
      l.code = "3003";
      l.quantity = 1;
      l.price = 2.2;
      l.amount = 220;
      ASSERT_TRUE(retail::writeLine(a, l));
      core::closeTable(retail::lineAlias(number));
    }
  }
  void setCounter(long br) {
    tb::WorkArea& c = *tb::workAreas().find("MAL_RBR");
    ASSERT_TRUE(c.goTop().isOk());
    core::SelectGuard keep;
    (void)tb::workAreas().select(c.number());
    ASSERT_TRUE(core::REC_LOCK());
    ASSERT_TRUE(c.replace("BR", Value::character(std::to_string(br))).isOk());
    (void)c.commit();
    (void)c.unlock();
  }
  std::vector<std::string> headers() {
    std::vector<std::string> out;
    tb::WorkArea& m = *tb::workAreas().find("MALO");
    for (std::uint32_t n = 1; n <= m.recordCount(); ++n)
      if (m.goTo(n).isOk() && !m.isDeleted()) out.push_back(core::trim(m.get("BR_MALO").text()));
    return out;
  }
  bool tableExists(const std::string& number) {
    return std::filesystem::exists(dir_ / "JADRAN" / "DBF2" / ("M" + number + ".dbf"));
  }
  // The new receipt `number` through line entry with the till's keys.
  Receipt enter(const std::string& number) {
    Receipt r;
    r.number = number;
    r.lineAlias = retail::lineAlias(number);
    EXPECT_TRUE(retail::openLineTable(s_, number, true));
    retail::LineEntry e(s_, r, false, &receiptKeys());
    try {
      e.run();
    } catch (const platform::console::ScriptExhausted&) {
      ADD_FAILURE() << "the script ended inside line entry:\n" << kit().dump();
    }
    lines_ = e.lines().size();
    return r;
  }

  retail::TillSettings s_;
  std::size_t lines_ = 0;
};

TEST_F(ReceiptLoopTest, F10LeavesOnlyFromAnEmptyReceipt) {
  kit().keys("F10");
  Receipt empty = enter("1000051");
  EXPECT_TRUE(empty.endLoop);

  kit().type("1001").keys("Enter F10 Esc");  // F10 with a line: only the alarm
  Receipt full = enter("1000052");
  EXPECT_FALSE(full.endLoop);
  EXPECT_EQ(lines_, 1u);
  EXPECT_TRUE(tableExists("1000052"));
  expectScriptClean();
}

TEST_F(ReceiptLoopTest, AltPReopensAPreviousReceiptWithoutJir) {
  // The previous receipt's header is not MALO's last record.
  saved("1000050", false);
  saved("1000049", true);
  setCounter(50);
  kit().keys("Alt+P").type("1001").keys("Enter Esc");
  Receipt r = enter("1000051");
  EXPECT_EQ(r.number, "1000050");
  EXPECT_EQ(lines_, 2u) << "its line and the one added";
  EXPECT_TRUE(r.reopened);
  EXPECT_EQ(headers(), (std::vector<std::string>{"1000050", "1000049"})) << "its header stays until it is saved again";
  EXPECT_EQ(retail::reopenedReceipt(), "1000050") << "noted for a restart";
  EXPECT_FALSE(tableExists("1000051"));
  retail::clearReopened();
  expectScriptClean();
}

TEST_F(ReceiptLoopTest, AltPChangesNothingWhenItCannotReopen) {
  struct Case {
    const char* what;
    bool fiscalised;
    bool withLine;
  };
  const Case cases[] = {{"fiscalised", true, false}, {"new receipt has lines", false, true}};
  long number = 60;
  for (const Case& c : cases) {
    const std::string previous = "10000" + std::to_string(number), next = "10000" + std::to_string(number + 1);
    saved(previous, c.fiscalised);
    setCounter(number);
    if (c.withLine) kit().type("1001").keys("Enter Alt+P Esc");
    else kit().keys("Alt+P").expectRowContains(24, kCannotReopen).keys("Enter Esc");
    Receipt r = enter(next);
    EXPECT_EQ(r.number, next) << c.what;
    EXPECT_FALSE(r.endLoop) << c.what;
    const std::vector<std::string> h = headers();
    EXPECT_NE(std::find(h.begin(), h.end(), previous), h.end()) << c.what;
    EXPECT_TRUE(tableExists(next)) << c.what;
    EXPECT_TRUE(tableExists(previous)) << c.what;
    core::closeTable(retail::lineAlias(next));
    number += 2;
  }
  expectScriptClean();
}

// A line that takes the card below zero only sounds: the scanner goes on,
// the next code is taken whole and row 22 keeps the till's own hint.
TEST_F(ReceiptLoopTest, NegativeStockSoundsWithoutAMessageOrAWait) {
  {
    core::SelectGuard keep;
    tb::WorkArea& cards = *tb::workAreas().find(core::varText("SKL_AKT"));
    (void)tb::workAreas().select(cards.number());
    ASSERT_TRUE(warehouse::seekCode(cards, "1001"));
    ASSERT_TRUE(core::REC_LOCK());
    ASSERT_TRUE(cards.replace("SKL_KOL", Value::number(0)).isOk());
    (void)cards.commit();
    (void)cards.unlock();
  }
  const std::string addHint = "F1=unos robe, F2=pret.naziv, F3=šifra, (*DIO), F5=kol., F6=R1 rač. F10=izlaz";
  const auto noMessage = [](const platform::console::Screen& sc) {
    return sc.rowText(22).find("negativna") == std::string::npos ? std::string() : "row 22: " + sc.rowText(22);
  };
  kit().expectRowContains(22, addHint);
  kit().type("1001").keys("Enter").check("no message after the line", noMessage);
  kit().type("3003").keys("Enter");
  kit().keys("F5").type("3").keys("Enter").check("no message after the quantity", noMessage);
  kit().expectRowContains(22, addHint);
  kit().keys("Up").expectRowContains(22, "ENTER - unos količine, ").expectRowContains(22, " PgUp PgDn Home End Esc");
  kit().keys("Esc");
  enter("1000071");
  expectScriptClean();
  ASSERT_EQ(lines_, 2u) << "the code after the negative line is taken whole";
  EXPECT_FALSE(kit().tones().tones().empty()) << "the signal";
  tb::WorkArea& cards = *tb::workAreas().find(core::varText("SKL_AKT"));
  ASSERT_TRUE(warehouse::seekCode(cards, "1001"));
  EXPECT_DOUBLE_EQ(cards.get("SKL_KOL").num(), -1);
}

// Line entry here only looks codes up: "!" and "*" are codes like any other,
// unknown to the stock file, and sound the alarm with no line. A quantity
// typed with more digits than its field holds is refused with the same
// alarm and a message, never cut.
TEST_F(ReceiptLoopTest, OnlyStockCodesAreSoldAndNoDigitIsDropped) {
  core::registerFunction<retail::AlarmForm>("TILL_ALARM", alarm);  // as the program registers it
  auto& settings = platform::console::console().settings();
  const bool confirm = settings.confirm;
  settings.confirm = true;  // as the program runs its forms
  const auto alarms = [this] {
    std::size_t n = 0;
    for (const auto& t : kit().tones().tones()) n += t.hz == 3000 && t.ticks == 2.5;  // SIGNAL's long tone
    return n;
  };
  const auto expectAlarms = [&](std::size_t n) {
    return [&alarms, n](const platform::console::Screen&) {
      return alarms() == n ? std::string() : std::to_string(alarms()) + " alarms, not " + std::to_string(n);
    };
  };
  kit().type("!").keys("Enter").type("X1").keys("Enter").type("*").keys("Enter");
  kit().check("three unknown codes", expectAlarms(3)).expectRowContains(23, "\"*\" ne postoji u skladištu");
  kit().type("1001").keys("Enter");
  kit().keys("F5").type("99999999999").keys("Enter").expectRowContains(0, "Previše znamenki - najviše 9999999.99");
  kit().check("the digit past the field and Enter on it", expectAlarms(5));
  kit().keys("Esc Esc");  // the quantity as it was; payment follows
  enter("1000081");
  expectScriptClean();
  settings.confirm = confirm;
  ASSERT_EQ(lines_, 1u) << "only the stock card's line";
  core::SelectGuard keep;
  ASSERT_TRUE(retail::openLineTable(s_, "1000081", false));
  const std::vector<retail::ReceiptLine> lines = retail::readLines(*tb::workAreas().find(retail::lineAlias("1000081")));
  core::closeTable(retail::lineAlias("1000081"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(core::trim(lines[0].code), "1001");
  EXPECT_DOUBLE_EQ(lines[0].quantity, 1);
}

TEST_F(ReceiptLoopTest, TheHintNamesTheR2ReceiptUnderVatOnPayment) {
  const std::string r2 = core::t852("F1=unos robe, F2=pret.naziv, F3=šifra, (*DIO), F5=kol., F6=R2 rač. F10=izlaz");
  EXPECT_EQ(lineHint(true, true), r2 + std::string(78 - r2.size(), ' '));
  EXPECT_EQ(lineHint(false, false), core::t852("ENTER - unos količine, ") + "\x18\x19 PgUp PgDn Home End Esc" +
                                        std::string(78 - 23 - 25, ' '));
}

// F1 brings the quick card form over the receipt and gives the screen back.
TEST_F(ReceiptLoopTest, F1OpensTheQuickCardForm) {
  kit().keys("F1").expectRowContains(13, "Šifra:").keys("Esc");
  kit().expectRowContains(22, "F1=unos robe").keys("Esc");
  enter("1000072");
  expectScriptClean();
  EXPECT_EQ(lines_, 0u);
}

// The till's switches: two-digit years 70-99 are 19xx, 00-69 20xx.
TEST_F(ReceiptLoopTest, TwoDigitYearsOfTheTill) {
  platform::RuntimeSettingsGuard keep;
  core::setProgramSwitches(1970);
  namespace d = platform::dates;
  EXPECT_EQ(d::toYmd(d::ctod("01.02.05")).year, 2005);
  EXPECT_EQ(d::toYmd(d::ctod("01.02.75")).year, 1975);
  EXPECT_EQ(d::toYmd(d::ctod("01.02.69")).year, 2069);
}

}  // namespace
}  // namespace zolt::kasaw
