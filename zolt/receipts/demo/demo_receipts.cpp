// demo_receipts.cpp - zolt-demo-receipts <demo folder>: the demo company's
// goods receipts of the business year, headless: each numbered through the
// kind's counter with its register row, header and lines (every line's
// texts worked out on the calculation sheet as a user typing the given
// figures and taking the proposals gets them), then taken over and one
// reversed by the real take-over and storno. The book of received invoices
// gets rows typed there besides (kinds R, E, U, V, P, T over two months, one
// marked deleted) and payments through the book's own payment routine.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/demo_session.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/money.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/util.h"
#include "zolt/kit/counter.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipt_calc/sheet.h"
#include "zolt/receipts/take_over.h"
#include "zolt/vat_rows/book_rows.h"
#include "zolt/vat_rows/books.h"
#include "zolt/warehouse/support.h"

namespace tb = zolt::platform::tables;
namespace nf = zolt::platform::numfmt;
namespace dates = zolt::platform::dates;
namespace core = zolt::core;
namespace money = zolt::money;
namespace vat = zolt::vat;
using zolt::platform::DayNumber;
using zolt::platform::Value;
using zolt::receipts::ReceiptKind;

namespace {

// Prefixes every error message this program writes to stderr and names the program to
// runInDemoCompany.
constexpr const char* kProgram = "zolt-demo-receipts";

// A line: the card, and what is typed in the sheet's rows by field name
// (rows not named take the sheet's proposal or stay blank).
struct DemoLine {
  // The card code, matched against the trimmed SIF_PRO1 of the receipt's warehouse card table by
  // cardOf.
  const char* code;
  // Sheet field name to the text typed in that row; it wins over the row's proposal but not over
  // the card's code, name, group and unit, which sheetLine always fills from the card.
  std::map<std::string, std::string> typed;
};

// Open receipts are only entered, Posted ones are also taken over, and Reversed ones are taken
// over and then given a storno three days after their date.
enum class Fate { Open, Posted, Reversed };

struct DemoReceipt {
  ReceiptKind kind;
  // Month and day in the current year; run stops at the first receipt not dated before today, so
  // the list must stay in date order.
  int month, day;
  const char* warehouse;
  // Looked up as SIFRA1 in ADR_2 by supplierOf; enter returns 0 when the code is not there.
  const char* supplier;  // code in DOBAVLJAČI
  // Stored as BR_RAC in the register and RACUN in the header, and matched as BR_UFA when
  // enterPayments looks for the book row to pay.
  const char* invoice;
  std::vector<DemoLine> lines;
  Fate fate = Fate::Posted;
  // Copied into the header under these field names; for an import, VR_KN is then recomputed from
  // VR_BOD and the exchange rate.
  std::map<std::string, double> amounts;  // header amounts (VR_BOD, RABAT, TR_SPED ...)
  // Handed to the take-over as TakeOverChoices::currencyPrices.
  bool currencyPrices = false;            // IZBBOD at the take-over
};

// Short names that keep the table below readable.
const ReceiptKind D = ReceiptKind::Domestic;
const ReceiptKind I = ReceiptKind::Import;

// The year's receipts: domestic and import ones into the wholesale, retail
// and material warehouses; some still open.
const std::vector<DemoReceipt>& demoReceipts() {
  // Built once; entries are entered in this order, and each one's counter number depends on those
  // before it.
  static const std::vector<DemoReceipt> v = {
      {D, 1, 5, "VELEPROD", "5", "PD-26-0113",
       {{"1003", {{"CJ_KN", "0.58"}, {"KOLICINA", "120"}}},
        {"1006", {{"CJ_KN", "0.52"}, {"KOLICINA", "80"}, {"RABAT", "3%"}}},
        {"1007", {{"CJ_KN", "1.05"}, {"KOLICINA", "60"}}}}},
      {D, 1, 12, "TRGOVINA", "7", "PS-44/26",
       {{"1002", {{"CJ_KN", "11.40"}, {"KOLICINA", "24"}, {"CS_SCO", "2%"}}},
        {"4002", {{"CJ_KN", "0.60"}, {"KOLICINA", "48"}, {"AMBALAZA", "0.07"}}}}},
      {I, 1, 19, "VELEPROD", "204", "OI-2026-007",
       {{"1001", {{"CJ_VAL", "0.98"}, {"KOLICINA", "60"}}}},
       Fate::Posted, {{"VR_BOD", 58.80}, {"TR_SPED", 22.00}},
       true},
      {D, 1, 26, "MATERIJAL", "203", "TD-0098",
       {{"M001", {{"CJ_KN", "0.44"}, {"KOLICINA", "200"}}},
        {"M003", {{"CJ_KN", "0.88"}, {"KOLICINA", "48"}, {"RABAT", "5%"}}}}},
      {D, 2, 2, "VELEPROD", "200", "VI-1187",
       {{"1009", {{"CJ_KN", "0.57"}, {"KOLICINA", "96"}}},
        {"1013", {{"CJ_KN", "2.05"}, {"KOLICINA", "30"}}}},
       Fate::Reversed},
      {I, 2, 9, "TRGOVINA", "205", "CA/26/0211",
       {{"6003", {{"CJ_VAL", "1.48"}, {"KOLICINA", "10"}}}},
       Fate::Posted, {{"VR_BOD", 14.80}, {"TR_SPED", 8.00}},
       true},
      {D, 2, 16, "VELEPROD", "201", "KR-5521",
       {{"1010", {{"CJ_KN", "0.68"}, {"KOLICINA", "144"}, {"RABAT", "5%"}}}}},
      {I, 2, 23, "MATERIJAL", "205", "CA/26/0287",
       {{"M005", {{"CJ_VAL", "0.30"}, {"KOLICINA", "24"}}}},
       Fate::Posted, {{"VR_BOD", 7.20}}},
      {D, 3, 2, "TRGOVINA", "120", "UB-2026-3",
       {{"1001", {{"CJ_KN", "7.10"}, {"KOLICINA", "12"}}},
        {"1013", {{"CJ_KN", "2.00"}, {"KOLICINA", "20"}}}}},
      // Open: a domestic receipt whose discounts, cash discount and costs
      // are header amounts the lines take as rates.
      {D, 3, 9, "TRGOVINA", "202", "JA-77310",
       {{"4001", {{"CJ_KN", "0.38"}, {"KOLICINA", "120"}, {"AMBALAZA", "0.07"}}},
        {"4003", {{"CJ_KN", "0.90"}, {"KOLICINA", "60"}, {"AMBALAZA", "0.07"}}}},
       Fate::Open, {{"VR_KN", 99.60}, {"RABAT", 4.98}, {"CS_SCO", 1.89}, {"TR_TRA", 6.50}, {"TR_OST", 2.00}}},
      // Open: an import from a third country with customs, forwarding and
      // currency costs.
      {I, 3, 16, "VELEPROD", "206", "SR-0342/26",
       {{"5003", {{"CJ_VAL", "1.05"}, {"KOLICINA", "40"}}}},
       Fate::Open, {{"VR_BOD", 42.00}, {"TR_SPED", 15.00}, {"TR_DEV", 1.20}, {"TR_CAR", 31.65}}},
  };
  return v;
}

// Lowers ASCII A-Z only; every other byte, code-page letters included, stays as it is.
std::string lower(std::string_view s) {
  std::string t(s);
  for (char& ch : t)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return t;
}

// A table by its name, with one index file named after it in lower case.
core::CompanyTable tableOf(const std::string& name) { return {name, {lower(name)}}; }

// The last rate of TECAJ.
double exchangeRate() {
  core::OpenedHere opened;
  if (!opened.ensure({"TECAJ", {}})) return 0;
  // Stays 0 when TECAJ has no live rows; otherwise each visited row overwrites it, so the last
  // live row in the table's order wins.
  double rate = 0;
  (void)core::forEachLive(*core::areaOf("TECAJ"), [&](const core::RowView& r) {
    rate = r.num("TECAJ");
    return true;
  });
  return rate;
}

struct Card {
  std::string code, name, group, unit;
  double rate = 0;
  // The card's POREZ percent goes into rate, which becomes the VAT row's text.
  double wholesale = 0, retail = 0;  // the card's sale prices, which the receipts keep
};

// Linear scan of live cards, stopping at the first whose trimmed SIF_PRO1 equals code; nullopt
// when the table cannot be opened or no card matches. code is compared as given, so it must carry
// no spaces.
std::optional<Card> cardOf(const zolt::warehouse::Warehouse& w, const std::string& code) {
  core::OpenedHere opened;
  const core::CompanyTable cards{w.table(), {}};
  if (!opened.ensure(cards)) return std::nullopt;
  std::optional<Card> out;
  (void)core::forEachLive(*core::areaOf(cards.alias()), [&](const core::RowView& r) {
    if (core::trim(r.text("SIF_PRO1")) != code) return true;
    out = Card{code, r.text("NAZIV1"), core::trim(r.text("GR_PR")), r.text("MJ_JED"), r.num("POREZ"),
               r.num("VELE_CIJ"), r.num("MALO_CIJ")};
    return false;
  });
  return out;
}

// Two decimals, trimmed, with a percent sign: 25 gives "25.00%".
std::string rateText(double percent) { return core::trim(nf::str(percent, 15, 2)) + "%"; }

// The line's texts by field as the sheet stores them after the given rows
// were typed and the others' proposals taken.
std::optional<std::map<std::string, std::string>> sheetLine(ReceiptKind kind, const zolt::receipts::HeaderAmounts& h,
                                                            double rate, const Card& card, const DemoLine& dl) {
  using namespace zolt::receipts;
  std::string error;
  // The kind's sheet is compiled afresh for every line; a compile error is reported and the line
  // is refused.
  const std::optional<CompiledSheet> sheet = CompiledSheet::compile(sheetOf(kind), error);
  if (!sheet) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return std::nullopt;
  }
  const SheetDef& def = sheet->def();
  std::vector<double> results;
  std::map<std::string, std::string> out;
  // Cards whose group starts with AMB, in any case, count as packaging; only their deposit row's
  // text is kept.
  const bool packaging = core::upper(card.group).rfind("AMB", 0) == 0;
  // Value of sheet row n (1-based) as evaluated so far; rows not yet evaluated or out of range
  // give 0.
  auto result = [&](int n) { return n >= 1 && std::size_t(n) <= results.size() ? results[std::size_t(n - 1)] : 0.0; };
  // Rows go in order and each pushes one result, text rows included, so results[n-1] always
  // belongs to row n.
  for (int n = 1; n <= sheet->rows(); ++n) {
    const SheetRow& r = sheet->row(n);
    const std::string field(r.field);
    // Read before this row is evaluated, so the quantity row must come before every row that uses
    // q; until then q is 0 and the branches needing q != 0 are skipped.
    const double q = result(def.quantityRow);
    std::string t;
    // First match wins: card fields, then typed text, then the proposals below; a row matching
    // none gets an empty text.
    if (field == "SIF_PRO1") t = card.code;
    else if (field == "NAZIV1") t = card.name;
    else if (field == "GP") t = card.group;
    else if (field == "MJ") t = card.unit;
    else if (dl.typed.count(field)) t = dl.typed.at(field);
    else if (r.proposal == Proposal::HeaderRate) t = headerRate(kind, r.headerRate, h);
    else if (r.proposal == Proposal::Vat) t = rateText(card.rate);
    else if (r.proposal == Proposal::KunaPrice) t = core::trim(nf::str(money::round2(result(5) * rate), 15, 2));
    // The card's sale prices are kept: the margin is what they leave.
    else if (n == def.marginRow && card.wholesale > 0 && q != 0)
      t = sheetText(card.wholesale * q - (result(def.purchaseFrom) + result(def.purchaseTo)));
    else if (r.proposal == Proposal::Wholesale && card.wholesale > 0) t = sheetText(card.wholesale);
    else if (r.proposal == Proposal::Retail && card.retail > 0) t = sheetText(card.retail);
    else if (r.proposal == Proposal::Wholesale && q != 0)
      t = sheetText(wholesaleFrom(result(def.purchaseFrom) + result(def.purchaseTo), result(def.marginRow), q));
    else if (r.proposal == Proposal::Retail && q != 0) t = sheetText(result(def.retailValueRow) / q);
    // Text rows are never evaluated; a 0 result keeps the indexes aligned, and their text is
    // stored trimmed.
    if (r.input == Input::Text) {
      results.push_back(0);
      if (!field.empty()) out[field] = core::trim(t);
      continue;
    }
    // Computed rows are evaluated from an empty input, so the sheet works out their value; input
    // rows are evaluated from the trimmed text.
    const CompiledSheet::Result v = sheet->evaluate(n, r.input == Input::Computed ? "" : core::trim(t), results);
    // Any row the sheet refuses drops the whole line, naming the card code, the row number and the
    // text.
    if (v.status != CompiledSheet::Result::Ok) {
      std::fprintf(stderr, "%s: %s row %d \"%s\" not taken %s\n", kProgram, card.code.c_str(), n, t.c_str(),
                   v.message.c_str());
      return std::nullopt;
    }
    results.push_back(v.value);
    // The deposit row is left out for non-packaging cards, as storeLine does in the interactive
    // entry.
    if (!field.empty() && (n != def.depositRow || packaging)) out[field] = core::trim(t);
  }
  return out;
}

// Field names the area lacks are skipped. Every replace is tried and the row is committed even
// after one fails; the result is false if the append, any replace or the commit failed.
bool append(tb::WorkArea& a, const std::map<std::string, Value>& fields) {
  if (!a.appendBlank().isOk()) return false;
  bool ok = true;
  for (const auto& [f, v] : fields)
    if (a.fieldIndex(f) >= 0) ok = a.replace(f, v).isOk() && ok;
  return a.commit().isOk() && ok;
}

struct Supplier {
  std::string code, name, origin;
  // Empty when MAT_BR2 is blank; otherwise DRZAVA and MAT_BR2 joined untrimmed.
  std::string vatNumber;  // country code and VAT number, as the books keep it
};

std::optional<Supplier> supplierOf(const std::string& code) {
  core::OpenedHere opened;
  if (!opened.ensure({"adr_2", {}})) return std::nullopt;
  std::optional<Supplier> out;
  (void)core::forEachLive(*core::areaOf("ADR_2"), [&](const core::RowView& r) {
    if (core::trim(r.text("SIFRA1")) != code) return true;
    // The name is cut to 30 characters and the origin code is trimmed.
    out = Supplier{code, r.text("PODUZECE").substr(0, 30), core::trim(r.text("VR_DRZ")),
                   core::trim(r.text("MAT_BR2")).empty() ? std::string() : r.text("DRZAVA") + r.text("MAT_BR2")};
    return false;
  });
  return out;
}

std::string pad(std::string s, std::size_t n) {
  // Pads with spaces or cuts to exactly n characters.
  s.resize(n, ' ');
  return s;
}

// Enters one receipt open: its number, register row, header and lines.
// The number, 0 when something could not be had.
long enter(const DemoReceipt& d, int year) {
  using namespace zolt::receipts;
  const KindTables& t = tablesOf(d.kind);
  const std::optional<zolt::warehouse::Warehouse> w = zolt::warehouse::findWarehouse(d.warehouse);
  const std::optional<Supplier> s = supplierOf(d.supplier);
  // 0 when the warehouse or the supplier is unknown; nothing has been written yet.
  if (!w || !s) return 0;
  const DayNumber day = dates::fromYmd(year, d.month, d.day);
  const bool import = d.kind == ReceiptKind::Import;
  // Import prices are converted at the last TECAJ rate; domestic prices are in kuna at a rate of
  // 1.
  const double rate = import ? exchangeRate() : 1;
  core::OpenedHere opened;
  if (!opened.ensure({"KLK_IMNK", {"klk_imnk"}}) || !opened.ensure(tableOf(t.header)) || !opened.ensure(tableOf(t.lines)))
    return 0;
  tb::WorkArea& reg = *core::areaOf("KLK_IMNK");
  const zolt::documents::Counter counter{"KLK_RBR", t.counterField};
  const std::optional<int> seen = zolt::documents::readCounter(counter);
  if (!seen) return 0;
  // The next number of the kind's counter field in KLK_RBR.
  const long number = *seen + 1;
  // The register row; the invoice date is two days before the receipt date.
  const std::map<std::string, Value> regRow = {
      {"RBR_KALK", Value::number(double(number))}, {"BAZA_ZAP", Value::character(t.lines)},
      {"PREUZETA", Value::logical(false)},        {"SKLAD", Value::character(w->name)},
      {"SIF_DOB", Value::character(s->code)},      {"DOBAV", Value::character(s->name)},
      {"DAT_KALK", Value::date(day)},              {"BR_RAC", Value::character(d.invoice)},
      {"DAT_RAC", Value::date(day - 2)},           {"R1_R2", Value::character("1")}};
  // The callback rechecks that the register has no live row of this kind and number before
  // appending one. Only a Raised claim goes on.
  const zolt::documents::ClaimResult claim = zolt::documents::claimNumber(counter, int(number), *seen, [&] {
    return findRegisterRow(reg, t, number) == 0 && append(reg, regRow);
  });
  if (claim.claim != zolt::documents::Claim::Raised) return 0;

  // The supplier code is padded to 8 as ADR_SIF stores it, payment is due 28 days after the
  // receipt, and BR_PROD gets the point of sale only for warehouses of kind M.
  std::map<std::string, Value> header = {
      {"RBR_KALK", Value::number(double(number))}, {"SIF_DOB", Value::character(pad(s->code, 8))},
      {"DOBAV", Value::character(s->name)},        {"VR_DRZ", Value::character(s->origin)},
      {"RACUN", Value::character(d.invoice)},       {"R1_R2", Value::character("1")},
      {"DAT_RAC", Value::date(day - 2)},           {"VALUTA", Value::date(day + 28)},
      {"DATUM", Value::date(day)},                 {"BR_PROD", Value::character(w->kind == 'M' ? w->pos : "")}};
  if (import) {
    header["DAT_PDV"] = Value::date(day);
    header["TECAJ"] = Value::number(rate);
    // Receipt 3, for example, gets the customs document number UCD-3.
    header["BR_UCD"] = Value::character("UCD-" + std::to_string(number));
  }
  HeaderAmounts h;
  for (const auto& [f, v] : d.amounts) header[f] = Value::number(v);
  // Set after the copied amounts, so an import's VR_KN is always VR_BOD times the rate: 58.80 at
  // 7.5 gives 441.00.
  if (import && d.amounts.count("VR_BOD")) header["VR_KN"] = Value::number(money::round2(d.amounts.at("VR_BOD") * rate));
  auto amount = [&](const char* f) { return header.count(f) ? header.at(f).num() : 0.0; };
  // Positional, in the member order entry.cpp's amounts() fills; fields absent from the header
  // give 0.
  h = {amount("VR_KN"), amount("RABAT"), amount("CS_SCO"), amount("TR_TRA"), amount("TR_OST"),
       amount("TR_CO"), amount("TR_SPED"), amount("TR_DEV"), amount("TR_PREV"), amount("TR_CAR")};
  if (!append(*core::areaOf(tableOf(t.header).alias()), header)) return 0;

  // Lines are numbered 1, 2, ... in list order.
  int n = 0;
  for (const DemoLine& dl : d.lines) {
    const std::optional<Card> card = cardOf(*w, dl.code);
    if (!card) return 0;
    const std::optional<std::map<std::string, std::string>> texts = sheetLine(d.kind, h, rate, *card, dl);
    if (!texts) return 0;
    std::map<std::string, Value> line = {{"RBR_KALK", Value::number(double(number))}, {"BR_STVK", Value::number(++n)},
                                         {"DIO_MJ_JED", Value::number(0)}, {"MJ2", Value::character("   ")}};
    // The sheet's texts fill the remaining fields as character values.
    for (const auto& [f, v] : *texts) line[f] = Value::character(v);
    if (!append(*core::areaOf(tableOf(t.lines).alias()), line)) return 0;
  }
  return number;
}

bool takeOver(const DemoReceipt& d, long number) {
  zolt::receipts::TakeOverChoices c;
  c.currencyPrices = d.currencyPrices;
  // Price levels are asked for only for receipts into TRGOVINA; receivedBook puts the receipts'
  // invoices into the book, where enterPayments looks for them.
  c.levelPrices = std::string(d.warehouse) == "TRGOVINA";
  c.receivedBook = true;
  const zolt::receipts::TakeOverOutcome r = zolt::receipts::takeOver(d.kind, number, c);
  if (!r.done) std::fprintf(stderr, "%s: receipt %ld: %s\n", kProgram, number, r.message.c_str());
  return r.done;
}

// The storno takes the next number of the same kind's counter, read afresh because entering
// receipts moves the counter.
bool reverse(const DemoReceipt& d, long number) {
  const zolt::documents::Counter counter{"KLK_RBR", zolt::receipts::tablesOf(d.kind).counterField};
  const std::optional<int> seen = zolt::documents::readCounter(counter);
  if (!seen) return false;
  const zolt::receipts::TakeOverOutcome r = zolt::receipts::stornoReceipt(d.kind, number, *seen + 1);
  if (!r.done) std::fprintf(stderr, "%s: storno of receipt %ld: %s\n", kProgram, number, r.message.c_str());
  return r.done;
}

// ---------------------------------------------------------------- the book's own rows

struct BookRow {
  // One of the book's row kinds; C is the customs row of an import.
  const char* kind;
  int month, day;
  const char* number;
  const char* supplier;
  // A single VAT rate, percent of the base.
  double base, percent;  // one rate
  bool deleted = false;
  // A fraction of the VAT: 0.3 of 200.00 leaves 140.00 deductible and 60.00 not.
  double notDeductible = 0;  // the part of the VAT that may not be deducted
  // Subtracted from the year, so 1 dates the row in the previous year.
  int yearsBack = 0;         // a row of an earlier year
};

// Rows typed in the book: each kind once over April and May, and one row
// marked deleted (not packed yet); an EU acquisition with a part of its VAT
// not deductible, services from the EU, the customs row "C" of an import
// and rows of the previous year for the VAT forms.
const std::vector<BookRow>& bookRows() {
  // Rows dated today or later are skipped, so which rows land depends on the build date.
  static const std::vector<BookRow> v = {
      {"R", 4, 3, "HT-0402-118", "203", 48.00, 25},
      {"E", 4, 14, "OI-2026-031", "204", 120.00, 25},
      {"U", 4, 27, "CA/26/S-09", "205", 60.00, 25},
      {"V", 5, 6, "CAR-26-1190", "206", 310.00, 13},
      {"P", 5, 13, "INV-88412", "206", 95.00, 25},
      {"T", 5, 20, "TD-0377", "203", 400.00, 25},
      {"R", 5, 22, "PD-26-0999", "5", 20.00, 5, true},
      {"E", 6, 10, "OI-2026-058", "204", 800.00, 25, false, 0.3},
      {"C", 6, 12, "CAR-26-1422", "206", 50.00, 25},
      {"U", 7, 8, "CA/26/S-17", "205", 150.00, 13},
      {"R", 12, 18, "HT-1225-907", "203", 200.00, 25, false, 0, 1},
      {"E", 12, 22, "OI-2025-118", "204", 300.00, 25, false, 0, 1},
  };
  return v;
}

bool enterBookRows(int year) {
  const vat::Book& b = vat::receivedBook();
  core::OpenedHere opened;
  if (!opened.ensure(b.table)) return false;
  tb::WorkArea& book = *core::areaOf(b.table.alias());
  core::PostingJournal j;
  // Only a fresh journal goes on; otherwise nothing is written and the result is false.
  if (j.open("DBFVAR", "KUR_DEMO") != core::PostingJournal::Open::Fresh) return false;
  try {
    int i = 0;
    for (const BookRow& r : bookRows()) {
      const DayNumber day = dates::fromYmd(year - r.yearsBack, r.month, r.day);
      // continue, not break: rows later in the list still land when their date has passed.
      if (day >= dates::today()) continue;
      const std::optional<Supplier> s = supplierOf(r.supplier);
      if (!s) return false;
      // The next RBR is the largest live RBR plus one, rescanned for each row as the book grows;
      // an empty book starts at 1.
      double last = 0;
      (void)core::forEachLive(book, [&](const core::RowView& row) {
        last = std::max(last, row.num("RBR"));
        return true;
      });
      // 48.00 at 25 % gives a tax of 12.00 and a total of 60.00; lost is the non-deductible share
      // rounded to cents.
      const money::Cents base = money::cents(r.base), tax = money::percentOf(base, r.percent);
      const money::Cents lost = money::cents(money::round2(money::toNumber(tax) * r.notDeductible));
      core::RowFields f = {{"VRSTA", Value::character(r.kind)},
                           {"R1_R2", Value::character("1")},
                           {std::string(b.number), Value::character(r.number)},
                           {std::string(b.date), Value::date(day)},
                           {std::string(b.dueDate), Value::date(day + 30)},
                           {std::string(b.partner), Value::character(s->code)},
                           {std::string(b.partnerText), Value::character(s->name)},
                           {std::string(b.partnerFile), Value::character("adr_2")},
                           {std::string(b.total), Value::number(money::toNumber(base + tax))},
                           {std::string(b.vatNumber), Value::character(s->vatNumber)},
                           {std::string(b.rowNumber), Value::number(last + 1)}};
      // The rate's columns take the base, the deductible VAT and the non-deductible VAT.
      for (const auto& [field, cents] : vat::rateColumnAmounts(b, {{r.percent, base, tax - lost, lost}}))
        f.emplace_back(field, Value::number(money::toNumber(cents)));
      const std::string number = r.number;
      // Each row is its own journal step, row1, row2, ...; the predicate recognises the row by its
      // invoice number and date.
      vat::appendBookRow(j, "row" + std::to_string(++i), b, book, f, [&](tb::WorkArea& a) {
        return core::trim(a.get(b.number).text()) == number && a.get(b.date).day() == day;
      });
      // The row just appended is taken to be the last one: it is locked and marked deleted, and
      // the book is not packed.
      if (r.deleted) {
        // Restores the previously selected area once the deletion is done.
        core::SelectGuard keep;
        (void)tb::workAreas().select(book.number());
        (void)book.goBottom();
        if (!book.lockRecord().isOk()) return false;
        (void)book.remove();
        (void)book.unlock();
        (void)book.commit();
      }
    }
  } catch (const core::StepStopped&) {
    return false;
  }
  j.finish();
  return true;
}

// The book row of invoice `number` from `supplier`, current in `book`.
bool onRow(tb::WorkArea& book, const std::string& number) {
  for ((void)book.goTop(); !book.eof(); (void)book.skip(1))
    if (!book.isDeleted() && core::trim(book.get("BR_UFA").text()) == number && book.get("UK_IZNOS").num() > 0) return true;
  return false;
}

// Payments: receipts' and typed rows paid in full and in part, and one
// payment of an invoice the book does not have (its supplier's advance).
bool enterPayments() {
  const vat::Book& b = vat::receivedBook();
  core::OpenedHere opened;
  if (!opened.ensure(b.table) || !opened.ensure(b.payments.table)) return false;
  tb::WorkArea& book = *core::areaOf(b.table.alias());
  tb::WorkArea& pays = *core::areaOf(b.payments.table.alias());
  struct Pay {
    const char* number;
    // 1 pays all that is still open; KR-5521 is paid 40 % first and the rest in its second
    // payment.
    double part;  // of the open amount
    int days;
    const char* note;
  };
  const Pay all[] = {{"PD-26-0113", 1, 20, "izvod 3"},  {"PS-44/26", 0.5, 10, "akontacija"},
                     {"OI-2026-007", 1, 25, "izvod 6"}, {"KR-5521", 0.4, 15, "izvod 9"},
                     {"KR-5521", 1, 30, "izvod 12"},    {"HT-0402-118", 1, 12, "izvod 20"}};
  for (const Pay& p : all) {
    // Invoices the book lacks, such as receipts never taken over, are skipped.
    if (!onRow(book, p.number)) continue;
    // Dated days after the book row's DATUM; payments not yet due by today are skipped.
    const DayNumber on = book.get("DATUM").day() + p.days;
    if (on >= dates::today()) continue;
    // Open is total less paid, in cents: PS-44/26 with 300.00 open pays 0.5 of it, 150.00.
    const money::Cents open = money::cents(book.get("UK_IZNOS").num()) - money::cents(book.get("PLAC_IZN").num());
    const money::Cents amount = p.part >= 1 ? open : money::cents(money::round2(money::toNumber(open) * p.part));
    const vat::PaymentOutcome r = vat::addPayment(b, book, pays, amount, on, core::t852(p.note));
    // The first payment not done stops the rest and fails the run.
    if (r.result != vat::PaymentResult::Done) {
      std::fprintf(stderr, "%s: the payment of %s was not entered\n", kProgram, p.number);
      return false;
    }
  }
  // An advance to a supplier whose invoice has not come yet: a payment row
  // that matches no book row.
  const std::optional<Supplier> s = supplierOf("201");
  // 20 March of the current year; without the supplier, or before that date, the advance is
  // skipped and the result is still true.
  const DayNumber on = dates::fromYmd(dates::toYmd(dates::today()).year, 3, 20);
  if (!s || on >= dates::today()) return true;
  core::PostingJournal j;
  if (j.open("DBFVAR", "KUR_UPL_DEMO") != core::PostingJournal::Open::Fresh) return false;
  try {
    // An amount of 150.00 on an invoice number no book row has, dated the same day.
    core::RowFields row = vat::paymentRow(b, "AVANS-KR-03", s->code, s->name, on, money::cents(150), on);
    row.emplace_back("NAPOMENA", Value::character("avans"));
    // The predicate recognises the advance row by its invoice number.
    vat::appendPaymentRow(j, "advance", b, pays, row,
                          [](tb::WorkArea& a) { return core::trim(a.get("BR_UFA").text()) == "AVANS-KR-03"; });
  } catch (const core::StepStopped&) {
    return false;
  }
  j.finish();
  return true;
}

int run() {
  // The receipts' suppliers are in DOBAVLJAČI.
  core::setVarText("ADR_AKT", "adr_2");
  // The real build date; today is moved to each receipt's date while it is entered.
  const DayNumber buildDay = dates::today();
  const int year = dates::toYmd(buildDay).year;
  for (const DemoReceipt& d : demoReceipts()) {
    const DayNumber day = dates::fromYmd(year, d.month, d.day);
    // break: with the list in date order, all later receipts are also in the future.
    if (day >= buildDay) break;
    dates::setToday(day);
    const long number = enter(d, year);
    // The first receipt that fails ends the program with exit code 1.
    if (number == 0) {
      std::fprintf(stderr, "%s: the receipt %s could not be entered\n", kProgram, d.invoice);
      return 1;
    }
    if (d.fate == Fate::Open) continue;
    if (!takeOver(d, number)) return 1;
    if (d.fate == Fate::Reversed) {
      // The storno is dated three days after the receipt.
      dates::setToday(day + 3);
      if (!reverse(d, number)) return 1;
    }
  }
  dates::setToday(0);
  // Book rows come before payments, because the typed row HT-0402-118 is paid there too.
  if (!enterBookRows(year) || !enterPayments()) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's exit code is run's: 0 when all is done, 1 at the first failure.
  return core::demo::runInDemoCompany(argc, argv, kProgram, {}, [](const auto&, auto&) { return run(); });
}
