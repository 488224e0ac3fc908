// The editing of a saved invoice cut off (power, a full disk) after the line
// editor changed its lines and cards, before the save: the mark its journal
// holds makes the next open of the number, or its storno, save it first, so
// the books follow the lines to the cent; a station editing it is left alone.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "invoice_fixture.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/util.h"
#include "zolt/invoices/storno.h"
#include "zolt/lines/editor.h"
#include "zolt/warehouse/support.h"

namespace zolt::invoices::testing {
namespace {

namespace lines = partners::lines;

// 2 x 10.00 at 25 % and 1 x 4.00 at 13 %; the editing adds 1 x P3 (1.59 at 5 %).
const std::vector<RefLine> kLines = {{"2", "10.00", "0", "25"}, {"1", "4.00", "0", "13"}};
constexpr std::int64_t kSaved = 2 * 1000 * 125 / 100 + 400 * 113 / 100;
constexpr std::int64_t kAdded = 159 + 8;  // 1.59 and 7.95 cents of VAT rounded up

std::string journalOf(int n) { return core::PostingJournal::pathOf("DBFVAR", "FAK_" + std::to_string(n)); }

class EditingCutTest : public InvoiceTest {
 protected:
  static long numberOf(const Value& v) {
    return v.isNumber() ? long(v.num()) : std::atol(core::trim(v.text()).c_str());
  }
  std::vector<Row> keyed(const std::string& table, int n) {
    return rows(table, [&](const Row& r) {
      Row row = r;
      return core::trim(row["DOK"].text()) == "FAK" && numberOf(row["BR_DOK"]) == n;
    });
  }
  std::vector<Row> header(int n) {
    return rows("FAKTURE", [&](const Row& r) { return numberOf(Row(r)["BR_FAK"]) == n; });
  }
  // Invoice n saved, then opened for editing as the entry opens it: the mark
  // held, a P3 line stored (the card moved), and the run ends there.
  Invoice savedThenEdited(int n) {
    Invoice in = invoice(n, kLines);
    EXPECT_TRUE(post(in).complete);
    (void)tb::workAreas().closeAll();
    EXPECT_TRUE(FAK_BAZE());
    in.existing = true;
    EXPECT_TRUE(openLineTable(in));
    std::string why;
    EXPECT_TRUE(holdEditing(in, &why)) << why;
    lines::Context ctx = lineContext(in);
    EXPECT_TRUE(lines::findProduct("P3"));
    lines::Line l = lines::lineFromCard(ctx, *lines::activeWarehouse(), lines::DOK_IN1(ctx));
    EXPECT_TRUE(lines::storeNewLine(ctx, l));
    (void)tb::workAreas().closeAll();
    return in;
  }
  // Books hold invoice n once at `total` (header, ledger, book) with `moved` journal rows.
  void expectBooked(int n, std::int64_t total, std::size_t moved) {
    const auto h = header(n);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(cents(h[0].at("UK_IZNOS")), total);
    EXPECT_EQ(keyed("STATIST", n).size(), moved);
    const auto ledger = keyed("A_ANLT", n);
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(cents(ledger[0].at("KUPAC")), total);
    const auto book = rows("KIR", [&](const Row& r) { return numberOf(Row(r)["BR_IFA"]) == n; });
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(cents(book[0].at("UK_IZNOS")), total);
  }
};

TEST_F(EditingCutTest, AnEditingCutOffIsSavedByTheNextOpenOfItsNumber) {
  const std::int64_t before = balance("1");
  const std::int64_t p3 = cardStock(1, "P3");
  Invoice in = savedThenEdited(31);
  const std::int64_t p3Edited = cardStock(1, "P3");
  ASSERT_LT(p3Edited, p3);
  // The books still hold the save before the editing.
  expectBooked(31, kSaved, 2);

  ASSERT_TRUE(FAK_BAZE());
  EXPECT_EQ(finishCutOffPosting(31), core::finishedMessage(core::t852("fakture ") + std::to_string(31)));
  expectBooked(31, kSaved + kAdded, 3);
  EXPECT_EQ(balance("1") - before, kSaved + kAdded);
  EXPECT_EQ(cardStock(1, "P3"), p3Edited) << "the editor moved the card; the save moves it no more";
  // The save consumed the mark: nothing more to finish.
  EXPECT_FALSE(core::PostingJournal::heldIn("DBFVAR", "FAK_31", std::string(kEditingMark)));
  EXPECT_EQ(finishCutOffPosting(31), "");
  expectBooked(31, kSaved + kAdded, 3);
}

TEST_F(EditingCutTest, AStornoSavesACutOffEditingFirstAndGivesBackWhatItsLinesTook) {
  const std::int64_t before = balance("1");
  const std::int64_t p3 = cardStock(1, "P3");
  (void)savedThenEdited(32);
  ASSERT_TRUE(FAK_BAZE());
  TableUse headers(headerTable());
  ASSERT_TRUE(headers.ok());
  tb::WorkArea& h = *headers;
  (void)h.setOrder(1);
  ASSERT_TRUE(h.seek(Value::character("      32")).isOk());
  ASSERT_TRUE(h.found());
  std::string why;
  ASSERT_EQ(stornoInvoice(h, &why), StornoOutcome::Done) << why;
  EXPECT_TRUE(keyed("A_ANLT", 32).empty());
  EXPECT_EQ(balance("1"), before);
  EXPECT_EQ(cardStock(1, "P3"), p3) << "the edited line's stock comes back too";
  EXPECT_FALSE(std::filesystem::exists(journalOf(32)));
}

TEST_F(EditingCutTest, AnInvoiceBeingEditedIsLeftToItsEditor) {
  Invoice in = savedThenEdited(33);
  ASSERT_TRUE(FAK_BAZE());
  // The editor holds the line table (here, as another station holds it for itself).
  ASSERT_TRUE(openLineTable(in));
  EXPECT_EQ(finishCutOffPosting(33), "");
  closeTable(in.lineAlias);
  expectBooked(33, kSaved, 2);
  EXPECT_TRUE(core::PostingJournal::heldIn("DBFVAR", "FAK_33", std::string(kEditingMark)));
}

// The mark's writes: synced before the editing goes on; refused, the
// editing does not start and row 24 names the journal.
namespace marks {
std::vector<std::string> g_events;
bool g_refuse = false;
std::string nameOf(int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).filename().string();
}
long long write(int fd, const void* b, std::uint64_t l, std::uint64_t o) {
  if (g_refuse) {
    errno = ENOSPC;
    return -1;
  }
  g_events.push_back("W " + nameOf(fd));
  return tb::posixFileMethods().pwrite(fd, b, l, o);
}
int sync(int fd) {
  g_events.push_back("S " + nameOf(fd));
  return tb::posixFileMethods().sync(fd);
}
}  // namespace marks

TEST_F(EditingCutTest, TheMarkIsOnTheDiskBeforeTheEditingStarts) {
  Invoice in = invoice(34, kLines);
  ASSERT_TRUE(post(in).complete);
  (void)tb::workAreas().closeAll();
  tb::FileMethods m = tb::posixFileMethods();
  m.pwrite = marks::write;
  m.sync = marks::sync;
  const tb::FileMethods journals = core::journalFileMethods();
  core::setJournalFileMethods(m);
  marks::g_events.clear();
  std::string why;
  EXPECT_TRUE(holdEditing(in, &why)) << why;
  const std::vector<std::string> expected = {"W FAK_34.JRN", "S FAK_34.JRN"};
  const std::size_t first = std::min<std::size_t>(2, marks::g_events.size());
  EXPECT_EQ(std::vector<std::string>(marks::g_events.begin(), marks::g_events.begin() + long(first)), expected);

  // A disk that refuses the mark: the editing is not started, the file named.
  core::setJournalFileMethods(journals);
  Invoice other = invoice(35, kLines);
  ASSERT_TRUE(post(other).complete);
  core::setJournalFileMethods(m);
  marks::g_refuse = true;
  EXPECT_FALSE(holdEditing(other, &why));
  marks::g_refuse = false;
  core::setJournalFileMethods(journals);
  EXPECT_NE(why.find("FAK_35.JRN"), std::string::npos) << why;
}

}  // namespace
}  // namespace zolt::invoices::testing
