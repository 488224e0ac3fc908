// tmux_test.cpp - end to end: zolt23w under tmux in a copy of the demo
// company walks "Skladište": the card screen (find by code and bar code, a
// new card with prices), a fixed-rate price levelling taken over and its
// report sent to PDF through the real print bridge, the kiosk export and the
// quantity reconciliation, and a new warehouse. The tables are read back
// with python3-dbf.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "zolt/core/tests/demo_tmux.h"
#include "zolt/core/tests/run_command.h"

namespace {

namespace fs = std::filesystem;
using zolt::core::testing::runCommand;

class WarehouseTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare("skl");
    if (IsSkipped()) return;
    mapDrives({"C"});  // drive C of the kiosk export
  }
};

TEST_F(WarehouseTmux, CardsLevellingToolsAndANewWarehouse) {
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  EXPECT_NE(pane().find("VELEPROD"), std::string::npos) << pane();

  // "Kartoteka": find by code, by bar code, then a new card with its prices.
  send("Enter");
  ASSERT_TRUE(waitFor("KARTOTEKA")) << pane();
  send("Right");
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite")) << pane();
  type("1005");
  send("Enter");
  ASSERT_TRUE(waitFor("Kava mljevena")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite")) << pane();
  type("3851100200015");
  send("Enter");
  ASSERT_TRUE(waitFor("Paški sir")) << pane();
  send("Right");
  send("Right");
  send("Enter");  // "Unos"
  type("7777");
  send("Enter");
  type("TEST ARTIKL");
  send("PgDn");
  ASSERT_TRUE(waitFor("TEST ARTIKL")) << pane();
  send("End");
  send("Enter");  // "Cijene": stock, then the purchase, dependent costs, average, wholesale, retail price
  send("Enter");
  type("10");
  send("Enter");
  send("Enter");
  type("10");
  send("Enter");
  type("12.50");
  send("Enter");
  type("15.63");
  send("PgDn");
  ASSERT_TRUE(waitFor("15.63")) << pane();
  send("Escape");
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  const std::string card = py("skl_1.dbf", "[(r.sif_pro1.strip(), r.nab_cij, r.vele_cij, r.malo_cij, r.porez) for r in rows "
                                           "if r.sif_pro1.strip()=='7777']");
  EXPECT_NE(card.find("('7777', 10.0, 12.5, 15.63, 25"), std::string::npos) << card;

  // "Nivelacija cijena": 10 % on the selected cards, taken over.
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Unos nivelacije")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Po fiksnoj stopi")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Novi unos")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Postotak")) << pane();
  type("10");
  send("Enter");
  ASSERT_TRUE(waitFor("unos novih cijena")) << pane();
  send("Escape");
  ASSERT_TRUE(tmux_->waitFor(s_, "unos novih cijena", false)) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Preuzimanje niv.cijena")) << pane();
  send("End");
  send("Enter");
  ASSERT_TRUE(tmux_->waitFor(s_, "Preuzimanje niv.cijena", false)) << pane();
  const std::string levelled =
      py("NIVEL.dbf", "len([r for r in rows if r.sklad.strip()=='VELEPROD' and r.status=='P'])");
  EXPECT_GT(std::atoi(levelled.c_str()), 2) << levelled;
  const std::string pair = py("STATIST.dbf", "len([r for r in rows if r.dok=='NIV' and r.sklad.strip()=='VELEPROD'])");
  EXPECT_EQ(std::atoi(pair.c_str()), 2 * std::atoi(levelled.c_str())) << pair;

  // Its report to PDF through the print bridge.
  send("Enter");
  ASSERT_TRUE(waitFor("Ispis nivelacije")) << pane();
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("ISPIS NIVELACIJE")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("Izmjene")) << pane();
  const fs::path pdf = toPdf("nivel");
  ASSERT_FALSE(pdf.empty()) << pane();
  send("Escape");
  ASSERT_TRUE(tmux_->waitFor(s_, "Izmjene", false)) << pane();
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("Zapisnik o promjeni cijena na skladištu VELEPROD"), std::string::npos) << text;
  EXPECT_NE(text.find("Paški sir"), std::string::npos) << text;
  EXPECT_NE(text.find("Iznos razlike"), std::string::npos) << text;

  // "Ostalo...": the kiosk export, then the quantity reconciliation (password).
  send("End");
  send("Enter");
  ASSERT_TRUE(waitFor("Snimi za INFO-ZAZED")) << pane();
  send("End");
  send("Enter");
  ASSERT_TRUE(waitFor("Snimate s: ZAZED")) << pane();
  send("Enter");
  const std::string kiosk = runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" +
                                (dir_ / "C" / "ZAZED" / "skl_1.dbf").string() +
                                "', codepage='cp852'); t.open(); print(len(t), t.field_names); t.close()\" 2>&1");
  EXPECT_NE(kiosk.find("['sif_pro1', 'naziv1', 'ean', 'mj_jed', 'malo_cij']"), std::string::npos) << kiosk;
  // Every live card of VELEPROD, the new one too.
  EXPECT_EQ(std::atoi(kiosk.c_str()), std::atoi(py("skl_1.dbf", "len(rows)").c_str())) << kiosk;
  const std::string before = py("skl_1.dbf", "sum(r.skl_kol for r in rows)");
  send("Up");
  send("Up");
  send("Enter");  // "Usklada količina"
  ASSERT_TRUE(waitFor("Lozinka:")) << pane();
  type("usk");
  send("Enter");
  ASSERT_TRUE(tmux_->waitFor(s_, "Lozinka:", false)) << pane();
  send("Escape");
  ASSERT_TRUE(tmux_->waitFor(s_, "Snimi za INFO-ZAZED", false)) << pane();
  EXPECT_EQ(py("skl_1.dbf", "sum(r.skl_kol for r in rows)"), before) << "the shipped journal matches the cards";

  // "Promjena skl.dat.": a new material store becomes the active warehouse.
  send("Home");
  for (int i = 0; i < 5; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("SKLADIŠTA")) << pane();
  send("F10");
  ASSERT_TRUE(waitFor("Naziv")) << pane();
  type("NOVO");
  send("Enter");
  ASSERT_TRUE(waitFor("Vrsta skladišta")) << pane();
  type("A");
  send("Enter");  // the program confirms every field with Enter
  ASSERT_TRUE(waitFor("Aktivno:   NOVO      ")) << pane();
  const std::string reg = py("SKL_ID.dbf", "[(r.naziv.strip(), r.vrsta, r.ime_dbf) for r in rows][-1]");
  EXPECT_NE(reg.find("('NOVO', 'A', 5)"), std::string::npos) << reg;
  EXPECT_TRUE(fs::exists(dir_ / "demo" / "JADRAN" / "DBF" / "skl_5.dbf"));
  send("Escape");
  ASSERT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();
}

}  // namespace
