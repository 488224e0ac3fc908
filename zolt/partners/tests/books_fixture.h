// books_fixture.h - the partner tests' books and cards: KIR and KUR made
// afresh from their definitions with the rows a test gives, the active
// partner file replaced by the test's cards, the company heading values and
// a report's print file read back as plain UTF-8 text.
#pragma once
#include <string>
#include <vector>

#include "zolt/core/platform/console/print_control.h"
#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::partners::testing {

namespace dates = platform::dates;
using platform::DayNumber;

inline DayNumber ymd(int y, int m, int d) { return dates::fromYmd(y, m, d); }

// One book row: partner file and code, number, dates, total and paid amount.
struct BookRow {
  std::string file, code, number;
  DayNumber date = 0;
  double total = 0, paid = 0;
  DayNumber due = 0, paidOn = 0;
  std::string kind;  // KUR's VRSTA ("C" ...)
  bool deleted = false;
  std::string name = "";
};

struct PartnerCard {
  std::string code, company;
  bool selected = true;
  double customer = 0, supplier = 0;
  std::string place = "Zadar", street = "Ulica 1", contact = "", phone = "", title = "";
  bool deleted = false;
};

class PartnerBooksTest : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    kit().console().setControlEvaluator(platform::console::expressionControlEvaluator());
    core::setVarText("FIRMA", "JADRAN TRGOVINA");
    core::setVarText("MULICA", "Obala kneza Branimira 14");
    core::setVarText("MPBR", "23000");
    core::setVarText("MMJESTO", "Zadar");
    core::setVarText("MBRP", "12345678903");
    core::setVarText("CRTA", "-");
    core::setVarText("NORMAL", "CHR(18)");
    core::setVarText("USKI", "CHR(15)");
    core::setVarText("SET_GODINA", "2026");
    core::setVarText("NAZIV", "");  // as the session has it: the report's name outlives the routine
  }

  // A company table of DBFVAR afresh from its definition, filled by `fill`
  // (called on each appended row), with its indexes.
  template <class Fill>
  void freshTable(const std::string& name, std::size_t rows, Fill fill) {
    const auto def = core::tabledefs::find(name);
    ASSERT_TRUE(def) << name;
    const fs::path path = dbf() / (name + ".dbf");
    fs::remove(path);
    fs::remove(fs::path(path).replace_extension(".dwi"));
    for (const auto& ix : core::tabledefs::indexPaths(*def, path)) fs::remove(ix);
    ASSERT_TRUE(tb::DbfTable::create(path.string(), def->fields, true).isOk());
    {
      tb::WorkAreas s;
      ASSERT_TRUE(s.use(path.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
      tb::WorkArea& a = s.current();
      for (std::size_t i = 0; i < rows; ++i) {
        ASSERT_TRUE(a.appendBlank().isOk());
        fill(a, i);
      }
      ASSERT_TRUE(s.closeAll().isOk());
    }
    ASSERT_TRUE(core::tabledefs::createMissingIndexes(*def, path).isOk());
  }

  static void bookRow(tb::WorkArea& a, const BookRow& r, bool issued) {
    (void)a.replace("ADR", Value::character(r.file));
    (void)a.replace(issued ? "SIF_KUP" : "SIF_DOBAV", Value::character(r.code));
    (void)a.replace(issued ? "KUPAC" : "DOBAV", Value::character(cp(r.name.empty() ? "Partner " + r.code : r.name)));
    (void)a.replace(issued ? "BR_IFA" : "BR_UFA", Value::character(r.number));
    (void)a.replace("DATUM", Value::date(r.date));
    (void)a.replace("VALUTA", Value::date(r.due));
    (void)a.replace("UK_IZNOS", Value::number(r.total));
    (void)a.replace("PLAC_IZN", Value::number(r.paid));
    (void)a.replace("DAT_PLAC", Value::date(r.paidOn));
    if (!issued) (void)a.replace("VRSTA", Value::character(r.kind.empty() ? "R" : r.kind));
    if (r.deleted) (void)a.remove();
  }
  void issued(const std::vector<BookRow>& rows) {
    freshTable("KIR", rows.size(), [&](tb::WorkArea& a, std::size_t i) { bookRow(a, rows[i], true); });
  }
  void received(const std::vector<BookRow>& rows) {
    freshTable("KUR", rows.size(), [&](tb::WorkArea& a, std::size_t i) { bookRow(a, rows[i], false); });
  }

  // The active partner file adr_1 with only these cards.
  void cards(const std::vector<PartnerCard>& list) {
    freshTable("adr_1", list.size(), [&](tb::WorkArea& a, std::size_t i) {
      const PartnerCard& p = list[i];
      (void)a.replace("SIFRA1", Value::character(p.code));
      (void)a.replace("PODUZECE", Value::character(cp(p.company)));
      (void)a.replace("SELECT2", Value::logical(p.selected));
      (void)a.replace("KUPAC", Value::number(p.customer));
      (void)a.replace("DOBAV", Value::number(p.supplier));
      (void)a.replace("MJESTO", Value::character(cp(p.place)));
      (void)a.replace("ULICA", Value::character(cp(p.street)));
      (void)a.replace("DRZAVA", Value::character("HR"));
      (void)a.replace("PBR", Value::character("23000"));
      (void)a.replace("KONTAKT1", Value::character(cp(p.contact)));
      (void)a.replace("TELEFON", Value::character(p.phone));
      (void)a.replace("NASLOV", Value::character(cp(p.title)));
      if (p.deleted) (void)a.remove();
    });
  }

  // The print file of the last report as UTF-8 text without carriage
  // returns and the condensed/normal switches (form feeds kept).
  std::string printed() const {
    std::string plain;
    for (char ch : fileBytes(dir_ / core::varText("NAZIV")))
      if (ch != '\r' && ch != '\x0f' && ch != '\x12') plain += ch;
    return utf8(plain);
  }

  void expectGolden(const std::string& name, const std::string& text) const {
    EXPECT_EQ(platform::console::compareWithGolden(text, std::string(ZOLT_SOURCE_DIR) + "/zolt/partners/tests/golden/" +
                                                             name),
              "");
  }
};

}  // namespace zolt::partners::testing
