// The built-in table definitions: parsing, templates, and tables created from them.
#include "zolt/core/tabledefs/tabledefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/platform/tables/ntx.h"
#include "zolt/core/platform/tables/restart_repair.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"

namespace td = zolt::core::tabledefs;
namespace tb = zolt::platform::tables;
namespace fs = std::filesystem;

TEST(TableDefs, ParseErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;  // expected part of the message; "" = parses
  };
  const Case cases[] = {
      {"folder dbf\nfield A C 3\nindex x A\nROW\nA = 1\n", ""},
      {"field A C 3\n", "no folder line"},
      {"folder dbf\n", "no fields"},
      {"folder disk\nfield A C 3\n", "T.tbl:1: unknown folder kind"},
      {"folder dbf\nfield A C x\n", "T.tbl:2: field width"},
      {"folder dbf\nfield A Q 3\n", "T.tbl:1:"},
      {"folder dbf\nfields A C 3\n", "T.tbl:2: unknown line"},
      {"folder dbf\nfield A C 3\nROW\nno equals here\n", "T.tbl:4: expected ROW"},
      {"template T\nfolder dbf\nfield A C 3\n", "template name"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto t = td::parse("T", c.text, error);
    if (*c.error == 0) {
      EXPECT_TRUE(t) << c.text << " -> " << error;
    } else {
      EXPECT_FALSE(t) << c.text;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
  }
}

TEST(TableDefs, RowsAndMemoLineBreaks) {
  std::string error;
  auto t = td::parse("T", "folder dbf\nfield A C 3\nfield M M 10\nROW\nA = x=y\nM = a\\nb\nROW\nA = 2\n", error);
  ASSERT_TRUE(t) << error;
  ASSERT_EQ(t->rows.size(), 2u);
  EXPECT_EQ(t->rows[0][0], (std::pair<std::string, std::string>{"A", "x=y"}));
  EXPECT_EQ(t->rows[0][1].second, "a\r\nb");
}

TEST(TableDefs, TemplatesResolveByNumberOnly) {
  auto skl = td::find("SKL_12");
  ASSERT_TRUE(skl);
  EXPECT_EQ(skl->name, "skl_12");
  ASSERT_FALSE(skl->indexes.empty());
  EXPECT_EQ(skl->indexes[0].file, "s_s1_12");
  EXPECT_FALSE(skl->isTemplate());
  EXPECT_FALSE(td::find("skl_"));
  EXPECT_FALSE(td::find("skl_x"));
  EXPECT_FALSE(td::find("skl_1a"));
  EXPECT_TRUE(td::find("skl_id"));  // a plain table whose name starts like the template
  EXPECT_EQ(td::find("Skl_Id")->name, "SKL_ID");
  EXPECT_FALSE(td::find("NO_SUCH"));
  for (const auto& d : td::all()) EXPECT_FALSE(d.fields.empty()) << d.name;
}

TEST(TableDefs, CreateAndRebuildMissingIndexes) {
  fs::path dir = fs::temp_directory_path() / ("tabledefs_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto def = td::find("adr_7");
  ASSERT_TRUE(def);
  fs::path dbf = dir / "adr_7.dbf";
  ASSERT_TRUE(td::create(*def, dbf).isOk());
  EXPECT_EQ(td::create(*def, dbf).code(), tb::Code::Exists);
  auto paths = td::indexPaths(*def, dbf);
  ASSERT_EQ(paths.size(), def->indexes.size());
  for (const auto& p : paths) EXPECT_TRUE(fs::exists(p)) << p;

  // A row added with every index open, then one index file lost: only that one is built again.
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(dbf.string(), {}).isOk());
    for (const auto& p : paths) ASSERT_TRUE(s.current().openIndex(p.string()).isOk());
    ASSERT_TRUE(s.current().appendBlank().isOk());
    ASSERT_TRUE(s.current().replace(def->indexes[0].key, zolt::platform::Value::character("42")).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  auto kept = fs::last_write_time(paths[1]);
  fs::remove(paths[0]);
  ASSERT_TRUE(td::createMissingIndexes(*def, dbf).isOk());
  EXPECT_EQ(fs::last_write_time(paths[1]), kept);
  tb::WorkAreas s;
  ASSERT_TRUE(s.use(dbf.string(), {}).isOk());
  ASSERT_TRUE(s.current().openIndex(paths[0].string()).isOk());
  ASSERT_TRUE(s.current().seek(zolt::platform::Value::character("42")).isOk());
  EXPECT_TRUE(s.current().found());
  EXPECT_EQ(s.current().recno(), 1u);
  (void)s.closeAll();
  fs::remove_all(dir);
}

namespace {

using zolt::platform::Value;

fs::path freshDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The widest value a field holds: every character used, every digit a nine
// (as many as a number keeps exactly), the last day of a year.
Value fullValue(const tb::FieldDef& f) {
  switch (f.type) {
    case 'C': return Value::character(std::string(std::size_t(f.length), 'Z'));
    case 'N': {
      const int digits = std::min(15, f.decimals > 0 ? f.length - 1 : f.length);
      const int whole = std::max(0, digits - f.decimals);
      double v = 0;
      for (int i = 0; i < whole; ++i) v = v * 10 + 9;
      for (int i = 0; i < f.decimals && whole + i < digits; ++i) v += 9 / std::pow(10.0, i + 1);
      return Value::number(v, f.length, f.decimals);
    }
    case 'D': return Value::date(zolt::platform::dates::fromYmd(2026, 12, 31));
    case 'L': return Value::logical(true);
    default: return Value::memo("Z");
  }
}

std::vector<int> keyLengths(tb::WorkArea& a) {
  std::vector<int> n;
  for (int i = 0; i < a.indexCount(); ++i) n.push_back(a.index(i).keyLength());
  return n;
}

}  // namespace

// Every index the system defines holds the widest key its fields give, uncut:
// built on an empty table and on one whose row has every field full, it has
// the same key length, and that row's key fills it exactly.
TEST(TableDefs, EveryIndexKeyHoldsTheWidestKeyOfItsFields) {
  const fs::path root = freshDir("tabledefs_keys");
  int checked = 0;
  for (const td::TableDef& def : td::all()) {
    if (def.indexes.empty()) continue;
    const td::TableDef d = def.isTemplate() ? def.instance("1") : def;
    SCOPED_TRACE(d.name);
    const fs::path dir = root / d.name;
    fs::create_directories(dir);
    const fs::path dbf = dir / (d.name + ".dbf");
    ASSERT_TRUE(td::create(d, dbf).isOk());
    const auto paths = td::indexPaths(d, dbf);
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(dbf.string(), {.share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = s.current();
    for (const auto& p : paths) ASSERT_TRUE(a.openIndex(p.string()).isOk()) << p;
    const std::vector<int> empty = keyLengths(a);

    ASSERT_TRUE(a.appendBlank().isOk());
    for (const tb::FieldDef& f : d.fields) ASSERT_TRUE(a.replace(f.name, fullValue(f)).isOk()) << f.name;
    ASSERT_TRUE(a.commit().isOk());
    for (std::size_t i = 0; i < d.indexes.size(); ++i) {
      SCOPED_TRACE(d.indexes[i].file + ": " + d.indexes[i].key);
      const Value key = zolt::platform::expr::Expression::compile(d.indexes[i].key).evaluate(a.resolver());
      if (key.typeLetter() == 'C') {
        EXPECT_EQ(int(key.text().size()), empty[i]);
      }
      ++checked;
    }
    ASSERT_TRUE(s.closeAll().isOk());

    for (const auto& p : paths) fs::remove(p);
    ASSERT_TRUE(td::createMissingIndexes(d, dbf).isOk());
    ASSERT_TRUE(s.use(dbf.string(), {.share = tb::lock::Share::Exclusive}).isOk());
    for (const auto& p : paths) ASSERT_TRUE(s.current().openIndex(p.string()).isOk()) << p;
    EXPECT_EQ(keyLengths(s.current()), empty);
    ASSERT_TRUE(s.closeAll().isOk());
  }
  EXPECT_GT(checked, 0);
  fs::remove_all(root);
}

// The partner ledger's key trims its fields. An index built with keys cut to
// the blank record's 8 bytes (as an older build or another program left it)
// stays as it is while stations share the table, and is built again at its
// full 24 bytes when the table is opened alone: then the ledger runs by
// partner and date, and partner 1 no longer shares keys with partner 120.
TEST(TableDefs, ALedgerIndexWithCutKeysIsWidenedWhenOpenedAlone) {
  const fs::path dir = freshDir("tabledefs_widen");
  const auto def = td::find("A_ANLT");
  ASSERT_TRUE(def);
  const fs::path dbf = dir / "A_ANLT.dbf";
  ASSERT_TRUE(td::create(*def, dbf).isOk());
  const std::string ntx = td::indexPaths(*def, dbf)[0].string();
  struct Row {
    const char* partner;
    int month, day;
  };
  const Row rows[] = {{"1", 3, 1}, {"120", 1, 15}, {"1", 1, 10}, {"12", 2, 5}};
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(dbf.string(), {.share = tb::lock::Share::Exclusive}).isOk());
    for (const Row& r : rows) {
      ASSERT_TRUE(s.current().appendBlank().isOk());
      ASSERT_TRUE(s.current().replace("ADR", Value::character("adr_1")).isOk());
      ASSERT_TRUE(s.current().replace("SIFRA1", Value::character(r.partner)).isOk());
      ASSERT_TRUE(s.current().replace("DATUM", Value::date(zolt::platform::dates::fromYmd(2026, r.month, r.day))).isOk());
    }
    ASSERT_TRUE(s.closeAll().isOk());
  }
  {  // the index as a blank record sizes it: every key "adr_11" + 2 bytes of the year
    tb::NtxKeyInfo info;
    info.expression = def->indexes[0].key;
    info.keyLength = 8;
    tb::NtxKeyList keys(8);
    for (std::uint32_t n = 1; n <= 4; ++n) keys.add(std::string("adr_1") + rows[n - 1].partner + "2026", n);
    tb::NtxIndex cut;
    ASSERT_TRUE(cut.create(ntx, info, keys).isOk());
    ASSERT_TRUE(cut.close().isOk());
  }
  tb::WorkAreas s;
  ASSERT_TRUE(s.use(dbf.string()).isOk());
  ASSERT_TRUE(s.current().openIndex(ntx).isOk());
  EXPECT_EQ(s.current().index(0).keyLength(), 8);
  ASSERT_TRUE(s.closeAll().isOk());

  ASSERT_TRUE(s.use(dbf.string(), {.share = tb::lock::Share::Exclusive}).isOk());
  tb::WorkArea& a = s.current();
  ASSERT_TRUE(a.openIndex(ntx).isOk());
  EXPECT_EQ(a.index(0).keyLength(), 24);
  std::vector<std::string> keys;
  for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip()) {
    std::string k;
    ASSERT_TRUE(a.currentKey(0, k).isOk());
    keys.push_back(k.substr(0, k.find_last_not_of(' ') + 1));
  }
  // Bytes order the codes as texts ("120" before "12" + a date's "2"), and
  // each partner's rows by date.
  const std::vector<std::string> expected = {"adr_1120" "20260115", "adr_11" "20260110", "adr_11" "20260301",
                                             "adr_112" "20260205"};
  EXPECT_EQ(keys, expected);
  ASSERT_TRUE(s.closeAll().isOk());
  fs::remove_all(dir);
}

namespace worktables {

// The syncs and the first writes of a run, by file name.
std::map<int, std::string> g_paths;
std::vector<std::string> g_synced;
std::string nameOf(int fd) { return fs::path(g_paths[fd]).filename().string(); }
int open(const char* p, int f, int m) {
  const int fd = tb::posixFileMethods().open(p, f, m);
  if (fd >= 0) g_paths[fd] = p;
  return fd;
}
int sync(int fd) {
  g_synced.push_back(nameOf(fd));
  return tb::posixFileMethods().sync(fd);
}

// A table emptied and filled again with `rows` rows (numbered in `field`), opened exclusively with its index.
void refill(const fs::path& dbf, const fs::path& ntx, int rows, const char* field) {
  tb::WorkAreas s;
  ASSERT_TRUE(s.use(dbf.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
  ASSERT_TRUE(s.current().openIndex(ntx.string()).isOk());
  ASSERT_TRUE(s.current().zap().isOk());
  for (int i = 0; i < rows; ++i) {
    ASSERT_TRUE(s.current().appendBlank().isOk());
    ASSERT_TRUE(s.current().replace(field, Value::number(i + 1)).isOk());
  }
  ASSERT_TRUE(s.closeAll().isOk());
}

}  // namespace worktables

// A table marked "worktable" carries no durability: its files are never
// synced, a run neither names nor syncs them, a restart's repair leaves them
// as they are. A table not so marked keeps all of it.
TEST(TableDefs, WorkTablesCarryNoDurability) {
  std::string error;
  auto marked = td::parse("T", "folder dbf2\nworktable\nfield A C 3\n", error);
  ASSERT_TRUE(marked) << error;
  EXPECT_TRUE(marked->def.work);
  EXPECT_FALSE(td::parse("T", "folder dbf2\nfield A C 3\n", error)->def.work);
  EXPECT_TRUE(td::find("POREZ2")->work);
  EXPECT_FALSE(td::find("POREZ")->work);

  const struct {
    const char* path;
    bool work;
  } files[] = {
      {"/c/dbf2/porez2.dbf", true}, {"/c/dbf2/POREZ2.DBF", true},   {"/c/dbf2/porez2.ntx", true},
      {"/c/dbf2/porez2.ntj", true}, {"/c/dbf2/porez2.$pk", false},  {"/c/dbf2/porez2.$pj", false},
      {"/c/dbf/porez.dbf", false},  {"/c/dbf/porezx.ntx", false},   {"/c/porez2/malo.dbf", false},
      {"porez2", false},            {"/c/dbf2/xporez2.dbf", false},
  };
  for (const auto& f : files) EXPECT_EQ(tb::isWorkFile(f.path), f.work) << f.path;

  const fs::path dir = freshDir("worktables");
  const fs::path work = dir / "porez2.dbf", kept = dir / "porez.dbf";
  ASSERT_TRUE(td::create(*td::find("POREZ2"), work).isOk());
  ASSERT_TRUE(td::create(*td::find("POREZ"), kept).isOk());
  worktables::refill(work, dir / "porez2.ntx", 3, "POSTO");
  worktables::refill(kept, dir / "porez.ntx", 3, "IZNOS");

  tb::FileMethods m = tb::posixFileMethods();
  m.open = worktables::open;
  m.sync = worktables::sync;
  std::vector<std::string> named;
  worktables::g_synced.clear();
  {
    tb::FileMethodsGuard counting(m);
    tb::beginRunWrites([&](const std::string& path) { named.push_back(fs::path(path).filename().string()); });
    worktables::refill(work, dir / "porez2.ntx", 2, "POSTO");
    worktables::refill(kept, dir / "porez.ntx", 2, "IZNOS");
    EXPECT_TRUE(tb::syncRunWrites().isOk());
    tb::endRunWrites();
  }
  for (const std::string& n : named) EXPECT_EQ(n.find("porez2"), std::string::npos) << n << " named by the run";
  EXPECT_NE(std::find(named.begin(), named.end(), "porez.dbf"), named.end());
  for (const std::string& n : worktables::g_synced) EXPECT_EQ(n.find("porez2"), std::string::npos) << n << " synced";
  const std::vector<std::string>& synced = worktables::g_synced;
  EXPECT_NE(std::find(synced.begin(), synced.end(), "porez.dbf"), synced.end());

  // A restart's repair leaves the work table as the cut left it: a header
  // counting three rows over a file that holds two.
  {
    std::fstream f(work, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(4);
    const char three[4] = {3, 0, 0, 0};
    f.write(three, 4);
  }
  const auto before = fs::file_size(work);
  EXPECT_TRUE(tb::distrustAfterPowerCut(work.string(), 0).isOk());
  EXPECT_EQ(fs::file_size(work), before);
  tb::WorkAreas s;
  ASSERT_TRUE(s.use(work.string(), {}).isOk());
  EXPECT_EQ(s.current().recordCount(), 2u);
  (void)s.closeAll();
  fs::remove_all(dir);
}
