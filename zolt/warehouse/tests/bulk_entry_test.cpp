// bulk_entry_test.cpp - second codes and VAT rates of the selected cards
// typed in one browse: only that column is edited, and a card another
// station changed meanwhile keeps its change unless it was typed over.
#include <gtest/gtest.h>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/warehouse/bulk_entry.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace con = platform::console;
namespace tb = platform::tables;

class BulkEntry : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    warehouse("GLAVNO", 'V', 1,
              {{{"SIF_PRO1", C("A1")}, {"NAZIV1", C("Ulje")}, {"SIF_PRO2", C("S-A")}, {"POREZ", N(25)}, {"SELECT2", L(true)}},
               {{"SIF_PRO1", C("B2")}, {"NAZIV1", C("Brašno")}, {"SIF_PRO2", C("S-B")}, {"POREZ", N(5)}, {"SELECT2", L(true)}},
               {{"SIF_PRO1", C("C3")}, {"NAZIV1", C("Sol")}, {"SIF_PRO2", C("S-C")}, {"POREZ", N(25)}}});
  }
  std::string card(const std::string& code, const char* field) {
    for (const Row& r : live("skl_1"))
      if (text(r, "SIF_PRO1") == code) return r.at(field).isNumber() ? std::to_string(int(num(r, field))) : text(r, field);
    return "?";
  }
  // Another station changes a card while the browse is open.
  void otherStation(const std::string& code, const char* field, platform::Value v) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dir_ / "JADRAN" / "DBF" / "skl_1.dbf").string()).isOk());
    for (tb::Status st = s.current().goTop(); st.isOk() && !s.current().eof(); st = s.current().skip())
      if (text({{"c", s.current().get("SIF_PRO1")}}, "c") == code) {
        ASSERT_TRUE(s.current().lockRecord().isOk());
        ASSERT_TRUE(s.current().replace(field, v).isOk());
      }
    ASSERT_TRUE(s.closeAll().isOk());
  }
};

TEST_F(BulkEntry, SecondCodesOfTheSelectedCardsOnly) {
  kit().check("the selected cards listed", [](const con::Screen& s) {
    const std::string d = s.dump();
    return d.find("Ulje") != std::string::npos && d.find("Brašno") != std::string::npos && d.find("Sol") == std::string::npos
               ? std::string()
               : "listed:\n" + d;
  });
  kit().type("X");  // the code column: nothing typed over
  kit().keys("Right Right Enter").type("NOVA-A").keys("Enter");
  kit().check("another station", [this](const con::Screen&) {
    otherStation("B2", "SIF_PRO2", platform::Value::character("DRUGA-B"));
    return std::string();
  });
  kit().keys("Esc");
  SKL_UN2();
  expectScriptClean();
  EXPECT_EQ(card("A1", "SIF_PRO2"), "NOVA-A");
  EXPECT_EQ(card("B2", "SIF_PRO2"), "DRUGA-B") << "not typed over: the other station's change stays";
  EXPECT_EQ(card("C3", "SIF_PRO2"), "S-C");
  EXPECT_EQ(card("A1", "SIF_PRO1"), "A1");
}

TEST_F(BulkEntry, VatRatesTypedInTheirColumn) {
  con::console().settings().confirm = true;  // as the program runs: Enter ends a full field
  // The code is shown only: typed over, A1's rate would land on card B2.
  kit().keys("Enter").type("B2").keys("Enter");
  kit().keys("Right Right Enter").type("13").keys("Enter");
  kit().keys("Down Enter").type("10").keys("Enter Esc");
  SKL_KNT();
  expectScriptClean();
  EXPECT_EQ(card("A1", "POREZ"), "13");
  EXPECT_EQ(card("B2", "POREZ"), "10");
  EXPECT_EQ(card("C3", "POREZ"), "25");
  EXPECT_EQ(card("A1", "SIF_PRO1"), "A1");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "JADRAN" / "DBF2" / "kon_pom.dbf")) << "created on first use";
}

}  // namespace
}  // namespace zolt::warehouse::testing
