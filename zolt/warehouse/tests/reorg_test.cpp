// reorg_test.cpp - the warehouse reorganisation from its menu routine: cards
// without a code and cards marked deleted go, the others keep their order and
// indexes; a warehouse another station holds open is skipped and named.
#include <gtest/gtest.h>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/warehouse/menu.h"
#include "zolt/warehouse/register.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace con = platform::console;
namespace tb = platform::tables;

class WarehouseReorg : public WarehouseTest {};

TEST_F(WarehouseReorg, RemovesBlankAndDeletedCardsAndNamesABusyWarehouse) {
  empty("SKL_ID", {"skl_id"});
  warehouse("DRUGO", 'V', 2, {{{"SIF_PRO1", C("X1")}, {"NAZIV1", C("Drugo")}}});
  warehouse("GLAVNO", 'V', 1,
            {{{"SIF_PRO1", C("B2")}, {"NAZIV1", C("Brašno")}, {"SIF_PRO2", C("22")}, {"EAN", C("3850000000022")}},
             {{"SIF_PRO1", C("")}, {"NAZIV1", C("Bez šifre")}},
             {{"SIF_PRO1", C("A1")}, {"NAZIV1", C("Ulje")}, {"SIF_PRO2", C("11")}, {"EAN", C("3850000000011")}},
             {{"SIF_PRO1", C("C3")}, {"NAZIV1", C("Obrisana")}}});
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dir_ / "JADRAN" / "DBF" / "skl_1.dbf").string()).isOk());
    ASSERT_TRUE(s.current().goTo(4).isOk());
    ASSERT_TRUE(s.current().lockRecord().isOk());
    ASSERT_TRUE(s.current().remove().isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // A second station works on a card of warehouse 2.
  auto station = partners::testing::startStationProgram(dir_, "warehouse_station", {"card", "2", "X1", "60000"});
  ASSERT_TRUE(station->readUntil("LOCKED")) << station->output();

  kit().pause(6);  // the exclusive open gives up after its wait
  kit().keys("Enter");
  kit().check("busy warehouse named at the end", [](const con::Screen& s) {
    return s.dump().find("Preskočene") != std::string::npos && s.dump().find("skl_2") != std::string::npos
               ? std::string()
               : "no closing alert in:\n" + s.dump();
  });
  kit().keys("Enter");
  SKL_REI();
  expectScriptClean();
  station->kill();
  (void)station->finish();

  const auto cards = rows("skl_1");
  ASSERT_EQ(cards.size(), 2u) << "packed";
  EXPECT_EQ(text(cards[0], "SIF_PRO1"), "B2");
  EXPECT_EQ(text(cards[1], "SIF_PRO1"), "A1");
  // Each of the four indexes reads the cards back in its own order.
  const auto ix = stockCardIndexes(1);
  // Code, name, second code, EAN.
  const std::vector<std::string> orders[4] = {{"A1", "B2"}, {"B2", "A1"}, {"A1", "B2"}, {"A1", "B2"}};
  for (int i = 0; i < 4; ++i) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dir_ / "JADRAN" / "DBF" / "skl_1.dbf").string()).isOk());
    ASSERT_TRUE(s.current().openIndex((dir_ / "JADRAN" / "DBF" / (ix[std::size_t(i)].file + ".ntx")).string()).isOk())
        << ix[std::size_t(i)].file;
    std::vector<std::string> order;
    for (tb::Status st = s.current().goTop(); st.isOk() && !s.current().eof(); st = s.current().skip())
      order.push_back(core::trim(s.current().get("SIF_PRO1").text()));
    EXPECT_EQ(order, orders[i]) << ix[std::size_t(i)].file;
  }
  EXPECT_EQ(rows("skl_2").size(), 1u) << "left as it was";
}

}  // namespace
}  // namespace zolt::warehouse::testing
