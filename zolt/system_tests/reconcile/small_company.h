// small_company.h - a company of a few rows whose books agree, written from
// the table definitions into a temporary folder, and edits that plant one
// fault at a time.
//
// Figures (computed by hand, see small_company.cpp): warehouse VELEPROD with
// 1001 (11 pieces), 1002 (7.5) and the service 9001; the shop TRGOVINA, the
// till's warehouse, with 2001 (6), 2002 (3.75), 2003 (8), 2004 (6); invoice 1
// (76.05, 10 % document discount, two rates, packaging, a service) and the
// retail invoice 2 (14.50, a line discount, a service outside stock); an
// opening delivery note OTP 77 in the journal only; the day-end of
// 10.03.2026: receipts 1000001 (cash 11.00) and 1000003 (card 15.00, a
// discount, 0 %, a bottle fee) in "1/1/1-3/1/1" (26.00), and the business
// customer's 1000002 (transfer 6.00, a marked line) in "2/1/1".
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "zolt/system_tests/reconcile/reconcile.h"

namespace zolt::reconcile::testing {

// Field values as text, the way the demo's row files give them: UTF-8 for
// characters, decimal numbers, YYYYMMDD dates, T/F.
using Fields = std::vector<std::pair<std::string, std::string>>;

class SmallCompany {
 public:
  SmallCompany();
  ~SmallCompany();
  SmallCompany(const SmallCompany&) = delete;
  SmallCompany& operator=(const SmallCompany&) = delete;

  Company company() const;
  std::filesystem::path tables() const { return root_ / "DBF"; }

  // Appends a row to a table of the company.
  void append(const std::string& table, const Fields& row);
  // Sets fields of every live row whose fields equal `where` (trimmed); the
  // number of rows changed.
  int change(const std::string& table, const Fields& where, const Fields& set);
  // Marks deleted every live row matching `where`; the number of rows.
  int remove(const std::string& table, const Fields& where);
  // Creates a table of the company (a document's line table) with `rows`.
  void create(const std::string& table, const std::vector<Fields>& rows);

 private:
  std::filesystem::path root_;
};

}  // namespace zolt::reconcile::testing
