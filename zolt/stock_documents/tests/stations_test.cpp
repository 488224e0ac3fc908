// stations_test.cpp - the stock documents with a second station as a real
// process on the same company folder (a station folder of its own): an
// offer's editing killed half-way, offers for one card saved at the same
// moment, saves while another station holds the journal and archive open,
// one proposed number confirmed on two stations, the counter table held
// exclusively; and the header numbers of every width.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document_fixture.h"
#include "zolt/core/posting_journal.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/entry.h"
#include "zolt/kit/module_tables.h"
#include "zolt/stock_documents/register.h"
#include "zolt/kit/counter.h"
#include "zolt/kit/line_table.h"
#include "zolt/kit/posting.h"

namespace zolt::documents::testing {
namespace {

namespace fs = std::filesystem;

class StationsTest : public DocumentTest {
 protected:
  std::unique_ptr<partners::testing::Process> station(std::vector<std::string> args) {
    return startStation(std::move(args), "documents_station");
  }
  // Lets the stations waiting for "go" go on.
  void go() { std::ofstream(fs::current_path() / "go").put('\n'); }
  std::int64_t reserved(const std::string& code) {
    for (Row& r : rows("skl_1"))
      if (core::trim(r["SIF_PRO1"].text()) == code) return cents(r["REZ_KOL"]);
    return -1;
  }
  void expectReservationsAgree(const std::string& step) {
    const reconcile::Result m = reconcile::checkReservations(reconcile::Company(dbf()));
    EXPECT_FALSE(m) << step << ": " << m->text();
  }
};

// A station killed while it edits a reopened offer whose quantity it was
// changing: the cards keep what the last save reserved, and the offer
// reopened and saved books from there.
TEST_F(StationsTest, AnOfferEditedOnAKilledStationIsReopenedAndSavedFromItsLastSave) {
  const DocumentKind& k = *findKind("PRE");
  const std::int64_t before = reserved("P1");
  {
    const std::string alias = lines(k, 12, {{"P1", "VELEPROD", {"5", "9.58", "0", "25"}}});
    ASSERT_TRUE(saveDocument(header(k, 12, alias, 'V'), alias).complete);
    core::closeTable(alias);
  }
  EXPECT_EQ(reserved("P1"), before + 500);
  auto other = station({"edit", "PRE", "12", "P1", "9"});
  ASSERT_TRUE(other->readUntil("EDITING")) << other->output();
  other->kill();
  (void)other->finish();
  // The line table says 9, the cards and the journal still 5.
  EXPECT_EQ(reserved("P1"), before + 500);
  expectReservationsAgree("killed while editing");
  // Reopened (the kept hold stays what the last save reserved), changed to 3, saved.
  ASSERT_TRUE(openLineTable(k, 12, true));
  const std::string alias = core::upper(lineTableName(k, 12));
  ASSERT_TRUE(holdReservations(k, 12, *core::areaOf(alias)));
  (void)core::areaOf(alias)->goTop();
  EXPECT_EQ(core::areaOf(alias)->get("KOLICINA").num(), 9);
  (void)core::areaOf(alias)->replace("KOLICINA", Value::number(3));
  const std::optional<StockHeader> h = readHeader(k, 12);
  ASSERT_TRUE(h);
  ASSERT_TRUE(saveDocument(*h, alias).complete);
  core::closeTable(alias);
  EXPECT_EQ(reserved("P1"), before + 300);
  expectReservationsAgree("reopened and saved");
  EXPECT_FALSE(fs::exists(core::PostingJournal::pathOf("DBFVAR", journalName(k, 12))));
}

// Two stations save offers for one card at the same moment while a third
// holds the card's lock: both wait for it, and both are counted.
TEST_F(StationsTest, OffersForOneCardSavedAtTheSameMomentAreBothCounted) {
  const std::int64_t before = reserved("P1");
  auto a = station({"save", "PRE", "21", "P1", "4"});
  auto b = station({"save", "PRE", "22", "P1", "7"});
  ASSERT_TRUE(a->readUntil("TYPED")) << a->output();
  ASSERT_TRUE(b->readUntil("TYPED")) << b->output();
  auto holder = startStation({"hold", "1", "P1", "700"});
  ASSERT_TRUE(holder->readUntil("LOCKED")) << holder->output();
  go();
  EXPECT_TRUE(a->readUntil("SAVED 21")) << a->output();
  EXPECT_TRUE(b->readUntil("SAVED 22")) << b->output();
  EXPECT_EQ(holder->finish(), 0);
  EXPECT_EQ(reserved("P1"), before + 1100);
  EXPECT_EQ(rows("PREDRAC").size(), 2u);
  expectReservationsAgree("two offers");
}

// While a second station holds the stock journal and the archive open (a
// reader), saves and saves again finish after the packs' short wait, and
// the journal, archive and card count each line once.
TEST_F(StationsTest, SavesWhileAnotherStationHoldsTheJournalAndArchiveOpenCountNothingTwice) {
  const DocumentKind& k = *findKind("OTP");
  const std::int64_t p1 = cardQty(1, "P1");
  auto reader = station({"open", "20000", "STATIST", "OTPR_ARH"});
  ASSERT_TRUE(reader->readUntil("OPEN")) << reader->output();
  const std::string alias = lines(k, 8, {{"P1", "VELEPROD", {"3", "9.58", "0", "25"}},
                                         {"P2", "VELEPROD", {"2", "55.00", "0", "13"}}});
  StockHeader h = header(k, 8, alias, 'V');
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(saveDocument(h, alias).complete);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
  reader->kill();
  (void)reader->finish();
  const auto ofNote = [](const Row& r) { return is(r, "DOK", "OTP") && long(r.at("BR_DOK").num()) == 8; };
  std::int64_t p1Out = 0;
  std::size_t rowsOfNote = 0;
  for (const Row& r : rows("STATIST", ofNote)) {
    ++rowsOfNote;
    if (is(r, "SIF_PRO1", "P1")) p1Out += cents(r.at("IZLAZ"));
  }
  EXPECT_EQ(rowsOfNote, 2u);
  EXPECT_EQ(p1Out, 300);
  EXPECT_EQ(rows("OTPR_ARH").size(), 2u);
  EXPECT_EQ(cardQty(1, "P1"), p1 - 300);
  core::closeTable(alias);
  const reconcile::Result m = reconcile::checkArchive(reconcile::Company(dbf()));
  EXPECT_FALSE(m) << m->text();
}

// A return saved again while a second station holds its journal, ledger and
// tax book open: the packs give way after their short wait, the saves are
// complete, and a reader (skipping deleted rows) finds each row once and
// the partner's balance counting the return once.
TEST_F(StationsTest, AReturnSavedAgainWhileItsBooksAreOpenElsewhere) {
  const DocumentKind& k = *findKind("POV");
  core::setVarText("POV_VR", "2");
  const std::int64_t balance0 = balance("KUPAC", "1");
  auto reader = station({"open", "20000", "STATIST", "A_ANLT", "POREZ"});
  ASSERT_TRUE(reader->readUntil("OPEN")) << reader->output();
  const std::string alias = lines(k, 6, {{"P1", "VELEPROD", {"2", "9.58", "0", "25"}}}, +1);
  StockHeader h = header(k, 6, alias, 'V');
  h.direction = +1;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto start = std::chrono::steady_clock::now();
    const SaveResult r = saveDocument(h, alias);
    ASSERT_TRUE(r.complete) << r.failedTable;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
  reader->kill();
  (void)reader->finish();
  core::closeTable(alias);
  EXPECT_EQ(rows("STATIST", [](const Row& r) { return is(r, "DOK", "POV"); }).size(), 1u);
  EXPECT_EQ(rows("A_ANLT", [](const Row& r) { return is(r, "DOK", "POV"); }).size(), 1u);
  EXPECT_EQ(rows("POREZ", [](const Row& r) { return is(r, "DOK", "POVRAT"); }).size(), 1u);
  // 2 × 9.58 at 25 %: 19.16 + 4.79.
  EXPECT_EQ(balance("KUPAC", "1"), balance0 - 2395);
}

// Two stations confirm the same proposed number: one document each, with
// different numbers.
TEST_F(StationsTest, OneProposedNumberConfirmedOnTwoStationsGivesTwoDocuments) {
  const DocumentKind& k = *findKind("PRE");
  const std::optional<int> seen = readCounter(Counter{"DOK_RBR", std::string(k.counter.field)});
  ASSERT_TRUE(seen);
  auto a = station({"number", "PRE", "P1", "1"});
  auto b = station({"number", "PRE", "P1", "2"});
  const std::string proposed = "PROPOSED " + std::to_string(*seen + 1);
  ASSERT_TRUE(a->readUntil(proposed)) << a->output();
  ASSERT_TRUE(b->readUntil(proposed)) << b->output();
  go();
  EXPECT_EQ(a->finish(), 0) << a->output();
  EXPECT_EQ(b->finish(), 0) << b->output();
  std::set<long> numbers;
  for (const Row& r : rows("PREDRAC")) numbers.insert(long(r.at("BR_PRE").num()));
  EXPECT_EQ(numbers, (std::set<long>{*seen + 1, *seen + 2}));
  EXPECT_EQ(readCounter(Counter{"DOK_RBR", std::string(k.counter.field)}), *seen + 2);
  expectReservationsAgree("two numbers");
}

// The counter table held exclusively by another station: the number entry
// waits for it, and Esc ends the entry with nothing made.
TEST_F(StationsTest, ACounterTableHeldExclusivelyIsWaitedForAndEscEndsTheEntry) {
  registerDocumentRoutines();
  const DocumentKind& k = *findKind("OTP");
  auto holder = station({"hold", "DOK_RBR", "20000"});
  ASSERT_TRUE(holder->readUntil("HELD")) << holder->output();
  ASSERT_TRUE(openModuleTables(k));
  kit().keys("Esc");    // gives up the wait
  kit().keys("Enter");  // the failed open's line
  kit().check("the entry says the counter cannot be had", [](const platform::console::Screen& s) {
    const std::string r = s.rowText(24);
    return r.find("DOK_RBR") != std::string::npos ? std::string() : "row 24: " + r;
  });
  kit().keys("Enter");
  numberEntry(k);
  EXPECT_TRUE(kit().scriptDone()) << kit().dump();
  EXPECT_TRUE(kit().failures().empty()) << kit().dump();
  holder->kill();
  (void)holder->finish();
  EXPECT_TRUE(rows("OTPREM").empty());
}

// Header numbers have one width in the header, its index key, the archive
// and every lookup: 7, 70 and 99999 are each saved, found, and stornoed or
// deleted on their own.
TEST_F(StationsTest, NumbersOfEveryWidthAreSavedFoundAndTakenBack) {
  for (const char* code : {"OTP", "IZD", "POV", "OKL", "NAR", "PRE"}) {
    SCOPED_TRACE(code);
    const DocumentKind& k = *findKind(code);
    const bool slip = k.code == "IZD";
    const std::string w = slip ? "MATERIJAL" : "VELEPROD";
    if (slip) setWarehouse("MATERIJAL", 4);
    const std::string product = slip ? "M1" : "P1";
    for (long n : {99999L, 70L, 7L}) {
      const std::string alias = lines(k, n, {{product, w, {"1", "1.00", "0", "25"}}});
      ASSERT_TRUE(saveDocument(header(k, n, alias, slip ? 'A' : 'V'), alias).complete) << n;
      core::closeTable(alias);
    }
    for (long n : {7L, 70L, 99999L}) {
      const std::optional<StockHeader> h = readHeader(k, n);
      ASSERT_TRUE(h) << n;
      EXPECT_EQ(h->number, n);
      EXPECT_EQ(numberKey(k, n).size(), std::size_t(k.numberWidth));
    }
    ASSERT_TRUE(stornoDocument(k, 70).complete);
    EXPECT_FALSE(readHeader(k, 70));
    EXPECT_TRUE(readHeader(k, 7));
    EXPECT_TRUE(readHeader(k, 99999));
    if (slip) setWarehouse("VELEPROD", 1);
  }
}

}  // namespace
}  // namespace zolt::documents::testing
