// reports_tmux_test.cpp - end to end: zolt23w under tmux on a copy of the
// test demo, "Maloprodaja" -> "Poslovni izvještaji" -> "Statistika malopr."
// -> "Općenito" with the proposed criteria. The gross total printed equals
// the one python3-dbf works out from MALOPROD on its own; ">PDF" goes
// through the real print bridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zolt/core/tests/demo_tmux.h"
#include "zolt/core/tests/run_command.h"

namespace {

namespace fs = std::filesystem;
using zolt::core::testing::runCommand;

// The gross of the archive lines of this year up to today, each line's
// amount and discount rounded to the cent half away from zero.
constexpr const char* kGross = R"(
import dbf, datetime
from decimal import Decimal, ROUND_HALF_UP
c = Decimal('0.01')
t = dbf.Table('%s', codepage='cp852'); t.open(dbf.READ_ONLY)
today = datetime.date.today(); first = datetime.date(today.year, 1, 1)
g = Decimal(0)
for r in t:
    if dbf.is_deleted(r) or r.datum is None or not (first <= r.datum <= today): continue
    i = (Decimal(repr(r.cijena)) * Decimal(repr(r.kolicina))).quantize(c, ROUND_HALF_UP)
    d = (i * Decimal(repr(r.rabat)) / 100).quantize(c, ROUND_HALF_UP)
    g += i - d
print(g)
)";

fs::path newestPrintFile(const fs::path& folder) {
  fs::path newest;
  fs::file_time_type when{};
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".dok" && (newest.empty() || e.last_write_time() >= when)) {
      newest = e.path();
      when = e.last_write_time();
    }
  return newest;
}

class RetailReportsTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare("retail-reports", true);
    if (IsSkipped()) return;
    s_ = "rr";
  }
  // From the main menu to the statistics menu.
  void toStatistics() {
    send("M");  // "Maloprodaja"
    ASSERT_TRUE(waitFor("BLAGAJNA")) << pane();
    send("P");  // "Poslovni izvještaji" (its first letter runs it)
    ASSERT_TRUE(waitFor("Statistika malopr.")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Općenito")) << pane();
  }
};

TEST_F(RetailReportsTmux, GeneralStatisticsPrintsTheArchiveGross) {
  if (IsSkipped()) return;
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  toStatistics();

  // Esc at the criteria writes nothing and leaves the menu.
  send("Enter");  // "Općenito", proposed
  ASSERT_TRUE(waitFor("UVJETI STATISTIKE")) << pane();
  esc();
  ASSERT_TRUE(tmux_->waitFor(s_, "UVJETI STATISTIKE", false)) << pane();
  EXPECT_TRUE(newestPrintFile(dir_ / "demo").empty());

  // Again, with the proposed criteria: the print and its output menu.
  ASSERT_TRUE(waitFor("Poslovni izvještaji")) << pane();
  send("P");
  ASSERT_TRUE(waitFor("Statistika malopr.")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Općenito")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("UVJETI STATISTIKE")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("Izmjene")) << pane();
  const fs::path print = newestPrintFile(dir_ / "demo");
  ASSERT_FALSE(print.empty());
  std::ifstream in(print, std::ios::binary);
  std::string last, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The totals: the last line with a figure in the gross column.
    if (line.size() > 104 && line.find_first_not_of(' ', 101) < 113) last = line;
  }
  ASSERT_FALSE(last.empty());
  std::string script = kGross;
  script.replace(script.find("%s"), 2, (dbf() / "MALOPROD.dbf").string());
  std::ofstream(dir_ / "gross.py") << script;
  std::string gross = runCommand("/usr/bin/python3 " + (dir_ / "gross.py").string() + " 2>&1");
  while (!gross.empty() && (gross.back() == '\n' || gross.back() == '\r')) gross.pop_back();
  std::string printed = last.substr(101, 12);
  printed.erase(0, printed.find_first_not_of(' '));
  EXPECT_EQ(printed, gross) << last;
  EXPECT_NE(gross, "0") << "the demo has sales this year";

  const fs::path pdf = toPdf("statistika");
  ASSERT_FALSE(pdf.empty()) << pane();
  esc();
  EXPECT_NE(pdfText(pdf).find("Statistika maloprodaje"), std::string::npos) << pdfText(pdf);
}

}  // namespace
