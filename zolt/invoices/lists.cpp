// lists.cpp - the invoice books of "Popis faktura" and the reprint of
// "Ispis faktura".
#include "zolt/invoices/lists.h"

#include <set>

#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/invoices/recap.h"
#include "zolt/document_kinds/kind.h"
#include "zolt/kit/printed_text.h"

namespace zolt::invoices {

namespace keys = con::keys;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;

// Starts from the ListRanges defaults (blank kinds and partners, numbers 1 to 99999) and sets the
// dates to run from yearStart() up to today.
ListRanges defaultListRanges() {
  ListRanges r;
  r.dateFrom = yearStart();
  r.dateTo = Value::date(dates::today());
  return r;
}

// Trims and upper-cases the value, then accepts it when it is empty or is a single letter out of
// R, A, V, I, O and T. For example " r " becomes "R" and passes, while "RA" fails because it has
// two characters.
bool FAK_VR22(std::string_view kind2) {
  const std::string k = core::upper(trim(kind2));
  return k.empty() || (k.size() == 1 && std::string("RAVIOT").find(k[0]) != std::string::npos);
}

// Shows the help box for the second kind on rows 7 to 18 and waits on the keyboard. The screen and
// colour guards put the previous screen and colour back on return.
void F3_VR_IR2() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  con::ColourGuard colours(c);
  c.setColour("W+/N");
  c.screen().box(7, 23, 18, 56, con::kFrameDoubleFill, c.standardAttr());
  const char* const lines[] = {"VRSTE IZLAZNIH RAČUNA",     "za knjigu izl. računa",       "",
                               "      (VRSTA2)       ",     "'R' - za račune - REDOVNE",   "   I-bez PDV-a zbog izvoza",
                               "   T-bez PDV-a tuzemstvo",  "   O-bez PDV-a ostalo",       "'A' - za primljene avanse",
                               "'V' - za vlastitu potrošnju"};
  int row = 8;
  for (const char* l : lines) {
    // An empty entry in the list draws a 32-character separator starting at column 24; every other
    // entry is text starting at column 25.
    if (!*l) c.say(row, 24, std::string(32, '\xC4'));
    else c.say(row, 25, t852(l));
    ++row;
  }
  (void)c.keyboard().waitSeconds(0);
}

// ----------------------------------------------------------------- books

namespace {

// Holds one header row as the book needs it. rate is X4 divided by 1000.
struct Header {
  int number;
  std::string partner, name, kind, kind2;
  DayNumber date;
  double total, vat, discount, docDiscount, velvr, rate;
};

// The paid state of each invoice is kept in its book row: (number, year) of
// the rows fully paid.
std::set<std::pair<std::string, int>> paidBookRows() {
  std::set<std::pair<std::string, int>> paid;
  TableUse book(bookTable());
  if (!book.ok()) return paid;
  core::forEachLive(*book, [&](const RowView& r) {
    // A row counts as paid when PLACENO is set, or when UK_IZNOS is positive and PLAC_IZN pays it
    // in full. The key is BR_IFA together with the year of DATUM, so the same number in two years
    // stays two separate entries.
    if (r.flag("PLACENO") || (r.num("UK_IZNOS") > 0 && money::paidInFull(r.num("PLAC_IZN"), r.num("UK_IZNOS"))))
      paid.insert({r.text("BR_IFA"), dates::toYmd(r.day("DATUM")).year});
    return true;
  });
  return paid;
}

// Reads every live header row and keeps those inside all the ranges, then sorts them by invoice
// number. The set of paid book rows is read only when the paid filter is "P" or "N".
std::vector<Header> bookHeaders(const ListRanges& r, bool exportBook) {
  std::vector<Header> out;
  TableUse h(headerTable());
  if (!h.ok()) return out;
  const std::string paidFilter = core::upper(trim(r.paid.text()));
  std::set<std::pair<std::string, int>> paid;
  if (paidFilter == "P" || paidFilter == "N") paid = paidBookRows();
  const std::string k2 = core::upper(trim(r.kind2.text()));
  const std::string kf = trim(r.kindFrom.text()), kt = trim(r.kindTo.text());
  const std::string pf = trim(r.partFrom.text()), pt = trim(r.partTo.text());
  core::forEachLive(*h, [&](const RowView& v) {
    Header x{int(v.num("BR_FAK")), v.text("SIF_STR"), v.get("NAZ_STR").text(), v.text("VRSTA"), v.text("VRSTA2"),
             v.day("DAT_FAK"), v.num("UK_IZNOS"), v.num("POREZ"), v.num("RABAT"), v.num("RABAT2"), v.num("VELVR"),
             v.num("X4") / 1000};
    // A zero number bound stands for 1 below and 99999 above. A zero date bound is skipped, and an
    // empty partner or kind bound leaves that side open.
    const int nf = r.numFrom.num() > 0 ? int(r.numFrom.num()) : 1;
    const int nt = r.numTo.num() > 0 ? int(r.numTo.num()) : 99999;
    if (x.number < nf || x.number > nt) return true;
    if ((r.dateFrom.day() && x.date < r.dateFrom.day()) || (r.dateTo.day() && x.date > r.dateTo.day())) return true;
    // Partners and kinds are compared as text against the trimmed bounds, so "10" sorts before
    // "9".
    if ((!pf.empty() || !pt.empty()) && ((!pf.empty() && x.partner < pf) || (!pt.empty() && x.partner > pt)))
      return true;
    if ((!kf.empty() || !kt.empty()) && ((!kf.empty() && x.kind < kf) || (!kt.empty() && x.kind > kt))) return true;
    // The second kind must match the filter exactly after upper-casing; it is not treated as a
    // range.
    if (!k2.empty() && core::upper(x.kind2) != k2) return true;
    if (paidFilter == "P" || paidFilter == "N") {
      // The book row is matched by the invoice number written in plain decimal and the year of
      // DAT_FAK. With "P" only paid invoices are kept, with "N" only unpaid ones.
      const bool isPaid = paid.count({std::to_string(x.number), dates::toYmd(x.date).year}) != 0;
      if ((paidFilter == "P") != isPaid) return true;
    }
    (void)exportBook;
    out.push_back(std::move(x));
    return true;
  });
  // stable_sort keeps the table order of rows that share a number.
  std::stable_sort(out.begin(), out.end(), [](const Header& a, const Header& b) { return a.number < b.number; });
  return out;
}

struct LineSums {
  double services = 0, purchase = 0, packaging = 0;
};

// The folder of the invoices' line tables, resolved once for a whole book:
// a year's book opens some 50,000 of them, and resolving each path anew
// reads the folder through for every one.
class LineFolder {
 public:
  // Resolves DBFVAR once for the whole book and adds a trailing "/" when the result is not empty,
  // so that direct() can just append the file name.
  LineFolder() : win_(varText("DBFVAR")) {
    folder_ = platform::os::mapPathForOpen(win_);
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  }
  // The file of the lines of invoice `number` as the entry names it (the
  // match the full resolution takes first), and the path resolved in full
  // (for a name on disk in another case).
  std::string direct(int number) const { return folder_ + "FA_" + std::to_string(number) + ".dbf"; }
  // Runs the full path resolution anew on every call; it is only used when the direct name fails
  // to open.
  std::string resolved(int number) const {
    return core::tableFile(core::joinWin(win_, "FA_" + std::to_string(number)));
  }

 private:
  std::string win_, folder_;
};

// Services, purchase value and packaging of an invoice's lines; a missing
// line table gives zeros.
LineSums lineSums(const LineFolder& folder, int number) {
  // The SelectGuard puts the previously selected work area back when the function returns. The
  // lines are opened read-only under the alias FA_LIST, trying the direct name first and the fully
  // resolved path second; if both fail the sums stay at zero.
  LineSums s;
  core::SelectGuard keep;
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(0);
  tb::UseOptions o;
  o.alias = "FA_LIST";
  // Only read: a list of a year opens every invoice's lines, and a writer's
  // open first looks for an unfinished pack of each (the rows it reads are
  // the same either way).
  o.readOnly = true;
  if (!wa.use(folder.direct(number), o).isOk() && !wa.use(folder.resolved(number), o).isOk()) return s;
  tb::WorkArea& lines = *areaOf("FA_LIST");
  const int qtyF = lines.fieldIndex("KOLICINA"), serviceF = lines.fieldIndex("USLUGA"),
            priceF = lines.fieldIndex("CIJENA"), purchaseF = lines.fieldIndex("NABVR"),
            packagingF = lines.fieldIndex("AMBALAZA");
  core::forEachLive(lines, [&](const RowView& v) {
    const double qty = v.num(qtyF);
    // A service line adds quantity times CIJENA to services, and any other line adds NABVR times
    // quantity to purchase. Packaging is added for every line. For example, a service line with
    // quantity 2 and price 10 adds 20 to services.
    if (v.flag(serviceF)) s.services += qty * v.num(priceF);
    else s.purchase += v.num(purchaseF) * qty;
    s.packaging += qty * v.num(packagingF);
    return true;
  });
  // Closing the table frees the FA_LIST alias for the next invoice's lines.
  closeTable("FA_LIST");
  return s;
}

// FAK_LS_ZAG appends the last two column titles to this heading: rate and foreign amount for the
// export book, or VAT and amount with VAT otherwise.
const char* const kBookHead =
    "Br.fak. Šif. i naziv kupca             Datum    Nab.vr.robe  Vel.vr.robe     Usluge      Rabat      Marža";

// Prints one row per header from row 11 down. After row 60 it prints the totals, ejects the page
// and starts a new page with a heading. The sums are never reset, so each page's totals are
// running totals of the whole book so far.
void writeBook(const ListRanges& r, bool exportBook) {
  con::Console& c = con::console();
  const std::string title = exportBook ? "Knjiga izvoznih faktura" : "Knjiga faktura";
  std::vector<Header> hs = bookHeaders(r, exportBook);
  const LineFolder folder;
  int page = 1, row;
  FAK_LS_ZAG(title, r, page, exportBook);
  row = 11;
  // The sums in order are purchase, goods, services, discount, margin, VAT and the last column.
  // The VAT sum is added to but not printed in the export book.
  double sums[7] = {0, 0, 0, 0, 0, 0, 0};
  auto totals = [&] {
    c.say(row, 0, rule(130));
    ++row;
    c.say(row, 20, "UKUPNO:");
    c.say(row, 48, money(sums[0], "99999999.99"));
    c.say(row, 60, money(sums[1], "99999999.99"));
    c.say(row, 72, money(sums[2], "99999999.99"));
    c.say(row, 84, money(sums[3], "9999999.99"));
    c.say(row, 95, money(sums[4], "99999999.99"));
    if (!exportBook) c.say(row, 106, money(sums[5], "99999999.99"));
    c.say(row, 117, money(sums[6], "99999999.99"));
  };
  for (const Header& h : hs) {
    if (row > 60) {
      totals();
      c.eject();
      FAK_LS_ZAG(title, r, ++page, exportBook);
      row = 11;
    }
    const LineSums s = lineSums(folder, h.number);
    const double keep = 1 - h.docDiscount / 100;
    // Puts the document discount back on top of the line discount. For example, VELVR 90 with a
    // document discount of 10% gives keep 0.9 and 90/0.9 = 100. That adds 10, and with RABAT 5 the
    // discount is 15. When the document discount is 100%, keep is 0 and the result is RABAT minus
    // VELVR.
    const double discount = round2((keep == 0 ? 0 : round2(h.velvr / keep)) - h.velvr + h.discount);
    const double purchase = round2(s.purchase), services = round2(s.services);
    // Goods are the total less VAT, services and packaging, plus the discount. For example: total
    // 125, VAT 25, services 20, discount 15 and no packaging gives 95.
    const double goods = round2(h.total - h.vat - services + discount - s.packaging);
    const double margin = round2(h.velvr - purchase - services);
    // In the export book the last column is the total divided by the rate, and a zero rate gives
    // 0. In the ordinary book it is the total itself.
    const double last = exportBook ? round2(h.rate == 0 ? 0 : h.total / h.rate) : round2(h.total);
    c.say(row, 0, std::to_string(h.number));
    c.say(row, 8, h.partner);
    c.say(row, 18, h.name.substr(0, 20));
    c.say(row, 39, dates::dtoc(h.date));
    c.say(row, 48, money(purchase, "99999999.99"));
    c.say(row, 60, money(goods, "99999999.99"));
    c.say(row, 72, money(services, "99999999.99"));
    c.say(row, 84, money(discount, "9999999.99"));
    c.say(row, 95, money(margin, "99999999.99"));
    if (exportBook) c.say(row, 106, pic(Value::number(h.rate), "99.9999999"));
    else c.say(row, 106, money(h.vat, "99999999.99"));
    c.say(row, 117, money(last, "99999999.99"));
    const double amounts[7] = {purchase, goods, services, discount, margin, round2(h.vat), last};
    for (int i = 0; i < 7; ++i) sums[i] += amounts[i];
    ++row;
  }
  totals();
}

}  // namespace

// Prints the company head, the title and the chosen kind ranges, then the column headings between
// rules on rows 8 to 10; writeBook starts its rows on row 11.
void FAK_LS_ZAG(std::string_view title, const ListRanges& r, int page, bool exportBook) {
  con::Console& c = con::console();
  companyHead(page, 0);
  c.say(4, 32, std::string(title));
  c.say(6, 26, "Vrsta od: " + r.kindFrom.text() + " do: " + r.kindTo.text() + "   Vrsta 2: " + r.kind2.text());
  control("USKI");
  c.say(8, 0, rule(130));
  c.say(9, 0, t852(kBookHead) + t852(exportBook ? "      Tečaj  Izn.u val." : "       PDV  Iznos s PDV"));
  c.say(10, 0, rule(130));
}

void FAK_LSIS(const ListRanges& r) { writeBook(r, false); }
void FAK_LSIZ(const ListRanges& r) { writeBook(r, true); }

// Asks for the ranges on a form. A hot key on M_VR2 shows the help for the second kind. Esc ends
// without printing anything.
void FAK_LST() {
  con::Console& c = con::console();
  ListRanges r = defaultListRanges();
  core::SM("fak_lst1");
  {
    RangeKeys rangeKeys([](con::HotKeyCall& call) {
      if (call.site.variable == "M_VR2") F3_VR_IR2();
    });
    fm::Form f(c);
    f.add(14, 63, rangeVar("VRST_OD", r.kindFrom), "@!");
    f.add(14, 70, rangeVar("VRST_DO", r.kindTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.kindFrom, v)); });
    f.add(15, 65, rangeVar("M_VR2", r.kind2), "@!").valid([](const Value& v) {
      // An invalid second kind sounds the warning, shows the help box and keeps the cursor in the
      // field.
      if (FAK_VR22(v.text())) return true;
      core::ZVUK_UPOZ();
      F3_VR_IR2();
      return false;
    });
    f.add(16, 61, rangeVar("BR_OD", r.numFrom), "99999");
    f.add(16, 73, rangeVar("BR_DO", r.numTo), "99999").valid([&](const Value& v) {
      // A zero upper number bound leaves the range open above.
      return boundChecked(v.num() == 0 || v.num() >= r.numFrom.num());
    });
    f.add(17, 58, rangeVar("DAT_OD", r.dateFrom), "@D");
    f.add(17, 70, rangeVar("DAT_DO", r.dateTo), "@D").valid([&](const Value& v) { return boundChecked(dateBoundOk(r.dateFrom, v)); });
    f.add(18, 58, rangeVar("PAR_OD", r.partFrom), "@!");
    f.add(18, 70, rangeVar("PAR_DO", r.partTo), "@!").valid([&](const Value& v) { return boundChecked(textBoundOk(r.partFrom, v)); });
    f.add(19, 75, rangeVar("M_RP", r.paid), "!");
    if (f.run({"FAK_LST", __LINE__, ""}).exitKey == keys::kEsc) return;
  }
  // Dates cleared on the form fall back to the year start and today. If PRIPREMA returns false,
  // nothing is printed.
  if (r.dateFrom.day() == 0) r.dateFrom = yearStart();
  if (r.dateTo.day() == 0) r.dateTo = Value::date(dates::today());
  if (!core::PRIPREMA()) return;
  // The second kind "I" prints the export book; any other value prints the ordinary book.
  if (core::upper(trim(r.kind2.text())) == "I") FAK_LSIZ(r);
  else FAK_LSIS(r);
  core::POZOR2();
}

// ----------------------------------------------------------------- reprint

bool reprintInvoice(tb::WorkArea& h) {
  // Hands the current header over to the kit's reprint of stored text, for the kind FAK.
  return documents::reprintStored(*documents::findKind("FAK"), h);
}

namespace {

const char* const kReprintHint = "RETURN - ispis fakture, (Esc) - izlaz";
// Set only while FAK_ISIZ's list is running, so that DBED_FAK, which the browser calls, can reach
// the header area. It is null at every other time.
tb::WorkArea* g_reprintHeaders = nullptr;

}  // namespace

// Always tells the browser to continue. Past the last row nothing is asked; otherwise the invoice
// is reprinted only after a yes, and the hint is shown again.
int DBED_FAK() {
  if (!g_reprintHeaders || g_reprintHeaders->eof()) return fm::kBrowseContinue;
  if (askRow22(t852("Želite li ispisati ovu fakturu? "), 50, 55, true)) (void)reprintInvoice(*g_reprintHeaders);
  listHint(kReprintHint);
  return fm::kBrowseContinue;
}

void FAK_ISIZ() {
  TableUse headers(headerTable());
  if (!headers.ok()) return;
  tb::WorkArea& h = *headers;
  g_reprintHeaders = &h;
  (void)h.setOrder(1);
  // Lists only header rows that are not deleted. The last argument sends the list's callback to
  // DBED_FAK.
  documentList(
      h, [&h] { return !h.isDeleted(); },
      {{"Br.fakt", [&h] { return h.get("BR_FAK"); }, "99999999"},
       {t852("Datum fak."), [&h] { return h.get("DAT_FAK"); }, ""},
       {"Naziv kupca", [&h] { return h.get("NAZ_STR"); }, ""},
       {"Uk.iznos", [&h] { return h.get("UK_IZNOS"); }, "999,999,999.99"},
       {t852("Šifra kupca"), [&h] { return h.get("SIF_STR"); }, ""},
       {t852("Vrsta fak."), [&h] { return h.get("VRSTA"); }, ""},
       {"Otpremnica", [&h] { return h.get("BR_OTP"); }, ""}},
      kReprintHint, [](fm::Browser&) { return DBED_FAK(); });
  g_reprintHeaders = nullptr;
}

void FAK_KONT() {}

}  // namespace zolt::invoices
