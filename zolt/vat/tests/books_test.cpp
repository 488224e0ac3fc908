// The book descriptions: KIR's kinds and rate-to-column map as the posting
// writers use them, and the second book (received invoices, KUR) run
// through the same routines: its lettered kinds with a hidden one, input VAT
// in two columns per rate, its own fields and payment table.
#include <gtest/gtest.h>

#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/vat/book.h"

namespace zolt::vat::testing {
namespace {

using namespace zolt::partners::testing;
namespace dates = platform::dates;
using platform::DayNumber;

DayNumber d(int y, int m, int day) { return dates::fromYmd(y, m, day); }

// Issued-book kinds by their code: "0", " 7" and "07" resolve to the same kinds as "00" and "07",
// while "5", "17", blanks, "1A" and an overlong digit string resolve to none, so bookKindText and
// findKind must agree on every case.
TEST(BookKinds, KindsOfTheIssuedBookByNumber) {
  struct Case {
    const char* value;
    const char* name;  // "" for no kind
    bool exempt;
  };
  const Case cases[] = {
      {"00", "oporezivi rač. - tuzemni", false}, {"0", "oporezivi rač. - tuzemni", false},
      {" 7", "tuzemni prijenos porezne obveze", true}, {"07", "tuzemni prijenos porezne obveze", true},
      {"10", "obavljene usluge unutar EU", true},      {"15", "izvozne isporuke", true},
      {"16", "ostala oslobođenja", true},              {"5", "", false},
      {"17", "", false},                               {"  ", "", false},
      {"1A", "", false},                               {"99999999999", "", false},
  };
  for (const Case& c : cases) {
    // bookKindText gives the kind's name in code page 852, and the empty text for a code without a
    // kind.
    EXPECT_EQ(bookKindText(c.value), core::t852(c.name)) << c.value;
    const Kind* k = findKind(issuedBook(), c.value);
    // A case with a name must resolve to a kind and a case with the empty name must not.
    EXPECT_EQ(k != nullptr, *c.name != 0) << c.value;
    if (k) {
      // The exempt flag is checked only for found kinds: "00" is taxable, while 07, 10, 15 and 16
      // are exempt.
      EXPECT_EQ(k->exempt, c.exempt) << c.value;
    }
  }
  // Every label fills the 36 places beside the kind field.
  for (const Kind& k : bookKinds()) EXPECT_EQ(core::t852(k.label).size(), 36u) << k.code;
  // kindLabel returns the label padded with blanks to the full 36 places.
  EXPECT_EQ(kindLabel(issuedBook(), "9"), core::t852("- isporuka dobara unutar EU         "));
}

// The 13 % rate keeps its amounts in the columns named O_10. 0.13 * 100 is not exactly 13 in
// floating point yet still finds that column, whereas 12.99 finds none, so the lookup allows a
// small rounding error but less than a cent of rate. 0 and 10 have no column here.
TEST(RateMap, RatesToTheirColumns) {
  struct Case {
    double rate;
    const char* base;  // nullptr: no column
  };
  const Case cases[] = {{25, "O_25_OSN"}, {13, "O_10_OSN"},  {5, "O_5_OSN"}, {22, "O_22_OSN"},
                        {23, "O_23_OSN"}, {0.13 * 100, "O_10_OSN"}, {10, nullptr}, {0, nullptr}, {12.99, nullptr}};
  for (const Case& c : cases) {
    const RateColumn* col = columnOfRate(c.rate);
    // ASSERT rather than EXPECT, so a missing column stops the case before col is dereferenced.
    ASSERT_EQ(col != nullptr, c.base != nullptr) << c.rate;
    if (col) {
      EXPECT_EQ(col->base, c.base) << c.rate;
    }
  }
  EXPECT_EQ(columnOfRate(13)->vat, "O_10_POR");
  // Comparing addresses shows that rateColumns() is the issued book's own rate map, not a copy of
  // it.
  EXPECT_EQ(&rateColumns(), &issuedBook().rates);
}

TEST(RateMap, BreakdownIntoEveryColumnOfTheRow) {
  // Two rows at 25 %, one at 13 %, one at 0 % and one at a rate without
  // columns: every column is listed, the missing rates with 0.
  const std::vector<RateAmount> rows = {
      {25, 10000, 2500}, {13, 1000, 130}, {25, 1, 0}, {0, 500, 0}, {10, 700, 70}};
  // Columns come in map order (5, 10, 22, 23, 25), base before VAT, with NULA_OSN last. The two 25
  // % rows add up to 10000 + 1 = 10001 and 2500 + 0. The 0 % row fills only NULA_OSN, and the 10 %
  // row is dropped.
  const std::vector<std::pair<std::string, Cents>> want = {
      {"O_5_OSN", 0},     {"O_5_POR", 0},  {"O_10_OSN", 1000}, {"O_10_POR", 130}, {"O_22_OSN", 0},
      {"O_22_POR", 0},    {"O_23_OSN", 0}, {"O_23_POR", 0},    {"O_25_OSN", 10001}, {"O_25_POR", 2500},
      {"NULA_OSN", 500}};
  // A vector is compared, so the order of the fields is part of what is checked.
  EXPECT_EQ(rateColumnAmounts(issuedBook(), rows), want);
  // Nothing at all: every column 0.
  for (const auto& [field, amount] : rateColumnAmounts(issuedBook(), {})) EXPECT_EQ(amount, 0) << field;
}

// ---- on tables

class BookRows : public PartnerTest {
 protected:
  // Removes kir.dbf and creates it again from the KIR definition, so each test starts from one
  // blank record. The table is opened exclusively and the area is returned positioned on that
  // record.
  tb::WorkArea& kirRow() {
    const fs::path p = dbf() / "kir.dbf";
    fs::remove(p);
    EXPECT_TRUE(core::tabledefs::create(*core::tabledefs::find("KIR"), p).isOk());
    EXPECT_TRUE(
        areas_.use(p.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
    EXPECT_TRUE(areas_.current().appendBlank().isOk());
    return areas_.current();
  }
  // Keeps the table open for the whole test, so the reference that kirRow returns stays valid.
  tb::WorkAreas areas_;
};

// putRateColumns writes every rate column. O_22_OSN, preset to 5, becomes 0 because no row has
// that rate, and the 7 in O_25_OSN is replaced by 79.99.
TEST_F(BookRows, RateColumnsReplaceWhatTheRowHeld) {
  tb::WorkArea& k = kirRow();
  (void)k.replace("O_22_OSN", Value::number(5));
  (void)k.replace("O_25_OSN", Value::number(7));
  // Each row is {rate, base in cents, VAT in cents}, while the fields hold units, hence
  // money::cents on read.
  ASSERT_TRUE(putRateColumns(k, issuedBook(), {{25, 7999, 2000}, {0, 1005, 0}}));
  EXPECT_EQ(money::cents(k.get("O_22_OSN").num()), 0);
  EXPECT_EQ(money::cents(k.get("O_25_OSN").num()), 7999);
  EXPECT_EQ(money::cents(k.get("O_25_POR").num()), 2000);
  EXPECT_EQ(money::cents(k.get("NULA_OSN").num()), 1005);
}

// 300.33 in UK_IZNOS gives a total of 30033 cents. NEOP_VR "8 " with its trailing blank still
// selects kind 8's slot for NEOPOREZIV.
TEST_F(BookRows, SumsOfARowInCents) {
  tb::WorkArea& k = kirRow();
  (void)k.replace("UK_IZNOS", Value::number(300.33));
  (void)k.replace("NEOP_VR", Value::character("8 "));
  (void)k.replace("NEOPOREZIV", Value::number(300.33));
  (void)k.replace("O_10_OSN", Value::number(1.01));
  BookSums s = sumsOf(issuedBook(), k);
  EXPECT_EQ(s.total, 30033);
  EXPECT_EQ(s.byKind[std::size_t(kindIndex(issuedBook(), "8"))], 30033);
  EXPECT_EQ(s.byRate[1].base, 101);  // the 13 % column, second in the map
  // A taxable row's non-taxable amount is in no kind's slot.
  (void)k.replace("NEOP_VR", Value::character("00"));
  s = sumsOf(issuedBook(), k);
  for (Cents c : s.byKind) EXPECT_EQ(c, 0);
  // Sums of many rows stay exact to the cent.
  BookSums many;
  for (int i = 0; i < 1000; ++i) many.add(s);
  EXPECT_EQ(many.total, 30033000);
  EXPECT_EQ(many.byRate[1].base, 101000);
}

// ---- the second book on the same routines: received invoices

class SecondBook : public PartnerTest {
 protected:
  // One received invoice: its lettered kind, number, date, total, and the 25 % base with its
  // deductible and non-deductible VAT.
  struct Row {
    std::string kind, number;
    DayNumber date;
    double total, base25, deductible25, notDeductible25;
    bool deleted = false;
  };
  void SetUp() override {
    PartnerTest::SetUp();
    // Copies the received book's description into the fixture, so tests pass kur_ to the routines.
    kur_ = vat::receivedBook();
    std::vector<tb::FieldDef> f = {{"VRSTA", 'C', 1, 0},     {"R1_R2", 'C', 1, 0},     {"BR_UFA", 'C', 20, 0},
                                   {"DATUM", 'D', 8, 0},     {"VALUTA", 'D', 8, 0},    {"SIF_DOBAV", 'C', 8, 0},
                                   {"DOBAV", 'C', 45, 0},    {"MB_DOBAV", 'C', 15, 0}, {"PDV_BROJ", 'C', 15, 0},
                                   {"ADR", 'C', 8, 0},       {"UK_IZNOS", 'N', 15, 2}, {"PLAC_IZN", 'N', 15, 2},
                                   {"NEOPOREZIV", 'N', 15, 2}, {"OSN_0", 'N', 15, 2}, {"PLACENO", 'L', 1, 0},
                                   {"DAT_PLAC", 'D', 8, 0},  {"KALKULAC", 'L', 1, 0},  {"RBR_KALK", 'N', 5, 0},
                                   {"RBR", 'N', 5, 0}};
    // Five rates with three columns each make 15 fields; with OSN_0 that gives the 16 amounts
    // expected later.
    for (const char* r : {"5", "10", "22", "23", "25"})
      for (const std::string& n : {std::string("OSN_") + r, std::string("POR_") + r + "_M", std::string("POR_") + r + "_N"})
        f.push_back({n, 'N', 15, 2});
    // Besides U-7 and U-3, the rows test the edge cases: U-9 is the hidden kind "C", U-5 is
    // deleted, and U-1 falls in 2025.
    const std::vector<Row> rows = {
        {"E", "U-7", d(2026, 2, 1), 125, 100, 20, 5},
        {"R", "U-3", d(2026, 1, 10), 250, 200, 50, 0},
        {"C", "U-9", d(2026, 1, 20), 999, 999, 0, 0},
        {"R", "U-5", d(2026, 1, 25), 50, 40, 10, 0, true},
        {"R", "U-1", d(2025, 12, 30), 10, 8, 2, 0},
    };
    // All values go in as text here, and the dates and deletion marks are written afterwards
    // through the work area.
    std::vector<std::vector<std::pair<std::string, std::string>>> data;
    for (const Row& r : rows)
      data.push_back({{"VRSTA", r.kind},
                      {"BR_UFA", r.number},
                      {"SIF_DOBAV", "3"},
                      {"DOBAV", "Dobavljač " + r.number},
                      {"UK_IZNOS", std::to_string(r.total)},
                      {"OSN_25", std::to_string(r.base25)},
                      {"POR_25_M", std::to_string(r.deductible25)},
                      {"POR_25_N", std::to_string(r.notDeductible25)}});
    // The KUR table gets its "kur" index on DATUM.
    fixtureTable("kur", f, data, {{"kur", "DATUM"}});
    // The payment table starts empty, indexed on invoice number, supplier code and invoice date.
    fixtureTable("KUR_UPL",
                 {{"BR_UFA", 'C', 20, 0}, {"SIF_DOBAV", 'C', 8, 0}, {"DOBAVLJAC", 'C', 45, 0}, {"DAT_RAC", 'D', 8, 0},
                  {"UPL_IZN", 'N', 15, 2}, {"DAT_UPL", 'D', 8, 0}, {"NAPOMENA", 'C', 40, 0}},
                 {}, {{"kUR_UPL", "BR_UFA+SIF_DOBAV+DTOS(DAT_RAC)"}});
    // Dates and deletion marks after the texts.
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "kur.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Record numbers start at 1 and follow the order of rows.
      ASSERT_TRUE(s.current().goTo(std::uint32_t(i + 1)).isOk());
      (void)s.current().replace("DATUM", Value::date(rows[i].date));
      if (rows[i].deleted) (void)s.current().remove();
    }
    // Closing writes the dates and deletion marks before any test opens the table again.
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // RBR by row number, in record order.
  std::vector<double> numbers() {
    tb::WorkAreas s;
    std::vector<double> out;
    // Opened without an index, so the loop reads in record order, matching the rows vector.
    EXPECT_TRUE(s.use((dbf() / "kur.dbf").string()).isOk());
    for ((void)s.current().goTop(); !s.current().eof(); (void)s.current().skip(1))
      out.push_back(s.current().get("RBR").num());
    (void)s.closeAll();
    return out;
  }

  Book kur_;
};

// Received-book kinds are looked up by letter regardless of case. shown is the shorter screen
// text, and label is the printed one. Issued-book codes such as "00" are not kinds here.
TEST_F(SecondBook, KindsByLetterWithTheirOwnTexts) {
  EXPECT_EQ(kindLabel(kur_, "e"), core::t852("- Stjecanje dobara iz EU"));
  EXPECT_EQ(findKind(kur_, "E")->shown, "- Stjec. dobara iz EU   ");
  EXPECT_NE(findKind(kur_, " "), nullptr);  // blank, "A" and "C" are kinds without a text
  EXPECT_EQ(kindLabel(kur_, "A"), "");
  EXPECT_TRUE(findKind(kur_, "C")->hidden);
  EXPECT_EQ(findKind(kur_, "D"), nullptr);
  EXPECT_EQ(findKind(kur_, "00"), nullptr);
}

// Received rows carry four amounts: rate, base, deductible VAT and non-deductible VAT. The 13 %
// row has no fourth value, so POR_10_N is 0.
TEST_F(SecondBook, InputVatInTwoColumnsPerRate) {
  const std::vector<std::pair<std::string, Cents>> amounts =
      rateColumnAmounts(kur_, {{25, 10000, 2000, 500}, {13, 1000, 130}, {0, 300, 0}});
  // The map only serves lookup by name; the count of 16 is checked on the vector itself.
  const std::map<std::string, Cents> byField(amounts.begin(), amounts.end());
  EXPECT_EQ(amounts.size(), 16u);
  EXPECT_EQ(byField.at("OSN_25"), 10000);
  EXPECT_EQ(byField.at("POR_25_M"), 2000);
  EXPECT_EQ(byField.at("POR_25_N"), 500);
  EXPECT_EQ(byField.at("POR_10_M"), 130);
  EXPECT_EQ(byField.at("POR_10_N"), 0);
  EXPECT_EQ(byField.at("OSN_0"), 300);
  // paymentRow returns the payment table's fields in order, and NAPOMENA is not among them.
  const auto pay = paymentRow(kur_, "U-7", "3", "Dobavljač", d(2026, 2, 1), 12500, d(2026, 3, 1));
  std::vector<std::string> fields;
  for (const auto& [f, v] : pay) fields.push_back(f);
  EXPECT_EQ(fields, (std::vector<std::string>{"BR_UFA", "SIF_DOBAV", "DOBAVLJAC", "DAT_RAC", "UPL_IZN", "DAT_UPL"}));
}

TEST_F(SecondBook, NumberingAndCarryOverLeaveOutTheHiddenKind) {
  ASSERT_TRUE(openBook(false, false, kur_));
  tb::WorkArea& area = tb::workAreas().current();
  EXPECT_EQ(core::upper(area.alias()), "KUR");
  // Numbering follows date order and skips the hidden kind, the deleted row and rows outside 2026,
  // which keep 0.
  renumberBook(area, "2026", kur_);
  // The carry-over sums only rows before 1 Feb 2026, which leaves U-3: total 250.00, 25 % base
  // 200.00 and VAT 50.00. U-7 on the date itself is not included.
  const BookSums carry = carryOver(area, "2026", d(2026, 2, 1), kur_);
  BookRange all;
  all.numberFrom = "";
  all.dateFrom = d(2026, 1, 1);
  all.dateTo = d(2026, 12, 31);
  int inRangeRows = 0;
  for (tb::Status s = area.goTop(); s.isOk() && !area.eof(); s = area.skip(1))
    if (inRange(area, all, true, kur_)) ++inRangeRows;
  (void)tb::workAreas().closeAll();
  // Date order: U-3 (Jan 10), U-9 hidden, U-5 deleted, U-7 (Feb 1); U-1 of 2025 keeps 0.
  EXPECT_EQ(numbers(), (std::vector<double>{2, 1, 0, 0, 0}));
  EXPECT_EQ(carry.total, 25000);
  // byRate[4] is the 25 % column, the fifth in the map.
  EXPECT_EQ(carry.byRate[4].base, 20000);
  EXPECT_EQ(carry.byRate[4].vat, 5000);
  // Only U-3 and U-7 count as in range for 2026.
  EXPECT_EQ(inRangeRows, 2);
}

TEST_F(SecondBook, EditorPaymentGoesToTheBooksOwnPaymentTable) {
  // Book order: U-1 of 2025 first, then U-3; "+" then "Uplata" of 100.00.
  kit().keys("Enter Right Right Right Right Right Right Enter").type("100").keys("Enter Enter Esc");
  ASSERT_TRUE(openBook(false, true, kur_));
  ASSERT_TRUE(tb::workAreas().current().goTop().isOk());
  editBook(kur_);
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "KUR_UPL.dbf").string()).isOk());
  tb::WorkArea& p = s.current();
  ASSERT_TRUE(p.goTop().isOk());
  ASSERT_FALSE(p.eof());
  EXPECT_EQ(core::trim(p.get("BR_UFA").text()), "U-3");
  EXPECT_EQ(core::trim(p.get("DOBAVLJAC").text()), cp("Dobavljač U-3"));
  EXPECT_EQ(money::cents(p.get("UPL_IZN").num()), 10000);
  (void)s.closeAll();
  ASSERT_TRUE(s.use((dbf() / "kur.dbf").string()).isOk());
  // Record 2 is U-3 in record order. The 100.00 payment is recorded in PLAC_IZN while PLACENO
  // stays unset against the 250.00 total.
  ASSERT_TRUE(s.current().goTo(2).isOk());
  EXPECT_EQ(money::cents(s.current().get("PLAC_IZN").num()), 10000);
  EXPECT_FALSE(s.current().get("PLACENO").flag());
  (void)s.closeAll();
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::vat::testing
