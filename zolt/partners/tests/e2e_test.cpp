// e2e_test.cpp - the partner menu and Alt+S in the real zolt23w under tmux, on
// a copy of the test demo; the tables it writes are read back by python3-dbf.
// Skipped when tmux is not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
using zolt::platform::Value;
using zolt::platform::console::testing::runProgram;

// Every live partner of a partner file: "code|name|selected" lines, as an
// independent reader sees them.
const char* kDump = R"(import dbf, sys
t = dbf.Table(sys.argv[1], codepage='cp852')
t.open(dbf.READ_ONLY)
for r in t:
    if not dbf.is_deleted(r):
        print('%s|%s|%s' % (r.sifra1.strip(), r.poduzece.strip(), 'T' if r.select2 else 'F'))
)";

struct Partner {
  std::string code, name;
  bool selected;
};

class PartnersTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare(std::string("partners-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    s_ = "a";
  }

  // Starts the program and logs in to JADRAN TRGOVINA as ANA.
  void login() {
    ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  }

  std::vector<Partner> partners(int n) {
    const fs::path script = dir_ / "dump.py";
    if (!fs::exists(script)) std::ofstream(script) << kDump;
    int status = 0;
    std::istringstream out(runProgram({"/usr/bin/python3", script.string(),
                                       (dbf() / ("adr_" + std::to_string(n) + ".dbf")).string()},
                                      &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3-dbf could not read adr_" << n;
    std::vector<Partner> rows;
    for (std::string line; std::getline(out, line);) {
      auto a = line.find('|'), b = line.rfind('|');
      rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1) == "T"});
    }
    return rows;
  }

};

TEST_F(PartnersTmux, AltSListsTheWarehousesAndRefusesAnotherKind) {
  // A retail warehouse and a second wholesale one beside the demo's VELEPROD.
  {
    auto def = zolt::core::tabledefs::find("skl_5");
    ASSERT_TRUE(def);
    ASSERT_TRUE(zolt::core::tabledefs::create(*def, dbf() / "skl_5.dbf").isOk());
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "SKL_ID.dbf").string()).isOk());
    tb::WorkArea& r = s.current();
    ASSERT_TRUE(r.openIndex((dbf() / "skl_id.ntx").string()).isOk());
    // Only VELEPROD of the demo's warehouses, so the list is known.
    ASSERT_TRUE(r.lockFile().isOk());
    ASSERT_TRUE(r.zap().isOk());
    for (auto [name, kind, n] :
         {std::tuple{"VELEPROD", "V", 1}, std::tuple{"MALOPROD", "M", 6}, std::tuple{"VELEPROD2", "V", 5}}) {
      ASSERT_TRUE(r.appendBlank().isOk());
      (void)r.replace("NAZIV", Value::character(name));
      (void)r.replace("VRSTA", Value::character(kind));
      for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"})
        (void)r.replace(f, Value::number(n));
    }
    ASSERT_TRUE(s.closeAll().isOk());
  }
  login();
  send("M-s");
  ASSERT_TRUE(waitFor("VELEPROD2")) << pane();
  EXPECT_NE(pane().find("MALOPROD"), std::string::npos);
  send("Enter");  // MALOPROD, a retail warehouse
  ASSERT_TRUE(waitFor("POGREŠNA VRSTA SKLADIŠTA! MOŽETE ODABRATI SAMO ISTU VRSTU!")) << pane();
  send("Enter");
  ASSERT_TRUE(tmux_->waitFor("a", "POGREŠNA VRSTA", false)) << pane();
  // The same kind is taken without a word; the main menu goes on.
  send("M-s");
  ASSERT_TRUE(waitFor("VELEPROD2")) << pane();
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(tmux_->waitFor("a", "VELEPROD2", false)) << pane();
  EXPECT_EQ(pane().find("POGREŠNA"), std::string::npos);
  EXPECT_NE(pane().find("GLAVNI IZBORNIK"), std::string::npos);
}

TEST_F(PartnersTmux, SelectionByANameWithADoubleQuote) {
  login();
  send("Enter");  // Adresar
  ASSERT_TRUE(waitFor("Selektiranje")) << pane();
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Nova selekcija")) << pane();
  send("Home");
  send("Enter");  // Nova selekcija
  send("Down");
  send("Down");
  send("Enter");  // Dopunjavanje
  ASSERT_TRUE(waitFor("Poduzeće")) << pane();
  send("Down");
  send("Down");
  send("Enter");  // Poduzeće
  ASSERT_TRUE(waitFor("jednako (=)")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Poduzeće  =")) << pane();
  tmux_->type("a", "Obrt \"Kod");
  send("Enter");
  send("End");
  send("Enter");  // Zbroj sel. adresa
  ASSERT_TRUE(waitFor("Selektirano je 1 adresa.")) << pane();
  send("Enter");

  const auto rows = partners(1);
  ASSERT_EQ(rows.size(), 38u);
  for (const Partner& p : rows)
    EXPECT_EQ(p.selected, p.name.rfind("Obrt \"Kod", 0) == 0) << p.code << " " << p.name;
  esc();
  esc();
  EXPECT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();
}

TEST_F(PartnersTmux, CopyFromTheSuppliersLeavesEverySupplierCodeOnce) {
  login();
  send("Enter");  // Adresar
  ASSERT_TRUE(waitFor("Preuzimanje adr. iz")) << pane();
  for (int i = 0; i < 5; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("DOBAVLJAČI")) << pane();
  send("Enter");  // the first in name order: DOBAVLJAČI
  ASSERT_TRUE(waitFor("Koje adrese preuzeti")) << pane();
  send("Enter");  // Sve
  // 200, 202 and 206 are kept in KUPCI too, like 5, 7 and 120 (other partners there).
  ASSERT_TRUE(waitFor("Preuzeto adresa: 4, preskočeno (šifra već postoji): 6")) << pane();
  send("Enter");

  auto customers = partners(1);
  std::vector<std::string> codes;
  for (const Partner& p : customers) codes.push_back(p.code);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << "a code twice";
  for (const Partner& s : partners(2))
    EXPECT_TRUE(std::binary_search(codes.begin(), codes.end(), s.code)) << "supplier " << s.code << " missing";
  EXPECT_EQ(customers.size(), 42u);
}

}  // namespace
