// reorg_test.cpp - the reorganisation on a fixture company: deleted and
// blank-code rows, stale indexes, a deleted register row, a busy, a missing
// and a damaged table; interrupted runs (a hook between steps, SIGKILL of a
// child in the middle of the work) followed by a clean run. Afterwards every
// index of every table agrees with an index built afresh from its table.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "service_fixture.h"
#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/ntx.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/service/reorg.h"

namespace zolt::service::testing {
namespace {

namespace fs = std::filesystem;
namespace td = core::tabledefs;

class Reorg : public ServiceTest {
 protected:
  // Every index of every defined table of the company folder holds exactly
  // the entries an index built now from the table holds.
  void expectIndexesAgree() {
    const fs::path folder = dir_ / "JADRAN" / "DBF";
    int checked = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (core::upper(e.path().extension().string()) != ".DBF") continue;
      std::optional<td::TableDef> def = td::find(e.path().stem().string());
      if (!def) continue;
      for (const td::Index& ix : def->indexes) {
        SCOPED_TRACE(def->name + " " + ix.file);
        const fs::path file = folder / (ix.file + ".ntx");
        tb::WorkAreas wa;
        ASSERT_TRUE(wa.use(e.path().string()).isOk());
        tb::WorkArea& a = wa.current();
        ASSERT_TRUE(a.openIndex(file.string()).isOk());
        std::vector<tb::NtxEntry> have, want;
        ASSERT_TRUE(a.index(0).check(&have).isOk());
        const fs::path fresh = fs::temp_directory_path() / ("zolt-reorg-check-" + std::to_string(getpid()) + ".ntx");
        tb::IndexOptions o;
        o.additive = true;
        ASSERT_TRUE(a.createIndex(fresh.string(), ix.key, o).isOk());
        ASSERT_TRUE(a.index(1).check(&want).isOk());
        (void)wa.closeAll();
        fs::remove(fresh);
        EXPECT_EQ(have, want);
        EXPECT_EQ(have.size(), records(e.path().string()));
        ++checked;
      }
    }
    EXPECT_GT(checked, 8);
  }

  void append(const std::string& table, std::initializer_list<std::pair<const char*, const char*>> values) {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf(table), {"", tb::lock::Share::Exclusive}).isOk());
    ASSERT_TRUE(wa.current().appendBlank().isOk());
    for (const auto& [f, v] : values) ASSERT_TRUE(wa.current().replace(f, Value::character(v)).isOk());
    (void)wa.closeAll();
  }
  void removeRecord(const std::string& table, std::uint32_t n) {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf(table), {"", tb::lock::Share::Exclusive}).isOk());
    ASSERT_TRUE(wa.current().goTo(n).isOk());
    ASSERT_TRUE(wa.current().remove().isOk());
    (void)wa.closeAll();
  }
  std::multiset<std::string> live(const std::string& table, const char* field) {
    std::multiset<std::string> out;
    forEach(dbf(table), [&](tb::WorkArea& a) {
      if (!a.isDeleted()) out.insert(text(a, field));
    });
    return out;
  }
};

TEST_F(Reorg, DropsDeletedAndBlankCodeRowsRestoresRegisterRowsAndRebuildsEveryIndex) {
  const auto cards = live("skl_1.dbf", "SIF_PRO1");
  const auto partners = live("adr_1.dbf", "SIFRA1");
  append("skl_1.dbf", {{"NAZIV1", "Kartica bez šifre"}});
  removeRecord("skl_1.dbf", 2);
  append("adr_1.dbf", {{"PODUZECE", "Partner bez šifre"}});
  append("GRPR.dbf", {{"GR_PR", "ZZZ"}});  // appended without the index open
  append("GRPR.dbf", {{"GR_PR", "AAA"}});
  removeRecord("SKL_ID.dbf", 1);
  std::multiset<std::string> expectedCards = cards;
  std::string second;
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("skl_1.dbf")).isOk());
    (void)wa.current().goTo(2);
    second = text(wa.current(), "SIF_PRO1");
    (void)wa.closeAll();
  }
  expectedCards.erase(expectedCards.find(second));

  ReorgResult r = reorganise();
  EXPECT_TRUE(r.busy.empty());
  EXPECT_EQ(live("skl_1.dbf", "SIF_PRO1"), expectedCards);
  EXPECT_EQ(records(dbf("skl_1.dbf")), expectedCards.size()) << "packed";
  EXPECT_EQ(live("adr_1.dbf", "SIFRA1"), partners);
  EXPECT_EQ(records(dbf("adr_1.dbf")), partners.size());
  bool deleted = false;
  forEach(dbf("SKL_ID.dbf"), [&](tb::WorkArea& a) { deleted |= a.isDeleted(); });
  EXPECT_FALSE(deleted) << "the register row is restored";
  for (const char* t : {"ADR_ID", "adr_1", "SKL_ID", "skl_1", "GRPR", "PODNOZ", "PRODAV"})
    EXPECT_NE(std::find_if(r.done.begin(), r.done.end(), [t](const std::string& d) { return core::upper(d) == core::upper(t); }),
              r.done.end())
        << t;
  expectIndexesAgree();
  for (int n = 1; n <= 10; ++n) EXPECT_FALSE(tb::workAreas().area(n).isOpen());
}

// A ledger index left with its keys cut to the blank record's 8 bytes (an
// older build sized it so) is built whole: the keys hold partner and date.
TEST_F(Reorg, ALedgerIndexWithCutKeysIsBuiltWhole) {
  const std::string ntx = dbf("a_anlt.ntx");
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("A_ANLT.dbf")).isOk());
    tb::WorkArea& a = wa.current();
    ASSERT_GT(a.table().recordCount(), 1u);
    const auto key = platform::expr::Expression::compile(td::find("A_ANLT")->indexes[0].key);
    tb::NtxKeyList keys(8);
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip())
      keys.add(key.evaluate(a.resolver()).text(), a.recno());
    (void)wa.closeAll();
    tb::NtxKeyInfo info;
    info.expression = td::find("A_ANLT")->indexes[0].key;
    info.keyLength = 8;
    tb::NtxIndex cut;
    ASSERT_TRUE(cut.create(ntx, info, keys).isOk());
    ASSERT_TRUE(cut.close().isOk());
  }
  ReorgResult r = reorganise();
  EXPECT_NE(std::find(r.done.begin(), r.done.end(), "A_ANLT"), r.done.end());
  tb::NtxIndex whole;
  ASSERT_TRUE(whole.open(ntx, true).isOk());
  EXPECT_EQ(whole.keyLength(), 24);
  (void)whole.close();
  expectIndexesAgree();
}

TEST_F(Reorg, JournalRowsMarkedXxxGo) {
  // The system's journal when it is defined, else one of the same keys.
  std::optional<td::TableDef> def = td::find("STATIST");
  const bool defined = def.has_value();
  if (!defined) {
    def = td::TableDef{};
    def->name = "STATIST";
    def->folder = "dbf";
    def->fields = {{"SKLAD", 'C', 10, 0}, {"SIF_PRO1", 'C', 15, 0}, {"DOK", 'C', 3, 0}, {"BR_DOK", 'N', 8, 0}};
    def->indexes = {{"STATIST", "SKLAD+SIF_PRO1"}, {"STATIST2", "DOK+STR(BR_DOK)"}};
  }
  fs::remove(dbf(def->name + ".dbf"));
  ASSERT_TRUE(td::create(*def, dbf(def->name + ".dbf")).isOk());
  append(def->name + ".dbf", {{"DOK", "FAK"}, {"SIF_PRO1", "1001"}});
  append(def->name + ".dbf", {{"DOK", "XXX"}, {"SIF_PRO1", "1002"}});
  append(def->name + ".dbf", {{"DOK", "KAL"}, {"SIF_PRO1", "1003"}});
  if (defined) {
    reorganise();
  } else {
    reorganiseTable(*def, true);
  }
  EXPECT_EQ(live(def->name + ".dbf", "DOK"), (std::multiset<std::string>{"FAK", "KAL"}));
  EXPECT_EQ(records(dbf(def->name + ".dbf")), 2u);
  for (const td::Index& index : def->indexes) {
    const std::string ix = index.file + ".ntx";
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf(def->name + ".dbf")).isOk());
    ASSERT_TRUE(wa.current().openIndex(dbf(ix)).isOk()) << ix;
    std::vector<tb::NtxEntry> entries;
    ASSERT_TRUE(wa.current().index(0).check(&entries).isOk());
    EXPECT_EQ(entries.size(), 2u) << ix;
  }
}

TEST_F(Reorg, BusyTableIsSkippedMissingAndDamagedOnesAreNamedAndLeftAlone) {
  // A damaged header: the record length does not fit the fields.
  std::string damaged = bytes(dbf("PRODAV.dbf"));
  damaged[10] = '\x01';
  damaged[11] = '\x00';
  { std::ofstream(dbf("PRODAV.dbf"), std::ios::binary | std::ios::trunc) << damaged; }
  fs::remove(dbf("adr_1.dbf"));
  const std::string podnozIndex = bytes(dbf("podnoz.ntx"));
  tb::WorkAreas station2;
  ASSERT_TRUE(station2.use(dbf("PODNOZ.dbf")).isOk());

  kit().pause(5.5);  // the 5-second wait for PODNOZ runs out
  expectScreen("busy", "PODNOZ");
  kit().keys("Enter");
  expectScreen("end alert", "adr_1");
  kit().check("names the damaged table", [](const con::Screen& s) {
    return s.dump().find("PRODAV") != std::string::npos ? "" : "PRODAV not named";
  });
  kit().check("names the table it skipped", [](const con::Screen& s) {
    const std::string d = s.dump();
    const auto title = d.find("Nisu reorganizirane (koristi ih druga radna stanica):");
    if (title == std::string::npos) return "no list of skipped tables on\n" + d;
    const auto missing = d.find("Nisu reorganizirane (ne postoje ili su oštećene):");
    const auto podnoz = d.find("PODNOZ", title);
    return podnoz != std::string::npos && podnoz < missing ? std::string() : "PODNOZ not listed as skipped on\n" + d;
  });
  kit().keys("Enter");
  SER_REI();
  expectScriptClean();
  (void)station2.closeAll();

  EXPECT_EQ(bytes(dbf("PRODAV.dbf")), damaged) << "the damaged file is left byte for byte";
  EXPECT_EQ(bytes(dbf("podnoz.ntx")), podnozIndex) << "the busy table's index stays";
  EXPECT_FALSE(fs::exists(dbf("adr_1.dbf")));
  // The rest was done.
  std::uint32_t groups = records(dbf("GRPR.dbf"));
  EXPECT_GT(groups, 0u);
  EXPECT_FALSE(kit().tones().tones().empty());
}

// The new index files take their names while the reorganisation still holds
// the table: a second station that saves at that moment (the renames held
// back in the file layer) is kept out until they are in place, and its row
// then stands under every key of every index.
std::function<void(const std::string& from)> g_beforeRename;
int heldRename(const char* from, const char* to) {
  if (g_beforeRename) g_beforeRename(from);
  return tb::posixFileMethods().rename(from, to);
}

TEST_F(Reorg, IndexesArePutInPlaceWhileTheTableIsHeld) {
  const std::optional<td::TableDef> def = td::find("FAKT_ARH");
  ASSERT_TRUE(def);
  ASSERT_EQ(def->indexes.size(), 3u);
  int saved = 0, refused = 0;
  // Station 2 saves an archive row with every index of the table open.
  auto save = [&] {
    tb::WorkAreas station2;
    tb::Status s = station2.use(dbf("FAKT_ARH.dbf"));
    if (!s.isOk()) {
      EXPECT_TRUE(s.isConflict()) << s.message();
      ++refused;
      return;
    }
    tb::WorkArea& a = station2.current();
    for (const td::Index& ix : def->indexes) ASSERT_TRUE(a.openIndex(dbf(ix.file + ".ntx")).isOk()) << ix.file;
    ASSERT_TRUE(a.appendBlank().isOk());
    ASSERT_TRUE(a.replace("BR_FAK", Value::number(9000 + saved)).isOk());
    ASSERT_TRUE(a.replace("SIF_PRO1", Value::character("ZZ" + std::to_string(saved))).isOk());
    ASSERT_TRUE(a.replace("DAT_FAK", Value::date(platform::dates::fromYmd(2026, 3, 31))).isOk());
    ASSERT_TRUE(a.unlock().isOk());
    (void)station2.closeAll();
    ++saved;
  };
  const std::uint32_t before = records(dbf("FAKT_ARH.dbf"));
  g_beforeRename = [&](const std::string& from) {
    const std::string name = core::upper(fs::path(from).filename().string());
    if (name.rfind("FAKT_AR", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".NEW") save();
  };
  tb::FileMethods m = tb::posixFileMethods();
  m.rename = heldRename;
  {
    tb::FileMethodsGuard guard(m);
    const ReorgResult r = reorganise();
    EXPECT_NE(std::find(r.done.begin(), r.done.end(), "FAKT_ARH"), r.done.end());
  }
  g_beforeRename = {};
  EXPECT_EQ(saved, 0) << "no station writes while the indexes are being replaced";
  EXPECT_EQ(refused, 3) << "once at each index put in place";
  // The station's wait ends once the table is let go.
  save();
  save();
  EXPECT_EQ(records(dbf("FAKT_ARH.dbf")), before + 2);
  expectIndexesAgree();
}

// An interruption after every step of two tables, then a clean run.
TEST_F(Reorg, InterruptedRunLosesNothingAndTheNextRunMakesItConsistent) {
  append("skl_1.dbf", {{"NAZIV1", "bez šifre"}});
  removeRecord("skl_1.dbf", 1);
  std::multiset<std::string> cards = live("skl_1.dbf", "SIF_PRO1");
  cards.erase(cards.find(""));
  const auto groups = live("GRPR.dbf", "GR_PR");
  for (const char* table : {"skl_1", "grpr"})
    for (int at = 1; at <= 5; ++at) {
      SCOPED_TRACE(std::string(table) + " step " + std::to_string(at));
      setReorgStepHook([&](const std::string& t, int s) {
        if (core::upper(t) == core::upper(table) && s == at) throw std::runtime_error("killed");
      });
      EXPECT_THROW(reorganise(), std::runtime_error);
      setReorgStepHook({});
      EXPECT_EQ(live("GRPR.dbf", "GR_PR"), groups);
      reorganise();
      EXPECT_EQ(live("skl_1.dbf", "SIF_PRO1"), cards);
      EXPECT_EQ(live("GRPR.dbf", "GR_PR"), groups);
      expectIndexesAgree();
    }
}

// A child reorganises a larger stock table and is killed at growing delays,
// in the middle of a pack or an index build.
TEST_F(Reorg, KilledChildLeavesEveryTableWholeForTheNextRun) {
  std::multiset<std::string> cards;
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("skl_1.dbf"), {"", tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = wa.current();
    for (int i = 0; i < 20000; ++i) {
      ASSERT_TRUE(a.appendBlank().isOk());
      const std::string code = "K" + std::to_string(100000 + i);
      (void)a.replace("SIF_PRO1", Value::character(code));
      (void)a.replace("NAZIV1", Value::character("Artikl " + std::to_string(i)));
      if (i % 7 == 0) (void)a.remove();
    }
    (void)wa.closeAll();
  }
  for (const auto& c : live("skl_1.dbf", "SIF_PRO1")) cards.insert(c);
  for (int delayMs : {3, 10, 25, 60}) {
    SCOPED_TRACE(delayMs);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      reorganise();
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Whatever the child reached, no live record is lost.
    EXPECT_EQ(live("skl_1.dbf", "SIF_PRO1"), cards);
    reorganise();
    EXPECT_EQ(live("skl_1.dbf", "SIF_PRO1"), cards);
    EXPECT_EQ(records(dbf("skl_1.dbf")), cards.size());
  }
  expectIndexesAgree();
}

}  // namespace
}  // namespace zolt::service::testing
