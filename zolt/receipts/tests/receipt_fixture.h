// receipt_fixture.h - goods receipts of both kinds written straight into a
// copy of the test demo (register, header, lines as the sheet stores them),
// and the tables read back as trimmed text, for the take-over, storno, copy
// and recapitulation tests.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "zolt/core/live_rows.h"
#include "zolt/core/posting_steps.h"
#include "zolt/partners/tests/fixture.h"
#include "zolt/receipt_calc/vr_klk.h"
#include "zolt/receipts/tests/without_demo_receipts.h"

namespace zolt::receipts::testing {

using namespace zolt::partners::testing;
namespace dates = platform::dates;

// One line as the sheet stores it (texts); `extra` the kind's own cost texts.
struct ReceiptLine {
  // Each field is written unchanged as character data, for example price "10.00", discount "10%"
  // or empty, and VAT "25.00%".
  std::string code, name, group, price, quantity, discount, vat, retail;
  // These are field-name and text pairs appended after the standard line fields, for example
  // {"CS_SCO", "2%"}.
  std::vector<std::pair<std::string, std::string>> extra = {};
};

// With the defaults this is a domestic receipt into TRGOVINA from supplier "1". `kind` decides
// which header and lines tables addReceipt writes.
struct ReceiptSpec {
  ReceiptKind kind = ReceiptKind::Domestic;
  long number = 0;
  std::string warehouse = "TRGOVINA";
  std::string supplierCode = "1", supplier = "Konzum Dalmacija d.o.o.", origin = "1";
  std::string invoice = "R-1";
  platform::DayNumber date = dates::fromYmd(2026, 3, 2);
  double rate = 0;  // the header's exchange rate (import)
  std::string shop;  // the header's point of sale, when the receipt is a shop's
  std::vector<ReceiptLine> lines;
};

// Tests derive from this to get a demo copy (through PartnerTest) with the receipt state reset.
// They then use addReceipt to write open receipts and rows or rowsWith to read tables back.
class ReceiptFixture : public PartnerTest {
 protected:
  void SetUp() override {
    PartnerTest::SetUp();
    clearDemoReceipts();
    // The partner file starts as adr_1; tests that need the other file set ADR_AKT again
    // themselves.
    core::setVarText("ADR_AKT", "adr_1");
    core::setOpenWait(0.2);
    core::setPackWait(0.2);
  }

  // Opens the table exclusively, appends a blank row and replaces each field in the given order. A
  // failed ASSERT returns from this function, so any fields after the failing one stay blank.
  void append(const std::string& table, const std::vector<std::pair<std::string, Value>>& fields) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / (table + ".dbf")).string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().appendBlank().isOk());
    for (const auto& [f, v] : fields) ASSERT_TRUE(s.current().replace(f, v).isOk()) << f;
    ASSERT_TRUE(s.closeAll().isOk());
  }
  // Builds the .ntx index file from the key expression over the table's rows.
  void reindex(const std::string& table, const std::string& index, const std::string& key) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / (table + ".dbf")).string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    ASSERT_TRUE(s.current().createIndex((dbf() / (index + ".ntx")).string(), key).isOk());
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // A card of the shop's warehouse given its stock, average and retail price.
  void setCard(const std::string& code, double stock, double average, double retail) {
    tb::WorkAreas s;
    ASSERT_TRUE(s.use((dbf() / "skl_3.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
                    .isOk());
    tb::WorkArea& a = s.current();
    for ((void)a.goTop(); !a.eof(); (void)a.skip(1))
      if (core::trim(a.get("SIF_PRO1").text()) == code) {
        (void)a.replace("SKL_KOL", Value::number(stock));
        (void)a.replace("NAB_CIJ2", Value::number(average));
        (void)a.replace("MALO_CIJ", Value::number(retail));
      }
    ASSERT_TRUE(s.closeAll().isOk());
  }

  // The receipt's register row, header and lines, open (not taken over).
  void addReceipt(const ReceiptSpec& r) {
    // An import writes to KAZG_01 and KALK_01, a domestic receipt to KAZG_02 and KALK_02. BAZA_ZAP
    // in the register names the lines table.
    const bool import = r.kind == ReceiptKind::Import;
    const std::string header = import ? "KAZG_01" : "KAZG_02", lines = import ? "KALK_01" : "KALK_02";
    // PREUZETA is written false, so the receipt starts open until a test takes it over.
    append("KLK_IMNK", {{"RBR_KALK", Value::number(double(r.number))}, {"BAZA_ZAP", Value::character(lines)},
                        {"PREUZETA", Value::logical(false)}, {"SKLAD", Value::character(r.warehouse)},
                        {"SIF_DOB", Value::character(r.supplierCode)}, {"DOBAV", Value::character(cp(r.supplier))},
                        {"DAT_KALK", Value::date(r.date)}, {"BR_RAC", Value::character(r.invoice)}});
    // Both header dates come from r.date: the invoice date is two days earlier and the due date
    // thirty days later. For the default 2026-03-02 that gives 2026-02-28 and 2026-04-01.
    append(header, {{"RBR_KALK", Value::number(double(r.number))}, {"SIF_DOB", Value::character(r.supplierCode)},
                    {"DOBAV", Value::character(cp(r.supplier))}, {"VR_DRZ", Value::character(r.origin)},
                    {"RACUN", Value::character(r.invoice)}, {"R1_R2", Value::character("1")},
                    {"DAT_RAC", Value::date(r.date - 2)}, {"VALUTA", Value::date(r.date + 30)},
                    {"DATUM", Value::date(r.date)}, {"TECAJ", Value::number(r.rate)}});
    // The point of sale is written to the header file's last row after a separate exclusive
    // reopen.
    if (!r.shop.empty()) {
      tb::WorkAreas s;
      ASSERT_TRUE(s.use((dbf() / (header + ".dbf")).string(), {.share = tb::lock::Share::Exclusive}).isOk());
      ASSERT_TRUE(s.current().goBottom().isOk());
      ASSERT_TRUE(s.current().replace("BR_PROD", Value::character(r.shop)).isOk());
      ASSERT_TRUE(s.closeAll().isOk());
    }
    // BR_STVK numbers the lines from 1 in the order they are listed.
    int n = 0;
    for (const ReceiptLine& l : r.lines) {
      std::vector<std::pair<std::string, Value>> f = {
          {"RBR_KALK", Value::number(double(r.number))}, {"BR_STVK", Value::number(++n)},
          {"SIF_PRO1", Value::character(l.code)},        {"NAZIV1", Value::character(cp(l.name))},
          {"GP", Value::character(l.group)},             {"MJ", Value::character("KOM")},
          {"CJ_KN", Value::character(l.price)},          {"KOLICINA", Value::character(l.quantity)},
          {"RABAT", Value::character(l.discount)},       {"POREZ", Value::character(l.vat)},
          {"PR_CIJ", Value::character(l.retail)}};
      for (const auto& [field, t] : l.extra) f.emplace_back(field, Value::character(t));
      append(lines, f);
    }
    reindex("KLK_IMNK", "klk_imnk", "RBR_KALK");
    reindex(header, import ? "kazg_01" : "kazg_02", "RBR_KALK");
    reindex(lines, import ? "kalk_01" : "kalk_02", "STR(RBR_KALK,8)+STR(BR_STVK,8)");
  }

  // Live rows of a table: every field as stored, trimmed.
  std::vector<std::map<std::string, std::string>> rows(const std::string& table) {
    // Each live row becomes a map from field name to its raw stored text, trimmed, so numbers come
    // back as text. A failed open is only flagged, and the function goes on.
    tb::WorkAreas s;
    std::vector<std::map<std::string, std::string>> out;
    EXPECT_TRUE(s.use((dbf() / (table + ".dbf")).string()).isOk()) << table;
    (void)core::forEachLive(s.current(), [&](const core::RowView& r) {
      std::map<std::string, std::string> row;
      for (const tb::FieldDef& f : s.current().table().fields()) row[f.name] = core::trim(r.raw(r.field(f.name)));
      out.push_back(row);
      return true;
    });
    (void)s.closeAll();
    return out;
  }
  // The rows of `table` whose `field` holds `value`.
  std::vector<std::map<std::string, std::string>> rowsWith(const std::string& table, const std::string& field,
                                                           const std::string& value) {
    // This is an exact comparison of trimmed text. Because operator[] on a missing field yields an
    // empty string, a `value` of "" also matches rows that lack the field.
    std::vector<std::map<std::string, std::string>> out;
    for (auto& r : rows(table))
      if (r[field] == value) out.push_back(r);
    return out;
  }
};

// A missing or empty field reads as 0. Any other text goes through std::stod, which throws if the
// text does not start with a number.
inline double num(const std::map<std::string, std::string>& r, const char* f) {
  const auto it = r.find(f);
  return it == r.end() || it->second.empty() ? 0 : std::stod(it->second);
}

}  // namespace zolt::receipts::testing
