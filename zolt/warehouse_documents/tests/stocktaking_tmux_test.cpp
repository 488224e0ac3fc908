// stocktaking_tmux_test.cpp - end to end: zolt23w under tmux on a copy of the
// demo whose company name begins with "ZOO KUTA": a single count of one
// product taken over (card, "INV" journal row and INVENTUR read back with
// python3-dbf), then a damaged terminal file refused on screen, as are counts
// the count table cannot hold and an empty file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zolt/core/tests/demo_tmux.h"
#include "zolt/core/tests/run_command.h"

namespace {

namespace fs = std::filesystem;
using zolt::core::testing::runCommand;

class StocktakingTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare("inv");
    if (IsSkipped()) return;
    mapDrives({"C"});  // the terminal's folder C:\ZOLT_INV
    // The terminal import is offered to this company only.
    const std::string renamed = runCommand(
        "/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + (dir_ / "demo" / "KORISNIK.dbf").string() +
        "', codepage='cp852'); t.open(dbf.READ_WRITE)\nfor r in t:\n  if r.naziv2.strip()=='JADRAN TRGOVINA':\n"
        "    dbf.write(r, naziv2='ZOO KUTA TRGOVINA')\nt.close(); print('ok')\" 2>&1");
    ASSERT_EQ(renamed, "ok\n");
  }
  // The warehouse menu keeps the item last chosen: from its top.
  void toStocktaking() {
    send("Home");
    send("Down");
    send("Down");
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("INVENTURA")) << pane();
  }
};

TEST_F(StocktakingTmux, ASingleCountTakenOverAndADamagedTerminalFileRefused) {
  const std::string stock = py("skl_1.dbf", "[r.skl_kol for r in rows if r.sif_pro1.strip()=='1001'][0]");
  const double before = std::atof(stock.c_str());
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  EXPECT_NE(pane().find("VELEPROD"), std::string::npos) << pane();

  // "Unos vrijednosti" -> "Pojedinačni" -> "Novi unos": 1001 counted as before + 4.
  toStocktaking();
  EXPECT_NE(pane().find("Prijenos iz terminala"), std::string::npos) << pane();
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Kumulirajući")) << pane();
  send("Right");
  send("Enter");
  ASSERT_TRUE(waitFor("Novi unos")) << pane();
  send("Right");
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite šifru")) << pane();
  type("1001");
  send("Enter");
  const std::string counted = std::to_string(int(before) + 4);
  type(counted);
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite šifru")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();

  // "Preuzimanje inv.kol.": "DA".
  toStocktaking();
  send("Down");
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("PREUZIMANJE INVENTURNIH")) << pane();
  send("Left");
  send("Enter");
  ASSERT_TRUE(waitFor("preuzete")) << pane();
  ASSERT_TRUE(waitFor("preuzete", false)) << pane();
  EXPECT_EQ(py("skl_1.dbf", "[(r.skl_kol, str(r.dat_inv) != 'None') for r in rows if r.sif_pro1.strip()=='1001']"),
            "[(" + counted + ".0, True)]\n");
  EXPECT_EQ(py("STATIST.dbf", "[(r.ulaz, r.stanje, r.sklad.strip()) for r in rows if r.dok=='INV' and "
                              "r.sif_pro1.strip()=='1001' and r.datum.year > 2026]"),
            "[]\n")
      << "no row of another year";
  const std::string row = py("STATIST.dbf", "[(r.ulaz, r.stanje, r.sklad.strip()) for r in rows if r.dok=='INV' "
                                            "and r.sif_pro1.strip()=='1001']");
  EXPECT_NE(row.find("(4.0, " + counted + ".0, 'VELEPROD')"), std::string::npos) << row;
  const std::string archive =
      py("INVENTUR.dbf", "[(r.s_kolic, r.n_kolic, r.sklad.strip()) for r in rows if r.sif_pro1.strip()=='1001']");
  EXPECT_EQ(archive, "[(" + std::to_string(int(before)) + ".0, " + counted + ".0, 'skl_1')]\n");

  // "Prijenos iz terminala" with a decimal comma: refused, nothing counted, the file kept.
  const fs::path file = dir_ / "C" / "ZOLT_INV" / "INV_DOWN.TXT";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "1001;2\r\n1001;1,5\r\n";
  toStocktaking();
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("PRIJENOS PODATAKA IZ TERMINALA")) << pane();
  send("Left");
  send("Enter");
  ASSERT_TRUE(waitFor("DATOTEKA IZ TERMINALA NIJE ISPRAVNA")) << pane();
  EXPECT_NE(pane().find("Redak 2:"), std::string::npos) << pane();
  EXPECT_NE(pane().find("1001;1,5"), std::string::npos) << pane();
  EXPECT_NE(pane().find("Ništa nije preneseno."), std::string::npos) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  EXPECT_TRUE(fs::exists(file));
  const std::string counts = runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" +
                                        (dir_ / "demo" / "JADRAN" / "DBF2" / "INVENT.dbf").string() +
                                        "'); t.open(); print(len(t)); t.close()\" 2>&1");
  EXPECT_EQ(counts, "0\n");

  // Counts the count table cannot hold, alone or added up, and an empty
  // file: each refused with what is wrong; no count, card 1001 as it was.
  struct Refused {
    std::string text, line, shown, reason;
  };
  const Refused refused[] = {
      {"1001;9999999999\r\n", "Redak 1:", "1001;9999999999", "Količina je prevelika (najviše 999,999,999.99) !"},
      {"1001;999999999\r\n1001;999999999\r\n", "Redak 2:", "1001;999999999", "Zbroj s prethodnim količinama"},
      {"\r\n", "", "", "DATOTEKA IZ TERMINALA JE PRAZNA"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.text);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << r.text;
    toStocktaking();
    for (int i = 0; i < 4; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("PRIJENOS PODATAKA IZ TERMINALA")) << pane();
    send("Left");
    send("Enter");
    ASSERT_TRUE(waitFor(r.reason)) << pane();
    if (!r.line.empty()) {
      EXPECT_NE(pane().find(r.line), std::string::npos) << pane();
      EXPECT_NE(pane().find(r.shown), std::string::npos) << pane();
    }
    EXPECT_NE(pane().find("Ništa nije preneseno."), std::string::npos) << pane();
    EXPECT_EQ(pane().find("ISPRAVAN I ZAVRŠEN"), std::string::npos) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Aktivno:")) << pane();
    EXPECT_TRUE(fs::exists(file)) << "the file stays where it is";
  }
  EXPECT_EQ(runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" +
                       (dir_ / "demo" / "JADRAN" / "DBF2" / "INVENT.dbf").string() +
                       "'); t.open(); print(len(t)); t.close()\" 2>&1"),
            "0\n");
  EXPECT_EQ(py("skl_1.dbf", "[r.skl_kol for r in rows if r.sif_pro1.strip()=='1001']"), "[" + counted + ".0]\n");
}

}  // namespace
