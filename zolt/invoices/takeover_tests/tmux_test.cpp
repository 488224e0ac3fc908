// tmux_test.cpp - end to end: a pro-forma typed in the real zolt23w under
// tmux on a copy of the demo reserves its quantity; a second zolt23w on the
// same company folder (a station folder of its own) opens "Fakture" ->
// "Preuzimanje dok." and holds the list showing it; the first takes it over
// into an invoice and posts it; the second's Enter on the stale row gets
// "DOKUMENT JE VEĆ PREUZET U FAKTURU !" and makes nothing. One invoice, the
// reservation back, the stock lower by the quantity once (python3-dbf).
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;

class TakeOverTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  TakeOverTmux() { pace_ = std::chrono::milliseconds(80); }
  void SetUp() override {
    s_ = "a";
    prepare("takeover");
  }

  void on(const std::string& session) { s_ = session; }
  // Esc until `text` shows (at most `times`).
  bool escTo(const std::string& text, int times = 6) {
    for (int i = 0; i < times; ++i) {
      if (pane().find(text) != std::string::npos) return true;
      esc();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return waitFor(text);
  }

  // A second station's working folder: its own station folder (MEM) and
  // single-instance file, the company folders the same as the first's.
  fs::path secondStation() {
    const fs::path demo = dir_ / "demo", other = dir_ / "demo2";
    fs::create_directories(other);
    for (const fs::directory_entry& e : fs::directory_iterator(demo)) {
      const std::string name = e.path().filename().string();
      if (name == "JADRAN" || name == "PROBA") fs::create_directory_symlink(e.path(), other / name);
      else if (e.is_directory()) fs::copy(e.path(), other / name, fs::copy_options::recursive);
      else if (name != "VEC_RADI.Q13") fs::copy_file(e.path(), other / name);
    }
    return other;
  }

  // Logged in, the main menu's item `downs` opened.
  void openMain(const fs::path& folder, int downs, const std::string& shown) {
    ASSERT_TRUE(tmux_->start(s_, program_, folder.string()));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
    for (int i = 0; i < downs; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor(shown)) << pane();
  }

  // "Fakture" -> "Preuzimanje dok." -> "Predračuna": the list of pro-formas.
  void toProFormaList() {
    for (int i = 0; i < 8; ++i) send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("FAKTURA !")) << pane();  // the warehouse notice
    send("Enter");
    ASSERT_TRUE(waitFor("Predračuna")) << pane();
    send("Down");
    send("Down");
    send("Enter");
    ASSERT_TRUE(waitFor("RETURN - preuzimanje predračuna")) << pane();
  }

  std::string card(const std::string& field) {
    return py("skl_1.dbf", "[round(r." + field + " or 0, 2) for r in rows if r.sif_pro1.strip()=='1001'][0]");
  }
};

TEST_F(TakeOverTmux, AProFormaTakenOverOnceWhileASecondStationShowsIt) {
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string stock0 = card("skl_kol"), reserved0 = card("rez_kol");
  const std::string invoices0 = py("FAKTURE.dbf", "len(rows)");
  {
    // Without the demo's own offers the take-over lists show only this one.
    zolt::platform::tables::WorkAreas s;
    zolt::platform::tables::UseOptions o;
    o.share = zolt::platform::tables::lock::Share::Exclusive;
    ASSERT_TRUE(s.use((dbf() / "PREDRAC.dbf").string(), o).isOk());
    ASSERT_TRUE(s.current().openIndex((dbf() / "predrac.ntx").string()).isOk());
    ASSERT_TRUE(s.current().zap().isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }
  const std::string offers0 = py("PREDRAC.dbf", "len(rows)");
  const fs::path other = secondStation();

  // The pro-forma: "Dokumenti" -> "Predračuni" -> "Unos", 3 pieces of 1001.
  openMain(dir_ / "demo", 4, "Otpremnice");
  if (HasFatalFailure()) return;
  for (int i = 0; i < 3; ++i) send("Down");
  send("Enter");
  ASSERT_TRUE(waitFor("Unos")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("partnera")) << pane();
  type("1");
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Datum:")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("Pretraž.")) << pane();
  ASSERT_NO_FATAL_FAILURE(typeLine("1001", "3"));
  esc();
  ASSERT_TRUE(waitLong("Sveukupno")) << pane();
  for (int i = 0; i < 4; ++i) send("Enter");  // the footer box as proposed
  ASSERT_TRUE(waitFor("podnožja")) << pane();
  send("Enter");
  send("PgDn");  // the footer lines
  ASSERT_TRUE(escTo("Unesite ili potvrdite broj")) << pane();
  ASSERT_EQ(py("PREDRAC.dbf", "len(rows)"), std::to_string(std::stoi(offers0) + 1) + "\n");
  const std::string proForma = py("PREDRAC.dbf", "max(int(r.br_pre) for r in rows)");
  EXPECT_DOUBLE_EQ(std::stod(card("rez_kol")), std::stod(reserved0) + 3);
  esc();  // the pro-forma menu
  esc();  // the main menu, on "Dokumenti"
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // The second station holds the take-over list showing it.
  on("b");
  openMain(other, 3, "Unos fakture");
  if (HasFatalFailure()) return;
  toProFormaList();
  if (HasFatalFailure()) return;
  ASSERT_NE(pane().find(" " + proForma.substr(0, proForma.size() - 1) + " "), std::string::npos) << pane();
  send("End");  // the newest, below the demo's own

  // The first takes it over and posts the invoice.
  on("a");
  send("Up");
  send("Enter");
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();
  toProFormaList();
  if (HasFatalFailure()) return;
  send("End");
  send("Enter");
  ASSERT_TRUE(waitFor("preuzeti ovaj predračun")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite broj fakture")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("podnožja")) << pane();
  send("Enter");
  ASSERT_TRUE(waitLong("naziv partnera")) << pane();  // the pro-forma's partner proposed by its name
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
  ASSERT_TRUE(waitFor("1001")) << pane();  // the pro-forma's line
  esc();
  ASSERT_TRUE(waitLong("Sveukupno:")) << pane();
  for (int i = 0; i < 4; ++i) send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
  send("PgDn");
  ASSERT_TRUE(escTo("RETURN - preuzimanje predračuna", 1) || escTo("Predračuna")) << pane();
  EXPECT_EQ(py("FAKTURE.dbf", "len(rows)"), std::to_string(std::stoi(invoices0) + 1) + "\n");

  // The second station's Enter on the row it still shows.
  on("b");
  send("Enter");
  ASSERT_TRUE(waitFor("preuzeti ovaj predračun")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite broj fakture")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("podnožja")) << pane();
  send("Enter");
  ASSERT_TRUE(waitLong("DOKUMENT JE VEĆ PREUZET U FAKTURU !")) << pane();
  send("Enter");

  // One invoice; the reservation given back, the stock lower by 3 once.
  EXPECT_EQ(py("FAKTURE.dbf", "len(rows)"), std::to_string(std::stoi(invoices0) + 1) + "\n");
  EXPECT_EQ(py("PREDRAC.dbf", "rows[0].preu"), "True\n");
  EXPECT_DOUBLE_EQ(std::stod(card("rez_kol")), std::stod(reserved0));
  EXPECT_DOUBLE_EQ(std::stod(card("skl_kol")), std::stod(stock0) - 3);
  EXPECT_EQ(py("STATIST.dbf", "len([r for r in rows if r.dok.strip()=='FAK' and r.sif_pro1.strip()=='1001' and "
                              "int(r.br_dok)==max(int(x.br_dok) for x in rows if x.dok.strip()=='FAK')])"),
            "1\n");
}

}  // namespace
