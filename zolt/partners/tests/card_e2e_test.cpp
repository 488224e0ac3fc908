// card_e2e_test.cpp - the reconciliation and the turnover card in the real
// zolt23w under tmux, on a copy of the test demo; the partner file and the
// books are read back by python3-dbf.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;
using zolt::platform::console::testing::runProgram;

// Every live partner of adr_1 against its live book rows of the business
// year (KUR without kind "C"), in cents: "OK <partners>" or the differences.
// With "spoil" first: wrong turnovers written onto partners 1 and 2.
const char* kCheck = R"(import dbf, sys
base = sys.argv[1]
def rows(name):
    t = dbf.Table(base + '/DBF/' + name, codepage='cp852'); t.open(dbf.READ_ONLY)
    return t, [r for r in t if not dbf.is_deleted(r)]
setup = dbf.Table(base + '/DBF2/SETUP.dbf'); setup.open(dbf.READ_ONLY)
year = int(setup[0].posl_god.strip())
cents = lambda v: int(round((v or 0) * 100))
if len(sys.argv) > 2:
    p = dbf.Table(base + '/DBF/adr_1.dbf', codepage='cp852'); p.open(dbf.READ_WRITE)
    for r in p:
        if r.sifra1.strip() in ('1', '2'):
            with r: r.kupac = 12345.67; r.dobav = 1
    p.close(); sys.exit(0)
want = {}
for name, code, amount, side in (('KIR.dbf', 'sif_kup', 'uk_iznos', 0), ('KUR.dbf', 'sif_dobav', 'uk_iznos', 1)):
    t, live = rows(name)
    for r in live:
        if r.adr.strip() != 'adr_1' or not r.datum or r.datum.year != year: continue
        if side == 1 and r.vrsta.strip().upper() == 'C': continue
        want.setdefault(r[code].strip(), [0, 0])[side] += cents(r[amount])
t, live = rows('adr_1.dbf')
bad = []
for r in live:
    w = want.get(r.sifra1.strip(), [0, 0])
    if [cents(r.kupac), cents(r.dobav)] != w: bad.append('%s %s %s' % (r.sifra1.strip(), [cents(r.kupac), cents(r.dobav)], w))
print('OK %d' % len(live) if not bad else '\n'.join(bad))
)";

class PartnerReportsTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare(std::string("partner-reports-") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), true);
    s_ = "a";
  }
  std::string check(bool spoil = false) {
    const fs::path script = dir_ / "check.py";
    if (!fs::exists(script)) std::ofstream(script) << kCheck;
    std::vector<std::string> argv = {"/usr/bin/python3", script.string(), (dir_ / "demo" / "JADRAN").string()};
    if (spoil) argv.push_back("spoil");
    return runProgram(argv);
  }
  void login() {
    ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
    send("Enter");  // Adresar
    ASSERT_TRUE(waitFor("Usklada prometa")) << pane();
  }
};

TEST_F(PartnerReportsTmux, ReconciliationMakesEveryTurnoverEqualTheBooks) {
  if (IsSkipped()) return;
  (void)check(true);
  ASSERT_NE(check().rfind("OK", 0), 0u) << "the spoiled turnovers differ from the books";
  login();
  for (int i = 0; i < 6; ++i) send("Down");
  send("Enter");  // Usklada prometa
  esc();
  ASSERT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();
  EXPECT_EQ(check().rfind("OK", 0), 0u) << check();
}

// On the demo as built, the documents' postings leave a few partners'
// turnovers apart from their book rows (a till's R1 receipt is in the book
// but not on the card; a returns note is on the card but in no book): the
// reconciliation corrects those and leaves every other card as it was.
TEST_F(PartnerReportsTmux, ReconciliationCorrectsOnlyTheFewTheBooksDisagreeWith) {
  if (IsSkipped()) return;
  const std::string before = check();
  ASSERT_NE(before.rfind("OK", 0), 0u) << "the demo has partners the books disagree with";
  std::set<std::string> corrected;
  for (std::size_t at = 0; at < before.size();) {
    const std::size_t end = before.find('\n', at);
    const std::string line = before.substr(at, end - at);
    if (!line.empty()) corrected.insert(line.substr(0, line.find(' ')));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  const auto cards = [&] {
    return py("adr_1.dbf", "'|'.join('%s %.2f %.2f' % (r.sifra1.strip(), r.kupac or 0, r.dobav or 0) for r in rows)");
  };
  const auto others = [&](const std::string& all) {
    std::string out;
    for (std::size_t at = 0; at < all.size();) {
      std::size_t end = all.find_first_of("|\n", at);
      if (end == std::string::npos) end = all.size();
      const std::string card = all.substr(at, end - at);
      if (!card.empty() && !corrected.count(card.substr(0, card.find(' ')))) out += card + "|";
      at = end + 1;
    }
    return out;
  };
  const std::string kept = others(cards());
  ASSERT_FALSE(corrected.empty());
  EXPECT_LT(corrected.size() * 4, std::size_t(std::count(kept.begin(), kept.end(), '|'))) << "only a few: " << before;
  login();
  for (int i = 0; i < 6; ++i) send("Down");
  send("Enter");  // Usklada prometa
  esc();
  ASSERT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();
  EXPECT_EQ(check().rfind("OK", 0), 0u) << check();
  EXPECT_EQ(others(cards()), kept) << "the cards that agreed are untouched";
}

TEST_F(PartnerReportsTmux, TurnoverCardToPdf) {
  if (IsSkipped()) return;
  login();
  send("Enter");  // Kartoteka: the first card, partner 1
  ASSERT_TRUE(waitFor("Brisanje")) << pane();
  for (int i = 0; i < 6; ++i) send("Right");
  send("Enter");  // Analt.
  ASSERT_TRUE(waitFor("Otvorene stavke")) << pane();
  send("Enter");  // Promet
  ASSERT_TRUE(waitFor("do:")) << pane();
  send("Enter");
  send("Enter");  // the whole period up to today
  const fs::path pdf = toPdf("kartica");
  ASSERT_FALSE(pdf.empty()) << pane();
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("Kartica poslovnog partnera na dan"), std::string::npos) << text;
  EXPECT_NE(text.find("PARTNER-> 1"), std::string::npos) << text;
  EXPECT_NE(text.find("UKUPNO:"), std::string::npos) << text;
  esc();
  ASSERT_TRUE(waitFor("Brisanje")) << pane();
}

}  // namespace
