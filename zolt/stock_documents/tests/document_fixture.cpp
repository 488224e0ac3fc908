// document_fixture.cpp - the stock documents' test company.
#include "document_fixture.h"

#include <cctype>

#include "zolt/core/company_tables.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/kit/footer.h"
#include "zolt/warehouse/posting_steps.h"

namespace zolt::documents::testing {

namespace fs = std::filesystem;
using partners::lines::testing::refLineAmount;

// Builds on the lines company: the books the document kinds write are made empty, the demo's own
// line tables are deleted, three warehouses are stocked, and VELEPROD is made the active one with
// short table waits.
void DocumentTest::SetUp() {
  LinesTest::SetUp();
  // The base setup failed, so the company folder is not ready and the file work below would run on
  // a half-built company.
  if (HasFatalFailure()) return;
  core::setVarText("FIRMA", "JADRAN TRGOVINA");
  for (const char* t : {"OTPREM", "OTPR_ARH", "IZDAT", "IZD_ARH", "POVRAT", "OTPIS", "OTPS_ARH", "NARUD", "PREDRAC",
                        "STATIST", "A_ANLT", "TRGOVAC", "POREZ"})
    freshTable(t);
  // The demo's own documents go with their headers: their line tables too.
  for (const auto& e : fs::directory_iterator(dbf())) {
    // Upper-cased so the prefix test matches however the file name is cased on disk.
    const std::string name = core::upper(e.path().filename().string());
    // A line table is one of these prefixes followed by a digit. For example, "OT_12.DBF" is
    // removed, but "OT_ARH.DBF" stays because its fourth character is not a digit; the size check
    // keeps name[3] inside the string.
    for (const char* prefix : {"OT_", "IZ_", "PV_", "OK_", "NA_", "PR_"})
      if (name.rfind(prefix, 0) == 0 && name.size() > 3 && std::isdigit(static_cast<unsigned char>(name[3])))
        fs::remove(e.path());
  }
  stockWarehouse(1, "VELEPROD", "V",
                 {{.code = "P1", .name = "Čokolada mliječna", .stock = 100, .purchase = 7.20, .wholesale = 9.58},
                  {.code = "P2", .name = "Maslinovo ulje", .stock = 50, .purchase = 41.10, .wholesale = 55.00, .vat = 13},
                  {.code = "P3", .name = "Kruh bijeli", .stock = 80, .purchase = 1.10, .wholesale = 1.59, .vat = 5},
                  {.code = "P4", .name = "Knjiga recepata", .stock = 10, .purchase = 90, .wholesale = 120, .vat = 0},
                  {.code = "P6", .name = "Prijevoz robe", .wholesale = 20.00, .mskl = "USLUGA"}});
  stockWarehouse(3, "TRGOVINA", "M",
                 {{.code = "P1", .name = "Čokolada mliječna", .stock = 30, .purchase = 7.20, .wholesale = 9.58,
                   .retail = 11.98},
                  {.code = "P2", .name = "Maslinovo ulje", .stock = 20, .purchase = 41.10, .wholesale = 55.00, .vat = 13}});
  stockWarehouse(4, "MATERIJAL", "A",
                 {{.code = "M1", .name = "Vijak M8", .stock = 500, .purchase = 0.40, .wholesale = 0.60},
                  {.code = "M2", .name = "Ljepilo", .stock = 40, .purchase = 12.00, .wholesale = 15.00}});
  // The warehouse kind letter set next in VRSKL matches the "V" this warehouse was stocked with.
  setWarehouse("VELEPROD", 1);
  core::setVarText("VRSKL", "V");
  // Short waits make a test that meets a held table fail quickly; TearDown puts both back to 3
  // before the base tears down.
  core::setPackWait(0.2);
  core::setOpenWait(0.3);
}

void DocumentTest::TearDown() {
  core::setPackWait(3);
  core::setOpenWait(3);
  LinesTest::TearDown();
}

// Deletes the table's index files, the .dbf and its .dbt memo, then creates it empty from its
// definition. If the name has no definition, the assertion ends this function before anything is
// deleted.
void DocumentTest::freshTable(const std::string& name) {
  const std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(name);
  ASSERT_TRUE(def) << name << " has no definition";
  const fs::path path = dbf() / (name + ".dbf");
  for (const auto& p : core::tabledefs::indexPaths(*def, path)) fs::remove(p);
  fs::remove(path);
  fs::path memo = path;
  fs::remove(memo.replace_extension(".dbt"));
  ASSERT_TRUE(core::tabledefs::create(*def, path).isOk()) << name;
}

// Rebuilds the document's line table from nothing. It is closed first so its file can be removed
// and created again. EXPECT is used instead of ASSERT because the function must return the alias.
std::string DocumentTest::lines(const DocumentKind& kind, long n, const std::vector<DocLine>& ls, int direction) {
  const std::string name = documentLineTable(kind, n);
  const std::string alias = core::upper(name);
  core::closeTable(alias);
  const fs::path path = dbf() / (name + ".dbf");
  fs::remove(path);
  const std::optional<core::tabledefs::TableDef> def = core::tabledefs::find(name);
  EXPECT_TRUE(def && core::tabledefs::create(*def, path).isOk()) << name;
  // Opened exclusively, with no wait.
  EXPECT_TRUE(core::ensureOpen(core::CompanyTable{name, {}}, true, 0)) << name;
  tb::WorkArea& a = *core::areaOf(alias);
  // Stock is moved here only for kinds whose line editor moves it; other kinds leave the cards as
  // they are.
  const bool moves = kind.stockMovedBy == StockMovedBy::LineEditor;
  for (const DocLine& l : ls) {
    EXPECT_TRUE(a.appendBlank().isOk());
    (void)a.replace("SIF_PRO1", Value::character(l.code));
    (void)a.replace("NAZIV1", Value::character("Artikl " + l.code));
    (void)a.replace("KOLICINA", Value::number(std::stod(l.ref.quantity)));
    (void)a.replace("CIJENA", Value::number(std::stod(l.ref.price)));
    (void)a.replace("RABAT", Value::number(std::stod(l.ref.discount)));
    (void)a.replace("POREZ", Value::number(std::stod(l.ref.vat)));
    (void)a.replace("IZNOS", Value::number(double(refLineAmount(l.ref)) / 100.0));
    (void)a.replace("SKLAD", Value::character(l.warehouse));
    (void)a.replace("USLUGA", Value::logical(l.service));
    // Services and lines in warehouse "!!!!!" never touch a card. With the default direction of
    // -1, a quantity of "3" moves -3 out of the warehouse.
    if (moves && !l.service && l.warehouse != "!!!!!") {
      EXPECT_EQ(warehouse::moveStock(l.warehouse, l.code, direction * std::stod(l.ref.quantity)),
                warehouse::StockMove::Done)
          << l.code;
    }
  }
  (void)a.commit();
  return alias;
}

// The totals come from footerTotals on the alias, so lines() must have filled that table first.
StockHeader DocumentTest::header(const DocumentKind& kind, long n, const std::string& alias, char warehouseKind,
                                 double docDiscount, double cashDiscount) {
  StockHeader h;
  h.kind = &kind;
  h.number = n;
  if (kind.partner) {
    h.partnerFile = "adr_1";
    h.partnerCode = "1";
  }
  // The field is three characters wide: "K  " for OKL, blanks for every other kind.
  h.vrsta = kind.code == "OKL" ? "K  " : "   ";
  h.date = platform::dates::fromYmd(2026, 3, 2);
  h.netto = 15;
  h.ukRab = docDiscount;
  h.sktoPp = cashDiscount;
  h.warehouseKind = warehouseKind;
  h.mbrprod = warehouseKind == 'M' ? "1" : "";
  const std::optional<Totals> t = footerTotals(kind, alias, docDiscount, cashDiscount);
  EXPECT_TRUE(t);
  // If the totals could not be read, the header keeps its default totals and the test is already
  // marked failed.
  if (t) {
    h.zbroj = t->zbroj;
    h.iznRab = t->iznRab;
    h.iznPor = t->iznPor;
    h.porez = t->porez;
    h.total = t->total;
  }
  return h;
}

// Opens its own read-only work area under the alias READER from the DBFVAR folder. This reads the
// file as another station would, apart from the tables the fixture holds open. An open that fails
// yields no rows, deleted records are skipped, and an empty `keep` keeps every row.
std::vector<Row> DocumentTest::rows(const std::string& table, const std::function<bool(const Row&)>& keep) {
  std::vector<Row> out;
  tb::WorkAreas s;
  tb::UseOptions o;
  o.alias = "READER";
  o.readOnly = true;
  if (!s.use(core::tableFile(core::joinWin(core::varText("DBFVAR"), table)), o).isOk()) return out;
  tb::WorkArea& a = s.current();
  for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) {
    if (a.isDeleted()) continue;
    Row r;
    for (const auto& f : a.table().fields()) r[f.name] = a.get(f.name);
    if (!keep || keep(r)) out.push_back(std::move(r));
  }
  (void)s.closeAll();
  return out;
}

std::int64_t DocumentTest::cents(const Value& v) { return money::cents(v.num()); }

// A field missing from the row counts as not equal; the stored text is trimmed before it is
// compared.
bool DocumentTest::is(const Row& r, const char* field, const std::string& value) {
  const auto it = r.find(field);
  return it != r.end() && core::trim(it->second.text()) == value;
}

// Takes the first adr_1 row whose trimmed SIFRA1 equals `code` and returns `field` in cents. If no
// partner matches, the test fails and 0 is returned.
std::int64_t DocumentTest::balance(const std::string& field, const std::string& code) {
  for (Row& r : rows("adr_1"))
    if (core::trim(r["SIFRA1"].text()) == code) return cents(r[field]);
  ADD_FAILURE() << "no partner " << code;
  return 0;
}

}  // namespace zolt::documents::testing
