// crash_repair_test.cpp - a writer stopped at any write (the fault layer) or
// killed (SIGKILL, real processes) leaves no record invisible: the next open of
// the indexes, without a reindex, finds every record under its own key.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "zolt/core/platform/tables/intent.h"
#include "zolt/core/platform/tables/ntx_store.h"
#include "zolt/core/platform/tables/tests/faults.h"
#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/tables/tests/worker.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::tables {
namespace {

using testing::Faults;
using testing::startWorker;
using testing::TempDir;
using testing::waitWorker;

// Three indexes: a text key, a number key and a text key of live records only.
struct Tables {
  explicit Tables(const TempDir& dir)
      : dbf(dir.file("promet.dbf")), sif(dir.file("p_sif.ntx")), br(dir.file("p_br.ntx")),
        live(dir.file("p_live.ntx")) {}
  std::string dbf, sif, br, live;

  // `rows` records; the keys are spread so that pages are full and a new key splits one.
  void create(int rows) const {
    ASSERT_TRUE(DbfTable::create(dbf, {{"SIFRA", 'C', 10, 0}, {"BR", 'N', 8, 0}}, true).isOk());
    WorkAreas s;
    ASSERT_TRUE(s.use(dbf, {.share = lock::Share::Exclusive}).isOk());
    WorkArea& w = s.current();
    for (int i = 1; i <= rows; ++i) {
      ASSERT_TRUE(w.appendBlank().isOk());
      char key[16];
      std::snprintf(key, sizeof key, "K%05d", i * 2);
      ASSERT_TRUE(w.replace("SIFRA", Value::character(key)).isOk());
      ASSERT_TRUE(w.replace("BR", Value::number(i * 2)).isOk());
    }
    ASSERT_TRUE(w.createIndex(sif, "SIFRA").isOk());
    ASSERT_TRUE(w.createIndex(br, "STR(BR,8)", {.additive = true}).isOk());
    ASSERT_TRUE(w.createIndex(live, "SIFRA", {.forExpression = "!DELETED()", .additive = true}).isOk());
  }

  Status open(WorkAreas& s, lock::Share share) const {
    ZOLT_TRY(s.use(dbf, {.share = share}));
    for (const auto* p : {&sif, &br, &live}) ZOLT_TRY(s.current().openIndex(*p));
    return Status::ok();
  }
};

// Every index verifies and holds exactly its records, each once under its own key.
void expectConsistent(WorkArea& w, const std::string& where) {
  for (int i = 0; i < w.indexCount(); ++i) {
    std::vector<NtxEntry> entries;
    Status s = w.index(i).check(&entries);
    ASSERT_TRUE(s.isOk()) << where << ": " << s.message();
    std::vector<NtxEntry> expected;
    for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
      ASSERT_TRUE(w.goTo(n).isOk());
      if (i == 2 && w.isDeleted()) continue;  // the index of live records
      std::string key;
      ASSERT_TRUE(w.currentKey(i, key).isOk());
      expected.push_back({key, n});
    }
    auto byRecord = [](const NtxEntry& a, const NtxEntry& b) { return a.recno < b.recno; };
    std::sort(entries.begin(), entries.end(), byRecord);
    EXPECT_EQ(entries, expected) << where << ": " << w.index(i).path();
  }
  // And seeking its own key finds every record (the text index, in order 1).
  ASSERT_TRUE(w.setOrder(1).isOk());
  for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
    ASSERT_TRUE(w.goTo(n).isOk());
    const Value key = w.get("SIFRA");
    ASSERT_TRUE(w.seek(key).isOk());
    EXPECT_TRUE(w.found()) << where << ": record " << n << " " << key.text();
  }
}

struct Step {
  const char* name;
  std::function<Status(WorkArea&, bool shared)> run;
};

std::string trimRight(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

Status lockIfShared(WorkArea& w, bool shared) { return shared ? w.lockRecord() : Status::ok(); }

const Step kSteps[] = {
    {"append (splits a page)",
     [](WorkArea& w, bool) {
       ZOLT_TRY(w.appendBlank());
       ZOLT_TRY(w.replace("SIFRA", Value::character("K00051")));
       ZOLT_TRY(w.replace("BR", Value::number(51)));
       return w.commit();
     }},
    {"second append (inside the first one's intent span)",
     [](WorkArea& w, bool) {
       for (const char* key : {"K00041", "K00053"}) {
         ZOLT_TRY(w.appendBlank());
         ZOLT_TRY(w.replace("SIFRA", Value::character(key)));
         ZOLT_TRY(w.replace("BR", Value::number(std::atoi(key + 1))));
         ZOLT_TRY(w.unlock());
       }
       return w.commit();
     }},
    {"key change",
     [](WorkArea& w, bool shared) {
       ZOLT_TRY(w.goTo(5));
       ZOLT_TRY(lockIfShared(w, shared));
       ZOLT_TRY(w.replace("SIFRA", Value::character("K00999")));
       ZOLT_TRY(w.replace("BR", Value::number(999)));
       return w.commit();
     }},
    {"delete",
     [](WorkArea& w, bool shared) {
       ZOLT_TRY(w.goTo(7));
       ZOLT_TRY(lockIfShared(w, shared));
       ZOLT_TRY(w.remove());
       return w.commit();
     }},
};

// Each step is stopped after its 1st, 2nd ... write (every later write is
// lost too), then the table and its indexes are opened by a new session.
TEST(CrashRepair, StoppedAfterEveryWriteLeavesNothingInvisible) {
  TempDir dir;
  Tables t(dir);
  (void)takeRepairNotices();
  Faults::truncates = true;
  for (lock::Share share : {lock::Share::Shared, lock::Share::Exclusive}) {
    const bool shared = share == lock::Share::Shared;
    for (const Step& step : kSteps) {
      // The writes of the uninterrupted step.
      t.create(152);  // three full leaves in the text index
      int total = 0;
      {
        WorkAreas s;
        ASSERT_TRUE(t.open(s, share).isOk());
        FileMethodsGuard g(Faults::methods());
        Faults::countdown = -1;
        Faults::calls = 0;
        ASSERT_TRUE(step.run(s.current(), shared).isOk()) << step.name;
        total = Faults::calls;
      }
      ASSERT_GT(total, 1) << step.name;
      if (shared && std::string(step.name).starts_with("append")) {
        EXPECT_TRUE(fileExists(ntxJournalPathFor(t.sif))) << "the append should change several pages";
      }
      for (int stopAt = 0; stopAt <= total; ++stopAt) {
        const std::string where = std::string(shared ? "shared " : "exclusive ") + step.name + ", stopped at write " +
                                  std::to_string(stopAt);
        t.create(152);  // three full leaves in the text index
        {
          WorkAreas s;
          ASSERT_TRUE(t.open(s, share).isOk());
          FileMethodsGuard g(Faults::methods());
          Faults::countdown = stopAt;
          Faults::dies = true;
          Faults::dead = false;
          (void)step.run(s.current(), shared);
          (void)s.closeAll();  // its writes fail too: the files stay as at the stop
          Faults::countdown = -1;
          Faults::dead = false;
        }
        WorkAreas s;
        ASSERT_TRUE(t.open(s, lock::Share::Shared).isOk()) << where;
        expectConsistent(s.current(), where);
        if (HasFailure()) return;
      }
    }
  }
  Faults::truncates = false;
  // Stopped exclusive work is redone by the user: the program is told so.
  EXPECT_FALSE(takeRepairNotices().empty());
}

// A disk that refuses every write from the Nth on, then has room again, while
// the same shared open goes on: before the open is used again its table and
// indexes agree, an append whose fields never reached the disk leaves no live
// blank row, and another station counts the same records.
TEST(CrashRepair, RefusedWritesLeaveTheSameOpenAgreeing) {
  TempDir dir;
  Tables t(dir);
  for (const Step& step : kSteps) {
    t.create(152);
    int total = 0;
    {
      WorkAreas s;
      ASSERT_TRUE(t.open(s, lock::Share::Shared).isOk());
      FileMethodsGuard g(Faults::methods());
      Faults::countdown = -1;
      Faults::calls = 0;
      ASSERT_TRUE(step.run(s.current(), true).isOk()) << step.name;
      total = Faults::calls;
    }
    for (int refusedFrom = 0; refusedFrom < total; ++refusedFrom) {
      const std::string where = std::string(step.name) + ", writes refused from " + std::to_string(refusedFrom);
      t.create(152);
      WorkAreas s;
      ASSERT_TRUE(t.open(s, lock::Share::Shared).isOk()) << where;
      WorkArea& w = s.current();
      {
        FileMethodsGuard g(Faults::methods());
        Faults::countdown = refusedFrom;
        Faults::dies = true;
        Faults::dead = false;
        (void)step.run(w, true);
        Faults::countdown = -1;
        Faults::dead = false;
      }
      ASSERT_TRUE(w.unlock().isOk()) << where;
      expectConsistent(w, where);
      std::uint32_t liveBlank = 0;
      for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
        ASSERT_TRUE(w.goTo(n).isOk());
        if (!w.isDeleted() && trimRight(w.get("SIFRA").text()).empty()) ++liveBlank;
      }
      EXPECT_EQ(liveBlank, 0u) << where;
      WorkAreas other;
      ASSERT_TRUE(t.open(other, lock::Share::Shared).isOk()) << where;
      EXPECT_EQ(other.current().recordCount(), w.recordCount()) << where;
      if (HasFailure()) return;
    }
  }
}

// A set intent slot of a gone station that names an index nobody has opened
// since waits for that index; the slot is not reused meanwhile.
TEST(CrashRepair, IntentWaitsForItsIndexAndIsNotReused) {
  TempDir dir;
  Tables t(dir);
  t.create(10);
  IntentLog::Intent in;
  in.recno = 3;
  in.entries = {{intentIndexName(t.sif), true, "K00006    ", false}, {"OTHER.NTX", false, "", false}};
  {
    IntentLog gone;
    ASSERT_TRUE(gone.begin(t.dbf, in).isOk());
  }  // its lock dies with it
  IntentLog next;
  ASSERT_TRUE(next.begin(t.dbf, in).isOk());
  std::uint64_t size = 0;
  ASSERT_TRUE(std::filesystem::exists(intentPathFor(t.dbf)));
  size = std::filesystem::file_size(intentPathFor(t.dbf));
  EXPECT_GT(size, IntentLog::kSlotSize) << "the waiting slot was taken again";
  int repaired = 0;
  auto count = [&](const IntentLog::Intent& i, const IntentLog::Entry&, bool& done) {
    EXPECT_EQ(i.recno, 3u);
    ++repaired;
    done = true;
    return Status::ok();
  };
  ASSERT_TRUE(IntentLog::recover(t.dbf, intentIndexName(t.sif), count).isOk());
  EXPECT_EQ(repaired, 1) << "only the gone station's slot, not the live one";
  ASSERT_TRUE(IntentLog::recover(t.dbf, intentIndexName(t.sif), count).isOk());
  EXPECT_EQ(repaired, 1) << "done for that index";
}

// Real processes: a shared writer killed with SIGKILL while a second one keeps
// appending; after each kill the indexes are right without a reindex and
// nothing the second writer wrote is lost.
TEST(CrashRepair, KilledSharedWriterNextToASecondOne) {
  TempDir dir;
  Tables t(dir);
  t.create(0);
  constexpr int kRounds = 5, kEach = 200;
  for (int round = 0; round < kRounds; ++round) {
    const std::string tag(1, char('A' + round));
    pid_t victim = startWorker({"appendforever", t.dbf, t.sif, t.br, t.live});
    pid_t steady = startWorker({"append", t.dbf, std::to_string(kEach), tag, t.sif, t.br, t.live});
    ASSERT_GT(victim, 0);
    ASSERT_GT(steady, 0);
    {
      DbfTable watch;
      ASSERT_TRUE(watch.open(t.dbf, lock::Share::Shared, true).isOk());
      const std::uint32_t start = watch.recordCount();
      for (int i = 0; i < 200000 && watch.recordCount() < start + 100 + 37 * std::uint32_t(round); ++i) {
        ASSERT_TRUE(watch.recount().isOk());
        ::usleep(50);
      }
    }
    ::kill(victim, SIGKILL);
    EXPECT_EQ(waitWorker(victim), -1);
    EXPECT_EQ(waitWorker(steady), 0);

    WorkAreas s;
    ASSERT_TRUE(t.open(s, lock::Share::Shared).isOk());
    WorkArea& w = s.current();
    expectConsistent(w, "round " + std::to_string(round));
    std::map<std::string, int> steadyKeys;
    for (std::uint32_t n = 1; n <= w.recordCount(); ++n) {
      ASSERT_TRUE(w.goTo(n).isOk());
      const std::string k = w.get("SIFRA").text();
      if (k.starts_with(tag)) ++steadyKeys[k];
    }
    EXPECT_EQ(steadyKeys.size(), std::size_t(kEach)) << "round " << round;
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace zolt::platform::tables
