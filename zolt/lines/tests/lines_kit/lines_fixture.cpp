/*
 * Builds the test data the line editor's tests run on and reads it back in integer hundredths or
 * cents. lineTable fills a line table from reference lines, with IZNOS taken from refLineAmount.
 * stockWarehouse writes a card table and its SKL_ID entry and records the warehouse in
 * warehouses_. expectStockInvariant and cardLine search only warehouses_, so they see just the
 * warehouses set up through stockWarehouse in the same test. porez2Rows and cardQty open a
 * WorkAreas of their own and close it, while lineRows and expectStockInvariant read a table
 * already open in the global work areas under its alias.
 */
#include "lines_fixture.h"

#include "zolt/core/util.h"
#include "zolt/partners/common.h"

namespace zolt::partners::lines::testing {

namespace fs = std::filesystem;
using partners::testing::cp;
using partners::testing::utf8;

std::vector<tb::FieldDef> lineTableFields(const std::string& prefix) {
  // A prefix starting with "PR" takes the offer layout (rfind at position 0 is a starts-with
  // test); every other prefix, an empty one included, takes the invoice layout.
  return lineFields(prefix.rfind("PR", 0) == 0 ? DocKind::Offer : DocKind::Invoice);
}

std::string LinesTest::lineTable(const std::string& prefix, int n, const std::vector<RefLine>& lines,
                                 const std::vector<bool>& deleted) {
  const std::string name = prefix + std::to_string(n);
  const std::string path = (dbf() / (name + ".dbf")).string();
  // The file is removed first so that create starts from an empty table even when an earlier run
  // left one with the same name, e.g. "FA_" and 1 give FA_1.dbf.
  std::filesystem::remove(path);
  EXPECT_TRUE(tb::DbfTable::create(path, lineTableFields(prefix), true).isOk());
  tb::WorkAreas& wa = tb::workAreas();
  core::SelectGuard keep;
  (void)wa.select(0);
  EXPECT_TRUE(wa.use(path, {.alias = name, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
  tb::WorkArea& a = wa.current();
  // Product codes come from the row's position (P1, P2, …), not from RefLine. The numeric fields
  // go through std::stod, so they must be plain numbers that stod accepts.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const RefLine& l = lines[i];
    EXPECT_TRUE(a.appendBlank().isOk());
    (void)a.replace("SIF_PRO1", Value::character("P" + std::to_string(i + 1)));
    (void)a.replace("KOLICINA", Value::number(std::stod(l.quantity)));
    (void)a.replace("CIJENA", Value::number(std::stod(l.price)));
    (void)a.replace("RABAT", Value::number(std::stod(l.discount)));
    (void)a.replace("POREZ", Value::number(std::stod(l.vat)));
    (void)a.replace("AMBALAZA", Value::number(std::stod(l.deposit)));
    (void)a.replace("IZNOS", Value::number(double(refLineAmount(l)) / 100.0));
    (void)a.replace("SKLAD", Value::character("VELEPROD"));
    // A `deleted` vector shorter than `lines` leaves the remaining rows live. A deleted row is
    // still appended and filled first, so it keeps its place in record order.
    if (i < deleted.size() && deleted[i]) (void)a.remove();
  }
  (void)a.goTop();
  // The alias equals the table name, so the caller can use the returned text as D_BAZA.
  return name;
}

std::filesystem::path LinesTest::porez2Path() const {
  return dir_ / core::tableFile(core::varText("DBF2VAR") + "\\porez2");
}

// `ok` may be null and is then not written. An empty result with *ok true means POREZ2 opened but
// holds no rows.
std::vector<Porez2Row> LinesTest::porez2Rows(bool* ok) {
  std::vector<Porez2Row> out;
  tb::WorkAreas s;
  const bool opened = s.use(porez2Path().string()).isOk();
  if (ok) *ok = opened;
  if (!opened) return out;
  tb::WorkArea& a = s.current();
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1)) {
    // through the text of the fields: the stored decimal digits
    auto units = [&](const char* f, int dec) { return decimalUnits(std::to_string(a.get(f).num()), dec); };
    out.push_back({units("POSTO", 2), units("OSNOVICA", 2), units("PORIZN", 2)});
  }
  (void)s.closeAll();
  return out;
}

void LinesTest::stockWarehouse(int n, const std::string& name, const std::string& kind,
                               const std::vector<StockCard>& cards) {
  // Any table open under this alias is closed before the file is made again.
  core::closeTable("skl_" + std::to_string(n));  // an earlier one of the same number
  warehouse(n, {});  // the empty table and its indexes, made again
  // ASSERT_TRUE returns from this void method on failure, so nothing further is written.
  auto def = core::tabledefs::find("skl_" + std::to_string(n));
  ASSERT_TRUE(def);
  const fs::path path = dbf() / ("skl_" + std::to_string(n) + ".dbf");
  tb::WorkAreas s;
  ASSERT_TRUE(s.use(path.string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false}).isOk());
  {
    tb::WorkArea& a = s.current();
    // Every index of the definition is opened before the cards are appended, so each card is added
    // while those indexes are open.
    for (const auto& p : core::tabledefs::indexPaths(*def, path)) ASSERT_TRUE(a.openIndex(p.string()).isOk());
    for (const StockCard& c : cards) {
      ASSERT_TRUE(a.appendBlank().isOk());
      (void)a.replace("SIF_PRO1", Value::character(cp(c.code)));
      (void)a.replace("SIF_PRO2", Value::character(cp(c.code2)));
      (void)a.replace("EAN", Value::character(c.ean));
      (void)a.replace("NAZIV1", Value::character(cp(c.name)));
      (void)a.replace("SKL_KOL", Value::number(c.stock));
      (void)a.replace("SIG_KOL", Value::number(c.signal));
      (void)a.replace("NAB_CIJ2", Value::number(c.purchase));
      (void)a.replace("VELE_CIJ", Value::number(c.wholesale));
      (void)a.replace("MALO_CIJ", Value::number(c.retail));
      (void)a.replace("POREZ", Value::number(c.vat));
      (void)a.replace("GR_PR", Value::character(c.group));
      (void)a.replace("M_SKL", Value::character(c.mskl));
      (void)a.replace("KONTO", Value::character(c.konto));
    }
  }
  // The register is opened in the same WorkAreas, and `reg` is taken from current() right after it
  // is opened.
  ASSERT_TRUE(
      s.use((dbf() / "SKL_ID.dbf").string(), {.alias = {}, .share = tb::lock::Share::Exclusive, .readOnly = false})
          .isOk());
  tb::WorkArea& reg = s.current();
  ASSERT_TRUE(reg.openIndex((dbf() / "skl_id.ntx").string()).isOk());
  (void)reg.seek(Value::character(padded(name, 10)));
  if (!reg.found()) {
    ASSERT_TRUE(reg.appendBlank().isOk());
  }
  (void)reg.replace("NAZIV", Value::character(name));
  (void)reg.replace("VRSTA", Value::character(kind));
  // Each of the five file-number fields holds the same number n.
  for (const char* f : {"IME_DBF", "IME_NTX1", "IME_NTX2", "IME_NTX3", "IME_NTX4"})
    (void)reg.replace(f, Value::number(n));
  ASSERT_TRUE(s.closeAll().isOk());
  // Each call appends an entry, so a second call for the same warehouse leaves two entries in
  // warehouses_.
  warehouses_.push_back({n, name, cards});
}

// The streamed name is added to the failure message.
void LinesTest::activate(const std::string& name) { ASSERT_TRUE(PROM_SKL(name)) << name; }

std::int64_t LinesTest::cardQty(int n, const std::string& code) {
  tb::WorkAreas s;
  // INT64_MIN is returned both when the table cannot be opened and when no card matches, e.g. a
  // stock of 199 reads as 19900.
  if (!s.use((dbf() / ("skl_" + std::to_string(n) + ".dbf")).string()).isOk()) return INT64_MIN;
  tb::WorkArea& a = s.current();
  for ((void)a.goTop(); !a.eof(); (void)a.skip(1))
    if (core::trim(a.get("SIF_PRO1").text()) == cp(code)) {
      const std::int64_t q = decimalUnits(std::to_string(a.get("SKL_KOL").num()), 2);
      (void)s.closeAll();
      return q;
    }
  (void)s.closeAll();
  return INT64_MIN;
}

// The expected quantity starts as each card's starting stock in hundredths. Each live counted line
// subtracts its quantity, or adds it when ctx.povr is set, e.g. start 200 with lines of 1 and 3
// expects 19600. Lines on pairs not in the map are ignored.
void LinesTest::expectStockInvariant(const Context& ctx) {
  std::map<std::pair<std::string, std::string>, std::int64_t> expected;  // (warehouse, code)
  for (const TestWarehouse& w : warehouses_)
    for (const StockCard& c : w.cards) expected[{w.name, cp(c.code)}] = decimalUnits(std::to_string(c.stock), 2);
  tb::WorkArea* lines = tb::workAreas().find(ctx.dBaza);
  ASSERT_TRUE(lines);
  core::forEachLive(*lines, [&](const core::RowView& row) {
    auto f = [&](const char* name) { return row.get(name); };
    const std::string sklad = core::trim(f("SKLAD").text());
    // Nothing counts when the document kind moves no stock, and a line flagged USLUGA or placed in
    // kOutsideStock is skipped.
    if (!ctx.movesStock() || f("USLUGA").flag() || sklad == kOutsideStock) return true;
    const std::int64_t q = decimalUnits(std::to_string(f("KOLICINA").num()), 2);
    auto it = expected.find({sklad, core::trim(f("SIF_PRO1").text())});
    if (it != expected.end()) it->second += ctx.povr ? q : -q;
    return true;
  });
  // The result is compared against the cards as read from disk by cardQty, not against an open
  // work area.
  for (const TestWarehouse& w : warehouses_)
    for (const StockCard& c : w.cards)
      EXPECT_EQ(cardQty(w.n, c.code), (expected[{w.name, cp(c.code)}])) << w.name << " " << c.code;
}

Line LinesTest::cardLine(const Context& ctx, const std::string& name, const std::string& code, double qty) {
  for (const TestWarehouse& w : warehouses_) {
    if (w.name != name) continue;
    for (const StockCard& c : w.cards) {
      // The code is matched exactly as given, before cp is applied.
      if (c.code != code) continue;
      Line l = DOK_IN1(ctx);
      l.sifPro1 = cp(c.code);
      l.sifPro2 = cp(c.code2);
      l.naziv1 = cp(c.name);
      l.kolicina = qty;
      // Price kind "A" takes the purchase price; any other price kind takes the wholesale one.
      l.cijena = ctx.vrCij == "A" ? c.purchase : c.wholesale;
      l.usluga = core::upper(core::trim(c.mskl)).rfind("USLUGA", 0) == 0;
      l.prz = lineVatRate(ctx.kind, c.vat, ctx.mVr3);
      // A packaging fee is read from KONTO only for group "AMB" with a non-empty KONTO; otherwise
      // it is 0.
      l.ambalaza = core::upper(core::trim(c.group)) == "AMB" && !core::trim(c.konto).empty()
                       ? std::stod(core::trim(c.konto))
                       : 0;
      l.konto = c.konto;
      l.sklad = name;
      return l;
    }
  }
  // ADD_FAILURE does not stop the test, so the caller receives a default Line.
  ADD_FAILURE() << "no card " << code << " in " << name;
  return {};
}

std::vector<LinesTest::LineRow> LinesTest::lineRows(const std::string& alias) {
  std::vector<LineRow> out;
  tb::WorkArea* a = tb::workAreas().find(alias);
  // An alias with no open work area gives an empty result.
  if (!a) return out;
  core::forEachShown(*a, [&](const core::RowView& row) {
    auto f = [&](const char* name) { return row.get(name); };
    auto units = [&](const char* name) { return decimalUnits(std::to_string(f(name).num()), 2); };
    out.push_back({utf8(core::trim(f("SIF_PRO1").text())), utf8(core::trim(f("SKLAD").text())), units("KOLICINA"),
                   units("CIJENA"), units("IZNOS"), row.deleted()});
    return true;
  });
  return out;
}

std::unique_ptr<partners::testing::Process> LinesTest::startStation(std::vector<std::string> args,
                                                                     const std::string& program) {
  return partners::testing::startStationProgram(dir_, program, std::move(args));
}

void typeLine(platform::console::TestKit& kit, const TypedLine& t) {
  // A code of 15 or more characters is typed without a following Enter.
  auto code = [&](const std::string& c) {
    kit.type(c);
    if (c.size() < 15) kit.keys("Enter");
  };
  auto field = [&](const std::string& text) {
    // An empty text keeps the field with a single Enter; otherwise Ctrl+Y comes before the text.
    if (text.empty()) {
      kit.keys("Enter");
      return;
    }
    kit.keys("Ctrl+Y").type(text);
    kit.keys("Enter");
  };
  code(t.code);
  // After "!" the outside code is typed like a code, and no confirmation bar keys are sent.
  if (t.code == "!") {
    code(t.outsideCode);
  } else {
    kit.keys(t.bar);
    // The last space-separated key name decides whether to go on: "I Space D" ends in "D" and
    // continues. "Esc" has no space, so the whole text is used and the line ends there.
    const std::string last = t.bar.substr(t.bar.find_last_of(' ') == std::string::npos ? 0 : t.bar.find_last_of(' ') + 1);
    if (last == "P" || last == "Esc") return;
  }
  field(t.name);
  field(t.quantity);
  field(t.price);
  field(t.discount);
  // "N" ends the line here; only a "D" answer goes on to the levelling and warning keys.
  kit.keys(t.correct ? "D" : "N");
  if (!t.correct) return;
  if (!t.levelling.empty()) kit.keys(t.levelling);
  if (t.warning) kit.keys("Enter");
}

void LinesTest::journalOpeningRows() {
  const auto folder = [](const std::string& table) { return core::tableFile(core::joinWin(core::varText("DBFVAR"), table)); };
  std::vector<std::pair<std::string, std::string>> warehouses;  // name, card table
  {
    // The register's WorkAreas goes out of scope at the end of this block, before STATIST is
    // opened.
    tb::WorkAreas s;
    ASSERT_TRUE(s.use(folder("SKL_ID"), {.alias = "W", .readOnly = true}).isOk());
    tb::WorkArea& w = s.current();
    for ((void)w.goTop(); !w.eof(); (void)w.skip(1)) {
      const std::string name = core::trim(w.get("NAZIV").text());
      const std::string cards = "skl_" + std::to_string(int(w.get("IME_DBF").num()));
      // Deleted register rows, empty names and card tables with no file under dbf() are left out.
      if (!w.isDeleted() && !name.empty() && std::filesystem::exists(dbf() / (cards + ".dbf")))
        warehouses.emplace_back(name, cards);
    }
  }
  tb::WorkAreas s;
  ASSERT_TRUE(s.use(folder("STATIST"), {.alias = "J"}).isOk());
  tb::WorkArea& j = s.current();
  for (const auto& [name, cards] : warehouses) {
    tb::WorkAreas c;
    ASSERT_TRUE(c.use(folder(cards), {.alias = "C", .readOnly = true}).isOk());
    tb::WorkArea& card = c.current();
    for ((void)card.goTop(); !card.eof(); (void)card.skip(1)) {
      // Any non-zero SKL_KOL, negative included, gets an opening row carrying that quantity in
      // ULAZ.
      if (card.isDeleted() || card.get("SKL_KOL").num() == 0) continue;
      ASSERT_TRUE(j.appendBlank().isOk());
      (void)j.replace("DOK", Value::character("POC"));
      (void)j.replace("SKLAD", Value::character(name));
      (void)j.replace("SIF_PRO1", card.get("SIF_PRO1"));
      (void)j.replace("ULAZ", card.get("SKL_KOL"));
      (void)j.replace("DATUM", Value::date(platform::dates::fromYmd(2026, 1, 1)));
    }
  }
  // The commit comes after every row is appended, so a failed assertion mid-way returns before
  // anything is committed.
  ASSERT_TRUE(j.commit().isOk());
}

}  // namespace zolt::partners::lines::testing
