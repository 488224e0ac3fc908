// takeover_test.cpp - delivery notes, issue slips and pro-formas taken over
// into invoices: the invoice as the source gives it, the source marked, the
// posting's journal rows; an existing number and Esc at the partner choice
// changing nothing; a second station (a process) that cannot take the same
// document again or delete it meanwhile; a taken-over document reopened
// with F10, reversed or deleted; a take-over or undo cut off at any write
// finished when the document is next touched; a unit value too wide for the
// invoice refused before the first write.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "document_fixture.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/platform/tables/file.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/core/tests/killed_run.h"
#include "zolt/kit/line_table.h"
#include "zolt/kit/posting.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/entry.h"
#include "zolt/kit/module_tables.h"
#include "zolt/stock_documents/register.h"
#include "zolt/invoices/entry.h"
#include "zolt/invoices/footer.h"
#include "zolt/invoices/posting.h"
#include "zolt/invoices/tables.h"
#include "zolt/invoices/take_over.h"
#include "zolt/system_tests/reconcile/reconcile.h"

namespace zolt::invoices::testing {
namespace {

namespace fs = std::filesystem;
using documents::DocumentKind;
using documents::testing::DocLine;
using documents::testing::DocumentTest;
using documents::testing::Row;
using platform::Value;

constexpr int kInvoice = 120;

class InvoiceTakeOverTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    if (HasFatalFailure()) return;
    core::setVarText("R1_R2", "1");
    for (const char* t : {"FAKTURE", "FAKT_ARH", "KIR"}) freshTable(t);
    for (const fs::directory_entry& e : fs::directory_iterator(dbf())) {
      const std::string f = core::upper(e.path().filename().string());
      if (f.rfind("FA_", 0) == 0) fs::remove(e.path());
    }
    footer_.fill(std::string(78, ' '));
    footer_[0] = "Hvala na povjerenju";
  }

  // Saves source document n of `kind` ('O', 'I', 'P') in the warehouse of
  // `warehouseKind`, with two lines, and makes that warehouse the active one.
  void saveSource(char kind, long n, char warehouseKind) {
    const DocumentKind& k = sourceKind(kind);
    const std::string w = warehouseKind == 'A' ? "MATERIJAL" : warehouseKind == 'M' ? "TRGOVINA" : "VELEPROD";
    const std::string a = warehouseKind == 'A' ? "M1" : "P1", b = warehouseKind == 'A' ? "M2" : "P2";
    setWarehouse(w, warehouseNumber(warehouseKind));
    core::setVarText("VRSKL", std::string(1, warehouseKind));
    const std::string alias = lines(k, n, {{a, w, {"3", "10.00", "10", "25"}}, {b, w, {"2", "55.00", "0", "13"}}});
    const documents::SaveResult r = documents::saveDocument(header(k, n, alias, warehouseKind, 3), alias);
    ASSERT_TRUE(r.complete) << r.failedTable;
    core::closeTable(alias);
  }
  static int warehouseNumber(char warehouseKind) { return warehouseKind == 'A' ? 4 : warehouseKind == 'M' ? 3 : 1; }

  // Posts the invoice as its entry would after the take-over.
  PostingResult postTakenOver(char kind, int number, char warehouseKind) {
    Invoice inv;
    inv.number = number;
    inv.existing = true;
    inv.partnerFile = "adr_1";
    inv.partnerCode = "1";
    inv.vr3 = "00";
    inv.datFak = platform::dates::today();
    inv.datOtp = inv.datFak;
    inv.vrskl = std::string(1, warehouseKind);
    inv.mbrprod = warehouseKind == 'M' ? "1" : "";
    inv.r1r2 = "1";
    inv.lineAlias = core::upper(lineTableName(number));
    EXPECT_TRUE(openLineTable(inv));
    const std::optional<Totals> t = footerTotals(inv.lineAlias, 0, 0);
    EXPECT_TRUE(t);
    if (t) inv.totals = *t;
    const PostingResult r = kind == 'P' ? FAK_POH(inv) : FAK_POH3(inv, TakeOverSource{kind, 15});
    core::closeTable(inv.lineAlias);
    return r;
  }

  // Invoice `number` read back as the invoice entry reopens it, then saved.
  PostingResult saveReopened(int number, char warehouseKind) {
    Invoice inv;
    core::TableUse h(headerTable());
    EXPECT_TRUE(h.ok());
    if (!h.ok()) return {};
    for ((void)h->goTop(); !h->eof() && int(h->get("BR_FAK").num()) != number; (void)h->skip(1)) {
    }
    FAK_REV(inv);
    inv.number = number;
    inv.existing = true;
    inv.partnerFile = "adr_1";
    inv.partnerCode = "1";
    inv.mbrprod = warehouseKind == 'M' ? "1" : "";
    inv.lineAlias = core::upper(lineTableName(number));
    EXPECT_TRUE(openLineTable(inv));
    if (const std::optional<Totals> t = footerTotals(inv.lineAlias, inv.ukRab, inv.sktoPp)) inv.totals = *t;
    const PostingResult r = postInvoice(inv);
    core::closeTable(inv.lineAlias);
    return r;
  }

  std::int64_t cardField(int warehouse, const std::string& code, const char* field) {
    for (Row& r : rows("skl_" + std::to_string(warehouse)))
      if (core::trim(r["SIF_PRO1"].text()) == code) return cents(r[field]);
    return -1;
  }
  std::vector<Row> journal(const char* dok, long n) {
    return rows("STATIST", [&](const Row& r) { return is(r, "DOK", dok) && long(r.at("BR_DOK").num()) == n; });
  }
  bool takenOver(char kind, long n) {
    const DocumentKind& k = sourceKind(kind);
    for (const Row& r : rows(std::string(k.header.name)))
      if (long(r.at(std::string(k.numberField)).num()) == n) return r.at("PREU").flag();
    ADD_FAILURE() << "no source " << n;
    return false;
  }
  bool lineTableExists(int number) { return fs::exists(dbf() / ("FA_" + std::to_string(number) + ".dbf")); }
  // Everything a take-over may touch, as another station reads it.
  std::string snapshot() {
    std::string s;
    for (const char* t : {"OTPREM", "IZDAT", "PREDRAC", "FAKTURE", "TRGOVAC", "STATIST", "skl_1", "skl_3", "skl_4"})
      for (const Row& r : rows(t)) {
        s += t;
        for (const auto& [f, v] : r)
          s += "|" + f + "=" + (v.isNumber() ? std::to_string(v.num()) : v.isDate() ? std::to_string(v.day()) : v.text()) +
               (v.isLogical() ? (v.flag() ? "T" : "F") : "");
        s += "\n";
      }
    return s + (lineTableExists(kInvoice) ? "FA_120" : "");
  }

  // A creation: "" when made, else its message.
  std::string created(const TakeOverSource& src, int number, const std::array<std::string, 6>& footer) {
    const TakeOverOutcome o = createFromSource(src, number, footer);
    return o.result == TakeOverResult::Created ? std::string() : "refused: " + partners::testing::utf8(o.message);
  }

  // Every file of the company's table folder, byte for byte.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(dbf())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }
  // The folder as `start` was, every table closed; a keyboard with `escs`
  // Esc keys (a refused write waits as behind a lock until Esc).
  void restore(const std::map<std::string, std::string>& start, int escs = 40) {
    (void)tb::workAreas().closeAll();
    for (const fs::directory_entry& e : fs::directory_iterator(dbf()))
      if (e.is_regular_file() && !start.count(e.path().filename().string())) fs::remove(e.path());
    for (const auto& [name, content] : start) std::ofstream(dbf() / name, std::ios::binary | std::ios::trunc) << content;
    freshKeyboard(escs);
  }
  void freshKeyboard(int escs) {
    kit_.reset();
    kit_ = std::make_unique<platform::console::TestKit>();
    for (int i = 0; i < escs; ++i) kit().keys("Esc");
  }

  std::array<std::string, 6> footer_;
};

TEST_F(InvoiceTakeOverTest, EachSourceBecomesAnInvoiceAndItsPostingReplacesOrKeepsTheMovements) {
  struct Case {
    char kind, warehouseKind;
    const char* dok;          // the source's journal kind
    std::size_t sourceRowsAfter;  // its journal rows after the invoice's posting
    std::size_t invoiceRows;      // the invoice's "FAK" rows
    std::int64_t stockChange;     // of the first card, by take-over and posting (hundredths)
  };
  const Case cases[] = {
      {'O', 'V', "OTP", 0, 2, 0},
      {'O', 'M', "OTP", 0, 2, 0},
      {'I', 'A', "IZD", 2, 0, 0},
      {'P', 'V', "", 0, 2, -300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + c.warehouseKind);
    (void)tb::workAreas().closeAll();
    for (const char* t : {"OTPREM", "OTPR_ARH", "IZDAT", "IZD_ARH", "PREDRAC", "FAKTURE", "FAKT_ARH", "KIR", "STATIST",
                          "TRGOVAC", "POREZ", "A_ANLT"})
      freshTable(t);
    saveSource(c.kind, 15, c.warehouseKind);
    if (HasFatalFailure()) return;
    const int wn = warehouseNumber(c.warehouseKind);
    const std::string first = c.warehouseKind == 'A' ? "M1" : "P1";
    const std::int64_t stock = cardQty(wn, first), reserved = cardField(wn, first, "REZ_KOL");
    if (c.kind == 'P') {
      EXPECT_EQ(reserved, 300);
    }
    const Row source = rows(std::string(sourceKind(c.kind).header.name))[0];

    const TakeOverOutcome o = createFromSource({c.kind, 15}, kInvoice, footer_);
    ASSERT_EQ(o.result, TakeOverResult::Created) << partners::testing::utf8(o.message);
    EXPECT_TRUE(takenOver(c.kind, 15));
    const std::vector<Row> hs = rows("FAKTURE");
    ASSERT_EQ(hs.size(), 1u);
    const Row& h = hs[0];
    EXPECT_EQ(int(h.at("BR_FAK").num()), kInvoice);
    EXPECT_EQ(h.at("DAT_FAK").day(), platform::dates::today());
    EXPECT_EQ(core::trim(h.at("BR_OTP").text()), c.kind == 'O' ? "15" : "");
    EXPECT_EQ(core::trim(h.at("SIF_STR").text()), "1");
    EXPECT_EQ(h.at("NAZ_STR").text(), source.at("NAZ_STR").text());
    EXPECT_EQ(cents(h.at("UK_IZNOS")), cents(source.at("UK_IZNOS")));
    EXPECT_EQ(cents(h.at("POREZ")), cents(source.at("POREZ")));
    EXPECT_EQ(core::trim(h.at("PODN1").text()), "Hvala na povjerenju");
    EXPECT_EQ(core::trim(h.at("STATUS").text()), "P");
    EXPECT_EQ(core::trim(h.at("SKL_VR").text()), std::string(1, c.warehouseKind));
    // The document discount goes over where the source has one (the slip has none).
    EXPECT_EQ(h.at("RABAT2").num(), c.kind == 'I' ? 0.0 : 3.0);
    const std::vector<Row> ls = rows("FA_" + std::to_string(kInvoice));
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(core::trim(ls[0].at("SIF_PRO1").text()), first);
    EXPECT_EQ(cents(ls[0].at("KOLICINA")), 300);
    EXPECT_EQ(cents(ls[0].at("CIJENA")), 1000);
    EXPECT_EQ(cents(ls[0].at("RABAT")), 1000);
    // 3 × 10.00 less 10 % with 25 % VAT: 33.75; a slip's or pro-forma's unit
    // value is the amount by the quantity (11.25), its purchase price the card's.
    EXPECT_EQ(cents(ls[0].at("IZNOS")), 3375);
    if (c.kind != 'O') {
      EXPECT_EQ(cents(ls[0].at("VELVR")), 1125);
      EXPECT_EQ(cents(ls[0].at("NABVR")), c.warehouseKind == 'A' ? 40 : 720);
    }
    if (c.kind == 'P') {
      EXPECT_EQ(cardField(wn, first, "REZ_KOL"), 0);
      EXPECT_EQ(cardQty(wn, first), stock - 300);
    }
    if (c.warehouseKind == 'M') {
      EXPECT_TRUE(rows("TRGOVAC", [](const Row& r) { return is(r, "OPIS", "MALOPRODAJNA OTPREMNICA"); }).empty());
    }

    const PostingResult p = postTakenOver(c.kind, kInvoice, c.warehouseKind);
    ASSERT_TRUE(p.complete) << p.failedTable;
    if (*c.dok) {
      EXPECT_EQ(journal(c.dok, 15).size(), c.sourceRowsAfter);
    }
    EXPECT_EQ(journal("FAK", kInvoice).size(), c.invoiceRows);
    EXPECT_EQ(cardQty(wn, first), stock + c.stockChange);
    if (c.kind == 'P') {
      EXPECT_EQ(cardField(wn, first, "REZ_KOL"), 0);
    }

    // Reopened later through the invoice entry and saved again: the source
    // comes back from the header, so a slip's goods do not move a second time.
    const PostingResult again = saveReopened(kInvoice, c.warehouseKind);
    ASSERT_TRUE(again.complete) << again.failedTable;
    if (*c.dok) {
      EXPECT_EQ(journal(c.dok, 15).size(), c.sourceRowsAfter);
    }
    EXPECT_EQ(journal("FAK", kInvoice).size(), c.invoiceRows);
    EXPECT_EQ(cardQty(wn, first), stock + c.stockChange);
  }
}

TEST_F(InvoiceTakeOverTest, AnExistingInvoiceNumberEndsTheListWithNothingMarked) {
  saveSource('P', 15, 'V');
  ASSERT_EQ(created({'P', 15}, kInvoice, footer_), "");
  ASSERT_TRUE(undoTakeOver({'P', 15}, kInvoice));  // the number stays used: its header is marked deleted
  // Another invoice of that number.
  {
    core::OpenedHere opened;
    ASSERT_TRUE(opened.ensure(headerTable(), 0));
    tb::WorkArea& f = *core::areaOf(headerTable().alias());
    ASSERT_TRUE(f.appendBlank().isOk());
    (void)f.replace("BR_FAK", Value::number(kInvoice));
    (void)f.replace("STATUS", Value::character("P"));
    (void)f.unlock();
    (void)f.commit();
  }
  const std::string before = snapshot();
  // Directly: refused before anything is written.
  const TakeOverOutcome o = createFromSource({'P', 15}, kInvoice, footer_);
  EXPECT_EQ(o.result, TakeOverResult::NumberExists);
  EXPECT_EQ(partners::testing::utf8(o.message), "Uneseni broj fakture već postoji !");
  EXPECT_EQ(snapshot(), before);
  // Through the list: Enter on the pro-forma, "Da", the number typed, the message.
  ASSERT_TRUE(FAK_BAZE());
  kit().keys("Enter Enter").keys("Ctrl+Y").type(std::to_string(kInvoice)).keys("Enter").keys("Enter");
  FAK_PRPR();
  EXPECT_TRUE(kit().scriptDone()) << kit().dump();
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(takenOver('P', 15));
}

TEST_F(InvoiceTakeOverTest, EscAtThePartnerChoiceLeavesEveryTableAsBefore) {
  struct Case {
    char kind, warehouseKind;
  };
  for (const Case c : {Case{'P', 'V'}, Case{'O', 'M'}}) {
    SCOPED_TRACE(std::string(1, c.kind) + c.warehouseKind);
    (void)tb::workAreas().closeAll();  // FAK_BAZE's tables of the last round
    for (const char* t : {"OTPREM", "PREDRAC", "FAKTURE", "STATIST", "TRGOVAC", "POREZ"}) freshTable(t);
    saveSource(c.kind, 15, c.warehouseKind);
    if (HasFatalFailure()) return;
    const std::string before = snapshot();
    ASSERT_TRUE(FAK_BAZE());
    kit().keys("Esc Esc");  // the partner choice: its search, then the card found by the name
    TakeOverOutcome o;
    try {
      o = takeOver({c.kind, 15}, kInvoice, footer_);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << kit().dump();
    }
    EXPECT_EQ(o.result, TakeOverResult::Created);
    EXPECT_TRUE(kit().scriptDone()) << kit().dump();
    EXPECT_FALSE(current().postingRan);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(lineTableExists(kInvoice));
    // Taken over again afterwards as if nothing had happened.
    EXPECT_EQ(created({c.kind, 15}, kInvoice + 1, footer_), "");
  }
}

TEST_F(InvoiceTakeOverTest, ASecondStationWhoseListStillShowsTheDocumentGetsTheMessage) {
  saveSource('P', 15, 'V');
  const std::int64_t stock = cardQty(1, "P1");
  fs::remove(dir_ / "release");
  auto other = startStation({"list", "P", "15", std::to_string(kInvoice + 1)}, "takeover_station");
  ASSERT_TRUE(other->readUntil("SHOWN 15")) << other->output();
  ASSERT_EQ(created({'P', 15}, kInvoice, footer_), "");
  std::ofstream(dir_ / "release").put('x');
  ASSERT_TRUE(other->readUntil("REFUSED")) << other->output();
  EXPECT_EQ(other->finish(), 0);
  EXPECT_NE(other->output().find("REFUSED DOKUMENT JE VEĆ PREUZET U FAKTURU !"), std::string::npos) << other->output();
  EXPECT_EQ(rows("FAKTURE").size(), 1u);
  EXPECT_FALSE(lineTableExists(kInvoice + 1));
  EXPECT_EQ(cardQty(1, "P1"), stock - 300);
  EXPECT_EQ(cardField(1, "P1", "REZ_KOL"), 0);
}

TEST_F(InvoiceTakeOverTest, ATakeOverAndADeletionOfOneOfferOnTwoStationsEndWithExactlyOneDone) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    (void)tb::workAreas().closeAll();
    for (const char* t : {"PREDRAC", "FAKTURE"}) freshTable(t);
    for (const fs::directory_entry& e : fs::directory_iterator(dbf()))
      if (core::upper(e.path().filename().string()).rfind("FA_", 0) == 0) fs::remove(e.path());
    const std::int64_t stock = cardQty(1, "P1");
    saveSource('P', 15, 'V');
    fs::remove(dir_ / "release");
    auto other = startStation({"delete", "P", "15"}, "takeover_station");
    std::ofstream(dir_ / "release").put('x');
    // The rounds start the two at the same moment, a little earlier or later.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
    const TakeOverOutcome o = createFromSource({'P', 15}, kInvoice, footer_);
    EXPECT_EQ(other->finish(), 0);
    const bool deleted = other->output().find("DONE") != std::string::npos;
    const bool created = o.result == TakeOverResult::Created;
    EXPECT_NE(deleted, created) << other->output() << partners::testing::utf8(o.message);
    EXPECT_EQ(rows("FAKTURE").size(), created ? 1u : 0u);
    EXPECT_EQ(rows("PREDRAC").size(), deleted ? 0u : 1u);
    EXPECT_EQ(cardField(1, "P1", "REZ_KOL"), 0);
    EXPECT_EQ(cardQty(1, "P1"), created ? stock - 300 : stock);
    if (created) {
      ASSERT_TRUE(undoTakeOver({'P', 15}, kInvoice));
    }
    if (created) {
      EXPECT_EQ(cardQty(1, "P1"), stock);
    }
    // The pro-forma deleted or its take-over undone: released either way.
    if (!deleted) {
      ASSERT_TRUE(documents::stornoDocument(sourceKind('P'), 15).complete);
    }
    EXPECT_EQ(cardField(1, "P1", "REZ_KOL"), 0);
  }
}

TEST_F(InvoiceTakeOverTest, F10OnATakenOverDocumentShowsItsLinesAndRewritesOnlyTheHeader) {
  documents::registerDocumentRoutines();
  core::setVarText("VR_OTP", "1");
  struct Case {
    char kind;
    const char* afterF10;  // the keys from the header on
  };
  const Case cases[] = {
      // Note: the warehouse notice, the header, lines (Del and Enter change
      // nothing), footer box and lines, the print without prices, the prompt.
      {'O', "Enter PgDn Del Enter Down Del Esc Enter Enter Enter Enter PgDn Enter Esc Esc"},
      {'P', "PgDn Del Enter Down Del Esc Enter Enter Enter Enter PgDn Esc Esc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const DocumentKind& k = sourceKind(c.kind);
    saveSource(c.kind, 15, 'V');
    ASSERT_EQ(created({c.kind, 15}, kInvoice + int(c.kind), footer_), "");
    const std::size_t journalRows = rows("STATIST").size(), archiveRows = rows("OTPR_ARH").size();
    const std::int64_t p1 = cardQty(1, "P1"), reserved = cardField(1, "P1", "REZ_KOL");
    const std::vector<Row> before = rows(documents::lineTableName(k, 15));
    kit().keys("Ctrl+Y").type("15").keys("Enter");
    kit().keys("Enter");        // "… s navedenim brojem već postoji!"
    kit().keys("Enter Enter");  // the partner, "Da"
    kit().keys("F10");          // "… JE PREUZETA U FAKTURU - NE MOŽE SE MIJENJATI! (F10)"
    kit().keys(c.afterF10);
    ASSERT_TRUE(documents::openModuleTables(k));
    try {
      documents::numberEntry(k);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << kit().dump();
    }
    EXPECT_TRUE(kit().scriptDone()) << kit().dump();
    core::closeTable(core::upper(std::string(k.header.name)));
    EXPECT_EQ(rows("STATIST").size(), journalRows);
    EXPECT_EQ(rows("OTPR_ARH").size(), archiveRows);
    EXPECT_EQ(cardQty(1, "P1"), p1);
    EXPECT_EQ(cardField(1, "P1", "REZ_KOL"), reserved);
    const std::vector<Row> after = rows(documents::lineTableName(k, 15));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(cents(after[i].at("KOLICINA")), cents(before[i].at("KOLICINA")));
    EXPECT_TRUE(takenOver(c.kind, 15));
    EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", documents::journalName(k, 15)));
  }
}

TEST_F(InvoiceTakeOverTest, ATakenOverNoteIsReversedWithoutStockAndATakenOverSlipIsNotDeleted) {
  saveSource('O', 15, 'V');
  ASSERT_EQ(created({'O', 15}, kInvoice, footer_), "");
  ASSERT_TRUE(postTakenOver('O', kInvoice, 'V').complete);
  const std::int64_t p1 = cardQty(1, "P1");
  const documents::SaveResult r = documents::stornoDocument(sourceKind('O'), 15);
  EXPECT_TRUE(r.complete) << r.failedTable;
  EXPECT_TRUE(rows("OTPREM").empty());
  EXPECT_EQ(cardQty(1, "P1"), p1);
  EXPECT_TRUE(journal("S.O", 15).empty());
  EXPECT_EQ(journal("FAK", kInvoice).size(), 2u);

  saveSource('I', 16, 'A');
  ASSERT_EQ(created({'I', 16}, kInvoice + 1, footer_), "");
  const std::int64_t m1 = cardQty(4, "M1");
  const documents::SaveResult d = documents::stornoDocument(sourceKind('I'), 16);
  EXPECT_FALSE(d.complete);
  EXPECT_EQ(partners::testing::utf8(d.failedTable), "IZDATNICA JE PREUZETA U FAKTURU - NE MOŽE SE BRISATI !");
  EXPECT_EQ(rows("IZDAT").size(), 1u);
  EXPECT_EQ(journal("IZD", 16).size(), 2u);
  EXPECT_EQ(cardQty(4, "M1"), m1);
}

// Table writes fail from the Nth on, as a full disk or a killed process
// leaves them.
int g_writes = 0, g_failFrom = 0;
long long failingWrite(int fd, const void* buf, std::uint64_t len, std::uint64_t off) {
  if (g_failFrom > 0 && ++g_writes >= g_failFrom) {
    errno = EIO;
    return -1;
  }
  return tb::posixFileMethods().pwrite(fd, buf, len, off);
}

// A creation (and an undo) stopped at its Nth write, for every N, then the
// document touched again: the cut-off run is finished first and said so, and
// the tables end exactly as after one uninterrupted run.
TEST_F(InvoiceTakeOverTest, ATakeOverOrUndoCutOffAtAnyWriteIsFinishedWhenTheDocumentIsTouchedAgain) {
  struct Case {
    char kind, warehouseKind;
    const char* finished;  // the row-24 message of a finished creation
  };
  const Case cases[] = {
      {'P', 'V', "Prekinuto knjiženje preuzimanja predračuna 15 je dovršeno."},
      {'O', 'M', "Prekinuto knjiženje preuzimanja otpremnice 15 je dovršeno."},
  };
  tb::FileMethods counting = tb::fileMethods();
  counting.pwrite = failingWrite;
  using Files = std::map<std::string, std::string>;
  const auto files = [&] {
    Files out;
    for (const fs::directory_entry& e : fs::directory_iterator(dbf())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  };
  const auto restore = [&](const Files& start) {
    (void)tb::workAreas().closeAll();
    for (const fs::directory_entry& e : fs::directory_iterator(dbf()))
      if (e.is_regular_file() && !start.count(e.path().filename().string())) fs::remove(e.path());
    for (const auto& [name, content] : start) std::ofstream(dbf() / name, std::ios::binary | std::ios::trunc) << content;
    // A refused write waits as behind a lock until Esc, as the user ends it.
    kit_.reset();
    kit_ = std::make_unique<platform::console::TestKit>();
    for (int i = 0; i < 40; ++i) kit().keys("Esc");
  };
  const auto journalLeft = [](char kind, const char* suffix) {
    return core::PostingJournal::leftBehind("DBFVAR", documents::journalName(sourceKind(kind), 15) + suffix);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + c.warehouseKind);
    (void)tb::workAreas().closeAll();
    for (const char* t : {"OTPREM", "PREDRAC", "FAKTURE", "STATIST", "TRGOVAC", "POREZ"}) freshTable(t);
    saveSource(c.kind, 15, c.warehouseKind);
    if (HasFatalFailure()) return;
    (void)tb::workAreas().closeAll();
    const Files start = files();

    // The creation, uninterrupted: what every cut-off one must end as, and its writes.
    g_writes = 0;
    g_failFrom = 1 << 30;
    {
      tb::FileMethodsGuard guard(counting);
      ASSERT_EQ(created({c.kind, 15}, kInvoice, footer_), "");
    }
    const int writes = g_writes;
    const std::string taken = snapshot();
    ASSERT_GT(writes, 5);
    for (int n = 1; n <= writes && !HasFatalFailure(); ++n) {
      SCOPED_TRACE("creation cut at write " + std::to_string(n));
      restore(start);
      g_writes = 0;
      g_failFrom = n;
      {
        tb::FileMethodsGuard guard(counting);
        (void)createFromSource({c.kind, 15}, kInvoice, footer_);
        (void)tb::workAreas().closeAll();  // as a killed process: nothing more reaches the disk
      }
      g_failFrom = 0;
      const bool left = journalLeft(c.kind, "_TO");
      const TakeOverOutcome again = createFromSource({c.kind, 15}, kInvoice, footer_);
      if (left) {
        EXPECT_EQ(again.result, TakeOverResult::Finished);
        EXPECT_EQ(partners::testing::utf8(again.message), c.finished);
      }
      EXPECT_FALSE(journalLeft(c.kind, "_TO"));
      EXPECT_EQ(snapshot(), taken);
      // Taken over once: a further touch finds it taken over.
      EXPECT_EQ(createFromSource({c.kind, 15}, kInvoice, footer_).result, TakeOverResult::TakenOver);
    }

    // The undo, uninterrupted, after an uninterrupted creation.
    restore(start);
    ASSERT_EQ(created({c.kind, 15}, kInvoice, footer_), "");
    g_writes = 0;
    g_failFrom = 1 << 30;
    {
      tb::FileMethodsGuard guard(counting);
      ASSERT_TRUE(undoTakeOver({c.kind, 15}, kInvoice));
    }
    const int undoWrites = g_writes;
    const std::string undone = snapshot();
    ASSERT_GT(undoWrites, 5);
    RecordProperty(std::string("writes_") + c.kind, std::to_string(writes) + " / " + std::to_string(undoWrites));
    for (int n = 1; n <= undoWrites && !HasFatalFailure(); ++n) {
      SCOPED_TRACE("undo cut at write " + std::to_string(n));
      restore(start);
      ASSERT_EQ(created({c.kind, 15}, kInvoice, footer_), "");
      g_writes = 0;
      g_failFrom = n;
      bool done = false;
      {
        tb::FileMethodsGuard guard(counting);
        done = undoTakeOver({c.kind, 15}, kInvoice);
        (void)tb::workAreas().closeAll();
      }
      g_failFrom = 0;
      if (journalLeft(c.kind, "_TU")) {
        // The list touches the document again: the undo is finished, nothing else done.
        const TakeOverOutcome again = createFromSource({c.kind, 15}, kInvoice + 1, footer_);
        EXPECT_EQ(again.result, TakeOverResult::Finished);
        EXPECT_EQ(partners::testing::utf8(again.message),
                  std::string("Prekinuto knjiženje poništavanja preuzimanja ") +
                      (c.kind == 'P' ? "predračuna" : "otpremnice") + " 15 je dovršeno.");
      } else if (!done) {
        EXPECT_TRUE(undoTakeOver({c.kind, 15}, kInvoice));  // stopped before its first write
      }
      EXPECT_FALSE(journalLeft(c.kind, "_TU"));
      EXPECT_EQ(snapshot(), undone);
      EXPECT_FALSE(lineTableExists(kInvoice + 1));
    }
  }
  errors_.clear();
}

// An undo cut off by a killed program, finished by another station opening
// the document in its own entry: the cards get back the last-issue dates and
// the retail note its trade-book row as they were before the take-over,
// though the tables the station reads were already changed.
TEST_F(InvoiceTakeOverTest, AnUndoCutOffAndFinishedElsewhereRestoresWhatTheCreationFound) {
  tb::FileMethods counting = tb::fileMethods();
  counting.pwrite = failingWrite;
  const platform::DayNumber longAgo = platform::dates::fromYmd(2020, 1, 6);
  for (const char kind : {'O', 'P'}) {
    SCOPED_TRACE(std::string(1, kind));
    const char warehouseKind = kind == 'O' ? 'M' : 'V';
    const std::string cards = "skl_" + std::to_string(warehouseNumber(warehouseKind));
    const auto start = [&] {
      (void)tb::workAreas().closeAll();
      for (const char* t : {"OTPREM", "PREDRAC", "FAKTURE", "STATIST", "TRGOVAC", "POREZ"}) freshTable(t);
      for (const fs::directory_entry& e : fs::directory_iterator(dbf()))
        if (core::upper(e.path().filename().string()).rfind("FA_", 0) == 0) fs::remove(e.path());
      saveSource(kind, 15, warehouseKind);
      // Last issued long ago: the take-over's day differs from it.
      {
        core::TableUse c(core::CompanyTable{cards, {}});
        ASSERT_TRUE(c.ok());
        for ((void)c->goTop(); !c->eof(); (void)c->skip(1)) {
          ASSERT_TRUE(c->lockRecord().isOk());
          (void)c->replace("DAT_IZL", Value::date(longAgo));
          (void)c->unlock();
        }
        (void)c->writeOut();
      }
      (void)tb::workAreas().closeAll();
      // A refused write waits as behind a lock until Esc, as the user ends it.
      kit_.reset();
      kit_ = std::make_unique<platform::console::TestKit>();
      for (int i = 0; i < 40; ++i) kit().keys("Esc");
    };
    start();
    if (HasFatalFailure()) return;
    const std::string before = snapshot();
    ASSERT_EQ(created({kind, 15}, kInvoice, footer_), "");
    g_writes = 0;
    g_failFrom = 1 << 30;
    {
      tb::FileMethodsGuard guard(counting);
      ASSERT_TRUE(undoTakeOver({kind, 15}, kInvoice));
    }
    const int undoWrites = g_writes;
    EXPECT_EQ(snapshot(), before);
    for (int n = 1; n <= undoWrites && !HasFatalFailure(); ++n) {
      SCOPED_TRACE("undo cut at write " + std::to_string(n));
      start();
      const std::string found = snapshot();
      ASSERT_EQ(created({kind, 15}, kInvoice, footer_), "");
      g_writes = 0;
      g_failFrom = n;
      {
        tb::FileMethodsGuard guard(counting);
        (void)undoTakeOver({kind, 15}, kInvoice);
        (void)tb::workAreas().closeAll();  // the program is gone
      }
      g_failFrom = 0;
      const std::string journal = documents::journalName(sourceKind(kind), 15) + "_TU";
      if (!core::PostingJournal::leftBehind("DBFVAR", journal)) continue;  // stopped before its first record
      auto other = startStation({"open", std::string(1, kind), "15"}, "takeover_station");
      EXPECT_EQ(other->finish(), 0);
      EXPECT_NE(other->output().find(std::string("OPENED Prekinuto knjiženje poništavanja preuzimanja ") +
                                     (kind == 'P' ? "predračuna" : "otpremnice") + " 15 je dovršeno."),
                std::string::npos)
          << other->output();
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
      EXPECT_EQ(snapshot(), found);
    }
  }
  errors_.clear();
}

TEST_F(InvoiceTakeOverTest, TheListFinishesACutOffTakeOverOfTheChosenDocumentAndSaysSoOnRow24) {
  saveSource('P', 15, 'V');
  const std::int64_t stock = cardQty(1, "P1");
  // The run stops after the invoice's lines, as a killed program leaves it.
  core::setPostingHook([](const std::string& k) {
    if (k.rfind("-", 0) == 0 && k.find("/fill") != std::string::npos) throw core::PostingStopped{};
  });
  EXPECT_EQ(createFromSource({'P', 15}, kInvoice, footer_).result, TakeOverResult::Failed);
  core::setPostingHook({});
  const std::string journal = documents::journalName(sourceKind('P'), 15) + "_TO";
  ASSERT_TRUE(core::PostingJournal::leftBehind("DBFVAR", journal));
  ASSERT_TRUE(FAK_BAZE());
  // Enter on the pro-forma and "Da": the cut-off run is finished, no number asked.
  kit().keys("Enter Enter").expectRowContains(24, "Prekinuto knjiženje preuzimanja predračuna 15 je dovršeno.");
  kit().keys("Enter Esc");
  FAK_PRPR();
  EXPECT_TRUE(kit().scriptDone()) << kit().dump();
  EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
  EXPECT_TRUE(takenOver('P', 15));
  EXPECT_EQ(rows("FAKTURE").size(), 1u);
  EXPECT_EQ(rows("FA_" + std::to_string(kInvoice)).size(), 2u);
  EXPECT_EQ(cardQty(1, "P1"), stock - 300);
  EXPECT_EQ(cardField(1, "P1", "REZ_KOL"), 0);
}

// A source line whose unit value does not fit the invoice line's field (a
// pro-forma line of 0.01 pieces whose amount came in from elsewhere) refuses
// the take-over before its first write, with the amount's message.
TEST_F(InvoiceTakeOverTest, AUnitValueTooWideForTheInvoiceLineRefusesTheTakeOverWithNothingWritten) {
  saveSource('P', 15, 'V');
  if (HasFatalFailure()) return;
  {
    core::TableUse lines(core::CompanyTable{documents::lineTableName(sourceKind('P'), 15), {}});
    ASSERT_TRUE(lines.ok());
    ASSERT_TRUE(lines->goTop().isOk());
    ASSERT_TRUE(lines->lockRecord().isOk());
    // 999,999,999,999.99 by 0.01: 99,999,999,999,999.00 for a field of at most 9,999,999,999,999.99.
    (void)lines->replace("KOLICINA", Value::number(0.01));
    (void)lines->replace("IZNOS", Value::number(999999999999.99));
    (void)lines->unlock();
    ASSERT_TRUE(lines->writeOut().isOk());
  }
  (void)tb::workAreas().closeAll();
  const std::string before = snapshot();
  const std::int64_t reserved = cardField(1, "P1", "REZ_KOL");
  const TakeOverOutcome o = createFromSource({'P', 15}, kInvoice, footer_);
  EXPECT_EQ(o.result, TakeOverResult::Failed);
  EXPECT_EQ(partners::testing::utf8(o.message), "Iznos fakture je prevelik (najviše 9,999,999,999,999.99) !");
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(takenOver('P', 15));
  EXPECT_FALSE(lineTableExists(kInvoice));
  EXPECT_EQ(cardField(1, "P1", "REZ_KOL"), reserved);
  EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", documents::journalName(sourceKind('P'), 15) + "_TO"));
}

// A take-over and its undo cut off at every write, each finished by the next
// touch of the document: its list while the list still shows it (the message
// on row 24), else its own menu. The tables end as one run leaves them, to
// figures computed here: the invoice's header and lines once, the mark, the
// cards' stock and reservation moved once, a retail note's trade-book row
// gone once and back once with its own trade number.
TEST_F(InvoiceTakeOverTest, ATakeOverAndItsUndoCutAtEveryWriteLeaveEveryRowOnceAndEveryTotalMovedOnce) {
  registerTakeOverRoutines();
  struct Case {
    char kind, warehouseKind;
    std::int64_t sold[2];  // hundredths of each card's stock (and reservation) the take-over sells
  };
  const Case cases[] = {{'P', 'V', {300, 200}}, {'O', 'M', {0, 0}}, {'I', 'A', {0, 0}}};
  tb::FileMethods counting = tb::fileMethods();
  counting.pwrite = failingWrite;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + c.warehouseKind);
    (void)tb::workAreas().closeAll();
    for (const char* t : {"OTPREM", "IZDAT", "PREDRAC", "FAKTURE", "STATIST", "TRGOVAC", "POREZ"}) freshTable(t);
    for (const fs::directory_entry& e : fs::directory_iterator(dbf()))
      if (core::upper(e.path().filename().string()).rfind("FA_", 0) == 0) fs::remove(e.path());
    saveSource(c.kind, 15, c.warehouseKind);
    if (HasFatalFailure()) return;
    (void)tb::workAreas().closeAll();
    const int wn = warehouseNumber(c.warehouseKind);
    const std::string codes[2] = {c.warehouseKind == 'A' ? "M1" : "P1", c.warehouseKind == 'A' ? "M2" : "P2"};
    std::int64_t stock[2], reserved[2];
    for (int i = 0; i < 2; ++i) {
      stock[i] = cardQty(wn, codes[i]);
      reserved[i] = cardField(wn, codes[i], "REZ_KOL");
    }
    const auto noteRows = [&] {
      return rows("TRGOVAC", [](const Row& r) {
        return is(r, "OPIS", "MALOPRODAJNA OTPREMNICA") && core::trim(r.at("BR_DOK").text()) == "15";
      });
    };
    const std::vector<Row> tradeBefore = noteRows();
    ASSERT_EQ(tradeBefore.size(), c.warehouseKind == 'M' ? 1u : 0u);
    const std::map<std::string, std::string> start = files();
    const std::string journal = documents::journalName(sourceKind(c.kind), 15);

    // The tables as one creation leaves them (`taken`), or as before it.
    const auto expectOnce = [&](bool taken) {
      EXPECT_EQ(takenOver(c.kind, 15), taken);
      EXPECT_EQ(rows("FAKTURE", [](const Row& r) { return int(r.at("BR_FAK").num()) == kInvoice; }).size(),
                taken ? 1u : 0u);
      EXPECT_EQ(lineTableExists(kInvoice), taken);
      if (taken) {
        const std::vector<Row> ls = rows("FA_" + std::to_string(kInvoice));
        EXPECT_EQ(ls.size(), 2u);
        if (ls.size() == 2) {
          EXPECT_EQ(cents(ls[0].at("KOLICINA")), 300);
          EXPECT_EQ(cents(ls[1].at("KOLICINA")), 200);
          if (c.kind != 'O') {
            EXPECT_EQ(cents(ls[0].at("VELVR")), 1125);  // 33.75 by 3
            EXPECT_EQ(cents(ls[1].at("VELVR")), 6215);  // 2 × 55.00 with 13 %: 124.30 by 2
          }
        }
      }
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cardQty(wn, codes[i]), stock[i] - (taken ? c.sold[i] : 0)) << codes[i];
        EXPECT_EQ(cardField(wn, codes[i], "REZ_KOL"), reserved[i] - (taken ? c.sold[i] : 0)) << codes[i];
      }
      const std::vector<Row> trade = noteRows();
      EXPECT_EQ(trade.size(), taken ? 0u : tradeBefore.size());
      for (std::size_t i = 0; i < trade.size() && i < tradeBefore.size(); ++i) {
        EXPECT_EQ(trade[i].at("RB").num(), tradeBefore[i].at("RB").num());
        EXPECT_EQ(cents(trade[i].at("NAB_IZN")), cents(tradeBefore[i].at("NAB_IZN")));
      }
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal + "_TO"));
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal + "_TU"));
    };
    // The next touch of the document, which must say `message`.
    const auto touch = [&](const std::string& message) {
      freshKeyboard(0);
      if (takenOver(c.kind, 15)) {
        EXPECT_EQ(partners::testing::utf8(documents::finishOtherRuns(sourceKind(c.kind), 15)), message);
        return;
      }
      ASSERT_TRUE(FAK_BAZE());
      if (c.warehouseKind != 'V') kit().keys("Enter");  // the active warehouse is not wholesale
      kit().keys("Enter Enter").expectRowContains(24, message);
      kit().keys("Enter Esc");
      if (c.kind == 'P') FAK_PRPR();
      else if (c.kind == 'I') FAK_PRIZ();
      else FAK_PROT();
      EXPECT_TRUE(kit().scriptDone()) << kit().dump();
      (void)tb::workAreas().closeAll();
    };
    const std::string genitive = c.kind == 'P' ? "predračuna" : c.kind == 'I' ? "izdatnice" : "otpremnice";

    g_writes = 0;
    g_failFrom = 1 << 30;
    {
      tb::FileMethodsGuard guard(counting);
      ASSERT_EQ(created({c.kind, 15}, kInvoice, footer_), "");
    }
    const int writes = g_writes;
    expectOnce(true);
    for (int n = 1; n <= writes && !HasFatalFailure(); ++n) {
      SCOPED_TRACE("creation cut at write " + std::to_string(n));
      restore(start);
      g_writes = 0;
      g_failFrom = n;
      {
        tb::FileMethodsGuard guard(counting);
        (void)createFromSource({c.kind, 15}, kInvoice, footer_);
        (void)tb::workAreas().closeAll();  // as a killed process: nothing more reaches the disk
      }
      g_failFrom = 0;
      if (core::PostingJournal::leftBehind("DBFVAR", journal + "_TO")) {
        touch("Prekinuto knjiženje preuzimanja " + genitive + " 15 je dovršeno.");
      } else if (!takenOver(c.kind, 15)) {
        freshKeyboard(0);
        EXPECT_EQ(created({c.kind, 15}, kInvoice, footer_), "");  // stopped before its first write
      }
      expectOnce(true);
    }

    restore(start);
    ASSERT_EQ(created({c.kind, 15}, kInvoice, footer_), "");
    g_writes = 0;
    g_failFrom = 1 << 30;
    {
      tb::FileMethodsGuard guard(counting);
      ASSERT_TRUE(undoTakeOver({c.kind, 15}, kInvoice));
    }
    const int undoWrites = g_writes;
    expectOnce(false);
    for (int n = 1; n <= undoWrites && !HasFatalFailure(); ++n) {
      SCOPED_TRACE("undo cut at write " + std::to_string(n));
      restore(start);
      ASSERT_EQ(created({c.kind, 15}, kInvoice, footer_), "");
      g_writes = 0;
      g_failFrom = n;
      bool done = false;
      {
        tb::FileMethodsGuard guard(counting);
        done = undoTakeOver({c.kind, 15}, kInvoice);
        (void)tb::workAreas().closeAll();
      }
      g_failFrom = 0;
      if (core::PostingJournal::leftBehind("DBFVAR", journal + "_TU")) {
        touch("Prekinuto knjiženje poništavanja preuzimanja " + genitive + " 15 je dovršeno.");
      } else if (!done) {
        freshKeyboard(0);
        EXPECT_TRUE(undoTakeOver({c.kind, 15}, kInvoice));  // stopped before its first write
      }
      expectOnce(false);
    }
  }
  errors_.clear();
}

// A take-over of a delivery note (retail: its trade-book row goes) and of an
// issue slip killed at each of its file events, over a company holding an
// earlier take-over of the same kind into an invoice, posted, and an earlier
// document of the source's number, stornoed (a source is taken over once,
// so its number repeats only after a storno): another station's start
// finishes it whole or nothing was written; the earlier documents' rows
// stay and every card equals its movements.
TEST_F(InvoiceTakeOverTest, ATakeOverKilledAnywhereIsWholeOrAbsentAfterAnotherStationsStart) {
  registerTakeOverRoutines();
  registerInvoiceResume();
  documents::registerDocumentRoutines();
  const auto numberOf = [](const Value& v) {
    return v.isNumber() ? long(v.num()) : std::atol(core::trim(v.text()).c_str());
  };
  for (const auto& [kind, warehouseKind] : {std::pair{'O', 'M'}, std::pair{'I', 'A'}}) {
    SCOPED_TRACE(std::string(1, kind) + warehouseKind);
    const DocumentKind& k = sourceKind(kind);
    (void)tb::workAreas().closeAll();
    for (const char* t : {"OTPREM", "OTPR_ARH", "IZDAT", "IZD_ARH", "FAKTURE", "FAKT_ARH", "KIR", "STATIST", "TRGOVAC",
                          "POREZ", "A_ANLT"})
      freshTable(t);
    for (const fs::directory_entry& e : fs::directory_iterator(dbf()))
      if (core::upper(e.path().filename().string()).rfind("FA_", 0) == 0) fs::remove(e.path());
    journalOpeningRows();
    // Source 16 taken over into invoice 119 and posted; source 15 stornoed,
    // then saved again.
    saveSource(kind, 16, warehouseKind);
    ASSERT_EQ(created({kind, 16}, kInvoice - 1, footer_), "");
    ASSERT_TRUE(saveReopened(kInvoice - 1, warehouseKind).complete);
    saveSource(kind, 15, warehouseKind);
    ASSERT_TRUE(documents::stornoDocument(k, 15).complete);
    saveSource(kind, 15, warehouseKind);
    (void)tb::workAreas().closeAll();
    ASSERT_FALSE(HasFatalFailure());

    // The books as text, and the earlier documents' rows among them.
    const auto picture = [&](bool earlierOnly) {
      std::vector<std::string> out;
      for (const std::string& t : {std::string(k.header.name), std::string(k.archive.name), std::string("FAKTURE"),
                                  std::string("FAKT_ARH"), std::string("KIR"), std::string("A_ANLT"),
                                  std::string("STATIST"), std::string("TRGOVAC"), std::string("skl_1"),
                                  std::string("skl_3"), std::string("skl_4"), std::string("FA_119"),
                                  std::string("FA_120")}) {
        if (t.rfind("FA_", 0) == 0 && !fs::exists(dbf() / (t + ".dbf"))) continue;
        for (const Row& r : rows(t)) {
          bool earlier = t == "FA_119";
          for (const char* f : {"BR_FAK", "BR_IFA", "BR_DOK", k.numberField.data()})
            if (r.count(f)) earlier = earlier || numberOf(r.at(f)) == kInvoice - 1 || numberOf(r.at(f)) == 16;
          if (r.count("DOK")) earlier = earlier || core::trim(r.at("DOK").text()) == k.stornoCode;
          if (earlierOnly && !earlier) continue;
          std::string line = t + ":";
          for (const auto& [f, v] : r)
            line += " " + f + "=" + (v.isNumber() ? std::to_string(cents(v)) : v.isDate() ? std::to_string(v.day())
                                     : v.isLogical() ? (v.flag() ? "T" : "F") : core::trim(v.text()));
          out.push_back(line);
        }
      }
      std::sort(out.begin(), out.end());
      std::string s;
      for (const std::string& l : out) s += l + "\n";
      return s;
    };
    const fs::path folder = dbf().parent_path();
    const core::testing::SavedFolder saved(folder);
    const auto restore = [&] {
      (void)tb::workAreas().closeAll();
      saved.restore();
    };
    const auto otherStationsStart = [&] {
      const std::vector<core::SweptRun> swept = core::testing::anotherStationsStart(folder, true);
      return swept;
    };
    const auto take = [&] {
      if (FAK_BAZE()) (void)createFromSource({kind, 15}, kInvoice, footer_);
      (void)tb::workAreas().closeAll();
    };
    const std::string earlier = picture(true), absent = picture(false);
    ASSERT_NE(earlier, "");
    const int events = core::testing::fileEventsOf(take, ".");
    ASSERT_GT(events, 3);
    restore();
    take();
    const std::string whole = picture(false);
    ASSERT_NE(whole, absent);
    EXPECT_TRUE(takenOver(kind, 15));
    const reconcile::Company books(dbf());
    ASSERT_EQ(reconcile::checkCards(books), std::nullopt);
    const std::string journal = documents::journalName(k, 15) + "_TO";

    for (int at = 1; at <= events && !HasFatalFailure(); ++at) {
      restore();
      const std::string event = core::testing::killedAt(at, take, ".");
      SCOPED_TRACE("killed at " + event + " (" + std::to_string(at) + ")");
      ASSERT_FALSE(event.empty());
      const std::vector<core::SweptRun> swept = otherStationsStart();
      const std::string now = picture(false);
      EXPECT_EQ(picture(true), earlier);
      EXPECT_TRUE(now == whole || now == absent) << now;
      EXPECT_EQ(reconcile::checkCards(books), std::nullopt);
      EXPECT_FALSE(core::PostingJournal::leftBehind("DBFVAR", journal));
      for (const core::SweptRun& s : swept) {
        EXPECT_EQ(s.journal, journal);
        EXPECT_TRUE(s.finished) << partners::testing::utf8(s.todo);
        EXPECT_EQ(partners::testing::utf8(s.what), "preuzimanja " + std::string(k.genitive) + " 15");
        EXPECT_EQ(now, whole);
      }
      if (swept.empty()) {
        EXPECT_EQ(now, absent);
      }
    }
  }
}

}  // namespace
}  // namespace zolt::invoices::testing
