// card_intake.h - goods coming into a stock card within a posting (a goods
// receipt, the target of a transfer, a counted product without a card): the
// card made when the warehouse has none, then the stock with the prices and
// the average purchase price under the card's one record lock. Each write is
// journalled, so a resumed run neither makes a card twice nor counts twice.
#pragma once
#include <functional>
#include <string>

#include "zolt/core/posting_journal.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::warehouse {

// Makes the card of `code` in `cards` unless a live or deleted card of it is
// there, under journal key `key`. The blank last card that a cut-off run
// appended and could not fill is taken rather than appending another. The
// new card gets its code and what `fill` writes (may be empty), written out
// without forcing the disk (the stock move that follows writes it again).
// A refused append or write stops the run (core::StepStopped naming `table`).
void makeCard(core::PostingJournal& j, platform::tables::WorkArea& cards, const std::string& key,
              const std::string& code, const std::string& table,
              const std::function<void(platform::tables::WorkArea&)>& fill = {});

struct CardIntake {
  std::string code;
  double quantity = 0;
  std::string cardKey;   // journal key of the card's making
  std::string stockKey;  // journal key of the stock move
  // A new card's fields besides its code.
  std::function<void(platform::tables::WorkArea&)> newCard;
  // Runs once the card exists, before its stock moves (a price levelling).
  std::function<void()> beforeStock;
  // Prices and the average written with the stock, under the card's lock;
  // the card holds the moved stock already (SKL_KOL less the quantity is
  // the stock before).
  std::function<void(platform::tables::WorkArea&)> withStock;
};

// The card made when missing (makeCard), then `in.quantity` onto its stock
// with `in.withStock`, under one record lock re-read after locking. A card
// that cannot be moved stops the run (core::StepStopped "<table> / <code>").
void takeIntoCard(core::PostingJournal& j, platform::tables::WorkArea& cards, const std::string& table,
                  const CardIntake& in);

}  // namespace zolt::warehouse
