// take_over_fixture.h - a domestic receipt into the shop written straight
// into a copy of the test demo (with the cards its figures take), and the
// tables a take-over writes read back, for the take-over and storno tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zolt/core/live_rows.h"
#include "zolt/core/posting_steps.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/receipts/take_over.h"
#include "zolt/receipts/tests/receipt_fixture.h"

namespace zolt::receipts::testing {

// Receipt number that the head row, the header row and every line row below are written under, so
// the reindexes and a take-over find them together.
inline constexpr long kNumber = 907;

// One receipt line as its row stores it: every figure stays the character text the KALK_02 field
// takes, and an empty string leaves that field blank (no discount, cost or deposit).
struct LineSpec {
  std::string code, name, group, price, quantity, discount, cash, transport, vat, retail, deposit;
};

class TakeOverTest : public ReceiptFixture {
 protected:
  // Empties the three tables an open receipt lives in, each opened exclusively because a zap needs
  // sole use; any failed step stops the test at once.
  void zapReceipts() {
    for (const char* t : {"KLK_IMNK", "KAZG_02", "KALK_02"}) {
      tb::WorkAreas s;
      ASSERT_TRUE(s.use((dbf() / (std::string(t) + ".dbf")).string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
      ASSERT_TRUE(s.current().zap().isOk());
      ASSERT_TRUE(s.closeAll().isOk());
    }
  }
  // Receipt 7 into the shop TRGOVINA: lines at 25 %, 13 % and a new
  // deposit-group product at 0 %.
  void domesticReceipt(std::vector<LineSpec> lines = {}) {
    // An empty list takes three lines: 1001 with a 10 % discount, 2 % cash discount and a
    // transport cost, 1002 with the cash discount only, and the deposit product 9001 at 0 % with a
    // deposit of 0.10.
    if (lines.empty())
      lines = {{"1001", "Maslinovo ulje", "HRANA", "10.00", "4", "10%", "2%", "1.00", "25.00%", "15.00", ""},
               {"1002", "Paški sir", "HRANA", "12.00", "10", "", "2%", "", "13.00%", "16.95", ""},
               {"9001", "Povratna boca", "AMB-BOCA", "0.50", "20", "", "", "", "0.00%", "0.50", "0.10"}};
    // Head row, not yet taken over (PREUZETA false), naming KALK_02 as the table that holds its
    // lines.
    append("KLK_IMNK", {{"RBR_KALK", Value::number(kNumber)}, {"BAZA_ZAP", Value::character("KALK_02")},
                        {"PREUZETA", Value::logical(false)}, {"SKLAD", Value::character("TRGOVINA")},
                        {"SIF_DOB", Value::character("1")}, {"DOBAV", Value::character("Konzum Dalmacija d.o.o.")},
                        {"DAT_KALK", Value::date(dates::fromYmd(2026, 3, 2))}, {"BR_RAC", Value::character("R-2026/15")}});
    append("KAZG_02", {{"RBR_KALK", Value::number(kNumber)}, {"SIF_DOB", Value::character("1")},
                       {"DOBAV", Value::character("Konzum Dalmacija d.o.o.")}, {"VR_DRZ", Value::character("1")},
                       {"RACUN", Value::character("R-2026/15")}, {"R1_R2", Value::character("1")},
                       {"DAT_RAC", Value::date(dates::fromYmd(2026, 2, 27))},
                       {"VALUTA", Value::date(dates::fromYmd(2026, 3, 29))},
                       {"DATUM", Value::date(dates::fromYmd(2026, 3, 2))}, {"BR_PROD", Value::character("1")}});
    // Line numbers BR_STVK run from 1 in list order.
    int n = 0;
    for (const LineSpec& l : lines)
      append("KALK_02", {{"RBR_KALK", Value::number(kNumber)}, {"BR_STVK", Value::number(++n)},
                         {"SIF_PRO1", Value::character(l.code)}, {"NAZIV1", Value::character(cp(l.name))},
                         {"GP", Value::character(l.group)}, {"MJ", Value::character("KOM")},
                         {"CJ_KN", Value::character(l.price)}, {"KOLICINA", Value::character(l.quantity)},
                         {"RABAT", Value::character(l.discount)}, {"CS_SCO", Value::character(l.cash)},
                         {"TRO_TRA", Value::character(l.transport)}, {"POREZ", Value::character(l.vat)},
                         {"PR_CIJ", Value::character(l.retail)}, {"AMBALAZA", Value::character(l.deposit)}});
    // The cards as the figures below take them.
    setCard("1001", 2, 7.20, 11.98);
    setCard("1002", 21, 11.50, 15.85);
    // Rows appended above are reached through the indexes only once they are rebuilt; KALK_02's
    // key joins receipt and line number, each padded to eight characters, so lines sort by number
    // within their receipt.
    reindex("KLK_IMNK", "klk_imnk", "RBR_KALK");
    reindex("KAZG_02", "kazg_02", "RBR_KALK");
    reindex("KALK_02", "kalk_02", "STR(RBR_KALK,8)+STR(BR_STVK,8)");
  }

  // Live rows of a table: every field as stored.
  std::vector<std::map<std::string, std::string>> rows(const std::string& table, const std::string& dok = "",
                                                       const std::string& dokField = "DOK") {
    tb::WorkAreas s;
    std::vector<std::map<std::string, std::string>> out;
    // A failed open is recorded without stopping the test, and the call then returns what it could
    // read.
    EXPECT_TRUE(s.use((dbf() / (table + ".dbf")).string()).isOk()) << table;
    (void)core::forEachLive(s.current(), [&](const core::RowView& r) {
      std::map<std::string, std::string> row;
      for (const tb::FieldDef& f : s.current().table().fields()) row[f.name] = core::trim(r.raw(r.field(f.name)));
      // With a non-empty dok, a table without dokField yields no rows, since operator[] gives that
      // field an empty value.
      if (dok.empty() || row[dokField] == dok) out.push_back(row);
      return true;
    });
    (void)s.closeAll();
    return out;
  }
  // Rows of a table marked deleted and not packed away.
  std::uint32_t deletedRows(const std::string& table) {
    tb::WorkAreas s;
    EXPECT_TRUE(s.use((dbf() / (table + ".dbf")).string()).isOk()) << table;
    std::uint32_t live = 0;
    (void)core::forEachLive(s.current(), [&](const core::RowView&) {
      ++live;
      return true;
    });
    // recordCount counts deleted records with live ones, so the difference is the deleted; e.g. 12
    // records with 9 live give 3.
    const std::uint32_t all = s.current().recordCount();
    (void)s.closeAll();
    return all - live;
  }
  // Every trade-book row of a goods receipt has a number RB no other row has
  // (an invoice's discount row shares its invoice's by design).
  void expectTradeNumbersApart() {
    const auto trade = rows("TRGOVAC");
    std::multiset<std::string> numbers;
    for (const auto& r : trade) numbers.insert(r.at("RB"));
    for (const auto& r : trade) {
      // Rows with an empty BR_KALK are skipped, yet their RB was counted above, so a receipt row
      // sharing its number with one of them still fails.
      if (r.at("BR_KALK").empty()) continue;
      EXPECT_TRUE(!r.at("RB").empty() && numbers.count(r.at("RB")) == 1)
          << "RB " << r.at("RB") << " of " << r.at("OPIS") << " (klk. " << r.at("BR_KALK") << ") not its own";
    }
  }
  // First skl_3 card with that code, fields trimmed; an empty map when no card has it.
  std::map<std::string, std::string> card(const std::string& code) {
    for (const auto& r : rows("skl_3"))
      if (r.at("SIF_PRO1") == code) return r;
    return {};
  }
  // Every live record of the tables a take-over writes, for byte comparisons.
  // The tables whose rows differ, with the first differing row of each.
  static std::string differences(const std::string& a, const std::string& b) {
    // Both texts are in state()'s layout: a "== name" line opens each table, and one line per
    // record follows.
    std::map<std::string, std::vector<std::string>> ta, tbl;
    auto split = [](const std::string& s, std::map<std::string, std::vector<std::string>>& out) {
      std::string table;
      std::istringstream in(s);
      for (std::string l; std::getline(in, l);) {
        if (l.rfind("== ", 0) == 0) table = l.substr(3);
        else out[table].push_back(l);
      }
    };
    split(a, ta);
    split(b, tbl);
    std::string out;
    // Only tables found in a are walked; a table found only in b goes unreported, and tbl[t] gives
    // it an empty list that counts as zero rows.
    for (const auto& [t, rows] : ta) {
      const auto& other = tbl[t];
      if (rows == other) continue;
      out += t + ": " + std::to_string(rows.size()) + " vs " + std::to_string(other.size()) + " rows";
      for (std::size_t i = 0; i < std::max(rows.size(), other.size()); ++i) {
        const std::string x = i < rows.size() ? rows[i] : "", y = i < other.size() ? other[i] : "";
        if (x != y) {
          std::size_t at = 0;
          while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
          // The window opens 20 characters before the first differing one and spans 60; e.g. a
          // difference at 35 shows characters 15 to 74 of both rows.
          const std::size_t from = at > 20 ? at - 20 : 0;
          out += "\n  at " + std::to_string(at) + " got  " + x.substr(from, 60) + "\n        want " + y.substr(from, 60);
          break;
        }
      }
      out += "\n";
    }
    return out;
  }
  std::string state() {
    std::string out;
    // A fixed table order makes equal files give equal strings, and each table is opened and
    // closed here, so nothing stays open between a run and its check.
    for (const char* t : {"skl_3", "STATIST", "KUR", "POREZ", "A_ANLT", "TRGOVAC", "adr_1", "KALK_02P", "KAZG_02P",
                          "KLK_IMNK", "KALK_02", "KAZG_02", "GRPR"}) {
      tb::WorkAreas s;
      EXPECT_TRUE(s.use((dbf() / (std::string(t) + ".dbf")).string()).isOk()) << t;
      out += std::string("== ") + t + "\n";
      (void)core::forEachLive(s.current(), [&](const core::RowView& r) {
        out += r.record() + "\n";
        return true;
      });
      (void)s.closeAll();
    }
    return out;
  }
  // Every byte of every table file in the company folder.
  std::map<std::string, std::string> bytes() {
    std::map<std::string, std::string> out;
    // Subfolders are skipped; each file is read in binary and keyed by its bare name, so equal
    // maps mean equal files.
    for (const auto& e : fs::directory_iterator(dbf())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }
};

// Choices for a take-over into the shop: prices levelled and the received-invoice book written,
// every other choice at its default.
inline TakeOverChoices shop() {
  TakeOverChoices c;
  c.levelPrices = true;
  c.receivedBook = true;
  return c;
}

}  // namespace zolt::receipts::testing
