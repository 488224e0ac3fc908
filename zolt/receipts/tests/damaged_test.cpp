// damaged_test.cpp - a take-over refused for a missing header or a missing
// or damaged posted-lines table or index: a clear message, not one byte of
// the company's files changed, and the same receipt taken over cleanly once
// the damage is mended.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "zolt/core/live_rows.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/receipts/take_over.h"
#include "zolt/receipts/tests/without_demo_receipts.h"

namespace zolt::receipts::testing {
namespace {

using namespace zolt::partners::testing;
using platform::Value;
namespace dates = platform::dates;

// Builds domestic receipt 41 directly in the company's dbf files, damages one of its tables,
// indexes or values, and checks that a take-over refuses it with a message naming the fault. The
// refusal must leave every file in the dbf directory unchanged to the byte. The helpers open each
// table exclusively, append or change rows and rebuild the indexes themselves, while bytes()
// snapshots the directory for the comparison. After the mend the same receipt must be taken over,
// and a storno then returns its stock so the next case starts from the same cards.
constexpr long kNumber = 41;

class DamagedTables : public PartnerTest {
 protected:
  // Demo receipts are cleared so number 41 starts free, and the open wait is shortened to 0.2.
  void SetUp() override {
    PartnerTest::SetUp();
    clearDemoReceipts();
    core::setVarText("ADR_AKT", "adr_1");
    core::setOpenWait(0.2);
  }
  // Appends one row with the table held exclusively; indexes are not maintained here, which is why
  // callers reindex after appending.
  void append(const std::string& table, const std::vector<std::pair<std::string, Value>>& fields) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / (table + ".dbf")).string(),
                      {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().appendBlank().isOk());
    for (const auto& [f, v] : fields) ASSERT_TRUE(s.current().replace(f, v).isOk()) << f;
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // Rebuilds the named .ntx file over the whole table from the key expression, e.g.
  // "STR(RBR_KALK,8)+STR(BR_STVK,8)" for the lines.
  void reindex(const std::string& table, const std::string& index, const std::string& key) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / (table + ".dbf")).string(),
                      {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().createIndex((dbf() / (index + ".ntx")).string(), key).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // RACUN "R-41" matches the register row's BR_RAC.
  void header() {
    append("KAZG_02", {{"RBR_KALK", Value::number(kNumber)}, {"SIF_DOB", Value::character("1")},
                       {"VR_DRZ", Value::character("1")}, {"RACUN", Value::character("R-41")},
                       {"R1_R2", Value::character("1")}, {"DAT_RAC", Value::date(dates::fromYmd(2026, 2, 27))},
                       {"DATUM", Value::date(dates::fromYmd(2026, 3, 2))}});
    reindex("KAZG_02", "kazg_02", "RBR_KALK");
  }
  // Receipt 41 into VELEPROD: 6 × 1003 at 0.60, 5 %.
  void receipt(bool withHeader = true) {
    append("KLK_IMNK", {{"RBR_KALK", Value::number(kNumber)}, {"BAZA_ZAP", Value::character("KALK_02")},
                        {"PREUZETA", Value::logical(false)}, {"SKLAD", Value::character("VELEPROD")},
                        {"SIF_DOB", Value::character("1")}, {"DAT_KALK", Value::date(dates::fromYmd(2026, 3, 2))},
                        {"BR_RAC", Value::character("R-41")}});
    append("KALK_02", {{"RBR_KALK", Value::number(kNumber)}, {"BR_STVK", Value::number(1)},
                       {"SIF_PRO1", Value::character("1003")}, {"NAZIV1", Value::character("Brasno")},
                       {"GP", Value::character("HRANA")}, {"MJ", Value::character("KOM")},
                       {"CJ_KN", Value::character("0.60")}, {"KOLICINA", Value::character("6")},
                       {"POREZ", Value::character("5.00%")}, {"VEL_CIJ", Value::character("0.75")}});
    reindex("KLK_IMNK", "klk_imnk", "RBR_KALK");
    reindex("KALK_02", "kalk_02", "STR(RBR_KALK,8)+STR(BR_STVK,8)");
    // With withHeader false, the register row and line exist without a header, which is the "no
    // header" case.
    if (withHeader) header();
  }
  // KOLICINA is stored as text, so a non-number such as "4 kom" can be written for the take-over
  // to refuse.
  void secondLine(const std::string& quantity) {
    append("KALK_02", {{"RBR_KALK", Value::number(kNumber)}, {"BR_STVK", Value::number(2)},
                       {"SIF_PRO1", Value::character("1006")}, {"NAZIV1", Value::character("Tjestenina")},
                       {"GP", Value::character("HRANA")}, {"MJ", Value::character("KOM")},
                       {"CJ_KN", Value::character("0.50")}, {"KOLICINA", Value::character(quantity)},
                       {"POREZ", Value::character("5.00%")}, {"VEL_CIJ", Value::character("0.65")}});
    reindex("KALK_02", "kalk_02", "STR(RBR_KALK,8)+STR(BR_STVK,8)");
  }
  // The quantity of the receipt's second line, as a mend writes it.
  void setQuantity(const std::string& quantity) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "KALK_02.dbf").string(),
                      {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1))
      if (long(a.get("RBR_KALK").num()) == kNumber && a.get("BR_STVK").num() == 2) {
        ASSERT_TRUE(a.replace("KOLICINA", Value::character(quantity)).isOk());
      }
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // Maps each regular file in the dbf directory, by name, to its full contents, including indexes.
  std::map<std::string, std::string> bytes() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dbf())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }
  std::string file(const std::string& name) {
    std::ifstream in(dbf() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Truncates, so a shorter content replaces the whole file.
  void write(const std::string& name, const std::string& content) {
    std::ofstream(dbf() / name, std::ios::binary | std::ios::trunc) << content;
  }
  // True when a live register row of receipt 41 has PREUZETA set.
  bool takenOver() {
    bool yes = false;
    tb::WorkAreas s;
    EXPECT_TRUE(s.use((dbf() / "KLK_IMNK.dbf").string()).isOk());
    (void)core::forEachLive(s.current(), [&](const core::RowView& r) {
      yes = yes || (long(r.num("RBR_KALK")) == kNumber && r.flag("PREUZETA"));
      return true;
    });
    (void)s.closeAll();
    return yes;
  }
};

TEST_F(DamagedTables, RefusedWithoutAByteChangedAndTakenOverOnceMended) {
  struct Case {
    const char* name;
    std::function<void()> damage, mend;
    const char* message;
  };
  // The posted lines and their index as the demo has them, to mend with.
  const std::string postedLines = file("KALK_02P.dbf"), postedIndex = file("kalk_02p.ntx");
  // Each case pairs a damage with its mend and a fragment the refusal message must contain; the
  // cut-short cases keep only the first 40 bytes of the table or the first 100 bytes of the index.
  const std::vector<Case> cases = {
      {"a second line whose quantity another program stored as \"4 kom\"",
       [&] { receipt(); secondLine("4 kom"); },
       [&] { setQuantity("4"); }, "stavka 2: polje KOLICINA nije iznos"},
      {"no header", [&] { receipt(false); }, [&] { header(); }, "41"},
      {"posted lines missing", [&] { receipt(); fs::remove(dbf() / "KALK_02P.dbf"); },
       [&] { write("KALK_02P.dbf", postedLines); }, "KALK_02P"},
      {"posted lines cut short",
       [&] { receipt(); write("KALK_02P.dbf", postedLines.substr(0, 40)); },
       [&] { write("KALK_02P.dbf", postedLines); }, "KALK_02P"},
      {"posted lines' index missing", [&] { receipt(); fs::remove(dbf() / "kalk_02p.ntx"); },
       [&] { write("kalk_02p.ntx", postedIndex); }, "KALK_02P"},
      {"posted lines' index cut short",
       [&] { receipt(); write("kalk_02p.ntx", postedIndex.substr(0, 100)); },
       [&] { write("kalk_02p.ntx", postedIndex); }, "KALK_02P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)tb::workAreas().closeAll();
    // Areas are closed first so no file stays open, then the receipts are cleared before the case
    // builds receipt 41 again.
    clearDemoReceipts();
    c.damage();
    // The snapshot is taken after the damage, so any difference can only come from the take-over
    // itself.
    const auto before = bytes();
    const TakeOverOutcome o = takeOver(ReceiptKind::Domestic, kNumber);
    EXPECT_FALSE(o.done);
    EXPECT_NE(o.message.find(c.message), std::string::npos) << o.message;
    (void)tb::workAreas().closeAll();
    // The areas closed just before mean the comparison sees the files as they stand on the disk.
    EXPECT_TRUE(bytes() == before) << "a table changed: " << o.message;
    c.mend();
    const TakeOverOutcome again = takeOver(ReceiptKind::Domestic, kNumber);
    EXPECT_TRUE(again.done) << again.message;
    EXPECT_TRUE(takenOver());
    // The stock goes back for the next case.
    (void)tb::workAreas().closeAll();
    // The storno reopens the receipt under kNumber + 100, i.e. 141.
    const TakeOverOutcome storno = stornoReceipt(ReceiptKind::Domestic, kNumber, kNumber + 100);
    EXPECT_TRUE(storno.done) << storno.message;
  }
}

}  // namespace
}  // namespace zolt::receipts::testing
