// variants_test.cpp - every difference between the two builds as one table
// row: the same scripted session run with the first and with the second
// build selected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "zolt/build24/forms.h"
#include "zolt/core/build_variant.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/os/process.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/util.h"
#include "zolt/modules/backoffice.h"
#include "zolt/retail/seam.h"
#include "zolt/partners/common.h"
#include "zolt/partners/files.h"
#include "zolt/partners/lookups.h"
#include "zolt/receipts/labels.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse_documents/stocktaking_menu.h"
#include "zolt/warehouse/tests/fixture.h"
#include "zolt/warehouse_documents/transfer.h"
#include "zolt/warehouse_documents/transfer_menu.h"

namespace zolt::core::testing {
namespace {

namespace tb = platform::tables;

std::string settingsField(const char* field) {
  tb::WorkAreas s;
  EXPECT_TRUE(s.use("JADRAN/DBF2/SETUP.dbf", {}).isOk());
  std::string value = s.current().get(field).text();
  (void)s.closeAll();
  return trim(value);
}

void setSettingsField(const char* field, const std::string& value) {
  tb::WorkAreas s;
  tb::UseOptions o;
  o.share = tb::lock::Share::Exclusive;
  ASSERT_TRUE(s.use("JADRAN/DBF2/SETUP.dbf", o).isOk());
  ASSERT_TRUE(s.current().replace(field, platform::Value::character(value)).isOk());
  ASSERT_TRUE(s.closeAll().isOk());
}

class BuildVariants : public DemoTest {
 protected:
  // Logs in on the first company and leaves through "Kraj".
  void session(Build build) {
    ScopedBuild scoped(build);
    kit().keys("Enter").type("ANA").keys("Enter").type("ana1").keys("Enter");
    kit().keys("Esc Enter");
    EXPECT_EQ(MAIN(), 0);
    expectScriptClean();
  }
};

TEST_F(BuildVariants, SessionStartOnABlankAndOnAFilledSettingsRecord) {
  modules::registerBackOfficeModules();
  const std::string pdfSwitches = " /LINES /LEFT0.5 /TOP0.5 /F'Lucida Console'";
  setSettingsField("TISKOV1", "");
  setSettingsField("TISKOV2", "");
  struct Row {
    Build build;
    std::string version, screen, tiskov1, tiskov2;
  } rows[] = {
      {Build::First, "v.23", "MEM\\master23", "", ""},
      {Build::Second, "v.24w", "MEM\\master24", trim(pdfSwitches), platform::cp::utf8ToCp852("/RAW /SEL'PISAČ'")},
  };
  for (const auto& r : rows) {
    session(r.build);
    EXPECT_EQ(varText("VERZIJA"), r.version);
    EXPECT_EQ(varText("SM_PRIK"), r.screen);
    EXPECT_EQ(settingsField("TISKOV1"), r.tiskov1);
    EXPECT_EQ(settingsField("TISKOV2"), r.tiskov2);
    // The session reads what it finds, the defaults included.
    EXPECT_EQ(trim(varText("M_TISKOV1")), r.tiskov1);
  }
  // A filled record keeps its own switches in the second build.
  setSettingsField("TISKOV1", " /LINES /F'Courier' ");
  session(Build::Second);
  EXPECT_EQ(settingsField("TISKOV1"), "/LINES /F'Courier'");
}

// The configuration menu's box covers the whole version the second build
// writes beside it on the main screen ("v.24w", columns 69-73).
TEST_F(BuildVariants, ConfigurationBoxLeavesNothingOfTheVersion) {
  modules::registerBackOfficeModules();
  for (const Build build : {Build::First, Build::Second}) {
    SCOPED_TRACE(build == Build::First ? "first" : "second");
    ScopedBuild scoped(build);
    kit().keys("Enter").type("ANA").keys("Enter").type("ana1").keys("Enter");
    kit().keys("Home Down Down Down Down Down Down Down Enter").keys("Home Down Down Enter");
    kit().check("configuration menu", [](const platform::console::Screen& s) {
      const std::string row = s.rowText(18);
      const std::string want = "Podaci o korisniku        \u2551     \u2551";
      return row.size() >= want.size() && row.compare(row.size() - want.size(), want.size(), want) == 0
                 ? std::string()
                 : "row 18: \"" + row + "\"";
    });
    kit().keys("Esc Esc Esc Enter");
    EXPECT_EQ(MAIN(), 0);
    expectScriptClean();
    TearDown();
    SetUp();
    modules::registerBackOfficeModules();
  }
}

// The receipt file's letters with the receipt code page "CZS": left as they
// are by the first build, plain in the second (its CONV_MAL registered over
// the shared one, as zolt24w's main does).
TEST_F(BuildVariants, ReceiptCodePageCzs) {
  const std::string receipt = platform::cp::utf8ToCp852("Čokolada šećer 1,00\r\n");
  const struct {
    Build build;
    std::string after;
  } rows[] = {{Build::First, receipt}, {Build::Second, "Cokolada secer 1,00\r\n"}};
  for (const auto& r : rows) {
    modules::registerBackOfficeModules();
    if (r.build == Build::Second) build24::registerSecondBuildForms();
    ScopedBuild scoped(r.build);
    std::ofstream("RACUN.TXT", std::ios::binary) << receipt;
    setVarText("M_PRN", "RACUN.TXT");
    setVarText("M_MAL_CP", "CZS");
    ASSERT_EQ(callFunction<bool>("CONV_MAL"), std::optional<bool>(true));
    std::ifstream in("RACUN.TXT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), r.after);
  }
}

// The cash drawer with a code: the first build writes it to the drawer
// port's file; the second writes the "L" file beside the receipt print file
// and hands it to the print bridge (its OTV_LAD registered over the shared one).
TEST_F(BuildVariants, CashDrawerCode) {
  const std::string code = std::string("\x1bp\0\x19\xfa", 5);
  const struct {
    Build build;
    const char* written;  // the file that gets the code
    std::vector<std::vector<std::string>> bridge;
  } rows[] = {
      {Build::First, "LADICA.BIN", {}},
      {Build::Second, "JADRAN/DBF2/LRACUN.TXT", {{"tiskal.exe", "/RAW", "/SEL'kasa'", "JADRAN\\DBF2\\LRACUN.TXT"}}},
  };
  kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
  for (const auto& r : rows) {
    SCOPED_TRACE(r.build == Build::First ? "build 23" : "build 24");
    modules::registerBackOfficeModules();
    if (r.build == Build::Second) build24::registerSecondBuildForms();
    ScopedBuild scoped(r.build);
    std::filesystem::remove("LADICA.BIN");
    std::filesystem::remove("JADRAN/DBF2/LRACUN.TXT");
    platform::os::RecordingProcessRunner runner;
    platform::os::ScopedProcessRunner use(runner);
    retail::TillSettings s;
    s.printFile = "JADRAN\\DBF2\\RACUN.TXT";
    s.drawerCode = "CHR(27)+'p'+CHR(0)+CHR(25)+CHR(250)";
    s.drawerPort = "LADICA.BIN";
    s.bridgeSwitches = "/RAW /SEL'kasa' ";
    retail::openDrawer(s);
    std::ifstream in(r.written, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), code);
    std::vector<std::vector<std::string>> started;
    for (const auto& call : runner.calls()) started.push_back(call.argv);
    EXPECT_EQ(started, r.bridge);
  }
  EXPECT_FALSE(std::filesystem::exists("LADICA.BIN")) << "the second build never writes the port's file";
}

// The program's forms, as each main registers them.
void registerForms(Build build) {
  modules::registerBackOfficeModules();
  if (build == Build::Second) build24::registerSecondBuildForms();
}

const char* nameOf(Build build) { return build == Build::First ? "zolt23w" : "zolt24w"; }

// The same, on the small warehouses of the warehouse tests.
class WarehouseVariants : public warehouse::testing::WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    emptyBooks();
    for (const char* t : {"MSKLAD", "MED_SKL"}) empty(t);
  }
  void emptyBooks() {
    empty("SKL_ID", {"skl_id"});
    empty("STATIST", {"statist", "statist2"});
    empty("NIVEL", {"niv_dat"});
    empty("TRGOVAC", {"trgovac"});
  }
  static warehouse::testing::Row card(const std::string& code, double stock) {
    using namespace warehouse::testing;
    return {{"SIF_PRO1", C(code)}, {"NAZIV1", C("Proizvod " + code)}, {"SKL_KOL", N(stock)}, {"VELE_CIJ", N(10)},
            {"MALO_CIJ", N(12.5)}, {"NAB_CIJ2", N(6)}, {"POREZ", N(25)}, {"MJ_JED", C("KOM")}};
  }
};

// The stocktaking card forms with a code typed in small letters: the first
// build upper-cases it while typing and finds the card, the second takes it
// as typed and finds none.
TEST_F(WarehouseVariants, StocktakingCodeLetterCase) {
  warehouse("VELEPROD", 'V', 1, {card("AB1", 7)});
  const struct {
    Build build;
    bool cumulative;
    const char* shown;              // the code field while typing
    std::optional<double> counted;  // AB1's count row
  } rows[] = {
      {Build::First, false, "AB1", 3},
      {Build::Second, false, "ab1", std::nullopt},
      {Build::First, true, "AB1", 3},
      {Build::Second, true, "ab1", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(nameOf(r.build)) + (r.cumulative ? " SKL_INU3" : " SKL_INU2"));
    ScopedBuild scoped(r.build);
    std::filesystem::remove(dir_ / "JADRAN" / "DBF2" / "INVENT.dbf");
    kit().keys("Right Enter");  // "Novi unos"
    kit().type("ab1").expectRowContains(24, std::string(" ") + r.shown).keys("Enter");
    if (r.build == Build::First) kit().keys("Ctrl+Y").type("3").keys("Enter");  // the card's count
    kit().expectRowContains(24, "Unesite šifru").keys("Esc");
    r.cumulative ? warehouse::SKL_INU3() : warehouse::SKL_INU2();
    expectScriptClean();
    const std::vector<warehouse::testing::Row> counts = live("INVENT", "DBF2VAR");
    ASSERT_EQ(counts.size(), r.counted ? 1u : 0u);
    if (r.counted) {
      EXPECT_DOUBLE_EQ(num(counts[0], "N_KOLIC"), *r.counted);
    }
  }
}

// A transfer begun from the shop, continued from the wholesale warehouse: a
// company named "TRGOVINA ..." is refused by the first build only.
TEST_F(WarehouseVariants, TransferContinuedFromAnotherWarehouse) {
  using namespace warehouse::testing;
  ASSERT_TRUE(core::createWhenMissing("MED_POM"));
  warehouse("DUCAN", 'M', 2, {card("A", 10)}, "7");
  warehouse("VELE", 'V', 1, {card("A", 50)});
  append("MED_POM", {{{"SIF_PRO1", C("A")}, {"NAZIV1", C("Proizvod A")}, {"KOLICINA", N(2)}}}, "DBF2VAR");
  {
    warehouse::TransferHeaderLock h(false, 1);
    ASSERT_TRUE(h.rewrite(platform::dates::fromYmd(2026, 3, 1), "DUCAN", "VELE"));
  }
  const struct {
    Build build;
    const char* firma;
    bool refused;
  } rows[] = {
      {Build::First, "TRGOVINA KORZO d.o.o.", true},
      {Build::Second, "TRGOVINA KORZO d.o.o.", false},
      {Build::Second, "Trgovina Korzo", false},
      {Build::Second, "JADRAN TRGOVINA", true},  // the name must begin with it
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(nameOf(r.build)) + " " + r.firma);
    ScopedBuild scoped(r.build);
    core::setVarText("FIRMA", r.firma);
    kit().keys("Enter Enter");  // "Nastavak unosa", the source VELE
    if (r.refused)
      kit().expectRowContains(24, "Međuskl. je već započeta iz skladišta DUCAN").keys("Enter");
    else
      kit().keys("Enter").expectRowContains(22, "Pritisnite (Esc) za kraj").keys("Esc");  // the target, then leave
    warehouse::SKL_MPAV();
    expectScriptClean();
  }
}

// A quantity price change in each build: the same rows, and no lock left
// behind on the card or the three tables (the second build has no closing
// unlock, each step gives its lock back).
TEST_F(WarehouseVariants, QuantityPriceChangeLeavesNoLock) {
  std::vector<std::string> written;
  for (Build build : {Build::First, Build::Second}) {
    SCOPED_TRACE(nameOf(build));
    emptyBooks();
    warehouse("DUCAN", 'M', 1, {card("A", 5)}, "1");
    ScopedBuild scoped(build);
    ASSERT_TRUE(warehouse::SKL_NVI3({"A", 13.75, 'M', platform::dates::fromYmd(2026, 3, 1), 2, true}));
    (void)tb::workAreas().closeAll();
    std::string rows;
    for (const char* t : {"skl_1", "NIVEL", "STATIST", "TRGOVAC"}) {
      tb::WorkAreas other;
      ASSERT_TRUE(other.use((dir_ / "JADRAN" / "DBF" / (std::string(t) + ".dbf")).string()).isOk()) << t;
      tb::WorkArea& a = other.current();
      ASSERT_TRUE(a.goTop().isOk());
      EXPECT_TRUE(a.lockFile().isOk()) << t << " still locked";
      for (std::uint32_t n = 1; n <= a.recordCount(); ++n) {
        ASSERT_TRUE(a.goTo(n).isOk());
        for (const auto& f : a.table().fields()) rows += trim(a.get(f.name).text()) + "|";
        rows += "\n";
      }
      (void)other.closeAll();
    }
    written.push_back(rows);
  }
  EXPECT_EQ(written[0], written[1]) << "the variant changes no row";
  EXPECT_NE(written[0].find("Nivelacija cijena"), std::string::npos) << "a trade row of 2 x 1.25";
}

// The range pick-list of partners (F2 at "PAR_OD"), reached through the seam
// as every caller reaches it. The first build opens the partner table in the
// lowest free area, the second in area 33; either closes it again, and a
// table the caller keeps - in area 33, or the partner table itself - stays.
TEST_F(WarehouseVariants, RangePickListWorkArea) {
  partners::setActivePartnerFile("KUPCI", 1);
  const std::string partners = partners::partnerFileNames(1).table;
  setVarText("PAR_OD", std::string(10, ' '));
  const struct {
    Build build;
    const char* kept;  // the caller's table in area 33: "", "SKL_ID" or the partner table
    int listArea;      // where the partner table stands while the list is shown
  } rows[] = {
      {Build::First, "", 1},        {Build::Second, "", 33},           {Build::First, "SKL_ID", 1},
      {Build::Second, "SKL_ID", 1}, {Build::Second, partners.c_str(), 33},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(nameOf(r.build)) + " keeping '" + r.kept + "'");
    registerForms(r.build);
    ScopedBuild scoped(r.build);
    tb::WorkAreas& wa = tb::workAreas();
    (void)wa.closeAll();
    if (*r.kept) {
      TableOpen t{joinWin("JADRAN\\DBF", r.kept), r.kept};
      t.area = partners::kRangePickArea;
      ASSERT_TRUE(openTable(t));
      ASSERT_EQ(wa.selected(), partners::kRangePickArea);
    }
    int seen = 0;
    kit().check("the list", [&](const platform::console::Screen&) {
      if (const tb::WorkArea* a = wa.find(partners)) seen = a->number();
      return std::string();
    });
    kit().keys("Esc");
    (void)callFunction<partners::RangePickList>(partners::kRangePickListName, "PAR_OD");
    expectScriptClean();
    EXPECT_EQ(seen, r.listArea);
    const tb::WorkArea& kept = wa.area(partners::kRangePickArea);
    EXPECT_EQ(kept.isOpen(), *r.kept != 0);
    if (*r.kept) {
      EXPECT_EQ(upper(kept.alias()), upper(r.kept));
    }
    if (r.kept != partners) {
      EXPECT_EQ(wa.find(partners), nullptr) << "the list closes what it opened";
    }
  }
  (void)tb::workAreas().closeAll();
}

// The shelf labels' control sequences in print mode "W", one routine for the
// goods receipt's labels and the stock list's: F1 14, F2 40, F3 20.
TEST(BuildVariantTable, ShelfLabelSequences) {
  const std::string esc = "\x1B";
  const struct {
    Build build;
    warehouse::LabelCodes codes;
  } rows[] = {
      {Build::First, {esc + "P", esc + "z(", esc + "P", esc + "P"}},
      {Build::Second, {esc + "z\x0E", esc + "p1" + esc + "z(", esc + "p0" + esc + "z\x14", ""}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(nameOf(r.build));
    ScopedBuild scoped(r.build);
    for (const warehouse::LabelCodes& c : {receipts::labelCodes(14, 40, 20), warehouse::labelCodes("SKL_LSNP", 14, 40, 20)}) {
      EXPECT_EQ(c.beforeName, r.codes.beforeName);
      EXPECT_EQ(c.beforePrice, r.codes.beforePrice);
      EXPECT_EQ(c.afterPrice, r.codes.afterPrice);
      EXPECT_EQ(c.codeLine, r.codes.codeLine);
    }
  }
}

TEST(BuildVariantTable, NamesEveryRoutineWithASecondFormAndNoOther) {
  EXPECT_EQ(secondBuildRoutines().size(), 12u);
  {
    ScopedBuild second(Build::Second);
    for (auto r : secondBuildRoutines()) EXPECT_TRUE(secondBuildForm(r)) << r;
  }
  for (auto r : secondBuildRoutines()) EXPECT_FALSE(secondBuildForm(r)) << r;
  EXPECT_THROW(secondBuildForm("MAL_UNBX"), std::logic_error) << "same form in both builds";
}

}  // namespace
}  // namespace zolt::core::testing
