// crash_tmux_test.cpp - the back office killed inside its postings: zolt23w
// under tmux dies (SIGKILL, armed through ZOLT_KILL_AT) at a seeded point of
// an invoice's save, its storno, a delivery note's save, a transfer's
// take-over, a goods receipt's take-over and its storno and the till's
// day-end; kasaw, the till program, at a seeded point of its day-end. Each
// is started again: the company's opening finishes the cut-off posting
// before the main menu and its box names it, and every reconciliation check
// holds right then, before any document is touched: nothing counted twice.
// The day-end, whose finish prints the day's report and asks the cash
// balance, is named in the box and finished when "Obračun utrška" runs again.
//
// The seed is printed; ZOLT_KILL_SEED=<seed> replays a run.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tests/demo_tmux.h"
#include "zolt/system_tests/reconcile/reconcile.h"
#include "zolt/core/tests/run_command.h"
#include "zolt/retail/tests/child.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;

// A document typed and saved: the points of its entry are passed over, the
// save is cut at a seeded point of its own.
struct Cut {
  int before = 0, total = 0;  // points before the save, and with it
  int at(std::mt19937& rng) const { return before + std::uniform_int_distribution<int>(1, total - before)(rng); }
};

class CrashRunTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  CrashRunTmux() { pace_ = std::chrono::milliseconds(60); }
  void SetUp() override {
    s_ = "k";
    prepare("crash");
  }


  // Starts zolt23w, killed at the k-th journalled point when k > 0, its
  // points listed in `points` when given; logged in at the main menu.
  void start(int killAt, const fs::path& points = {}) {
    launch(program_, dir_ / "demo", killAt, points);
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1", &box_), "") << pane();
  }
  // After a kill: the program started again. Its opening finished the
  // cut-off posting before the main menu (its box names `what`), and every
  // reconciliation check holds before any document is touched.
  void startFinishing(const std::string& what) {
    start(0);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(finishedAtOpening(what)) << what << "\n" << box_;
    ASSERT_EQ(cutOffRun(), "");
    expectBooksAgree("right after the company's opening");
  }
  // The box of the last opening ("" when none showed).
  std::string box_;
  // `program` in `workdir`, killed and its points listed as start's.
  void launch(const std::string& program, const fs::path& workdir, int killAt, const fs::path& points) {
    std::vector<std::string> env;
    if (killAt > 0) env.push_back("ZOLT_KILL_AT=" + std::to_string(killAt));
    if (!points.empty()) env.push_back("ZOLT_KILL_POINTS=" + points.string());
    if (wide_ && !env.empty()) env.push_back("ZOLT_KILL_WIDE=1");
    // The variables go before the program on env's command line.
    std::vector<std::string> args(env.begin() + (env.empty() ? 0 : 1), env.end());
    args.push_back(program);
    ASSERT_TRUE(tmux_->start(s_, env.empty() ? program : env.front(), workdir.string(),
                             env.empty() ? std::vector<std::string>{} : args));
  }
  // The main menu's "Fakture" and the item `down` rows below "Unos fakture".
  void invoiceMenu(int down) {
    for (int i = 0; i < 3; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitLong("Unos fakture")) << pane();
    for (int i = 0; i < down; ++i) send("Down");
    send("Enter");
  }
  // Whether the program died (the pane went with it).
  bool killed() { return tmux_->waitEnded(s_); }
  // The points include a journal's first moments and the steps of packs.
  bool wide_ = false;
  // The program ended once its runs are done (the station switched off
  // between postings).
  void quit() {
    const pid_t pid = pid_t(std::atol(tmux_->format(s_, "#{pane_pid}").c_str()));
    if (pid > 1) ::kill(pid, SIGKILL);
    (void)tmux_->waitEnded(s_);
  }
  // Whether the run of journal `name` ("FAK_7") went through: points listed
  // beyond `before` and its journal gone.
  bool runDone(const std::string& name, const fs::path& points, int before = 0) {
    const fs::path journal = dbf() / (name + ".JRN");
    for (int i = 0; i < 300; ++i) {
      if (lines(points) > before && !fs::exists(journal)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // A line of the editor: code, the bar's "Da", quantity, price kept, discount 0, "Da".
  void line(const std::string& code, int pieces) {
    typeLine(code, std::to_string(pieces));
  }

  // An invoice of `pieces` typed and saved once uninterrupted, in a start of
  // its own listing `points`: the points of its save; its number in `invoice`.
  Cut invoiceSavePoints(const fs::path& points, int pieces, int& invoice) {
    Cut c;
    start(0, points);
    if (HasFatalFailure()) return c;
    invoice = typeInvoice(pieces);
    EXPECT_GT(invoice, 0);
    c.before = lines(points);
    send("PgDn");  // the save: the posting runs
    EXPECT_TRUE(runDone("FAK_" + std::to_string(invoice), points, c.before)) << pane();
    quit();
    c.total = lines(points);
    return c;
  }
  // A new invoice of `pieces` of 1001 to partner 1, typed up to its save.
  int typeInvoice(int pieces) {
    invoiceMenu(0);
    EXPECT_TRUE(waitLong("Unesite ili potvrdite broj fakture")) << pane();
    const int number = proposed("Broj fakture:");
    newInvoiceHeader();
    line("1001", pieces);
    esc();
    newInvoiceFooter();
    return number;
  }

  // The main menu's "Dokumenti" -> "Otpremnice" -> "Unos otpremnice": the number prompt.
  void noteEntry() {
    for (int i = 0; i < 4; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Otpremnice")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Unos otpremnice")) << pane();
    send("Enter");
    ASSERT_TRUE(waitLong("Unesite ili potvrdite broj")) << pane();
  }
  // A new delivery note of `pieces` of 1003 to partner 1, typed up to its save.
  int typeNote(int pieces) {
    noteEntry();
    const int number = proposed("Broj otpremnice:");
    send("Enter");
    EXPECT_TRUE(waitFor("partnera")) << pane();
    type("1");
    send("Enter");
    EXPECT_TRUE(waitFor("Prekid")) << pane();
    send("Enter");
    EXPECT_TRUE(waitFor("VELEPRODAJNA OTPREMNICA !")) << pane();
    send("Enter");
    EXPECT_TRUE(waitFor("Datum:")) << pane();
    send("PgDn");
    EXPECT_TRUE(waitFor("Pretraž.")) << pane();
    line("1003", pieces);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    esc();
    if (!waitFor("Sveukupno")) esc();
    EXPECT_TRUE(waitFor("Sveukupno")) << pane();
    for (int i = 0; i < 4; ++i) send("Enter");
    EXPECT_TRUE(waitFor("podnožja")) << pane();
    send("Enter");
    EXPECT_TRUE(waitFor("PODNOŽJE")) << pane();
    return number;
  }

  // The warehouse menu's "Međusklad.prijenos": a new transfer of `pieces`
  // of 1003 from the active warehouse into the shop, typed, then the
  // take-over asked for up to its last Enter (which runs it).
  void typeTransfer(int pieces) {
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Aktivno:")) << pane();
    send("M");
    ASSERT_TRUE(waitFor("Unos/ispravak")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Novi unos")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Iz skladi")) << pane();
    send("Enter");  // the source: the active warehouse
    send("Down");   // the target: the shop
    send("Enter");
    ASSERT_TRUE(waitFor("Broj me")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Ukupni iznos")) << pane();
    type("1003");
    send("Enter");
    ASSERT_TRUE(waitFor("Prekid")) << pane();
    send("Enter");  // "Da"
    send("Enter");  // the name as it is
    type(std::to_string(pieces));
    send("Enter");
    send("Enter");  // the purchase price as the card's
    send("Enter");  // margin 0: the card's retail price
    send("Enter");
    ASSERT_TRUE(waitFor("ispravno uneseni")) << pane();
    send("Enter");  // "Da"
    ASSERT_TRUE(waitFor("ENTER - mijenjanje")) << pane();
    esc();
    ASSERT_TRUE(waitFor("Sveukupno")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("ispisati me")) << pane();
    send("N");
    ASSERT_TRUE(waitFor("kalkulaciju")) << pane();
    send("N");
    takeOverPrompt();
  }
  // "Preuzimanje međusklad." up to the target's Enter.
  void takeOverPrompt() {
    ASSERT_TRUE(waitFor("Preuzimanje me")) << pane();
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Iz skladi")) << pane();
    send("Enter");  // the header's source
  }
  // kasaw on its station STANICA2, killed and its points listed as start's;
  // logged in at its menu.
  void startTill(int killAt, const fs::path& points = {}) {
    launch(std::string(ZOLT_BINARY_DIR) + "/bin/kasaw", dir_ / "demo" / "STANICA2", killAt, points);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitLong("P R I J A V A")) << pane();
    type("ANA");
    send("Enter");
    type("ana1");
    send("Enter");
    ASSERT_TRUE(tmux_->throughSweepBox(s_, "Unos blag. računa", &box_)) << pane();
  }
  // A kasaw receipt of 3003 for cash, fiscalised by the double; back at its menu.
  void kasawSale() {
    send("Home");
    send("Enter");  // "Unos blag. računa"
    ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
    type("01");
    send("Enter");
    ASSERT_TRUE(waitFor("Blag.račun br.")) << pane();
    type("3003");
    send("Enter");
    ASSERT_TRUE(waitFor("Papirnati")) << pane();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    esc();
    ASSERT_TRUE(waitFor("Vjernosni klub?")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Gotovina")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Rabat %:")) << pane();  // the kind's discount as proposed
    send("Enter");
    ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Za vratiti:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitLong("Za vratiti:", false)) << pane();
    ASSERT_TRUE(waitLong("Blag.račun br.")) << pane();  // saved and fiscalised: the next receipt is open
    send("F10");
    ASSERT_TRUE(waitFor("Obračun utrška")) << pane();
  }
  std::string stationReceipts(const fs::path& station) {
    std::string r = zolt::core::testing::runCommand(
        "/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + (station / "MALO.dbf").string() +
        "'); t.open(dbf.READ_ONLY); print(len([r for r in t if not dbf.is_deleted(r)]))\" 2>&1");
    while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
    return r;
  }

  // The cut-off run a posting journal holds, "" when none.
  std::string cutOffRun() {
    const zolt::reconcile::Result r = zolt::reconcile::checkPostings(zolt::reconcile::Company(dbf()));
    return r ? r->text() : std::string();
  }

  // "Storniranje": the last open invoice (the highest number) cancelled.
  void stornoLast() {
    invoiceMenu(7);
    ASSERT_TRUE(waitFor("storniranje fakture")) << pane();
    send("C-NPage");
    send("Enter");
    ASSERT_TRUE(waitFor("stornirati ovu")) << pane();
    send("Left");
    send("Enter");
  }

  // Whether the box of the last opening names `what` among the postings it
  // finished.
  bool finishedAtOpening(const std::string& what) {
    const std::size_t finished = box_.find("Dovršena prekinuta knjiženja:"), at = box_.find(what),
                      left = box_.find("Nisu dovršena");
    return finished != std::string::npos && at != std::string::npos && at > finished && at < left;
  }

  // "Kalkulacije": the suppliers' file made the active one first (the
  // receipt's supplier is looked up there), then the receipts' menu.
  void receiptsMenu() {
    send("Enter");
    ASSERT_TRUE(waitLong("Promjena adres.dat.")) << pane();
    for (int i = 0; i < 4; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("DOBAVLJAČI")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Promjena adres.dat.")) << pane();
    esc();
    ASSERT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();
    send("Down");
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Upis-ispravak")) << pane();
  }
  // A new domestic receipt from supplier 5, invoice `invoice`: `pieces` of
  // 1004 at 0.75, margin 20 %; back at the receipts' menu. Its number.
  int typeReceipt(const std::string& invoice, int pieces, const std::string& price = "0.75") {
    const int number = std::atoi(py("KLK_RBR.dbf", "int(rows[0].rbr_kalk2) + 1").c_str());
    receiptsMenu();
    if (HasFatalFailure()) return 0;
    send("Enter");
    EXPECT_TRUE(waitFor("Domaća kalkulacija")) << pane();
    for (int i = 0; i < 4; ++i) send("Enter");
    type("5");
    send("Enter");
    EXPECT_TRUE(waitFor("Podravka")) << pane();
    send("Enter");
    type(invoice);
    for (int i = 0; i < 15; ++i) send("Enter");
    send("Enter");  // the line number proposed
    type("1004");
    for (int i = 0; i < 4; ++i) send("Enter");
    type(price);
    send("Enter");
    type(std::to_string(pieces));
    for (int i = 0; i < 5; ++i) send("Enter");  // discounts, transport, other costs
    type("20%");
    for (int i = 0; i < 4; ++i) send("Enter");  // wholesale, VAT, retail
    EXPECT_TRUE(waitFor("POHRANA-IZLAZ")) << pane();
    send("Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    esc();
    EXPECT_TRUE(waitFor("Preuzimanje")) << pane();
    return number;
  }
  // "Preuzimanje" from the receipts' menu (at "Upis-ispravak"): domestic, no
  // currency prices, no levelling, the book; the last open receipt chosen,
  // up to the "DA" that runs it.
  void receiptTakeOverPrompt(const std::string& invoice, bool level = false) {
    send("Down");
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Domaća kalkulacija")) << pane();
    send("Enter");
    send("Right");
    send("Enter");
    if (!level) send("Right");  // "Da" levels the stock's prices to the receipt's
    send("Enter");
    send("Enter");
    ASSERT_TRUE(waitFor("PREUZIMANJE KALKULACIJE")) << pane();
    ASSERT_TRUE(waitFor(invoice)) << pane();
    send("End");
    send("Enter");
  }

  // "Storniranje" from the receipts' menu (at "Upis-ispravak"): domestic,
  // the book; the receipt of supplier invoice `invoice` (the last taken
  // over, `up` rows above it), "DA", up to the proposed new number's Enter
  // (which runs it).
  void receiptStornoPrompt(const std::string& invoice, int up) {
    storniranje();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor("knjigu ulaznih")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("STORNIRANJE KALKULACIJE")) << pane();
    ASSERT_TRUE(waitFor(invoice)) << pane();
    send("End");
    for (int i = 0; i < up; ++i) send("Up");
    send("Enter");
    ASSERT_TRUE(waitFor("Stornirati odabranu")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("NOVIM brojem")) << pane();
  }
  // The receipts' menu's "Storniranje", the domestic kind chosen.
  void storniranje() {
    for (int i = 0; i < 3; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Domaća kalkulacija")) << pane();
    send("Enter");
  }

  // The back-office till: a receipt of 3003 for cash, fiscalised by the
  // double; back at the till's menu.
  void tillMenu() {
    send("M");  // "Maloprodaja"
    ASSERT_TRUE(waitLong("BLAGAJNA")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  }
  void tillSale() {
    send("Home");
    send("Enter");  // "Unos blag. računa"
    ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
    type("01");
    send("Enter");
    ASSERT_TRUE(waitFor("Potvrdite Enterom")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Prodav.:")) << pane();
    type("3003");
    send("Enter");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    esc();
    ASSERT_TRUE(waitFor("Vjernosni klub?")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Gotovina")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Rabat %:")) << pane();  // the kind's discount as proposed
    send("Enter");
    ASSERT_TRUE(waitFor("Uplaćeno:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Za vratiti:")) << pane();
    send("Enter");
    ASSERT_TRUE(waitLong("Izmjene")) << pane();  // fiscalised: the receipt's output menu
    esc();
    ASSERT_TRUE(waitFor("Potvrdite Enterom")) << pane();
    esc();
    ASSERT_TRUE(waitFor("Naknadna fiskaliz.")) << pane();
  }
  // "Obračun utrška" at the till's menu, the date and receipts as proposed,
  // up to the last receipt's Enter (which runs it).
  void dayEndPrompt() {
    send("Home");
    for (int i = 0; i < 3; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Od računa br.:")) << pane();
    for (int i = 0; i < 2; ++i) send("Enter");
  }
  // After the run: the report's output menu left, the cash balance kept.
  void dayEndReport() {
    for (int i = 0; i < 5 && !waitFor("Novo stanje blagajne"); ++i) esc();
    ASSERT_TRUE(waitFor("Novo stanje blagajne")) << pane();
    send("Enter");
  }
  std::string tillReceipts() { return stationReceipts(dir_ / "demo" / "JADRAN" / "DBF2"); }
  // At the opening after a day-end was cut off: "Obračun utrška" finishes
  // the cut-off run without asking a range, and the till holds no receipt.
  void finishCutOffDayEnd() {
    tillMenu();
    if (HasFatalFailure()) return;
    send("Home");
    for (int i = 0; i < 3; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitLong("Ispis")) << pane();
    dayEndReport();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitLong("Prekinuti obračun utrška je dovršen.")) << pane();
    send("Enter");
    EXPECT_EQ(cutOffRun(), "");
    EXPECT_EQ(tillReceipts(), "0");
  }

  // The receipts of supplier invoice `invoice` taken over, as "[True]".
  std::string taken(const std::string& invoice) {
    std::string r = py("KLK_IMNK.dbf", "[r.preuzeta for r in rows if r.br_rac.strip()=='" + invoice + "']");
    while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
    return r;
  }

  // The keys of the points listed in `file`, in order (point n at [n - 1]).
  std::vector<std::string> keys(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // A company table as a reader of its own takes it, while the program is
  // down: the header never counts more records than the file holds, and
  // python3-dbf reads every record counted, without a repair. "" when so.
  std::string outsideRead(const std::string& table) {
    const std::string out = zolt::core::testing::runCommand(
        "/usr/bin/python3 -c \"import dbf, os, struct\n"
        "p='" + (dbf() / table).string() + "'\n"
        "b=open(p,'rb').read(12); n,hl,rl=struct.unpack('<IHH', b[4:12])\n"
        "whole=(os.path.getsize(p)-hl)//rl\n"
        "t=dbf.Table(p, codepage='cp852'); t.open(dbf.READ_ONLY); read=len([tuple(r) for r in t]); t.close()\n"
        "print('ok' if n <= whole and read == n else 'count %d, file %d, read %d' % (n, whole, read))\" 2>&1");
    return out == "ok\n" ? std::string() : table + ": " + out;
  }

  int lines(const fs::path& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
  }

  // The 1-based indexes of the points of `file` whose key holds `part`.
  std::vector<int> pointsWith(const fs::path& file, const std::string& part) {
    std::ifstream in(file);
    std::vector<int> out;
    int n = 0;
    for (std::string l; std::getline(in, l);)
      if (++n, l.find(part) != std::string::npos) out.push_back(n);
    return out;
  }
  // The station's list of new prices: 1003 and 1004 of the active warehouse
  // VELEPROD from their wholesale prices to `percent` more.
  void prepareLevelling(int percent) {
    const std::string niv1 = (dir_ / "demo" / "JADRAN" / "DBF2" / "niv1.dbf").string();
    const std::string cards = (dbf() / "skl_1.dbf").string();
    const std::string out = zolt::core::testing::runCommand(
        "/usr/bin/python3 -c \"import dbf, datetime\n"
        "c=dbf.Table('" + cards + "', codepage='cp852'); c.open(dbf.READ_ONLY)\n"
        "old={r.sif_pro1.strip(): float(r.vele_cij) for r in c if not dbf.is_deleted(r)}\n"
        "c.close(); t=dbf.Table('" + niv1 + "', codepage='cp852'); t.open(dbf.READ_WRITE)\n"
        "for k in ('1003', '1004'):\n"
        "  t.append({'sif_pro1': k, 's_cij': old[k], 'n_cij': round(old[k] * " + std::to_string(100 + percent) +
        " / 100.0 + 0.004, 2), 'porez': 25, 'datum': datetime.date.today()})\n"
        "t.close(); print('ok')\" 2>&1");
    ASSERT_NE(out.find("ok"), std::string::npos) << out;
  }
  // The warehouse menu's "Nivelacija cijena" (a cut-off take-over is
  // finished as it opens), then "Preuzimanje niv.cijena", which runs it.
  void levellingMenu() {
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Aktivno:")) << pane();
    send("N");
  }
  void levellingTakeOver() {
    levellingMenu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitLong("Preuzimanje niv.cijena")) << pane();
    for (int i = 0; i < 3; ++i) send("Down");
    send("Enter");
  }

  // The run's seed: ZOLT_KILL_SEED's, else a random one; printed and
  // recorded, so a failure can be replayed.
  unsigned runSeed() {
    const char* fixed = std::getenv("ZOLT_KILL_SEED");
    const unsigned seed = fixed ? unsigned(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
    std::printf("crash run seed: ZOLT_KILL_SEED=%u\n", seed);
    RecordProperty("seed", std::to_string(seed));
    return seed;
  }

  // The fiscal double answering at once, and a short fiscal wait in the
  // SETUP of the station folder `dbf2`.
  std::unique_ptr<zolt::retail::testing::Child> quickFiscal(const fs::path& dbf2) {
    fs::create_directories(dir_ / "demo" / "FISK");
    zolt::core::testing::runCommand("/usr/bin/python3 -c \"import dbf; t=dbf.Table('" + (dbf2 / "SETUP.dbf").string() +
                                    "'); t.open(dbf.READ_WRITE)\nfor r in t:\n  dbf.write(r, fisk_cek=2)\"");
    return std::make_unique<zolt::retail::testing::Child>(dir_ / "demo" / "FISK", dir_ / "fisklog",
                                                          std::vector<std::string>{"ok", "ok", "ok", "ok"});
  }

  void expectBooksAgree(const std::string& when, const fs::path& station = {}) {
    SCOPED_TRACE(when);
    const zolt::reconcile::Company company =
        zolt::reconcile::Company::withStation(dbf(), station.empty() ? dir_ / "demo" / "JADRAN" / "DBF2" : station);
    for (const zolt::reconcile::Mismatch& m : zolt::reconcile::runAll(company))
      if (!zolt::reconcile::knownDemoFault(m)) ADD_FAILURE() << m;
  }
};

TEST_F(CrashRunTmux, PostingsKilledAtSeededPointsAreFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  // Each run once uninterrupted: its points.
  Cut noteSave, storno, transfer;
  const fs::path points = dir_ / "points";
  int measured = 0;
  Cut invoiceSave = invoiceSavePoints(points, 2, measured);
  if (HasFailure()) return;
  {
    fs::remove(points);
    start(0, points);
    if (HasFatalFailure()) return;
    stornoLast();
    ASSERT_TRUE(runDone("FAK_" + std::to_string(measured), points)) << pane();
    quit();
    storno.total = lines(points);
    fs::remove(points);
    start(0, points);
    if (HasFatalFailure()) return;
    const int note = typeNote(2);
    ASSERT_GT(note, 0);
    noteSave.before = lines(points);
    send("PgDn");
    ASSERT_TRUE(runDone("OTP_" + std::to_string(note), points, noteSave.before)) << pane();
    quit();
    noteSave.total = lines(points);
    fs::remove(points);
    start(0, points);
    if (HasFatalFailure()) return;
    typeTransfer(2);
    if (HasFatalFailure()) return;
    transfer.before = lines(points);
    send("Enter");  // the header's target: the take-over runs
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = lines(points) > transfer.before && cutOffRun().empty();
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << cutOffRun() << pane();
    quit();
    transfer.total = lines(points);
  }
  for (const Cut* c : {&invoiceSave, &noteSave, &storno, &transfer}) ASSERT_GT(c->total - c->before, 4);
  expectBooksAgree("uninterrupted");

  const int invoiceAt = invoiceSave.at(rng), stornoAt = storno.at(rng), noteAt = noteSave.at(rng),
            transferAt = transfer.at(rng);
  std::printf("killed at point %d of %d (invoice save), %d of %d (storno), %d of %d (delivery note save), "
              "%d of %d (transfer take-over)\n",
              invoiceAt, invoiceSave.total, stornoAt, storno.total, noteAt, noteSave.total, transferAt, transfer.total);

  // An invoice's save killed inside its posting, finished when its number is typed again.
  start(invoiceAt);
  if (HasFatalFailure()) return;
  const int invoice = typeInvoice(3);
  ASSERT_GT(invoice, 0);
  send("PgDn");
  ASSERT_TRUE(killed()) << pane();
  startFinishing("fakture " + std::to_string(invoice));
  if (HasFatalFailure()) return;
  quit();

  // Its storno killed inside, finished when the storno list is opened again.
  start(stornoAt);
  if (HasFatalFailure()) return;
  stornoLast();
  ASSERT_TRUE(killed()) << pane();
  startFinishing("fakture " + std::to_string(invoice));
  if (HasFatalFailure()) return;
  quit();

  // A delivery note's save killed inside, finished when its number is typed again.
  start(noteAt);
  if (HasFatalFailure()) return;
  const int note = typeNote(3);
  ASSERT_GT(note, 0);
  send("PgDn");
  ASSERT_TRUE(killed()) << pane();
  startFinishing("otpremnice " + std::to_string(note));
  if (HasFatalFailure()) return;
  quit();

  // A transfer's take-over killed inside, finished when the take-over is run again.
  start(transferAt);
  if (HasFatalFailure()) return;
  typeTransfer(3);
  if (HasFatalFailure()) return;
  send("Enter");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());
  startFinishing("međuskladišnice");
  if (HasFatalFailure()) return;
  quit();
}

// Two back-office stations: an invoice's save killed at a seeded point at
// the first (the demo's working folder), then the second (STANICA3) opens
// the company. Its opening finishes the posting before its main menu, every
// reconciliation check holds at once, and the partner card of the invoice's
// buyer, printed there, shows the invoice at its total.
class CrashStationsTmux : public CrashRunTmux {
 protected:
  void SetUp() override {
    s_ = "k";
    prepare("crash-stations", true);
  }
  // The back office started at STANICA3, logged in through the opening's box.
  void startSecondStation() {
    launch(program_, dir_ / "demo" / "STANICA3", 0, {});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitLong("P R I J A V A")) << pane();
    type("ANA");
    send("Enter");
    type("ana1");
    send("Enter");
    ASSERT_TRUE(tmux_->throughSweepBox(s_, "GLAVNI IZBORNIK", &box_)) << pane();
  }
  // "Adresar" -> "Kartoteka" (partner 1's card) -> "Analt." -> "Promet" for
  // the whole period up to today, to PDF: its text once written.
  std::string partnerCard() {
    send("Enter");  // Adresar
    EXPECT_TRUE(waitFor("Usklada prometa")) << pane();
    send("Enter");  // Kartoteka: the first card, partner 1
    EXPECT_TRUE(waitFor("Brisanje")) << pane();
    for (int i = 0; i < 6; ++i) send("Right");
    send("Enter");  // Analt.
    EXPECT_TRUE(waitFor("Otvorene stavke")) << pane();
    send("Enter");  // Promet
    EXPECT_TRUE(waitFor("do:")) << pane();
    send("Enter");
    send("Enter");
    // ">PDF": the copy goes to the station's working folder's "PDF".
    EXPECT_TRUE(waitLong(">PDF")) << pane();
    send("Right");
    send("Right");
    send("Enter");
    EXPECT_TRUE(waitFor("Naziv datoteke")) << pane();
    type("kartica");
    send("Enter");
    const fs::path pdf = dir_ / "demo" / "STANICA3" / "PDF" / "kartica.PDF";
    std::string text;
    // Read once the bridge has written it whole (its last page's total).
    for (int i = 0; i < 300 && text.find("UKUPNO:") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (fs::exists(pdf)) text = pdfText(pdf);
    }
    EXPECT_NE(text.find("UKUPNO:"), std::string::npos) << pdf << "\n" << text << pane();
    return text;
  }
};

TEST_F(CrashStationsTmux, AnInvoiceKilledAtOneStationIsWholeOnThePartnerCardAtTheNext) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  int measured = 0;
  const Cut save = invoiceSavePoints(dir_ / "points", 2, measured);
  if (HasFailure()) return;
  ASSERT_GT(save.total - save.before, 4);
  const int at = save.at(rng);
  std::printf("killed at point %d of %d (invoice save at the first station)\n", at, save.total);

  start(at);
  if (HasFatalFailure()) return;
  const int invoice = typeInvoice(3);
  ASSERT_GT(invoice, 0);
  send("PgDn");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());

  startSecondStation();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(finishedAtOpening("fakture " + std::to_string(invoice))) << box_;
  ASSERT_EQ(cutOffRun(), "");
  expectBooksAgree("right after the second station opened the company");

  const std::string card = partnerCard();
  std::string total = py("FAKTURE.dbf", "'%.2f' % [r.uk_iznos for r in rows if int(r.br_fak) == " +
                                            std::to_string(invoice) + "][0]");
  while (!total.empty() && (total.back() == '\n' || total.back() == ' ')) total.pop_back();
  ASSERT_FALSE(total.empty());
  bool shown = false;
  for (std::size_t from = 0; from < card.size() && !shown;) {
    std::size_t end = card.find('\n', from);
    if (end == std::string::npos) end = card.size();
    const std::string line = card.substr(from, end - from);
    shown = line.find(" " + std::to_string(invoice) + " ") != std::string::npos &&
            line.find(" " + total) != std::string::npos;
    from = end + 1;
  }
  EXPECT_TRUE(shown) << "invoice " << invoice << " at " << total << " on the card:\n" << card;
}

// An invoice entry killed with its lines typed, before its first save, at
// the first station; the second opens the company: its opening gives the
// lines' stock back and its box says so in the entry's words, every card
// equals its movements at once, an entry still typed elsewhere (here a line
// table this test holds for itself) stays as it is, and the invoice entry
// then finds nothing more to give back.
TEST_F(CrashStationsTmux, AnInvoiceEntryKilledBeforeItsFirstSaveIsGivenBackWhenAnotherStationOpens) {
  if (IsSkipped() || HasFatalFailure()) return;
  start(0);
  if (HasFatalFailure()) return;
  const int invoice = typeInvoice(3);
  ASSERT_GT(invoice, 0);
  quit();
  const fs::path killed = dbf() / ("FA_" + std::to_string(invoice) + ".dbf");
  ASSERT_TRUE(fs::exists(killed));
  // A live entry elsewhere: lines that took no stock here, so that giving
  // them back would put the cards above their movements.
  const fs::path live = dbf() / "FA_9999.dbf";
  fs::copy_file(killed, live);
  tb::WorkAreas liveStation;
  ASSERT_TRUE(liveStation.use(live.string(), {.share = tb::lock::Share::Exclusive}).isOk());

  startSecondStation();
  if (HasFatalFailure()) return;
  const std::string said = "Stavke nedovršene fakture " + std::to_string(invoice) + " - roba je vraćena na skladište.";
  EXPECT_NE(box_.find(said), std::string::npos) << box_;
  EXPECT_EQ(box_.find("9999"), std::string::npos) << box_;
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(live));
  ASSERT_TRUE(liveStation.closeAll().isOk());
  fs::remove(live);
  expectBooksAgree("right after the second station opened the company");
  invoiceMenu(0);
  ASSERT_TRUE(waitLong("Unesite ili potvrdite broj fakture")) << pane();
  EXPECT_EQ(pane().find("roba je vra"), std::string::npos) << pane();
  quit();
}

// A goods receipt's take-over killed at a seeded point, finished when the
// receipt is taken over again; then its storno killed at a seeded point,
// finished when the storno list is opened again.
TEST_F(CrashRunTmux, GoodsReceiptTakeOverAndStornoKilledAtSeededPointsAreFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  const fs::path points = dir_ / "points";
  Cut takeOver;
  {
    start(0, points);
    if (HasFatalFailure()) return;
    ASSERT_GT(typeReceipt("CR-1", 4), 0);
    receiptTakeOverPrompt("CR-1");
    if (HasFatalFailure()) return;
    takeOver.before = lines(points);
    send("Enter");  // "DA": the take-over runs
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = lines(points) > takeOver.before && cutOffRun().empty() &&
             taken("CR-1") == "[True]";
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << cutOffRun() << pane();
    quit();
    takeOver.total = lines(points);
  }
  ASSERT_GT(takeOver.total - takeOver.before, 4);
  expectBooksAgree("uninterrupted");
  const int at = takeOver.at(rng);
  std::printf("killed at point %d of %d (goods receipt take-over)\n", at, takeOver.total);

  start(at);
  if (HasFatalFailure()) return;
  const int receipt = typeReceipt("CR-2", 6);
  ASSERT_GT(receipt, 0);
  receiptTakeOverPrompt("CR-2");
  if (HasFatalFailure()) return;
  send("Enter");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());
  startFinishing("kalkulacije br. " + std::to_string(receipt));
  if (HasFatalFailure()) return;
  quit();
  EXPECT_EQ(taken("CR-2"), "[True]");

  // The storno of CR-1 once uninterrupted: its points.
  fs::remove(points);
  Cut storno;
  {
    start(0, points);
    if (HasFatalFailure()) return;
    receiptsMenu();
    if (HasFatalFailure()) return;
    receiptStornoPrompt("CR-1", 1);
    if (HasFatalFailure()) return;
    send("Enter");  // the new number: the storno runs
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = lines(points) > 0 && cutOffRun().empty() && taken("CR-1") == "[False]";
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << cutOffRun() << pane();
    quit();
    storno.total = lines(points);
  }
  ASSERT_GT(storno.total, 4);
  expectBooksAgree("a goods receipt's storno uninterrupted");
  const int stornoAt = storno.at(rng);
  std::printf("killed at point %d of %d (goods receipt storno)\n", stornoAt, storno.total);

  // CR-2's storno killed inside; the storno list finishes it as it opens,
  // wherever the run was cut (also after its register row went, when the
  // list no longer shows the receipt).
  start(stornoAt);
  if (HasFatalFailure()) return;
  receiptsMenu();
  if (HasFatalFailure()) return;
  receiptStornoPrompt("CR-2", 0);
  if (HasFatalFailure()) return;
  send("Enter");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());
  startFinishing("kalkulacije br. " + std::to_string(receipt));
  if (HasFatalFailure()) return;
  quit();
  EXPECT_EQ(taken("CR-2"), "[False]") << "open again once, under its new number";
}

// The price levelling killed at a seeded point of each of its two roads:
// the take-over of a prepared list, finished as "Nivelacija cijena" opens
// again; a goods receipt's levelling of the stock in hand, finished when the
// receipt is taken over again. Row 24 says so each time, and every
// reconciliation check holds.
TEST_F(CrashRunTmux, PriceLevellingKilledAtSeededPointsIsFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  const fs::path points = dir_ / "points";
  const fs::path journal = dbf() / "NIV_1.JRN";

  // The take-over once uninterrupted: its points.
  prepareLevelling(10);
  if (HasFatalFailure()) return;
  Cut takeOver;
  {
    start(0, points);
    if (HasFatalFailure()) return;
    takeOver.before = lines(points);
    levellingTakeOver();
    if (HasFatalFailure()) return;
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = lines(points) > takeOver.before && !fs::exists(journal) && cutOffRun().empty();
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << cutOffRun() << pane();
    quit();
    takeOver.total = lines(points);
  }
  ASSERT_GT(takeOver.total - takeOver.before, 4);
  expectBooksAgree("a levelling uninterrupted");
  const int at = takeOver.at(rng);
  std::printf("killed at point %d of %d (levelling take-over)\n", at, takeOver.total);

  prepareLevelling(20);
  if (HasFatalFailure()) return;
  start(at);
  if (HasFatalFailure()) return;
  levellingTakeOver();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());
  startFinishing("nivelacije cijena skladišta");
  if (HasFatalFailure()) return;
  quit();
  EXPECT_EQ(py("NIVEL.dbf", "len([r for r in rows if r.status.strip() != 'P'])"), "0\n");

  // A goods receipt levelling the stock in hand (1004 of VELEPROD at 0.98
  // taking the receipt's 0.97): the points of its levelling, the receipt
  // typed in a session of its own, so that the killed run repeats exactly
  // the take-over's session.
  fs::remove(points);
  std::vector<int> levelling;
  {
    start(0);
    if (HasFatalFailure()) return;
    ASSERT_GT(typeReceipt("CR-L1", 4, "0.81"), 0);
    quit();
    start(0, points);
    if (HasFatalFailure()) return;
    receiptsMenu();
    if (HasFatalFailure()) return;
    receiptTakeOverPrompt("CR-L1", true);
    if (HasFatalFailure()) return;
    const int before = lines(points);
    send("Enter");  // "DA": the take-over runs
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = lines(points) > before && cutOffRun().empty() && taken("CR-L1") == "[True]";
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << cutOffRun() << pane();
    quit();
    levelling = pointsWith(points, "/niv");
  }
  ASSERT_GT(levelling.size(), 4u) << "the receipt levels the card's price";
  expectBooksAgree("a goods receipt levelling uninterrupted");
  const int levelAt = levelling[std::uniform_int_distribution<std::size_t>(0, levelling.size() - 1)(rng)];
  std::printf("killed at point %d (the goods receipt's levelling)\n", levelAt);

  start(0);
  if (HasFatalFailure()) return;
  const int receipt = typeReceipt("CR-L2", 6, "0.87");
  ASSERT_GT(receipt, 0);
  quit();
  start(levelAt);
  if (HasFatalFailure()) return;
  receiptsMenu();
  if (HasFatalFailure()) return;
  receiptTakeOverPrompt("CR-L2", true);
  if (HasFatalFailure()) return;
  send("Enter");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());
  startFinishing("kalkulacije br. " + std::to_string(receipt));
  if (HasFatalFailure()) return;
  quit();
  EXPECT_EQ(taken("CR-L2"), "[True]");
}

// The back-office till's day-end killed at a seeded point, finished when
// "Obračun utrška" is chosen again.
TEST_F(CrashRunTmux, TillDayEndKilledAtASeededPointIsFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  const auto fiscal = quickFiscal(dir_ / "demo" / "JADRAN" / "DBF2");

  const fs::path points = dir_ / "points";
  Cut dayEnd;
  int settled = 0;
  {
    // A day-end of one receipt first: the day's trade-book row is made, so
    // the measured run, as the killed one, adds to it.
    start(0, points);
    if (HasFatalFailure()) return;
    tillMenu();
    if (HasFatalFailure()) return;
    tillSale();
    if (HasFatalFailure()) return;
    dayEndPrompt();
    if (HasFatalFailure()) return;
    send("Enter");
    dayEndReport();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitLong("Naknadna fiskaliz.")) << pane();
    ASSERT_EQ(tillReceipts(), "0");
    // The killed program starts afresh: its points are counted from here.
    settled = lines(points);
    tillSale();
    if (HasFatalFailure()) return;
    dayEndPrompt();
    if (HasFatalFailure()) return;
    dayEnd.before = lines(points);
    send("Enter");  // the day-end runs
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = lines(points) > dayEnd.before && cutOffRun().empty() && tillReceipts() == "0";
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << cutOffRun() << pane();
    quit();
    dayEnd.total = lines(points) - settled;
    dayEnd.before -= settled;
  }
  ASSERT_GT(dayEnd.total - dayEnd.before, 4);
  expectBooksAgree("uninterrupted");
  const int at = dayEnd.at(rng);
  std::printf("killed at point %d of %d (till day-end)\n", at, dayEnd.total);

  start(at);
  if (HasFatalFailure()) return;
  tillMenu();
  if (HasFatalFailure()) return;
  tillSale();
  if (HasFatalFailure()) return;
  dayEndPrompt();
  if (HasFatalFailure()) return;
  send("Enter");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());
  start(0);
  if (HasFatalFailure()) return;
  // Named at the opening, with what to do; finished by "Obračun utrška".
  EXPECT_NE(box_.find("Nisu dovršena prekinuta knjiženja:"), std::string::npos) << box_;
  EXPECT_NE(box_.find("pokrenite 'Obračun utrška'"), std::string::npos) << box_;
  finishCutOffDayEnd();
  if (HasFatalFailure()) return;
  quit();
  expectBooksAgree("the day-end finished");
}

}  // namespace

namespace {

// kasaw's day-end (the back office's settlement code, run by the till
// program on its own station) killed at a seeded point, finished when
// "Obračun utrška" is chosen again after kasaw is started again.
TEST_F(CrashRunTmux, KasawDayEndKilledAtASeededPointIsFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  const fs::path station = dir_ / "demo" / "STANICA2" / "DBF2";
  const auto fiscal = quickFiscal(station);

  // The day-end run once uninterrupted after a first one (the day's
  // trade-book row made, so the measured run, as the killed one, adds to it).
  const fs::path points = dir_ / "points";
  Cut dayEnd;
  int settled = 0;
  {
    startTill(0, points);
    if (HasFatalFailure()) return;
    kasawSale();
    if (HasFatalFailure()) return;
    dayEndPrompt();
    if (HasFatalFailure()) return;
    send("Enter");
    dayEndReport();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitLong("Naknadna fiskaliz.")) << pane();
    ASSERT_EQ(stationReceipts(station), "0");
    // The killed program starts afresh: its points are counted from here.
    settled = lines(points);
    kasawSale();
    if (HasFatalFailure()) return;
    dayEndPrompt();
    if (HasFatalFailure()) return;
    dayEnd.before = lines(points);
    send("Enter");  // the day-end runs
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = lines(points) > dayEnd.before && cutOffRun().empty() && stationReceipts(station) == "0";
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << cutOffRun() << pane();
    quit();
    dayEnd.total = lines(points) - settled;
    dayEnd.before -= settled;
  }
  ASSERT_GT(dayEnd.total - dayEnd.before, 4);
  expectBooksAgree("uninterrupted", station);
  const int at = dayEnd.at(rng);
  std::printf("killed at point %d of %d (kasaw day-end)\n", at, dayEnd.total);

  startTill(at);
  if (HasFatalFailure()) return;
  kasawSale();
  if (HasFatalFailure()) return;
  dayEndPrompt();
  if (HasFatalFailure()) return;
  send("Enter");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());
  startTill(0);
  if (HasFatalFailure()) return;
  EXPECT_NE(box_.find("pokrenite 'Obračun utrška'"), std::string::npos) << box_;
  send("Home");
  for (int i = 0; i < 3; ++i) send("Down");
  send("Enter");  // "Obračun utrška": the cut-off run is finished, no range asked
  dayEndReport();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitLong("Prekinuti obračun utrška je dovršen.")) << pane();
  send("Enter");
  EXPECT_EQ(cutOffRun(), "");
  EXPECT_EQ(stationReceipts(station), "0");
  quit();
  expectBooksAgree("kasaw's day-end finished", station);
}

}  // namespace

namespace {

// The manual daily takings and the quick card's quantity killed inside
// their runs: the back office's "Unos dnevnog utrška" and kasaw's quick
// card (F1 over a receipt) on a station whose company asks the quantity.
class CrashRunDailyTmux : public CrashRunTmux {
 protected:
  // The amounts of one manual entry, in cents; the split by rate adds up to
  // the payments.
  struct Entry {
    std::string first, last;
    long long cash = 15000, card = 4725;
    long long gross25 = 12345, gross5 = 5230, zero = 2000, packaging = 150;
    std::string number() const { return first + "-" + last; }
    long long total() const { return cash + card; }
  };
  // The base of a gross amount at `rate` per cent, rounded to the cent.
  static long long base(long long gross, long long rate) {
    return (gross * 100 * 2 + (100 + rate)) / (2 * (100 + rate));
  }
  static std::string amount(long long cents) {
    char s[32];
    std::snprintf(s, sizeof s, "%lld.%02lld", cents / 100, cents % 100);
    return s;
  }

  // The retail menu's "Unos dnevnog utrška": the form.
  void takingsForm() {
    send("M");  // "Maloprodaja"
    ASSERT_TRUE(waitLong("BLAGAJNA")) << pane();
    send("Home");
    for (int i = 0; i < 4; ++i) send("Down");
    send("Enter");
  }
  // The entry typed (today, shop 7) up to "Knjiženje?", whose "DA" runs it.
  void typeTakings(const Entry& e) {
    takingsForm();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitLong("UNOS DNEVNOG UTRŠKA")) << pane();
    send("Enter");  // today
    for (const std::string& t : {std::string("7"), e.first, e.last}) {
      type(t);
      send("Enter");
    }
    type(amount(e.cash));
    send("Enter");
    send("Enter");  // cheques
    type(amount(e.card));
    send("Enter");
    type(amount(e.gross25));
    send("Enter");
    type(amount(e.packaging));
    send("Enter");
    send("Enter");  // 13 %
    type(amount(e.zero));
    send("Enter");
    type(amount(e.gross5));
    send("Enter");
    ASSERT_TRUE(waitFor("Knjiženje?")) << pane();
  }
  // A python expression over the live rows `rows` of a company table, read
  // as a station that shares the table reads it: the records the file holds
  // (the header's count lags behind a station killed after its appends).
  std::string rowsIn(const std::string& table, const std::string& expression) {
    static const char* const reader =
        "import struct, types\n"
        "def read(path):\n"
        "    data = open(path, 'rb').read()\n"
        "    hl, rl = struct.unpack('<HH', data[8:12])\n"
        "    fields, off, pos = [], 32, 1\n"
        "    while data[off] != 0x0D:\n"
        "        name = data[off:off + 11].split(b'\\0')[0].decode('ascii').lower()\n"
        "        fields.append((name, chr(data[off + 11]), pos, data[off + 16]))\n"
        "        pos += data[off + 16]\n"
        "        off += 32\n"
        "    rows = []\n"
        "    for i in range((len(data) - hl) // rl):\n"
        "        rec = data[hl + i * rl:hl + (i + 1) * rl]\n"
        "        if rec[0:1] == b'*':\n"
        "            continue\n"
        "        r = types.SimpleNamespace()\n"
        "        for name, kind, at, width in fields:\n"
        "            raw = rec[at:at + width]\n"
        "            setattr(r, name, float(raw.strip() or 0) if kind == 'N' else raw in (b'T', b't') if kind == 'L' "
        "else raw.decode('cp852'))\n"
        "        rows.append(r)\n"
        "    return rows\n";
    const fs::path script = dir_ / "rows.py";
    std::ofstream(script) << reader << "rows = read('" << (dbf() / table).string() << "')\nprint(" << expression
                          << ")\n";
    return zolt::core::testing::runCommand("/usr/bin/python3 " + script.string() + " 2>&1");
  }

  // The entry's rows in the trade book, the book and its payments, in cents.
  std::string tradeRows(const Entry& e) {
    return rowsIn("TRGOVAC.dbf",
                  "sorted((r.opis.strip(), int(round(r.prod_izn*100))) for r in rows if r.br_dok.strip()=='" +
                      e.number() + "')");
  }
  std::string bookRows(const Entry& e) {
    return rowsIn("KIR.dbf", "[(r.kupac.strip(), int(round(r.uk_iznos*100)), int(round(r.o_25_osn*100)), "
                     "int(round(r.o_25_por*100)), int(round(r.o_5_osn*100)), int(round(r.o_5_por*100))) "
                     "for r in rows if r.br_ifa.strip()=='" + e.number() + "']");
  }
  std::string paymentRows(const Entry& e) {
    return rowsIn("KIR_UPL.dbf", "[(r.kupac.strip(), int(round(r.upl_izn*100))) for r in rows if r.br_ifa.strip()=='" +
                             e.number() + "']");
  }
  // Each row of the entry there once, its amounts as computed here.
  void expectTakingsOnce(const Entry& e) {
    SCOPED_TRACE(e.number());
    EXPECT_EQ(tradeRows(e), "[('Dnevni utržak', " + std::to_string(e.cash) + "), ('Obračun kred.kart.', " +
                                std::to_string(e.card) + ")]\n");
    const long long b25 = base(e.gross25, 25), b5 = base(e.gross5, 5);
    EXPECT_EQ(bookRows(e), "[('BLAGAJNA', " + std::to_string(e.total()) + ", " + std::to_string(b25) + ", " +
                               std::to_string(e.gross25 - b25) + ", " + std::to_string(b5) + ", " +
                               std::to_string(e.gross5 - b5) + ")]\n");
    EXPECT_EQ(paymentRows(e), "[('BLAGAJNA', " + std::to_string(e.total()) + ")]\n");
  }

  // The station STANICA2's company named so that its quick card asks a
  // quantity (the test's own copy of the demo).
  void quantityCompany() {
    const std::string out = zolt::core::testing::runCommand(
        "/usr/bin/python3 -c \"import dbf; k=dbf.Table('" + (dir_ / "demo" / "STANICA2" / "KORISNIK.dbf").string() +
        "', codepage='cp852'); k.open(dbf.READ_WRITE)\n"
        "for r in k: dbf.write(r, naziv2='DOLVIN TRADE')\nk.close()\" 2>&1");
    ASSERT_EQ(out, "");
  }
  // kasaw's receipt opened (salesperson 01), F1: the quick card's code.
  void quickCard() {
    send("Home");
    send("Enter");  // "Unos blag. računa"
    ASSERT_TRUE(waitFor("Šifra prod.(F2):")) << pane();
    type("01");
    send("Enter");
    ASSERT_TRUE(waitFor("Blag.račun br.")) << pane();
    send("F1");
  }
  // The quantity `pieces` typed on the card of 1001, up to the last Enter
  // (which runs it).
  void typeQuantity(int pieces) {
    ASSERT_TRUE(waitFor("Količina:")) << pane();
    type("1001");
    send("Enter");
    ASSERT_TRUE(waitFor("Cijena:")) << pane();
    for (int i = 0; i < 3; ++i) send("Enter");  // name, VAT and price as the card's
    type(std::to_string(pieces) + ".00");
  }
  // The empty receipt left: back at kasaw's menu.
  void leaveReceipt() {
    send("F10");
    ASSERT_TRUE(waitLong("Obračun utrška")) << pane();
  }
  // The stock of 1001 on the shop's card and its rows of the quick card's
  // kind in the journal.
  double shopStock() {
    const int table =
        std::atoi(rowsIn("SKL_ID.dbf", "int([r.ime_dbf for r in rows if r.naziv.strip()=='TRGOVINA'][0])").c_str());
    const std::string stock =
        rowsIn("skl_" + std::to_string(table) + ".dbf", "[r.skl_kol for r in rows if r.sif_pro1.strip()=='1001'][0]");
    char* end = nullptr;
    const double value = std::strtod(stock.c_str(), &end);
    return end == stock.c_str() ? -1e9 : value;  // -1e9: the card not read
  }
  int quickRows() {
    return std::atoi(
        rowsIn("STATIST.dbf", "len([r for r in rows if r.dok.strip()=='KAR' and r.sif_pro1.strip()=='1001'])").c_str());
  }
};

// The manual daily takings killed at a seeded point of their run, finished
// when "Unos dnevnog utrška" is opened again: the trade book, the book and
// its payments hold the entry once.
TEST_F(CrashRunDailyTmux, ManualTakingsKilledAtASeededPointAreFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  const fs::path points = dir_ / "points";
  const Entry measured{"151", "200"}, cut{"201", "250"};
  Cut run;
  {
    start(0, points);
    if (HasFatalFailure()) return;
    typeTakings(measured);
    if (HasFatalFailure()) return;
    run.before = lines(points);
    send("Enter");  // "DA": the run
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = lines(points) > run.before && cutOffRun().empty() && paymentRows(measured) != "[]\n";
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << cutOffRun() << pane();
    quit();
    run.total = lines(points);
  }
  ASSERT_GT(run.total - run.before, 4);
  expectTakingsOnce(measured);
  expectBooksAgree("uninterrupted");
  const int at = run.at(rng);
  std::printf("killed at point %d of %d (manual daily takings)\n", at, run.total);

  start(at);
  if (HasFatalFailure()) return;
  typeTakings(cut);
  if (HasFatalFailure()) return;
  send("Enter");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());
  startFinishing("dnevnog utrška " + cut.number());
  if (HasFatalFailure()) return;
  quit();
  expectTakingsOnce(cut);
  expectTakingsOnce(measured);
}

// kasaw's quick card quantity killed at a seeded point of its run,
// finished when the quick card is opened again: the card's stock moved
// once, with one journal row.
TEST_F(CrashRunDailyTmux, QuickCardQuantityKilledAtASeededPointIsFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  const fs::path station = dir_ / "demo" / "STANICA2" / "DBF2";
  quantityCompany();
  if (HasFatalFailure()) return;

  const fs::path points = dir_ / "points";
  const double initial = shopStock();
  ASSERT_GT(initial, -1e9);
  const int rows = quickRows();
  Cut run;
  {
    startTill(0, points);
    if (HasFatalFailure()) return;
    quickCard();
    if (HasFatalFailure()) return;
    typeQuantity(5);
    if (HasFatalFailure()) return;
    run.before = lines(points);
    send("Enter");  // the quantity: the run
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = lines(points) > run.before && cutOffRun().empty() && quickRows() == rows + 1;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << cutOffRun() << pane();
    ASSERT_TRUE(waitFor("Količina:", false)) << pane();
    leaveReceipt();
    if (HasFatalFailure()) return;
    quit();
    run.total = lines(points);
  }
  ASSERT_GE(run.total - run.before, 4);  // the journal row and the card, each begun and done
  EXPECT_DOUBLE_EQ(shopStock(), initial + 5);
  expectBooksAgree("uninterrupted", station);
  const int at = run.at(rng);
  std::printf("killed at point %d of %d (quick card quantity)\n", at, run.total);

  startTill(at);
  if (HasFatalFailure()) return;
  quickCard();
  if (HasFatalFailure()) return;
  typeQuantity(7);
  if (HasFatalFailure()) return;
  send("Enter");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_FALSE(cutOffRun().empty());
  // kasaw's start finishes the cut-off run before its menu, and says so.
  startTill(0);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(finishedAtOpening("količine artikla 1001")) << box_;
  EXPECT_EQ(cutOffRun(), "");
  expectBooksAgree("right after kasaw's start", station);
  quit();
  EXPECT_DOUBLE_EQ(shopStock(), initial + 5 + 7) << "the stock moved once";
  EXPECT_EQ(quickRows(), rows + 2) << "one journal row for each quantity";
  EXPECT_EQ(rowsIn("STATIST.dbf", "[r.ulaz for r in rows if r.dok.strip()=='KAR' and r.sif_pro1.strip()=='1001'][-1]"),
            "7.0\n");
  expectBooksAgree("the quick card's quantity finished", station);
}

}  // namespace

namespace {

// The rows of invoice `number` in the header, the book and the ledger.
struct InvoiceRows {
  int headers = 0, book = 0, ledger = 0;
};

class CrashRunPackTmux : public CrashRunTmux {
 protected:
  void SetUp() override {
    CrashRunTmux::SetUp();
    wide_ = true;
  }
  // The first of `markers` the pane shows within a few seconds, "" when none.
  std::string firstShown(const std::vector<std::string>& markers) {
    for (int i = 0; i < 100; ++i) {
      const std::string p = pane();
      for (const std::string& m : markers)
        if (p.find(m) != std::string::npos) return m;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }
  int count(const std::string& table, const std::string& condition) {
    const std::string out = py(table, "len([r for r in rows if " + condition + "])");
    EXPECT_TRUE(!out.empty() && std::isdigit(static_cast<unsigned char>(out[0]))) << table << ": " << out;
    return std::atoi(out.c_str());
  }
  static std::string numberIs(const std::string& field, int number) {
    return "str(r." + field + ").strip().split('.')[0] == '" + std::to_string(number) + "'";
  }
  InvoiceRows invoiceRows(int number) {
    InvoiceRows r;
    r.headers = count("FAKTURE.dbf", numberIs("br_fak", number));
    r.book = count("KIR.dbf", numberIs("br_ifa", number));
    r.ledger = count("A_ANLT.dbf", "r.dok.strip() == 'FAK' and " + numberIs("br_dok", number));
    return r;
  }
  // The points of the run from `before` on whose key starts with `prefix`.
  std::vector<int> pointsFrom(const std::vector<std::string>& all, int before, const std::string& prefix) {
    std::vector<int> out;
    for (int n = before + 1; n <= int(all.size()); ++n)
      if (all[std::size_t(n - 1)].rfind(prefix, 0) == 0) out.push_back(n);
    return out;
  }
  // The points chosen from, listed (a failure names the one killed at).
  static void list(const std::vector<std::string>& all, const std::vector<int>& chosen) {
    for (const int n : chosen) std::printf("  point %d: %s\n", n, all[std::size_t(n - 1)].c_str());
  }
  // One of `chosen` drawn from the seed; ZOLT_KILL_KEY=<text> takes the
  // first whose key holds the text instead (a point replayed by its name).
  static int draw(const std::vector<std::string>& all, const std::vector<int>& chosen, std::mt19937& rng) {
    const int drawn = chosen[std::uniform_int_distribution<std::size_t>(0, chosen.size() - 1)(rng)];
    if (const char* named = std::getenv("ZOLT_KILL_KEY"))
      for (const int n : chosen)
        if (all[std::size_t(n - 1)].find(named) != std::string::npos) return n;
    return drawn;
  }
  // The table a pack point names: "PACK A_ANLT.DBF copied" -> "A_ANLT.dbf".
  static std::string packedTable(const std::string& key) {
    const std::size_t from = key.find(' ') + 1, to = key.find(' ', from);
    std::string t = key.substr(from, to - from);
    return t.substr(0, t.size() - 4) + ".dbf";
  }
  void noteAgain(int number);
  // Saves a new invoice of `pieces` uninterrupted; its number.
  int saveInvoice(int pieces) {
    start(0);
    if (HasFatalFailure()) return 0;
    const int number = typeInvoice(pieces);
    EXPECT_GT(number, 0);
    send("PgDn");
    const fs::path journal = dbf() / ("FAK_" + std::to_string(number) + ".JRN");
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
      done = !fs::exists(journal) && invoiceRows(number).book == 1;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(done) << pane();
    quit();
    return number;
  }
};

// An invoice's save killed in its first moments: before its journal is
// opened ("<"), opened and empty (">"), its key and tables written but the
// files it writes not named yet ("="). Each kill is found when the number
// is typed again: the save is finished and row 24 says so, or nothing of it
// was written, the stock its lines took was given back by the company's
// opening (its box says so) and the number is a new invoice's; never an
// invoice that stands without its book and ledger rows and nothing said.
TEST_F(CrashRunPackTmux, InvoiceSaveKilledInItsFirstMomentsIsFoundAtTheNextOpen) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  const fs::path points = dir_ / "points";
  start(0, points);
  if (HasFatalFailure()) return;
  const int measured = typeInvoice(2);
  ASSERT_GT(measured, 0);
  const int before = lines(points);
  send("PgDn");
  ASSERT_TRUE(runDone("FAK_" + std::to_string(measured), points, before)) << pane();
  quit();
  const std::vector<std::string> all = keys(points);
  // The points up to the run's first journalled write.
  std::vector<int> moments;
  for (int n = before + 1; n <= int(all.size()) && all[std::size_t(n - 1)][0] != '+'; ++n)
    if (all[std::size_t(n - 1)].find("FAK_" + std::to_string(measured)) != std::string::npos) moments.push_back(n);
  for (int n = before + 1; n <= int(all.size()) && n <= before + 12; ++n)
    std::printf("point %d: %s\n", n, all[std::size_t(n - 1)].c_str());
  ASSERT_GE(moments.size(), 3u) << "the journal's first moments are kill points";
  std::shuffle(moments.begin(), moments.end(), rng);

  for (const int at : moments) {
    const std::string key = all[std::size_t(at - 1)];
    SCOPED_TRACE("killed at point " + std::to_string(at) + " (" + key + ")");
    std::printf("killed at point %d (%s)\n", at, key.c_str());
    const fs::path listed = dir_ / "killed";
    fs::remove(listed);
    start(at, listed);
    if (HasFatalFailure()) return;
    const int invoice = typeInvoice(3);
    ASSERT_GT(invoice, 0);
    send("PgDn");
    ASSERT_TRUE(killed()) << pane();
    const std::vector<std::string> seen = keys(listed);
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.back().substr(0, 1), key.substr(0, 1)) << "the killed run stopped at " << seen.back();

    start(0);
    if (HasFatalFailure()) return;
    // The opening finishes a run whose journal holds its key; one cut short
    // of it is named, and finished by a save again.
    const bool swept = finishedAtOpening("fakture " + std::to_string(invoice));
    // Lines of an entry that never saved: their stock given back by the
    // opening, said in its box; the entry then finds nothing more to give.
    const std::string given = "Stavke nedovršene fakture " + std::to_string(invoice) + " - roba je vraćena";
    const bool gaveBack = box_.find(given) != std::string::npos;
    invoiceMenu(0);
    EXPECT_NE(firstShown({given, "Unesite ili potvrdite broj fakture"}), given) << "given back twice";
    ASSERT_TRUE(waitLong("Unesite ili potvrdite broj fakture")) << pane();
    send("C-y");
    type(std::to_string(invoice));
    send("Enter");
    const std::string finished = "Prekinuto knjiženje fakture " + std::to_string(invoice) + " je dovršeno.";
    const std::string named = "nije dovršeno - otvorite je i snimite ponovo.";
    const std::string exists = "Faktura s navedenim brojem već postoji!";
    const std::string shown = firstShown({finished, named, exists, "partnera"});
    const InvoiceRows rows = invoiceRows(invoice);
    if (shown == finished || (swept && shown == exists)) {
      EXPECT_EQ(rows.headers, 1);
      EXPECT_EQ(rows.book, 1) << "finished: its book row";
      EXPECT_EQ(rows.ledger, 1) << "finished: its ledger row";
    } else if (shown != named) {
      EXPECT_TRUE(gaveBack) << "a save cut off is said in the opening's box: " << box_;
      EXPECT_NE(shown, exists) << "the invoice stands with nothing said: " << pane();
      EXPECT_EQ(rows.headers, 0) << pane();
      EXPECT_EQ(rows.book, 0);
      EXPECT_EQ(rows.ledger, 0);
    }
    quit();
    expectBooksAgree("the save killed at " + key);
    if (HasFailure()) return;
  }
}

// An invoice's storno killed at a seeded point inside a pack of its run:
// the packed table's header never counts more records than the file holds
// and a reader of its own takes it at once; the next open of the storno
// list finishes the pack and the storno, once.
TEST_F(CrashRunPackTmux, InvoiceStornoKilledInsideAPackIsFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  const fs::path points = dir_ / "points";
  const int first = saveInvoice(2);
  if (HasFatalFailure()) return;
  start(0, points);
  if (HasFatalFailure()) return;
  stornoLast();
  ASSERT_TRUE(runDone("FAK_" + std::to_string(first), points)) << pane();
  quit();
  const std::vector<std::string> all = keys(points);
  const std::vector<int> packs = pointsFrom(all, 0, "PACK ");
  ASSERT_FALSE(pointsFrom(all, 0, "PACK A_ANLT.DBF").empty()) << "the storno packs the ledger";
  list(all, packs);
  const int at = draw(all, packs, rng);
  const std::string key = all[std::size_t(at - 1)];
  std::printf("killed at point %d of %zu (%s, invoice storno)\n", at, all.size(), key.c_str());
  SCOPED_TRACE(key);
  expectBooksAgree("a storno uninterrupted");
  const InvoiceRows once = invoiceRows(first);

  const int invoice = saveInvoice(2);
  if (HasFatalFailure()) return;
  const fs::path listed = dir_ / "killed";
  start(at, listed);
  if (HasFatalFailure()) return;
  stornoLast();
  ASSERT_TRUE(killed()) << pane();
  ASSERT_EQ(keys(listed).back(), key) << "the killed run stopped elsewhere";
  EXPECT_EQ(outsideRead(packedTable(key)), "");
  // The headers' pack comes after the run (the storno is whole by then).
  const bool cutOff = !cutOffRun().empty();

  start(0);
  if (HasFatalFailure()) return;
  if (cutOff) {
    EXPECT_TRUE(finishedAtOpening("fakture " + std::to_string(invoice))) << box_;
  }
  EXPECT_EQ(cutOffRun(), "");
  invoiceMenu(7);
  ASSERT_TRUE(waitLong("storniranje fakture")) << pane();
  quit();
  EXPECT_EQ(cutOffRun(), "");
  EXPECT_EQ(outsideRead(packedTable(key)), "");
  const InvoiceRows now = invoiceRows(invoice);
  EXPECT_EQ(now.headers, once.headers);
  EXPECT_EQ(now.book, once.book) << "the storno's book rows once";
  EXPECT_EQ(now.ledger, once.ledger) << "the storno's ledger rows once";
  expectBooksAgree("the storno finished");
}


// Delivery note `number`, saved before, opened again and taken through its
// screens unchanged up to its save (PgDn saves it again).
void CrashRunPackTmux::noteAgain(int number) {
  noteEntry();
  if (HasFatalFailure()) return;
  send("C-y");
  type(std::to_string(number));
  send("Enter");
  ASSERT_TRUE(waitLong("Otpremnica s navedenim brojem već postoji!")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("partnera")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("VELEPRODAJNA OTPREMNICA !")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Datum:")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("ENTER - mijenjanje")) << pane();  // its lines, as they are
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  esc();
  if (!waitFor("Sveukupno")) esc();
  ASSERT_TRUE(waitFor("Sveukupno")) << pane();
  for (int i = 0; i < 4; ++i) send("Enter");
  // The footer's code is asked unless the note keeps one.
  if (firstShown({"PODNOŽJE", "podnožja"}) == "podnožja") send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
}

// A delivery note saved again killed at a seeded point inside a pack of its
// run (its earlier rows removed, the table packed): the packed table's
// header never counts more records than the file holds and a reader of its
// own takes it at once; the next open of the number finishes the pack and
// the save, its rows there once.
TEST_F(CrashRunPackTmux, DeliveryNoteSavedAgainKilledInsideAPackIsFinishedOnce) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  start(0);
  if (HasFatalFailure()) return;
  const int note = typeNote(2);
  ASSERT_GT(note, 0);
  const std::string journal = "OTP_" + std::to_string(note);
  send("PgDn");
  ASSERT_TRUE(runDone(journal, dir_ / "none", -1)) << pane();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(runDone(journal, dir_ / "none", -1)) << pane();
  quit();

  const fs::path points = dir_ / "points";
  start(0, points);
  if (HasFatalFailure()) return;
  noteAgain(note);
  if (HasFatalFailure()) return;
  const int before = lines(points);
  send("PgDn");
  ASSERT_TRUE(runDone(journal, points, before)) << pane();
  quit();
  const std::vector<std::string> all = keys(points);
  const std::vector<int> packs = pointsFrom(all, before, "PACK ");
  ASSERT_FALSE(packs.empty()) << "saved again, the note's earlier rows are packed away";
  list(all, packs);
  const int at = draw(all, packs, rng);
  const std::string key = all[std::size_t(at - 1)];
  std::printf("killed at point %d of %zu (%s, delivery note saved again)\n", at, all.size(), key.c_str());
  SCOPED_TRACE(key);
  expectBooksAgree("a delivery note saved again uninterrupted");
  const std::string ofNote = "r.dok.strip() == 'OTP' and " + numberIs("br_dok", note);
  const int moved = count("STATIST.dbf", ofNote);
  ASSERT_GT(moved, 0);

  const fs::path listed = dir_ / "killed";
  start(at, listed);
  if (HasFatalFailure()) return;
  noteAgain(note);
  if (HasFatalFailure()) return;
  send("PgDn");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_EQ(keys(listed).back(), key) << "the killed run stopped elsewhere";
  EXPECT_EQ(outsideRead(packedTable(key)), "");

  startFinishing("otpremnice " + std::to_string(note));
  if (HasFatalFailure()) return;
  quit();
  EXPECT_EQ(outsideRead(packedTable(key)), "");
  EXPECT_EQ(count("STATIST.dbf", ofNote), moved) << "the note's journal rows once";
  expectBooksAgree("the delivery note's save again finished");
}

// The till's day-end killed at a seeded point inside the emptying of its
// receipts' table MALO: the table's header counts exactly the records its
// file holds at once, and again at the next opening's main menu, before
// anything opens it; "Obračun utrška" then finishes the day-end once.
TEST_F(CrashRunPackTmux, TillDayEndKilledWhileItEmptiesMaloLeavesItsHeaderEqualToItsFile) {
  if (IsSkipped() || HasFatalFailure()) return;
  const unsigned seed = runSeed();
  SCOPED_TRACE("ZOLT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  const auto fiscal = quickFiscal(dir_ / "demo" / "JADRAN" / "DBF2");
  const fs::path malo = dir_ / "demo" / "JADRAN" / "DBF2" / "MALO.dbf";
  // "" when the header counts the whole records of the file, as an outside reader reads it.
  const auto headerAgainstFile = [&] {
    const std::string out = zolt::core::testing::runCommand(
        "/usr/bin/python3 -c \"import os, struct\n"
        "p='" + malo.string() + "'\n"
        "n,hl,rl=struct.unpack('<IHH', open(p,'rb').read(12)[4:12])\n"
        "whole=(os.path.getsize(p)-hl)//rl\n"
        "print('ok' if n == whole else 'count %d, file %d' % (n, whole))\" 2>&1");
    return out == "ok\n" ? std::string() : out;
  };

  const fs::path points = dir_ / "points";
  start(0, points);
  if (HasFatalFailure()) return;
  tillMenu();
  if (HasFatalFailure()) return;
  // A day-end first: the day's trade-book row is made, so the measured run,
  // as the killed one, adds to it.
  tillSale();
  if (HasFatalFailure()) return;
  dayEndPrompt();
  if (HasFatalFailure()) return;
  send("Enter");
  dayEndReport();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitLong("Naknadna fiskaliz.")) << pane();
  // The killed program starts afresh: its points are counted from here.
  const int settled = lines(points);
  tillSale();
  if (HasFatalFailure()) return;
  dayEndPrompt();
  if (HasFatalFailure()) return;
  const int before = lines(points);
  send("Enter");  // the day-end runs
  bool done = false;
  for (int i = 0; i < 300 && !done; ++i) {
    done = lines(points) > before && cutOffRun().empty() && tillReceipts() == "0";
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(done) << cutOffRun() << pane();
  quit();
  const std::vector<std::string> all = keys(points);
  const std::vector<int> packs = pointsFrom(all, before, "PACK MALO.DBF");
  ASSERT_FALSE(packs.empty()) << "the day-end empties MALO by a pack";
  list(all, packs);
  const int drawn = draw(all, packs, rng);
  const std::string key = all[std::size_t(drawn - 1)];
  const int at = drawn - settled;
  std::printf("killed at point %d of %zu (%s, till day-end)\n", at, all.size() - std::size_t(settled), key.c_str());
  SCOPED_TRACE(key);

  const fs::path listed = dir_ / "killed";
  start(at, listed);
  if (HasFatalFailure()) return;
  tillMenu();
  if (HasFatalFailure()) return;
  tillSale();
  if (HasFatalFailure()) return;
  dayEndPrompt();
  if (HasFatalFailure()) return;
  send("Enter");
  ASSERT_TRUE(killed()) << pane();
  ASSERT_EQ(keys(listed).back(), key) << "the killed run stopped elsewhere";
  EXPECT_EQ(headerAgainstFile(), "") << "at once";

  start(0);
  if (HasFatalFailure()) return;
  EXPECT_EQ(headerAgainstFile(), "") << "at the next opening's main menu";
  EXPECT_NE(box_.find("pokrenite 'Obračun utrška'"), std::string::npos) << box_;
  finishCutOffDayEnd();
  if (HasFatalFailure()) return;
  quit();
  EXPECT_EQ(headerAgainstFile(), "") << "the day-end finished";
  expectBooksAgree("the day-end killed in its pack finished");
}

}  // namespace
