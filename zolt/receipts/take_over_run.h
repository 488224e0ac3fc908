// take_over_run.h - the run shared by the take-over and the storno of a
// goods receipt (take_over.cpp, take_over_storno.cpp) and what the menus and
// the deletion of receipts use of it: the journal of a cut-off run, the
// kind's row and tables.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <map>
#include <set>
#include <memory>

#include "zolt/core/company_tables.h"
#include "zolt/core/money.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/util.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/kit/posting.h"
#include "zolt/kit/take_over_run.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/take_over.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/support.h"

namespace zolt::receipts::takeover {

namespace tb = platform::tables;
namespace nf = platform::numfmt;
namespace con = platform::console;
using core::t852;
using core::trim;
using money::Cents;
using platform::DayNumber;
using platform::Value;

// The first record of a receipt's journal: its key and what the run keeps
// of its context ("NIV=", "IZB=", "NOVI=", "KUR=", the lines).
std::vector<std::string> journalHead(const std::string& journal);

// The value of context field `name` ("NIV") in a journal's head.
std::optional<std::string> contextField(const std::vector<std::string>& head, std::string_view name);

const documents::DocumentKind& kindRow(ReceiptKind kind);
std::string lowerName(std::string_view s);
core::CompanyTable tableOf(const std::string& name);

using Fields = std::map<std::string, Value>;

Fields fieldsOf(const tb::WorkArea& a);
core::RowFields rowOf(const Fields& f);
std::string text(const Fields& f, const char* name);

// Packs `tbl` when no station has it open (this one's own area closed
// first); a refused pack changes nothing, as readers skip deleted rows.
void packWhenFree(const core::CompanyTable& tbl);
// The same for the kind's open header and line tables, after a browse that
// took receipts over or deleted them.
void packOpenTables(const KindTables& t);
const core::CompanyTable& registerTable();

struct Line {
  Fields stored;
  LineValues v;
  double quantity = 0, rate = 0;
  double invoicePrice = 0, costs = 0, purchase = 0, wholesale = 0, retail = 0;
  double currency[5] = {};  // invoice, costs, purchase, wholesale, retail in the currency
  std::string code;
  std::string levelPlan;  // the card's levelling as planned before the first write (kept in the journal)
};

struct Totals {
  Cents levelling = 0, retailNet = 0, retailVat = 0, invoice = 0, packaging = 0, cashDiscount = 0;
  Cents customs = 0, customsVat = 0, vat = 0;
  std::map<std::int64_t, std::pair<Cents, Cents>> byRate;  // rate in hundredths -> base, VAT
};

class TakeOver : public documents::TakeOverRun {
 public:
  TakeOver(ReceiptKind kind, long number, const TakeOverChoices& c, long stornoNumber = 0)
      : kind_(kind), t_(tablesOf(kind)), k_(kindRow(kind)), number_(number), c_(c), newNumber_(stornoNumber),
        storno_(stornoNumber != 0) {}

  TakeOverOutcome run();

 private:
  ReceiptKind kind_;
  const KindTables& t_;
  const documents::DocumentKind& k_;
  long number_;
  TakeOverChoices c_;
  long newNumber_;
  bool storno_;
  core::OpenedHere tables_;
  Fields register_, header_;
  std::uint32_t registerRow_ = 0, headerRow_ = 0;
  std::vector<std::uint32_t> lineRows_;
  std::vector<Line> lines_;
  warehouse::Warehouse warehouse_;
  double exchangeRate_ = 0;
  Totals totals_;
  std::string partnerFile_, partnerCode_, fullName_, registration_, vatNumber_;
  bool partnerFound_ = false;
  bool cutOff_ = false;

  // The kind's counter follows a storno's higher new number.
  void followCounter() const;

  struct StornoContext {
    long newNumber = 0;
    bool receivedBook = true;
  };
  // What a storno's journal keeps of its run ("NOVI=", "KUR="); nullopt
  // when the receipt's journal left behind is no storno's.
  std::optional<StornoContext> stornoContext() const;
  // A take-over's answers in its journal: "IZB=" currency prices,
  // levelling and the book, each "1" or "0".
  std::string answers() const;
  void answersOfCutOffRun();
  bool stornoCutOff() const;
  // The receipt's register row goes as the storno's very last write (the
  // reopened receipt stands under its new number by then): a storno cut off
  // after it has nothing left to write but its journal's end.
  TakeOverOutcome finishStornoWithoutRegisterRow();

  bool import() const { return kind_ == ReceiptKind::Import; }
  std::string receipt() const { return "Kalkulacija " + std::to_string(number_); }

  TakeOverOutcome fail(std::string m) {
    TakeOverOutcome out;
    out.message = std::move(m);
    return out;
  }

  // The warehouse, header and lines; a cut-off run's marked-deleted rows too.
  bool read() override;

  // A storno's lines as its journal keeps them (the posted lines are packed
  // away by then): one context field per line, "L" and name=value pairs.
  static std::string lineContext(const Fields& f);
  void linesOfCutOffStorno(const tb::WorkArea& l);

  // Every text and value checked before the first write.
  bool check() override;

  static double lastRate();

  // Step 5's values of every line, the totals, and what fits.
  bool compute() override;

  // A cut-off run's levelling value, read from the cards before they
  // changed, is taken from its journal: the finished run writes the same.
  void levellingOfCutOffRun();
  // The levelling of line `x`'s card to the receipt's price.
  warehouse::PriceChange levelChange(const Line& x) const;

  static LineTexts textsOf(const Fields& f);

  DayNumber date() const { return header_.at("DATUM").day(); }
  std::string supplier() const { return trim(text(header_, "DOBAV")); }

  // What the receipt is worth in the register and to the supplier.
  Cents amount() const;

  // The receipt's own step on the cards: the stock in (the storno's: back out).
  std::unique_ptr<core::PostingStep> cardStep() override;
  documents::Document document(core::PostingStep& cards) override;
  core::PostingOutcome post(const documents::Document& d) override;

  // The storno: the kit takes away the journal's effect with reversing rows,
  // the posted lines, the ledger row (the supplier's balance by exactly what
  // the take-over added) and the tax rows (the tax book keeps no input VAT
  // of a reversed receipt; the book of received invoices carries the
  // reversal); the receipt's own steps give the stock back, write the
  // book's and the trade book's reversing rows and reopen the receipt under
  // its new number. `d` holds the key, the partner and the amounts already.
  void stornoDocument(documents::Document& d, core::PostingStep& cards);

  // The take-over's book row negated field by field, its kind kept; an
  // import's customs row "C" besides.
  std::vector<core::RowFields> reversingBookRows();

  // The receipt open again under its new number with the same texts; the
  // posted header and the old register row go, a new register row comes.
  void reopenReceipt();

  // A step over the receipt's lines on its warehouse's cards.
  class LinesOnCards : public core::PostingStep {
   public:
    explicit LinesOnCards(TakeOver& o) : o_(o) {}
    std::string table() const override { return o_.warehouse_.table(); }
    bool open() override { return warehouse::openStockCards(o_.warehouse_.table(), false, core::openWait()); }
    void remove(core::PostingJournal&, const core::DocKey&) override {}
    void write(core::PostingJournal& j, const core::DocKey&) override {
      tb::WorkArea& cards = *core::areaOf(core::upper(o_.warehouse_.table()));
      for (std::size_t i = 0; i < o_.lines_.size(); ++i) line(j, cards, i, o_.lines_[i]);
    }

   protected:
    // Line `i` of the receipt, `x`, on `cards`.
    virtual void line(core::PostingJournal& j, tb::WorkArea& cards, std::size_t i, const Line& x) = 0;
    TakeOver& o_;
  };

  // The stock back out of the cards, the average purchase price by PROS_MAR2.
  class CardsBackStep;
  std::unique_ptr<core::PostingStep> cardsBackStep();

  // Import and domestic receipts share the journal kind "KAL" and number
  // apart, so the rows of a key are this receipt's only where their own
  // fields say so: the journal's warehouse, date and supplier, the ledger's
  // partner and date, the tax book's kind ("KU" and "CA" import, "KD"
  // domestic), the shop of a trade row, the received book's kind ("R"
  // domestic).
  bool owns(const std::string& table, tb::WorkArea& a) const;

  // A taken-over receipt of the other kind with this number whose journal
  // and ledger rows nothing could tell from this one's (same date, and the
  // same supplier or the same warehouse and supplier name): its message.
  std::string twinOfOtherKind();

  core::RowFields bookRow() const;

  void addGroups();

  // The posted header appended (once), the open header and lines marked
  // deleted, the register row marked taken over with its amounts.
  void closeReceipt();

  // The cards: a missing card made with its code, then stock, prices and
  // the average purchase price under the card's one lock.
  class CardStep;
};

}  // namespace zolt::receipts::takeover
