// entry_test.cpp - invoice entry through the scripted keyboard: number,
// partner, header, lines through the line editor, footer box and texts,
// posting and print; the figures of every book against figures computed
// apart; the header's checks; reopening an invoice by its number.
#include <gtest/gtest.h>

#include <fstream>

#include "invoice_fixture.h"
#include "zolt/core/modules.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/util.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/numbers.h"
#include "zolt/lines/money.h"
#include "zolt/invoices/print/invoice_print.h"

namespace zolt::invoices::testing {
namespace {

using partners::lines::testing::decimalUnits;
using partners::lines::testing::RefTotals;
using partners::lines::testing::TypedLine;
using partners::lines::testing::typeLine;

class EntryTest : public InvoiceTest {
 protected:
  void SetUp() override {
    InvoiceTest::SetUp();
    if (HasFatalFailure()) return;
    print::registerInvoicePrintRoutines();
    registerInvoiceRoutines();
    core::setVarText("VR_FAK", "1");
  }
  void TearDown() override {
    for (const char* r : {"FAK_ISP1", "FAK_ISP2", "FAK_ISP3", "FAK_ISP"}) core::registerRoutine(r, {});
    InvoiceTest::TearDown();
  }

  // FAK_UNOS on the scripted keys; a script that runs out shows the screen.
  void enter() {
    try {
      FAK_UNOS();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << kit().dump();
    }
  }
  // The keys of the header form: kind and book kind kept, the operator typed.
  void header(const std::string& bookKind = "", const std::string& oper = "Ana Mornar") {
    kit().keys("Enter");  // "VELEPRODAJNA FAKTURA !"
    kit().keys("Enter");  // kind
    if (bookKind.empty()) {
      kit().keys("Enter");
    } else {
      kit().keys("Ctrl+Y").type(bookKind).keys("Enter");
    }
    kit().keys("Enter Enter");  // date, time
    kit().keys("Ctrl+Y").type(oper).keys("Enter");
    kit().keys("PgDn");
  }
  // Footer box, footer code, the footer lines, the output menu.
  void footer(const std::string& doc, const std::string& cash, const std::string& code = "01") {
    kit().keys("Ctrl+Y").type(doc).keys("Enter");
    kit().keys("Ctrl+Y").type(cash).keys("Enter");
    kit().keys("Enter");  // cash-discount days
    kit().keys("Enter");  // the box's totals, a key
    kit().type(code).keys("Enter");
    kit().keys("PgDn");  // the footer lines as they are
    kit().keys("Esc");  // the output menu
  }
  // A new invoice to partner 1 of P1 and P2 in these quantities, saved with
  // no discounts, the number prompt then left.
  void saveNewInvoice(const std::string& p1, const std::string& p2) {
    ASSERT_TRUE(FAK_BAZE());
    kit().keys("Enter");
    kit().keys("Ctrl+Y").type("1").keys("Enter Enter");
    header();
    typeLine(kit(), TypedLine{.code = "P1", .quantity = p1, .discount = "0"});
    typeLine(kit(), TypedLine{.code = "P2", .quantity = p2, .discount = "0"});
    kit().keys("Esc");
    footer("0", "0");
    kit().keys("Esc");
    enter();
    expectScriptClean();
  }
  // The keys that reopen invoice `number` at the number prompt, partner
  // and header as they were.
  void reopenAsItWas(int number) {
    kit().keys("Ctrl+Y").type(std::to_string(number)).keys("Enter");
    kit().keys("Enter");        // "Faktura s navedenim brojem već postoji!"
    kit().keys("Enter Enter");  // the partner found by its name, "Da"
    kit().keys("Enter");        // "VELEPRODAJNA FAKTURA !"
    kit().keys("PgDn");         // the header as it was
  }
  // Reopens invoice `number` and saves it again unchanged.
  void saveAgainAsItWas(int number) {
    ASSERT_TRUE(FAK_BAZE());
    reopenAsItWas(number);
    kit().keys("Esc");                           // the lines as they were
    kit().keys("Enter Enter Enter Enter PgDn");  // footer box and stored footer lines
    kit().keys("Esc");
    kit().keys("Esc");
    enter();
    expectScriptClean();
  }
};

struct Typed {
  const char* code;
  const char* quantity;
  const char* discount;
};

TEST_F(EntryTest, InvoicesTypedThroughTheKeyboardAgreeToTheCentInEveryBook) {
  struct Case {
    const char* name;
    std::vector<Typed> lines;
    const char* doc;
    const char* cash;
  };
  const std::map<std::string, std::pair<std::string, std::string>> card = {
      {"P1", {"9.58", "25"}}, {"P2", {"55.00", "13"}}, {"P3", {"1.59", "5"}}, {"P4", {"120.00", "0"}},
      {"P5", {"1.20", "25"}}, {"P6", {"20.00", "25"}}};
  const std::vector<Case> cases = {
      {"three rates, awkward quantities, discounts", {{"P1", "3.35", "12.5"}, {"P2", "0.75", "3"}, {"P3", "7", "0"}},
       "3", "2"},
      {"zero rate and packaging", {{"P4", "1", "0"}, {"P5", "24", "2.5"}}, "0", "0"},
      {"a service beside goods", {{"P6", "2", "0"}, {"P1", "1.5", "0"}}, "10", "2"},
  };
  int number = *readCounter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    const std::int64_t before = balance("1");
    ASSERT_TRUE(FAK_BAZE());
    kit().keys("Enter");                    // the proposed number
    kit().keys("Ctrl+Y").type("1").keys("Enter Enter");  // partner 1, "Da"
    header();
    std::vector<RefLine> ref;
    for (const Typed& t : c.lines) {
      typeLine(kit(), TypedLine{.code = t.code, .quantity = t.quantity, .discount = t.discount});
      ref.push_back({t.quantity, card.at(t.code).first, t.discount, card.at(t.code).second,
                     t.code == std::string("P5") ? "0.50" : "0"});
    }
    kit().keys("Esc");  // leaves the lines
    footer(c.doc, c.cash);
    kit().keys("Esc");  // the number prompt
    enter();
    expectScriptClean();

    const RefTotals r0 = refTotals(ref, 0), r1 = refTotals(ref, 1, c.doc);
    const std::int64_t pk = r0.amount - r0.vat;
    std::int64_t bases = 0;  // the document discount taken line by line
    for (const auto& [rate, r] : r1.rates) bases += r.base;
    const std::int64_t rab = pk - bases;
    const std::int64_t total = pk - rab + r1.vat + r1.deposit;
    const auto header = rows("FAKTURE", [&](const Row& r) { return int(r.at("BR_FAK").num()) == number; });
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(cents(header[0].at("UK_IZNOS")), total);
    EXPECT_EQ(cents(header[0].at("POREZ")), r1.vat);
    EXPECT_EQ(cents(header[0].at("AMBALAZA")), r1.deposit);
    EXPECT_EQ(core::trim(header[0].at("OPERATER").text()), "Ana Mornar");
    EXPECT_EQ(rows("STATIST", [&](const Row& r) {
                return core::trim(r.at("DOK").text()) == "FAK" && int(r.at("BR_DOK").num()) == number;
              }).size(),
              c.lines.size());
    EXPECT_EQ(balance("1"), before + total);
    EXPECT_EQ(cardQty(1, "P6"), 0) << "a service line moves no card";
    const auto book =
        rows("KIR", [&](const Row& r) { return core::trim(r.at("BR_IFA").text()) == std::to_string(number); });
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(cents(book[0].at("UK_IZNOS")), total);
    EXPECT_NE(header[0].at("IZGLED").text().find("Sveukupno"), std::string::npos) << "the printed text is kept";
  }
  EXPECT_EQ(*readCounter(), number);
}

TEST_F(EntryTest, AReopenedInvoiceIsSavedAgainInPlace) {
  const int number = *readCounter() + 1;
  const std::int64_t before = balance("1");
  saveNewInvoice("3", "2");
  const std::int64_t stockAfterFirst = cardQty(1, "P1");

  // Reopened by its number: the first line's quantity changed to 5.
  ASSERT_TRUE(FAK_BAZE());
  reopenAsItWas(number);
  kit().keys("Enter");                         // changes the first line:
  kit().keys("Enter D Enter");                 // its code, the bar's "Da", its name
  kit().keys("Ctrl+Y").type("5").keys("Enter Enter Enter D");  // quantity 5, price, discount, correct
  kit().keys("Esc");
  kit().keys("Enter Enter Enter Enter");       // footer box as it was
  kit().keys("PgDn");                          // the stored footer lines
  kit().keys("Esc");
  kit().keys("Esc");
  enter();
  expectScriptClean();

  EXPECT_EQ(cardQty(1, "P1"), stockAfterFirst - 200);
  EXPECT_EQ(rows("FAKTURE").size(), 1u);
  const auto journal = rows("STATIST", [&](const Row& r) {
    return core::trim(r.at("DOK").text()) == "FAK" && int(r.at("BR_DOK").num()) == number;
  });
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(cents(journal[0].at("IZLAZ")), 500);
  const std::int64_t total = cents(rows("FAKTURE")[0].at("UK_IZNOS"));
  EXPECT_EQ(balance("1"), before + total);
  EXPECT_EQ(rows("A_ANLT").size(), 1u);
  EXPECT_EQ(cents(rows("A_ANLT")[0].at("KUPAC")), total);
}

// While another station (a real process) holds the book exclusively, as its
// "Ažuriranje" does, the save waits for it with row 24 saying so. Given up
// with Esc, the header is stored and the posting is a cut-off run that row 24
// names, its journal kept; an opening while the book is still held waits too
// and names it; once the book is free the company's next opening finishes it
// whole.
TEST_F(EntryTest, ABookHeldOnAnotherStationIsWaitedForAndAWaitGivenUpIsFinishedAtTheNextOpen) {
  const int number = *readCounter() + 1;
  const std::int64_t before = balance("1");
  auto other = startStation({"hold", "KIR", "30000"}, "invoice_station");
  ASSERT_TRUE(other->readUntil("HELD")) << other->output();
  ASSERT_TRUE(FAK_BAZE());
  kit().keys("Enter");
  kit().keys("Ctrl+Y").type("1").keys("Enter Enter");
  header();
  typeLine(kit(), TypedLine{.code = "P1", .quantity = "3", .discount = "0"});
  kit().keys("Esc");
  kit().keys("Enter Enter Enter Enter");  // the footer box as proposed
  kit().type("01").keys("Enter PgDn");    // footer code and lines
  kit().check("row 24 says the save waits", [](const platform::console::Screen& s) {
    const std::string r = s.rowText(24);
    return r.find("NETKO JE ZAUZEO DATOTEKU") != std::string::npos ? std::string() : "row 24: " + r;
  });
  kit().keys("Esc");  // the wait given up
  const std::string said = "Prekinuto knji";
  const std::string named = std::to_string(number) + " (KIR) dovr";
  kit().check("row 24 names the cut-off run", [&](const platform::console::Screen& s) {
    const std::string r = s.rowText(24);
    return r.find(said) != std::string::npos && r.find(named) != std::string::npos ? std::string() : "row 24: " + r;
  });
  kit().keys("Enter");  // the message's key; nothing is printed
  kit().keys("Esc");
  enter();
  expectScriptClean();
  auto ofThis = [&](const Row& r) {
    return core::trim(r.at("DOK").text()) == "FAK" && int(r.at("BR_DOK").num()) == number;
  };
  const std::string journal = core::DocKey{"FAK", number, 0}.fileName();
  EXPECT_TRUE(core::PostingJournal::leftBehind("DBFVAR", journal));
  EXPECT_TRUE(rows("STATIST", ofThis).empty());
  EXPECT_TRUE(rows("A_ANLT").empty());
  EXPECT_EQ(balance("1"), before);
  ASSERT_EQ(rows("FAKTURE").size(), 1u);
  EXPECT_EQ(core::trim(rows("FAKTURE")[0].at("STATUS").text()), "P") << "stored open";

  // A company opened while the book is still held: the resume waits as the
  // save did; given up, the box names the invoice and its journal stays.
  kit().check("the opening's resume waits", [](const platform::console::Screen& s) {
    const std::string r = s.rowText(24);
    return r.find("NETKO JE ZAUZEO DATOTEKU") != std::string::npos ? std::string() : "row 24: " + r;
  });
  kit().keys("Esc");
  const std::vector<core::SweptRun> left = core::finishCutOffRuns();
  expectScriptClean();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(left[0].finished);
  EXPECT_NE(core::sweepBoxText(left).find(core::t852("Nisu dovršena prekinuta knjiženja:")), std::string::npos);
  EXPECT_TRUE(core::PostingJournal::leftBehind("DBFVAR", journal));
  EXPECT_TRUE(rows("STATIST", ofThis).empty());

  std::ofstream(dir_ / "release").flush();  // the other station leaves the book
  ASSERT_TRUE(other->readUntil("FREE")) << other->output();
  EXPECT_EQ(other->finish(), 0);

  const std::vector<core::SweptRun> swept = core::finishCutOffRuns();
  ASSERT_EQ(swept.size(), 1u);
  EXPECT_TRUE(swept[0].finished);
  EXPECT_EQ(swept[0].journal, journal);
  EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
  EXPECT_EQ(rows("STATIST", ofThis).size(), 1u);
  const std::int64_t total = cents(rows("FAKTURE")[0].at("UK_IZNOS"));
  EXPECT_EQ(total, 2874 + 719) << "3 x 9.58 and 25 % VAT";
  ASSERT_EQ(rows("KIR").size(), 1u);
  EXPECT_EQ(cents(rows("KIR")[0].at("UK_IZNOS")), total);
  EXPECT_EQ(balance("1"), before + total);
}

// A line table damaged on disk (cut off in its last line, or a header that
// cannot be) is refused when the invoice is reopened: a message, nothing
// posted; once the table is mended the invoice can be saved again.
TEST_F(EntryTest, ADamagedLineTableIsRefusedAndNothingIsPosted) {
  const int number = *readCounter() + 1;
  const std::string table = "FA_" + std::to_string(number);
  saveNewInvoice("2", "1");
  const std::int64_t before = balance("1");
  const std::int64_t stock = cardQty(1, "P1");
  const std::string good = [&] {
    std::ifstream in(dbf() / (table + ".dbf"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  for (const char* damage : {"cut", "header"}) {
    SCOPED_TRACE(damage);
    std::string bad = good;
    if (std::string(damage) == "cut") bad.resize(bad.size() - 30);
    else bad.replace(8, 4, "\xff\xff\xff\xff");
    std::ofstream(dbf() / (table + ".dbf"), std::ios::binary | std::ios::trunc) << bad;
    ASSERT_TRUE(FAK_BAZE());
    reopenAsItWas(number);
    kit().check("row 24 names the line table", [&](const platform::console::Screen& s) {
      return s.rowText(24).find(table) != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
    });
    kit().keys("Enter");
    kit().keys("Esc");
    enter();
    expectScriptClean();
    EXPECT_EQ(balance("1"), before);
    EXPECT_EQ(rows("A_ANLT").size(), 1u);
    EXPECT_EQ(rows("STATIST", [&](const Row& r) { return int(r.at("BR_DOK").num()) == number; }).size(), 2u);
    EXPECT_EQ(cardQty(1, "P1"), stock);
  }
  // Mended, it is saved again as it was.
  std::ofstream(dbf() / (table + ".dbf"), std::ios::binary | std::ios::trunc) << good;
  saveAgainAsItWas(number);
  EXPECT_EQ(balance("1"), before);
  EXPECT_EQ(rows("STATIST", [&](const Row& r) { return int(r.at("BR_DOK").num()) == number; }).size(), 2u);
  EXPECT_EQ(cardQty(1, "P1"), stock);
}

TEST_F(EntryTest, HeaderChecksRunEvenWhenTheFormIsLeftWithEsc) {
  ASSERT_TRUE(FAK_BAZE());
  kit().keys("Enter");
  kit().keys("Ctrl+Y").type("1").keys("Enter Enter");
  kit().keys("Enter");                          // "VELEPRODAJNA FAKTURA !"
  kit().keys("Enter").keys("Ctrl+Y").type("5").keys("Enter");  // book kind 5: refused
  kit().check("help box", [](const platform::console::Screen& s) {
    return s.rowText(5).find("VRSTE IZLAZNIH") != std::string::npos ? std::string() : "no help box";
  });
  kit().keys("Enter");                          // the help box's key
  kit().keys("Ctrl+Y").keys("Esc");             // the kind emptied, then Esc
  kit().keys("Enter");                          // help box again: an empty kind is refused
  kit().type("00").keys("Enter");
  kit().keys("Enter Enter");
  kit().keys("Ctrl+Y").type("Nitko").keys("Enter");  // not a seller: the list opens
  kit().keys("Enter");                               // the first seller chosen
  kit().keys("PgDn");
  kit().keys("Esc");                            // leaves the lines at once
  footer("0", "0");
  kit().keys("Esc");
  enter();
  expectScriptClean();
  const auto header = rows("FAKTURE");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(core::trim(header[0].at("VR3").text()), "00");
  EXPECT_EQ(core::trim(header[0].at("OPERATER").text()), "Ana Mornar");
}

}  // namespace
}  // namespace zolt::invoices::testing
