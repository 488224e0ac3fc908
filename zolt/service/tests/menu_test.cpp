// menu_test.cpp - the service menu's rights, countries, counters between two
// stations, header texts and the reprint of the last document.
#include <filesystem>

#include "service_fixture.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/service/service.h"

namespace zolt::service::testing {
namespace {

namespace fs = std::filesystem;
namespace mf = platform::memfile;

using ServiceMenu = ServiceTest;

// Priority "3" is set before the service menu runs; the test expects the refusal instead of the
// reorganisation and checks afterwards that grpr.ntx is unchanged byte for byte.
TEST_F(ServiceMenu, LevelThreeIsRefusedTheReorganisationAndEscClosesEverything) {
  core::setVarText("PRIORITY", "3");
  const std::string before = bytes(dbf("grpr.ntx"));
  kit().keys("Enter");                       // "Reorganizacija"
  expectScreen("refusal", "NEMATE OVLAST");  // the l_prio screen
  // Enter dismisses the refusal and Escape leaves the menu, which is what lets SER_GL return to
  // the test.
  kit().keys("Enter Escape");
  SER_GL();
  expectScriptClean();
  EXPECT_EQ(bytes(dbf("grpr.ntx")), before) << "nothing was reorganised";
  // Work areas 1 to 10 must all be closed once Esc has left the menu.
  for (int n = 1; n <= 10; ++n) EXPECT_FALSE(tb::workAreas().area(n).isOpen());
}

TEST_F(ServiceMenu, CountriesOfAWrongKindStayWithTheAlertAndRowsWithoutANameGo) {
  {
    tb::WorkAreas wa;
    // Two rows are appended under exclusive use before the screen runs: one of kind "4" with name
    // Kosovo, one of kind "3" with no DRZAVA.
    ASSERT_TRUE(wa.use(dbf("ZEMLJE.dbf"), {"", tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = wa.current();
    ASSERT_TRUE(a.appendBlank().isOk());
    (void)a.replace("VRSTA", Value::character("4"));
    (void)a.replace("KRATICA", Value::character("XK"));
    (void)a.replace("DRZAVA", Value::character("Kosovo"));
    ASSERT_TRUE(a.appendBlank().isOk());
    (void)a.replace("VRSTA", Value::character("3"));
    (void)a.replace("KRATICA", Value::character("ZZ"));
    (void)wa.closeAll();
  }
  // Counted after both appends, so the expected count of before - 1 means only the row without a
  // name went and the row of the wrong kind stayed.
  const std::uint32_t before = records(dbf("ZEMLJE.dbf"));
  kit().keys("Escape");  // leaves the table editor
  expectScreen("kind alert", "Pogrešna vrsta države!");
  kit().keys("Enter");
  SER_ZEM();
  expectScriptClean();
  EXPECT_EQ(records(dbf("ZEMLJE.dbf")), before - 1);
  bool kosovo = false, nameless = false;
  forEach(dbf("ZEMLJE.dbf"), [&](tb::WorkArea& a) {
    kosovo |= text(a, "KRATICA") == "XK";
    nameless |= text(a, "KRATICA") == "ZZ";
  });
  EXPECT_TRUE(kosovo);
  EXPECT_FALSE(nameless);
}

// The second station takes an invoice number while the counters screen
// waits; the user changes only the delivery-note counter.
TEST_F(ServiceMenu, CountersAreNotHeldWhileTheFormWaitsAndOnlyChangedOnesAreWritten) {
  // Reads the field row by row and keeps the last value seen; it stays -1 when the table has no
  // rows.
  auto counter = [&](const char* field) {
    double v = -1;
    forEach(dbf("DOK_RBR.dbf"), [&](tb::WorkArea& a) { v = a.get(field).num(); });
    return v;
  };
  const double invoices = counter("BR_FAK");
  bool took = false;
  // Runs while the counters form waits: a second station opens DOK_RBR shared and locks the
  // record. If either fails, the returned text fails the script, so the form may hold neither an
  // exclusive open nor the record lock while it waits.
  kit().check("second station", [&](const con::Screen&) -> std::string {
    tb::WorkAreas station2;
    tb::UseOptions shared;
    if (!station2.use(dbf("DOK_RBR.dbf"), shared).isOk()) return "the counters are held open exclusively";
    tb::WorkArea& a = station2.current();
    (void)a.goTop();
    if (!a.lockRecord().isOk()) return "the counter record is locked while the form waits";
    (void)a.replace("BR_FAK", Value::number(a.get("BR_FAK").num() + 1));
    (void)a.unlock();
    (void)station2.closeAll();
    took = true;
    return "";
  });
  // Ctrl+Y clears the delivery-note field before 123 is typed, and PgDn stores the form.
  kit().keys("Enter Ctrl+Y").type("123").keys("Enter PgDn");
  SER_DOK();
  expectScriptClean();
  EXPECT_TRUE(took);
  // BR_FAK still holds the second station's increment. A form that wrote back every counter it had
  // read would have reset it.
  EXPECT_EQ(counter("BR_FAK"), invoices + 1) << "the number the second station took is kept";
  EXPECT_EQ(counter("BR_OTPR"), 123);
  for (int n = 1; n <= 10; ++n) EXPECT_FALSE(tb::workAreas().area(n).isOpen());
}

TEST_F(ServiceMenu, TillCounterIsWrittenDirectly) {
  // Nine Downs reach the till counter. Its value goes to MAL_RBR in the station folder (dbf2), not
  // to DOK_RBR, and is kept as the text "000042".
  kit().keys("Down Down Down Down Down Down Down Down Down Ctrl+Y").type("000042").keys("Enter");
  SER_DOK();
  expectScriptClean();
  std::string till;
  forEach(dbf2("MAL_RBR.dbf"), [&](tb::WorkArea& a) { till = text(a, "BR"); });
  EXPECT_EQ(till, "000042");
}

// Gives the trimmed text of one variable in a mem file. An unreadable file or a missing name gives
// a marker text instead, so a failed EXPECT_EQ shows the reason.
std::string memText(const fs::path& file, const std::string& name) {
  std::vector<mf::Variable> vars;
  std::string error;
  if (!mf::read(file, vars, error)) return "<unreadable " + error + ">";
  for (const auto& v : vars)
    if (v.name == name) return core::rtrim(v.value.text());
  return "<absent>";
}

TEST_F(ServiceMenu, HeaderTextsFillBlankSetsFromTheInvoiceLinesAndGoBackWhereTheyCameFrom) {
  const fs::path company = dir_ / "JADRAN" / "DBF" / "zaglav.mem";
  ASSERT_TRUE(fs::exists(company));
  // With no station header file, SER_ZAG must edit the company file.
  ASSERT_FALSE(fs::exists(dir_ / "JADRAN" / "DBF2" / "ZAGLAV.MEM"));
  {
    // The sets of offers, delivery notes and issue slips blank (the demo fills them).
    std::vector<mf::Variable> vars;
    std::string error;
    ASSERT_TRUE(mf::read(company, vars, error)) << error;
    // The three sets are overwritten with spaces of the same length, so they count as blank but
    // keep their widths.
    for (auto& v : vars)
      for (const char* blank : {"ZAGPRE", "ZAGOTP", "ZAGIZD"})
        if (v.name.rfind(blank, 0) == 0) v.value = Value::character(std::string(v.value.text().size(), ' '));
    ASSERT_TRUE(mf::write(company, vars, error)) << error;
  }
  // On the first screen the first two invoice lines are typed.
  kit().keys("Ctrl+Y").type("Jadranska trgovina Mornar d.o.o.").keys("Enter Ctrl+Y").type("Zadar").keys("PgDn");
  kit().keys("PgDn PgDn PgDn");  // offers, delivery notes with issue slips, receipts
  SER_ZAG();
  expectScriptClean();
  EXPECT_EQ(memText(company, "ZAGFAK1"), "Jadranska trgovina Mornar d.o.o.");
  EXPECT_EQ(memText(company, "ZAGFAK2"), "Zadar");
  // Each blank set's first line is filled from the invoice lines.
  for (const char* copy : {"ZAGPRE1", "ZAGOTP1", "ZAGIZD1"})
    EXPECT_EQ(memText(company, copy), "Jadranska trgovina Mornar d.o.o.") << copy;
  EXPECT_EQ(memText(company, "ZAGPMAL1"), "Hvala na kupnji!") << "texts not edited stay";
  // The session variables change as soon as the screen is left, without reloading the file.
  EXPECT_EQ(core::rtrim(core::varText("FAKZAG1")), "Jadranska trgovina Mornar d.o.o.");
  EXPECT_EQ(core::rtrim(core::varText("OTPZAG2")), "Zadar");
  // Editing the company texts does not create a station file.
  EXPECT_FALSE(fs::exists(dir_ / "JADRAN" / "DBF2" / "ZAGLAV.MEM"));
}

TEST_F(ServiceMenu, StationHeaderFileWinsAndTheCompanyFileStaysUntouched) {
  const fs::path company = dir_ / "JADRAN" / "DBF" / "zaglav.mem";
  const fs::path station = dir_ / "JADRAN" / "DBF2" / "ZAGLAV.MEM";
  std::string error;
  // The station file holds only ZAGFAK1 and ZAGPRE1; row 5 showing "Blagajna 2" proves the screen
  // read the station file.
  ASSERT_TRUE(mf::write(station, {{"ZAGFAK1", Value::character("Blagajna 2")}, {"ZAGPRE1", Value::character("Ponuda")}},
                        error));
  const std::string before = bytes(company);
  kit().expectRowContains(5, "Blagajna 2").keys("PgDn PgDn PgDn PgDn");
  SER_ZAG();
  expectScriptClean();
  EXPECT_EQ(bytes(company), before);
  EXPECT_EQ(memText(station, "ZAGFAK1"), "Blagajna 2");
  EXPECT_EQ(memText(station, "ZAGPRE1"), "Ponuda") << "a set that is not blank is not overwritten";
  // ZAGOTP1 is absent from the station file, so it is treated as blank and filled from the invoice
  // line.
  EXPECT_EQ(memText(station, "ZAGOTP1"), "Blagajna 2");
}

TEST_F(ServiceMenu, ReprintWithoutALastDocumentSaysSo) {
  // "0.dok" is looked up in the working directory, and it must not exist there.
  ASSERT_FALSE(fs::exists("0.dok"));
  expectScreen("message", "Nema zadnjeg dokumenta");
  kit().keys("Enter");
  ISP_ZAD_DOK();
  expectScriptClean();
}

TEST_F(ServiceMenu, FooterTextIsAddedUnderANewCode) {
  // Code 11, then the description, then the first footer line; PgDn stores the new row.
  kit().type("11").keys("Enter").type("Akcija").keys("Enter").type("Popust 10 % do kraja mjeseca.").keys("PgDn");
  SER_POD();
  expectScriptClean();
  bool found = false;
  forEach(dbf("PODNOZ.dbf"), [&](tb::WorkArea& a) {
    if (text(a, "SIFRA") == "11") {
      found = true;
      EXPECT_EQ(text(a, "OPIS"), "Akcija");
      EXPECT_EQ(text(a, "POD1"), "Popust 10 % do kraja mjeseca.");
    }
  });
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zolt::service::testing
