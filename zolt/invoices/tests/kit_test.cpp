// The document kit as one table over kinds: the invoice and a kind defined
// here (stock in at posting, the supplier's side of the ledger, tax-book and
// trade-book rows, no book of issued invoices) posted, posted again changed,
// stornoed and deleted, each run taking exactly its own key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "invoice_fixture.h"
#include "zolt/core/money.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/invoices/cash_discount.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/register.h"
#include "zolt/invoices/numbers.h"
#include "zolt/kit/counter.h"
#include "zolt/kit/footer.h"
#include "zolt/kit/line_table.h"
#include "zolt/kit/posting.h"
#include "zolt/partners/files.h"
#include "zolt/retail/settlement.h"
#include "zolt/warehouse/levelling.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices::testing {
namespace {

namespace doc = documents;
using platform::dates::fromYmd;

// A number field's value, or a number kept as text (A_ANLT's BR_DOK).
long numberOf(const Value& v) { return v.isNumber() ? long(v.num()) : std::atol(core::trim(v.text()).c_str()); }

doc::DocumentKind testKind() {
  doc::DocumentKind k;
  k.code = "TST";
  k.stornoCode = "S.T";
  k.genitive = "probnog dokumenta";
  k.movement = doc::Movement::In;
  k.stockMovedBy = doc::StockMovedBy::Posting;
  k.books = doc::kStockJournal | doc::kLedger | doc::kTaxBook | doc::kTradeBook;
  k.ledger = doc::LedgerSide::Supplier;
  k.taxBookKinds = {"PROBA", ""};
  k.counter = {"DOK_RBR", "BR_NAR"};
  return k;
}

struct KindCase {
  const char* name;
  doc::DocumentKind kind;
  std::string balanceField;
  bool stockAtPosting;
};

class KitTest : public InvoiceTest {
 protected:
  void SetUp() override {
    InvoiceTest::SetUp();
    freshTable("POREZ");
  }

  static KindCase kindCase(int i) {
    if (i == 0) return {"FAK", *doc::findKind("FAK"), "KUPAC", false};
    return {"TST", testKind(), "DOBAV", true};
  }

  // A document of `k`: lines (code of VELEPROD, quantity, price), partner 1 of KUPCI.
  doc::Document document(const doc::DocumentKind& k, long number, platform::DayNumber date,
                         const std::vector<std::pair<std::string, double>>& lines, double price) {
    doc::Document d;
    d.kind = &k;
    d.number = number;
    d.date = date;
    d.partnerFile = "adr_1";
    d.partnerCode = "1";
    money::Cents total = 0;
    for (const auto& [code, qty] : lines) {
      d.lines.push_back({code, "VELEPROD", qty, {{"CIJENA", Value::number(price)}}});
      if (k.writes(doc::kArchive))
        d.archiveRows.push_back({{"BR_FAK", Value::number(double(number))},
                                 {"DAT_FAK", Value::date(date)},
                                 {"SIF_PRO1", Value::character(code)},
                                 {"KOLICINA", Value::number(qty)}});
      total += money::gross(qty, price);
    }
    d.total = money::toNumber(total);
    d.taxRows = {{{"DATUM", Value::date(date)},
                  {"DOK", Value::character("PROBA")},
                  {"BR_DOK", Value::character(std::to_string(number))},
                  {"IZNOS", Value::number(d.total)}}};
    if (!k.writes(doc::kTaxBook)) d.taxRows.clear();
    d.tradeDescriptions = {"Probni dokument"};
    d.tradeRows = {{{"DATUM", Value::date(date)},
                    {"BR_DOK", Value::character(std::to_string(number))},
                    {"OPIS", Value::character("Probni dokument")},
                    {"NAB_IZN", Value::number(d.total)}}};
    return d;
  }

  // Live rows of `table` of the key (kind, number, year of date).
  std::size_t keyRows(const std::string& table, const std::string& kind, long number, int year,
                      const char* numberField = "BR_DOK", const char* dateField = "DATUM") {
    return rows(table, [&](const Row& r) {
             Row row = r;
             const bool kindOk = !row.count("DOK") || core::trim(row["DOK"].text()) == kind;
             return kindOk && numberOf(row[numberField]) == number &&
                    platform::dates::toYmd(row[dateField].day()).year == year;
           })
        .size();
  }

  void runKind(const KindCase& c);

  std::int64_t partnerField(const std::string& field) {
    for (Row& r : rows("adr_1"))
      if (core::trim(r["SIFRA1"].text()) == "1") return cents(r[field]);
    return 0;
  }
};

TEST_F(KitTest, PostPostAgainStornoAndDeleteTakeExactlyTheirKey) {
  for (int kindIndex : {0, 1}) {
    for (const char* t : {"FAKT_ARH", "STATIST", "A_ANLT", "TRGOVAC", "POREZ"}) freshTable(t);
    const KindCase c = kindCase(kindIndex);
    SCOPED_TRACE(c.name);
    runKind(c);
  }
}

void KitTest::runKind(const KindCase& c) {
  const doc::DocumentKind& k = c.kind;
  const std::string code(k.code);
  const auto thisYear = fromYmd(2026, 3, 2), lastYear = fromYmd(2025, 12, 30);
  const std::int64_t p1 = cardStock(1, "P1"), p2 = cardStock(1, "P2");
  const std::int64_t balance0 = partnerField(c.balanceField);

  // 12 and 120 apart; 7 of this year and of last.
  ASSERT_TRUE(doc::post(document(k, 12, thisYear, {{"P1", 2}, {"P2", 3}}, 10)).complete);
  ASSERT_TRUE(doc::post(document(k, 120, thisYear, {{"P1", 5}}, 10)).complete);
  ASSERT_TRUE(doc::post(document(k, 7, lastYear, {{"P2", 1}}, 10)).complete);
  ASSERT_TRUE(doc::post(document(k, 7, thisYear, {{"P2", 4}}, 10)).complete);
  EXPECT_EQ(keyRows("STATIST", code, 12, 2026), 2u);
  EXPECT_EQ(keyRows("STATIST", code, 120, 2026), 1u);
  EXPECT_EQ(keyRows("STATIST", code, 7, 2025), 1u);
  EXPECT_EQ(keyRows("STATIST", code, 7, 2026), 1u);
  EXPECT_EQ(keyRows("A_ANLT", code, 12, 2026), 1u);
  EXPECT_EQ(partnerField(c.balanceField) - balance0, 5000 + 5000 + 1000 + 4000);
  const int in = c.stockAtPosting ? 100 : 0;  // hundredths
  EXPECT_EQ(cardStock(1, "P1") - p1, in * (2 + 5));
  EXPECT_EQ(cardStock(1, "P2") - p2, in * (3 + 1 + 4));
  if (k.writes(doc::kTaxBook)) {
    EXPECT_EQ(rows("POREZ").size(), 4u);
  }
  EXPECT_EQ(rows("TRGOVAC").size(), 4u);

  // 12 posted again with one line changed and one gone: its rows replaced,
  // the totals moved by the difference only.
  doc::Document again = document(k, 12, thisYear, {{"P1", 6}}, 10);
  again.previousDate = thisYear;
  ASSERT_TRUE(doc::post(again).complete);
  EXPECT_EQ(keyRows("STATIST", code, 12, 2026), 1u);
  EXPECT_EQ(keyRows("STATIST", code, 120, 2026), 1u);
  EXPECT_EQ(keyRows("A_ANLT", code, 12, 2026), 1u);
  EXPECT_EQ(partnerField(c.balanceField) - balance0, 6000 + 5000 + 1000 + 4000);
  EXPECT_EQ(cardStock(1, "P1") - p1, in * (6 + 5));
  EXPECT_EQ(cardStock(1, "P2") - p2, in * (1 + 4));
  EXPECT_EQ(rows("TRGOVAC").size(), 4u);

  // The storno of 120: its journal row kept with a reversing twin, its ledger row gone.
  ASSERT_TRUE(doc::post(document(k, 120, thisYear, {{"P1", 5}}, 10), doc::Run::Storno).complete);
  EXPECT_EQ(keyRows("STATIST", code, 120, 2026), 1u);
  EXPECT_EQ(keyRows("STATIST", std::string(k.stornoCode), 120, 2026), 1u);
  EXPECT_EQ(keyRows("A_ANLT", code, 120, 2026), 0u);
  EXPECT_EQ(keyRows("A_ANLT", code, 12, 2026), 1u);
  EXPECT_EQ(partnerField(c.balanceField) - balance0, 6000 + 1000 + 4000);
  // Stock goes back whoever moved it: out of the card for a kind that took
  // it in, onto it for one whose line editor took it out.
  const std::int64_t back = c.stockAtPosting ? -500 : 500;
  EXPECT_EQ(cardStock(1, "P1") - p1, in * (6 + 5) + back);

  // 7 of this year deleted: last year's 7 stays.
  ASSERT_TRUE(doc::post(document(k, 7, thisYear, {}, 10), doc::Run::Delete).complete);
  EXPECT_EQ(keyRows("STATIST", code, 7, 2026), 0u);
  EXPECT_EQ(keyRows("STATIST", code, 7, 2025), 1u);
  EXPECT_EQ(keyRows("A_ANLT", code, 7, 2026), 0u);
  EXPECT_EQ(keyRows("A_ANLT", code, 7, 2025), 1u);
  EXPECT_EQ(partnerField(c.balanceField) - balance0, 6000 + 1000);
  EXPECT_EQ(cardStock(1, "P2") - p2, in * 1);
}


// The invoice's storno through the kit: the stock it gives back is the
// owner's lines (a service line is journalled but moved nothing), and the
// tax rows its payments and cash discount wrote go whatever their year; a
// deletion tells what the ledger rows it took away came to.
TEST_F(KitTest, AnInvoiceStornoGivesBackItsOwnLinesAndTakesItsTaxRowsOfAnyYear) {
  const doc::DocumentKind& fak = *doc::findKind("FAK");
  const auto date = fromYmd(2026, 3, 2);
  ASSERT_TRUE(doc::post(document(fak, 30, date, {{"P1", 2}, {"P2", 3}}, 10)).complete);
  ASSERT_TRUE(doc::post(document(fak, 31, date, {{"P1", 1}}, 10)).complete);
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "POREZ.dbf").string(), {.alias = "W", .share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& a = s.current();
    for (const auto& p : core::tabledefs::indexPaths(*core::tabledefs::find("POREZ"), dbf() / "POREZ.dbf"))
      ASSERT_TRUE(a.openIndex(p.string()).isOk());
    struct TaxRow {
      const char* dok;
      const char* number;
      platform::DayNumber date;
    };
    for (const TaxRow& r : {TaxRow{"FAKTURA", "30", fromYmd(2027, 1, 15)}, TaxRow{"FAK.SCTO.", "30", date},
                            TaxRow{"FAKTURA", "300", date}, TaxRow{"OTPREMNICA", "30", date}}) {
      ASSERT_TRUE(a.appendBlank().isOk());
      (void)a.replace("DOK", Value::character(r.dok));
      (void)a.replace("BR_DOK", Value::character(r.number));
      (void)a.replace("DATUM", Value::date(r.date));
    }
    (void)s.closeAll();
  }
  const std::int64_t p1 = cardStock(1, "P1"), p2 = cardStock(1, "P2");
  doc::Document storno = document(fak, 30, date, {{"P1", 2}}, 10);
  storno.stockBackFromLines = true;
  ASSERT_TRUE(doc::post(storno, doc::Run::Storno).complete);
  EXPECT_EQ(cardStock(1, "P1") - p1, 200);
  EXPECT_EQ(cardStock(1, "P2") - p2, 0) << "only the owner's lines go back";
  EXPECT_EQ(keyRows("STATIST", "S.F", 30, 2026), 2u) << "every journalled line gets its twin";
  std::vector<std::string> left;
  for (Row& r : rows("POREZ")) left.push_back(core::trim(r["DOK"].text()) + " " + core::trim(r["BR_DOK"].text()));
  EXPECT_EQ(left, (std::vector<std::string>{"FAKTURA 300", "OTPREMNICA 30"}));

  const std::int64_t kupac = partnerField("KUPAC");
  doc::Document gone = document(fak, 31, date, {}, 10);
  double removed = 0;
  gone.ledgerRemoved = &removed;
  ASSERT_TRUE(doc::post(gone, doc::Run::Delete).complete);
  EXPECT_EQ(money::cents(removed), 1000);
  EXPECT_EQ(partnerField("KUPAC"), kupac - 1000);
}

// A run cut off at every write in turn and run again gives the tables of one
// uninterrupted run.
TEST_F(InvoiceTest, APostingCutAtAnyWriteIsFinishedByTheNextRunOnce) {
  freshTable("POREZ");
  const doc::DocumentKind k = testKind();
  struct Stop {};
  const auto doc = [&](long n) {
    doc::Document d;
    d.kind = &k;
    d.number = n;
    d.date = fromYmd(2026, 3, 2);
    d.partnerFile = "adr_1";
    d.partnerCode = "1";
    d.lines = {{"P1", "VELEPROD", 2, {}}, {"P2", "VELEPROD", 3, {}}};
    d.total = 50;
    d.taxRows = {{{"DOK", Value::character("PROBA")}, {"BR_DOK", Value::character(std::to_string(n))}}};
    return d;
  };
  // The writes of one uninterrupted posting.
  std::vector<std::string> points;
  core::setPostingHook([&](const std::string& p) { points.push_back(p); });
  ASSERT_TRUE(doc::post(doc(1)).complete);
  core::setPostingHook({});
  ASSERT_FALSE(points.empty());
  const std::int64_t p1 = cardStock(1, "P1");
  std::int64_t dobav = 0;
  for (Row& r : rows("adr_1"))
    if (core::trim(r["SIFRA1"].text()) == "1") dobav = cents(r["DOBAV"]);

  long n = 100;
  for (std::size_t stop = 0; stop < points.size(); ++stop, ++n) {
    SCOPED_TRACE(points[stop]);
    std::size_t seen = 0;
    core::setPostingHook([&](const std::string&) {
      if (seen++ == stop) throw Stop{};
    });
    EXPECT_THROW((void)doc::post(doc(n)), Stop);
    core::setPostingHook({});
    // The stopped run left its tables as a killed process would; the next run finishes it.
    (void)tb::workAreas().closeAll();
    const core::PostingOutcome o = doc::post(doc(n));
    ASSERT_TRUE(o.complete);
    EXPECT_TRUE(o.finishedCutOff);
    EXPECT_EQ(rows("STATIST", [&](const Row& r) { return numberOf(Row(r)["BR_DOK"]) == n; }).size(), 2u);
    EXPECT_EQ(rows("A_ANLT", [&](const Row& r) { return numberOf(Row(r)["BR_DOK"]) == n; }).size(), 1u);
    EXPECT_EQ(rows("POREZ", [&](const Row& r) { return numberOf(Row(r)["BR_DOK"]) == n; }).size(), 1u);
    EXPECT_EQ(cardStock(1, "P1") - p1, 200 * std::int64_t(n - 99));
    std::int64_t now = 0;
    for (Row& r : rows("adr_1"))
      if (core::trim(r["SIFRA1"].text()) == "1") now = cents(r["DOBAV"]);
    EXPECT_EQ(now - dobav, 5000 * std::int64_t(n - 99));
  }
}

TEST_F(InvoiceTest, ACounterOfAnyTableAndFieldIsClaimedOnce) {
  const doc::Counter c{"DOK_RBR", "BR_OTPR"};
  const std::optional<int> seen = doc::readCounter(c);
  ASSERT_TRUE(seen);
  EXPECT_EQ(doc::claimNumber(c, *seen + 1, *seen).claim, doc::Claim::Raised);
  EXPECT_EQ(doc::claimNumber(c, *seen + 1, *seen).claim, doc::Claim::Taken);
  EXPECT_EQ(doc::readCounter(c), *seen + 1);
  // The invoice counter is another field of the same record.
  EXPECT_EQ(readCounter(), readCounter());
  EXPECT_NE(doc::readCounter({"DOK_RBR", "BR_FAK"}), std::nullopt);
}

// The issue slip's row alone (its prefix, template, totals variant, header
// table and movement) gives a line table, its footer totals and the giving
// back of one left without a header; a slip with a header is left alone.
TEST_F(KitTest, AnotherKindsLineTableAndFooterComeFromItsRow) {
  freshTable("IZDAT");
  activate("VELEPROD");
  const doc::DocumentKind& izd = *doc::findKind("IZD");
  const std::int64_t p1 = cardStock(1, "P1"), p3 = cardStock(1, "P3");
  const auto type = [&](long number, const std::vector<std::pair<std::string, double>>& typed) {
    ASSERT_TRUE(doc::openLineTable(izd, number, false));
    partners::lines::Context ctx;
    ctx.kind = partners::lines::DocKind::IssueSlip;
    ctx.dBaza = "IZ_" + std::to_string(number);
    ctx.vrCij = partners::lines::priceKind(ctx.kind, "V");
    ctx.vrskl = "V";
    for (const auto& [code, qty] : typed) {
      partners::lines::Line l = cardLine(ctx, "VELEPROD", code, qty);
      ASSERT_TRUE(partners::lines::storeNewLine(ctx, l));
    }
  };
  type(5, {{"P1", 2}, {"P3", 3}});
  ASSERT_EQ(cardStock(1, "P1"), p1 - 200);
  ASSERT_EQ(cardStock(1, "P3"), p3 - 300);
  // Line discounts only: the document and cash discount asked for are not taken.
  const std::optional<doc::Totals> t = doc::footerTotals(izd, "IZ_5", 10, 2);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->total, 2 * 720 + 3 * 110) << "purchase prices, no VAT on an issue slip";
  EXPECT_EQ(t->rab, 0);
  EXPECT_EQ(t->skto, 0);
  EXPECT_EQ(t->shown, t->total);
  closeTable("IZ_5");

  type(6, {{"P1", 1}});
  closeTable("IZ_6");
  {
    OpenedHere opened;
    ASSERT_TRUE(opened.ensure(CompanyTable{"IZDAT", {"izdat"}}));
    tb::WorkArea& h = *areaOf("IZDAT");
    ASSERT_TRUE(h.appendBlank().isOk());
    ASSERT_TRUE(h.replace("BR_IZD", Value::number(6)).isOk());
    (void)h.commit();
  }

  const std::string given = doc::giveBackAbandoned(izd);
  EXPECT_NE(given.find("izdatnice 5"), std::string::npos) << given;
  EXPECT_EQ(given.find("6"), std::string::npos) << given;
  EXPECT_EQ(cardStock(1, "P1"), p1 - 100) << "slip 6 is saved: its stock stays out";
  EXPECT_EQ(cardStock(1, "P3"), p3);
  EXPECT_FALSE(std::filesystem::exists(core::tableFile(core::joinWin(core::varText("DBFVAR"), "IZ_5"))));
  EXPECT_TRUE(std::filesystem::exists(core::tableFile(core::joinWin(core::varText("DBFVAR"), "IZ_6"))));
  EXPECT_EQ(doc::giveBackAbandoned(izd), "") << "nothing is given back twice";
  EXPECT_EQ(cardStock(1, "P3"), p3);

  // A save stopped as its journal was made, before its first record: it
  // wrote nothing, so the slip's stock goes back and the empty journal goes;
  // one holding its run's key is the next open's to finish.
  const std::int64_t p1now = cardStock(1, "P1");
  type(7, {{"P1", 4}});
  closeTable("IZ_7");
  type(8, {{"P3", 1}});
  closeTable("IZ_8");
  const std::string empty = core::PostingJournal::pathOf("DBFVAR", doc::journalName(izd, 7));
  std::ofstream{empty};
  {
    core::PostingJournal j;
    ASSERT_EQ(j.open("DBFVAR", doc::journalName(izd, 8)), core::PostingJournal::Open::Fresh);
    j.record({"KEY", "IZD", "8", "0"});
  }
  const std::string again = doc::giveBackAbandoned(izd);
  EXPECT_NE(again.find("izdatnice 7"), std::string::npos) << again;
  EXPECT_EQ(again.find("8"), std::string::npos) << again;
  EXPECT_EQ(cardStock(1, "P1"), p1now);
  EXPECT_EQ(cardStock(1, "P3"), p3 - 100) << "slip 8's run is left to the next open";
  EXPECT_FALSE(std::filesystem::exists(empty));
}

// Entries cut off before their first save, of every kind whose line editor
// moves stock: the company's opening gives their stock back and says so in
// each kind's words, a return's the way it was typed whatever the menu last
// chose; an entry another station still types, a saved document's lines and
// a return whose way was not kept stay; nothing is given back twice, neither
// by the next opening nor by the kind's own entry.
TEST_F(KitTest, EntriesCutOffBeforeTheirFirstSaveAreGivenBackWhenTheCompanyOpens) {
  activate("VELEPROD");
  doc::registerGiveBackResumes();
  const std::int64_t p1 = cardStock(1, "P1"), p2 = cardStock(1, "P2");
  const auto type = [&](const doc::DocumentKind& k, long number, const std::string& code) {
    ASSERT_TRUE(doc::openLineTable(k, number, false)) << k.code;
    partners::lines::Context ctx;
    ctx.kind = *k.lineKind;
    ctx.dBaza = doc::lineTableName(k, number);
    ctx.vrCij = partners::lines::priceKind(ctx.kind, "V");
    ctx.vrskl = "V";
    ctx.povr = k.movement == doc::Movement::ByDirection && core::varText("POV_VR") == "2";
    partners::lines::Line l = cardLine(ctx, "VELEPROD", code, 2);
    ASSERT_TRUE(partners::lines::storeNewLine(ctx, l)) << k.code;
    closeTable(core::upper(ctx.dBaza));
  };
  std::vector<std::string> expected;
  for (const doc::DocumentKind& k : doc::documentKinds()) {
    if (!k.lineKind || k.stockMovedBy != doc::StockMovedBy::LineEditor || k.movement == doc::Movement::ByDirection)
      continue;
    type(k, 901, "P1");
    if (HasFatalFailure()) return;
    expected.push_back(core::t852("Stavke nedovršene " + std::string(k.genitive) + " 901 - roba je vraćena na skladište."));
  }
  ASSERT_EQ(expected.size(), 4u) << "invoices, delivery notes, issue slips, write-offs";
  ASSERT_EQ(cardStock(1, "P1"), p1 - 4 * 200) << "each entry took two pieces";
  // Returns: 904 incoming (two pieces onto the card), 905 and 906 outgoing;
  // 906's way is lost, as a table made before ways were kept.
  const doc::DocumentKind& pov = *doc::findKind("POV");
  core::setVarText("POV_VR", "2");
  type(pov, 904, "P1");
  core::setVarText("POV_VR", "1");
  type(pov, 905, "P1");
  type(pov, 906, "P1");
  std::filesystem::path lostWay = core::tableFile(core::joinWin(core::varText("DBFVAR"), "PV_906"));
  ASSERT_TRUE(std::filesystem::remove(lostWay.replace_extension(".smj")));
  core::setVarText("POV_VR", "");  // the opening: no menu chose a way
  ASSERT_EQ(cardStock(1, "P1"), p1 - 4 * 200 - 200);
  // The incoming return's stock is taken off the warehouse again, the outgoing one's put back.
  expected.push_back(core::t852("Stavke nedovršene povratnice 905 - roba je vraćena na skladište. "
                                "Stavke nedovršene povratnice 904 - roba je skinuta sa skladišta."));
  const doc::DocumentKind& fak = *doc::findKind("FAK");
  // Invoice 902 saved (its header stored), invoice 903 typed at another station.
  type(fak, 902, "P2");
  {
    OpenedHere opened;
    ASSERT_TRUE(opened.ensure(CompanyTable{"FAKTURE", {"fakture"}}));
    tb::WorkArea& h = *areaOf("FAKTURE");
    ASSERT_TRUE(h.appendBlank().isOk());
    ASSERT_TRUE(h.replace("BR_FAK", Value::number(902)).isOk());
    (void)h.commit();
  }
  type(fak, 903, "P2");
  tb::WorkAreas otherStation;
  ASSERT_TRUE(otherStation.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), "FA_903")),
                               {.share = tb::lock::Share::Exclusive})
                  .isOk());

  std::vector<std::string> said = core::giveBackCutOffEntries();
  std::sort(said.begin(), said.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(said, expected);
  EXPECT_EQ(cardStock(1, "P1"), p1 - 200) << "the return whose way was lost keeps its stock";
  EXPECT_EQ(cardStock(1, "P2"), p2 - 400) << "the saved invoice and the live entry keep theirs";
  const std::string box = core::sweepBoxText({}, said);
  EXPECT_NE(box.find(core::t852("Stavke nedovršene fakture 901 - roba je vraćena na skladište.")), std::string::npos) << box;
  const auto there = [](const std::string& name) {
    return std::filesystem::exists(core::tableFile(core::joinWin(core::varText("DBFVAR"), name)));
  };
  EXPECT_FALSE(there("FA_901"));
  EXPECT_TRUE(there("FA_902"));
  EXPECT_TRUE(there("FA_903"));
  EXPECT_EQ(core::giveBackCutOffEntries(), std::vector<std::string>{}) << "nothing is given back twice";
  EXPECT_EQ(doc::giveBackAbandoned(fak), "") << "the invoice entry finds nothing more";
  EXPECT_EQ(cardStock(1, "P1"), p1 - 200);

  // The other station leaves its entry unsaved: the next opening gives it back.
  ASSERT_TRUE(otherStation.closeAll().isOk());
  EXPECT_EQ(core::giveBackCutOffEntries(),
            std::vector<std::string>{core::t852("Stavke nedovršene fakture 903 - roba je vraćena na skladište.")});
  EXPECT_EQ(cardStock(1, "P2"), p2 - 200);
  // The outgoing returns' entry gives back the return whose way was lost, its menu's way.
  core::setVarText("POV_VR", "1");
  EXPECT_NE(doc::giveBackAbandoned(pov).find("povratnice 906"), std::string::npos);
  EXPECT_EQ(cardStock(1, "P1"), p1);
}

// The price levelling, kind "NIV": a take-over of prepared prices posted
// once, then cut at every write of its run in turn and run again. Each run
// ends as the uninterrupted one: one NIVEL record per line, two "NIV"
// journal rows per line (the stock out at the old price, back in at the
// new), a shop's one trade-book row of the value difference, the cards'
// prices set; the stock moved by nothing.
TEST_F(KitTest, ALevellingTakeOverCutAtEveryWriteIsFinishedOnce) {
  const doc::DocumentKind* niv = doc::findKind("NIV");
  ASSERT_NE(niv, nullptr);
  EXPECT_TRUE(niv->writes(doc::kStockJournal, 'V'));
  EXPECT_FALSE(niv->writes(doc::kTradeBook, 'V'));
  EXPECT_TRUE(niv->writes(doc::kTradeBook, 'M'));
  struct Level {
    std::string code;
    double oldPrice, newPrice, stock;
    std::int64_t wholesale, retail;  // the card's prices afterwards, in cents
  };
  struct LevelCase {
    const char* warehouse;
    int number;
    std::vector<Level> lines;
    std::int64_t trade;  // the trade-book row, in cents (0: none)
  };
  // VELEPROD: 9.58 -> 10.60 at 25 % (retail 13.25), 55.00 -> 60.00 at 13 %
  // (retail 67.80). TRGOVINA: 11.98 -> 12.98 at 25 % (wholesale 10.384 ->
  // 10.38); 30 pieces, the difference 1.00 holds 0.20 VAT: 24.00 + 6.00.
  const LevelCase cases[] = {
      {"VELEPROD", 1, {{"P1", 9.58, 10.60, 100, 1060, 1325}, {"P2", 55.00, 60.00, 50, 6000, 6780}}, 0},
      {"TRGOVINA", 3, {{"P1", 11.98, 12.98, 30, 1038, 1298}}, 3000},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.warehouse);
    (void)tb::workAreas().closeAll();
    activate(c.warehouse);
    (void)tb::workAreas().closeAll();
    for (const char* t : {"NIVEL", "STATIST", "TRGOVAC"}) freshTable(t);
    {
      const std::optional<core::tabledefs::TableDef> def = core::tabledefs::find("niv1");
      ASSERT_TRUE(def);
      std::filesystem::remove(dbf2() / "niv1.dbf");
      ASSERT_TRUE(core::tabledefs::create(*def, dbf2() / "niv1.dbf").isOk());
      tb::WorkAreas s;
      ASSERT_TRUE(s.use((dbf2() / "niv1.dbf").string()).isOk());
      for (const Level& l : c.lines) {
        ASSERT_TRUE(s.current().appendBlank().isOk());
        (void)s.current().replace("SIF_PRO1", Value::character(l.code));
        (void)s.current().replace("S_CIJ", Value::number(l.oldPrice));
        (void)s.current().replace("N_CIJ", Value::number(l.newPrice));
        (void)s.current().replace("POREZ", Value::number(l.code == "P2" ? 13 : 25));
        (void)s.current().replace("DATUM", Value::date(platform::dates::today()));
      }
      (void)s.closeAll();
    }
    const std::optional<warehouse::Warehouse> w = warehouse::findWarehouse(c.warehouse);
    ASSERT_TRUE(w);
    std::map<std::string, std::int64_t> stockBefore;
    for (const Level& l : c.lines) stockBefore[l.code] = cardStock(c.number, l.code);
    const std::filesystem::path saved = dir_ / "levelling_saved";
    std::filesystem::remove_all(saved);
    std::filesystem::copy(dir_ / "JADRAN", saved, std::filesystem::copy_options::recursive);
    const auto restore = [&] {
      (void)tb::workAreas().closeAll();
      std::filesystem::remove_all(dir_ / "JADRAN");
      std::filesystem::copy(saved, dir_ / "JADRAN", std::filesystem::copy_options::recursive);
    };

    // Every table written holds the run's rows once, the cards their prices.
    const auto expectOnce = [&] {
      (void)tb::workAreas().closeAll();
      for (const Level& l : c.lines) {
        SCOPED_TRACE(l.code);
        const auto mine = [&](const Row& r) {
          Row row = r;
          return core::trim(row["SIF_PRO1"].text()) == l.code && core::trim(row["SKLAD"].text()) == c.warehouse;
        };
        const std::vector<Row> records = rows("NIVEL", mine);
        ASSERT_EQ(records.size(), 1u);
        Row rec = records[0];
        EXPECT_EQ(core::trim(rec["STATUS"].text()), "P");
        EXPECT_EQ(cents(rec["KOLICINA"]), std::int64_t(l.stock * 100));
        std::vector<Row> journal = rows("STATIST", mine);
        ASSERT_EQ(journal.size(), 2u);
        EXPECT_EQ(core::trim(journal[0]["DOK"].text()), "NIV");
        EXPECT_EQ(long(journal[0]["BR_DOK"].num()), long(rec["BR_EVID"].num()));
        EXPECT_EQ(cents(journal[0]["ULAZ"]), -std::int64_t(l.stock * 100));
        EXPECT_EQ(cents(journal[0]["CIJENA"]), money::cents(l.oldPrice));
        EXPECT_EQ(cents(journal[1]["ULAZ"]), std::int64_t(l.stock * 100));
        EXPECT_EQ(cents(journal[1]["CIJENA"]), money::cents(l.newPrice));
        EXPECT_EQ(cents(journal[1]["VEL_CIJ"]), l.wholesale);
        EXPECT_EQ(cents(journal[1]["MAL_CIJ"]), l.retail);
        for (Row& card : rows("skl_" + std::to_string(c.number)))
          if (core::trim(card["SIF_PRO1"].text()) == l.code) {
            EXPECT_EQ(cents(card["VELE_CIJ"]), l.wholesale);
            EXPECT_EQ(cents(card["MALO_CIJ"]), l.retail);
          }
        EXPECT_EQ(cardStock(c.number, l.code), stockBefore[l.code]) << "a levelling moves no stock";
      }
      std::vector<Row> trade = rows("TRGOVAC");
      if (c.trade == 0) {
        EXPECT_TRUE(trade.empty());
      } else {
        ASSERT_EQ(trade.size(), 1u);
        EXPECT_EQ(cents(trade[0]["NAB_IZN"]), c.trade);
        EXPECT_EQ(core::trim(trade[0]["OPIS"].text()), "Nivelacija cijena");
        EXPECT_EQ(core::trim(trade[0]["BR_PROD"].text()), w->pos);
      }
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", warehouse::levellingJournal(c.number)));
    };

    std::vector<std::string> points;
    core::setPostingHook([&](const std::string& p) { points.push_back(p); });
    core::PostingOutcome first;
    ASSERT_TRUE(warehouse::takeOverLevelling(nullptr, &first));
    core::setPostingHook({});
    EXPECT_FALSE(first.finishedCutOff);
    expectOnce();
    ASSERT_GT(points.size(), 4u);

    struct Stop {};
    for (std::size_t stop = 0; stop < points.size(); ++stop) {
      SCOPED_TRACE(points[stop]);
      restore();
      activate(c.warehouse);
      std::size_t seen = 0;
      core::setPostingHook([&](const std::string&) {
        if (seen++ == stop) throw Stop{};
      });
      EXPECT_THROW((void)warehouse::takeOverLevelling(), Stop);
      core::setPostingHook({});
      (void)tb::workAreas().closeAll();
      ASSERT_TRUE(core::PostingJournal::leftBehind("DBFVAR", warehouse::levellingJournal(c.number)));
      core::PostingOutcome o;
      ASSERT_TRUE(warehouse::takeOverLevelling(nullptr, &o));
      EXPECT_TRUE(o.finishedCutOff);
      expectOnce();
      // Nothing is left for a take-over after it.
      core::PostingOutcome again;
      ASSERT_TRUE(warehouse::takeOverLevelling(nullptr, &again));
      EXPECT_FALSE(again.finishedCutOff);
      expectOnce();
    }
    restore();
  }
}

}  // namespace
}  // namespace zolt::invoices::testing

namespace zolt::invoices::testing {
namespace {

namespace fs = std::filesystem;
using platform::dates::fromYmd;

// The kind "MAL": the day-end of a till's receipts as one run of the kit.
// Three receipts (cash; a business customer's by card with a marked line
// given back to stock; cash sold below the card's price) posted, then cut
// at every write in turn and run again: one row per receipt in every table
// written, the day rows and the stock once.
class DayEndKit : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* t : {"MALOPROD", "MALO_P", "MALO_X", "KIR_UPL", "NIVEL", "TRGOVAC", "KIR", "STATIST"})
      freshTable(t);
    setWarehouse("TRGOVINA", 3);
    core::setVarText("VRSKL", "M");
    partners::setActivePartnerFile("KUPCI", 1);
    for (const auto& e : fs::directory_iterator(dbf2()))
      if (core::upper(e.path().stem().string()).rfind("MALO", 0) == 0) fs::remove(e.path());
    ASSERT_TRUE(core::tabledefs::create(*core::tabledefs::find("MALO"), dbf2() / "MALO.dbf").isOk());
    receipt("1000001", 'G', false, {{"P1", 2, 11.98, " "}});
    receipt("1000002", 'K', true, {{"P1", 1, 11.98, " "}, {"P1", 3, 11.98, "X"}});
    receipt("1000003", 'G', false, {{"P1", 1, 10.00, " "}});
    fs::copy(dir_ / "JADRAN", dir_ / "JADRAN.saved", fs::copy_options::recursive);
  }

  struct Line {
    const char* code;
    double qty, price;
    const char* mark;
  };
  // A receipt of 2 March 2026 at till 1 of premises 1: its header in MALO
  // and its line table M<number>, paid whole by `kind`.
  void receipt(const std::string& number, char kind, bool business, const std::vector<Line>& lines) {
    const fs::path file = dbf2() / ("M" + number + ".dbf");
    ASSERT_TRUE(core::tabledefs::create(*core::tabledefs::find("M" + number), file).isOk());
    double total = 0;
    {
      tb::WorkAreas s;
      ASSERT_TRUE(s.use(file.string(), {.alias = "L", .share = tb::lock::Share::Exclusive}).isOk());
      tb::WorkArea& a = s.current();
      for (const Line& l : lines) {
        const double amount = money::toNumber(money::gross(l.qty, l.price));
        total += amount;
        ASSERT_TRUE(a.appendBlank().isOk());
        (void)a.replace("SIF_PRO1", Value::character(l.code));
        (void)a.replace("NAZIV1", Value::character("Artikl"));
        (void)a.replace("KOLICINA", Value::number(l.qty));
        (void)a.replace("CIJENA", Value::number(l.price));
        (void)a.replace("POREZ", Value::number(25));
        (void)a.replace("IZNOS", Value::number(amount));
        (void)a.replace("X", Value::character(l.mark));
      }
      (void)s.closeAll();
    }
    tb::WorkAreas s;
    const fs::path malo = dbf2() / "MALO.dbf";
    ASSERT_TRUE(s.use(malo.string(), {.alias = "H", .share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& h = s.current();
    for (const auto& p : core::tabledefs::indexPaths(*core::tabledefs::find("MALO"), malo))
      ASSERT_TRUE(h.openIndex(p.string()).isOk());
    ASSERT_TRUE(h.appendBlank().isOk());
    (void)h.replace("BR_MALO", Value::character(number));
    (void)h.replace("DATUM", Value::date(fromYmd(2026, 3, 2)));
    (void)h.replace("NAC_PLAC", Value::character(std::string(1, kind)));
    (void)h.replace(kind == 'K' ? "IZN_CARD" : "IZN_CASH", Value::number(total));
    (void)h.replace("R1", Value::logical(business));
    (void)h.replace("SIF_STR", Value::character(business ? "1" : ""));
    (void)h.replace("FISK_PROST", Value::character("1"));
    (void)h.replace("FISK_NAPL", Value::character("1"));
    (void)s.closeAll();
  }

  retail::SettlementResult settle() {
    std::string cards, partnersAlias;
    EXPECT_TRUE(retail::openDayTables(cards, partnersAlias));
    retail::SettlementSetup s;
    s.date = fromYmd(2026, 3, 2);
    s.first = 1000001;
    s.last = 1000003;
    s.tillNumber = "1";
    s.premises = "1";
    s.shop = "7";
    s.warehouse = "TRGOVINA";
    s.r1r2 = "1";
    s.cards = cards;
    s.partners = partnersAlias;
    retail::SettlementResult r = retail::settleReceipts(s);
    (void)tb::workAreas().closeAll();
    return r;
  }

  // The live receipt headers left in the station's MALO.
  std::size_t stationHeaders() {
    tb::WorkAreas s;
    EXPECT_TRUE(s.use((dbf2() / "MALO.dbf").string(), {.alias = "H", .readOnly = true}).isOk());
    std::size_t n = 0;
    for (tb::Status st = s.current().goTop(); st.isOk() && !s.current().eof(); st = s.current().skip(1))
      n += s.current().isDeleted() ? 0 : 1;
    (void)s.closeAll();
    return n;
  }

  std::size_t rowsOf(const std::string& table, const std::string& field, const std::string& value) {
    return rows(table, [&](const Row& r) { return core::trim(Row(r)[field].text()) == value; }).size();
  }

  // Every table the run writes, to the row and to the cent, as the test works them out.
  void expectSettledOnce(const std::string& at) {
    SCOPED_TRACE(at);
    for (const auto& [number, lines] : std::vector<std::pair<std::string, std::size_t>>{
             {"1000001", 1}, {"1000002", 2}, {"1000003", 1}}) {
      EXPECT_EQ(rowsOf("MALOPROD", "BR_MALO", number), lines) << number;
      EXPECT_EQ(rowsOf("MALO_P", "BR_MALO", number), 1u) << number;
      EXPECT_FALSE(fs::exists(dbf2() / ("M" + number + ".dbf"))) << number;
    }
    // The business receipt in the books under its fiscal number, the rest as the day's row.
    const money::Cents business = money::gross(4, 11.98), plain = money::gross(2, 11.98) + money::gross(1, 10.00);
    for (const char* book : {"KIR", "KIR_UPL"}) {
      const auto own = rows(book, [](const Row& r) { return core::trim(Row(r)["BR_IFA"].text()) == "2/1/1"; });
      ASSERT_EQ(own.size(), 1u) << book;
      const auto day = rows(book, [](const Row& r) { return core::trim(Row(r)["BR_IFA"].text()) == "1/1/1-3/1/1"; });
      ASSERT_EQ(day.size(), 1u) << book;
      const char* amount = std::string(book) == "KIR" ? "UK_IZNOS" : "UPL_IZN";
      EXPECT_EQ(cents(Row(own[0])[amount]), business) << book;
      EXPECT_EQ(cents(Row(day[0])[amount]), plain) << book;
    }
    const auto cash = rows("TRGOVAC", [](const Row& r) {
      return core::trim(Row(r)["OPIS"].text()) == core::t852("Dnevni utržak");
    });
    ASSERT_EQ(cash.size(), 1u);
    EXPECT_EQ(cents(Row(cash[0])["PROD_IZN"]), plain);
    EXPECT_EQ(rows("TRGOVAC", [](const Row& r) {
                return core::trim(Row(r)["OPIS"].text()).rfind("R1 ", 0) == 0;
              }).size(),
              1u);
    // Stock: the marked 3 back once; the day's quantity taken back once.
    EXPECT_EQ(cardStock(3, "P1"), 3000 + 300);
    const auto x = rows("MALO_X");
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(cents(Row(x[0])["KOLICINA"]), 300);
    // The receipt sold below the card's price levelled once.
    EXPECT_EQ(rowsOf("NIVEL", "SIF_PRO1", "P1"), 1u);
    EXPECT_EQ(stationHeaders(), 0u);
    bool journal = false;
    for (const auto& e : fs::directory_iterator(dbf())) journal |= e.path().extension() == ".JRN";
    EXPECT_FALSE(journal);
  }
};

TEST_F(DayEndKit, PostedAndCutAtEveryWriteIsFinishedOnce) {
  std::vector<std::string> points;
  core::setPostingHook([&](const std::string& p) { points.push_back(p); });
  ASSERT_TRUE(settle().completed);
  core::setPostingHook({});
  expectSettledOnce("uninterrupted");
  ASSERT_GT(points.size(), 20u);

  struct Stop {};
  for (std::size_t stop = 0; stop < points.size() && !HasFatalFailure(); ++stop) {
    fs::remove_all(dir_ / "JADRAN");
    fs::copy(dir_ / "JADRAN.saved", dir_ / "JADRAN", fs::copy_options::recursive);
    std::size_t seen = 0;
    core::setPostingHook([&](const std::string&) {
      if (seen++ == stop) throw Stop{};
    });
    EXPECT_THROW((void)settle(), Stop) << points[stop];
    core::setPostingHook({});
    (void)tb::workAreas().closeAll();
    // The cut-off run is the kit's, of kind "MAL", in the station's journal.
    const auto records = core::PostingJournal::peek("DBFVAR", "MAL_KONT_1_1_DBF2");
    ASSERT_FALSE(records.empty()) << points[stop];
    EXPECT_EQ(records.front().at(0), "KEY");
    EXPECT_EQ(records.front().at(1), "MAL");
    ASSERT_TRUE(settle().completed) << points[stop];
    expectSettledOnce("cut at " + points[stop]);
  }
}

// The cash discount's confirmation cut off at every write in turn: opening
// the invoice's number again finishes it and says so, and the books hold the
// rows of one run (one per line in the journal and the archive), the
// partner's balance moved once, by figures worked out apart.
TEST_F(KitTest, ACashDiscountConfirmationCutAtAnyWriteIsFinishedOnce) {
  const std::vector<RefLine> lines = {{"1", "100.00", "0", "25"}, {"2", "9.58", "10", "13"}};
  const double docPct = 5, cashPct = 3;
  // Per line in cents: the line's discount, then 5 % and 3 %, each rounded, and its VAT.
  const auto pct = [](std::int64_t v, std::int64_t p100) { return (v * p100 + (v >= 0 ? 5000 : -5000)) / 10000; };
  std::int64_t newTotal = 0;
  for (const auto& [gross, lineDisc, rate] : {std::tuple{10000, 0, 25}, std::tuple{1916, 192, 13}}) {
    const std::int64_t n1 = gross - lineDisc, n2 = n1 - pct(n1, 500), n3 = n2 - pct(n2, 300);
    newTotal += n3 + pct(n3, rate * 100);
  }
  ASSERT_EQ(newTotal, 9215 + 2304 + 1589 + 207);
  const std::int64_t unitNet[] = {9215, 794};  // 100.00 -> 95.00 -> 92.15; 9.58 -> 8.62 -> 8.19 -> 7.94

  const auto confirm = [&](int n) {
    if (!areaOf("FAKTURE")) {
      EXPECT_TRUE(ensureOpen(headerTable()));
    }
    tb::WorkArea& h = *areaOf("FAKTURE");
    EXPECT_TRUE(doc::seekHeader(invoiceKind(), h, n));
    return confirmCashDiscount(h);
  };
  const auto postOne = [&](int n) {
    Invoice inv = invoice(n, lines, docPct, cashPct);
    EXPECT_TRUE(post(inv).complete);
    closeTable(inv.lineAlias);
  };
  const auto of = [&](const std::string& table, const char* field, int n, const char* dok = nullptr) {
    return rows(table, [&](const Row& r) {
      Row row = r;
      return numberOf(row[field]) == n && (!dok || core::trim(row["DOK"].text()) == dok);
    });
  };
  registerInvoiceBookRoutines();  // the number opened again confirms through the routine
  struct Stop {};
  // The writes of one uninterrupted confirmation.
  postOne(40);
  std::vector<std::string> points;
  core::setPostingHook([&](const std::string& p) { points.push_back(p); });
  ASSERT_EQ(confirm(40), "");
  core::setPostingHook({});
  ASSERT_FALSE(points.empty());

  int n = 400;
  for (std::size_t stop = 0; stop < points.size(); ++stop, ++n) {
    SCOPED_TRACE(points[stop]);
    postOne(n);
    const std::int64_t before = balance("1");
    std::size_t seen = 0;
    core::setPostingHook([&](const std::string&) {
      if (seen++ == stop) throw Stop{};
    });
    EXPECT_THROW((void)confirm(n), Stop);
    core::setPostingHook({});
    // The stopped run left its tables as a killed process would; the number opened again finishes it.
    (void)tb::workAreas().closeAll();
    const std::string said = finishCutOffPosting(n);
    EXPECT_NE(said.find(std::to_string(n)), std::string::npos) << said;
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", core::DocKey{"FAK", n, 0}.fileName()));
    EXPECT_EQ(finishCutOffPosting(n), "") << "finished once";

    const std::vector<Row> journal = of("STATIST", "BR_DOK", n, "FAK");
    EXPECT_EQ(journal.size(), 2u);
    const std::vector<Row> archive = of("FAKT_ARH", "BR_FAK", n);
    ASSERT_EQ(archive.size(), 2u);
    for (std::size_t i = 0; i < archive.size(); ++i) EXPECT_EQ(cents(Row(archive[i])["VELVR"]), unitNet[i]);
    const std::vector<Row> ledger = of("A_ANLT", "BR_DOK", n, "FAK");
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(cents(Row(ledger[0])["KUPAC"]), newTotal);
    EXPECT_EQ(balance("1") - before, newTotal - (10000 - 500 + 1724 - 86 + 2375 + 213))
        << "the posted total taken back once, the new one added once";
    EXPECT_EQ(of("POREZ", "BR_DOK", n, "FAK.SCTO.").size(), 1u);
    const std::vector<Row> book = of("KIR", "BR_IFA", n);
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(cents(Row(book[0])["UK_IZNOS"]), newTotal);
    const std::vector<Row> header = of("FAKTURE", "BR_FAK", n);
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(cents(Row(header[0])["UK_IZNOS"]), newTotal);
    EXPECT_TRUE(Row(header[0])["SS"].flag());
  }
}

}  // namespace
}  // namespace zolt::invoices::testing
