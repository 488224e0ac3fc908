// lists_test.cpp - "Liste": golden prints of every list and price kind over
// one small warehouse, the money of the lists checked against figures
// computed here, the shelf labels' bytes, and the questions' Esc and date
// checks by scripted keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "zolt/core/build_variant.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/warehouse/list_page.h"
#include "zolt/warehouse/lists.h"
#include "zolt/warehouse/movement_rows.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::warehouse::testing {
namespace {

namespace con = platform::console;
namespace fs = std::filesystem;

// Cents of a printed amount ("1,234.50" and "1 234.50" alike).
long long printedCents(std::string s) {
  // Keeps only the digits and reads them as one whole number, so the decimal point and any group
  // separator drop out. For example, "1,234.50" gives 123450 and "-7.25" gives -725. This only
  // equals cents when the figure is printed with exactly two decimals. A '-' anywhere in the text
  // makes the result negative, and text with no digits gives 0.
  std::string digits;
  bool negative = false;
  for (char ch : s) {
    if (ch == '-') negative = true;
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  const long long v = digits.empty() ? 0 : std::stoll(digits);
  return negative ? -v : v;
}

// Both a newline and a form feed end a line, so each page break becomes a line boundary, and
// carriage returns are dropped. A trailing empty piece is not kept, so text ending in "\n" gives
// no empty last line. A "\f\n" pair does give an empty line between the two.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char ch : text) {
    if (ch == '\n') {
      out.push_back(line);
      line.clear();
    } else if (ch == '\f') {
      out.push_back(line);
      line.clear();
    } else if (ch != '\r') {
      line += ch;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// Fixture shared by the list tests: fixed company variables, an expression control evaluator, and
// a GRPR table with the three groups that input() passes as ListInput::groups.
class ListsTest : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    // Fixed company values. LastItemByCompany shows that FIRMA also decides which last menu item
    // SKL_LS offers.
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("MULICA", "Obala kneza Branimira 1");
    core::setVarText("MPBR", "23000");
    core::setVarText("MMJESTO", "Zadar");
    core::setVarText("CRTA", "-");
    // NORMAL and USKI hold CHR expressions rather than bytes; the evaluator installed below is the
    // console's way of turning such text into control output.
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    kit().console().setControlEvaluator(con::expressionControlEvaluator());
    // GRPR is emptied before appending, so a rerun never duplicates the three groups HRANA, AMB
    // and PRAZNA.
    empty("GRPR", {"grpr"});
    append("GRPR", {{{"GR_PR", C("HRANA")}}, {{"GR_PR", C("AMB")}}, {{"GR_PR", C("PRAZNA")}}}, "DBFVAR", {"grpr"});
  }

  // The small warehouse: bread, a deposit beer, a service, a drink whose
  // KONTO holds an account, and one card not selected.
  void smallWarehouse() {
    // The figures the money tests rely on are 1001: 10 x 125 = 1250.00, A: 24 x (7.50 + 0.50
    // deposit) = 192.00, and SOK: 2.5 x 10 = 25.00. The last card has no SELECT2, so it only shows
    // up where input() is called with all set.
    warehouse("TESTSKL", 'V', 7,
              {{{"SIF_PRO1", C("1001")}, {"NAZIV1", C("KRUH BIJELI")}, {"NAZIV2", C("polubijeli")},
                {"GR_PR", C("HRANA")}, {"MJ_JED", C("KOM")}, {"SKL_KOL", N(10)}, {"SIG_KOL", N(12)},
                {"POREZ", N(25)}, {"NAB_CIJ", N(70)}, {"ZAV_TR", N(10)}, {"NAB_CIJ2", N(80)}, {"VELE_CIJ", N(100)},
                {"MALO_CIJ", N(125)}, {"B_NAB2", N(8)}, {"B_VELE", N(10)}, {"B_MALO", N(12.5)}, {"N_NAB2", N(81)},
                {"N_VELE", N(101)}, {"N_MALO", N(126.25)}, {"SELECT2", L(true)}, {"SELECT6", C("      42")},
                {"DAT_CIJ", D(2026, 2, 1)}},
               {{"SIF_PRO1", C("A")}, {"NAZIV1", C("PIVO 0,5")}, {"GR_PR", C("AMB")}, {"KONTO", C("0.50")},
                {"MJ_JED", C("BOC")}, {"SKL_KOL", N(24)}, {"POREZ", N(25)}, {"NAB_CIJ2", N(4.1)},
                {"VELE_CIJ", N(6)}, {"MALO_CIJ", N(7.5)}, {"B_MALO", N(0.75)}, {"SELECT2", L(true)},
                {"MJ2", C("KOM")}, {"DIO_MJ_JED", N(6)}},
               {{"SIF_PRO1", C("S")}, {"NAZIV1", C("DOSTAVA")}, {"GR_PR", C("HRANA")}, {"M_SKL", C("usluga")},
                {"SKL_KOL", N(3)}, {"POREZ", N(25)}, {"VELE_CIJ", N(40)}, {"MALO_CIJ", N(50)}, {"SELECT2", L(true)}},
               {{"SIF_PRO1", C("SOK")}, {"NAZIV1", C("SOK NARANČA")}, {"GR_PR", C("PIĆE")}, {"KONTO", C("1200")},
                {"SKL_KOL", N(2.5)}, {"SIG_KOL", N(1)}, {"POREZ", N(13)}, {"NAB_CIJ2", N(7.33)},
                {"VELE_CIJ", N(8.85)}, {"MALO_CIJ", N(10)}, {"SELECT2", L(true)}},
               {{"SIF_PRO1", C("X")}, {"NAZIV1", C("NIJE SELEKTIRAN")}, {"GR_PR", C("HRANA")}, {"SKL_KOL", N(1)},
                {"SIG_KOL", N(5)}, {"MALO_CIJ", N(1)}}});
  }

  // Rebuilds STATIST with both indexes. For 1001 by 2.3.2026 the rows give 20 - 6 + 4 - 1 - 7 =
  // 10, the card's SKL_LS-side SKL_KOL, and the 1.4.2026 receipt falls after choices().to. For A
  // they give 27 - 3 = 24.
  void journal() {
    empty("STATIST", {"statist", "statist2"});
    // Every row belongs to TESTSKL and to code 1001 unless a code is given, so only the last two
    // rows below are the deposit beer's.
    const auto row = [](const char* doc, int n, Value date, double in, double out, double price, double mal,
                        double dep, double nab, const char* code = "1001") {
      return Row{{"SIF_PRO1", C(code)}, {"DOK", C(doc)}, {"BR_DOK", N(n)}, {"DATUM", date},
                 {"PODUZECE", C("PEKARA d.o.o.")}, {"ULAZ", N(in)}, {"IZLAZ", N(out)}, {"CIJENA", N(price)},
                 {"MAL_CIJ", N(mal)}, {"AMBALAZA", N(dep)}, {"NAB_CIJ", N(nab)}, {"SKLAD", C("TESTSKL")}};
    };
    append("STATIST",
           {row("KAL", 1, D(2025, 12, 20), 20, 0, 80, 125, 0, 80), row("FAK", 3, D(2026, 1, 10), 0, 6, 100, 125, 0, 80),
            row("KAL", 2, D(2026, 1, 10), 4, 0, 82.5, 125, 0, 82.5), row("OKL", 1, D(2026, 2, 3), 0, 1, 80, 125, 0, 80),
            row("MSP", 5, D(2026, 2, 20), 0, 7, 81.15, 125, 0, 81.15),
            row("KAL", 9, D(2026, 4, 1), 100, 0, 80, 125, 0, 80),  // after the period
            row("S.F", 7, D(2026, 1, 15), 0, 3, 7.5, 7.5, 0.5, 4.1, "A"),
            row("KAL", 8, D(2026, 1, 5), 27, 0, 4.1, 7.5, 0, 4.1, "A")},
           "DBFVAR", {"statist", "statist2"});
    // Another warehouse's row of the same code is not this warehouse's.
    Row other = {{"SIF_PRO1", C("1001")}, {"DOK", C("KAL")}, {"DATUM", D(2026, 1, 1)}, {"ULAZ", N(500)},
                 {"SKLAD", C("DRUGO")}};
    // If StockAtDate did not filter on SKLAD, this receipt of 500 would turn 1001's 10 into 510.
    append("STATIST", {other}, "DBFVAR", {"statist", "statist2"});
  }

  // The input of a report as SKL_LS leaves it: the active warehouse's cards
  // in code order.
  ListInput input(const ListChoices& c, bool all = false) {
    // Builds the same input SKL_LS would: the warehouse name, the three groups, the choices, and
    // the cards read through a freshly opened table.
    ListInput in;
    in.warehouse = "TESTSKL";
    in.groups = {"HRANA", "AMB", "PRAZNA"};
    in.choices = c;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; on failure readListCards still runs against whatever "CARDS" finds.
    EXPECT_TRUE(openStockCards("skl_7", false, 0, "CARDS"));
    // c.byName picks name order over code order. The all flag is passed as given, and only the
    // shortage cases pass true.
    in.cards = readListCards(*tb().find("CARDS"), c.byName, all);
    // Closing here lets the next call reopen "CARDS" under the same alias.
    core::closeTable("CARDS");
    return in;
  }
  static platform::tables::WorkAreas& tb() { return platform::tables::workAreas(); }

  // What a writer prints into the print file.
  std::string capture(const std::function<void()>& write) {
    // Sends every kind of output into an in-memory print file and turns screen output off, so the
    // result holds only what the writer printed.
    auto& c = con::console();
    c.printFile().openMemory();
    c.routing().screenOut = false;
    c.routing().positionedToPrinter = true;
    c.routing().lineToPrinter = true;
    write();
    std::string out = c.printFile().memory();
    // Routing goes back to its defaults, so key-driven tests that follow are not still routed to
    // the printer.
    c.routing() = {};
    return out;
  }

  MovementSource journalSource(JournalRows& j) {
    // j is captured by reference, so the JournalRows must outlive every use of the returned
    // source. In the golden test it lives for the whole loop.
    return [&j](const ListCard& card) { return j.rows("TESTSKL", card.code); };
  }

  // Golden prints are read from the source tree through ZOLT_SOURCE_DIR, not from the build
  // directory.
  static std::string golden(const std::string& name) {
    return std::string(ZOLT_SOURCE_DIR) + "/zolt/warehouse/tests/golden/" + name + ".txt";
  }
};

// One period for every list, 1.1.2026 to 2.3.2026, and a single date, 10.1.2026. Currency defaults
// to kuna.
ListChoices choices(PriceKind k, PriceCurrency cur = PriceCurrency::Kuna) {
  ListChoices c;
  c.kind = k;
  c.currency = cur;
  c.from = platform::dates::fromYmd(2026, 1, 1);
  c.to = platform::dates::fromYmd(2026, 3, 2);
  c.date = platform::dates::fromYmd(2026, 1, 10);
  return c;
}

TEST_F(ListsTest, EveryListAndPriceKindMatchesItsGoldenPrint) {
  smallWarehouse();
  journal();
  JournalRows j;
  ASSERT_TRUE(j.ok());
  // Takes the choices by value, applies the tweak to that copy and returns it, so each case gets
  // its own ListChoices.
  const auto with = [](ListChoices c, const std::function<void(ListChoices&)>& f) {
    f(c);
    return c;
  };
  const PriceKind kinds[] = {PriceKind::Purchase, PriceKind::Net, PriceKind::Gross};
  const char* kindNames[] = {"nabavne", "bez_pdv", "s_pdv"};
  struct Named {
    std::string file;
    ListChoices c;
    std::function<void(const ListInput&)> write;
    bool all = false;
  };
  std::vector<Named> all;
  // Three writers times three price kinds give nine golden files, named after the writer and the
  // kind.
  for (int k = 0; k < 3; ++k) {
    all.push_back({std::string("cjenik_kn_") + kindNames[k], choices(kinds[k]), writePriceList});
    all.push_back({std::string("stanje_") + kindNames[k], choices(kinds[k]), writeStockList});
    all.push_back({std::string("vrijednost_") + kindNames[k], choices(kinds[k]), writeStockValue});
  }
  all.push_back({"cjenik_bodovi_s_pdv_kolicina", with(choices(PriceKind::Gross, PriceCurrency::Points),
                                                      [](ListChoices& c) { c.showStock = true; }),
                 writePriceList});
  all.push_back({"cjenik_tecaj_bez_pdv_rabat", with(choices(PriceKind::Net, PriceCurrency::AtRate),
                                                    [](ListChoices& c) { c.discount = 10; }),
                 writePriceList});
  all.push_back({"stanje_grupe_nazivi", with(choices(PriceKind::Gross), [](ListChoices& c) {
                   c.grouped = true;
                   c.byName = true;
                 }),
                 writeStockList});
  all.push_back({"opsirna", choices(PriceKind::Gross), writeExtendedList});
  // The shortage lists are the only cases that read every card, selected or not.
  all.push_back({"zalihe_kriticne", choices(PriceKind::Purchase), writeShortageList, true});
  all.push_back({"zalihe_manje_od", with(choices(PriceKind::Purchase), [](ListChoices& c) {
                   c.critical = false;
                   c.wanted = 5;
                 }),
                 writeShortageList, true});
  all.push_back({"lista_proizvoda", choices(PriceKind::Gross), writeProductList});
  // The journal-driven writers share the one JournalRows opened above, through journalSource.
  all.push_back({"kartice_kretanja", choices(PriceKind::Gross),
                 [&](const ListInput& in) { writeMovementCards(in, journalSource(j)); }});
  all.push_back({"stanje_na_dan", choices(PriceKind::Gross),
                 [&](const ListInput& in) { writeStockAtDate(in, journalSource(j)); }});
  all.push_back({"rekapitulacija", choices(PriceKind::Gross),
                 [&](const ListInput& in) { writeRecapitulation(in, journalSource(j)); }});
  LabelSettings glyphs;
  glyphs.blocks = {'#', '^', '_'};
  all.push_back({"etikete", choices(PriceKind::Gross), [&](const ListInput& in) { writeShelfLabels(in, glyphs); }});
  // Cards are reread for each case because the choices, such as byName, decide their order.
  for (const Named& n : all) {
    SCOPED_TRACE(n.file);
    const ListInput in = input(n.c, n.all);
    const std::string out = capture([&] { n.write(in); });
    // Setting LISTS_DUMP prints each capture to stderr, so a changed print can be inspected
    // against its golden file.
    if (std::getenv("LISTS_DUMP")) std::fprintf(stderr, "=== %s\n%s\n", n.file.c_str(), core::testing::utf8(out).c_str());
    // The comparison returns a description of the difference, and an empty string means the print
    // matched its golden file.
    EXPECT_EQ(con::compareWithGolden(core::testing::utf8(out), golden(n.file)), "");
  }
}

// ---------------------------------------------------------------- money

TEST_F(ListsTest, PricesOfTheListsAsATable) {
  smallWarehouse();
  const std::vector<ListCard> cards = input(choices(PriceKind::Gross)).cards;
  // An unknown code fails the test and yields a default ListCard, so the later cases keep running.
  const auto card = [&](const std::string& code) {
    for (const ListCard& c : cards)
      if (c.code == code) return c;
    ADD_FAILURE() << code;
    return ListCard{};
  };
  struct Case {
    const char* why;
    std::string code;
    PriceKind kind;
    PriceCurrency currency;
    double discount;
    double price;
    bool deposit;
  };
  // The worked figures are: 100 x 0.9 = 90.00 and 125 x 0.9 = 112.50. At the rate the net price
  // uses N_VELE, 101 x 0.9 = 90.90. For A, 7.50 + 0.50 = 8.00, and the deposit is added after the
  // discount: 6.75 + 0.50 = 7.25. The points price is B_MALO, 0.75. SOK's 1200 in KONTO is not
  // added.
  const Case cases[] = {
      {"10 % off a wholesale price of 100.00", "1001", PriceKind::Net, PriceCurrency::Kuna, 10, 90.00, false},
      {"purchase prices are never discounted", "1001", PriceKind::Purchase, PriceCurrency::Kuna, 10, 80.00, false},
      {"10 % off the retail price", "1001", PriceKind::Gross, PriceCurrency::Kuna, 10, 112.50, false},
      {"a discounted price at the rate", "1001", PriceKind::Net, PriceCurrency::AtRate, 10, 90.90, false},
      {"deposit product: price + deposit, marked", "A", PriceKind::Gross, PriceCurrency::Kuna, 0, 8.00, true},
      {"deposit after the discount", "A", PriceKind::Gross, PriceCurrency::Kuna, 10, 7.25, true},
      {"no deposit on a price without VAT", "A", PriceKind::Net, PriceCurrency::Kuna, 0, 6.00, false},
      {"no deposit on a currency price", "A", PriceKind::Gross, PriceCurrency::Points, 0, 0.75, false},
      {"KONTO of a card outside AMB is an account", "SOK", PriceKind::Gross, PriceCurrency::Kuna, 0, 10.00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ListPrice p = listPrice(card(c.code), c.kind, c.currency, c.discount);
    // Compared as cents, so the double arithmetic of the discount cannot fail the test on its last
    // bits.
    EXPECT_EQ(money::cents(p.value), money::cents(c.price));
    EXPECT_EQ(p.deposit, c.deposit);
  }
  // The discount list prints the discounted price and the purchase list the full one.
  ListChoices d = choices(PriceKind::Net);
  d.discount = 10;
  const std::string net = capture([&] { writePriceList(input(d)); });
  // Card 1001's printed price followed by its unit, found anywhere in the print.
  EXPECT_NE(net.find("     90.00  KOM"), std::string::npos) << net;
  d.kind = PriceKind::Purchase;
  const std::string purchase = capture([&] { writePriceList(input(d)); });
  EXPECT_NE(purchase.find("     80.00  KOM"), std::string::npos);
}

TEST_F(ListsTest, StockListLinesAndTotals) {
  smallWarehouse();
  const std::vector<std::string> out = lines(capture([&] { writeStockList(input(choices(PriceKind::Gross))); }));
  // A line belongs to a code only if it starts with the code and a space, so "S" never matches the
  // SOK line.
  const auto lineOf = [&](const std::string& code) {
    for (const std::string& l : out)
      if (l.rfind(code + " ", 0) == 0) return l;
    return std::string();
  };
  // The deposit product at price + deposit with "A", its value at that price.
  EXPECT_EQ(lineOf("A"), "A              PIVO 0,5                   8.00A      24.00               192.00");
  // A service with its price, without quantity and value.
  EXPECT_EQ(lineOf("S"), "S              DOSTAVA                   50.00 ");
  // 1250.00 + 192.00 + 25.00, the service left out.
  EXPECT_NE(std::find_if(out.begin(), out.end(),
                         [](const std::string& l) { return l.find("SVEUKUPNO:") != std::string::npos &&
                                                           printedCents(l.substr(58)) == 146700; }),
            out.end());
}

TEST_F(ListsTest, ExtendedListTaxIsGrossMinusNetOfTheStock) {
  smallWarehouse();
  const std::vector<std::string> out = lines(capture([&] { writeExtendedList(input(choices(PriceKind::Gross))); }));
  struct Case {
    std::string code;
    long long net, tax, gross;  // cents
  };
  // SOK: 2.5 x 8.85 = 22.125 -> 22.13; 2.5 x 10 = 25.00; VAT 2.87.
  const Case cases[] = {{"1001", 100000, 25000, 125000}, {"A", 14400, 3600, 18000}, {"SOK", 2213, 287, 2500}};
  long long net = 0, tax = 0, gross = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto l = std::find_if(out.begin(), out.end(), [&](const std::string& s) { return s.rfind(c.code + " ", 0) == 0; });
    ASSERT_NE(l, out.end());
    // The net, tax and gross columns start at 58, 77 and 103. printedCents relies on these fixed
    // slices.
    EXPECT_EQ(printedCents(l->substr(58, 13)), c.net);
    EXPECT_EQ(printedCents(l->substr(77, 13)), c.tax);
    EXPECT_EQ(printedCents(l->substr(103, 14)), c.gross);
    // The running sums become the figures the UKUPNO line must carry.
    net += c.net, tax += c.tax, gross += c.gross;
  }
  for (const std::string& l : out)
    EXPECT_EQ(l.find("DOSTAVA"), std::string::npos) << "services are left out";
  // Only a line whose "UKUPNO: " starts at column 50 counts as the total line.
  const auto total = std::find_if(out.begin(), out.end(), [](const std::string& s) { return s.find("UKUPNO: ") == 50; });
  ASSERT_NE(total, out.end());
  EXPECT_EQ(printedCents(total->substr(58, 13)), net);
  EXPECT_EQ(printedCents(total->substr(77, 13)), tax);
  EXPECT_EQ(printedCents(total->substr(103, 14)), gross);
}

// 120 cards whose price x stock fall on half cents: every page total is the
// sum of the values printed on its page, the grand total the sum of the
// page totals and of a computation in whole tenths of a cent.
TEST_F(ListsTest, PageTotalsAreSumsOfPrintedValues) {
  std::vector<Row> cards;
  long long expected = 0;  // cents
  for (int i = 1; i <= 120; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "P%03d", i);
    // The price runs from 1.08 at i = 1 upward in steps of 7 cents, giving a different price on
    // each card.
    const long long priceCents = 101 + 7 * i;  // x.x1 ... odd cents
    const long long stockHundredths = 5 + 10 * (i % 9) + 100 * (i % 4);  // x.x5
    // price x stock in 1/10000: half a cent is 50; rounded half away from zero.
    const long long exact = priceCents * stockHundredths;
    // For i = 2 the price is 115 cents and the stock 2.25, so exact = 25875, which is 2.5875 in
    // 1/10000. Then (25875 + 50) / 100 = 259, so 258.75 rounds up to 2.59.
    expected += (exact + 50) / 100;
    cards.push_back({{"SIF_PRO1", C(code)}, {"NAZIV1", C(std::string("PROIZVOD ") + code)},
                     {"SKL_KOL", N(double(stockHundredths) / 100)}, {"MALO_CIJ", N(double(priceCents) / 100)},
                     {"SELECT2", L(true)}});
  }
  warehouse("TESTSKL", 'V', 7, cards);
  const std::string text = capture([&] { writeStockList(input(choices(PriceKind::Gross))); });
  if (std::getenv("LISTS_DUMP")) std::fprintf(stderr, "%s\n", text.c_str());
  long long page = 0, pages = 0, grand = -1;
  int pageCount = 0;
  for (const std::string& l : lines(text)) {
    // Item lines start with "P" and a digit, and their value starts at column 61.
    if (l.size() > 61 && l[0] == 'P' && std::isdigit(static_cast<unsigned char>(l[1]))) {
      page += printedCents(l.substr(61));
    } else if (l.find("SVEUKUPNO:") == 47) {
      grand = printedCents(l.substr(61));
    } else if (l.find("UKUPNO:") == 50) {
      // Each page's total must equal the sum of the values printed since the last page total.
      EXPECT_EQ(printedCents(l.substr(61)), page) << "page " << pageCount + 1;
      pages += page;
      page = 0;
      ++pageCount;
    }
  }
  EXPECT_EQ(pageCount, 3) << "51 lines a page";
  // The grand total must equal both the sum of the page totals and the total computed
  // independently above.
  EXPECT_EQ(grand, pages);
  EXPECT_EQ(grand, expected);
}

TEST_F(ListsTest, StockAtADateFromTheJournal) {
  smallWarehouse();
  journal();
  // Held through a pointer so that reset() below can end the JournalRows before the station table
  // is read.
  auto j = std::make_unique<JournalRows>();
  ASSERT_TRUE(j->ok());
  struct Case {
    std::string code;
    int y, m, d;
    double quantity, price;
  };
  // The price is that of the last row applied. On 10.1 that is the FAK's 100, because 20 + 4 - 6 =
  // 18 requires the receipt to be applied first. On 2.3 it is 18 - 1 - 7 = 10 at the MSP's 81.15.
  // For A on 15.1 it is 27 - 3 = 24 at the S.F's 7.50.
  const Case cases[] = {
      {"1001", 2025, 12, 31, 20, 80},     // the first receipt only
      {"1001", 2026, 1, 10, 18, 100},     // the day's sale after its receipt: inputs of a day come first
      {"1001", 2026, 3, 2, 10, 81.15},    // other warehouses' rows left out
      {"S", 2026, 3, 2, 0, 0},            // no journal rows: 0 at price 0
      {"A", 2026, 1, 15, 24, 7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " " + std::to_string(c.m) + "/" + std::to_string(c.d));
    const StockAtDate s = stockAtDate(j->rows("TESTSKL", c.code), platform::dates::fromYmd(c.y, c.m, c.d));
    EXPECT_DOUBLE_EQ(s.quantity, c.quantity);
    EXPECT_DOUBLE_EQ(s.price, c.price);
  }
  // The station table holds the last product's rows in code and date order.
  j.reset();
  // The two rows left are A's: KAL on 5.1 and S.F on 15.1. A was the last code queried above.
  const std::vector<Row> station = rows("stat_pom", "DBF2VAR");
  ASSERT_EQ(station.size(), 2u);
  EXPECT_EQ(text(station[0], "DOK"), "KAL");
  EXPECT_EQ(text(station[1], "DOK"), "S.F");
}

// ---------------------------------------------------------------- labels

TEST_F(ListsTest, LabelsDrawThePriceOrSendThePrintersWidth) {
  warehouse("TESTSKL", 'V', 7,
            {{{"SIF_PRO1", C("1")}, {"NAZIV1", C("KRUH")}, {"MJ_JED", C("KOM")}, {"MALO_CIJ", N(12.5)},
              {"SELECT2", L(true)}, {"SELECT6", C("      42")}},
             {{"SIF_PRO1", C("2")}, {"NAZIV1", C("ŽVAKA")}, {"MALO_CIJ", N(0.05)}, {"SELECT2", L(true)}},
             {{"SIF_PRO1", C("3")}, {"NAZIV1", C("AUTO")}, {"MALO_CIJ", N(123456.7)}, {"SELECT2", L(true)}},
             {{"SIF_PRO1", C("4")}, {"NAZIV1", C("PIVO")}, {"GR_PR", C("AMB")}, {"KONTO", C("0.50")},
              {"MALO_CIJ", N(7.5)}, {"MJ_JED", C("KOM")}, {"MJ2", C("L")}, {"DIO_MJ_JED", N(0.5)},
              {"SELECT2", L(true)}},
             {{"SIF_PRO1", C("5")}, {"NAZIV1", C("SOK")}, {"GR_PR", C("PIĆE")}, {"KONTO", C("1200")},
              {"MALO_CIJ", N(9.99)}, {"SELECT2", L(true)}}});
  // One input is read and then reused for the three label layouts below.
  const ListInput in = input(choices(PriceKind::Gross));
  LabelSettings s;
  s.blocks = {'#', '^', '_'};
  // The price is drawn in three rows of the block characters '#', '^' and '_' from s.blocks.
  const std::vector<std::string> glyphs = lines(capture([&] { writeShelfLabels(in, s); }));
  const std::vector<std::string> expected = {
      "\x12KRUH",
      "_# ^^#   #^^ #^# ",
      " # #^^   ^^# # # ",
      " # #__ _ __# #_#  kn",
      "\xe6if: 1\x0f Mj: KOM Kal: 42",  // the code in normal pitch, the rest condensed
  };
  ASSERT_GE(glyphs.size(), 5u);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(glyphs[i], expected[i]) << i;
  std::string all;
  for (const std::string& l : glyphs) all += l + "\n";
  // The 0.05 label must be drawn, not left blank.
  EXPECT_NE(all.find("#^#   #^# #^^ \n# #   # # ^^# \n#_# _ #_# __#  kn\n"), std::string::npos) << "0.05 drawn";
  EXPECT_NE(all.find("  123456.70\n"), std::string::npos) << "above 99999.99 written as a figure";
  // The deposit of an AMB card (8.00 a bottle, 16.00 a litre); never the account of another group.
  EXPECT_NE(all.find(" kn/L:  16.00"), std::string::npos);
  // If SOK's KONTO 1200 were added as a deposit, 9.99 would become 1209.99.
  EXPECT_EQ(all.find("1209"), std::string::npos);

  // wMode switches from drawn prices to the printer's own width commands, with F2 for the price
  // and FP for the spacing between labels.
  s.wMode = true;
  s.f2 = 60;
  s.fp = 2;
  const std::string w = capture([&] { writeShelfLabels(in, s); });
  const std::string esc = "\x1B";
  const std::string first = esc + "PKRUH\r\n" + esc + "z\x3C" "12.50" + esc + "P kn\r\n\r\n" + esc + "P\xe6if: 1 Mj: KOM Kal: 42\r\n";
  EXPECT_EQ(w.substr(0, first.size()), first) << core::testing::utf8(w);
  // The next label starts FP + 1 rows below the code line.
  EXPECT_EQ(w.substr(first.size(), 11), "\r\n\r\n" + esc + "P\xa6VAKA");

  // The second build's form: the widths F1, F2 (proportional) and F3, no code before the code line.
  s.f1 = 40;
  s.f3 = 20;
  // The build is switched only for the scope of this object, so later tests run in the default
  // build again.
  const core::ScopedBuild second(core::Build::Second);
  const std::string w2 = capture([&] { writeShelfLabels(in, s); });
  const std::string first2 = esc + "z\x28KRUH\r\n" + esc + "p1" + esc + "z\x3C" "12.50" + esc + "p0" + esc +
                             "z\x14 kn\r\n\r\n\xe6if: 1 Mj: KOM Kal: 42\r\n";
  EXPECT_EQ(w2.substr(0, first2.size()), first2) << core::testing::utf8(w2);
}

// ---------------------------------------------------------------- questions

class ListsKeys : public ListsTest {
 protected:
  // Counts every ".dok" file under the test directory, including subdirectories. An unchanged
  // count means nothing was printed.
  int printFiles() {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.path().extension() == ".dok") ++n;
    return n;
  }
};

// For each of the nine menu items and each of its questions, the script moves Down to the item,
// answers the earlier questions with Enter, and presses Esc.
TEST_F(ListsKeys, EscAtEveryQuestionEndsWithoutPrinting) {
  smallWarehouse();
  setActiveWarehouse({"TESTSKL", 'V', 7, ""});
  const int before = printFiles();
  struct Case {
    int item;
    std::vector<std::string> answers;  // each answered with Enter before the Esc
  };
  std::vector<Case> cases;
  const std::vector<std::vector<std::string>> questions = {
      {"grouping", "order", "currency", "price kind", "stock"},                   // 1 price list
      {"grouping", "order", "currency", "price kind", "stock", "discount"},       // 2 discount list
      {"grouping", "order", "price kind"},                                        // 3 stock list
      {"grouping", "order"},                                                      // 4 extended list
      {"grouping", "order", "kind"},                                              // 5 shortage
      {"grouping", "order", "from"},                                              // 6 movement cards
      {"grouping", "order", "date"},                                              // 7 stock at a date
      {"grouping", "order"},                                                      // 8 product list
      {"grouping", "order"},                                                      // 9 stock value
  };
  for (std::size_t item = 0; item < questions.size(); ++item) {
    for (std::size_t esc = 0; esc < questions[item].size(); ++esc) {
      SCOPED_TRACE("item " + std::to_string(item + 1) + ", Esc at " + questions[item][esc]);
      std::string k;
      for (std::size_t i = 0; i < item; ++i) k += "Down ";
      kit().keys(k + "Enter");
      for (std::size_t i = 0; i < esc; ++i) kit().keys("Enter");
      kit().keys("Esc");
      SKL_LS();
      // No scripted keys may be left over, so SKL_LS must have read exactly the keys queued for
      // it.
      EXPECT_EQ(kit().backend().itemsLeft(), 0u);
      EXPECT_EQ(printFiles(), before);
    }
  }
  // The wanted quantity of the shortage list, the labels' price kind.
  for (const char* keys : {"Down Down Down Down Enter Enter Enter Right Enter Esc",
                           "Down Down Down Down Down Down Down Down Down Enter Esc"}) {
    kit().keys(keys);
    SKL_LS();
    EXPECT_EQ(kit().backend().itemsLeft(), 0u) << keys;
    EXPECT_EQ(printFiles(), before) << keys;
  }
  expectScriptClean();
}

TEST_F(ListsKeys, APeriodEndingBeforeItStartsIsRefused) {
  smallWarehouse();
  setActiveWarehouse({"TESTSKL", 'V', 7, ""});
  // Movement cards: from 01.03.26, to 01.02.26 (a full field moves on) refused
  // with the range message; Esc then ends.
  kit().keys("Down Down Down Down Down Enter Enter Enter").type("010326").type("010226");
  kit().expectRowContains(24, "Gornja granica je manja od donje !").keys("Enter");
  kit().keys("Esc");
  // Counted after the keys are queued but before SKL_LS runs, so a refused period must leave no
  // new print file.
  const int before = printFiles();
  SKL_LS();
  EXPECT_EQ(printFiles(), before);
  expectScriptClean();
}

// The last item: the recapitulation for "TAGRON" companies, the consignment
// list (not built here: the notice) for the others.
TEST_F(ListsKeys, LastItemByCompany) {
  smallWarehouse();
  core::setVarText("FIRMA", "TAGRON d.d.");
  // End selects the last menu item. Its text on row 22 depends on FIRMA.
  kit().expectRowContains(22, "Rekapitulacija anlt.").keys("End Enter");
  kit().expectRowContains(23, "Od datuma:").keys("Esc");
  SKL_LS();
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  kit().expectRowContains(22, "Lista odjave komis.").keys("End Enter");
  // The notice must name FAK_KOLR2 on some row of the 25-row screen.
  kit().check("the notice", [](const con::Screen& sc) {
    for (int r = 0; r < 25; ++r)
      if (core::testing::utf8(sc.rowText(r)).find("FAK_KOLR2") != std::string::npos) return std::string();
    return std::string("no notice naming FAK_KOLR2");
  });
  kit().keys("Enter");
  SKL_LS();
  // Compared with 0, not a count taken before, so neither run may create any print file.
  EXPECT_EQ(printFiles(), 0);
  expectScriptClean();
}

TEST_F(ListsKeys, CardPickListSetsTheCodeOnEnterOnly) {
  smallWarehouse();
  core::setVarText("M_SIFRA", "STARO");
  // Esc after moving must leave M_SIFRA as it was.
  kit().keys("Down Down Esc");
  IZBSIF();
  EXPECT_EQ(core::varText("M_SIFRA"), "STARO");
  // One Down from the first card in code order (1001) lands on A.
  kit().keys("Down Enter");
  IZBSIF();
  EXPECT_EQ(core::trim(core::varText("M_SIFRA")), "A");
  expectScriptClean();
}

TEST_F(ListsKeys, StockOfTheCurrentCardAtTheDate) {
  smallWarehouse();
  journal();
  ASSERT_TRUE(openStockCards("skl_7", false, 0, "CARDS"));
  // IZR_KOL reads the current record of the selected work area, so the cards table is both
  // selected and positioned on 1001.
  ASSERT_TRUE(tb().select(tb().find("CARDS")->number()).isOk());
  ASSERT_TRUE(seekCode(*tb().find("CARDS"), "1001"));
  core::setVar("M_DATUM", D(2026, 2, 3));
  // Works from the journal at M_DATUM, 3.2.2026. The MSP on 20.2 and the other warehouse's 500 are
  // left out.
  IZR_KOL();
  EXPECT_DOUBLE_EQ(core::var("AN_KOL").num(), 17);  // 20 + 4 - 6 - 1
  // The price is that of the last row up to the date, the OKL at 80.
  EXPECT_DOUBLE_EQ(core::var("AN_CIJ").num(), 80);
  core::closeTable("CARDS");
}

}  // namespace
}  // namespace zolt::warehouse::testing
