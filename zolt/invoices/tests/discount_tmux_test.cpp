// discount_tmux_test.cpp - a line discount the line table cannot hold, typed
// in the real zolt23w under tmux: refused at its field with its limit, the
// line then abandoned; the saved invoice holds only its visible lines, and
// its book row's bases, VAT and total are theirs, to the cent, computed here
// from the cards' prices (no 0 % base). A footer discount of 100 % is
// refused at its field and the entry goes on to save the invoice whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/tests/demo_tmux.h"

namespace {

namespace fs = std::filesystem;
namespace tb = zolt::platform::tables;
using Row = std::map<std::string, zolt::platform::Value>;

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
std::int64_t cents(double v) { return std::llround(v * 100); }

class DiscountTmux : public zolt::core::testing::DemoTmuxTest {
 protected:
  DiscountTmux() { pace_ = std::chrono::milliseconds(60); }
  void SetUp() override {
    s_ = "r";
    prepare("discount");
  }
  // Every row of a table of the company folder (deleted ones with "_DEL").
  std::vector<Row> rows(const std::string& table) {
    std::vector<Row> out;
    tb::WorkAreas s;
    if (!s.use((dbf() / table).string(), {.alias = "R", .readOnly = true}).isOk()) return out;
    tb::WorkArea& a = s.current();
    for (tb::Status st = a.goTop(); st.isOk() && !a.eof(); st = a.skip(1)) {
      Row r;
      for (const auto& f : a.table().fields()) r[f.name] = a.get(f.name);
      if (a.isDeleted()) r["_DEL"] = zolt::platform::Value::logical(true);
      out.push_back(std::move(r));
    }
    (void)s.closeAll();
    return out;
  }
  Row card(const std::string& code) {
    for (Row& r : rows("skl_1.dbf"))
      if (!r.count("_DEL") && trimmed(r.at("SIF_PRO1").text()) == code) return r;
    return {};
  }
  // A line of `code`: the bar's "Da", the name kept, quantity, the price
  // kept, discount 0.
  void goodLine(const std::string& code, const std::string& qty) {
    ASSERT_NO_FATAL_FAILURE(typeLine(code, qty));
    ASSERT_TRUE(waitFor("Pretraž.")) << pane();
  }
};

TEST_F(DiscountTmux, ADiscountOfAHundredAndOverIsRefusedAndTheBooksHoldTheVisibleLines) {
  if (IsSkipped() || HasFatalFailure()) return;
  // The visible lines, priced here from the cards: base = ROUND(q × price, 2),
  // VAT = ROUND(base × rate / 100, 2), summed per rate.
  struct Visible {
    std::string code;
    double qty;
  };
  const Visible visible[] = {{"1001", 2}, {"1003", 1}};
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> byRate;  // rate in hundredths: base, VAT
  std::int64_t total = 0;
  for (const Visible& v : visible) {
    const Row c = card(v.code);
    ASSERT_FALSE(c.empty()) << v.code;
    ASSERT_NE(trimmed(c.at("GR_PR").text()).rfind("AMB", 0), 0u) << "no packaging fee on " << v.code;
    const double rate = c.at("POREZ").num();
    const std::int64_t base = std::llround(v.qty * c.at("VELE_CIJ").num() * 100);
    const std::int64_t vat = std::llround(double(base) * rate / 100);
    auto& r = byRate[std::llround(rate * 100)];
    r.first += base;
    r.second += vat;
    total += base + vat;
  }
  ASSERT_EQ(byRate.count(0), 0u) << "the demo's cards carry VAT";

  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 3; ++i) send("Down");
  send("Enter");  // "Fakture"
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  const int number = proposed("Broj fakture:");
  ASSERT_GT(number, 0) << pane();
  ASSERT_NO_FATAL_FAILURE(newInvoiceHeader());

  goodLine(visible[0].code, "2");
  // 1002 at 10.00 with 150 %, then 100 %: refused at the field each time.
  type("1002");
  send("Enter");
  ASSERT_TRUE(waitFor("Prekid")) << pane();
  send("D");
  send("Enter");
  field("1");
  field("10");
  for (const char* discount : {"150", "100"}) {
    field(discount);
    ASSERT_TRUE(waitFor("Rabat stavke je prevelik (najviše 99.99 %) !")) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor("Rabat stavke je prevelik", false)) << pane();
  }
  // A discount it holds ends the form; the line is then not wanted.
  field("5");
  ASSERT_TRUE(waitFor("ispravno")) << pane();
  send("N");
  ASSERT_TRUE(waitFor("Pretraž.")) << pane();
  goodLine(visible[1].code, "1");
  esc();
  ASSERT_NO_FATAL_FAILURE(newInvoiceFooter("0", "0"));
  send("PgDn");  // the save
  // Posted once the output menu shows (the entry holds its line table until then).
  ASSERT_TRUE(waitLong(">PDF")) << pane();

  const std::string no = std::to_string(number);
  std::vector<Row> book;
  for (int i = 0; i < 100 && book.empty(); ++i) {
    for (Row& r : rows("KIR.dbf"))
      if (!r.count("_DEL") && trimmed(r.at("BR_IFA").text()) == no) book.push_back(std::move(r));
    if (book.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(book.size(), 1u) << pane();

  // Nothing of the refused line in the line table, not even a deleted row.
  const std::vector<Row> lines = rows("FA_" + no + ".dbf");
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].count("_DEL"));
    EXPECT_EQ(trimmed(lines[i].at("SIF_PRO1").text()), visible[i].code);
    EXPECT_EQ(trimmed(lines[i].at("SKLAD").text()), "VELEPROD");
  }

  // The book: no 0 % base, each rate's base and VAT those of the visible lines.
  const Row& b = book[0];
  EXPECT_EQ(cents(b.at("NULA_OSN").num()), 0);
  const std::map<std::int64_t, std::pair<std::string, std::string>> columns = {
      {500, {"O_5_OSN", "O_5_POR"}},   {1300, {"O_10_OSN", "O_10_POR"}}, {2200, {"O_22_OSN", "O_22_POR"}},
      {2300, {"O_23_OSN", "O_23_POR"}}, {2500, {"O_25_OSN", "O_25_POR"}}};
  for (const auto& [rate, names] : columns) {
    const auto it = byRate.find(rate);
    EXPECT_EQ(cents(b.at(names.first).num()), it == byRate.end() ? 0 : it->second.first) << names.first;
    EXPECT_EQ(cents(b.at(names.second).num()), it == byRate.end() ? 0 : it->second.second) << names.second;
  }
  EXPECT_EQ(cents(b.at("UK_IZNOS").num()), total);
  std::int64_t header = -1;
  for (const Row& r : rows("FAKTURE.dbf"))
    if (!r.count("_DEL") && std::llround(r.at("BR_FAK").num()) == number) header = cents(r.at("UK_IZNOS").num());
  EXPECT_EQ(header, total);
}

// The footer's discount on the total and cash discount of 100 are refused at
// their fields with their limits and the entry goes on: 5 and 0 typed
// instead, the invoice is saved whole with its line, its header and book row
// at the total worked out here: gross ROUND(3 × price, 2), less 5 % on the
// total ROUND(gross × 0.95, 2), VAT ROUND(base × rate / 100, 2).
TEST_F(DiscountTmux, AFooterDiscountOfAHundredIsRefusedAndTheInvoiceSavedWhole) {
  if (IsSkipped() || HasFatalFailure()) return;
  const Row c = card("1001");
  ASSERT_FALSE(c.empty());
  const std::int64_t gross = std::llround(3 * c.at("VELE_CIJ").num() * 100);
  const std::int64_t base = (gross * 95 + 50) / 100;
  const std::int64_t rate = std::llround(c.at("POREZ").num() * 100);
  const std::int64_t total = base + (base * rate + 5000) / 10000;

  ASSERT_TRUE(tmux_->start(s_, program_, (dir_ / "demo").string()));
  ASSERT_EQ(tmux_->logIn(s_, "ANA", "ana1"), "") << pane();
  for (int i = 0; i < 3; ++i) send("Down");
  send("Enter");  // "Fakture"
  ASSERT_TRUE(waitFor("Unos fakture")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("Unesite ili potvrdite broj fakture")) << pane();
  const int number = proposed("Broj fakture:");
  ASSERT_GT(number, 0) << pane();
  ASSERT_NO_FATAL_FAILURE(newInvoiceHeader());
  goodLine("1001", "3");
  esc();
  ASSERT_TRUE(waitLong("Casa sconto")) << pane();
  for (const auto& [message, kept] : {std::pair{"Rabat je prevelik (najviše 99.99 %) !", "5"},
                                      std::pair{"Casa sconto je prevelik (najviše 99.99 %) !", "0"}}) {
    field("100");
    ASSERT_TRUE(waitFor(message)) << pane();
    send("Enter");
    ASSERT_TRUE(waitFor(message, false)) << pane();
    field(kept);
  }
  send("Enter");  // the days
  ASSERT_TRUE(waitFor("Sveukupno:")) << pane();
  send("Enter");
  ASSERT_TRUE(waitFor("podnožja")) << pane();
  type("01");
  send("Enter");
  ASSERT_TRUE(waitFor("PODNOŽJE")) << pane();
  send("PgDn");
  ASSERT_TRUE(waitLong(">PDF")) << pane();

  const std::string no = std::to_string(number);
  std::vector<Row> book;
  for (int i = 0; i < 100 && book.empty(); ++i) {
    for (Row& r : rows("KIR.dbf"))
      if (!r.count("_DEL") && trimmed(r.at("BR_IFA").text()) == no) book.push_back(std::move(r));
    if (book.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(book.size(), 1u) << pane();
  EXPECT_EQ(cents(book[0].at("UK_IZNOS").num()), total);
  std::vector<Row> headers;
  for (Row& r : rows("FAKTURE.dbf"))
    if (!r.count("_DEL") && std::llround(r.at("BR_FAK").num()) == number) headers.push_back(std::move(r));
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(cents(headers[0].at("RABAT2").num()), 500);
  EXPECT_EQ(cents(headers[0].at("SKTO_PP").num()), 0);
  EXPECT_EQ(cents(headers[0].at("UK_IZNOS").num()), total);
  const std::vector<Row> lines = rows("FA_" + no + ".dbf");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(trimmed(lines[0].at("SIF_PRO1").text()), "1001");
}

}  // namespace
