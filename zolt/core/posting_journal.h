// posting_journal.h - the one posting journal: every posting, re-posting,
// storno, deletion and settlement runs under it.
//
// A journal is a small text file in a company folder, one per document key
// (one per station for the day-end), written before the first change and
// locked while its run lasts. Each write is announced ("B", with what the
// write needs to be found again) and then marked done ("D"). A run cut off
// anywhere leaves the file behind, unlocked; the next open of the document
// finds it and finishes the run: a write marked done is skipped, one begun
// and not done is looked for in its table before it is made again, so
// nothing counts twice.
//
// Running totals (a card's quantity, a partner's balance) are changed under
// their record lock with the values before and after in the journal. When
// the run is cut off between announcement and change, the station that next
// changes that record settles the question first (applyTotal does it): it
// finds the dead run's journal naming the record and writes there whether
// the change was made, before any other change can blur the figures. The
// resume then makes the change only when it was not made.
//
// On the disk. Every record is in the file before the next table write, so
// a killed run loses nothing of its journal. Syncs follow the order of a
// database's write-ahead log, as few as it needs: the journal (with its
// folder entry and the names of the files the run may write) before the
// run's first table write, a running total's announcement before the total
// changes (a batch of them with one sync), a file's name before the first
// write of a file not named yet, and every file the run wrote before the
// journal goes. After a power cut (the journal was written in an earlier
// start of the machine) the files it names are repaired before any table is
// opened (recoverAfterRestart), and only the done marks a sync of the run's
// files confirmed ("S", written at a pack and when a run stops) are trusted.
//
// Between runs a journal may hold what a document last applied ("H"
// records, see hold): a file holding nothing else is no run left behind,
// the next run of the name reads it and its finish consumes it.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/value.h"
#include "zolt/core/run_gate.h"

namespace zolt::core {

// The key every row a posting writes is found again by: journal kind,
// number and date (or the year, where a book numbers by year).
struct DocKey {
  std::string kind;  // "FAK", "OTP", "KLK" ...
  long number = 0;
  platform::DayNumber date = 0;
  int year() const;
  // The journal file's name: kind and number ("FAK_7").
  std::string fileName() const;
};

// Thrown where a run cannot go on (the journal cannot be written, or the
// test hook stops it as a killed process would).
struct PostingStopped {};

class TotalsBatch;

class PostingJournal {
 public:
  enum class Open {
    Fresh,    // no journal was left: a new one is written
    Resumed,  // a cut-off run's journal, now this run's
    Busy,     // another station's run holds it
    Failed,   // the folder cannot be written
  };
  PostingJournal() = default;
  ~PostingJournal();
  PostingJournal(const PostingJournal&) = delete;
  PostingJournal& operator=(const PostingJournal&) = delete;
  PostingJournal(PostingJournal&& o) noexcept;
  PostingJournal& operator=(PostingJournal&& o) noexcept;

  // The journal "<name>.JRN" in the folder of settings variable `folderVar`,
  // locked for this run; a file left behind is read and resumed.
  Open open(std::string_view folderVar, std::string_view name);
  // Whether a cut-off run left a journal that no live run holds.
  static bool leftBehind(std::string_view folderVar, std::string_view name);
  // Whether a live run (another station's, or an open of the document) holds the journal now.
  static bool heldNow(std::string_view folderVar, std::string_view name);
  // Whether a run of this process is going on (its journal open).
  static bool runLive();
  // Whether a journal left behind cannot be read whole: empty, its last
  // record torn, or a run without its first ("KEY") record (a full disk).
  // Such a run is no proof that nothing was written: the document's rows
  // tell.
  static bool unreadable(std::string_view folderVar, std::string_view name);
  static std::string pathOf(std::string_view folderVar, std::string_view name);
  // Whether a cut-off run no live run holds wrote table file `path` (a disk
  // path, as the table layer opened it): its rows are found again by record
  // number, so the table is not packed until the run is finished.
  static bool cutOffRunWrote(const std::string& path);
  // The run's own records of a journal left behind, without taking it.
  static std::vector<std::vector<std::string>> peek(std::string_view folderVar, std::string_view name);
  // A journal left behind whose run has nothing more to do goes (what it
  // holds stays).
  static void discard(std::string_view folderVar, std::string_view name);
  // Keeps `info` under `key` in the journal until the next run of the name
  // finishes: what a document last applied, written when its editing starts,
  // so that an editing ended anywhere (on any station) leaves the next run
  // that figure. A value held already stays (it is still what was applied).
  // False when the journal cannot be written or holds a cut-off run (that
  // run is finished first).
  static bool hold(std::string_view folderVar, std::string_view name, const std::string& key, const std::string& info);
  // What the journal of a name holds under `key`, without taking it.
  static std::optional<std::string> heldIn(std::string_view folderVar, std::string_view name, const std::string& key);

  bool isOpen() const { return fd_ >= 0; }
  bool resumed() const { return resumed_; }

  // The run's own records (not "B"/"D"/"T"), as tab-separated fields, in order.
  const std::vector<std::vector<std::string>>& records() const { return records_; }
  void record(const std::vector<std::string>& fields);
  // A record that goes out with the next one written.
  void queue(const std::vector<std::string>& fields);

  // What the journal held under `key` when this run opened it.
  std::optional<std::string> held(const std::string& key) const;

  bool isDone(const std::string& key) const { return done_.count(key) != 0; }
  bool isBegun(const std::string& key) const { return begun_.count(key) != 0; }
  // Whether any write of the run (or of the cut-off run it resumes) began.
  bool anyBegun() const { return !begun_.empty(); }
  // The record count table file `path` had before the cut-off run this one
  // resumes first wrote it (its "F" record); nullopt when not named.
  std::optional<std::uint32_t> rowsBefore(const std::string& path) const;
  void begin(const std::string& key, const std::string& info);
  // A done record goes out with the next record (or at finish): lost with a
  // stop, the write is looked for again, as one begun and not done.
  void markDone(const std::string& key);
  // Syncs what the run wrote, then writes and syncs the done marks (before
  // a change that moves record numbers, as a pack does).
  void flush();
  // Writes the run's records and syncs them (and a new journal's folder
  // entry): what they announce may then be written. Throws PostingStopped.
  void announce();
  // Names every table, index and memo file open in the process in the
  // journal (the run's files are among them), so that their first writes
  // need no sync of their own.
  void nameOpenFiles();

  // Runs one write: skipped when the journal has it done; when begun and not
  // done, `already` decides from the begin record's info whether it reached
  // its table. The test hook sees "+key" before and "-key" after the write.
  void op(const std::string& key, const std::function<std::string()>& info,
          const std::function<bool(const std::string&)>& already, const std::function<void(const std::string&)>& write);
  // An append: the begin record holds the table's record count; on a resume
  // the rows after it that `match` accepts show the append was made.
  void appendOp(const std::string& key, platform::tables::WorkArea& a,
                const std::function<bool(platform::tables::WorkArea&)>& match,
                const std::function<void()>& write);

  // The run is complete: the file goes, with what it held.
  void finish();
  // The run stops here; the file stays for the next run to finish.
  void close();

 private:
  friend class TotalsBatch;
  void write(const std::string& line, bool now = true);
  bool writeOut();
  void load(const std::string& text);
  void nameFile(const std::string& path);
  void commitTotals();
  void stopTracking();
  friend bool applyTotal(PostingJournal*, const std::string&, platform::tables::WorkArea&, std::string_view,
                         double, const std::function<void(platform::tables::WorkArea&)>&);
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;   // the file's length (records go at its end)
  bool created_ = false;     // made by this open: its folder entry is synced with the first announcement
  bool announced_ = false;   // the run's records were synced once
  bool failed_ = false;      // a write or sync of the journal failed: the run stops
  bool bootWritten_ = false;
  bool resumed_ = false;
  std::string pending_;      // records not yet in the file
  std::string doneMarks_;    // done marks waiting for a sync of the run's files
  TotalsBatch* batch_ = nullptr;
  std::string boot_;                // the start of the machine the run was written in
  std::set<std::string> confirmed_;  // done marks followed by a sync of the run's files ("S")
  std::vector<std::vector<std::string>> records_;
  std::map<std::string, std::string> begun_;
  std::set<std::string> done_;
  std::set<std::string> notMade_;  // totals a later station found unchanged
  std::map<std::string, std::string> held_;
  std::map<std::string, std::uint32_t> rowsBefore_;  // the lowest count each named table had
  bool runLeft_ = false;  // the file held more than "H" records
  bool torn_ = false;     // its last record was cut short
  std::unique_ptr<RunGateHold> gate_;  // the company's run gate, from open to finish or close
};

// Changes the running total `field` of the current record of `a` by `delta`
// under the record's lock (taken here with REC_LOCK, re-read after locking;
// given up with Esc: false), rounded to the field's decimals. With a journal the
// change is announced under `key` with the values before and after, and a
// resume makes it only when it was not made. Before the change, any dead
// run's journal naming this record is settled (see the file comment).
// `alsoUnderLock` writes other fields of the record with the change (a
// card's prices, the date of the last issue).
bool applyTotal(PostingJournal* journal, const std::string& key, platform::tables::WorkArea& a,
                std::string_view field, double delta,
                const std::function<void(platform::tables::WorkArea&)>& alsoUnderLock = {});

// Running totals changed together: each record is locked (kept with the
// others) and its change announced, the announcements synced once, then every
// change is made and the locks released. While a batch is open on a journal,
// applyTotal with that journal joins it. A record another station holds ends
// the batch early (commit) and is waited for as applyTotal waits; a journal op
// or flush commits it first too. Destroyed without commit (a stop), the
// changes are not made and the locks are released.
class TotalsBatch {
 public:
  explicit TotalsBatch(PostingJournal& j);
  ~TotalsBatch();
  TotalsBatch(const TotalsBatch&) = delete;
  TotalsBatch& operator=(const TotalsBatch&) = delete;
  // Makes the changes. Throws StepStopped (a record could not be written) or
  // PostingStopped (the journal could not be synced).
  void commit();

 private:
  friend class PostingJournal;
  friend bool applyTotal(PostingJournal*, const std::string&, platform::tables::WorkArea&, std::string_view,
                         double, const std::function<void(platform::tables::WorkArea&)>&);
  struct Change {
    platform::tables::WorkArea* area;
    std::uint32_t recno;
    std::string field;
    double after;
    std::string key;
    std::function<void(platform::tables::WorkArea&)> alsoUnderLock;
  };
  // False when the record is held elsewhere (nothing was announced).
  bool add(const std::string& key, platform::tables::WorkArea& a, std::string_view field, double delta,
           const std::function<void(platform::tables::WorkArea&)>& alsoUnderLock);
  void release();
  PostingJournal* j_;
  TotalsBatch* outer_;
  std::vector<Change> changes_;
};

// Marks deleted the live rows after record `after` of `a` left blank by an
// append cut off between taking the row and filling it (another station's
// row being filled is waited for under its lock, and kept). False when a row
// could not be locked or written.
bool removeBlankAppends(platform::tables::WorkArea& a, std::uint32_t after);

// Whether a row `match` takes stands among the live rows after record
// `after` of `a`; when none does, the blank rows a cut-off append left after
// it go first (false, and `blocked` set, when they cannot).
bool appendedAfter(platform::tables::WorkArea& a, std::uint32_t after,
                   const std::function<bool(platform::tables::WorkArea&)>& match, bool& blocked);

// The record identity a total is announced under: table file, record number, field.
std::string totalIdentity(const platform::tables::WorkArea& a, std::string_view field);

// The journal files (".JRN", any case) of a company folder (a disk path).
// The folder may hold tens of thousands of tables, and every running total
// looks for dead runs, so the last listing is reused until the folder changes.
std::vector<std::filesystem::path> journalFiles(const std::string& folder);

// Before a pack during a run (record numbers change): what the run wrote is
// synced and its done marks written, so that a resume never looks for a row
// by its old number. Throws PostingStopped when the journal cannot be written.
void beforeRenumbering();

// The system calls of the journals' files: POSIX unless a test replaces
// them. Apart from the tables' (platform::tables::setFileMethods), so that a
// test failing table writes leaves the journals alone, and one simulating a
// power cut sets both.
const platform::tables::FileMethods& journalFileMethods();
void setJournalFileMethods(const platform::tables::FileMethods& m);

// This start of the machine ("ZOLT_BOOT_ID" in the environment stands in
// for it in tests).
std::string bootId();

// After a restart of the machine (a power cut): every journal of the company
// folder (a disk path) left by a run of an earlier start has the files it
// named checked before any table is opened: a table's record count above the
// records its file holds comes down to them, and its indexes are marked to be
// built again at their next open (pages written after the last sync may be
// lost). The journal notes the repair, so it is made once.
void recoverAfterRestart(const std::string& folder);

// Bulk generation only: one process writes a fresh company, and a cut-off
// generation is made again from the start, so no other run can be left to
// settle and running totals skip the search for dead runs (a listing of a
// folder that grows with every document). No program of the system sets it.
void setSoleWriterGenerating(bool on);

// Test hook: called with "+key" before and "-key" after each journalled
// write; a throw (PostingStopped) stops the run there, as a kill would.
void setPostingHook(std::function<void(const std::string&)> hook);
const std::function<void(const std::string&)>& postingHook();

// Row-24 text that a cut-off posting was finished ("Prekinuto knjiženje
// fakture 7 je dovršeno."), with `what` in the genitive ("fakture 7").
std::string finishedMessage(std::string_view what);

}  // namespace zolt::core
