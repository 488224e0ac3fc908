// posting_sweep.h - every cut-off posting finished when a company opens.
//
// Each module registers the resume of its runs by journal kind: the journal
// name's prefix ("FAK_", "KAL1_", "MAL_KONT_"), and the ending of a run kept
// beside a document's own ("_TO"). At the opening of a company, after the
// repair after a restart and before the main menu, the sweep goes over the
// journals of the company's folder and this station's folder once: each one
// whose run is no longer alive (its lock free) and holds more than what a
// document last applied goes to its kind's resume, the same one the
// document's own open runs. A box names what was finished, and what was not
// with what to do. A run alive at another station is left to it. Then each
// kind with a line editor gives back the stock of its entries cut off before
// their first save (registered the same way, by kind), and the box says so.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::core {

// What a resume did with a journal left behind.
struct ResumeOutcome {
  // The document in the genitive, as the kind row words it ("fakture 27",
  // "kalkulacije br. 9"); "" : the journal is no run of this kind (left alone,
  // not named: another station's day-end).
  std::string what;
  // Said when the run is not finished (its journal stays): a sentence naming
  // the document and what to do, in the module's own words. A resume that
  // would ask the user a question does not run and says here where to finish
  // it. "" : the document and the box's general words.
  std::string todo;
};

// Finishes the run of journal `name` (upper case, without ".JRN") in the
// folder of settings variable `folderVar`. Whether it was finished the sweep
// reads from the journal itself (gone, or holding what was applied only).
using CutOffResume = std::function<ResumeOutcome(std::string_view folderVar, const std::string& name)>;

// Registers the resume of the journals named `prefix` + anything + `ending`
// (registering the same pair again replaces it). Where two registrations
// fit a name, the longer prefix and ending wins.
void registerCutOffResume(std::string prefix, std::string ending, CutOffResume resume);

// One journal the sweep met.
struct SweptRun {
  std::string journal;  // its name, "FAK_27"
  std::string what;     // the document in the genitive; the journal's name where no kind claims it
  bool finished = false;
  std::string todo;     // not finished: the sentence saying what to do ("" : the general one)
};

// Goes over the journals of DBFVAR and DBF2VAR (each folder once) and
// finishes every run left behind that no live run holds, in name order (a
// run of another module on a document before the document's own); nothing
// is shown. A journal no kind claims is named, untouched.
std::vector<SweptRun> finishCutOffRuns();

// Gives back what entries cut off before their first save still hold (the
// stock their typed lines took), at the company's opening, after the
// journals: an entry a live station is typing is left to it. The sentences
// saying what was given back (CP852, in the entry's own words), "" none.
using CutOffGiveBack = std::function<std::string()>;

// Registers the give-back of the entries of `kind` (registering the same
// kind again replaces it).
void registerCutOffGiveBack(std::string kind, CutOffGiveBack giveBack);

// Runs every registered give-back, in the order of their kinds; nothing is
// shown. The sentences of those that gave anything back.
std::vector<std::string> giveBackCutOffEntries();

// The box's text (CP852, lines split at ";"): "Dovršena prekinuta
// knjiženja:" with one line per finished document, then the ones not
// finished with what to do, then the sentences of `givenBack`. "" when
// there is nothing to say.
std::string sweepBoxText(const std::vector<SweptRun>& runs, const std::vector<std::string>& givenBack = {});

// The company's opening: the sweep and the give-backs, with a word on row 24
// while they run (not under a box the table layer shows meanwhile), then the
// box until a key, when it has anything to say.
void sweepCutOffRuns();

// The number of journal `name` = `prefix` + digits + `ending` ("FAK_27"
// with "FAK_": 27); 0 when the name is not of that form.
long journalNumber(std::string_view name, std::string_view prefix, std::string_view ending = {});

// The genitive of a numbered document for the box: `genitive` (UTF-8, the
// kind row's) and the number ("fakture 27"), in CP852.
std::string documentWhat(std::string_view genitive, long number);

}  // namespace zolt::core
