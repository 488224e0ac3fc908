// demo_warehouse.cpp - zolt-demo-warehouse <demo folder>: the demo company's
// warehouse work of the business year, done headless through the
// warehouse's own routines: a transfer from the wholesale warehouse into the
// shop, taken over (which opens the next transfer, "00002"), and the
// stocktaking.
#include <cstdio>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/demo_session.h"
#include "zolt/core/money.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/card.h"
#include "zolt/warehouse_documents/demo/demo_stocktaking.h"
#include "zolt/warehouse/support.h"
#include "zolt/warehouse_documents/transfer.h"

namespace tb = zolt::platform::tables;
namespace core = zolt::core;
namespace wh = zolt::warehouse;
using zolt::platform::Value;

namespace {

constexpr const char* kSource = "VELEPROD";
constexpr const char* kShop = "TRGOVINA";

struct DemoLine {
  const char* code;
  double quantity;
  double margin;  // 0: the card's retail price, as the entry starts a line
};

// A line as the entry makes it from the source card.
bool lineOf(tb::WorkArea& cards, const DemoLine& d, wh::TransferLine& l) {
  if (!wh::seekCode(cards, d.code)) return false;
  l.code = d.code;
  l.name = core::trim(cards.get("NAZIV1").text());
  const double nab2 = cards.get("NAB_CIJ2").num();
  l.price = nab2 > 0 ? nab2 : cards.get("VELE_CIJ").num();
  l.vat = cards.get("POREZ").num();
  l.quantity = d.quantity;
  l.margin = d.margin;
  l.retail = d.margin == 0 ? cards.get("MALO_CIJ").num() : zolt::money::round2(wh::IZR_KCIJ(l.price, d.margin, l.vat));
  l.value = zolt::money::round2(l.quantity * l.retail);
  l.packaging = core::upper(core::trim(cards.get("GR_PR").text())) == "AMB" ? wh::deposit(cards.get("KONTO").text()) : 0;
  return true;
}

// Transfer "00001": two lines from the wholesale warehouse into the shop,
// entered on the station's lines and taken over.
int transfer() {
  const std::optional<wh::Warehouse> source = wh::findWarehouse(kSource);
  if (!source || !core::createWhenMissing(wh::transferLinesTable().name)) return 1;
  wh::setActiveWarehouse(*source);
  {
    wh::TransferHeaderLock header(false, 1);
    if (!header.ok() || !header.rewrite(zolt::platform::dates::fromYmd(2026, 3, 10), kSource, kShop)) return 1;
  }
  {
    core::OpenedHere opened;
    if (!wh::openStockCards(source->table(), false, 1) ||
        !core::openTable("DBF2VAR", wh::transferLinesTable().name, wh::transferLinesTable().alias(), true, 1))
      return 1;
    tb::WorkArea& cards = *core::areaOf(core::upper(source->table()));
    tb::WorkArea& lines = *core::areaOf(wh::transferLinesTable().alias());
    (void)lines.zap();
    // At the cards' own retail prices, which the shop has too: no levelling.
    for (const DemoLine& d : {DemoLine{"1005", 4, 0}, DemoLine{"1006", 6, 0}}) {
      wh::TransferLine l;
      if (!lineOf(cards, d, l) || !lines.appendBlank().isOk()) return 1;
      wh::writeTransferLine(lines, l);
    }
    (void)lines.commit();
    (void)tb::workAreas().closeAll();
  }
  const wh::TransferOutcome o = wh::takeOverTransfer(kSource, kShop);
  (void)tb::workAreas().closeAll();
  if (!o.done) std::fprintf(stderr, "zolt-demo-warehouse: %s\n", o.message.c_str());
  return o.done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return core::demo::runInDemoCompany(argc, argv, "zolt-demo-warehouse", {},
                                      [](const auto&, zolt::platform::console::TestKit&) {
                                        if (const int s = transfer()) return s;
                                        return zolt::warehouse::demo::recordDemoStocktaking() ? 0 : 1;
                                      });
}
