// scanner.h - the hand-held terminal's data taken over its serial link
// (scanner_link.h): stocktaking counts into INVENT (INV_SCANPAL, SCANP_INVC),
// the lines of the open receipt (SCANP_MAL, SCANP_MALC) and the lines of a
// transfer into MED_POM (MSP_SCANPAL, SCANP_MSPC).
//
// Products are found by EAN (counts and receipt lines) or by code
// (transfers). A record whose product is not found or that was cut off is
// listed in a report and skipped; the others are taken. A record that is
// found but cannot be taken whole (its quantity not a number its field
// holds, a value or total past its field, a card busy or full, a refused
// write) is refused before anything of it is written: it is listed with its
// reason, never acknowledged, and the transfer stops there, so the terminal
// keeps it and the records after it. Nothing changes when the port cannot be
// had or the terminal is not ready.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kasaw/scanner_link.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/retail/entry.h"
#include "zolt/retail/receipt.h"
#include "zolt/warehouse/support.h"

namespace zolt::kasaw {

// What one transfer left: records taken and the ones listed in the report.
struct ScanResult {
  struct Listed {
    std::string code, quantity;  // as read
    std::string why;             // "" : not found
  };
  int taken = 0;
  std::vector<Listed> listed;
  bool ended = false;      // "OVER" came
  bool cancelled = false;  // Esc
  bool silent = false;     // the terminal stopped sending
  bool stopped = false;    // a record was refused: not acknowledged, the transfer stopped
};

// What a record's taking routine says of it.
struct Take {
  bool done = false;
  std::string why;  // when not done: "" (not found) or the reason
  retail::Cents amount = 0;  // a receipt line's amount
  bool refused = false;      // not done and not to be acknowledged: the transfer stops
};
// A refused record with its reason.
inline Take refusedTake(std::string why) { return Take{false, std::move(why), 0, true}; }

// The record's quantity against `field` of `table`, where it is stored: a
// plain number (digits and at most one ".") with no more decimals than the
// field keeps and within its width. The reason (CP852), or "".
std::string quantityRefusal(const std::string& quantity, const platform::tables::WorkArea& table,
                            std::string_view field);
using TakeRecord = std::function<Take(const ScanRecord&)>;

// The records of the link until "OVER", Esc or silence: each taken or
// listed, then acknowledged.
ScanResult transferRecords(ScannerLink& link, const TakeRecord& take);

// One receipt line of a scanned record into the open receipt: the card by
// EAN in the active warehouse, its retail price with the packaging fee of an
// "AMB" group, the stock taken under the card's lock, the line written into
// `lines` with the time and the salesperson.
Take takeReceiptLine(const retail::Receipt& r, platform::tables::WorkArea& lines, const ScanRecord& rec,
                     retail::Cents lineSum);

// The routines: tables and screens, the port and handshake, then the
// transfer (the SCANP_*C routines, on a link whose terminal said "ACK").
// INV_SCANPAL empties INVENT only once the terminal is ready.
void INV_SCANPAL();
ScanResult SCANP_INVC(ScannerLink& link, const warehouse::Warehouse& w, platform::tables::WorkArea& counts,
                      platform::tables::WorkArea& cards);
void SCANP_MAL(retail::LineEntry& entry);
ScanResult SCANP_MALC(ScannerLink& link, retail::LineEntry& entry);
void MSP_SCANPAL();
ScanResult SCANP_MSPC(ScannerLink& link, platform::tables::WorkArea& cards, platform::tables::WorkArea& lines);

// Alt+U of the receipt screen: SCANP_MAL in add mode.
bool scannerKey(int key, retail::LineEntry& entry);

// The report's and screens' texts.
inline constexpr const char* kNoPort = "NIJE USPJELO OTVARANJE PORTA";
inline constexpr const char* kPortNotSet = "NIJE USPJELO INICIJALIZIRANJE PORTA";
inline constexpr const char* kNotReady = "SCANER NIJE SPREMAN ZA PRIJENOS";
inline constexpr const char* kDone = "PRIJENOS ISPRAVAN I ZAVRŠEN!";
inline constexpr const char* kStopped = "PRIJENOS ZAUSTAVLJEN - ZAPIS NIJE PREUZET, OSTAJE U UREĐAJU";

}  // namespace zolt::kasaw
