// stops_test.cpp - a retail delivery note's save and storno and an offer's
// save and deletion stopped at every write in turn, as a killed station
// would leave them, then finished by the next open of the number: every
// table and running total ends as after one uninterrupted run.
#include <gtest/gtest.h>

#include <algorithm>

#include "document_fixture.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/core/util.h"
#include "zolt/kit/line_table.h"
#include "zolt/kit/posting.h"
#include "zolt/stock_documents/register.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/warehouse/support.h"

namespace zolt::documents::testing {
namespace {

struct Stop {};

class StopsTest : public DocumentTest {
 protected:
  // The company as the document's tables and cards show it, as text.
  std::string picture() {
    std::vector<std::string> out;
    for (const char* t : {"OTPREM", "OTPR_ARH", "OTPIS", "OTPS_ARH", "POVRAT", "PREDRAC", "STATIST", "TRGOVAC", "POREZ"})
      for (const Row& r : rows(t)) {
        std::string line = std::string(t) + ":";
        for (const auto& [f, v] : r)
          if (f != "IZGLED")
            line += " " + f + "=" +
                    (v.isNumber() ? std::to_string(cents(v)) : v.isDate() ? std::to_string(v.day()) : core::trim(v.text()));
        out.push_back(line);
      }
    for (const char* t : {"skl_1", "skl_3"})
      for (const Row& r : rows(t))
        out.push_back(std::string(t) + " " + core::trim(r.at("SIF_PRO1").text()) + " " +
                      std::to_string(cents(r.at("SKL_KOL"))) + " " + std::to_string(cents(r.at("REZ_KOL"))));
    std::sort(out.begin(), out.end());
    std::string s;
    for (const std::string& l : out) s += l + "\n";
    return s;
  }
  // A fresh company with document 4 of `kind` typed (its lines' stock moved);
  // with `opening`, the cards' stock as opening rows of the journal.
  std::string fresh(const DocumentKind& k, StockHeader& h, bool opening = false) {
    (void)platform::tables::workAreas().closeAll();
    std::error_code ec;
    std::filesystem::remove(dbf() / (journalName(k, 4) + ".JRN"), ec);
    for (const char* t : {"OTPREM", "OTPR_ARH", "PREDRAC", "STATIST", "TRGOVAC", "POREZ"}) freshTable(t);
    SetUpWarehouses();
    if (opening) journalOpeningRows();
    const bool retail = k.code == "OTP";
    const std::string w = retail ? "TRGOVINA" : "VELEPROD";
    const std::string alias = lines(k, 4, {{"P1", w, {"3", "9.58", "5", "25"}}, {"P2", w, {"2", "55.00", "0", "13"}}});
    h = header(k, 4, alias, retail ? 'M' : 'V', 3, 2);
    return alias;
  }
  // The save of document 4 of kind `code` (`direction` a return's way)
  // killed at each of its file events; see the tests below.
  void saveKilledAnywhere(const char* code, int direction) {
    registerDocumentRoutines();
    registerGiveBackResumes();
    const DocumentKind& k = *findKind(code);
    const bool retail = k.code == "OTP";
    const std::string w = retail ? "TRGOVINA" : "VELEPROD";
    const char wk = retail ? 'M' : 'V';
    (void)platform::tables::workAreas().closeAll();
    for (const char* t : {"OTPREM", "OTPR_ARH", "OTPIS", "OTPS_ARH", "POVRAT", "STATIST", "TRGOVAC", "POREZ"})
      freshTable(t);
    for (const char* kind : {"OTP", "OKL", "POV"})
      for (long n : {3L, 4L}) std::filesystem::remove(dbf() / (lineTableName(*findKind(kind), n) + ".dbf"));
    SetUpWarehouses();
    journalOpeningRows();
    const auto saved = [&](long n, const std::vector<DocLine>& ls) {
      const std::string alias = lines(k, n, ls, direction);
      StockHeader h = header(k, n, alias, wk);
      h.direction = direction;
      ASSERT_TRUE(saveDocument(h, alias).complete);
      (void)platform::tables::workAreas().closeAll();
    };
    saved(3, {{"P1", w, {"2", "9.58", "0", "25"}}, {"P2", w, {"1", "55.00", "0", "13"}}});
    saved(4, {{"P1", w, {"1", "9.58", "0", "25"}}, {"P2", w, {"3", "55.00", "0", "13"}}});
    ASSERT_TRUE(stornoDocument(k, 4).complete);
    (void)platform::tables::workAreas().closeAll();
    // Document 4 again, typed: its lines' stock taken.
    const std::string alias =
        lines(k, 4, {{"P1", w, {"3", "9.58", "5", "25"}}, {"P2", w, {"2", "55.00", "0", "13"}}}, direction);
    StockHeader h = header(k, 4, alias, wk);
    h.direction = direction;
    (void)platform::tables::workAreas().closeAll();
    ASSERT_FALSE(HasFatalFailure());
    const auto save = [&] {
      if (openLineTable(k, 4, true)) (void)saveDocument(h, alias);
      (void)platform::tables::workAreas().closeAll();
    };
    const auto otherStationsStart = [&] {
      const std::vector<core::SweptRun> swept = core::testing::anotherStationsStart(dbf().parent_path(), true);
      return swept;
    };
    // The earlier documents' journal rows (told from the new 4's by their
    // quantities) and document 3's header and archive rows.
    const auto earlier = [&] {
      std::vector<std::string> out;
      for (const Row& r : rows("STATIST")) {
        const std::string dok = core::trim(r.at("DOK").text()), p = core::trim(r.at("SIF_PRO1").text());
        const std::int64_t q = std::abs(cents(r.at("IZLAZ")) - cents(r.at("ULAZ")));
        if ((dok == k.code || dok == k.stornoCode) && ((p == "P1" && q != 300) || (p == "P2" && q != 200)))
          out.push_back(dok + " " + core::trim(r.at("BR_DOK").text()) + " " + p + " " + std::to_string(q));
      }
      for (const auto& [t, field] :
           {std::pair{k.header.name, k.numberField}, std::pair{k.archive.name, k.archiveNumberField}})
        for (const Row& r : t.empty() ? std::vector<Row>{} : rows(std::string(t)))
          if (cents(r.at(std::string(field))) != 400) out.push_back(std::string(t) + " " + std::to_string(r.size()));
      std::sort(out.begin(), out.end());
      return out;
    };
    const core::testing::SavedFolder company(dbf().parent_path());
    const auto restore = [&] {
      (void)platform::tables::workAreas().closeAll();
      company.restore();
    };
    const std::vector<std::string> before = earlier();
    ASSERT_EQ(before.size(), k.archive.name.empty() ? 7u : 9u)
        << "the journal rows of 3, of 4 and their twins; 3's header and archive rows";
    (void)otherStationsStart();
    const std::string absent = picture();
    restore();
    const int events = core::testing::fileEventsOf(save, ".");
    ASSERT_GT(events, 5);
    restore();
    save();
    const std::string whole = picture();
    const reconcile::Company books(dbf());
    ASSERT_EQ(reconcile::checkCards(books), std::nullopt);
    ASSERT_EQ(earlier(), before);

    for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
      restore();
      const std::string event = core::testing::killedAt(at, save, ".");
      SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + ")");
      ASSERT_FALSE(event.empty());
      const std::vector<core::SweptRun> swept = otherStationsStart();
      const std::string now = picture();
      EXPECT_EQ(earlier(), before);
      EXPECT_TRUE(now == whole || now == absent) << now;
      EXPECT_EQ(reconcile::checkCards(books), std::nullopt);
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journalName(k, 4)));
      for (const core::SweptRun& s : swept) {
        EXPECT_TRUE(s.finished) << platform::cp::cp852ToUtf8(s.todo);
        EXPECT_EQ(platform::cp::cp852ToUtf8(s.what), std::string(k.genitive) + " 4");
        EXPECT_EQ(now, whole);
      }
      if (swept.empty()) {
        EXPECT_EQ(now, absent);
      }
    }
  }
  void SetUpWarehouses() {
    stockWarehouse(1, "VELEPROD", "V",
                   {{.code = "P1", .stock = 100, .purchase = 7.20, .wholesale = 9.58},
                    {.code = "P2", .stock = 50, .purchase = 41.10, .wholesale = 55.00, .vat = 13}});
    stockWarehouse(3, "TRGOVINA", "M",
                   {{.code = "P1", .stock = 30, .purchase = 7.20, .wholesale = 9.58, .retail = 11.98},
                    {.code = "P2", .stock = 20, .purchase = 41.10, .wholesale = 55.00, .vat = 13}});
  }
};

TEST_F(StopsTest, EveryWriteOfASaveAndAStornoStoppedIsFinishedByTheNextOpen) {
  for (const char* code : {"OTP", "PRE"}) {
    SCOPED_TRACE(code);
    const DocumentKind& k = *findKind(code);
    for (bool storno : {false, true}) {
      SCOPED_TRACE(storno ? "storno" : "save");
      StockHeader h;
      // The uninterrupted run and its writes.
      std::string alias = fresh(k, h);
      const auto run = [&] {
        if (!storno) return saveDocument(h, alias);
        core::closeTable(alias);
        return stornoDocument(k, 4);
      };
      if (storno) {
        ASSERT_TRUE(saveDocument(h, alias).complete);
      }
      std::vector<std::string> points;
      core::setPostingHook([&](const std::string& p) {
        if (p[0] == '+') points.push_back(p);
      });
      ASSERT_TRUE(run().complete);
      core::setPostingHook({});
      (void)platform::tables::workAreas().closeAll();
      const std::string expected = picture();
      ASSERT_FALSE(points.empty());

      for (std::size_t stop = 0; stop < points.size(); ++stop) {
        SCOPED_TRACE(points[stop]);
        alias = fresh(k, h);
        if (storno) {
        ASSERT_TRUE(saveDocument(h, alias).complete);
      }
        std::size_t seen = 0;
        core::setPostingHook([&](const std::string& p) {
          if (p[0] == '+' && seen++ == stop) throw Stop{};
        });
        EXPECT_THROW((void)run(), Stop);
        core::setPostingHook({});
        (void)platform::tables::workAreas().closeAll();
        // The next open of the number finishes it and says so.
        EXPECT_FALSE(finishCutOff(k, 4).empty());
        EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journalName(k, 4)));
        (void)platform::tables::workAreas().closeAll();
        EXPECT_EQ(picture(), expected);
      }
    }
  }
}

// A card table another station holds for itself is waited for as a lock is;
// the wait given up with Esc stores the note's header under its journal, a
// cut-off run with nothing in the books that row 24 names, and the next
// open of the number finishes it to the same tables as one whole save.
TEST_F(StopsTest, ACardTableHeldForItselfIsWaitedForAndAWaitGivenUpIsFinishedByTheNextOpen) {
  const DocumentKind& k = *findKind("OTP");
  StockHeader h;
  std::string alias = fresh(k, h);
  ASSERT_TRUE(saveDocument(h, alias).complete);
  (void)platform::tables::workAreas().closeAll();
  const std::string expected = picture();

  alias = fresh(k, h);
  // The card table as another station has it: none of this station's areas on it.
  platform::tables::WorkAreas& wa = platform::tables::workAreas();
  for (int n = 1; n <= platform::tables::WorkAreas::kMaxAreas; ++n)
    if (wa.area(n).isOpen() && core::upper(wa.area(n).table().path()).ends_with("SKL_3.DBF")) (void)wa.close(n);
  {
    platform::tables::WorkAreas other;
    ASSERT_TRUE(other.use((dbf() / "skl_3.dbf").string(), {.alias = {}, .share = platform::tables::lock::Share::Exclusive})
                    .isOk());
    kit().pause(4).check("the save waits", [](const platform::console::Screen& s) {
      return s.rowText(24).find("NETKO JE ZAUZEO DATOTEKU") != std::string::npos ? std::string()
                                                                                  : "row 24: " + s.rowText(24);
    }).keys("Esc");
    const SaveResult r = saveDocument(h, alias);
    expectScriptClean();
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.written) << "a cut-off run, never \"not carried out\"";
  }
  (void)platform::tables::workAreas().closeAll();
  EXPECT_TRUE(core::PostingJournal::leftBehind("DBFVAR", journalName(k, 4)));
  EXPECT_EQ(rows("OTPREM").size(), 1u) << "the header stored open";
  EXPECT_TRUE(rows("STATIST").empty());
  EXPECT_TRUE(rows("OTPR_ARH").empty());

  EXPECT_FALSE(finishCutOff(k, 4).empty());
  EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journalName(k, 4)));
  (void)platform::tables::workAreas().closeAll();
  EXPECT_EQ(picture(), expected);
}

// A retail delivery note's storno killed at every file event of its run and
// every step of its last (the header table's pack, after the header went),
// over an earlier note 4 posted and stornoed: the next
// start of another station finishes it and its box says so; every book is
// as after one storno, the earlier note's rows and their reversing twins
// untouched.
TEST_F(StopsTest, AStornoKilledAnywhereEvenInItsLastPackIsFinishedByAnotherStationsStart) {
  registerDocumentRoutines();
  const DocumentKind& k = *findKind("OTP");
  const auto company = [&] {
    StockHeader h;
    std::string alias = fresh(k, h, true);
    ASSERT_TRUE(saveDocument(h, alias).complete);
    core::closeTable(alias);
    ASSERT_TRUE(stornoDocument(k, 4).complete);
    (void)platform::tables::workAreas().closeAll();
    // Note 4 again, of other quantities.
    alias = lines(k, 4, {{"P1", "TRGOVINA", {"1", "9.58", "0", "25"}}, {"P2", "TRGOVINA", {"4", "55.00", "0", "13"}}});
    h = header(k, 4, alias, 'M');
    ASSERT_TRUE(saveDocument(h, alias).complete);
    (void)platform::tables::workAreas().closeAll();
  };
  const auto storno = [&] {
    (void)stornoDocument(k, 4);
    (void)platform::tables::workAreas().closeAll();
  };
  company();
  ASSERT_FALSE(HasFatalFailure());
  const std::filesystem::path folder = dbf().parent_path(), saved = dir_ / "saved";
  std::filesystem::copy(folder, saved, std::filesystem::copy_options::recursive);
  const int events = core::testing::fileEventsOf(storno, "OTPREM");
  ASSERT_GT(events, 5);
  storno();
  const std::string expected = picture();

  for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
    (void)platform::tables::workAreas().closeAll();
    std::filesystem::remove_all(folder);
    std::filesystem::copy(saved, folder, std::filesystem::copy_options::recursive);
    const std::string event = core::testing::killedAt(at, storno, "OTPREM");
    SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + ")");
    ASSERT_FALSE(event.empty());
    const std::vector<core::SweptRun> swept = core::testing::anotherStationsStart(dbf().parent_path());
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_TRUE(swept[0].finished) << platform::cp::cp852ToUtf8(swept[0].todo);
    EXPECT_EQ(platform::cp::cp852ToUtf8(swept[0].what), "otpremnice 4");
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journalName(k, 4)));
    EXPECT_EQ(picture(), expected);
    // The earlier note 4's rows and their storno's stay reversed once.
    EXPECT_EQ(reconcile::checkCards(reconcile::Company(dbf())), std::nullopt);
  }
}

// A delivery note's, a write-off's and an incoming return's save killed at
// each of its file events, over a company holding document 3 of the kind on the same cards
// and an earlier document 4, stornoed (a number comes again only after a
// storno): another station's start finishes the save whole, or nothing was
// written and the typed lines' stock is given back; the earlier documents'
// rows stay and every card equals its movements.
TEST_F(StopsTest, ADeliveryNotesSaveKilledAnywhereOverAnEarlierNoteOfItsNumberIsWholeOrAbsent) {
  saveKilledAnywhere("OTP", -1);
}
TEST_F(StopsTest, AWriteOffsSaveKilledAnywhereOverAnEarlierWriteOffOfItsNumberIsWholeOrAbsent) {
  saveKilledAnywhere("OKL", -1);
}
TEST_F(StopsTest, AnIncomingReturnsSaveKilledAnywhereOverAnEarlierReturnOfItsNumberIsWholeOrAbsent) {
  saveKilledAnywhere("POV", +1);
}

// Write-offs and goods receipts share their reversing code. A write-off 4
// posted and stornoed, write-off 4 given again and posted, then a goods
// receipt 4 of the same day posted and stornoed after it: the later
// write-off saved again and then stornoed takes and reverses its own rows
// only, never the earlier write-off's nor the receipt's, and every card
// equals its movements after each step.
TEST_F(StopsTest, AWriteOffGivenAgainIsSavedAgainAndStornoedAloneBesideAReceiptOfItsNumber) {
  registerDocumentRoutines();
  const DocumentKind& k = *findKind("OKL");
  const auto cardsAgree = [&] { return reconcile::checkCards(reconcile::Company(dbf())); };
  StockHeader h;
  std::string alias = fresh(k, h, true);
  ASSERT_TRUE(saveDocument(h, alias).complete);
  core::closeTable(alias);
  ASSERT_TRUE(stornoDocument(k, 4).complete);
  (void)platform::tables::workAreas().closeAll();
  alias = lines(k, 4, {{"P1", "VELEPROD", {"1", "9.58", "0", "25"}}, {"P2", "VELEPROD", {"4", "55.00", "0", "13"}}});
  h = header(k, 4, alias, 'V');
  ASSERT_TRUE(saveDocument(h, alias).complete);
  (void)platform::tables::workAreas().closeAll();
  {  // goods receipt 4 of P1: its row and its storno's twin, as the receipt's take-over and storno write them
    platform::tables::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "STATIST.dbf").string(), {.alias = "J"}).isOk());
    platform::tables::WorkArea& j = s.current();
    Row written;
    for ((void)j.goTop(); !j.eof() && written.empty(); (void)j.skip(1))
      if (!j.isDeleted() && core::trim(j.get("DOK").text()) == "OKL")
        for (const platform::tables::Field& f : j.table().fields()) written[f.name] = j.get(f.name);
    ASSERT_FALSE(written.empty());
    for (const auto& [dok, in] : {std::pair{"KAL", 6.0}, std::pair{"S.K", -6.0}}) {
      ASSERT_TRUE(j.appendBlank().isOk());
      for (const auto& [f, v] : written) (void)j.replace(f, v);
      (void)j.replace("DOK", Value::character(dok));
      (void)j.replace("ULAZ", Value::number(in));
      (void)j.replace("IZLAZ", Value::number(0));
    }
  }
  ASSERT_EQ(cardsAgree(), std::nullopt);
  const auto count = [&](const char* dok) {
    return rows("STATIST", [&](const Row& r) { return core::trim(r.at("DOK").text()) == dok; }).size();
  };
  const std::string once = picture();
  ASSERT_EQ(count("OKL"), 4u);
  ASSERT_EQ(count("S.K"), 3u);

  ASSERT_TRUE(openLineTable(k, 4, true));
  ASSERT_TRUE(saveDocument(h, alias).complete) << "saved again, its lines as they were";
  (void)platform::tables::workAreas().closeAll();
  EXPECT_EQ(picture(), once) << "the save again put back its own rows only";
  EXPECT_EQ(cardsAgree(), std::nullopt);

  ASSERT_TRUE(stornoDocument(k, 4).complete);
  (void)platform::tables::workAreas().closeAll();
  EXPECT_EQ(count("OKL"), 4u);
  EXPECT_EQ(count("KAL"), 1u);
  EXPECT_EQ(count("S.K"), 5u) << "the later write-off's two rows reversed, once";
  EXPECT_EQ(cardsAgree(), std::nullopt);
}

}  // namespace
}  // namespace zolt::documents::testing
