// station_test.cpp - two workstations as two real processes on one company
// folder, each with its own station folder: new cards with "?" at the same
// time, a card locked by one and changed by the other, two new partner files
// at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "zolt/partners/tests/fixture.h"

namespace zolt::partners::testing {
namespace {

const std::string kStation = std::string(ZOLT_BINARY_DIR) + "/bin/partners_station";

class StationTest : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    countries();
    // The second station's own folder.
    fs::copy(dbf2(), dir_ / "JADRAN" / "DBF2B", fs::copy_options::recursive);
  }
  std::vector<std::string> station(int n, std::vector<std::string> rest) {
    rest.insert(rest.begin(), {kStation, dir_.string(), n == 1 ? "JADRAN\\DBF2" : "JADRAN\\DBF2B"});
    return rest;
  }
  double counter() {
    tb::WorkAreas s;
    EXPECT_TRUE(s.use((dbf() / "RBR_A_S.dbf").string()).isOk());
    (void)s.current().goTop();
    return s.current().get("RBR_ADR").num();
  }
};

TEST_F(StationTest, NewCardsWithAProposalAtOnceNeverShareACode) {
  const auto before = codesOf(1);
  {
    Process a(station(1, {"codes", "12"}));
    Process b(station(2, {"codes", "12"}));
    ASSERT_EQ(a.finish(), 0) << a.output();
    ASSERT_EQ(b.finish(), 0) << b.output();
  }
  auto codes = codesOf(1);
  ASSERT_EQ(codes.size(), before.size() + 24);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << "a code stored twice";
  // The highest code the stations made (the demo keeps suppliers' codes from
  // 200 in the file too, above the counter).
  double highest = 0;
  for (const auto& c : codes)
    if (!c.empty() && std::all_of(c.begin(), c.end(), ::isdigit) &&
        std::find(before.begin(), before.end(), c) == before.end())
      highest = std::max(highest, std::stod(c));
  EXPECT_EQ(counter(), highest);
  EXPECT_EQ(highest, 144);
}

TEST_F(StationTest, ALockedCardIsWaitedForUntilTheOtherStationLetsGo) {
  Process holder(station(1, {"hold", "4", "1200"}));
  ASSERT_TRUE(holder.readUntil("LOCKED")) << holder.output();
  const auto start = std::chrono::steady_clock::now();
  Process changer(station(2, {"change", "4", "Novi kontakt"}));
  ASSERT_EQ(changer.finish(), 0) << changer.output();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_NE(changer.output().find("WAIT"), std::string::npos) << changer.output();
  EXPECT_NE(changer.output().find(" NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM ... "), std::string::npos);
  EXPECT_NE(changer.output().find("DONE"), std::string::npos);
  ASSERT_EQ(holder.finish(), 0);
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "adr_1.dbf").string()).isOk());
  ASSERT_TRUE(s.current().goTo(4).isOk());
  EXPECT_EQ(core::trim(s.current().get("KONTAKT1").text()), "Novi kontakt");
}

TEST_F(StationTest, TwoNewPartnerFilesAtOnceGetDifferentNumbers) {
  Process a(station(1, {"newfile", "IZVOZ"}));
  Process b(station(2, {"newfile", "UVOZ"}));
  ASSERT_EQ(a.finish(), 0);
  ASSERT_EQ(b.finish(), 0);
  // The last line of each is the new file's alias.
  auto alias = [](const std::string& out) {
    const std::string t = core::rtrim(out.substr(0, out.size() - (!out.empty() && out.back() == '\n')));
    return t.substr(t.rfind('\n') + 1);
  };
  std::set<std::string> files{alias(a.output()), alias(b.output())};
  EXPECT_EQ(files, (std::set<std::string>{"adr_3", "adr_4"}));
  for (const char* f : {"adr_3.dbf", "adr_4.dbf", "a_k1_3.ntx", "a_k1_4.ntx"}) EXPECT_TRUE(fs::exists(dbf() / f)) << f;
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "ADR_ID.dbf").string()).isOk());
  std::set<double> numbers;
  for ((void)s.current().goTop(); !s.current().eof(); (void)s.current().skip(1))
    numbers.insert(s.current().get("IME_DBF").num());
  EXPECT_EQ(numbers, (std::set<double>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace zolt::partners::testing
