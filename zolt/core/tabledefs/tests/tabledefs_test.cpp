// The built-in table definitions: parsing, templates, and tables created from them.
#include "zolt/core/tabledefs/tabledefs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "zolt/core/platform/tables/workarea.h"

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
