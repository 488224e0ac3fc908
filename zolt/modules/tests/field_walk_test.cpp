// field_walk_test.cpp - every entry field of the back office (both builds)
// against the table field its value is stored in: the whole program headless
// on a copy of the test demo, every menu item chosen, and an invoice, a
// delivery note and a pro-forma typed into their lines and footers
// (zolt/core/tests/field_walk.h); and the terminal's count file record by
// record. ZOLT_FIELD_WALK_SCREENS=1 prints the screen each run ends on (for
// a path to write or mend).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "zolt/build24/forms.h"
#include "zolt/core/build_variant.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/core/tests/field_walk.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/modules/backoffice.h"
#include "zolt/warehouse_documents/terminal_import.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;

class FieldWalk : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    modules::registerBackOfficeModules();
    if (second_) {
      selectBuild(Build::Second);
      build24::registerSecondBuildForms();
    }
  }
  void TearDown() override {
    selectBuild(Build::First);
    DemoTest::TearDown();
  }

  // One run of the program from the login with `keys`.
  void runOnce(const std::string& keys) {
    kit().keys("Enter").type("ANA").keys("Enter").type("ana1").keys("Enter");
    if (!keys.empty()) kit().keys(keys);
    if (std::getenv("ZOLT_FIELD_WALK_SCREENS"))
      kit().check("screen", [keys](const con::Screen& s) {
        std::printf("after %s:\n%s\n", keys.c_str(), s.dump().c_str());
        return std::string();
      });
    try {
      (void)MAIN();
    } catch (const con::ScriptExhausted&) {
    }
    // The same copy for every run (a fresh one each time takes minutes):
    // only the program's state is begun anew.
    (void)platform::tables::workAreas().closeAll();
    platform::variables().clear();
    kit_.reset();
    kit_ = std::make_unique<con::TestKit>();
  }

  void walk() {
    fieldwalk::NoSyncs noSyncs;
    fieldwalk::Walker w([this]() -> con::TestKit& { return kit(); });
    w.watch();
    w.walkMenus(3, 12, [this](const std::string& keys) { runOnce(keys); });
    // Documents typed into on a fresh copy, to partner 1 with the header's
    // proposals: a line of 1001 (its line form), then 2 pieces stored and
    // Esc (the footer).
    TearDown();
    SetUp();
    const std::string line = " 1 0 0 1 Enter D Enter", footer = line + " Ctrl+Y 2 Enter Enter Ctrl+Y 0 Enter D Esc";
    const std::string enter5 = " Enter Enter Enter Enter Enter";
    const std::vector<std::string> documents = {
        // an invoice
        "Home Down Down Down Enter Home Enter Enter 1 Enter Enter Enter" + enter5 + " Enter PgDn",
        // a delivery note
        "Home Down Down Down Down Enter Home Enter Home Enter Enter 1 Enter Enter Enter Enter Enter Enter" + enter5,
        // a pro-forma
        "Home Down Down Down Down Enter Home Down Down Down Enter Home Enter Enter 1 Enter Enter Enter Enter Enter "
        "Enter" + enter5,
    };
    for (const std::string& d : documents) {
      runOnce(d + line);
      runOnce(d + footer);
    }
    fieldwalk::Walker::stop();
    std::printf("%d runs, %d menus, %d fields compared\n", w.runs(), w.menusSeen(), w.fieldsCompared());
    EXPECT_GT(w.menusSeen(), 20) << "the walk did not get into the modules";
    fieldwalk::report(w);
  }

  bool second_ = false;
};

TEST_F(FieldWalk, FirstBuildFieldsHoldNoMoreThanTheirTables) { walk(); }

TEST_F(FieldWalk, SecondBuildFieldsHoldNoMoreThanTheirTables) {
  second_ = true;
  TearDown();
  SetUp();
  walk();
}

// The hand-held terminal's count file, record by record at and past the
// count table's fields (their layouts as the system defines them).
TEST(ImportWalk, TerminalFileHoldsNoMoreThanItsTable) {
  const std::optional<tabledefs::TableDef> counts = tabledefs::find("INVENT");
  ASSERT_TRUE(counts);
  int codeWidth = 0, decimals = 0;
  for (const platform::tables::FieldDef& f : counts->fields) {
    if (f.name == "SIF_PRO1") codeWidth = f.length;
    if (f.name == "N_KOLIC") decimals = f.decimals;
  }
  ASSERT_GT(codeWidth, 0);
  using warehouse::TerminalFile;
  // "" when the record is refused with its line named, else what was taken.
  const auto refused = [](const std::string& record) {
    const TerminalFile f = warehouse::parseTerminalText(record + "\r\n");
    if (f.state == TerminalFile::State::Damaged && f.badLine == 1) return std::string();
    return f.counts.empty() ? std::string("dropped without a word")
                            : "taken as " + f.counts[0].code + ";" + std::to_string(f.counts[0].quantity);
  };
  // "" when the record is taken whole (code and quantity as written) or refused.
  const auto whole = [&](const std::string& record) {
    const TerminalFile f = warehouse::parseTerminalText(record + "\r\n");
    if (f.state == TerminalFile::State::Damaged) return std::string();
    const std::size_t semi = record.find(';');
    if (f.counts.size() == 1 && f.counts[0].code == record.substr(0, semi) &&
        f.counts[0].quantity == std::stod(record.substr(semi + 1)))
      return std::string();
    return f.counts.empty() ? std::string("dropped without a word")
                            : "taken as " + f.counts[0].code + ";" + std::to_string(f.counts[0].quantity);
  };
  // A line without a code names no card: reported as an unknown code, or refused.
  const auto reported = [](const std::string& record) {
    const TerminalFile f = warehouse::parseTerminalText(record + "\r\n");
    if (f.state == TerminalFile::State::Damaged || (f.counts.size() == 1 && f.counts[0].code.empty()))
      return std::string();
    return std::string("dropped without a word");
  };
  const std::string code(std::size_t(codeWidth), 'K');
  fieldwalk::walkImports({
      {"INV_TERM|SIF_PRO1 width", code + ";1", whole},
      {"INV_TERM|SIF_PRO1 width", code + "K;1", whole},
      {"INV_TERM|N_KOLIC width", "1001;9999999.99", whole},
      {"INV_TERM|N_KOLIC width", "1001;99999999999", refused},
      {"INV_TERM|N_KOLIC", "1001;1." + std::string(std::size_t(decimals), '2') + "4", refused},
      {"INV_TERM|SIF_PRO1", ";7", reported},
  });
}

}  // namespace
}  // namespace zolt::core::testing
