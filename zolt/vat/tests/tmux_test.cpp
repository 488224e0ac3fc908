// tmux_test.cpp - end to end: zolt23w under tmux in a copy of the demo
// company, "Fakture" -> "Knjiga izl. rač." -> "Pregled/ispis" for the
// business year, the book sent to PDF through the real print bridge and
// read back with pdftotext; the book's rows read with python3-dbf. "Porez
// EU" -> "Obrazac PDV" -> "Generiranje obrasca PDV" for the business year:
// the return to PDF, its stored row against a computation of its own; the
// statements ZP and PDV-S to PDF, their totals against the books.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "zolt/core/platform/console/tests/tmux_driver.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::TmuxDriver;
using zolt::core::testing::runCommand;

class BookTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    s_ = "k";
    prepare("kir", true);
  }
};

TEST_F(BookTmux, BookOfTheYearToPdf) {
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 3; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Knjiga izl. rač.")) << pane();
  for (int i = 0; i < 6; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Pregled/ispis")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("RASPON ISPISA")) << pane();
  // Numbers 1 to 99999, the business year from 1 January, only paid: N.
  send("Enter");
  send("Enter");
  type("010126");
  send("Enter");
  send("Enter");
  send("Enter");
  ASSERT_TRUE(waitFor("Izmjene")) << pane();
  const fs::path pdf = toPdf("knjiga");
  ASSERT_FALSE(pdf.empty()) << pane();
  send("Escape");
  ASSERT_TRUE(waitFor("Pregled/ispis")) << pane();
  send("Escape");

  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("KNJIGA IZDANIH (IZLAZNIH) RAČUNA"), std::string::npos) << text;
  EXPECT_NE(text.find("Obrazac I-RA"), std::string::npos) << text;
  EXPECT_NE(text.find("SVEUKUPNO"), std::string::npos) << text;
  // Every live row of this year's book is printed (its customer is on the page).
  const std::string rows = py("KIR.dbf", "'|'.join(r.kupac.strip()[:20] for r in t if not dbf.is_deleted(r) and r.datum and r.datum.year == 2026)");
  for (std::size_t start = 0; start < rows.size();) {
    std::size_t bar = rows.find('|', start);
    if (bar == std::string::npos) bar = rows.find('\n', start);
    const std::string who = rows.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!who.empty()) {
      EXPECT_NE(text.find(who.substr(0, 12)), std::string::npos) << who;
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

class ReturnTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    s_ = "p";
    prepare("pdv", true);
  }
  // IV of 2026 from the books, computed apart from the program: the VAT of
  // the taxable issued rows, and of the received reverse-charge and import
  // kinds, less the deductible input VAT of the received rows.
  std::string independentIv() {
    const fs::path script = dir_ / "iv.py";
    std::ofstream(script) << R"(import dbf, sys, datetime
from decimal import Decimal as D
lo, hi = datetime.date(2026, 1, 1), datetime.date(2026, 12, 31)
def live(name):
    t = dbf.Table(sys.argv[1] + '/' + name, codepage='cp852'); t.open(dbf.READ_ONLY)
    return [r for r in t if not dbf.is_deleted(r)]
def due(r):
    if r.r1_r2.strip() == '2':
        return bool(r.placeno) and r.dat_plac is not None and lo <= r.dat_plac <= hi
    return r.datum is not None and lo <= r.datum <= hi
def c(v): return D(str(v or 0))
ii = D(0); iii = D(0)
for r in live('KIR.dbf'):
    k = r.neop_vr.strip()
    if due(r) and not (k.isdigit() and 7 <= int(k) <= 16):
        ii += c(r.o_5_por) + c(r.o_10_por) + c(r.o_25_por)
for r in live('KUR.dbf'):
    k = r.vrsta.strip()
    if not due(r) or k not in 'REUVPT' or not k: continue
    m = c(r.por_5_m) + c(r.por_10_m) + c(r.por_25_m)
    if k != 'R': ii += m + c(r.por_5_n) + c(r.por_10_n) + c(r.por_25_n)
    iii += m
print('%.2f' % (ii - iii))
)";
    return runCommand("/usr/bin/python3 " + script.string() + " " + dbf().string() + " 2>&1");
  }
};

TEST_F(ReturnTmux, ReturnOfTheYearToPdfAndItsRow) {
  const std::string rowsBefore = py("PDVEU.dbf", "len(rows)");
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 6; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("POREZ EU")) << pane();
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Generiranje obrasca PDV")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("RAZDOBLJE ZA OBRAZAC")) << pane();
  // From 1 January (proposed) to the year's last day.
  send("Enter");
  send("C-y");
  type("311226");
  send("Enter");
  ASSERT_TRUE(waitFor("ZAKLJUČAK")) << pane();
  const std::string iv = independentIv();
  ASSERT_FALSE(iv.empty());
  const std::string shownIv = iv.substr(0, iv.find('\n'));
  EXPECT_NE(pane().find(shownIv), std::string::npos) << shownIv << "\n" << pane();
  send("Enter");
  const fs::path pdf = toPdf("pdv");
  ASSERT_FALSE(pdf.empty()) << pane();
  send("Escape");
  // The form's menu shows behind the output menu: wait for the output menu to go.
  ASSERT_TRUE(waitFor(">PDF", false)) << pane();
  ASSERT_TRUE(waitFor("Generiranje obrasca PDV")) << pane();
  // The statement ZP from 1 January to today, to PDF too.
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("RAZDOBLJE ZA OBRAZAC")) << pane();
  send("Enter");
  send("Enter");
  const fs::path zp = toPdf("zp");
  ASSERT_FALSE(zp.empty()) << pane();
  send("Escape");
  ASSERT_TRUE(waitFor("Generiranje obrasca PDV")) << pane();
  send("Escape");
  send("Escape");
  const std::string zpText = pdfText(zp);
  EXPECT_NE(zpText.find("OBRAZAC ZP"), std::string::npos) << zpText;
  // The German buyer's goods and services on its row, and the totals line.
  const std::size_t de = zpText.find("129273398");
  ASSERT_NE(de, std::string::npos) << zpText;
  const std::string deRow = zpText.substr(de, zpText.find('\n', de) - de);
  const std::string goods = py("KIR.dbf", "'%.2f' % sum(r.neoporeziv for r in rows if r.pdv_broj.strip() == 'DE129273398' and r.neop_vr.strip() != '10')");
  const std::string services = py("KIR.dbf", "'%.2f' % sum(r.neoporeziv for r in rows if r.pdv_broj.strip() == 'DE129273398' and r.neop_vr.strip() == '10')");
  EXPECT_NE(deRow.find(goods.substr(0, goods.find('\n'))), std::string::npos) << deRow;
  EXPECT_NE(deRow.find(services.substr(0, services.find('\n'))), std::string::npos) << deRow;
  EXPECT_NE(zpText.find("UK.VR.:"), std::string::npos) << zpText;

  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("PRIJAVA POREZA NA DODANU VRIJEDNOST"), std::string::npos) << text;
  EXPECT_NE(text.find("ZA RAZDOBLJE OD 01.01. do 31.12. GODINE 2026."), std::string::npos) << text;
  // IV printed positive with groups of three digits, after the text of its sign.
  std::string digits = shownIv[0] == '-' ? shownIv.substr(1) : shownIv;
  for (std::size_t at = digits.find('.'); at > 3; at -= 3) digits.insert(at - 3, " ");
  const std::size_t ivLine = text.find(shownIv[0] == '-' ? "ZA POVRAT (III-II)" : "ZA UPLATU (II-III)");
  ASSERT_NE(ivLine, std::string::npos) << text;
  EXPECT_NE(text.substr(ivLine, text.find('\n', ivLine) - ivLine).find(digits), std::string::npos) << digits << "\n" << text;
  // The stored row: one more, its IV the books' own.
  EXPECT_EQ(py("PDVEU.dbf", "len(rows)"), std::to_string(std::stoi(rowsBefore) + 1) + "\n");
  EXPECT_EQ(py("PDVEU.dbf", "'%.2f' % rows[-1].iv"), iv);
  EXPECT_EQ(py("PDVEU.dbf", "rows[-1].dat_do"), "2026-12-31\n");
}

// PDV-S from 1 January to today, with the suppliers' partner file active
// ("DOBAVLJAČI", adr_2): the EU acquisitions of goods ("E") and services
// ("U") of the received book, summed apart from the program over the live
// rows whose VAT number is a partner's of that file.
TEST_F(ReturnTmux, AcquisitionsStatementToPdf) {
  const fs::path script = dir_ / "pdvs.py";
  std::ofstream(script) << R"(import dbf, sys, datetime
from decimal import Decimal as D
lo, hi = datetime.date(datetime.date.today().year, 1, 1), datetime.date.today()
def live(name):
    t = dbf.Table(sys.argv[1] + '/' + name, codepage='cp852'); t.open(dbf.READ_ONLY)
    return [r for r in t if not dbf.is_deleted(r)]
numbers = set(p.drzava.strip() + p.mat_br2.strip() for p in live('adr_2.dbf') if p.mat_br2.strip())
sums = {'E': D(0), 'U': D(0)}
for r in live('KUR.dbf'):
    k = r.vrsta.strip().upper()
    if k in sums and r.datum and lo <= r.datum <= hi and r.pdv_broj.strip() in numbers:
        sums[k] += sum(D(str(v or 0)) for v in (r.osn_5, r.osn_10, r.osn_25))
print('%.2f %.2f' % (sums['E'], sums['U']))
)";
  const std::string want = runCommand("/usr/bin/python3 " + script.string() + " " + dbf().string() + " 2>&1");
  const std::size_t gap = want.find(' ');
  ASSERT_NE(gap, std::string::npos) << want;
  const std::string goods = want.substr(0, gap), services = want.substr(gap + 1, want.find('\n') - gap - 1);
  ASSERT_NE(goods + services, "0.000.00") << "the demo's received book has EU acquisitions";

  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  // Adresar -> "Promjena adres.dat." -> DOBAVLJAČI.
  send("Enter");
  ASSERT_TRUE(waitFor("Promjena adres.dat.")) << pane();
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("DOBAVLJAČI")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Promjena adres.dat.")) << pane();
  esc();
  ASSERT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();
  for (int i = 0; i < 6; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("POREZ EU")) << pane();
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Ispis obrasca PDV-S")) << pane();
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("RAZDOBLJE ZA OBRAZAC")) << pane();
  // From 1 January; to today, as proposed.
  char jan1[8];
  std::snprintf(jan1, sizeof jan1, "0101%02d", zolt::platform::dates::toYmd(zolt::platform::dates::today()).year % 100);
  send("C-y");
  type(jan1);
  send("Enter");
  send("Enter");
  const fs::path pdf = toPdf("pdvs");
  ASSERT_FALSE(pdf.empty()) << pane();
  send("Escape");
  ASSERT_TRUE(waitFor("Generiranje obrasca PDV")) << pane();
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("OBRAZAC PDV-S"), std::string::npos) << text;
  EXPECT_NE(text.find("PRIJAVA ZA STJECANJE DOBARA I USLUGA IZ DRUGIH DRŽAVA ČLANICA EU"), std::string::npos) << text;
  const std::size_t total = text.find("UKUPNA VRIJEDNOST:");
  ASSERT_NE(total, std::string::npos) << text;
  const std::string line = text.substr(total, text.find('\n', total) - total);
  const std::size_t g = line.find(goods);
  ASSERT_NE(g, std::string::npos) << goods << "\n" << line;
  EXPECT_NE(line.find(services, g + goods.size()), std::string::npos) << services << "\n" << line;
}

}  // namespace
