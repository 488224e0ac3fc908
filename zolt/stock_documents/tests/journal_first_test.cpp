// A stock document's save: its journal, with the header it will store, is
// written before the header; a save cut before the header is finished from
// it, and a journal that cannot be read whole names the document until it
// is saved again.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "document_fixture.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/net.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/kit/posting.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::documents::testing {
namespace {

struct Stop {};

class JournalFirstTest : public DocumentTest {
 protected:
  void TearDown() override {
    core::setPostingHook({});
    DocumentTest::TearDown();
  }
  std::string journalFile(const DocumentKind& k) { return (dbf() / (journalName(k, 4) + ".JRN")).string(); }
  // The document's tables and the cards, as text.
  std::string picture() {
    (void)platform::tables::workAreas().closeAll();
    std::vector<std::string> out;
    for (const char* t : {"OTPREM", "OTPR_ARH", "STATIST", "TRGOVAC", "POREZ"})
      for (const Row& r : rows(t)) {
        std::string line = std::string(t) + ":";
        for (const auto& [f, v] : r)
          line += " " + f + "=" +
                  (v.isNumber() ? std::to_string(cents(v)) : v.isDate() ? std::to_string(v.day()) : core::trim(v.text()));
        out.push_back(line);
      }
    for (const Row& r : rows("skl_3"))
      out.push_back("skl_3 " + core::trim(r.at("SIF_PRO1").text()) + " " + std::to_string(cents(r.at("SKL_KOL"))));
    std::sort(out.begin(), out.end());
    std::string s;
    for (const std::string& l : out) s += l + "\n";
    return s;
  }
  // A fresh company with retail delivery note 4 typed.
  std::string fresh(const DocumentKind& k, StockHeader& h) {
    (void)platform::tables::workAreas().closeAll();
    std::error_code ec;
    std::filesystem::remove(journalFile(k), ec);
    for (const char* t : {"OTPREM", "OTPR_ARH", "STATIST", "TRGOVAC", "POREZ"}) freshTable(t);
    stockWarehouse(3, "TRGOVINA", "M",
                   {{.code = "P1", .stock = 30, .purchase = 7.20, .wholesale = 9.58, .retail = 11.98},
                    {.code = "P2", .stock = 20, .purchase = 41.10, .wholesale = 55.00, .vat = 13}});
    const std::string alias =
        lines(k, 4, {{"P1", "TRGOVINA", {"3", "9.58", "5", "25"}}, {"P2", "TRGOVINA", {"2", "55.00", "0", "13"}}});
    h = header(k, 4, alias, 'M', 3, 2);
    h.tekst = "Prvi red\nDrugi\tred";
    return alias;
  }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(JournalFirstTest, ASaveCutBeforeItsHeaderIsFinishedFromTheJournal) {
  const DocumentKind& k = *findKind("OTP");
  StockHeader h;
  std::string alias = fresh(k, h);
  ASSERT_TRUE(saveDocument(h, alias).complete);
  const std::string expected = picture();

  alias = fresh(k, h);
  bool seen = false;
  core::setPostingHook([&](const std::string& p) {
    if (p != "+OTPREM/save") return;
    seen = true;
    // The journal holds the key, the tables and the header before the header's table does.
    const std::string text = readFile(journalFile(k));
    EXPECT_EQ(text.rfind("KEY\tOTP\t4\t", 0), 0u) << text;
    EXPECT_NE(text.find("\nHEAD\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTABLES\tOTPREM\t"), std::string::npos) << text;
    EXPECT_TRUE(rows("OTPREM").empty());
    throw Stop{};
  });
  EXPECT_THROW((void)saveDocument(h, alias), Stop);
  core::setPostingHook({});
  ASSERT_TRUE(seen) << "the header is written under the journal";
  (void)platform::tables::workAreas().closeAll();
  EXPECT_EQ(finishCutOff(k, 4), core::finishedMessage(core::t852(k.genitive) + " 4"));
  EXPECT_EQ(picture(), expected);
  const auto header = rows("OTPREM");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].at("TEKST").text(), h.tekst);
}

// Saved again with a changed line and cut off before the new header
// reached the table: the finishing stores the header the journal holds, so
// the header's totals are the lines' (not the earlier save's), to the cent,
// as an uninterrupted save again leaves them.
TEST_F(JournalFirstTest, ASaveAgainCutBeforeItsHeaderIsFinishedWithTheJournalsHeader) {
  const DocumentKind& k = *findKind("OTP");
  const auto savedAgain = [&](bool cut) {
    StockHeader h;
    std::string alias = fresh(k, h);
    EXPECT_TRUE(saveDocument(h, alias).complete);
    // The first line 3 → 5 pieces of 9.58 less 5 % (the editor moves the 2).
    tb::WorkArea& t = *core::areaOf(alias);
    (void)t.goTop();
    (void)t.replace("KOLICINA", Value::number(5));
    (void)t.replace("IZNOS", Value::number(45.51));
    (void)t.commit();
    EXPECT_EQ(warehouse::moveStock("TRGOVINA", "P1", -2), warehouse::StockMove::Done);
    const StockHeader again = header(k, 4, alias, 'M', 3, 2);
    EXPECT_GT(again.total, h.total);
    if (cut) {
      core::setPostingHook([&](const std::string& p) {
        if (p == "+OTPREM/save") throw Stop{};
      });
      EXPECT_THROW((void)saveDocument(again, alias), Stop);
      core::setPostingHook({});
      (void)platform::tables::workAreas().closeAll();
      EXPECT_EQ(finishCutOff(k, 4), core::finishedMessage(core::t852(k.genitive) + " 4"));
    } else {
      EXPECT_TRUE(saveDocument(again, alias).complete);
    }
    const auto header = rows("OTPREM");
    EXPECT_EQ(header.size(), 1u);
    EXPECT_EQ(header.empty() ? 0 : cents(header[0].at("UK_IZNOS")), again.total);
    return picture();
  };
  EXPECT_EQ(savedAgain(true), savedAgain(false));
}

// A full disk stopped the save after its header's row was appended and
// before it was filled: the finishing drops the blank row and stores the
// header once, as the uninterrupted save leaves it.
TEST_F(JournalFirstTest, AHeaderRowLeftBlankByACutOffSaveGoesWhenItIsFinished) {
  const DocumentKind& k = *findKind("OTP");
  StockHeader h;
  std::string alias = fresh(k, h);
  ASSERT_TRUE(saveDocument(h, alias).complete);
  const std::string expected = picture();

  alias = fresh(k, h);
  core::setPostingHook([&](const std::string& p) {
    if (p == "+OTPREM/save") throw Stop{};
  });
  EXPECT_THROW((void)saveDocument(h, alias), Stop);
  core::setPostingHook({});
  (void)platform::tables::workAreas().closeAll();
  {
    platform::tables::WorkAreas s;
    ASSERT_TRUE(s.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), "OTPREM")), {.alias = "CUT"}).isOk());
    ASSERT_TRUE(s.current().appendBlank().isOk());
    (void)s.current().commit();
    (void)s.closeAll();
  }
  ASSERT_EQ(rows("OTPREM").size(), 1u);
  EXPECT_EQ(finishCutOff(k, 4), core::finishedMessage(core::t852(k.genitive) + " 4"));
  EXPECT_EQ(picture(), expected);
}

TEST_F(JournalFirstTest, AJournalThatCannotBeReadWholeNamesTheDocumentUntilItIsSavedAgain) {
  const DocumentKind& k = *findKind("OTP");
  StockHeader h;
  std::string alias = fresh(k, h);
  ASSERT_TRUE(saveDocument(h, alias).complete);
  const std::string expected = picture();
  for (const char* damage : {"", "KEY\tOT"}) {
    SCOPED_TRACE(std::string("journal \"") + damage + "\"");
    alias = fresh(k, h);
    core::setPostingHook([&](const std::string& p) {
      if (p == "-OTPREM/save") throw Stop{};
    });
    EXPECT_THROW((void)saveDocument(h, alias), Stop);
    core::setPostingHook({});
    (void)platform::tables::workAreas().closeAll();
    std::ofstream(journalFile(k), std::ios::binary | std::ios::trunc) << damage;
    const std::string named = core::t852("Knjiženje ") + core::t852(k.genitive) +
                              core::t852(" 4 nije dovršeno - dokument treba ponovo snimiti.");
    EXPECT_EQ(finishCutOff(k, 4), named);
    EXPECT_EQ(finishCutOff(k, 4), named) << "named at every open until saved again";
    EXPECT_TRUE(rows("STATIST").empty());
    // Saved again from the entry, its line table open.
    core::OpenedHere open;
    ASSERT_TRUE(open.ensure(core::CompanyTable{alias, {}}, core::openWait()));
    ASSERT_TRUE(saveDocument(h, alias).complete);
    EXPECT_EQ(finishCutOff(k, 4), "");
    EXPECT_EQ(picture(), expected);
  }
}

}  // namespace
}  // namespace zolt::documents::testing
