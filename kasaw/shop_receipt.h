// shop_receipt.h - the shop goods receipt of a till (MAL_ULAZ): a
// delivery's items and retail prices typed at the till into the station's
// work table MAL_ULA, then saved as an open domestic goods receipt
// (receipts/open_receipt.h) for the back office's take-over, with a stock
// card made for each code the shop does not have yet. F2_STV lists the
// items typed so far.
#pragma once
#include <string>
#include <vector>

#include "zolt/receipts/open_receipt.h"

namespace zolt::kasaw {

void MAL_ULAZ();
void F2_STV();

// The items of the open work table MAL_ULA in item order.
std::vector<receipts::OpenReceiptLine> workItems();

// A card of the active warehouse for each item whose code it has not (code,
// name, VAT and the retail price), made through the warehouse's own card
// routines. False when a card could not be written.
bool addMissingCards(const std::vector<receipts::OpenReceiptLine>& items);

inline constexpr const char* kTakenOver = "Kalkulacija je već preuzeta !";

}  // namespace zolt::kasaw
