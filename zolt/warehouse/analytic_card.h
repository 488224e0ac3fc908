// analytic_card.h - the analytic stock card ("Anlt." on the card screen):
// every movement of one product in the active warehouse for a period, with
// a running balance and values at a chosen price kind; or the product's
// journal rows opened for correction.
#pragma once
#include <string>
#include <vector>

#include "zolt/core/platform/values/dates.h"
#include "zolt/warehouse/movements.h"

namespace zolt::warehouse {

// What one printed card shows.
struct AnalyticCard {
  std::string warehouse;  // name (SKL_NAZ)
  std::string code, name, unit;
  platform::DayNumber from = 0, to = 0;  // 0: open
  char priceKind = 'M';                  // 'A' purchase, 'V' without VAT, 'M' with VAT
};

// The price of a row at a price kind: NAB_CIJ, VEL_CIJ or MAL_CIJ + AMBALAZA.
double analyticPrice(const Movement& m, char priceKind);

// SKL_KTST: the analytic card of the current card of the active warehouse
// (its table open under the name SKL_AKT). False only when the register or
// the cards cannot be opened.
bool SKL_KTST();
// The current card's journal rows into stat_pom (SKL_KTS0) and the till
// sales of MALOPROD after them (SKL_KTS3); false when a table cannot be had.
bool SKL_KTS0(MovementCollector& collector, const AnalyticCard& card);
bool SKL_KTS3(MovementCollector& collector, const AnalyticCard& card, const std::string& cardTable);
// SKL_KTS1: the card's pages, into the output already prepared (PRIPREMA).
void SKL_KTS1(const AnalyticCard& card, const std::vector<Movement>& rows);
// The page head of SKL_KTS1.
void ZAG_STAT(const AnalyticCard& card, int page);
// SKL_KTS2: the product's journal rows of this warehouse in a browse with
// editing, the journal held exclusively; false when another station holds it.
bool SKL_KTS2(const AnalyticCard& card);

}  // namespace zolt::warehouse
