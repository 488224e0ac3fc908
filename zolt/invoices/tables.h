// tables.h - the invoice module's tables, each its owner's descriptor:
// FAK_BAZE, and opening a table of the module under its alias when it is
// not open yet.
#pragma once
#include "zolt/core/company_tables.h"
#include "zolt/partners/ledger_step.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::invoices {

namespace tb = platform::tables;

using core::areaOf;
using core::closeTable;
using core::CompanyTable;
using core::ensureOpen;
using core::OpenedHere;
using core::openWait;
using core::packTable;
using core::setOpenWait;
using core::shareAgain;
using core::stationSetting;
using core::TableUse;

using partners::ledgerTable;    // A_ANLT
using partners::partnerTable;   // "adr_<n>" and its four indexes
using warehouse::cardTable;     // a warehouse's stock cards
using warehouse::journalTable;  // STATIST
using warehouse::tradeTable;    // TRGOVAC
const CompanyTable& archiveTable();   // FAKT_ARH, the invoice kind's archive
const CompanyTable& headerTable();    // FAKTURE, the invoice kind's header
const CompanyTable& bookTable();      // KIR, the book of issued invoices
const CompanyTable& taxBookTable();   // POREZ

// FAK_BAZE: closes every table and opens the module's tables; false (all
// closed) when one cannot be opened or the active warehouse is missing from
// the register; VRSKL set from the register's kind.
bool FAK_BAZE();

}  // namespace zolt::invoices
