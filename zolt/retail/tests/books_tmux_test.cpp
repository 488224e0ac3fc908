// books_tmux_test.cpp - end to end: zolt23w under tmux on a copy of the test
// demo. "Unos dnevnog utrška" with 99.99 cash at 25 % is booked in TRGOVAC,
// KIR and KIR_UPL (read back with python3-dbf), an unbalanced entry left
// with Esc writes nothing; on a copy licensed to the club's licensee, a new
// member, a discount change behind the club password and the turnover list
// with the members' sales as a PDF through the real print bridge.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "zolt/core/tests/demo_tmux.h"
#include "zolt/core/tests/run_command.h"

namespace {

namespace fs = std::filesystem;
using zolt::core::testing::runCommand;

class BooksTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void python(const std::string& script) {
    const std::string out = runCommand("/usr/bin/python3 -c \"import dbf, datetime\n" + script + "\" 2>&1");
    ASSERT_EQ(out, "") << script;
  }
  void retailMenu() {
    ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
    send("M");  // "Maloprodaja"
    ASSERT_TRUE(waitFor("BLAGAJNA")) << pane();
  }
};

TEST_F(BooksTmux, DailyTakingsAreBookedAndAnUnbalancedEntryIsNot) {
  prepare("retail-takings");
  if (IsSkipped()) return;
  retailMenu();
  const auto entry = [&](const char* first, const char* last, const char* cash, const char* gross) {
    send("Home");  // the menu stays on the item chosen last
    send("Down");
    send("Down");
    send("Down");
    send("Down");
    send("Enter");  // "Unos dnevnog utrška"
    ASSERT_TRUE(waitFor("UNOS DNEVNOG UTRŠKA")) << pane();
    send("Enter");  // today
    type("7");
    send("Enter");
    type(first);
    send("Enter");
    type(last);
    send("Enter");
    type(cash);
    send("Enter");
    send("Enter");  // cheques
    send("Enter");  // cards
    type(gross);    // 25 %
    send("Enter");
    for (int i = 0; i < 4; ++i) send("Enter");  // packaging, 13 %, 0 %, 5 %
  };
  entry("1", "5", "99.99", "99.99");
  ASSERT_TRUE(waitFor("Knjiženje?")) << pane();
  send("Enter");  // "DA"
  ASSERT_TRUE(waitFor("BLAGAJNA")) << pane();
  EXPECT_EQ(py("TRGOVAC", "[(r.opis.strip(), r.prod_izn, r.br_prod.strip()) for r in rows if r.br_dok.strip()=='1-5']"),
            "[('Dnevni utržak', 99.99, '7')]\n");
  EXPECT_EQ(py("KIR", "[(r.kupac.strip(), r.uk_iznos, r.o_25_osn, r.o_25_por, r.vrst_dok.strip()) for r in rows if "
                      "r.br_ifa.strip()=='1-5']"),
            "[('BLAGAJNA', 99.99, 79.99, 20.0, 'B')]\n");
  EXPECT_EQ(py("KIR_UPL", "[(r.kupac.strip(), r.upl_izn) for r in rows if r.br_ifa.strip()=='1-5']"),
            "[('BLAGAJNA', 99.99)]\n");

  const std::string kir = py("KIR", "len(rows)"), trade = py("TRGOVAC", "len(rows)"), paid = py("KIR_UPL", "len(rows)");
  entry("6", "9", "50.00", "40.00");
  ASSERT_TRUE(waitFor("NEISPRAVAN ZBROJ!")) << pane();
  esc();
  ASSERT_TRUE(waitFor("BLAGAJNA")) << pane();
  EXPECT_EQ(pane().find("Knjiženje?"), std::string::npos);
  EXPECT_EQ(py("KIR", "len(rows)"), kir);
  EXPECT_EQ(py("TRGOVAC", "len(rows)"), trade);
  EXPECT_EQ(py("KIR_UPL", "len(rows)"), paid);
}

TEST_F(BooksTmux, TheLicenseeKeepsItsLoyaltyClub) {
  prepare("retail-club", true);
  if (IsSkipped()) return;
  const std::string demo = (dir_ / "demo").string();
  // The licence renamed; the member lines are the demo's own sales.
  python("k=dbf.Table('" + demo + "/KORISNIK.dbf', codepage='cp852'); k.open(dbf.READ_WRITE)\n"
         "for r in k: dbf.write(r, naziv1='ZELENA KRUSKA d.o.o.')\n"
         "k.close()");
  // Each member's turnover from the archive, largest first: "code amount" per line.
  const std::string sums =
      py("MALOPROD", "'\\n'.join('%s %.2f' % kv for kv in sorted({c: sum(r.iznos for r in rows if "
                     "r.vjer_sif.strip() == c) for c in set(r.vjer_sif.strip() for r in rows)}.items(), "
                     "key=lambda kv: -kv[1]) if kv[0])");
  std::vector<std::pair<std::string, std::string>> members;
  for (std::size_t at = 0; at < sums.size();) {
    const std::size_t end = sums.find('\n', at), gap = sums.find(' ', at);
    if (gap < end) members.emplace_back(sums.substr(at, gap - at), sums.substr(gap + 1, end - gap - 1));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // The members' receipts are sold from twelve days back (none before 1 January).
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  if (today.tm_yday >= 12) {
    ASSERT_GE(members.size(), 2u) << "the demo sells to club members: " << sums;
  }
  retailMenu();
  ASSERT_TRUE(waitFor("Vjernosni klub")) << pane();
  send("End");
  send("Enter");
  ASSERT_TRUE(waitFor("Evidencija članova")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Brisanje")) << pane();
  // "Unos": a new member.
  for (int i = 0; i < 3; ++i) send("Right");
  send("Enter");
  type("3850000000099");
  send("Enter");
  type("Novak Petra");
  send("Enter");
  type("Ulica 1");
  send("Enter");
  for (int i = 0; i < 9; ++i) send("Enter");
  ASSERT_TRUE(waitFor("NOVAK PETRA")) << pane();
  // "Rabat" behind the club password.
  send("Right");
  send("Enter");
  ASSERT_TRUE(waitFor("Upišite lozinku...")) << pane();
  type("24681357");
  send("Enter");
  type("12.5");
  send("Enter");
  esc();
  ASSERT_TRUE(waitFor("BLAGAJNA")) << pane();
  EXPECT_EQ(py("VJER_CL", "[(r.ime_pre.strip(), r.uli_br.strip(), r.rabat) for r in rows if r.sifra.strip()=='3850000000099']"),
            "[('NOVAK PETRA', 'Ulica 1', 12.5)]\n");

  // The turnover list of every member, as a PDF.
  send("End");
  send("Enter");
  ASSERT_TRUE(waitFor("Izvještaj o prodaji")) << pane();
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("SVE - sve grupe")) << pane();
  type("SVE");
  send("Enter");
  for (int i = 0; i < 4; ++i) send("Enter");  // every member, the year to today
  const fs::path pdf = toPdf("klub");
  ASSERT_FALSE(pdf.empty()) << pane();
  esc();
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("Lista prometa članova vjernosnog kluba za grupu SVE"), std::string::npos) << text;
  std::size_t previous = 0;
  for (const auto& [code, amount] : members) {
    const std::size_t at = text.find(code);
    ASSERT_NE(at, std::string::npos) << code << "\n" << text;
    EXPECT_GT(at, previous) << code << " by descending amount";
    EXPECT_NE(text.substr(at, text.find('\n', at) - at).find(amount), std::string::npos) << code << " " << amount;
    previous = at;
  }
  EXPECT_NE(text.find("NOVAK PETRA"), std::string::npos) << text;
}

}  // namespace
