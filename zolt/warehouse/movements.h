// movements.h - one product's movements in one warehouse, collected from the
// journal STATIST into the station table stat_pom (DBF2VAR) for the analytic
// card and the movement cards of the lists. The rows pass through the
// station table STAT_PM2 (the journal's own structure), ordered there on
// ABS(IZLAZ) - ABS(ULAZ), and land in stat_pom, whose index sorts on code and
// date: within one date receipts come before issues.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::warehouse {

// One row of stat_pom.
struct Movement {
  platform::DayNumber date = 0;
  std::string dok;      // DOK, trimmed
  long number = 0;      // BR_DOK
  std::string partner;  // PODUZECE, trimmed
  double in = 0, out = 0;
  double price = 0;  // CIJENA
  double nab = 0, vel = 0, mal = 0;
  double deposit = 0;  // AMBALAZA
  std::string sklad;   // SKLAD, trimmed
};

// The station table STAT_PM2: created anew, empty, with the structure of the
// table open in `journal`, and open exclusively under alias "STAT_PM2".
// nullptr when it cannot be created or opened.
platform::tables::WorkArea* openStatPm2(const platform::tables::WorkArea& journal);
// Builds STAT_PM2's index on ABS(IZLAZ) - ABS(ULAZ) after its rows are in
// (the index file beside the table) and makes it the order.
bool indexStatPm2(platform::tables::WorkArea& pm2);

// The journal (shared) and both station tables (exclusively) for a run of
// collections; what it opened is closed again at its end. stat_pom is
// created from its definition when missing, as on a new station.
class MovementCollector {
 public:
  MovementCollector();
  ~MovementCollector();
  MovementCollector(const MovementCollector&) = delete;
  MovementCollector& operator=(const MovementCollector&) = delete;

  // False when the journal or a station table could not be opened.
  bool ok() const { return ok_; }
  // SKL_KTS0 for one product: stat_pom emptied and filled with the journal
  // rows of this warehouse name and code (rows marked deleted skipped).
  bool collect(std::string_view warehouse, std::string_view code);
  // stat_pom, open exclusively under alias "STAT_POM" with its index.
  platform::tables::WorkArea& statPom();
  // stat_pom's rows in its index order.
  std::vector<Movement> rows();

 private:
  bool ok_ = false;
  std::vector<std::string> opened_;
};

}  // namespace zolt::warehouse
