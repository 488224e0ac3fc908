// transfer.h - inter-warehouse transfers: the line prices, the headers of
// MED_SKL (one transfer open per company, always the last row), the lines
// of the station's MED_POM and the take-over (SKL_MPR1) as the posting of
// the document kind "MSP".
//
// Entry and take-over hold a lock on the last header row for their whole
// run (TransferHeaderLock), so a second station waits on row 24 and may give
// up with Esc. The take-over checks everything before its first write and
// runs under the kit's posting journal: a run cut off anywhere is finished,
// moving no line twice, by the next entry or take-over.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::warehouse {

// Retail price from margin: price × (1 + margin / 100) × (1 + VAT / 100).
// Not rounded (the line stores it in a field of 2 decimals).
double IZR_KCIJ(double price, double margin, double vat);
// Margin from the retail price: ((retail / (1 + VAT / 100)) / purchase − 1)
// × 100, not rounded; 0 when the purchase price is 0.
double IZR_MAR(double purchase, double retail, double vat);

// The margin a line keeps for a retail price the user typed: 0 when it is
// the card's own retail price, else IZR_MAR.
double lineMargin(double purchase, double retail, double vat, double cardRetail);

const core::CompanyTable& transferHeaderTable();   // MED_SKL
const core::CompanyTable& transferArchiveTable();  // MSKLAD
const core::CompanyTable& transferLinesTable();    // MED_POM (DBF2VAR)

// A transfer line as MED_POM holds it.
struct TransferLine {
  std::string code, name;  // CP852, trimmed
  double quantity = 0;
  double price = 0;      // CIJENA: the purchase price
  double margin = 0;     // MARZA (%)
  double vat = 0;        // POREZ (%)
  double retail = 0;     // K_CIJ: retail price with VAT in the target
  double value = 0;      // IZNOS
  double packaging = 0;  // AMBALAZA per unit
};

// A line's values from the current card of `card`: code, name, the purchase
// price (NAB_CIJ2, else VELE_CIJ), the retail price, VAT and the packaging
// deposit of a card of group "AMB"; no quantity, margin 0.
TransferLine transferLineFromCard(const platform::tables::WorkArea& card);

// The live lines of the open MED_POM area, in record order.
std::vector<TransferLine> readTransferLines(platform::tables::WorkArea& lines);
// Writes `l` into the current record of `lines`; false when a value is
// refused (checked first with transferLineTooLarge, nothing is refused).
bool writeTransferLine(platform::tables::WorkArea& lines, const TransferLine& l);
// A value of `l` that its field in `lines` cannot hold (quantity, prices,
// margin, value, deposit): the Croatian message (CP852), or "".
std::string transferLineTooLarge(const platform::tables::WorkArea& lines, const TransferLine& l);
// Every check a line passes before it is stored: its values against
// MED_POM, and `total` (the transfer's lines with this one) against the
// header's UK_IZNOS. The message (CP852), or "".
std::string transferLineRefusal(const platform::tables::WorkArea& lines, const TransferLine& l, double total);
// Stores `l` whole in row `recno` of `lines` (appended when 0, `recno` then
// set) and commits, or leaves nothing of it: a refused value puts `before`
// back, a new row blanked and marked deleted. False when not stored.
bool storeTransferLine(platform::tables::WorkArea& lines, std::uint32_t& recno, const TransferLine& l,
                       const TransferLine& before = {});

// A header row of MED_SKL.
struct TransferHeader {
  std::string number;  // "00001"
  platform::DayNumber date = 0;
  std::string source, target;  // trimmed
  double total = 0;
  bool takenOver = false;  // STATUS "P"
  long value() const;      // the number as a number
};

// "00001" for 1.
std::string transferNumber(long n);

// The last header row of MED_SKL (open under its alias), locked for as long
// as this object lives: created as "00001" when the table has no row, and,
// with `openNext`, followed by the next number when the last one is taken
// over. The lock waits with the row-24 message; Esc gives it up (ok() false).
class TransferHeaderLock {
 public:
  explicit TransferHeaderLock(bool openNext, double wait = 0);
  ~TransferHeaderLock();
  TransferHeaderLock(const TransferHeaderLock&) = delete;
  TransferHeaderLock& operator=(const TransferHeaderLock&) = delete;
  bool ok() const { return row_ != 0; }
  const TransferHeader& header() const { return header_; }
  // Rewrites the locked row's date, source and target (entry, step 10).
  bool rewrite(platform::DayNumber date, const std::string& source, const std::string& target);

 private:
  core::OpenedHere opened_;
  std::uint32_t row_ = 0;
  TransferHeader header_;
};

struct TransferOutcome {
  bool done = false;
  bool finishedCutOff = false;  // a cut-off take-over was finished
  std::string message;          // CP852, for row 24
};

// A take-over of the transfer cut off by a crash or a failed write is
// finished first: the outcome says so (nullopt when none was left behind).
// Entry and take-over call it before anything else.
std::optional<TransferOutcome> finishCutOffTransfer();
// Registers the same finish for the sweep at the company's opening
// (journals "MSP_<number>").
void registerTransferResume();

// SKL_MPR1: the transfer of the station's MED_POM taken over from warehouse
// `source` into `target`, under the header lock (held by the caller, as
// SKL_MPPR does, or taken here). Nothing is written when a line's source
// card is missing or a table cannot be had; the message names the code or
// the file.
TransferOutcome takeOverTransfer(const std::string& source, const std::string& target);


}  // namespace zolt::warehouse
