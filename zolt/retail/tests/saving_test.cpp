// Saving and fiscalising receipts against the fiscal double as a child
// process: the header, the counter, the request bytes, the codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "zolt/core/platform/tables/tests/file_calls.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/retail/fiscal/exchange.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/saving.h"
#include "zolt/retail/tests/retail_fixture.h"

namespace zolt::retail::testing {
namespace {

namespace fs = std::filesystem;

class Saving : public RetailTest {
 protected:
  // An alert shown with `text` is dismissed with Enter.
  void expectAlert(const std::string& utf8) {
    kit().check("alert " + utf8, [utf8](const platform::console::Screen& s) {
      for (int r = 0; r < 25; ++r)
        if (s.rowText(r).find(utf8) != std::string::npos) return std::string();
      return "not on screen: " + utf8;
    });
    kit().keys("Enter");
  }
  // The fiscal service's stand-in: once a request is placed, `answer_`
  // appears as the response, once.
  void answerAsStandIn() {
    standIn_.onSleep = [this] {
      const fs::path exchange = dir_ / "FISK";
      if (answer_.empty() || !fs::exists(exchange / "REQUEST.TXT")) return;
      std::ofstream(exchange / "RESPONSE.TXT", std::ios::binary) << answer_;
      answer_.clear();
    };
    setFiscalWaiter(&standIn_);
  }
  // Codes of their own: a JIR and a ZKI made of `c`.
  static std::string jirOf(char c) { return std::string(8, c) + "-2222-4333-a444-555566667777"; }
  static std::string zkiOf(char c) { return std::string(32, c); }
  void answerCodes(char c) { answer_ = fiscal::formatResponse({jirOf(c), "1e6f7a8b-2222-4333-a444-555566667777", zkiOf(c)}); }
  // The next save is refused because receipt `holder` holds the answer's codes.
  void expectCodesHeldBy(const std::string& step, const std::string& holder) {
    const std::string why = "JIR ili ZKI iz odgovora već ima račun " + holder;
    kit().check(step + ": row 24", [why](const platform::console::Screen& s) {
      return s.rowText(24).find(why) != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
    });
    expectAlert("FISKALIZACIJA RAČUNA NIJE USPJELA!");
  }
  fiscal::FakeWaiter standIn_;
  std::string answer_;

  std::vector<Row> malo() { return rows("MALO", "DBF2VAR"); }
  std::string counter() { return text(rows("MAL_RBR", "DBF2VAR").at(0), "BR"); }
  // The sequence after the counter's: the demo's past days used the first ones.
  long nextSequence() { return std::atol(counter().c_str()) + 1; }
  static std::string numberOf(long sequence) {
    char b[24];
    std::snprintf(b, sizeof b, "1%06ld", sequence);
    return b;
  }
};

TEST_F(Saving, APaidReceiptIsSavedCountedAndFiscalised) {
  // 25 % and 13 % goods and a bottle with its 0.50 fee.
  const long sequence = nextSequence();
  const std::string number = numberOf(sequence);
  lineTable(number, {{"A1", 1, 10.00, 0, 25}, {"B1", 2, 5.65, 0, 13}, {"SOK", 2, 1.75, 0.50, 25}});
  startFiscal({"ok"});
  Receipt r = receipt(number, 24.80);
  ASSERT_TRUE(MAL_POH(settings, r));
  auto m = malo();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(text(m[0], "BR_MALO"), number);
  EXPECT_EQ(text(m[0], "STATUS"), "P");
  EXPECT_EQ(text(m[0], "NAC_PLAC"), "G");
  EXPECT_DOUBLE_EQ(num(m[0], "IZN_CASH"), 24.80);
  EXPECT_EQ(text(m[0], "VRIJEME"), "10:15:00");
  EXPECT_EQ(text(m[0], "FISK_PROST"), "1");
  EXPECT_EQ(text(m[0], "FISK_NAPL"), "1");
  EXPECT_TRUE(fiscal::isJir(text(m[0], "JIR"))) << text(m[0], "JIR");
  EXPECT_EQ(text(m[0], "JIR"), r.jir);
  EXPECT_EQ(text(m[0], "ZKI").size(), 32u);
  EXPECT_EQ(counter(), number.substr(1));
  // Base and VAT per line: 8.00 + 2.00; 11.30 -> 10.00 + 1.30; 2 × 1.25 -> 2.00 + 0.50; fee 1.00.
  EXPECT_EQ(request(1),
            "R\r\n02/03/2026 10:15:00\r\n" + std::to_string(sequence) + "\r\n13.00; 10.00; 1.30; 25.00; 10.00; 2.50\r\n24.80\r\nG\r\n"
            "12345678903\r\n\r\nnaknada ambala\x9E" "e; 1.00\r\n\r\n\r\n");
  // The local copy stays in the station folder until the next request.
  std::ifstream local(dir_ / "JADRAN" / "DBF2" / "REQUEST.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(local), {}), request(1));
  expectScriptClean();
}

// The station's copy of the request is written over in place (a second
// name of the file sees each new request) and cut to the request's length,
// whatever a longer earlier copy held; one that cannot be written is replaced.
TEST_F(Saving, TheLocalCopyIsWrittenOverInPlace) {
  const fs::path local = dir_ / "JADRAN" / "DBF2" / "REQUEST.TXT", other = dir_ / "JADRAN" / "DBF2" / "DRUGO.TXT";
  const auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::ofstream(local, std::ios::binary) << std::string(400, 'x');
  fs::create_hard_link(local, other);
  startFiscal({"ok", "ok", "ok"});
  const long first = nextSequence();
  for (long n = first; n < first + 2; ++n) {
    const std::string number = numberOf(n);
    lineTable(number, {{"A1", n == first ? 3.0 : 1.0, 10.00}});
    Receipt r = receipt(number, n == first ? 30.00 : 10.00);
    ASSERT_TRUE(MAL_POH(settings, r));
    const std::string sent = request(int(n - first + 1));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(bytes(local), sent) << number;
    EXPECT_EQ(bytes(other), sent) << number << ": the copy was made anew, not written over";
  }
  // A copy the station may not write is replaced (as root every file is writable).
  if (::geteuid() != 0) {
    fs::permissions(local, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string number = numberOf(first + 2);
    lineTable(number, {{"A1", 1, 10.00}});
    Receipt r = receipt(number, 10.00);
    ASSERT_TRUE(MAL_POH(settings, r));
    EXPECT_EQ(bytes(local), request(3));
  }
  expectScriptClean();
}

TEST_F(Saving, TheFiscalRequestKeepsTheFeeWholeUnderADiscount) {
  // 3 × 1.50 and 1 × 1.90, each with a 0.50 fee, at 5 %: the discount is off
  // the goods (0.15 and 0.07), so the lines are 4.35 and 1.83; gross 2.85 and
  // 1.33 give base 2.28 + 1.06 and VAT 0.57 + 0.27; the fee 2.00 stays whole.
  const long sequence = nextSequence();
  const std::string number = numberOf(sequence);
  lineTable(number, {{"W5", 3, 1.50, 0.50, 25, 5}, {"W6", 1, 1.90, 0.50, 25, 5}});
  startFiscal({"ok"});
  Receipt r = receipt(number, 6.18);
  ASSERT_TRUE(MAL_POH(settings, r));
  EXPECT_EQ(request(1), "R\r\n02/03/2026 10:15:00\r\n" + std::to_string(sequence) +
                            "\r\n25.00; 3.34; 0.84\r\n6.18\r\nG\r\n12345678903\r\n\r\n"
                            "naknada ambala\x9E" "e; 2.00\r\n\r\n\r\n");
  expectScriptClean();
}

// Answers through the real fiscal double and a stand-in of our own (answering
// at once with codes given, or with an answer made before the request):
// only the answer to the receipt's own request is stored; any other leaves
// the receipt saved and unfiscalised with the reason on row 24, and the
// later fiscalisation then gives it codes of its own.
TEST_F(Saving, OnlyTheAnswerToItsOwnRequestIsStored) {
  const std::string settledJir = "5e6f7a8b-2222-4333-a444-555566667777";
  const std::string settledZki = "0123456789abcdef0123456789abcdef";
  append("MALO_P", {{{"BR_MALO", C("1000123")}, {"DATUM", D(2026, 2, 27)}, {"JIR", C(settledJir)},
                     {"UUID", C("9e6f7a8b-2222-4333-a444-555566667777")}, {"ZKI", C(settledZki)}}},
         "DBFVAR", {"malo_p"});
  const fs::path exchange = dir_ / "FISK";
  // The stand-in: once the request is placed, a response appears, made
  // `age` before now.
  fiscal::FakeWaiter standIn;
  std::string standInAnswer;
  std::chrono::seconds age{0};
  standIn.onSleep = [&] {
    if (standInAnswer.empty() || !fs::exists(exchange / "REQUEST.TXT")) return;
    {
      std::ofstream out(exchange / "RESPONSE.TXT", std::ios::binary);
      out << standInAnswer;
    }
    fs::last_write_time(exchange / "RESPONSE.TXT", fs::file_time_type::clock::now() - age);
    standInAnswer.clear();
  };
  std::string before;  // the receipt saved before the case's own
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string row24;  // "" when the answer is stored
  };
  const std::vector<Case> cases = {
      {"the double's answer", [&] { startFiscal({"ok"}); }, ""},
      {"the double repeating the codes of the receipt before",
       [&] {
         startFiscal({"ok", "repeat"});
         before = numberOf(nextSequence());
         lineTable(before, {{"A1", 1, 10.00}});
         Receipt first = receipt(before, 10.00);
         ASSERT_TRUE(MAL_POH(settings, first));
         ASSERT_TRUE(fiscal::isJir(first.jir));
       },
       "JIR ili ZKI iz odgovora već ima račun "},
      {"the double's own error text", [&] { startFiscal({"error"}); }, "GRESKA s003: Neispravan OIB"},
      {"a stand-in with a settled receipt's JIR",
       [&] {
         stopFiscal();
         setFiscalWaiter(&standIn);
         standInAnswer = fiscal::formatResponse({settledJir, "1e6f7a8b-2222-4333-a444-555566667777",
                                                 "fedcba9876543210fedcba9876543210"});
         age = std::chrono::seconds(0);
       },
       "JIR ili ZKI iz odgovora već ima račun 1000123"},
      {"a stand-in with a settled receipt's ZKI",
       [&] {
         setFiscalWaiter(&standIn);
         standInAnswer = fiscal::formatResponse({"6e6f7a8b-2222-4333-a444-555566667777",
                                                 "1e6f7a8b-2222-4333-a444-555566667777", settledZki});
         age = std::chrono::seconds(0);
       },
       "JIR ili ZKI iz odgovora već ima račun 1000123"},
      {"a stand-in answering late: the answer made before the request",
       [&] {
         setFiscalWaiter(&standIn);
         standInAnswer = fiscal::formatResponse({"7e6f7a8b-2222-4333-a444-555566667777",
                                                 "1e6f7a8b-2222-4333-a444-555566667777",
                                                 "aaaabbbbccccddddaaaabbbbccccdddd"});
         age = std::chrono::seconds(30);
       },
       "Odgovor fiskalnog programa stariji je od zahtjeva"},
  };
  for (const Case& c : cases) {
    c.arrange();
    const std::string number = numberOf(nextSequence());
    lineTable(number, {{"A1", 1, 10.00}});
    Receipt r = receipt(number, 10.00);
    if (!c.row24.empty()) {
      const std::string why = c.row24 == "JIR ili ZKI iz odgovora već ima račun " ? c.row24 + before : c.row24;
      kit().check(std::string(c.name) + ": row 24", [why](const platform::console::Screen& s) {
        return s.rowText(24).find(why) != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
      });
      expectAlert("FISKALIZACIJA RAČUNA NIJE USPJELA!");
    }
    ASSERT_TRUE(MAL_POH(settings, r)) << c.name;
    setFiscalWaiter(nullptr);
    std::string stored;
    for (const Row& m : malo())
      if (text(m, "BR_MALO") == number) stored = text(m, "JIR");
    if (c.row24.empty()) {
      EXPECT_TRUE(fiscal::isJir(stored)) << c.name;
      EXPECT_EQ(stored, r.jir) << c.name;
    } else {
      EXPECT_EQ(stored, "") << c.name;
      EXPECT_TRUE(r.jir.empty()) << c.name;
    }
    expectScriptClean();
  }
  // The later fiscalisation sends every refused receipt again: each gets
  // codes of its own.
  startFiscal({"ok"});
  NAK_FISK(settings);
  std::set<std::string> jirs{settledJir};
  for (const Row& m : malo()) {
    EXPECT_TRUE(fiscal::isJir(text(m, "JIR"))) << text(m, "BR_MALO");
    EXPECT_TRUE(jirs.insert(text(m, "JIR")).second) << text(m, "BR_MALO") << " holds another receipt's JIR";
  }
  EXPECT_EQ(malo().size(), 7u);
  expectScriptClean();
}

// The archive's codes are read once and then only as far as it grew: rows
// settled after the last save, a row deleted and a pack that moves rows
// still decide as a walk of the whole archive does.
TEST_F(Saving, TheArchivesCodesFollowItBetweenSaves) {
  answerAsStandIn();
  const auto settle = [&](const char* number, char code) {
    append("MALO_P", {{{"BR_MALO", C(number)}, {"DATUM", D(2026, 2, 27)}, {"JIR", C(jirOf(code))},
                       {"ZKI", C(zkiOf(code))}}},
           "DBFVAR", {"malo_p"});
  };
  // Marks the archive row of `number` deleted; with `pack` the archive is packed.
  const auto drop = [&](const char* number, bool pack) {
    auto& wa = platform::tables::workAreas();
    ASSERT_TRUE(core::openTable("DBFVAR", "MALO_P", "ARCH", true, 1, {"malo_p"}));
    auto& a = *wa.find("ARCH");
    for ((void)a.goTop(); !a.eof(); (void)a.skip())
      if (core::trim(a.get("BR_MALO").text()) == number) {
        ASSERT_TRUE(a.remove().isOk());
      }
    if (pack) {
      ASSERT_TRUE(a.pack().isOk());
    }
    core::closeTable("ARCH");
  };
  struct Step {
    const char* name;
    std::function<void()> arrange;
    char code;            // the answer's JIR and ZKI
    std::string holder;   // "" when the answer is stored
  };
  const std::vector<Step> steps = {
      {"fresh codes", [] {}, 'a', ""},
      {"codes settled since the last save", [&] { settle("2000001", 'b'); }, 'b', "2000001"},
      {"a pack, then codes settled in the row it freed",
       [&] {
         drop("2000001", true);
         settle("2000002", 'c');
       },
       'c', "2000002"},
      {"the same codes, their row deleted", [&] { drop("2000002", false); }, 'c', ""},
  };
  for (const Step& st : steps) {
    st.arrange();
    answerCodes(st.code);
    const std::string number = numberOf(nextSequence());
    lineTable(number, {{"A1", 1, 10.00}});
    Receipt r = receipt(number, 10.00);
    if (!st.holder.empty()) expectCodesHeldBy(st.name, st.holder);
    ASSERT_TRUE(MAL_POH(settings, r)) << st.name;
    EXPECT_EQ(r.jir, st.holder.empty() ? jirOf(st.code) : std::string()) << st.name;
    expectScriptClean();
  }
  setFiscalWaiter(nullptr);
}

// The receipt loop holds the archive open (shared): the check of each
// save's answer reads it without opening it or looking for it, and still
// finds the codes another station's day-end appended meanwhile.
TEST_F(Saving, TheLoopsArchiveIsCheckedWithoutOpeningItAtEachSave) {
  answerAsStandIn();
  struct Done {  // also when an assertion ends the test early
    ~Done() {
      setFiscalWaiter(nullptr);
      (void)platform::tables::workAreas().closeAll();
    }
  } done;
  append("MALO_P", {{{"BR_MALO", C("2000001")}, {"DATUM", D(2026, 2, 27)}, {"JIR", C(jirOf('a'))}, {"ZKI", C(zkiOf('a'))}}},
         "DBFVAR", {"malo_p"});
  warehouse("TRGOVINA", 'M', 9, {});
  ASSERT_TRUE(openReceiptLoopTables());
  platform::tables::WorkArea* held = core::areaOf("MALO_P");
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->table().shared());

  platform::tables::testing::FileCalls calls("MALO_P.");
  const struct {
    const char* name;
    char code;
    std::string holder;  // "" when the answer is stored
  } steps[] = {{"fresh codes", 'b', ""}, {"codes settled before the loop", 'a', "2000001"},
               {"codes another station settled since", 'c', "2000002"}};
  for (const auto& st : steps) {
    if (st.code == 'c') {
      // Another station's day-end, appending through an open of its own.
      platform::tables::WorkAreas other;
      ASSERT_TRUE(other.use((dir_ / "JADRAN" / "DBF" / "MALO_P.dbf").string(), {}).isOk());
      ASSERT_TRUE(other.current().appendBlank().isOk());
      ASSERT_TRUE(other.current().replace("BR_MALO", C("2000002")).isOk());
      ASSERT_TRUE(other.current().replace("JIR", C(jirOf('c'))).isOk());
      ASSERT_TRUE(other.current().replace("ZKI", C(zkiOf('c'))).isOk());
      ASSERT_TRUE(other.closeAll().isOk());
    }
    answerCodes(st.code);
    const std::string number = numberOf(nextSequence());
    lineTable(number, {{"A1", 1, 10.00}});
    Receipt r = receipt(number, 10.00);
    if (!st.holder.empty()) expectCodesHeldBy(st.name, st.holder);
    calls.reset();
    {
      const auto counting = calls.count();
      ASSERT_TRUE(MAL_POH(settings, r)) << st.name;
    }
    EXPECT_EQ(calls.opens(), 0) << st.name;
    EXPECT_EQ(calls.probes(), 0) << st.name;
    EXPECT_EQ(r.jir, st.holder.empty() ? jirOf(st.code) : std::string()) << st.name;
    EXPECT_EQ(core::areaOf("MALO_P"), held) << st.name;
    expectScriptClean();
  }
}

// The archive's codes are read by row: its index is not needed, and a
// damaged one keeps no receipt from its codes.
TEST_F(Saving, AnArchiveIndexDamagedBlocksNoFiscalisation) {
  append("MALO_P", {{{"BR_MALO", C("1000123")}, {"DATUM", D(2026, 2, 27)},
                     {"JIR", C("5e6f7a8b-2222-4333-a444-555566667777")}, {"ZKI", C(std::string(32, 'e'))}}},
         "DBFVAR", {"malo_p"});
  const fs::path index = dir_ / "JADRAN" / "DBF" / "malo_p.ntx";
  ASSERT_TRUE(fs::exists(index));
  std::ofstream(index, std::ios::binary) << std::string(1024, '\x7f');
  startFiscal({"ok"});
  const std::string number = numberOf(nextSequence());
  lineTable(number, {{"A1", 1, 10.00}});
  Receipt r = receipt(number, 10.00);
  ASSERT_TRUE(MAL_POH(settings, r));
  EXPECT_TRUE(fiscal::isJir(r.jir)) << r.jir;
  EXPECT_EQ(text(malo().at(0), "JIR"), r.jir);
  expectScriptClean();
}

TEST_F(Saving, AFailureKeepsTheReceiptAndEarlierCodes) {
  const std::string number = numberOf(nextSequence());
  lineTable(number, {{"A1", 1, 10.00}});
  startFiscal({"silent"});
  settings.fiscalWait = 1;
  Receipt r = receipt(number, 10.00);
  expectAlert("FISKALIZACIJA RAČUNA NIJE USPJELA!");
  ASSERT_TRUE(MAL_POH(settings, r));
  auto m = malo();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(text(m[0], "JIR"), "");
  EXPECT_EQ(counter(), number.substr(1));  // counted whether or not fiscalised
  EXPECT_TRUE(r.jir.empty());

  // A receipt that has its codes is never sent again.
  const std::string earlier = "0a1b2c3d-1111-4222-a333-444455556666";
  {
    auto& wa = platform::tables::workAreas();
    ASSERT_TRUE(core::openTable("DBF2VAR", "malo", "MALO", true, 1, {"malo"}));
    auto& a = *wa.find("MALO");
    (void)a.goTop();
    ASSERT_TRUE(a.replace("JIR", C(earlier)).isOk());
    ASSERT_TRUE(a.commit().isOk());
    ASSERT_TRUE(core::openTable("DBF2VAR", "M" + number, "M" + number, true, 1, {}));
    startFiscal({"blank"});
    (void)wa.select(a.number());
    EXPECT_TRUE(FISKALIRAJ(settings, "M" + number, true));
    EXPECT_EQ(core::trim(a.get("JIR").text()), earlier);
    EXPECT_EQ(request(1), "") << "nothing sent";
    (void)wa.closeAll();
  }
  expectScriptClean();
}

TEST_F(Saving, AMissingFiscalFolderIsToldAtOnce) {
  lineTable("1000001", {{"A1", 1, 10.00}});
  settings.fiscalFolder = "NEMA_MAPE";
  settings.fiscalWait = 15;
  Receipt r = receipt("1000001", 10.00);
  kit().check("folder named on row 24", [](const platform::console::Screen& s) {
    return s.rowText(24).find("NEMA_MAPE") != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  expectAlert("FISKALIZACIJA RAČUNA NIJE USPJELA!");
  auto start = kit().clock().now();
  ASSERT_TRUE(MAL_POH(settings, r));
  EXPECT_LT(kit().clock().now() - start, std::chrono::seconds(2));
  expectScriptClean();
}

TEST_F(Saving, ANumberMaloHoldsIsNeverSavedOver) {
  lineTable("1000001", {{"A1", 1, 10.00}});
  startFiscal({"ok"});
  Receipt r = receipt("1000001", 10.00);
  ASSERT_TRUE(MAL_POH(settings, r));
  Receipt again = receipt("1000001", 99.00);
  EXPECT_FALSE(MAL_POH(settings, again));
  auto m = malo();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_DOUBLE_EQ(num(m[0], "IZN_CASH"), 10.00);
}

TEST_F(Saving, LaterFiscalisationStopsAtTheFirstFailureAndMarksItsRequests) {
  for (const char* n : {"1000001", "1000002", "1000003"}) lineTable(n, {{"A1", 1, 10.00}});
  startFiscal({"silent"});
  settings.fiscalWait = 1;
  for (const char* n : {"1000001", "1000002", "1000003"}) {
    Receipt r = receipt(n, 10.00);
    r.date = platform::dates::fromYmd(2026, 3, 1);  // yesterday
    expectAlert("FISKALIZACIJA RAČUNA NIJE USPJELA!");
    ASSERT_TRUE(MAL_POH(settings, r));
  }
  // The service is still down: one wait, one message, then it stops.
  startFiscal({"silent"});
  expectAlert("FISKALIZACIJA RAČUNA NIJE USPJELA!");
  NAK_FISK(settings);
  EXPECT_EQ(request(1).substr(0, 1), "P");
  EXPECT_EQ(request(2), "");
  // A receipt whose line table went is passed over.
  std::filesystem::remove(dir_ / "JADRAN" / "DBF2" / "M1000002.dbf");
  startFiscal({"ok"});
  NAK_FISK(settings);
  auto m = malo();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_TRUE(fiscal::isJir(text(m[0], "JIR")));
  EXPECT_EQ(text(m[1], "JIR"), "");
  EXPECT_TRUE(fiscal::isJir(text(m[2], "JIR")));
  // Yesterday's receipt with "P" and its own date and time.
  EXPECT_EQ(request(1).substr(0, 27), "P\r\n01/03/2026 10:15:00\r\n1\r\n");
  EXPECT_EQ(request(2).substr(0, 27), "P\r\n01/03/2026 10:15:00\r\n3\r\n");
  expectScriptClean();
}

// The fiscal service slow, stopped in the middle or down: every answer is
// stored on the receipt whose request it answers, and the double answers
// no receipt twice. The waits are one second, the double's delays in
// proportion.
class SlowService : public Saving {
 protected:
  void SetUp() override {
    Saving::SetUp();
    settings.fiscalWait = 1;
  }
  // The double's log since it was started: receipt sequence -> the JIRs it
  // issued for it ("-" for a request answered without one).
  std::map<long, std::vector<std::string>> issued() {
    std::map<long, std::vector<std::string>> out;
    std::ifstream in(log_ / "fiskproba.log");
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find("; receipt ");
      if (at == std::string::npos) continue;
      const std::size_t jir = line.find("; JIR ");
      out[std::atol(line.c_str() + at + 10)].push_back(jir == std::string::npos ? "-" : line.substr(jir + 6));
    }
    return out;
  }
  std::string jirOf(const std::string& number) {
    for (const Row& r : malo())
      if (text(r, "BR_MALO") == number) return text(r, "JIR");
    return "?";
  }
  // Saves receipt `sequence`; `fails`: its fiscalisation is expected to fail.
  void sell(long sequence, bool fails) {
    const std::string number = numberOf(sequence);
    lineTable(number, {{"A1", 1, 10.00}});
    Receipt r = receipt(number, 10.00);
    if (fails) expectAlert("FISKALIZACIJA RAČUNA NIJE USPJELA!");
    ASSERT_TRUE(MAL_POH(settings, r));
  }
  bool requestInFolder() { return std::filesystem::exists(dir_ / "FISK" / "REQUEST.TXT"); }
  bool noted() { return std::filesystem::exists(dir_ / "JADRAN" / "DBF2" / "FISK_ZAH.TXT"); }
  // The exchange folder's note of a request in flight, as a till cut off during its wait leaves it.
  void noteInFolder(const std::string& number) {
    std::ofstream(dir_ / "FISK" / std::string(fiscal::kStateName), std::ios::binary)
        << "CUR " << fiscalStation(settings) << " " << number << "\r\n";
  }
};

TEST_F(SlowService, ALateAnswerIsStoredOnItsOwnReceiptBeforeTheNextRequest) {
  const long a = nextSequence(), b = a + 1;
  startFiscal({"late=1600", "delay=300"});
  sell(a, true);  // no answer within the second
  EXPECT_TRUE(noted()) << "the late answer's receipt is kept";
  sell(b, false);  // sold at once: the late answer first, then its own
  EXPECT_FALSE(noted());
  const auto log = issued();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.at(a), std::vector<std::string>{jirOf(numberOf(a))});
  EXPECT_EQ(log.at(b), std::vector<std::string>{jirOf(numberOf(b))});
  EXPECT_NE(jirOf(numberOf(a)), jirOf(numberOf(b)));
  expectScriptClean();
}

TEST_F(SlowService, ALateAnswerWithoutAFollowingReceiptIsStoredByTheSubsequentFiscalisation) {
  const long a = nextSequence();
  startFiscal({"late=1500"});
  sell(a, true);
  expectAlert("Svi su računi fiskalizirani!");  // the late answer came: nothing left to send
  NAK_FISK(settings);
  const auto log = issued();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.at(a), std::vector<std::string>{jirOf(numberOf(a))});
  expectScriptClean();
}

TEST_F(SlowService, AServiceStoppedInTheMiddleHoldsBackNoLaterReceipt) {
  const long a = nextSequence(), b = a + 1;
  startFiscal({"stop"});
  sell(a, true);  // taken, never answered
  ASSERT_EQ(fiscal_->waitExit(5), 0);
  startFiscal({"ok"});  // back, without the request it took
  sell(b, false);       // sent in its turn, with codes of its own
  EXPECT_EQ(issued().size(), 1u);
  EXPECT_EQ(issued().at(b), std::vector<std::string>{jirOf(numberOf(b))});
  EXPECT_EQ(jirOf(numberOf(a)), "");
  // "Naknadna fiskaliz." sends the lost one once more.
  NAK_FISK(settings);
  const auto log = issued();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.at(a), std::vector<std::string>{jirOf(numberOf(a))});
  EXPECT_EQ(log.at(b), std::vector<std::string>{jirOf(numberOf(b))});
  expectScriptClean();
}

TEST_F(SlowService, TheSubsequentFiscalisationNamesAReopenedReceiptWithoutCodes) {
  const long a = nextSequence();
  stopFiscal();
  sell(a, true);
  ASSERT_TRUE(noteReopened(numberOf(a)));  // Alt+P: sent when it is paid again
  startFiscal({"ok"});
  // Both lines whole in the box.
  kit().check("the first line", [n = numberOf(a)](const platform::console::Screen& s) {
    for (int r = 0; r < 25; ++r)
      if (s.rowText(r).find("Račun " + n + " je ponovo otvoren (Alt+P) -") != std::string::npos) return std::string();
    return std::string("no first line");
  });
  expectAlert("fiskalizirat će se kad se naplati.");
  NAK_FISK(settings);
  EXPECT_TRUE(issued().empty()) << "not sent while reopened";
  clearReopened();
  expectScriptClean();
}

TEST_F(SlowService, ARequestNeverTakenIsWithdrawnAtTheTimeoutAndAtTheStart) {
  const long a = nextSequence();
  stopFiscal();
  sell(a, true);
  EXPECT_FALSE(requestInFolder()) << "withdrawn at the timeout";
  EXPECT_FALSE(noted());

  // A till cut off during its wait: its note and its request in the folder.
  const std::string request = "P\r\n02/03/2026 10:15:00\r\n" + std::to_string(a) + "\r\n";
  std::ofstream(dir_ / "JADRAN" / "DBF2" / "REQUEST.TXT", std::ios::binary) << request;
  std::ofstream(dir_ / "FISK" / "REQUEST.TXT", std::ios::binary) << request;
  std::ofstream(dir_ / "JADRAN" / "DBF2" / "FISK_ZAH.TXT", std::ios::binary) << numberOf(a) << "\r\nCEKA\r\nR\r\n";
  noteInFolder(numberOf(a));
  kit().check("row 24", [n = numberOf(a)](const platform::console::Screen& s) {
    const std::string said = "Račun " + n + " nije fiskaliziran - pošalje ga 'Naknadna fiskaliz.'.";
    return s.rowText(24).find(said) != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  expectAlert("dok je čekala fiskalizaciju.");  // the box's lines whole
  resumeFiscal(settings);
  EXPECT_FALSE(requestInFolder()) << "withdrawn at the start";
  EXPECT_FALSE(noted());

  // The same, with the service back and its answer left in the folder.
  std::ofstream(dir_ / "JADRAN" / "DBF2" / "FISK_ZAH.TXT", std::ios::binary) << numberOf(a) << "\r\nCEKA\r\nR\r\n";
  const std::string jir = "0a1b2c3d-1111-4222-a333-444455556666";
  std::ofstream(dir_ / "FISK" / "RESPONSE.TXT", std::ios::binary)
      << fiscal::formatResponse({jir, "1e6f7a8b-2222-4333-a444-555566667777", std::string(32, '7')});
  noteInFolder(numberOf(a));
  kit().check("row 24", [n = numberOf(a)](const platform::console::Screen& s) {
    const std::string said = "Odgovor fiskalnog programa spremljen je na račun " + n + ".";
    return s.rowText(24).find(said) != std::string::npos ? std::string() : "row 24: " + s.rowText(24);
  });
  expectAlert("nije ispisan");
  resumeFiscal(settings);
  EXPECT_EQ(jirOf(numberOf(a)), jir);
  EXPECT_FALSE(noted());
  startFiscal({"ok"});
  expectAlert("Svi su računi fiskalizirani!");
  NAK_FISK(settings);
  EXPECT_TRUE(issued().empty()) << "never sent again";
  expectScriptClean();
}

}  // namespace
}  // namespace zolt::retail::testing
