// books_fixture.cpp - the books' test company.
#include "books_fixture.h"

#include <map>

#include "zolt/core/net.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"

namespace zolt::invoices::testing {

void BooksTest::SetUp() {
  InvoiceTest::SetUp();
  // A fatal failure in the invoice setup stops here, before any book table is touched.
  if (HasFatalFailure()) return;
  for (const char* t : {"KIR_UPL", "POREZ"}) freshTable(t);
  core::setVarText("ADR_AKT", "adr_1");
  core::setVarText("CRTA", "-");
  core::setVarText("MULICA", "Obala kneza Branimira 1");
  core::setVarText("MPBR", "23000");
  core::setVarText("MMJESTO", "Zadar");
  core::setVar("MDATP", Value::date(day(2026, 1, 1)));
  // A fixed today, so that defaults taken from the current date do not vary between runs.
  platform::dates::setToday(day(2026, 3, 20));
}

void BooksTest::TearDown() {
  (void)tb::workAreas().closeAll();
  InvoiceTest::TearDown();
}

Invoice BooksTest::invoice(int n, const std::vector<RefLine>& lines, double docDiscount, double cashDiscount,
                           const std::string& partner) {
  Invoice inv = InvoiceTest::invoice(n, lines, docDiscount, cashDiscount, partner);
  // The line table is closed so its file can be renamed aside as kit_lines.dbf.
  closeTable(inv.lineAlias);
  const std::filesystem::path path = dbf() / (inv.lineAlias + ".dbf"), kit = dbf() / "kit_lines.dbf";
  std::filesystem::rename(path, kit);
  const std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(inv.lineAlias);
  // An empty table in the full layout is created at the original path from the table definition of
  // that alias.
  EXPECT_TRUE(def && core::tabledefs::create(*def, path).isOk());
  // The kit's lines carry codes only: their names come from the cards.
  std::map<std::string, Value> names;
  // Card codes are trimmed when mapped to names, matching the trimmed codes looked up below.
  for (const Row& c : rows("skl_1")) names[core::trim(c.at("SIF_PRO1").text())] = c.at("NAZIV1");
  {
    tb::WorkAreas s1, s2;
    EXPECT_TRUE(s1.use(kit.string(), {.alias = "KIT"}).isOk());
    EXPECT_TRUE(s2.use(path.string(), {.alias = "FULL", .share = tb::lock::Share::Exclusive}).isOk());
    tb::WorkArea& from = s1.current();
    tb::WorkArea& to = s2.current();
    for ((void)from.goTop(); !from.eof(); (void)from.skip(1)) {
      (void)to.appendBlank();
      for (const auto& f : from.table().fields())
        if (to.fieldIndex(f.name) >= 0) (void)to.replace(f.name, from.get(f.name));
      if (auto name = names.find(core::trim(to.get("SIF_PRO1").text())); name != names.end())
        (void)to.replace("NAZIV1", name->second);
    }
    (void)s1.closeAll();
    (void)s2.closeAll();
  }
  // The renamed kit table is deleted once copied; the new table is reopened exclusively under the
  // old alias and left at its top.
  std::filesystem::remove(kit);
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(0);
  EXPECT_TRUE(wa.use(path.string(), {.alias = inv.lineAlias, .share = tb::lock::Share::Exclusive}).isOk());
  (void)wa.current().goTop();
  return inv;
}

Invoice BooksTest::posted(int n, const std::vector<RefLine>& lines, const std::string& partner, double docDiscount,
                          double cashDiscount) {
  Invoice inv = invoice(n, lines, docDiscount, cashDiscount, partner);
  EXPECT_TRUE(post(inv).complete) << "invoice " << n;
  // The line table is closed after posting so later tests and routines can open it themselves.
  closeTable(inv.lineAlias);
  return inv;
}

void BooksTest::put(const std::string& table, const std::vector<Row>& rowsIn) {
  tb::WorkAreas s;
  tb::UseOptions o;
  o.alias = "WRITER";
  ASSERT_TRUE(s.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), table)), o).isOk()) << table;
  tb::WorkArea& a = s.current();
  for (const Row& r : rowsIn) {
    // Each row is appended under a file lock. ASSERT returns from put at the first failing field,
    // leaving the remaining rows unwritten.
    ASSERT_TRUE(a.lockFile().isOk());
    ASSERT_TRUE(a.appendBlank().isOk());
    for (const auto& [f, v] : r) {
      if (f == "DELETED") continue;
      ASSERT_TRUE(a.replace(f, v).isOk()) << table << "." << f;
    }
    // A row with DELETED true is appended and then marked deleted; its DELETED key is never
    // written as a field.
    if (r.count("DELETED") && r.at("DELETED").flag()) (void)a.remove();
    (void)a.unlock();
  }
  (void)s.closeAll();
  // The table's indexes follow a reindex of this session's readers.
  CompanyTable tbl{table, {}};
  if (std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(table))
    for (const auto& ix : def->indexes) tbl.indexes.push_back(ix.file);
  closeTable(tbl.alias());
  // The table is opened through the session's own opener and reindexed, so the session's readers
  // see the rows just written.
  ASSERT_TRUE(ensureOpen(tbl, true, 1)) << table;
  (void)areaOf(tbl.alias())->reindex();
  closeTable(tbl.alias());
}

tb::WorkArea& BooksTest::header(int n) {
  if (!areaOf("FAKTURE")) {
    EXPECT_TRUE(ensureOpen(headerTable()));
  }
  tb::WorkArea& h = *areaOf("FAKTURE");
  // The header is found by scanning every record number and skipping deleted ones. When no header
  // matches, a failure is recorded and the area is left on the last record.
  for (std::uint32_t r = 1; r <= h.recordCount(); ++r) {
    (void)h.goTo(r);
    if (int(h.get("BR_FAK").num()) == n && !h.isDeleted()) return h;
  }
  ADD_FAILURE() << "no header " << n;
  return h;
}

Row BooksTest::bookRow(int n) {
  // BR_IFA is compared as trimmed text, so invoice 30 matches "30". With no row found, an empty
  // Row is returned.
  const auto r = rows("KIR", [n](const Row& k) { return core::trim(k.at("BR_IFA").text()) == std::to_string(n); });
  EXPECT_EQ(r.size(), 1u) << "book rows of " << n;
  return r.empty() ? Row{} : r[0];
}

std::string BooksTest::printed(const std::function<void()>& write) {
  auto& c = platform::console::console();
  c.printFile().openMemory();
  // The three routing fields are set by name, to print positioned and line output and to show
  // nothing on screen.
  c.routing().screenOut = false;
  c.routing().positionedToPrinter = true;
  c.routing().lineToPrinter = true;
  // Positioned output starts from the top left of the in-memory file.
  c.printFile().setPosition(0, 0);
  write();
  const std::string out = c.printFile().memory();
  c.routing() = {};
  return out;
}

}  // namespace zolt::invoices::testing
