// lists_test.cpp - the invoice book and the export book as golden print
// files, the paid filter taken from the book rows, a missing line table, the
// second kinds, and the reprint byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "books_fixture.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"
#include "zolt/invoices/lists.h"
#include "zolt/invoices/recap.h"
#include "zolt/invoices/storno.h"

namespace zolt::invoices::testing {
namespace {

namespace fs = std::filesystem;

std::string golden(const std::string& name) {
  return std::string(ZOLT_SOURCE_DIR) + "/zolt/invoices/books_tests/golden/" + name;
}

class ListsTest : public BooksTest {
 protected:
  // Three invoices: 41 paid in its book row, 42 open with a service line,
  // 43 an export invoice in euro without its line table.
  void threeInvoices() {
    posted(41, {{"2", "9.58", "10", "25"}, {"1", "55.00", "0", "13"}}, "1");
    Invoice i42 = invoice(42, {{"3", "1.59", "0", "5"}, {"1", "120.00", "0", "25"}}, 5, 0, "2");
    {
      tb::WorkArea& t = *areaOf(i42.lineAlias);
      (void)t.goTo(2);
      (void)t.replace("USLUGA", Value::logical(true));
    }
    ASSERT_TRUE(post(i42).complete);
    closeTable(i42.lineAlias);
    posted(43, {{"10", "9.58", "0", "0"}}, "3");
    fs::remove(dbf() / "FA_43.dbf");
    tb::WorkArea& h = header(43);
    ASSERT_TRUE(h.lockRecord().isOk());
    (void)h.replace("VRSTA2", Value::character("I"));
    (void)h.replace("X3", Value::character("EUR"));
    (void)h.replace("X4", Value::number(7534.5));
    (void)h.unlock();
    (void)h.commit();
    closeTable("FAKTURE");
    ASSERT_TRUE(ensureOpen(bookTable()));
    tb::WorkArea& k = *areaOf("KIR");
    for ((void)k.goTop(); !k.eof(); (void)k.skip(1))
      if (core::trim(k.get("BR_IFA").text()) == "41") {
        ASSERT_TRUE(k.lockRecord().isOk());
        (void)k.replace("PLAC_IZN", k.get("UK_IZNOS"));
        (void)k.replace("PLACENO", Value::logical(true));
        (void)k.unlock();
      }
    closeTable("KIR");
  }
  static bool lists(const std::string& out, int n) {
    // A book row starts with the number at column 0.
    const std::string key = "\n" + std::to_string(n) + " ";
    return out.find(key) != std::string::npos || out.find("\r\n" + std::to_string(n) + " ") != std::string::npos;
  }
};

TEST_F(ListsTest, TheBookOfInvoicesGolden) {
  threeInvoices();
  const ListRanges r = defaultListRanges();
  const std::string out = printed([&] { FAK_LSIS(r); });
  EXPECT_EQ(platform::console::compareWithGolden(core::testing::utf8(out), golden("knjiga_faktura.txt")), "");
}

TEST_F(ListsTest, TheExportBookGolden) {
  threeInvoices();
  ListRanges r = defaultListRanges();
  r.kind2 = Value::character("I");
  const std::string out = printed([&] { FAK_LSIZ(r); });
  EXPECT_EQ(platform::console::compareWithGolden(core::testing::utf8(out), golden("knjiga_izvoznih.txt")), "");
  EXPECT_TRUE(lists(out, 43));
  EXPECT_FALSE(lists(out, 41)) << "only the second kind asked for";
  EXPECT_NE(out.find("7.5345000"), std::string::npos) << "the rate of exchange";
}

// The paid state comes from the invoice's book row.
TEST_F(ListsTest, ThePaidFilterReadsTheBookRows) {
  threeInvoices();
  struct Case {
    const char* filter;
    std::vector<int> in, out;
  };
  for (const Case& c : {Case{"P", {41}, {42, 43}}, Case{"n", {42, 43}, {41}}, Case{" ", {41, 42, 43}, {}}}) {
    ListRanges r = defaultListRanges();
    r.paid = Value::character(c.filter);
    const std::string out = printed([&] { FAK_LSIS(r); });
    for (int n : c.in) EXPECT_TRUE(lists(out, n)) << c.filter << " lists " << n;
    for (int n : c.out) EXPECT_FALSE(lists(out, n)) << c.filter << " leaves out " << n;
  }
}

// Every invoice's figures come from its own lines, checked to the cent
// against sums the test makes from the line tables: packaging fees, a
// service line, a line marked deleted (left out), a storno'd invoice (its
// header and lines gone: not listed), a line table whose name on disk is in
// another case than the entry writes it, and one missing (zeros).
TEST_F(ListsTest, EachInvoiceFromItsOwnLinesToTheCent) {
  posted(50, {{"2", "9.58", "10", "25", "0.50"}, {"3", "55.00", "0", "13"}, {"1", "4.10", "0", "5", "0.20"}}, "1");
  Invoice i51 = invoice(51, {{"3", "1.59", "0", "5"}, {"1", "120.00", "0", "25"}}, 5, 0, "2");
  {
    tb::WorkArea& t = *areaOf(i51.lineAlias);
    (void)t.goTo(2);
    (void)t.replace("USLUGA", Value::logical(true));
  }
  ASSERT_TRUE(post(i51).complete);
  closeTable(i51.lineAlias);
  posted(52, {{"7", "12.35", "0", "25"}}, "3");
  posted(53, {{"4", "19.99", "2", "25"}, {"2", "3.33", "0", "13", "0.10"}}, "1");
  posted(54, {{"1", "250.00", "0", "25"}}, "2");
  posted(55, {{"5", "2.22", "0", "25"}}, "3");
  ASSERT_EQ(stornoInvoice(header(52)), StornoOutcome::Done);
  closeTable("FAKTURE");
  {
    // A line of 50 marked deleted after the posting: in no sum.
    tb::WorkAreas other;
    ASSERT_TRUE(other.use((dbf() / "FA_50.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& t = other.current();
    (void)t.goTo(3);
    ASSERT_TRUE(t.remove().isOk());
    ASSERT_TRUE(other.closeAll().isOk());
  }
  fs::rename(dbf() / "FA_53.dbf", dbf() / "fa_53.dbf");
  fs::remove(dbf() / "FA_55.dbf");

  struct Sums {
    std::int64_t purchase = 0, services = 0, packaging = 0;
  };
  auto linesOf = [&](const std::string& table) {
    Sums s;
    double purchase = 0, services = 0, packaging = 0;
    if (!fs::exists(dbf() / (table + ".dbf"))) return s;
    for (Row& l : rows(table)) {
      const double q = l["KOLICINA"].num();
      if (l["USLUGA"].flag()) services += q * l["CIJENA"].num();
      else purchase += q * l["NABVR"].num();
      packaging += q * l["AMBALAZA"].num();
    }
    return Sums{money::cents(purchase), money::cents(services), money::cents(packaging)};
  };
  const std::map<int, std::string> tables = {{50, "FA_50"}, {51, "FA_51"}, {53, "fa_53"}, {54, "FA_54"}, {55, "FA_55"}};
  const std::string out = printed([&] { FAK_LSIS(defaultListRanges()); });
  EXPECT_FALSE(lists(out, 52)) << "storno'd";
  std::int64_t total[7] = {};
  for (const Row& hr : rows("FAKTURE")) {
    Row h = hr;
    const int n = int(h["BR_FAK"].num());
    if (!tables.count(n)) continue;
    const Sums s = linesOf(tables.at(n));
    // The cases the invoices stand for are there.
    EXPECT_TRUE(n != 50 || s.packaging > 0);
    EXPECT_TRUE(n != 51 || s.services > 0);
    EXPECT_TRUE(n != 53 || s.purchase > 0) << "read in its own case";
    EXPECT_TRUE(n != 55 || s.purchase == 0) << "no line table";
    const std::int64_t uk = money::cents(h["UK_IZNOS"].num()), vat = money::cents(h["POREZ"].num());
    const std::int64_t velvr = money::cents(h["VELVR"].num()), rabat = money::cents(h["RABAT"].num());
    const double keep = 1 - h["RABAT2"].num() / 100;
    const std::int64_t discount = (keep == 0 ? 0 : money::cents(money::toNumber(velvr) / keep)) - velvr + rabat;
    const std::int64_t cols[7] = {s.purchase,        uk - vat - s.services + discount - s.packaging, s.services, discount,
                                  velvr - s.purchase - s.services, vat, uk};
    const std::string key = "\n" + std::to_string(n) + " ";
    const std::size_t at = out.find(key);
    ASSERT_NE(at, std::string::npos) << n;
    const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    const int col[7] = {48, 60, 72, 84, 95, 106, 117};
    const int width[7] = {11, 11, 11, 10, 11, 11, 11};
    for (int i = 0; i < 7; ++i) {
      ASSERT_GE(line.size(), std::size_t(col[i] + width[i])) << n;
      EXPECT_EQ(money::cents(platform::numfmt::val(line.substr(std::size_t(col[i]), std::size_t(width[i])))), cols[i])
          << "invoice " << n << " column " << i;
      total[i] += cols[i];
    }
  }
  const std::size_t sum = out.rfind("UKUPNO:");
  ASSERT_NE(sum, std::string::npos);
  const std::string line = out.substr(out.rfind('\n', sum) + 1, out.find('\n', sum) - out.rfind('\n', sum) - 1);
  const int col[7] = {48, 60, 72, 84, 95, 106, 117};
  const int width[7] = {11, 11, 11, 10, 11, 11, 11};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(money::cents(platform::numfmt::val(line.substr(std::size_t(col[i]), std::size_t(width[i])))), total[i])
        << "total column " << i;
}

// The books' amounts fill their pictures as the transform fills the amount
// rounded to the cent: half cents both ways, signs, the widest amounts and
// asterisks past them; other pictures go to the transform.
TEST(BookMoney, AmountsAsTheTransformFillsThem) {
  std::vector<double> amounts = {0,        0.004,     0.005,      -0.005,      0.015,       1.005,     -1.005,
                                 2.675,    -2.675,    99.995,     -99.995,     12345.67,    -0.001,    999999.99,
                                 -999999.99, 1000000, -1000000,   9999999.99,  9999999.995, 10000000,  -9999999.99,
                                 99999999.99, 1e12,  -1e12,      1e16,        -1e16};
  for (double v = 0.013; v < 1e11; v = v * 7.3 + 0.01) amounts.push_back(v), amounts.push_back(-v);
  for (const char* picture : {"9999999.99", "99999999.99", "99.9999999", "999,999.99", "99999"})
    for (double v : amounts)
      EXPECT_EQ(money(v, picture), platform::expr::transform(Value::number(round2(v)), picture)) << picture << " " << v;
}

TEST_F(ListsTest, SecondKindsAreTheSixCodes) {
  for (const char* ok : {"", " ", "R", "a", "V", "I", "O", "T"}) EXPECT_TRUE(FAK_VR22(ok)) << ok;
  for (const char* bad : {"X", "E", "RA", "1"}) EXPECT_FALSE(FAK_VR22(bad)) << bad;
}

// Bad input: an upper bound below the lower one is refused on row 24, the
// field keeps the cursor, and Esc leaves without a print file taken.
TEST_F(ListsTest, AnUpperBoundBelowTheLowerIsRefused) {
  struct Case {
    const char* what;
    const char* before;  // the fields passed with Enter before the lower bound
    const char* from;
    const char* to;
    void (*run)();
  };
  const Case cases[] = {
      {"invoice book numbers", "Enter Enter Enter", "20", "10", FAK_LST},
      {"recapitulation dates", "Enter Enter Enter Enter", "100326", "010326", FAK_REK},
  };
  for (const Case& c : cases) {
    const std::string naziv = core::varText("NAZIV");
    kit().keys(c.before).keys("Ctrl+Y").type(c.from).keys("Enter").keys("Ctrl+Y").type(c.to).keys("Enter");
    kit().expectRowContains(24, "Gornja granica je manja od donje !").keys("Enter");
    kit().keys("Esc");
    c.run();
    expectScriptClean();
    EXPECT_EQ(core::varText("NAZIV"), naziv) << c.what << ": no print file taken";
  }
}

class ReprintTest : public BooksTest {
 protected:
  std::string lastPrintFile() {
    return (dir_ / core::varText("NAZIV")).string();
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// The stored text goes out byte for byte; a text edited through "Izmjene"
// is stored back and reprinted the next time.
TEST_F(ReprintTest, StoredTextByteForByteAndTheEditKept) {
  posted(50, {{"1", "10.00", "0", "25"}});
  const std::string text = std::string("\x1b@RA\xC9UN br. 50\r\n\x0c\r\n", 18) + std::string(1, '\0') + "kraj";
  {
    tb::WorkArea& h = header(50);
    ASSERT_TRUE(h.lockRecord().isOk());
    (void)h.replace("IZGLED", Value::memo(text));
    (void)h.unlock();
    (void)h.commit();
  }
  kit().keys("Esc");
  ASSERT_TRUE(reprintInvoice(header(50)));
  EXPECT_EQ(read(lastPrintFile()), text);
  // "Izmjene" with an editor that changes the file.
  core::setVarText("EDITA", "sed -i s/kraj/KRAJ/");
  kit().keys("Right Right Right Right Right Enter Esc");
  ASSERT_TRUE(reprintInvoice(header(50)));
  std::string edited = text;
  edited.replace(edited.size() - 4, 4, "KRAJ");
  EXPECT_EQ(header(50).get("IZGLED").text(), edited);
  kit().keys("Esc");
  ASSERT_TRUE(reprintInvoice(header(50)));
  EXPECT_EQ(read(lastPrintFile()), edited);
  expectScriptClean();
}

TEST_F(ReprintTest, AnEmptyStoredTextSaysSoAndOffersNoOutput) {
  posted(51, {{"1", "10.00", "0", "25"}});
  const std::string before = core::varText("NAZIV");
  kit().expectRowContains(24, "Greška u pronalaženju fakture !").keys("Enter");
  EXPECT_FALSE(reprintInvoice(header(51)));
  EXPECT_EQ(core::varText("NAZIV"), before) << "no print file taken";
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::invoices::testing
