// selection_tmux_test.cpp - end to end: zolt23w under tmux on a copy of the
// demo whose company is renamed to begin with "ZOO KUTA" (the company that
// has the terminal export): every card selected and counted, the terminal
// file written to drive C:, and a card's analytic card sent to PDF through
// the real print bridge. Expectations are computed from the tables with
// python3-dbf.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zolt/core/tests/demo_tmux.h"
#include "zolt/core/tests/run_command.h"

namespace {

namespace fs = std::filesystem;
using zolt::core::testing::runCommand;

std::string bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class WarehouseSelectionTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare("sklsel", true);
    if (IsSkipped()) return;
    mapDrives({"C"});
    const std::string renamed = python(
        "t=dbf.Table('" + (dir_ / "demo" / "KORISNIK.dbf").string() + "', codepage='cp852'); t.open(dbf.READ_WRITE)\n"
        "for r in t:\n"
        "    if r.naziv2.strip()=='JADRAN TRGOVINA': dbf.write(r, naziv2='ZOO KUTA JADRAN')\n"
        "print(len([r for r in t if r.naziv2.startswith('ZOO KUTA')])); t.close()");
    ASSERT_EQ(renamed, "1\n");
  }
  std::string python(const std::string& body) {
    const fs::path script = dir_ / "script.py";
    std::ofstream(script) << "import dbf, decimal\n" << body << "\n";
    return runCommand("/usr/bin/python3 " + script.string() + " 2>&1");
  }
  std::string table(const std::string& name) const { return (dir_ / "demo" / "JADRAN" / "DBF" / name).string(); }
  void warehouseMenu() {
    ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Aktivno:")) << pane();
  }
};

TEST_F(WarehouseSelectionTmux, AllCardsCountedAndTheTerminalFile) {
  warehouseMenu();
  send("Down");
  send("Enter");  // "Selektiranje"
  ASSERT_TRUE(waitFor("Sve proizvode")) << pane();
  send("Up");
  send("Up");
  send("Enter");  // "Sve proizvode" (the menu starts on item 4)
  for (int i = 0; i < 5; ++i) send("Down");
  send("Enter");  // "Zbroj sel. proiz."
  // Cards marked deleted are selected like the others until a reorganisation.
  const std::string count = python("t=dbf.Table('" + table("skl_1.dbf") +
                                   "', codepage='cp852'); t.open(dbf.READ_ONLY)\n"
                                   "print(len([r for r in t if r.select2])); t.close()");
  ASSERT_GT(std::atoi(count.c_str()), 20) << count;
  ASSERT_TRUE(waitFor("Selektirano je " + std::to_string(std::atoi(count.c_str())) + " proizvoda.")) << pane();
  send("Enter");

  send("Down");
  send("Enter");  // "Priprema za term"
  ASSERT_TRUE(waitFor("Priprema za terminal je zavr")) << pane();
  send("Enter");
  const fs::path file = dir_ / "C" / "ZOLT_INV" / "INV_UP.TXT";
  ASSERT_TRUE(fs::exists(file));
  const std::string bytes = bytesOf(file);
  // The first line is the card first in code order, in code page 852.
  const fs::path expected = dir_ / "expected.txt";
  (void)python("t=dbf.Table('" + table("skl_1.dbf") + "', codepage='cp852'); t.open(dbf.READ_ONLY)\n"
               "r=sorted(t, key=lambda r: r.sif_pro1)[0]\n"
               "p=decimal.Decimal(str(r.malo_cij)).quantize(decimal.Decimal('0.01'), decimal.ROUND_HALF_UP)\n"
               "clean=lambda s: s.strip().replace(';',' ').replace('\\r',' ').replace('\\n',' ')\n"
               "line=clean(r.sif_pro1)+';'+clean(r.naziv1)+';'+str(p)+'\\r\\n'\n"
               "open('" + expected.string() + "','wb').write(line.encode('cp852')); t.close()");
  const std::string line = bytesOf(expected);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(bytes.substr(0, line.size()), line);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, std::size_t(std::atoi(count.c_str())));
  esc();
  ASSERT_TRUE(waitFor("Aktivno:")) << pane();
}

TEST_F(WarehouseSelectionTmux, AnalyticCardToPdf) {
  warehouseMenu();
  send("Enter");  // "Kartoteka"
  ASSERT_TRUE(waitFor("KARTOTEKA")) << pane();
  send("Right");
  send("Enter");  // "Nađi"
  ASSERT_TRUE(waitFor("Unesite")) << pane();
  type("1001");
  send("Enter");
  for (int i = 0; i < 4; ++i) send("Right");
  send("Enter");  // "Anlt."
  ASSERT_TRUE(waitFor("Unesite datum od:")) << pane();
  send("Enter");
  send("Enter");  // from the start to today
  ASSERT_TRUE(waitFor("Pregled i ispis")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Cijene:")) << pane();
  send("Enter");  // "bez PDV ", proposed for the wholesale warehouse
  const fs::path pdf = toPdf("anlt");
  ASSERT_FALSE(pdf.empty()) << pane();
  esc();
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("Analitika ulaza/izlaza za proizvod"), std::string::npos) << text;
  EXPECT_NE(text.find("Skladište: VELEPROD"), std::string::npos) << text;
  EXPECT_NE(text.find("Šifra: 1001"), std::string::npos) << text;
  // The totals: quantities in and out, values at the wholesale price, each
  // value rounded to the cent before it is summed.
  const std::string totals = python(
      "D=decimal.Decimal; c=lambda v: D(str(v or 0)).quantize(D('0.01'), decimal.ROUND_HALF_UP)\n"
      "import datetime\n"
      "t=dbf.Table('" + table("STATIST.dbf") + "', codepage='cp852'); t.open(dbf.READ_ONLY)\n"
      "rs=[r for r in t if not dbf.is_deleted(r) and r.sklad.strip()=='VELEPROD' and r.sif_pro1.strip()=='1001'"
      " and r.datum<=datetime.date.today()]\n"
      "print(sum(c(r.ulaz) for r in rs), sum(c(r.izlaz) for r in rs), sum(c(c(r.vel_cij)*c(r.ulaz)) for r in rs),"
      " sum(c(c(r.vel_cij)*c(r.izlaz)) for r in rs)); t.close()");
  std::istringstream words(totals);
  std::string in, out, valueIn, valueOut;
  words >> in >> out >> valueIn >> valueOut;
  ASSERT_FALSE(valueOut.empty()) << totals;
  std::istringstream lines(text);
  std::string row, last;
  while (std::getline(lines, row))
    if (row.find(in) != std::string::npos && row.find(valueOut) != std::string::npos) last = row;
  EXPECT_NE(last.find(out), std::string::npos) << totals << "\n" << text;
  EXPECT_NE(last.find(valueIn), std::string::npos) << totals << "\n" << text;
}

}  // namespace
