// entry.h - line entry of a receipt: the key loop of the receipt screen,
// the quick entry (a code adds one piece) and the boxed entry (each line
// confirmed with name, quantity, price and discount).
//
// Every accepted line is written to the line table at once and a goods line
// takes its quantity from the stock card at once (record lock, commit), so
// other stations see the stock while the receipt is open. Del marks a line
// and gives its quantity back; restoring takes it again. Lines that took no
// stock never move a card.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/retail/receipt.h"

namespace zolt::retail {

// The values a stock card gives a new line (MALO_CIJ plus the packaging fee
// of an "AMB" group, VAT, the service and SELECT3 marks).
ReceiptLine lineFromCard(platform::tables::WorkArea& card);

// F6: switches the business-customer receipt and redraws its label.
void F6_MAL_R1(const TillSettings& s, Receipt& r);

// MAL_PAM: marks receipt `number` for batch printing in PAMTI (open).
bool MAL_PAM(const std::string& number);

// MAL_UNUL: the quick product-card form of the active warehouse.
void MAL_UNUL(const TillSettings& s);
// Registers the finish of a quick card's quantity cut off ("KAR_<number>")
// for the sweep at the company's opening, as the form's open finishes it.
void registerQuickCardResume();

// Where the receipt's line list stands: the line shown on the first row and
// the highlighted line (0-based).
struct LineView {
  std::size_t top = 0, cur = 0;
};
// PgUp: the page above, its last line highlighted (just above the old
// page); PgDn: the page below, its last line drawn highlighted; End: the last
// line, one row of the list left free below it. nullopt: nothing to go to
// (a beep). `rows`: lines on one page.
std::optional<LineView> pageUp(std::size_t count, LineView at, std::size_t rows);
std::optional<LineView> pageDown(std::size_t count, LineView at, std::size_t rows);
std::optional<LineView> pageEnd(std::size_t count, std::size_t rows);

class LineEntry;

// What a program adds to the quick entry's key loop (the cash-register
// program's own keys and scale codes); the back office passes none.
struct EntryHooks {
  // Called before the loop's own keys; true when the key was taken.
  std::function<bool(int key, LineEntry& entry)> key;
  // A typed code turned into the code to look up and the line's quantity.
  std::function<void(std::string& code, double& quantity)> code;
  // Whether the Up key moves in the line list.
  std::function<bool()> upAllowed;
  // The alarm of a code that is in no stock card (SIGNAL when none).
  std::function<void()> unknownCode;
  // A line or quantity that took the card below zero: the program's own
  // signal instead of the message on row 22 and the wait for a key.
  std::function<void()> negativeStock;
  // The row-22 hint (of add or browse mode) instead of the back office's.
  std::function<std::string(LineEntry& entry)> hint;
  // Every code is looked up in the stock cards: "!" and "*" add no goods
  // outside the stock file and no service (the cash-register program).
  bool lookupOnly = false;
};

class LineEntry {
 public:
  LineEntry(TillSettings& s, Receipt& r, bool boxed, const EntryHooks* hooks = nullptr);
  // The key loop until Esc; lines of an interrupted receipt are shown first.
  void run();

  const std::vector<ReceiptLine>& lines() const { return lines_; }
  // Rows 5-20 cleared and the last 12 lines drawn in the quick columns,
  // none highlighted (a reopened receipt).
  void MPR_STR9();
  Receipt& receipt() { return r_; }
  TillSettings& settings() { return s_; }
  // Ends the key loop as Esc does.
  void leave() { done_ = true; }
  // The receipt's line table (r.lineAlias) taken again after a program
  // swapped it: its lines read, the last twelve drawn, the totals redrawn.
  // From now on lines can only be added (a reopened receipt).
  void reopen();
  // Lines another routine appended to the receipt's table (a hand-held
  // terminal's) read again, the totals redrawn, the list shown from the
  // top with its first line highlighted.
  void linesAppended();
  // Whether a new line is being entered (no line highlighted).
  bool inAddMode() const { return addMode(); }

 private:
  bool addMode() const { return cur_ >= lines_.size(); }
  int rowOf(std::size_t i) const { return 5 + int(i - top_) * (boxed_ ? 2 : 1); }
  std::size_t visible() const { return boxed_ ? 6 : 12; }
  void keepVisible();
  void redraw();
  void drawLine(std::size_t i, bool highlighted);
  // Line i in the quick columns on `row` / in the boxed columns on its rows.
  void MPR_PR_RED(std::size_t i, bool highlighted, int row);
  void MPR_PR_7RED(std::size_t i, bool highlighted);
  // Rows 5-20 cleared and the page from the top line drawn, the current
  // line highlighted (quick / boxed columns).
  void MPR_STR();
  void MPR_STR7();
  // The quantity of `l` entered on `row`; its amount follows. False on Esc
  // or an unchanged quantity.
  bool MPR_GET1(ReceiptLine& l, int row);
  void drawTotals();
  void hint();
  // A new line in the entry's form, its code typed or given by a pick-list.
  void newLine(std::optional<std::string> code = std::nullopt);
  // The quick entry of a new line (a code adds one piece) and the boxed one
  // (name, quantity, price and discount confirmed).
  void MAL_UN_UN2(std::optional<std::string> code);
  void MAL_UN_UN3(std::optional<std::string> code);
  // The row of the new line, the list scrolled when it is full.
  int newLineRow();
  // Empties the line variables (the code field).
  void MPR_IN1();
  // The code typed on `row` with the pick-list keys bound; empty on Esc.
  std::string readCode(int row, const char* routine);
  // "!" (goods outside the stock file) and "*" (a service), where the
  // program takes them (EntryHooks::lookupOnly).
  bool isFreeCode(const std::string& code) const;
  // "!" (goods outside the stock file) and "*" (a service): the line's own
  // code entered at column 4; false on Esc or an empty code.
  bool freeLine(const std::string& code, int row, ReceiptLine& l, const char* routine);
  // The line from the card of `code` (by code, then EAN); signal tones and
  // false when there is none.
  bool cardLine(const std::string& code, int row, ReceiptLine& l);
  // The amount of the quick line: quantity x price.
  void MPR_GET(ReceiptLine& l);
  // Takes the line's stock, writes, shows and counts it; false (rows
  // cleared, the stock as it was) when the line or its stock cannot be had.
  bool addLine(ReceiptLine& l, int row, bool warnNegative);
  bool takeStock(ReceiptLine& l, double delta);
  // The warning of a card left negative or below its signal (waits for a key).
  void warnStock(const ReceiptLine& l, double delta);
  // Every value of `l` fits its field of the line table and the receipt's
  // total with `l` in place of `replaced` fits its fields; else the message
  // on row 22 (nothing changes).
  bool lineFits(const ReceiptLine& l, Cents replaced);
  void toggleDelete();
  void changeQuantity(bool warnNegative);
  void changeLine();  // boxed entry: the line entered again
  void toggleMark();
  // The boxed form: name, quantity, price, discount, then the question.
  bool MPR_GET7(ReceiptLine& l, double proposedPrice);
  // The choice bar after a card was found: "Da", the previous or next card,
  // "Info", "Prekid". False when the line is cancelled.
  bool MPR_MENU(ReceiptLine& l, int row);
  void offerLevelling(const ReceiptLine& l, double cardPrice);
  // Writes the line with the time and the salesperson; false, with the
  // message on row 22, when it was not written.
  bool MPR_POH1(ReceiptLine& l);

  TillSettings& s_;
  Receipt& r_;
  bool boxed_;
  platform::tables::WorkArea* table_ = nullptr;
  std::vector<ReceiptLine> lines_;
  std::size_t cur_ = 0;  // == lines_.size(): add mode
  std::size_t top_ = 0;  // line shown on row 5
  const EntryHooks* hooks_ = nullptr;
  bool done_ = false;
  bool addOnly_ = false;  // a reopened receipt: lines are only added
};

}  // namespace zolt::retail
