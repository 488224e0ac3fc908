// year_company.cpp - the benchmark company's tables, registers and master data.
#include "bench/year/year_company.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/session.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"

namespace zolt::bench::year {

namespace fs = std::filesystem;
namespace tb = platform::tables;
namespace td = core::tabledefs;
using platform::Value;

Volume volumeOf(double fraction) {
  return {fraction, long(50000 * fraction + 0.5), long(5000 * fraction + 0.5), long(300000 * fraction + 0.5)};
}

// Codes are consecutive from 10001, so product 0 is "10001" and product 599 is "10600". All 600
// codes have the same five digits.
std::string productCode(int i) { return std::to_string(10001 + i); }
std::string customerCode(int i) { return std::to_string(1 + i); }
std::string supplierCode(int i) { return "S" + std::to_string(1 + i); }
// The rate cycles with the product index modulo 6: three products of every six at 25, then 13, 5
// and 0. For example product 9 gives 9 % 6 = 3, so 13. Callers pass indexes from 0 up.
double rateOf(int product) {
  static const double rates[] = {25, 25, 25, 13, 5, 0};
  return rates[product % 6];
}

namespace {

using Row = std::vector<std::pair<const char*, std::string>>;

// Appends rows given as texts (UTF-8), each converted to its field's type.
bool appendRows(const std::string& path, const std::vector<Row>& rows) {
  // A WorkAreas of its own keeps this exclusive, writable opening apart from the session's areas.
  // The table is closed again before returning true.
  tb::WorkAreas s;
  if (!s.use(path, {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk()) return false;
  tb::WorkArea& a = s.current();
  // The definitions are read once and indexed by the same number that fieldIndex returns for a
  // name.
  const std::vector<tb::FieldDef> fields = a.table().fieldDefs();
  for (const Row& row : rows) {
    if (!a.appendBlank().isOk()) return false;
    for (const auto& [name, text] : row) {
      const int i = a.fieldIndex(name);
      if (i < 0) continue;  // a setting this layout does not carry
      const tb::FieldDef& f = fields[std::size_t(i)];
      Value v;
      // Each text is converted by its field's type. 'N' is parsed with std::stod, so "1000000.00"
      // becomes 1e6. 'L' is true only for exactly "T". 'D' is read by dates::stod from text such
      // as the year followed by "0101". Anything else is stored as character text after t852.
      if (f.type == 'N') v = Value::number(std::stod(text));
      else if (f.type == 'L') v = Value::logical(text == "T");
      else if (f.type == 'D') v = Value::date(platform::dates::stod(text));
      else v = Value::character(core::t852(text));
      // The first failed append or replace returns false at once; the rows appended before it stay
      // in the table.
      if (!a.replace(i, v).isOk()) return false;
    }
  }
  (void)s.closeAll();
  return true;
}

// Every table of the company and of one station, empty, in its folder
// (`station` for the station's own); the numbered ones the company uses.
bool createTables(const fs::path& station) {
  // Template definitions are skipped. "dbf" tables go into DBF and "dbf2" tables into the station
  // folder; tables of any other folder are not made. An Exists status is accepted, so this loop
  // passes over files that are already there.
  for (const td::TableDef& d : td::all()) {
    if (d.isTemplate()) continue;
    const fs::path folder = d.folder == "dbf" ? fs::path("DBF") : d.folder == "dbf2" ? station : fs::path();
    if (folder.empty()) continue;
    const tb::Status s = td::create(d, folder / (d.name + ".dbf"));
    if (!s.isOk() && s.code() != tb::Code::Exists) {
      std::fprintf(stderr, "%s: %s\n", d.name.c_str(), s.message().c_str());
      return false;
    }
  }
  // The numbered warehouse and partner tables are made from their definitions found by name. Here
  // any non-Ok status, Exists included, makes createTables return false.
  for (const char* t : {"skl_1", "skl_2", "adr_1", "adr_2"})
    if (!td::create(*td::find(t), fs::path("DBF") / (std::string(t) + ".dbf")).isOk()) return false;
  return true;
}

// The indexes over the rows written, of the tables of `folder` ("dbf" or
// "dbf2") in `path`.
void createIndexes(const std::string& folder, const fs::path& path) {
  // Index files already present are removed first. This makes createMissingIndexes build every
  // index over the rows now in the table. Its status is ignored.
  for (const td::TableDef& d : td::all()) {
    if (d.isTemplate() || d.folder != folder) continue;
    const fs::path p = path / (d.name + ".dbf");
    if (!fs::exists(p)) continue;
    for (const fs::path& ix : td::indexPaths(d, p)) fs::remove(ix);
    (void)td::createMissingIndexes(d, p);
  }
}

// A station's settings: the company's, with its own till number and
// fiscal folder.
std::vector<std::pair<const char*, std::string>> stationSettings(int number, const std::string& fiscalFolder) {
  // Settings whose field the SETUP layout lacks are skipped by appendRows. Only NET_BR and
  // FISK_PUT differ between stations: the station number and the fiscal folder.
  const std::string year = std::to_string(kYear);
  return {{"SKLAD", kWholesale},
          {"ADRESAR", "KUPCI"},
          {"OIB", "12345678903"},
          {"MSKLAD", kShop},
          {"POSL_GOD", year},
          {"POREZ", "25"},
          {"PRZ_USL", "25"},
          {"VR_KAL", "1"},
          {"R1_R2", "1"},
          {"VR_FAK", "1"},
          {"VR_OTP", "1"},
          {"VR_PRE", "1"},
          {"FISK_PROST", "1"},
          {"FISK_CRTIC", "/"},
          {"FISK_VNAP", "1"},
          {"FISK_VELPL", "Transakcijski račun"},
          {"NET_BR", std::to_string(number)},
          {"MAL_UNO", "1"},
          {"MAL_ISP", "1"},
          {"CRTA", "-"},
          {"MPRNTER", "RACUN.TXT"},
          {"MAL_CP", "852"},
          {"MCRTA", "-"},
          {"FISK_CEK", "15"},
          {"FISK_PUT", fiscalFolder}};
}

// The same number fills IME_DBF and all four IME_NTX fields. Register 1 names the wholesale
// warehouse and the customers, register 2 the shop and the suppliers; the header pairs these with
// skl_1 and skl_2.
Row registerRow(const char* name, const char* kind, int number, const char* pos) {
  const std::string n = std::to_string(number);
  return {{"NAZIV", name}, {"VRSTA", kind},    {"IME_DBF", n},  {"IME_NTX1", n},
          {"IME_NTX2", n}, {"IME_NTX3", n},    {"IME_NTX4", n}, {"BR_PROD", pos}};
}

// Two decimals with printf rounding: 25 gives "25.00".
std::string money2(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// The opening quantity of every product in both warehouses. It is written both as the cards'
// quantities and as the journal's receipt rows, so the two agree from the start.
constexpr double kOpening = 1000000;

}  // namespace

// Returns true as soon as the register's file exists, whether or not its rows were written.
bool Company::existsIn(const fs::path& folder) { return fs::exists(folder / "DBF" / "SKL_ID.dbf"); }

// Every path here is relative ("DBF", "DBF2"), so the company is written into the working
// directory current at the call.
bool Company::create() {
  if (!createTables("DBF2")) return false;
  const std::string year = std::to_string(kYear);
  // Each later appendRows runs only while ok still holds, so the first failure skips the rest.
  bool ok = appendRows("DBF2/SETUP.dbf", {stationSettings(1, kFiscalFolder)});
  ok = ok && appendRows("DBF/SKL_ID.dbf", {registerRow(kWholesale, "V", 1, ""), registerRow(kShop, "M", 2, "1")});
  ok = ok && appendRows("DBF/ADR_ID.dbf", {registerRow("KUPCI", "", 1, ""), registerRow("DOBAVLJAČI", "", 2, "")});
  ok = ok && appendRows("DBF/PRODAV.dbf", {{{"SIFRA", "01"}, {"IME", "Ana Mornar"}, {"OIB", "69123456782"}},
                                           {{"SIFRA", "02"}, {"IME", "Marko Perić"}, {"OIB", "28472910353"}}});
  ok = ok && appendRows("DBF/PODNOZ.dbf", {{{"SIFRA", "01"}, {"OPIS", "Opći uvjeti"},
                                            {"POD1", "Plaćanje u roku 15 dana od datuma računa."}}});
  ok = ok && appendRows("DBF/TECAJ.dbf", {{{"OZN_VAL", "EUR"}, {"TECAJ", "1"}, {"DATUM", year + "0101"}}});

  // Cards: the same products in both warehouses, their opening stock a
  // receipt row of the journal on 1 January.
  std::vector<Row> cards, journal;
  for (int i = 0; i < kProducts; ++i) {
    // Example: product 0 has cost 1, wholesale 1.25 and rate 25, so retail 1.5625, stored as
    // "1.56". Product 11 has 407 % 400 = 7, so cost 1.7, wholesale 2.125 and rate 0, so retail
    // 2.125. Costs range from 1.0 to 40.9.
    const double cost = 1 + (i * 37 % 400) / 10.0, wholesale = cost * 1.25;
    const double retail = wholesale * (1 + rateOf(i) / 100);
    cards.push_back({{"SIF_PRO1", productCode(i)},
                     {"NAZIV1", "Artikl " + productCode(i)},
                     {"MJ_JED", "KOM"},
                     {"POREZ", money2(rateOf(i))},
                     {"GR_PR", "ROBA"},
                     {"NAB_CIJ", money2(cost)},
                     {"NAB_CIJ2", money2(cost)},
                     {"VELE_CIJ", money2(wholesale)},
                     {"MALO_CIJ", money2(retail)},
                     {"SKL_KOL", money2(kOpening)},
                     {"SKL2_KOL", money2(kOpening)},
                     {"NAB_KOL", money2(kOpening)},
                     {"DAT_ULA", year + "0101"}});
    // One opening row per warehouse, 1200 for 600 products. The shop's row is priced at retail,
    // the wholesale warehouse's at wholesale.
    for (const char* w : {kWholesale, kShop})
      journal.push_back({{"SIF_PRO1", productCode(i)},
                         {"DATUM", year + "0101"},
                         {"DOK", "KAL"},
                         {"BR_DOK", "0"},
                         {"PODUZECE", "Početno stanje"},
                         {"ULAZ", money2(kOpening)},
                         {"IZLAZ", "0"},
                         {"SKLAD", w},
                         {"CIJENA", money2(std::string(w) == kShop ? retail : wholesale)},
                         {"NAB_CIJ", money2(cost)},
                         {"VEL_CIJ", money2(wholesale)},
                         {"MAL_CIJ", money2(retail)}});
  }
  // The same card rows go into both warehouse tables.
  ok = ok && appendRows("DBF/skl_1.dbf", cards) && appendRows("DBF/skl_2.dbf", cards) &&
       appendRows("DBF/STATIST.dbf", journal);

  std::vector<Row> customers, suppliers;
  for (int i = 0; i < kCustomers; ++i)
    customers.push_back({{"SIFRA1", customerCode(i)},
                         {"PODUZECE", "Kupac " + customerCode(i) + " d.o.o."},
                         {"MJESTO", "Zadar"},
                         {"DRZAVA", "HR"},
                         {"VR_DRZ", "1"}});
  for (int i = 0; i < kSuppliers; ++i)
    suppliers.push_back({{"SIFRA1", supplierCode(i)},
                         {"PODUZECE", "Dobavljač " + supplierCode(i) + " d.o.o."},
                         {"MJESTO", "Split"},
                         {"DRZAVA", "HR"},
                         {"VR_DRZ", "1"}});
  ok = ok && appendRows("DBF/adr_1.dbf", customers) && appendRows("DBF/adr_2.dbf", suppliers);
  // The receipts' and the till's counters start from a row of their own.
  ok = ok && appendRows("DBF2/MAL_RBR.dbf", {{{"BR", "000000"}}}) &&
       appendRows("DBF/KLK_RBR.dbf", {{{"RBR_KALK1", "0"}, {"RBR_KALK2", "0"}}}) &&
       appendRows("DBF/DOK_RBR.dbf", {{{"BR_FAK", "0"}}});
  // Nothing is indexed when any table or row failed.
  if (!ok) return false;
  // The indexes over the rows written.
  createIndexes("dbf", "DBF");
  // Numbered tables (skl_1, skl_2, adr_1, adr_2) are rebuilt separately just below, reached by
  // name through td::find.
  createIndexes("dbf2", "DBF2");
  for (const char* t : {"skl_1", "skl_2", "adr_1", "adr_2"}) {
    const fs::path p = fs::path("DBF") / (std::string(t) + ".dbf");
    const td::TableDef d = *td::find(t);
    for (const fs::path& ix : td::indexPaths(d, p)) fs::remove(ix);
    (void)td::createMissingIndexes(d, p);
  }
  return true;
}

// Till 2 gives "KASA2". Desk 1 or lower gives "DBF2"; desk 3 gives "URED3".
std::string tillStation(int till) { return "KASA" + std::to_string(till); }
std::string deskStation(int desk) { return desk <= 1 ? "DBF2" : "URED" + std::to_string(desk); }

// Only the "dbf2" definitions are made, and an Exists status is accepted. The fiscal folder
// becomes kFiscalFolder followed by the number, for example "FISK2".
bool Company::createStation(const std::string& folder, int number) {
  const fs::path station = folder;
  fs::create_directories(station);
  for (const td::TableDef& d : td::all()) {
    if (d.isTemplate() || d.folder != "dbf2") continue;
    const tb::Status s = td::create(d, station / (d.name + ".dbf"));
    if (!s.isOk() && s.code() != tb::Code::Exists) return false;
  }
  const bool ok = appendRows((station / "SETUP.dbf").string(),
                             {stationSettings(number, std::string(kFiscalFolder) + std::to_string(number))}) &&
                  appendRows((station / "MAL_RBR.dbf").string(), {{{"BR", "000000"}}});
  // The indexes are built even when an append failed; the result still reports that failure.
  createIndexes("dbf2", station);
  return ok;
}

// The order matters. Settings are declared before the folder variables are set. DBF2VAR names the
// station folder, so SETUP is read from there and closed after reading. Only then are the
// warehouse and partner file activated and every work area closed.
bool Company::open(const std::string& station) {
  core::declareSettings();
  core::setVarText("DBFVAR", "DBF");
  core::setVarText("DBF2VAR", station);
  core::setVarText("MEMVAR", ZOLT_BINARY_DIR "/data/install/mem");
  core::setVarText("FIRMA", "GODINA d.o.o.");
  if (!core::openTable("DBF2VAR", "SETUP", "SETUP", false, 5)) return false;
  core::readSettings();
  core::closeTable("SETUP");
  const std::optional<bool> w = core::activateWarehouse(kWholesale);
  const std::optional<bool> p = core::activatePartnerFile("KUPCI");
  (void)tb::workAreas().closeAll();
  // The folder is made relative to the working directory. It is the same whichever station opens.
  fs::create_directories(kFiscalFolder);
  // True only when both activations gave a value and that value is true.
  return w && *w && p && *p;
}

}  // namespace zolt::bench::year
