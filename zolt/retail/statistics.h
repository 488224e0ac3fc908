// statistics.h - the sales statistics over the archive of settled receipt
// lines (MALOPROD): the criteria, the selection of lines, the amounts of a
// line and the three prints (list, by product, by product group).
//
// Every amount of a line is rounded to the cent before it is printed and
// summed, so each page total equals the sum of the printed amounts:
//   I = ROUND(CIJENA × KOLICINA, 2)     R = ROUND(I × RABAT / 100, 2)
//   G = I − R                           N = lineBase(G, POREZ), VAT = G − N
//   margin = ROUND((VELVR − NABVR) × KOLICINA, 2)
//   margin % = ROUND((VELVR / NABVR − 1) × 100, 2), 0 when NABVR is 0.
#pragma once
#include <string>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::retail {

using money::Cents;

// The selection criteria of the statistics screen "mal_sta1".
struct StatCriteria {
  long numberFrom = 1, numberTo = 9999999;
  platform::DayNumber dateFrom = 0, dateTo = 0;
  std::string codeFrom, codeTo;    // trimmed
  std::string groupFrom, groupTo;  // trimmed, upper case
  std::string timeFrom = "00:00", timeTo = "23:59";
  std::string mark;  // "X": marked lines only, "B": unmarked only, else all
};
// The proposal: the business year's start (MDATP) to today, every number,
// code and group, the whole day, every line.
StatCriteria defaultStatCriteria();

// One archive line as the statistics read it.
struct StatLine {
  std::uint32_t recno = 0;
  std::string number;  // BR_MALO as stored (seven digits)
  platform::DayNumber date = 0;
  std::string time, code, name, status, mark, group, cashier;
  double discount = 0, rate = 0, price = 0, quantity = 0, purchase = 0, wholesale = 0;
  Cents amount = 0;  // IZNOS
  long numberValue() const;
};

struct StatAmounts {
  Cents amount = 0, discount = 0, gross = 0, net = 0, vat = 0, margin = 0;
  double marginPercent = 0;
};
StatAmounts statAmounts(const StatLine& l);

// Which statistic selects: it decides the order of the lines and when the
// code range applies ("Općenito": only when both codes are given).
enum class StatKind { General, Numbers, Dates, Codes, Groups };

// Whether a line meets the criteria for that statistic.
bool statMatches(const StatCriteria& c, StatKind kind, const StatLine& l);
// The lines of the archive open under `alias` (rows marked deleted skipped)
// that meet the criteria, in the statistic's order (receipt number, date,
// product code or group; record order within a key). False when the table
// cannot be read to its end.
bool selectStatLines(const std::string& alias, const StatCriteria& c, StatKind kind, std::vector<StatLine>& out);

// The totals of a print.
struct StatTotals {
  double quantity = 0;
  Cents discount = 0, net = 0, vat = 0, gross = 0, margin = 0;
  void add(const StatLine& l, const StatAmounts& a);
};

// The prints into the open print file: the list (MAL_ST2), grouped by
// product (MAL_STI7), grouped by the product groups of `groups` (MAL_STI8,
// every group of the register in order, also those without lines).
void MAL_ST2(const std::vector<StatLine>& lines, const StatCriteria& c);
void MAL_STI7(const std::vector<StatLine>& lines, const StatCriteria& c);
void MAL_STI8(const std::vector<StatLine>& lines, const StatCriteria& c, const std::vector<std::string>& groups);
// The page heads: with the two heading rows of the list, or without.
void MALST_ZAG(int page, const StatCriteria& c);
void MALST_ZAG7(int page, const StatCriteria& c);

// The criteria screen "mal_sta1" (F2: the range pick-list); false on Esc.
// "to" below "from" is refused. `general` asks the codes with "@K" (the
// field emptied by the first key), 15 upper-case characters.
bool statCriteriaForm(StatCriteria& c, bool general);

// The routines by name: the statistics menu and its five statistics.
void MAL_STAT();
void MAL_ST1();
void MAL_ST5();
void MAL_ST6();
void MAL_ST7();
void MAL_ST8();

}  // namespace zolt::retail
