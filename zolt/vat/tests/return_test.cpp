// The VAT return as a function of the book rows: one row of either book
// (kind, basis, dates, paid state, amounts) and the lines it fills, to the
// cent; the EU statements' sums per VAT number.
#include <map>

#include "zolt/vat/tests/forms_fixture.h"

namespace zolt::vat::testing {
namespace {

// March 2026 is the period of every case.
const DayNumber kFrom = d(2026, 3, 1), kTo = d(2026, 3, 31);

// Builds one issued-book (KIR) row with its kind under NEOP_VR and R1_R2 "1", which the cases
// below treat as the invoice-date basis. The default date, 10 March, lies inside kFrom..kTo, so a
// row counts unless a case moves it. The amounts go after these base fields.
FixtureRow issued(std::string kind, std::vector<std::pair<std::string, Value>> amounts, DayNumber date = d(2026, 3, 10)) {
  FixtureRow r{{{"NEOP_VR", txt(kind)}, {"BR_IFA", txt("1")}, {"R1_R2", txt("1")}, {"DATUM", day(date)}}};
  r.fields.insert(r.fields.end(), amounts.begin(), amounts.end());
  return r;
}
// The received-book (KUR) counterpart of issued: the kind goes under VRSTA, with the same R1_R2,
// default date and amount order.
FixtureRow received(std::string kind, std::vector<std::pair<std::string, Value>> amounts, DayNumber date = d(2026, 3, 10)) {
  FixtureRow r{{{"VRSTA", txt(kind)}, {"BR_UFA", txt("U-1")}, {"R1_R2", txt("1")}, {"DATUM", day(date)}}};
  r.fields.insert(r.fields.end(), amounts.begin(), amounts.end());
  return r;
}
// New fields go after the existing ones, so a name given twice (R1_R2 "2" in the payment-basis
// cases) appears twice in the row. Those cases expect the added value to be the one that counts.
// The deleted flag is set rather than ORed, so with(r, {}) also undeletes.
FixtureRow with(FixtureRow r, std::vector<std::pair<std::string, Value>> more, bool deleted = false) {
  r.fields.insert(r.fields.end(), more.begin(), more.end());
  r.deleted = deleted;
  return r;
}

// One row placed alone in one book, and the return lines it must fill to the cent.
struct Case {
  const char* why;
  bool issuedBook;
  FixtureRow row;
  // The PDVEU fields the row fills (every other line 0), IV and VI included.
  std::map<std::string, double> lines;
  // The company-wide basis passed to returnOf. When it is true, a row with R1_R2 "1" still counts
  // only once it is paid within the period.
  bool paymentBasis = false;
};

TEST_F(VatForms, EachBookRowFillsItsLines) {
  // The two fields that mark a row paid on a given day; a case appends them with with().
  const auto paid = [](DayNumber on) {
    return std::vector<std::pair<std::string, Value>>{{"PLACENO", Value::logical(true)}, {"DAT_PLAC", day(on)}};
  };
  // Worked examples. In the domestic case IV = 5 + 26 + 75.01 = 106.01. For R, III.1 base is 10 +
  // 20 + 40 = 70 and VAT is 0.50 + 2.60 + 6 = 9.10; POR_25_N's 4 is left out, so IV is -9.10. For
  // E, II.7 takes 30 + 20 = 50 but III.3 only 5 + 13 + 30 = 48, so IV = 68 - 48 = 20.
  const std::vector<Case> cases = {
      {"a domestic invoice: II.1-3 by rate", true,
       issued("00", {{"O_5_OSN", num(100)}, {"O_5_POR", num(5)}, {"O_10_OSN", num(200)}, {"O_10_POR", num(26)},
                     {"O_25_OSN", num(300.01)}, {"O_25_POR", num(75.01)}}),
       {{"II1O", 100}, {"II1P", 5}, {"II2O", 200}, {"II2P", 26}, {"II3O", 300.01}, {"II3P", 75.01},
        {"IV", 106.01}, {"VI", 106.01}}},
      {"a domestic invoice's non-taxable amount is in no line", true, issued("00", {{"NEOPOREZIV", num(40)}}), {}},
      {"kind 7: I.1", true, issued("7", {{"NEOPOREZIV", num(70)}}), {{"I1", 70}}},
      {"kind 8: I.2", true, issued("8", {{"NEOPOREZIV", num(80)}}), {{"I2", 80}}},
      {"kind 9 without its packaging fee: I.3", true, issued("9", {{"NEOPOREZIV", num(90)}, {"NPOR_UK", num(5)}}),
       {{"I3", 90}}},
      {"kind 10: I.4", true, issued("10", {{"NEOPOREZIV", num(10.10)}}), {{"I4", 10.10}}},
      {"kind 11: I.5", true, issued("11", {{"NEOPOREZIV", num(11)}}), {{"I5", 11}}},
      {"kind 12: I.6", true, issued("12", {{"NEOPOREZIV", num(12)}}), {{"I6", 12}}},
      {"kind 13: I.7", true, issued("13", {{"NEOPOREZIV", num(13)}}), {{"I7", 13}}},
      {"kind 14: I.8", true, issued("14", {{"NEOPOREZIV", num(14)}}), {{"I8", 14}}},
      {"kind 15 (export): I.9", true, issued("15", {{"NEOPOREZIV", num(1500.55)}}), {{"I9", 1500.55}}},
      {"kind 16: I.10", true, issued("16", {{"NEOPOREZIV", num(16)}}), {{"I10", 16}}},
      {"a deleted row counts nowhere", true,
       with(issued("00", {{"O_25_OSN", num(100)}, {"O_25_POR", num(25)}}), {}, true), {}},
      {"a row after the period", true, issued("00", {{"O_25_OSN", num(100)}, {"O_25_POR", num(25)}}, d(2026, 4, 1)), {}},
      {"payment basis row unpaid, dated in the period", true,
       with(issued("00", {{"O_25_OSN", num(100)}, {"O_25_POR", num(25)}}), {{"R1_R2", txt("2")}}), {}},
      {"payment basis row dated before, paid in the period", true,
       with(issued("00", {{"O_25_OSN", num(100)}, {"O_25_POR", num(25)}}, d(2026, 1, 20)),
            {{"R1_R2", txt("2")}, {"PLACENO", Value::logical(true)}, {"DAT_PLAC", day(d(2026, 3, 2))}}),
       {{"II3O", 100}, {"II3P", 25}, {"IV", 25}, {"VI", 25}}},
      {"payment basis row dated in the period, paid after it", true,
       with(with(issued("00", {{"O_25_OSN", num(100)}, {"O_25_POR", num(25)}}), paid(d(2026, 4, 2))),
            {{"R1_R2", txt("2")}}),
       {}},
      {"a company on the payment basis: an unpaid invoice is in no line", true,
       issued("00", {{"O_25_OSN", num(100)}, {"O_25_POR", num(25)}}), {}, true},
      {"a company on the payment basis: paid in the period", true,
       with(issued("00", {{"O_10_OSN", num(100)}, {"O_10_POR", num(13)}}, d(2026, 2, 1)),
            paid(d(2026, 3, 31))),
       {{"II2O", 100}, {"II2P", 13}, {"IV", 13}, {"VI", 13}}, true},
      {"R: III.1, the deductible input VAT only; a refund", false,
       received("R", {{"OSN_5", num(10)}, {"POR_5_M", num(0.50)}, {"OSN_10", num(20)}, {"POR_10_M", num(2.60)},
                      {"OSN_25", num(40)}, {"POR_25_M", num(6)}, {"POR_25_N", num(4)}}),
       {{"III1O", 70}, {"III1P", 9.10}, {"IV", -9.10}, {"VI", -9.10}}},
      {"E with a non-deductible part: II.5-7 the whole VAT, III.3 the deductible", false,
       received("E", {{"OSN_5", num(100)}, {"POR_5_M", num(5)}, {"OSN_10", num(100)}, {"POR_10_M", num(13)},
                      {"OSN_25", num(200)}, {"POR_25_M", num(30)}, {"POR_25_N", num(20)}}),
       {{"II5O", 100}, {"II5P", 5}, {"II6O", 100}, {"II6P", 13}, {"II7O", 200}, {"II7P", 50}, {"III3O", 400},
        {"III3P", 48}, {"IV", 20}, {"VI", 20}}},
      {"U: II.8-10 and III.4", false,
       received("U", {{"OSN_25", num(80)}, {"POR_25_M", num(20)}}),
       {{"II10O", 80}, {"II10P", 20}, {"III4O", 80}, {"III4P", 20}}},
      {"V: II.14 and III.6", false, received("V", {{"OSN_25", num(400)}, {"POR_25_M", num(100)}}),
       {{"II14O", 400}, {"II14P", 100}, {"III6O", 400}, {"III6P", 100}}},
      {"P with three rates: II.11 the 5 and 13 % parts, II.12 the 25 %, III.5 all", false,
       received("P", {{"OSN_5", num(20)}, {"POR_5_M", num(1)}, {"OSN_10", num(10)}, {"POR_10_M", num(1.30)},
                      {"OSN_25", num(100)}, {"POR_25_M", num(25)}}),
       {{"II11O", 30}, {"II11P", 2.30}, {"II12O", 100}, {"II12P", 25}, {"III5O", 130}, {"III5P", 27.30}}},
      {"T: II.4 and III.2", false, received("T", {{"OSN_25", num(60)}, {"POR_25_M", num(15)}}),
       {{"II4O", 60}, {"II4P", 15}, {"III2O", 60}, {"III2P", 15}}},
      {"C (an import's storno customs row): nothing", false, received("C", {{"OSN_25", num(60)}, {"POR_25_M", num(15)}}), {}},
      {"A and blank kinds: nothing", false, received("A", {{"OSN_25", num(60)}, {"POR_25_M", num(15)}}), {}},
      {"a deleted received row counts nowhere", false,
       with(received("R", {{"OSN_25", num(60)}, {"POR_25_M", num(15)}}), {}, true), {}},
      {"received on the payment basis, paid in the period", false,
       with(received("R", {{"OSN_25", num(60)}, {"POR_25_M", num(15)}}, d(2026, 2, 27)),
            {{"R1_R2", txt("2")}, {"PLACENO", Value::logical(true)}, {"DAT_PLAC", day(d(2026, 3, 1))}}),
       {{"III1O", 60}, {"III1P", 15}, {"IV", -15}, {"VI", -15}}},
  };
  // Each case rewrites both tables, one empty, so no row from an earlier case stays in the books.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    table("KIR", c.issuedBook ? std::vector<FixtureRow>{c.row} : std::vector<FixtureRow>{});
    table("KUR", c.issuedBook ? std::vector<FixtureRow>{} : std::vector<FixtureRow>{c.row});
    // Computes the return for March on the case's basis, then checks it through the stored-row
    // form that returnRow builds from it.
    const VatReturn r = returnOf(kFrom, kTo, c.paymentBasis);
    for (const auto& [field, value] : returnRow(r, kTo)) {
      // The period and form dates are not amounts, so they are skipped. Every other field is
      // compared.
      if (field == "DATUM" || field == "DAT_OD" || field == "DAT_DO") continue;
      const auto it = c.lines.find(field);
      // A field the case does not list must be 0. This way each case also proves the row fills no
      // other line. Comparing cents makes 300.01 and 10.10 exact.
      EXPECT_EQ(money::cents(value.num()), it == c.lines.end() ? 0 : money::cents(it->second)) << field;
    }
  }
}

// Many rows of both books: every total equals the sum of its lines, to the
// cent, where binary sums of the same amounts drift.
TEST_F(VatForms, TotalsAreTheSumsOfTheirLinesToTheCent) {
  // Each of 300 rounds adds two issued rows and one received row. The expected cents below are 300
  // times each amount.
  std::vector<FixtureRow> kir, kur;
  for (int i = 0; i < 300; ++i) {
    // Per round this adds 0.10 base / 0.03 VAT to II.3 and 0.70 / 0.01 to II.1.
    kir.push_back(issued("00", {{"O_25_OSN", num(0.10)}, {"O_25_POR", num(0.03)}, {"O_5_OSN", num(0.70)},
                                {"O_5_POR", num(0.01)}}));
    // Only the 0.10 non-taxable amount of kind 9 reaches section I. There are 300 × 10 = 3000
    // cents of it.
    kir.push_back(issued("9", {{"NEOPOREZIV", num(0.10)}}));
    // E puts its whole VAT (0.03 + 0.02) in II.7 but only the 0.03 in III.3.
    kur.push_back(received("E", {{"OSN_25", num(0.20)}, {"POR_25_M", num(0.03)}, {"POR_25_N", num(0.02)}}));
  }
  table("KIR", kir);
  table("KUR", kur);
  const VatReturn r = returnOf(kFrom, kTo);
  // Totals are in cents: 300 × 0.10 = 30.00, that is 3000.
  EXPECT_EQ(r.totalI(), 3000);
  EXPECT_EQ(r.iiBase[3], 3000);
  EXPECT_EQ(r.iiBase[1], 21000);
  EXPECT_EQ(r.iiVat[7], 1500);
  // The bases of II.3, II.1 and II.7 are 3000, 21000 and 300 × 0.20 = 6000.
  EXPECT_EQ(r.totalIIBase(), 3000 + 21000 + 6000);
  // 900 from II.3 at 0.03, 300 from II.1 at 0.01, and 1500 from II.7.
  EXPECT_EQ(r.totalIIVat(), 900 + 300 + 1500);
  EXPECT_EQ(r.totalIIIVat(), 900);
  // IV is all of II's VAT (900 + 300 + 1500 = 2700) less III's 900.
  EXPECT_EQ(r.iv(), 2700 - 900);
}

// ---------------------------------------------------------------- EU statements

FixtureRow partner(std::string code, std::string country, std::string vatId, bool deleted = false) {
  // The row's field list comes first and its deleted flag second; SIFRA1 is the code the
  // statements order by.
  return {{{"SIFRA1", txt(code)}, {"PODUZECE", txt("Partner " + code)}, {"DRZAVA", txt(country)},
           {"MAT_BR2", txt(vatId)}},
          deleted};
}

// Opens the partner table adr_9 and lets euPartners fill the list from it. Only then is the book's
// table, its name upper-cased, opened, and addEuSupplies adds that book's period rows to the
// partners already listed. Each step is checked, not asserted, so a failure still returns the list
// for the test to inspect.
std::vector<EuPartner> statement(const Book& b, const fs::path& dbfDir, DayNumber from, DayNumber to) {
  tb::WorkAreas s;
  std::vector<EuPartner> list;
  EXPECT_TRUE(s.use((dbfDir / "adr_9.dbf").string()).isOk());
  EXPECT_TRUE(euPartners(s.current(), list));
  EXPECT_TRUE(s.use((dbfDir / (core::upper(b.table.name) + ".dbf")).string()).isOk());
  EXPECT_TRUE(addEuSupplies(list, b, s.current(), from, to));
  (void)s.closeAll();
  return list;
}

// Each VAT number once, under the first partner in code order ("12" after
// "1", "2" after "12"); a number without its country code is no partner's;
// kind 11 is goods, only kind 10 services; deleted rows and other kinds
// count nowhere.
TEST_F(VatForms, ZpSumsPerVatNumberOnce) {
  // Partners "12" and "1" share DE 111, so their sums meet under "1". Partner "4" has no VAT
  // number and "5" is deleted, so neither is listed.
  table("adr_9", {partner("2", "AT", "U222"), partner("12", "DE", "111"), partner("1", "DE", "111"),
                  partner("3", "IT", "333"), partner("4", "", ""), partner("5", "SI", "555", true)});
  const auto eu = [](std::string kind, std::string vat, double amount, DayNumber date = d(2026, 3, 5)) {
    return with(issued(kind, {{"NEOPOREZIV", num(amount)}}, date), {{"PDV_BROJ", txt(vat)}});
  };
  // DE111's goods are 100.10 (kind 9) + 7 (kind 11) = 10710 cents, and its services are 50 (kind
  // 10). ATU222's goods are 20 + 1 + 2 from kinds 8, 12 and 13, and its services are 3.
  table("KIR", {eu("9", "DE111", 100.10), eu("10", "DE111", 50), eu("11", "DE111", 7), eu("8", "ATU222", 20),
                eu("12", "ATU222", 1), eu("13", "ATU222", 2), eu("10", "ATU222", 3),
                eu("9", "111", 1000),                       // no country code: nobody's
                eu("9", "IT333", 30, d(2026, 4, 1)),        // after the period
                with(eu("9", "IT333", 40), {}, true),       // deleted
                eu("15", "IT333", 50), eu("14", "IT333", 60), eu("00", "IT333", 70),  // not EU supplies
                eu("9", "SI555", 80)});                     // the partner card is deleted
  const std::vector<EuPartner> list = statement(issuedBook(), dbf(), kFrom, kTo);
  // Exactly partners 1, 2 and 3 are listed, in code order. IT333 stays in the list with nothing,
  // because all its rows are excluded.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].code, "1");
  EXPECT_EQ(list[0].goods, 10710);
  EXPECT_EQ(list[0].services, 5000);
  EXPECT_EQ(list[1].code, "2");
  EXPECT_EQ(list[1].goods, 2300);
  EXPECT_EQ(list[1].services, 300);
  EXPECT_EQ(list[2].code, "3");
  EXPECT_EQ(list[2].goods + list[2].services, 0);
}

// Each received row's bases sum to 10 + 20 + 30.05 = 60.05, that is 6005 cents. Its VAT and
// NEOPOREZIV are left out.
TEST_F(VatForms, PdvsSumsTheBasesOfAcquisitionsAndServices) {
  table("adr_9", {partner("7", "DE", "777"), partner("8", "AT", "U888")});
  const auto eu = [](std::string kind, std::string vat) {
    return with(received(kind, {{"OSN_5", num(10)}, {"OSN_10", num(20)}, {"OSN_25", num(30.05)}, {"POR_25_M", num(7.51)},
                                {"POR_25_N", num(1)}, {"NEOPOREZIV", num(99)}}),
                {{"PDV_BROJ", txt(vat)}});
  };
  // For DE777, E gives goods and U gives services, while R adds nothing. Bare "777" has no country
  // code, so no partner takes it.
  table("KUR", {eu("E", "DE777"), eu("U", "DE777"), eu("R", "DE777"), eu("U", "ATU888"), eu("E", "777")});
  const std::vector<EuPartner> list = statement(receivedBook(), dbf(), kFrom, kTo);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].code, "7");
  EXPECT_EQ(list[0].goods, 6005);
  EXPECT_EQ(list[0].services, 6005);
  // ATU888 has only a U row, so its goods stay 0.
  EXPECT_EQ(list[1].goods, 0);
  EXPECT_EQ(list[1].services, 6005);
}

}  // namespace
}  // namespace zolt::vat::testing

namespace zolt::vat::testing {
namespace {

// The demo company's books over the business year: its EU rows are on the
// invoice-date basis with VAT numbers of partners in the partner files, so
// ZP's goods and services are lines I.2 + I.3 + I.5 + I.6 + I.7 and I.4 of
// the return, and PDV-S's are the bases of II.5-II.7 and II.8-II.10.
TEST_F(VatForms, DemoStatementsAgreeWithTheReturn) {
  // The whole business year, so every demo row dated in 2026 is included.
  const DayNumber from = d(2026, 1, 1), to = d(2026, 12, 31);
  const VatReturn r = returnOf(from, to);
  // Repeats statement's steps for a named partner file, then adds up goods and services over all
  // listed partners.
  const auto totals = [&](const Book& b, const char* partnerFile) {
    tb::WorkAreas s;
    std::vector<EuPartner> list;
    EXPECT_TRUE(s.use((dbf() / (std::string(partnerFile) + ".dbf")).string()).isOk());
    EXPECT_TRUE(euPartners(s.current(), list));
    EXPECT_TRUE(s.use((dbf() / (core::upper(b.table.name) + ".dbf")).string()).isOk());
    EXPECT_TRUE(addEuSupplies(list, b, s.current(), from, to));
    (void)s.closeAll();
    std::pair<Cents, Cents> t{0, 0};
    for (const EuPartner& p : list) {
      t.first += p.goods;
      t.second += p.services;
    }
    return t;
  };
  const auto [zpGoods, zpServices] = totals(issuedBook(), "adr_1");
  // Nonzero sums keep the equalities below from passing as 0 = 0.
  EXPECT_GT(zpGoods, 0);
  EXPECT_GT(zpServices, 0);
  EXPECT_EQ(zpGoods, r.i[2] + r.i[3] + r.i[5] + r.i[6] + r.i[7]);
  EXPECT_EQ(zpServices, r.i[4]);
  // The received book's partners come from adr_2, the issued book's from adr_1.
  const auto [acquired, services] = totals(receivedBook(), "adr_2");
  EXPECT_GT(acquired, 0);
  EXPECT_GT(services, 0);
  EXPECT_EQ(acquired, r.iiBase[5] + r.iiBase[6] + r.iiBase[7]);
  EXPECT_EQ(services, r.iiBase[8] + r.iiBase[9] + r.iiBase[10]);
  // The acquisition with a part of its VAT not deductible: II.7 takes it whole, III.3 not.
  EXPECT_GT(r.iiVat[5] + r.iiVat[6] + r.iiVat[7], r.iiiVat[3]);
}

}  // namespace
}  // namespace zolt::vat::testing
