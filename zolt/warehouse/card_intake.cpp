// card_intake.cpp - a card made or reused, then stock, prices and average.
#include "zolt/warehouse/card_intake.h"

#include "zolt/core/net.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/util.h"
#include "zolt/warehouse/posting_steps.h"
#include "zolt/warehouse/support.h"

namespace zolt::warehouse {

namespace tb = platform::tables;
using platform::Value;

// The step's second callable reports it done when the code is found. The action seeks again before
// it adds anything, so a card found then is left as it is.
void makeCard(core::PostingJournal& j, tb::WorkArea& cards, const std::string& key, const std::string& code,
              const std::string& table, const std::function<void(tb::WorkArea&)>& fill) {
  j.op(
      key, [] { return std::string(); }, [&](const std::string&) { return seekCode(cards, code); },
      [&](const std::string&) {
        if (seekCode(cards, code)) return;
        core::SelectGuard keep;
        (void)tb::workAreas().select(cards.number());
        // A card a cut-off run appended and could not fill is the one.
        (void)cards.table().recount();
        const std::uint32_t last = cards.table().recordCount();
        const bool reuse = last > 0 && cards.goTo(last).isOk() && !cards.isDeleted() &&
                           core::trim(cards.get("SIF_PRO1").text()).empty() && core::REC_LOCK(core::openWait());
        if (!reuse && !core::ADD_REC()) throw core::StepStopped{table};
        // The fill runs before the code is written, so it cannot overwrite the code.
        if (fill) fill(cards);
        (void)cards.replace("SIF_PRO1", Value::character(code));
        if (!cards.writeBuffer().isOk()) throw core::StepStopped{table};
        if (!cards.writeOut().isOk()) throw core::StepStopped{table};
        (void)cards.unlock();
      });
}

// The order is fixed: the card first, then beforeStock, then the stock move. Any result other than
// Done stops the run, naming the table and the code.
void takeIntoCard(core::PostingJournal& j, tb::WorkArea& cards, const std::string& table, const CardIntake& in) {
  makeCard(j, cards, in.cardKey, in.code, table, in.newCard);
  if (in.beforeStock) in.beforeStock();
  if (moveStockOn(cards, in.code, in.quantity, &j, in.stockKey, in.withStock) != StockMove::Done)
    throw core::StepStopped{table + " / " + in.code};
}

}  // namespace zolt::warehouse
