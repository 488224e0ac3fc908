// posting_sweep.cpp - the registries of resumes by journal kind and of
// give-backs by entry kind, and the sweep.
#include "zolt/core/posting_sweep.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "zolt/core/net.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;

namespace {

std::map<std::pair<std::string, std::string>, CutOffResume>& resumes() {
  static std::map<std::pair<std::string, std::string>, CutOffResume> r;
  return r;
}

// The registration fitting `name` best (the longest prefix and ending), and
// that length.
std::pair<const CutOffResume*, std::size_t> resumeOf(const std::string& name) {
  const CutOffResume* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& [key, resume] : resumes()) {
    const auto& [prefix, ending] = key;
    if (name.size() < prefix.size() + ending.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
      continue;
    if (!best || prefix.size() + ending.size() > bestLength) {
      best = &resume;
      bestLength = prefix.size() + ending.size();
    }
  }
  return {best, bestLength};
}

std::map<std::string, CutOffGiveBack>& giveBacks() {
  static std::map<std::string, CutOffGiveBack> g;
  return g;
}

// Whether a journal of `folderVar` holds a run no live run holds: left
// behind, or cut short (a full disk) where the document's rows must tell.
bool runLeft(std::string_view folderVar, const std::string& name) {
  return PostingJournal::leftBehind(folderVar, name) || PostingJournal::unreadable(folderVar, name);
}

// Breaks `text` into lines of at most `width` characters at blanks.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> out;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    while (line.size() > width) {  // a word longer than a line
      out.push_back(line.substr(0, width));
      line.erase(0, width);
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// Row 24's word while the sweep works. A box the table layer shows
// meanwhile (an index rebuilt after a stop, a damaged file) stands on a
// screen without it; the word comes back once the box is gone.
class SweepWord {
 public:
  SweepWord() : repair_(platform::tables::repairNoticeHandler()), fault_(platform::tables::runtimeErrorHandler()) {
    if (repair_)
      platform::tables::setRepairNoticeHandler([this](const std::string& index) {
        hide();
        repair_(index);
        show();
      });
    if (fault_)
      platform::tables::setRuntimeErrorHandler([this](const platform::tables::Status& st) {
        hide();
        fault_(st);
        show();
      });
    show();
  }
  ~SweepWord() {
    if (repair_) platform::tables::setRepairNoticeHandler(repair_);
    if (fault_) platform::tables::setRuntimeErrorHandler(fault_);
    hide();
  }
  SweepWord(const SweepWord&) = delete;
  SweepWord& operator=(const SweepWord&) = delete;

 private:
  static void show() {
    rowMessage(t852(" Provjera prekinutih knjiženja ... "));
    con::console().flush();
  }
  static void hide() {
    clearRow(24);
    con::console().flush();
  }
  platform::tables::RepairNoticeHandler repair_;
  platform::tables::RuntimeErrorHandler fault_;
};

}  // namespace

void registerCutOffGiveBack(std::string kind, CutOffGiveBack giveBack) {
  giveBacks()[upper(kind)] = std::move(giveBack);
}

std::vector<std::string> giveBackCutOffEntries() {
  std::vector<std::string> said;
  for (const auto& [kind, giveBack] : giveBacks()) {
    std::string text;
    try {
      text = giveBack();
    } catch (const PostingStopped&) {
      // A card or journal that could not be written: the kind's own entry gives it back.
    } catch (const StepStopped&) {
    }
    if (!text.empty()) said.push_back(std::move(text));
  }
  return said;
}

void registerCutOffResume(std::string prefix, std::string ending, CutOffResume resume) {
  resumes()[{upper(prefix), upper(ending)}] = std::move(resume);
}

long journalNumber(std::string_view name, std::string_view prefix, std::string_view ending) {
  if (name.size() <= prefix.size() + ending.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - ending.size()) != ending)
    return 0;
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - ending.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  return std::atol(std::string(digits).c_str());
}

std::string documentWhat(std::string_view genitive, long number) {
  return t852(genitive) + " " + std::to_string(number);
}

std::vector<SweptRun> finishCutOffRuns() {
  RunOpens waiting;  // a resume waits for a table still held as its run does
  std::vector<SweptRun> out;
  std::set<std::string> folders;
  for (const char* folderVar : {"DBFVAR", "DBF2VAR"}) {
    const std::string folderText = trim(varText(folderVar));
    if (folderText.empty()) continue;
    const std::string folder = platform::os::mapPathForOpen(folderText);
    if (!folders.insert(folder).second) continue;  // the station's folder is the company's
    // A run of another module on a document ("FAK_27_TO") before the
    // document's own, as the document's open takes them; else by name.
    struct Left {
      std::string file, name;
      const CutOffResume* resume;
      std::size_t fit;
    };
    std::vector<Left> left;
    for (const auto& path : journalFiles(folder)) {
      const std::string file = path.stem().string();
      const std::string name = upper(file);
      const auto [resume, fit] = resumeOf(name);
      left.push_back({file, name, resume, fit});
    }
    std::sort(left.begin(), left.end(),
              [](const Left& a, const Left& b) { return a.fit != b.fit ? a.fit > b.fit : a.name < b.name; });
    for (const Left& l : left) {
      // Alive at another station (locked), holding only what a document last
      // applied, or finished meanwhile by another run: not this sweep's.
      if (!runLeft(folderVar, l.file)) continue;
      // A journal cut short before its first record (a full disk) holds no
      // run to name when its resume finds nothing was written.
      const bool run = PostingJournal::leftBehind(folderVar, l.file);
      if (!l.resume) {
        out.push_back({l.name, l.name + ".JRN", false,
                       l.name + t852(".JRN - vrsta knjiženja nije poznata, datoteka je ostavljena kakva jest.")});
        continue;
      }
      ResumeOutcome o;
      try {
        o = (*l.resume)(folderVar, l.file);
      } catch (const PostingStopped&) {
        o.what = l.name;  // the journal could not be written: it stays as it is
      } catch (const StepStopped& stop) {
        o = {l.name, l.name + " - " + t852("datoteka ") + stop.table + t852(" nije dostupna.")};
      }
      // Taken meanwhile by a live run elsewhere: that run finishes it.
      if (o.what.empty() || PostingJournal::heldNow(folderVar, l.file)) continue;
      SweptRun r{l.name, o.what, !runLeft(folderVar, l.file), o.todo};
      if (r.finished && !run) continue;
      if (r.finished) r.todo.clear();
      out.push_back(std::move(r));
    }
  }
  return out;
}

std::string sweepBoxText(const std::vector<SweptRun>& runs, const std::vector<std::string>& givenBack) {
  // The alert box's widest line and most lines.
  constexpr std::size_t kWidth = 72;
  constexpr std::size_t kLines = 17;
  std::vector<std::string> lines;
  const auto finished = std::count_if(runs.begin(), runs.end(), [](const SweptRun& r) { return r.finished; });
  if (finished > 0) {
    lines.push_back(t852("Dovršena prekinuta knjiženja:"));
    for (const SweptRun& r : runs)
      if (r.finished) lines.push_back(r.what);
  }
  if (std::size_t(finished) < runs.size()) {
    if (!lines.empty()) lines.push_back("");
    lines.push_back(t852("Nisu dovršena prekinuta knjiženja:"));
    for (const SweptRun& r : runs) {
      if (r.finished) continue;
      std::string said =
          r.todo.empty() ? r.what + t852(" - dovršit će ga otvaranje dokumenta ili ponovljeni korak.") : r.todo;
      // A row-24 text's call for a key means nothing in the box.
      if (const std::string key = " (tipka)"; said.size() > key.size() && said.ends_with(key))
        said.resize(said.size() - key.size());
      for (const std::string& l : wrapped(said, kWidth)) lines.push_back(l);
    }
  }
  // What entries cut off before their first save held, given back.
  if (!lines.empty() && !givenBack.empty()) lines.push_back("");
  for (const std::string& said : givenBack)
    for (const std::string& l : wrapped(said, kWidth)) lines.push_back(l);
  if (lines.size() > kLines) {
    const std::size_t more = lines.size() - (kLines - 1);
    lines.resize(kLines - 1);
    lines.push_back(t852("... i još ") + std::to_string(more) + t852(" redaka"));
  }
  std::string text;
  for (std::string& l : lines) {
    std::replace(l.begin(), l.end(), ';', ',');  // the box splits its lines at ";"
    text += (text.empty() ? "" : ";") + l;
  }
  return text;
}

void sweepCutOffRuns() {
  con::Console& c = con::console();
  std::optional<SweepWord> word(std::in_place);
  // A resume runs as the document's open does: it may make the document's
  // warehouse the active one and leave its tables open. The session goes on
  // as it was.
  std::vector<std::pair<std::string, platform::Value>> active;
  for (const char* prefix : {"SKL", "ADR"})
    for (const char* what : {"_NAZ", "_AKT", "_AKI1", "_AKI2", "_AKI3", "_AKI4"}) {
      const std::string name = std::string(prefix) + what;
      active.emplace_back(name, var(name));  // nil where the session has none
    }
  platform::tables::WorkAreas& wa = platform::tables::workAreas();
  std::set<int> open;
  for (int n = 1; n <= 255; ++n)
    if (wa.area(n).isOpen()) open.insert(n);
  const int selected = wa.selected();
  const std::vector<SweptRun> runs = finishCutOffRuns();
  const std::vector<std::string> givenBack = giveBackCutOffEntries();
  for (int n = 1; n <= 255; ++n)
    if (!open.count(n) && wa.area(n).isOpen()) (void)wa.close(n);
  (void)wa.select(selected);
  for (const auto& [name, value] : active)
    if (!value.isNil() || var(name).isText()) setVar(name, value);
  word.reset();
  const std::string text = sweepBoxText(runs, givenBack);
  if (text.empty()) return;
  ZVUK_UPOZ();
  (void)con::alertBox(c, text, {}, con::kAlertColour, {"MASTERR", __LINE__, ""});
}

}  // namespace zolt::core
