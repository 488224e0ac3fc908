// lists_test.cpp - the partner lists as golden prints (an empty selection,
// the turnover order, a long list onto a second page), the labels through
// the real print bridge to a private CUPS daemon, and the printer check.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tiskalo/engine/render/tests/private_cups.h"
#include "zolt/core/net.h"
#include "zolt/core/output/printer_ready.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/os/process.h"
#include "zolt/partners/lists.h"
#include "zolt/partners/tests/books_fixture.h"

namespace zolt::partners::testing {
namespace {

namespace os = platform::os;

// Partner list prints, label runs and printer checks, driven by queued keys through ADR_LS and
// read back as printed text.
class ListsTest : public PartnerBooksTest {
 protected:
  void TearDown() override {
    // An empty hook undoes any printer-ready function a derived fixture installed, before the base
    // fixture tears down.
    core::setPrinterReady({});
    PartnerBooksTest::TearDown();
  }
  // "Liste": the list (Down `list` - 1 times), the order (Left/Right from
  // "Nazivu"), the output menu left with Esc. The print as text.
  std::string list(int list, const char* orderKeys) {
    // The first list needs no Down, so list 3 takes two presses.
    for (int i = 1; i < list; ++i) kit().keys("Down");
    kit().keys("Enter").keys(orderKeys).keys("Enter").keys("Esc");
    // Runs the list screen on the keys queued above and returns what it printed.
    ADR_LS();
    expectScriptClean();
    return printed();
  }
  static std::vector<PartnerCard> some() {
    // Five partners. Three are selected and live; "Neoznačeni" is unselected, and "Obrisani" is
    // selected but has the trailing deleted flag, so neither may appear in a print.
    return {{"3", "Cetina d.o.o.", true, 100, 2500.5, "Split", "Put Supavla 1", "Ana Anić", "021 111 222", "Poštovani"},
            {"1", "Adria d.d.", true, 1999.99, 0, "Zadar", "Ulica 1", "Ivo Ivić", "023 333 444", "Gospodin"},
            {"12", "Bura j.d.o.o.", true, 50, 5000, "Šibenik", "Obala 3", "", "", ""},
            {"7", "Neoznačeni", false, 9999, 9999},
            {"8", "Obrisani", true, 8888, 8888, "Zadar", "Ulica 8", "", "", "", true}};
  }
};

TEST_F(ListsTest, AnEmptySelectionPrintsTheHeadingsAndZeroTotals) {
  std::vector<PartnerCard> none = some();
  // With nothing selected, the turnover list keeps only its headings and zero totals.
  for (PartnerCard& p : none) p.selected = false;
  cards(none);
  expectGolden("list_turnover_empty.txt", list(3, ""));
  const std::string phone = list(1, "");
  // The phone list still prints its title but no partner.
  EXPECT_NE(phone.find("Telefonska lista"), std::string::npos);
  EXPECT_EQ(phone.find("Cetina"), std::string::npos);
}

TEST_F(ListsTest, TurnoverOrderPutsTheLargestSumFirstAndTotalsToTheCent) {
  cards(some());
  const std::string text = list(3, "Right");
  expectGolden("list_turnover_order.txt", text);
  // 5000 + 50, 2500.50 + 100, 1999.99; the unselected and the deleted card are not listed.
  EXPECT_LT(text.find("Bura"), text.find("Cetina"));
  EXPECT_LT(text.find("Cetina"), text.find("Adria"));
  EXPECT_EQ(text.find("Neozna"), std::string::npos);
  EXPECT_EQ(text.find("Obrisani"), std::string::npos);
  // Only the three listed cards count: 2500.50 + 0 + 5000 = 7500.50 and 100 + 1999.99 + 50 =
  // 2149.99; 9999 and 8888 are left out.
  EXPECT_NE(text.find("UKUPNO:" + std::string(11, ' ') + "7500.50" + std::string(6, ' ') + "2149.99"), std::string::npos)
      << text;
  // The index is the station's own; the card file's orders come back.
  EXPECT_TRUE(fs::exists(dbf2() / "adr_prom.ntx"));
  EXPECT_FALSE(fs::exists(dbf() / "adr_prom.ntx"));
}

TEST_F(ListsTest, TheLongListRunsOntoASecondPageBelowTheRepeatedHeading) {
  std::vector<PartnerCard> many;
  // Eight partners in code order, so the page break falls at a known place.
  for (int i = 1; i <= 8; ++i) many.push_back({std::to_string(i), "Partner " + std::to_string(i), true, i * 10.0, i * 1.5});
  cards(many);
  const std::string text = list(2, "Left");  // by code
  expectGolden("list_long.txt", text);
  const std::size_t ff = text.find('\f');
  ASSERT_NE(ff, std::string::npos);
  // Everything after the first form feed belongs to page 2: partners 7 and on, under a repeated
  // heading with the page number, while partner 6 stays on page 1.
  EXPECT_NE(text.find("Stranica: 2", ff), std::string::npos);
  EXPECT_NE(text.find("Partner 7", ff), std::string::npos);
  EXPECT_EQ(text.find("Partner 6", ff), std::string::npos);
}

TEST_F(ListsTest, PhoneAndCardListsOfTheSelection) {
  cards(some());
  expectGolden("list_phone.txt", list(1, "Left"));
  const std::string cardsText = list(4, "");
  expectGolden("list_cards.txt", cardsText);
  // Three selected partners give three cards and two form feeds, with none after the last.
  EXPECT_EQ(std::count(cardsText.begin(), cardsText.end(), '\f'), 2) << "a form feed between partners only";
}

// ---------------------------------------------------------------- labels

// The rows of the print file at which "<company>" lines stand.
std::vector<int> rowsOf(const std::string& text, const std::string& what) {
  std::vector<int> rows;
  int row = 0;
  std::size_t start = 0;
  // Rows count from 0. Using <= and breaking on npos also looks at the text after the last
  // newline, even when that text is empty.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    // When end is npos, substr clamps the length, so the last line is taken whole.
    if (text.substr(start, end - start).find(what) != std::string::npos) rows.push_back(row);
    if (end == std::string::npos) break;
    start = end + 1;
    ++row;
  }
  return rows;
}

TEST_F(ListsTest, TheContactLineMakesEachLabelOneRowTaller) {
  cards(some());
  // POMAK sets where the first label's title stands, here column 10 at row 5.
  core::setVar("POMAK", Value::number(8));
  // The recording runner takes the place of the print bridge for the whole test, so calls are
  // recorded and no program is started.
  os::RecordingProcessRunner bridge;
  os::ScopedProcessRunner scope(bridge);
  struct Case {
    const char* keys;  // "mas_lst3": DA / NE
    int step;
  };
  // Answering "DA" to the contact line makes each label 9 rows tall; "NE" (Right Enter) makes it
  // 8.
  for (const Case& c : {Case{"Enter", 9}, Case{"Right Enter", 8}}) {
    SCOPED_TRACE(c.keys);
    kit().keys("Down Down Down Down Enter Left Enter");  // "Naljepnice" by code
    kit().keys(c.keys).keys("Left Enter");               // the test label is right: "DA"
    ADR_LS();
    expectScriptClean();
    const std::string text = printed();
    // In code order: "1", "12", "3".
    const std::vector<int> rows = {rowsOf(text, "Adria")[0], rowsOf(text, "Bura")[0], rowsOf(text, "Cetina")[0]};
    // The first partner name is one row under the title.
    EXPECT_EQ(rows[0], 6);  // the title at row 5, column 10
    EXPECT_EQ(rows[1] - rows[0], c.step);
    EXPECT_EQ(rows[2] - rows[1], c.step);
    EXPECT_EQ(text.find("Obrisani"), std::string::npos);
  }
  // A test label and the run each: one bridge call of its own, raw, no queue for a port.
  ASSERT_EQ(bridge.calls().size(), 4u);
  for (const auto& call : bridge.calls()) {
    // No printer name is set here, so printerSwitch adds no /SEL argument and every call is only
    // /RAW.
    EXPECT_NE(std::find(call.argv.begin(), call.argv.end(), "/RAW"), call.argv.end());
    EXPECT_EQ(std::find_if(call.argv.begin(), call.argv.end(), [](const std::string& w) { return w.rfind("/SEL", 0) == 0; }),
              call.argv.end());
  }
}

TEST_F(ListsTest, PrinterSwitchByName) {
  struct Case {
    const char* printer;
    const char* expected;
  };
  // Port names in any case, with or without a colon, and the empty name give no switch. Other
  // names give a quoted /SEL with a trailing space, and a name with a quote in it gives none.
  const Case cases[] = {{"LPT1", ""},         {"lpt2:", ""},  {"COM1", ""},  {"PRN", ""},
                        {"", ""},             {"etikete", "/SEL'etikete' "}, {"LPT_ured", "/SEL'LPT_ured' "},
                        {"bad'name", ""}};
  for (const Case& c : cases) EXPECT_EQ(core::printerSwitch(c.printer), c.expected) << c.printer;
}

class CupsListsTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // When there is no CUPS daemon the whole fixture is skipped before PATH is touched, so
    // oldPath_ stays empty and TearDown leaves PATH alone.
    if (!cups_.Available()) GTEST_SKIP() << cups_.Why();
    const char* old = std::getenv("PATH");
    oldPath_ = old ? old : "/usr/bin:/bin";
    ::setenv("PATH", (std::string(ZOLT_BINARY_DIR) + "/bin:" + oldPath_).c_str(), 1);
    core::setVarText("M_TISKOV1", "/S ");
    core::setVarText("PPRINTER", "etikete");
    core::setVar("POMAK", Value::number(8));
    // Label runs now ask the spooler whether the "etikete" queue is ready before printing.
    core::installPrinterReady();
  }
  void TearDown() override {
    if (!oldPath_.empty()) ::setenv("PATH", oldPath_.c_str(), 1);
    ListsTest::TearDown();
  }
  static bool admin(const char* program, const std::string& queue) {
    // True only when the CUPS admin program exits with success for the queue.
    return os::SystemProcessRunner().run({program, queue}, {}).succeeded();
  }
  // A private daemon with two queues: "etikete" receives jobs, and "drugi" must stay empty.
  tiskalo::test::PrivateCups cups_{{"etikete", "drugi"}};
  std::string oldPath_;
};

TEST_F(CupsListsTest, LabelsArriveAsRawJobsByteForByte) {
  cards(some());
  kit().keys("Down Down Down Down Enter Left Enter");  // "Naljepnice" by code
  kit().keys("Enter");                                 // with the contact line
  kit().keys("Enter");                                 // "NE": another test label
  kit().keys("Left Enter");                            // "DA": the labels
  ADR_LS();
  expectScriptClean();
  // Three jobs: a test label, the second test label asked for with "NE", and the label run.
  const std::vector<std::string> jobs = cups_.Jobs("etikete", 3);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0], jobs[1]);
  EXPECT_NE(jobs[0].find("********** poduze"), std::string::npos);
  EXPECT_NE(jobs[0].find("n/p    ******* kontakt1 *******"), std::string::npos);
  // The label job must match, byte for byte, the file named by NAZIV.
  EXPECT_EQ(jobs[2], fileBytes(dir_ / core::varText("NAZIV")));
  EXPECT_NE(jobs[2].find(cp("Šibenik")), std::string::npos);
  EXPECT_TRUE(cups_.Jobs("drugi", 0, std::chrono::milliseconds(0)).empty());
}

TEST_F(CupsListsTest, AQueueThatCannotTakeJobsShowsTheNoticeUntilEsc) {
  cards(some());
  for (const char* program : {"/usr/sbin/cupsdisable", "/usr/sbin/cupsreject"}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(admin(program, "etikete"));
    kit().keys("Down Down Down Down Enter Left Enter Enter");
    // The notice stays on row 11 after Enter, since the queue still cannot take jobs; only Esc
    // gives up.
    kit().expectRowContains(11, "PISAČ NIJE SPREMAN").keys("Enter");  // a key tries again
    kit().expectRowContains(11, "PISAČ NIJE SPREMAN").keys("Esc");
    ADR_LS();
    expectScriptClean();
    // Giving up sends nothing to the queue.
    EXPECT_TRUE(cups_.Jobs("etikete", 0, std::chrono::milliseconds(0)).empty());
    // Each state is undone before the next loop, so cupsreject is tried on an enabled queue.
    ASSERT_TRUE(admin(std::string(program) == "/usr/sbin/cupsdisable" ? "/usr/sbin/cupsenable" : "/usr/sbin/cupsaccept",
                      "etikete"));
  }
}

TEST_F(CupsListsTest, ReadyFunctionAsksTheSpooler) {
  ASSERT_TRUE(admin("/usr/sbin/cupsdisable", "drugi"));
  struct Case {
    const char* printer;
    core::QueueState state;
  };
  const Case cases[] = {{"etikete", core::QueueState::Ready},
                        {"drugi", core::QueueState::Disabled},
                        {"nema", core::QueueState::Missing},
                        {"LPT1", core::QueueState::Ready}};  // the default destination, "etikete"
  for (const Case& c : cases) EXPECT_EQ(core::queueState(c.printer), c.state) << c.printer;
  ASSERT_TRUE(admin("/usr/sbin/cupsenable", "drugi"));
  ASSERT_TRUE(admin("/usr/sbin/cupsreject", "drugi"));
  // Enabled but not accepting jobs is a state of its own.
  EXPECT_EQ(core::queueState("drugi"), core::QueueState::Rejecting);
  core::setVarText("PPRINTER", "drugi");
  // printerReady checks the queue named by PPRINTER.
  EXPECT_FALSE(core::printerReady());
  core::setVarText("PPRINTER", "etikete");
  EXPECT_TRUE(core::printerReady());
}

}  // namespace
}  // namespace zolt::partners::testing
