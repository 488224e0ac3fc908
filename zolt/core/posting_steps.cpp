// posting_steps.cpp - the step runner and the repeatable row writes.
#include "zolt/core/posting_steps.h"

#include <cstdlib>
#include <sstream>

#include "zolt/core/net.h"

namespace zolt::core {

namespace tb = platform::tables;

PostingOutcome runSteps(const std::string& journalName, const DocKey& key, const std::vector<PostingStep*>& steps,
                        const StepRun& how) {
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
  for (PostingStep* s : steps)
    if (!s->open()) {
      out.failedTable = s->table();
      if (resumed) j.close();
      else j.finish();  // nothing was written
      return out;
    }
  try {
    if (!resumed) {
      std::vector<std::string> first = {"KEY", key.kind, std::to_string(key.number), std::to_string(key.date)};
      first.insert(first.end(), how.context.begin(), how.context.end());
      j.record(first);
    }
    if (how.remove)
      for (PostingStep* s : steps) s->remove(j, how.removeKey);
    if (how.write)
      for (PostingStep* s : steps) s->write(j, key);
  } catch (const StepStopped& stop) {
    out.failedTable = stop.table;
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
          // A mark that did not reach the file is not done: the finishing run makes it.
          if (!a.remove().isOk() || !a.writeBuffer().isOk()) {
            (void)a.unlock();
            throw StepStopped{table};
          }
          (void)a.unlock();
        }
        if (!a.commit().isOk()) throw StepStopped{table};
      });
  j.flush();  // record numbers may change after a pack: the done mark first
}

void appendRows(PostingJournal& j, const std::string& opKey, const std::string& table, tb::WorkArea& a,
                std::size_t count, const std::function<void(tb::WorkArea&, std::size_t)>& fill,
                const std::function<bool(tb::WorkArea&)>& mine) {
  bool resumed = false;
  j.op(
      opKey,
      [&] {
        // The row count as the appends begin: a row the cut-off run appended
        // and could not fill is after it, blank.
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
          // The earlier rows of the key went before the appends began, so
          // every live row of the key is the cut-off run's: it goes first,
          // with a blank row it appended after the count it began at.
          const bool counted = !info.empty();
          const std::uint32_t from = counted ? std::uint32_t(std::strtoul(info.c_str(), nullptr, 10)) : 0;
          const auto blank = [&a] {
            for (const tb::FieldDef& f : a.table().fields())
              if (!a.get(f.name).empty()) return false;
            return true;
          };
          const int order = a.order();
          (void)a.setOrder(0);
          (void)a.table().recount();
          for (std::uint32_t n = 1; n <= a.table().recordCount(); ++n) {
            if (!a.goTo(n).isOk() || a.isDeleted()) continue;
            if (!mine(a) && !(counted && n > from && blank())) continue;
            if (!REC_LOCK()) throw StepStopped{table};
            (void)a.remove();
            (void)a.unlock();
          }
          (void)a.setOrder(order);
        }
        // Under the caller's file lock a row is appended without the append lock.
        const bool held = a.isFileLocked();
        for (std::size_t i = 0; i < count; ++i) {
          if (held ? !a.appendBlank().isOk() : !ADD_REC()) throw StepStopped{table};
          fill(a, i);
          if (!(held ? a.writeBuffer() : a.unlock()).isOk()) throw StepStopped{table};
        }
        (void)a.commit();
      });
}

void fillRow(tb::WorkArea& a, const RowFields& fields) {
  for (const auto& [name, v] : fields) {
    const int i = a.fieldIndex(name);
    if (i < 0) continue;
    // A flag kept as a number (1 for true) in some company tables.
    if (v.isLogical() && a.table().fields()[std::size_t(i)].type == 'N')
      (void)a.replace(name, platform::Value::number(v.flag() ? 1 : 0));
    else
      (void)a.replace(name, v);
  }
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

void RowsStep::remove(PostingJournal& j, const DocKey& key) {
  if (writeOnly_) return;
  const std::string op = opKey("/rm");
  const bool before = j.isDone(op);
  bool any = false;
  removeRows(j, op, table_.name, area(), [&](tb::WorkArea& a, std::vector<std::uint32_t>& rows) {
    if (find_) find_(a, key, rows);
    else scanFor([&](tb::WorkArea& w) { return matches_(w, key); })(a, rows);
    any = !rows.empty();
  });
  if (!before && any) {
    if (!packTable(table_, g_packWait, true)) throw StepStopped{table_.name};
    packed_ = true;
  }
}

void RowsStep::write(PostingJournal& j, const DocKey& key) {
  appendRows(
      j, opKey("/add"), table_.name, area(), rows_.size(),
      [&](tb::WorkArea& a, std::size_t i) { fillRow(a, rows_[i]); }, [&](tb::WorkArea& a) { return matches_(a, key); });
  if (packed_) {
    (void)shareAgain(table_, g_packWait);
    packed_ = false;
  }
}

}  // namespace zolt::core
