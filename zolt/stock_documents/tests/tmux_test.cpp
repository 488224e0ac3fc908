// tmux_test.cpp - the stock documents in the real zolt23w under tmux, on a
// copy of the test demo with the real tiskal on the PATH: an offer typed from
// "Dokumenti" reserves its quantity on the card, a second offer deleted
// through "Storniranje" gives its reservation back; a delivery note saved,
// printed to ">PDF" and saved again leaves one journal row and one archive
// row per line; a line that takes a delivery note's total past its header
// is refused at entry and the note saved with the others. Tables read back
// with python3-dbf, the PDF with qpdf and pdftotext.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;

class DocumentsRoad : public zolt::core::testing::DemoTmuxTest {
 protected:
  DocumentsRoad() { pace_ = std::chrono::milliseconds(60); }
  void SetUp() override {
    prepare("documents-road", true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(std::string(ZOLT_BINARY_DIR) + "/bin/tiskal")) << "the print bridge is needed";
  }
  // A new line: code, the bar's "Da", name kept, quantity, price kept, discount 0, "Da".
  void line(const std::string& code, const std::string& qty) {
    ASSERT_NO_FATAL_FAILURE(typeLine(code, qty));
  }
  // Esc from the lines (once the editor waits for the next line) to the footer box.
  bool leaveLines() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    esc();
    if (waitFor("Sveukupno")) return true;
    esc();
    return waitFor("Sveukupno");
  }
  // Logs in and opens "Dokumenti" -> the item at `down` rows below "Otpremnice".
  void toKindMenu(int down) {
    ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
    ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
    for (int i = 0; i < 4; ++i) send("Down");
    send("Enter");  // "Dokumenti"
    ASSERT_TRUE(waitFor("Otpremnice")) << pane();
    for (int i = 0; i < down; ++i) send("Down");
    send("Enter");
  }
  std::string cardField(const std::string& code, const std::string& field) {
    return py("skl_1.dbf", "[r." + field + " for r in rows if r.sif_pro1.strip()=='" + code + "'][0]");
  }
  double reserved(const std::string& code) { return std::atof(cardField(code, "rez_kol").c_str()); }
  // Types a new offer of one line at the number prompt and saves it; its number.
  int offer(const std::string& code, const std::string& qty) {
    EXPECT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();
    const std::string p = pane();
    const int n = proposed(p.find("Broj ponude:") != std::string::npos ? "Broj ponude:" : "Broj predračuna:");
    send("Enter");
    EXPECT_TRUE(waitFor("partnera")) << pane();
    type("1");
    send("Enter");
    EXPECT_TRUE(waitFor("Prekid")) << pane();
    send("Enter");  // "Da"
    EXPECT_TRUE(waitFor("Datum:")) << pane();
    send("PgDn");
    EXPECT_TRUE(waitFor("Pretraž.")) << pane();
    line(code, qty);
    EXPECT_TRUE(leaveLines()) << pane();
    for (int i = 0; i < 4; ++i) send("Enter");  // the footer box as proposed
    EXPECT_TRUE(waitFor("podnožja")) << pane();
    send("Enter");  // no footer code
    EXPECT_TRUE(waitFor("PODNOŽJE")) << pane();
    send("PgDn");
    EXPECT_TRUE(waitFor(">PDF")) << pane();  // the offer prints after it is saved
    esc();
    EXPECT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();
    return n;
  }
};

TEST_F(DocumentsRoad, OffersReserveAndGiveBackADeliveryNoteSavedTwiceCountsOnce) {
  // Offers: the first stays, the second is deleted through "Storniranje".
  toKindMenu(3);
  ASSERT_TRUE(waitFor("Storniranje")) << pane();
  const double before = reserved("1001");
  send("Enter");  // "Unos ponude" / "Unos predračuna"
  const int kept = offer("1001", "3");
  ASSERT_GT(kept, 0);
  EXPECT_DOUBLE_EQ(reserved("1001"), before + 3);
  const int deleted = offer("1001", "2");
  ASSERT_EQ(deleted, kept + 1);
  EXPECT_DOUBLE_EQ(reserved("1001"), before + 5);
  esc();  // the number prompt
  ASSERT_TRUE(waitFor("Storniranje")) << pane();
  for (int i = 0; i < 4; ++i) send("Down");
  send("Enter");  // "Storniranje"
  ASSERT_TRUE(waitFor("brisanje dokumenta")) << pane();
  for (int i = 1; i < deleted; ++i) send("Down");  // the list runs from offer 1
  send("Enter");
  ASSERT_TRUE(waitFor("obrisati")) << pane();
  send("Left");
  send("Enter");  // "Da"
  ASSERT_TRUE(waitFor("obrisati", false)) << pane();
  EXPECT_DOUBLE_EQ(reserved("1001"), before + 3);
  EXPECT_EQ(py("PREDRAC.dbf", "sorted(int(r.br_pre) for r in rows if int(r.br_pre) in (" + std::to_string(kept) + "," +
                                  std::to_string(deleted) + "))"),
            "[" + std::to_string(kept) + "]\n");
  esc();  // the list
  esc();  // the offers' menu: the main menu's bar stays on "Dokumenti"
  ASSERT_TRUE(waitFor("GLAVNI IZBORNIK")) << pane();

  // A delivery note: typed, saved, printed to ">PDF", then reopened and saved again.
  send("Enter");  // "Dokumenti"
  ASSERT_TRUE(waitFor("Otpremnice")) << pane();
  send("Enter");  // "Otpremnice"
  ASSERT_TRUE(waitFor("Unos otpremnice")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();
  const int note = proposed("Broj otpremnice:");
  ASSERT_GT(note, 0) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("partnera")) << pane();
  type("1");
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("Enter");  // "Da"
  ASSERT_TRUE(waitFor("VELEPRODAJNA OTPREMNICA !")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Datum:")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("Pretraž.")) << pane();
  line("1003", "2");
  line("1004", "1");
  ASSERT_TRUE(leaveLines()) << pane();
  for (int i = 0; i < 4; ++i) send("Enter");  // the footer box as proposed
  ASSERT_TRUE(waitFor("podnožja")) << pane();
  type("05");
  send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("cijen")) << pane();
  esc();  // with prices
  const fs::path pdf = toPdf("otpremnica" + std::to_string(note));
  ASSERT_FALSE(pdf.empty()) << pane();
  esc();  // the output menu
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();
  const std::string total =
      py("OTPREM.dbf", "'%.2f' % [r.uk_iznos for r in rows if int(r.br_otp)==" + std::to_string(note) + "][0]");
  const std::string text = pdfText(pdf);
  for (const std::string& s : {"Otpremnica br. " + std::to_string(note), std::string("Sveukupno"),
                               total.substr(0, total.size() - 1)})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;

  // Reopened by its number and saved again as it was.
  send("C-y");
  type(std::to_string(note));
  send("Enter");
  ASSERT_TRUE(waitFor("već postoji")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("partnera")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("VELEPRODAJNA OTPREMNICA !")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Datum:")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("Šećer kristal")) << pane();
  ASSERT_TRUE(leaveLines()) << pane();  // the lines as they were
  for (int i = 0; i < 4; ++i) send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("cijen")) << pane();
  esc();
  ASSERT_TRUE(waitFor(">PDF")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();
  const std::string n = std::to_string(note);
  EXPECT_EQ(py("STATIST.dbf", "sorted((r.sif_pro1.strip(), float(r.izlaz)) for r in rows if r.dok.strip()=='OTP' and "
                              "int(r.br_dok)==" + n + ")"),
            "[('1003', 2.0), ('1004', 1.0)]\n");
  EXPECT_EQ(py("OTPR_ARH.dbf", "sorted((r.sif_pro1.strip(), float(r.kolicina)) for r in rows if int(r.br_otp)==" + n + ")"),
            "[('1003', 2.0), ('1004', 1.0)]\n");
}

// Delivery note: 1002 1 × its price, then 1006 500,000 × 1,000,000.00 (the
// total still fits OTPREM's UK_IZNOS, N 15 2), then 1001 as many: refused in
// its form with the header's limit, Esc leaves the form, "Ne". The note is
// saved with the two lines: its totals are theirs, to the cent (computed
// here from the cards), no header holds a blank total, and neither the
// journal nor card 1001 knows of the refused line.
TEST_F(DocumentsRoad, ALineThatTakesTheNotePastItsHeaderTotalIsRefused) {
  const auto num = [&](const std::string& table, const std::string& expr) {
    return std::atof(py(table, expr).c_str());
  };
  const auto card = [&](const std::string& code, const std::string& field) {
    return std::atof(cardField(code, field).c_str());
  };
  const double stock1001 = card("1001", "skl_kol");
  // Bases by rate, in cents; the VAT of each rate on its base.
  std::map<std::int64_t, std::int64_t> bases;
  bases[std::llround(card("1002", "porez") * 100)] += std::llround(card("1002", "vele_cij") * 100);
  bases[std::llround(card("1006", "porez") * 100)] += std::int64_t(500000) * 100000000;
  std::int64_t total = 0, net = 0;
  for (const auto& [rate, base] : bases) {
    net += base;
    total += base + (base * rate + 5000) / 10000;
  }

  toKindMenu(0);
  ASSERT_TRUE(waitFor("Unos otpremnice")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();
  const int note = proposed("Broj otpremnice:");
  ASSERT_GT(note, 0) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("partnera")) << pane();
  type("1");
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("Enter");  // "Da"
  ASSERT_TRUE(waitFor("VELEPRODAJNA OTPREMNICA !")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Datum:")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("Pretraž.")) << pane();
  line("1002", "1");
  // A big line: quantity and price typed, no levelling of the card's price.
  const auto bigLine = [&](const std::string& code) {
    type(code);
    send("Enter");
    ASSERT_TRUE(waitFor("Prekid")) << pane();
    send("D");
    send("Enter");
    field("500000");
    field("1000000");
    field("0");
  };
  ASSERT_NO_FATAL_FAILURE(bigLine("1006"));
  ASSERT_TRUE(waitFor("ispravno")) << pane();
  send("D");
  ASSERT_TRUE(waitFor("nivelirati")) << pane();
  send("N");
  ASSERT_TRUE(waitFor("negativna!")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Pretraž.")) << pane();
  ASSERT_NO_FATAL_FAILURE(bigLine("1001"));
  ASSERT_TRUE(waitFor("Iznos otpremnice je prevelik (najviše 999,999,999,999.99) !")) << pane();
  send("Enter");
  esc();
  ASSERT_TRUE(waitFor("ispravno")) << pane();
  send("N");
  ASSERT_TRUE(waitFor("Pretraž.")) << pane();
  ASSERT_TRUE(leaveLines()) << pane();
  field("0");  // no discount on the total
  field("0");  // nor a cash discount
  send("Enter");
  send("Enter");  // the box's totals
  ASSERT_TRUE(waitFor("podnožja")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitFor("cijen")) << pane();
  esc();
  ASSERT_TRUE(waitFor(">PDF")) << pane();
  esc();
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj")) << pane();

  const std::string n = std::to_string(note);
  EXPECT_EQ(py("OTPREM.dbf", "[int(r.br_otp) for r in rows if r.uk_iznos is None or r.velvr is None]"), "[]\n");
  EXPECT_EQ(std::llround(num("OTPREM.dbf", "[r.uk_iznos for r in rows if int(r.br_otp)==" + n + "][0]") * 100), total);
  EXPECT_EQ(std::llround(num("OTPREM.dbf", "[r.velvr for r in rows if int(r.br_otp)==" + n + "][0]") * 100), net);
  EXPECT_EQ(py("STATIST.dbf", "sorted((r.sif_pro1.strip(), float(r.izlaz)) for r in rows if r.dok.strip()=='OTP' and "
                              "int(r.br_dok)==" + n + ")"),
            "[('1002', 1.0), ('1006', 500000.0)]\n");
  EXPECT_DOUBLE_EQ(card("1001", "skl_kol"), stock1001);
}

}  // namespace
