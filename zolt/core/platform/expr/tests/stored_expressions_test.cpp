// stored_expressions_test.cpp - the expressions the system stores: every
// index key of the reorganisation catalogue and the work indexes, selection
// and book filters, calculation-sheet formulas with medju_rez[] and
// rez_unos, printer control strings and label contents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zolt/core/platform/expr/tests/test_resolver.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/variables.h"

namespace zolt::platform::expr {
namespace {

using testing::show;
using testing::TestResolver;

// Makes a fixed-width text field. The UTF-8 source text is converted to code page 852, then padded
// with blanks or cut to width: c("123", 8) is "123" followed by five blanks.
Value c(std::string_view utf8, std::size_t width) {
  std::string s = cp::utf8ToCp852(utf8);
  s.resize(width, ' ');
  return Value::character(std::move(s));
}
// The width and decimals given here decide how STR() and show() print the number.
Value n(double v, int width, int decimals) { return Value::number(v, width, decimals); }
Value d(int y, int m, int day) { return Value::date(dates::fromYmd(y, m, day)); }

// gtest constructs the keep member before SetUp() runs, so the guard spans the reset of the
// settings made there.
class StoredExpressions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts from default-constructed settings, whatever an earlier test changed. The
    // filter expectations, such as a text prefix matching under =, rely on these defaults.
    runtimeSettings() = RuntimeSettings{};
    // DTOC() and CTOD() in these tests use this format, e.g. 05.03.2024.
    dates::setFormat("dd.mm.yyyy");  // the programs' format from start-up on
  }
  void TearDown() override { dates::setFormat("dd.mm.yy"); }
  RuntimeSettingsGuard keep;
};

// One record carrying every field the index keys name.
TestResolver sampleRecord() {
  // All fields sit in the current area with widths like those of the stored tables. Expected key
  // texts keep that padding.
  TestResolver r;
  r.field("ADR", c("adr_1", 10)).field("SIFRA1", c("123", 8)).field("DATUM", d(2024, 3, 5))
      .field("SIF_PRO1", c("A100", 15)).field("NAZIV1", c("Čaša", 40)).field("SIF_PRO2", c("X-9", 15))
      .field("EAN", c("3850000000001", 13)).field("PODUZECE", c("Tvrtka d.o.o.", 30))
      .field("MAT_BR", c("12345678901", 12)).field("KONTAKT1", c("Ana", 30)).field("NAZIV", c("GLAVNO", 10))
      .field("DOK", c("FAK", 3)).field("BR_DOK", n(42, 8, 0)).field("SKLAD", c("01", 2))
      .field("POSTO", n(25, 5, 2)).field("RBR_KALK", n(7, 8, 0)).field("BR_STVK", n(3, 4, 0))
      .field("BR_FAK", n(1205, 8, 0)).field("DAT_FAK", d(2024, 1, 2)).field("BR_IFA", c("15-1-1", 15))
      .field("BR_OTP", n(88, 8, 0)).field("DAT_OTP", d(2024, 2, 3)).field("BR_IZD", n(9, 8, 0))
      .field("DAT_IZD", d(2024, 2, 4)).field("BR_PRE", n(10, 8, 0)).field("BR_POV", n(11, 8, 0))
      .field("BR_NAR", n(12, 8, 0)).field("BR_MALO", n(345, 8, 0)).field("BR", n(5, 6, 0))
      .field("GR_PR", c("AB1", 10)).field("GRPR", c("AB1", 10)).field("SIFRA", c("S1", 4))
      .field("BR_MED", n(4, 8, 0)).field("ZNID", c("Z1", 2)).field("SIF_KUP", c("K7", 8))
      .field("DAT_RAC", d(2024, 3, 1)).field("BR_UFA", c("U/77", 20)).field("SIF_DOBAV", c("D3", 8))
      .field("IZLAZ", n(-3, 12, 2)).field("ULAZ", n(10, 12, 2)).field("UK_IZNOS", n(1250.5, 14, 2));
  return r;
}

// A bare number key shows without leading blanks (POSTO gives 25.00), and a bare date key shows as
// DTOS. STR() without a width uses the field's width, so BR_DOK (width 8) gives six blanks and 42.
// PADL(ALLTRIM(BR_IFA),20,'0') pads the six-character "15-1-1" with 14 zeros.
TEST_F(StoredExpressions, EveryIndexKeyParsesAndEvaluates) {
  struct Key {
    const char* expr;
    const char* expected;
  };
  const Key keys[] = {
      // Partner and warehouse tables.
      {"SIFRA1", "123     "},
      {"PODUZECE", "Tvrtka d.o.o.                 "},
      {"MAT_BR", "12345678901 "},
      {"KONTAKT1", "Ana                           "},
      {"SIF_PRO1", "A100           "},
      {"UPPER(NAZIV1)", "ČAŠA                                    "},
      {"SIF_PRO2", "X-9            "},
      {"EAN", "3850000000001"},
      {"NAZIV", "GLAVNO    "},
      // The catalogue ("as text" of a number is STR(), of a date DTOC()).
      {"ALLTRIM(ADR)+ALLTRIM(SIFRA1)+DTOC(DATUM)", "adr_112305.03.2024"},
      {"DTOS(DATUM)", "20240305"},
      {"POSTO", "25.00"},
      {"SKLAD+SIF_PRO1", "01A100           "},
      {"DOK+STR(BR_DOK)", "FAK      42"},
      {"SIF_PRO1+RIGHT(STR(YEAR(DATUM),4),2)+STRZERO(MONTH(DATUM),2)+STRZERO(DAY(DATUM),2)", "A100           240305"},
      {"STR(RBR_KALK)+STR(BR_STVK)", "       7   3"},
      {"RBR_KALK", "7"},
      {"STR(BR_FAK)", "    1205"},
      {"DAT_FAK", "20240102"},
      {"BR_FAK", "1205"},
      {"BR_IFA", "15-1-1         "},
      {"STR(BR_OTP)", "      88"},
      {"DAT_OTP", "20240203"},
      {"STR(BR_IZD)", "       9"},
      {"DAT_IZD", "20240204"},
      {"STR(BR_PRE)+STR(BR_POV)+STR(BR_NAR)", "      10      11      12"},
      {"BR_MALO", "345"},
      {"BR", "5"},
      {"GR_PR", "AB1       "},
      {"DTOC(DATUM)+SIF_PRO1", "05.03.2024A100           "},
      {"GRPR", "AB1       "},
      {"SIFRA", "S1  "},
      {"BR_MED", "4"},
      {"ZNID", "Z1"},
      {"BR_IFA+SIF_KUP+DTOS(DAT_RAC)", "15-1-1         K7      20240301"},
      {"BR_UFA+SIF_DOBAV+DTOS(DAT_RAC)", "U/77                D3      20240301"},
      // Work indexes of the books and the reconciliations.
      {"DTOS(DATUM)+PADL(ALLTRIM(BR_IFA),20,'0')", "2024030500000000000000" "15-1-1"},
      {"ABS(IZLAZ)-ABS(ULAZ)", "-7.00"},
      {"SIF_PRO1+DTOS(DATUM)", "A100           20240305"},
      {"DOK+SKLAD+DTOC(DATUM)+STRZERO(BR_DOK,8)+SIF_PRO1", "FAK0105.03.202400000042A100           "},
      {"SIF_PRO1+DTOS(DATUM)+ALLTRIM(STR(BR_DOK))", "A100           2024030542"},
      {"SIF_DOBAV+PADL(ALLTRIM(BR_UFA),20,'0')+DTOS(DATUM)+PADL(ALLTRIM(STR(UK_IZNOS)),15,'0')",
       "D3      0000000000000000U/7720240305000000001250.50"},
      // The benchmark key.
      {"DTOS(DATUM)+STR(BR_DOK,6)+SIF_PRO1", "20240305    42A100           "},
  };
  const TestResolver r = sampleRecord();
  for (const Key& k : keys) {
    // Each key is compiled first, so a parse failure is reported with the compiler's error text.
    const Expression e = Expression::compile(k.expr);
    ASSERT_TRUE(e.ok()) << k.expr << ": " << e.error();
    // The expected texts are converted too, because UPPER() must raise the code page 852 letters:
    // Čaša becomes ČAŠA.
    EXPECT_EQ(show(e.evaluate(r)), cp::utf8ToCp852(k.expected)) << k.expr;
  }
  // POREZX joins two texts (there the document number is a text field).
  TestResolver porez;
  // Here BR_DOK is text, so + joins the three-character DOK with the eight-character BR_DOK: 3+8 =
  // 11 characters.
  porez.field("DOK", c("KAL", 3)).field("BR_DOK", c("17", 8));
  EXPECT_EQ(show(evaluate("DOK+BR_DOK", porez)), "KAL17      ");
}

TEST_F(StoredExpressions, BookAndSelectionFilters) {
  TestResolver r;
  // BR_IFA and the BR_OD/BR_DO range are texts, so the range test compares text. "15" sorts
  // between "1" and "20" because '5' follows the blank that pads "1".
  r.field("BR_IFA", c("15", 15)).field("DATUM", d(2024, 3, 5)).field("PLACENO", Value::logical(true))
      .field("VRSTA", c("V", 1)).field("R1_R2", c("2", 1)).field("DAT_PLAC", d(2024, 3, 20))
      .field("MJESTO", c("ZAGREB", 30)).field("SKL_KOL", n(0, 12, 2)).field("GR_PR", c("ABX", 10))
      .field("DATUM1", d(2021, 6, 1)).field("KUPAC", n(999.99, 18, 2)).field("SELECT2", Value::logical(false));
  r.var("BR_OD", c("1", 15)).var("BR_DO", c("20", 15)).var("DAT_OD", d(2024, 3, 1)).var("DAT_DO", d(2024, 3, 31));
  r.var("M_DAT_OD", d(2024, 3, 1)).var("M_DAT_DO", d(2024, 3, 4)).var("SET_GODINA", Value::character("2024"));
  struct Filter {
    const char* expr;
    bool expected;
  };
  // The third filter is false because 5.3.2024 is after M_DAT_DO (4.3.2024). kupac > 999.99 is
  // false because the two values are equal.
  const Filter filters[] = {
      {"br_ifa >= br_od .AND. br_ifa <= br_do .AND. datum >= dat_od .AND. datum <= dat_do", true},
      {"PLACENO=.T. .AND. br_ifa >= br_od .AND. br_ifa <= br_do .AND. datum >= dat_od .AND. datum <= dat_do", true},
      {"datum >= m_dat_od .and. datum <= m_dat_do .and. vrsta='V' .and. !(vrsta=='C') ", false},
      {"DATUM>=M_DAT_OD .AND. vrsta='V' .AND. !(VRSTA=='C') ", true},
      {"ALLTRIM(STR(YEAR(DATUM)))==SET_GODINA .AND. DATUM>=CTOD('01.07.2013')", true},
      {"(R1_R2<>'2' .AND. DATUM>=DAT_OD .AND. DATUM<=DAT_DO) .OR. "
       "(R1_R2='2' .AND. PLACENO .AND. DAT_PLAC>=DAT_OD .AND. DAT_PLAC<=DAT_DO)", true},
      {"mjesto = \"ZAG\"", true},
      {"mjesto != \"ZAG\"", false},
      {"gr_pr = \"AB\"", true},
      {"SKL_KOL > 0", false},
      {"SKL_KOL <= 0", true},
      {"datum1 >= CTOD(\"01.01.2020\")", true},
      {"kupac > 999.99", false},
      {"!SELECT2 .AND. kupac >= 0.00", true},
  };
  for (const Filter& f : filters) {
    const Value v = evaluate(f.expr, r);
    // A filter must give a logical. Anything else, an error included, stops the test with the
    // shown value.
    ASSERT_TRUE(v.isLogical()) << f.expr << ": " << show(v);
    EXPECT_EQ(v.flag(), f.expected) << f.expr;
  }
}

// The domestic calculation sheet: each row's formula runs against the rows
// above it (medju_rez[n]) and the row's own number (rez_unos).
TEST_F(StoredExpressions, CalculationSheetFormulas) {
  struct Row {
    const char* formula;
    double rezUnos;
    double expected;
  };
  // Rows are numbered from 1, so the result of row i (0-based) is medju_rez[i+1]. Row 7 is 10*25 =
  // 250. Row 8 is 250*0.10 = 25. Row 9 is (250-25)*0.02 = 4.5. Row 10 is 250-25-4.5 = 220.5. The
  // four empty rows are skipped and keep 0.
  const Row rows[] = {
      {"", 0, 0}, {"", 0, 0}, {"", 0, 0}, {"", 0, 0},
      {"rez_unos", 10, 10},                                                                   // 5 price
      {"rez_unos", 25, 25},                                                                   // 6 quantity
      {"medju_rez[5]*medju_rez[6]", 0, 250},                                                  // 7
      {"medju_rez[7]*(rez_unos/100)", 10, 25},                                                // 8 discount 10%
      {"(medju_rez[7]-medju_rez[8])*(rez_unos/100)", 2, 4.5},                                 // 9 cash 2%
      {"(medju_rez[7]-medju_rez[8]-medju_rez[9])", 0, 220.5},                                 // 10
      {"rez_unos", 10, 10},                                                                   // 11 transport
      {"medju_rez[10]*(rez_unos/100)", 5, 11.025},                                            // 12 other 5%
      {"medju_rez[11]+medju_rez[12]", 0, 21.025},                                             // 13
      {"medju_rez[10]+medju_rez[13]", 0, 241.525},                                            // 14
      {"(medju_rez[10]+medju_rez[13])*(rez_unos/100)", 20, 48.305},                           // 15 margin 20%
      {"rez_unos", 12, 12},                                                                   // 16
      {"(medju_rez[10]+medju_rez[13]+medju_rez[15])*(rez_unos/100)", 25, 72.4575},            // 17 VAT 25%
      {"medju_rez[10]+medju_rez[13]+medju_rez[15]+medju_rez[17]", 0, 362.2875},               // 18
      {"rez_unos", 14.5, 14.5},                                                               // 19
      {"MEDJU_REZ[19]+REZ_UNOS", 0.5, 15},                                                    // 20 deposit
  };
  TestResolver r;
  // One zero number per row. A skipped row and any row not yet computed read as 0.
  std::vector<Value> medjuRez(20, n(0, -1, 0));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (*rows[i].formula == '\0') continue;
    // array() takes its vector by value, so it holds a copy. It is registered again before every
    // row so the formula sees the rows computed so far.
    r.var("REZ_UNOS", Value::number(rows[i].rezUnos, -1, 2)).array("MEDJU_REZ", medjuRez);
    const Value v = evaluate(rows[i].formula, r);
    ASSERT_TRUE(v.isNumber()) << "row " << i + 1 << ": " << show(v);
    // The tolerance absorbs binary rounding in values such as 11.025 and 72.4575.
    EXPECT_NEAR(v.num(), rows[i].expected, 1e-9) << "row " << i + 1;
    medjuRez[i] = v;
  }
  // A zero base gives a zero rate, never a failure.
  r.var("M_VR_KN", n(0, 12, 2)).var("M_RABAT", n(50, 12, 2));
  // Dividing by the zero M_VR_KN yields 0, and ROUND(...,6) prints it with six places.
  EXPECT_EQ(show(evaluate("ROUND(M_RABAT/M_VR_KN*100, 6)", r)), "0.000000");
}

TEST_F(StoredExpressions, PrinterControlStringsAndLabelContents) {
  const struct {
    const char* expr;
    const char* bytes;
  } controls[] = {
      {"CHR(18)", "\x12"}, {"CHR(15)", "\x0f"}, {"CHR(27)+'E'", "\x1b" "E"}, {"CHR(27)+'F'", "\x1b" "F"},
      {"CHR(27)+\"z\"+CHR(2)", "\x1b" "z\x02"}, {"chr(27)+chr(64)", "\x1b@"},
  };
  // CHR() yields the raw byte, and + keeps control bytes unchanged in the joined text.
  for (const auto& ctl : controls) EXPECT_EQ(show(evaluate(ctl.expr)), ctl.bytes) << ctl.expr;

  TestResolver r;
  // These fields exist only under alias ZAPIS, so each label must qualify them. The lower-case
  // zapis->sif_pro1 still matches.
  r.field("ZAPIS", "NAZIV1", c("Čaša za vino", 40)).field("ZAPIS", "SIF_PRO1", c("A100", 15))
      .field("ZAPIS", "PR_CIJ", n(1234.5, 12, 2)).field("ZAPIS", "MJ", c("kom", 3));
  const struct {
    const char* expr;
    const char* text;
  } labels[] = {
      {"ALLTRIM(ZAPIS->NAZIV1)", "Čaša za vino"},
      {"'Cijena: '+TRANSFORM(ZAPIS->PR_CIJ,'999,999.99')+' kn'", "Cijena:   1,234.50 kn"},
      {"'Šif: '+TRIM(zapis->sif_pro1)+'  Mj: '+zapis->mj", "Šif: A100  Mj: kom"},
      {"LEFT(ZAPIS->NAZIV1, 4)+'/'+ALLTRIM(STR(ZAPIS->PR_CIJ, 10, 2))", "Čaša/1234.50"},
  };
  // The expression text is converted as well, because its literals contain letters such as Š that
  // are one byte in code page 852 and two in UTF-8. LEFT(...,4) then counts Č and š as one
  // character each.
  for (const auto& l : labels)
    EXPECT_EQ(show(evaluate(cp::utf8ToCp852(l.expr), r)), cp::utf8ToCp852(l.text)) << l.expr;
}

}  // namespace
}  // namespace zolt::platform::expr

namespace zolt::platform::expr {
namespace {

// Formulas and control strings read the program-wide registry, arrays included.
TEST(VariablesResolverTest, FormulasReadTheRegistry) {
  Variables& vars = variables();
  Variables::PrivateScope scope(vars);
  // Elements are assigned by 1-based index. Element 3 is left as declared.
  vars.declareArray("MEDJU_REZ", 3);
  vars.assignElement("MEDJU_REZ", 1, Value::number(100));
  vars.assignElement("MEDJU_REZ", 2, Value::number(25));
  vars.declarePrivate("REZ_UNOS", Value::number(10));
  vars.declarePrivate("M_ESC", Value::character("\x1b"));

  // 100*25*(10/100) = 250, read through the registry resolver rather than a TestResolver.
  const Value v = evaluate("medju_rez[1]*medju_rez[2]*(rez_unos/100)", variablesResolver());
  ASSERT_TRUE(v.isNumber()) << v.text();
  EXPECT_DOUBLE_EQ(v.num(), 250.0);
  EXPECT_EQ(evaluate("M_ESC+'E'", variablesResolver()).text(), "\x1b" "E");
  EXPECT_TRUE(evaluate("NEMA_GA", variablesResolver()).isError());

  Value out;
  // The name is given in lower case and still finds REZ_UNOS, declared in upper case above.
  EXPECT_TRUE(lookupVariable("rez_unos", out));
  EXPECT_FALSE(lookupVariable("NEMA_GA", out));
}

}  // namespace
}  // namespace zolt::platform::expr
