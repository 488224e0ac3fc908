// kinds_test.cpp - the six stock-document rows against the tables they
// name: header, number index and width, line template with every field the
// editor needs, archive, counter field, position tables and their "W" twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/core/util.h"
#include "zolt/kit/company_rules.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/lines/editor.h"

namespace zolt::documents {
namespace {

namespace td = core::tabledefs;

const td::TableDef& def(std::string_view name) {
  static std::vector<td::TableDef> kept;
  const std::optional<td::TableDef> d = td::find(name);
  if (!d) throw std::runtime_error("no table " + std::string(name));
  kept.push_back(*d);
  return kept.back();
}

const platform::tables::FieldDef* field(const td::TableDef& d, std::string_view name) {
  for (const auto& f : d.fields)
    if (f.name == name) return &f;
  return nullptr;
}

TEST(StockDocumentKinds, EveryRowNamesTablesThatExist) {
  struct Case {
    std::string_view code, header, lineTable, counter, storno;
    bool archive;
  };
  const Case cases[] = {
      {"OTP", "OTPREM", "OT_7", "BR_OTPR", "S.O", true}, {"IZD", "IZDAT", "IZ_7", "BR_IZD", "S.I", true},
      {"POV", "POVRAT", "PV_7", "BR_POV", "S.P", false}, {"OKL", "OTPIS", "OK_7", "BR_OTPS", "S.K", true},
      {"NAR", "NARUD", "NA_7", "BR_NAR", "", false},     {"PRE", "PREDRAC", "PR_7", "BR_PRE", "", false},
  };
  const td::TableDef& counters = def("DOK_RBR");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code));
    const DocumentKind* k = findKind(c.code);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->header.name, c.header);
    EXPECT_EQ(k->stornoCode, c.storno);
    // The number: one width in the header, its text-form index and the archive.
    const td::TableDef& h = def(k->header.name);
    const auto* number = field(h, k->numberField);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->length, k->numberWidth);
    ASSERT_FALSE(h.indexes.empty());
    EXPECT_EQ(core::upper(h.indexes[0].key), "STR(" + std::string(k->numberField) + ")");
    EXPECT_NE(field(h, k->dateField), nullptr);
    for (const auto& f : k->footerVars) EXPECT_FALSE(f.empty());
    // The line table: the template of the kind's prefix with every field the editor needs.
    ASSERT_TRUE(k->lineKind.has_value());
    EXPECT_EQ(std::string(partners::lines::rules(*k->lineKind).prefix) + "7", c.lineTable);
    const td::TableDef& l = def(c.lineTable);
    EXPECT_EQ(core::upper(std::string(k->lineTemplate)), core::upper(std::string(c.lineTable.substr(0, 3)) + "#.TBL"));
    for (const auto& need : partners::lines::lineFields(*k->lineKind)) {
      if (need.name == "SIF_PRO2" && !partners::lines::rules(*k->lineKind).secondCode) continue;
      const auto* f = field(l, need.name);
      ASSERT_NE(f, nullptr) << need.name;
      EXPECT_EQ(f->type, need.type) << need.name;
    }
    // Archive with its three indexes, the last by number.
    EXPECT_EQ(!k->archive.empty(), c.archive);
    if (c.archive) {
      const td::TableDef& a = def(k->archive.name);
      ASSERT_EQ(a.indexes.size(), 3u);
      EXPECT_EQ(a.indexes[2].key, k->archiveNumberField);
      EXPECT_EQ(field(a, k->archiveNumberField)->length, k->numberWidth);
    }
    // Counter field of DOK_RBR.
    EXPECT_EQ(k->counter.table, "DOK_RBR");
    EXPECT_EQ(k->counter.field, c.counter);
    EXPECT_NE(field(counters, k->counter.field), nullptr);
    // Every layout's position table and its "W" twin, with the same fields.
    ASSERT_FALSE(k->print.layouts.empty());
    for (const PositionTable& p : k->print.layouts) {
      const td::TableDef& plain = def(p.name);
      const td::TableDef& w = def(p.wName);
      EXPECT_EQ(plain.fields, w.fields) << p.name;
      EXPECT_NE(field(plain, "REDP_POC"), nullptr) << p.name;
    }
  }
}

TEST(StockDocumentKinds, HooksAndWordings) {
  const DocumentKind& izd = *findKind("IZD");
  EXPECT_TRUE(izd.hooks.warehouseAllowed('A'));
  EXPECT_FALSE(izd.hooks.warehouseAllowed('M'));
  const DocumentKind& okl = *findKind("OKL");
  for (const char* ok : {"O", "k", "L", " ", ""}) EXPECT_TRUE(okl.hooks.kindAllowed(ok)) << ok;
  for (const char* bad : {"X", "OK", "A"}) EXPECT_FALSE(okl.hooks.kindAllowed(bad)) << bad;
  EXPECT_FALSE(okl.partner);
  // A return's direction follows the menu's choice.
  const DocumentKind& pov = *findKind("POV");
  core::setVarText("POV_VR", "1");
  EXPECT_EQ(pov.hooks.returnDirection(), -1);
  core::setVarText("POV_VR", "2");
  EXPECT_EQ(pov.hooks.returnDirection(), +1);
  // Retail-only books.
  const DocumentKind& otp = *findKind("OTP");
  EXPECT_TRUE(otp.writes(kTradeBook, 'M'));
  EXPECT_FALSE(otp.writes(kTradeBook, 'V'));
  EXPECT_FALSE(otp.writes(kTaxBook, 'A'));
  EXPECT_TRUE(pov.writes(kTaxBook, 'V'));
  EXPECT_FALSE(pov.writes(kTradeBook, 'V'));
  // Offers are worded by PONUDA.
  const DocumentKind& pre = *findKind("PRE");
  core::setVar("PONUDA", platform::Value::logical(true));
  EXPECT_EQ(pre.entryTexts().label, "Broj ponude:     ");
  core::setVar("PONUDA", platform::Value::logical(false));
  EXPECT_EQ(pre.entryTexts().label, "Broj predračuna: ");
  EXPECT_EQ(otp.entryTexts().label, "Broj otpremnice: ");
}

// Each row's lists, book and recapitulation forms: columns are fields of its
// header, the first its number; the pictures exist among the screens.
TEST(StockDocumentKinds, ListsAndFormsNameTheirFieldsAndPictures) {
  const auto picture = [](std::string_view name) {
    return std::filesystem::exists(std::filesystem::path(ZOLT_SOURCE_DIR) / "data" / "screens" /
                                   (std::string(name) + ".scr"));
  };
  struct Case {
    std::string_view code, bookScreen;
    int kindFrom, kindTo;
  };
  const Case cases[] = {{"OTP", "otp_lst1", 61, 70}, {"IZD", "izd_lst1", 62, 69}, {"POV", "pov_lst1", 65, 72},
                        {"OKL", "oKL_lst1", 61, 70}, {"NAR", "prr_lst1", 63, 70}, {"PRE", "prr_lst1", 63, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code));
    const DocumentKind& k = *findKind(c.code);
    const td::TableDef& h = def(k.header.name);
    for (const ListTexts* list : {&k.reprintList, &k.stornoList}) {
      ASSERT_FALSE(list->empty());
      EXPECT_EQ(list->columns.front().field, k.numberField);
      for (const ListField& f : list->columns) EXPECT_NE(field(h, f.field), nullptr) << f.field;
      EXPECT_FALSE(list->hint.empty());
      EXPECT_FALSE(list->question.empty());
    }
    EXPECT_EQ(k.bookForms.screen, c.bookScreen);
    EXPECT_EQ(k.bookForms.kindFromCol, c.kindFrom);
    EXPECT_EQ(k.bookForms.kindToCol, c.kindTo);
    EXPECT_TRUE(picture(k.bookForms.screen)) << k.bookForms.screen;
    EXPECT_TRUE(picture(k.bookForms.recapScreen)) << k.bookForms.recapScreen;
    // Only kinds with a taken-over flag offer a taken-over range or choice.
    if (k.bookForms.takenOverRange || k.bookForms.takenOverChoice) {
      EXPECT_FALSE(k.takenOverFlag.empty());
    }
  }
  // A write-off's own kinds: a new one is "O", the book runs "K" to "O",
  // each has its word in the recapitulation.
  const DocumentKind& okl = *findKind("OKL");
  ASSERT_FALSE(okl.headerKinds.empty());
  EXPECT_EQ(okl.headerKinds.front(), 'O');
  for (char ch : okl.headerKinds) EXPECT_TRUE(okl.hooks.kindAllowed(std::string(1, ch))) << ch;
  EXPECT_EQ(*std::min_element(okl.headerKinds.begin(), okl.headerKinds.end()), 'K');
  for (std::size_t i = 0; i < okl.headerKinds.size(); ++i) EXPECT_FALSE(okl.recap.kindWords[i].empty()) << i;
  // Offers: the number and date columns are worded by PONUDA.
  const DocumentKind& pre = *findKind("PRE");
  EXPECT_EQ(pre.reprintList.columns.front().offerHeading, "Br.ponude");
  core::setVar("PONUDA", platform::Value::logical(true));
  EXPECT_TRUE(pre.offerWording());
  EXPECT_FALSE(findKind("OTP")->offerWording());
  core::setVar("PONUDA", platform::Value::logical(false));
  EXPECT_FALSE(pre.offerWording());
}

// The goods receipts' rows name their open and posted tables, both kept apart.
TEST(StockDocumentKinds, GoodsReceiptRowsNameTheirTables) {
  const DocumentKind* import = findJournalKind("KAL1");
  const DocumentKind* domestic = findJournalKind("KAL2");
  ASSERT_NE(import, nullptr);
  ASSERT_NE(domestic, nullptr);
  EXPECT_EQ(findJournalKind("KAL3"), nullptr);
  for (const DocumentKind* k : {import, domestic}) {
    SCOPED_TRACE(std::string(k->journalFile));
    for (const TableSpec* t : {&k->header, &k->postedHeader, &k->openLines, &k->archive})
      EXPECT_NO_THROW(def(t->name)) << t->name;
    EXPECT_NE(field(def(k->openLines.name), k->archiveNumberField), nullptr);
    EXPECT_NE(field(def("KLK_RBR"), k->counter.field), nullptr);
    EXPECT_FALSE(k->documentTitle.empty());
  }
  EXPECT_NE(import->openLines.name, domestic->openLines.name);
  EXPECT_NE(import->archive.name, domestic->archive.name);
}

// The company-name rows that invoices, delivery notes and offers read.
TEST(DocumentCompanyRules, EachNameSwitchesOnItsBehaviours) {
  struct Case {
    const char* firma;
    CompanyRule rule;
    bool applies;
  };
  const Case cases[] = {
      {"KVO TRADE", CompanyRule::OrderFromSelection, true},
      {"kvo trade", CompanyRule::OrderFromSelection, false},  // compared as written
      {"Kvo trade", CompanyRule::OrderFromSelection, false},
      {"KOLNIK-OS D&B", CompanyRule::NarrowAmounts, true},
      {"KOLNIKOS", CompanyRule::NarrowAmounts, false},
      {"JADRAN TRGOVINA", CompanyRule::OrderFromSelection, false},
      {"ARMONIKAS d.o.o.", CompanyRule::WeightTotal, true},
      {" armonikas ", CompanyRule::WeightTotal, true},  // trimmed, upper-cased
      {"ARMONIKA", CompanyRule::WeightTotal, false},
      {"KOLNIK-OS D&B", CompanyRule::WeightTotal, false},
  };
  for (const Case& c : cases) EXPECT_EQ(companyRule(c.rule, c.firma), c.applies) << c.firma;
}

}  // namespace
}  // namespace zolt::documents
