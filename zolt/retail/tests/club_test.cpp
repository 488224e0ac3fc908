// club_test.cpp - the loyalty club headless: the club password (wrong,
// missing), "Unos" with an existing code, a member deleted and restored,
// the turnover list (every member with "sve", descending, limited by the
// dates), labels three to a row, a group without members.
#include <gtest/gtest.h>

#include <fstream>

#include "zolt/core/install_settings.h"
#include "zolt/core/modules.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/util.h"
#include "zolt/retail/club.h"
#include "zolt/retail/menu.h"
#include "zolt/retail/tests/print_text.h"
#include "zolt/retail/tests/retail_fixture.h"

namespace zolt::retail::testing {
namespace {

const char* const kBabic = "3850000000011";
const char* const kHorvat = "3850000000028";
const char* const kSimic = "3850000000035";

class ClubTest : public RetailTest {
 protected:
  void SetUp() override {
    RetailTest::SetUp();
    if (HasFatalFailure()) return;
    kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    registerRetailRoutines();
  }
  Row member(const std::string& code) {
    for (const Row& r : rows("VJER_CL"))
      if (text(r, "SIFRA") == code) return r;
    ADD_FAILURE() << "no member " << code;
    return {};
  }
  // The register: the choice `n` places right of the proposed "+".
  void choose(int n) {
    for (int i = 0; i < n; ++i) kit().keys("Right");
    kit().keys("Enter");
  }
};

// The club's item, row 18 of the retail menu, only for the licensee whose
// till writes member codes; it opens the club menu.
TEST_F(ClubTest, TheRetailMenuOffersTheClubToTheLicenseeOnly) {
  core::setVarText("LICENCE", "JADRAN TRGOVINA");
  kit().check("no club", [](const platform::console::Screen& s) {
    return s.rowText(18).find("Vjernosni klub") == std::string::npos ? std::string() : "offered";
  });
  kit().keys("Esc");
  core::runRoutine("MAL_GL");
  expectScriptClean();

  core::setVarText("LICENCE", "ZELENA KRUSKA d.o.o.");
  kit().expectRowContains(18, "Vjernosni klub");
  kit().keys("End Enter");  // the last item
  kit().expectRowContains(15, "Evidencija članova");
  kit().keys("Esc Esc");
  core::runRoutine("MAL_GL");
  expectScriptClean();
}

// A club report's dates with "to" below "from" are refused; Esc then
// leaves without a print.
TEST_F(ClubTest, ADateRangeTheWrongWayRoundIsRefused) {
  const std::string before = core::varText("NAZIV");
  kit().type("sve").keys("Enter Enter");
  kit().keys("Ctrl+Y").type("280226").keys("Ctrl+Y").type("010226");
  kit().expectRowContains(24, "Gornja granica je manja od donje !").keys("Enter");
  kit().keys("Esc");
  core::runRoutine("VJER_LIS1");
  expectScriptClean();
  EXPECT_EQ(core::varText("NAZIV"), before);
}

// A damaged sales archive is told by name and ends the report only.
TEST_F(ClubTest, ADamagedArchiveIsToldAndEndsTheReport) {
  std::ofstream(dir_ / "JADRAN" / "DBF" / "MALOPROD.dbf", std::ios::binary | std::ios::trunc) << "kaput";
  kit().expectRowContains(24, "MALOPROD").keys("Enter");
  core::runRoutine("VJER_LIS1");
  kit().expectRowContains(24, "MALOPROD").keys("Enter");
  core::runRoutine("MAL_NOBU");
  EXPECT_TRUE(kit().scriptDone());
  expectScriptClean();
}

TEST_F(ClubTest, TheDiscountChangesOnlyBehindTheClubPassword) {
  // A wrong password: a bell, the discount stays.
  choose(4);  // "Rabat"
  kit().type("11111111").keys("Enter");
  kit().keys("Esc");
  kit().tones().clear();
  core::runRoutine("VJER_AZ");
  expectScriptClean();
  EXPECT_FALSE(kit().tones().tones().empty()) << "the bell";
  EXPECT_DOUBLE_EQ(member(kBabic).at("RABAT").num(), 5);

  // The right one: the discount entered is written.
  choose(4);
  kit().type("24681357").keys("Enter");
  kit().keys("Ctrl+Y").type("7.5").keys("Enter");
  kit().keys("Esc");
  core::runRoutine("VJER_AZ");
  expectScriptClean();
  EXPECT_DOUBLE_EQ(member(kBabic).at("RABAT").num(), 7.5);

  // Without the setting the change is refused before anything is asked.
  const std::filesystem::path bare = dir_ / "bare.conf";
  std::ofstream(bare) << "# no club password\n";
  core::install::setFileForTesting(bare);
  choose(4);
  // Wider than its row: it begins on row 23 and ends on row 24, whole.
  kit().expectRowContains(23, "Lozinka kluba nije postavljena").expectRowContains(24, "(tipka)").keys("Enter");
  kit().keys("Esc");
  core::runRoutine("VJER_AZ");
  expectScriptClean();
  EXPECT_DOUBLE_EQ(member(kBabic).at("RABAT").num(), 7.5);
}

TEST_F(ClubTest, UnosWithAnExistingCodeEditsThatMember) {
  choose(3);  // "Unos"
  kit().type(kHorvat);  // thirteen characters fill the field
  kit().keys("Ctrl+Y").type("Horvat Josip Ivan").keys("Enter");
  for (int i = 0; i < 10; ++i) kit().keys("Enter");  // street ... the third group
  kit().keys("Esc");
  core::runRoutine("VJER_AZ");
  expectScriptClean();
  EXPECT_EQ(live("VJER_CL").size(), 3u);
  const Row h = member(kHorvat);
  EXPECT_EQ(text(h, "IME_PRE"), "HORVAT JOSIP IVAN");
  EXPECT_EQ(text(h, "VR_ZIV1"), "PAS");
  EXPECT_DOUBLE_EQ(h.at("RABAT").num(), 3);
}

TEST_F(ClubTest, AMemberDeletedAndRestoredStays) {
  choose(6);  // "Brisanje"
  kit().type("24681357").keys("Enter");
  kit().expectRowContains(4, "OBRISANO");
  kit().keys("Enter");  // "Brisanje" again: restored
  kit().type("24681357").keys("Enter");
  kit().check("restored", [](const platform::console::Screen& s) {
    return s.rowText(4).find("OBRISANO") == std::string::npos ? std::string() : "still shown deleted";
  });
  kit().keys("Esc");
  core::runRoutine("VJER_AZ");
  expectScriptClean();
  EXPECT_EQ(rows("VJER_CL").size(), 3u);
  EXPECT_EQ(live("VJER_CL").size(), 3u);

  // Deleted and left: the register is packed.
  choose(6);
  kit().type("24681357").keys("Enter");
  kit().keys("Esc");
  core::runRoutine("VJER_AZ");
  expectScriptClean();
  EXPECT_EQ(rows("VJER_CL").size(), 2u);
}

TEST_F(ClubTest, TheTurnoverListIsDescendingAndLimitedByTheDates) {
  empty("MALOPROD", {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
  const auto line = [](const char* code, int m, int d, double amount) {
    return Row{{"BR_MALO", C("1000001")}, {"DATUM", D(2026, m, d)}, {"SIF_PRO1", C("1001")},
               {"KOLICINA", N(1)},        {"CIJENA", N(amount)},     {"IZNOS", N(amount)},
               {"POREZ", N(25)},          {"VJER_SIF", C(code)}};
  };
  append("MALOPROD",
         {line(kBabic, 2, 10, 100), line(kBabic, 1, 5, 500), line(kHorvat, 2, 11, 120.5), line(kHorvat, 2, 12, 179.5),
          line("", 2, 12, 1000)},
         "DBFVAR", {"malo_br", "malo_dat", "malo_sif", "malo_gr"});
  kit().type("sve");  // three characters fill the group
  kit().keys("Enter Enter");  // every member code
  kit().keys("Ctrl+Y").type("010226").keys("Ctrl+Y").type("280226");
  kit().keys("Esc");  // the output menu
  core::runRoutine("VJER_LIS1");
  expectScriptClean();
  const std::string t = lastPrint();
  EXPECT_TRUE(has(t, "Lista prometa članova vjernosnog kluba za grupu SVE")) << t;
  const std::size_t h = t.find(kHorvat), b = t.find(kBabic), s = t.find(kSimic);
  ASSERT_NE(h, std::string::npos) << t;
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(s, std::string::npos) << "every member, also without turnover";
  EXPECT_LT(h, b);
  EXPECT_LT(b, s);
  EXPECT_TRUE(has(lineWith(t, kHorvat), "300.00")) << t;
  EXPECT_TRUE(has(lineWith(t, kBabic), "100.00")) << "the January line left out\n" << t;
  EXPECT_TRUE(has(lineWith(t, kBabic), " 5.00% ")) << t;
}

TEST_F(ClubTest, FourMembersMakeTwoLabelRows) {
  append("VJER_CL",
         {{{"SIFRA", C("3850000000042")}, {"IME_PRE", C("KOVAČ ANA")}, {"ULI_BR", C("Zadarska 1")},
           {"POSTA", C("23000")}, {"MJESTO", C("Zadar")}, {"VR_ZIV1", C("PTI")}, {"VR_ZIV2", C("PAS")}},
          {{"SIFRA", C("3850000000059")}, {"IME_PRE", C("MARIĆ IVO")}, {"ULI_BR", C("Splitska 2")},
           {"POSTA", C("21000")}, {"MJESTO", C("Split")}, {"VR_ZIV3", C("pas")}}},
         "DBFVAR", {"vjer_cl1", "vjer_cl2"});
  kit().type("pas").keys("Enter Enter");
  kit().keys("Esc");
  core::runRoutine("VJER_NALJ");
  expectScriptClean();
  const std::string t = lastPrint();
  std::vector<std::string> nameRows;
  std::size_t at = 0;
  while ((at = t.find('\n', at)) != std::string::npos) {
    const std::string next = t.substr(at + 1, t.find('\n', at + 1) - at - 1);
    if (has(next, "Babić") || has(next, "KOVAČ") || has(next, "MARIĆ") || has(next, "Horvat")) nameRows.push_back(next);
    ++at;
  }
  ASSERT_EQ(nameRows.size(), 2u) << t;
  EXPECT_TRUE(has(nameRows[0], "Babić") && has(nameRows[0], "Horvat") && has(nameRows[0], "KOVAČ")) << t;
  EXPECT_TRUE(has(nameRows[1], "MARIĆ")) << t;
  EXPECT_TRUE(has(t, "23210") == false) << "Šimić is not in the group";

  // A group without members: a bell and no print.
  const std::string before = core::varText("NAZIV");
  kit().tones().clear();
  kit().type("rib");
  core::runRoutine("VJER_NALJ");
  expectScriptClean();
  EXPECT_EQ(core::varText("NAZIV"), before);
  EXPECT_FALSE(kit().tones().tones().empty());
}

}  // namespace
}  // namespace zolt::retail::testing
