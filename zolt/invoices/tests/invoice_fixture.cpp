// invoice_fixture.cpp - the invoice routines' test company.
#include "invoice_fixture.h"

#include <cctype>

#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"

namespace zolt::invoices::testing {

namespace fs = std::filesystem;

void InvoiceTest::SetUp() {
  LinesTest::SetUp();
  // Returns when the base setup failed fatally, so no table below is rebuilt after such a failure.
  if (HasFatalFailure()) return;
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  core::setVarText("R1_R2", "1");
  // Each name is dropped with its indexes and memo file and created empty from its definition, so
  // every test starts with no invoices, books or statistics of an earlier one.
  for (const char* t : {"FAKTURE", "FAKT_ARH", "STATIST", "A_ANLT", "KIR", "TRGOVAC"}) freshTable(t);
  // The demo's stock documents go with the journal they were posted in.
  for (const char* t : {"OTPREM", "OTPR_ARH", "IZDAT", "IZD_ARH", "POVRAT", "OTPIS", "OTPS_ARH", "NARUD", "PREDRAC"})
    freshTable(t);
  // The demo's invoice and stock-document line tables go with their headers
  // (the entry gives back the stock of a line table without one).
  for (const fs::directory_entry& e : fs::directory_iterator(dbf())) {
    const std::string f = core::upper(e.path().filename().string());
    // Upper-casing makes the match case-blind; only names with a digit as fourth character and a
    // .DBF or .DBT ending qualify, so "FA_12.DBF" is removed while "FAKTURE.DBF" stays.
    if (f.size() < 4 || !std::isdigit(static_cast<unsigned char>(f[3])) || !(f.ends_with(".DBF") || f.ends_with(".DBT")))
      continue;
    // rfind(prefix, 0) == 0 is a starts-with test.
    for (const char* prefix : {"FA_", "OT_", "IZ_", "PV_", "OK_", "NA_", "PR_"})
      if (f.rfind(prefix, 0) == 0) fs::remove(e.path());
  }
  // Warehouse 1 gets six cards with VAT 13, 5 and 0 on P2, P3 and P4; P6 is given no stock or
  // purchase price and its own mskl.
  stockWarehouse(1, "VELEPROD", "V",
                 {{.code = "P1", .name = "Čokolada mliječna", .stock = 100, .purchase = 7.20, .wholesale = 9.58},
                  {.code = "P2", .name = "Maslinovo ulje", .stock = 50, .purchase = 41.10, .wholesale = 55.00,
                   .vat = 13},
                  {.code = "P3", .name = "Kruh bijeli", .stock = 80, .purchase = 1.10, .wholesale = 1.59, .vat = 5},
                  {.code = "P4", .name = "Knjiga recepata", .stock = 10, .purchase = 90, .wholesale = 120, .vat = 0},
                  {.code = "P5", .name = "Pivo 0,5 l boca", .stock = 240, .purchase = 0.80, .wholesale = 1.20,
                   .group = "AMB", .konto = "0.50"},
                  {.code = "P6", .name = "Prijevoz robe", .wholesale = 20.00, .mskl = "USLUGA"}});
  // Warehouse 3 holds only P1, the one card with a retail price.
  stockWarehouse(3, "TRGOVINA", "M",
                 {{.code = "P1", .name = "Čokolada mliječna", .stock = 30, .purchase = 7.20, .wholesale = 9.58,
                   .retail = 11.98}});
  // VELEPROD becomes the active warehouse, and VRSKL "V" matches the vrskl every invoice() header
  // carries.
  setWarehouse("VELEPROD", 1);
  core::setVarText("VRSKL", "V");
  // Short pack and open waits keep the lock-waiting tests quick; TearDown puts both back to 3.
  setPackWait(0.2);
  setOpenWait(0.3);
}

void InvoiceTest::TearDown() {
  setPackWait(3);
  setOpenWait(3);
  LinesTest::TearDown();
}

void InvoiceTest::freshTable(const std::string& name) {
  const std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(name);
  // A failing ASSERT leaves only freshTable; SetUp itself goes on to the next table.
  ASSERT_TRUE(def) << name << " has no definition";
  const fs::path path = dbf() / (name + ".dbf");
  // Index and memo files go before the table so create() meets no leftovers; a file that is absent
  // is simply not removed.
  for (const auto& p : core::tabledefs::indexPaths(*def, path)) fs::remove(p);
  fs::remove(path);
  fs::path memo = path;
  fs::remove(memo.replace_extension(".dbt"));
  ASSERT_TRUE(core::tabledefs::create(*def, path).isOk()) << name;
}

Invoice InvoiceTest::invoice(int n, const std::vector<RefLine>& lines, double docDiscount, double cashDiscount,
                             const std::string& partner) {
  Invoice inv;
  inv.number = n;
  inv.lineAlias = lineTable("FA_", n, lines);
  inv.partnerFile = "adr_1";
  inv.partnerCode = partner;
  inv.vrsta = "   ";
  inv.vr3 = "00";
  inv.datFak = platform::dates::fromYmd(2026, 3, 2);
  inv.datOtp = inv.datFak;
  inv.vriFak = "10:15";
  inv.netto = 15;
  inv.operater = "Ana";
  inv.ukRab = docDiscount;
  inv.sktoPp = cashDiscount;
  inv.r1r2 = "1";
  inv.vrskl = "V";
  // Totals come from the line table with the same discounts as the header; when the footer gives
  // none, a non-fatal failure is recorded and totals stay default.
  const std::optional<Totals> t = footerTotals(inv.lineAlias, docDiscount, cashDiscount);
  EXPECT_TRUE(t);
  if (t) inv.totals = *t;
  return inv;
}

PostingResult InvoiceTest::post(Invoice& inv) {
  const PostingResult r = FAK_POH(inv);
  return r;
}

std::vector<Row> InvoiceTest::allRows(const std::string& table) {
  std::vector<Row> out;
  tb::WorkAreas s;
  tb::UseOptions o;
  o.alias = "READER";
  o.readOnly = true;
  // A fresh WorkAreas opened read-only under alias READER reads the table as another session
  // would, apart from the test's own open areas.
  if (!s.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), table)), o).isOk()) {
    ADD_FAILURE() << "cannot read " << table;
    return out;
  }
  tb::WorkArea& a = s.current();
  // The walk stops at end of file or at the first failing move.
  for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) {
    Row r;
    for (const auto& f : a.table().fields()) r[f.name] = a.get(f.name);
    r["DELETED"] = Value::logical(a.isDeleted());
    out.push_back(std::move(r));
  }
  (void)s.closeAll();
  return out;
}

std::vector<Row> InvoiceTest::rows(const std::string& table, const std::function<bool(const Row&)>& keep) {
  std::vector<Row> out;
  for (Row& r : allRows(table))
    if (!r["DELETED"].flag() && (!keep || keep(r))) out.push_back(std::move(r));
  return out;
}

std::int64_t InvoiceTest::cents(const Value& v) { return partners::lines::cents(v.num()); }

std::int64_t InvoiceTest::balance(const std::string& code, int file) {
  for (Row& r : rows("adr_" + std::to_string(file)))
    if (core::trim(r["SIFRA1"].text()) == code) return cents(r["KUPAC"]);
  ADD_FAILURE() << "no partner " << code;
  return 0;
}

std::int64_t InvoiceTest::cardStock(int warehouse, const std::string& code) {
  return cardQty(warehouse, code);
}

}  // namespace zolt::invoices::testing
