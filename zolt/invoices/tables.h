// tables.h - the invoice module's tables: FAK_BAZE, and opening a table of
// the module under its alias when it is not open yet.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/company_tables.h"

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

const CompanyTable& journalTable();   // STATIST
const CompanyTable& archiveTable();   // FAKT_ARH
const CompanyTable& headerTable();    // FAKTURE
const CompanyTable& ledgerTable();    // A_ANLT
const CompanyTable& bookTable();      // KIR
const CompanyTable& tradeTable();     // TRGOVAC
const CompanyTable& taxBookTable();   // POREZ
CompanyTable partnerTable(std::string_view partnerFile);  // "adr_<n>" and its four indexes
CompanyTable cardsTable(std::string_view table);          // "skl_<n>" and its four indexes

// FAK_BAZE: closes every table and opens the module's tables; false (all
// closed) when one cannot be opened or the active warehouse is missing from
// the register; VRSKL set from the register's kind.
bool FAK_BAZE();

}  // namespace zolt::invoices
