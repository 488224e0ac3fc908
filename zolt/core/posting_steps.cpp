// posting_steps.cpp - the step runner and the repeatable row writes.
#include "zolt/core/posting_steps.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "zolt/core/net.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace tb = platform::tables;

PostingOutcome runSteps(const std::string& journalName, const DocKey& key, const std::vector<PostingStep*>& steps,
                        const StepRun& how) {
  RunOpens waiting;
  PostingOutcome out;
  PostingJournal j;
  switch (j.open("DBFVAR", journalName)) {
    case PostingJournal::Open::Busy:
      out.busy = true;
      out.failedTable = journalName;
      return out;
    case PostingJournal::Open::Failed:
      out.failedTable = journalName + ".JRN";
      return out;
    default:
      break;
  }
  const bool resumed = j.resumed();
  // A resumed run takes away the earlier rows of its key only where its
  // first run chose to: the owner's choice may rest on what that run wrote
  // since (a header stored first). A journal without the record keeps the
  // owner's choice of now.
  bool remove = how.remove;
  if (resumed)
    for (const std::vector<std::string>& r : j.records())
      if (r.size() > 1 && r[0] == "REMOVE") remove = r[1] == "R";
  const auto refuse = [&] {
    // A cut-off run taken up again stays cut off; otherwise nothing was written.
    out.written = resumed;
    if (resumed) j.close();
    else j.finish();
    return out;
  };
  std::vector<PostingStep*> all = how.first;
  all.insert(all.end(), steps.begin(), steps.end());
  // Where the run stops after the owner's first writes (storeFirst).
  std::string stopAt = how.cutOffAt;
  const std::size_t opening = stopAt.empty() ? all.size() : how.first.size();
  for (std::size_t i = 0; i < opening; ++i)
    if (!all[i]->open()) {
      if (how.storeFirst && i >= how.first.size()) {
        stopAt = all[i]->table();
        break;
      }
      out.failedTable = all[i]->table();
      return refuse();
    }
  try {
    for (std::size_t i = 0; i < (stopAt.empty() ? all.size() : how.first.size()); ++i)
      if ((out.tooLarge = all[i]->checkAmounts())) {
        out.failedTable = out.tooLarge->table;
        return refuse();
      }
  } catch (const StepStopped& stop) {
    if (!how.storeFirst) {
      out.failedTable = stop.table;
      return refuse();
    }
    stopAt = stop.table;
  }
  try {
    if (!resumed) {
      std::vector<std::string> first = {"KEY", key.kind, std::to_string(key.number), std::to_string(key.date)};
      first.insert(first.end(), how.context.begin(), how.context.end());
      // Each table once, in the order of the steps (a day-end has a step per receipt).
      std::vector<std::string> tables = {"TABLES"};
      std::set<std::string> named;
      for (PostingStep* s : all)
        if (std::string t = s->table(); named.insert(t).second) tables.push_back(std::move(t));
      // One write: the key never stands without what the run will write.
      j.queue(first);
      for (const std::vector<std::string>& r : how.intent) j.queue(r);
      j.queue({"REMOVE", how.remove ? "R" : "N"});
      j.record(tables);
      j.nameOpenFiles();
    }
    // On the disk before the first table write (one sync, with the files named).
    j.announce();
    for (PostingStep* s : how.first) s->write(j, key);
    if (!stopAt.empty()) throw StepStopped{stopAt};
    if (remove)
      for (PostingStep* s : steps) s->remove(j, how.removeKey);
    if (how.write)
      for (PostingStep* s : steps) s->write(j, key);
  } catch (const StepStopped& stop) {
    out.failedTable = stop.table;
    out.written = resumed || j.anyBegun();
    if (out.written) j.close();
    else j.finish();  // stopped before its first write: nothing to finish
    return out;
  } catch (const PostingStopped&) {
    // The journal itself could not be written: what it holds is finished later.
    out.failedTable = journalName + ".JRN";
    out.written = resumed || j.anyBegun();
    j.close();
    return out;
  }
  j.finish();
  out.complete = true;
  out.finishedCutOff = resumed;
  return out;
}

RowCollector scanFor(std::function<bool(tb::WorkArea&)> matches) {
  return [matches = std::move(matches)](tb::WorkArea& a, std::vector<std::uint32_t>& rows) {
    const int order = a.order();
    (void)a.setOrder(0);
    for (tb::Status s = a.goTop(); s.isOk() && !a.eof(); s = a.skip(1))
      if (!a.isDeleted() && matches(a)) rows.push_back(a.recno());
    (void)a.setOrder(order);
  };
}

void removeRows(PostingJournal& j, const std::string& opKey, const std::string& table, tb::WorkArea& a,
                const RowCollector& collect, const std::function<void(tb::WorkArea&, const std::string&)>& before) {
  j.op(
      opKey,
      [&] {
        std::vector<std::uint32_t> found;
        // The rows are looked for under one read lock of the indexes.
        struct Reading {
          tb::WorkArea& a;
          explicit Reading(tb::WorkArea& w) : a(w) { (void)a.holdForReading(); }
          ~Reading() { a.releaseReading(); }
        } reading{a};
        collect(a, found);
        std::string rows;
        for (std::uint32_t n : found) rows += std::to_string(n) + ' ';
        return rows;
      },
      [](const std::string&) { return false; },
      [&](const std::string& rows) {
        SelectGuard keep;
        (void)tb::workAreas().select(a.number());
        std::istringstream in(rows);
        // Many rows without a step of their own between them go under one
        // file lock (as appendRows takes it) instead of a lock each.
        struct RunLock {
          tb::WorkArea& a;
          bool taken = false;
          ~RunLock() {
            if (taken) (void)a.unlock();
          }
        } run{a};
        if (!before && rows.find(' ') + 1 < rows.size() && a.table().shared() && !a.isFileLocked() &&
            a.lockFile().isOk()) {
          run.taken = true;
          // The file lock came with the append lock; an index another
          // station is changing was waited for (given up: the run stops).
          if (!a.holdForBatch().isOk()) throw StepStopped{table};
        }
        if (run.taken) {
          for (std::uint32_t n; in >> n;) {
            if (!a.goTo(n).isOk() || a.isDeleted()) continue;
            const bool removed = a.remove().isOk();
            if (!a.writeBuffer().isOk() || !removed) throw StepStopped{table};
          }
          if (!a.writeOut().isOk()) throw StepStopped{table};
          return;
        }
        for (std::uint32_t n; in >> n;) {
          if (!a.goTo(n).isOk() || a.isDeleted()) continue;
          if (!REC_LOCK()) throw StepStopped{table};
          (void)a.goTo(n);
          if (a.isDeleted()) {
            (void)a.unlock();
            continue;
          }
          if (before) {
            (void)a.unlock();
            before(a, opKey + "/" + std::to_string(n));
            (void)a.goTo(n);
            if (!REC_LOCK()) throw StepStopped{table};
          }
          // A removal that did not reach the disk stops the run (not marked done).
          const bool removed = a.remove().isOk();
          if (!a.unlock().isOk() || !removed) throw StepStopped{table};
        }
        if (!a.writeOut().isOk()) throw StepStopped{table};
      });
}

void appendRows(PostingJournal& j, const std::string& opKey, const std::string& table, tb::WorkArea& a,
                std::size_t count, const std::function<void(tb::WorkArea&, std::size_t)>& fill,
                const std::function<bool(tb::WorkArea&)>& mine, bool keyCleared) {
  // In a resumed run an append not begun may still have been made: a power
  // cut can keep a row and lose the record that announced it.
  const bool begun = j.isBegun(opKey);
  bool resumed = j.resumed() && !begun;
  j.op(
      opKey,
      [&] {
        if (!a.isFileLocked()) (void)a.table().recount();
        return std::to_string(a.table().recordCount());
      },
      [&](const std::string&) {
        resumed = true;
        return false;
      },
      [&](const std::string& info) {
        SelectGuard keep;
        (void)tb::workAreas().select(a.number());
        if (resumed) {
          const std::uint32_t kept = std::uint32_t(std::strtoul(info.c_str(), nullptr, 10));
          // A row taken and left blank by the cut-off run goes too (the
          // count is that before its appends; none in older journals).
          if (!info.empty() && !removeBlankAppends(a, kept)) throw StepStopped{table};
          // The cut-off run's rows go first: those after the count its
          // begin record kept. Without it (lost with a power cut), those
          // after the table's count when that run began; where the run took
          // the key's earlier rows away first, every live row of the key.
          // Rows of other documents sharing the number are never touched.
          std::uint32_t after = kept;
          if (info.empty()) after = 0;
          else if (!begun && !keyCleared) after = j.rowsBefore(a.table().path()).value_or(kept);
          else if (!begun) after = 0;
          const int order = a.order();
          (void)a.setOrder(0);
          (void)a.table().recount();
          for (std::uint32_t n = after + 1; n <= a.table().recordCount(); ++n) {
            if (!a.goTo(n).isOk() || a.isDeleted() || !mine(a)) continue;
            if (!REC_LOCK()) throw StepStopped{table};
            const bool removed = a.remove().isOk();
            if (!a.unlock().isOk() || !removed) throw StepStopped{table};
          }
          (void)a.setOrder(order);
        }
        // Under a file lock (the caller's, or taken here for the run when no
        // other station holds a record or is half-way through an append) rows
        // go in without per-row locks and the indexes stay locked for the
        // run; otherwise each row takes its own, waiting as ADD_REC waits.
        struct RunLock {
          tb::WorkArea& a;
          bool taken = false;
          ~RunLock() {
            if (taken) (void)a.unlock();
          }
        } run{a};
        if (count > 1 && a.table().shared() && !a.isFileLocked() && a.lockFile().isOk()) {
          run.taken = true;
          if (!a.holdForBatch().isOk()) throw StepStopped{table};
        }
        const bool held = a.isFileLocked();
        for (std::size_t i = 0; i < count; ++i) {
          if (!ADD_REC()) throw StepStopped{table};
          fill(a, i);
          if (!(held ? a.writeBuffer() : a.unlock()).isOk()) throw StepStopped{table};
        }
        if (!a.writeOut().isOk()) throw StepStopped{table};
      });
}

bool fillRow(tb::WorkArea& a, const RowFields& fields) {
  bool ok = true;
  for (const auto& [name, v] : fields) {
    const int i = a.fieldIndex(name);
    if (i < 0) continue;
    // A flag kept as a number (1 for true) in some company tables.
    if (v.isLogical() && a.table().fields()[std::size_t(i)].type == 'N')
      ok = a.replace(name, platform::Value::number(v.flag() ? 1 : 0)).isOk() && ok;
    else
      ok = a.replace(name, v).isOk() && ok;
  }
  return ok;
}

bool putRow(tb::WorkArea& a, const RowFields& fields) {
  for (const auto& [name, v] : fields)
    if (!a.replace(name, v).isOk()) return false;
  return true;
}

namespace {

// The largest amount of the value's sign a field holds, without the sign (a
// minus takes one place).
std::string largestOf(int width, int decimals, double value) {
  return platform::numfmt::fieldLargest(value < 0 ? width - 1 : width, decimals);
}

}  // namespace

AmountCheck tooLarge(const tb::WorkArea& a, std::string_view field, double value) {
  const int i = a.fieldIndex(field);
  if (i < 0) return std::nullopt;
  const tb::Field& f = a.table().fields()[std::size_t(i)];
  if (f.type != 'N' && f.type != 'F') return std::nullopt;
  if (platform::numfmt::fitsField(value, f.length, f.decimals)) return std::nullopt;
  const std::string table = upper(std::filesystem::path(a.table().path()).stem().string());
  return TooLarge{table, f.name, largestOf(f.length, f.decimals, value), value < 0};
}

AmountCheck tooLarge(const tb::WorkArea& a, const RowFields& row) {
  for (const auto& [name, v] : row)
    if (v.isNumber())
      if (AmountCheck c = tooLarge(a, name, v.num())) return c;
  return std::nullopt;
}

AmountCheck tooLarge(std::string_view table, std::string_view field, double value) {
  const std::optional<tabledefs::TableDef> def = tabledefs::find(table);
  if (!def) return std::nullopt;
  for (const tb::FieldDef& f : def->fields) {
    if (upper(f.name) != upper(field)) continue;
    if ((f.type != 'N' && f.type != 'F') || platform::numfmt::fitsField(value, f.length, f.decimals)) return std::nullopt;
    return TooLarge{upper(std::string(table)), f.name, largestOf(f.length, f.decimals, value), value < 0};
  }
  return std::nullopt;
}

namespace {

// "999999999999.99" as the screens show amounts: "999,999,999,999.99".
std::string grouped(const std::string& plain) {
  const std::size_t point = plain.find('.');
  const std::string whole = plain.substr(0, point);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return point == std::string::npos ? out : out + plain.substr(point);
}

}  // namespace

std::string tooLargeMessage(std::string_view what, const TooLarge& t) {
  return t852("Iznos " + std::string(what) + " je prevelik (najviše ") + grouped(t.largest) + ") !";
}

std::string largestShown(const TooLarge& t) { return grouped(t.largest); }

std::string quantityTooLargeMessage(std::string_view what, const TooLarge& t) {
  const std::string subject = what.empty() ? "Količina" : "Količina " + std::string(what);
  if (t.negative) return t852(subject + " je premala (najmanje -") + grouped(t.largest) + ") !";
  return t852(subject + " je prevelika (najviše ") + grouped(t.largest) + ") !";
}

std::string stoppedMessage(std::string_view what, std::string_view table, bool written) {
  if (written)
    return t852("Prekinuto knjiženje ") + std::string(what) + " (" + std::string(table) +
           t852(") dovršit će se pri idućem otvaranju.");
  return t852("Datoteka ") + std::string(table) + t852(" nije dostupna - knjiženje ") + std::string(what) +
         t852(" nije provedeno; ponovite ga.");
}

namespace {
double g_packWait = 3;
}

void InPlaceStep::write(PostingJournal& j, const DocKey&) {
  j.op(
      table_ + "/" + name_, [] { return std::string(); }, [](const std::string&) { return false; },
      [&](const std::string&) { write_(); });
}

double packWait() { return g_packWait; }
void setPackWait(double seconds) { g_packWait = seconds; }

RowsStep::RowsStep(CompanyTable table, Matcher matches, Finder find, std::vector<RowFields> rows)
    : table_(std::move(table)), matches_(std::move(matches)), find_(std::move(find)), rows_(std::move(rows)) {}

RowsStep::~RowsStep() {
  if (packed_) (void)shareAgain(table_, g_packWait);
}

bool RowsStep::open() { return opened_.ensure(table_, openWait()); }

tb::WorkArea& RowsStep::area() {
  tb::WorkArea* a = areaOf(table_.alias());
  if (!a && !ensureOpen(table_, false, openWait())) throw StepStopped{table_.name};
  return a ? *a : *areaOf(table_.alias());
}

void RowsStep::keyRowsOf(tb::WorkArea& a, const DocKey& key, std::vector<std::uint32_t>& rows) const {
  if (find_) find_(a, key, rows);
  else scanFor([&](tb::WorkArea& w) { return matches_(w, key); })(a, rows);
}

void RowsStep::rowsOf(tb::WorkArea& a, const DocKey& key, std::vector<std::uint32_t>& rows) const {
  keyRowsOf(a, key, rows);
  if (keep_) keep_(a, key, rows);
}

void RowsStep::narrow(std::function<bool(tb::WorkArea&)> owns) {
  if (!owns) return;
  matches_ = [m = matches_, owns](tb::WorkArea& a, const DocKey& k) { return m(a, k) && owns(a); };
  if (find_)
    find_ = [f = find_, owns](tb::WorkArea& a, const DocKey& k, std::vector<std::uint32_t>& rows) {
      std::vector<std::uint32_t> all;
      f(a, k, all);
      for (std::uint32_t n : all)
        if (a.goTo(n).isOk() && owns(a)) rows.push_back(n);
    };
}

void RowsStep::remove(PostingJournal& j, const DocKey& key) {
  if (writeOnly_) return;
  cleared_ = true;
  const std::string op = opKey("/rm");
  const bool before = j.isDone(op);
  bool any = false;
  removeRows(j, op, table_.name, area(), [&](tb::WorkArea& a, std::vector<std::uint32_t>& rows) {
    rowsOf(a, key, rows);
    any = !rows.empty();
  });
  if (!before && any) {
    // The user sees why the save stands while another station has the table open.
    if (!packTable(table_, g_packWait, true, true)) throw StepStopped{table_.name};
    packed_ = true;
  }
}

AmountCheck RowsStep::checkAmounts() {
  for (const RowFields& r : rows_)
    if (AmountCheck c = tooLarge(area(), r)) return c;
  return std::nullopt;
}

void RowsStep::write(PostingJournal& j, const DocKey& key) {
  // Rows of the key the filter leaves to another document are never the run's.
  std::vector<std::uint32_t> others;
  if (keep_) {
    std::vector<std::uint32_t> kept;
    const int order = area().order();
    rowsOf(area(), key, kept);
    keyRowsOf(area(), key, others);
    (void)area().setOrder(order);
    std::erase_if(others, [&](std::uint32_t n) { return std::find(kept.begin(), kept.end(), n) != kept.end(); });
  }
  appendRows(
      j, opKey("/add"), table_.name, area(), rows_.size(),
      [&](tb::WorkArea& a, std::size_t i) { fillRow(a, rows_[i]); },
      [&](tb::WorkArea& a) {
        return matches_(a, key) && std::find(others.begin(), others.end(), a.recno()) == others.end();
      },
      cleared_);
  if (packed_) {
    (void)shareAgain(table_, g_packWait);
    packed_ = false;
  }
}

}  // namespace zolt::core
