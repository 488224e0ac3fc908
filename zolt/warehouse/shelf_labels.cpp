// shelf_labels.cpp - shelf labels of the selected cards: the price drawn
// large with the block glyphs, or in print mode "W" with the printer's own
// character width.
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/list_page.h"
#include "zolt/warehouse/lists.h"

namespace zolt::warehouse {

namespace con = platform::console;
using core::t852;
using core::trim;

LabelSettings labelSettings() {
  LabelSettings s;
  // The rfind at 0 tests for a prefix: " w2" trims and upper-cases to "W2", which switches on W
  // mode.
  s.wMode = core::upper(trim(core::varText("POZ_BR"))).rfind('W', 0) == 0;
  // Each station setting is cut to an int, so 2.9 gives 2.
  const auto num = [](const char* f) { return int(core::stationSettingValue(f).num()); };
  s.f1 = num("F1");
  s.f2 = num("F2");
  s.f3 = num("F3");
  s.fp = num("FP");
  s.blocks = glyphBlocksFromSettings();
  return s;
}

// Only the kuna amount of the list price is taken.
double labelPrice(const ListCard& c, PriceKind kind) { return listPrice(c, kind, PriceCurrency::Kuna).value; }

namespace {

// "Mj: ", "Kal: " and the price of the second unit, each when the card has it.
std::string codeTail(const ListCard& card, double price) {
  std::string tail;
  if (!card.unit.empty()) tail += " Mj: " + card.unit;
  if (!card.lastReceipt.empty()) tail += " Kal: " + card.lastReceipt;
  // This part is added only when the ratio is positive. For a price of 10 and a ratio of 4, it
  // gives " kn/<unit2>:" followed by 2.50 in the picture.
  if (card.ratio > 0) tail += " kn/" + card.unit2 + ":" + pic(money::round2(price / card.ratio), "9999.99");
  return tail;
}

}  // namespace

void writeShelfLabels(const ListInput& in, const LabelSettings& s) {
  con::Console& c = con::console();
  const PriceKind kind = in.choices.kind;
  if (s.wMode) {
    const LabelCodes codes = labelCodes("SKL_LSNP", s.f1, s.f2, s.f3);
    int row = 0;
    for (std::size_t i = 0; i < in.cards.size(); ++i) {
      const ListCard& card = in.cards[i];
      const double price = labelPrice(card, kind);
      c.say(row, 0, codes.beforeName + card.name);
      c.say(row + 1, 0, codes.beforePrice + trim(pic(price, "99999.99")) + codes.afterPrice + " kn");
      c.say(row + 3, 0, codes.codeLine + t852("Šif: ") + card.code + codeTail(card, price));
      // A label takes 3 + FP + 1 rows, so FP 2 gives 6. A page is ejected once the row passes 35
      // and another card follows, so no blank page ends the run.
      row += 3 + s.fp + 1;
      if (row > 35 && i + 1 < in.cards.size()) {
        c.eject();
        row = 0;
      }
    }
    return;
  }
  int row = 0;
  for (const ListCard& card : in.cards) {
    // Here the test comes before each card, at 8 rows a label. A page that fills up on the last
    // card is therefore not ejected.
    if (row > 60) {
      c.eject();
      row = 0;
    }
    const double price = labelPrice(card, kind);
    c.say(row, 0, printerCode("NORMAL") + card.name);
    const GlyphRows g = priceGlyphs(price, s.blocks);
    c.say(row + 1, 0, g[0]);
    c.say(row + 2, 0, g[1]);
    c.say(row + 3, 0, g[2] + " kn");
    c.say(row + 4, 0, t852("Šif: ") + card.code + printerCode("USKI") + codeTail(card, price));
    row += 8;
  }
}

}  // namespace zolt::warehouse
