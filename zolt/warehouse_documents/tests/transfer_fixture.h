// transfer_fixture.h - two warehouses and a transfer's lines on a copy of the
// test demo, and what a take-over leaves read back as text.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/warehouse/tests/fixture.h"
#include "zolt/warehouse_documents/transfer.h"

namespace zolt::warehouse::testing {

// Builds, on top of WarehouseTest, the state a transfer take-over needs and reads back what it
// leaves. SetUp empties SKL_ID and the tables a take-over writes, and creates MED_POM if it is
// missing. A test then calls twoWarehouses, adds lines with lines or standardLines, and runs
// takeOver. bytes and state read the result back: bytes gives the raw bytes of the company's
// files, and state gives a text dump.
class TransferTest : public WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    empty("SKL_ID", {"skl_id"});
    for (const char* t : {"STATIST", "NIVEL", "TRGOVAC", "MSKLAD", "MED_SKL"}) empty(t);
    ASSERT_TRUE(core::createWhenMissing("MED_POM"));
  }

  // VELE (wholesale) with A and B, DUCAN (a shop, point of sale 7) with A
  // only: 10 at purchase price 8.00, already at the transfer's retail price.
  void twoWarehouses(char targetKind = 'M') {
    warehouse("DUCAN", targetKind, 2,
              {{{"SIF_PRO1", C("A")}, {"NAZIV1", C("JABUKA")}, {"SKL_KOL", N(10)}, {"NAB_CIJ2", N(8.00)},
                {"VELE_CIJ", N(12.00)}, {"MALO_CIJ", N(15.00)}, {"POREZ", N(25)}}},
              "7");
    warehouse("VELE", 'V', 1,
              {{{"SIF_PRO1", C("A")}, {"NAZIV1", C("JABUKA")}, {"SKL_KOL", N(50)}, {"NAB_CIJ2", N(10.00)},
                {"VELE_CIJ", N(11.00)}, {"MALO_CIJ", N(13.75)}, {"POREZ", N(25)}, {"MJ_JED", C("KG")}},
               {{"SIF_PRO1", C("B")}, {"NAZIV1", C("BOCA")}, {"SKL_KOL", N(6)}, {"NAB_CIJ2", N(4.00)},
                {"VELE_CIJ", N(5.00)}, {"MALO_CIJ", N(6.25)}, {"POREZ", N(25)}, {"GR_PR", C("AMB")},
                {"KONTO", C("0.50")}}});
  }
  static Row line(const std::string& code, const std::string& name, double qty, double price, double margin, double vat,
                  double packaging = 0) {
    // Retail is rounded to cents before IZNOS is computed, so IZNOS is qty times the rounded
    // retail, rounded again. For example, 2 at a retail of 6.25 gives 12.50.
    const double retail = money::round2(IZR_KCIJ(price, margin, vat));
    return {{"SIF_PRO1", C(code)}, {"NAZIV1", C(name)},  {"KOLICINA", N(qty)},
            {"CIJENA", N(price)},  {"MARZA", N(margin)}, {"POREZ", N(vat)},
            {"K_CIJ", N(retail)},  {"IZNOS", N(money::round2(qty * retail))}, {"AMBALAZA", N(packaging)}};
  }
  // Lines go to MED_POM in the DBF2VAR folder, on the station's side. SetUp has made sure this
  // table exists.
  void lines(const std::vector<Row>& rows) { append("MED_POM", rows, "DBF2VAR"); }
  void standardLines() {
    // There are two lines, both at VAT 25. The first is 10 of A from 10.00 at margin 20. The
    // second is 2 of B from 4.00 at margin 25, with packaging 0.50.
    lines({line("A", "JABUKA", 10, 10.00, 20, 25), line("B", "BOCA", 2, 4.00, 25, 25, 0.50)});
  }

  std::filesystem::path dbf() const { return dir_ / "JADRAN" / "DBF"; }
  // The bytes of every table and index of the company and the station.
  std::map<std::string, std::string> bytes() {
    std::map<std::string, std::string> out;
    for (const std::filesystem::path& folder : {dbf(), dir_ / "JADRAN" / "DBF2"})
      for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() != ".JRN") {
          std::ifstream in(e.path(), std::ios::binary);
          std::ostringstream s;
          s << in.rdbuf();
          out[e.path().string()] = s.str();
        }
    return out;
  }
  // What a take-over leaves, as text: cards, journal, archive, trade book, headers, lines.
  std::string state() {
    std::ostringstream s;
    const auto dump = [&](const std::string& table, const std::string& folder, std::initializer_list<const char*> fields) {
      s << table << "\n";
      // Only the listed fields are written, trimmed, one row per line under the table's name.
      for (const Row& r : live(table, folder)) {
        for (const char* f : fields) s << " " << core::trim(r.at(f).text());
        s << "\n";
      }
    };
    dump("skl_1", "DBFVAR", {"SIF_PRO1", "SKL_KOL", "NAB_CIJ2", "VELE_CIJ", "MALO_CIJ"});
    dump("skl_2", "DBFVAR", {"SIF_PRO1", "NAZIV1", "SKL_KOL", "NAB_CIJ2", "VELE_CIJ", "MALO_CIJ", "GR_PR"});
    dump("STATIST", "DBFVAR", {"SIF_PRO1", "DATUM", "DOK", "BR_DOK", "ULAZ", "IZLAZ", "CIJENA", "NAB_CIJ", "VEL_CIJ", "MAL_CIJ",
                               "AMBALAZA", "SKLAD"});
    dump("MSKLAD", "DBFVAR", {"RBR", "SIF_PRO1", "KOLICINA", "K_CIJ", "IZNOS"});
    dump("TRGOVAC", "DBFVAR", {"RB", "DATUM", "OPIS", "BR_DOK", "NAB_IZN", "BR_PROD"});
    dump("MED_SKL", "DBFVAR", {"BR_MED", "DAT_MED", "IZV_SKL", "CILJ_SKL", "UK_IZNOS", "BR_KALK", "STATUS"});
    // MED_POM is read from the station folder, DBF2VAR, not the company's.
    dump("MED_POM", "DBF2VAR", {"SIF_PRO1", "KOLICINA"});
    return s.str();
  }
  TransferOutcome takeOver(const std::string& from = "VELE", const std::string& to = "DUCAN") {
    // The outcome is kept while every work area is closed. The result of closeAll is ignored.
    const TransferOutcome o = takeOverTransfer(from, to);
    (void)platform::tables::workAreas().closeAll();
    return o;
  }
  static std::string utf8(const std::string& cp852) { return platform::cp::cp852ToUtf8(cp852); }
};

}  // namespace zolt::warehouse::testing
