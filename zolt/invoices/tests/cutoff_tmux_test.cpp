// cutoff_tmux_test.cpp - a posting cut off in the real zolt23w under tmux:
// an invoice typed and saved while another station (this test, through the
// table layer) holds the buyer's record, the program killed while its save
// waits for that record, started again: the company's opening finishes the
// posting before the main menu and its box says so, the invoice typed by
// its number is one that exists, and the books hold it once. The same
// while another station holds the book of issued invoices for itself: the
// save waits until it is let go, or is given up with Esc and finished at the
// next opening. A change of operator (Ctrl+L) typed while the save waits for
// a book another station edits is taken once the wait is over.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tests/demo_tmux.h"
#include "zolt/system_tests/reconcile/reconcile.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
long numberOf(const zolt::platform::Value& v) {
  return v.isNumber() ? long(v.num()) : std::atol(trimmed(v.text()).c_str());
}
std::int64_t cents(double v) { return std::llround(v * 100); }

class CutOffPostingTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  CutOffPostingTmux() { pace_ = std::chrono::milliseconds(60); }
  void SetUp() override {
    s_ = "c";
    prepare("cutoff");
  }


  // Logs in (the box of the postings the opening finished kept in `box`)
  // and opens "Fakture" -> "Unos fakture" at the number prompt.
  void toNumberPrompt(std::string* box = nullptr) {
    ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1", box), "") << pane();
    for (int i = 0; i < 3; ++i) send("Down");
    send("Enter");  // "Fakture"
    ASSERT_TRUE(waitFor("Unos fakture")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  }

  // At the number prompt: invoice for buyer 1, two pieces of 1001, typed up
  // to its footer ("PODNOŽJE", the save key next). Its number; 0 on a failure.
  int typeInvoice() {
    const std::string proposal = pane();
    const auto at = proposal.find("Broj fakture:");
    if (at == std::string::npos) {
      ADD_FAILURE() << proposal;
      return 0;
    }
    const int number = std::atoi(proposal.c_str() + at + 13);
    const auto step = [&](const std::string& text) {
      if (waitFor(text)) return true;
      ADD_FAILURE() << "no \"" << text << "\": " << pane();
      return false;
    };
    send("Enter");
    if (!step("partnera")) return 0;
    type("1");
    send("Enter");
    if (!step("Prekid")) return 0;
    send("Enter");
    if (!step("VELEPRODAJNA FAKTURA !")) return 0;
    send("Enter");
    if (!step("Vrsta fakture:")) return 0;
    for (int i = 0; i < 5; ++i) send("Enter");  // kind, book kind, date, time; the seller list opens
    if (!step("Ana Mornar")) return 0;
    send("Enter");
    send("PgDn");
    if (!step("Pretraž.")) return 0;
    type("1001");
    send("Enter");
    if (!step("Prekid")) return 0;
    send("D");
    send("Enter");
    field("2");
    send("Enter");
    field("0");
    if (!step("ispravno")) return 0;
    send("D");
    if (!waitFor("ispravno", false)) {
      ADD_FAILURE() << pane();
      return 0;
    }
    if (const std::string p = pane(); p.find("negativna!") != std::string::npos || p.find("signalne") != std::string::npos)
      send("Enter");
    esc();
    if (!step("Casa sconto")) return 0;
    for (int i = 0; i < 3; ++i) send("Enter");
    if (!step("Sveukupno:")) return 0;
    send("Enter");
    if (!step("podnožja")) return 0;
    type("01");
    send("Enter");
    if (!step("PODNOŽJE")) return 0;
    return number;
  }

  // The books hold invoice `number` (two pieces of 1001 for buyer 1) once,
  // each at its own figure, and no journal of it is left.
  void booksHoldOnce(int number, std::int64_t balance0, std::int64_t stock0) {
    EXPECT_FALSE(fs::exists(dbf() / ("FAK_" + std::to_string(number) + ".JRN")));
    const auto ofNumber = [&](const char* kind) {
      return [=](auto& r) {
        return trimmed(r.at("DOK").text()) == kind && numberOf(r.at("BR_DOK")) == number;
      };
    };
    const auto journal = rows("STATIST.dbf", ofNumber("FAK"));
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(trimmed(journal[0].at("SIF_PRO1").text()), "1001");
    EXPECT_EQ(std::llround(journal[0].at("IZLAZ").num() * 1000), 2000);
    const auto archive = rows("FAKT_ARH.dbf", [&](auto& r) { return numberOf(r.at("BR_FAK")) == number; });
    EXPECT_EQ(archive.size(), 1u);
    const auto header = rows("FAKTURE.dbf", [&](auto& r) { return numberOf(r.at("BR_FAK")) == number; });
    ASSERT_EQ(header.size(), 1u);
    const std::int64_t total = cents(header[0].at("UK_IZNOS").num());
    EXPECT_GT(total, 0);
    const auto ledger = rows("A_ANLT.dbf", ofNumber("FAK"));
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(cents(ledger[0].at("KUPAC").num()), total);
    const auto book = rows("KIR.dbf", [&](auto& r) { return trimmed(r.at("BR_IFA").text()) == std::to_string(number); });
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(cents(book[0].at("UK_IZNOS").num()), total);
    EXPECT_EQ(balance(), balance0 + total);
    EXPECT_EQ(stock("1001"), stock0 - 2000);
  }

  // Live rows of a table of the company folder that `keep` accepts.
  template <class Keep>
  std::vector<std::map<std::string, zolt::platform::Value>> rows(const std::string& table, Keep keep) {
    std::vector<std::map<std::string, zolt::platform::Value>> out;
    tb::WorkAreas s;
    EXPECT_TRUE(s.use((dbf() / table).string(), {.alias = "R", .readOnly = true}).isOk()) << table;
    tb::WorkArea& a = s.current();
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) {
      if (a.isDeleted()) continue;
      std::map<std::string, zolt::platform::Value> r;
      for (const auto& f : a.table().fields()) r[f.name] = a.get(f.name);
      if (keep(r)) out.push_back(std::move(r));
    }
    (void)s.closeAll();
    return out;
  }
  std::int64_t balance() {
    const auto r = rows("adr_1.dbf", [](auto& p) { return trimmed(p.at("SIFRA1").text()) == "1"; });
    return r.empty() ? -1 : cents(r[0].at("KUPAC").num());
  }
  std::int64_t stock(const std::string& code) {
    const auto r = rows("skl_1.dbf", [&](auto& c) { return trimmed(c.at("SIF_PRO1").text()) == code; });
    return r.empty() ? -1 : std::llround(r[0].at("SKL_KOL").num() * 1000);
  }
};

TEST_F(CutOffPostingTmux, AKilledSaveIsFinishedWhenTheCompanyOpens) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::int64_t balance0 = balance(), stock0 = stock("1001");
  ASSERT_GE(balance0, 0);
  ASSERT_GE(stock0, 0);

  toNumberPrompt();
  if (HasFatalFailure()) return;
  const int number = typeInvoice();
  if (HasFatalFailure() || number <= 0) return;

  // Another station holds the buyer's record: the save waits for it.
  tb::WorkAreas other;
  ASSERT_TRUE(other.use((dbf() / "adr_1.dbf").string(), {.alias = "ADR"}).isOk());
  tb::WorkArea& p = other.current();
  for ((void)p.goTop(); !p.eof() && trimmed(p.get("SIFRA1").text()) != "1"; (void)p.skip(1)) {
  }
  ASSERT_FALSE(p.eof());
  ASSERT_TRUE(p.lockRecord().isOk());
  send("PgDn");
  ASSERT_TRUE(waitLong("NETKO JE ZAUZEO SLOG")) << pane();
  // Killed there, as a station switched off.
  const pid_t pid = pid_t(std::atol(tmux_->format(s_, "#{pane_pid}").c_str()));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(tmux_->waitEnded(s_)) << pane();
  EXPECT_TRUE(fs::exists(dbf() / ("FAK_" + std::to_string(number) + ".JRN"))) << "the cut-off run's journal";
  (void)p.unlock();
  (void)other.closeAll();

  // Started again: the opening finishes the cut-off posting and says so;
  // the number typed is an invoice that exists.
  std::string box;
  toNumberPrompt(&box);
  if (HasFatalFailure()) return;
  EXPECT_NE(box.find("Dovršena prekinuta knjiženja:"), std::string::npos) << box;
  EXPECT_NE(box.find("fakture " + std::to_string(number)), std::string::npos) << box;
  EXPECT_FALSE(fs::exists(dbf() / ("FAK_" + std::to_string(number) + ".JRN")));
  send("C-y");
  type(std::to_string(number));
  send("Enter");
  ASSERT_TRUE(waitFor("već postoji")) << pane();
  send("Enter");
  esc();
  esc();
  esc();
  EXPECT_FALSE(fs::exists(dbf() / ("FAK_" + std::to_string(number) + ".JRN")));

  booksHoldOnce(number, balance0, stock0);

  // And the named reconciliation checks agree (the demo's own known faults aside).
  const zolt::reconcile::Company company =
      zolt::reconcile::Company::withStation(dbf(), dir_ / "demo" / "JADRAN" / "DBF2");
  for (const zolt::reconcile::Mismatch& m : zolt::reconcile::runAll(company))
    if (!zolt::reconcile::knownDemoFault(m)) ADD_FAILURE() << m;
}

// Another station holds the book of issued invoices for itself (as its
// "Ažuriranje" does): the save waits with row 24 saying so, well past the
// few seconds an open used to be given, neither refusing nor posting; let
// go, the invoice posts whole.
TEST_F(CutOffPostingTmux, ABookHeldForItselfIsWaitedForUntilLetGo) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::int64_t balance0 = balance(), stock0 = stock("1001");
  toNumberPrompt();
  if (HasFatalFailure()) return;
  const int number = typeInvoice();
  if (HasFatalFailure() || number <= 0) return;

  tb::WorkAreas other;
  ASSERT_TRUE(other.use((dbf() / "KIR.dbf").string(), {.alias = "KIR", .share = tb::lock::Share::Exclusive}).isOk());
  send("PgDn");
  ASSERT_TRUE(waitLong("NETKO JE ZAUZEO DATOTEKU")) << pane();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_NE(pane().find("NETKO JE ZAUZEO DATOTEKU"), std::string::npos) << pane();
  EXPECT_EQ(pane().find("nije provedeno"), std::string::npos) << pane();
  const auto ofNumber = [&](auto& r) { return trimmed(r.at("DOK").text()) == "FAK" && numberOf(r.at("BR_DOK")) == number; };
  EXPECT_TRUE(rows("STATIST.dbf", ofNumber).empty());
  EXPECT_TRUE(rows("A_ANLT.dbf", ofNumber).empty());

  (void)other.closeAll();
  ASSERT_TRUE(waitLong(">PDF")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  booksHoldOnce(number, balance0, stock0);
}

// The wait given up with Esc: the header is stored, so the posting is a
// cut-off run that row 24 names; the next opening of the company finishes
// it and its box says so, with no journal left.
TEST_F(CutOffPostingTmux, AWaitGivenUpIsFinishedAtTheNextOpen) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::int64_t balance0 = balance(), stock0 = stock("1001");
  toNumberPrompt();
  if (HasFatalFailure()) return;
  const int number = typeInvoice();
  if (HasFatalFailure() || number <= 0) return;

  tb::WorkAreas other;
  ASSERT_TRUE(other.use((dbf() / "KIR.dbf").string(), {.alias = "KIR", .share = tb::lock::Share::Exclusive}).isOk());
  send("PgDn");
  ASSERT_TRUE(waitLong("NETKO JE ZAUZEO DATOTEKU")) << pane();
  esc();
  ASSERT_TRUE(waitLong("Prekinuto knjiženje fakture " + std::to_string(number) +
                       " (KIR) dovršit će se pri idućem otvaranju."))
      << pane();
  const std::string journal = "FAK_" + std::to_string(number) + ".JRN";
  EXPECT_TRUE(fs::exists(dbf() / journal));
  const auto header = rows("FAKTURE.dbf", [&](auto& r) { return numberOf(r.at("BR_FAK")) == number; });
  ASSERT_EQ(header.size(), 1u) << "stored open";
  EXPECT_EQ(trimmed(header[0].at("STATUS").text()), "P");
  EXPECT_TRUE(rows("STATIST.dbf", [&](auto& r) {
                return trimmed(r.at("DOK").text()) == "FAK" && numberOf(r.at("BR_DOK")) == number;
              }).empty());

  // The station is switched off; the book is let go; the company opened again.
  const pid_t pid = pid_t(std::atol(tmux_->format(s_, "#{pane_pid}").c_str()));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(tmux_->waitEnded(s_)) << pane();
  (void)other.closeAll();
  std::string box;
  toNumberPrompt(&box);
  if (HasFatalFailure()) return;
  EXPECT_NE(box.find("Dovršena prekinuta knjiženja:"), std::string::npos) << box;
  EXPECT_NE(box.find("fakture " + std::to_string(number)), std::string::npos) << box;
  booksHoldOnce(number, balance0, stock0);
}

// Station 2 (a second zolt23w in its own station folder) edits the book of
// issued invoices ("Knjiga izl. rač." -> "Ažuriranje", the book held for
// itself); station 1 saves an invoice, gets the wait and presses Ctrl+L. The
// login does not come while the save waits; once station 2 lets the book
// go, the save ends whole and the login appears; IVA (level 3) logs in and
// her rights apply: "Konfiguriranje" is refused.
class OperatorChangeTmux : public CutOffPostingTmux {
 protected:
  // Station 2 up to the book's editor.
  void stationTwoEditsTheBook() {
    const std::string one = s_;
    s_ = "b";
    ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo" / "STANICA3").string()));
    ASSERT_TRUE(waitFor("P R I J A V A")) << pane();  // the station's one company
    type("ANA");
    send("Enter");
    type("ana1");
    send("Enter");
    ASSERT_TRUE(tmux_->throughSweepBox(s_, "GLAVNI IZBORNIK")) << pane();
    for (int i = 0; i < 3; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Knjiga izl. rač.")) << pane();
    for (int i = 0; i < 6; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Ažuriranje")) << pane();
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("RASPON ISPISA")) << pane();
    for (int i = 0; i < 4; ++i) send("Enter");
    field("N");
    ASSERT_TRUE(waitFor("PAŽNJA")) << pane();  // the network warning
    send("Enter");
    ASSERT_TRUE(waitLong("AŽURIRANJE")) << pane();
    s_ = one;
  }
  void stationTwoLetsGo() {
    const std::string one = s_;
    s_ = "b";
    esc();
    EXPECT_TRUE(waitLong("AŽURIRANJE", false)) << pane();
    s_ = one;
  }
  // At station 1: the save waits; Ctrl+L; the wait goes on without a login.
  void saveWaitsAndCtrlL() {
    send("PgDn");
    ASSERT_TRUE(waitLong("NETKO JE ZAUZEO DATOTEKU")) << pane();
    send("C-l");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string p = pane();
    EXPECT_NE(p.find("NETKO JE ZAUZEO DATOTEKU"), std::string::npos) << p;
    EXPECT_EQ(p.find("PROMJENA OPERATERA"), std::string::npos) << p;
  }
  // The login that comes when the wait is over: IVA logs in; at the main
  // menu "Servis" -> "Konfiguriranje" is refused to her level.
  void ivaLogsInWithHerRights() {
    ASSERT_TRUE(waitLong("PROMJENA OPERATERA")) << pane();
    type("IVA");
    send("Enter");
    type("iva3");
    send("Enter");
    ASSERT_TRUE(waitLong("GLAVNI IZBORNIK")) << pane();
    ASSERT_TRUE(waitFor("PROMJENA OPERATERA", false)) << pane();
    send("Home");
    for (int i = 0; i < 7; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("Konfiguriranje")) << pane();
    send("Home");
    send("Down");
    send("Down");
    send("Enter");
    EXPECT_TRUE(waitFor("NEMATE OVLAST")) << pane();
    send("Enter");
  }
};

TEST_F(OperatorChangeTmux, CtrlLDuringAHeldBookIsTakenWhenTheBookIsLetGo) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::int64_t balance0 = balance(), stock0 = stock("1001");
  toNumberPrompt();
  if (HasFatalFailure()) return;
  const int number = typeInvoice();
  if (HasFatalFailure() || number <= 0) return;
  stationTwoEditsTheBook();
  if (HasFatalFailure()) return;
  saveWaitsAndCtrlL();
  if (HasFatalFailure()) return;
  stationTwoLetsGo();
  ivaLogsInWithHerRights();
  if (HasFatalFailure()) return;
  booksHoldOnce(number, balance0, stock0);
}

// The same in the second build.
class OperatorChangeTmux24 : public OperatorChangeTmux {
 protected:
  void SetUp() override {
    s_ = "c";
    prepare("operator24", false, "zolt24w");
  }
};

TEST_F(OperatorChangeTmux24, CtrlLDuringAHeldBookIsTakenWhenTheBookIsLetGo) {
  if (IsSkipped() || HasFatalFailure()) return;
  toNumberPrompt();
  if (HasFatalFailure()) return;
  const int number = typeInvoice();
  if (HasFatalFailure() || number <= 0) return;
  stationTwoEditsTheBook();
  if (HasFatalFailure()) return;
  saveWaitsAndCtrlL();
  if (HasFatalFailure()) return;
  stationTwoLetsGo();
  ivaLogsInWithHerRights();
  EXPECT_FALSE(fs::exists(dbf() / ("FAK_" + std::to_string(number) + ".JRN"))) << "the save ended whole";
}

// Given up with Esc, the wait ends as well: the login appears, and the
// save is the cut-off run the next opening finishes.
TEST_F(OperatorChangeTmux, CtrlLDuringAWaitGivenUpWithEscIsTakenToo) {
  if (IsSkipped() || HasFatalFailure()) return;
  toNumberPrompt();
  if (HasFatalFailure()) return;
  const int number = typeInvoice();
  if (HasFatalFailure() || number <= 0) return;
  stationTwoEditsTheBook();
  if (HasFatalFailure()) return;
  saveWaitsAndCtrlL();
  if (HasFatalFailure()) return;
  esc();
  ivaLogsInWithHerRights();
  EXPECT_TRUE(fs::exists(dbf() / ("FAK_" + std::to_string(number) + ".JRN"))) << "the cut-off run's journal";
}

}  // namespace
