// An invoice's save, save again and storno killed at each of their file
// events, over a company that already holds invoices of the same partner and
// cards and an earlier invoice of the same number, stornoed (invoice numbers
// repeat only after a storno); then another station's start: the earlier
// invoices untouched, the run whole or absent, the box as the run ended, and
// every card equal to its movements.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "invoice_fixture.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/core/util.h"
#include "zolt/invoices/register.h"
#include "zolt/invoices/storno.h"
#include "zolt/kit/line_table.h"
#include "zolt/lines/editor.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices::testing {
namespace {

namespace fs = std::filesystem;
namespace lines = partners::lines;

const platform::DayNumber kDay = platform::dates::fromYmd(2026, 3, 2);
const platform::DayNumber kLastYear = platform::dates::fromYmd(2025, 12, 15);
// The date the invoices of the test are saved on.
platform::DayNumber g_day = kDay;

long numberOf(const Value& v) { return v.isNumber() ? long(v.num()) : std::atol(core::trim(v.text()).c_str()); }

// A run of the test: what it does (in the killed child), its invoice's number.
struct KilledRun {
  const char* name;
  int number;
  std::function<void()> run;
};

class KilledRunsTest : public InvoiceTest {
 protected:
  void SetUp() override {
    InvoiceTest::SetUp();
    if (HasFatalFailure()) return;
    registerInvoiceResume();
    registerInvoiceBookRoutines();
    documents::registerGiveBackResumes();
    journalOpeningRows();
    g_day = kDay;
  }

  static Invoice header(int n, bool existing) {
    Invoice in;
    in.number = n;
    in.partnerFile = "adr_1";
    in.partnerCode = "1";
    in.vrsta = "   ";
    in.vr3 = "00";
    in.datFak = g_day;
    in.datOtp = in.datFak;
    in.vriFak = "10:15";
    in.netto = 15;
    in.operater = "Ana";
    in.r1r2 = "1";
    in.vrskl = "V";
    in.existing = existing;
    in.lineAlias = core::upper(lineTableName(n));
    return in;
  }

  // Types one piece of each code into invoice n's lines through the line
  // editor (the cards move there), as the entry does; nothing is posted.
  void type(int n, bool existing, const std::vector<std::string>& codes) {
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse("VELEPROD");
    ASSERT_TRUE(w);
    warehouse::setActiveWarehouse(*w);
    ASSERT_TRUE(FAK_BAZE());
    Invoice in = header(n, existing);
    ASSERT_TRUE(openLineTable(in));
    lines::Context ctx = lineContext(in);
    for (const std::string& code : codes) {
      ASSERT_TRUE(lines::findProduct(code)) << code;
      lines::Line l = lines::lineFromCard(ctx, *lines::activeWarehouse(), lines::DOK_IN1(ctx));
      ASSERT_TRUE(lines::storeNewLine(ctx, l));
    }
    (void)tb::workAreas().closeAll();
  }

  // Posts invoice n from its typed lines, as the entry's save does.
  static PostingResult save(int n, bool existing) {
    PostingResult r;
    if (!FAK_BAZE()) return r;
    Invoice in = header(n, true);
    if (!openLineTable(in)) return r;
    in.existing = existing;
    const std::optional<Totals> t = footerTotals(in.lineAlias, 0, 0);
    if (!t) return r;
    in.totals = *t;
    r = FAK_POH(in);
    (void)tb::workAreas().closeAll();
    return r;
  }

  static StornoOutcome storno(int n) {
    if (!FAK_BAZE()) return StornoOutcome::Failed;
    StornoOutcome o = StornoOutcome::Failed;
    {
      TableUse headers(headerTable());
      if (!headers.ok()) return o;
      tb::WorkArea& h = *headers;
      (void)h.setOrder(1);
      const std::string key = std::to_string(n);
      (void)h.seek(Value::character(std::string(8 - key.size(), ' ') + key));
      while (h.found() && !h.eof() && h.isDeleted()) (void)h.skip(1);
      if (h.found() && !h.eof()) o = stornoInvoice(h);
    }
    (void)tb::workAreas().closeAll();
    return o;
  }

  // The company: invoices 1 and 3 for partner 1 on P1 and P2, and an earlier
  // invoice 2 on the same cards, stornoed, of `stornoed` (a day of this year,
  // or of the last, whose numbers began again).
  void company(platform::DayNumber stornoed) {
    type(1, false, {"P1", "P2", "P1"});
    ASSERT_TRUE(save(1, false).complete);
    g_day = stornoed;
    type(2, false, {"P1", "P3"});
    ASSERT_TRUE(save(2, false).complete);
    ASSERT_EQ(storno(2), StornoOutcome::Done);
    g_day = kDay;
    type(3, false, {"P2", "P1"});
    ASSERT_TRUE(save(3, false).complete);
  }

  // Invoice 2 saved anew over an earlier 2 stornoed on `stornoed`, opened for
  // editing (its mark held) and a line typed, then saved again.
  void saveAgain(platform::DayNumber stornoed) {
    company(stornoed);
    type(2, false, {"P2", "P2"});
    ASSERT_TRUE(save(2, false).complete);
    std::string why;
    ASSERT_TRUE(holdEditing(header(2, true), &why)) << why;
    type(2, true, {"P3"});
    ASSERT_FALSE(HasFatalFailure());
    killEverywhere({"save again", 2, [] { (void)save(2, true); }});
  }

  // The same invoice 2 stornoed.
  void stornoAgain(platform::DayNumber stornoed) {
    company(stornoed);
    type(2, false, {"P2", "P2", "P3"});
    ASSERT_TRUE(save(2, false).complete);
    ASSERT_FALSE(HasFatalFailure());
    killEverywhere({"storno", 2, [] { (void)storno(2); }});
  }

  // The books the runs write, as text: every live row of every table (sorted),
  // the partner's balance, the cards, the invoices' line tables.
  std::string picture() {
    std::vector<std::string> out;
    for (const char* t : {"FAKTURE", "FAKT_ARH", "STATIST", "A_ANLT", "KIR", "TRGOVAC", "skl_1", "skl_3"})
      for (const Row& r : rows(t)) {
        std::string line = std::string(t) + ":";
        for (const auto& [f, v] : r)
          if (f != "IZGLED" && f != "DELETED")
            line += " " + f + "=" +
                    (v.isNumber() ? std::to_string(cents(v)) : v.isDate() ? std::to_string(v.day()) : core::trim(v.text()));
        out.push_back(line);
      }
    out.push_back("partner 1 " + std::to_string(balance("1")));
    for (const fs::directory_entry& e : fs::directory_iterator(dbf())) {
      const std::string f = core::upper(e.path().filename().string());
      if (f.rfind("FA_", 0) == 0 && f.ends_with(".DBF"))
        out.push_back(f + " " + std::to_string(rows(e.path().stem().string()).size()) + " lines");
    }
    std::sort(out.begin(), out.end());
    std::string s;
    for (const std::string& l : out) s += l + "\n";
    return s;
  }

  // The rows of the earlier invoices in the books, as text: of other numbers,
  // and the journal rows of an earlier invoice n and its storno (another day).
  std::string others(int n) {
    std::string s;
    const auto ofOther = [&](const char* field) { return [=](const Row& r) { return numberOf(r.at(field)) != n; }; };
    const auto earlierMoves = [&](const Row& r) {
      const std::string dok = core::trim(r.at("DOK").text());
      return (dok == "FAK" || dok == "S.F") && (numberOf(r.at("BR_DOK")) != n || r.at("DATUM").day() != kDay);
    };
    for (const auto& [t, keep] : std::vector<std::pair<const char*, std::function<bool(const Row&)>>>{
             {"FAKTURE", ofOther("BR_FAK")},
             {"FAKT_ARH", ofOther("BR_FAK")},
             {"STATIST", earlierMoves},
             {"A_ANLT", ofOther("BR_DOK")},
             {"KIR", ofOther("BR_IFA")}})
      for (const Row& r : rows(t, keep)) {
        s += std::string(t) + ":";
        for (const auto& [f, v] : r)
          if (f != "IZGLED" && f != "DELETED") s += " " + f + "=" + (v.isNumber() ? std::to_string(cents(v)) : core::trim(v.text()));
        s += "\n";
      }
    return s;
  }

  // Another station's start: the sweep of cut-off runs and the give-back of
  // entries cut off before their first save, from a station folder of its own.
  std::vector<core::SweptRun> otherStationsStart() {
    const std::string own = core::varText("DBF2VAR");
    fs::create_directories(dbf().parent_path() / "DBF2B");
    core::setVarText("DBF2VAR", own.substr(0, own.find_last_of('\\') + 1) + "DBF2B");
    const std::vector<core::SweptRun> swept = core::finishCutOffRuns();
    (void)core::giveBackCutOffEntries();
    core::setVarText("DBF2VAR", own);
    (void)tb::workAreas().closeAll();
    return swept;
  }

  // Kills the run at each of its file events in turn, over the company as it
  // stands (the run's lines typed), and checks each start after it.
  void killEverywhere(const KilledRun& r) {
    const core::testing::NoSyncs fast;
    (void)tb::workAreas().closeAll();
    const core::testing::SavedFolder saved(dbf().parent_path());
    const auto restore = [&] {
      (void)tb::workAreas().closeAll();
      saved.restore();
    };
    const std::string earlier = others(r.number);
    ASSERT_NE(earlier.find("DOK=S.F"), std::string::npos) << "the earlier invoice of the number, stornoed";
    // Absent: the entry's typed lines given back as a start gives them back.
    (void)otherStationsStart();
    const std::string absent = picture();
    restore();
    const int events = core::testing::fileEventsOf(r.run, ".");
    ASSERT_GT(events, 5);
    restore();
    r.run();
    (void)tb::workAreas().closeAll();
    const std::string whole = picture();
    ASSERT_NE(whole, absent);

    const reconcile::Company books(dbf());
    ASSERT_EQ(reconcile::checkCards(books), std::nullopt);
    const std::string journal = core::DocKey{"FAK", r.number, 0}.fileName();
    const std::string what = "fakture " + std::to_string(r.number);

    for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
      restore();
      const std::string event = core::testing::killedAt(at, r.run, ".");
      SCOPED_TRACE(std::string(r.name) + " killed at " + event + " (" + std::to_string(at) + " of " +
                   std::to_string(events) + ")");
      ASSERT_FALSE(event.empty());
      const std::vector<core::SweptRun> swept = otherStationsStart();
      const std::string now = picture();
      EXPECT_EQ(others(r.number), earlier) << "an earlier invoice touched";
      EXPECT_TRUE(now == whole || now == absent) << now;
      EXPECT_EQ(reconcile::checkCards(books), std::nullopt);
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
      // The box: the run named finished only where it is whole.
      for (const core::SweptRun& s : swept) {
        EXPECT_EQ(s.journal, journal);
        EXPECT_EQ(platform::cp::cp852ToUtf8(s.what), what);
        EXPECT_TRUE(s.finished) << platform::cp::cp852ToUtf8(s.todo);
        EXPECT_EQ(now, whole) << "named finished";
      }
      if (swept.empty()) {
        EXPECT_EQ(now, absent) << "nothing named, yet the run is there";
      }
    }
  }
};

// A new invoice of a number stornoed before: killed anywhere, finished
// whole by the next start of another station, or not begun and its typed
// lines given back.
TEST_F(KilledRunsTest, ASaveOfANumberStornoedBeforeKilledAnywhereIsWholeOrAbsent) {
  company(platform::dates::fromYmd(2026, 2, 10));
  type(2, false, {"P2", "P2", "P3"});
  ASSERT_FALSE(HasFatalFailure());
  killEverywhere({"save", 2, [] { (void)save(2, false); }});
}

// The save again of an editing, killed anywhere, is finished whole by the
// next start; the earlier invoice 2's rows and their storno stay, of last
// year (numbers begin again each year) and of this one.
TEST_F(KilledRunsTest, ASaveAgainKilledAnywhereOverLastYearsNumberIsFinishedWhole) { saveAgain(kLastYear); }
TEST_F(KilledRunsTest, ASaveAgainKilledAnywhereOverANumberStornoedThisYearIsFinishedWhole) {
  saveAgain(platform::dates::fromYmd(2026, 2, 10));
}

// The storno, killed anywhere, is whole after the next start, and the
// earlier invoice 2's rows and its own storno's stay.
TEST_F(KilledRunsTest, AStornoKilledAnywhereOverLastYearsNumberIsWholeAfterAnotherStationsStart) {
  stornoAgain(kLastYear);
}
TEST_F(KilledRunsTest, AStornoKilledAnywhereOverANumberStornoedThisYearIsWholeAfterAnotherStationsStart) {
  stornoAgain(platform::dates::fromYmd(2026, 2, 10));
}

}  // namespace
}  // namespace zolt::invoices::testing
