// settings_test.cpp - the settings screens: what typed values are stored as
// and which session variables follow; value lists; the company rename; the
// fiscal folder; the salesperson table rebuild; the label test sheet.
#include <filesystem>

#include "service_fixture.h"
#include "zolt/core/platform/tables/dbf.h"
#include "zolt/service/backup.h"
#include "zolt/service/settings.h"

namespace zolt::service::testing {
namespace {

namespace fs = std::filesystem;

// Reads and writes the SETUP table of the DBF2 folder, which the tests treat as a single row.
class Settings : public ServiceTest {
 protected:
  Value setup(const char* field) {
    Value v;
    // forEach visits every record and each visit overwrites v, so the value of the last record is
    // returned.
    forEach(dbf2("SETUP.dbf"), [&](tb::WorkArea& a) { v = a.get(field); });
    return v;
  }
  void setSetup(const char* field, const Value& v) {
    tb::WorkAreas wa;
    // The exclusive open makes the write fail instead of racing a screen that has the table open;
    // the value goes into the first record after goTop.
    ASSERT_TRUE(wa.use(dbf2("SETUP.dbf"), {"", tb::lock::Share::Exclusive}).isOk());
    (void)wa.current().goTop();
    ASSERT_TRUE(wa.current().replace(field, v).isOk());
    (void)wa.closeAll();
  }
  // Turns a value into the text form used by the case table: logicals as .T. or .F., numbers cut
  // toward zero by the cast, text trimmed.
  static std::string shown(const Value& v) {
    if (v.isLogical()) return v.flag() ? ".T." : ".F.";
    if (v.isNumber()) return std::to_string(static_cast<long long>(v.num()));
    return core::trim(v.text());
  }
};

// Each case queues its keystrokes first and the screen consumes them when it runs. As traced
// through the table, typed values keep only their first character ("WIN" stores W, "852" stores
// 8), "437" leaves both field and variable empty, and "NEMA" leaves SKLAD at VELEPROD.
TEST_F(Settings, TypedValuesAreStoredAndTheSessionFollows) {
  struct Case {
    void (*screen)();
    int downs;           // field reached by Down from the first
    const char* typed;   // typed over the field ("" types nothing), then Enter
    const char* refused; // typed first and refused ("" none)
    const char* field;   // SETUP field
    const char* stored;
    const char* variable;  // settings variable ("" none)
    const char* value;
  };
  const Case cases[] = {
      {KONF_ISP, 1, "WIN", "", "IPNB", "W", "POZ_BR", "W"},
      {KONF_ISP, 1, "437", "", "IPNB", "", "POZ_BR", ""},
      {KONF_ISP, 1, "CZS", "", "IPNB", "C", "POZ_BR", "C"},
      {KONF_ISP, 1, "852", "XYZ", "IPNB", "8", "POZ_BR", "8"},
      {KONF_ISP, 3, "N", "", "EJECT_", ".F.", "EJECT_KR", ".F."},
      {KONF_OPC, 6, "D", "X", "KALK_CIJ", ".T.", "KLK_AUT_CJ", ".T."},
      {KONF_OPC, 9, "N", "", "INT_LIST", ".F.", "INT_LIST", ".F."},
      {KONF_OPC, 5, "3", "7", "VR_KAL", "3", "VR_KAL", "3"},
      {KONF_VEL, 3, "N", "Y", "OTP_RAC", ".F.", "OTP_RAC", ".F."},
      {KONF_VEL, 4, "D", "", "PRE_CIJ", "D", "PONUDA", ".T."},
      {KONF_MAL, 16, "D", "", "TRI_DECIM", ".T.", "TRI_DECIM", ".T."},
      {KONF_OPC, 2, "NEMA", "", "SKLAD", "VELEPROD", "SKL_NAZ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    // SKL_NAZ is cleared before every case, so the last case's check for an empty value cannot
    // pass on a value left by an earlier case.
    core::setVarText("SKL_NAZ", "");
    for (int i = 0; i < c.downs; ++i) kit().keys("Down");
    // A refused value is typed and confirmed first, so the accepted value that follows must
    // replace it.
    if (*c.refused) kit().keys("Ctrl+Y").type(c.refused).keys("Enter");
    kit().keys("Ctrl+Y").type(c.typed).keys("Enter Escape");
    c.screen();
    expectScriptClean();
    EXPECT_EQ(shown(setup(c.field)), c.stored);
    if (*c.variable) {
      EXPECT_EQ(shown(core::var(c.variable)), c.value);
    }
  }
}

// F1 is stored as 0 but row 18 must show 20, and after Escape the field holds 20. The EDIT text
// typed before Escape is saved and also reaches the EDITA variable.
TEST_F(Settings, EscStoresWhatWasTypedAndZeroLabelSizeShowsAsDefault) {
  setSetup("F1", Value::number(0));
  kit().expectRowContains(18, " 20");
  kit().keys("Down Down Down Down Down Down Down Down Down Down Ctrl+Y").type("vi").keys("Enter Escape");
  KONF_OPC();
  expectScriptClean();
  EXPECT_EQ(setup("F1").num(), 20);
  EXPECT_EQ(core::trim(setup("EDIT").text()), "vi");
  EXPECT_EQ(core::trim(core::varText("EDITA")), "vi");
}

// Adds a warehouse numbered 7 to the register. The lowercase name typed on the screen must match
// it, and the active table variables are built from that number: skl_7 and s_ea_7.
TEST_F(Settings, ARegisteredWarehouseBecomesTheActiveOne) {
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("SKL_ID.dbf"), {"", tb::lock::Share::Exclusive}).isOk());
    ASSERT_TRUE(wa.current().appendBlank().isOk());
    (void)wa.current().replace("NAZIV", Value::character("MALOPROD"));
    (void)wa.current().replace("IME_DBF", Value::number(7));
    (void)wa.closeAll();
  }
  kit().keys("Down Down Ctrl+Y").type("maloprod").keys("Enter Escape");
  KONF_OPC();
  expectScriptClean();
  EXPECT_EQ(core::trim(setup("SKLAD").text()), "MALOPROD");
  EXPECT_EQ(core::varText("SKL_AKT"), "skl_7");
  EXPECT_EQ(core::varText("SKL_AKI4"), "s_ea_7");
}

TEST_F(Settings, PrintBridgeSwitchesHold120CharactersAndScrollIn62) {
  std::string longSwitches = "/LINES /LEFT0.5 /TOP0.5 /F'Lucida Console' /CPI12 /LPI6 /PAPER'A4' /BIN2 /COPIES1 /ORIENT0";
  // The switches must be longer than the 62 visible columns, so the field has to scroll to take
  // them whole.
  ASSERT_GT(longSwitches.size(), 62u);
  for (int i = 0; i < 22; ++i) kit().keys("Down");
  kit().keys("Ctrl+Y").type(longSwitches).keys("Enter Escape");
  KONF_ISP();
  expectScriptClean();
  EXPECT_EQ(core::trim(setup("TISKOV1").text()), longSwitches);
  // The session variable holds the stored text with one trailing blank, while the SETUP field read
  // back is trimmed.
  EXPECT_EQ(core::varText("M_TISKOV1"), longSwitches + " ");
}

// An expression that cannot be parsed is still stored; an alert names the NORMAL field and the
// text that was typed.
TEST_F(Settings, UnparsablePrinterExpressionIsStoredAndNamed) {
  kit().keys("Down Down Down Down Down Down Down Ctrl+Y").type("CHR(27+").keys("Enter Escape");
  expectScreen("alert", "NORMAL: CHR(27+");
  kit().keys("Enter");
  KONF_ISP();
  expectScriptClean();
  EXPECT_EQ(core::trim(setup("NORMAL").text()), "CHR(27+");
}

// One run per value-list mode: the copy mode writes W into IPNB; the reminder mode leaves 3 in
// VR_FAK; without VALIDACI a message appears and C is still stored.
TEST_F(Settings, ValueListCopiesIntoTheFieldOrRemindsAndAMissingListKeepsTheEdits) {
  // Copied by Enter: the third mode of the list.
  kit().keys("Down F2");
  expectScreen("copy list", "Windows pisač");
  kit().keys("Down Down Enter Enter Escape");
  KONF_ISP();
  expectScriptClean();
  EXPECT_EQ(core::trim(setup("IPNB").text()), "W");

  // A reminder: Esc leaves, the field keeps what was typed.
  kit().keys("Ctrl+Y").type("3").keys("F2");
  expectScreen("reminder", "Vrijednost upišite u polje...");
  kit().keys("Escape Enter Escape");
  KONF_VEL();
  expectScriptClean();
  EXPECT_EQ(core::trim(setup("VR_FAK").text()), "3");

  // Without VALIDACI: the message, and the screen goes on with its edits.
  fs::remove(dbf("VALIDACI.dbf"));
  kit().keys("Down Ctrl+Y").type("CZS").keys("F2");
  expectScreen("open failure", "VALIDACI");
  kit().keys("Enter Enter Escape");
  KONF_ISP();
  expectScriptClean();
  EXPECT_EQ(core::trim(setup("IPNB").text()), "C");
}

// Two KORISNIK rows are given the same name and KOR_REC picks the second, so only that row may
// take the new name.
TEST_F(Settings, RenameRewritesTheChosenOfTwoCompaniesWithTheSameName) {
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use((dir_ / "KORISNIK.dbf").string(), {"", tb::lock::Share::Exclusive}).isOk());
    (void)wa.current().goTo(2);
    (void)wa.current().replace("NAZIV2", Value::character("JADRAN TRGOVINA"));
    (void)wa.closeAll();
  }
  core::setVar("KOR_REC", Value::number(2));
  kit().keys("Ctrl+Y").type("JADRAN PODRUŽNICA").keys("Enter Escape");
  expectScreen("rename alert", "PROMIJENJEN JE NAZIV KORISNIKA");
  kit().keys("Enter");
  KONF_KOR();
  expectScriptClean();
  std::vector<std::string> names;
  forEach((dir_ / "KORISNIK.dbf").string(), [&](tb::WorkArea& a) { names.push_back(text(a, "NAZIV2")); });
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "JADRAN TRGOVINA");
  // The expected name has a non-ASCII letter, so the stored text goes through utf8 before it is
  // compared; the ASCII name at index 0 is compared as is.
  EXPECT_EQ(core::testing::utf8(names[1]), "JADRAN PODRUŽNICA");
}

// The fiscal path is stored even though the alert asks for the certificate path to be checked; the
// wait of 30 is stored too, and FFISK_PUT follows the path.
TEST_F(Settings, FiscalFolderWithoutTheProgramAlertsAndStoresAnyway) {
  kit().keys("Ctrl+Y").type("C:\\FISKAL").keys("Enter Ctrl+Y").type("30").keys("Enter");
  expectScreen("alert", "PROVJERITE PUTANJU DO CERTIFIKATA!");
  kit().keys("Enter");
  KONF_FISK();
  expectScriptClean();
  EXPECT_EQ(core::trim(setup("FISK_PUT").text()), "C:\\FISKAL");
  EXPECT_EQ(setup("FISK_CEK").num(), 30);
  EXPECT_EQ(core::varText("FFISK_PUT"), "C:\\FISKAL");
}

// Traced: each content row is indentFirst 1, then indent 2 and 3 before the second and third
// labels, giving " XXXX  XXXX   XXXX". Three rows are printed per label row because lines[2] is
// the last content line that is not empty. One blank line follows the three-byte prefix
// (gapBefore), two lie between the label rows (gapAfter[0]) and one follows the last
// (gapAfter[1]).
TEST_F(Settings, LabelTestSheetByteForByte) {
  LabelFormat f;
  f.rows = 2;
  f.columns = 3;
  f.font = 1;
  f.width = 4;
  f.gapBefore = 1;
  f.gapAfter[0] = 2;
  f.gapAfter[1] = 1;
  f.indentFirst = 1;
  f.indent[0] = 2;
  f.indent[1] = 3;
  f.lines[0] = "SIF_PRO1";
  f.lines[1] = "";
  f.lines[2] = "NAZIV1";  // the last content line that is not empty
  const std::string row = " XXXX  XXXX   XXXX\r\n";
  const std::string expected = std::string("\x1Bz\x01", 3) + "\r\n" + row + row + row + "\r\n\r\n" + row + row + row + "\r\n";
  EXPECT_EQ(labelTestSheet(f), expected);
}

TEST_F(Settings, LabelFormatScreenWritesTheTestSheetIntoTheReportFile) {
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("SET_NALJ.dbf"), {"", tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = wa.current();
    (void)a.goTop();
    // These values match the LabelFormat of the previous test, so the screen must write the same
    // bytes.
    const std::pair<const char*, double> numbers[] = {
        {"REDOVA", 2}, {"STUPACA", 3}, {"VEL_FONT", 1}, {"DUZ_TEKST", 4}, {"RAZ_RED0", 1}, {"RAZ_RED1", 2},
        {"RAZ_RED2", 1}, {"RAZ_STUP0", 1}, {"RAZ_STUP1", 2}, {"RAZ_STUP2", 3}};
    // RAZ_RED1 to 18 are zeroed before the numbers are written; in the other order the zeros would
    // wipe RAZ_RED1 and RAZ_RED2.
    for (int i = 1; i <= 18; ++i) (void)a.replace("RAZ_RED" + std::to_string(i), Value::number(0));
    for (const auto& [f, v] : numbers) ASSERT_TRUE(a.replace(f, Value::number(v)).isOk());
    // All six content lines are cleared first, so only SADRZAJ1 and SADRZAJ3 hold text, with an
    // empty line between them.
    for (int i = 1; i <= 6; ++i) (void)a.replace("SADRZAJ" + std::to_string(i), Value::character(""));
    (void)a.replace("SADRZAJ1", Value::character("SIF_PRO1"));
    (void)a.replace("SADRZAJ3", Value::character("NAZIV1"));
    (void)wa.closeAll();
  }
  core::setVar("EJECT_KR", Value::logical(false));
  kit().keys("PgDn");  // the form as it is
  expectScreen("output menu", "Prikaz");
  kit().keys("Escape");
  KONF_NALJ();
  expectScriptClean();
  const std::string row = " XXXX  XXXX   XXXX\r\n";
  const std::string expected = std::string("\x1Bz\x01", 3) + "\r\n" + row + row + row + "\r\n\r\n" + row + row + row + "\r\n";
  // The report file is named by the NAZIV variable and resolved under the test folder.
  EXPECT_EQ(bytes(dir_ / core::varText("NAZIV")), expected) << core::varText("NAZIV");
}

// The first backup copies GRPR.dbf byte for byte but no index file. The second points ZASS at a
// folder that does not exist and must report the failed copy.
TEST_F(Settings, BackupPathTakesACopyOfTheDataFilesAndNamesAFailedCopy) {
  const fs::path target = dir_ / "ZASTITA";
  fs::create_directories(target);
  core::setVarText("ZASS", target.string());
  kit().keys("Right Right Enter");  // the third choice: the backup path
  expectScreen("done", "ZAŠTITA ZAVRŠENA...");
  kit().keys("Enter");
  ZASTITA();
  expectScriptClean();
  EXPECT_EQ(bytes(target / "GRPR.dbf"), bytes(dbf("GRPR.dbf")));
  EXPECT_FALSE(fs::exists(target / "grpr.ntx")) << "only the data files";

  core::setVarText("ZASS", (dir_ / "NEMA").string());
  kit().keys("Right Right Enter");
  expectScreen("failed", "Nije kopirano");
  kit().keys("Enter");
  ZASTITA();
  expectScriptClean();
}

class Salespersons : public Settings {
 protected:
  // Lists the field names from the table header, opened shared through DbfTable rather than
  // through work areas.
  std::vector<std::string> fields(const std::string& path) {
    tb::DbfTable t;
    EXPECT_TRUE(t.open(path, tb::lock::Share::Shared).isOk());
    std::vector<std::string> out;
    for (const auto& f : t.fieldDefs()) out.push_back(f.name);
    (void)t.close();
    return out;
  }
};

// Before each round the file is restored from the saved bytes. A throw at step 1 to 3 must leave
// the old table byte for byte; only a throw at step 4 leaves DODATAK in place, and every row stays
// either way.
TEST_F(Salespersons, RebuildInterruptedAtEachStepLeavesTheOldOrTheNewTableWhole) {
  const std::string path = dbf("PRODAV.dbf");
  const std::string original = bytes(path);
  const std::uint32_t rows = records(path);
  ASSERT_GT(rows, 0u);
  for (int failAt = 1; failAt <= 4; ++failAt) {
    SCOPED_TRACE(failAt);
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << original; }
    setSalespersonStepHook([failAt](int s) {
      if (s == failAt) throw std::runtime_error("interrupted");
    });
    EXPECT_THROW(addSalespersonExtra(path), std::runtime_error);
    setSalespersonStepHook({});
    const auto names = fields(path);
    const bool rebuilt = std::find(names.begin(), names.end(), "DODATAK") != names.end();
    if (!rebuilt) {
      EXPECT_EQ(bytes(path), original) << "the old table as it was";
    }
    EXPECT_EQ(records(path), rows) << "every row kept";
    EXPECT_EQ(rebuilt, failAt == 4);
  }
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << original; }
  ASSERT_TRUE(addSalespersonExtra(path));
  const auto names = fields(path);
  EXPECT_NE(std::find(names.begin(), names.end(), "DODATAK"), names.end());
  EXPECT_EQ(records(path), rows);
  // A second call on an already rebuilt table must still return true.
  EXPECT_TRUE(addSalespersonExtra(path)) << "a second call finds DODATAK and does nothing";
}

// Per the company rules table, this company name switches on the extra salesperson field. Three
// rows are appended, each missing one of code, name or tax number, and the screen must raise one
// alert per row in this order after Escape.
TEST_F(Salespersons, ModrikCompanyGetsTheExtraFieldAndRowsMissingACodeNameOrTaxNumberAreNamed) {
  core::setVarText("FIRMA", "MODRIK d.o.o.");
  const auto demoRows = records(dbf("PRODAV.dbf"));
  {
    tb::WorkAreas wa;
    ASSERT_TRUE(wa.use(dbf("PRODAV.dbf"), {"", tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = wa.current();
    ASSERT_TRUE(a.appendBlank().isOk());
    (void)a.replace("IME", Value::character("Bez šifre"));
    (void)a.replace("OIB", Value::character("69123456782"));
    ASSERT_TRUE(a.appendBlank().isOk());
    (void)a.replace("SIFRA", Value::character("09"));
    (void)a.replace("OIB", Value::character("28472910353"));
    ASSERT_TRUE(a.appendBlank().isOk());
    (void)a.replace("SIFRA", Value::character("10"));
    (void)a.replace("IME", Value::character("Bez OIB-a"));
    (void)wa.closeAll();
  }
  kit().keys("Escape");
  for (const char* alert : {"BEZ ŠIFRE", "BEZ IMENA", "BEZ OIB-a"}) {
    expectScreen(alert, alert);
    kit().keys("Enter");
  }
  KONF_PROD();
  expectScriptClean();
  const auto names = fields(dbf("PRODAV.dbf"));
  EXPECT_NE(std::find(names.begin(), names.end(), "DODATAK"), names.end());
  EXPECT_EQ(records(dbf("PRODAV.dbf")), demoRows + 3) << "the rows stay";
}

}  // namespace
}  // namespace zolt::service::testing
