// posting_steps.h - a posting as an ordered list of steps, each owned by the
// module that owns its table, run under the posting journal.
//
// A step names its table and has three parts: open-and-check (before the
// first write of the whole posting), remove (the rows an earlier posting of
// the same document key wrote) and write. The runner opens every step first;
// when one cannot be had nothing is written. Then it removes (for a
// re-posting, storno or deletion) and writes in order. Each step makes its
// own writes repeatable through the journal (removeRows, appendRows,
// applyTotal), so a run cut off anywhere is finished by running the same
// steps again: what was done is skipped, nothing counts twice.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/posting_journal.h"

namespace zolt::core {

// A step could not go on (a lock given up, an append refused): the run stops
// there with the journal kept, and saving again finishes it.
struct StepStopped {
  std::string table;
};

// An amount wider than the field a posting would write it into: the posting
// is refused before its first write.
struct TooLarge {
  std::string table, field;
  std::string largest;  // the largest amount of the value's sign the field holds, unsigned ("999999999999.99")
  bool negative = false;  // the value is below the field's smallest
};

// Every value a step will write is checked against the field it goes into
// before the first write of a posting (PostingStep::checkAmounts).
using AmountCheck = std::optional<TooLarge>;

class PostingStep {
 public:
  virtual ~PostingStep() = default;
  // After every step opened and before the first write: the first amount
  // the step will write that its field cannot hold (a row's value, a running
  // total after the change).
  virtual AmountCheck checkAmounts() { return std::nullopt; }
  // The table named in messages.
  virtual std::string table() const = 0;
  // Opens what the step writes and finds what it needs; false when it
  // cannot be had (nothing has been written yet).
  virtual bool open() = 0;
  // Removes the rows an earlier posting of `key` wrote (and their running
  // totals). Throws StepStopped.
  virtual void remove(PostingJournal& j, const DocKey& key) = 0;
  // Writes the step's rows for `key`. Throws StepStopped.
  virtual void write(PostingJournal& j, const DocKey& key) = 0;
};

struct StepRun {
  bool remove = true;  // remove the earlier rows of `removeKey` first
  bool write = true;   // write the new rows under `key`
  DocKey removeKey;    // the key of the rows the earlier posting wrote (its old date)
  // What the document's owner needs to run the same steps again after a cut
  // (kept in the journal's first record, after the key).
  std::vector<std::string> context;
  // The document's own writes (its header): opened with the steps, written
  // right after the journal's first record and before any removal, so that
  // no table is written before the journal says what the run will do.
  std::vector<PostingStep*> first;
  // Further records of the run's intent (the header it will write), written
  // with the first record.
  std::vector<std::vector<std::string>> intent;
  // The document's own first writes are stored even when a table of the run
  // cannot be had (given up with Esc, or the bounded wait without a screen):
  // the run then stops after them as cut off, its journal kept (`written`),
  // and the next open of the company or the document finishes it.
  bool storeFirst = false;
  // A table the owner could not have before the run: only the first steps
  // are opened and written, and the run stops there as cut off (as above).
  std::string cutOffAt;
};

struct PostingOutcome {
  bool complete = false;
  bool busy = false;          // another station's run of the same document holds the journal
  bool finishedCutOff = false;  // a cut-off run of the document was finished by this one
  bool written = false;       // stopped after a write began (its own or a resumed run's): finished later
  std::string failedTable;    // the table that could not be had or stopped the run
  AmountCheck tooLarge;       // an amount too wide for its field: nothing was written
};

// Runs `steps` for `key` under the journal named `journalName` (in DBFVAR),
// its opens waiting as locks do (RunOpens):
// every step opened first, then the journal's first records (the key, the
// owner's context, and a "TABLES" record naming every table the run
// writes), then the owner's first writes, removals, writes, in order. The
// journal goes when the run completes, or stops before any write began, and
// stays when it stops after one (`written`: finished at the next opening of
// the company or the document).
PostingOutcome runSteps(const std::string& journalName, const DocKey& key, const std::vector<PostingStep*>& steps,
                        const StepRun& how);

// Marks deleted, under record locks, the live rows of `a` that `matches`
// picks; `before` runs for each row under its lock first (a running total
// taken back, through applyTotal with a key of its own). The rows are chosen
// when the op begins and kept in the journal, so a resumed removal takes
// exactly those. Throws StepStopped with `table` when a lock is given up.
// `collect` lists the rows' record numbers (live rows only).
using RowCollector = std::function<void(platform::tables::WorkArea&, std::vector<std::uint32_t>&)>;
void removeRows(PostingJournal& j, const std::string& opKey, const std::string& table,
                platform::tables::WorkArea& a, const RowCollector& collect,
                const std::function<void(platform::tables::WorkArea&, const std::string& rowKey)>& before = {});
// Every live row `matches` accepts, in record order.
RowCollector scanFor(std::function<bool(platform::tables::WorkArea&)> matches);

// Appends `count` rows to `a`, `fill(i)` filling row i (the blank record
// current and locked). A resumed append first takes away the rows the
// cut-off run appended (rows after its count that `mine` accepts).
// `keyCleared`: the run removed the key's earlier rows before appending, so
// every live row `mine` accepts is its own (the only way to find them when
// a power cut lost the append's begin record).
void appendRows(PostingJournal& j, const std::string& opKey, const std::string& table,
                platform::tables::WorkArea& a, std::size_t count,
                const std::function<void(platform::tables::WorkArea&, std::size_t)>& fill,
                const std::function<bool(platform::tables::WorkArea&)>& mine, bool keyCleared = true);

// A field name and its value, as a posted row is filled.
using RowFields = std::vector<std::pair<std::string, platform::Value>>;
// Fills the current record of `a` (fields the table lacks are skipped);
// false when the table refused a value (the others are written).
bool fillRow(platform::tables::WorkArea& a, const RowFields& fields);
// The same where a refused value must not be passed over: false at the
// first value the table refuses (fields it lacks too); the values before
// it are in the record buffer.
bool putRow(platform::tables::WorkArea& a, const RowFields& fields);

// The first number of `row` that its field in `a` cannot hold (fields the
// table lacks are skipped, as fillRow skips them).
AmountCheck tooLarge(const platform::tables::WorkArea& a, const RowFields& row);
AmountCheck tooLarge(const platform::tables::WorkArea& a, std::string_view field, double value);
// The same against a table's definition (data/tables), for an amount checked
// before its table is open (a document's running total at line entry).
AmountCheck tooLarge(std::string_view table, std::string_view field, double value);
// "Iznos <what> je prevelik (najviše 999,999,999,999.99) !" (CP852), `what`
// in the genitive, UTF-8 ("fakture", "računa").
std::string tooLargeMessage(std::string_view what, const TooLarge& t);
// The field's limit as the messages show it: "999,999,999,999.99".
std::string largestShown(const TooLarge& t);
// The same for a quantity: "Količina <what> je prevelika (najviše
// 999,999,999.99) !", below the field's smallest "Količina <what> je
// premala (najmanje -99,999,999.99) !" (CP852, `what` UTF-8; empty: the
// word alone).
std::string quantityTooLargeMessage(std::string_view what, const TooLarge& t);
// Row-24 text of a run that stopped at `table` (CP852, `what` in the
// genitive, CP852: "fakture 27"). After a write began the run is finished
// later, so it is never said to be not posted: "Prekinuto knjiženje fakture
// 27 (STATIST) dovršit će se pri idućem otvaranju."; before any, "Datoteka
// STATIST nije dostupna - knjiženje fakture 27 nije provedeno; ponovite ga."
std::string stoppedMessage(std::string_view what, std::string_view table, bool written);

// The common step: rows of one table found again by the document key
// (`matches`), removed and appended as they are. After a removal the table
// is packed when it can be had exclusively for a moment (kept exclusive for
// the writes that follow; shared again when the step object goes).
class RowsStep : public PostingStep {
 public:
  using Matcher = std::function<bool(platform::tables::WorkArea&, const DocKey&)>;
  // Lists the live rows of a key faster than a scan (an index seek); a scan with the matcher when empty.
  using Finder = std::function<void(platform::tables::WorkArea&, const DocKey&, std::vector<std::uint32_t>&)>;
  RowsStep(CompanyTable table, Matcher matches, Finder find = {}, std::vector<RowFields> rows = {});
  ~RowsStep() override;
  std::string table() const override { return table_.name; }
  bool open() override;
  void remove(PostingJournal& j, const DocKey& key) override;
  void write(PostingJournal& j, const DocKey& key) override;
  AmountCheck checkAmounts() override;
  void setRows(std::vector<RowFields> rows) { rows_ = std::move(rows); }
  bool matches(platform::tables::WorkArea& a, const DocKey& key) const { return matches_(a, key); }
  // The live rows of `key`, by the finder (an index seek) or else a scan.
  void rowsOf(platform::tables::WorkArea& a, const DocKey& key, std::vector<std::uint32_t>& rows) const;
  const Matcher& matcher() const { return matches_; }
  // The step only appends: nothing of an earlier posting is removed.
  void setWriteOnly() { writeOnly_ = true; }
  // Two steps on one table in a run need names of their own (journal keys).
  void setName(std::string name) { name_ = std::move(name); }
  // Of the rows of a key, only those `owns` accepts are the step's (two
  // kinds sharing a journal kind and numbering apart).
  void narrow(std::function<bool(platform::tables::WorkArea&)> owns);
  // Of the rows of a key found, only those `keep` leaves in the list (told
  // apart together: a document's rows from an earlier one's of its key).
  using Filter = std::function<void(platform::tables::WorkArea&, const DocKey&, std::vector<std::uint32_t>&)>;
  void keepOnly(Filter keep) { keep_ = std::move(keep); }

 protected:
  platform::tables::WorkArea& area();
  // Every live row of `key`, before the filter.
  void keyRowsOf(platform::tables::WorkArea& a, const DocKey& key, std::vector<std::uint32_t>& rows) const;
  CompanyTable table_;
  Matcher matches_;
  Finder find_;
  Filter keep_;
  std::vector<RowFields> rows_;
  OpenedHere opened_;
  bool packed_ = false;
  bool writeOnly_ = false;
  bool cleared_ = false;  // the run removed the key's earlier rows first
  std::string name_;
  std::string opKey(const char* what) const { return table_.name + (name_.empty() ? "" : ":" + name_) + what; }
};

// A change in place (a header or book record rewritten), repeatable as it
// is: run once under the journal key "<table>/<name>".
class InPlaceStep : public PostingStep {
 public:
  InPlaceStep(std::string table, std::string name, std::function<bool()> open, std::function<void()> write,
              std::function<AmountCheck()> check = {})
      : table_(std::move(table)), name_(std::move(name)), open_(std::move(open)), write_(std::move(write)),
        check_(std::move(check)) {}
  std::string table() const override { return table_; }
  bool open() override { return !open_ || open_(); }
  AmountCheck checkAmounts() override { return check_ ? check_() : std::nullopt; }
  void remove(PostingJournal&, const DocKey&) override {}
  void write(PostingJournal& j, const DocKey&) override;

 private:
  std::string table_, name_;
  std::function<bool()> open_;
  std::function<void()> write_;
  std::function<AmountCheck()> check_;
};

// Seconds an exclusive reopen for a pack waits (3; tests shorten it).
double packWait();
void setPackWait(double seconds);

}  // namespace zolt::core
