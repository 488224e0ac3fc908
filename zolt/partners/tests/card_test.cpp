// card_test.cpp - code allocation, the card entry, storing a card under its
// lock and the creation of partner files.
#include <gtest/gtest.h>

#include <algorithm>

#include "zolt/core/platform/console/keys.h"
#include "zolt/partners/card.h"
#include "zolt/partners/files.h"
#include "zolt/partners/tests/fixture.h"

namespace zolt::partners::testing {
namespace {

// Each helper opens the demo files through a WorkAreas object of its own, so it acts like a second
// station and never moves the selection of the global areas used by the code under test.
class CardTest : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    // ZEMLJE is written into each test's fresh copy of the demo, so every test can look up HR, DE
    // and BA.
    countries();
  }
  // Sets the counter and adds partners with these codes (a second station's work).
  void prepare(double counter, const std::vector<std::string>& codes) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "RBR_A_S.dbf").string()).isOk());
    tb::WorkArea& c = s.current();
    (void)c.goTop();
    // The counter record is written under its own record lock and released at once, like any
    // shared opening would do.
    ASSERT_TRUE(c.lockRecord().isOk());
    ASSERT_TRUE(c.replace("RBR_ADR", Value::number(counter)).isOk());
    (void)c.unlock();
    (void)s.closeAll();
    for (const auto& code : codes) appendElsewhere(code, "Druga stanica " + code);
  }
  // A partner appended by another opening of the file, its indexes kept.
  void appendElsewhere(const std::string& code, const std::string& name) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "adr_1.dbf").string()).isOk());
    tb::WorkArea& a = s.current();
    // All four partner indexes are opened before the append so the new record's keys enter them;
    // an index left closed would not get the key, and a later seek by code would miss the record.
    for (const char* ix : {"a_s1_1", "a_po_1", "a_mb_1", "a_k1_1"})
      ASSERT_TRUE(a.openIndex((dbf() / (std::string(ix) + ".ntx")).string()).isOk());
    ASSERT_TRUE(a.appendBlank().isOk());
    (void)a.replace("SIFRA1", Value::character(code));
    (void)a.replace("PODUZECE", Value::character(cp(name)));
    (void)a.commit();
    (void)a.unlock();
    (void)s.closeAll();
  }
  // Another opening of the partner file (another station) holding the lock of record n.
  std::unique_ptr<tb::WorkAreas> lockElsewhere(std::uint32_t n) {
    // The returned WorkAreas owns the lock, which lasts until the caller resets or closes it.
    // EXPECT is used instead of ASSERT because gtest's ASSERT cannot return from a function that
    // returns a value.
    auto other = std::make_unique<tb::WorkAreas>();
    EXPECT_TRUE(other->use((dbf() / "adr_1.dbf").string()).isOk());
    EXPECT_TRUE(other->current().goTo(n).isOk());
    EXPECT_TRUE(other->current().lockRecord().isOk());
    return other;
  }
  double counter() {
    tb::WorkAreas s;
    EXPECT_TRUE(s.use((dbf() / "RBR_A_S.dbf").string()).isOk());
    (void)s.current().goTop();
    // RBR_ADR of the first record of RBR_A_S.dbf is the code counter that prepare sets.
    const double v = s.current().get("RBR_ADR").num();
    (void)s.closeAll();
    return v;
  }
  // The card entry with a new code, then the store: as "Unos" does it.
  bool enterCard() {
    tb::WorkArea& p = partners();
    (void)p;
    ADR_INIT();
    // The calls are chained with && so they stop at the first failure: the store runs only after
    // the form succeeds and leaves a nonblank M_SIFRA1, so a dismissed form stores nothing.
    return ADR_UPUN(true) && !core::trim(core::varText("M_SIFRA1")).empty() && storeNewCard(true);
  }
};

TEST_F(CardTest, CodeAllocationStoresTheCodeAndRaisesTheCounter) {
  struct Case {
    const char* what;
    double counter;
    std::vector<std::string> present;
    std::vector<std::string> typed;  // texts typed at the code prompt, each ended by Enter
    const char* stored;
    double counterAfter;
  };
  // For the first case, counter 120 with 121 and 122 already present means "?" proposes 123, and
  // the counter becomes 123. Typed numbers raise the counter only when they are above it: 500
  // gives 500, but 77 leaves 120. Letters never change it.
  const Case cases[] = {
      {"? skips codes in use", 120, {"121", "122"}, {"?", ""}, "123", 123},
      {"? from a low counter", 5, {}, {"?", ""}, "27", 27},
      {"letters leave the counter", 120, {}, {"ABC"}, "ABC", 120},
      {"a higher number raises it", 120, {}, {"500"}, "500", 500},
      {"a lower number leaves it", 120, {}, {"77"}, "77", 120},
      {"an existing code is asked again", 120, {}, {"12", "", "88"}, "88", 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)tb::workAreas().closeAll();
    prepare(c.counter, c.present);
    const auto before = codesOf(1);
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      // "" is the key that dismisses the refusal message, or Enter on a proposal.
      if (!c.typed[i].empty()) kit().type(c.typed[i]);
      kit().keys("Enter");
    }
    // The whole key script is queued before enterCard runs; the form consumes these keys in order.
    kit().keys("Esc");  // the card form
    EXPECT_TRUE(enterCard());
    const auto after = codesOf(1);
    // Exactly one record is added, and the expected code appears once, so a refused code was not
    // also stored.
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), c.stored), 1);
    EXPECT_EQ(counter(), c.counterAfter);
    expectScriptClean();
  }
}

TEST_F(CardTest, EscOrAnEmptyCodeStoresNothing) {
  const auto before = codesOf(1);
  // The first entry ends on Esc at the code prompt and the second on Enter with the code left
  // empty; both must leave the file as it was.
  kit().keys("Esc");
  EXPECT_FALSE(enterCard());
  kit().keys("Enter");
  EXPECT_FALSE(enterCard());
  EXPECT_EQ(codesOf(1), before);
  expectScriptClean();
}

TEST_F(CardTest, ACodeTakenByAnotherStationMeanwhileIsRefusedUnderTheLock) {
  prepare(120, {});
  tb::WorkArea& p = partners();
  ADR_INIT();
  // "?" and Enter take the proposal 121, the second Enter accepts it, and Esc leaves the form.
  kit().type("?").keys("Enter Enter Esc");
  ASSERT_TRUE(ADR_UPUN(true));
  EXPECT_EQ(core::trim(core::varText("M_SIFRA1")), "121");
  // The other station stores the same proposal first.
  appendElsewhere("121", "Prva stanica");
  // These keys are queued for the store: it shows the refusal on row 23, and after Enter it asks
  // again, where "?" now proposes 122.
  kit().expectRowContains(23, "Unešena šifra već postoji ! Ponovite unos !").keys("Enter");
  kit().type("?").keys("Enter Enter");
  (void)tb::workAreas().select(p.number());
  ASSERT_TRUE(storeNewCard(true));
  const auto codes = codesOf(1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "121"), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "122"), 1);
  // The result is 121 once (the other station's record) and 122 once, with the counter following
  // the stored 122.
  EXPECT_EQ(counter(), 122);
  expectScriptClean();
}

TEST_F(CardTest, CountryCodeGivesTheOrigin) {
  struct Case {
    const char* country;
    const char* origin;
    bool alert;
  };
  // Country codes are padded to three characters, the width of KRATICA. XX is not in ZEMLJE, so it
  // gets origin 3 together with the alert on row 12.
  for (const Case& c : {Case{"DE ", "2", false}, Case{"HR ", "1", false}, Case{"XX ", "3", true}}) {
    SCOPED_TRACE(c.country);
    (void)partners();
    ADR_INIT();
    core::setVarText("M_DRZAVA", c.country);
    core::setVarText("M_SIFRA1", "3");
    kit().keys("Esc");  // the card form, changing an existing card
    if (c.alert) kit().expectRowContains(12, "Podesite šifre u prog. dijelu - Servis - Države").keys("Enter");
    ASSERT_TRUE(ADR_UPUN(false));
    EXPECT_EQ(core::varText("M_VR_DRZ"), c.origin);
    expectScriptClean();
  }
}

TEST_F(CardTest, AMissingCountryTableIsNamedAndNothingChanges) {
  fs::remove(dbf() / "ZEMLJE.dbf");
  // The file's bytes are taken before the attempt and compared after closeAll, so any write that
  // was still buffered would show as a difference.
  const std::string before = fileBytes(dbf() / "adr_1.dbf");
  (void)partners();
  ADR_INIT();
  kit().expectRowContains(24, "ZEMLJE").keys("Enter");
  EXPECT_FALSE(ADR_UPUN(true));
  // The code variable stays as eight blanks, so no code was taken.
  EXPECT_EQ(core::varText("M_SIFRA1"), std::string(8, ' '));
  (void)tb::workAreas().closeAll();
  EXPECT_EQ(fileBytes(dbf() / "adr_1.dbf"), before);
  expectScriptClean();
}

TEST_F(CardTest, ChangeKeepsATurnoverWrittenMeanwhileByAnotherOpening) {
  tb::WorkArea& p = partners();
  ASSERT_NE(findRecord(p, "3"), 0u);
  // The card's values are loaded before the other opening writes, so a store that wrote back every
  // loaded field would overwrite KUPAC with its old value.
  ADR_REV();
  // Invoice posting on another station changes the turnover.
  {
    auto other = lockElsewhere(p.recno());
    ASSERT_TRUE(other->current().replace("KUPAC", Value::number(1234.56)).isOk());
    (void)other->closeAll();
  }
  core::setVarText("M_PODUZ", cp("Tommy d.o.o. - centrala"));
  ASSERT_TRUE(ADR_POH());
  (void)tb::workAreas().closeAll();
  tb::WorkAreas check;
  ASSERT_TRUE(check.use((dbf() / "adr_1.dbf").string()).isOk());
  tb::WorkArea& a = check.current();
  ASSERT_TRUE(a.goTo(3).isOk());
  EXPECT_DOUBLE_EQ(a.get("KUPAC").num(), 1234.56);
  EXPECT_EQ(utf8(core::trim(a.get("PODUZECE").text())), "Tommy d.o.o. - centrala");
  // The store also leaves both selection flags set.
  EXPECT_TRUE(a.get("SELECT1").flag());
  EXPECT_TRUE(a.get("SELECT2").flag());
}

TEST_F(CardTest, ANewCardWritesEveryField) {
  (void)partners();
  ADR_INIT();
  core::setVarText("M_SIFRA1", "900");
  core::setVarText("M_PODUZ", cp("Novi partner d.o.o."));
  ASSERT_TRUE(storeNewCard(false));
  (void)tb::workAreas().closeAll();
  tb::WorkAreas check;
  ASSERT_TRUE(check.use((dbf() / "adr_1.dbf").string()).isOk());
  tb::WorkArea& a = check.current();
  ASSERT_TRUE(a.goBottom().isOk());
  EXPECT_EQ(core::trim(a.get("SIFRA1").text()), "900");
  EXPECT_EQ(core::trim(a.get("DRZAVA").text()), "HR");
  EXPECT_EQ(core::trim(a.get("VR_DRZ").text()), "1");
  // DATUM1 takes the fixture's fixed date for today.
  EXPECT_EQ(a.get("DATUM1").day(), platform::dates::fromYmd(2026, 3, 2));
  EXPECT_TRUE(a.get("SELECT2").flag());
}

TEST_F(CardTest, ALockedCardIsWaitedForWithTheMessage) {
  tb::WorkArea& p = partners();
  ASSERT_NE(findRecord(p, "4"), 0u);
  ADR_REV();
  auto other = lockElsewhere(p.recno());
  core::setVarText("M_KONT1", cp("Novi kontakt"));
  // The check reads row 24 while the store is still waiting, then releases the other lock so that
  // the wait can end. An empty return string means the check passed.
  kit().check("the wait's message, then the other station lets go", [&](const platform::console::Screen& s) {
    const std::string r = s.rowText(24);
    other.reset();
    return r.find("NETKO JE ZAUZEO SLOG, PRIČEKAJTE MOLIM") != std::string::npos ? "" : "row 24: " + r;
  });
  EXPECT_TRUE(ADR_POH());
  EXPECT_EQ(utf8(core::trim(p.get("KONTAKT1").text())), "Novi kontakt");
  expectScriptClean();
}

TEST_F(CardTest, ALockGivenUpWithEscWritesNothing) {
  tb::WorkArea& p = partners();
  ASSERT_NE(findRecord(p, "4"), 0u);
  ADR_REV();
  auto other = lockElsewhere(p.recno());
  core::setVarText("M_KONT1", cp("Ne smije se upisati"));
  // Esc during the wait gives up on the lock.
  kit().keys("Esc");
  EXPECT_FALSE(ADR_POH());
  other.reset();
  // The record is read again after the other lock is released, so the test sees what is really on
  // disk and not a value kept in memory.
  ASSERT_TRUE(p.goTo(p.recno()).isOk());
  EXPECT_NE(utf8(core::trim(p.get("KONTAKT1").text())), "Ne smije se upisati");
  expectScriptClean();
}

TEST_F(CardTest, CardShowsTheOriginTheDeletedMarkAndTheNotes) {
  tb::WorkArea& p = partners();
  ASSERT_NE(findRecord(p, "30"), 0u);
  // Partner 30 is deleted under a lock so the card has to show the deletion mark.
  ASSERT_TRUE(p.lockRecord().isOk());
  ASSERT_TRUE(p.remove().isOk());
  (void)p.unlock();
  ADR_REV();
  ADR_PRIK();
  // Rows 1 to 5 hold the file name, the deletion mark, the origin and the company name.
  EXPECT_NE(row(3).find("- partner iz EU"), std::string::npos) << row(3);
  EXPECT_NE(row(2).find("<obrisano>"), std::string::npos) << row(2);
  EXPECT_NE(row(1).find("KUPCI"), std::string::npos) << row(1);
  EXPECT_NE(row(5).find("Feinkost Müller GmbH"), std::string::npos) << row(5);
  ASSERT_NE(findRecord(p, "5"), 0u);
  ADR_REV();
  ADR_PRIK();
  EXPECT_NE(row(3).find("- partner iz Hrvatske"), std::string::npos) << row(3);
  EXPECT_EQ(row(2).find("<obrisano>"), std::string::npos) << row(2);
  EXPECT_NE(row(15).find("60"), std::string::npos) << "payment days: " << row(15);
  EXPECT_NE(row(17).find("Dostava samo radnim danom do 10 sati."), std::string::npos) << row(17);
  EXPECT_NE(row(18).find("Račune slati e-poštom."), std::string::npos) << row(18);
}

TEST_F(CardTest, NewPartnerFileTakesTheNextNumberAndItsIndexes) {
  // The register holds 1, 2 and 5.
  {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "ADR_ID.dbf").string()).isOk());
    tb::WorkArea& r = s.current();
    ASSERT_TRUE(r.openIndex((dbf() / "adr_id.ntx").string()).isOk());
    // With 1, 2 and 5 in the register, the next number is the highest plus one, 6, and not the
    // count plus one.
    ASSERT_TRUE(r.appendBlank().isOk());
    (void)r.replace("NAZIV", Value::character("STARI"));
    for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"}) (void)r.replace(f, Value::number(5));
    (void)s.closeAll();
  }
  // F10 and the typed name are queued for ADR_PROM, which stores the name in upper case.
  kit().keys("F10").type("izvoz").keys("Enter");
  ADR_PROM();
  expectScriptClean();
  EXPECT_EQ(core::varText("ADR_AKT"), "adr_6");
  EXPECT_EQ(core::varText("ADR_NAZ"), "IZVOZ");
  EXPECT_EQ(core::varText("ADR_AKI2"), "a_po_6");
  EXPECT_TRUE(fs::exists(dbf() / "adr_6.dbf"));
  for (const char* ix : {"a_s1_6.ntx", "a_po_6.ntx", "a_mb_6.ntx", "a_k1_6.ntx"}) EXPECT_TRUE(fs::exists(dbf() / ix)) << ix;
  tb::WorkAreas s;
  ASSERT_TRUE(s.use((dbf() / "ADR_ID.dbf").string()).isOk());
  ASSERT_TRUE(s.current().goBottom().isOk());
  EXPECT_EQ(core::trim(s.current().get("NAZIV").text()), "IZVOZ");
  EXPECT_EQ(s.current().get("IME_DBF").num(), 6);
  EXPECT_EQ(s.current().get("IME_NTX4").num(), 6);
}

TEST_F(CardTest, ADeletedIndexIsRebuiltAndADamagedTableIsNamed) {
  fs::remove(dbf() / "a_po_1.ntx");
  // Opening the file rebuilds the missing name index; the seek on order 2 then shows the rebuilt
  // index works.
  ASSERT_TRUE(openActivePartners());
  EXPECT_TRUE(fs::exists(dbf() / "a_po_1.ntx"));
  tb::WorkArea& p = tb::workAreas().current();
  ASSERT_TRUE(p.setOrder(2).isOk());
  ASSERT_TRUE(p.seek(Value::character("Tisak")).isOk());
  EXPECT_TRUE(p.found());
  (void)tb::workAreas().closeAll();

  // A damaged header: a message naming the table, the file untouched.
  {
    std::fstream f(dbf() / "adr_1.dbf", std::ios::in | std::ios::out | std::ios::binary);
    // In the dBASE format, offset 8 holds the two-byte little-endian header length.
    f.seekp(8);
    f.put('\x01').put('\x00');  // header length 1
  }
  const std::string before = fileBytes(dbf() / "adr_1.dbf");
  kit().expectRowContains(24, "adr_1").keys("Enter");
  // The open fails and the message naming adr_1 is dismissed, with the file left byte for byte as
  // it was.
  EXPECT_FALSE(openActivePartners());
  EXPECT_EQ(fileBytes(dbf() / "adr_1.dbf"), before);
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::partners::testing
