// cutoff_tmux_test.cpp - a posting cut off in the real zolt23w under tmux:
// an invoice typed and saved while another station (this test, through the
// table layer) holds the buyer's record, the program killed while its save
// waits for that record, started again: the company's opening finishes the
// posting before the main menu and its box says so, the invoice typed by
// its number is one that exists, and the books hold it once.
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
  void SetUp() override {
    s_ = "c";
    prepare("cutoff");
  }

  void send(const std::string& keys) {
    DemoTmuxTest::send(keys);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  void type(const std::string& text) {
    DemoTmuxTest::type(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  void field(const std::string& text) {
    send("C-y");
    type(text);
    send("Enter");
  }
  bool waitLong(const std::string& text) {
    for (int i = 0; i < 6; ++i)
      if (waitFor(text)) return true;
    return false;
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
  const std::string proposal = pane();
  const auto at = proposal.find("Broj fakture:");
  ASSERT_NE(at, std::string::npos) << proposal;
  const int number = std::atoi(proposal.c_str() + at + 13);
  ASSERT_GT(number, 0);
  send("Enter");
  ASSERT_TRUE(waitFor("partnera")) << pane();
  type("1");
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("VELEPRODAJNA FAKTURA !")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Vrsta fakture:")) << pane();
  for (int i = 0; i < 5; ++i) send("Enter");  // kind, book kind, date, time; the seller list opens
  ASSERT_TRUE(waitFor("Ana Mornar")) << pane();
  send("Enter");
  send("PgDn");
  ASSERT_TRUE(waitFor("Pretraž.")) << pane();
  type("1001");
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("D");
  send("Enter");
  field("2");
  send("Enter");
  field("0");
  ASSERT_TRUE(waitFor("ispravno")) << pane();
  send("D");
  ASSERT_TRUE(waitFor("ispravno", false)) << pane();
  if (const std::string p = pane(); p.find("negativna!") != std::string::npos || p.find("signalne") != std::string::npos)
    send("Enter");
  esc();
  ASSERT_TRUE(waitFor("Casa sconto")) << pane();
  for (int i = 0; i < 3; ++i) send("Enter");
  ASSERT_TRUE(waitFor("Sveukupno:")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("podnožja")) << pane();
  type("01");
  send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();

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

  // The books hold it once, each at its own figure.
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

  // And the named reconciliation checks agree (the demo's own known faults aside).
  const zolt::reconcile::Company company =
      zolt::reconcile::Company::withStation(dbf(), dir_ / "demo" / "JADRAN" / "DBF2");
  for (const zolt::reconcile::Mismatch& m : zolt::reconcile::runAll(company))
    if (!zolt::reconcile::knownDemoFault(m)) ADD_FAILURE() << m;
}

}  // namespace
