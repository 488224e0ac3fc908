// tmux_test.cpp - end to end on a real terminal: zolt23w under tmux in a copy
// of the demo company walks "Servis": the counters, the print settings with
// F2, a new exchange rate, the reorganisation, a backup over three diskettes
// (folders standing in for A:) and its restore; a backup, two invoices saved
// at a second station, the restore and the second station's invoice entry.
// The tables written are read back with python3-dbf. A change of operator
// inside the general settings takes the program back to the main menu,
// storing nothing. Skipped without tmux or python3-dbf.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tests/demo_tmux.h"
#include "zolt/system_tests/reconcile/reconcile.h"

namespace {

namespace fs = std::filesystem;

const char* const kPython = "/usr/bin/python3";

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

class ServiceTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  void SetUp() override {
    prepare("service");
    if (IsSkipped()) return;
    mapDrives({"A"});
    // Drive A holds two fifths of the company's tables, so the backup takes
    // three diskettes also after the reorganisation has packed the rows the
    // demo's documents left marked deleted.
    std::uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(dbf()))
      if (e.path().extension().string().rfind(".db", 0) == 0 || e.path().extension().string().rfind(".DB", 0) == 0)
        total += e.file_size();
    setenv("ZOLT_DISK_SIZE", ("A=" + std::to_string(total * 2 / 5)).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ZOLT_DISK_SIZE");
    DemoTmuxTest::TearDown();
  }
  void send(const std::string& keys) {
    DemoTmuxTest::send(keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void moveDiskette(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) fs::rename(e.path(), to / e.path().filename());
  }
  void copyDiskette(const fs::path& from, const fs::path& to) {
    for (const auto& e : fs::directory_iterator(to)) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), to / e.path().filename());
  }
  std::string python(const std::string& code) {
    const fs::path script = dir_ / "check.py";
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs(code.c_str(), f);
    std::fclose(f);
    return run(std::string(kPython) + " " + script.string() + " " + (dir_ / "demo").string() + " 2>&1");
  }
  // The service menu item of a row (11 ... 21) from the first one.
  void item(int row) {
    send("Home");
    for (int r = 11; r < row; ++r) send("Down");
    send("Enter");
  }

};

TEST_F(ServiceTmux, CountersPrintSettingsRateReorganisationBackupAndRestore) {
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 7; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("S E R V I S")) << pane();

  // Counters: the invoice counter set to 100.
  item(17);
  ASSERT_TRUE(waitFor("BROJEVI DOKUMENATA")) << pane();
  send("C-y");
  type("100");
  send("Enter");
  send("NPage");
  ASSERT_TRUE(waitFor("Povrat podataka")) << pane();

  // Print settings: the mode chosen from the value list with F2.
  item(13);
  ASSERT_TRUE(waitFor("KONFIGURIRANJE")) << pane();
  for (int i = 0; i < 3; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("POSTAVKE ISPISA")) << pane();
  send("Down");
  send("F2");
  ASSERT_TRUE(waitFor("Windows pisač")) << pane();
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Način ispisa: WIN")) << pane();
  send("Enter");
  esc();
  ASSERT_TRUE(waitFor("Fiskalizacija-sistem")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Povrat podataka")) << pane();

  // A new exchange rate.
  item(12);
  ASSERT_TRUE(waitFor("Novi tečaj")) << pane();
  send("Enter");
  send("C-y");
  type("7.5");
  send("Enter");
  ASSERT_TRUE(waitFor("Povrat podataka")) << pane();

  // Reorganisation: the network warning, then the tables the demo lacks named.
  item(11);
  ASSERT_TRUE(waitFor("PAŽNJA")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Nisu reorganizirane")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Povrat podataka")) << pane();

  // Backup over three diskettes.
  item(20);
  send("Enter");  // "A:"
  ASSERT_TRUE(waitFor("PAŽNJA")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Molim stavite disketu br.   1")) << pane();
  send("Enter");
  for (int n = 2; n <= 3; ++n) {
    ASSERT_TRUE(waitFor("Molim stavite disketu br.   " + std::to_string(n))) << pane();
    moveDiskette(dir_ / "A", dir_ / ("disk" + std::to_string(n - 1)));
    send("Enter");
  }
  ASSERT_TRUE(waitFor("ZAŠTITA ZAVRŠENA")) << pane();
  send("Enter");
  moveDiskette(dir_ / "A", dir_ / "disk3");

  // The restore of the set.
  item(21);
  ASSERT_TRUE(waitFor("POVRAT PODATAKA S DISKETA")) << pane();
  send("Enter");  // "A:"
  ASSERT_TRUE(waitFor("PAŽNJA")) << pane();
  send("Enter");
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(waitFor("Molim stavite disketu broj  " + std::to_string(n))) << pane();
    copyDiskette(dir_ / ("disk" + std::to_string(n)), dir_ / "A");
    send("Enter");
  }
  ASSERT_TRUE(waitFor("POVRAT ZAVRŠEN")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("POVRAT ZAVRŠEN", false)) << pane();
  ASSERT_TRUE(waitFor("Povrat podataka")) << pane();

  // The main menu stays drawn behind the service menu: wait for the latter to go.
  esc();
  ASSERT_TRUE(waitFor("Povrat podataka", false)) << pane();
  esc();
  send("Enter");  // "Kraj": the second company is PROBA, the program ends
  ASSERT_TRUE(tmux_->waitEnded(s_)) << pane();

  const std::string out = python(R"(import dbf, sys, os
d = sys.argv[1]
def rows(p):
    t = dbf.Table(os.path.join(d, p)); t.open(); r = [x for x in t]; return t, r
t, r = rows('JADRAN/DBF/DOK_RBR.dbf'); print('BR_FAK', int(r[0]['br_fak']))
t, r = rows('JADRAN/DBF2/SETUP.dbf'); print('IPNB', repr(r[0]['ipnb'].strip()))
t, r = rows('JADRAN/DBF/TECAJ.dbf'); print('TECAJ', r[-1]['ozn_val'].strip(), '%.6f' % r[-1]['tecaj'])
left = [f for f in os.listdir(os.path.join(d, 'JADRAN/DBF')) if f.endswith('.bak') or f.endswith('.rst')]
print('LEFT', len(left))
)");
  EXPECT_NE(out.find("BR_FAK 100"), std::string::npos) << out;
  EXPECT_NE(out.find("IPNB 'W'"), std::string::npos) << out;
  EXPECT_NE(out.find("TECAJ EUR 7.500000"), std::string::npos) << out;
  EXPECT_NE(out.find("LEFT 0"), std::string::npos) << out;
}

// ANA (level 1) types into "Vanjski uređivač" of the general settings; Ctrl+L
// and IVA (level 3) logs in: the main menu, nothing of the settings on the
// screen, SETUP.dbf as it was, and Konfiguriranje refused to IVA. Both builds
// of the back office.
class OperatorChangeTmux : public zolt::core::testing::DemoTmuxTest,
                           public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { prepare(std::string("operator-") + GetParam(), false, GetParam()); }
  fs::path setupPath() const { return dir_ / "demo" / "JADRAN" / "DBF2" / "SETUP.dbf"; }
  std::string setup() const {
    std::ifstream in(setupPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Whether another program could have SETUP to itself now.
  bool setupFree() const {
    namespace tb = zolt::platform::tables;
    tb::WorkAreas other;
    tb::UseOptions o;
    o.share = tb::lock::Share::Exclusive;
    const bool free = other.use(setupPath().string(), o).isOk();
    (void)other.closeAll();
    return free;
  }
};

TEST_P(OperatorChangeTmux, ALevelThreeLoginInsideTheSettingsLeavesNothingOfThem) {
  const std::string before = setup();
  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 7; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("S E R V I S")) << pane();
  send("Home");
  send("Down");
  send("Down");
  send("Enter");  // "Konfiguriranje"
  ASSERT_TRUE(waitFor("KONFIGURIRANJE")) << pane();
  send("Enter");  // "Općenite postavke"
  ASSERT_TRUE(waitFor("OPĆENITE POSTAVKE")) << pane();
  for (int i = 0; i < 10; ++i) send("Enter");  // to "Vanjski uređivač"
  type("XTEST");
  ASSERT_TRUE(waitFor("XTEST")) << pane();
  EXPECT_FALSE(setupFree()) << "the settings screen holds SETUP";

  send("C-l");
  ASSERT_TRUE(waitFor("PROMJENA OPERATERA")) << pane();
  type("IVA");
  send("Enter");
  type("iva3");
  send("Enter");
  ASSERT_TRUE(waitFor("PROMJENA OPERATERA", false)) << pane();
  ASSERT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();
  const std::string menu = pane();
  for (const char* gone : {"XTEST", "OPĆENITE POSTAVKE", "KONFIGURIRANJE", "Vanjski", "Općenite postavke"})
    EXPECT_EQ(menu.find(gone), std::string::npos) << gone << " still on the screen:\n" << menu;
  EXPECT_TRUE(setupFree()) << "SETUP still held after the change";

  // The bar stays on "Servis"; Konfiguriranje is refused to level 3.
  send("Enter");
  ASSERT_TRUE(waitFor("S E R V I S")) << pane();
  send("Home");
  send("Down");
  send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("NEMATE OVLAST")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("NEMATE OVLAST", false)) << pane();
  EXPECT_EQ(pane().find("OPĆENITE POSTAVKE"), std::string::npos) << pane();
  esc();
  ASSERT_TRUE(waitFor("Povrat podataka", false)) << pane();
  esc();
  send("Enter");  // "Kraj"
  ASSERT_TRUE(tmux_->waitEnded(s_)) << pane();
  EXPECT_EQ(setup(), before) << "SETUP.dbf changed";
}

INSTANTIATE_TEST_SUITE_P(Builds, OperatorChangeTmux, ::testing::Values("zolt23w", "zolt24w"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// Station 1 backs up onto A:, station 2 (STANICA3) saves two invoices,
// station 1 restores: the closing box names the folder that took what the
// backup does not hold (the invoices' line tables). Invoice entry at station
// 2 then gives nothing back: every card equals its movements, the counter
// offers the first of the two numbers again, and no line table of the two
// is left in the company folder.
TEST_F(ServiceTmux, RestoreMovesWhatCameAfterTheBackupAsideBeforeAnotherStationsEntry) {
  setenv("ZOLT_DISK_SIZE", "A=500000000", 1);  // one diskette; read by the programs the server starts
  const std::string one = "a", two = "b";
  auto on = [this](const std::string& session) { s_ = session; };
  auto toInvoiceEntry = [&] {
    send("Home");
    for (int i = 0; i < 3; ++i) send("Down");
    send("Enter");  // "Fakture"
    ASSERT_TRUE(waitFor("Unos fakture")) << pane();
    send("Enter");
    for (int i = 0; i < 3 && !waitFor("Unesite ili potvrdite broj fakture"); ++i) {
    }
    ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  };
  // From the number prompt: an invoice of two pieces of 1001 to partner 1,
  // saved; back at the number prompt. Its number.
  auto invoice = [&]() -> int {
    const int number = proposed("Broj fakture:");
    newInvoiceHeader();
    typeLine("1001", "2");
    esc();
    newInvoiceFooter();
    send("PgDn");
    EXPECT_TRUE(waitFor(">PDF")) << pane();
    esc();
    EXPECT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
    return number;
  };
  const zolt::reconcile::Company company =
      zolt::reconcile::Company::withStation(dbf(), dir_ / "demo" / "JADRAN" / "DBF2");

  // Station 1: the backup.
  on(one);
  ASSERT_TRUE(tmux_->start(one, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(one, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 7; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("S E R V I S")) << pane();
  item(20);
  send("Enter");  // "A:"
  ASSERT_TRUE(waitFor("PAŽNJA")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Molim stavite disketu br.   1")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("ZAŠTITA ZAVRŠENA")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("ZAŠTITA ZAVRŠENA", false)) << pane();
  const std::string stock = py("skl_1.dbf", "[float(r.skl_kol) for r in rows if r.sif_pro1.strip() == '1001'][0]");

  // Station 2: two invoices.
  on(two);
  ASSERT_TRUE(tmux_->start(two, program_, (dir_ / "demo" / "STANICA3").string()));
  ASSERT_TRUE(waitFor("P R I J A V A")) << pane();
  type("ANA");
  send("Enter");
  type("ana1");
  send("Enter");
  ASSERT_TRUE(tmux_->throughSweepBox(two, "GLAVNI IZBORNIK")) << pane();
  toInvoiceEntry();
  if (HasFatalFailure()) return;
  const int first = invoice();
  const int second = invoice();
  ASSERT_GT(first, 0);
  ASSERT_EQ(second, first + 1);
  ASSERT_TRUE(fs::exists(dbf() / ("FA_" + std::to_string(first) + ".dbf")));
  esc();
  esc();
  ASSERT_TRUE(waitFor("Unos fakture", false)) << pane();

  // Station 1: the restore.
  on(one);
  item(21);
  ASSERT_TRUE(waitFor("POVRAT PODATAKA S DISKETA")) << pane();
  send("Enter");  // "A:"
  ASSERT_TRUE(waitFor("PAŽNJA")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Molim stavite disketu broj  1")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("POVRAT ZAVRŠEN")) << pane();
  const std::string box = pane();
  EXPECT_NE(box.find("premještene su u mapu"), std::string::npos) << box;
  const auto at = box.find("POVRAT_");
  ASSERT_NE(at, std::string::npos) << box;
  const fs::path aside = dbf() / box.substr(at, box.find_first_of(" \n\xE2", at) - at);
  send("Enter");
  ASSERT_TRUE(waitFor("POVRAT ZAVRŠEN", false)) << pane();
  // The reorganisation after the restore ("obrada je u tijeku") holds each
  // table for a moment; it is over once the service menu stands alone, seen
  // twice a moment apart.
  int alone = 0;
  for (int i = 0; i < 600 && alone < 2; ++i) {
    const std::string p = pane();
    const bool menu = p.find("POVRAT PODATAKA S DISKETA") == std::string::npos &&
                      p.find("obrada je u tijeku") == std::string::npos && p.find("Povrat podataka") != std::string::npos;
    alone = menu ? alone + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_EQ(alone, 2) << pane();

  // Station 2: invoice entry, which gives back what abandoned entries hold.
  on(two);
  toInvoiceEntry();
  if (HasFatalFailure()) return;
  EXPECT_EQ(proposed("Broj fakture:"), first) << "the counter of the backup";
  for (int n : {first, second}) {
    const std::string table = "FA_" + std::to_string(n) + ".dbf";
    EXPECT_FALSE(fs::exists(dbf() / table)) << table;
    EXPECT_TRUE(fs::exists(aside / table)) << aside / table;
  }
  EXPECT_EQ(zolt::reconcile::checkCards(company), std::nullopt);
  EXPECT_EQ(zolt::reconcile::checkJournal(company), std::nullopt);
  EXPECT_EQ(py("skl_1.dbf", "[float(r.skl_kol) for r in rows if r.sif_pro1.strip() == '1001'][0]"), stock);
  esc();
  unsetenv("ZOLT_DISK_SIZE");
}

}  // namespace
