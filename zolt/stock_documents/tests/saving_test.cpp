// saving_test.cpp - saving stock documents on the kit's posting: the money
// of the four-line delivery note to the cent against figures worked out
// apart; saving again (unchanged, changed quantity and date) and storno
// over the kinds and warehouse kinds, every table checked after each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "document_fixture.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/stock_documents/lists.h"
#include "zolt/kit/module_tables.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/kit/posting.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::documents::testing {
namespace {

using partners::lines::testing::refTotals;
using partners::lines::testing::RefTotals;

std::int64_t levelTotal(const RefTotals& t) {
  std::int64_t sum = 0;
  for (const auto& [rate, r] : t.rates) sum += r.base + r.vat;
  return sum;
}

class SavingTest : public DocumentTest {};

// The four lines of the quality bar: 3 × 33.33 less 7.5 % at 25 %,
// 0.07 × 12.50 at 13 %, 2 × 0.99 less 10 % at 5 %, 1 × 19.99 at 0 %.
const std::vector<RefLine> kFour = {
    {"3", "33.33", "7.5", "25"}, {"0.07", "12.50", "0", "13"}, {"2", "0.99", "10", "5"}, {"1", "19.99", "0", "0"}};

std::vector<DocLine> onCards(const std::vector<RefLine>& refs, const std::string& warehouse) {
  std::vector<DocLine> out;
  for (std::size_t i = 0; i < refs.size(); ++i) out.push_back({"P" + std::to_string(i + 1), warehouse, refs[i]});
  return out;
}

TEST_F(SavingTest, TheFourLineNoteToTheCentInEveryKind) {
  struct Case {
    const char* kind;
    std::int64_t ukIznos;                 // the header's UK_IZNOS
    std::vector<std::int64_t> velvr;      // the lines' net prices
  };
  // By hand: line amounts 115.61, 0.99, 1.87, 19.99 (138.46); discounts
  // 7.50 + 0.20 = 7.70; VAT after line discount 23.12 + 0.11 + 0.09 = 23.32;
  // after 3 % on the total the rates 89.72/22.43, 0.85/0.11, 1.73/0.09,
  // 19.39/0.00: 134.32. Net prices: ROUND(ROUND(33.33 × 0.925 × 0.97, 2) ×
  // 0.98, 2) = 29.31; 12.50 × 0.97 = 12.125 → 12.13, × 0.98 → 11.89; 0.86 →
  // 0.84; 19.39 → 19.00. Orders and offers leave the cash discount out.
  const Case cases[] = {
      {"OTP", 13432, {2931, 1189, 84, 1900}},
      {"PRE", 13432, {2991, 1213, 86, 1939}},
      {"NAR", 13846, {2991, 1213, 86, 1939}},
  };
  const RefTotals line = refTotals(kFour, 0);
  const RefTotals doc = refTotals(kFour, 1, "3");
  EXPECT_EQ(line.discount, 770);
  EXPECT_EQ(line.vat, 2332);
  EXPECT_EQ(levelTotal(doc), 13432);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const DocumentKind& k = *findKind(c.kind);
    const std::string alias = lines(k, 7, onCards(kFour, "VELEPROD"));
    StockHeader h = header(k, 7, alias, 'V', 3, 2);
    EXPECT_EQ(h.total, k.discountFields == DiscountFields::None ? 13846 : levelTotal(doc));
    const SaveResult r = saveDocument(h, alias);
    ASSERT_TRUE(r.complete) << r.failedTable;
    const std::vector<Row> hs = rows(std::string(k.header.name));
    ASSERT_EQ(hs.size(), 1u);
    Row hr = hs[0];
    EXPECT_EQ(cents(hr["UK_IZNOS"]), c.ukIznos);
    EXPECT_EQ(cents(hr["POREZ"]), line.vat);
    EXPECT_EQ(cents(hr["RABAT"]), line.discount);
    EXPECT_EQ(core::trim(hr["STATUS"].text()), "P");
    std::vector<std::int64_t> velvr;
    tb::WorkArea& t = *core::areaOf(alias);
    for (tb::Status s = t.goTop(); s.isOk() && !t.eof(); s = t.skip(1)) velvr.push_back(cents(t.get("VELVR")));
    EXPECT_EQ(velvr, c.velvr);
    core::closeTable(alias);
    freshTable(std::string(k.header.name));
  }
}

TEST_F(SavingTest, ThePartsNetPriceCases) {
  // Price 100.00, line discount 5 %, 10 % on the total, cash discount 2 %:
  // a delivery note's net price 83.79, an offer's 85.50.
  for (const auto& [kind, expected] : {std::pair{"OTP", 8379}, std::pair{"PRE", 8550}}) {
    const DocumentKind& k = *findKind(kind);
    const std::string alias = lines(k, 3, {{"P1", "VELEPROD", {"1", "100", "5", "25"}}});
    ASSERT_TRUE(saveDocument(header(k, 3, alias, 'V', 10, 2), alias).complete);
    EXPECT_EQ(cents(core::areaOf(alias)->get("VELVR")), expected) << kind;
    core::closeTable(alias);
  }
}

// A document whose header cannot hold its amounts is refused before the
// first write, with the field's limit: no header (never one with blank
// totals), no journal, archive or book row, the lines' values and the cards
// as they were. The running total past UK_IZNOS (N 15 2): two lines of
// 500,000 × 1,000,000.00 at 25 % are 1,250,000,000,000.00; the purchase
// value past NABVR with a small total: 100 × 0.01 on a card bought at
// 90,000,000,000.00 is 9,000,000,000,000.00.
TEST_F(SavingTest, AHeaderThatCannotHoldItsAmountsIsRefusedWithNothingStored) {
  const struct {
    const char* what;
    const char* kind;
    std::vector<RefLine> lines;
  } cases[] = {
      {"delivery note, total", "OTP", {{"500000", "1000000", "0", "25"}, {"500000", "1000000", "0", "25"}}},
      {"pro-forma, total", "PRE", {{"500000", "1000000", "0", "25"}, {"500000", "1000000", "0", "25"}}},
      {"issue slip, total", "IZD", {{"500000", "1000000", "0", "25"}, {"500000", "1000000", "0", "25"}}},
      {"write-off, total", "OKL", {{"500000", "1000000", "0", "25"}, {"500000", "1000000", "0", "25"}}},
      {"return, total", "POV", {{"500000", "1000000", "0", "25"}, {"500000", "1000000", "0", "25"}}},
      {"order, total", "NAR", {{"500000", "1000000", "0", "25"}, {"500000", "1000000", "0", "25"}}},
      {"delivery note, purchase value", "OTP", {{"100", "0.01", "0", "25"}}},
      {"pro-forma, purchase value", "PRE", {{"100", "0.01", "0", "25"}}},
  };
  stockWarehouse(1, "VELEPROD", "V",
                 {{.code = "P1", .name = "Zlatni sat", .stock = 100, .purchase = 90000000000.0, .wholesale = 9.58},
                  {.code = "P2", .name = "Maslinovo ulje", .stock = 50, .purchase = 41.10, .wholesale = 55.00, .vat = 13}});
  setWarehouse("VELEPROD", 1);
  long n = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DocumentKind& k = *findKind(c.kind);
    std::vector<DocLine> ls;
    for (std::size_t i = 0; i < c.lines.size(); ++i) ls.push_back({i == 0 ? "P1" : "P2", "VELEPROD", c.lines[i]});
    const std::string alias = lines(k, ++n, ls);
    // The amounts by the money module (past what the reference's integers reach).
    tb::WorkArea& t = *core::areaOf(alias);
    for (std::uint32_t r = 1; r <= t.recordCount(); ++r) {
      const RefLine& l = c.lines[r - 1];
      ASSERT_TRUE(t.goTo(r).isOk());
      ASSERT_TRUE(t.replace("IZNOS", Value::number(money::toNumber(money::lineAmount(
                                         std::stod(l.quantity), std::stod(l.price), 0, std::stod(l.vat)))))
                      .isOk());
    }
    ASSERT_TRUE(t.commit().isOk());
    const auto reserved = [&] {
      for (Row& row : rows("skl_1"))
        if (core::trim(row["SIF_PRO1"].text()) == "P1") return cents(row["REZ_KOL"]);
      return std::int64_t(-1);
    };
    const std::int64_t p1 = cardQty(1, "P1"), p2 = cardQty(1, "P2"), held = reserved();
    const StockHeader h = header(k, n, alias, 'V');
    const SaveResult r = saveDocument(h, alias);
    EXPECT_FALSE(r.complete);
    EXPECT_FALSE(r.written);
    EXPECT_NE(r.tooLarge.find(core::t852("je prevelik (najviše 999,999,999,999.99) !")), std::string::npos)
        << r.tooLarge;
    EXPECT_TRUE(rows(std::string(k.header.name)).empty());
    EXPECT_TRUE(rows("STATIST").empty());
    if (!k.archive.empty()) {
      EXPECT_TRUE(rows(std::string(k.archive.name)).empty());
    }
    EXPECT_TRUE(rows("A_ANLT").empty());
    EXPECT_EQ(cardQty(1, "P1"), p1);
    EXPECT_EQ(cardQty(1, "P2"), p2);
    EXPECT_EQ(reserved(), held);
    for (tb::Status s = t.goTop(); s.isOk() && !t.eof(); s = t.skip(1)) EXPECT_EQ(cents(t.get("VELVR")), 0);
    core::closeTable(alias);
  }
}

// One step of the repeatable-saving table and what every table holds after it.
struct Kase {
  const char* name;
  const char* kind;
  const char* warehouse;
  int warehouseNumber;
  char warehouseKind;
  int direction;  // -1 out of stock, +1 into it (an incoming return)
  bool tradeBook, taxBook, ledger;
};

TEST_F(SavingTest, SavingAgainAndStornoLeaveEveryTableAsTheLinesSay) {
  const Kase cases[] = {
      {"delivery note, wholesale", "OTP", "VELEPROD", 1, 'V', -1, false, false, false},
      {"delivery note, retail", "OTP", "TRGOVINA", 3, 'M', -1, true, true, false},
      {"issue slip", "IZD", "MATERIJAL", 4, 'A', -1, false, false, false},
      {"write-off, retail", "OKL", "TRGOVINA", 3, 'M', -1, true, false, false},
      {"return in, retail", "POV", "TRGOVINA", 3, 'M', +1, true, true, true},
      {"return out, wholesale", "POV", "VELEPROD", 1, 'V', -1, false, true, true},
  };
  for (const Kase& c : cases) {
    SCOPED_TRACE(c.name);
    const DocumentKind& k = *findKind(c.kind);
    const bool material = c.warehouseKind == 'A';
    const std::string a = material ? "M1" : "P1", b = material ? "M2" : "P2";
    const std::int64_t startA = cardQty(c.warehouseNumber, a), startB = cardQty(c.warehouseNumber, b);
    core::setVarText("POV_VR", c.direction > 0 ? "2" : "1");
    const long n = 12;
    std::vector<DocLine> ls = {{a, c.warehouse, {"4", "10.00", "10", "25"}},
                               {b, c.warehouse, {"2", "55.00", "0", "13"}},
                               {"X9", "!!!!!", {"1", "5.00", "0", "25"}}};
    const std::string alias = lines(k, n, ls, c.direction);
    StockHeader h = header(k, n, alias, c.warehouseKind);
    h.direction = c.direction;
    // What the tables must hold for the lines as saved with quantity `qa` of a on `date`.
    const auto expectBooks = [&](double qa, platform::DayNumber date, const char* step) {
      SCOPED_TRACE(step);
      const auto mine = [&](const char* dok) {
        return [&, dok](const Row& r) { return is(r, "DOK", dok) && long(r.at("BR_DOK").num()) == n; };
      };
      const std::vector<Row> js = rows("STATIST", mine(c.kind));
      ASSERT_EQ(js.size(), 3u);
      double out = 0;
      for (const Row& r : js) out += r.at("IZLAZ").num() - r.at("ULAZ").num();
      // A return coming in carries its quantity negated in IZLAZ, one going out in ULAZ.
      EXPECT_DOUBLE_EQ(out, -c.direction * (qa + 2 + 1));
      if (!k.archive.empty()) {
        EXPECT_EQ(rows(std::string(k.archive.name)).size(), 3u);
      }
      const std::vector<Row> trade = rows("TRGOVAC", [&](const Row& r) { return is(r, "BR_DOK", std::to_string(n)); });
      EXPECT_EQ(trade.size(), c.tradeBook ? 1u : 0u);
      for (const Row& r : trade) EXPECT_EQ(r.at("DATUM").day(), date);
      const std::vector<Row> tax = rows("POREZ", [&](const Row& r) { return is(r, "BR_DOK", std::to_string(n)); });
      EXPECT_EQ(tax.size(), c.taxBook ? 1u : 0u);
      const std::vector<Row> ledger =
          rows("A_ANLT", [&](const Row& r) { return is(r, "DOK", "POV") && is(r, "BR_DOK", std::to_string(n)); });
      EXPECT_EQ(ledger.size(), c.ledger ? 1u : 0u);
      // Stock moved by the goods lines only; services and "!!!!!" lines never.
      EXPECT_EQ(cardQty(c.warehouseNumber, a), startA + std::int64_t(c.direction * qa * 100));
      EXPECT_EQ(cardQty(c.warehouseNumber, b), startB + c.direction * 200);
    };
    const std::int64_t balanceBefore = balance(c.direction > 0 ? "KUPAC" : "DOBAV", "1");

    SaveResult r = saveDocument(h, alias);
    ASSERT_TRUE(r.complete) << r.failedTable;
    expectBooks(4, h.date, "first save");
    if (c.ledger) {
      EXPECT_EQ(balance(c.direction > 0 ? "KUPAC" : "DOBAV", "1"), balanceBefore - h.zbroj);
    }

    ASSERT_TRUE(saveDocument(h, alias).complete);
    expectBooks(4, h.date, "unchanged");

    // Quantity 4 → 6 (the editor moves the difference) and a new date.
    tb::WorkArea& t = *core::areaOf(alias);
    (void)t.goTop();
    (void)t.replace("KOLICINA", Value::number(6));
    (void)t.replace("IZNOS", Value::number(67.50));
    ASSERT_EQ(warehouse::moveStock(c.warehouse, a, c.direction * 2.0), warehouse::StockMove::Done);
    const StockHeader changed = header(k, n, alias, c.warehouseKind);
    StockHeader h2 = changed;
    h2.direction = c.direction;
    h2.date = h.date + 3;
    ASSERT_TRUE(saveDocument(h2, alias).complete);
    expectBooks(6, h2.date, "changed");
    if (c.ledger) {
      EXPECT_EQ(balance(c.direction > 0 ? "KUPAC" : "DOBAV", "1"), balanceBefore - h2.zbroj);
    }

    core::closeTable(alias);
    r = stornoDocument(k, n);
    ASSERT_TRUE(r.complete) << r.failedTable;
    EXPECT_TRUE(rows(std::string(k.header.name)).empty());
    EXPECT_FALSE(std::filesystem::exists(dbf() / (documentLineTable(k, n) + ".dbf")));
    const auto twins = rows("STATIST", [&](const Row& x) {
      return is(x, "DOK", std::string(k.stornoCode)) && long(x.at("BR_DOK").num()) == n;
    });
    EXPECT_EQ(twins.size(), 3u);
    EXPECT_EQ(rows("STATIST", [&](const Row& x) { return is(x, "DOK", c.kind); }).size(), 3u);
    if (!k.archive.empty()) {
      EXPECT_TRUE(rows(std::string(k.archive.name)).empty());
    }
    EXPECT_TRUE(rows("TRGOVAC").empty());
    EXPECT_TRUE(rows("POREZ").empty());
    EXPECT_TRUE(rows("A_ANLT", [&](const Row& x) { return is(x, "DOK", "POV"); }).empty());
    if (c.ledger) {
      EXPECT_EQ(balance(c.direction > 0 ? "KUPAC" : "DOBAV", "1"), balanceBefore);
    }
    EXPECT_EQ(cardQty(c.warehouseNumber, a), startA);
    EXPECT_EQ(cardQty(c.warehouseNumber, b), startB);
    for (const char* t2 : {"STATIST", "TRGOVAC", "POREZ", "A_ANLT"}) freshTable(t2);
  }
}

// Bytes read from the ledger's file while the counter is in place.
std::uint64_t g_ledgerBytes = 0;
long long countingPread(int fd, void* buf, std::uint64_t len, std::uint64_t off) {
  const long long n = tb::posixFileMethods().pread(fd, buf, len, off);
  std::error_code ec;
  const std::string name = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string();
  if (n > 0 && core::upper(name) == "A_ANLT.DBF") g_ledgerBytes += std::uint64_t(n);
  return n;
}

TEST_F(SavingTest, SavingAgainFindsTheLedgerRowsOfItsDocumentWithoutReadingTheLedger) {
  const DocumentKind& k = *findKind("POV");
  core::setVarText("POV_VR", "1");
  const long n = 14;
  const std::string number = std::to_string(n);
  const std::filesystem::path ledger = dbf() / "A_ANLT.dbf";
  // Rows another station writes straight into the ledger.
  const auto append = [&](const std::string& dok, const std::string& brDok, platform::DayNumber day, int count) {
    tb::WorkAreas other;
    ASSERT_TRUE(other.use(ledger.string()).isOk());
    tb::WorkArea& a = other.current();
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(a.appendBlank().isOk());
      (void)a.replace("ADR", Value::character("adr_1"));
      (void)a.replace("DOK", Value::character(dok));
      (void)a.replace("BR_DOK", Value::character(count > 1 ? std::to_string(1000 + i) : brDok));
      (void)a.replace("SIFRA1", Value::character("2"));
      (void)a.replace("DATUM", Value::date(day));
      ASSERT_TRUE(a.unlock().isOk());
    }
    ASSERT_TRUE(other.closeAll().isOk());
  };
  const platform::DayNumber lastYear = platform::dates::fromYmd(2025, 6, 1);
  append("FAK", "", lastYear, 3000);
  append("POV", number, lastYear, 1);  // the same number a year earlier: not this document's
  append("FAK", number, lastYear, 1);  // another kind's document of the number
  const std::string alias = lines(k, n, {{"P1", "VELEPROD", {"4", "10.00", "10", "25"}}});
  const StockHeader h = header(k, n, alias, 'V');
  const std::int64_t before = balance("DOBAV", "1");
  const auto mine = [&] {
    return rows("A_ANLT", [&](const Row& r) { return is(r, "DOK", "POV") && is(r, "BR_DOK", number); });
  };

  ASSERT_TRUE(saveDocument(h, alias).complete);
  ASSERT_TRUE(saveDocument(h, alias).complete);
  EXPECT_EQ(mine().size(), 2u) << "this document's row and last year's";
  EXPECT_EQ(balance("DOBAV", "1"), before - h.zbroj);

  // A row of the document another station appended, and one it deleted:
  // saving again takes the first and leaves the second as it is.
  append("POV", number, h.date, 1);
  append("POV", number, h.date, 1);
  {
    tb::WorkAreas other;
    ASSERT_TRUE(other.use(ledger.string()).isOk());
    tb::WorkArea& a = other.current();
    ASSERT_TRUE(a.goBottom().isOk());
    ASSERT_TRUE(a.lockRecord().isOk());
    ASSERT_TRUE(a.remove().isOk());
    ASSERT_TRUE(a.unlock().isOk());
    ASSERT_TRUE(other.closeAll().isOk());
  }
  const std::size_t rowsBefore = rows("A_ANLT").size();
  ASSERT_TRUE(saveDocument(h, alias).complete);
  EXPECT_EQ(mine().size(), 2u) << "the station's row went with the earlier save's";
  EXPECT_EQ(rows("A_ANLT").size(), rowsBefore - 1);
  EXPECT_EQ(balance("DOBAV", "1"), before - h.zbroj);

  core::closeTable(alias);
  ASSERT_TRUE(stornoDocument(k, n).complete);
  EXPECT_EQ(mine().size(), 1u) << "last year's row stays";
  EXPECT_EQ(balance("DOBAV", "1"), before);

  // New documents, one after another as a day's go: each save reads the
  // rows appended since the one before, not the whole ledger.
  tb::FileMethods counting = tb::posixFileMethods();
  counting.pread = countingPread;
  for (long m = n + 1; m <= n + 3; ++m) {
    const std::string next = lines(k, m, {{"P1", "VELEPROD", {"1", "10.00", "0", "25"}}});
    g_ledgerBytes = 0;
    {
      tb::FileMethodsGuard guard(counting);
      ASSERT_TRUE(saveDocument(header(k, m, next, 'V'), next).complete);
    }
    core::closeTable(next);
    if (m > n + 1) {
      EXPECT_LT(g_ledgerBytes, std::filesystem::file_size(ledger) / 10) << "document " << m << " walked the ledger";
    }
  }
}

TEST_F(SavingTest, ATakenOverSlipIsNotDeletedAndATakenOverNoteGivesNoStockBack) {
  for (const char* kind : {"IZD", "OTP"}) {
    SCOPED_TRACE(kind);
    const DocumentKind& k = *findKind(kind);
    const bool slip = k.code == "IZD";
    const std::string w = slip ? "MATERIJAL" : "VELEPROD", code = slip ? "M1" : "P1";
    const int wn = slip ? 4 : 1;
    const std::string alias = lines(k, 5, {{code, w, {"3", "10", "0", "25"}}});
    ASSERT_TRUE(saveDocument(header(k, 5, alias, slip ? 'A' : 'V'), alias).complete);
    core::closeTable(alias);
    const std::int64_t after = cardQty(wn, code);
    {
      // The take-over marks the header and, for a note, takes its journal rows (the invoice's replace them).
      tb::WorkAreas s;
      ASSERT_TRUE(s.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), std::string(k.header.name))),
                        {.alias = "H", .share = platform::tables::lock::Share::Exclusive, .readOnly = false})
                      .isOk());
      (void)s.current().goTop();
      (void)s.current().replace("PREU", Value::logical(true));
      if (!slip) {
        ASSERT_TRUE(s.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), "STATIST")),
                          {.alias = "J", .share = platform::tables::lock::Share::Exclusive, .readOnly = false})
                        .isOk());
        for ((void)s.current().goTop(); !s.current().eof(); (void)s.current().skip(1)) (void)s.current().remove();
      }
      (void)s.closeAll();
    }
    // Saved again (F10 on a taken-over document): only the header is written.
    {
      const std::string again = lines(k, 5, {{code, w, {"3", "10", "0", "25"}}});
      ASSERT_TRUE(saveDocument(header(k, 5, again, slip ? 'A' : 'V'), again).complete);
      core::closeTable(again);
      EXPECT_EQ(rows("STATIST", [&](const Row& x) { return is(x, "DOK", kind); }).size(), slip ? 1u : 0u);
      EXPECT_EQ(cardQty(wn, code), after - 300);  // the test's line table moved it once more
      ASSERT_EQ(warehouse::moveStock(w, code, 3), warehouse::StockMove::Done);
    }
    const SaveResult r = stornoDocument(k, 5);
    if (slip) {
      EXPECT_FALSE(r.complete);
      EXPECT_EQ(partners::testing::utf8(r.failedTable), "IZDATNICA JE PREUZETA U FAKTURU - NE MOŽE SE BRISATI !");
      EXPECT_EQ(rows("IZDAT").size(), 1u);
    } else {
      EXPECT_TRUE(r.complete) << r.failedTable;
      EXPECT_TRUE(rows("OTPREM").empty());
      EXPECT_TRUE(rows("STATIST", [](const Row& x) { return is(x, "DOK", "S.O"); }).empty());
    }
    EXPECT_EQ(cardQty(wn, code), after);
  }
}

TEST_F(SavingTest, TheStornoListReversesTheChosenDocumentAndKeepsTheOther) {
  const DocumentKind& k = *findKind("OTP");
  for (long n : {7, 70}) {
    const std::string alias = lines(k, n, {{"P1", "VELEPROD", {"2", "9.58", "0", "25"}}});
    ASSERT_TRUE(saveDocument(header(k, n, alias, 'V'), alias).complete);
    core::closeTable(alias);
  }
  const std::int64_t before = cardQty(1, "P1");
  // Number 7 first; the question's "Ne" is preselected: Enter keeps it, "D" takes it.
  kit().keys("Enter Enter").keys("Enter D").keys("Esc");
  try {
    stornoList(k);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what() << "\n" << kit().dump();
  }
  EXPECT_TRUE(kit().scriptDone()) << kit().dump();
  const std::vector<Row> left = rows("OTPREM");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(long(left[0].at("BR_OTP").num()), 70);
  EXPECT_EQ(cardQty(1, "P1"), before + 200);
  EXPECT_EQ(rows("STATIST", [](const Row& r) { return is(r, "DOK", "S.O"); }).size(), 1u);
}

// Each list's question proposes its kind's answer ("Da" for the deletions
// of returns, orders and offers, "Ne" for the stornos), and Right always
// reaches "Ne", however often it is pressed: the document stays until the
// proposed or the left answer takes it.
TEST_F(SavingTest, TheStornoQuestionProposesItsAnswerAndRightKeepsTheDocument) {
  struct Case {
    const char* kind;
    bool yesProposed;
  };
  for (const Case& c : {Case{"PRE", true}, Case{"NAR", true}, Case{"POV", true}, Case{"OTP", false}, Case{"OKL", false}}) {
    SCOPED_TRACE(c.kind);
    const DocumentKind& k = *findKind(c.kind);
    core::setVarText("POV_VR", "1");
    const std::string alias = lines(k, 1, {{"P1", "VELEPROD", {"2", "9.58", "0", "25"}}});
    StockHeader h = header(k, 1, alias, 'V');
    ASSERT_TRUE(saveDocument(h, alias).complete);
    core::closeTable(alias);
    const std::string table(k.header.name);
    const auto kept = [&](const platform::console::Screen&) {
      return rows(table).size() == 1 ? std::string() : std::string("deleted by a key that should keep it");
    };
    kit().keys("Enter Right Enter").keys("Enter Right Right Enter").keys("Enter Down Enter");
    kit().check("kept", kept);
    kit().keys(c.yesProposed ? "Enter Enter" : "Enter Left Enter").keys("Esc");
    try {
      stornoList(k);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << kit().dump();
    }
    EXPECT_TRUE(kit().scriptDone()) << kit().dump();
    EXPECT_TRUE(kit().failures().empty()) << kit().dump();
    EXPECT_TRUE(rows(table).empty());
  }
}

// A return's ledger row and the partner's balance are of one side: goods a
// customer brings back lower its turnover as a customer (KUPAC), goods sent
// back to a supplier lower the turnover as a supplier (DOBAV); the other
// column and balance stay as they were, so each balance stays the sum of
// its ledger column, also after a second save and the deletion.
TEST_F(SavingTest, AReturnsLedgerRowAndBalanceAreOfOneSide) {
  for (const int direction : {+1, -1}) {
    SCOPED_TRACE(direction > 0 ? "incoming" : "outgoing");
    const DocumentKind& k = *findKind("POV");
    core::setVarText("POV_VR", direction > 0 ? "2" : "1");
    const std::string side = direction > 0 ? "KUPAC" : "DOBAV", other = direction > 0 ? "DOBAV" : "KUPAC";
    const std::int64_t sideBefore = balance(side, "1"), otherBefore = balance(other, "1");
    const std::string alias = lines(k, 8, {{"P1", "VELEPROD", {"2", "9.58", "0", "25"}}}, direction);
    StockHeader h = header(k, 8, alias, 'V');
    h.direction = direction;
    for (int save = 0; save < 2; ++save) {
      ASSERT_TRUE(saveDocument(h, alias).complete);
      const std::vector<Row> ledger = rows("A_ANLT", [](const Row& r) { return is(r, "DOK", "POV"); });
      ASSERT_EQ(ledger.size(), 1u);
      // 2 × 9.58 at 25 %: 19.16 + 4.79.
      EXPECT_EQ(cents(ledger[0].at(side)), -2395);
      EXPECT_EQ(cents(ledger[0].at(other)), 0);
      EXPECT_EQ(balance(side, "1"), sideBefore - 2395);
      EXPECT_EQ(balance(other, "1"), otherBefore);
    }
    core::closeTable(alias);
    ASSERT_TRUE(stornoDocument(k, 8).complete);
    EXPECT_EQ(balance(side, "1"), sideBefore);
    EXPECT_EQ(balance(other, "1"), otherBefore);
  }
}

// The rows of a table file marked deleted, as its file holds them.
int deletedRows(const std::string& table) {
  tb::WorkAreas s;
  if (!s.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), table)), {.alias = "R", .readOnly = true}).isOk())
    return -1;
  int deleted = 0;
  for (tb::Status st = s.current().goTop(); st.isOk() && !s.current().eof(); st = s.current().skip(1))
    deleted += s.current().isDeleted() ? 1 : 0;
  (void)s.closeAll();
  return deleted;
}

// A return saved again (as it was, or on another date) with the module's
// tables open replaces its journal, ledger, tax-book and trade-book rows and
// packs those tables: no earlier row stays behind marked deleted.
TEST_F(SavingTest, AReturnSavedAgainPacksTheRowsItReplaced) {
  const DocumentKind& k = *findKind("POV");
  for (const int direction : {+1, -1})
    for (const char warehouseKind : {'V', 'M'})
      for (const int later : {0, 3}) {
        SCOPED_TRACE(std::to_string(direction) + " " + warehouseKind + " +" + std::to_string(later) + " days");
        core::setVarText("POV_VR", direction > 0 ? "2" : "1");
        ASSERT_TRUE(openModuleTables(k));
        const std::string alias =
            lines(k, 4, {{"P1", warehouseKind == 'M' ? "TRGOVINA" : "VELEPROD", {"2", "9.58", "0", "25"}}}, direction);
        StockHeader h = header(k, 4, alias, warehouseKind);
        h.direction = direction;
        ASSERT_TRUE(saveDocument(h, alias).complete);
        h.date += later;
        ASSERT_TRUE(saveDocument(h, alias).complete);
        core::closeTable(alias);
        for (const char* t : {"STATIST", "A_ANLT", "POREZ", "TRGOVAC"}) EXPECT_EQ(deletedRows(t), 0) << t;
        EXPECT_EQ(rows("STATIST", [](const Row& r) { return is(r, "DOK", "POV"); }).size(), 1u);
        EXPECT_EQ(rows("A_ANLT").size(), 1u);
        EXPECT_EQ(rows("POREZ").size(), 1u);
        ASSERT_TRUE(stornoDocument(k, 4).complete);
        for (const char* t : {"STATIST", "TRGOVAC", "POREZ", "A_ANLT"}) freshTable(t);
      }
}

// The card's NAR_KOL or REZ_KOL in hundredths, as another station reads it.
std::int64_t reservedOn(DocumentTest& t, const std::string& table, const std::string& code, const char* field) {
  for (Row& r : t.rowsOf(table))
    if (core::trim(r["SIF_PRO1"].text()) == code) return DocumentTest::cents(r[field]);
  return -1;
}

TEST_F(SavingTest, ReservationsStayTheSumsOfTheirDocuments) {
  const reconcile::Company company(dbf());
  for (const char* kind : {"PRE", "NAR"}) {
    SCOPED_TRACE(kind);
    const DocumentKind& k = *findKind(kind);
    const char* field = k.reserved == Reserved::Ordered ? "NAR_KOL" : "REZ_KOL";
    const bool offer = k.reserved == Reserved::Reserved;
    const auto q = [&](const char* code) { return reservedOn(*this, "skl_1", code, field); };
    // The check reads the line tables as another station: the entry's hold ends first.
    const auto check = [&](const char* step, const std::string& held) {
      if (!held.empty()) core::closeTable(held);
      const reconcile::Result m = reconcile::checkReservations(company);
      EXPECT_FALSE(m) << step << ": " << m->text();
      if (!held.empty()) {
        EXPECT_TRUE(core::ensureOpen(core::CompanyTable{held, {}}, true, 0));
      }
    };
    // 5 of P1, a service line (an offer reserves it, an order does not) and
    // a product that is not in its warehouse (nothing reserved).
    const std::string alias = lines(k, 9,
                                    {{"P1", "VELEPROD", {"5", "9.58", "0", "25"}},
                                     {"P6", "VELEPROD", {"1", "20.00", "0", "25"}, true},
                                     {"ZZ", "VELEPROD", {"2", "1.00", "0", "25"}}});
    StockHeader h = header(k, 9, alias, 'V');
    // Reopened for editing: the journal holds what the last save reserved.
    const auto reopen = [&] { ASSERT_TRUE(holdReservations(k, 9, *core::areaOf(alias))); };
    const auto quantity = [&](double n) {
      (void)core::areaOf(alias)->goTop();
      (void)core::areaOf(alias)->replace("KOLICINA", Value::number(n));
    };
    ASSERT_TRUE(saveDocument(h, alias).complete);
    EXPECT_EQ(q("P1"), 500);
    EXPECT_EQ(q("P6"), offer ? 100 : 0);
    EXPECT_EQ(q("ZZ"), -1);
    check("saved", alias);
    reopen();
    check("reopened", alias);
    ASSERT_TRUE(saveDocument(h, alias).complete);
    EXPECT_EQ(q("P1"), 500);
    check("reopened unchanged", alias);
    reopen();
    quantity(3);
    ASSERT_TRUE(saveDocument(h, alias).complete);
    EXPECT_EQ(q("P1"), 300);
    check("changed to 3", alias);
    // An editing left without saving (Esc, a station ended): the cards and
    // the check keep the last save; the next reopen keeps that hold.
    reopen();
    quantity(8);
    EXPECT_EQ(q("P1"), 300);
    check("changed to 8, not saved", alias);
    reopen();
    check("reopened again", alias);
    quantity(6);
    ASSERT_TRUE(saveDocument(h, alias).complete);
    EXPECT_EQ(q("P1"), 600);
    check("saved with 6", alias);
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journalName(k, 9)));
    // Deleted in the middle of an editing that never saved: exactly what the
    // last save reserved goes back.
    reopen();
    quantity(2);
    core::closeTable(alias);
    ASSERT_TRUE(stornoDocument(k, 9).complete);
    EXPECT_EQ(q("P1"), 0);
    EXPECT_EQ(q("P6"), 0);
    EXPECT_TRUE(rowsOf(std::string(k.header.name)).empty());
    EXPECT_FALSE(std::filesystem::exists(core::PostingJournal::pathOf("DBFVAR", journalName(k, 9))));
    check("deleted", "");
  }
}

}  // namespace
}  // namespace zolt::documents::testing
