// entry_test.cpp - a delivery note typed through the scripted keyboard from
// its number to its print: every book as the lines say, the stock moved by
// the editor, the printed text kept; reopened and saved again, one set of
// rows; the number entry's proposals and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "document_fixture.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/entry.h"
#include "zolt/kit/module_tables.h"
#include "zolt/stock_documents/register.h"

namespace zolt::documents::testing {
namespace {

using partners::lines::testing::TypedLine;
using partners::lines::testing::typeLine;

class EntryTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    registerDocumentRoutines();
    core::setVarText("VR_OTP", "1");
  }
  void enter(const DocumentKind& k) {
    ASSERT_TRUE(openModuleTables(k));
    try {
      numberEntry(k);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << kit().dump();
    }
    EXPECT_TRUE(kit().scriptDone()) << kit().dump();
    EXPECT_TRUE(kit().failures().empty()) << ::testing::PrintToString(kit().failures()) << kit().dump();
  }
  std::vector<Row> journal(const char* dok) {
    return rows("STATIST", [dok](const Row& r) { return is(r, "DOK", dok); });
  }
};

TEST_F(EntryTest, ADeliveryNoteTypedFromItsNumberToItsPrintAndSavedAgain) {
  const DocumentKind& k = *findKind("OTP");
  const std::int64_t p1 = cardQty(1, "P1"), p2 = cardQty(1, "P2");
  kit().keys("Enter");                                 // the proposed number
  kit().keys("Ctrl+Y").type("1").keys("Enter Enter");  // partner 1, "Da"
  kit().keys("Enter");                                 // "VELEPRODAJNA OTPREMNICA !"
  kit().keys("PgDn");                                  // the header as proposed
  typeLine(kit(), TypedLine{.code = "P1", .quantity = "3", .discount = "0"});
  typeLine(kit(), TypedLine{.code = "P2", .quantity = "2", .discount = "10"});
  kit().keys("Esc");
  kit().keys("Ctrl+Y").type("3").keys("Enter");  // discount on the total
  kit().keys("Ctrl+Y").type("2").keys("Enter");  // cash discount
  kit().keys("Enter Enter");                     // its days; the box's totals, a key
  kit().type("01").keys("Enter");                // footer code
  kit().keys("PgDn");                            // the footer lines
  kit().keys("Esc");                             // with prices
  kit().keys("Esc");                             // the output menu
  kit().keys("Esc");                             // the number prompt
  enter(k);
  const std::vector<Row> hs = rows("OTPREM");
  ASSERT_EQ(hs.size(), 1u);
  const long n = long(hs[0].at("BR_OTP").num());
  // 3 × 9.58 at 25 % and 2 × 55.00 less 10 % at 13 %: amounts 35.93 and 111.87;
  // VAT after the line discount 7.19 + 12.87 = 20.06; 3 % on 127.74 is 3.83:
  // bases 27.88 and 96.03, VAT 6.97 and 12.48, total 127.74 - 3.83 + 19.45 = 143.36.
  EXPECT_EQ(cents(hs[0].at("UK_IZNOS")), 14336);
  EXPECT_EQ(cents(hs[0].at("POREZ")), 2006);
  EXPECT_FALSE(core::trim(hs[0].at("IZGLED").text()).empty());
  EXPECT_EQ(journal("OTP").size(), 2u);
  EXPECT_EQ(rows("OTPR_ARH").size(), 2u);
  EXPECT_EQ(cardQty(1, "P1"), p1 - 300);
  EXPECT_EQ(cardQty(1, "P2"), p2 - 200);

  // Reopened by its number and saved again unchanged: one set of rows.
  kit().keys("Ctrl+Y").type(std::to_string(n)).keys("Enter");
  kit().keys("Enter");        // "Otpremnica s navedenim brojem već postoji!"
  kit().keys("Enter Enter");  // the partner found by its name, "Da"
  kit().keys("Enter");        // "VELEPRODAJNA OTPREMNICA !"
  kit().keys("PgDn");
  kit().keys("Esc");                           // the lines as they were
  kit().keys("Enter Enter Enter Enter PgDn");  // footer box and the stored footer lines
  kit().keys("Enter");                         // without prices
  kit().keys("Esc Esc");
  enter(k);
  EXPECT_EQ(rows("OTPREM").size(), 1u);
  EXPECT_EQ(cents(rows("OTPREM")[0].at("UK_IZNOS")), 14336);
  EXPECT_EQ(journal("OTP").size(), 2u);
  EXPECT_EQ(rows("OTPR_ARH").size(), 2u);
  EXPECT_EQ(cardQty(1, "P1"), p1 - 300);
}

// The footer's discount on the total and cash discount of 100 % are refused
// at their fields with their limits; 5 and 2 typed instead, the document is
// saved whole: 2 × 9.58 = 19.16 less 5 % is 18.20, VAT 25 % 4.55, total 22.75.
TEST_F(EntryTest, AFooterDiscountOfAHundredIsRefusedAtItsFieldAndTheDocumentSavedWhole) {
  const struct {
    const char* kind;
    const char* afterPartner;  // the keys between the partner and the header
    const char* afterFooter;   // the keys from the footer lines to the number prompt
  } cases[] = {
      {"OTP", "Enter", "PgDn Esc Esc"},  // "VELEPRODAJNA OTPREMNICA !"; with prices, the output menu
      {"PRE", "", "PgDn Esc"},           // the output menu
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const DocumentKind& k = *findKind(c.kind);
    kit().keys("Enter");
    kit().keys("Ctrl+Y").type("1").keys("Enter Enter");
    if (*c.afterPartner) kit().keys(c.afterPartner);
    kit().keys("PgDn");
    typeLine(kit(), TypedLine{.code = "P1", .quantity = "2", .discount = "0"});
    kit().keys("Esc");
    for (const auto& [field, message, kept] :
         {std::tuple{"discount", "Rabat je prevelik (najviše 99.99 %) !", "5"},
          std::tuple{"cash discount", "Casa sconto je prevelik (najviše 99.99 %) !", "2"}}) {
      kit().keys("Ctrl+Y").type("100").keys("Enter");
      kit().expectRowContains(24, message).keys("Enter");
      kit().keys("Ctrl+Y").type(kept).keys("Enter");
    }
    kit().keys("Enter Enter");  // the days; the box's totals, a key
    kit().keys("Enter");        // no footer code
    kit().keys(c.afterFooter);
    kit().keys("Esc");  // the number prompt
    enter(k);
    const std::vector<Row> hs = rows(std::string(k.header.name));
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(cents(hs[0].at("RABAT2")), 500);
    EXPECT_EQ(cents(hs[0].at("SKTO_PP")), 200);
    EXPECT_EQ(cents(hs[0].at("UK_IZNOS")), 2275);
    EXPECT_EQ(cents(hs[0].at("POREZ")), 479);  // the VAT after the line discount: 19.16 × 25 %
    freshTable(std::string(k.header.name));
  }
}

// A line whose running total the header cannot hold is refused in its form
// ("Iznos otpremnice ..."), Esc leaves the form and nothing of it is stored;
// the note is saved with the line that fits: 500,000 × 1,000,000.00 less the
// partner's line discount of 3 % is 485,000,000,000.00, at 25 % 606,250,000,000.00.
TEST_F(EntryTest, ALineThatTakesTheRunningTotalPastTheHeaderIsRefused) {
  const DocumentKind& k = *findKind("OTP");
  const std::int64_t p2 = cardQty(1, "P2");
  kit().keys("Enter");
  kit().keys("Ctrl+Y").type("1").keys("Enter Enter");
  kit().keys("Enter PgDn");
  typeLine(kit(), TypedLine{.code = "P1", .quantity = "500000", .price = "1000000", .levelling = "N", .warning = true});
  kit().type("P2").keys("Enter D Enter Ctrl+Y").type("500000").keys("Enter Ctrl+Y").type("1000000");
  kit().keys("Enter Enter");
  kit().expectRowContains(22, "Iznos otpremnice je prevelik (najviše 999,999,999,999.99) !").keys("Enter");
  kit().keys("Esc");
  kit().expectRowContains(22, "ispravno").keys("N");
  kit().keys("Esc");
  kit().keys("Enter Enter Enter Enter");  // the footer box as proposed
  kit().keys("Enter PgDn Esc Esc Esc");
  enter(k);
  const std::vector<Row> hs = rows("OTPREM");
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_EQ(cents(hs[0].at("UK_IZNOS")), 60625000000000);
  EXPECT_EQ(cents(hs[0].at("VELVR")), 48500000000000);
  EXPECT_EQ(journal("OTP").size(), 1u);
  EXPECT_EQ(cardQty(1, "P2"), p2);
}

TEST_F(EntryTest, AnOfferTypedReservesItsQuantityAndReopenedUnchangedReservesNothingMore) {
  const DocumentKind& k = *findKind("PRE");
  const auto reserved = [&] {
    for (Row& r : rows("skl_1"))
      if (core::trim(r["SIF_PRO1"].text()) == "P1") return cents(r["REZ_KOL"]);
    return std::int64_t(-1);
  };
  const std::int64_t before = reserved();
  kit().keys("Enter");                                 // the proposed number
  kit().keys("Ctrl+Y").type("1").keys("Enter Enter");  // partner 1, "Da"
  kit().keys("PgDn");                                  // the header
  typeLine(kit(), TypedLine{.code = "P1", .quantity = "5", .discount = "0"});
  kit().keys("Esc");
  kit().keys("Enter Enter Enter Enter");  // the footer box as proposed
  kit().keys("Enter");                    // no footer code
  kit().keys("PgDn");                     // the footer lines
  kit().keys("Esc");                      // the output menu of its print
  kit().keys("Esc");                      // the number prompt
  enter(k);
  ASSERT_EQ(rows("PREDRAC").size(), 1u);
  EXPECT_NE(rows("PREDRAC")[0].at("IZGLED").text().find("br. "), std::string::npos) << "the print kept";
  EXPECT_EQ(reserved(), before + 500);
  const long n = long(rows("PREDRAC")[0].at("BR_PRE").num());
  kit().keys("Ctrl+Y").type(std::to_string(n)).keys("Enter");
  kit().keys("Enter");        // "Predračun s navedenim brojem već postoji!"
  kit().keys("Enter Enter");  // the partner, "Da"
  kit().keys("PgDn");
  kit().keys("Esc");                           // the lines as they were
  kit().keys("Enter Enter Enter Enter PgDn");  // footer box and lines
  kit().keys("Esc Esc");                       // the output menu, the number prompt
  enter(k);
  EXPECT_EQ(reserved(), before + 500);
  EXPECT_EQ(rows("PREDRAC").size(), 1u);
}

// The company of the rule takes a new offer's order reference from the
// partner's selection field; any other company leaves it blank.
TEST_F(EntryTest, ANewOffersOrderReferenceByTheCompanyRule) {
  const DocumentKind& k = *findKind("PRE");
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "adr_1.dbf").string(), {.alias = "FIXER"}).isOk());
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) {
      ASSERT_TRUE(a.lockRecord().isOk());
      (void)a.replace("SELC", Value::character("NAR-17"));
      (void)a.unlock();
    }
    (void)s.closeAll();
  }
  const struct {
    const char* firma;
    const char* narud;
  } cases[] = {{"KVO TRADE", "NAR-17"}, {"JADRAN TRGOVINA", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firma);
    freshTable("PREDRAC");
    core::setVarText("FIRMA", c.firma);
    kit().keys("Enter");                                 // the proposed number
    kit().keys("Ctrl+Y").type("1").keys("Enter Enter");  // partner 1, "Da"
    kit().keys("PgDn");                                  // the header as proposed
    typeLine(kit(), TypedLine{.code = "P1", .quantity = "1", .discount = "0"});
    kit().keys("Esc Enter Enter Enter Enter Enter PgDn");  // footer box, no code, footer lines
    kit().keys("Esc Esc");                                 // the output menu, the number prompt
    enter(k);
    ASSERT_EQ(rows("PREDRAC").size(), 1u);
    EXPECT_EQ(core::trim(rows("PREDRAC")[0].at("NARUD").text()), c.narud);
  }
}

TEST_F(EntryTest, AnIssueSlipNeedsAMaterialWarehouse) {
  kit().check("refused", [](const platform::console::Screen& s) {
    return s.dump().find("NIJE MATERIJALNO") == std::string::npos ? std::string("no message") : "";
  });
  kit().keys("Enter");  // "PAŽNJA ! AKTIVNO SKLADIŠTE NIJE MATERIJALNO !"
  enter(*findKind("IZD"));
  EXPECT_TRUE(rows("IZDAT").empty());
}

// An issue slip typed to its print: the price question, the output menu,
// the print kept for reprints.
TEST_F(EntryTest, AnIssueSlipTypedToItsPrint) {
  setWarehouse("MATERIJAL", 4);
  core::setVarText("VRSKL", "A");
  kit().keys("Enter");                                 // the proposed number
  kit().keys("Ctrl+Y").type("1").keys("Enter Enter");  // partner 1, "Da"
  kit().keys("PgDn");                                  // the header
  typeLine(kit(), TypedLine{.code = "M2", .quantity = "2", .discount = "0"});
  kit().keys("Esc");
  kit().keys("Enter");  // the totals box, a key
  kit().keys("Enter");  // no footer code
  kit().keys("PgDn");   // the footer lines
  kit().keys("Esc");    // "Želite li ispisati izdatnicu": with prices
  kit().keys("Esc");    // the output menu
  kit().keys("Esc");    // the number prompt
  enter(*findKind("IZD"));
  const std::vector<Row> hs = rows("IZDAT");
  ASSERT_EQ(hs.size(), 1u);
  const std::string text = hs[0].at("IZGLED").text();
  EXPECT_NE(text.find("Izdatnica br. "), std::string::npos) << text;
  EXPECT_NE(text.find("Sveukupno:"), std::string::npos) << text;
}

// The keys of a new document of `k` typed from its proposed number to its
// print: partner `partner` (none for a write-off), one line of P1 with the
// line discount as proposed, the footer as proposed.
void typeDocument(platform::console::TestKit& kit, const DocumentKind& k, const std::string& partner) {
  kit.keys("Enter");  // the proposed number
  if (k.partner) kit.keys("Ctrl+Y").type(partner).keys("Enter Enter");
  if (k.code == "OTP" || k.code == "POV" || k.code == "OKL") kit.keys("Enter");  // the warehouse's notice
  kit.keys("PgDn");                                                              // the header as proposed
  typeLine(kit, TypedLine{.code = "P1", .quantity = "1"});
  kit.keys("Esc");
  kit.keys(k.discountFields == DiscountFields::Edited ? "Enter Enter Enter Enter" : "Enter");  // the totals box
  kit.keys("Enter PgDn");  // no footer code, the footer lines
  if (k.code == "OTP" || k.code == "POV" || k.code == "NAR") kit.keys("Esc");  // with prices
  if (k.code == "NAR") kit.keys("Esc");                                         // the first code
  kit.keys("Esc Esc");  // the output menu, the number prompt
}

// A document takes its discounts and partner from its own partner only:
// typed after a document of partner 11 (6 % on the lines, 2 % on the total,
// 3 % cash discount), a write-off proposes no discount and the other kinds,
// for partner 2 without discounts, none either.
TEST_F(EntryTest, NothingCarriesOverFromTheDocumentTypedBefore) {
  const struct {
    const char* before;
    const char* kind;
  } cases[] = {{"POV", "OKL"}, {"PRE", "OKL"}, {"OTP", "POV"}, {"POV", "NAR"}, {"NAR", "PRE"}, {"PRE", "OTP"}};
  core::setVarText("POV_VR", "2");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " after " + c.before);
    const DocumentKind& before = *findKind(c.before);
    const DocumentKind& k = *findKind(c.kind);
    {
      SCOPED_TRACE("the document before");
      typeDocument(kit(), before, "11");
      enter(before);
    }
    const std::size_t earlier = rows(std::string(k.header.name)).size();
    typeDocument(kit(), k, "2");
    enter(k);
    const std::vector<Row> hs = rows(std::string(k.header.name));
    ASSERT_EQ(hs.size(), earlier + 1);
    const Row& h = *std::max_element(hs.begin(), hs.end(), [&](const Row& a, const Row& b) {
      return a.at(std::string(k.numberField)).num() < b.at(std::string(k.numberField)).num();
    });
    EXPECT_EQ(core::trim(h.at("SIF_STR").text()), k.partner ? "2" : "");
    for (const char* field : {"RABAT", "RABAT2", "SKTO_PP"})
      if (h.count(field)) {
        EXPECT_EQ(cents(h.at(field)), 0) << field;
      }
    const long n = long(h.at(std::string(k.numberField)).num());
    core::closeTable(core::upper(documentLineTable(k, n)));
    const std::vector<Row> ls = rows(documentLineTable(k, n));
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(cents(ls[0].at("RABAT")), 0);
    // 1 × 9.58 at 25 %, no discount: 11.98.
    EXPECT_EQ(cents(ls[0].at("IZNOS")), 1198);
  }
}

// An order takes its partner's discount on the total, which its footer has
// no field for: partner 3 ("Rabat 2: 1.50", 5 % on the lines) stores RABAT2
// 1.50 and each line's value less both discounts; reopened and saved
// unchanged, the same.
TEST_F(EntryTest, AnOrderTakesItsPartnersDiscountOnTheTotal) {
  const DocumentKind& k = *findKind("NAR");
  // The net value in cents of a price less 5 % and then 1.5 %, half up:
  // price × 95 × 985 / 100000.
  const auto net = [](std::int64_t price) { return (price * 95 * 985 + 50000) / 100000; };
  const std::vector<std::int64_t> expected = {net(958), net(159)};
  ASSERT_EQ(expected, (std::vector<std::int64_t>{896, 149}));
  kit().keys("Enter");                                 // the proposed number
  kit().keys("Ctrl+Y").type("3").keys("Enter Enter");  // partner 3, "Da"
  kit().keys("PgDn");                                  // the header
  typeLine(kit(), TypedLine{.code = "P1", .quantity = "1"});  // 9.58, the partner's 5 % proposed
  typeLine(kit(), TypedLine{.code = "P3", .quantity = "1"});  // 1.59
  kit().keys("Esc Enter");                                     // the lines, the totals box
  kit().keys("Enter PgDn");  // no footer code, the footer lines
  kit().keys("Esc Esc");     // with prices, the first code
  kit().keys("Esc Esc");     // the output menu, the number prompt
  enter(k);
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<Row> hs = rows("NARUD");
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(cents(hs[0].at("RABAT2")), 150);
    const long n = long(hs[0].at("BR_NAR").num());
    core::closeTable(core::upper(documentLineTable(k, n)));
    std::vector<std::int64_t> velvr;
    for (const Row& l : rows(documentLineTable(k, n))) velvr.push_back(cents(l.at("VELVR")));
    EXPECT_EQ(velvr, expected);
  };
  check("saved");
  ASSERT_EQ(rows("NARUD").size(), 1u);
  const long n = long(rows("NARUD")[0].at("BR_NAR").num());
  kit().keys("Ctrl+Y").type(std::to_string(n)).keys("Enter");
  kit().keys("Enter");        // "Narudžba s navedenim brojem već postoji!"
  kit().keys("Enter Enter");  // the partner, "Da"
  kit().keys("PgDn");
  kit().keys("Esc Enter");  // the lines as they were, the totals box
  kit().keys("PgDn");       // the stored footer lines
  kit().keys("Esc Esc");  // with prices, the first code
  kit().keys("Esc Esc");  // the output menu, the number prompt
  enter(k);
  check("reopened and saved again");
}

TEST_F(EntryTest, AReturnIsReopenedOnlyFromItsOwnDirection) {
  const DocumentKind& k = *findKind("POV");
  core::setVarText("POV_VR", "1");  // outgoing
  const std::string alias = lines(k, 3, {{"P1", "VELEPROD", {"1", "9.58", "0", "25"}}});
  StockHeader h = header(k, 3, alias, 'V');
  h.direction = -1;
  ASSERT_TRUE(saveDocument(h, alias).complete);
  core::closeTable(alias);
  core::setVarText("POV_VR", "2");  // the incoming returns' menu
  kit().keys("Ctrl+Y").type("3").keys("Enter");
  kit().keys("Enter");        // "Povratnica s navedenim brojem već postoji!"
  kit().keys("Enter Enter");  // the partner, "Da"
  kit().check("refused", [](const platform::console::Screen& s) {
    return s.dump().find("POVRATNICA JE DRUGOG SMJERA !") == std::string::npos ? std::string("no message") : "";
  });
  kit().keys("Enter");  // the message
  kit().keys("Esc");    // the number prompt
  enter(k);
  EXPECT_EQ(rows("STATIST", [](const Row& r) { return is(r, "DOK", "POV"); }).size(), 1u);
}

}  // namespace
}  // namespace zolt::documents::testing
