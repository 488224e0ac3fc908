// posting_steps.h - the warehouse's share of every posting: the stock
// journal STATIST, the trade book TRGOVAC and the stock on the cards. No
// other code appends STATIST or TRGOVAC rows or changes SKL_KOL in a posting.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/posting_steps.h"

namespace zolt::warehouse {

struct Warehouse;

// A warehouse's stock cards with their four indexes, as postings open them.
core::CompanyTable cardTable(const Warehouse& w);

// The stock journal (STATIST and its two indexes).
const core::CompanyTable& journalTable();
// The trade book (TRGOVAC).
const core::CompanyTable& tradeTable();

// The STATIST rows of a document, found again by DOK, BR_DOK and the year
// of DATUM (numbers start again each year; the exact date when `byDate`).
std::unique_ptr<core::RowsStep> journalStep(std::vector<core::RowFields> rows, bool byDate = false);

// The TRGOVAC rows of a document: found again by date, its number in
// `numberField` (BR_DOK; a goods receipt's BR_KALK) and a description
// beginning with one of `descriptions` (CP852); written under the table's
// lock with the next trade number RB: one for all the rows, or with
// `numberEach` the next one for each row.
std::unique_ptr<core::RowsStep> tradeBookStep(std::vector<core::RowFields> rows, std::vector<std::string> descriptions,
                                              std::string numberField = "BR_DOK", bool numberEach = false);

// The storno's share of the trade book: the rows a document's posting
// wrote stay, each followed by its reversing twin (NAB_IZN and PROD_IZN
// negated, the next trade number RB). The posting's rows are those of the
// date of `posted` whose `numberField` holds its number, whose trimmed OPIS
// is one of `descriptions` (CP852) and which `owns` accepts (may be empty).
// A row and its twin pair off by their amounts, so a resumed run, or a
// storno of a number posted again, writes each missing twin once.
std::unique_ptr<core::PostingStep> tradeTwinsStep(core::DocKey posted, std::vector<std::string> descriptions,
                                                  std::string numberField,
                                                  std::function<bool(platform::tables::WorkArea&)> owns);
// Rows of a document taken away earlier put back as they were, their trade
// numbers RB with them (a note's row, when the invoice that took the note
// over is undone); found again as tradeBookStep finds them; writes only.
std::unique_ptr<core::RowsStep> tradeRowsBackStep(std::vector<core::RowFields> rows,
                                                  std::vector<std::string> descriptions,
                                                  std::string numberField = "BR_DOK");

// A day's row of the trade book (the day-end's takings and discounts).
struct TradeRow {
  std::string description;  // OPIS (CP852)
  std::string field;        // PROD_IZN or NAB_IZN
  double amount = 0;
  bool numbered = true;  // takes a trade number RB ("Odobreni popusti" takes none)
  std::string document;  // BR_DOK: tells apart rows of one text, shop and day (manual takings' receipts)
};
// Appends the rows of a shop's day under the journal key `key`, under the
// table's lock, each with the next trade number RB (one RB for all when
// `sameNumber`). A resumed run finds the rows of the shop's day it already
// appended (by text, document and amount) and appends the others, with the
// RB of those found when `sameNumber`. It looks after `floor`, the table's
// record count the run kept before its first write, when given: a power cut
// can keep rows and lose the journal's record of the write's beginning, or
// keep that record and lose any of the rows. Without `floor`, after the
// count the beginning recorded. A refused append or write stops the run
// (StepStopped).
void appendTradeRows(core::PostingJournal& j, const std::string& key, platform::DayNumber date,
                     const std::string& shop, const std::vector<TradeRow>& rows, bool sameNumber,
                     std::optional<std::uint32_t> floor = std::nullopt);

// Adds `amount` to the running total PROD_IZN of the shop's row
// `description` of the day (the day-end's takings by kind), under the
// table's lock: the row is appended empty when the day has none, and takes
// the next trade number RB with each addition. The addition is a running
// total (core::applyTotal under `key`), so a cut-off run adds exactly once,
// also when another station's settlement of the same day added in between.
// With `floor` (the table's record count the run kept before its first
// write) a resumed run tells the row it appended from the tables: a row
// after the floor that nothing was added to yet keeps its number.
void addToDayRow(core::PostingJournal& j, const std::string& key, platform::DayNumber date, const std::string& shop,
                 const std::string& description, double amount, std::optional<std::uint32_t> floor = std::nullopt);

// Stock moved on the card of `code` in warehouse `warehouseName` (any
// warehouse, not only the active one) by `change`, under the card's record
// lock, re-read after locking. With a journal the change is announced under
// `key`, so a resumed run never moves it twice.
// TooLarge (without a journal only): the card's quantity after the change
// does not fit its field; nothing is changed. With a journal a refused
// write is GivenUp, which stops the run.
enum class StockMove { Done, NoWarehouse, NoCard, NotOpen, GivenUp, TooLarge };
// `alsoUnderLock` writes other card fields with it (prices, dates).
StockMove moveStock(std::string_view warehouseName, std::string_view code, double change,
                    core::PostingJournal* journal = nullptr, const std::string& key = {},
                    const std::function<void(platform::tables::WorkArea&)>& alsoUnderLock = {});

// Another running quantity of a card (the ordered NAR_KOL, the reserved
// REZ_KOL) moved the same way.
StockMove moveQuantity(std::string_view warehouseName, std::string_view code, std::string_view field, double change,
                       core::PostingJournal* journal = nullptr, const std::string& key = {});

// The same on a card table already open (the active warehouse of an entry).
StockMove moveStockOn(platform::tables::WorkArea& cards, std::string_view code, double change,
                      core::PostingJournal* journal = nullptr, const std::string& key = {},
                      const std::function<void(platform::tables::WorkArea&)>& alsoUnderLock = {});

// The card of `code` (current in `cards` afterwards) could not hold its
// quantity `field` changed by `change`: what its field holds, or nullopt
// when it fits or there is no card.
core::AmountCheck quantityTooLarge(platform::tables::WorkArea& cards, std::string_view code, double change,
                                   std::string_view field = "SKL_KOL");
// "Količina na kartici 1001 je premala (najmanje -99,999,999.99) !" (CP852).
std::string cardTooLargeMessage(std::string_view code, const core::TooLarge& t);

// A posting step moving the stock of `code` in `warehouse` by `change`
// under the run's journal (a quantity added outside a document's lines).
std::unique_ptr<core::PostingStep> stockStep(std::string warehouse, std::string code, double change);

}  // namespace zolt::warehouse
