// lists.h - "Liste" of the warehouse: price lists, stock lists, stock
// shortage, movement cards, stock at a date, product list, stock value,
// shelf labels and the recapitulation by document kind, over the selected
// cards (SELECT2) of the active warehouse.
//
// The menu asks its questions, keeps the answers in the settings variables
// the reports read (SKLIZB25, SKLIZB95, SKLIZB23, M_ST_RAB, LSTIZB1, ZX,
// M_KOL, M_DATUM, M_DAT_OD, M_DAT_DO) and runs one report into a numbered
// print file. Each report routine is also a writer of its own (write...),
// which fills the print output already open, for tests and benchmarks.
//
// Money: every amount of a line is rounded to the cent before it is printed
// and summed, so every total equals the sum of the printed amounts above it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/warehouse/price_glyphs.h"

namespace zolt::warehouse {

enum class PriceKind { Purchase = 1, Net = 2, Gross = 3 };  // "Nabavne", "bez PDV ", " s PDV  "
enum class PriceCurrency { Kuna = 1, Points = 2, AtRate = 3 };  // " kn ", "bodovi", "Bod/tečaj"

// A stock card as the lists read it.
struct ListCard {
  std::string code, name, name2, group, unit, unit2, location, lastReceipt;  // CP852, trimmed
  double stock = 0, signal = 0, vat = 0, ratio = 0;
  double deposit = 0;  // KONTO of a card of group "AMB"; 0 otherwise
  // [kind][currency] of PriceKind - 1 and PriceCurrency - 1.
  double price[3][3] = {};
  double supplier[3] = {}, costs[3] = {};  // NAB_CIJ, B_NAB, N_NAB; ZAV_TR, B_ZAV, N_ZAV
  platform::DayNumber priceDate = 0;
  bool service() const;  // M_SKL "USLUGA"
};

// The cards of a stock-card table in code (or name) order; only those with
// SELECT2 unless `all`. Cards marked deleted are listed like the others.
std::vector<ListCard> readListCards(platform::tables::WorkArea& cards, bool byName = false, bool all = false);

// The answers of the questions, as the settings variables hold them.
struct ListChoices {
  bool grouped = false;  // LSTIZB1: grouped by product group
  bool byName = false;   // SKLIZB19: in name order, else in code order
  PriceCurrency currency = PriceCurrency::Kuna;
  PriceKind kind = PriceKind::Gross;
  bool showStock = false;   // SKLIZB23
  double discount = 0;      // M_ST_RAB (the discount list only)
  bool critical = true;     // ZX: critical stock or below M_KOL
  double wanted = 0;        // M_KOL
  platform::DayNumber date = 0, from = 0, to = 0;  // M_DATUM, M_DAT_OD, M_DAT_DO
};
ListChoices choicesFromSettings();
void publishChoices(const ListChoices& c);

// What a report prints: the warehouse, the product groups in GRPR order,
// the cards in the chosen order, the choices.
struct ListInput {
  std::string warehouse;            // the active warehouse's name
  std::vector<std::string> groups;  // GRPR, live rows, in index order
  std::vector<ListCard> cards;
  ListChoices choices;
};

// The price of a card as a list shows it: the kind and currency chosen, a
// discount (never on purchase prices), the deposit on kuna prices with VAT.
struct ListPrice {
  double value = 0;
  bool deposit = false;  // printed with "A"
};
ListPrice listPrice(const ListCard& c, PriceKind kind, PriceCurrency currency, double discount = 0);

// Writers into the open print output. The grouped forms walk input.groups.
void writePriceList(const ListInput& in);       // SKL_LSCJ, SKL_LSC2
void writeStockList(const ListInput& in);       // SKL_LSST, SKL_LST2
void writeExtendedList(const ListInput& in);    // SKL_STOP
void writeShortageList(const ListInput& in);    // SKL_LSZ1, SKL_LSZ2
void writeProductList(const ListInput& in);     // SKL_LSPR
void writeStockValue(const ListInput& in);      // SKL_LSVR

// Shelf labels: print mode "W" (POZ_BR) or glyphs; the label settings F1,
// F2, F3, FP and the block characters of the settings record.
struct LabelSettings {
  bool wMode = false;
  int f1 = 0, f2 = 0, f3 = 0, fp = 0;
  GlyphBlocks blocks;
};
LabelSettings labelSettings();
// The price of a label: the kind chosen; with VAT the deposit of an "AMB" card.
double labelPrice(const ListCard& c, PriceKind kind);
void writeShelfLabels(const ListInput& in, const LabelSettings& s);  // SKL_LSNP

// A product's journal rows of a warehouse as the station table stat_pom
// orders them; the movement cards and the stock at a date read them.
struct MovementRow {
  platform::DayNumber date = 0;
  std::string doc, partner;  // CP852
  double number = 0, in = 0, out = 0, price = 0, purchase = 0, retail = 0, deposit = 0;
};
using MovementSource = std::function<std::vector<MovementRow>(const ListCard&)>;

// Stock and price of a card at a date (IZR_KOL): in - out of the rows dated
// on or before it; the price of the last such row.
struct StockAtDate {
  double quantity = 0, price = 0;
};
StockAtDate stockAtDate(const std::vector<MovementRow>& rows, platform::DayNumber date);

void writeMovementCards(const ListInput& in, const MovementSource& rows);  // SKL_LSAL
void writeStockAtDate(const ListInput& in, const MovementSource& rows);    // SKL_LSS2, SKL_LSS3
void writeRecapitulation(const ListInput& in, const MovementSource& rows); // SKL_RK_A

// The page heads.
void ZAG_SKL1(const ListInput& in, int page);
void ZAG_SKL2(const ListInput& in, int page);
void ZAG_SKL3(const ListInput& in, int page);
void ZAG_SKL4(const ListInput& in, int page);
void ZAG_SKL5(const ListInput& in, int page);
void ZAG_SKL8X(const ListInput& in, int page);
void ZAG_SSKL(const ListInput& in, int page);
void ZAG_STAT2(const ListInput& in, int page);
void ZAG_STAT3(int row, const ListCard& card);  // the product head, four rows
void ZAG_RSKL(const ListInput& in, int page);

// The routines: the menu, the reports (reading the settings variables), the
// card pick-list and the stock at M_DATUM of the current card.
void SKL_LS();
void SKL_LSCJ();
void SKL_LSC2();
void SKL_LSST();
void SKL_LST2();
void SKL_STOP();
void SKL_LSZ1();
void SKL_LSZ2();
void SKL_LSAL();
void SKL_LSS2();
void SKL_LSS3();
void SKL_LSPR();
void SKL_LSVR();
void SKL_LSNP();
void SKL_RK_A();
void IZBSIF();
void IZR_KOL();

}  // namespace zolt::warehouse
