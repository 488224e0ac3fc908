// year_company.h - the company of the year-of-trading benchmark: the empty
// company folder of the benchmarks with every table the system defines,
// its registers and settings, the cards of a wholesale warehouse and a shop
// with an opening stock, customers and suppliers. The documents are entered
// afterwards through the system's own posting routines (year_trading.h).
#pragma once
#include <filesystem>
#include <string>

#include "bench/company_folder.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::bench::year {

inline constexpr int kYear = 2026;
inline constexpr int kProducts = 600;
inline constexpr int kCustomers = 300;
inline constexpr int kSuppliers = 40;
inline constexpr const char* kWholesale = "VELEPROD";  // skl_1
inline constexpr const char* kShop = "TRGOVINA";       // skl_2, point of sale 1
inline constexpr const char* kFiscalFolder = "FISK";

// A year's documents at `fraction` of the full volume (1: 50,000 invoices,
// 5,000 goods receipts, 300,000 till receipts), spread over its trading days.
struct Volume {
  double fraction = 1;
  long invoices = 0, receipts = 0, tillReceipts = 0;
};
Volume volumeOf(double fraction);

std::string productCode(int i);   // "10001" ...
std::string customerCode(int i);  // "1" ...
std::string supplierCode(int i);  // "S1" ...
double rateOf(int product);       // 25, 13, 5 or 0 %

// The folder of till station `till` (1, 2 ...), of back-office station
// `desk` (1: "DBF2", the company's own, 2 ...).
std::string tillStation(int till);
std::string deskStation(int desk);

// The company in `folder` (made when missing, kept afterwards).
struct Company : CompanyFolder {
  explicit Company(const std::filesystem::path& folder) : CompanyFolder(folder, Kept{}) {}
  // True when the folder holds a company already (its warehouse register).
  bool exists() const { return existsIn(dir); }
  static bool existsIn(const std::filesystem::path& folder);
  // Creates the tables and writes the registers, settings, cards with their
  // opening stock, partners and salespersons; false when a table could not be made.
  bool create();
  // A station of its own in `folder` beside the back office's "DBF2": its
  // work tables, settings with station (till) number `number` (2 ... 9)
  // and fiscal folder "FISK<number>", its receipt counter.
  bool createStation(const std::string& folder, int number);
  // The session a station opens on it: settings read from the station
  // folder's SETUP, the wholesale warehouse and the customers active.
  bool open(const std::string& station = "DBF2");
};

}  // namespace zolt::bench::year
