// settlement.h - the day-end settlement of the till's receipts ("Obračun
// utrška", MAL_KONT).
//
// Each receipt of the range is moved: its lines into MALOPROD (price
// differences to NIVEL / STATIST through SKL_NVI2, marked goods of a
// business-customer receipt back to stock and into MALO_X), its header into
// MALO_P, a business-customer receipt's takings into TRGOVAC, KIR and
// KIR_UPL. Once every receipt's rows are on the disk, the line tables and
// headers leave the station. The day rows ("Dnevni utržak" ..., the
// "BLAGAJNA" rows of KIR and KIR_UPL) follow.
//
// The settlement is a posting of the document kind "MAL", run by the
// document kit: each table owner's write a step (mal_steps.h). Its journal,
// the one posting journal, one per station in the company folder
// ("MAL_KONT_" + premises, till number and station folder's name + ".JRN"),
// holds before the first change the range, the date, every receipt's share
// of the day's sums and the row counts of the tables it appends to, then the
// writes marked done. An interrupted settlement is finished by the next one,
// which finds the journal: a receipt's write not marked done is looked for
// in its table by the receipt's key (its rows among those appended since the
// plan, its line table and header by whether they are still there) before it
// is made again, so nothing is archived, booked or given back to stock twice,
// also when a power cut kept a write and lost the journal's record of it, or
// kept the record and lost the write (equal rows of one run, as two equal
// price levellings write, are counted after the plan's counts, not told
// apart). Its running totals (stock cards, the day rows of the trade
// book) are settled by the owners' steps of any station that changes the
// same record first. The KIR_UPL and KIR rows are the VAT book's writers,
// as the kind's books say; the trade-book rows and card moves the
// warehouse's.
//
// A receipt whose line table is missing or cannot be opened keeps its header
// and table for a later settlement; such receipts are returned as kept.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/values/value.h"
#include "zolt/retail/vat.h"
#include "zolt/vat_rows/books.h"

namespace zolt::retail {

struct TillSettings;

struct SettlementSetup {
  platform::DayNumber date = 0;  // settlement date
  long first = 0, last = 0;      // receipt numbers as numbers (seven digits)
  std::string tillNumber;        // BR_NET
  std::string premises;          // M_FISK_PROST
  std::string separator = "/";   // M_FISK_CRTIC
  bool paymentBasis = false;     // PONAPLATI: "R2 račun "
  std::string r1r2;              // R1_R2 of KIR
  std::string shop;              // BR_PROD of the active warehouse
  std::string warehouse;         // SKL_NAZ
  std::string cards;             // alias of the open stock cards (SKL_AKT)
  std::string partners;          // alias of the open partner table (ADR_AKT)
};

struct DayTakings {
  ReceiptVat vat;  // every settled line
  VatCents cash = 0, cheque = 0, card = 0, transfer = 0, other = 0;
  VatCents discounts = 0;  // granted
  std::string firstFiscal, lastFiscal;  // F_PRVI, F_ZADNJI
};

struct SettlementResult {
  bool completed = false;
  std::vector<std::string> kept;  // receipts left at the station
  DayTakings takings;             // all receipts moved, for the report
  // A day's sum too large for the field it goes into: nothing was written (CP852).
  std::string tooLarge;
  // The table that could not be had or written when the run stopped (the
  // next settlement finishes it).
  std::string failedTable;
  bool written = false;  // stopped after a write began: finished later
};

// The takings' row of the book of issued invoices for a VAT breakdown: the
// rates with their bases and VAT, the packaging apart. The day-end's rows
// and the manual takings' are made here.
vat::TakingsRow kirRow(const ReceiptVat& v, std::string number, std::string partnerText, platform::DayNumber date);

// Opens the tables of the settlement, each in a new area: the active
// partner table and stock cards (their aliases returned), POREZ, STATIST,
// MALOPROD, MALO_P, MALO_X, TRGOVAC, KIR, KIR_UPL, NIVEL, SETUP and MALO
// (exclusive). False when any of them cannot be opened.
bool openDayTables(std::string& cardsAlias, std::string& partnersAlias);

// The tables of step 1.1 must be open under their aliases: MALO (exclusive),
// MALOPROD, MALO_P, MALO_X, TRGOVAC, KIR, KIR_UPL, NIVEL, STATIST, the stock
// cards and the partner table. Resumes a journal of the same station when
// there is one (its range and date then hold).
SettlementResult settleReceipts(SettlementSetup setup);

// The journal of an interrupted settlement of the till `setup` names (its
// premises and till number): its setup (range, date and the rest), or false
// when there is none.
bool pendingSettlement(SettlementSetup& setup);
// Registers the day-end's journals with the sweep at the company's opening:
// this station's run cut off is named with what to do (its finish prints
// the day's report), another station's is left alone.
void registerSettlementResume();

// "Obračun utrška": the tables, the date and range, the fiscal check, the
// settlement (or the finishing of an interrupted one), the takings report
// ISP_UTR and the new cash balance. Closes all tables.
void MAL_KONT(const TillSettings& settings);

// Test hook: called with a write's key before ("+key") and after ("-key")
// each write; a throw stops the settlement there, as a killed process would.
void setSettlementHook(std::function<void(const std::string&)> hook);

}  // namespace zolt::retail
