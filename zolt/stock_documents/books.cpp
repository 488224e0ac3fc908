// books.cpp - the books of the stock documents: one writer over the kind's
// header table, each kind a row of columns and sums.
#include "zolt/stock_documents/books.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/util.h"
#include "zolt/stock_documents/book_ranges.h"
#include "zolt/kit/book_frame.h"
#include "zolt/kit/lists.h"
#include "zolt/kit/print_frame.h"

namespace zolt::documents {

namespace con = platform::console;
namespace dates = platform::dates;
using core::RowView;
using core::t852;
using core::trim;
using money::Cents;

// The kind is not consulted. Only the dates get defaults, and the other ranges stay
// default-constructed, which `BookFilter` then treats as open.
DocRanges bookRanges(const DocumentKind&) {
  DocRanges r;
  r.dateFrom = yearStart();
  r.dateTo = Value::date(dates::today());
  return r;
}

namespace {

// A text column of a book row.
struct TextColumn {
  int col;
  std::function<std::string(const RowView&)> text;
};
// A summed amount column.
struct SumColumn {
  int col;
  const char* picture;
  std::function<Cents(const RowView&)> value;
};

// A kind's printed layout. Text and sum columns are printed at their own column positions on each
// row, and the sums are totalled under `totalCol`.
struct BookLayout {
  const char* title;       // UTF-8
  const char* offerTitle;  // worded for offers (PONUDA); nullptr: `title`
  int width;               // condensed columns of the rule
  int rangeCol;            // "Vrsta od: " on row 6
  int pageRow, pageCol;    // "Stranica: "
  const char* heading;     // UTF-8
  std::vector<TextColumn> texts;
  std::vector<SumColumn> sums;
  int totalCol;            // "UKUPNO:"
  bool sumsOnEveryPage;    // the running sums before each page break too
};

std::function<std::string(const RowView&)> numberOf(std::string_view field) {
  return [f = std::string(field)](const RowView& r) { return pictured(r.get(f), "99999"); };
}
// A width of 0 keeps the whole text. Otherwise the text is cut first and then right-trimmed, so a
// 30-character name with width 20 prints its first 20 characters without trailing blanks.
std::function<std::string(const RowView&)> textOf(const char* field, std::size_t width = 0) {
  return [field, width](const RowView& r) {
    std::string t = r.get(field).text();
    if (width) t = t.substr(0, width);
    return core::rtrim(t);
  };
}
std::function<std::string(const RowView&)> dateOf(std::string_view field) {
  return [f = std::string(field)](const RowView& r) { return dates::dtoc(r.day(f)); };
}
std::function<Cents(const RowView&)> amountOf(const char* field) {
  return [field](const RowView& r) { return money::cents(r.num(field)); };
}
// The margin is the sale value less the purchase value, each converted to cents before
// subtracting.
Cents marginOf(const RowView& r) { return money::cents(r.num("VELVR")) - money::cents(r.num("NABVR")); }

// Only the first letter of the trimmed kind decides the word. An empty kind or any other letter
// prints nothing.
const char* writeOffWord(std::string_view kind) {
  switch (kind.empty() ? ' ' : kind[0]) {
    case 'O': return "Otpis";
    case 'K': return "Kalo";
    case 'L': return "Lom";
    default: return "";
  }
}

// A kind code without a layout gives nullptr, and `writeBook` then returns false without printing.
const BookLayout* layoutOf(const DocumentKind& k) {
  // With `pageRow` 0, the page number goes to the company lines at column 65 instead of row 6.
  static const BookLayout otp{
      "Knjiga otpremnica", nullptr, 133, 30, 0, 65,
      "Br.otp. Šif.kup.       Naziv kupca            Datum           Ukupni iznos               Porez              Marža",
      {{0, numberOf("BR_OTP")}, {7, textOf("SIF_STR")}, {23, textOf("NAZ_STR", 20)}, {46, dateOf("DAT_OTP")}},
      {{56, "999999999999.99", amountOf("UK_IZNOS")}, {77, "999999999999.99", amountOf("POREZ")},
       {95, "999999999999999.99", marginOf}},
      43, true};
  // This is the only layout here without running sums at page breaks, so its totals appear once,
  // after the last row.
  static const BookLayout izd{
      "Knjiga izdatnica", nullptr, 132, 10, 6, 65,
      "Br.izd.  Šif.stranke  Naziv stranke                      Datum               Ukupni iznos                 Porez",
      {{0, numberOf("BR_IZD")}, {10, textOf("SIF_STR")}, {23, textOf("NAZ_STR")}, {58, dateOf("DAT_IZD")}},
      {{71, "999999999999.99", amountOf("UK_IZNOS")}, {95, "999999999999.99", amountOf("POREZ")}},
      33, false};
  static const BookLayout pov{
      "Knjiga povratnica", nullptr, 133, 10, 6, 65,
      "Br.otp.  Šif.str.       Naziv stranke          Datum        Ukupni iznos             P D V       Nabavna vrij.     "
      "Marža     ",
      {{0, numberOf("BR_POV")}, {7, textOf("SIF_STR")}, {23, textOf("NAZ_STR", 20)}, {46, dateOf("DAT_POV")}},
      {{56, "999999999999.99", amountOf("UK_IZNOS")}, {77, "999999999999.99", amountOf("POREZ")},
       {95, "99999999.99", amountOf("NABVR")}, {108, "999999999999.99", marginOf}},
      43, true};
  static const BookLayout okl{
      "Knjiga OTPISA", nullptr, 133, 10, 6, 65,
      "Br.otp.  Vrsta     Datum        Ukupni iznos         Porez                 Marža        ",
      {{0, numberOf("BR_OTP")},
       {9, [](const RowView& r) { return std::string(writeOffWord(trim(r.text("VRSTA")))); }},
       {16, dateOf("DAT_OTP")}},
      {{26, "999999999999.99", amountOf("UK_IZNOS")}, {47, "999999999999.99", amountOf("POREZ")},
       {65, "999999999999.99", marginOf}},
      13, true};
  static const BookLayout nar{
      "Knjiga narudžbi", nullptr, 78, 10, 6, 60,
      "Br.nar. Šif.str.     Naziv stranke           Datum    Uk. iznos",
      {{0, numberOf("BR_NAR")}, {8, textOf("SIF_STR")}, {18, textOf("NAZ_STR", 25)}, {44, dateOf("DAT_NAR")}},
      {{53, "999999999.99", amountOf("UK_IZNOS")}},
      43, true};
  // This layout alone has an offer wording, which is chosen when `offerWording()` holds.
  static const BookLayout pre{
      "Knjiga predračuna", "Knjiga ponuda", 130, 10, 6, 60,
      "Br.pre. Šif.kup.     Naziv kupca             Datum    Uk. iznos       Porez       Marža       Nabavna vr.",
      {{0, numberOf("BR_PRE")}, {8, textOf("SIF_STR")}, {18, textOf("NAZ_STR", 25)}, {44, dateOf("DAT_PRE")}},
      {{53, "999999999.99", amountOf("UK_IZNOS")}, {67, "999999999.99", amountOf("POREZ")},
       {80, "999999999.99", marginOf}, {93, "999999999.99", amountOf("NABVR")}},
      43, true};
  const std::string_view c = k.code;
  if (c == "OTP") return &otp;
  if (c == "IZD") return &izd;
  if (c == "POV") return &pov;
  if (c == "OKL") return &okl;
  if (c == "NAR") return &nar;
  if (c == "PRE") return &pre;
  return nullptr;
}

}  // namespace

bool writeBook(const DocumentKind& kind, const DocRanges& r) {
  const BookLayout* layout = layoutOf(kind);
  if (!layout) return false;
  const BookFilter filter(kind, r);
  core::TableUse headers(kind.header.table());
  if (!headers.ok()) return false;
  // The headers in the ranges with their printed cells, in number order
  // (the header index's order).
  struct Doc {
    long number;
    std::vector<std::string> cells;
    std::vector<Cents> amounts;
  };
  std::vector<Doc> docs;
  // The number field's index is resolved once, so each row is read by position in the sort key.
  const int numberField = (*headers).fieldIndex(kind.numberField);
  // All admitted headers are gathered first, then sorted. The stable sort keeps read order among
  // rows with equal numbers.
  core::forEachLive(*headers, [&](const RowView& row) {
    if (!filter.admits(row)) return true;
    Doc d{long(row.num(numberField)), {}, {}};
    for (const TextColumn& t : layout->texts) d.cells.push_back(t.text(row));
    for (const SumColumn& s : layout->sums) d.amounts.push_back(s.value(row));
    docs.push_back(std::move(d));
    return true;
  });
  std::stable_sort(docs.begin(), docs.end(), [](const Doc& x, const Doc& y) { return x.number < y.number; });

  con::Console& c = con::console();
  const bool offers = kind.offerWording();
  const std::string title = t852(offers && layout->offerTitle ? layout->offerTitle : layout->title);
  const std::string kinds = "Vrsta od: " + filter.kindFrom() + " do: " + filter.kindTo();
  BookFrame f;
  f.last = 60;
  // The header fills rows 0 to 10 and returns 11 as the first body row. The page number is printed
  // either through `companyLines` or on row 6, depending on `pageRow`.
  f.header = [&](int page) {
    sendControl("USKI");
    const std::string pageText = "Stranica: " + std::to_string(page);
    companyLines(0, 10, layout->pageRow == 0 ? pageText : std::string(), layout->pageCol);
    sendControl("NORMAL");
    c.say(4, 32, title);
    c.say(6, layout->rangeCol, kinds);
    if (layout->pageRow == 6) c.say(6, layout->pageCol, pageText);
    sendControl("USKI");
    c.say(8, 0, rule(layout->width));
    c.say(9, 0, t852(layout->heading));
    c.say(10, 0, rule(layout->width));
    return 11;
  };
  // The totals run over the whole book and are never reset per page, so a sum row before a page
  // break shows the totals so far.
  std::vector<Cents> sums(layout->sums.size(), 0);
  const auto sumRow = [&] {
    c.say(f.row, 0, rule(layout->width));
    c.say(f.row + 1, layout->totalCol, "UKUPNO:");
    for (std::size_t i = 0; i < sums.size(); ++i)
      c.say(f.row + 1, layout->sums[i].col, amountText(sums[i], layout->sums[i].picture));
  };
  // The break hook is set only when the layout asks for sums on every page.
  if (layout->sumsOnEveryPage) f.beforeBreak = sumRow;
  f.begin();
  for (const Doc& d : docs) {
    // The frame is asked for room for one row before each document is printed.
    f.room(1);
    for (std::size_t t = 0; t < d.cells.size(); ++t) c.say(f.row, layout->texts[t].col, d.cells[t]);
    for (std::size_t s = 0; s < d.amounts.size(); ++s) {
      c.say(f.row, layout->sums[s].col, amountText(d.amounts[s], layout->sums[s].picture));
      sums[s] += d.amounts[s];
    }
    ++f.row;
  }
  // The closing sum row is printed even when no document passed the filter, and then it shows
  // zeros.
  sumRow();
  sendControl("NORMAL");
  return true;
}

}  // namespace zolt::documents
